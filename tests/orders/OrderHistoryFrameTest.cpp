// The till's order history: the play day asked for, the grid it shows and what a click does.
#include "core/Helpers.h"
#include "orders/history/uFrameOrderHistory.h"
#include "tests/orders/HistoryFixture.h"
#include "ui/ElidedChoice.h"
#include "ui/TQRangeCalendar.h"
#include "ui/uFrameControlDateRange.h"

#include <QLineEdit>
#include <QRadioButton>

namespace {

const char* kTwoDays = R"({"orderHistory":[
 {"orderId":4711,"Status":0,"orderDateTime":"2024-03-05T00:40:00","title":"Hamlet","showDate":"2024-03-08T20:15:00",
  "ticketTypeName":"Volwassene","Count":2,"totalPrice":50.0,"Id":1},
 {"orderId":4720,"Status":2,"orderDateTime":"2024-03-05T01:10:00","title":"De Gruffalo","showDate":"2024-03-09T14:00:00",
  "ticketTypeName":"Kind","Count":3,"totalPrice":37.5,"Id":2},
 {"orderId":4702,"Status":1,"orderDateTime":"2024-03-04T22:00:00","title":"Jazz","showDate":"2024-03-04T21:30:00",
  "ticketTypeName":"CJP","Count":1,"totalPrice":20.0,"Id":3},
 {"orderId":4690,"Status":4,"orderDateTime":"2024-03-04T21:00:00","title":"Hamlet","showDate":"2024-03-08T20:15:00",
  "ticketTypeName":"Volwassene","Count":1,"totalPrice":25.0,"Id":4}]})";

class OrderHistoryFrame : public THistoryFixture
{
protected:
    void SetUp() override
    {
        THistoryFixture::SetUp();
        backend.On("GET", "/GetOrderHistory", TFakeAnswer::Json(kTwoDays));
        frame = new TframeOrderHistory(owner.get(), owner->pnlBase);
        frame->resize(1200, 600);
        frame->OnOrderSelected = [this](int id) { selected << id; };
        ShowOwner();
    }

    // Waits for the n-th history request and for its answer to be shown.
    TFakeRequest Fetched(std::size_t n)
    {
        EXPECT_TRUE(backend.WaitForRequests(n));
        EXPECT_TRUE(WaitFor([&] { return TRestExchangeQueue::PendingCount() == 0 && !TRestExchangeQueue::Busy(); }));
        QTest::qWait(10);
        return History().at(n - 1);
    }

    TframeOrderHistory* frame = nullptr;
    QList<int> selected;
};

} // namespace

TEST_F(OrderHistoryFrame, QuickChoicesAskForWholePlayDaysWrittenAsTheyStand)
{
    struct Case { const char* name; QTime clock; bool yesterday; const char* from; const char* to; };
    const Case cases[] = {
        {"today at 01:30", QTime(1, 30), false, "2024-03-04T03:00:00.000Z", "2024-03-05T03:00:00.000Z"},
        {"yesterday at 01:30", QTime(1, 30), true, "2024-03-03T03:00:00.000Z", "2024-03-04T03:00:00.000Z"},
        {"today at 14:00", QTime(14, 0), false, "2024-03-05T03:00:00.000Z", "2024-03-06T03:00:00.000Z"},
        {"yesterday at 14:00", QTime(14, 0), true, "2024-03-04T03:00:00.000Z", "2024-03-05T03:00:00.000Z"},
    };
    std::size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClockOverride clock(QDateTime(QDate(2024, 3, 5), c.clock));
        frame->tbSearchEdit->setText("oud");
        frame->tbShowsRangeSelect->setText("1-2-24  / 3-2-24");
        frame->Init();
        if (c.yesterday) {
            Fetched(++n);
            QTest::mouseClick(frame->btnYesterday, Qt::LeftButton);
        }
        const TFakeRequest r = Fetched(++n);
        EXPECT_EQ(Raw(r, "fromDateTime"), c.from);
        EXPECT_EQ(Raw(r, "toDateTime"), c.to);
        EXPECT_TRUE(r.HasHeader("searchstring"));
        EXPECT_EQ(Decoded(r, "searchstring"), "");
        EXPECT_EQ(Raw(r, "visitorId"), "0");
        EXPECT_EQ(frame->btnToday->isChecked(), !c.yesterday);
        EXPECT_TRUE(frame->tbSearchEdit->text().isEmpty());
        EXPECT_TRUE(frame->tbShowsRangeSelect->text().isEmpty());
    }
}

TEST_F(OrderHistoryFrame, ShowsNewestFirstWithStatusLabelsInTheirColours)
{
    frame->Init();
    Fetched(1);
    TTQGrid* grid = frame->TQGridHistory;
    EXPECT_EQ(ColumnTexts(grid, 0), QStringList({"4720", "4711", "4702", "4690"}));
    QStringList headers;
    for (int c = 0; c < grid->ColumnCount(); ++c)
        headers << grid->ColumnHeader(c);
    EXPECT_EQ(headers, QStringList({"Tr.", "Status", "Stat.", "Transactietijd", "Titel", "Datum", "Kaart", "#", "Prijs"}));
    EXPECT_EQ(grid->ColumnWidth(1), 0);
    EXPECT_EQ(ColumnTexts(grid, 2), QStringList({"Res.", "Bet.", "Macht.", "Wacht."}));
    EXPECT_EQ(grid->Cells(3, 1), TGridFormat::FormatDateTime("ddddd t", QDateTime(QDate(2024, 3, 5), QTime(1, 10))));
    const auto colour = [grid](int row) { return grid->Model()->index(row - 1, 2).data(Qt::ForegroundRole); };
    EXPECT_EQ(colour(1).value<QColor>(), QColor::fromRgba(Helpers::GetStatusSolidColor(2)));
    EXPECT_EQ(colour(2).value<QColor>(), QColor::fromRgba(Helpers::GetStatusSolidColor(0)));
    EXPECT_EQ(colour(3).value<QColor>(), QColor::fromRgba(Helpers::GetStatusSolidColor(1)));
    EXPECT_FALSE(colour(4).isValid());   // a waiting list has no colour of its own
    EXPECT_NE(Helpers::GetStatusSolidColor(0), Helpers::GetStatusSolidColor(2));
    // "Tr." is a number drawn at the left: its column has a delegate of its own.
    EXPECT_NE(grid->itemDelegateForColumn(0), grid->itemDelegate());
}

// A bar sale may come without a title: its row names the product sold there, and a row whose answer
// names nothing sold says so. A title the answer gives stays as it is.
TEST_F(OrderHistoryFrame, EveryRowNamesWhatWasSoldAlsoABarSaleWithoutATitle)
{
    backend.On("GET", "/GetOrderHistory", TFakeAnswer::Json(R"({"orderHistory":[
        {"orderId":5011,"Status":0,"orderDateTime":"2024-03-05T10:03:00","title":"","ticketTypeName":"Vaste gast","Id":4},
        {"orderId":5011,"Status":0,"orderDateTime":"2024-03-05T10:02:00","title":null,"ticketTypeName":"Cola","Id":3},
        {"orderId":5010,"Status":0,"orderDateTime":"2024-03-05T10:01:00","title":" ","ticketTypeName":"","Id":2},
        {"orderId":4711,"Status":0,"orderDateTime":"2024-03-05T10:00:00","title":"Hamlet","ticketTypeName":"Volwassene","Id":1}]})"));
    frame->Init();
    Fetched(1);
    TTQGrid* grid = frame->TQGridHistory;
    EXPECT_EQ(ColumnTexts(grid, 0), QStringList({"5011", "5011", "5010", "4711"}));
    EXPECT_EQ(ColumnTexts(grid, 4), QStringList({"Vaste gast", "Cola", "(niet genoemd door de server)", "Hamlet"}));
    EXPECT_EQ(ColumnTexts(grid, 6), QStringList({"Vaste gast", "Cola", "", "Volwassene"}));
}

// One value of the wrong kind does not empty the history: the list shows what it can read and marks the
// rest "onleesbaar", also an order number where a row read as 0 would stand for "nothing found"; a
// marked order number opens nothing, and nothing is mailed.
TEST_F(OrderHistoryFrame, AValueThatCannotBeReadIsMarkedAndTheRestOfTheHistoryShows)
{
    struct Case
    {
        const char* Name;
        const char* Answer;
        QStringList Orders;   // column "Tr."
        int Column;           // the column with the value that cannot be read
        int MarkedRow;        // its row in the grid (the header is row 0)
    };
    const Case cases[] = {
        {"a price", R"({"orderHistory":[
            {"orderId":4711,"Status":0,"orderDateTime":"2024-03-05T10:00:00","title":"Hamlet","totalPrice":"onbekend","Id":1},
            {"orderId":4720,"Status":2,"orderDateTime":"2024-03-05T11:00:00","title":"De Gruffalo","totalPrice":37.5,"Id":2}]})",
         {"4720", "4711"}, 8, 2},
        {"a date and the only order number", R"({"orderHistory":[
            {"orderId":"T-12","Status":0,"orderDateTime":"2024-02-31T10:00:00","title":"Hamlet","Id":1}]})",
         {"onleesbaar"}, 3, 1},
    };
    std::size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        backend.On("GET", "/GetOrderHistory", TFakeAnswer::Json(c.Answer));
        std::vector<TRestLog> logs;
        const int logId = TMsg::Subscribe<TRestLog>([&](const TRestLog& l) { logs.push_back(l); });
        frame->Init();
        Fetched(++n);
        TMsg::UnSubscribe<TRestLog>(logId);
        TTQGrid* grid = frame->TQGridHistory;
        EXPECT_EQ(ColumnTexts(grid, 0), c.Orders);
        for (int row = 1; row < grid->RowCount(); ++row)
            EXPECT_EQ(grid->Cells(c.Column, row) == "onleesbaar", row == c.MarkedRow) << row;
        EXPECT_TRUE(ColumnTexts(grid, 4).contains("Hamlet")) << "the rest of the row is read";
        for (const TRestLog& l : logs)
            EXPECT_FALSE(l.IsError) << "no error report: " << l.LogLine.toStdString();
        EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const TRestLog& l) { return l.Unreadable; }))
            << "the log names what could not be read";
        selected.clear();
        for (int row = 1; row <= int(c.Orders.size()); ++row)
            frame->TQGridHistoryCellClick(0, row);
        QList<int> readable;
        for (const QString& id : c.Orders)
            if (id != "onleesbaar")
                readable << id.toInt();
        EXPECT_EQ(selected, readable);
    }
}

TEST_F(OrderHistoryFrame, ARowClickHandsOverItsOrderOnlyWhenTheFirstCellIsAnOrderNumber)
{
    backend.On("GET", "/GetOrderHistory", TFakeAnswer::Json(R"({"orderHistory":[
        {"orderId":4711,"Status":0,"orderDateTime":"2024-03-05T10:00:00","title":"Hamlet","Id":1},
        {"orderId":null,"Status":0,"orderDateTime":"2024-03-05T09:00:00","title":"Los product","Id":2}]})"));
    frame->Init();
    Fetched(1);
    QTest::mouseClick(frame->TQGridHistory->viewport(), Qt::LeftButton, {},
                      frame->TQGridHistory->visualRect(frame->TQGridHistory->Model()->index(0, 4)).center());
    EXPECT_EQ(selected, QList<int>({4711}));
    frame->TQGridHistoryCellClick(4, 2);
    frame->TQGridHistoryCellClick(0, 0);   // the header row
    EXPECT_EQ(selected, QList<int>({4711}));
}

TEST_F(OrderHistoryFrame, NothingFoundShowsNoRowAndResetEmptiesTheGrid)
{
    frame->Init();
    Fetched(1);
    EXPECT_EQ(frame->TQGridHistory->RowCount(), 5);
    frame->Reset();
    EXPECT_FALSE(frame->TableOrderHistory->Active());
    EXPECT_EQ(frame->TQGridHistory->RowCount(), 1);

    // The back end's "nothing" is one blank row: no line reading "Bet." for an order 0.
    backend.On("GET", "/GetOrderHistory", TFakeAnswer::Json(R"({"orderHistory":[{"Id":0}]})"));
    frame->btnRefreshClick();
    Fetched(2);
    EXPECT_EQ(frame->TQGridHistory->RowCount(), 1);
}

TEST_F(OrderHistoryFrame, SearchBoxFetchesOnEnterEmptiesOnEscapeAndOnItsClearButton)
{
    frame->Init();
    Fetched(1);
    frame->tbSearchEdit->setFocus();
    QTest::keyClicks(frame->tbSearchEdit, " Hamlet");
    QTest::keyClick(frame->tbSearchEdit, Qt::Key_Return);
    EXPECT_EQ(Decoded(Fetched(2), "searchstring"), " Hamlet");
    QTest::keyClick(frame->tbSearchEdit, Qt::Key_Escape);
    EXPECT_TRUE(frame->tbSearchEdit->text().isEmpty());
    EXPECT_EQ(History().size(), 2u);   // Escape only empties
    frame->tbSearchEdit->setText("Jazz");
    QTest::mouseClick(frame->btnClearSearch, Qt::LeftButton);
    EXPECT_EQ(Decoded(Fetched(3), "searchstring"), "");
    EXPECT_TRUE(frame->tbSearchEdit->text().isEmpty());
}

TEST_F(OrderHistoryFrame, ThePastIsChosenInRangesOfAtMostThirtyOneDays)
{
    TClockOverride clock(QDateTime(QDate(2024, 3, 5), QTime(14, 0)));
    frame->Init();
    Fetched(1);
    QTest::mouseClick(frame->tbShowsRangeSelect, Qt::LeftButton);
    EXPECT_TRUE(frame->btnInPast->isChecked());
    ASSERT_TRUE(frame->PopupDateRange->isVisible());
    TControlDateRange* range = frame->fControlHistoryDateRange;
    EXPECT_EQ(range->MaxDaysDifference, 31);

    // Widening the range pulls the other date along.
    range->CalendarFromDateSelected(QDate(2023, 12, 1));
    EXPECT_EQ(range->FromDate(), QDate(2023, 12, 1));
    EXPECT_EQ(range->ToDate(), QDate(2024, 1, 1));
    range->CalendarToDateSelected(QDate(2024, 3, 1));
    EXPECT_EQ(range->FromDate(), QDate(2024, 1, 30));
    QTest::mouseClick(range->btnDateRangeOk, Qt::LeftButton);
    EXPECT_EQ(frame->tbShowsRangeSelect->text(), range->GetDateRangeText());
    const TFakeRequest r = Fetched(2);
    EXPECT_EQ(Raw(r, "fromDateTime"), "2024-01-30T03:00:00.000Z");
    EXPECT_EQ(Raw(r, "toDateTime"), "2024-03-02T03:00:00.000Z");

    frame->btnInPast->click();
    ASSERT_TRUE(frame->PopupDateRange->isVisible());
    QTest::mouseClick(range->btnDateRangeCancel, Qt::LeftButton);
    EXPECT_EQ(frame->tbShowsRangeSelect->text(), "Verleden");
    EXPECT_EQ(History().size(), 2u);
}

// Long titles in a narrow history (the least window's work area and less): the text columns give way,
// the title keeping a readable start in view; numbers, dates and amounts keep their width; wide again,
// the text columns have their width back.
TEST_F(OrderHistoryFrame, InANarrowHistoryTheTitlesKeepAReadableStart)
{
    const QString title = QStringLiteral("Het Zwanenmeer door het Nationaal Ballet met het Residentie Orkest");
    const QString ticket = QStringLiteral("Volwassene met Cultuurkaart en programmaboekje");
    backend.On("GET", "/GetOrderHistory", TFakeAnswer::Json(QStringLiteral(R"({"orderHistory":[
 {"orderId":4711,"Status":0,"orderDateTime":"2024-03-05T00:40:00","title":"%1","showDate":"2024-03-08T20:15:00",
  "ticketTypeName":"%2","Count":2,"totalPrice":1250.0,"Id":1},
 {"orderId":4720,"Status":9,"orderDateTime":"2024-03-05T01:10:00","title":"%1","showDate":"2024-03-09T14:00:00",
  "ticketTypeName":"%2","Count":3,"totalPrice":37.5,"Id":2}]})").arg(title, ticket).toStdString()));
    frame->Init();
    Fetched(1);
    TTQGrid* grid = frame->TQGridHistory;
    ASSERT_EQ(grid->Model()->rowCount(), 2);
    const auto shown = [grid](int row, int column) { return TTQGridDelegate::ShownText(grid, grid->Model()->index(row, column)); };
    QHash<int, int> kept;   // the width of every column that is no text, from the wide history
    for (int c = 0; c < grid->ColumnCount(); ++c)
        if (c != 2 && c != 4 && c != 6)
            kept.insert(c, grid->ColumnWidth(c));
    QList<int> wide;   // the text columns' widths in the wide history
    for (const int c : {2, 4, 6})
        wide << grid->ColumnWidth(c);
    for (const int width : {1200, 640, 560, 480, 1200}) {
        SCOPED_TRACE(width);
        frame->resize(width, 600);
        QTest::qWait(20);
        for (int row = 0; row < 2; ++row) {
            const QString t = shown(row, 4);
            EXPECT_TRUE(t == title || (t.startsWith(title.left(12)) && t.endsWith(QStringLiteral("…")))) << t.toStdString();
            EXPECT_EQ(shown(row, 2), grid->Model()->index(row, 2).data().toString()) << "the status label whole";
        }
        if (width == 1200)
            EXPECT_EQ(QList<int>({grid->ColumnWidth(2), grid->ColumnWidth(4), grid->ColumnWidth(6)}), wide);
        else
            EXPECT_LT(grid->ColumnWidth(4), wide[1]) << "the title gave way";
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            EXPECT_EQ(grid->ColumnWidth(it.key()), it.value()) << grid->ColumnHeader(it.key()).toStdString();
        // The title's start is in view.
        const QRect cell = grid->visualRect(grid->Model()->index(0, 4));
        EXPECT_LT(cell.left() + 60, grid->viewport()->width());
    }
}

// Narrowed as beside the visitor's summary at the least window, the day keys keep the first letter of
// their names before the "…" (whole under the pointer), and stay inside the bar, clear of each other.
TEST_F(OrderHistoryFrame, TheDayKeysKeepTheirFirstLetterWhereTheBarIsNarrow)
{
    for (const int width : {440, 405}) {   // beside the open summary at 1024 wide, the bar is about 410
        SCOPED_TRACE(width);
        frame->resize(width, 600);
        QTest::qWait(20);
        QList<QRadioButton*> days{frame->btnToday, frame->btnYesterday, frame->btnInPast};
        for (QRadioButton* day : days) {
            SCOPED_TRACE(day->text().toStdString());
            auto* elided = dynamic_cast<TElidedRadioButton*>(day);
            ASSERT_NE(elided, nullptr);
            EXPECT_TRUE(elided->ShownText().startsWith(day->text().left(1))) << elided->ShownText().toStdString();
            EXPECT_TRUE(frame->ToolbarHistory->rect().contains(day->geometry()));
            for (QRadioButton* other : days)
                EXPECT_TRUE(day == other || !day->geometry().intersects(other->geometry()));
            EXPECT_FALSE(day->geometry().intersects(frame->btnRefresh->geometry()));
        }
    }
}
