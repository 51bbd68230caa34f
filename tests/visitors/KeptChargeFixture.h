#pragma once
// The card charges kept on disk against a fake back end: open order 5001 of a member with Zelkopay, the
// card data module, no file of kept charges before or after a test, and the notices the program shows.
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/Utils.h"
#include "tests/core/OrderFixture.h"
#include "visitors/cards/uFormGiftCardAutoCharge.h"
#include "visitors/uDmCards.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

class TKeptChargeFixture : public TOrderFixture
{
protected:
    void SetUp() override
    {
        TOrderFixture::SetUp();
        RemoveKeptFiles();
        cards = std::make_unique<TdmCards>();
        Fill(dm->TableMember, R"({"HasZelkopay":true})");
        Fill(dm->TableOrder, R"({"Id":5001,"Status":3})");
        fNotices = TMsg::Subscribe<TNotificationItem>([this](const TNotificationItem& n) { Notices << n.msg; });
    }
    void TearDown() override
    {
        TMsg::UnSubscribe<TNotificationItem>(fNotices);
        delete dialog.data();
        cards.reset();
        RemoveKeptFiles();
        TOrderFixture::TearDown();
    }
    static void RemoveKeptFiles()
    {
        QDir dir(Utils::GetSettingsPath());
        for (const QString& f : dir.entryList({"UnsettledCardCharges*"}, QDir::Files | QDir::System | QDir::Hidden))
            QFile::remove(dir.filePath(f));
    }
    // The order as the back end has it: one line of `salePrice` euros, its status and its committed
    // payments.
    void AnswerOrder(int orderId, int status, const QString& payments, int salePrice)
    {
        backend.On("GET", "/GetOrderDetails",
                   TFakeAnswer::Json(QStringLiteral(R"({"orderId":%1,"orderStatus":%2,"OrderIsPayed":%3,
                       "orderDetails":[{"OrderId":%1,"OrderItemId":%1,"TicketTypeId":101,"SalePrice":%4,"Count":1}],
                       "paymentDetails":%5})")
                                         .arg(orderId)
                                         .arg(status)
                                         .arg(status == 0 ? "true" : "false")
                                         .arg(salePrice)
                                         .arg(payments)
                                         .toStdString()));
    }
    // The charge at the commit, over every payment still to charge, run to its end; `outcomes` holds
    // what it reported.
    void ChargeAtCommit()
    {
        delete dialog.data();
        outcomes.clear();
        dialog = new TfrmGiftcardAutoCharge();
        dialog->OnCompleted = [this](bool ok) { outcomes << ok; };
        dialog->CustomShow(TExternalType::Wallet, TGiftCardKind::ZelkopayAsWallet,
                           QStringLiteral("Automatisch afwaarderen cadeaubon"));
        ASSERT_TRUE(WaitFor([&] { return !outcomes.isEmpty() && !dialog->LoadDataBusy(); }));
    }
    // The main data module's own load of the order.
    void LoadOrder(int orderId)
    {
        std::optional<TServerResult> result;
        dm->OrderLoad(orderId, [&](const TServerResult& r) { result = r; });
        ASSERT_TRUE(WaitFor([&] { return result.has_value(); }));
        ASSERT_FALSE(result->HasError()) << result->Message.toStdString();
    }

    std::unique_ptr<TdmCards> cards;
    QPointer<TfrmGiftcardAutoCharge> dialog;
    QList<bool> outcomes;
    QStringList Notices;
    int fNotices = 0;
};
