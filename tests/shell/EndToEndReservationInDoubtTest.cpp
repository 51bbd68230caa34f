// Through the window against the demo venue, a commit whose answer is lost is settled by what it set out
// to do:
// - the reservation key makes the order a reservation and its answer is lost: the pay-off the customer
//   then makes (cash, or a gift card and cash; also after another order was opened in between) goes out
//   once as a pay-off, the card charged once and committed with it; "was al afgerond" is never said of
//   the unpaid order, nor does the trash in that state say it was paid;
// - a reservation paid off whose answer is lost, then its removal: nothing is booked back before the
//   look-up; found paid, no removal goes out and the cashier reads that booking back refunds money;
// - the commit's question when the look-up cannot read the order: Enter and Escape send nothing, and
//   "Opnieuw afronden" commits once, only after its warning;
// - an order the back end flags paid with status 2 is offered for collecting, not as a reservation.
// Pictures at every size in both themes go to the build folder.
#include "tests/shell/CardPaymentE2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "orders/bookback/uFormBookback.h"
#include "orders/uFormPaymentTypes.h"
#include "ui/OutsideCaption.h"
#include "ui/uFormSimpleTextDialog.h"

#include <QJsonObject>
#include <QLabel>
#include <QTextEdit>

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

const QString kWallet = QStringLiteral("1000000001");   // the demo's wallet card of 12,50

class EndToEndReservationInDoubt : public TCardPaymentE2eFixture
{
protected:
    void BeforeSession() override
    {
        SaveSettingsWithoutPrinter();
        ShowAtStartSize();
    }

    // The back end's commits as the demo makes them, but: the first commit of an order in `loseNext` loses
    // its answer after it is carried out; a pay-off of an order the demo already holds as a reservation is
    // carried out here (the demo takes one commit per order), and the order's look-up then shows it paid.
    void RouteCommits()
    {
        const TFakeHandler commits = backend.RouteFor("POST", "/CommitOrder");
        const TFakeHandler details = backend.RouteFor("GET", "/GetOrderDetails");
        auto s = fRoutes;
        backend.On("POST", "/CommitOrder", [commits, s](const TFakeRequest& r) {
            const int orderId = QString::fromStdString(r.Header("orderId")).toInt();
            std::unique_lock lock(s->Mutex);
            const bool lose = s->LoseNext.erase(orderId) > 0;
            if (s->Reserved.count(orderId)) {
                s->PaidOff.insert(orderId);
                lock.unlock();
                if (lose)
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
            return lose ? TFakeAnswer::Dropped() : a;
        });
        backend.On("GET", "/GetOrderDetails", [details, s](const TFakeRequest& r) {
            TFakeAnswer a = details(r);
            const int orderId = QString::fromStdString(r.Header("orderId")).toInt();
            std::lock_guard lock(s->Mutex);
            if (!s->PaidOff.count(orderId) && !s->Unreadable.count(orderId) && !s->FlaggedPaid.count(orderId)
                && !s->InWords.count(orderId))
                return a;
            QJsonObject order = QJsonDocument::fromJson(QByteArray::fromStdString(a.Body)).object();
            if (const auto said = s->InWords.find(orderId); said != s->InWords.end()) {
                order[said->second.first] = said->second.second;
            } else if (s->FlaggedPaid.count(orderId)) {
                order[QStringLiteral("OrderIsPayed")] = true;
            } else if (s->Unreadable.count(orderId)) {
                order[QStringLiteral("orderStatus")] = 9;
            } else {
                order[QStringLiteral("orderStatus")] = 0;
                order[QStringLiteral("OrderIsPayed")] = true;
            }
            a.Body = QJsonDocument(order).toJson(QJsonDocument::Compact).toStdString();
            return a;
        });
    }
    void LoseTheNextCommitOf(int orderId)
    {
        std::lock_guard lock(fRoutes->Mutex);
        fRoutes->LoseNext.insert(orderId);
    }
    // The order paid in cash and committed; the commit's answer is lost: its outcome is unknown.
    [[nodiscard]] ::testing::AssertionResult CommitInCashAndLoseTheAnswer(int orderId)
    {
        LoseTheNextCommitOf(orderId);
        Click(w->btnPayment1);   // Contant
        Click(w->btnCommitOrder);
        return Step("the commit's outcome is unknown",
                    [&] { return ShownMessage(QStringLiteral("Afronding onbekend")) != nullptr && Idle(); }, 20000);
    }
    void LookUpReadsNothing(int orderId)
    {
        std::lock_guard lock(fRoutes->Mutex);
        fRoutes->Unreadable.insert(orderId);
    }
    void Shots(const QString& area, QWidget* widget) { E2eShotsAtEverySize(w, area, widget); }
    int CommitsOfOrder(int orderId) const { return int(CommitsOf(orderId).size()); }
    QStringList ModesOf(int orderId) const
    {
        QStringList out;
        for (const auto& r : backend.Requests())
            if (r.Path == "/CommitOrder" && QString::fromStdString(r.Header("orderId")).toInt() == orderId)
                out << QString::fromStdString(r.Header("tilloraMode"));
        return out;
    }
    // Everything the cashier has read: notices and the dialogs up now.
    QString AllSaid() const { return (NoteTexts() + DialogTexts()).join(u'|'); }
    // Whether the error report's advice to start again shows within `ms`.
    static bool RestartAdvised(int ms)
    {
        return QTest::qWaitFor([] { return DialogTexts().join(u'|').contains(QStringLiteral("opnieuw opstarten")); }, ms);
    }

    // Two tickets reserved for a visitor, the commit's answer as it came; the order's number, 0 when the
    // reservation was not made. The cashier may book back.
    int Reserve()
    {
        if (!Tickets(2))
            return 0;
        const int orderId = dmMain->TableOrderId();
        LoadFakeVisitor();
        AddRole("Reserveren");
        AddRole("Terugboeken");
        w->BindPaymentType();
        Click(w->btnPayment1);   // Reserveren
        Click(w->btnCommitOrder);
        if (!Step("the reservation is made", [&] { return CommitsOfOrder(orderId) == 1 && dmMain->TableOrderId() == 0 && Idle(); }, 20000))
            return 0;
        CloseDialogs();
        return orderId;
    }

    // Two tickets for a visitor, reserved with the reservation key; the reservation's answer is lost and
    // the cashier has read "Afronding onbekend". `orderId` is the order's number; a failed step says which.
    [[nodiscard]] ::testing::AssertionResult ReserveAndLoseTheAnswer(int& orderId)
    {
        orderId = 0;
        if (auto r = Tickets(2); !r)
            return r;
        const int id = dmMain->TableOrderId();
        LoadFakeVisitor();
        AddRole("Reserveren");
        w->BindPaymentType();
        if (auto r = Step("the reservation key shows",
                          [&] { return w->btnPayment1->property("Tag").toInt() == uCommon::RESERVATION_ID && Idle(); });
            !r)
            return r;
        LoseTheNextCommitOf(id);
        QTest::mouseClick(w->btnPayment1, Qt::LeftButton);
        QTest::mouseClick(w->btnCommitOrder, Qt::LeftButton);
        TSimpleTextDialog* unknown = nullptr;
        if (auto r = Step("the reservation's outcome is unknown",
                          [&] { return (unknown = ShownMessage(QStringLiteral("Afronding onbekend"))) != nullptr && Idle(); }, 20000);
            !r)
            return r << "\n" << AllSaid().toStdString() << "\ncommits: " << CommitsOfOrder(id);
        QTest::mouseClick(unknown->btnYes, Qt::LeftButton);
        if (auto r = Step("the message closes", [&] { return ShownMessage(QStringLiteral("Afronding onbekend")) == nullptr && Idle(); }); !r)
            return r;
        if (CommitsOfOrder(id) != 1 || !dmMain->CommitOutcomeUnknown())
            return ::testing::AssertionFailure() << "commits of the order: " << CommitsOfOrder(id)
                                                 << ", outcome unknown: " << dmMain->CommitOutcomeUnknown();
        orderId = id;
        return ::testing::AssertionSuccess();
    }

    struct TRoutes
    {
        std::mutex Mutex;
        std::set<int> LoseNext;
        std::set<int> Reserved;
        std::set<int> PaidOff;
        std::set<int> Unreadable;
        std::set<int> FlaggedPaid;   // listed paid, its status left as it is
        std::map<int, std::pair<QString, QString>> InWords;   // a state member answered in words
    };
    std::shared_ptr<TRoutes> fRoutes = std::make_shared<TRoutes>();
};

} // namespace

// The reservation key's commit made the order a reservation and its answer was lost. The customer pays:
// the reservation's row wiped, cash (or the gift card and cash), "OK + Betalen". The look-up finds the
// order a reservation: the pay-off goes out once, as a pay-off, with what was paid; the card is charged
// once and committed with it; the cashier never reads that the order was already done.
TEST_F(EndToEndReservationInDoubt, APayOffAfterALostReservationGoesOutOnceAsAPayOff)
{
    RouteCommits();
    struct TCase
    {
        const char* Name;
        bool Card;
        bool OtherOrderBetween;
    };
    const TCase cases[] = {
        {"cash", false, false},
        {"a gift card and cash", true, false},
        {"cash, another order opened in between", false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Notes.clear();
        int orderId = 0;
        ASSERT_TRUE(ReserveAndLoseTheAnswer(orderId));
        const int charges = CountRequests("/ChargeGiftCard");
        if (c.OtherOrderBetween) {
            // The reservation's own payment row leaves with it: the cashier is asked first. The first "Ja"
            // has the order's doubt looked up: it is found a reservation and opened as it stands, which the
            // cashier is told; the next search opens 4005.
            for (int attempt = 0; attempt < 2 && dmMain->TableOrderId() != 4005; ++attempt) {
                TypeAtTheTop(QStringLiteral("4005"));
                ASSERT_TRUE(Step("asked or opened", [&] { return Question() != nullptr || (dmMain->TableOrderId() == 4005 && Idle()); }));
                if (TSimpleTextDialog* question = Question())
                    Click(question->btnYes);
                ASSERT_TRUE(Step("an order is open", [&] { return !w->MainSearchingBusy() && Question() == nullptr && Idle(); }));
                QTest::qWait(200);
                CloseDialogs();
            }
            ASSERT_TRUE(Step("order 4005 is open", [&] { return dmMain->TableOrderId() == 4005 && Idle(); }))
                << dmMain->TableOrderId() << "\n" << AllSaid().toStdString();
            ASSERT_TRUE(Search(QString::number(orderId)));
            CloseDialogs();
            ASSERT_TRUE(Step("the reservation is open again", [&] { return dmMain->TableOrderId() == orderId && Idle(); }));
        }
        QPointer<TfrmPaymentTypes> payment;
        ASSERT_TRUE(OpenPaymentSelection(payment));
        if (HasRow(Payments()))
            Click(payment->btnClear);
        if (c.Card)
            ASSERT_TRUE(AddCard(payment, kWallet));
        Click(Button(payment, QStringLiteral("btnPaymentType1")));   // Contant, for what is left
        ASSERT_TRUE(Step("nothing left to settle", [&] {
            return payment->_lblTotal->text() == QStringLiteral("Nog te verrekenen: ") + Currency().ToDutch(true);
        }));
        Shots(QStringLiteral("reservation-in-doubt-pay-off"), payment);
        Click(payment->btnCommitOrder);
        ASSERT_TRUE(Step("the pay-off is committed", [&] {
            return CommitsOfOrder(orderId) == 2 && dmMain->TableOrderId() == 0 && Idle();
        }, 30000)) << AllSaid().toStdString();
        CloseDialogs();
        EXPECT_EQ(ModesOf(orderId).last(), QStringLiteral("AfhalenReservering")) << "a pay-off of the reservation";
        const QJsonArray paid = CommitsOf(orderId).last();
        double total = 0;
        for (const QJsonValue& v : paid) {
            EXPECT_NE(v.toObject().value("paymentTypeId").toInt(), uCommon::RESERVATION_ID);
            total += v.toObject().value("amount").toDouble();
        }
        EXPECT_GT(total, 0.0) << "what the customer paid goes with it";
        EXPECT_EQ(CountRequests("/ChargeGiftCard") - charges, c.Card ? 1 : 0) << "the card charged once";
        if (c.Card) {
            bool cardCommitted = false;
            for (const QJsonValue& v : paid)
                cardCommitted = cardCommitted || v.toObject().value("externalRef1").toString() == kWallet;
            EXPECT_TRUE(cardCommitted) << "the card's charge is committed with the pay-off";
        }
        EXPECT_FALSE(AllSaid().contains(QStringLiteral("was al afgerond"))) << AllSaid().toStdString();
        EXPECT_FALSE(AllSaid().contains(QStringLiteral("niets dubbel afgerekend"))) << AllSaid().toStdString();
    }
}

// The same lost reservation, thrown away: nothing is discarded, and the cashier reads that the order is
// reserved, not paid.
TEST_F(EndToEndReservationInDoubt, TheTrashOverALostReservationSaysItIsReservedNotPaid)
{
    RouteCommits();
    int orderId = 0;
    ASSERT_TRUE(ReserveAndLoseTheAnswer(orderId));
    Click(w->btnRefresh);
    ASSERT_TRUE(Step("the cashier is told", [&] {
        return AllSaid().contains(QStringLiteral("Bestelling %1 is gereserveerd, niet betaald").arg(orderId)) && Idle();
    })) << AllSaid().toStdString();
    Shots(QStringLiteral("reservation-in-doubt-trash"), w);
    EXPECT_EQ(CountRequests("/DiscardOrder"), 0);
    EXPECT_EQ(CountRequests("/DiscardOrderItems"), 0);
    EXPECT_FALSE(AllSaid().contains(QStringLiteral("en betaald"))) << AllSaid().toStdString();
    EXPECT_FALSE(AllSaid().contains(QStringLiteral("was al afgerond"))) << AllSaid().toStdString();
}

// A reservation paid off whose answer is lost (the back end paid it), then its removal: the book back waits
// for the look-up; found paid, no removal (payment type -1) goes out, and the cashier reads that the order
// is paid and that booking back refunds money.
TEST_F(EndToEndReservationInDoubt, AReservationsRemovalWaitsForThePayOffInDoubt)
{
    RouteCommits();
    const int orderId = Reserve();
    ASSERT_GT(orderId, 0);
    ASSERT_TRUE(Search(QString::number(orderId)));
    CloseDialogs();
    ASSERT_TRUE(Step("the reservation is open", [&] { return dmMain->TableOrderId() == orderId && dmMain->OrderStatus() == 2 && Idle(); }));
    // Paid off with cash; the answer is lost after the back end paid it.
    LoseTheNextCommitOf(orderId);
    QPointer<TfrmPaymentTypes> payment;
    ASSERT_TRUE(OpenPaymentSelection(payment));
    if (HasRow(Payments()))
        Click(payment->btnClear);
    Click(Button(payment, QStringLiteral("btnPaymentType1")));
    Click(payment->btnCommitOrder);
    ASSERT_TRUE(Step("the pay-off's outcome is unknown",
                     [&] { return ShownMessage(QStringLiteral("Afronding onbekend")) != nullptr && Idle(); }, 20000))
        << AllSaid().toStdString();
    CloseDialogs();
    ASSERT_TRUE(dmMain->CommitOutcomeUnknown());
    // The removal, from the book-back key.
    dmMain->OrderSelectAllItems(true, 0);
    w->BindTotalsView();
    Click(w->btnBookBackOrderItems);
    QPointer<TfrmBookback> bookback;
    ASSERT_TRUE(Step("the removal is asked", [&] { return !(bookback = Open<TfrmBookback>()).isNull() && !bookback->LoadDataBusy(); }));
    Click(bookback->btnYes);
    ASSERT_TRUE(Step("the cashier is told the order is paid", [&] {
        return AllSaid().contains(QStringLiteral("Bestelling %1 is betaald").arg(orderId)) && Idle();
    }, 20000)) << AllSaid().toStdString();
    Shots(QStringLiteral("reservation-in-doubt-removal-found-paid"), w);
    EXPECT_EQ(CountRequests("/BookbackOrderItems"), 0) << "nothing booked back as a reservation's removal";
    EXPECT_TRUE(AllSaid().contains(QStringLiteral("Terugboeken betaalt nu geld terug"))) << AllSaid().toStdString();
    EXPECT_FALSE(dmMain->CommitOutcomeUnknown());
}

// The look-up cannot read the order (status 9): the cashier is asked. Nothing that sends has the focus:
// Enter and Escape send nothing; "Opnieuw afronden" warns that a paid order would be paid twice and only its own
// key commits, once.
TEST_F(EndToEndReservationInDoubt, TheCommitsQuestionSendsNothingOnAReflexKey)
{
    RouteCommits();
    ASSERT_TRUE(Tickets(2));
    const int orderId = dmMain->TableOrderId();
    ASSERT_TRUE(CommitInCashAndLoseTheAnswer(orderId));
    CloseDialogs();
    LookUpReadsNothing(orderId);
    const auto askAndPress = [&](Qt::Key key) {
        Click(w->btnCommitOrder);
        TSimpleTextDialog* question = nullptr;
        if (auto r = Step("the cashier is asked", [&] {
                return (question = ShownMessage(QStringLiteral("Afronding onbekend"))) != nullptr
                       && question->MemoText->toPlainText().contains(QStringLiteral("Is bestelling %1 in Zelkora al afgerond?").arg(orderId))
                       && Idle();
            });
            !r)
            return r;
        QTest::qWait(100);
        QWidget* focus = QApplication::focusWidget();
        if (focus != question->btnNo)
            return ::testing::AssertionFailure() << "the key that keeps has not the focus: "
                                                 << (focus ? focus->objectName().toStdString() : std::string("none"));
        Key(key);
        return Step("the question closes", [&] { return ShownMessage(QStringLiteral("Afronding onbekend")) == nullptr && Idle(); });
    };
    ASSERT_TRUE(askAndPress(Qt::Key_Return));
    ASSERT_TRUE(askAndPress(Qt::Key_Escape));
    EXPECT_EQ(CommitsOfOrder(orderId), 1) << "Enter and Escape send nothing";
    EXPECT_TRUE(dmMain->CommitOutcomeUnknown());

    Click(w->btnCommitOrder);
    TSimpleTextDialog* question = nullptr;
    ASSERT_TRUE(Step("asked again", [&] { return (question = ShownMessage(QStringLiteral("Afronding onbekend"))) != nullptr && Idle(); }));
    Shots(QStringLiteral("commit-doubt-question"), question);
    Click(Button(question, QStringLiteral("btnOther")));   // "Opnieuw afronden"
    TSimpleTextDialog* warning = nullptr;
    ASSERT_TRUE(Step("the warning", [&] { return (warning = ShownMessage(QStringLiteral("Opnieuw afronden"))) != nullptr && Idle(); }));
    EXPECT_TRUE(warning->MemoText->toPlainText().contains(QStringLiteral("twee keer betaald")));
    EXPECT_EQ(CommitsOfOrder(orderId), 1) << "nothing before the warning is answered";
    Shots(QStringLiteral("commit-doubt-warning"), warning);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Step("the warning closes", [&] { return ShownMessage(QStringLiteral("Opnieuw afronden")) == nullptr && Idle(); }));
    EXPECT_EQ(CommitsOfOrder(orderId), 1) << "Enter on the warning sends nothing";

    Click(w->btnCommitOrder);
    ASSERT_TRUE(Step("asked once more", [&] { return (question = ShownMessage(QStringLiteral("Afronding onbekend"))) != nullptr && Idle(); }));
    Click(Button(question, QStringLiteral("btnOther")));
    ASSERT_TRUE(Step("the warning", [&] { return (warning = ShownMessage(QStringLiteral("Opnieuw afronden"))) != nullptr && Idle(); }));
    Click(warning->btnYes);
    ASSERT_TRUE(Step("committed once more", [&] { return CommitsOfOrder(orderId) == 2 && Idle(); }, 20000)) << AllSaid().toStdString();
}

// The back end lists an order with its paid flag set (status 2, paid): the till reads it as a paid
// order. It is offered for collecting, not for a pay-off, and its book back asks for the payment type the
// money is refunded to, not for a reservation's removal.
TEST_F(EndToEndReservationInDoubt, AnOrderFlaggedPaidIsNotOfferedAsAReservation)
{
    RouteCommits();
    const int orderId = Reserve();
    ASSERT_GT(orderId, 0);
    {
        std::lock_guard lock(fRoutes->Mutex);
        fRoutes->FlaggedPaid.insert(orderId);
    }
    ASSERT_TRUE(Search(QString::number(orderId)));
    CloseDialogs();
    ASSERT_TRUE(Step("the order is open", [&] { return dmMain->TableOrderId() == orderId && dmMain->OrderStatus() == 2 && Idle(); }));
    Shots(QStringLiteral("flagged-paid-status-2"), w);
    EXPECT_EQ(dmMain->CurrentTilloraMode, TTilloraMode::Afhalen);
    EXPECT_TRUE(w->btnCommitOrder->isHidden()) << "no pay-off of a paid order";
    EXPECT_FALSE(w->btnDoTakePartialOrder->isHidden());
    dmMain->OrderSelectAllItems(true, 0);
    w->BindTotalsView();
    Click(w->btnBookBackOrderItems);
    QPointer<TfrmBookback> bookback;
    ASSERT_TRUE(Step("the book back opens", [&] { return !(bookback = Open<TfrmBookback>()).isNull() && !bookback->LoadDataBusy(); }));
    EXPECT_NE(bookback->windowTitle(), QStringLiteral("Geselecteerde items van deze reservering verwijderen?"))
        << "not removed as a reservation";
    bookback->DoCancel();
    ASSERT_TRUE(Step("the book back closes", [&] { return Open<TfrmBookback>() == nullptr && Idle(); }));
    EXPECT_EQ(CountRequests("/BookbackOrderItems"), 0);
    EXPECT_EQ(CommitsOfOrder(orderId), 1);
}


// The order's commit answer was lost and the back end then gives its state in words (a paid flag
// "misschien", a status "afgerond"). The press's look-up cannot read it: the cashier is asked. "Al
// afgerond" opens the order again: it opens with its lines, reads "not known" and says what the server
// gave; nothing is mailed and nothing advises a restart. Typed in the search box it opens the same way,
// and its commit asks again rather than sending.
TEST_F(EndToEndReservationInDoubt, AnOrderWhoseStateCannotBeReadOpensAsNotKnown)
{
    RouteCommits();
    struct TCase
    {
        const char* Name;
        const char* Member;
        const char* Value;
    };
    const TCase cases[] = {
        {"paid flag in words", "OrderIsPayed", "misschien"},
        {"status in words", "orderStatus", "afgerond"},
    };
    bool pictured = false;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        CloseDialogs();
        ASSERT_TRUE(Tickets(2));
        const int orderId = dmMain->TableOrderId();
        ASSERT_TRUE(CommitInCashAndLoseTheAnswer(orderId));
        CloseDialogs();
        {
            std::lock_guard lock(fRoutes->Mutex);
            fRoutes->InWords[orderId] = {QString::fromLatin1(c.Member), QString::fromLatin1(c.Value)};
        }
        const QString said = QStringLiteral("%1 \"%2\"").arg(QLatin1String(c.Member), QLatin1String(c.Value));
        const auto asked = [&](TSimpleTextDialog*& question) {
            return Step("the cashier is asked", [&] {
                return (question = ShownMessage(QStringLiteral("Afronding onbekend"))) != nullptr
                       && question->MemoText->toPlainText().contains(QStringLiteral("Is bestelling %1 in Zelkora al afgerond?").arg(orderId))
                       && Idle();
            });
        };
        const auto opensNotKnown = [&](const char* how) -> ::testing::AssertionResult {
            SCOPED_TRACE(how);
            TSimpleTextDialog* told = nullptr;
            if (auto r = Step("the order opens, its state not known", [&] {
                    return (told = ShownMessage(QStringLiteral("Stand onbekend"))) != nullptr
                           && dmMain->TableOrderId() == orderId && Idle();
                });
                !r)
                return r << " " << AllSaid().toStdString();
            EXPECT_TRUE(told->MemoText->toPlainText().contains(said)) << told->MemoText->toPlainText().toStdString();
            EXPECT_EQ(dmMain->TableOrderDetails->RecordCount(), 2) << "its lines show";
            EXPECT_EQ(dmMain->DeskOrderState(), TOrderState::NotKnown);
            EXPECT_TRUE(w->frameOrderItems->StatusText.contains(QStringLiteral("Stand niet bekend")))
                << w->frameOrderItems->StatusText.toStdString();
            if (!pictured) {
                pictured = true;
                Shots(QStringLiteral("order-state-not-known"), w);
                Shots(QStringLiteral("order-state-not-known-message"), told);
            }
            EXPECT_FALSE(RestartAdvised(1500)) << AllSaid().toStdString();
            EXPECT_EQ(CountRequests("/SendMail"), 0) << "no error report";
            EXPECT_EQ(CommitsOfOrder(orderId), 1) << "nothing committed again";
            CloseDialogs();
            return ::testing::AssertionSuccess();
        };

        const int lookUps = CountRequests("/GetOrderDetails");
        Click(w->btnCommitOrder);
        TSimpleTextDialog* question = nullptr;
        ASSERT_TRUE(asked(question));
        EXPECT_EQ(CountRequests("/GetOrderDetails"), lookUps + 1) << "one look-up for the press";
        Click(question->btnYes);   // "Al afgerond"
        ASSERT_TRUE(opensNotKnown("after \"Al afgerond\""));

        ASSERT_TRUE(Search(QString::number(orderId)));
        ASSERT_TRUE(opensNotKnown("typed in the search box"));

        // Its commit asks, as the look-up does; "Later" sends nothing.
        dmMain->OrderSelectAllItems(true, 0);
        w->BindTotalsView();
        Click(w->btnCommitOrder);
        ASSERT_TRUE(asked(question));
        Click(question->btnNo);
        ASSERT_TRUE(Step("the question closes", [&] { return ShownMessage(QStringLiteral("Afronding onbekend")) == nullptr && Idle(); }));
        EXPECT_EQ(CommitsOfOrder(orderId), 1);
        EXPECT_EQ(CountRequests("/SendMail"), 0);
        EXPECT_FALSE(RestartAdvised(500));
        // The next case starts on an empty till.
        dmMain->OrderRemoveAllOrderInfo(false);
        w->BindOrderDetailView(0);
    }
}

// The reservation key's commit answer was lost; the customer pays there and then. "Contant" takes the
// reservation row's place on the till, and one press of "Betaal" pays the reservation off, once, after
// the order's look-up; the cashier never reads that it was already reserved.
TEST_F(EndToEndReservationInDoubt, TheCashKeyAfterALostReservationPaysItOffOnOnePress)
{
    RouteCommits();
    int orderId = 0;
    ASSERT_TRUE(ReserveAndLoseTheAnswer(orderId));
    ASSERT_TRUE(HasRow(Payments()));
    EXPECT_EQ(Payments()->Record(0).AsInteger("PaymentTypeId"), uCommon::RESERVATION_ID);
    TTQButton* cash = w->btnPayment2;
    ASSERT_EQ(OutsideCaption::Shown(cash->text()), QStringLiteral("Contant"));
    Click(cash);
    for (int i = 0; HasRow(Payments()) && i < Payments()->RecordCount(); ++i)
        EXPECT_NE(Payments()->Record(i).AsInteger("PaymentTypeId"), uCommon::RESERVATION_ID) << "the reservation row is gone";
    // ... from the order panel too, where the cashier reads the order's payments.
    ASSERT_TRUE(Step("the panel no longer shows the reservation row", [&] {
        for (QLabel* label : w->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == QStringLiteral("Reservering"))
                return false;
        return Idle();
    }));
    EXPECT_TRUE(OutsideCaption::Shown(w->btnCommitOrder->text()).startsWith(QStringLiteral("Betaal")));
    Shots(QStringLiteral("reservation-in-doubt-cash-key"), w);

    Click(w->btnCommitOrder);
    ASSERT_TRUE(Step("the reservation is paid off", [&] {
        return CommitsOfOrder(orderId) == 2 && dmMain->TableOrderId() == 0 && Idle();
    }, 30000)) << AllSaid().toStdString();
    // Between the lost reservation and its pay-off: one look-up of the order, before the pay-off.
    int lookUpsBetween = 0;
    int commits = 0;
    for (const auto& r : backend.Requests()) {
        if (QString::fromStdString(r.Header("orderId")).toInt() != orderId)
            continue;
        if (r.Path == "/CommitOrder")
            ++commits;
        else if (r.Path == "/GetOrderDetails" && commits == 1)
            ++lookUpsBetween;
    }
    EXPECT_EQ(lookUpsBetween, 1);
    // Held in locals: a range over `.last()` of the returned list would outlive that list.
    const QStringList modes = ModesOf(orderId);
    const QList<QJsonArray> sent = CommitsOf(orderId);
    ASSERT_EQ(sent.size(), 2) << "the reservation and its pay-off";
    ASSERT_EQ(modes.size(), 2);
    EXPECT_EQ(modes.last(), QStringLiteral("AfhalenReservering")) << "a pay-off of the reservation";
    const QJsonArray paid = sent.last();
    ASSERT_FALSE(paid.isEmpty()) << "the pay-off carries its payment";
    double total = 0;
    for (const QJsonValue& v : paid) {
        EXPECT_EQ(v.toObject().value("paymentTypeId").toInt(), 1) << "paid in cash";
        total += v.toObject().value("amount").toDouble();
    }
    EXPECT_GT(total, 0.0);
    EXPECT_FALSE(AllSaid().contains(QStringLiteral("was al gereserveerd"))) << AllSaid().toStdString();
    CloseDialogs();
}

// Opening another order while the reservation's commit is in doubt: the question says that first; "Ja"
// has the order looked up, and the cashier reads under a title of its own that the reservation was made
// and is opened as it stands, not the words of a removal.
TEST_F(EndToEndReservationInDoubt, OpeningAnotherOrderOverALostReservationSaysWhatHappened)
{
    RouteCommits();
    int orderId = 0;
    ASSERT_TRUE(ReserveAndLoseTheAnswer(orderId));
    TypeAtTheTop(QStringLiteral("4005"));
    TSimpleTextDialog* question = nullptr;
    ASSERT_TRUE(Step("asked", [&] { return (question = Question()) != nullptr && Idle(); }));
    EXPECT_TRUE(question->MemoText->toPlainText().startsWith(
        QStringLiteral("Het is nog niet bekend of bestelling %1 al is afgerond").arg(orderId)))
        << question->MemoText->toPlainText().toStdString();
    Shots(QStringLiteral("reservation-in-doubt-other-order-question"), question);
    Click(question->btnYes);
    TSimpleTextDialog* told = nullptr;
    ASSERT_TRUE(Step("the cashier is told", [&] {
        return (told = ShownMessage(QStringLiteral("Bestelling al gereserveerd"))) != nullptr && Idle();
    })) << AllSaid().toStdString();
    const QString text = told->MemoText->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("ze is gereserveerd, niet betaald"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("verwijderd"))) << text.toStdString();
    Shots(QStringLiteral("reservation-in-doubt-other-order-told"), told);
    CloseDialogs();
    ASSERT_TRUE(Step("the reservation is open as it stands", [&] {
        return dmMain->TableOrderId() == orderId && dmMain->OrderStatus() == 2 && Idle();
    }));
    EXPECT_EQ(CommitsOfOrder(orderId), 1);
}
