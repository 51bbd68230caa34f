// Locking, unlocking, releasing and blocking seats from the room map, against the fake back end.
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/ServerResult.h"
#include "core/uCommon.h"
#include "core/uDmMain.h"
#include "programme/seating/uFrameRoommap.h"
#include "tests/core/SessionFixture.h"
#include "tests/fakes/UnclearAnswers.h"
#include "ui/TQComponents.h"
#include "ui/uFormBase.h"
#include "ui/uFormSimpleTextDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QTextEdit>

namespace {

// Derives today's show id from the date: the days since 1 January 2020, times ten, plus two. Ten
// days after that date it gives 10 * 10 + 2 = 102. The id moves each day, so it is computed when
// the test runs rather than written in.
int DemoSeatedShowToday()
{
    return static_cast<int>(QDate(2020, 1, 1).daysTo(QDate::currentDate())) * 10 + 2;
}

// Builds one seat record in row 1. The column number also serves as the seat label because %1
// appears twice. For example, SeatJson(12, 1, "L", 1, 5001) gives column 1, seat label "1", Status
// "L", Id 12, rankId 1 and orderId 5001. An orderId of 0 is the default for seats that belong to
// no order.
QString SeatJson(quint32 id, int column, const char* status, int rankId, int orderId = 0)
{
    return QString(R"({"row":1,"column":%1,"Status":"%2","Id":%3,"rowLabel":"1","seatLabel":"%1","rankId":%4,"orderId":%5})")
        .arg(column).arg(status).arg(id).arg(rankId).arg(orderId);
}

// Wraps the records in a JSON array. An empty list gives "[]", which Lay uses for an empty hall.
QByteArray Seats(const QStringList& records)
{
    return ("[" + records.join(',') + "]").toUtf8();
}

// Logs in a member and a user, picks the till, runs the preload, and then puts a room map frame on
// a TFormBase host with today's show loaded. Each step ASSERTs, so any failure stops SetUp and
// gtest skips the test body.
class SeatLockingTest : public TSessionFixture
{
protected:
    void SetUp() override
    {
        TSessionFixture::SetUp();
        // The show id is reset before login so the preload does not start from a show left over by
        // an earlier test.
        uCommon::CurrentShowId = 0;
        ASSERT_EQ(LoginMember(), std::optional<bool>(true));
        ASSERT_TRUE(dm->TableTilloras->Locate("name", "Kassa Hal"));
        const auto user = LoginUser();
        ASSERT_TRUE(user.has_value() && user->first);
        const auto preload = RunPreLoad();
        ASSERT_TRUE(preload.has_value() && !preload->HasError());
        host = std::make_unique<TFormBase>();
        host->resize(900, 700);
        // The frame is kept only as a raw pointer. Nothing in this fixture deletes it apart from
        // resetting host.
        frame = new TFrameRoommap(host.get(), host.get());
        frame->setGeometry(0, 0, 900, 700);
        show = DemoSeatedShowToday();
        // The show's status must be loaded before InitSeatMap or the buttons can be judged in any
        // test.
        LoadStatus(show);
    }
    void TearDown() override
    {
        // The form goes before the session fixture's own teardown, while the data module it works
        // with still exists.
        host.reset();
        uCommon::CurrentShowId = 0;
        TSessionFixture::TearDown();
    }
    // Sets CurrentShowId first, then asks for the show's status and waits up to 15 seconds for the
    // callback. A missing or error answer fails the test.
    void LoadStatus(int showId)
    {
        uCommon::CurrentShowId = showId;
        std::optional<TServerResult> result;
        dm->ShowLoadStatus(showId, true, [&](const TServerResult& r) { result = r; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
        ASSERT_FALSE(result->HasError());
    }
    // Replaces the current order with one record of this id and status. Its detail lines come from
    // the comma-joined Line() records; an empty string gives no lines. Tables that are still
    // closed are opened first, so the helper works before and after InitSeatMap.
    void Order(int id, int status, const QString& lines)
    {
        if (!dm->TableOrder->Active())
            dm->TableOrder->Open();
        if (!dm->TableOrderDetails->Active())
            dm->TableOrderDetails->Open();
        dm->TableOrder->EmptyDataSet();
        dm->TableOrder->AppendRecord({{"Id", id}, {"Status", status}});
        dm->TableOrderDetails->EmptyDataSet();
        QString error;
        ASSERT_TRUE(dm->TableOrderDetails->LoadFromJson(("[" + lines + "]").toUtf8(), {}, &error)) << error.toStdString();
    }
    // Builds one ticket line of order 5001 for a show. An empty RoommapRow is a ticket with no
    // seat yet, which is what makes the lock button appear in the first test.
    QString Line(int itemId, int showId, const char* row) const
    {
        return QString(R"({"OrderId":5001,"OrderItemId":%1,"ShowId":%2,"RoommapRow":"%3","Count":1})").arg(itemId).arg(showId).arg(row);
    }
    // Clears the map, fills TableSeats from the JSON, and only then builds the drawn seats from
    // the table. This also re-evaluates the release button, as the release test checks after each
    // Lay.
    void Lay(const QByteArray& json)
    {
        frame->ClearSeatMap();
        QString error;
        ASSERT_TRUE(frame->TableSeats->LoadFromJson(json, {}, &error)) << error.toStdString();
        frame->LoadSeatsInMemory();
    }
    // Selects exactly the seats with these ids, as clicks on them would.
    void Select(const std::vector<quint32>& ids)
    {
        // Every seat on the map is set, so seats selected earlier are dropped and ids not on the
        // map are ignored.
        TSeatmap* map = frame->SeatMap();
        for (const auto& s : map->Seats)
            s->SetHotStatus(std::find(ids.begin(), ids.end(), s->id) != ids.end());
        // Setting hot status directly bypasses clicks, so the count signal is raised by hand. That
        // signal is what enables the lock, unlock and blocking controls.
        map->SelectedSeatCountChanged(map->HotSeatCount());
    }
    // Gives the member the capacities flag and the role together. InitSeatMap must run again
    // afterwards for the blocking controls to appear.
    void GrantCapacities()
    {
        dm->TableMember->Edit();
        dm->TableMember->FieldByName("HasContingenten").SetValue(true);
        dm->TableMember->Post();
        dm->TableRoles->AppendRecord({{"Rol", "ContigentenInKassaAanpassen"}});
    }
    // Counts the fake back end's recorded requests whose path matches exactly. Tests clear or
    // snapshot this count to judge only their own press.
    int Requests(const char* path) const
    {
        int n = 0;
        for (const TFakeRequest& r : backend.Requests())
            n += r.Path == path;
        return n;
    }
    // Returns the latest request with the path, or a default-constructed one when none was sent.
    TFakeRequest Last(const char* path) const
    {
        TFakeRequest out;
        for (const TFakeRequest& r : backend.Requests())
            if (r.Path == path)
                out = r;
        return out;
    }
    // Reads the text of the newest simple text dialog under the host, or an empty string when
    // there is none.
    QString Message() const
    {
        const auto dialogs = host->findChildren<TSimpleTextDialog*>();
        return dialogs.isEmpty() ? QString() : dialogs.last()->MemoText->toPlainText();
    }
    std::unique_ptr<TFormBase> host;
    TFrameRoommap* frame = nullptr;
    int show = 0;
};

// The lock button is hidden when every line of this show already has a row, and a seatless line of
// another show (show + 10) does not count.
TEST_F(SeatLockingTest, LockShowsOnlyForATicketOfThisShowWithoutASeat)
{
    Order(5001, 3, Line(1, show, "3") + "," + Line(2, show + 10, ""));
    frame->InitSeatMap();
    EXPECT_TRUE(frame->btnSeatsLock->isHidden());
    // The main window calls this after each item it adds.
    dm->TableOrderDetails->First();
    // Adding a seatless line for this show is what makes the button show.
    Order(5001, 3, Line(1, show, "3") + "," + Line(2, show + 10, "") + "," + Line(3, show, ""));
    frame->DetermineVisibilitySeatLockButton();
    EXPECT_FALSE(frame->btnSeatsLock->isHidden());

    // Nothing selected: the seat actions are disabled; a selection enables them.
    Lay(Seats({SeatJson(12, 1, "0", 1), SeatJson(13, 2, "0", 1)}));
    // The object name is streamed so a failure says which control was wrongly enabled.
    for (QWidget* w : std::initializer_list<QWidget*>{frame->btnSeatsLock, frame->btnSeatsUnlock,
                                                       frame->btnDoChangeCapacityGroupForSelectedSeats, frame->cmbTargetCapacityGroup})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    Select({12});
    EXPECT_TRUE(frame->btnSeatsLock->isEnabled());
    EXPECT_TRUE(frame->btnSeatsUnlock->isEnabled());
    EXPECT_TRUE(frame->cmbTargetCapacityGroup->isEnabled());
}

TEST_F(SeatLockingTest, LockSendsTheSelectedSeatsAndTakesSeatsAndLinesFromTheAnswer)
{
    Order(5001, 3, Line(1, show, "") + "," + Line(2, show, ""));
    frame->InitSeatMap();
    Lay(Seats({SeatJson(12, 1, "0", 1), SeatJson(13, 2, "0", 1), SeatJson(14, 3, "0", 1)}));
    Select({12, 13});
    // The hot seat ids are joined with commas in map order; this string is sent as seatsIdCsv
    // below.
    ASSERT_EQ(frame->GetHotSeatIdsCsv(), "12,13");
    // The answer marks seats 12 and 13 as locked by order 5001, leaves 14 free, and gives both
    // lines row 1 with seats 1 and 2.
    backend.On("GET", "/LockSeats", TFakeAnswer::Json(QString(R"({"seats":[%1,%2,%3],"orderDetails":[
        {"OrderId":5001,"OrderItemId":1,"ShowId":%4,"RoommapRow":"1","RoommapSeat":"1","Count":1},
        {"OrderId":5001,"OrderItemId":2,"ShowId":%4,"RoommapRow":"1","RoommapSeat":"2","Count":1}]})")
                                                          .arg(SeatJson(12, 1, "L", 1, 5001), SeatJson(13, 2, "L", 1, 5001),
                                                               SeatJson(14, 3, "0", 1))
                                                          .arg(show)
                                                          .toStdString()));
    int after = 0;
    frame->AfterLockSeats = [&] { ++after; };
    frame->btnSeatsLockClick();
    // The mask is already up when the click returns, so the request runs asynchronously and the
    // mask comes down once AfterLockSeats has fired.
    EXPECT_TRUE(host->BusyMaskVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return after == 1; }, 15000));
    EXPECT_FALSE(host->BusyMaskVisible());
    const TFakeRequest sent = Last("/LockSeats");
    EXPECT_EQ(sent.Header("showId"), std::to_string(show));
    EXPECT_EQ(sent.Header("orderId"), "5001");
    // The request carries rankId -1 even though both seats are of rank 1.
    EXPECT_EQ(sent.Header("rankId"), "-1");
    EXPECT_EQ(sent.Header("seatsIdCsv"), "12,13");
    // The selection is cleared after the answer is taken in.
    EXPECT_EQ(frame->lblTotal->text(), "0 geselecteerd");
    ASSERT_EQ(frame->SeatMap()->Seats.size(), 3u);
    EXPECT_EQ(frame->SeatMap()->Seats[0]->Status, "L");
    EXPECT_EQ(frame->SeatMap()->Seats[0]->OrderId, 5001);
    ASSERT_EQ(dm->TableOrderDetails->RecordCount(), 2);
    EXPECT_EQ(dm->TableOrderDetails->Record(0).AsString("RoommapRow"), "1");
    // Both lines now have a seat, so there is no seatless ticket left and the button hides.
    frame->DetermineVisibilitySeatLockButton();
    EXPECT_TRUE(frame->btnSeatsLock->isHidden());

    // An error answer leaves seats and lines as they were, and the main window still hears of it.
    Select({14});
    // The same path now answers 409 with a notification. After must still reach 2 because the
    // callback fires on an error too.
    backend.On("GET", "/LockSeats", TFakeAnswer::Json(R"({"notification":2,"message":"Stoel al bezet"})", 409));
    frame->btnSeatsLockClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return after == 2; }, 15000));
    EXPECT_EQ(frame->SeatMap()->Seats[2]->Status, "0");
    EXPECT_EQ(dm->TableOrderDetails->RecordCount(), 2);
    EXPECT_EQ(frame->lblTotal->text(), "0 geselecteerd");
}

TEST_F(SeatLockingTest, UnlockSendsNoSeatsAndReleaseOnlyForAReservationWithSeatsOnTheMap)
{
    // Status 3 is not one that enables release, as checked on the next lines, even though the
    // order has a seat on the map.
    Order(5001, 3, Line(1, show, "1"));
    frame->InitSeatMap();
    Lay(Seats({SeatJson(12, 1, "L", 1, 5001), SeatJson(13, 2, "0", 1)}));
    EXPECT_FALSE(frame->btnSeatsRemoveReservation->isEnabled());   // not a reservation
    Select({12});
    // The answer frees seat 12 and clears the line's row, and the frame takes both from it.
    backend.On("GET", "/UnlockSeats", TFakeAnswer::Json(QString(R"({"seats":[%1,%2],"orderDetails":[
        {"OrderId":5001,"OrderItemId":1,"ShowId":%3,"RoommapRow":"","Count":1}]})")
                                                            .arg(SeatJson(12, 1, "0", 1), SeatJson(13, 2, "0", 1))
                                                            .arg(show)
                                                            .toStdString()));
    bool unlocked = false;
    frame->AfterUnlockSeats = [&] { unlocked = true; };
    frame->btnSeatsUnlockClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return unlocked; }, 15000));
    const TFakeRequest sent = Last("/UnlockSeats");
    EXPECT_EQ(sent.Header("orderId"), "5001");
    EXPECT_EQ(sent.Header("showId"), std::to_string(show));
    // Seat 12 is selected, yet unlocking sends only the order and the show, with no seat list. The
    // demo test shows it freeing every seat of the order.
    EXPECT_FALSE(sent.HasHeader("seatsIdCsv"));
    EXPECT_EQ(frame->SeatMap()->Seats[0]->Status, "0");
    EXPECT_EQ(dm->TableOrderDetails->Record(0).AsString("RoommapRow"), "");

    // A paid order with seats on the map cannot release them; a reservation can.
    Order(5001, 0, Line(1, show, "1"));
    Lay(Seats({SeatJson(12, 1, "1", 1, 5001)}));
    EXPECT_FALSE(frame->btnSeatsRemoveReservation->isEnabled());
    Order(5001, 2, Line(1, show, "1"));
    Lay(Seats({SeatJson(12, 1, "1", 1, 5002)}));
    EXPECT_FALSE(frame->btnSeatsRemoveReservation->isEnabled());   // someone else's seat
    Lay(Seats({SeatJson(12, 1, "1", 1, 5001)}));
    EXPECT_TRUE(frame->btnSeatsRemoveReservation->isEnabled());

    // An empty orderDetails list is accepted here. The test checks only the freed seat and the
    // button state afterwards.
    backend.On("GET", "/UnReserve", TFakeAnswer::Json(QString(R"({"seats":[%1],"orderDetails":[]})").arg(SeatJson(12, 1, "0", 1)).toStdString()));
    bool freed = false;
    frame->FreeReservedSeatsInOrderInShow = [&] { freed = true; };
    frame->btnSeatsRemoveReservationClick();
    // Unlike locking, releasing shows no busy mask while it waits.
    EXPECT_FALSE(host->BusyMaskVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return freed; }, 15000));
    const TFakeRequest release = Last("/UnReserve");
    EXPECT_EQ(release.Header("showId"), std::to_string(show));
    EXPECT_EQ(release.Header("orderId"), "5001");
    // Seat 12 is free after the answer, so no reserved seat of this order is left and release
    // disables again.
    EXPECT_FALSE(frame->btnSeatsRemoveReservation->isEnabled());
    EXPECT_EQ(frame->SeatMap()->Seats[0]->Status, "0");
}

// Every action is tried against each answer case that is not Confirmed. A refusal must surface the
// back end's message and change nothing. An unclear answer must refetch the map and the order and
// tell the cashier what is unknown.
TEST_F(SeatLockingTest, ALockUnlockOrReleaseIsReadByTheOneRuleAndAnUnclearAnswerFetchesMapAndOrderAgain)
{
    QStringList told;
    // Both subscriptions return ids that are given back at the end, so the lambdas capturing these
    // locals stop being called.
    const int notes = TMsg::Subscribe<TNotificationItem>([&](const TNotificationItem& n) { told << n.msg; });
    QStringList broadcast;
    const int results = TMsg::Subscribe<TServerResult>([&](const TServerResult& r) {
        if (r.HasError())
            broadcast << r.Message;
    });
    struct TAction
    {
        const char* name;
        const char* path;
        std::function<void()> press;
        std::function<void()>* then;
        const char* what;
    };
    int after = 0;
    frame->AfterLockSeats = [&] { ++after; };
    frame->AfterUnlockSeats = [&] { ++after; };
    int freed = 0;
    // A successful release would raise freed. The loop checks that freed stays put in every case
    // it runs.
    frame->FreeReservedSeatsInOrderInShow = [&] { ++freed; ++after; };
    const TAction actions[] = {
        {"lock", "/LockSeats", [&] { frame->btnSeatsLockClick(); }, nullptr, "de stoelen zijn vastgezet"},
        {"unlock", "/UnlockSeats", [&] { frame->btnSeatsUnlockClick(); }, nullptr, "de stoelen zijn losgemaakt"},
        {"release", "/UnReserve", [&] { frame->btnSeatsRemoveReservationClick(); }, nullptr, "de stoelen zijn vrijgegeven"},
    };
    // A refusal flagged by hasError in the body; the confirmed answer passed beside it is the bare
    // "{}".
    const TFakeAnswer refusal = TFakeAnswer::Json(R"({"hasError":"1","message":"Stoel al bezet"})");
    for (const TAction& action : actions) {
        for (const auto& c : ExchangeAnswerCases(refusal, TFakeAnswer::Json("{}"))) {
            if (c.Meaning == TAnswerMeaning::Confirmed)
                continue;
            SCOPED_TRACE(std::string(action.name) + " " + c.Name);
            // Each case starts from the same order, map and selection: seat 12 free and selected,
            // seat 13 locked by the order.
            Order(5001, 2, Line(1, show, ""));
            frame->InitSeatMap();
            Lay(Seats({SeatJson(12, 1, "0", 1), SeatJson(13, 2, "L", 1, 5001)}));
            Select({12});
            backend.On("GET", action.path, c.Answer);
            // Requests are cleared after the answer is set, so the counts below cover this press
            // only.
            backend.ClearRequests();
            told.clear();
            broadcast.clear();
            const int before = after;
            const int freedBefore = freed;
            action.press();
            // A refused release does not call its callback. The test waits for the broadcast
            // error, then another 100 ms so a late callback would still be seen.
            if (std::string(action.name) == "release" && c.Meaning == TAnswerMeaning::Refused) {
                // A refused release frees nothing: the cashier reads the back end's words, not "vrijgegeven".
                ASSERT_TRUE(QTest::qWaitFor([&] { return !broadcast.isEmpty(); }, 15000));
                QTest::qWait(100);
            } else {
                ASSERT_TRUE(QTest::qWaitFor([&] { return after > before; }, 15000));
            }
            EXPECT_EQ(freed, freedBefore);
            // Neither a refusal nor an unclear answer fills the map or the lines from what it says.
            EXPECT_EQ(dm->TableOrderDetails->RecordCount(), 1);
            // For a refusal the map must still hold the two seats laid above. For an unclear
            // answer the count is not pinned, since the map is refetched.
            EXPECT_EQ(frame->SeatMap()->Seats.size(), c.Meaning == TAnswerMeaning::Unknown ? frame->SeatMap()->Seats.size() : 2u);
            if (c.Meaning == TAnswerMeaning::Refused) {
                EXPECT_TRUE(broadcast.contains(QStringLiteral("Stoel al bezet"))) << broadcast.join('|').toStdString();
                // A refusal is taken as it stands: the map and the order are not asked for again.
                EXPECT_EQ(Requests("/GetSeats"), 0);
                EXPECT_EQ(Requests("/GetOrderDetails"), 0);
                continue;
            }
            // Unclear: the seats and the order are fetched again, and the cashier reads why.
            EXPECT_EQ(Requests("/GetSeats"), 1);
            EXPECT_EQ(Requests("/GetOrderDetails"), 1);
            EXPECT_EQ(Last("/GetOrderDetails").Header("orderId"), "5001");
            // The notification names the action through its what text, for example "de stoelen
            // zijn vastgezet" for lock.
            EXPECT_TRUE(told.contains(QStringLiteral("Het is niet bekend of %1: de server gaf geen duidelijk antwoord. De "
                                                     "zaal en de bestelling zijn opnieuw opgehaald; kijk of ze kloppen")
                                          .arg(QLatin1String(action.what))))
                << told.join('|').toStdString();
        }
    }
    TMsg::UnSubscribe<TNotificationItem>(notes);
    TMsg::UnSubscribe<TServerResult>(results);
}

// Without the capacities right both blocking controls stay hidden. With it the combo is filled
// from TableCapacityGroups, one entry per record, with the first selected.
TEST_F(SeatLockingTest, BlockingControlsNeedTheRightToEditCapacities)
{
    frame->InitSeatMap();
    EXPECT_TRUE(frame->btnDoChangeCapacityGroupForSelectedSeats->isHidden());
    EXPECT_TRUE(frame->cmbTargetCapacityGroup->isHidden());
    GrantCapacities();
    frame->InitSeatMap();
    EXPECT_FALSE(frame->btnDoChangeCapacityGroupForSelectedSeats->isHidden());
    EXPECT_FALSE(frame->cmbTargetCapacityGroup->isHidden());
    EXPECT_GT(frame->cmbTargetCapacityGroup->count(), 0);
    EXPECT_EQ(frame->cmbTargetCapacityGroup->currentIndex(), 0);
    EXPECT_EQ(frame->TableCapacityGroups->RecordCount(), frame->cmbTargetCapacityGroup->count());
}

TEST_F(SeatLockingTest, BlockRefusalsInTheirOrderAndTheModeSent)
{
    GrantCapacities();
    frame->InitSeatMap();
    // At least two groups are needed so index 1 is a real target distinct from the default.
    ASSERT_GT(frame->cmbTargetCapacityGroup->count(), 1);
    frame->cmbTargetCapacityGroup->setCurrentIndex(1);
    // The group id is read after the combo change, which moves the table's current record; the
    // sent capacityGroupId is checked against it.
    const int groupId = frame->TableCapacityGroups->Current().AsInteger("id");
    // In this hall seats 21 and 22 are free, 23 and 24 blocked, 25 locked by order 77, all of rank
    // 1, and 26 is free of rank 2.
    const QByteArray hall = Seats({SeatJson(21, 1, "0", 1), SeatJson(22, 2, "0", 1), SeatJson(23, 3, "B", 1),
                                   SeatJson(24, 4, "B", 1), SeatJson(25, 5, "L", 1, 77), SeatJson(26, 6, "0", 2)});
    struct Case {
        const char* name;
        bool target;
        std::vector<quint32> seats;
        QString refusal;
        const char* mode;
    };
    // The refusals show the order of checks: a missing target comes first, even with two ranks
    // selected; then an empty selection; then more than one rank; then free mixed with blocked. A
    // locked seat counts with either kind: mode 0 without blocked seats, 1 with them.
    const std::vector<Case> cases = {
        {"no target, nothing selected", false, {}, "U dient een geldige capaciteitsgroep te kiezen.", ""},
        {"no target, seats of two ranks", false, {21, 26}, "U dient een geldige capaciteitsgroep te kiezen.", ""},
        {"nothing selected", true, {}, "U dient plaatsen in de zaalplattegrond te selecteren.", ""},
        {"two ranks", true, {21, 26}, "U kunt maximaal 1 rang per keer (de)blokkeren.", ""},
        {"two ranks and mixed", true, {23, 26}, "U kunt maximaal 1 rang per keer (de)blokkeren.", ""},
        {"free and blocked", true, {21, 23}, "Selecteer alleen vrije stoelen of alleen geblokkeerde stoelen.", ""},
        {"free only", true, {21, 22}, "", "0"},
        {"blocked only", true, {23, 24}, "", "1"},
        {"locked only", true, {25}, "", "0"},
        {"blocked and locked", true, {24, 25}, "", "1"},
    };
    int updated = 0;
    frame->CapacitiesAreUpdated = [&] { ++updated; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier dialogs are deleted so Message reads only the one this case raises.
        qDeleteAll(host->findChildren<TSimpleTextDialog*>());
        // Index -1 leaves the combo with no selection, which is the "no target" case.
        frame->cmbTargetCapacityGroup->setCurrentIndex(c.target ? 1 : -1);
        Lay(hall);
        Select(c.seats);
        const int blocks = Requests("/BlockadeSeatmapSeats");
        const int before = updated;
        frame->btnDoChangeCapacityGroupForSelectedSeatsClick();
        if (!c.refusal.isEmpty()) {
            // Refusals are shown synchronously, before any request. The short wait then checks
            // that no block request follows.
            EXPECT_EQ(Message().toStdString(), c.refusal.toStdString());
            QTest::qWait(30);
            EXPECT_EQ(Requests("/BlockadeSeatmapSeats"), blocks);
            continue;
        }
        EXPECT_EQ(Message().toStdString(), "");
        ASSERT_TRUE(QTest::qWaitFor([&] { return updated == before + 1; }, 15000));
        const TFakeRequest sent = Last("/BlockadeSeatmapSeats");
        EXPECT_EQ(sent.Header("seatingblockingMode"), c.mode);
        EXPECT_EQ(sent.Header("showId"), std::to_string(show));
        EXPECT_EQ(sent.Header("capacityGroupId"), std::to_string(groupId));
        // Unlike locking, the block request carries the seats' real rank, 1.
        EXPECT_EQ(sent.Header("rankId"), "1");
        QStringList ids;
        for (quint32 id : c.seats)
            ids << QString::number(id);
        // The seat list is the selected ids joined with commas, listed here in map order.
        EXPECT_EQ(QString::fromStdString(sent.Header("seats")), ids.join(','));
        // The map was loaded again from the back end.
        EXPECT_EQ(Last("/GetSeats").Header("showId"), std::to_string(show));
    }
}

// When the frame is already busy as the block answer arrives, the map reload is refused and
// CapacitiesAreUpdated is not called.
TEST_F(SeatLockingTest, NoCapacityReloadWhenTheMapReloadIsRefused)
{
    GrantCapacities();
    frame->InitSeatMap();
    Lay(Seats({SeatJson(21, 1, "0", 1), SeatJson(22, 2, "0", 1)}));
    Select({21});
    int updated = 0;
    frame->CapacitiesAreUpdated = [&] { ++updated; };
    frame->btnDoChangeCapacityGroupForSelectedSeatsClick();
    EXPECT_EQ(Message().toStdString(), "");
    // Busy is set after the click but before the answer, so only the reload that follows the block
    // is affected.
    frame->fBusy = true;   // a load of the map already runs when the answer comes
    ASSERT_TRUE(QTest::qWaitFor([&] { return Requests("/BlockadeSeatmapSeats") == 1; }, 15000));
    // The wait gives a late callback time to show up before updated is checked.
    QTest::qWait(300);
    EXPECT_EQ(updated, 0);
    // Cleared so the frame is not left busy for teardown.
    frame->fBusy = false;
}

// ---------------------------------------------------------------- against the demo back end

class SeatLockingDemoTest : public SeatLockingTest
{
protected:
    // Runs the frame's own map load and waits up to 15 seconds. It returns false on a timeout and
    // when the callback reports failure.
    bool LoadMap()
    {
        std::optional<bool> done;
        frame->LoadSeatmap([&](bool ok) { done = ok; });
        return QTest::qWaitFor([&] { return done.has_value(); }, 15000) && *done;
    }
    // A linear search of the drawn seats; nullptr when the id is not on the map.
    TSeat* SeatWithId(quint32 id) const
    {
        for (const auto& s : frame->SeatMap()->Seats)
            if (s->id == id)
                return s.get();
        return nullptr;
    }
};

TEST_F(SeatLockingDemoTest, SeatsLockedForTheOrdersTicketsShowInItsLines)
{
    frame->InitSeatMap();
    // The current ticket type decides what OrderAddItem adds; the test later finds two lines for
    // it.
    ASSERT_TRUE(dm->TableTicketTypes->Locate("TicketTypeId", 101));
    std::optional<TServerResult> added;
    ASSERT_TRUE(dm->OrderAddItem(2, QString(), [&](const TServerResult& r, int, bool) { added = r; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return added.has_value(); }, 15000));
    ASSERT_FALSE(added->HasError()) << added->Message.toStdString();
    const int orderId = dm->TableOrderId();
    ASSERT_GT(orderId, 0);
    // The new lines have no seat yet, so the lock button shows.
    frame->DetermineVisibilitySeatLockButton();
    EXPECT_FALSE(frame->btnSeatsLock->isHidden());

    ASSERT_TRUE(LoadMap());
    ASSERT_NE(SeatWithId(305), nullptr);
    ASSERT_EQ(SeatWithId(305)->Status, "0");
    Select({305, 306});
    bool locked = false;
    frame->AfterLockSeats = [&] { locked = true; };
    frame->btnSeatsLockClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return locked; }, 15000));
    for (quint32 id : {305u, 306u}) {
        EXPECT_EQ(SeatWithId(id)->Status, "L");
        EXPECT_EQ(SeatWithId(id)->OrderId, orderId);
    }
    // A seat for each ticket line.
    QStringList seats;
    ASSERT_EQ(dm->TableOrderDetails->RecordCount(), 2);
    for (int r = 0; r < 2; ++r) {
        // The order of the lines is not pinned, so their seat labels are sorted before comparing.
        EXPECT_EQ(dm->TableOrderDetails->Record(r).AsString("RoommapRow"), "3");
        seats << dm->TableOrderDetails->Record(r).AsString("RoommapSeat");
    }
    seats.sort();
    EXPECT_EQ(seats, QStringList({"5", "6"}));
    frame->DetermineVisibilitySeatLockButton();
    EXPECT_TRUE(frame->btnSeatsLock->isHidden());

    // Unlocking frees them and the ticket has no seat again.
    Select({305});
    bool unlocked = false;
    frame->AfterUnlockSeats = [&] { unlocked = true; };
    frame->btnSeatsUnlockClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return unlocked; }, 15000));
    EXPECT_EQ(SeatWithId(305)->Status, "0");
    EXPECT_EQ(SeatWithId(306)->Status, "0");
    ASSERT_EQ(dm->TableOrderDetails->RecordCount(), 2);
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(dm->TableOrderDetails->Record(r).AsString("RoommapRow"), "");
}

TEST_F(SeatLockingDemoTest, BlockingTwoFreeSeatsBlocksThemAfterTheReload)
{
    // The planner login is the one with the right to edit capacities, as the next assert checks.
    const auto user = LoginUser(QStringLiteral("planner"));
    ASSERT_TRUE(user.has_value() && user->first);
    ASSERT_TRUE(dm->AccountCanEditCapacities());
    frame->InitSeatMap();
    ASSERT_FALSE(frame->btnDoChangeCapacityGroupForSelectedSeats->isHidden());
    ASSERT_TRUE(LoadMap());
    ASSERT_EQ(SeatWithId(410)->Status, "0");
    Select({410, 411});
    int updated = 0;
    frame->CapacitiesAreUpdated = [&] { ++updated; };
    // The target is the combo's first group, which InitSeatMap selects. Both seats are free, so
    // the request blocks them, and the statuses come from the reload that follows.
    frame->btnDoChangeCapacityGroupForSelectedSeatsClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return updated == 1; }, 15000));
    EXPECT_EQ(SeatWithId(410)->Status, "B");
    EXPECT_EQ(SeatWithId(411)->Status, "B");
    EXPECT_EQ(SeatWithId(412)->Status, "0");

    // Blocked seats only: unblocked again.
    Select({410, 411});
    // With only blocked seats selected the same button unblocks them.
    frame->btnDoChangeCapacityGroupForSelectedSeatsClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return updated == 2; }, 15000));
    EXPECT_EQ(SeatWithId(410)->Status, "0");
}

} // namespace
