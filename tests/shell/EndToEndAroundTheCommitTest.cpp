// Through the window against the demo venue, what lies around a commit and its card charge:
// - an order found paid by the look-up that wiping a payment makes (the commit's answer was lost) takes
//   the payment choice with it: no "OK + Betalen" is left for the old rows;
// - while the automatic card charge waits for the back end, nothing of the window behind acts: a click
//   on "Betaal" or on the PIN quick key, keys typed at the window;
// - after a restart with a kept charge and a sale of another order, the kept order committed: the
//   header names that order.
// Pictures of each go to the build folder, at every size in both themes.
#include "tests/shell/CardPaymentE2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/Clock.h"
#include "orders/uFormPaymentTypes.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/cards/uFormGiftCardAutoCharge.h"
#include "visitors/uDmCards.h"
#include "visitors/uFormScanBarcode.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTableWidget>
#include <QUrl>

#include <atomic>
#include <chrono>

namespace {

const QString kCard = QStringLiteral("1000000011");   // the demo's wallet card of 50,00

class EndToEndAroundTheCommit : public TCardPaymentE2eFixture
{
protected:
    void BeforeSession() override
    {
        SaveSettingsWithoutPrinter();
        BeforeSessionMore();
        ShowAtStartSize();
        // A commit carried out by the back end whose answer is lost on the way back.
        LoseArmedCommitAnswers();
        // A card charge that takes its time.
        DelayCardCharges();
    }
    virtual void BeforeSessionMore() {}

    void Shots(const QString& area, QWidget* widget) { shots << E2eShotsAtEverySize(w, area, widget); }
    void ExpectShotsTaken() const
    {
        for (const QString& file : shots) {
            const QImage image(file);
            EXPECT_TRUE(!image.isNull() && image.width() > 200 && image.height() > 100) << file.toStdString();
        }
    }
    // The dialogs shown over the window, of any kind.
    int DialogsUp() const
    {
        int up = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (TDialogBase* d : top->findChildren<TDialogBase*>())
                up += d->isVisible() ? 1 : 0;
        return up;
    }
    // A click where the cashier points at the widget: through the window, so that whatever lies over
    // the widget takes it, as on the screen.
    void ClickThroughTheWindow(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        const QPoint at = widget->mapTo(w, widget->rect().center());
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, at);
    }

    // Two tickets, 5,00 on the card and the rest cash; "Betaal": the card charged, the back end commits
    // the order and its answer is lost.
    ::testing::AssertionResult SaleWithALostCommit()
    {
        if (auto r = Tickets(2); !r)
            return r;
        if (auto r = PayCardAndRestCash(kCard); !r)
            return r;
        loseNextCommitAnswer = true;
        Click(w->btnCommitOrder);
        if (auto r = Step("the commit's outcome is unknown", [&] { return Message(QStringLiteral("Afronding onbekend")) != nullptr && Idle(); }, 20000); !r)
            return r;
        CloseDialogs();
        if (auto* charge = Open<TfrmGiftcardAutoCharge>())
            Click(charge->btnYes);
        if (!dmMain->CommitOutcomeUnknown() || CountRequests("/CommitOrder") != 1 || CountRequests("/ChargeGiftCard") != 1)
            return ::testing::AssertionFailure() << "no order in doubt with a charged card";
        return Step("the messages close", [&] { return DialogsUp() == 0 && Idle(); });
    }

    QStringList shots;
};

// The same, started again with a charge of the demo's open order 4005 kept from an earlier session:
// 5,00 charged on the card and confirmed, the order not committed.
class EndToEndAroundTheCommitKeptCharge : public EndToEndAroundTheCommit
{
protected:
    void BeforeSessionMore() override
    {
        TUnsettledCardCharge c;
        c.OrderId = 4005;
        c.Row = TUnsettledCardCharge::PaymentRow(1);
        c.Code = kCard;
        c.Kind = int(TGiftCardKind::ZelkopayAsWallet);
        c.PaymentTypeId = 12;
        c.Amount = Currency::FromUnits(5);
        c.Before = TCardSnapshot{Currency::FromUnits(50), false, {}};
        dmCards->NoteChargeConfirmed(c, c.Amount, Currency::FromUnits(45));
        // The card module reads the settings folder as at the program's start.
        dmCards->LoadUnsettledCharges();
    }
    bool OpenSession() override { return StartSessionPastMessage(QStringLiteral("Kaartafwaarderingen van open bestellingen")); }
};

} // namespace

// Wiping the card's payment in the payment choice looks the order up first (its commit is in doubt);
// the back end holds it committed. The cashier reads that it was paid, and the payment choice has gone
// with the sale it was opened for: its old rows and its "OK + Betalen" are nowhere, no commit goes out.
TEST_F(EndToEndAroundTheCommit, AnOrderFoundPaidTakesThePaymentChoiceWithIt)
{
    ASSERT_TRUE(SaleWithALostCommit());
    const int orderId = dmMain->TableOrderId();
    backend.ClearRequests();

    Click(w->btnPaymentMore);
    QPointer<TfrmPaymentTypes> payment;
    ASSERT_TRUE(Step("payment selection opens", [&] {
        return !(payment = Open<TfrmPaymentTypes>()).isNull() && !payment->LoadDataBusy() && Idle();
    }));
    ASSERT_GE(RowOf(kCard), 0);
    Click(payment->DataGridOrderPayments->cellWidget(RowOf(kCard), 0));   // "Wissen"
    TSimpleTextDialog* question = nullptr;
    ASSERT_TRUE(Step("the cashier is asked about the card", [&] { return (question = Question()) != nullptr; }));
    Click(question->btnYes);

    const QString paidText = QStringLiteral("Bestelling %1 was al afgerond en betaald").arg(orderId);
    TSimpleTextDialog* paid = nullptr;
    ASSERT_TRUE(Step("the cashier reads that the order was paid", [&] {
        paid = nullptr;
        for (TSimpleTextDialog* d : Messages())
            if (d->MemoText->toPlainText().startsWith(paidText))
                paid = d;
        return paid != nullptr && Idle();
    })) << Dialogs().join(u'|').toStdString();
    QTest::qWait(100);
    // The card's charge settled with the order comes as a notice of its own, in a message where the strip
    // is too narrow for it: read, and closed.
    CloseNoticeMessages();
    EXPECT_TRUE(payment.isNull() || payment->isHidden()) << "the payment choice closed with the sale";
    EXPECT_EQ(Open<TfrmPaymentTypes>(), nullptr);
    EXPECT_EQ(Open<TformGetBarcode>(), nullptr);
    EXPECT_EQ(TFormBase::KeyboardOwner(w), paid) << "the message has the keys";
    Shots(QStringLiteral("around-the-commit-found-paid"), w);
    Click(paid->btnYes);
    ASSERT_TRUE(Step("the message closes", [&] { return DialogsUp() == 0 && Idle(); })) << Dialogs().join(u'|').toStdString();
    QTest::qWait(100);
    EXPECT_EQ(CountRequests("/CommitOrder"), 0);
    EXPECT_EQ(CountRequests("/ChargeGiftCard"), 0);
    EXPECT_EQ(Open<TfrmPaymentTypes>(), nullptr);
    ExpectShotsTaken();
}

// While the charge waits for its answer the window behind is the charge's: a click on "Betaal" and on
// the PIN quick key, F5 and a number typed with Enter in the search box act on nothing. The card is
// looked up and charged once and the order committed once, whether the charge came from "Betaal" or from
// the payment choice's "OK + Betalen" (which closes as the charge opens).
TEST_F(EndToEndAroundTheCommit, NothingOfTheWindowActsWhileAChargeWaits)
{
    struct TCase
    {
        const char* Name;
        bool FromPaymentChoice;
    };
    const TCase cases[] = {{"OK + Betalen", true}, {"Betaal", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(Tickets(1));
        const int orderId = dmMain->TableOrderId();
        const int lookUpsBefore = CountRequests("/GetGiftCardInfo");
        const int chargesBefore = CountRequests("/ChargeGiftCard");
        const int commitsBefore = CountRequests("/CommitOrder");
        // Long enough, where the pictures are taken, for every one of them to show the charge waiting.
        chargeDelayMs = c.FromPaymentChoice ? 25000 : 3000;
        if (c.FromPaymentChoice) {
            Click(w->btnPaymentMore);
            QPointer<TfrmPaymentTypes> payment;
            ASSERT_TRUE(Step("payment selection opens", [&] { return !(payment = Open<TfrmPaymentTypes>()).isNull() && !payment->LoadDataBusy(); }));
            Click(Button(payment, QStringLiteral("btnPaymentType12")));   // Cadeaubon
            TformGetBarcode* barcode = nullptr;
            ASSERT_TRUE(Step("the card's barcode is asked", [&] { return (barcode = Open<TformGetBarcode>()) != nullptr; }));
            QTest::keyClicks(barcode->EditBarcode, kCard);
            QTest::keyClick(barcode->EditBarcode, Qt::Key_Return);
            ASSERT_TRUE(Step("the card is on the payment", [&] { return Open<TformGetBarcode>() == nullptr && RowOf(kCard) >= 0 && Idle(); }));
            ASSERT_TRUE(TypeAmount(payment, QStringLiteral("5")));
            Click(Button(payment, QStringLiteral("btnPaymentType1")));   // Contant
            Click(payment->btnCommitOrder);
        } else {
            ASSERT_TRUE(PayCardAndRestCash(kCard));
            Click(w->btnCommitOrder);
        }
        QPointer<TfrmGiftcardAutoCharge> charge;
        ASSERT_TRUE(Step("the charge waits for its answer", [&] {
            return !(charge = Open<TfrmGiftcardAutoCharge>()).isNull() && charge->lblWaiting->isVisible()
                   && CountRequests("/ChargeGiftCard") == chargesBefore + 1 && Open<TfrmPaymentTypes>() == nullptr;
        }));
        const int lookUps = CountRequests("/GetGiftCardInfo");
        EXPECT_GT(lookUps, lookUpsBefore) << "the card was looked up";

        // What the window shows behind the charge, as it is before anything is tried.
        TTQButton* pin = w->btnPayment1->text().compare(QStringLiteral("Pin"), Qt::CaseInsensitive) == 0 ? w->btnPayment1
                                                                                                         : w->btnPayment2;
        ASSERT_EQ(pin->text().compare(QStringLiteral("Pin"), Qt::CaseInsensitive), 0) << "the desk has a PIN quick key";
        const bool pinChecked = pin->isChecked();
        QWidget* const tab = w->ActiveLeftTab();
        const QString searched = w->tbSearch->text();
        // The keys pointed at lie beside the charge, where the window shows.
        const QRect chargeArea(charge->mapTo(w, QPoint(0, 0)), charge->size());
        for (QWidget* key : {static_cast<QWidget*>(w->btnCommitOrder), static_cast<QWidget*>(pin)})
            ASSERT_FALSE(chargeArea.contains(key->mapTo(w, key->rect().center()))) << key->objectName().toStdString();

        ClickThroughTheWindow(w->btnCommitOrder);
        ClickThroughTheWindow(pin);
        QTest::keyClick(w, Qt::Key_F5);
        QTest::keyClicks(w->tbSearch, QStringLiteral("4001"));
        QTest::keyClick(w->tbSearch, Qt::Key_Return);
        Key(Qt::Key_F5);
        QTest::qWait(300);

        EXPECT_TRUE(charge && charge->lblWaiting->isVisible()) << "the charge still waits";
        EXPECT_EQ(DialogsUp(), 1) << "no second charge, message or question opened";
        EXPECT_EQ(pin->isChecked(), pinChecked) << "the PIN quick key did not switch";
        EXPECT_EQ(w->ActiveLeftTab(), tab) << "F5 switched no tab";
        EXPECT_EQ(w->tbSearch->text(), searched) << "nothing was typed into the search box";
        EXPECT_EQ(dmMain->TableOrderId(), orderId);
        if (c.FromPaymentChoice) {
            Shots(QStringLiteral("around-the-commit-charge-waits"), w);
            EXPECT_TRUE(charge && charge->lblWaiting->isVisible()) << "every picture shows the charge waiting";
        }

        // The answer comes: the order is committed once, its card charged and looked up once.
        ASSERT_TRUE(Step("the order is committed", [&] {
            return CountRequests("/CommitOrder") == commitsBefore + 1 && dmMain->TableOrderId() == 0 && Idle();
        }, 30000)) << Dialogs().join(u'|').toStdString() << " " << NoteTexts().join(u'|').toStdString();
        chargeDelayMs = 0;
        if (charge)
            Click(charge->btnYes);
        ASSERT_TRUE(Step("the charge closes", [&] { return DialogsUp() == 0 && Idle(); })) << Dialogs().join(u'|').toStdString();
        QTest::qWait(200);
        EXPECT_EQ(CountRequests("/GetGiftCardInfo"), lookUps) << "no second look-up of the card";
        EXPECT_EQ(CountRequests("/ChargeGiftCard"), chargesBefore + 1);
        EXPECT_EQ(CountRequests("/CommitOrder"), commitsBefore + 1);
        EXPECT_EQ(CommitsOf(orderId).size(), 1);
    }
    ExpectShotsTaken();
}

// After the restart: a sale of another order paid cash and committed (the header names it), then the
// kept order 4005 opened, its card scanned, the rest paid cash and committed. The header now names 4005,
// beside the commit's "De kaarten zijn verwerkt. Niet geprint.", not the sale before it.
TEST_F(EndToEndAroundTheCommitKeptCharge, TheHeaderNamesTheOrderCommitted)
{
    ASSERT_TRUE(Tickets(1));
    const int other = dmMain->TableOrderId();
    ASSERT_GT(other, 0);
    ASSERT_NE(other, 4005);
    Click(w->btnPayment1);   // Contant
    Click(w->btnCommitOrder);
    ASSERT_TRUE(Step("the other sale is committed", [&] {
        return CountRequests("/CommitOrder") == 1 && dmMain->TableOrderId() == 0 && Idle();
    })) << NoteTexts().join(u'|').toStdString();
    EXPECT_EQ(w->lblLastOrder->text(), QStringLiteral("(%1)").arg(other));

    ASSERT_TRUE(Search(QStringLiteral("4005")));
    ASSERT_TRUE(Step("order 4005 is open", [&] { return dmMain->TableOrderId() == 4005 && Idle(); }));
    TformGetBarcode* barcode = nullptr;
    ASSERT_TRUE(Step("the kept payment's card is asked", [&] { return (barcode = Open<TformGetBarcode>()) != nullptr && Idle(); }));
    QTest::keyClicks(barcode->EditBarcode, kCard);
    QTest::keyClick(barcode->EditBarcode, Qt::Key_Return);
    ASSERT_TRUE(Step("the card is taken", [&] { return Open<TformGetBarcode>() == nullptr && dmCards->PaymentsAwaitingScan().isEmpty() && Idle(); }));

    Click(w->btnPaymentMore);
    QPointer<TfrmPaymentTypes> payment;
    ASSERT_TRUE(Step("payment selection opens", [&] { return !(payment = Open<TfrmPaymentTypes>()).isNull() && !payment->LoadDataBusy(); }));
    backend.ClearRequests();
    Notes.clear();
    // The strip stays long enough to be seen in the pictures.
    TfrmMain::MainTimings.NotifyHideMs = 60000;
    ASSERT_TRUE(CashAndCommit(payment, 4005)) << NoteTexts().join(u'|').toStdString();
    EXPECT_EQ(CountRequests("/ChargeGiftCard"), 0) << "the kept charge is not made again";
    EXPECT_FALSE(NoteTexts().filter(QStringLiteral("De kaarten zijn verwerkt. Niet geprint")).isEmpty())
        << NoteTexts().join(u'|').toStdString();
    EXPECT_EQ(w->lblLastOrder->text(), QStringLiteral("(4005)"));
    EXPECT_TRUE(w->lblLastOrder->isVisible());
    QTest::qWait(400);   // the strip slides in
    EXPECT_TRUE(w->lblNotifyTitle->text().startsWith(QStringLiteral("De kaarten zijn verwerkt."))) << w->lblNotifyTitle->text().toStdString();
    Shots(QStringLiteral("around-the-commit-header"), w);
    ExpectShotsTaken();
}

// The kept order's commit is in doubt (its card was charged in an earlier run) and the look-up at "Betaal"
// cannot read its state: the press goes on to what the commit says on that answer, and first waits for
// the card to be scanned. The cashier takes longer than a look-up stays fresh; meanwhile the back end
// shows the order open. The commit asks again, finds it open, and sends nothing: the checks before a
// commit (the payments against the total among them) did not run for an open order. The cashier reads
// so, and the next press runs them: the rest is paid and the order goes out once, with the card's code.
TEST_F(EndToEndAroundTheCommitKeptCharge, ALookUpOutgrownWhileTheCardWaitsSendsNothingUnchecked)
{
    std::atomic<bool> unreadable{false};
    const TFakeHandler orders = backend.RouteFor("GET", "/GetOrderDetails");
    backend.On("GET", "/GetOrderDetails", [&unreadable, orders](const TFakeRequest& r) {
        return unreadable ? TFakeAnswer::Json(R"({"orderId":4005,"orderStatus":9,"orderDetails":[]})") : orders(r);
    });
    std::atomic<qint64> later{0};
    TClock::SetSource([&later] { return QDateTime::currentDateTime().addSecs(later); });
    const auto clockBack = qScopeGuard([] { TClock::Reset(); });

    ASSERT_TRUE(Search(QStringLiteral("4005")));
    ASSERT_TRUE(Step("order 4005 is open", [&] { return dmMain->TableOrderId() == 4005 && Idle(); }));
    // The card is not at hand when the order opens.
    TformGetBarcode* barcode = nullptr;
    ASSERT_TRUE(Step("the kept payment's card is asked", [&] { return (barcode = Open<TformGetBarcode>()) != nullptr && Idle(); }));
    barcode->close();
    ASSERT_TRUE(Step("the scan is put off", [&] { return Open<TformGetBarcode>() == nullptr && Idle(); }));
    ASSERT_FALSE(dmCards->PaymentsAwaitingScan().isEmpty());
    ASSERT_TRUE(dmMain->CommitOutcomeUnknown());
    backend.ClearRequests();
    Notes.clear();

    unreadable = true;
    Click(w->btnCommitOrder);
    ASSERT_TRUE(Step("the card is asked for the commit", [&] { return (barcode = Open<TformGetBarcode>()) != nullptr && Idle(); }))
        << NoteTexts().join(u'|').toStdString();
    ASSERT_EQ(CountRequests("/GetOrderDetails"), 1) << "looked up once";
    unreadable = false;
    later = TdmMain::kCommitLookUpFreshSecs + 30;
    QTest::keyClicks(barcode->EditBarcode, kCard);
    QTest::keyClick(barcode->EditBarcode, Qt::Key_Return);
    const QString open = QStringLiteral("Bestelling 4005 is open: de vorige afronding is niet uitgevoerd. Er is niets verstuurd.");
    ASSERT_TRUE(Step("the cashier reads that nothing went", [&] {
        return !NoteTexts().filter(open).isEmpty() && !dmMain->OrderCommitIsBusy() && Idle();
    })) << NoteTexts().join(u'|').toStdString();
    EXPECT_EQ(CountRequests("/GetOrderDetails"), 2) << "looked up again";
    EXPECT_EQ(CountRequests("/CommitOrder"), 0) << "no commit without its checks";
    EXPECT_FALSE(dmMain->CommitOutcomeUnknown()) << "the order found open settles the doubt";
    EXPECT_EQ(dmMain->TableOrderId(), 4005);
    Shots(QStringLiteral("around-the-commit-outgrown-look-up"), w);
    CloseDialogs();

    // The next press runs every check: the rest is paid in the payment selection and goes out once.
    QPointer<TfrmPaymentTypes> payment;
    ASSERT_TRUE(OpenPaymentSelection(payment));
    ASSERT_TRUE(CashAndCommit(payment, 4005)) << NoteTexts().join(u'|').toStdString();
    EXPECT_EQ(CountRequests("/ChargeGiftCard"), 0) << "the kept charge is not made again";
    QJsonArray sent;
    for (const auto& r : backend.Requests())
        if (r.Path == "/CommitOrder")
            sent = QJsonDocument::fromJson(QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header("orderPayments"))).toUtf8())
                       .array();
    ASSERT_EQ(sent.size(), 2) << QJsonDocument(sent).toJson().toStdString();
    EXPECT_EQ(sent[0].toObject().value("paymentTypeId").toInt(), 12);
    EXPECT_EQ(sent[0].toObject().value("amount").toDouble(), 5.0);
    EXPECT_EQ(sent[0].toObject().value("externalRef1").toString(), kCard) << "the card goes with its code";
    EXPECT_EQ(sent[1].toObject().value("paymentTypeId").toInt(), 1) << "the rest paid cash";
    ExpectShotsTaken();
}
