// The pick-up frame: the three lists over one answer, the answer that stands for no orders, when
// nothing is asked, the drop buttons by switches and role, and the drops with their question, their
// request, the reload, and a refusal or an answer that settles nothing named to the cashier.
#include "tests/core/DemoSaleFixture.h"
#include "tests/fakes/UnclearAnswers.h"

#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "ui/uFormBase.h"
#include "ui/uFormSimpleTextDialog.h"
#include "visitors/collecting/uFrameCollecting.h"

#include <QTest>
#include <QTextEdit>

namespace {

// Builds one order-detail line as JSON. The item id is ten times the order id and the visitor name
// carries the order id, so Line(12, false, 2) gives OrderItemId 120, TicketTaken false,
// orderStatus 2 and "Bezoeker 12".
QString Line(int orderId, bool taken, int status)
{
    return QStringLiteral(R"({"OrderId":%1,"OrderItemId":%2,"TicketTaken":%3,"orderStatus":%4,"VisitorName":"Bezoeker %1","Count":1})")
        .arg(orderId)
        .arg(orderId * 10)
        .arg(taken ? "true" : "false")
        .arg(status);
}

// Wraps the given lines, joined by commas, into a back-end answer with notification 4 and neither
// message nor error; an empty list yields an empty orderDetails array.
std::string Answer(const QStringList& lines)
{
    return QStringLiteral(R"({"orderDetails":[%1],"hasMessage":false,"hasError":false,"notification":4,"message":""})")
        .arg(lines.join(u','))
        .toStdString();
}

} // namespace

// Fixture that shows a host form with the frame inside it. It records each opened order id in
// Selected, counts drops in Dropped and collects every notification posted on the message bus in
// Notes.
class Collecting : public TDemoSaleFixture
{
protected:
    void SetUp() override
    {
        TDemoSaleFixture::SetUp();
        // The handle is kept in fNotes so TearDown can remove the subscription before the fixture
        // goes.
        fNotes = TMsg::Subscribe<TNotificationItem>([this](const TNotificationItem& n) { Notes << n; });
        host = new TFormBase();
        host->resize(1200, 800);
        // The host is shown so that the visibility checks on buttons and layouts see real widget
        // state.
        host->show();
        frame = new TframeCollecting(host, host);
        frame->resize(1000, 700);
        frame->show();
        frame->OnOrderSelected = [this](int id) { Selected << id; };
        frame->OnOrderDropped = [this] { ++Dropped; };
        // The drop questions end with this title, and the tests compare them word for word.
        uCommon::CurrentShowTitle = QStringLiteral("De Gruffalo");
    }
    void TearDown() override
    {
        TMsg::UnSubscribe<TNotificationItem>(fNotes);
        delete host;
        TDemoSaleFixture::TearDown();
    }
    // Every later GET of the order details returns this body until another Serve replaces it.
    void Serve(const std::string& body)
    {
        backend.On("GET", "/GetOrderDetailsForShow", TFakeAnswer::Json(body));
    }
    bool Load()
    {
        // Counting the requests first makes a second Load wait for its own request instead of
        // passing on one sent earlier.
        const std::size_t before = Sent("/GetOrderDetailsForShow").size();
        frame->GetOrderDetailsForShow();
        // The lists are closed until an answer fills them.
        return WaitFor([&] {
            // Returns false when WaitFor gives up, which the tests turn into a fatal assertion.
            return Sent("/GetOrderDetailsForShow").size() > before && frame->TableOrderDetails->Active() && !host->BusyMaskVisible();
        });
    }
    static QList<int> Orders(MemTable* t) { return Column(t, "OrderId"); }
    void SetSwitch(const char* name, bool on)
    {
        // The member record is put in edit mode and posted, so the frame reads the switch as
        // stored data.
        dm->TableMember->Edit();
        dm->TableMember->FieldByName(QString::fromLatin1(name)).SetAsBoolean(on);
        dm->TableMember->Post();
    }
    TSimpleTextDialog* Question() const
    {
        // Returns the first visible simple text dialog under the host, or nullptr when no question
        // is open.
        for (auto* d : host->findChildren<TSimpleTextDialog*>())
            if (d->isVisible())
                return d;
        return nullptr;
    }

    TFormBase* host = nullptr;
    TframeCollecting* frame = nullptr;
    QList<int> Selected;
    int Dropped = 0;
    QList<TNotificationItem> Notes;

private:
    // Subscription handle from TMsg::Subscribe; it stays zero until SetUp runs.
    int fNotes = 0;
};

TEST_F(Collecting, TheThreeListsTakeTheirLinesAndAClickOpensTheOrder)
{
    // Taken flag and status place each line. Orders 11 and 12 (not taken, status 1 and 2) are to
    // be taken, 13 and 14 (taken) are taken, and 14 and 15 (status 4) are on the waiting list, so
    // 14 appears twice.
    Serve(Answer({Line(11, false, 1), Line(12, false, 2), Line(13, true, 1), Line(14, true, 4), Line(15, false, 4)}));
    ASSERT_TRUE(Load());
    EXPECT_EQ(Sent("/GetOrderDetailsForShow").back().Header("showId"), std::to_string(uCommon::CurrentShowId));
    EXPECT_EQ(Orders(frame->TableTicketsToBeTaken), (QList<int>{11, 12}));
    EXPECT_EQ(Orders(frame->TableTicketsTaken), (QList<int>{13, 14}));   // a collected waiting-list line in both
    EXPECT_EQ(Orders(frame->TableTicketsWaitingList), (QList<int>{14, 15}));
    EXPECT_TRUE(frame->btnDropReservations->isEnabled());
    EXPECT_TRUE(frame->btnDropWaitingList->isEnabled());

    TTQGrid* grid = frame->GridTicketToBeTaken;
    // Row 0 is the header, so two lines give three rows and row 2 holds order 12 with status 2.
    ASSERT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->ColumnHeader(3), QStringLiteral("Stat"));
    EXPECT_EQ(grid->Cells(3, 2), Helpers::GetStatusToLabel(2));
    EXPECT_EQ(grid->ColumnWidth(1), 0);   // "Status" hidden
    // Row 2 of the waiting list is its second line, order 15.
    frame->GridCellClick(frame->GridWaitingList, 2);
    EXPECT_EQ(Selected, QList<int>{15});
}

TEST_F(Collecting, AnAnswerWithoutOrdersEmptiesTheListsAndTheNextOneShowsInFull)
{
    // A single line with OrderId 0 is the answer for a show with no orders.
    Serve(Answer({R"({"OrderId":0})"}));
    ASSERT_TRUE(Load());
    for (MemTable* t : {frame->TableTicketsToBeTaken, frame->TableTicketsTaken, frame->TableTicketsWaitingList})
        EXPECT_EQ(t->RecordCount(), 0);
    EXPECT_FALSE(frame->btnDropReservations->isEnabled());
    EXPECT_FALSE(frame->btnDropWaitingList->isEnabled());

    // A normal answer after the empty one must fill the lists again.
    Serve(Answer({Line(21, false, 1)}));
    ASSERT_TRUE(Load());
    EXPECT_EQ(Orders(frame->TableTicketsToBeTaken), QList<int>{21});
}

// One value of the wrong kind does not empty the pick-up lists: each list shows what it can read and
// marks the rest "onleesbaar", the check-mark column ("afgehaald") too; the only line of a show whose
// order number cannot be read is no "no orders" line.
TEST_F(Collecting, AValueThatCannotBeReadIsMarkedAndTheRestOfTheListsShows)
{
    // Order 12 gets a text count and order 14 a text TicketTaken, yet both stay in their lists.
    Serve(Answer({Line(11, false, 1), Line(12, false, 2).replace(R"("Count":1)", R"("Count":"twee")"),
                  Line(14, false, 4).replace(R"("TicketTaken":false)", R"("TicketTaken":"misschien")")}));
    ASSERT_TRUE(Load());
    EXPECT_EQ(Orders(frame->TableTicketsToBeTaken), (QList<int>{11, 12}));
    EXPECT_EQ(Orders(frame->TableTicketsWaitingList), QList<int>{14});
    // Finds the grid column of a table field through the grid's model, so the check does not
    // depend on column order.
    const auto cell = [](TTQGrid* grid, MemTable* table, const char* field, int row) {
        return grid->Cells(grid->Model()->ColumnOfField(table->FieldIndex(QString::fromLatin1(field))), row);
    };
    EXPECT_EQ(cell(frame->GridTicketToBeTaken, frame->TableTicketsToBeTaken, "Count", 2), "onleesbaar");
    EXPECT_EQ(cell(frame->GridTicketToBeTaken, frame->TableTicketsToBeTaken, "Count", 1), "1");
    EXPECT_EQ(cell(frame->GridWaitingList, frame->TableTicketsWaitingList, "TicketTaken", 1), "onleesbaar");

    // An order number given as text is kept as one unreadable line rather than taken for the empty
    // answer.
    Serve(Answer({Line(0, false, 1).replace(R"("OrderId":0)", R"("OrderId":"nul")")}));
    ASSERT_TRUE(Load());
    EXPECT_EQ(frame->TableTicketsToBeTaken->RecordCount(), 1);
    EXPECT_EQ(frame->GridTicketToBeTaken->Cells(0, 1), "onleesbaar");
    frame->GridCellClick(frame->GridTicketToBeTaken, 1);
    EXPECT_TRUE(Selected.isEmpty()) << "an order number that cannot be read opens nothing";
}

TEST_F(Collecting, NoShowOrTheBarsDefaultShowAsksNothing)
{
    Serve(Answer({Line(11, false, 1)}));
    ASSERT_TRUE(Load());
    // Clearing here leaves only the requests of the two loads below in the log.
    backend.ClearRequests();
    const int show = uCommon::CurrentShowId;
    uCommon::CurrentShowId = 0;
    frame->GetOrderDetailsForShow();
    // With show id 0 nothing is asked for, and the lists are still emptied.
    EXPECT_EQ(frame->TableTicketsToBeTaken->RecordCount(), 0);   // the lists are cleared all the same
    uCommon::CurrentShowId = show;
    // When the bar register's default show equals the current show, no request is sent either.
    dm->TableMember->Edit();
    dm->TableMember->FieldByName(QStringLiteral("HasBarRegisterModule")).SetAsBoolean(true);
    dm->TableMember->FieldByName(QStringLiteral("BarRegisterDefaultShowId")).SetAsInteger(show);
    dm->TableMember->Post();
    frame->GetOrderDetailsForShow();
    // The wait gives a stray request time to arrive before the log is checked as empty.
    QTest::qWait(200);
    EXPECT_TRUE(Sent("/GetOrderDetailsForShow").empty());
}

TEST_F(Collecting, DropButtonsNeedTheRoleAndTheirSwitch)
{
    SetSwitch("HasReservations", true);
    SetSwitch("HasWaitingList", true);
    SetSwitch("HasCinevilleCard", true);
    // All three switches are on but the role is missing, so every drop button stays hidden.
    frame->DoSecurityInits();
    for (auto* b : {frame->btnDropReservations, frame->btnDropWaitingList, frame->btnDropCinevilleorders})
        EXPECT_FALSE(b->isVisibleTo(frame)) << b->objectName().toStdString();

    // Adding the role shows each button whose switch is on; turning the waiting-list switch off
    // shows that the switch still counts.
    dm->TableRoles->AppendRecord({{"Rol", "ReserveringenLatenVervallen"}});
    SetSwitch("HasWaitingList", false);
    frame->DoSecurityInits();
    EXPECT_TRUE(frame->btnDropReservations->isVisibleTo(frame));
    EXPECT_FALSE(frame->btnDropWaitingList->isVisibleTo(frame));
    EXPECT_TRUE(frame->btnDropCinevilleorders->isVisibleTo(frame));
    // Without a waiting list its block goes: two lists of half the height each.
    EXPECT_FALSE(frame->LayoutWaitingList->isVisibleTo(frame));
    // The short wait lets the layout recompute heights; the two remaining blocks may differ by up
    // to 2 pixels.
    QTest::qWait(20);
    EXPECT_NEAR(frame->LayoutToBeTaken->height(), frame->LayoutTaken->height(), 2);
}

TEST_F(Collecting, DroppingReservationsAsksThenDropsReloadsAndTellsTheMainWindow)
{
    Serve(Answer({Line(11, false, 2)}));
    backend.On("GET", "/DeleteAllReservationsOrWaitingListFromShow", TFakeAnswer::Json(R"({"notification":4})"));
    ASSERT_TRUE(Load());
    // Cleared after the first load, so the reload found below comes from the drop.
    backend.ClearRequests();
    frame->btnDropReservationsClick();
    TSimpleTextDialog* question = Question();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->MemoText->toPlainText(), QStringLiteral("Weet u zeker dat u ALLE reserveringen wil verwijderen van De Gruffalo"));
    question->btnYesClick();
    // A drop counts once the OnOrderDropped callback has run, the busy mask is down and the lists
    // have been asked for again.
    ASSERT_TRUE(WaitFor([&] { return Dropped == 1 && !host->BusyMaskVisible() && !Sent("/GetOrderDetailsForShow").empty(); }));
    const auto drops = Sent("/DeleteAllReservationsOrWaitingListFromShow");
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].Header("showId"), std::to_string(uCommon::CurrentShowId));
    // Reservations and waiting list share one endpoint, and this header tells them apart.
    EXPECT_EQ(drops[0].Header("isReservation"), "True");
    EXPECT_TRUE(Notes.isEmpty()) << (Notes.isEmpty() ? std::string() : Notes[0].msg.toStdString());

    // No: nothing is sent.
    backend.ClearRequests();
    // Answering no sends no request; the wait below gives a stray one time to show up.
    frame->btnDropWaitingListClick();
    ASSERT_NE(Question(), nullptr);
    EXPECT_EQ(Question()->MemoText->toPlainText(), QStringLiteral("Weet u zeker dat u ALLE wachtrij kaarten wil verwijderen van De Gruffalo"));
    Question()->btnNoClick();
    QTest::qWait(100);
    EXPECT_TRUE(Sent("/DeleteAllReservationsOrWaitingListFromShow").empty());
}

TEST_F(Collecting, AFailingDropSaysSoLowersTheMaskAndReloads)
{
    Serve(Answer({Line(11, false, 2)}));
    // A 500 answer with notification 2 and its own message stands for a failed drop.
    backend.On("GET", "/DeleteAllNotTakenCinevilleTicketsFromShow",
               TFakeAnswer::Json(R"({"notification":2,"message":"Cineville is niet bereikbaar."})", 500));
    ASSERT_TRUE(Load());
    backend.ClearRequests();
    frame->btnDropCinevilleordersClick();
    ASSERT_NE(Question(), nullptr);
    EXPECT_EQ(Question()->MemoText->toPlainText(), QStringLiteral("Weet u zeker dat u ALLE Cineville bestellingen wil verwijderen van De Gruffalo"));
    Question()->btnYesClick();
    // Even a failed drop reaches the OnOrderDropped callback and lowers the mask.
    ASSERT_TRUE(WaitFor([&] { return Dropped == 1 && !host->BusyMaskVisible(); }));
    ASSERT_EQ(Sent("/DeleteAllNotTakenCinevilleTicketsFromShow").size(), 1u);
    // The Cineville endpoint is called without the reservation header.
    EXPECT_FALSE(Sent("/DeleteAllNotTakenCinevilleTicketsFromShow")[0].HasHeader("isReservation"));
    ASSERT_EQ(Notes.size(), 1);
    EXPECT_EQ(Notes[0].msg, QStringLiteral("Cineville is niet bereikbaar"));   // notifications drop a closing full stop
    EXPECT_EQ(Notes[0].NotificationType, TNotificationType::Error);
    EXPECT_TRUE(WaitFor([&] { return !Sent("/GetOrderDetailsForShow").empty(); }));
}

// Each lapse's answer read by the one reading: a refusal in any of the back end's spellings and an
// answer that settles nothing are each named to the cashier, the lists reload and the main window hears
// of it; a confirmation says nothing.
TEST_F(Collecting, ARefusedOrUnclearLapseIsNamedToTheCashier)
{
    Serve(Answer({Line(11, false, 2), Line(12, false, 4)}));
    ASSERT_TRUE(Load());
    const QString unclear = QStringLiteral("Het is niet bekend of %1 zijn vervallen: de server heeft het niet bevestigd. "
                                           "De lijsten zijn opnieuw geladen; controleer wat er nog staat");
    // Each entry pairs a drop button with its endpoint and the words that name its subject in the
    // unclear message.
    const struct {
        const char* Name;
        std::function<void()> Press;
        std::string Path;
        QString What;
    } lapses[] = {
        {"reservations", [&] { frame->btnDropReservationsClick(); }, "/DeleteAllReservationsOrWaitingListFromShow",
         QStringLiteral("de reserveringen")},
        {"waiting list", [&] { frame->btnDropWaitingListClick(); }, "/DeleteAllReservationsOrWaitingListFromShow",
         QStringLiteral("de wachtrij kaarten")},
        {"cineville", [&] { frame->btnDropCinevilleordersClick(); }, "/DeleteAllNotTakenCinevilleTicketsFromShow",
         QStringLiteral("de Cineville bestellingen")},
    };
    const TFakeAnswer confirmed = TFakeAnswer::Json(R"({"hasError":false,"notification":4,"message":"2 kaarten vervallen."})");
    for (const auto& lapse : lapses) {
        // Each answer case carries its meaning (confirmed, refused or unknown), which selects the
        // check below.
        for (const TExchangeAnswerCase& c : MoneyAnswerCases(BackendRefusal(), confirmed)) {
            SCOPED_TRACE(std::string(lapse.Name) + ": " + c.Name);
            // Each case gets its own answer, an empty request log and empty notes, so the checks
            // see only this press.
            backend.On("GET", lapse.Path, c.Answer);
            backend.ClearRequests();
            Notes.clear();
            // Dropped keeps counting across cases, so the wait compares against its value before
            // this press.
            const int dropped = Dropped;
            lapse.Press();
            ASSERT_NE(Question(), nullptr);
            Question()->btnYesClick();
            ASSERT_TRUE(WaitFor([&] {
                return Dropped == dropped + 1 && !host->BusyMaskVisible() && !Sent("/GetOrderDetailsForShow").empty();
            }));
            // Exactly one drop request goes out per press, whatever the answer said.
            EXPECT_EQ(Sent(lapse.Path).size(), 1u);
            switch (c.Meaning) {
            case TAnswerMeaning::Confirmed:
                EXPECT_TRUE(Notes.isEmpty()) << Notes[0].msg.toStdString();
                break;
            case TAnswerMeaning::Refused:
                ASSERT_EQ(Notes.size(), 1);
                EXPECT_EQ(Notes[0].msg, QStringLiteral("Geweigerd door de server"));
                EXPECT_EQ(Notes[0].NotificationType, TNotificationType::Error);
                break;
            case TAnswerMeaning::Unknown:
                ASSERT_EQ(Notes.size(), 1);
                EXPECT_EQ(Notes[0].msg, unclear.arg(lapse.What));
                EXPECT_EQ(Notes[0].NotificationType, TNotificationType::Error);
                break;
            }
        }
    }
    // A refusal without words of its own names the lapse.
    backend.On("GET", "/DeleteAllNotTakenCinevilleTicketsFromShow", TFakeAnswer::Json(R"({"hasError":"true"})"));
    // A hasError given as the text "true" with no message still counts as a refusal.
    Notes.clear();
    frame->btnDropCinevilleordersClick();
    ASSERT_NE(Question(), nullptr);
    Question()->btnYesClick();
    ASSERT_TRUE(WaitFor([&] { return !Notes.isEmpty() && !host->BusyMaskVisible(); }));
    EXPECT_EQ(Notes[0].msg, QStringLiteral("Het laten vervallen van de Cineville bestellingen is door de server geweigerd"));
}
