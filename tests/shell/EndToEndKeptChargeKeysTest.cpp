// Through the window against the demo venue, with card charges of an earlier session kept in the
// settings folder:
// - two wallet payments of the open order 4005, charged with two cards, whose records named the same
//   payment number (a wiped payment's number taken by the other card): after the login both are said,
//   the order opened brings both payments back, each takes only its own card's scan, and the order
//   commits with both cards' codes, neither charged again;
// - a charge for the paid order 4003 that the back end committed without it: opened, the order says so;
//   the payment selection lists it for what it is, and the cashier closes it after a question that says
//   the money is settled in Zelkora; the next start says nothing of it.
// Pictures of the messages, the scan and the payment selection go to the build folder, at both sizes
// in both themes.
#include "tests/shell/CardPaymentE2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/uDmHelper.h"
#include "orders/uFormPaymentTypes.h"
#include "ui/Styles.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/uDmCards.h"
#include "visitors/uFormScanBarcode.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTableWidget>
#include <QTextEdit>
#include <QUrl>

namespace {

const QString kCardA = QStringLiteral("1000000011");   // the demo's wallet of 50,00
const QString kCardB = QStringLiteral("1000000001");   // the demo's wallet of 12,50

class EndToEndKeptChargeKeys : public TCardPaymentE2eFixture
{
protected:
    // The records as the earlier session left them.
    virtual void KeepEarlierCharges() = 0;
    virtual QString Caption() const = 0;
    void BeforeSession() override
    {
        SaveSettingsWithoutPrinter();
        KeepEarlierCharges();
        // The card module reads the settings folder as at the program's start.
        dmCards->LoadUnsettledCharges();
        ShowAtStartSize();
    }
    // A charge of `code` confirmed for `orderId` on payment row `row` (no such row at this desk now).
    static void Charged(int orderId, int row, const QString& code, const Currency& amount, const Currency& before)
    {
        NoteCardChargeConfirmed(orderId, row, code, amount, before);
    }
    bool OpenSession() override
    {
        TSimpleTextDialog* message = StartSessionToMessage(Caption());
        if (!message)
            return false;
        loginMessage = message->MemoText->toPlainText();
        Shots(QStringLiteral("kept-charge-keys-%1-login").arg(Name()), w);
        Click(message->btnYes);
        return true;
    }
    virtual QString Name() const = 0;
    void Shots(const QString& area, QWidget* widget) { shots << E2eShotsAtEverySize(w, area, widget); }
    // The shown message with this caption, wherever it was opened from.
    static TSimpleTextDialog* AnyMessage(const QString& caption)
    {
        for (QWidget* top : QApplication::allWidgets())
            if (auto* d = qobject_cast<TSimpleTextDialog*>(top); d && d->isVisible() && d->windowTitle() == caption)
                return d;
        return nullptr;
    }
    // The payments a commit of that order sent: card code -> amount.
    QMap<QString, double> CommittedCards(int orderId) const
    {
        QMap<QString, double> out;
        for (const QJsonArray& commit : CommitsOf(orderId))
            for (const QJsonValue& v : commit)
                if (v.toObject().value("paymentTypeId").toInt() == 12)
                    out[v.toObject().value("externalRef1").toString()] = v.toObject().value("amount").toDouble();
        return out;
    }

    QString loginMessage;
    QStringList shots;
};

class EndToEndKeptChargeKeysRestored : public EndToEndKeptChargeKeys
{
protected:
    QString Caption() const override { return QStringLiteral("Kaartafwaarderingen van open bestellingen"); }
    QString Name() const override { return QStringLiteral("restored"); }
    void KeepEarlierCharges() override
    {
        // Card A's payment 1 charged, then (its number taken again) card B's payment 1.
        Charged(4005, 1, kCardA, Currency::FromUnits(5), Currency::FromUnits(50));
        Charged(4005, 1, kCardB, Currency::FromCents(250), Currency::FromCents(1250));
    }
};

class EndToEndKeptChargeKeysCommittedWithout : public EndToEndKeptChargeKeys
{
protected:
    QString Caption() const override { return QStringLiteral("Kaartafwaarderingen van open bestellingen"); }
    QString Name() const override { return QStringLiteral("committed-without"); }
    void KeepEarlierCharges() override { Charged(4003, 2, kCardA, Currency::FromUnits(15), Currency::FromUnits(65)); }
};

} // namespace

TEST_F(EndToEndKeptChargeKeysRestored, TwoChargedPaymentsComeBackEachOnItsOwnPaymentAndTakeOnlyTheirCard)
{
    EXPECT_TRUE(loginMessage.contains(QStringLiteral("• bestelling 4005: kaart ***0011, € 5,00"))) << loginMessage.toStdString();
    EXPECT_TRUE(loginMessage.contains(QStringLiteral("• bestelling 4005: kaart ***0001, € 2,50"))) << loginMessage.toStdString();

    // ---- the order opened: both payments come back, and the first waiting one asks for its card
    ASSERT_TRUE(Search(QStringLiteral("4005")));
    ASSERT_TRUE(Step("order 4005 is open", [&] { return dmMain->TableOrderId() == 4005 && Idle(); }));
    ASSERT_EQ(dmCards->PaymentsAwaitingScan().size(), 2);
    ASSERT_EQ(dmCards->ChargedOfOrder(4005).size(), 2u) << "both records stay";
    for (const TUnsettledCardCharge& k : dmCards->ChargedOfOrder(4005)) {
        bool own = false;
        for (const auto& [rowId, shown] : dmCards->PaymentsAwaitingScan())
            own = own || (k.Row == TUnsettledCardCharge::PaymentRow(rowId) && shown == QStringLiteral("***") + k.LastFour);
        EXPECT_TRUE(own) << k.LastFour.toStdString() << " on " << k.Row.toStdString();
    }
    // The cards in any order: the last waiting row's card first, each onto its own payment; a card that
    // is neither is refused, naming the card that is left.
    const QString lastAsked = dmCards->PaymentsAwaitingScan().last().second;
    const QString firstCard = lastAsked == u"***0011" ? kCardA : kCardB;
    const QString secondCard = lastAsked == u"***0011" ? kCardB : kCardA;
    for (int scanned = 0; scanned < 2; ++scanned) {
        SCOPED_TRACE(scanned);
        TformGetBarcode* barcode = nullptr;
        ASSERT_TRUE(Step("a card's scan is asked", [&] { return (barcode = Open<TformGetBarcode>()) != nullptr && Idle(); }));
        const QString own = scanned == 0 ? firstCard : secondCard;
        if (scanned == 1) {
            QTest::keyClicks(barcode->EditBarcode, QStringLiteral("1000000012"));
            QTest::keyClick(barcode->EditBarcode, Qt::Key_Return);
            ASSERT_TRUE(Step("another card is refused", [&] { return barcode->lblMessage->text().startsWith(QStringLiteral("Kaart ***")); }));
            EXPECT_TRUE(barcode->lblMessage->text().contains(QStringLiteral("is niet de kaart van deze betaling: scan kaart ***")
                                                             + own.right(4)))
                << barcode->lblMessage->text().toStdString();
            Shots(QStringLiteral("kept-charge-keys-refused"), w);
            barcode->EditBarcode->clear();
        }
        QTest::keyClicks(barcode->EditBarcode, own);
        QTest::keyClick(barcode->EditBarcode, Qt::Key_Return);
        ASSERT_TRUE(Step("its card is taken", [&] { return dmCards->PaymentsAwaitingScan().size() == 1 - scanned; }));
        EXPECT_GE(RowOf(own), 0);
    }
    ASSERT_TRUE(Step("no scan is asked any more", [&] { return Open<TformGetBarcode>() == nullptr && Idle(); }));

    // ---- the payment selection shows both; cash for the rest, and the order commits with both cards
    Click(w->btnPaymentMore);
    QPointer<TfrmPaymentTypes> payment;
    ASSERT_TRUE(Step("payment selection opens", [&] {
        return !(payment = Open<TfrmPaymentTypes>()).isNull() && !payment->LoadDataBusy();
    }));
    EXPECT_EQ(payment->DataGridOrderPayments->rowCount(), 2);
    Shots(QStringLiteral("kept-charge-keys-restored"), w);
    ASSERT_TRUE(CashAndCommit(payment, 4005)) << NoteTexts().join(u'|').toStdString();
    EXPECT_EQ(CountRequests("/ChargeGiftCard"), 0) << "neither card is charged again";
    const QMap<QString, double> committed = CommittedCards(4005);
    EXPECT_EQ(committed.value(kCardA), 5.0);
    EXPECT_EQ(committed.value(kCardB), 2.5);
    EXPECT_TRUE(dmCards->KeptCharges().empty());
    for (const QString& file : shots)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

TEST_F(EndToEndKeptChargeKeysCommittedWithout, AChargeOfAnOrderCommittedWithoutItIsShownAndClosedByTheCashier)
{
    // ---- the paid order opened: it says the order was committed without the card's payment
    ASSERT_TRUE(Search(QStringLiteral("4003")));
    ASSERT_TRUE(Step("order 4003 is open", [&] { return dmMain->TableOrderId() == 4003 && Idle(); }));
    ASSERT_TRUE(Step("the cashier is told", [&] {
        return NoteTexts().join(u'|').contains(QStringLiteral("Bestelling 4003 is afgerond zonder deze kaartbetaling"));
    })) << NoteTexts().join(u'|').toStdString();
    ASSERT_EQ(dmCards->CommittedWithoutPayment().size(), 1u);

    // ---- the next start says what it is
    dmCards->LoadUnsettledCharges();
    w->ShowKeptCardCharges();
    TSimpleTextDialog* notice = nullptr;
    ASSERT_TRUE(Step("the start notice", [&] {
        return (notice = Message(QStringLiteral("Kaartafwaarderingen van afgeronde bestellingen"))) != nullptr;
    }));
    const QString said = notice->MemoText->toPlainText();
    EXPECT_TRUE(said.contains(QStringLiteral("gelukt voor een bestelling die is afgerond zonder deze kaartbetaling")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("• bestelling 4003: kaart ***0011, € 15,00, ")) && said.contains(QStringLiteral(": afgerond zonder deze kaartbetaling")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("waarvan de afronding niet is bevestigd"))) << said.toStdString();
    Shots(QStringLiteral("kept-charge-keys-committed-without-notice"), w);
    Click(notice->btnYes);

    // ---- a new sale's payment selection lists it, with its key to close it
    Click(w->btnRefresh);
    ASSERT_TRUE(Step("a new order", [&] { return dmMain->TableOrderId() == 0 && Idle(); }));
    ASSERT_TRUE(Tickets(1));
    Click(w->btnPaymentMore);
    QPointer<TfrmPaymentTypes> payment;
    ASSERT_TRUE(Step("payment selection opens", [&] {
        return !(payment = Open<TfrmPaymentTypes>()).isNull() && !payment->LoadDataBusy() && payment->LayoutKeptCharges->isVisible();
    }));
    QLabel* kept = payment->findChild<QLabel*>(QStringLiteral("lblKeptCharge"));
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->text().endsWith(QStringLiteral(": afgerond zonder deze kaartbetaling"))) << kept->text().toStdString();
    EXPECT_EQ(payment->findChild<QToolButton*>(QStringLiteral("btnKeptChargeScan")), nullptr);
    Shots(QStringLiteral("kept-charge-keys-committed-without-payment"), w);

    // "Nee" keeps it; "Ja" closes it.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Ja" : "Nee");
        Click(payment->findChild<QToolButton*>(QStringLiteral("btnKeptChargeClose")));
        TSimpleTextDialog* question = nullptr;
        ASSERT_TRUE(Step("the question", [&] { return (question = AnyMessage(QStringLiteral("Afgerond zonder deze kaartbetaling"))) != nullptr; }));
        const QString asked = question->MemoText->toPlainText();
        for (const char* says : {"Bestelling 4003 is afgerond zonder deze kaartbetaling", "kaart ***0011", "€ 15,00",
                                 "moet in Zelkora worden verrekend"})
            EXPECT_TRUE(asked.contains(QString::fromUtf8(says))) << says << ": " << asked.toStdString();
        if (!yes)
            Shots(QStringLiteral("kept-charge-keys-close-question"), w);
        Click(yes ? question->btnYes : question->btnNo);
        ASSERT_TRUE(Step("the question closes", [&] { return AnyMessage(QStringLiteral("Afgerond zonder deze kaartbetaling")) == nullptr; }));
        EXPECT_EQ(dmCards->CommittedWithoutPayment().size(), yes ? 0u : 1u);
    }
    ASSERT_TRUE(Step("the list is empty", [&] { return !payment->LayoutKeptCharges->isVisible(); }));
    EXPECT_TRUE(dmCards->KeptCharges().empty());
    EXPECT_FALSE(QFile::exists(TdmCards::UnsettledChargesFileName()));

    // ---- the next start says nothing of it
    payment->close();
    dmCards->LoadUnsettledCharges();
    w->ShowKeptCardCharges();
    QTest::qWait(200);
    EXPECT_EQ(Message(QStringLiteral("Kaartafwaarderingen van afgeronde bestellingen")), nullptr);
    EXPECT_EQ(Message(QStringLiteral("Niet-bevestigde kaartafwaarderingen")), nullptr);
    for (const QString& file : shots)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}
