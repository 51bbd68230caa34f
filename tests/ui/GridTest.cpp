// The program grid over a memory table: display forms and raw-key sorting, the three-step header
// sort, selection by key across refills, clicks moving the table, stored column widths.
#include "core/uDmHelper.h"
#include "ui/OutsideCaption.h"
#include "ui/Styles.h"
#include "ui/TQGrids.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QKeySequence>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

namespace {

// Builds a local date and time from its parts; the hour, minute and second default to midnight.
QDateTime At(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

Currency Money(const char* text)
{
    // The parse result is dereferenced without a check, so every text passed here must be an
    // amount that parses.
    return *Currency::Parse(QString::fromLatin1(text));
}

// One record in the fixture's five-field layout; Price stays text until Fill turns it into a
// Currency through Money.
struct TRow { int Id; const char* Name; const char* Price; QDateTime Start; QDate Day; };

void Fill(MemTable& t, const std::vector<TRow>& rows)
{
    // Emptying first makes each call replace every row instead of adding to the ones already
    // there.
    t.EmptyDataSet();
    for (const auto& r : rows)
        t.AppendRecord({{"Id", r.Id}, {"Name", QString::fromUtf8(r.Name)}, {"Price", QVariant::fromValue(Money(r.Price))},
                        {"Start", r.Start}, {"Day", r.Day}});
    // Leaves the table's current record on the first row after the refill.
    t.First();
}

// The memory table's five fields become five grid columns. saved collects every key and layout
// list that the grid hands to its save callback.
struct GridFixture : ::testing::Test
{
    MemTable table;
    TTQGrid grid;
    QList<QPair<QString, TAppSettingList>> saved;

    void SetUp() override
    {
        // Id gets no display label, so its header and its layout entry both read "Id".
        table.AddField("Id", TFieldKind::Integer);
        table.AddField("Name", TFieldKind::String, 50).DisplayLabel = "Naam";
        table.AddField("Price", TFieldKind::Currency).DisplayLabel = "Prijs";
        table.AddField("Start", TFieldKind::DateTime).DisplayLabel = "Begin";
        table.AddField("Day", TFieldKind::Date).DisplayLabel = "Dag";
        table.Open();
        // The rows are in Id order, but the names mix upper and lower case and the prices, times
        // and days are all out of order, so each column sorts into a different order. Ids 1 and 4
        // start on the same day at different times.
        Fill(table, {
            {1, "bravo", "12.344", At(2024, 3, 5, 14, 7), QDate(2024, 3, 5)},
            {2, "Alpha", "0", At(2023, 12, 31, 20, 0), QDate(2023, 12, 31)},
            {3, "charlie", "100", At(2024, 1, 1, 9, 30), QDate(2024, 1, 1)},
            {4, "delta", "0.01", At(2024, 3, 5, 9, 0), QDate(2024, 2, 10)},
            {5, "Echo", "9.5", At(2024, 2, 29, 23, 59), QDate(2024, 2, 29)},
        });
        // The object name is the settings key: the loader below expects "GridTest" and the saved
        // list arrives under it.
        grid.setObjectName("GridTest");
        grid.resize(900, 400);
        grid.show();
    }

    // min and max bound the column widths, so a stored width outside them is clamped. The save
    // callback only records what the grid hands over.
    void Bind(TLoadAppSettings loader = {}, double min = 50, double max = -1, TTQGrid::TRowCallback callback = {})
    {
        grid.BindGrid(&table, std::move(loader), [this](const QString& key, const TAppSettingList& list) { saved << qMakePair(key, list); },
                      {}, true, min, true, std::move(callback), max);
    }

    QStringList Column(int column) const
    {
        // Grid row 0 is the header row holding the captions, so data starts at row 1.
        QStringList out;
        for (int r = 1; r < grid.RowCount(); ++r)
            out << grid.Cells(column, r);
        return out;
    }

    // The index in Column(0) plus one for the header row. An Id that is not shown gives -1 + 1 =
    // 0, which is the header row.
    int RowOfId(int id) const { return int(Column(0).indexOf(QString::number(id))) + 1; }

    void ClickRow(int row, int column = 1)
    {
        // Grid rows count the header, while model rows start at 0 with the first data row, hence
        // row - 1.
        const QRect r = grid.visualRect(grid.Model()->index(row - 1, column));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, r.center());
    }
};

} // namespace

// Each money key is the amount in cents, with a half cent going to the even neighbour: "0.005" is
// 0.5 cent and gives 0, "0.015" gives 2, "-0.015" gives -2, and "1234.565" is 123456.5 cents and
// gives 123456. "12.344" is 1234.4 cents and gives 1234.
TEST(GridFormat, MoneyAndDateKeysRoundHalvesToEven)
{
    struct Case { const char* money; qint64 key; };
    const Case cases[] = {{"12.344", 1234}, {"0", 0}, {"0.01", 1}, {"0.005", 0}, {"0.015", 2}, {"-0.015", -2}, {"1234.565", 123456}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.money);
        EXPECT_EQ(TGridFormat::MoneyKey(Money(c.money)), c.key);
    }
    // A day counts 1000; 60 seconds can share a key.
    const QDateTime t = At(2024, 3, 5, 12, 0, 0);
    // The keys of two times exactly one day apart differ by 1000.
    EXPECT_EQ(TGridFormat::DateTimeKey(t.addDays(1)) - TGridFormat::DateTimeKey(t), 1000);
    // 12:00:00 and 12:00:43 fall in the same minute and share one key.
    EXPECT_EQ(TGridFormat::DateTimeKey(At(2024, 3, 5, 12, 0, 0)), TGridFormat::DateTimeKey(At(2024, 3, 5, 12, 0, 43)));
    EXPECT_EQ(TGridFormat::DateKey(QDate(1899, 12, 31)), 1);
}

TEST_F(GridFixture, MoneyIsShownDutchAndSortedByValue)
{
    Bind();
    EXPECT_EQ(grid.Cells(2, 0), "Prijs");
    EXPECT_EQ(grid.Cells(2, RowOfId(1)), Money("12.344").ToDutch(true, 2));
    EXPECT_EQ(grid.Cells(2, RowOfId(1)), QString::fromUtf8("€ 12,34"));
    // The first click on a column sorts it ascending by the money key, not by the Dutch text.
    grid.DoSortClick(2);
    EXPECT_EQ(Column(0), (QStringList{"2", "4", "5", "1", "3"}));   // 0 before 0,01 ... 12,34 before 100
    // A second click on the same column reverses the order.
    grid.DoSortClick(2);
    EXPECT_EQ(Column(0), (QStringList{"3", "1", "5", "4", "2"}));
}

TEST_F(GridFixture, DatesUseTheirFormatsAndSortByTime)
{
    // The display format is changed between Close and Open, and the rows are filled again after
    // reopening.
    table.Close();
    table.FieldDef(table.FieldIndex("Day")).DisplayFormat = "dd-mm-yyyy";
    table.Open();
    Fill(table, {{1, "a", "1", At(2024, 3, 5, 14, 7), QDate(2024, 3, 5)}, {2, "b", "1", At(2023, 12, 31, 20, 0), QDate(2023, 12, 31)},
                 {3, "c", "1", At(2024, 1, 1, 9, 30), QDate(2024, 1, 1)}});
    Bind();
    // Start has no format of its own, so it takes the pattern "ddd dd-mm-yy t", with the weekday
    // abbreviated in Dutch.
    EXPECT_EQ(grid.Cells(3, 1), QString::fromUtf8("di 05-03-24 14:07"));
    EXPECT_EQ(grid.Cells(3, 1), TGridFormat::FormatDateTime("ddd dd-mm-yy t", At(2024, 3, 5, 14, 7)));
    EXPECT_EQ(grid.Cells(4, 1), "05-03-2024");   // the field's own format wins
    // The default date format applied to a midnight time gives a weekday and a date with no time
    // part.
    EXPECT_EQ(TGridFormat::FormatDateTime(TGridFormat::DefaultDateFormat, At(2023, 12, 31)), "zo 31-12-23");
    grid.DoSortClick(3);
    EXPECT_EQ(Column(0), (QStringList{"2", "3", "1"}));   // by time, not by the text "di ..." < "ma ..." < "zo ..."
    // The Day column also sorts by its date key: 2023-12-31, 2024-01-01, 2024-03-05.
    grid.DoSortClick(4);
    EXPECT_EQ(Column(0), (QStringList{"2", "3", "1"}));
}

TEST_F(GridFixture, ThreeHeaderClicksSortAscendingDescendingThenNot)
{
    Bind();
    // Captured before any sort, so the third click can be checked against the table's own order.
    const QStringList tableOrder = Column(0);
    grid.DoSortClick(1);
    EXPECT_EQ(Column(1), (QStringList{"Alpha", "bravo", "charlie", "delta", "Echo"}));   // case ignored
    EXPECT_EQ(grid.SortColumn(), 1);
    grid.DoSortClick(1);
    EXPECT_EQ(Column(1), (QStringList{"Echo", "delta", "charlie", "bravo", "Alpha"}));
    grid.DoSortClick(1);
    EXPECT_EQ(Column(0), tableOrder);
    EXPECT_EQ(grid.SortColumn(), -1);

    grid.DoSortClick(1);
    grid.DoSortClick(1);   // descending on Naam
    grid.DoSortClick(0);   // another column starts ascending
    EXPECT_EQ(grid.SortColumn(), 0);
    EXPECT_EQ(grid.SortDirection(), Qt::AscendingOrder);
    EXPECT_EQ(Column(0), (QStringList{"1", "2", "3", "4", "5"}));

    // A real click on the header sorts too; a rebind keeps the sort.
    QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(grid.horizontalHeader()->sectionViewportPosition(0) + 10, 5));
    // Column 0 was already ascending, so the real header click moves it on to descending.
    EXPECT_EQ(grid.SortDirection(), Qt::DescendingOrder);
    Bind();
    // The rebind keeps the descending sort on Id.
    EXPECT_EQ(Column(0), (QStringList{"5", "4", "3", "2", "1"}));
}

TEST_F(GridFixture, RefillReselectsTheLastKeyWhereverItMoved)
{
    Bind();
    // Clicking a row stores that row's Id, from column 0, as the key to find again later.
    ClickRow(RowOfId(3));
    EXPECT_EQ(grid.LastKeyValue.toInt(), 3);

    // In the new rows Id 3 is the third data row, so the rebind must look it up by key and not by
    // its old row number.
    Fill(table, {{7, "x", "1", At(2024, 1, 1), QDate(2024, 1, 1)}, {6, "y", "1", At(2024, 1, 1), QDate(2024, 1, 1)},
                 {3, "c", "1", At(2024, 1, 1), QDate(2024, 1, 1)}, {1, "a", "1", At(2024, 1, 1), QDate(2024, 1, 1)}});
    Bind();
    EXPECT_EQ(grid.FocusedRow(), 3);
    EXPECT_EQ(grid.Cells(0, grid.FocusedRow()), "3");

    Fill(table, {{7, "x", "1", At(2024, 1, 1), QDate(2024, 1, 1)}, {1, "a", "1", At(2024, 1, 1), QDate(2024, 1, 1)}});
    Bind();
    // Id 3 is gone, so the focus falls back to row 0 and no data row is selected.
    EXPECT_EQ(grid.FocusedRow(), 0);
}

TEST_F(GridFixture, ARefillLeavesTheKeyboardFocusWhereItIs)
{
    // A request callback refills the grid while the cashier types elsewhere.
    QWidget window;
    QLineEdit search(&window);
    // The grid is put in a real window so that the keyboard focus can rest on another widget
    // beside it.
    grid.setParent(&window);
    window.show();
    window.activateWindow();
    // Focus checks only hold once the window is active, so the test stops here if it never becomes
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    search.setFocus();
    // Setting the key directly takes the place of an earlier click on Id 3.
    grid.LastKeyValue = 3;
    Bind();
    EXPECT_EQ(grid.Cells(0, grid.FocusedRow()), "3");
    EXPECT_TRUE(search.hasFocus());
    // Without this, the window would delete its child grid when it goes out of scope, and the
    // fixture would then destroy the same grid a second time.
    grid.setParent(nullptr);
}

TEST_F(GridFixture, ClickMovesTheTableToTheClickedRowEvenWhenSorted)
{
    Bind();
    grid.DoSortClick(1);   // Alpha (Id 2) first
    QList<QPair<int, int>> clicks;
    grid.OnCellClick = [&](int c, int r) { clicks << qMakePair(c, r); };
    // The table's record is moved away from Alpha, so the check below proves that the click moved
    // it back.
    table.Last();
    ClickRow(1);
    EXPECT_EQ(table.FieldByName("Id").AsInteger(), 2);
    EXPECT_EQ(grid.LastKeyValue.toInt(), 2);
    // The form's handler receives the clicked column and grid row, here column 1 of row 1.
    EXPECT_EQ(clicks, (QList<QPair<int, int>>{{1, 1}}));

    // Enter repeats the form's click for the last row without moving the table.
    table.First();
    QTest::keyClick(&grid, Qt::Key_Return);
    EXPECT_EQ(clicks.last(), qMakePair(0, 1));
    // The Return key left the table on the record that First chose.
    EXPECT_EQ(table.FieldByName("Id").AsInteger(), 1);
}

TEST_F(GridFixture, StoredWidthsAreClampedAndAnUnreadableOneIsSkipped)
{
    int loads = 0;
    // Counts how often the grid reads its layout and checks the key it asks for.
    auto loader = [&](const QString& key) {
        ++loads;
        EXPECT_EQ(key, "GridTest");
        // "400" is clamped to the maximum of 200 and "20" to the minimum of 100. "150,6" uses a
        // decimal comma and rounds to 151. "breed" cannot be read as a width and is skipped.
        return TAppSettingList{{"Naam", "Visible", "400"}, {"Prijs", "Visible", "20"}, {"Begin", "Visible", "150,6"},
                               {"Dag", "Visible", "breed"}};
    };
    Bind(loader, 100, 200);
    EXPECT_EQ(grid.ColumnWidth(1), 200);
    EXPECT_EQ(grid.ColumnWidth(2), 100);
    EXPECT_EQ(grid.ColumnWidth(3), 151);
    EXPECT_EQ(grid.ColumnWidth(0), 100);   // no setting: the minimum
    EXPECT_EQ(grid.RowCount(), 6);         // the bad width broke nothing
    Bind(loader, 100, 200);
    // The second bind does not call the loader again.
    EXPECT_EQ(loads, 1);   // read once per grid
}

TEST_F(GridFixture, AResizeSavesTheLayoutRows)
{
    table.Close();
    // The label must be set while the table is closed. The expected list below then has one "Naam"
    // entry, carrying column 1's new width, and no fifth entry.
    table.FieldDef(table.FieldIndex("Day")).DisplayLabel = "Naam";   // same header text twice
    table.Open();
    Bind({}, 60);
    const int w0 = grid.ColumnWidth(0), w1 = grid.ColumnWidth(1), w2 = grid.ColumnWidth(2), w3 = grid.ColumnWidth(3);
    auto* header = grid.horizontalHeader();
    // The last pixel of section 1 in viewport coordinates, where a press grabs the section edge to
    // resize it.
    const int edge = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
    auto send = [&](QEvent::Type type, int x, Qt::MouseButton b, Qt::MouseButtons bs) {
        // The event carries both the viewport position and the matching global position, and goes
        // straight to the header's viewport without the event loop.
        QMouseEvent e(type, QPointF(x, 5), QPointF(header->viewport()->mapToGlobal(QPoint(x, 5))), b, bs, Qt::NoModifier);
        QApplication::sendEvent(header->viewport(), &e);
    };
    // Pressing on the edge, moving 40 pixels right with the button held and then releasing widens
    // column 1 by 40.
    send(QEvent::MouseButtonPress, edge, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, edge + 40, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, edge + 40, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(grid.ColumnWidth(1), w1 + 40);
    // The whole drag produces exactly one save.
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].first, "GridTest");
    auto n = [](int w) { return QString::number(w); };
    const TAppSettingList expected{{"Id", "Visible", n(w0)}, {"Naam", "Visible", n(w1 + 40)}, {"Prijs", "Visible", n(w2)},
                                   {"Begin", "Visible", n(w3)}};
    EXPECT_EQ(saved[0].second, expected);
    EXPECT_EQ(grid.SortColumn(), -1);   // a resize is no sort click

    // The next bind of this grid uses the saved list in memory.
    Bind({}, 60);
    // No loader is passed this time, yet the widened width comes back from the list kept in
    // memory.
    EXPECT_EQ(grid.ColumnWidth(1), w1 + 40);
}

TEST_F(GridFixture, MinimumWidthHoldsAgainstAUserResize)
{
    Bind();
    // Raising the minimum widens a narrower column at once.
    grid.SetColumnMinWidth(1, 400);
    EXPECT_EQ(grid.ColumnWidth(1), 400);
    // A user resize below the column's minimum is held at 400.
    grid.horizontalHeader()->resizeSection(1, 10);
    EXPECT_EQ(grid.ColumnWidth(1), 400);
    // Width 0 is accepted even though Bind set a minimum of 50, because a width of 0 hides the
    // column.
    grid.SetColumnWidth(0, 0);   // width 0 hides
    EXPECT_EQ(grid.ColumnWidth(0), 0);
}

TEST_F(GridFixture, RowCallbackRunsPerCellOnTheTablesRow)
{
    QList<QPair<int, int>> calls;   // (row, Id of the table's current row)
    // The callback runs once per cell and records the grid row together with the table's current
    // Id, which shows the table is positioned on that row. Only Id 3 gets a taller row, red text
    // and an extra caption.
    Bind({}, 50, -1, [&](int row) {
        calls << qMakePair(row, table.FieldByName("Id").AsInteger());
        if (table.FieldByName("Id").AsInteger() == 3) {
            grid.SetRowHeight(row, 50);
            grid.SetCellFontColor(1, row, Qt::red);
            grid.SetCells(1, row, "charlie - extra");
        }
    });
    // 5 rows times 5 columns gives 25 calls.
    ASSERT_EQ(calls.size(), 5 * 5);
    EXPECT_EQ(calls[0], qMakePair(1, 1));
    EXPECT_EQ(calls[24], qMakePair(5, 5));
    // Looks follow their row through a sort.
    grid.DoSortClick(0);
    // Descending by Id gives 5, 4, 3, 2, 1, so Id 3 is in grid row 3 both before and after the
    // sort.
    grid.DoSortClick(0);   // descending: Id 3 stays in the middle, Id 5 first
    EXPECT_EQ(grid.Cells(1, 3), "charlie - extra");
    EXPECT_EQ(grid.RowHeight(3), 50);
    // 36 is the default row height.
    EXPECT_EQ(grid.RowHeight(1), 36);
    // Model row 2 is grid row 3.
    EXPECT_EQ(grid.Model()->index(2, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));

    // When the row moves, the place it left takes the default height again.
    grid.DoSortClick(2);   // by price: Id 3 last
    EXPECT_EQ(grid.Cells(0, 5), "3");
    EXPECT_EQ(grid.RowHeight(5), 50);
    EXPECT_EQ(grid.RowHeight(3), 36);
    // Rebinding without a callback resets row 5 to the default height.
    Bind();   // a refill without a callback leaves no height behind
    EXPECT_EQ(grid.RowHeight(5), 36);
}

TEST_F(GridFixture, TagMinusOneHasNoFilterButtonNorGroupHandle)
{
    table.Close();
    // The tag is set while the table is closed.
    table.FieldDef(table.FieldIndex("Id")).Tag = -1;
    table.Open();
    Fill(table, {{1, "a", "1", At(2024, 1, 1), QDate(2024, 1, 1)}, {2, "b", "2", At(2024, 1, 1), QDate(2024, 1, 2)},
                 {3, "a", "3", At(2024, 1, 1), QDate(2024, 1, 1)}});
    Bind();
    EXPECT_FALSE(grid.HasFilterButton(0));
    // No drag data for column 0 means it cannot be dragged out to group on.
    EXPECT_EQ(grid.ColumnDragMimeData(0), nullptr);
    EXPECT_TRUE(grid.HasFilterButton(1));
    // Each name is listed once, although "a" appears in two rows.
    EXPECT_EQ(grid.FilterValues(1), (QStringList{"a", "b"}));
    grid.SetColumnFilter(1, QString("a"));
    EXPECT_EQ(Column(0), (QStringList{"1", "3"}));
    // Clearing the filter brings back all 3 rows plus the header.
    grid.SetColumnFilter(1, std::nullopt);
    EXPECT_EQ(grid.RowCount(), 4);

    // The caller owns the returned data, here through unique_ptr.
    std::unique_ptr<QMimeData> mime(grid.ColumnDragMimeData(1));
    int column = -1;
    QString text;
    // Reading the drag data back gives the column index and its header text.
    ASSERT_TRUE(TTQGrid::ReadColumnDrag(mime.get(), &column, &text));
    EXPECT_EQ(column, 1);
    EXPECT_EQ(text, "Naam");
}

TEST_F(GridFixture, GroupingHeadsRunsAndDropsTheColumn)
{
    Fill(table, {{1, "a", "1", At(2024, 1, 1), QDate(2024, 1, 2)}, {2, "b", "2", At(2024, 1, 1), QDate(2024, 1, 1)},
                 {3, "c", "3", At(2024, 1, 1), QDate(2024, 1, 2)}});
    Bind();
    // The first save, made before grouping, lists all five columns with Dag last.
    grid.DoSaveAppSettings();
    // Grouping on Dag removes that column. Its two days give two head rows: 2024-01-01 comes first
    // with Id 2, then 2024-01-02 with Ids 1 and 3. That makes 1 + 2 + 3 rows.
    grid.GroupColumn(4);   // "Dag"
    EXPECT_EQ(grid.ColumnCount(), 4);
    EXPECT_EQ(grid.RowCount(), 1 + 2 + 3);
    EXPECT_TRUE(grid.IsGroupRow(1));
    EXPECT_EQ(grid.Cells(0, 2), "2");
    EXPECT_TRUE(grid.IsGroupRow(3));
    // From index 3 on, the list covers grid rows 4 and 5 under the second head.
    EXPECT_EQ(Column(0).mid(3), (QStringList{"1", "3"}));
    grid.CollapseAll();
    // Collapsing leaves the header and the two head rows.
    EXPECT_EQ(grid.RowCount(), 3);
    // A grouped-away column is not on screen; its stored width stays in the layout.
    grid.DoSaveAppSettings();
    ASSERT_FALSE(saved.isEmpty());
    const TAppSetting dag = saved.first().second.last();
    EXPECT_EQ(dag.Id(), "Dag");
    // The layout saved while grouped still holds the Dag entry from before.
    EXPECT_TRUE(saved.last().second.contains(dag));
    grid.UnGroup();
    EXPECT_EQ(grid.ColumnCount(), 5);
    // Ungrouping brings back 5 columns and the header plus 3 rows.
    EXPECT_EQ(grid.RowCount(), 4);
}

TEST_F(GridFixture, ClosedOrChangedTableNeverShowsStaleRows)
{
    Bind();
    table.Close();
    // Bound to a closed table, the grid shows the captions from the field definitions and no data
    // rows.
    Bind();
    EXPECT_EQ(grid.ColumnCount(), 5);
    EXPECT_EQ(grid.Cells(1, 0), "Naam");
    EXPECT_EQ(grid.RowCount(), 1);

    table.Open();
    Fill(table, {{1, "a", "1", At(2024, 1, 1), QDate(2024, 1, 1)}, {2, "b", "2", At(2024, 1, 1), QDate(2024, 1, 2)}});
    Bind();
    // The rows are emptied after the bind, with no rebind following.
    table.EmptyDataSet();   // the grid follows the table instead of reading rows that are gone
    EXPECT_EQ(grid.RowCount(), 1);
    // The grid still paints after its rows have disappeared.
    EXPECT_FALSE(grid.grab().isNull());
}

TEST_F(GridFixture, HeaderTextIsReadableInBothStyleBooks)
{
    // Rendered into the build folder for a person to look at as well.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    Bind();
    // A sort is applied so that the shots also show a sorted header.
    grid.DoSortClick(2);
    for (const QString book : {QStringLiteral("dark"), QStringLiteral("light")}) {
        SCOPED_TRACE(book.toStdString());
        grid.setStyleSheet(TStyles::StyleSheetText(book));
        const QImage shot = grid.grab().toImage();
        EXPECT_TRUE(shot.save(dir + QStringLiteral("/grid-%1.png").arg(book)));
        auto* header = grid.horizontalHeader();
        // The top left of section 1, mapped into the grid's own coordinates so that it matches the
        // grabbed image.
        const QPoint origin = header->mapTo(&grid, QPoint(header->sectionViewportPosition(1), 0));
        // The background is sampled 3 pixels inside the section, away from the caption.
        const QColor back = shot.pixelColor(origin + QPoint(3, 3));
        int contrast = 0;
        // The largest lightness difference between a caption-area pixel and the background must
        // exceed 100 on QColor's 0 to 255 lightness scale.
        for (int x = 6; x < 40; ++x)
            for (int y = 4; y < header->height() - 4; ++y)
                contrast = qMax(contrast, qAbs(shot.pixelColor(origin + QPoint(x, y)).lightness() - back.lightness()));
        EXPECT_GT(contrast, 100);
    }
    // Clears the style sheet so the shared grid keeps no style.
    grid.setStyleSheet(QString());
}

TEST(GridWidths, ColumnsTakeTheirWidthInCharactersAndReadTheirHeaders)
{
    MemTable table;
    // The second BindGrid argument is the layout loader. Here a display width of 0 leaves the
    // width to the string kind's default.
    table.AddField("Omschrijving", TFieldKind::String, 80).DisplayLabel = "Omschrijving voorstelling";   // 0: the kind's default
    table.AddField("Code", TFieldKind::String, 40).DisplayWidth = 12;
    table.AddField("Prijs", TFieldKind::Currency);   // 0: the kind's default
    table.Open();
    table.AppendRecord({{"Omschrijving", "Hamlet"}, {"Code", "ABC"}, {"Prijs", QVariant::fromValue(Currency::FromCents(1250))}});
    TTQGrid grid;
    grid.resize(1200, 300);
    grid.show();
    const int minimum = 30;
    // No loader and no saver are given; columns are kept above the minimum of 30.
    grid.BindGrid(&table, {}, {}, {}, true, minimum, false, {}, -1);

    const int charWidth = grid.fontMetrics().averageCharWidth();
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(grid.ColumnHeader(c).toStdString());
        EXPECT_GT(grid.ColumnWidth(c), minimum);
        // The header's label fits beside its sort mark and filter button: nothing is elided.
        const int textRoom = grid.ColumnWidth(c) - 12 - 14 - 26;
        EXPECT_GE(textRoom, grid.horizontalHeader()->fontMetrics().horizontalAdvance(grid.ColumnHeader(c)));
    }
    // The Code column's display width of 12 gives at least 12 average characters.
    EXPECT_GE(grid.ColumnWidth(1), 12 * charWidth);
    EXPECT_LT(grid.ColumnWidth(1), grid.ColumnWidth(0));   // 12 characters against the string default

    // A stored width wins over the characters.
    TTQGrid stored;
    stored.setObjectName("Stored");
    // The stored 45 lies above the minimum of 30 and, with -1 as the maximum, is kept as it is.
    stored.BindGrid(&table, [](const QString&) { return TAppSettingList{{"Code", "Visible", "45"}}; }, {}, {}, true,
                    minimum, false, {}, -1);
    EXPECT_EQ(stored.ColumnWidth(1), 45);
}

TEST(GridWidths, CellBackgroundColourIsPainted)
{
    MemTable table;
    table.AddField("Id", TFieldKind::Integer);
    table.AddField("Bedrag", TFieldKind::Currency);
    table.Open();
    for (int i = 1; i <= 3; ++i)
        table.AppendRecord({{"Id", i}, {"Bedrag", QVariant::fromValue(Currency::FromCents(i * 100))}});
    TTQGrid grid;
    grid.resize(500, 300);
    grid.show();
    grid.BindGrid(&table, {}, {}, {}, true, 100, false, {}, -1);
    const QColor cash(0x22, 0xAA, 0x44);
    // Grid row 2 is model row 1, which is the cell measured below.
    grid.SetCellColor(1, 2, cash);
    // The viewport is grabbed so that visualRect coordinates match pixels in the image.
    const QImage shot = grid.viewport()->grab().toImage();
    const QRect coloured = grid.visualRect(grid.Model()->index(1, 1));
    const QRect plain = grid.visualRect(grid.Model()->index(2, 1));
    // Pixels are sampled 4 pixels inside the cell, clear of the grid lines.
    EXPECT_EQ(shot.pixelColor(coloured.topLeft() + QPoint(4, 4)), cash);
    EXPECT_NE(shot.pixelColor(plain.topLeft() + QPoint(4, 4)), cash);
    EXPECT_EQ(grid.Model()->data(grid.Model()->index(1, 1), Qt::BackgroundRole).value<QColor>(), cash);
}

TEST(GridTableGone, DestroyingTheBoundTableEmptiesTheGridAndAClickReadsNothing)
{
    // Created on the heap so it can be deleted while the grid still lives.
    auto* table = new MemTable;
    table->AddField("Id", TFieldKind::Integer);
    table->AddField("Naam", TFieldKind::String, 20);
    table->Open();
    for (int i = 1; i <= 4; ++i)
        table->AppendRecord({{"Id", i}, {"Naam", QStringLiteral("Rij %1").arg(i)}});
    TTQGrid grid;
    grid.resize(500, 300);
    grid.show();
    int clicks = 0;
    grid.OnCellClick = [&](int, int) { ++clicks; };
    grid.BindGrid(table, {}, {}, {}, true, 60, true, {}, -1);
    // Worked out before the table is deleted, since the grid empties afterwards.
    const QPoint onRow2 = grid.visualRect(grid.Model()->index(1, 1)).center();
    // Row 2 is focused so that the reset to 0 after the deletion is visible.
    grid.SetFocusedRow(2);

    delete table;
    // Deleting the table unbinds it from the grid and clears the grid to a header row with no
    // columns.
    EXPECT_EQ(grid.BindedDataSet(), nullptr);
    EXPECT_EQ(grid.RowCount(), 1);   // the header row only
    EXPECT_EQ(grid.ColumnCount(), 0);
    EXPECT_EQ(grid.FocusedRow(), 0);
    // None of the mouse click, the Return key or a direct DoCellClick reaches OnCellClick.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, onRow2);
    QTest::keyClick(&grid, Qt::Key_Return);
    grid.DoCellClick(1, 2);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(grid.grab().isNull());
}

// A column's filter menu lists the names in it as typed: an "&" in one is no shortcut of the menu, and
// choosing it filters on the name itself.
TEST_F(GridFixture, TheFilterMenuListsANameWithAnAmpersandAsTyped)
{
    Fill(table, {{1, "Bar&Buffet", "1", At(2024, 1, 1), QDate(2024, 1, 1)},
                 {2, "Jeugd & familie", "1", At(2024, 1, 1), QDate(2024, 1, 1)}});
    Bind();
    grid.ShowFilterDropDown(1);
    // The drop-down menu is looked up as a child of the grid.
    auto* menu = grid.findChild<QMenu*>();
    ASSERT_TRUE(menu);
    QStringList shown;
    for (QAction* a : menu->actions()) {
        // The shown caption must be the name as typed, and the action text must define no
        // mnemonic.
        shown << OutsideCaption::Shown(a->text());
        EXPECT_TRUE(QKeySequence::mnemonic(a->text()).isEmpty()) << a->text().toStdString();
    }
    EXPECT_TRUE(shown.contains(QStringLiteral("Bar&Buffet"))) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Jeugd & familie"))) << shown.join(u'|').toStdString();
    // Triggering the action for "Bar&Buffet" filters the column on that exact name.
    for (QAction* a : menu->actions())
        if (OutsideCaption::Shown(a->text()) == QStringLiteral("Bar&Buffet"))
            a->trigger();
    EXPECT_EQ(Column(1), QStringList{QStringLiteral("Bar&Buffet")});
    menu->close();
}

// A cell's tooltip holds the name from the back end as typed; the tooltip label shows it as plain text
// and never loads the picture it names.
TEST_F(GridFixture, ACellsTooltipShowsOutsideTextAsTyped)
{
    // The names hold HTML markup and an ampersand, and the tooltip must carry them unchanged.
    const char* names[] = {R"(<img src="/tmp/x.png">Jan)", "<b>vet</b> & co", "Jan Jansen"};
    Fill(table, {{1, names[0], "1", At(2024, 1, 1), QDate(2024, 1, 1)},
                 {2, names[1], "1", At(2024, 1, 1), QDate(2024, 1, 1)},
                 {3, names[2], "1", At(2024, 1, 1), QDate(2024, 1, 1)}});
    Bind();
    for (int id = 1; id <= 3; ++id) {
        SCOPED_TRACE(id);
        // Every tooltip shows as plain text, so the cell hands the text over as it stands.
        EXPECT_EQ(grid.Model()->index(RowOfId(id) - 1, 1).data(Qt::ToolTipRole).toString(), QString::fromUtf8(names[id - 1]));
    }
}

// A caption cut by its section, or by the view's edge where the section runs past it, shows whole where
// the pointer rests on it; a caption that shows whole has no tooltip of its own.
TEST_F(GridFixture, ACutCaptionShowsWholeWhereThePointerRestsOnIt)
{
    // A long caption that a section of 60 pixels, or a view of 80 pixels, cannot show whole.
    table.FieldDef(0).DisplayLabel = "Voorstellingsnaam";   // Id
    Bind();
    auto* header = static_cast<TTQGridHeader*>(grid.horizontalHeader());
    struct Case {
        const char* name;
        int section;     // the section the pointer rests on
        int width;       // of that section
        int gridWidth;
        bool cut;
    };
    // A 300-pixel section in a 900-pixel grid fits. A 60-pixel section cuts the caption. A
    // 300-pixel section in an 80-pixel grid runs past the view's edge.
    const Case cases[] = {
        {"room enough", 0, 300, 900, false},
        {"cut by its section", 0, 60, 900, true},
        {"cut by the view's edge", 0, 300, 80, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid.resize(c.gridWidth, 300);
        // Scrolling to the start keeps section 0 at the left edge of the view.
        grid.horizontalScrollBar()->setValue(0);
        header->resizeSection(c.section, c.width);
        // Lets the resize and layout take effect before positions are read.
        QCoreApplication::processEvents();
        const QPoint at(header->sectionViewportPosition(c.section) + 10, header->height() / 2);
        // The pointer must lie inside the visible viewport, or the case tests nothing.
        ASSERT_LT(at.x(), header->viewport()->width());
        // The header method and the free function both give the full caption only when it is cut,
        // and an empty string otherwise.
        EXPECT_EQ(header->CutWholeOf(at), c.cut ? QStringLiteral("Voorstellingsnaam") : QString());
        EXPECT_EQ(CutWholeAt(header->viewport(), at), c.cut ? QStringLiteral("Voorstellingsnaam") : QString());
    }
}
