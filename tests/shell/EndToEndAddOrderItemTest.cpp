// Through the window against the demo venue: adding to the order. Tickets chosen on the room map go with
// a seat each: two seats dragged and the count lowered on the keypad send nothing until seats and count
// agree. An add whose answer is lost is looked up before anything else goes out: the desk shows the lines
// the back end holds and says what became of the tap, and the tap never makes a second line. Pictures
// at every size and in both themes go to the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "orders/uFrameOrderItemTicketDetail.h"
#include "programme/sale/uFrameTicketType.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "programme/seating/uFrameRoommap.h"
#include "programme/seating/uFrameSeatmap.h"
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/uFormSimpleTextDialog.h"

#include <QLineEdit>

#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>
#include <optional>

namespace {

class EndToEndAddOrderItem : public TDemoDeskE2eFixture
{
protected:
    void BeforeSession() override
    {
        TDemoDeskE2eFixture::BeforeSession();
        // The strip stays long enough to be seen in the pictures.
        TfrmMain::MainTimings.NotifyHideMs = 60000;
        // The demo's back end adds the item (or not), and the answer the desk gets may be another.
        const TFakeHandler adds = backend.RouteFor("POST", "/AddOrderItem");
        backend.On("POST", "/AddOrderItem", [this, adds](const TFakeRequest& r) {
            std::lock_guard lock(fMutex);
            if (!fNextAdd)
                return adds(r);
            const TLostAdd next = *fNextAdd;
            fNextAdd.reset();
            if (next.CarriedOut)
                adds(r);
            return next.Answer;
        });
    }
    struct TLostAdd
    {
        TFakeAnswer Answer;
        bool CarriedOut = true;
    };
    // The next add is answered with `answer`; the back end carries it out or not.
    void AnswerNextAddWith(const TFakeAnswer& answer, bool carriedOut)
    {
        std::lock_guard lock(fMutex);
        fNextAdd = TLostAdd{answer, carriedOut};
    }

    void Keypad(Qt::Key key)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : w, key, Qt::KeypadModifier);
    }
    // The rehearsal chosen in the list, until its ticket keys show.
    ::testing::AssertionResult TheRehearsal()
    {
        if (auto r = Step("the desk is idle", [&] { return Idle() && !w->OpenChildDialog(); }); !r)
            return r;
        QTest::qWait(200);
        // The list's search box as the cashier left it: emptied first.
        if (auto* list = w->findChild<TFrameProgramListClassic*>())
            if (auto* search = list->findChild<QLineEdit*>(QStringLiteral("tbSearchEdit")))
                search->clear();
        if (auto r = ClickTheRehearsalInTheList(); !r)
            return r;
        return Step("the rehearsal's ticket keys", [&] { return !::FrameTicketTypes->TicketTypeRows().empty() && Idle(); });
    }
    // The first ticket key tapped, until the window is idle again with the add's requests answered.
    ::testing::AssertionResult TapTheFirstType(const char* name, const std::function<bool()>& more = [] { return true; })
    {
        Click(::FrameTicketTypes->TicketTypeRows()[0]->btnAddTicketTypes);
        return Step(name, [&] { return Idle() && more(); });
    }
    // The notice as the cashier reads it: in the strip, or in its message when too long for the strip.
    QString Strip() const { return Notice(); }
    // The message dialog over the window, or null.
    TSimpleTextDialog* Message() const { return Open<TSimpleTextDialog>(); }
    int Lines() const { return dmMain->TableOrderDetails->Active() ? dmMain->TableOrderDetails->RecordCount() : 0; }
    int TicketsOfTheOrder() const
    {
        int tickets = 0;
        for (int i = 0; i < Lines(); ++i)
            tickets += dmMain->TableOrderDetails->Record(i).AsInteger(QStringLiteral("Count"));
        return tickets;
    }
    // The order the desk holds dropped, as with the reset key.
    ::testing::AssertionResult DropTheOrder()
    {
        QTest::qWait(100);
        Click(w->btnRefresh);
        return Step("the order is dropped", [&] { return dmMain->TableOrderId() == 0 && Idle(); });
    }
    QString SizeTag() const { return QStringLiteral("-%1x%2").arg(w->width()).arg(w->height()); }
    // What of a seated line of the order does not read whole inside its show block: its ticket number,
    // its scan state, its row and seat cut, or the line reaching past its block; empty when all reads.
    QStringList SeatedLinesCut() const
    {
        QStringList cut;
        const auto whole = [](const QLabel* label) {
            const auto* elided = qobject_cast<const TElidedLabel*>(label);
            return label->isVisible() && (!elided || !elided->IsElided())
                   && label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width()
                   && label->geometry().left() >= 0 && label->geometry().right() < label->parentWidget()->width();
        };
        int seated = 0;
        for (const auto* line : w->LayoutCart->findChildren<TFrameOrderItemTicketDetail*>()) {
            if (!line->isVisible() || line->lblSeat->isHidden())
                continue;
            ++seated;
            for (const QLabel* label : {line->lblTicketNr, line->lblScanned, line->lblRow, line->lblSeat})
                if (!whole(label))
                    cut << label->text() + QStringLiteral(" shown as ")
                               + (qobject_cast<const TElidedLabel*>(label) ? static_cast<const TElidedLabel*>(label)->ShownText()
                                                                           : label->text());
            const QWidget* tickets = line->parentWidget();
            if (line->geometry().bottom() >= tickets->height())
                cut << QStringLiteral("a line past its block");
        }
        if (seated == 0)
            cut << QStringLiteral("no seated line");
        return cut;
    }

    std::mutex fMutex;
    std::optional<TLostAdd> fNextAdd;
};

} // namespace

TEST_F(EndToEndAddOrderItem, TwoSeatsDraggedTheCountLoweredAndTheTypeTappedTicketsAndSeatsAgree)
{
    int drags = 0;
    for (const QSize size : E2eRunSizes(kE2eSizes)) {
        SCOPED_TRACE(size.width());
        w->resize(size);
        QTest::qWait(200);
        ASSERT_TRUE(TheRehearsal());
        Key(Qt::Key_F5);
        ASSERT_TRUE(Step("F5 shows the room map", [&] {
            return w->ActiveLeftTab() == w->TabItemRoommap && Map() && Seat(205) && Seat(206) && Idle();
        }));
        ASSERT_EQ(SeatStatus(205), QStringLiteral("0"));
        ASSERT_EQ(SeatStatus(206), QStringLiteral("0"));

        // Two seats dragged set the count to two; the keypad's minus lowers it to one.
        // (The map recomputes a drag only when its band differs from the last by 5 or more: each size
        // drags a band of another height within the row.)
        QWidget* seats = Map()->SeatsContainer;
        const int heights[] = {0, 5, -5};
        const QPoint to = SeatPoint(206, 10) + QPoint(0, int(heights[drags++ % 3] * Map()->SeatsContainer->Scale()));
        QTest::mousePress(seats, Qt::LeftButton, {}, SeatPoint(205, 3));
        QTest::mouseMove(seats, to);
        QTest::mouseRelease(seats, Qt::LeftButton, {}, to);
        EXPECT_EQ(Map()->lblTotal->text(), QStringLiteral("2 geselecteerd"));
        EXPECT_EQ(::FrameTicketTypes->btnCount->text(), QStringLiteral("# 2"));
        Keypad(Qt::Key_Minus);
        EXPECT_EQ(::FrameTicketTypes->btnCount->text(), QStringLiteral("# 1"));

        // The type tapped: one ticket for two seats does not go out, and the cashier reads why.
        const int adds = CountRequests("/AddOrderItem");
        ASSERT_TRUE(TapTheFirstType("the tap is refused", [&] {
            return Strip().contains(QStringLiteral("Kies evenveel stoelen als kaarten"));
        }));
        EXPECT_EQ(Strip(), QStringLiteral("Er zijn 2 stoelen gekozen voor 1 kaart. Kies evenveel stoelen als kaarten."));
        EXPECT_EQ(CountRequests("/AddOrderItem"), adds);
        EXPECT_EQ(dmMain->TableOrderId(), 0);
        EXPECT_EQ(Map()->lblTotal->text(), QStringLiteral("2 geselecteerd"));
        QTest::qWait(600);   // the strip has slid in
        const QStringList apart = E2eShotsInBothThemes(QStringLiteral("add-seats-and-count-apart") + SizeTag(), w);

        // The count back to two: two tickets with the two seats.
        Keypad(Qt::Key_Plus);
        EXPECT_EQ(::FrameTicketTypes->btnCount->text(), QStringLiteral("# 2"));
        const int seatLoads = CountRequests("/GetSeats");
        ASSERT_TRUE(TapTheFirstType("two tickets with their seats are added", [&] {
            return dmMain->TableOrderId() > 0 && CountRequests("/GetSeats") > seatLoads
                   && Map()->lblTotal->text() == QStringLiteral("0 geselecteerd");
        }));
        ASSERT_EQ(CountRequests("/AddOrderItem"), adds + 1);
        const TFakeRequest sent = backend.Requests().back().Path == "/AddOrderItem" ? backend.Requests().back() : [&] {
            TFakeRequest last;
            for (const auto& r : backend.Requests())
                if (r.Path == "/AddOrderItem")
                    last = r;
            return last;
        }();
        EXPECT_EQ(sent.Header("SeatsIdCsv"), "205,206");
        EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(sent.Body)).object().value("count").toInt(), 2);
        EXPECT_EQ(TicketsOfTheOrder(), 2);
        EXPECT_NE(SeatStatus(205), QStringLiteral("0"));
        EXPECT_NE(SeatStatus(206), QStringLiteral("0"));
        // Each seated line reads its ticket number and scan state whole, and its row and seat, at every size.
        EXPECT_TRUE(Step("the seated lines read whole", [&] { return SeatedLinesCut().isEmpty(); }))
            << SeatedLinesCut().join(QStringLiteral("; ")).toStdString();
        const QStringList agree = E2eShotsInBothThemes(QStringLiteral("add-seats-and-count-agree") + SizeTag(), w);
        for (const QString& file : apart + agree) {
            const QImage image(file);
            EXPECT_TRUE(!image.isNull() && image.width() >= 1000) << file.toStdString();
        }
        ASSERT_TRUE(DropTheOrder());
    }
}

TEST_F(EndToEndAddOrderItem, AnAddWhoseAnswerIsLostIsLookedUpAndTheDeskShowsWhatTheBackEndHolds)
{
    ASSERT_TRUE(TheRehearsal());
    ASSERT_TRUE(TapTheFirstType("the first ticket", [&] { return dmMain->TableOrderId() > 0 && Lines() == 1; }));
    const int orderId = dmMain->TableOrderId();

    // The back end adds the second ticket; its answer is lost on the way back.
    AnswerNextAddWith(TFakeAnswer::Dropped(), true);
    const int adds = CountRequests("/AddOrderItem");
    const int loads = CountRequests("/GetOrderDetails");
    ASSERT_TRUE(TapTheFirstType("the lost add is looked up", [&] { return CountRequests("/GetOrderDetails") > loads; }));
    EXPECT_EQ(CountRequests("/AddOrderItem"), adds + 1) << "the tap went out once";
    EXPECT_EQ(dmMain->TableOrderId(), orderId);
    EXPECT_EQ(Lines(), 2) << "the desk shows the line the back end holds";
    EXPECT_TRUE(Strip().startsWith(QStringLiteral("Toegevoegd: "))) << Strip().toStdString();
    EXPECT_TRUE(Strip().endsWith(QStringLiteral("(geen antwoord; bestelling %1 opnieuw opgehaald).").arg(orderId)))
        << Strip().toStdString();
    QTest::qWait(600);   // the strip has slid in
    E2eShotsAtEverySize(w, QStringLiteral("add-lost-answer-found"), w);
    CloseNoticeMessages();

    // An empty answer to an add the back end did not carry out: looked up, the desk keeps its two lines.
    AnswerNextAddWith(TFakeAnswer::Json("{}"), false);
    const int loadsBefore = CountRequests("/GetOrderDetails");
    ASSERT_TRUE(TapTheFirstType("the empty answer is looked up", [&] { return CountRequests("/GetOrderDetails") > loadsBefore; }));
    EXPECT_EQ(CountRequests("/AddOrderItem"), adds + 2);
    EXPECT_EQ(Lines(), 2);
    EXPECT_TRUE(Strip().startsWith(QStringLiteral("Niet toegevoegd: "))) << Strip().toStdString();
    QTest::qWait(600);   // the strip has slid in
    E2eShotsAtEverySize(w, QStringLiteral("add-lost-answer-not-found"), w);
    CloseNoticeMessages();

    // Settled: the next tap adds one line.
    ASSERT_TRUE(TapTheFirstType("the next tap adds", [&] { return Lines() == 3; }));
    EXPECT_EQ(CountRequests("/AddOrderItem"), adds + 3);
    ASSERT_TRUE(DropTheOrder());

    // The first add of a sale, lost: the demo's history lists no order under construction, so the desk
    // cannot tell and starts no second order.
    ASSERT_TRUE(TheRehearsal());
    AnswerNextAddWith(TFakeAnswer::Text("<html><body>502 Bad Gateway</body></html>", 502, "text/html"), true);
    const int addsNew = CountRequests("/AddOrderItem");
    const int histories = CountRequests("/GetOrderHistory");
    TSimpleTextDialog* unknown = nullptr;
    ASSERT_TRUE(TapTheFirstType("the new order is sought and the cashier told", [&] {
        return CountRequests("/GetOrderHistory") > histories && (unknown = Message()) != nullptr;
    }));
    EXPECT_EQ(dmMain->TableOrderId(), 0);
    EXPECT_TRUE(unknown->MemoText->toPlainText().startsWith(
        QStringLiteral("Het is niet bekend of de server een bestelling heeft aangemaakt")))
        << unknown->MemoText->toPlainText().toStdString();
    E2eShotsAtEverySize(w, QStringLiteral("add-lost-new-order"), w);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Step("the message closes", [&] { return Message() == nullptr && Idle(); }));
    ASSERT_TRUE(TapTheFirstType("the next tap looks again", [&] {
        return CountRequests("/GetOrderHistory") > histories + 1 && (unknown = Message()) != nullptr;
    }));
    EXPECT_EQ(CountRequests("/AddOrderItem"), addsNew + 1) << "no second order";
    EXPECT_EQ(dmMain->TableOrderId(), 0);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Step("the message closes", [&] { return Message() == nullptr && Idle(); }));
}
