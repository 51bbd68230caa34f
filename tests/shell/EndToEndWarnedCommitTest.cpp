// Through the window against the demo venue: a commit the cashier sends after the look-up could not read
// the order ("Opnieuw afronden", through its warning) is sent as any commit is, and what the cashier reads
// after a lost commit is what the look-up found:
// - a lost commit, then a gift card and cash: the card is charged once and committed with its charge;
// - an order opened "Stand onbekend" with nothing paid yet: the payment the pay key shows goes out;
// - a reservation paid off by card and cash whose answer was lost, the program started again: "Afhalen"
//   reads that it was already paid off and asks nothing back of the customer.
// Pictures at every size in both themes go to the build folder.
#include "tests/shell/CardPaymentE2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/DoubtBook.h"
#include "orders/uFormPaymentTypes.h"
#include "ui/uFormSimpleTextDialog.h"

#include <QJsonObject>
#include <QTextEdit>

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

const QString kWallet = QStringLiteral("1000000001");     // the demo's wallet card of 12,50
const QString kWallet50 = QStringLiteral("1000000011");   // the demo's wallet card of 50,00

class EndToEndWarnedCommit : public TCardPaymentE2eFixture
{
protected:
    void BeforeSession() override
    {
        SaveSettingsWithoutPrinter();
        ShowAtStartSize();
        // Each run goes through the window at the size its entry is for (at the first, run alone).
        if (const QList<QSize> sizes = E2eRunSizes(kE2eSizes); !sizes.isEmpty())
            w->resize(sizes.first());
    }

    // The back end's commits as the demo makes them, but: the next commit of an order in LoseNext is lost
    // on its way there (nothing carried out); the next one in LoseAnswer is carried out and its answer
    // lost. A pay-off of an order the demo holds as a reservation is carried out here (the demo takes one
    // commit per order): the order's look-up then shows it paid with the payments that pay-off carried.
    // The look-up of an order in Unreadable answers a status this program does not know.
    void RouteCommits()
    {
        const TFakeHandler commits = backend.RouteFor("POST", "/CommitOrder");
        const TFakeHandler details = backend.RouteFor("GET", "/GetOrderDetails");
        auto s = fRoutes;
        backend.On("POST", "/CommitOrder", [commits, s](const TFakeRequest& r) {
            const int orderId = QString::fromStdString(r.Header("orderId")).toInt();
            std::unique_lock lock(s->Mutex);
            if (s->LoseNext.erase(orderId) > 0)
                return TFakeAnswer::Dropped();
            const bool loseAnswer = s->LoseAnswer.erase(orderId) > 0;
            if (s->Reserved.count(orderId)) {
                s->PaidOff[orderId] = QJsonDocument::fromJson(
                    QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header("orderPayments"))).toUtf8()).array();
                lock.unlock();
                if (loseAnswer)
                    return TFakeAnswer::Dropped();
                return TFakeAnswer::Json(QStringLiteral(R"({"OrderId":%1,"TransactieStatus":0,"ReservationId":0,"PassId":0,
                    "ClientPrintLineA":"","ClientPrintLineB":"Betaald"})")
                                             .arg(orderId)
                                             .toStdString());
            }
            lock.unlock();
            TFakeAnswer a = commits(r);
            const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(a.Body)).object();
            if (answer.value(QStringLiteral("TransactieStatus")).toInt(-1) == 2) {
                std::lock_guard again(s->Mutex);
                s->Reserved.insert(orderId);
            }
            return loseAnswer ? TFakeAnswer::Dropped() : a;
        });
        backend.On("GET", "/GetOrderDetails", [details, s](const TFakeRequest& r) {
            TFakeAnswer a = details(r);
            const int orderId = QString::fromStdString(r.Header("orderId")).toInt();
            std::lock_guard lock(s->Mutex);
            const auto paid = s->PaidOff.find(orderId);
            if (paid == s->PaidOff.end() && !s->Unreadable.count(orderId))
                return a;
            QJsonObject order = QJsonDocument::fromJson(QByteArray::fromStdString(a.Body)).object();
            if (s->Unreadable.count(orderId)) {
                order[QStringLiteral("orderStatus")] = 9;
            } else {
                order[QStringLiteral("orderStatus")] = 0;
                order[QStringLiteral("OrderIsPayed")] = true;
                QJsonArray payments;
                int n = 0;
                for (const QJsonValue& v : paid->second) {
                    const QJsonObject p = v.toObject();
                    const int type = p.value(QStringLiteral("paymentTypeId")).toInt();
                    payments.append(QJsonObject{{"Id", ++n}, {"Name", type == 12 ? "Cadeaubon" : "Contant"},
                                                {"PaymentTypeId", type}, {"Amount", p.value(QStringLiteral("amount"))},
                                                {"ExternalTypeId", p.value(QStringLiteral("externalTypeId"))},
                                                {"ExternalRef1", p.value(QStringLiteral("externalRef1"))}});
                }
                order[QStringLiteral("paymentDetails")] = payments;
            }
            a.Body = QJsonDocument(order).toJson(QJsonDocument::Compact).toStdString();
            return a;
        });
    }
    void LoseTheNextCommitOf(int orderId, bool carriedOut)
    {
        std::lock_guard lock(fRoutes->Mutex);
        (carriedOut ? fRoutes->LoseAnswer : fRoutes->LoseNext).insert(orderId);
    }
    void LookUpReadsNothing(int orderId, bool unreadable = true)
    {
        std::lock_guard lock(fRoutes->Mutex);
        if (unreadable)
            fRoutes->Unreadable.insert(orderId);
        else
            fRoutes->Unreadable.erase(orderId);
    }
    int CommitsOfOrder(int orderId) const { return int(CommitsOf(orderId).size()); }
    // Everything the cashier has read: notices and the dialogs up now.
    QString AllSaid() const { return (NoteTexts() + DialogTexts()).join(u'|'); }
    QStringList Shots(const QString& area, QWidget* widget) { return E2eShotsAtEverySize(w, area, widget); }

    // The look-up cannot read the order: the cashier is asked, chooses "Opnieuw afronden" and confirms it
    // at the warning. Pictures of both when `area` is named.
    [[nodiscard]] ::testing::AssertionResult SendAgainThroughTheWarning(int orderId, const QString& area = {})
    {
        TSimpleTextDialog* question = nullptr;
        if (auto r = Step("the cashier is asked", [&] {
                return (question = ShownMessage(QStringLiteral("Afronding onbekend"))) != nullptr
                       && question->MemoText->toPlainText().contains(
                           QStringLiteral("Is bestelling %1 in Zelkora al afgerond?").arg(orderId))
                       && Idle();
            }, 20000);
            !r)
            return r << AllSaid().toStdString();
        if (!area.isEmpty())
            Shots(area + QStringLiteral("-question"), question);
        Click(Button(question, QStringLiteral("btnOther")));   // "Opnieuw afronden"
        TSimpleTextDialog* warning = nullptr;
        if (auto r = Step("the warning", [&] { return (warning = ShownMessage(QStringLiteral("Opnieuw afronden"))) != nullptr && Idle(); });
            !r)
            return r;
        if (!area.isEmpty())
            Shots(area + QStringLiteral("-warning"), warning);
        Click(warning->btnYes);
        return ::testing::AssertionSuccess();
    }

    // The order paid in cash and committed; the commit is lost on its way (nothing carried out). The
    // look-up cannot read the order and the cashier answers "Al afgerond": the order opens again "Stand
    // onbekend", with nothing paid on the till.
    [[nodiscard]] ::testing::AssertionResult OpenedStandOnbekend(int orderId)
    {
        LoseTheNextCommitOf(orderId, false);
        Click(w->btnPayment1);   // Contant
        Click(w->btnCommitOrder);
        if (auto r = Step("the commit's outcome is unknown",
                          [&] { return ShownMessage(QStringLiteral("Afronding onbekend")) != nullptr && Idle(); }, 30000);
            !r)
            return r << AllSaid().toStdString();
        CloseDialogs();
        LookUpReadsNothing(orderId);
        Click(w->btnCommitOrder);
        TSimpleTextDialog* question = nullptr;
        if (auto r = Step("the cashier is asked", [&] {
                return (question = ShownMessage(QStringLiteral("Afronding onbekend"))) != nullptr
                       && question->MemoText->toPlainText().contains(
                           QStringLiteral("Is bestelling %1 in Zelkora al afgerond?").arg(orderId))
                       && Idle();
            }, 20000);
            !r)
            return r << AllSaid().toStdString();
        Click(question->btnYes);   // "Al afgerond"
        TSimpleTextDialog* told = nullptr;
        if (auto r = Step("the order opens, its state not known", [&] {
                return (told = ShownMessage(QStringLiteral("Stand onbekend"))) != nullptr
                       && dmMain->TableOrderId() == orderId && Idle();
            });
            !r)
            return r << AllSaid().toStdString();
        Click(told->btnYes);
        if (auto r = Step("the message closes", [&] { return ShownMessage(QStringLiteral("Stand onbekend")) == nullptr && Idle(); }); !r)
            return r;
        CloseDialogs();
        if (HasRow(Payments()))
            return ::testing::AssertionFailure() << "payments on the till of the order opened again";
        return ::testing::AssertionSuccess();
    }

    // Two tickets reserved for a visitor with the reservation key; the order's number, 0 when not made.
    int Reserve()
    {
        if (!Tickets(2))
            return 0;
        const int orderId = dmMain->TableOrderId();
        LoadFakeVisitor();
        AddRole("Reserveren");
        w->BindPaymentType();
        if (!Step("the reservation key shows",
                  [&] { return w->btnPayment1->property("Tag").toInt() == uCommon::RESERVATION_ID && Idle(); }))
            return 0;
        Click(w->btnPayment1);   // Reserveren
        Click(w->btnCommitOrder);
        if (!Step("the reservation is made", [&] { return CommitsOfOrder(orderId) == 1 && dmMain->TableOrderId() == 0 && Idle(); }, 20000))
            return 0;
        CloseDialogs();
        return orderId;
    }

    struct TRoutes
    {
        std::mutex Mutex;
        std::set<int> LoseNext;
        std::set<int> LoseAnswer;
        std::set<int> Reserved;
        std::map<int, QJsonArray> PaidOff;
        std::set<int> Unreadable;
    };
    std::shared_ptr<TRoutes> fRoutes = std::make_shared<TRoutes>();
};

} // namespace

// The look-up cannot read the order and the cashier sends it again through the warning: the gift card is
// charged once, before the commit goes out, and the commit carries its charge. After a lost commit that
// carried the card (charged then), and on an order opened again "Stand onbekend" with the card paid now.
TEST_F(EndToEndWarnedCommit, OpnieuwAfrondenChargesTheCardOnceAndCommitsItsCharge)
{
    RouteCommits();
    struct TCase
    {
        const char* Name;
        QString Card;
        bool LostCommitFirst;   // else the order is opened "Stand onbekend"
    };
    const TCase cases[] = {
        {"after a lost commit with the card and cash", kWallet, true},
        {"on an order opened Stand onbekend", kWallet50, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CloseDialogs();
        Notes.clear();
        ASSERT_TRUE(Tickets(2));
        const int orderId = dmMain->TableOrderId();
        const int charges = CountRequests("/ChargeGiftCard");
        if (!c.LostCommitFirst)
            ASSERT_TRUE(OpenedStandOnbekend(orderId));
        ASSERT_TRUE(PayCardAndRestCash(c.Card));
        if (c.LostCommitFirst) {
            LoseTheNextCommitOf(orderId, false);
            Click(w->btnCommitOrder);
            ASSERT_TRUE(Step("the commit's outcome is unknown",
                             [&] { return ShownMessage(QStringLiteral("Afronding onbekend")) != nullptr && Idle(); }, 30000))
                << AllSaid().toStdString();
            CloseDialogs();
            ASSERT_TRUE(dmMain->CommitOutcomeUnknown());
            ASSERT_EQ(CountRequests("/ChargeGiftCard") - charges, 1) << "charged for the commit that was lost";
            LookUpReadsNothing(orderId);
        }
        Click(w->btnCommitOrder);
        ASSERT_TRUE(SendAgainThroughTheWarning(orderId, c.LostCommitFirst ? QStringLiteral("warned-commit-card")
                                                                          : QStringLiteral("warned-commit-card-not-known")));
        const int commits = 2;
        ASSERT_TRUE(Step("committed", [&] {
            return CommitsOfOrder(orderId) == commits && dmMain->TableOrderId() == 0 && Idle();
        }, 30000)) << AllSaid().toStdString() << " commits: " << CommitsOfOrder(orderId);
        if (!c.LostCommitFirst)
            Shots(QStringLiteral("warned-commit-card-done"), w);
        EXPECT_EQ(CountRequests("/ChargeGiftCard") - charges, 1) << "the card charged once";
        bool cardCommitted = false;
        const QJsonArray last = CommitsOf(orderId).last();
        for (const QJsonValue& v : last)
            cardCommitted = cardCommitted || v.toObject().value("externalRef1").toString() == c.Card;
        EXPECT_TRUE(cardCommitted) << "the card's charge goes with the commit";
        EXPECT_TRUE(dmCards->ChargedOfOrder(orderId).empty()) << "the charge is settled with its commit";
        LookUpReadsNothing(orderId, false);
    }
}

// An order opened again "Stand onbekend" after "Al afgerond" (its state not readable), nothing paid on it:
// "Betaal" with the cash key; the look-up cannot read the order; "Opnieuw afronden" through the warning
// sends the payment the pay key shows, never a commit without payments.
TEST_F(EndToEndWarnedCommit, OnAnOrderOpenedStandOnbekendThePaymentShownGoesOut)
{
    RouteCommits();
    ASSERT_TRUE(Tickets(2));
    const int orderId = dmMain->TableOrderId();
    ASSERT_TRUE(OpenedStandOnbekend(orderId));
    ASSERT_FALSE(HasRow(Payments())) << "nothing paid yet";
    w->BindPaymentType();
    Click(w->btnPayment1);   // Contant
    const Currency shown = dmMain->CurrentSumSelectedOrderDetails;
    ASSERT_GT(shown, Currency());
    EXPECT_EQ(w->btnCommitOrder->text(), QStringLiteral("Betaal ") + shown.ToDutch(true));
    Click(w->btnCommitOrder);
    ASSERT_TRUE(SendAgainThroughTheWarning(orderId, QStringLiteral("warned-commit-not-known")));
    ASSERT_TRUE(Step("committed", [&] { return CommitsOfOrder(orderId) == 2 && Idle(); }, 30000)) << AllSaid().toStdString();
    const QJsonArray sent = CommitsOf(orderId).last();
    ASSERT_FALSE(sent.isEmpty()) << "an order with an amount due never goes out without its payments";
    Currency total;
    for (const QJsonValue& v : sent)
        total += Currency::FromDouble(v.toObject().value("amount").toDouble());
    EXPECT_EQ(total, shown) << "the payment shown goes out";
    EXPECT_EQ(sent.first().toObject().value("paymentTypeId").toInt(), 1);
}

// A reservation paid off by the gift card and cash; the back end paid it, its answer was lost. The program
// starts again (the book of doubts and the card's record read back from disk) and the order is opened: the
// load tells its state, so the cashier reads there that it was already paid off, and nothing is asked back
// of the customer: the payments are the order's own. "Afhalen" then hands the tickets out as for any paid
// order, carrying no payment again.
TEST_F(EndToEndWarnedCommit, AfterARestartAfhalenOfAPaidOffReservationAsksNothingBack)
{
    // The book of doubts on disk, as the program keeps it: a restart reads it back.
    dmMain->Doubts().Open(TDoubtBook::DefaultFileName());
    RouteCommits();
    const int orderId = Reserve();
    ASSERT_GT(orderId, 0);
    ASSERT_TRUE(Search(QString::number(orderId)));
    CloseDialogs();
    ASSERT_TRUE(Step("the reservation is open", [&] { return dmMain->TableOrderId() == orderId && dmMain->OrderStatus() == 2 && Idle(); }));
    LoseTheNextCommitOf(orderId, true);
    QPointer<TfrmPaymentTypes> payment;
    ASSERT_TRUE(OpenPaymentSelection(payment));
    if (HasRow(Payments()))
        Click(payment->btnClear);
    ASSERT_TRUE(AddCard(payment, kWallet));
    Click(Button(payment, QStringLiteral("btnPaymentType1")));   // Contant, for what is left
    ASSERT_TRUE(Step("nothing left to settle", [&] {
        return payment->_lblTotal->text() == QStringLiteral("Nog te verrekenen: ") + Currency().ToDutch(true);
    }));
    Click(payment->btnCommitOrder);
    ASSERT_TRUE(Step("the pay-off's outcome is unknown",
                     [&] { return ShownMessage(QStringLiteral("Afronding onbekend")) != nullptr && Idle(); }, 30000))
        << AllSaid().toStdString();
    CloseDialogs();
    ASSERT_EQ(CommitsOfOrder(orderId), 2);

    // The program starts again: what it held in memory is gone, the book and the records are read back.
    dmMain->OrderRemoveAllOrderInfo(false);
    w->BindOrderDetailView(-1);
    dmMain->Doubts().Read();
    ASSERT_TRUE(dmMain->CommitInDoubt(orderId).has_value()) << "the doubt was kept on disk";
    dmCards->LoadUnsettledCharges();
    w->ShowKeptCardCharges();
    if (TSimpleTextDialog* kept = ShownMessage(QStringLiteral("Kaartafwaarderingen van open bestellingen")))
        Click(kept->btnYes);
    CloseDialogs();
    Notes.clear();

    ASSERT_TRUE(Search(QString::number(orderId)));
    ASSERT_TRUE(Step("the order is open, paid", [&] { return dmMain->TableOrderId() == orderId && dmMain->OrderIsPayed() && Idle(); }))
        << AllSaid().toStdString();
    CloseDialogs();
    ASSERT_FALSE(w->btnDoTakePartialOrder->isHidden());
    QTest::qWait(300);   // the order's lines laid out
    Shots(QStringLiteral("warned-commit-restart-paid"), w);
    const QString atLoad = AllSaid();
    EXPECT_TRUE(atLoad.contains(QStringLiteral("is al afgerond"))) << atLoad.toStdString();
    EXPECT_FALSE(atLoad.contains(QStringLiteral("Verreken"), Qt::CaseInsensitive)) << atLoad.toStdString();
    EXPECT_FALSE(atLoad.contains(QStringLiteral("niet met de betalingen"))) << atLoad.toStdString();
    EXPECT_FALSE(dmMain->CommitInDoubt(orderId).has_value()) << "the load that told the state settled the doubt";
    EXPECT_EQ(CommitsOfOrder(orderId), 2) << "nothing went again at the load";

    Click(w->btnDoTakePartialOrder);   // "Afhalen"
    ASSERT_TRUE(Step("the tickets are handed out", [&] { return CommitsOfOrder(orderId) == 3 && Idle(); }, 20000))
        << AllSaid().toStdString();
    QTest::qWait(300);
    Shots(QStringLiteral("warned-commit-restart-afhalen"), w);
    EXPECT_TRUE(CommitsOf(orderId).last().isEmpty()) << "no payment goes again: they are the order's own";
    EXPECT_FALSE(AllSaid().contains(QStringLiteral("Verreken ze met de klant"))) << AllSaid().toStdString();
    EXPECT_EQ(CommitsOfOrder(orderId), 3);
}
