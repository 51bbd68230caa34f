// The day view: show cells, the matrix, the timeline and the day frame around them.
#include "programme/day/uFrameCell.h"
#include "programme/day/uFrameMatrix.h"
#include "programme/day/uFrameSchedule.h"
#include "programme/day/uFrameShowPerDay.h"
#include "programme/day/uRotatedLabel.h"
#include "tests/programme/ProgrammeFixture.h"
#include "tests/support/TimeZoneScope.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>

namespace {

// This is the date the tests revolve around. At builds times on it, and dayOffset moves to other
// dates: At(1, 0, 1) is 01:00 on the date after kDay.
const QDate kDay(2026, 3, 10);

QDateTime At(int h, int m, int dayOffset = 0)
{
    return QDateTime(kDay.addDays(dayOffset), QTime(h, m));
}

} // namespace

// Besides the programme fixture's setup, this fixture fills the time slots, the halls and the
// member switches, and builds show rows in the JSON form the shows table is filled from.
class DayView : public TProgrammeFixture
{
protected:
    // A show of the day with its slot, hall and counts.
    static QJsonObject DayShow(int id, const QDateTime& start, int minutes, int slot, int hall, int free = 10, int sold = 0,
                        int reserved = 0, int scanned = 0)
    {
        // Show sets the id, the title "Show <id>", the start and the free seats. The lines below
        // add the end time, slot, hall and the sold, reserved and scanned counts that the day view
        // reads.
        QJsonObject o = Show(id, QStringLiteral("Show %1").arg(id), start, free);
        // The end time is derived from the length: a 20:00 start with 135 minutes gives 22:15,
        // which the cell prints as "20:00 - 22:15".
        o["dateTimeEnd"] = start.addSecs(minutes * 60).toString("yyyy-MM-ddTHH:mm:ss");
        o["timeSlotId"] = slot;
        o["locationId"] = hall;
        o["sold"] = sold;
        o["reserved"] = reserved;
        o["scanCount"] = scanned;
        return o;
    }

    // The same in a hall the preload does not hold.
    static QJsonObject BuitenShow(int id, const QDateTime& start, int minutes, int slot, int hall)
    {
        QJsonObject o = DayShow(id, start, minutes, slot, hall);
        // For a hall id missing from the location table, the hall label comes from this field, as
        // the Buitenpodium rows in the matrix and timeline tests show.
        o["location"] = "Buitenpodium";
        return o;
    }

    void SetUp() override
    {
        TProgrammeFixture::SetUp();
        // Sort order differs from id order on purpose.
        Fill(main->TableTimeSlots, R"([{"Id":1,"Name":"Avond","SortOrder":3},{"Id":2,"Name":"Middag","SortOrder":2},
                                       {"Id":3,"Name":"Ochtend","SortOrder":1},{"Id":4,"Name":"Nacht","SortOrder":4}])");
        // The halls sort as Kleine Zaal (11), Grote Zaal (10), Foyer (12). Hall rows and labels
        // follow this order, not the ids.
        Fill(main->TableLocation, R"([{"id":10,"Name":"Grote Zaal","SortOrder":2},{"id":11,"Name":"Kleine Zaal","SortOrder":1},
                                      {"id":12,"Name":"Foyer","SortOrder":3}])");
        // The member starts without seat maps, so the roommap icon stays hidden until a test
        // refills this table with HasRoommap true.
        Fill(main->TableMember, R"([{"HasRoommap":false}])");
    }

    void LoadDay(TdmShows* module, const QList<QJsonObject>& rows)
    {
        Fill(module->TableShows, ShowsJson(rows), "shows");
    }

    static QStringList Texts(const QList<QLabel*>& labels)
    {
        QStringList out;
        for (QLabel* l : labels)
            out << l->text();
        return out;
    }
};

// ---- the cell

TEST_F(DayView, CellStyleFollowsClockSaleAndOrderOfRules)
{
    struct Case
    {
        const char* name;
        QDateTime now;
        QDateTime start;
        QDateTime end;
        int free;
        int reserved;
        const char* style;
    };
    // The rows show the order of the rules. An ended show is Past even when sold out. Sold out
    // outranks the before-start style. A later play day is Future. Negative free or reserved
    // counts are not sold out, so the clock decides.
    const Case cases[] = {
        {"before start", At(19, 0), At(20, 0), At(22, 0), 10, 0, "OKspeedbuttonstyle"},
        {"running", At(20, 30), At(20, 0), At(22, 0), 10, 0, "BusySpeedbuttonstyle"},
        {"ended", At(22, 1), At(20, 0), At(22, 0), 10, 0, "PastSpeedbuttonstyle"},
        {"tomorrow", At(19, 0), At(20, 0, 1), At(22, 0, 1), 10, 0, "FutureSpeedbuttonstyle"},
        {"sold out tomorrow, reservations", At(19, 0), At(20, 0, 1), At(22, 0, 1), 0, 2,
         "SoldOutWithReservationsSpeedbuttonstyle"},
        {"sold out, no reservations", At(19, 0), At(20, 0), At(22, 0), 0, 0, "SoldOutNoReservationsSpeedbuttonstyle"},
        {"sold out but ended", At(22, 1), At(20, 0), At(22, 0), 0, 2, "PastSpeedbuttonstyle"},
        {"-2 free, -1 reserved keeps time", At(19, 0), At(20, 0), At(22, 0), -2, -1, "OKspeedbuttonstyle"},
        {"-2 free, -1 reserved running", At(20, 30), At(20, 0), At(22, 0), -2, -1, "BusySpeedbuttonstyle"},
        // By play day, not by calendar date: tonight's 00:30 is tonight's, this evening's at 01:00 is tomorrow's.
        {"tonight's 00:30 at 23:00", At(23, 0), At(0, 30, 1), At(2, 0, 1), 10, 0, "OKspeedbuttonstyle"},
        {"this evening's show at 01:00", At(1, 0, 1), At(20, 0, 1), At(22, 0, 1), 10, 0, "FutureSpeedbuttonstyle"},
        {"a night show of the next play day", At(23, 0), At(3, 0, 1), At(5, 0, 1), 10, 0, "FutureSpeedbuttonstyle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The override lasts one iteration, so each case's SetColors sees only its own now.
        const TClockOverride clock(c.now);
        TfrmCell cell;
        cell.ShowId = 5;
        cell.StartTime = c.start;
        cell.EndTime = c.end;
        cell.Capacity = c.free;
        cell.Reserved = c.reserved;
        cell.SetColors();
        EXPECT_EQ(cell.StyleName(), QString::fromLatin1(c.style));
        // Style has to know every name SetColors can give.
        ASSERT_NE(TfrmCell::Style(cell.StyleName()), nullptr);
    }
}

TEST_F(DayView, CellTextsLengthsCountsAndIcons)
{
    // The arguments after the hall are free 100, sold 20, reserved 5 and scanned 3. The capacity
    // line prints these as V, K, R and S.
    QJsonObject a = DayShow(1, At(20, 0), 135, 1, 10, 100, 20, 5, 3);
    // A pre-show of 10 and an after-show of 5, with no pause, become "V:10 N:5".
    a["lengthPreShow"] = 10;
    a["lengthPause"] = 0;
    a["lengthAfterShow"] = 5;
    a["roommapId"] = 7;
    a["memo"] = "Let op";
    QJsonObject b = DayShow(2, At(21, 0), 60, 1, 10);
    b["lengthPreShow"] = 0;
    b["lengthPause"] = 0;
    b["lengthAfterShow"] = 0;
    b["roommapId"] = 7;
    b["hasMemoFile"] = true;
    // The table's cursor starts on a, so the first cell binds to show 1 and the second, after
    // Next, to show 2.
    LoadDay(shows.get(), {a, b});

    TfrmCell cell;
    cell.dmShowsPerDay = shows.get();
    // The note icon shows because Memo is set on the cell. The second cell, with no Memo, hides
    // it.
    cell.Memo = "Let op";
    cell.Bind();
    EXPECT_EQ(cell.lblTitle->text(), "Show 1");
    EXPECT_EQ(cell.lblTime->text(), "20:00 - 22:15");
    EXPECT_EQ(cell.lblVpn->text(), "V:10 N:5");
    EXPECT_FALSE(cell.lblVpn->isHidden());
    EXPECT_EQ(cell.lblCapacity->text(), "V:100 K:20 R:5 S:3");
    EXPECT_EQ(cell.lblCapacity->toolTip(), "Vrij:100 Verkocht:20 Gereserveerd:5 Gescand:3");
    EXPECT_TRUE(cell._btnRoommap->isHidden()) << "a venue without seat maps never shows the icon";
    EXPECT_FALSE(cell._btnNote->isHidden());
    EXPECT_TRUE(cell._btnNoteFile->isHidden());

    // This is refilled before the second cell binds, so only that cell shows the roommap icon.
    Fill(main->TableMember, R"([{"HasRoommap":true}])");
    shows->TableShows->Next();
    TfrmCell second;
    second.dmShowsPerDay = shows.get();
    second.Bind();
    // With all three lengths 0 the V/N line is hidden.
    EXPECT_TRUE(second.lblVpn->isHidden());
    EXPECT_FALSE(second._btnRoommap->isHidden());
    EXPECT_FALSE(second._btnNoteFile->isHidden());
    EXPECT_TRUE(second._btnNote->isHidden());
}

TEST_F(DayView, CellClickMakesTheShowCurrentAndAsksForItsStatus)
{
    const TClockOverride clock(At(12, 0));
    LoadDay(shows.get(), {DayShow(4, At(20, 0), 120, 1, 10)});
    int status = 0, clicks = 0, memos = 0, maps = 0;
    QString memo;
    // A counter per message kind tells what the icons send apart from what the cell body sends.
    const int s1 = TMsg::Subscribe<TShowStatusMessage>([&](TShowStatusMessage) { ++status; });
    const int s2 = TMsg::Subscribe<TShowMemoMessage>([&](TShowMemoMessage m) {
        ++memos;
        memo = m.Memo;
    });
    const int s3 = TMsg::Subscribe<TShowRoommapMessage>([&](TShowRoommapMessage) { ++maps; });

    TfrmCell cell;
    cell.resize(141, 92);
    cell.dmShowsPerDay = shows.get();
    cell.ShowId = 4;
    cell.Location = "Grote Zaal";
    cell.StartTime = At(20, 0);
    cell.EndTime = At(22, 0);
    cell.Memo = "Rolstoel";
    cell.Capacity = 10;
    cell.OnCellClick = [&](TfrmCell*) { ++clicks; };
    cell.Bind();

    cell._btnNote->click();
    EXPECT_EQ(memos, 1);
    EXPECT_EQ(memo, "Rolstoel");
    cell._btnRoommap->click();
    EXPECT_EQ(maps, 1);
    EXPECT_EQ(clicks, 0) << "icons do not call OnCellClick";
    EXPECT_EQ(status, 0) << "icons do not ask for the status";
    // An icon still presses the cell and makes its show current, though it sends neither the click
    // nor the status request.
    EXPECT_TRUE(cell.IsPressed());
    EXPECT_EQ(uCommon::CurrentShowId, 4);

    // Cleared so that the body click below has to set the current show again.
    uCommon::CurrentShowId = 0;
    // The body click calls OnCellClick once, asks for the show status, and publishes the show's
    // id, title, hall and start as the current show.
    cell.btnCellTemplate->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(uCommon::CurrentShowId, 4);
    EXPECT_EQ(uCommon::CurrentShowTitle, "Show 4");
    EXPECT_EQ(uCommon::CurrentShowLocation, "Grote Zaal");
    EXPECT_EQ(uCommon::CurrentShowStart, At(20, 0));
    // The handlers capture locals by reference, so they are removed before those locals go out of
    // scope.
    TMsg::UnSubscribe<TShowStatusMessage>(s1);
    TMsg::UnSubscribe<TShowMemoMessage>(s2);
    TMsg::UnSubscribe<TShowRoommapMessage>(s3);
}

TEST_F(DayView, TextsTurnWhiteWhileHeldAndBackWhenTheMouseLeavesFirst)
{
    const TClockOverride clock(At(22, 30));   // past: black text
    LoadDay(shows.get(), {DayShow(4, At(20, 0), 120, 1, 10)});
    TfrmCell cell;
    cell.resize(141, 92);
    cell.dmShowsPerDay = shows.get();
    cell.ShowId = 4;
    cell.StartTime = At(20, 0);
    cell.EndTime = At(22, 0);
    cell.Capacity = 10;
    cell.Bind();
    cell.show();
    EXPECT_EQ(cell.CurrentTextColor(), QColor(Qt::black));
    // Emitting pressed without a release acts as a mouse held down on the cell.
    emit cell.btnCellTemplate->pressed();
    EXPECT_EQ(cell.CurrentTextColor(), QColor(Qt::white));
    QEvent leave(QEvent::Leave);
    // When the mouse leaves while still held, every text goes back to the style's colour, the
    // title and the capacity line included.
    QCoreApplication::sendEvent(cell.btnCellTemplate, &leave);
    EXPECT_EQ(cell.CurrentTextColor(), QColor(Qt::black));
    EXPECT_EQ(cell.lblTitle->Color(), QColor(Qt::black));
    EXPECT_EQ(cell.lblCapacity->Color(), QColor(Qt::black));
}

TEST_F(DayView, OnlyOneCellIsPressedAtATime)
{
    // Pressing b releases a: only one cell among all instances is pressed at a time.
    TfrmCell a, b;
    a.SetPressed(true);
    b.SetPressed(true);
    EXPECT_FALSE(a.IsPressed());
    EXPECT_TRUE(b.IsPressed());
}

// ---- the matrix

TEST_F(DayView, MatrixHasOnlySlotsAndHallsWithShowsInSortOrder)
{
    // With CurrentShowId 3, the matrix opens with show 3's cell pressed and remembered as the last
    // click.
    const TClockOverride clock(At(12, 0));
    uCommon::CurrentShowId = 3;
    // Shows 1 and 2 share slot 3 in halls 12 and 11. Show 3 is in slot 1, hall 10. Show 4 has the
    // unknown slot 99, and show 5 the unknown hall 77.
    LoadDay(shows.get(), {DayShow(1, At(10, 0), 60, 3, 12, 100, 20, 5, 3), DayShow(2, At(10, 30), 60, 3, 11, 50, 10),
                          DayShow(3, At(20, 0), 60, 1, 10), DayShow(4, At(21, 0), 60, 99, 10),
                          BuitenShow(5, At(22, 0), 60, 1, 77)});
    TframeMatrix matrix(shows.get());
    matrix.resize(2000, 2000);
    matrix.show();
    matrix.Bind();

    // Slot 99 and hall 77 are not in the preload (a programme edited after login): each gets a line of
    // its own after the known ones, the slot named by its show's start, the hall as the show names it.
    EXPECT_EQ(Texts(matrix.HeaderItems()), QStringList({"Ochtend", "Avond", "21:00"}));
    // Ochtend sums shows 1 and 2: free 100 + 50 = 150, sold 20 + 10 = 30, reserved 5, scanned 3.
    // Avond holds shows 3 and 5 with free 10 each, making 20. The 21:00 column has show 4 only.
    EXPECT_EQ(Texts(matrix.FooterItems()), QStringList({"V:150 K:30 R:5 S:3", "V:20 K:0 R:0 S:0", "V:10 K:0 R:0 S:0"}));
    QStringList halls;
    for (const auto& l : matrix.LocationLabels())
        halls << l->Text();
    // All three known halls have a show here, so all keep their rows in sort order, and the
    // unknown hall follows them.
    EXPECT_EQ(halls, QStringList({"Kleine Zaal", "Grote Zaal", "Foyer", "Buitenpodium"}));

    // id -> expected (column, row): no two shows share a place.
    const QMap<int, QPoint> places{{1, {0, 2}}, {2, {0, 0}}, {3, {1, 1}}, {4, {2, 1}}, {5, {1, 3}}};
    ASSERT_EQ(matrix.Cells().size(), 5u);
    for (const auto& cell : matrix.Cells()) {
        SCOPED_TRACE(cell->ShowId);
        const QPoint p = places.value(cell->ShowId);
        // Each tile is 141 by 92 pixels, so column c and row r place it at (c·141, r·92). Show 1,
        // in Ochtend and the Foyer, lands at (0, 184).
        EXPECT_EQ(cell->geometry(), QRect(p.x() * 141, p.y() * 92, 141, 92));
        EXPECT_EQ(cell->IsPressed(), cell->ShowId == 3);
    }
    ASSERT_NE(matrix.LastCellClicked(), nullptr);
    EXPECT_EQ(matrix.LastCellClicked()->ShowId, 3);
    // At 2000 by 2000 every column and row fits.
    EXPECT_TRUE(matrix.ScrollBarBottom->isHidden()) << "a matrix that fits has no scroll bars";
    EXPECT_TRUE(matrix.ScrollBarRight->isHidden());
}

// A matrix wider than its view shows whole columns only, at every place the bar or the wheel can
// take it: no tile, time slot or total stands half in view at the view's edge.
TEST_F(DayView, NarrowMatrixShowsWholeColumnsWhereverItIsScrolled)
{
    const TClockOverride clock(At(8, 0));
    QList<QJsonObject> rows;
    int id = 1;
    // Four shows in four slots of one hall make four columns. The scroll bar assertion below shows
    // that none of the tried widths holds them all.
    for (int slot = 1; slot <= 4; ++slot)
        rows << DayShow(id++, At(8 + slot, 0), 60, slot, 10);
    LoadDay(shows.get(), rows);
    TframeMatrix matrix(shows.get());
    matrix.show();
    // For each width the view must come out a whole multiple of ColumnWidth, and ColumnWidth never
    // drops below SHOW_COLUMN_WIDTH.
    for (const int width : {412, 333, 500}) {
        SCOPED_TRACE(width);
        matrix.resize(width, 400);
        // Bind runs again after each resize, so the columns are laid out for the new width.
        matrix.Bind();
        QCoreApplication::processEvents();
        ASSERT_FALSE(matrix.ScrollBarBottom->isHidden());
        const int view = matrix.ScrollBoxMatrix->viewport()->width();
        EXPECT_EQ(view % matrix.ColumnWidth(), 0) << "the view holds whole columns";
        EXPECT_GE(matrix.ColumnWidth(), int(TframeMatrix::SHOW_COLUMN_WIDTH));
        QScrollBar* wheel = matrix.ScrollBoxMatrix->horizontalScrollBar();
        // Steps of 37 land between column edges. Whichever bar is moved, the matrix's own position
        // must end on a multiple of ColumnWidth.
        for (int value = 0; value <= matrix.ScrollBarBottom->maximum(); value += 37) {
            for (QScrollBar* bar : {matrix.ScrollBarBottom, wheel}) {
                bar->setValue(value);
                const int at = wheel->value();
                EXPECT_EQ(at % matrix.ColumnWidth(), 0) << value;
                EXPECT_EQ(matrix.HorzScrollBox1->horizontalScrollBar()->value(), at) << "the totals follow";
                EXPECT_EQ(matrix.ScrollBoxTimeSlots->horizontalScrollBar()->value(), at) << "the time slots follow";
                for (QLabel* total : matrix.FooterItems()) {
                    // The check moves the total's label into viewport coordinates by subtracting
                    // the scroll offset. It passes when the label is wholly outside the viewport
                    // or wholly inside it.
                    const QRect shown = QRect(total->pos() - QPoint(at, 0), total->size());
                    const QRect inView = shown.intersected(matrix.HorzScrollBox1->viewport()->rect());
                    EXPECT_TRUE(inView.isEmpty() || inView == shown) << total->text().toStdString() << " at " << at;
                }
            }
        }
        matrix.ScrollBarBottom->setValue(matrix.ScrollBarBottom->maximum());
        ASSERT_EQ(matrix.FooterItems().size(), 4);
        // At the maximum, the view's right edge meets the end of the fourth column.
        EXPECT_EQ(matrix.ScrollBarBottom->value() + view, 4 * matrix.ColumnWidth()) << "the last column reachable whole";
    }
}

TEST_F(DayView, MatrixRefreshKeepsTheScrollPositionOfTheLastClick)
{
    const TClockOverride clock(At(8, 0));
    QList<QJsonObject> rows;
    int id = 1;
    // Three halls by four slots make twelve shows, too many for 200 by 150, so both bars show.
    for (int hall : {10, 11, 12})
        for (int slot : {1, 2, 3, 4})
            rows << DayShow(id++, At(8 + slot, 0), 60, slot, hall);
    LoadDay(shows.get(), rows);
    TframeMatrix matrix(shows.get());
    matrix.resize(200, 150);
    matrix.show();
    matrix.Bind();
    QCoreApplication::processEvents();
    EXPECT_FALSE(matrix.ScrollBarBottom->isHidden());
    EXPECT_FALSE(matrix.ScrollBarRight->isHidden());

    const int column = matrix.ColumnWidth();   // the bar rests on a column's edge
    matrix.ScrollBarBottom->setValue(column);
    matrix.ScrollBarRight->setValue(60);
    EXPECT_EQ(matrix.ScrollBoxMatrix->horizontalScrollBar()->value(), column);
    EXPECT_EQ(matrix.HorzScrollBox1->horizontalScrollBar()->value(), column) << "the footer follows";
    EXPECT_EQ(matrix.ScrollBoxTimeSlots->horizontalScrollBar()->value(), column) << "the header follows";
    EXPECT_EQ(matrix.VertScrollBox1->verticalScrollBar()->value(), 60) << "the hall column follows";

    // A cell away from the origin is made current. The bars then go back to 0, so only the
    // remembered click can bring them back.
    TfrmCell* chosen = matrix.Cells()[5].get();
    const int chosenId = chosen->ShowId;
    emit chosen->btnCellTemplate->pressed();
    chosen->btnCellTemplate->click();
    EXPECT_EQ(uCommon::CurrentShowId, chosenId);
    matrix.ScrollBarBottom->setValue(0);
    matrix.ScrollBarRight->setValue(0);

    // Rebinding while the current show is in this day restores the position the matrix had when
    // that cell was clicked.
    matrix.Bind();
    // Still the second column, at the width the columns have now.
    EXPECT_EQ(matrix.ScrollBoxMatrix->horizontalScrollBar()->value(), matrix.ColumnWidth());
    EXPECT_EQ(matrix.ScrollBoxMatrix->verticalScrollBar()->value(), 60);
    EXPECT_EQ(matrix.ScrollBarBottom->value(), matrix.ColumnWidth());

    // With a current show outside the day, the bind starts at the origin.
    uCommon::CurrentShowId = 999;   // not in this day
    matrix.Bind();
    EXPECT_EQ(matrix.ScrollBoxMatrix->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(matrix.ScrollBoxMatrix->verticalScrollBar()->value(), 0);
}

TEST_F(DayView, MatrixRebindFromInsideACellClickDoesNotFreeTheClickedCell)
{
    const TClockOverride clock(At(8, 0));
    LoadDay(shows.get(), {DayShow(1, At(10, 0), 60, 1, 10), DayShow(2, At(11, 0), 60, 2, 10)});
    TframeMatrix matrix(shows.get());
    matrix.resize(800, 600);
    matrix.show();
    matrix.Bind();
    // The matrix rebinds from inside the cell's own click handling, while that click is still
    // running.
    const int id = TMsg::Subscribe<TShowStatusMessage>([&](TShowStatusMessage) { matrix.Bind(); });
    matrix.Cells()[0]->btnCellTemplate->click();
    TMsg::UnSubscribe<TShowStatusMessage>(id);
    // Deletions queued with deleteLater run here, so the checks below see any cell the nested
    // rebind let go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(matrix.Cells().size(), 2u);
    EXPECT_TRUE(matrix.Cells()[0]->IsPressed());
}

// ---- the timeline

TEST_F(DayView, TimelineOriginFromTheEarliestStart)
{
    struct Case
    {
        QTime first;
        QTime origin;
    };
    // Each pair is an earliest start and its expected origin. Every origin lies on a quarter hour
    // before its start, and a start at 00:05 gives 23:45 on the previous date.
    const Case cases[] = {{{20, 0}, {19, 45}},  {{20, 10}, {19, 45}}, {{20, 20}, {20, 0}},
                          {{20, 25}, {20, 15}}, {{20, 40}, {20, 30}}, {{20, 59}, {20, 45}},
                          {{0, 5}, {23, 45}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.toString().toStdString());
        const QDateTime origin = TframeSchedule::OriginFor(QDateTime(kDay, c.first));
        EXPECT_EQ(origin.time(), c.origin);
    }
    EXPECT_EQ(TframeSchedule::OriginFor(QDateTime(kDay, QTime(0, 5))).date(), kDay.addDays(-1));
}

TEST_F(DayView, TimelinePlacesCellsByMinutesAndZoom)
{
    const TClockOverride clock(At(12, 0));
    LoadDay(shows.get(), {DayShow(1, At(20, 0), 120, 1, 11), DayShow(2, At(21, 0), 60, 1, 10),
                          BuitenShow(3, At(21, 0), 60, 1, 77)});
    TframeSchedule schedule(shows.get());
    schedule.resize(800, 600);
    // Init reads the zoom from the settings before Bind. It is 30 minutes per tick here.
    schedule.Init();
    EXPECT_EQ(schedule.MinPerTickSize(), 30);
    schedule.Bind();
    EXPECT_EQ(schedule.MinDateTimeStart(), At(19, 45));
    ASSERT_EQ(schedule.Cells().size(), 3u);
    // Each 30-minute tick is 50 pixels. Show 1 starts 15 minutes after the 19:45 origin (x 25) and
    // runs 120 minutes (width 200). It is in the first row because Kleine Zaal sorts first.
    EXPECT_EQ(schedule.Cells()[0]->geometry(), QRect(25, 80 - 65, 200, 92));   // first row: Kleine Zaal
    // Show 2 starts 75 minutes after the origin (x 125) and runs 60 minutes (width 100). It sits
    // one 92-pixel row lower, in Grote Zaal.
    EXPECT_EQ(schedule.Cells()[1]->geometry(), QRect(125, 80 + 92 - 65, 100, 92));
    EXPECT_EQ(schedule.Cells()[2]->geometry().top(), 80 + 2 * 92 - 65) << "a hall missing from the preload: a row of its own";
    QStringList halls;
    for (const auto& l : schedule.LocationLabels())
        halls << l->Text();
    EXPECT_EQ(halls, QStringList({"Kleine Zaal", "Grote Zaal", "Buitenpodium"}));

    struct Zoom
    {
        int minutes;
        int width;
    };
    // A tick stays 50 pixels, so a 120-minute show spans 8 ticks at 15 (400), 2 at 60 (100) and 4
    // at 30 (200). Each change is also written to the settings table.
    for (const Zoom z : {Zoom{15, 400}, Zoom{60, 100}, Zoom{30, 200}}) {
        schedule.TrackBar1->setValue(z.minutes);
        EXPECT_EQ(schedule.Cells()[0]->width(), z.width) << z.minutes;
        EXPECT_EQ(helper->TableSettings.FieldByName("MinPerTickSize").AsInteger(), z.minutes);
    }

    // 45 is saved, then read back by a new helper and a new schedule, which use it for both the
    // zoom and the slider.
    schedule.TrackBar1->setValue(45);
    TdmHelper reread;
    reread.LoadSettings();
    EXPECT_EQ(reread.TableSettings.FieldByName("MinPerTickSize").AsInteger(), 45) << "the zoom survives restarts";
    TframeSchedule other(shows.get());
    other.Init();
    EXPECT_EQ(other.MinPerTickSize(), 45);
    EXPECT_EQ(other.TrackBar1->value(), 45);
}

TEST_F(DayView, TimelineSkipsARenderingAskedForDuringOne)
{
    LoadDay(shows.get(), {DayShow(1, At(20, 0), 120, 1, 10)});
    TframeSchedule schedule(shows.get());
    int nested = 0;
    // During a render the callback asks for another render through Bind. That nested request is
    // dropped, so there is one render and one set of cells.
    schedule.OnRendering = [&] {
        if (nested++ == 0)
            schedule.Bind();
    };
    schedule.Bind();
    EXPECT_EQ(schedule.RenderCount(), 1);
    EXPECT_EQ(schedule.Cells().size(), 1u);
    schedule.OnRendering = {};
    // Without the callback a second Bind renders as usual, so only requests made during a render
    // are skipped.
    schedule.Bind();
    EXPECT_EQ(schedule.RenderCount(), 2);
}

// ---- the day frame

// A back end with an evening show on every day around kDay and a night show at 01:00 after kDay's
// evening, which belongs to the play day before kDay. It answers the shows starting in the window asked.
TEST_F(DayView, TheBoxNamesThePlayDayWhoseShowsAreListedAtEveryHour)
{
    StartBackend();
    QList<QJsonObject> all;
    for (int d = -3; d <= 3; ++d)
        all << DayShow(50 + d, At(20, 15, d), 150, 1, 10);
    all << DayShow(7, At(1, 0), 90, 4, 11);   // the night of kDay - 1 into kDay
    // The fake back end reads the window from the FromDateTime and ToDateTime headers and answers
    // with the shows starting in [from, to).
    backend.On("GET", "/shows", [all](const TFakeRequest& r) {
        auto when = [&r](const char* name) {
            QString t = QString::fromStdString(r.Header(name));
            t.chop(1);   // local time written with a "Z"
            return QDateTime::fromString(t, Qt::ISODateWithMs);
        };
        const QDateTime from = when("FromDateTime"), to = when("ToDateTime");
        QList<QJsonObject> rows;
        for (const QJsonObject& o : all) {
            const QDateTime start = QDateTime::fromString(o["dateTimeStart"].toString(), Qt::ISODate);
            if (start >= from && start < to)
                rows << o;
        }
        // An empty window is answered with one row of id 0, which the listing below drops by
        // keeping only ids above 0.
        return TFakeAnswer::Json((rows.isEmpty() ? QByteArray(R"({"shows":[{"id":0}]})") : ShowsJson(rows)).toStdString());
    });

    enum Action { Today, Next, Previous, NextTwice, Choose };
    struct Case { const char* name; QDateTime now; Action action; int chosen; int boxDay; QList<int> ids; };
    // Each case sets the clock and takes one action. It names the play day expected in the box, as
    // an offset from kDay, and the ids listed. Before 03:00 "today" is the previous play day,
    // which holds show 49 and the 01:00 show 7.
    const Case cases[] = {
        {"today at 00:30", At(0, 30), Today, 0, -1, {49, 7}},
        {"today at 10:00", At(10, 0), Today, 0, 0, {50}},
        {"today at 02:59", At(2, 59), Today, 0, -1, {49, 7}},
        {"next day at 00:30", At(0, 30), Next, 0, 0, {50}},
        {"next day twice at 00:30", At(0, 30), NextTwice, 0, 1, {51}},
        {"previous day at 00:30", At(0, 30), Previous, 0, -2, {48}},
        {"next day at 10:00", At(10, 0), Next, 0, 1, {51}},
        {"previous day at 10:00", At(10, 0), Previous, 0, -1, {49, 7}},
        {"a chosen Friday at 00:30", At(0, 30), Choose, 3, 3, {53}},
        {"today's date chosen at 00:30", At(0, 30), Choose, 0, 0, {50}},
        {"a chosen date at 10:00", At(10, 0), Choose, -2, -2, {48}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TClockOverride clock(c.now);
        TframeOneDay day(nullptr, nullptr, true, false);
        const int before = loadedCount;
        switch (c.action) {
        case Today: day.bntToday->click(); break;
        case Next: day.bntNextDay->click(); break;
        case Previous: day.bntPrevDay->click(); break;
        case NextTwice:
            day.bntNextDay->click();
            ASSERT_TRUE(WaitLoaded(before));
            day.bntNextDay->click();
            ASSERT_TRUE(WaitLoaded(before + 1));
            break;
        case Choose: {
            // As the picker does: the calendar's click sets the box and closes the picker.
            QCalendarWidget* calendar = day.cmbToday->calendarWidget();
            calendar->setSelectedDate(kDay.addDays(c.chosen));
            emit calendar->clicked(kDay.addDays(c.chosen));
            break;
        }
        }
        ASSERT_TRUE(WaitLoaded(c.action == NextTwice ? before + 1 : before));
        const QDate named = kDay.addDays(c.boxDay);
        EXPECT_EQ(day.ChosenDateTime().date(), named);
        EXPECT_EQ(day.cmbToday->text(), QLocale(QLocale::Dutch).toString(named, "ddd dd-MM-yy"));
        // The request covers the play day from 03:00 on its date to 03:00 on the next, so a 01:00
        // show belongs to the play day before.
        EXPECT_EQ(day.LastFilter().StartDateTime, QDateTime(named, QTime(3, 0)));
        EXPECT_EQ(day.LastFilter().EndDateTime, QDateTime(named.addDays(1), QTime(3, 0)));
        // Moving by day keeps the clock's time of day. A date chosen in the calendar is left out
        // of this check.
        if (c.action != Choose)
            EXPECT_EQ(day.ChosenDateTime().time(), c.now.time()) << "the time of day is kept";
        QList<int> listed;
        MemTable* t = day.dmShowsPerDay->TableShows;
        for (int r = 0; r < t->RecordCount(); ++r)
            if (const int id = t->ValueAt(r, t->FieldIndex("Id")).toInt(); id > 0)
                listed << id;
        // Sorted descending to match the expected lists, such as {49, 7}.
        std::sort(listed.begin(), listed.end(), std::greater<>());
        EXPECT_EQ(listed, c.ids);
    }
}

TEST_F(DayView, EmptyDayShowsNothingFoundAndHidesViewsAndZoomBar)
{
    TframeOneDay day(nullptr, nullptr, true, true);
    day.resize(900, 600);
    day.show();
    LoadDay(day.dmShowsPerDay, {DayShow(1, At(20, 0), 60, 1, 10)});
    day.Bind(TOneDayType::odtSchedule);
    EXPECT_TRUE(day.lblNothingFound->isHidden());
    EXPECT_TRUE(day.ZoomBar()->isVisible());

    // After the table is emptied and bound again, the message shows and both views and the zoom
    // bar are hidden.
    day.dmShowsPerDay->TableShows->EmptyDataSet();
    day.Bind(TOneDayType::odtSchedule);
    EXPECT_FALSE(day.lblNothingFound->isHidden());
    EXPECT_EQ(day.lblNothingFound->text(), "Niets gevonden.");
    EXPECT_TRUE(day.FrameMatrix()->isHidden());
    EXPECT_TRUE(day.FrameSchedule()->isHidden());
    EXPECT_FALSE(day.ZoomBar()->isVisible());
}

TEST_F(DayView, SwitchingViewsHidesAndShowsTheZoomBar)
{
    const TClockOverride clock(At(12, 0));
    TframeOneDay day(nullptr, nullptr, true, true);
    day.resize(900, 600);
    day.show();
    LoadDay(day.dmShowsPerDay, {DayShow(1, At(20, 0), 60, 1, 10)});
    day.Bind(TOneDayType::odtSchedule);
    EXPECT_TRUE(day.ZoomBar()->isVisible());
    // The zoom bar sits in the day selection toolbar and shows only with the schedule view.
    EXPECT_EQ(day.ZoomBar()->parentWidget(), day.TQToolbarDaySelection);
    EXPECT_TRUE(day.FrameSchedule()->isVisible());
    day.Bind(TOneDayType::odtMatrix);
    EXPECT_FALSE(day.ZoomBar()->isVisible());
    EXPECT_TRUE(day.FrameMatrix()->isVisible());
    EXPECT_TRUE(day.FrameSchedule()->isHidden());
    day.Bind(TOneDayType::odtSchedule);
    EXPECT_TRUE(day.ZoomBar()->isVisible());
    EXPECT_EQ(day.CurrentOneDayType(), TOneDayType::odtSchedule);
}

// However narrow the day view, the zoom bar lies over none of the toolbar's keys and stays inside it:
// beside the date edit where the row holds it, on a row of its own below where it does not.
TEST_F(DayView, ZoomBarLiesOverNoKeyAtAnyWidth)
{
    TframeOneDay day(nullptr, nullptr, true, true);
    day.resize(900, 600);
    day.show();
    LoadDay(day.dmShowsPerDay, {DayShow(1, At(20, 0), 60, 1, 10)});
    day.Bind(TOneDayType::odtSchedule);
    struct Case { int width; bool beside; };
    // At 412 and 380 pixels the bar drops to a row below the date edit; at 900 and 1200 it sits
    // beside it. The order checks both growing and shrinking.
    for (const Case c : {Case{412, false}, Case{900, true}, Case{380, false}, Case{1200, true}}) {
        SCOPED_TRACE(c.width);
        day.resize(c.width, 600);
        QCoreApplication::processEvents();
        const QRect bar = day.ZoomBar()->geometry();
        EXPECT_TRUE(day.ZoomBar()->isVisible());
        for (QWidget* key : {static_cast<QWidget*>(day.btnRefresh), static_cast<QWidget*>(day.cmbToday),
                             static_cast<QWidget*>(day.bntToday), static_cast<QWidget*>(day.bntNextDay)}) {
            EXPECT_FALSE(bar.intersects(key->geometry())) << key->objectName().toStdString();
            EXPECT_TRUE(day.TQToolbarDaySelection->rect().contains(key->geometry())) << key->objectName().toStdString();
        }
        EXPECT_TRUE(day.TQToolbarDaySelection->rect().contains(bar))
            << bar.x() << "," << bar.y() << " " << bar.width() << "x" << bar.height() << " in " << day.TQToolbarDaySelection->width()
            << "x" << day.TQToolbarDaySelection->height();
        // "Beside" means the bar's top is above the date edit's bottom edge.
        EXPECT_EQ(bar.top() < day.cmbToday->geometry().bottom(), c.beside);
    }
}

TEST_F(DayView, VenueSwitchesDecideWhichViewsExist)
{
    // These switches turn the matrix off and the schedule on, so only the schedule frame is
    // created.
    Fill(main->TableMember, R"([{"HasMatrixInSaleScreen":false,"HasScheduleView":true}])");
    TframeOneDay day;
    EXPECT_EQ(day.FrameMatrix(), nullptr);
    ASSERT_NE(day.FrameSchedule(), nullptr);
    LoadDay(day.dmShowsPerDay, {DayShow(1, At(20, 0), 60, 1, 10)});
    day.Bind(TOneDayType::odtMatrix);   // leaves the area empty
    EXPECT_TRUE(day.FrameSchedule()->isHidden());
    EXPECT_NE(day.dmShowsPerDay, dmShows) << "the day view has its own shows";
}

TEST_F(DayView, ADayViewMadeBeforeTheProgrammeListDoesNotTakeItsShows)
{
    // Dropping the fixture's shows module clears dmShows, as the assert checks.
    shows.reset();
    ASSERT_EQ(dmShows, nullptr);
    TframeOneDay day(nullptr, nullptr, true, false);
    EXPECT_EQ(dmShows, nullptr);
    // dmShows takes the programme list's module when one is made, not a day view's own module made
    // earlier.
    TdmShows list;
    EXPECT_EQ(dmShows, &list);
}

// The two nights a year the clock changes (Europe/Amsterdam): the play day still runs from 03:00 to
// 03:00 of the wall clock, so a day view opened in the night names the play day still running.
TEST_F(DayView, ThePlayDayHoldsOnTheNightsTheClockChanges)
{
    // Sets the time zone for this test only, so the local times below fall on real clock changes.
    const TTimeZoneScope zone("Europe/Amsterdam");
    struct Case { const char* name; QDateTime now; QDate playDay; };
    const Case cases[] = {
        // Sunday 29 March 2026 has no 02:00 to 03:00; the night after has one, but its play day's date does not.
        {"02:30 the night after the clock went forward", QDateTime(QDate(2026, 3, 30), QTime(2, 30)), QDate(2026, 3, 29)},
        {"03:30 just after the clock went forward (01:30 moved on by an hour)",
         QDateTime(QDate(2026, 3, 29), QTime(1, 30)).addSecs(3600), QDate(2026, 3, 29)},
        {"01:30 the night it goes forward", QDateTime(QDate(2026, 3, 29), QTime(1, 30)), QDate(2026, 3, 28)},
        // The night it goes back 02:30 comes twice: 00:30 and 01:30 UTC.
        {"the first 02:30 the night it goes back", QDateTime(QDate(2026, 10, 25), QTime(0, 30), Qt::UTC).toLocalTime(),
         QDate(2026, 10, 24)},
        {"the second 02:30 the night it goes back", QDateTime(QDate(2026, 10, 25), QTime(1, 30), Qt::UTC).toLocalTime(),
         QDate(2026, 10, 24)},
        {"02:30 the night after it went back", QDateTime(QDate(2026, 10, 26), QTime(2, 30)), QDate(2026, 10, 25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.now.isValid());
        const TClockOverride clock(c.now);
        // A day view opened at each instant names the play day still running. After moving five
        // days ahead, Reset returns to that same date with a valid time.
        TframeOneDay opened(nullptr, nullptr, true, false);
        EXPECT_EQ(opened.ChosenDateTime().date(), c.playDay) << "a day view opened now";
        opened.SetDate(QDateTime(c.playDay.addDays(5), QTime(12, 0)));
        opened.Reset();
        EXPECT_EQ(opened.ChosenDateTime().date(), c.playDay) << "\"Vandaag\" after another day";
        EXPECT_TRUE(opened.ChosenDateTime().isValid());
    }

    // The tiles of those nights: a show of the play day running is tonight's, one after its 03:00 tomorrow's.
    struct Style { const char* name; QDateTime now; QDateTime start; const char* style; };
    const QDateTime forward(QDate(2026, 3, 29), QTime(1, 30));   // an hour before the clock goes forward
    const QDateTime back(QDate(2026, 10, 25), QTime(1, 30));     // the hour before the clock goes back
    const Style styles[] = {
        {"23:00, tonight's 01:45 before the clock goes forward", QDateTime(QDate(2026, 3, 28), QTime(23, 0)),
         QDateTime(QDate(2026, 3, 29), QTime(1, 45)), "OKspeedbuttonstyle"},
        {"01:30, Sunday's 20:00 after the clock went forward", forward, QDateTime(QDate(2026, 3, 29), QTime(20, 0)),
         "FutureSpeedbuttonstyle"},
        {"the second 02:30, Sunday's 14:00", back.addSecs(2 * 3600), QDateTime(QDate(2026, 10, 25), QTime(14, 0)),
         "FutureSpeedbuttonstyle"},
        {"02:30 the night after the clock went forward, Monday's 20:00", QDateTime(QDate(2026, 3, 30), QTime(2, 30)),
         QDateTime(QDate(2026, 3, 30), QTime(20, 0)), "FutureSpeedbuttonstyle"},
    };
    for (const Style& c : styles) {
        SCOPED_TRACE(c.name);
        // StyleFor takes the start, the end (two hours later here), free, reserved and now, so the
        // style is checked without a cell.
        EXPECT_EQ(TfrmCell::StyleFor(c.start, c.start.addSecs(7200), 10, 0, c.now), QString::fromLatin1(c.style));
    }
}

TEST_F(DayView, ResetBringsTheDayBackToNowWithoutLoading)
{
    TframeOneDay day(nullptr, nullptr, true, false);
    {
        // A first Reset under a 14:00 clock gives a known starting point.
        const TClockOverride clock(At(14, 0));
        day.Reset();
    }
    day.bntNextDay->blockSignals(true);
    // After moving three days ahead, Reset at 15:00 must return to 15:00 on kDay. The unchanged
    // loadedCount after processing events shows it started no load.
    day.SetDate(At(14, 0, 3));
    const int before = loadedCount;
    const TClockOverride clock(At(15, 0));
    day.Reset();
    EXPECT_EQ(day.ChosenDateTime(), At(15, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(loadedCount, before);
}

// ---- room in the tiles

TEST_F(DayView, ATilesIconKeysNeverLieOverItsTextsAndACutTextIsWholeInItsTooltip)
{
    // All three lengths, a seat map, a memo file and a memo: all three icons show and every text
    // line is filled.
    QJsonObject show = DayShow(1, At(20, 0), 60, 1, 10, 338, 0, 12);
    show["lengthPreShow"] = 10;
    show["lengthPause"] = 20;
    show["lengthAfterShow"] = 15;
    show["roommapId"] = 7;
    show["hasMemoFile"] = true;
    show["memo"] = "Rolstoel";
    Fill(main->TableMember, R"([{"HasRoommap":true}])");
    LoadDay(shows.get(), {show});
    // The matrix's width, a short show on the schedule, and a show of a few minutes.
    for (const int width : {141, 100, 60}) {
        SCOPED_TRACE(width);
        TfrmCell cell;
        cell.dmShowsPerDay = shows.get();
        cell.Memo = "Rolstoel";
        cell.resize(width, 92);
        cell.Bind();
        cell.show();
        QCoreApplication::processEvents();
        for (QToolButton* key : {cell._btnRoommap, cell._btnNoteFile, cell._btnNote}) {
            ASSERT_TRUE(key->isVisible());
            EXPECT_GT(key->width(), 0);
            // Every icon lies inside the tile's contents and clear of all four text lines.
            EXPECT_TRUE(cell.btnCellTemplate->contentsRect().contains(key->geometry()));
            for (TCellText* text : {cell.lblTitle, cell.lblTime, cell.lblVpn, cell.lblCapacity})
                EXPECT_FALSE(key->geometry().intersects(text->geometry())) << text->text().toStdString();
        }
        // A text whose wanted width is more than one pixel over its given width is cut, and its
        // text must then appear in the tile's tooltip.
        for (TCellText* text : {cell.lblTitle, cell.lblTime, cell.lblVpn, cell.lblCapacity})
            if (text->sizeHint().width() > text->width() + 1)
                EXPECT_TRUE(cell.btnCellTemplate->toolTip().contains(text->text().trimmed())) << text->text().toStdString();
    }
}

TEST_F(DayView, MatrixColumnsWidenToShowTheirTilesWholeWhereTheViewHasRoom)
{
    const TClockOverride clock(At(12, 0));
    // This show has a long title and all three icons.
    QJsonObject longTitle = DayShow(1, At(20, 0), 60, 1, 10);
    longTitle["title"] = "Ochtendconcert - Strijkkwartet Amstel";
    longTitle["lengthPreShow"] = 10;
    longTitle["lengthPause"] = 20;
    longTitle["roommapId"] = 7;
    longTitle["hasMemoFile"] = true;
    Fill(main->TableMember, R"([{"HasRoommap":true}])");
    LoadDay(shows.get(), {longTitle, DayShow(2, At(10, 0), 60, 3, 10)});
    TframeMatrix matrix(shows.get());
    matrix.resize(900, 500);
    matrix.show();
    matrix.Bind();
    QCoreApplication::processEvents();
    ASSERT_EQ(matrix.Cells().size(), 2u);
    // At 900 pixels every visible text fits its width within a pixel, and each tile is one column
    // wide.
    for (const auto& cell : matrix.Cells()) {
        SCOPED_TRACE(cell->ShowId);
        EXPECT_EQ(cell->width(), matrix.ColumnWidth());
        for (TCellText* text : {cell->lblTitle, cell->lblTime, cell->lblVpn, cell->lblCapacity})
            if (!text->isHidden())
                EXPECT_LE(text->sizeHint().width(), text->width() + 1) << text->text().toStdString();
    }
    // The time slot headers and the totals take the column width, so they stay in line with the
    // tiles.
    for (QLabel* item : matrix.HeaderItems() + matrix.FooterItems())
        EXPECT_EQ(item->width(), matrix.ColumnWidth());

    // Narrow, the columns keep at least their least width, as many as fit whole share the view, and
    // the view scrolls.
    matrix.resize(250, 500);
    QCoreApplication::processEvents();
    EXPECT_GE(matrix.ColumnWidth(), int(TframeMatrix::SHOW_COLUMN_WIDTH));
    EXPECT_EQ(matrix.ScrollBoxMatrix->viewport()->width() % matrix.ColumnWidth(), 0);
    // The second listed tile starts one column width in, so the tiles stay packed by column at the
    // narrow width.
    EXPECT_EQ(matrix.Cells()[1]->x(), matrix.ColumnWidth());
    EXPECT_FALSE(matrix.ScrollBarBottom->isHidden());
}
