// The programme list: what it loads for a plain refresh and a chosen range, how rows look, what a
// click, an icon and the group bar do, and the whole road against the demo back end.
#include "ProgrammeFixture.h"

#include "core/Helpers.h"
#include "programme/uCalendarRangeSelect.h"
#include "programme/uFrameProgramListClassic.h"
#include "tests/fakes/DemoVenue.h"
#include "ui/ElidedComboBox.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "ui/uFormBase.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QToolButton>

namespace {

// Each test gets a list frame filling a plain 1100 by 600 host. The fixture also keeps counters
// for seat-map and memo messages and a log of the show ids seen by OnItemClick.
class ProgramList : public TProgrammeFixture
{
protected:
    void SetUp() override
    {
        TProgrammeFixture::SetUp();
        host.resize(1100, 600);
        frame = new TFrameProgramListClassic(&host, &host);
        frame->resize(host.size());
        host.show();
        // Both subscriptions capture this, so TearDown removes them before the fixture goes away.
        fRoommapId = TMsg::Subscribe<TShowRoommapMessage>([this](TShowRoommapMessage) { ++roommapMessages; });
        fMemoId = TMsg::Subscribe<TShowMemoMessage>([this](TShowMemoMessage m) { memos << m.Memo; });
        // The show id is read at the moment of the call, so clickedIds shows which show had been
        // made current.
        frame->OnItemClick = [this] { clickedIds << uCommon::CurrentShowId; };
    }
    void TearDown() override
    {
        TMsg::UnSubscribe<TShowRoommapMessage>(fRoommapId);
        TMsg::UnSubscribe<TShowMemoMessage>(fMemoId);
        delete frame;
        TProgrammeFixture::TearDown();
    }

    void SetVenue(bool roommap, bool cinema)
    {
        // The member flags decide the columns: HasRoommap adds the seat-map column at index 5 and
        // IsCinema adds V/P/N. ResetGrid is called so the next Bind uses the new flags.
        Fill(main->TableMember, QStringLiteral(R"([{"HasRoommap":%1,"IsCinema":%2}])")
                                    .arg(roommap ? "true" : "false", cinema ? "true" : "false").toUtf8());
        frame->ResetGrid();
    }

    void SetGenres()
    {
        // " Geen", with id -1 and sortorder -9999, comes first in the genre box and, when chosen,
        // lists every show.
        Fill(main->TableGenres, R"([{"id":-1,"name":" Geen","sortorder":-9999},{"id":2,"name":"Muziek","sortorder":1},
                                    {"id":5,"name":"Cabaret","sortorder":2}])");
    }

    // Five shows around 5 March 2024 12:00.
    void FillDecorationCases()
    {
        // The last argument of Show is the places left, as the row cases below read it: 10 and 5
        // leave places, 0 is sold out and -2 is over-sold.
        QJsonObject alpha = Show(11, "Alpha", QDateTime(QDate(2024, 3, 5), QTime(20, 0)), 10);
        alpha["subTitle"] = "Sub";
        // A roommapId gives the row a seat-map icon, and a memo gives it a memo icon beside the
        // title.
        alpha["roommapId"] = 3;
        QJsonObject beta = Show(12, "Beta", QDateTime(QDate(2024, 3, 5), QTime(10, 0)), 5);
        beta["memo"] = "Let op: geen pauze";
        QJsonObject gamma = Show(13, "Gamma", QDateTime(QDate(2024, 3, 4), QTime(20, 0)), 0);
        QJsonObject delta = Show(14, "Delta", QDateTime(QDate(2024, 3, 6), QTime(20, 0)), -2);
        delta["roommapId"] = 4;
        QJsonObject echo = Show(15, "Echo", QDateTime(QDate(2024, 3, 6), QTime(21, 0)), 3);
        Fill(shows->TableShows, ShowsJson({alpha, beta, gamma, delta, echo}), "shows");
    }

    TTQGrid* Grid() const { return frame->GridShowList; }

    int RowOfId(int id) const
    {
        // Column 1 holds the show id; -1 means no row has that id.
        for (int r = 1; r < Grid()->RowCount(); ++r)
            if (Grid()->Cells(1, r) == QString::number(id))
                return r;
        return -1;
    }

    QStringList Headers() const
    {
        QStringList out;
        for (int c = 0; c < Grid()->ColumnCount(); ++c)
            out << Grid()->ColumnHeader(c);
        return out;
    }

    // The genre chosen as the cashier does: the box clicked, its list up, the genre clicked in it.
    // True once the list has closed and the box holds the genre.
    [[nodiscard]] bool ChooseGenre(const QString& name)
    {
        QComboBox* box = frame->cmbGenre;
        QTest::mouseClick(box, Qt::LeftButton);
        QAbstractItemView* list = box->view();
        if (!QTest::qWaitFor([&] { return list->isVisible(); }, 3000))
            return false;
        // A release this soon after the press that opened the list is taken as part of that click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        // findText gives -1 for a name that is not in the box, and the choice then fails.
        const int row = box->findText(name);
        if (row < 0)
            return false;
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        QTest::mouseMove(list->viewport(), at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        // The list tells its closing before the box takes the genre; the filter runs after both.
        QTest::qWait(20);
        return !list->isVisible() && box->currentText() == name;
    }

    QList<int> ShownIds() const
    {
        QList<int> out;
        for (int r = 1; r < Grid()->RowCount(); ++r) {
            bool ok = false;
            // Group rows have no number in column 1, so toInt fails and they are skipped; only
            // show ids come out, in grid order.
            const int id = Grid()->Cells(1, r).toInt(&ok);
            if (ok)
                out << id;
        }
        return out;
    }

    QVariant Data(int column, int row, int role) const
    {
        // Grid row 0 is the header and is not in the model, so grid row r is model row r - 1.
        return Grid()->Model()->data(Grid()->Model()->index(row - 1, column), role);
    }

    QPoint CellCenter(int column, int row) const
    {
        return Grid()->visualRect(Grid()->Model()->index(row - 1, column)).center();
    }

    QPoint IconCenter(int column, int row) const
    {
        const QModelIndex index = Grid()->Model()->index(row - 1, column);
        // The delegate's icon rectangle is used, so the click lands on the icon itself and not
        // just anywhere in its cell.
        return TTQGridDelegate::IconRect(Grid()->visualRect(index), index).center();
    }

    void Click(const QPoint& at)
    {
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, at);
    }

    bool Drop(QMimeData* mime)
    {
        // The drag is aimed at Panel1, the group bar. A refused drag-enter ends here without a
        // drop, as a real drag would.
        const QPoint at(50, 10);
        QDragEnterEvent enter(at, Qt::LinkAction | Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(frame->Panel1, &enter);
        if (!enter.isAccepted())
            return false;
        // The mime data stays with the caller; the two events only borrow it.
        QDropEvent drop(QPointF(at), Qt::LinkAction | Qt::CopyAction, mime, Qt::LeftButton, {});
        QApplication::sendEvent(frame->Panel1, &drop);
        return drop.isAccepted();
    }

    QWidget host;
    TFrameProgramListClassic* frame = nullptr;
    QList<int> clickedIds;
    QStringList memos;
    int roommapMessages = 0;
    int fRoommapId = 0;
    int fMemoId = 0;
};

} // namespace

TEST_F(ProgramList, PlainRefreshStartsTheSettingsHoursBeforeNow)
{
    StartBackend();
    backend.On("GET", "/shows", TFakeAnswer::Json(R"({"shows":[{"id":0}]})"));
    // The clock is fixed at 20:00, so the hours in the past count back from there.
    const TClockOverride clock(QDateTime(QDate(2024, 3, 5), QTime(20, 0)));
    struct Case { int hours; const char* from; };
    // At 20:00, 12 hours back gives 08:00 the same day and 30 hours back gives 14:00 the day
    // before; in both cases the end lies ten years after now.
    for (const Case c : {Case{12, "2024-03-05T08:00:00.000Z"}, Case{30, "2024-03-04T14:00:00.000Z"}}) {
        SCOPED_TRACE(c.hours);
        helper->TableSettings.Edit();
        helper->TableSettings.FieldByName("ShowListHoursInPast").SetAsInteger(c.hours);
        helper->TableSettings.Post();
        // Refresh ignores a chosen range in the edit, clears it, and loads from the settings
        // instead.
        frame->tbShowsRangeSelect->setText("1-3-24  / 3-3-24");
        const int before = loadedCount;
        QTest::mouseClick(frame->btnShowListRefresh, Qt::LeftButton);
        ASSERT_TRUE(WaitLoaded(before));
        EXPECT_EQ(backend.LastRequest().Header("FromDateTime"), c.from);
        EXPECT_EQ(backend.LastRequest().Header("ToDateTime"), "2034-03-05T20:00:00.000Z");
        EXPECT_EQ(backend.LastRequest().Header("SerieId"), "0");
        EXPECT_TRUE(frame->tbShowsRangeSelect->text().isEmpty());
        // WasLoadedBefore is set once the first load is done.
        EXPECT_TRUE(frame->WasLoadedBefore());
    }
}

TEST_F(ProgramList, ChosenRangeLoadsWholePlayDays)
{
    StartBackend();
    backend.On("GET", "/shows", TFakeAnswer::Json(R"({"shows":[{"id":0}]})"));
    struct Case { const char* name; QTime now; const char* from; const char* to; };
    // A chosen range runs from 03:00 on its first day to 03:00 on the day after its last day,
    // whatever the clock says. Days 1 to 3 give 03:00 on day 1 to 03:00 on day 4.
    const Case cases[] = {
        {"afternoon", QTime(14, 0), "2024-03-01T03:00:00.000Z", "2024-03-04T03:00:00.000Z"},
        // Chosen dates name their own play days, also before 03:00 by the clock.
        {"night", QTime(1, 30), "2024-03-01T03:00:00.000Z", "2024-03-04T03:00:00.000Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TClockOverride clock(QDateTime(QDate(2024, 3, 10), c.now));
        frame->tbShowsRangeSelectClick();
        EXPECT_TRUE(frame->PopupCalendarRange->isVisible());
        // The range is given last day first; the request and the edit still come out in date
        // order.
        frame->CalendarDateRange->SelectRange(QDate(2024, 3, 3), QDate(2024, 3, 1));
        const int before = loadedCount;
        QTest::mouseClick(frame->btnCalendarOk, Qt::LeftButton);
        ASSERT_TRUE(WaitLoaded(before));
        EXPECT_FALSE(frame->PopupCalendarRange->isVisible());
        // The edit shows the first date as day-month-two-digit-year, then two spaces, then "/ "
        // and the last date.
        EXPECT_EQ(frame->tbShowsRangeSelect->text(), "1-3-24  / 3-3-24");
        EXPECT_EQ(backend.LastRequest().Header("FromDateTime"), c.from);
        EXPECT_EQ(backend.LastRequest().Header("ToDateTime"), c.to);
    }

    // Cancel empties the edit and loads nothing; Ok without a selection loads nothing either.
    const std::size_t requests = backend.RequestCount();
    frame->tbShowsRangeSelectClick();
    QTest::mouseClick(frame->btnCalendarCancel, Qt::LeftButton);
    EXPECT_TRUE(frame->tbShowsRangeSelect->text().isEmpty());
    EXPECT_FALSE(frame->PopupCalendarRange->isVisible());
    frame->tbShowsRangeSelectClick();
    frame->CalendarDateRange->ClearSelection();
    QTest::mouseClick(frame->btnCalendarOk, Qt::LeftButton);
    // The wait gives a request, if one were sent, time to reach the back end before the count is
    // compared.
    QTest::qWait(100);
    EXPECT_EQ(backend.RequestCount(), requests);
}

TEST_F(ProgramList, CalendarClickChoosesOneDayAndDragChoosesARange)
{
    TCalendarRangeSelect* calendar = frame->CalendarDateRange;
    calendar->setSelectedDate(QDate(2024, 3, 20));
    calendar->ClearSelection();
    frame->tbShowsRangeSelectClick();
    auto* view = calendar->findChild<QAbstractItemView*>();
    ASSERT_NE(view, nullptr);
    auto cellOf = [&](int day) {
        // Row 0 holds the weekday names, so only enabled cells in later rows count; the first cell
        // with that day number is taken.
        for (int r = 0; r < view->model()->rowCount(); ++r)
            for (int c = 0; c < view->model()->columnCount(); ++c) {
                const QModelIndex i = view->model()->index(r, c);
                if (i.data().toString() == QString::number(day) && i.flags().testFlag(Qt::ItemIsEnabled) && r > 0)
                    return view->visualRect(i).center();
            }
        // A null point means the day was not found, which the assert below catches for the start
        // day.
        return QPoint();
    };
    const QPoint from = cellOf(16);
    const QPoint to = cellOf(19);
    ASSERT_FALSE(from.isNull());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, from);
    // A single click selects just that day, as both the first and the last date.
    EXPECT_TRUE(calendar->HasSelection());
    EXPECT_EQ(calendar->FirstDate(), QDate(2024, 3, 16));
    EXPECT_EQ(calendar->LastDate(), QDate(2024, 3, 16));

    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, to);
    // The move is sent directly so it carries the held left button. The drag runs back from the
    // 19th to the 16th and still gives 16 to 19.
    QMouseEvent move(QEvent::MouseMove, QPointF(from), view->viewport()->mapToGlobal(QPointF(from)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(view->viewport(), &move);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, from);
    EXPECT_EQ(calendar->FirstDate(), QDate(2024, 3, 16));
    EXPECT_EQ(calendar->LastDate(), QDate(2024, 3, 19));
}

TEST_F(ProgramList, RowsShowSubtitlesColoursAndIcons)
{
    const TClockOverride clock(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    SetVenue(true, false);
    FillDecorationCases();
    frame->Bind(true);
    // With seat maps and no cinema there are 12 columns. Column 5 is the seat-map column with a
    // blank header, and columns 0 and 1, the id among them, are hidden at width 0.
    ASSERT_EQ(Grid()->ColumnCount(), 12);
    EXPECT_EQ(Grid()->ColumnHeader(4), "Titel");
    EXPECT_EQ(Grid()->ColumnHeader(5), " ");
    EXPECT_EQ(Grid()->ColumnWidth(0), 0);
    EXPECT_EQ(Grid()->ColumnWidth(1), 0);
    EXPECT_FALSE(Headers().contains("V/P/N"));

    // Past shows with places left are grey, and sold-out or over-sold shows take the error colour
    // whether past or not. Other rows have no foreground colour, which is an invalid QColor.
    const QColor grey = QColor::fromRgba(Helpers::GetFontColorPastShows());
    const QColor error = QColor::fromRgba(Helpers::GetFontColorError());
    struct Case { int id; int height; const char* title; QColor colour; bool memo; bool seatMap; };
    // Alpha is taller, 50 instead of 36, because its subtitle is joined to the title with " - ".
    const Case cases[] = {
        {11, 50, "Alpha - Sub", QColor(), false, true},
        {12, 36, "Beta", grey, true, false},      // past, places left
        {13, 36, "Gamma", error, false, false},   // past and sold out
        {14, 36, "Delta", error, false, true},    // over-sold, to come
        {15, 36, "Echo", QColor(), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const int row = RowOfId(c.id);
        ASSERT_GT(row, 0);
        EXPECT_EQ(Grid()->RowHeight(row), c.height);
        EXPECT_EQ(Grid()->Cells(4, row), c.title);
        for (int column : {2, 3, 4, 6, 11})
            EXPECT_EQ(Data(column, row, Qt::ForegroundRole).value<QColor>(), c.colour) << column;
        EXPECT_EQ(Data(4, row, Qt::DecorationRole).value<QIcon>().isNull(), !c.memo);
        EXPECT_EQ(Data(5, row, Qt::DecorationRole).value<QIcon>().isNull(), !c.seatMap);
        // The seat-map column carries only the icon, never text.
        EXPECT_EQ(Grid()->Cells(5, row), "");
    }

    TStyles::Instance().ApplyStyleBook(QStringLiteral("sbLightWaikawa"));
    frame->GridShowListApplyStyleLookup();
    EXPECT_TRUE(host.grab().save(QDir(QDir::tempPath()).filePath("programme-list-rows.png")));
    // The empty name puts the style book back, so later tests do not run under the screenshot's
    // style.
    TStyles::Instance().ApplyStyleBook(QString());

    // Without seat maps the fifth column is the end time and keeps its text; cinemas get V/P/N.
    SetVenue(false, true);
    frame->Bind(true);
    EXPECT_EQ(Grid()->ColumnHeader(5), "Eind");
    // Without seat maps, column 5 is Eind: Echo, starting at 21:00, shows 23:00. Alpha, which has
    // a roommapId, gets no icon there.
    EXPECT_EQ(Grid()->Cells(5, RowOfId(15)), "23:00");
    EXPECT_TRUE(Data(5, RowOfId(11), Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_TRUE(Headers().contains("V/P/N"));
}

TEST_F(ProgramList, ClickingARowMakesItTheCurrentShowThenTellsTheMainWindow)
{
    const TClockOverride clock(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    SetVenue(true, false);
    FillDecorationCases();
    frame->Bind(true);
    QList<QVariantList> seen;
    frame->OnItemClick = [&] {
        // These values are read inside the callback, so they are the ones set before the main
        // window is told.
        seen << QVariantList{uCommon::CurrentShowId, uCommon::CurrentShowTitle, uCommon::CurrentShowLocation, uCommon::CurrentShowStart};
    };
    Click(CellCenter(2, RowOfId(14)));
    ASSERT_EQ(seen.size(), 1);
    // Delta sets no location, so the hall comes from the Show helper.
    EXPECT_EQ(seen[0], (QVariantList{14, "Delta", "Grote Zaal", QDateTime(QDate(2024, 3, 6), QTime(20, 0))}));
    // The click also moves the shows table to the chosen record.
    EXPECT_EQ(shows->TableShows->FieldByName("Id").AsInteger(), 14);

    // The header row and a group row are no show.
    frame->GridShowListCellClick(2, 0);
    EXPECT_EQ(seen.size(), 1);
    // Grouping by column 2 makes grid row 1 a group row. A click on that row and a direct
    // CellClick on it both leave the count at 1.
    ASSERT_TRUE(Drop(Grid()->ColumnDragMimeData(2)));
    ASSERT_TRUE(Grid()->IsGroupRow(1));
    Click(CellCenter(2, 1));
    frame->GridShowListCellClick(3, 1);
    EXPECT_EQ(seen.size(), 1);
}

TEST_F(ProgramList, IconsAskForTheSeatMapOrTheMemoWithoutChoosingTheShow)
{
    const TClockOverride clock(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    SetVenue(true, false);
    FillDecorationCases();
    frame->Bind(true);

    // An icon click sets CurrentShowId and sends its message but never reaches OnItemClick, so
    // clickedIds stays empty.
    Click(IconCenter(5, RowOfId(11)));
    EXPECT_EQ(roommapMessages, 1);
    EXPECT_EQ(uCommon::CurrentShowId, 11);
    Click(IconCenter(4, RowOfId(12)));
    EXPECT_EQ(memos, QStringList{"Let op: geen pauze"});
    EXPECT_EQ(uCommon::CurrentShowId, 12);
    EXPECT_EQ(roommapMessages, 1);
    EXPECT_TRUE(clickedIds.isEmpty());

    // Grouped by the date the icons sit one column further left.
    ASSERT_TRUE(Drop(Grid()->ColumnDragMimeData(2)));
    // Grouping gives an offset of -1, so the seat-map icon moves from column 5 to 4 and the memo
    // icon from 4 to 3.
    EXPECT_EQ(frame->GroupOffset(), -1);
    const int row = RowOfId(14);
    ASSERT_GT(row, 0);
    EXPECT_FALSE(Data(4, row, Qt::DecorationRole).value<QIcon>().isNull());
    Click(IconCenter(4, row));
    EXPECT_EQ(roommapMessages, 2);
    EXPECT_EQ(uCommon::CurrentShowId, 14);
    Click(IconCenter(3, RowOfId(12)));
    EXPECT_EQ(memos.size(), 2);
    EXPECT_TRUE(clickedIds.isEmpty());
}

TEST_F(ProgramList, DroppingAColumnOnTheGroupBarGroupsWithCounts)
{
    const TClockOverride clock(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    SetVenue(false, false);
    const QDateTime start(QDate(2024, 3, 5), QTime(20, 0));
    // Two shows share the title Hamlet, so grouping by title gives one group of two and one group
    // of one.
    Fill(shows->TableShows, ShowsJson({Show(1, "Hamlet", start), Show(2, "Macbeth", start.addSecs(60)),
                                       Show(3, "Hamlet", start.addDays(1))}), "shows");
    frame->Bind(true);
    // While nothing is grouped, the bar shows the hint text and no group button.
    EXPECT_TRUE(frame->lblGroupText->isVisible());
    // The key of the group bar's text is shown in the program's language.
    EXPECT_EQ(frame->lblGroupText->text(), "Versleep een kolom en plaats deze hier om te groeperen");
    EXPECT_FALSE(frame->btnGroup->isVisible());

    // Columns whose tag is -1 offer no drag, and a forged drag of one is refused.
    EXPECT_EQ(Grid()->ColumnDragMimeData(3), nullptr);
    auto* forged = new QMimeData;
    forged->setData(TTQGrid::ColumnDragMimeType, "3\nAanv.");
    EXPECT_FALSE(Drop(forged));
    delete forged;
    EXPECT_FALSE(Grid()->Grouped());

    auto widthOf = [&](const QString& header) {
        const int c = int(Headers().indexOf(header));
        return c < 0 ? -1 : Grid()->ColumnWidth(c);
    };
    // Eind gets a width of its own, 77, so that keeping the widths right of the grouped column is
    // checked on a non-default value.
    Grid()->SetColumnWidth(int(Headers().indexOf("Eind")), 77);
    const int aanv = widthOf("Aanv."), eind = widthOf("Eind"), zaal = widthOf("Zaal");
    QMimeData* title = Grid()->ColumnDragMimeData(4);
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(Drop(title));
    delete title;
    EXPECT_TRUE(Grid()->Grouped());
    EXPECT_TRUE(frame->btnGroup->isVisible());
    EXPECT_EQ(frame->btnGroup->text(), "Titel");
    EXPECT_FALSE(frame->lblGroupText->isVisible());
    EXPECT_TRUE(frame->btnCollapsAll->isVisible());
    // The group column 0 opens to width 40, and its label carries the row count: two Hamlet shows
    // give "Hamlet (2)".
    EXPECT_EQ(Grid()->ColumnWidth(0), 40);
    EXPECT_EQ(Grid()->Cells(0, 1), "Hamlet (2)");
    // The columns right of the grouped one keep their own widths.
    EXPECT_EQ(widthOf("Aanv."), aanv);
    EXPECT_EQ(widthOf("Eind"), eind);
    EXPECT_EQ(widthOf("Zaal"), zaal);
    EXPECT_EQ(Grid()->ColumnWidth(1), 0);
    // Rows follow the groups: ids 1 and 3 under Hamlet, then 2 under Macbeth.
    EXPECT_EQ(ShownIds(), (QList<int>{1, 3, 2}));

    // While grouped the bar takes no second column.
    QMimeData* date = Grid()->ColumnDragMimeData(2);
    EXPECT_FALSE(Drop(date));
    delete date;

    QTest::mouseClick(frame->btnCollapsAll, Qt::LeftButton);
    EXPECT_EQ(Grid()->RowCount(), 3);   // header and two group rows
    QTest::mouseClick(frame->btnClear, Qt::LeftButton);
    // Clear undoes the grouping, hides the group button and puts the ids back in the order 1, 2,
    // 3.
    EXPECT_FALSE(Grid()->Grouped());
    EXPECT_FALSE(frame->btnGroup->isVisible());
    EXPECT_EQ(ShownIds(), (QList<int>{1, 2, 3}));
    Grid()->SetColumnWidth(int(Headers().indexOf("Eind")), 66);
    Grid()->SetColumnWidth(int(Headers().indexOf("Titel")), 123);
    // Widths set while ungrouped, 66 and 123, come back unchanged after grouping on Titel and
    // ungrouping again.
    Grid()->GroupColumn(4);
    Grid()->UnGroup();
    EXPECT_EQ(widthOf("Titel"), 123);
    EXPECT_EQ(widthOf("Eind"), 66);
}

TEST_F(ProgramList, ReloadKeepsTheGroupingAndTheCurrentShow)
{
    StartBackend();
    const TClockOverride clock(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
    SetVenue(true, false);
    const QDateTime start(QDate(2024, 3, 5), QTime(20, 0));
    const QByteArray answer = ShowsJson({Show(1, "Hamlet", start), Show(2, "Macbeth", start.addSecs(60)),
                                         Show(3, "Hamlet", start.addDays(1)), Show(4, "Lear", start.addDays(2))});
    backend.On("GET", "/shows", TFakeAnswer::Json(answer.toStdString()));
    int before = loadedCount;
    frame->LoadAndBind();
    ASSERT_TRUE(WaitLoaded(before));
    // The list is grouped by date and show 3 is clicked before the reload, so both can be checked
    // after it.
    ASSERT_TRUE(Drop(Grid()->ColumnDragMimeData(2)));
    Click(CellCenter(3, RowOfId(3)));
    ASSERT_EQ(clickedIds, QList<int>{3});

    before = loadedCount;
    frame->LoadAndBind();
    ASSERT_TRUE(WaitLoaded(before));
    EXPECT_TRUE(Grid()->Grouped());
    // The second load regroups on the saved group, named Datum, and focuses the row of show 3
    // again, with the shows table on that record.
    EXPECT_EQ(frame->LastGroupInfo().Name, "Datum");
    EXPECT_TRUE(Grid()->IsGroupRow(1));
    ASSERT_GT(Grid()->FocusedRow(), 0);
    EXPECT_EQ(Grid()->Cells(1, Grid()->FocusedRow()), "3");
    EXPECT_EQ(shows->TableShows->FieldByName("Id").AsInteger(), 3);

    // A restart forgets grouping, filters and rows.
    frame->tbSearchEdit->setText("ham");
    frame->Restart();
    EXPECT_FALSE(frame->WasLoadedBefore());
    EXPECT_FALSE(Grid()->Grouped());
    EXPECT_TRUE(frame->tbSearchEdit->text().isEmpty());
    EXPECT_FALSE(frame->btnSerials->isVisible());
    EXPECT_FALSE(frame->btnPackages->isVisible());
    bool ran = false;
    // After the restart, the callback has already run by the time GetAvailableSerialsAndTotals
    // returns.
    frame->GetAvailableSerialsAndTotals([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(ProgramList, TypingNarrowsAndEscapeClearsTheWordsButKeepsTheGenre)
{
    SetGenres();
    SetVenue(false, false);
    const QDateTime start(QDate(2024, 3, 5), QTime(20, 0));
    QJsonObject jazzCabaret = Show(1, "Jazz en Grappen", start);
    jazzCabaret["genreId"] = 5;
    QJsonObject jazz = Show(2, "Jazz Kwartet", start.addSecs(60));
    jazz["genreId"] = 2;
    QJsonObject cabaret = Show(3, "Lachsalvo", start.addSecs(120));
    cabaret["genreId"] = 5;
    Fill(shows->TableShows, ShowsJson({jazzCabaret, jazz, cabaret}), "shows");
    frame->Bind(true);
    ASSERT_EQ(frame->cmbGenre->count(), 3);
    EXPECT_EQ(frame->cmbGenre->itemText(0), " Geen");

    // Choosing Cabaret, id 5, leaves shows 1 and 3 and moves the genres table to that genre.
    ASSERT_TRUE(ChooseGenre("Cabaret"));
    EXPECT_EQ(main->TableGenres->FieldByName("id").AsInteger(), 5);
    EXPECT_EQ(ShownIds(), (QList<int>{1, 3}));

    frame->tbSearchEdit->setFocus();
    // Words and genre both apply: "ja" matches shows 1 and 2, but show 2 is in Muziek, so only 1
    // stays.
    QTest::keyClicks(frame->tbSearchEdit, "ja");
    EXPECT_EQ(ShownIds(), QList<int>{1});
    // Escape clears only the words; the genre stays, and shows 1 and 3 return.
    QTest::keyClick(frame->tbSearchEdit, Qt::Key_Escape);
    EXPECT_TRUE(frame->tbSearchEdit->text().isEmpty());
    EXPECT_EQ(frame->cmbGenre->currentText(), "Cabaret");
    EXPECT_EQ(ShownIds(), (QList<int>{1, 3}));

    // The clear button puts the box back on " Geen", which lists every show.
    QTest::mouseClick(frame->btnClearSearchGenreCombo, Qt::LeftButton);
    EXPECT_EQ(frame->cmbGenre->currentText(), " Geen");
    EXPECT_EQ(ShownIds(), (QList<int>{1, 2, 3}));
}

// Each genre chosen in the box's list, one after another and back again, narrows the list to that
// genre at once (" Geen" to all); a long genre ends in "…" in the box and shows whole under the pointer.
TEST_F(ProgramList, EachGenreChosenInTheListFiltersOnItself)
{
    // The name is made long so that the box has to shorten it.
    const QString longGenre = QStringLiteral("Jeugd & familie & het hele gezin op zondagmiddag");
    Fill(main->TableGenres, QStringLiteral(R"([{"id":-1,"name":" Geen","sortorder":-9999},{"id":2,"name":"Film","sortorder":1},
                                               {"id":5,"name":"%1","sortorder":2},{"id":7,"name":"Dans","sortorder":3}])")
                                .arg(longGenre).toUtf8());
    SetVenue(false, false);
    const QDateTime start(QDate(2024, 3, 5), QTime(20, 0));
    QJsonObject film = Show(1, "Nachtfilm", start);
    film["genreId"] = 2;
    QJsonObject youth = Show(2, "Kindervoorstelling", start.addSecs(60));
    youth["genreId"] = 5;
    QJsonObject film2 = Show(3, "Matineefilm", start.addSecs(120));
    film2["genreId"] = 2;
    QJsonObject dance = Show(4, "Balletavond", start.addSecs(180));
    dance["genreId"] = 7;
    Fill(shows->TableShows, ShowsJson({film, youth, film2, dance}), "shows");
    frame->Bind(true);
    ASSERT_EQ(frame->cmbGenre->count(), 4);
    ASSERT_EQ(ShownIds(), (QList<int>{1, 2, 3, 4}));

    struct Case { QString genre; int id; QList<int> shown; };
    const Case cases[] = {
        {QStringLiteral("Film"), 2, {1, 3}},
        {longGenre, 5, {2}},
        {QStringLiteral(" Geen"), -1, {1, 2, 3, 4}},
        {QStringLiteral("Dans"), 7, {4}},
        {QStringLiteral("Dans"), 7, {4}},   // the same genre again
        {QStringLiteral("Film"), 2, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.genre.toStdString());
        ASSERT_TRUE(ChooseGenre(c.genre));
        EXPECT_EQ(main->TableGenres->FieldByName("id").AsInteger(), c.id);
        EXPECT_EQ(ShownIds(), c.shown);
    }

    ASSERT_TRUE(ChooseGenre(longGenre));
    auto* box = dynamic_cast<TElidedComboBox*>(frame->cmbGenre);
    ASSERT_NE(box, nullptr);
    // The shown text ends in "…", and without that character it is the start of the full name;
    // CutWhole gives back the full name.
    EXPECT_TRUE(box->IsElided());
    EXPECT_TRUE(box->ShownText().endsWith(QStringLiteral("…"))) << box->ShownText().toStdString();
    EXPECT_TRUE(longGenre.startsWith(box->ShownText().chopped(1))) << box->ShownText().toStdString();
    EXPECT_EQ(CutWhole(box), longGenre);
}

TEST_F(ProgramList, DemoProgrammeListsNarrowsAndLoadsTheShowStatus)
{
    StartBackend();
    InstallDemoVenue(backend);
    // Log in as the main window would, so the programme requests carry the session's token.
    main->RESTClientMain->SetDefaultHeader("m", "demo");
    main->RESTClientMain->SetDefaultHeader("pw", "xxxxxdemoxxxxx");
    std::optional<TServerResult> result;
    // The member request logs in with the two default headers. Its Token field then goes into a
    // bearer Authorization header sent with each later request.
    main->TableMember->RestRequestExecuteAsync([&](const TServerResult& r) { result = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
    ASSERT_FALSE(result->HasError()) << result->Message.toStdString();
    main->RESTClientMain->SetDefaultHeader("Authorization", "Bearer " + main->TableMember->FieldByName("Token").AsString());
    result.reset();
    main->TablePreload->RestRequestExecuteAsync([&](const TServerResult& r) { result = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
    // The preload answer is copied into the genres table. " Geen" is added by hand and, with
    // sortorder -9999, shows first in the box.
    ASSERT_TRUE(main->daGenres->UpdateDataSet());
    ASSERT_FALSE(main->TableGenres->IsEmpty());
    main->TableGenres->AppendRecord({{"id", -1}, {"name", " Geen"}, {"sortorder", -9999}});
    EXPECT_EQ(frame->cmbGenre->itemText(0), " Geen");
    // Restart leaves the list unloaded, so the load below starts from an empty list.
    frame->Restart();

    int before = loadedCount;
    frame->LoadAndBind();
    ASSERT_TRUE(WaitLoaded(before));
    const QList<int> all = ShownIds();
    // The demo venue lists at least eight shows in the default time window.
    ASSERT_GE(all.size(), 8);
    const QString from = QString::fromStdString(backend.LastRequest().Header("FromDateTime"));
    // FromDateTime is sent as an ISO date and time with milliseconds and a trailing Z.
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)").match(from).hasMatch()) << from.toStdString();

    // The search word is the last word of the first show's hall, typed in lower case, so the
    // search has to ignore case and look beyond the title.
    const QString word = shows->TableShows->Record(0).AsString("location").split(' ').last();
    frame->tbSearchEdit->setFocus();
    QTest::keyClicks(frame->tbSearchEdit, word.toLower());
    const QList<int> narrowed = ShownIds();
    ASSERT_FALSE(narrowed.isEmpty());
    // The search leaves fewer rows than before, but not none.
    EXPECT_LT(narrowed.size(), all.size());
    // The word stands in the title, subtitle or hall of every row left; the room-map column of a venue
    // with room maps moves the hall one column to the right, so look at the whole row.
    for (int r = 1; r < Grid()->RowCount(); ++r) {
        bool found = false;
        for (int c = 0; c < Grid()->ColumnCount(); ++c)
            found = found || Grid()->Cells(c, r).contains(word, Qt::CaseInsensitive);
        EXPECT_TRUE(found) << r;
    }

    const QDir dir(QDir::tempPath());
    TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    QTest::qWait(20);
    // The screenshots go to the temp folder under the dark style book.
    EXPECT_TRUE(host.grab().save(dir.filePath("programme-list-narrowed.png")));
    QTest::keyClick(frame->tbSearchEdit, Qt::Key_Escape);
    EXPECT_TRUE(frame->tbSearchEdit->text().isEmpty());
    // Escape brings back exactly the first list, in the same order.
    EXPECT_EQ(ShownIds(), all);
    EXPECT_TRUE(host.grab().save(dir.filePath("programme-list.png")));

    // A click chooses the show; the main window then loads its status.
    std::optional<TServerResult> status;
    frame->OnItemClick = [&] {
        // As the main window does, the status request takes the current show's id and VisitorId 0.
        main->RestShowStatus->RestRequestParams().ParameterByName("ShowId").Value = QString::number(uCommon::CurrentShowId);
        main->RestShowStatus->RestRequestParams().ParameterByName("VisitorId").Value = "0";
        main->RestShowStatus->RestRequestExecuteAsync([&](const TServerResult& r) { status = r; });
    };
    // Column 6 of grid row 1 belongs to the first show, so that show becomes current.
    Click(CellCenter(6, 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return status.has_value(); }, 15000));
    EXPECT_FALSE(status->HasError()) << status->Message.toStdString();
    EXPECT_EQ(uCommon::CurrentShowId, all.first());
    EXPECT_EQ(backend.LastRequest().Header("ShowId"), std::to_string(all.first()));
    // The demo venue's status answer lists ticket types.
    EXPECT_FALSE(main->RestShowStatus->RestResponse().JSONValue().object()["ticketTypes"].toArray().isEmpty());

    ASSERT_TRUE(Drop(Grid()->ColumnDragMimeData(2)));
    EXPECT_TRUE(host.grab().save(dir.filePath("programme-list-grouped.png")));
    TStyles::Instance().ApplyStyleBook(QString());
}

TEST_F(ProgramList, BusyMaskIsUpWhileLoadingAndDownAfterAnError)
{
    StartBackend();
    // The error answer comes 300 ms late, so the busy mask can be seen up before it arrives.
    TFakeAnswer slowError = TFakeAnswer::Json(R"({"notification":2,"message":"Er ging iets mis."})", 500);
    slowError.Delay = std::chrono::milliseconds(300);
    backend.On("GET", "/shows", slowError);
    TFormBase form;
    // The list sits on the form's pnlBase, so the form's busy mask is the one raised during the
    // load.
    auto* list = new TFrameProgramListClassic(&form, form.pnlBase);
    form.resize(900, 600);
    form.show();
    const int before = loadedCount;
    list->LoadAndBind();
    EXPECT_TRUE(form.BusyMaskVisible());
    ASSERT_TRUE(WaitLoaded(before));
    EXPECT_FALSE(form.BusyMaskVisible());
    // Even after a failed load the frame counts as loaded, and the grid holds only its header row.
    EXPECT_TRUE(list->WasLoadedBefore());   // a new module's table stays open and empty
    EXPECT_EQ(list->GridShowList->RowCount(), 1);
}
