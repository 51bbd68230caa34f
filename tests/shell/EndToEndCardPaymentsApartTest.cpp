// Through the window against the demo venue:
// - a card whose money was all charged for an earlier order is scanned again for the next one: no
//   payment of € 0,00 is added, the cashier reads why; a card payment of nothing that stands on the
//   order by another road is not committed;
// - two charged payments of order 4005 kept from an earlier session, on two cards that end in the same
//   four digits: the start notice, the scan asked for them and its refusal say what tells the two
//   apart (the amount, the payment, the time), and the scans are taken in any order, each card onto its
//   own payment.
// Pictures at every size in both themes go to the build folder.
#include "tests/shell/CardPaymentE2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "orders/uFormPaymentTypes.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/uDmCards.h"
#include "visitors/uFormScanBarcode.h"

#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTextEdit>

namespace {

const QString kWallet = QStringLiteral("1000000001");    // the demo's wallet of 12,50
const QString kCardA = QStringLiteral("1000000011");     // the demo's wallet of 50,00
const QString kCardA2 = QStringLiteral("1000990011");    // another card ending in the same four

class TCardPaymentsApart : public TCardPaymentE2eFixture
{
protected:
    void Shots(const QString& area, QWidget* widget) { shots << E2eShotsAtEverySize(w, area, widget); }

    QStringList shots;
};

class EndToEndCardPaymentOfNothing : public TCardPaymentsApart
{
protected:
    void BeforeSession() override
    {
        SaveSettingsWithoutPrinter();
        ShowAtStartSize();
    }
};

class EndToEndKeptChargesApart : public TCardPaymentsApart
{
protected:
    void BeforeSession() override
    {
        SaveSettingsWithoutPrinter();
        // Order 4005 paid 5,00 with card A and 2,50 with the other card ending in 0011, both charged,
        // the commit's answer lost, the program stopped.
        Charged(1, kCardA, Currency::FromUnits(5), Currency::FromUnits(50));
        Charged(2, kCardA2, Currency::FromCents(250), Currency::FromUnits(40));
        dmCards->LoadUnsettledCharges();
        ShowAtStartSize();
    }
    static void Charged(int row, const QString& code, const Currency& amount, const Currency& before)
    {
        NoteCardChargeConfirmed(4005, row, code, amount, before);
    }
    bool OpenSession() override
    {
        TSimpleTextDialog* message = StartSessionToMessage(QStringLiteral("Kaartafwaarderingen van open bestellingen"));
        if (!message)
            return false;
        notice = message->MemoText->toPlainText();
        Shots(QStringLiteral("kept-charges-apart-notice"), w);
        Click(message->btnYes);
        return true;
    }

    QString notice;
};

} // namespace

// The demo's wallet of 12,50 pays 12,50 of an order of 20,00 and is charged at the commit. Scanned again
// for the next order, it holds nothing: it is not added. A card payment of nothing put on the order by
// another road holds "Betaal" back.
TEST_F(EndToEndCardPaymentOfNothing, ACardWithNothingOnItIsNoPayment)
{
    ASSERT_TRUE(AddBooklets());
    ASSERT_TRUE(AddBooklets());
    const int first = dmMain->TableOrderId();
    QPointer<TfrmPaymentTypes> payment;
    ASSERT_TRUE(OpenPaymentSelection(payment));
    ASSERT_TRUE(AddCard(payment, kWallet));
    ASSERT_EQ(RowOf(kWallet), 0);
    ASSERT_EQ(Payments()->Record(0).AsCurrency("Amount"), Currency::FromCents(1250));
    ASSERT_TRUE(CashAndCommit(payment, first)) << DialogTexts().join(u'|').toStdString();
    EXPECT_EQ(CountRequests("/ChargeGiftCard"), 1);
    CloseDialogs();

    // ---- the next order: the card is scanned again and holds nothing
    ASSERT_TRUE(AddBooklets());
    const int next = dmMain->TableOrderId();
    ASSERT_NE(next, first);
    ASSERT_TRUE(OpenPaymentSelection(payment));
    ASSERT_TRUE(AddCard(payment, kWallet));
    EXPECT_EQ(RowOf(kWallet), -1) << "no payment of nothing";
    EXPECT_FALSE(HasRow(Payments()));
    EXPECT_TRUE(payment->lblMessage->isVisible());
    EXPECT_EQ(payment->lblMessage->text(), QStringLiteral("Het saldo op kaart ***0001 is %1: de kaart wordt niet als "
                                                          "betaling toegevoegd.")
                                               .arg(CardMoneyText(Currency())));
    QTest::qWait(300);
    Shots(QStringLiteral("card-payment-of-nothing"), payment);
    payment->close();
    ASSERT_TRUE(Step("payment selection closes", [&] { return Open<TfrmPaymentTypes>() == nullptr && Idle(); }));

    // ---- one of nothing that stands on the order by another road: "Betaal" holds, nothing is sent
    MemTable* p = Payments();
    if (!p->Active())
        p->Open();
    p->AppendRecord({{"PaymentTypeId", 12}, {"ExternalTypeId", 2}, {"Amount", 0}, {"ExternalIsOK", true},
                     {"ExternalRef1", kWallet}, {"CardCurrentBalance", 0}});
    p->AppendRecord({{"PaymentTypeId", 1}, {"Amount", 10}});
    w->BindOrderDetailView(-1);
    const int commits = CountRequests("/CommitOrder");
    const int charges = CountRequests("/ChargeGiftCard");
    Click(w->btnCommitOrder);
    TSimpleTextDialog* held = nullptr;
    ASSERT_TRUE(Step("the commit waits", [&] { return (held = ShownMessage(QStringLiteral("Afrekenen wacht"))) != nullptr && Idle(); }))
        << DialogTexts().join(u'|').toStdString();
    EXPECT_TRUE(held->MemoText->toPlainText().startsWith(QStringLiteral("De betaling met kaart ***0001 is ")))
        << held->MemoText->toPlainText().toStdString();
    Shots(QStringLiteral("card-payment-of-nothing-held"), w);
    EXPECT_EQ(CountRequests("/CommitOrder"), commits);
    EXPECT_EQ(CountRequests("/ChargeGiftCard"), charges);
    EXPECT_EQ(dmMain->TableOrderId(), next);
    for (const QString& file : shots)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

// Two charged payments of order 4005 on cards ending in 0011: the notice tells them apart, the scan asked
// lists both with their payment and time, takes the second row's card first, refuses a third card, and
// takes the first row's card last; each payment carries its own card.
TEST_F(EndToEndKeptChargesApart, TwoCardsWithTheSameLastFourAreToldApartAndScannedInAnyOrder)
{
    const QStringList lines = notice.split(u'\n').filter(QStringLiteral("• bestelling 4005: kaart ***0011"));
    ASSERT_EQ(lines.size(), 2) << notice.toStdString();
    EXPECT_NE(lines[0], lines[1]);
    for (const QString& line : lines)
        EXPECT_TRUE(line.contains(QStringLiteral(", betaling Cadeaubon, om "))) << line.toStdString();
    EXPECT_TRUE(notice.contains(QStringLiteral("***0011, € 5,00")) && notice.contains(QStringLiteral("***0011, € 2,50")))
        << notice.toStdString();

    ASSERT_TRUE(Search(QStringLiteral("4005")));
    ASSERT_TRUE(Step("order 4005 is open", [&] { return dmMain->TableOrderId() == 4005 && Idle(); }));
    ASSERT_EQ(dmCards->PaymentsAwaitingScan().size(), 2);
    QPointer<TformGetBarcode> scan;
    ASSERT_TRUE(Step("the cards are asked", [&] { return !(scan = Open<TformGetBarcode>()).isNull() && Idle(); }));
    const QString asked = scan->lblMessage->text();
    EXPECT_TRUE(asked.contains(QStringLiteral("in willekeurige volgorde"))) << asked.toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("(betaling Cadeaubon (regel 1), om ")) && asked.contains(QStringLiteral("(betaling Cadeaubon (regel 2), om ")))
        << asked.toStdString();
    Shots(QStringLiteral("kept-charges-apart-scan"), w);

    // The second row's card first.
    QTest::keyClicks(scan->EditBarcode, kCardA2);
    QTest::keyClick(scan->EditBarcode, Qt::Key_Return);
    ASSERT_TRUE(Step("the second row's card is taken", [&] { return dmCards->PaymentsAwaitingScan().size() == 1 && Idle(); }));
    EXPECT_EQ(RowOf(kCardA2), 1);
    EXPECT_EQ(Payments()->Record(1).AsCurrency("Amount"), Currency::FromCents(250));

    // A card that is not the one left is refused, saying which it is.
    ASSERT_TRUE(Step("the last card is asked", [&] { return !(scan = Open<TformGetBarcode>()).isNull() && Idle(); }));
    QTest::keyClicks(scan->EditBarcode, kWallet);
    QTest::keyClick(scan->EditBarcode, Qt::Key_Return);
    ASSERT_TRUE(Step("another card is refused", [&] {
        return scan && scan->lblMessage->text().startsWith(QStringLiteral("Kaart ***0001 is niet de kaart van deze betaling"));
    })) << (scan ? scan->lblMessage->text().toStdString() : std::string());
    EXPECT_TRUE(scan->lblMessage->text().contains(QStringLiteral("scan kaart ***0011 (betaling Cadeaubon (regel 1), om ")))
        << scan->lblMessage->text().toStdString();
    Shots(QStringLiteral("kept-charges-apart-refused"), w);
    scan->EditBarcode->clear();
    QTest::keyClicks(scan->EditBarcode, kCardA);
    QTest::keyClick(scan->EditBarcode, Qt::Key_Return);
    ASSERT_TRUE(Step("the first row's card is taken", [&] { return Open<TformGetBarcode>() == nullptr && Idle(); }));
    EXPECT_TRUE(dmCards->PaymentsAwaitingScan().isEmpty());
    EXPECT_EQ(RowOf(kCardA), 0);
    EXPECT_EQ(Payments()->Record(0).AsCurrency("Amount"), Currency::FromUnits(5));

    QPointer<TfrmPaymentTypes> payment;
    ASSERT_TRUE(OpenPaymentSelection(payment));
    EXPECT_EQ(payment->DataGridOrderPayments->rowCount(), 2);
    QTest::qWait(300);
    Shots(QStringLiteral("kept-charges-apart-payments"), payment);
    EXPECT_EQ(CountRequests("/ChargeGiftCard"), 0);
    for (const QString& file : shots)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}
