// A wallet card charged for the order, or whose charge went out without an answer that settles it, is
// never dropped without a word: wiping its row ("Wissen"), wiping all payments ("×"), throwing the order
// away (the cart's trash) and resetting the till each ask first. "Nee" keeps the payment and the next
// commit carries it without charging the card again; "Ja" drops it. Against the demo venue with every
// work area as the program has it; the run through the window takes pictures of the question.
#include "tests/shell/CardPaymentE2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/uDmHelper.h"
#include "orders/uFormPaymentTypes.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "ui/Styles.h"
#include "ui/uFormEditNumber.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/cards/uFormGiftCardAutoCharge.h"
#include "visitors/uDmCards.h"
#include "visitors/uFormScanBarcode.h"

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableWidget>
#include <QUrl>

#include <atomic>

namespace {

const QString kCard = QStringLiteral("1000000011");   // the demo's wallet card of 50,00

class TKeptCardPaymentFixture : public TCardPaymentE2eFixture
{
protected:
    void BeforeSession() override
    {
        SaveSettingsWithoutPrinter();
        ShowAtStartSize();
        // The demo charges the card; the answer of a charge can be made to get lost on the way back.
        const TFakeHandler charges = backend.RouteFor("GET", "/ChargeGiftCard");
        backend.On("GET", "/ChargeGiftCard", [this, charges](const TFakeRequest& r) {
            const TFakeAnswer answer = charges(r);
            return loseNextCharge.exchange(false) ? TFakeAnswer::Dropped() : answer;
        });
        // Likewise a commit, lost before it reached the back end: the order stays open there; or carried
        // out by the back end with its answer lost on the way back. A pick-up of an order paid before
        // hands out its tickets.
        const TFakeHandler commits = backend.RouteFor("POST", "/CommitOrder");
        backend.On("POST", "/CommitOrder", [this, commits](const TFakeRequest& r) {
            if (loseNextCommit.exchange(false))
                return TFakeAnswer::Dropped();
            const int orderId = QString::fromStdString(r.Header("orderId")).toInt();
            if (orderId != 0 && orderId == pickUpOrderId)
                return TFakeAnswer::Json(QStringLiteral(R"({"OrderId":%1,"TransactieStatus":0,"ReservationId":0,"PassId":0,
                    "ClientPrintLineA":"","ClientPrintLineB":"","ClientDoc":null,"ClientProcessByteArray":null})")
                                             .arg(orderId)
                                             .toStdString());
            const TFakeAnswer answer = commits(r);
            return loseNextCommitAnswer.exchange(false) ? TFakeAnswer::Dropped() : answer;
        });
    }
    // The payment row of the card: its index, -1 without one.
    static int CardRow() { return RowOf(kCard); }
    // The payments as (payment type, cents) in their order.
    static QList<QPair<int, qint64>> PaymentsInCents()
    {
        QList<QPair<int, qint64>> out;
        for (int i = 0; HasRow(Payments()) && i < Payments()->RecordCount(); ++i)
            out << qMakePair(Payments()->Record(i).AsInteger("PaymentTypeId"),
                             Payments()->Record(i).AsCurrency("Amount").Raw() / 100);
        return out;
    }
    // The payments each commit of the order sent: per commit, (payment type, amount, card code).
    QList<QList<std::tuple<int, double, QString>>> CommittedPayments(int orderId) const
    {
        QList<QList<std::tuple<int, double, QString>>> out;
        for (const QJsonArray& commit : CommitsOf(orderId)) {
            QList<std::tuple<int, double, QString>> payments;
            for (const QJsonValue& v : commit) {
                const QJsonObject o = v.toObject();
                payments << std::make_tuple(o.value("paymentTypeId").toInt(), o.value("amount").toDouble(),
                                            o.value("externalRef1").toString());
            }
            out << payments;
        }
        return out;
    }

    std::atomic<bool> loseNextCharge{false};
    std::atomic<bool> loseNextCommit{false};
    std::atomic<bool> loseNextCommitAnswer{false};
    std::atomic<int> pickUpOrderId{0};
};

// ---------------------------------------------------------------- the table of roads

enum class TRoad { Wissen, WipeAll, Trash, Reset };
enum class TChargeState { Charged, Unsettled };

struct TCase
{
    TRoad Road;
    TChargeState State;
    const char* Name;
};

void PrintTo(const TCase& c, std::ostream* os)
{
    *os << c.Name;
}

class KeptCardPayment : public TKeptCardPaymentFixture, public ::testing::WithParamInterface<TCase>
{
protected:
    // A new order of two programme booklets (10,00): 5,00 on the card, charged or with its answer lost,
    // and 5,00 cash.
    ::testing::AssertionResult OrderWithCardPayment(TChargeState state)
    {
        if (auto r = AddBooklets(); !r)
            return r;
        dmMain->OrderCalcTotals();
        if (dmMain->CurrentSumSelectedOrderDetails != Currency::FromUnits(10))
            return ::testing::AssertionFailure() << "the order is not 10,00";
        CardAndCashPayments(kCard);

        // The charge the commit's checks open.
        const int charges = CountRequests("/ChargeGiftCard");
        loseNextCharge = state == TChargeState::Unsettled;
        std::optional<bool> outcome;
        if (auto r = RunTheCharge(outcome); !r)
            return r;
        if (CountRequests("/ChargeGiftCard") != charges + 1)
            return ::testing::AssertionFailure() << "the card was not charged once";
        const int row = CardRow();
        const bool charged = row >= 0 && Payments()->Record(row).AsBoolean("ExtenalIsComplete");
        const bool unsettled = row >= 0
                               && dmCards->UnsettledCharge(dmMain->TableOrderId(),
                                                           TUnsettledCardCharge::PaymentRow(Payments()->Record(row).AsInteger("Id")),
                                                           kCard);
        if (charged != (state == TChargeState::Charged) || unsettled != (state == TChargeState::Unsettled))
            return ::testing::AssertionFailure() << "charged " << charged << ", unsettled " << unsettled;
        return ::testing::AssertionSuccess();
    }

    // Payment selection, opened with "Meer".
    ::testing::AssertionResult OpenPaymentSelection(QPointer<TfrmPaymentTypes>& payment)
    {
        Click(w->btnPaymentMore);
        return Step("payment selection opens",
                    [&] { return !(payment = Open<TfrmPaymentTypes>()).isNull() && !payment->LoadDataBusy() && Idle(); });
    }

    // Takes the road; payment selection stays open for the roads that go through it.
    void TakeTheRoad(TRoad road, QPointer<TfrmPaymentTypes>& payment)
    {
        switch (road) {
        case TRoad::Wissen:
        case TRoad::WipeAll: {
            ASSERT_TRUE(OpenPaymentSelection(payment));
            if (road == TRoad::WipeAll) {
                Click(payment->btnClear);
                return;
            }
            const int row = CardRow();
            ASSERT_GE(row, 0);
            Click(payment->DataGridOrderPayments->cellWidget(row, 0));
            return;
        }
        case TRoad::Trash:
            dmMain->OrderSelectAllItems(true, 0);
            w->BindOrderDetailView(-1);
            Click(w->btnDeleteOrderItems);
            return;
        case TRoad::Reset: Click(w->btnRefresh); return;
        }
    }
};

const QString kLastLine[] = {QStringLiteral("Deze betaling toch wissen?"), QStringLiteral("Alle betalingen toch wissen?"),
                             QStringLiteral("De transactie toch verwijderen?"), QStringLiteral("De kassa toch resetten?")};

TEST_P(KeptCardPayment, AsksFirstNeeKeepsItForTheNextCommitAndJaDropsIt)
{
    const TCase c = GetParam();
    const bool charged = c.State == TChargeState::Charged;

    // ---- Nee: the payment stays, and the commit carries it without a new charge
    ASSERT_TRUE(OrderWithCardPayment(c.State));
    const int orderId = dmMain->TableOrderId();
    backend.ClearRequests();
    QPointer<TfrmPaymentTypes> payment;
    TakeTheRoad(c.Road, payment);
    TSimpleTextDialog* question = nullptr;
    ASSERT_TRUE(Step("the cashier is asked", [&] { return (question = Question()) != nullptr; }));
    EXPECT_EQ(question->windowTitle(), charged ? QStringLiteral("Kaart al afgewaardeerd") : QStringLiteral("Afwaardering niet bevestigd"));
    const QString text = question->MemoText->toPlainText();
    const QString fact = charged ? QStringLiteral("Van kaart ***0011 is € 5,00 afgewaardeerd voor bestelling %1.").arg(orderId)
                                 : QStringLiteral("Het afwaarderen van € 5,00 van kaart ***0011 voor bestelling %1 is niet "
                                                  "bevestigd: de kaart kan al zijn afgewaardeerd.")
                                       .arg(orderId);
    EXPECT_TRUE(text.startsWith(fact)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("afgeschreven tot het in Zelkora wordt teruggeboekt"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(kLastLine[int(c.Road)])) << text.toStdString();
    EXPECT_FALSE(text.contains(kCard));
    EXPECT_EQ(QApplication::focusWidget(), question->btnNo) << "Enter keeps the payment";
    Click(question->btnNo);
    ASSERT_TRUE(Step("the question closes", [&] { return Question() == nullptr && Idle(); }));
    QTest::qWait(50);
    EXPECT_EQ(dmMain->TableOrderId(), orderId);
    EXPECT_EQ(PaymentsInCents(), (QList<QPair<int, qint64>>{{12, 500}, {1, 500}}));
    EXPECT_EQ(CountRequests("/DiscardOrder") + CountRequests("/DiscardOrderItems"), 0);
    if (payment) {
        EXPECT_EQ(payment->DataGridOrderPayments->rowCount(), 2);
        Click(payment->btnYes);
        ASSERT_TRUE(Step("payment selection closes", [&] { return payment.isNull() || payment->isHidden(); }));
    }

    Click(w->btnCommitOrder);
    ASSERT_TRUE(Step("the order is committed", [&] { return CountRequests("/CommitOrder") == 1 && dmMain->TableOrderId() == 0 && Idle(); }, 20000))
        << NoteTexts().join(u'|').toStdString();
    EXPECT_EQ(CountRequests("/ChargeGiftCard"), 0) << "the card is not charged again";
    EXPECT_EQ(CommittedPayments(orderId),
              (QList<QList<std::tuple<int, double, QString>>>{{{12, 5.0, kCard}, {1, 5.0, QString()}}}));
    // An unconfirmed charge is settled by the card's balance at the commit; that dialog waits for OK.
    if (auto* charge = Open<TfrmGiftcardAutoCharge>())
        Click(charge->btnYes);
    CloseDialogs();

    // ---- Ja: the payment goes
    ASSERT_TRUE(OrderWithCardPayment(c.State));
    const int second = dmMain->TableOrderId();
    ASSERT_NE(second, orderId);
    backend.ClearRequests();
    payment.clear();
    TakeTheRoad(c.Road, payment);
    ASSERT_TRUE(Step("the cashier is asked again", [&] { return (question = Question()) != nullptr; }));
    Click(question->btnYes);
    ASSERT_TRUE(Step("the question closes", [&] { return Question() == nullptr && Idle(); }));
    switch (c.Road) {
    case TRoad::Wissen: EXPECT_EQ(PaymentsInCents(), (QList<QPair<int, qint64>>{{1, 500}})); break;
    case TRoad::WipeAll: EXPECT_EQ(PaymentsInCents(), (QList<QPair<int, qint64>>{})); break;
    case TRoad::Trash:
    case TRoad::Reset:
        ASSERT_TRUE(Step("the order is thrown away", [&] { return dmMain->TableOrderId() == 0 && Idle(); }));
        EXPECT_EQ(CountRequests("/DiscardOrder"), 1);
        EXPECT_EQ(CardRow(), -1);
        break;
    }
    EXPECT_EQ(CountRequests("/ChargeGiftCard"), 0);
    EXPECT_EQ(CountRequests("/CommitOrder"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, KeptCardPayment,
    ::testing::Values(TCase{TRoad::Wissen, TChargeState::Charged, "WissenCharged"},
                      TCase{TRoad::Wissen, TChargeState::Unsettled, "WissenUnsettled"},
                      TCase{TRoad::WipeAll, TChargeState::Charged, "WipeAllCharged"},
                      TCase{TRoad::WipeAll, TChargeState::Unsettled, "WipeAllUnsettled"},
                      TCase{TRoad::Trash, TChargeState::Charged, "TrashCharged"},
                      TCase{TRoad::Trash, TChargeState::Unsettled, "TrashUnsettled"},
                      TCase{TRoad::Reset, TChargeState::Charged, "ResetCharged"},
                      TCase{TRoad::Reset, TChargeState::Unsettled, "ResetUnsettled"}),
    [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------- a drop refused after "Ja"

// "Ja" lets the charged payment go with what is dropped; when the drop is then refused (the back end
// refuses to throw the order away, or a line goes only with its discount), the order keeps the payment
// and its record stays on disk: nothing of the money that moved is forgotten.
class KeptCardPaymentRefusedDrop : public KeptCardPayment
{
protected:
    // Whether the settings folder still holds the confirmed charge of this order and row.
    static bool OnDisk(int orderId, const QString& row)
    {
        QFile file(TdmCards::UnsettledChargesFileName());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).object().value("unsettledCardCharges").toArray())
            if (v.toObject().value("orderId").toInt() == orderId && v.toObject().value("row").toString() == row
                && v.toObject().value("state").toString() == u"confirmed")
                return true;
        return false;
    }
};

TEST_F(KeptCardPaymentRefusedDrop, JaToTheQuestionKeepsTheRecordWhenTheDropIsRefused)
{
    enum class TRefusal { BackEnd, DiscountRule };
    struct Case {
        const char* name;
        TRefusal refusal;
    };
    const Case cases[] = {{"the back end refuses to throw the order away", TRefusal::BackEnd},
                          {"a charged line goes only with its discount", TRefusal::DiscountRule}};
    const TFakeHandler discards = backend.RouteFor("POST", "/DiscardOrder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OrderWithCardPayment(TChargeState::Charged));
        const int orderId = dmMain->TableOrderId();
        QString row = TUnsettledCardCharge::PaymentRow(Payments()->Record(CardRow()).AsInteger("Id"));
        backend.ClearRequests();
        if (c.refusal == TRefusal::BackEnd) {
            backend.On("POST", "/DiscardOrder", [](const TFakeRequest&) {
                return TFakeAnswer::Json(R"({"notification":5,"message":"De bestelling kan niet worden verwijderd."})", 409);
            });
            dmMain->OrderSelectAllItems(true, 0);
            w->BindOrderDetailView(-1);
            Click(w->btnDeleteOrderItems);
        } else {
            // The booklets' line was paid with a strip card, and a discount line belongs to it.
            MemTable* lines = dmMain->TableOrderDetails;
            ASSERT_EQ(lines->RecordCount(), 1);
            lines->First();
            const int line = lines->Current().AsInteger("OrderItemId");
            lines->Edit();
            lines->FieldByName(QStringLiteral("ExternalRef1")).SetAsString(QStringLiteral("2000000022"));
            lines->FieldByName(QStringLiteral("InternalCardIsComplete")).SetAsBoolean(true);
            lines->FieldByName(QStringLiteral("InternalCardAmountPerUnit")).SetAsInteger(500);
            lines->Post();
            lines->Append();
            lines->FieldByName(QStringLiteral("OrderItemId")).SetAsInteger(line + 1000);
            lines->FieldByName(QStringLiteral("discountedDealId")).SetAsInteger(line);
            lines->FieldByName(QStringLiteral("TicketTypeName")).SetAsString(QStringLiteral("Korting"));
            lines->Post();
            TUnsettledCardCharge strip;
            strip.OrderId = orderId;
            strip.Row = row = TUnsettledCardCharge::LineRow(line);
            strip.Code = QStringLiteral("2000000022");
            strip.Kind = int(TGiftCardKind::ZelkopayAsUnit);
            strip.Amount = Currency::FromUnits(5);
            dmCards->NoteChargeConfirmed(strip, strip.Amount, Currency::FromUnits(45));
            w->DoDeleteOrderItems(line, false);
        }
        TSimpleTextDialog* question = nullptr;
        ASSERT_TRUE(Step("the cashier is asked", [&] { return (question = Question()) != nullptr; }));
        ASSERT_TRUE(OnDisk(orderId, row));
        Click(question->btnYes);
        ASSERT_TRUE(Step("the drop is refused", [&] {
            return Question() == nullptr && Idle()
                   && (c.refusal == TRefusal::DiscountRule || CountRequests("/DiscardOrder") == 1);
        }));
        QTest::qWait(100);
        EXPECT_EQ(dmMain->TableOrderId(), orderId) << "the order stays";
        EXPECT_GE(CardRow(), 0) << "with its charged payment";
        EXPECT_EQ(CountRequests("/DiscardOrderItems"), 0);
        bool kept = false;
        for (const TUnsettledCardCharge& k : dmCards->ChargedOfOrder(orderId))
            kept = kept || k.Row == row;
        EXPECT_TRUE(kept) << "the record stays in memory";
        EXPECT_TRUE(OnDisk(orderId, row)) << "and on disk";

        // The next case starts from an empty till.
        CloseDialogs();
        backend.On("POST", "/DiscardOrder", discards);
        for (const TUnsettledCardCharge& k : dmCards->ChargedOfOrder(0))
            dmCards->ForgetUnsettledCharge(k.OrderId, k.Row);
        Payments()->Close();
        Click(w->btnRefresh);
        ASSERT_TRUE(Step("the till is empty", [&] { return dmMain->TableOrderId() == 0 && Idle(); }));
    }
}

// ---------------------------------------------------------------- through the window

class EndToEndKeptCardPayment : public TKeptCardPaymentFixture
{
protected:
    // The question at both sizes of the window, in both themes (the dark one stays on).
    void ShotsOfTheQuestion(const QString& area, TSimpleTextDialog* question)
    {
        shots << E2eShotsAtEverySize(w, area, [&] {
            return QList<QPair<QString, QWidget*>>{{QString(), question}, {QStringLiteral("-window"), w}};
        });
    }
    // A ticket of De Gruffalo paid 5,00 on the card (typed on the keypad) and the rest cash, through
    // payment selection, which stays open with its commit button.
    ::testing::AssertionResult OrderWithCardPaymentThroughTheWindow()
    {
        QDate day;
        uCommon::CurrentShowId = GruffaloShowId(&day);
        uCommon::CurrentShowTitle = QStringLiteral("De Gruffalo");
        uCommon::CurrentShowStart = QDateTime(day, QTime(14, 0));
        w->LoadShowStatus(true, nullptr);
        if (auto r = Step("the ticket types show", [&] { return !::FrameTicketTypes->TicketTypeRows().empty() && Idle(); }); !r)
            return r;
        Click(::FrameTicketTypes->TicketTypeRows()[0]->btnAddTicketTypes);
        if (auto r = Step("a ticket is added", [&] { return dmMain->TableOrderId() > 0 && Idle(); }); !r)
            return r;
        return PayCardAndRestCash(kCard);
    }
    QStringList shots;
};

// The sale of the issue: 5,00 on the demo's wallet card, the rest cash; the charge is confirmed and the
// commit's answer is lost. "Wissen" on the card's row, and then the cart's trash, ask first; "Nee" keeps
// the card payment, and pay sends the order with it, the card charged once.
TEST_F(EndToEndKeptCardPayment, AChargedCardPaymentIsKeptThroughWissenAndTheTrashAndCommittedOnce)
{
    QDate day;
    uCommon::CurrentShowId = GruffaloShowId(&day);
    uCommon::CurrentShowTitle = QStringLiteral("De Gruffalo");
    uCommon::CurrentShowStart = QDateTime(day, QTime(14, 0));
    w->LoadShowStatus(true, nullptr);
    ASSERT_TRUE(Step("the ticket types show", [&] { return !::FrameTicketTypes->TicketTypeRows().empty() && Idle(); }));
    Click(::FrameTicketTypes->TicketTypeRows()[0]->btnAddTicketTypes);
    ASSERT_TRUE(Step("a ticket is added", [&] { return CountRequests("/AddOrderItem") == 1 && dmMain->TableOrderId() > 0 && Idle(); }));
    const int orderId = dmMain->TableOrderId();
    const Currency total = dmMain->CurrentSumSelectedOrderDetails;
    ASSERT_GT(total, Currency::FromUnits(5));

    // ---- payment selection: the card for 5,00 on the keypad, cash for the rest
    Click(w->btnPaymentMore);
    QPointer<TfrmPaymentTypes> payment;
    ASSERT_TRUE(Step("payment selection opens", [&] { return !(payment = Open<TfrmPaymentTypes>()).isNull() && !payment->LoadDataBusy(); }));
    Click(Button(payment, QStringLiteral("btnPaymentType12")));   // Cadeaubon
    TformGetBarcode* barcode = nullptr;
    ASSERT_TRUE(Step("the card's barcode is asked", [&] { return (barcode = Open<TformGetBarcode>()) != nullptr; }));
    QTest::keyClicks(barcode->EditBarcode, kCard);
    QTest::keyClick(barcode->EditBarcode, Qt::Key_Return);
    ASSERT_TRUE(Step("the card is on the payment", [&] { return Open<TformGetBarcode>() == nullptr && CardRow() >= 0 && Idle(); }));
    Click(payment->btnEditAmount);
    TfrmEditNumber* keypad = nullptr;
    ASSERT_TRUE(Step("the keypad opens", [&] { return (keypad = Open<TfrmEditNumber>()) != nullptr; }));
    QLineEdit* amount = keypad->findChild<QLineEdit*>(QStringLiteral("EditNumber"));
    ASSERT_NE(amount, nullptr);
    QWidget* top = amount->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, amount->mapTo(top, amount->rect().center()));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
    Click(Button(keypad, QStringLiteral("btnKeypadOK")));
    ASSERT_TRUE(Step("the keypad closes", [&] { return Open<TfrmEditNumber>() == nullptr; }));
    Click(Button(payment, QStringLiteral("btnPaymentType1")));   // Contant
    ASSERT_TRUE(Step("nothing left to settle", [&] {
        return payment->_lblTotal->text() == QStringLiteral("Nog te verrekenen: ") + Currency().ToDutch(true);
    }));
    const QList<QPair<int, qint64>> paid{{12, 500}, {1, (total - Currency::FromUnits(5)).Raw() / 100}};
    ASSERT_EQ(PaymentsInCents(), paid);

    // ---- OK + Betalen: the card is charged, the commit's answer is lost
    loseNextCommit = true;
    Click(payment->btnCommitOrder);
    TSimpleTextDialog* unknown = nullptr;
    ASSERT_TRUE(Step("the cashier reads that the commit's outcome is unknown", [&] {
        return (unknown = ShownMessage(QStringLiteral("Afronding onbekend"))) != nullptr && Idle();
    }, 20000)) << NoteTexts().join(u'|').toStdString();
    ASSERT_EQ(CountRequests("/ChargeGiftCard"), 1);
    ASSERT_EQ(CountRequests("/CommitOrder"), 1);
    Click(unknown->btnYes);
    if (auto* charge = Open<TfrmGiftcardAutoCharge>())
        Click(charge->btnYes);
    ASSERT_TRUE(Step("the messages close", [&] { return ShownMessage(QStringLiteral("Afronding onbekend")) == nullptr && Idle(); }));
    ASSERT_EQ(dmMain->TableOrderId(), orderId);
    ASSERT_TRUE(Payments()->Record(CardRow()).AsBoolean("ExtenalIsComplete"));

    // ---- "Wissen" on the charged card: the question, "Nee"
    Click(w->btnPaymentMore);
    ASSERT_TRUE(Step("payment selection opens again", [&] {
        return !(payment = Open<TfrmPaymentTypes>()).isNull() && !payment->LoadDataBusy() && Idle();
    }));
    ASSERT_EQ(payment->DataGridOrderPayments->rowCount(), 2);
    Click(payment->DataGridOrderPayments->cellWidget(CardRow(), 0));
    TSimpleTextDialog* question = nullptr;
    ASSERT_TRUE(Step("Wissen asks first", [&] { return (question = Question()) != nullptr; }));
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Kaart al afgewaardeerd"));
    EXPECT_EQ(question->MemoText->toPlainText(),
              QStringLiteral("Van kaart ***0011 is € 5,00 afgewaardeerd voor bestelling %1.\n\n"
                             "Wist u deze betaling, dan blijft wat al van de kaart is afgewaardeerd afgeschreven tot het "
                             "in Zelkora wordt teruggeboekt. Een afgewaardeerde kaart die u opnieuw toevoegt, wordt nog "
                             "een keer afgewaardeerd.\n\n"
                             "Kiest u Nee, dan blijft de betaling staan en gaat ze bij het afronden van de bestelling mee, "
                             "zonder dubbel af te waarderen.\n\n"
                             "Deze betaling toch wissen?")
                  .arg(orderId));
    EXPECT_EQ(question->btnYes->text(), QStringLiteral("Ja"));
    EXPECT_EQ(question->btnNo->text(), QStringLiteral("Nee"));
    ShotsOfTheQuestion(QStringLiteral("kept-card-wissen"), question);
    Click(question->btnNo);
    ASSERT_TRUE(Step("the question closes", [&] { return Question() == nullptr; }));
    EXPECT_EQ(PaymentsInCents(), paid);
    EXPECT_EQ(payment->DataGridOrderPayments->rowCount(), 2);
    Click(payment->btnYes);
    ASSERT_TRUE(Step("payment selection closes", [&] { return (payment.isNull() || payment->isHidden()) && Idle(); }));

    // ---- the cart's trash: the question, "Nee"; nothing is thrown away
    Click(w->btnDeleteOrderItems);
    ASSERT_TRUE(Step("the trash asks first", [&] { return (question = Question()) != nullptr; }));
    EXPECT_TRUE(question->MemoText->toPlainText().endsWith(QStringLiteral("De transactie toch verwijderen?")));
    ShotsOfTheQuestion(QStringLiteral("kept-card-trash"), question);
    Click(question->btnNo);
    ASSERT_TRUE(Step("the question closes", [&] { return Question() == nullptr && Idle(); }));
    QTest::qWait(100);
    EXPECT_EQ(CountRequests("/DiscardOrder"), 0);
    EXPECT_EQ(dmMain->TableOrderId(), orderId);

    // ---- pay: the order is still open at the back end and goes with the card's payment, uncharged
    Click(w->btnCommitOrder);
    ASSERT_TRUE(Step("the order is committed", [&] { return CountRequests("/CommitOrder") == 2 && dmMain->TableOrderId() == 0 && Idle(); }, 20000))
        << NoteTexts().join(u'|').toStdString();
    EXPECT_EQ(CountRequests("/ChargeGiftCard"), 1) << "the card is charged once";
    const auto commits = CommittedPayments(orderId);
    ASSERT_EQ(commits.size(), 2);
    EXPECT_EQ(commits[1], (QList<std::tuple<int, double, QString>>{{12, 5.0, kCard}, {1, (total - Currency::FromUnits(5)).ToDouble(), QString()}}));

    for (const QString& file : shots) {
        const QImage image(file);
        EXPECT_TRUE(!image.isNull() && image.width() > 200 && image.height() > 100) << file.toStdString();
    }
}


// ---------------------------------------------------------------- roads that change a charged payment

// The roads that change payments, each with a charged card payment on the order: the pencil and a
// click on the amount refuse; opening another order, the reservation key and logging out ask, "Nee" keeps order and
// payment as they are; "Ja" on another order leaves the payment with its own order, where it comes back
// at the amount charged. Nothing is charged again and nothing reaches another order.
class EndToEndChargedPaymentRoads : public KeptCardPayment
{
protected:
    void ShotsOfTheQuestion(const QString& area, TSimpleTextDialog* question)
    {
        shots << E2eShotsAtEverySize(w, area, [&] {
            return QList<QPair<QString, QWidget*>>{{QString(), question}, {QStringLiteral("-window"), w}};
        });
    }
    QStringList shots;
};

enum class TChange { Pencil, AmountCell, OtherOrder, ReservationKey, Logout };

TEST_F(EndToEndChargedPaymentRoads, EachRefusesOrAsksAndNothingIsMisbooked)
{
    struct Case {
        const char* name;
        TChange change;
        const char* lastLine;   // of the question; none: refused without one
    };
    const Case cases[] = {
        {"the pencil", TChange::Pencil, nullptr},
        {"a click on the amount (keypad)", TChange::AmountCell, nullptr},
        {"opening another order", TChange::OtherOrder, "Toch een andere bestelling openen?"},
        {"the reservation key", TChange::ReservationKey, "Toch reserveren?"},
        {"logging out", TChange::Logout, "Toch uitloggen?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OrderWithCardPayment(TChargeState::Charged));
        const int orderId = dmMain->TableOrderId();
        const QList<QPair<int, qint64>> paid{{12, 500}, {1, 500}};
        ASSERT_EQ(PaymentsInCents(), paid);
        const int charges = CountRequests("/ChargeGiftCard");
        QPointer<TfrmPaymentTypes> payment;
        switch (c.change) {
        case TChange::Pencil:
        case TChange::AmountCell: {
            ASSERT_TRUE(OpenPaymentSelection(payment));
            payment->DataGridOrderPayments->setCurrentCell(CardRow(), 1);
            if (c.change == TChange::Pencil)
                Click(payment->btnEditAmount);
            else
                emit payment->DataGridOrderPayments->cellClicked(CardRow(), 3);
            QTest::qWait(100);
            EXPECT_EQ(Open<TfrmEditNumber>(), nullptr) << "no keypad for a charged amount";
            EXPECT_TRUE(payment->lblMessage->text().startsWith(
                QStringLiteral("Van kaart ***0011 is € 5,00 afgewaardeerd: dat bedrag ligt vast.")))
                << payment->lblMessage->text().toStdString();
            Click(payment->btnYes);
            ASSERT_TRUE(Step("payment selection closes", [&] { return (payment.isNull() || payment->isHidden()) && Idle(); }));
            break;
        }
        case TChange::OtherOrder:
        case TChange::ReservationKey:
        case TChange::Logout: {
            if (c.change == TChange::OtherOrder) {
                TypeAtTheTop(QStringLiteral("4005"));   // the search ends once the question is answered
            } else if (c.change == TChange::Logout) {
                w->btnMenuLogout->click();
            } else {
                LoadFakeVisitor();
                AddRole("Reserveren");
                w->BindPaymentType();
                ASSERT_EQ(w->btnPayment1->property("Tag").toInt(), uCommon::RESERVATION_ID);
                ASSERT_NE(dmMain->HotPaymentTypeId(), uCommon::RESERVATION_ID);
                Click(w->btnPayment1);
            }
            TSimpleTextDialog* question = nullptr;
            ASSERT_TRUE(Step("the cashier is asked", [&] { return (question = Question()) != nullptr; }));
            const QString text = question->MemoText->toPlainText();
            EXPECT_TRUE(text.startsWith(QStringLiteral("Van kaart ***0011 is € 5,00 afgewaardeerd voor bestelling %1.").arg(orderId)))
                << text.toStdString();
            EXPECT_TRUE(text.endsWith(QString::fromUtf8(c.lastLine))) << text.toStdString();
            EXPECT_EQ(QApplication::focusWidget(), question->btnNo) << "Enter keeps the payment";
            EXPECT_EQ(question->btnYes->text(), QStringLiteral("Ja"));
            EXPECT_EQ(question->btnNo->text(), QStringLiteral("Nee"));
            ShotsOfTheQuestion(c.change == TChange::OtherOrder ? QStringLiteral("charged-card-other-order")
                               : c.change == TChange::Logout ? QStringLiteral("charged-card-logout")
                                                             : QStringLiteral("charged-card-reservation"),
                               question);
            Click(question->btnNo);
            ASSERT_TRUE(Step("the question closes", [&] { return Question() == nullptr && !w->MainSearchingBusy() && Idle(); }));
            QTest::qWait(100);
            EXPECT_EQ(dmMain->TableOrderId(), orderId);
            EXPECT_EQ(PaymentsInCents(), paid);
            EXPECT_NE(dmMain->HotPaymentTypeId(), uCommon::RESERVATION_ID);
            if (c.change == TChange::Logout) {
                EXPECT_FALSE(w->LoginMask->isVisible()) << "Nee keeps the cashier logged in";
                // "Ja": logged out, the order left open with its payment, as the question says; logged in
                // again and the order opened, the payment is back at the amount charged.
                const int discards = CountRequests("/DiscardOrder");
                w->btnMenuLogout->click();
                ASSERT_TRUE(Step("asked again", [&] { return (question = Question()) != nullptr; }));
                Click(question->btnYes);
                ASSERT_TRUE(Step("logged out", [&] { return Question() == nullptr && w->LoginMask->isVisible() && Idle(); }));
                QTest::qWait(100);
                for (TSimpleTextDialog* m : Messages())
                    EXPECT_FALSE(m->MemoText->toPlainText().contains(QStringLiteral("Je kunt nog niet uitloggen")))
                        << "the question's Ja is never refused after it";
                EXPECT_EQ(CountRequests("/DiscardOrder"), discards) << "the order is not thrown away";
                bool kept = false;
                for (const TUnsettledCardCharge& k : dmCards->ChargedOfOrder(orderId))
                    kept = kept || k.Amount == Currency::FromUnits(5);
                EXPECT_TRUE(kept) << "the charge's record stays with its order";
                shots << E2eShotsAtEverySize(w, QStringLiteral("charged-card-logged-out"), w);
                ASSERT_TRUE(StartSession());
                ASSERT_TRUE(Step("logged in again", [&] { return !w->LoginMask->isVisible() && Idle(); }));
                w->LoadOrderItems(orderId, nullptr, nullptr);
                ASSERT_TRUE(Step("its order is open again", [&] { return dmMain->TableOrderId() == orderId && Idle(); }));
                bool back = false;
                for (int i = 0; HasRow(Payments()) && i < Payments()->RecordCount(); ++i) {
                    const TRecordView r = Payments()->Record(i);
                    back = back || (r.AsInteger("PaymentTypeId") == 12 && r.AsCurrency("Amount") == Currency::FromUnits(5)
                                    && r.AsBoolean("ExtenalIsComplete"));
                }
                EXPECT_TRUE(back) << "the charged payment is back at the amount charged";
                shots << E2eShotsAtEverySize(w, QStringLiteral("charged-card-after-logout"), w);
            }
            if (c.change == TChange::OtherOrder) {
                // "Ja": the other order opens without the card's payment, which comes back with its own.
                TypeAtTheTop(QStringLiteral("4005"));
                ASSERT_TRUE(Step("asked again", [&] { return (question = Question()) != nullptr; }));
                Click(question->btnYes);
                ASSERT_TRUE(Step("order 4005 is open", [&] { return dmMain->TableOrderId() == 4005 && Idle(); }));
                EXPECT_EQ(CardRow(), -1);
                for (int i = 0; HasRow(Payments()) && i < Payments()->RecordCount(); ++i)
                    EXPECT_NE(Payments()->Record(i).AsInteger("PaymentTypeId"), 12) << "the card's payment never pays 4005";
                ASSERT_TRUE(Search(QString::number(orderId)));
                ASSERT_TRUE(Step("its own order is open again", [&] { return dmMain->TableOrderId() == orderId && Idle(); }));
                bool back = false;
                for (int i = 0; HasRow(Payments()) && i < Payments()->RecordCount(); ++i) {
                    const TRecordView r = Payments()->Record(i);
                    back = back || (r.AsInteger("PaymentTypeId") == 12 && r.AsCurrency("Amount") == Currency::FromUnits(5)
                                    && r.AsBoolean("ExtenalIsComplete"));
                }
                EXPECT_TRUE(back) << "the charged payment is back at the amount charged";
            }
            break;
        }
        }
        EXPECT_EQ(CountRequests("/ChargeGiftCard"), charges) << "nothing is charged again";
        EXPECT_EQ(CountRequests("/CommitOrder"), 0);
        // The next case starts from an empty till; the record of this charge goes with it.
        CloseDialogs();
        for (const TUnsettledCardCharge& k : dmCards->ChargedOfOrder(0))
            dmCards->ForgetUnsettledCharge(k.OrderId, k.Row);
        Payments()->Close();
        dmMain->TableVisitor->Close();
        Click(w->btnRefresh);
        ASSERT_TRUE(Step("the till is empty", [&] { return dmMain->TableOrderId() == 0 && Idle(); }));
        dmMain->SetHotPaymentTypeId(1);
    }
    for (const QString& file : shots) {
        const QImage image(file);
        EXPECT_TRUE(!image.isNull() && image.width() > 200 && image.height() > 100) << file.toStdString();
    }
}

// A card payment whose charge went out without an answer (the back end did charge it): its amount is
// fixed as a charged one's, the pencil opens no keypad and says why. Wiped ("Ja") and the card added
// again with the Cadeaubon key, the look-up settles it as "Kaart scannen" does: the payment is back at
// the amount charged, and the card is not charged again.
TEST_F(EndToEndChargedPaymentRoads, AnUnknownChargeIsFixedAndTheCardAddedAgainIsSettledByItsLookUp)
{
    ASSERT_TRUE(OrderWithCardPayment(TChargeState::Unsettled));
    const int orderId = dmMain->TableOrderId();
    const int charges = CountRequests("/ChargeGiftCard");
    QPointer<TfrmPaymentTypes> payment;
    ASSERT_TRUE(OpenPaymentSelection(payment));
    payment->DataGridOrderPayments->setCurrentCell(CardRow(), 1);
    Click(payment->btnEditAmount);
    QTest::qWait(100);
    EXPECT_EQ(Open<TfrmEditNumber>(), nullptr) << "no keypad for an amount that may have moved";
    EXPECT_TRUE(payment->lblMessage->text().startsWith(
        QStringLiteral("Het afwaarderen van € 5,00 van kaart ***0011 is niet bevestigd: dat bedrag ligt vast.")))
        << payment->lblMessage->text().toStdString();
    shots << E2eShotsAtEverySize(w, QStringLiteral("unknown-charge-fixed"), payment);
    EXPECT_EQ(PaymentsInCents(), (QList<QPair<int, qint64>>{{12, 500}, {1, 500}}));

    // "Wissen" on it, "Ja": the charge stays kept for the order, to be settled.
    Click(payment->DataGridOrderPayments->cellWidget(CardRow(), 0));
    TSimpleTextDialog* question = nullptr;
    ASSERT_TRUE(Step("Wissen asks first", [&] { return (question = Question()) != nullptr; }));
    Click(question->btnYes);
    ASSERT_TRUE(Step("the row goes", [&] { return Question() == nullptr && CardRow() < 0 && Idle(); }));
    ASSERT_EQ(dmCards->UnsettledChargesToSettle(orderId).size(), 1u);

    // The Cadeaubon key and the same card: settled by the look-up, not cut to the balance nor charged.
    Click(Button(payment, QStringLiteral("btnPaymentType12")));
    TformGetBarcode* barcode = nullptr;
    ASSERT_TRUE(Step("the card's barcode is asked", [&] { return (barcode = Open<TformGetBarcode>()) != nullptr; }));
    QTest::keyClicks(barcode->EditBarcode, kCard);
    QTest::keyClick(barcode->EditBarcode, Qt::Key_Return);
    ASSERT_TRUE(Step("the card is looked up", [&] { return Open<TformGetBarcode>() == nullptr && CardRow() >= 0 && Idle(); }));
    QTest::qWait(100);
    const TRecordView row = Payments()->Record(CardRow());
    EXPECT_EQ(row.AsCurrency("Amount"), Currency::FromUnits(5)) << "at the amount charged";
    EXPECT_TRUE(row.AsBoolean("ExtenalIsComplete"));
    EXPECT_TRUE(dmCards->UnsettledChargesOfOrder(orderId).empty()) << "settled";
    EXPECT_EQ(dmCards->ChargedOfOrder(orderId).size(), 1u);
    int cardRows = 0;
    for (int i = 0; i < Payments()->RecordCount(); ++i)
        cardRows += Payments()->Record(i).AsInteger("PaymentTypeId") == 12;
    EXPECT_EQ(cardRows, 1);
    EXPECT_TRUE(payment->lblMessage->text().startsWith(QStringLiteral("Kaart ***0011 was al met € 5,00 afgewaardeerd")))
        << payment->lblMessage->text().toStdString();
    shots << E2eShotsAtEverySize(w, QStringLiteral("unknown-charge-settled-by-key"), payment);
    EXPECT_EQ(CountRequests("/ChargeGiftCard"), charges) << "nothing is charged again";
    CloseDialogs();
    for (const QString& file : shots) {
        const QImage image(file);
        EXPECT_TRUE(!image.isNull() && image.width() > 200 && image.height() > 100) << file.toStdString();
    }
}

// The sale of the first road: 5,00 charged on the demo's wallet card, the rest cash; the commit's
// answer is lost and the program stops (what it held in memory is gone). At the next start the
// cashier reads that the charge went through for an order not yet finished; the order, opened again,
// has the card's payment back at the amount charged; paying looks the order up first, commits it once
// with that payment, and the card is charged once in all.
TEST_F(EndToEndKeptCardPayment, AChargeConfirmedBeforeARestartComesBackAtTheAmountChargedAndIsCommittedOnce)
{
    ASSERT_TRUE(OrderWithCardPaymentThroughTheWindow());
    const int orderId = dmMain->TableOrderId();

    // ---- Betalen: charged, the commit's answer lost
    loseNextCommit = true;
    Click(w->btnCommitOrder);
    TSimpleTextDialog* unknown = nullptr;
    ASSERT_TRUE(Step("the commit's outcome is unknown", [&] {
        return (unknown = ShownMessage(QStringLiteral("Afronding onbekend"))) != nullptr && Idle();
    }, 20000)) << NoteTexts().join(u'|').toStdString();
    ASSERT_EQ(CountRequests("/ChargeGiftCard"), 1);
    ASSERT_EQ(CountRequests("/CommitOrder"), 1);
    CloseDialogs();

    // ---- the program stops: the order, its payments and what the session knew of the commit are gone
    dmMain->ForgetCommitsInDoubt();
    dmMain->OrderRemoveAllOrderInfo(false);
    w->BindOrderDetailView(-1);
    // ---- and starts again: the card module reads the settings folder, the login says what it holds
    dmCards->LoadUnsettledCharges();
    w->ShowKeptCardCharges();
    TSimpleTextDialog* said = nullptr;
    ASSERT_TRUE(Step("the charge is said after the login", [&] {
        return (said = ShownMessage(QStringLiteral("Kaartafwaarderingen van open bestellingen"))) != nullptr;
    }));
    const QString text = said->MemoText->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("1 kaartafwaardering(en) zijn gelukt voor een bestelling waarvan de "
                                               "afronding niet is bevestigd:\n• bestelling %1: kaart ***0011, € 5,00, ")
                                    .arg(orderId)))
        << text.toStdString();
    ShotsOfTheQuestion(QStringLiteral("charged-card-after-restart"), said);
    Click(said->btnYes);
    ASSERT_TRUE(Step("the message closes", [&] { return ShownMessage(QStringLiteral("Kaartafwaarderingen van open bestellingen")) == nullptr; }));

    // ---- the order opened again: the card's payment is back, fixed at the amount charged
    ASSERT_TRUE(Search(QString::number(orderId)));
    ASSERT_TRUE(Step("the order is open again", [&] { return dmMain->TableOrderId() == orderId && Idle(); }));
    ASSERT_EQ(PaymentsInCents(), (QList<QPair<int, qint64>>{{12, 500}}));
    EXPECT_TRUE(Payments()->Record(0).AsBoolean("ExtenalIsComplete"));
    EXPECT_EQ(Payments()->Record(0).AsString("ExternalRef1"), QStringLiteral("***0011"));
    // The card is asked for at once: the commit sends its code. Another card is refused and said so.
    QPointer<TformGetBarcode> scan;
    ASSERT_TRUE(Step("the card is asked for", [&] { return !(scan = Open<TformGetBarcode>()).isNull() && Idle(); }));
    EXPECT_TRUE(scan->lblMessage->isVisible());
    EXPECT_TRUE(scan->lblMessage->text().contains(QStringLiteral("scan kaart ***0011 opnieuw"))) << scan->lblMessage->text().toStdString();
    shots << E2eShotsAtEverySize(w, QStringLiteral("charged-card-scan-after-restart"), [&] {
        return QList<QPair<QString, QWidget*>>{{QString(), scan.data()}, {QStringLiteral("-window"), w}};
    });
    QTest::keyClicks(scan->EditBarcode, QStringLiteral("1000000001"));
    QTest::keyClick(scan->EditBarcode, Qt::Key_Return);
    ASSERT_TRUE(Step("another card is refused", [&] {
        return scan && scan->lblMessage->text().startsWith(QStringLiteral("Kaart ***0001 is niet de kaart van deze betaling"));
    })) << (scan ? scan->lblMessage->text().toStdString() : std::string());
    shots << E2eShotsAtEverySize(w, QStringLiteral("charged-card-scan-refused"), [&] {
        return QList<QPair<QString, QWidget*>>{{QString(), scan.data()}, {QStringLiteral("-window"), w}};
    });
    EXPECT_EQ(Payments()->Record(0).AsString("ExternalRef1"), QStringLiteral("***0011"));
    scan->EditBarcode->clear();
    QTest::keyClicks(scan->EditBarcode, kCard);
    QTest::keyClick(scan->EditBarcode, Qt::Key_Return);
    ASSERT_TRUE(Step("the card is taken", [&] { return Open<TformGetBarcode>() == nullptr && Idle(); }));
    EXPECT_EQ(Payments()->Record(0).AsString("ExternalRef1"), kCard);
    QPointer<TfrmPaymentTypes> payment;
    Click(w->btnPaymentMore);
    ASSERT_TRUE(Step("payment selection opens", [&] {
        return !(payment = Open<TfrmPaymentTypes>()).isNull() && !payment->LoadDataBusy() && Idle();
    }));
    ASSERT_EQ(payment->DataGridOrderPayments->rowCount(), 1);
    shots << E2eShotsAtEverySize(w, QStringLiteral("charged-card-restored"), payment);
    Click(Button(payment, QStringLiteral("btnPaymentType1")));   // Contant for the rest
    ASSERT_TRUE(Step("nothing left to settle", [&] {
        return payment->_lblTotal->text() == QStringLiteral("Nog te verrekenen: ") + Currency().ToDutch(true);
    }));
    const Currency rest = dmMain->CurrentSumSelectedOrderDetails - Currency::FromUnits(5);

    // ---- pay: the order's state is looked up first, then it is committed once with the card's payment
    const int lookUps = CountRequests("/GetOrderDetails");
    Click(payment->btnCommitOrder);
    ASSERT_TRUE(Step("the order is committed", [&] {
        return CountRequests("/CommitOrder") == 2 && dmMain->TableOrderId() == 0 && Idle();
    }, 20000)) << NoteTexts().join(u'|').toStdString();
    EXPECT_GT(CountRequests("/GetOrderDetails"), lookUps) << "looked up before the commit went again";
    EXPECT_EQ(CountRequests("/ChargeGiftCard"), 1) << "the card is charged once";
    const auto commits = CommittedPayments(orderId);
    ASSERT_EQ(commits.size(), 2);
    EXPECT_EQ(commits[1], (QList<std::tuple<int, double, QString>>{{12, 5.0, kCard}, {1, rest.ToDouble(), QString()}}))
        << "the payment goes with the card's code, as before the restart";
    EXPECT_TRUE(dmCards->KeptCharges().empty()) << "the record goes with the confirmed commit";
    EXPECT_FALSE(QFile::exists(TdmCards::UnsettledChargesFileName()));
    for (const QString& file : shots) {
        const QImage image(file);
        EXPECT_TRUE(!image.isNull() && image.width() > 200 && image.height() > 100) << file.toStdString();
    }
}

// The back end carried the commit out, but its answer was lost, and the program stopped. At the next
// start the notice does not call the order unfinished; the order, opened again, is paid: no payment
// comes back on it, the record is settled against the order's committed payments (the card's is there)
// and the cashier is told so; the pick-up goes out at the first press, without a look-up.
TEST_F(EndToEndKeptCardPayment, AChargeWhoseCommitWentThroughIsSettledWithThePaidOrderNotPutBack)
{
    ASSERT_TRUE(OrderWithCardPaymentThroughTheWindow());
    const int orderId = dmMain->TableOrderId();
    loseNextCommitAnswer = true;
    Click(w->btnCommitOrder);
    ASSERT_TRUE(Step("the commit's outcome is unknown", [&] {
        return ShownMessage(QStringLiteral("Afronding onbekend")) != nullptr && Idle();
    }, 20000)) << NoteTexts().join(u'|').toStdString();
    ASSERT_EQ(CountRequests("/CommitOrder"), 1);
    CloseDialogs();

    // ---- the program stops and starts again
    dmMain->ForgetCommitsInDoubt();
    dmMain->OrderRemoveAllOrderInfo(false);
    w->BindOrderDetailView(-1);
    dmCards->LoadUnsettledCharges();
    w->ShowKeptCardCharges();
    TSimpleTextDialog* said = nullptr;
    ASSERT_TRUE(Step("the charge is said after the login", [&] {
        return (said = ShownMessage(QStringLiteral("Kaartafwaarderingen van open bestellingen"))) != nullptr;
    }));
    EXPECT_FALSE(said->MemoText->toPlainText().contains(QStringLiteral("nog niet is afgerond")))
        << said->MemoText->toPlainText().toStdString();
    Click(said->btnYes);

    // ---- the order opened: paid, no payment row back, the record settled
    Notes.clear();
    ASSERT_TRUE(Search(QString::number(orderId)));
    ASSERT_TRUE(Step("the order is open again", [&] { return dmMain->TableOrderId() == orderId && Idle(); }));
    EXPECT_EQ(dmMain->OrderStatus(), 0);
    EXPECT_TRUE(PaymentsInCents().isEmpty()) << "a paid order gets no payment row back";
    EXPECT_EQ(Open<TformGetBarcode>(), nullptr) << "no card is asked for";
    EXPECT_TRUE(dmCards->KeptCharges().empty()) << "the record is settled";
    EXPECT_FALSE(QFile::exists(TdmCards::UnsettledChargesFileName()));
    EXPECT_FALSE(dmMain->CommitOutcomeUnknown());
    const QString settled = QStringLiteral("Bestelling %1 is al afgerond en betaald met kaart ***0011 (€ 5,00)").arg(orderId);
    EXPECT_TRUE(std::any_of(Notes.begin(), Notes.end(), [&](const auto& n) { return n.first.startsWith(settled); }))
        << NoteTexts().join(u'|').toStdString();
    shots << E2eShotsAtEverySize(w, QStringLiteral("charged-card-order-paid"), w);

    // ---- the pick-up at the first press
    ASSERT_FALSE(w->btnDoTakePartialOrder->isHidden());
    pickUpOrderId = orderId;
    const int lookUps = CountRequests("/GetOrderDetails");
    Click(w->btnDoTakePartialOrder);
    ASSERT_TRUE(Step("the tickets are handed out", [&] { return CountRequests("/CommitOrder") == 2 && Idle(); }, 20000))
        << NoteTexts().join(u'|').toStdString();
    EXPECT_EQ(CountRequests("/GetOrderDetails"), lookUps) << "no look-up swallows the press";
    EXPECT_EQ(ShownMessage(QStringLiteral("Bestelling afgerond")), nullptr);
    EXPECT_FALSE(NoteTexts().join(u'|').contains(QStringLiteral("was al afgerond")));
    EXPECT_EQ(CountRequests("/ChargeGiftCard"), 1);
    for (const QString& file : shots) {
        const QImage image(file);
        EXPECT_TRUE(!image.isNull() && image.width() > 200 && image.height() > 100) << file.toStdString();
    }
}
} // namespace
