// Payment selection: one button per payment type of the desk, payments for the open amount, the line
// with what is still to be settled, the keypad, deleting, card payments looked up on the demo back end,
// and what OK and "OK + Betalen" hand to the main window.
#include "tests/orders/PaymentTypesFixture.h"

#include "core/Helpers.h"
#include "orders/uCardPaymentsAtStake.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/uFormSimpleTextDialog.h"

#include <QTextEdit>

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <functional>

namespace {
// Read when used: the theme decides the colours.
#define kError QColor::fromRgba(Helpers::GetFontColorError())
#define kGood QColor::fromRgba(Helpers::GetFontColorGood())
}

TEST_F(TPaymentTypesFixture, OneButtonPerPaymentTypeWithoutReservation)
{
    Open();
    // "Reservering" never gets a button; without a visitor the desk offers no waiting list either.
    EXPECT_EQ(Captions(), (QStringList{"Contant", "PIN", "Cadeaubon", "Bioscoopbon"}));
    EXPECT_EQ(dialog->windowTitle(), "Kies betaalwijze(n)");
    EXPECT_FALSE(dialog->btnClear->isEnabled());
    EXPECT_FALSE(dialog->btnEditAmount->isEnabled());
}

TEST_F(TPaymentTypesFixture, TheWaitingListGetsAButtonOnlyForMembersWithOne)
{
    // With a visitor loaded the desk shows its reservation and waiting-list types.
    dm->TablePaymentTypes->SetFiltered(false);
    for (const bool waitingList : {false, true}) {
        SCOPED_TRACE(waitingList);
        dm->TableMember->Edit();
        dm->TableMember->FieldByName("HasWaitingList").SetAsBoolean(waitingList);
        dm->TableMember->Post();
        Open();
        EXPECT_FALSE(Captions().contains("Reservering"));
        EXPECT_EQ(Captions().contains("Wachtlijst"), waitingList);
        dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TPaymentTypesFixture, CashTakesTheOpenAmountAndASecondTypeNothing)
{
    Open();
    Button("Contant")->click();
    Button("PIN")->click();
    EXPECT_EQ(AmountsInCents(), (QList<qint64>{2000, 0}));
    EXPECT_EQ(dialog->_lblTotal->text(), "Nog te verrekenen: " + Currency().ToDutch(true));
    EXPECT_EQ(TotalColor(), kGood);
    EXPECT_TRUE(dialog->btnYes->isEnabled());
    EXPECT_TRUE(dialog->btnCommitOrder->isEnabled());
    EXPECT_TRUE(dialog->btnClear->isEnabled());
    EXPECT_EQ(dm->HotPaymentTypeId(), 2);   // the type added last
    EXPECT_EQ(dialog->DataGridOrderPayments->rowCount(), 2);
    EXPECT_EQ(dialog->DataGridOrderPayments->item(0, 1)->text(), "Contant");
}

TEST_F(TPaymentTypesFixture, KeypadLowersAnAmountAndOnlyTheWithdrawRoleMayConfirm)
{
    for (const bool withdraw : {false, true}) {
        SCOPED_TRACE(withdraw);
        mayWithdraw = withdraw;
        Payments()->Close();
        Open();
        Button("Contant")->click();
        dialog->btnEditAmountClick();
        TfrmEditNumber* keypad = dialog->EditNumberDialog();
        ASSERT_TRUE(keypad);
        EXPECT_EQ(keypad->windowTitle(), "Verander het bedrag van betaalwijze: Contant");
        ASSERT_TRUE(keypad->OnCommitAmount);
        keypad->OnCommitAmount(Currency::FromUnits(15));
        EXPECT_EQ(AmountsInCents(), QList<qint64>{1500});
        EXPECT_EQ(dialog->_lblTotal->text(), "Nog te verrekenen: " + Currency::FromUnits(5).ToDutch(true));
        EXPECT_EQ(TotalColor(), kError);
        EXPECT_EQ(dialog->btnYes->isEnabled(), withdraw);
        EXPECT_EQ(dialog->btnCommitOrder->isEnabled(), withdraw);
        keypad->close();
        dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // Opened again with a type pre-added, the same rule holds from the start.
        Open(2, "PIN");
        EXPECT_EQ(AmountsInCents(), (QList<qint64>{1500, 500}));
        EXPECT_TRUE(dialog->btnYes->isEnabled());
        Payments()->First();
        dialog->btnDeletePaymenttypeRowClick(1);   // the 5,00 goes
        EXPECT_EQ(dialog->btnYes->isEnabled(), withdraw);
        EXPECT_EQ(dialog->btnCommitOrder->isEnabled(), withdraw);
        dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TPaymentTypesFixture, ClearRemovesEveryPayment)
{
    Open();
    Button("Contant")->click();
    Button("PIN")->click();
    dialog->btnClearClick();
    EXPECT_TRUE(Payments()->IsEmpty());
    EXPECT_EQ(dialog->DataGridOrderPayments->rowCount(), 0);
    EXPECT_FALSE(dialog->btnClear->isEnabled());
    EXPECT_EQ(TotalColor(), kError);
}

TEST_F(TPaymentTypesFixture, OkBindsAndOkPlusPayCommits)
{
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit);
        Payments()->Close();
        TCollect<TBindCardMessage> bind;
        TCollect<TCommitCurrentOrderMessage> commits;
        Open();
        Button("PIN")->click();
        Button("Contant")->click();
        QPointer<TfrmPaymentTypes> d = dialog;
        if (commit)
            dialog->btnCommitOrder->click();
        else
            dialog->btnYes->click();
        EXPECT_TRUE(WaitFor([&] { return d.isNull() || d->isHidden(); }));
        EXPECT_EQ(bind.Got.size(), commit ? 0u : 1u);
        EXPECT_EQ(commits.Got.size(), commit ? 1u : 0u);
        EXPECT_EQ(dm->HotPaymentTypeId(), 1);
        EXPECT_EQ(AmountsInCents(), (QList<qint64>{2000, 0}));   // the payments stay for the commit
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The line above the payments says what is still owed, or what goes out to the customer, without a
// minus sign, and in the error colour until the order is settled.
TEST_F(TPaymentTypesFixture, TheTotalLineNamesMoneyOwedAndMoneyPaidOutInTheirOwnWords)
{
    struct Case { const char* name; qint64 paidCents; QString text; QColor color; };
    const Case cases[] = {
        {"still owed", 1525, "Nog te verrekenen: " + Currency::FromCents(475).ToDutch(true), kError},
        {"nothing paid yet", 0, "Nog te verrekenen: " + Currency::FromUnits(20).ToDutch(true), kError},
        {"paid out", 2500, "Uitbetalen / verrekenen: " + Currency::FromUnits(5).ToDutch(true), kError},
        {"settled", 2000, "Nog te verrekenen: " + Currency().ToDutch(true), kGood},
    };
    mayWithdraw = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Payments()->Close();
        Open();
        Button("Contant")->click();
        dialog->btnEditAmountClick();
        TfrmEditNumber* keypad = dialog->EditNumberDialog();
        ASSERT_TRUE(keypad && keypad->OnCommitAmount);
        keypad->OnCommitAmount(Currency::FromCents(c.paidCents));
        EXPECT_EQ(dialog->_lblTotal->text(), c.text);
        EXPECT_FALSE(dialog->_lblTotal->text().contains(u'-'));
        EXPECT_EQ(TotalColor(), c.color);
        keypad->close();
        dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The order's payment block behind the dialog is rebuilt as soon as a payment is wiped or all are
// cleared, so it never shows a payment that is gone, whatever key closes the dialog afterwards.
TEST_F(TPaymentTypesFixture, WipingOrClearingShowsTheOrdersPaymentsAnewAtOnce)
{
    struct Case { const char* name; std::function<void(TfrmPaymentTypes*)> take; QList<qint64> left; };
    const Case cases[] = {
        {"wipe", [](TfrmPaymentTypes* d) { d->btnDeletePaymenttypeRowClick(1); }, {2000}},
        {"clear all", [](TfrmPaymentTypes* d) { d->btnClearClick(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Payments()->Close();
        Open();
        Button("Contant")->click();
        Button("PIN")->click();
        TCollect<TBindCardMessage> bind;
        c.take(dialog);
        EXPECT_EQ(AmountsInCents(), c.left);
        EXPECT_EQ(bind.Got.size(), 1u);
        dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TPaymentTypesFixture, WalletCardBelowTheOpenAmountPaysItsBalance)
{
    Open();
    backend.ClearRequests();
    PayWithCard("Cadeaubon", "  1000000001 ");
    const auto sent = Sent("/GetGiftCardInfo");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Header("cardIdentifier"), "1000000001");
    EXPECT_EQ(sent[0].Header("cardType"), "ZelkopayAsWallet");
    EXPECT_TRUE(sent[0].Header("paramStrings").empty());

    EXPECT_EQ(AmountsInCents(), QList<qint64>{1250});
    EXPECT_EQ(Payments()->Current().AsInteger("ExternalTypeId"), 2);
    EXPECT_EQ(Payments()->Current().AsString("ExternalRef1"), "1000000001");
    EXPECT_EQ(dialog->lblMessage->text(),
              "Het saldo op de kaart is lager dan het te betalen bedrag. Vul aan met andere betaalwijze.");
    EXPECT_FALSE(dialog->lblMessage->isHidden());
    EXPECT_EQ(dialog->_lblTotal->text(), "Nog te verrekenen: " + Currency::FromCents(750).ToDutch(true));
    EXPECT_FALSE(dialog->LayoutCardTotals->isHidden());
    EXPECT_EQ(dialog->lblCardCurrentBalance->text(), Currency::FromCents(1250).ToDutch(true));
    EXPECT_EQ(dm->HotPaymentTypeId(), 12);

    // Cash settles the rest; the card panel follows the current row.
    Button("Contant")->click();
    EXPECT_EQ(AmountsInCents(), (QList<qint64>{1250, 750}));
    EXPECT_TRUE(dialog->btnYes->isEnabled());
    EXPECT_TRUE(dialog->LayoutCardTotals->isHidden());
}

// Paid by a wallet card, in cash and by PIN: only the card's row names a code in the Barcode column, as
// its last four; the cash and PIN rows carry none and show none.
TEST_F(TPaymentTypesFixture, OnlyACardRowShowsABarcodeAndThatMasked)
{
    Open();
    PayWithCard("Cadeaubon", "1000000001");
    Button("Contant")->click();
    Button("PIN")->click();
    const struct { const char* Name; const char* Barcode; } rows[] = {
        {"Cadeaubon", "***0001"}, {"Contant", ""}, {"PIN", ""},
    };
    QTableWidget* grid = dialog->DataGridOrderPayments;
    ASSERT_EQ(grid->rowCount(), int(std::size(rows)));
    for (int i = 0; i < grid->rowCount(); ++i) {
        SCOPED_TRACE(rows[i].Name);
        EXPECT_EQ(Payments()->Record(i).AsString("PaymentName").toStdString(), rows[i].Name);
        EXPECT_EQ(grid->item(i, 1)->text().toStdString(), rows[i].Name);
        EXPECT_EQ(grid->item(i, 2)->text().toStdString(), rows[i].Barcode);
    }
}

struct TCardRefusal
{
    const char* Name;
    QStringList Codes;          // scanned one after the other
    QList<qint64> Amounts;      // the payments left
    const char* Message;
};

TEST_F(TPaymentTypesFixture, CardRefusals)
{
    const TCardRefusal cases[] = {
        {"same card twice", {"1000000001", "1000000001"}, {1250},
         "Een kaart met dezelfde barcode kan maar 1 keer worden toegevoegd."},
        {"strip card", {"1000000004"}, {},
         "Probeert u een strippenkaart te scannen? U dient een cadeaukaart of wallet hier te scannen."},
        {"unknown card type", {"1000000005"}, {}, "De kaart voor: 'Cadeaubon' is niet gevonden"},
        {"unknown card", {"1234"}, {}, "Deze kaart is niet bekend."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Payments()->Close();
        Open();
        for (const QString& code : c.Codes)
            PayWithCard("Cadeaubon", code);
        EXPECT_EQ(AmountsInCents(), c.Amounts);
        EXPECT_EQ(dialog->lblMessage->text(), QString::fromUtf8(c.Message));
        EXPECT_FALSE(dialog->lblMessage->isHidden());
        dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(TPaymentTypesFixture, ClosingTheBarcodeDialogRemovesOnlyItsOwnRow)
{
    Open();
    Button("Contant")->click();
    dialog->btnEditAmountClick();
    dialog->EditNumberDialog()->OnCommitAmount(Currency::FromUnits(5));
    dialog->EditNumberDialog()->close();
    Button("Cadeaubon")->click();
    QPointer<TformGetBarcode> barcode = dialog->BarcodeDialog();
    ASSERT_TRUE(barcode);
    EXPECT_EQ(barcode->windowTitle(), "Scan barcode: Cadeaubon");
    EXPECT_EQ(AmountsInCents(), (QList<qint64>{500, 1500}));
    Payments()->First();   // the grid moved to the cash payment
    barcode->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(AmountsInCents(), QList<qint64>{500});
    EXPECT_EQ(Payments()->Current().AsInteger("PaymentTypeId"), 1);
}

TEST_F(TPaymentTypesFixture, ExpiredCardStaysWithAWarning)
{
    Open();
    PayWithCard("Cadeaubon", "1000000012");
    EXPECT_EQ(AmountsInCents(), QList<qint64>{2000});
    EXPECT_TRUE(dialog->btnYes->isEnabled());
    QStringList texts;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* d = qobject_cast<TSimpleTextDialog*>(w); d && !d->isHidden())
            texts << d->MemoText->toPlainText();
    EXPECT_EQ(texts, QStringList{"Let op: deze kaart is niet (meer) bruikbaar."});
}

TEST_F(TPaymentTypesFixture, UnusableCardBlocksBothOkButtonsUntilDeleted)
{
    mayWithdraw = true;
    Open();
    Button("Contant")->click();
    dialog->btnEditAmountClick();
    dialog->EditNumberDialog()->OnCommitAmount(Currency::FromUnits(5));
    dialog->EditNumberDialog()->close();
    PayWithCard("Cadeaubon", "1000000003");
    ASSERT_EQ(AmountsInCents(), (QList<qint64>{500, 1500}));
    // Even with a difference and the withdraw role.
    dialog->btnEditAmountClick();
    dialog->EditNumberDialog()->OnCommitAmount(Currency::FromUnits(1));
    dialog->EditNumberDialog()->close();
    EXPECT_FALSE(dialog->btnYes->isEnabled());
    EXPECT_FALSE(dialog->btnCommitOrder->isEnabled());
    EXPECT_EQ(dialog->lblMessage->text(), "Verwijder de ongeldige kaart.");
    // Disabled, "OK + Betalen" looks like the disabled "OK" (not green), in both style books.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    for (const char* book : {"sbLightWaikawa", "sbDarkWaikawa"}) {
        SCOPED_TRACE(book);
        TStyles::Instance().ApplyStyleBook(QString::fromLatin1(book));
        QCoreApplication::processEvents();
        const QImage ok = dialog->btnYes->grab().toImage();
        const QImage pay = dialog->btnCommitOrder->grab().toImage();
        EXPECT_EQ(pay.pixelColor(6, pay.height() / 2), ok.pixelColor(6, ok.height() / 2));
        EXPECT_TRUE(dialog->grab().save(dir + QStringLiteral("/payment-disabled-%1.png").arg(QString::fromLatin1(book))));
    }
    EXPECT_EQ(dialog->DataGridOrderPayments->item(1, 1)->foreground().color(), kError);
    EXPECT_NE(dialog->DataGridOrderPayments->item(0, 1)->foreground().color(), kError);

    dialog->btnDeletePaymenttypeRowClick(1);
    EXPECT_TRUE(dialog->btnYes->isEnabled());
    EXPECT_TRUE(dialog->btnCommitOrder->isEnabled());
}

TEST_F(TPaymentTypesFixture, CinemaVoucherIsStoredWithItsType)
{
    Open();
    PayWithCard("Bioscoopbon", "ZK2000000001");   // no "ZK" rule for vouchers: not found
    EXPECT_TRUE(Payments()->IsEmpty());
    PayWithCard("Bioscoopbon", "2000000001");
    EXPECT_EQ(AmountsInCents(), QList<qint64>{1500});
    EXPECT_EQ(Payments()->Current().AsInteger("ExternalTypeId"), 10);
    EXPECT_EQ(Sent("/GetGiftCardInfo").back().Header("cardType"), "BioscoopBon");
}

TEST_F(TPaymentTypesFixture, DemoSalePaidWithCashAndPinCommitsBothPayments)
{
    Open();
    Button("Contant")->click();
    dialog->btnEditAmountClick();
    dialog->EditNumberDialog()->OnCommitAmount(Currency::FromUnits(8));
    dialog->EditNumberDialog()->close();
    Button("PIN")->click();
    EXPECT_EQ(AmountsInCents(), (QList<qint64>{800, 1200}));
    dialog->btnYes->click();
    backend.ClearRequests();
    const auto result = Commit();
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->HasError()) << result->Message.toStdString();
    QList<QPair<int, double>> paid;
    for (const auto& r : backend.Requests()) {
        if (!r.HasHeader("orderPayments"))
            continue;
        const QByteArray json = QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header("orderPayments"))).toUtf8();
        for (const QJsonValue v : QJsonDocument::fromJson(json).array())
            paid << qMakePair(v.toObject().value("paymentTypeId").toInt(), v.toObject().value("amount").toVariant().toDouble());
    }
    EXPECT_EQ(paid, (QList<QPair<int, double>>{{1, 8.0}, {2, 12.0}}));
}

// A card payment moves money or is none: a card whose balance is 0 (its money charged for an earlier
// order), or a card scanned while nothing is open, is not added; the keypad does not take a card
// payment down to nothing; and a card payment of nothing that stands among the payments by another
// road blocks both OK keys with a word on which card it is.
TEST_F(TPaymentTypesFixture, NoCardPaymentOfNothing)
{
    const std::string kEmpty = "1000000099";   // the demo's wallet of 12,50, all of it spent
    const TFakeHandler lookUps = backend.RouteFor("GET", "/GetGiftCardInfo");
    backend.On("GET", "/GetGiftCardInfo", [lookUps, kEmpty](const TFakeRequest& r) {
        if (r.Header("cardIdentifier") != kEmpty)
            return lookUps(r);
        TFakeRequest asDemoCard = r;
        for (auto& [name, value] : asDemoCard.Headers)
            if (QString::fromStdString(name).compare(QStringLiteral("cardIdentifier"), Qt::CaseInsensitive) == 0)
                value = "1000000001";
        TFakeAnswer answer = lookUps(asDemoCard);
        QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(answer.Body)).object();
        QJsonObject card = body.value("giftCard").toObject();
        card["currentBalance"] = 0;
        body["giftCard"] = card;
        answer.Body = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
        return answer;
    });
    struct TCase
    {
        const char* Name;
        bool CashFirst;
        QString Code;
        QList<qint64> Left;
        QString Message;
    };
    const TCase cases[] = {
        {"a card with nothing on it", false, QString::fromStdString(kEmpty), {},
         QStringLiteral("Het saldo op kaart ***0099 is %1: de kaart wordt niet als betaling toegevoegd.")
             .arg(CardMoneyText(Currency()))},
        {"a card while nothing is open", true, QStringLiteral("1000000001"), {2000},
         QStringLiteral("Er staat niets meer open: een betaling van %1 met kaart ***0001 wordt niet toegevoegd.")
             .arg(CardMoneyText(Currency()))},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Payments()->Close();
        Open();
        if (c.CashFirst)
            Button("Contant")->click();
        PayWithCard("Cadeaubon", c.Code);
        EXPECT_EQ(AmountsInCents(), c.Left);
        EXPECT_EQ(dialog->lblMessage->text(), c.Message);
        EXPECT_FALSE(dialog->lblMessage->isHidden());
        EXPECT_EQ(dialog->btnCommitOrder->isEnabled(), c.CashFirst);
        dialog->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The keypad keeps a card payment's amount rather than take it to nothing.
    Payments()->Close();
    Open();
    PayWithCard("Cadeaubon", "1000000001");
    ASSERT_EQ(AmountsInCents(), QList<qint64>{1250});
    dialog->btnEditAmountClick();
    ASSERT_TRUE(dialog->EditNumberDialog());
    dialog->EditNumberDialog()->OnCommitAmount(Currency());
    dialog->EditNumberDialog()->close();
    EXPECT_EQ(AmountsInCents(), QList<qint64>{1250});
    EXPECT_TRUE(dialog->lblMessage->text().startsWith(QStringLiteral("Een betaling met kaart ***0001 moet meer dan ")))
        << dialog->lblMessage->text().toStdString();
    dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // One of nothing that came in by another road blocks both OK keys until it is wiped.
    Payments()->Close();
    Payments()->Open();
    Payments()->AppendRecord({{"PaymentTypeId", 1}, {"Amount", 20}});
    Payments()->AppendRecord({{"PaymentTypeId", 12}, {"ExternalTypeId", 2}, {"Amount", 0}, {"ExternalIsOK", true},
                              {"ExternalRef1", "1000000001"}, {"CardCurrentBalance", 0}});
    Open();
    EXPECT_FALSE(dialog->btnYes->isEnabled());
    EXPECT_FALSE(dialog->btnCommitOrder->isEnabled());
    EXPECT_EQ(dialog->lblMessage->text(), CardPaymentsWithoutAmountText());
    EXPECT_TRUE(dialog->lblMessage->text().startsWith(QStringLiteral("De betaling met kaart ***0001 is ")))
        << dialog->lblMessage->text().toStdString();
    dialog->btnDeletePaymenttypeRowClick(1);
    EXPECT_EQ(AmountsInCents(), QList<qint64>{2000});
    EXPECT_TRUE(dialog->btnCommitOrder->isEnabled());
    EXPECT_TRUE(dialog->lblMessage->isHidden());
    EXPECT_TRUE(CardPaymentsWithoutAmountText().isEmpty());
}
