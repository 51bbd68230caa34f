// Through the window against the demo venue: a sale of two tickets paid 5,00 on the demo's wallet card
// (charged, confirmed) and the rest cash, whose commit's answer is lost. Every road that would drop the
// order or part of it asks the back end first: an order it committed is never discarded, the cashier
// reads that it was paid, the order opens again as it stands and the card's record is settled with it;
// an order it still has open is dropped as before, the record going as the question said. A book back
// whose answer is lost is settled by the order's reload, which names what it found; the automatic card
// charge says what it waits for. Pictures of each go to the build folder, at both sizes in both themes.
#include "tests/shell/CardPaymentE2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/uDmHelper.h"
#include "orders/bookback/uFormBookback.h"
#include "orders/uFormPaymentTypes.h"
#include "ui/Styles.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/cards/uFormGiftCardAutoCharge.h"
#include "visitors/uDmCards.h"
#include "visitors/uFormScanBarcode.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTableWidget>

#include <atomic>
#include <chrono>

namespace {

const QString kCard = QStringLiteral("1000000011");   // the demo's wallet card of 50,00

class EndToEndDropAfterLostCommit : public TCardPaymentE2eFixture
{
protected:
    void BeforeSession() override
    {
        SaveSettingsWithoutPrinter();
        ShowAtStartSize();
        // A commit lost on its way to the back end (the order stays open there), or carried out with its
        // answer lost on the way back.
        const TFakeHandler commits = backend.RouteFor("POST", "/CommitOrder");
        backend.On("POST", "/CommitOrder", [this, commits](const TFakeRequest& r) {
            if (loseNextCommit.exchange(false))
                return TFakeAnswer::Dropped();
            const TFakeAnswer answer = commits(r);
            return loseNextCommitAnswer.exchange(false) ? TFakeAnswer::Dropped() : answer;
        });
        // A book back carried out with its answer lost.
        const TFakeHandler bookbacks = backend.RouteFor("POST", "/BookbackOrderItems");
        backend.On("POST", "/BookbackOrderItems", [this, bookbacks](const TFakeRequest& r) {
            const TFakeAnswer answer = bookbacks(r);
            return loseNextBookbackAnswer.exchange(false) ? TFakeAnswer::Dropped() : answer;
        });
        // A card charge that takes its time.
        DelayCardCharges();
    }
    static int CardRow() { return RowOf(kCard); }
    // The paths the back end was asked, in their order.
    QStringList Paths() const
    {
        QStringList out;
        for (const auto& r : backend.Requests())
            out << QString::fromStdString(r.Path);
        return out;
    }
    void Shots(const QString& area, QWidget* widget)
    {
        shots << E2eShotsAtEverySize(w, area, [&] {
            return QList<QPair<QString, QWidget*>>{{QString(), widget}, {QStringLiteral("-window"), w}};
        });
    }

    // Two tickets of De Gruffalo, 5,00 on the card and the rest cash through payment selection; then pay,
    // the card charged and the commit's answer lost (carried out by the back end, or not).
    ::testing::AssertionResult SaleWithALostCommit(bool backEndCommits)
    {
        if (auto r = Tickets(2); !r)
            return r;
        if (auto r = PayCardAndRestCash(kCard); !r)
            return r;
        (backEndCommits ? loseNextCommitAnswer : loseNextCommit) = true;
        Click(w->btnCommitOrder);
        if (auto r = Step("the commit's outcome is unknown", [&] { return Message(QStringLiteral("Afronding onbekend")) != nullptr && Idle(); }, 20000); !r)
            return r << " " << NoteTexts().join(u'|').toStdString();
        CloseDialogs();
        if (auto* charge = Open<TfrmGiftcardAutoCharge>())
            Click(charge->btnYes);
        if (CountRequests("/ChargeGiftCard") != 1 || CountRequests("/CommitOrder") != 1)
            return ::testing::AssertionFailure() << "charged " << CountRequests("/ChargeGiftCard") << ", commits "
                                                 << CountRequests("/CommitOrder");
        if (!dmMain->CommitOutcomeUnknown() || CardRow() < 0 || !Payments()->Record(CardRow()).AsBoolean("ExtenalIsComplete"))
            return ::testing::AssertionFailure() << "no confirmed card payment on an order in doubt";
        return Step("the messages close", [&] { return Message(QStringLiteral("Afronding onbekend")) == nullptr && Idle(); });
    }

    std::atomic<bool> loseNextCommit{false};
    std::atomic<bool> loseNextCommitAnswer{false};
    std::atomic<bool> loseNextBookbackAnswer{false};
    QStringList shots;
};

enum class TRoad { Trash, PaymentWiped, LineWiped, OtherOrder };

} // namespace

// The back end committed the order. On each road the order is looked up before anything is dropped:
// nothing is discarded, the cashier reads that it was paid, the order opens again as it stands (paid,
// no payment row on the till) and the card's record is settled against its committed payment.
TEST_F(EndToEndDropAfterLostCommit, ACommittedOrderIsNeverDroppedAndItsRecordIsSettled)
{
    struct TCase
    {
        const char* Name;
        TRoad Road;
        bool Asked;   // the card's question comes first
    };
    const TCase cases[] = {
        {"the trash", TRoad::Trash, true},
        {"Wissen on the card's payment", TRoad::PaymentWiped, true},
        {"one line wiped", TRoad::LineWiped, false},
        {"another order opened", TRoad::OtherOrder, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(SaleWithALostCommit(true));
        const int orderId = dmMain->TableOrderId();
        ASSERT_EQ(dmCards->ChargedOfOrder(orderId).size(), 1u);
        backend.ClearRequests();
        Notes.clear();

        QPointer<TfrmPaymentTypes> payment;
        switch (c.Road) {
        case TRoad::Trash:
            dmMain->OrderSelectAllItems(true, 0);
            w->BindOrderDetailView(-1);
            Click(w->btnDeleteOrderItems);
            break;
        case TRoad::PaymentWiped:
            Click(w->btnPaymentMore);
            ASSERT_TRUE(Step("payment selection opens", [&] {
                return !(payment = Open<TfrmPaymentTypes>()).isNull() && !payment->LoadDataBusy() && Idle();
            }));
            Click(payment->DataGridOrderPayments->cellWidget(CardRow(), 0));
            break;
        case TRoad::LineWiped: {
            dmMain->OrderSelectAllItems(false, 0);
            dmMain->TableOrderDetails->First();
            ASSERT_TRUE(dmMain->SetIsCheckedFlag(dmMain->TableOrderDetails->Current().AsInteger("OrderItemId"), true));
            w->BindOrderDetailView(-1);
            Click(w->btnDeleteOrderItems);
            break;
        }
        case TRoad::OtherOrder: TypeAtTheTop(QStringLiteral("4005")); break;
        }
        if (c.Asked) {
            TSimpleTextDialog* question = nullptr;
            ASSERT_TRUE(Step("the cashier is asked about the card", [&] { return (question = Question()) != nullptr; }));
            EXPECT_EQ(question->windowTitle(), QStringLiteral("Kaart al afgewaardeerd"));
            Click(question->btnYes);
        }
        TSimpleTextDialog* paid = nullptr;
        ASSERT_TRUE(Step("the cashier reads that the order was paid", [&] {
            for (TSimpleTextDialog* d : Messages())
                if (d->MemoText->toPlainText().startsWith(QStringLiteral("Bestelling %1 was al afgerond en betaald").arg(orderId)))
                    paid = d;
            return paid != nullptr && dmMain->TableOrderId() == orderId && dmMain->OrderStatus() == 0 && Idle();
        })) << Dialogs().join(u'|').toStdString() << " " << Paths().join(u',').toStdString();
        // A notification's last full stop is dropped before it shows. Opening another order removes
        // nothing: that road says so rather than that the order was not removed.
        const QString expected =
            c.Road == TRoad::OtherOrder
                ? QStringLiteral("Bestelling %1 was al afgerond en betaald. Er is niets dubbel afgerekend.\n\nBestelling %1 "
                                 "wordt geopend zoals ze nu is. Open daarna opnieuw de bestelling die u wilde openen")
                : QStringLiteral("Bestelling %1 was al afgerond en betaald: ze is niet verwijderd. Er is niets dubbel "
                                 "afgerekend.\n\nDe kaarten kunt u opnieuw afdrukken via \"Opnieuw afhalen\"");
        EXPECT_EQ(paid->MemoText->toPlainText(), expected.arg(orderId)) << paid->MemoText->toPlainText().toStdString();
        if (c.Road == TRoad::Trash)
            Shots(QStringLiteral("drop-after-lost-commit-paid"), paid);
        Click(paid->btnYes);
        QTest::qWait(100);

        const QStringList paths = Paths();
        ASSERT_FALSE(paths.isEmpty());
        EXPECT_EQ(paths.first(), QStringLiteral("/GetOrderDetails")) << "looked up before anything";
        EXPECT_FALSE(paths.contains(QStringLiteral("/DiscardOrder"))) << paths.join(u',').toStdString();
        EXPECT_FALSE(paths.contains(QStringLiteral("/DiscardOrderItems"))) << paths.join(u',').toStdString();
        EXPECT_EQ(CountRequests("/CommitOrder"), 0);
        EXPECT_EQ(CountRequests("/ChargeGiftCard"), 0);
        EXPECT_FALSE(dmMain->CommitOutcomeUnknown());
        EXPECT_FALSE(HasRow(Payments())) << "a paid order gets no payment row back";
        EXPECT_EQ(dmMain->TableOrderDetails->RecordCount(), 2) << "both tickets are there";
        // Settled with the order's committed payment, and said so: nothing kept, nothing lost.
        EXPECT_TRUE(dmCards->ChargedOfOrder(orderId).empty());
        EXPECT_TRUE(dmCards->KeptCharges().empty());
        const QString settled = QStringLiteral("Bestelling %1 is al afgerond en betaald met kaart ***0011 (€ 5,00)").arg(orderId);
        EXPECT_TRUE(std::any_of(Notes.begin(), Notes.end(), [&](const auto& n) { return n.first.startsWith(settled); }))
            << NoteTexts().join(u'|').toStdString();
        if (c.Road == TRoad::Trash)
            Shots(QStringLiteral("drop-after-lost-commit-reopened"), w);

        // The next case starts from an empty till.
        CloseDialogs();
        if (payment)
            payment->close();
        Click(w->btnRefresh);
        ASSERT_TRUE(Step("the till is empty", [&] { return dmMain->TableOrderId() == 0 && Question() == nullptr && Idle(); }));
    }
    for (const QString& file : shots) {
        const QImage image(file);
        EXPECT_TRUE(!image.isNull() && image.width() > 200 && image.height() > 100) << file.toStdString();
    }
}

// The commit never reached the back end: the order is still open there. The trash and "Ja" look it up
// first, then throw it away; the card's record goes, as the question said.
TEST_F(EndToEndDropAfterLostCommit, AnOrderStillOpenIsDroppedAfterItsLookUp)
{
    ASSERT_TRUE(SaleWithALostCommit(false));
    const int orderId = dmMain->TableOrderId();
    ASSERT_EQ(dmCards->ChargedOfOrder(orderId).size(), 1u);
    backend.ClearRequests();
    dmMain->OrderSelectAllItems(true, 0);
    w->BindOrderDetailView(-1);
    Click(w->btnDeleteOrderItems);
    TSimpleTextDialog* question = nullptr;
    ASSERT_TRUE(Step("the cashier is asked", [&] { return (question = Question()) != nullptr; }));
    EXPECT_TRUE(question->MemoText->toPlainText().endsWith(QStringLiteral("De transactie toch verwijderen?")));
    Click(question->btnYes);
    ASSERT_TRUE(Step("the order is thrown away", [&] { return dmMain->TableOrderId() == 0 && Question() == nullptr && Idle(); }))
        << Paths().join(u',').toStdString();
    EXPECT_EQ(Paths().mid(0, 2), (QStringList{"/GetOrderDetails", "/DiscardOrder"}));
    EXPECT_EQ(CountRequests("/DiscardOrder"), 1);
    EXPECT_FALSE(dmMain->CommitOutcomeUnknown());
    EXPECT_TRUE(dmCards->ChargedOfOrder(orderId).empty()) << "the record goes with the order, as the question said";
    EXPECT_TRUE(Messages().isEmpty()) << Dialogs().join(u'|').toStdString();
}

// The look-up finds the order but its answer does not say its state: the cashier is asked. "Nee" keeps
// the order and its card payment (nothing is dropped, the doubt stays); "Ja" to "still open" lets the
// trash go.
TEST_F(EndToEndDropAfterLostCommit, ALookUpThatCannotTellAsksTheCashierAndOnlyJaDrops)
{
    ASSERT_TRUE(SaleWithALostCommit(false));
    const int orderId = dmMain->TableOrderId();
    backend.On("GET", "/GetOrderDetails",
               TFakeAnswer::Json(QStringLiteral(R"({"orderId":%1,"orderDetails":[]})").arg(orderId).toStdString()));
    for (const bool ja : {false, true}) {
        SCOPED_TRACE(ja ? "Ja" : "Nee");
        backend.ClearRequests();
        dmMain->OrderSelectAllItems(true, 0);
        w->BindOrderDetailView(-1);
        Click(w->btnDeleteOrderItems);
        TSimpleTextDialog* question = nullptr;
        ASSERT_TRUE(Step("the cashier is asked about the card", [&] { return (question = Question()) != nullptr; }));
        Click(question->btnYes);
        TSimpleTextDialog* unknown = nullptr;
        ASSERT_TRUE(Step("the cashier is asked whether the order is still open", [&] {
            return (unknown = Message(QStringLiteral("Afronding onbekend"))) != nullptr && Idle();
        })) << Dialogs().join(u'|').toStdString();
        EXPECT_EQ(unknown->MemoText->toPlainText(),
                  QStringLiteral("Het is niet bekend of bestelling %1 al is afgerond: de server kan dat aan de stand van de "
                                 "bestelling niet laten zien. Controleer in Zelkora of de bestelling al is betaald.\n\n"
                                 "Kiest u Nee, dan blijft de bestelling staan. Is ze al betaald, druk dan op afrekenen: er "
                                 "wordt niets dubbel afgerekend.\n\nIs bestelling %1 in Zelkora nog open (niet betaald)?")
                      .arg(orderId));
        if (!ja) {
            Shots(QStringLiteral("drop-after-lost-commit-unknown"), unknown);
            Click(unknown->btnNo);
            ASSERT_TRUE(Step("the question closes", [&] { return Message(QStringLiteral("Afronding onbekend")) == nullptr && Idle(); }));
            QTest::qWait(100);
            EXPECT_EQ(Paths(), QStringList{"/GetOrderDetails"}) << "nothing is dropped";
            EXPECT_EQ(dmMain->TableOrderId(), orderId);
            EXPECT_GE(CardRow(), 0);
            EXPECT_EQ(dmCards->ChargedOfOrder(orderId).size(), 1u) << "the record stays";
            EXPECT_TRUE(dmMain->CommitOutcomeUnknown()) << "the next drop or pay asks again";
            continue;
        }
        Click(unknown->btnYes);
        ASSERT_TRUE(Step("the order is thrown away", [&] { return dmMain->TableOrderId() == 0 && Idle(); }))
            << Paths().join(u',').toStdString();
        EXPECT_EQ(Paths().mid(0, 2), (QStringList{"/GetOrderDetails", "/DiscardOrder"}));
        EXPECT_TRUE(dmCards->ChargedOfOrder(orderId).empty()) << "the record goes, as the question said";
    }
    for (const QString& file : shots) {
        const QImage image(file);
        EXPECT_TRUE(!image.isNull() && image.width() > 200 && image.height() > 100) << file.toStdString();
    }
}

// A book back carried out by the back end whose answer is lost: the order is loaded again, and that
// load settles it. The cashier reads which line was found booked back and for what, the red line that
// said it was not confirmed gives way, the log keeps it, and nothing is booked back twice.
TEST_F(EndToEndDropAfterLostCommit, ABookBackInDoubtIsSettledByTheReloadThatNamesWhatItFound)
{
    ASSERT_TRUE(Tickets(1));
    const int sold = dmMain->TableOrderId();
    Click(w->btnPayment1);   // Contant
    Click(w->btnCommitOrder);
    ASSERT_TRUE(Step("the sale is committed", [&] { return CountRequests("/CommitOrder") == 1 && dmMain->TableOrderId() == 0 && Idle(); }));
    ASSERT_TRUE(Search(QString::number(sold)));
    ASSERT_TRUE(Step("the sale is loaded", [&] { return dmMain->TableOrderId() == sold && Idle(); }));
    const TRecordView line = dmMain->TableOrderDetails->Current();
    const int lineId = line.AsInteger("OrderItemId");
    const QString named = QStringLiteral("Regel %1 (%2, %3) is teruggeboekt")
                              .arg(lineId)
                              .arg(line.AsString("TicketTypeName"), line.AsCurrency("SalePrice").ToDutch(true));
    if (!w->btnBookBackOrderItems->isEnabled())
        Click(w->btnSelectAll);
    Click(w->btnBookBackOrderItems);
    QPointer<TfrmBookback> bookback;
    QToolButton* cash = nullptr;
    ASSERT_TRUE(Step("book back offers cash", [&] {
        bookback = Open<TfrmBookback>();
        if (bookback)
            for (QToolButton* b : bookback->PaymentTypeButtons())
                if (b->text() == QStringLiteral("Contant"))
                    cash = b;
        return cash != nullptr;
    }));
    Click(cash);
    Notes.clear();
    // The strip stays long enough to be seen in the pictures.
    TfrmMain::MainTimings.NotifyHideMs = 60000;
    loseNextBookbackAnswer = true;
    Click(bookback->btnYes);
    ASSERT_TRUE(Step("the reload settles the book back", [&] {
        return bookback.isNull() && CountRequests("/BookbackOrderItems") == 1 && !dmMain->BookbackOutcomeUnknown()
               && dmMain->TableOrderId() == sold && Idle();
    })) << NoteTexts().join(u'|').toStdString();
    ASSERT_FALSE(Notes.isEmpty());
    EXPECT_EQ(Notes.last(), qMakePair(QStringLiteral("Terugboeken nagekeken: ") + named, TNotificationType::Information))
        << NoteTexts().join(u'|').toStdString();
    EXPECT_TRUE(w->lblNotifyTitle->text().startsWith(QStringLiteral("Terugboeken nagekeken: ") + named))
        << w->lblNotifyTitle->text().toStdString();
    QTest::qWait(400);   // the strip slides in
    Shots(QStringLiteral("bookback-in-doubt-settled"), w->LayoutNotifyContainer->parentWidget());
    EXPECT_GT(dmMain->TableOrderDetails->Current().AsInteger("BookedBackIn"), 0);
    EXPECT_EQ(CountRequests("/BookbackOrderItems"), 1) << "nothing is booked back twice";
    for (const QString& file : shots) {
        const QImage image(file);
        EXPECT_TRUE(!image.isNull() && image.width() > 50 && image.height() > 10) << file.toStdString();
    }
}

// While the card's charge waits for the back end, its dialog says which card and what amount.
TEST_F(EndToEndDropAfterLostCommit, TheAutomaticChargeSaysWhatItWaitsFor)
{
    ASSERT_TRUE(Tickets(1));
    Click(w->btnPaymentMore);
    QPointer<TfrmPaymentTypes> payment;
    ASSERT_TRUE(Step("payment selection opens", [&] { return !(payment = Open<TfrmPaymentTypes>()).isNull() && !payment->LoadDataBusy(); }));
    Click(Button(payment, QStringLiteral("btnPaymentType12")));   // Cadeaubon
    TformGetBarcode* barcode = nullptr;
    ASSERT_TRUE(Step("the card's barcode is asked", [&] { return (barcode = Open<TformGetBarcode>()) != nullptr; }));
    QTest::keyClicks(barcode->EditBarcode, kCard);
    QTest::keyClick(barcode->EditBarcode, Qt::Key_Return);
    ASSERT_TRUE(Step("the card is on the payment", [&] { return Open<TformGetBarcode>() == nullptr && CardRow() >= 0 && Idle(); }));
    ASSERT_TRUE(TypeAmount(payment, QStringLiteral("5")));
    Click(Button(payment, QStringLiteral("btnPaymentType1")));   // Contant
    Click(payment->btnYes);
    ASSERT_TRUE(Step("payment selection closes", [&] { return (payment.isNull() || payment->isHidden()) && Idle(); }));
    const int orderId = dmMain->TableOrderId();

    chargeDelayMs = 6000;
    Click(w->btnCommitOrder);
    QPointer<TfrmGiftcardAutoCharge> charge;
    ASSERT_TRUE(Step("the charge waits", [&] {
        return !(charge = Open<TfrmGiftcardAutoCharge>()).isNull() && charge->lblWaiting->isVisible();
    }));
    EXPECT_EQ(charge->lblWaiting->text(),
              QStringLiteral("Kaart ***0011 wordt afgewaardeerd met € 5,00 voor bestelling %1. Een ogenblik geduld...").arg(orderId));
    EXPECT_FALSE(charge->lblWaiting->text().contains(kCard));
    Shots(QStringLiteral("auto-charge-waiting"), charge);
    ASSERT_TRUE(Step("the charge is answered", [&] { return charge.isNull() || !charge->lblWaiting->isVisible(); }, 20000));
    chargeDelayMs = 0;
    if (charge)
        EXPECT_TRUE(charge->lblWaiting->text().isEmpty());
    for (const QString& file : shots) {
        const QImage image(file);
        EXPECT_TRUE(!image.isNull() && image.width() > 200 && image.height() > 100) << file.toStdString();
    }
}
