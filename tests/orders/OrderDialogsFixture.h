#pragma once
// The main data module logged in at the demo venue with a host form for the order dialogs, and a
// helper that sells a cash order and loads it again as the till does before an after-sale action.
#include "core/Helpers.h"
#include "core/uDmMain.h"
#include "tests/core/DemoSaleFixture.h"
#include "ui/uFormBase.h"
#include "ui/uFormSimpleTextDialog.h"

#include <QTextEdit>
#include <QPointer>

class TOrderDialogsFixture : public TDemoSaleFixture
{
protected:
    void SetUp() override
    {
        TDemoSaleFixture::SetUp();
        ASSERT_TRUE(dm->DSAdapterTillora->UpdateDataSet());
        ASSERT_TRUE(dm->TableTilloras->Locate("id", 1));   // the logged-in till
        TFormBase::RoleCheck = [](TRolls role) { return dmMain && dmMain->IsInRole(role); };
        fNoticeId = TMsg::Subscribe<TNotificationItem>([this](const TNotificationItem& n) { Notices << n.msg; });
        form = new TFormBase();
        form->resize(900, 800);
        form->show();
    }
    void TearDown() override
    {
        TMsg::UnSubscribe<TNotificationItem>(fNoticeId);
        delete form;
        TFormBase::RoleCheck = nullptr;
        TDemoSaleFixture::TearDown();
    }

    // Sells `count` tickets of the family show, paid with `paymentTypeId` (none: a reservation), and
    // loads the order again; returns its id.
    int SellAndLoad(int count, int paymentTypeId = 1)
    {
        EXPECT_TRUE(AddTicket(101, count));
        dm->TableOrderPaymentTypes->Open();
        if (paymentTypeId > 0)
            dm->TableOrderPaymentTypes->AppendRecord(
                {{"PaymentTypeId", paymentTypeId}, {"Amount", QVariant::fromValue(Currency::FromDouble(999))}});
        else
            dm->SetHotPaymentTypeId(uCommon::RESERVATION_ID);   // as the "Reserveren" key does
        const auto result = Commit();
        dm->SetHotPaymentTypeId(TdmMain::NoHotPaymentTypeId);
        EXPECT_TRUE(result.has_value() && !result->HasError());
        const int orderId = dm->TableOrderId();
        dm->ResetTillora(false, false, false);
        EXPECT_TRUE(Load(orderId));
        return orderId;
    }

    bool Load(int orderId)
    {
        std::optional<TServerResult> result;
        dm->OrderLoad(orderId, [&](const TServerResult& r) { result = r; });
        return WaitFor([&] { return result.has_value(); }) && !result->HasError();
    }

    void CheckAll()
    {
        dm->OrderSelectAllItems(true, 0);
        dm->OrderCalcTotals();
    }

    // A message box with this text is open over the host form.
    bool MessageShown(const QString& text) const
    {
        for (const TSimpleTextDialog* d : form->findChildren<TSimpleTextDialog*>())
            if (d->isVisible() && d->MemoText->toPlainText() == text)
                return true;
        return false;
    }

    TFormBase* form = nullptr;
    QStringList Notices;   // notification texts, which lose their closing full stop

private:
    int fNoticeId = 0;
};
