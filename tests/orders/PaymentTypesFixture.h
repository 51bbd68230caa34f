/*
 * Builds a payment-selection test bench on top of the demo sale: SetUp loads the desk's wallet
 * payment types and the wallet card types, puts one ticket in the order and selects it, then shows
 * an owner form. Open creates the payment dialog as a child of that form, so SetUp must run first.
 * The helpers then read the dialog's buttons, the order's payment table and the total line.
 * mayWithdraw decides the withdraw-extra-cash role for every dialog a test opens.
 */
#pragma once
// Payment selection over the main data module logged in at the demo venue, with an order of 20,00
// (one "CJP / Student" ticket) and the wallet card types loaded.
#include "orders/uFormPaymentTypes.h"
#include "tests/core/DemoSaleFixture.h"
#include "tests/orders/OrderPanelFixture.h"
#include "visitors/uDmCards.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolButton>

class TPaymentTypesFixture : public TDemoSaleFixture
{
protected:
    void SetUp() override
    {
        TDemoSaleFixture::SetUp();
        // Only the withdraw-extra-cash role depends on the test; every other role is granted.
        // TearDown resets the hook so it cannot outlive the fixture.
        TFormBase::RoleCheck = [this](TRolls role) { return role == TRolls::CanWithdrawExtraCash ? mayWithdraw : true; };
        ASSERT_TRUE(dm->dsaPaymentTypesWallets->UpdateDataSet());
        cards = new TdmCards();
        std::optional<TServerResult> types;
        cards->GetGiftCardTypes(TGiftCardKind::ZelkopayAsWallet, [&](const TServerResult& r) { types = r; });
        // SetUp blocks until the card-type answer has been written into types.
        ASSERT_TRUE(WaitFor([&] { return types.has_value(); }));
        ASSERT_TRUE(AddTicket(103, 1));
        dm->OrderSelectAllItems(true, 0);
        owner = new TFormBase();
        owner->resize(900, 900);
        owner->show();
    }
    void TearDown() override
    {
        delete owner;
        delete cards;
        TFormBase::RoleCheck = nullptr;
        TDemoSaleFixture::TearDown();
    }

    TfrmPaymentTypes* Open(int paymentTypeId = -1, const QString& name = {})
    {
        dialog = TFormBase::ChildForm<TfrmPaymentTypes>(owner);
        dialog->CustomShow(paymentTypeId, name);
        // dialog is a QPointer, so this also stops waiting if the dialog was destroyed while
        // loading.
        EXPECT_TRUE(WaitFor([&] { return dialog && !dialog->LoadDataBusy(); }));
        return dialog;
    }
    QToolButton* Button(const QString& caption) const
    {
        for (QToolButton* b : dialog->Buttons())
            if (b->text() == caption)
                return b;
        // Records a non-fatal failure and lets the test go on.
        ADD_FAILURE() << "no button " << caption.toStdString();
        return nullptr;
    }
    QStringList Captions() const
    {
        QStringList out;
        for (QToolButton* b : dialog->Buttons())
            out << b->text();
        return out;
    }
    MemTable* Payments() const { return dm->TableOrderPaymentTypes; }
    QList<qint64> AmountsInCents() const
    {
        QList<qint64> out;
        for (int i = 0; i < Payments()->RecordCount(); ++i)
            out << Payments()->Record(i).AsCurrency("Amount").Raw() / 100;
        return out;
    }
    QColor TotalColor() const
    {
        const QString style = dialog->_lblTotal->styleSheet();
        // Keeps the text after the first colon and drops the semicolon, so "color: red;" gives
        // "red".
        return QColor(style.section(':', 1).remove(';').trimmed());
    }
    // Presses a card payment button and hands the barcode dialog a code by Enter; waits for the answer.
    void PayWithCard(const QString& button, const QString& code)
    {
        Button(button)->click();
        ASSERT_TRUE(dialog->BarcodeDialog());
        QPointer<TformGetBarcode> barcode = dialog->BarcodeDialog();
        barcode->EditBarcode->setText(code);
        barcode->EditBarcodeEnter();
        ASSERT_TRUE(WaitFor([&] { return barcode.isNull() || barcode->isHidden(); }));
        // Flushes deferred deletions so that a dialog closed through deleteLater is really gone
        // before the next step.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TdmCards* cards = nullptr;
    TFormBase* owner = nullptr;
    QPointer<TfrmPaymentTypes> dialog;
    bool mayWithdraw = false;
};
