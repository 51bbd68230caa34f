// The visitor's order history: only for a loaded visitor, the last twelve months, a click loads the
// order and keeps the history open, closing takes the opener's mask down.
#include "orders/history/uFormVisitorOrderHisitory.h"
#include "tests/orders/HistoryFixture.h"
#include "ui/Styles.h"
#include "ui/uFrameBase.h"

#include <QLineEdit>

namespace {

// Two orders listed oldest first. The grid shows them newest first.
const char* kVisitorHistory = R"({"orderHistory":[
 {"OrderId":4801,"Status":1,"OrderDateTime":"2024-01-25T19:00:00","Title":"Het Zwanenmeer","ShowDate":"2024-02-01T20:00:00",
  "TicketTypeName":"Volwassene","Count":2,"TotalPrice":50.0,"VisitorId":1001,"Id":1},
 {"OrderId":4912,"Status":2,"OrderDateTime":"2024-02-29T10:00:00","Title":"De Gruffalo","ShowDate":"2024-03-09T14:00:00",
  "TicketTypeName":"Kind t/m 12 jaar","Count":3,"TotalPrice":37.5,"VisitorId":1001,"Id":2}]})";

// The history is opened from a frame on the owner's base panel, so its lifetime can be tied to
// that frame.
class VisitorOrderHistory : public THistoryFixture
{
protected:
    void SetUp() override
    {
        THistoryFixture::SetUp();
        backend.On("GET", "/GetOrderHistory", TFakeAnswer::Json(kVisitorHistory));
        opener = new TframeBase(owner.get(), owner->pnlBase);
        opener->setGeometry(0, 0, 900, 700);
        ShowOwner();
    }

    // Loading a visitor is what makes opening the history send a request.
    void LoadVisitor() { Fill(dm->TableVisitor, R"([{"Id":1001,"Firstname":"Anna","Lastname":"Vries"}])"); }

    bool Answered()
    {
        // Done once the REST queue has nothing waiting and nothing in flight, that is, once the
        // answer has been handled.
        return WaitFor([] { return TRestExchangeQueue::PendingCount() == 0 && !TRestExchangeQueue::Busy(); });
    }

    TframeBase* opener = nullptr;
};

} // namespace

TEST_F(VisitorOrderHistory, WithoutALoadedVisitorNothingIsAsked)
{
    TFormVisitorOrderHistory* history = ShowVisitorOrderHistory(opener);
    QTest::qWait(200);
    EXPECT_EQ(backend.RequestCount(), 0u);
    // Without a visitor no request goes out, and the grid keeps only its fixed top row.
    EXPECT_EQ(history->GridHistory->RowCount(), 1);
    EXPECT_FALSE(history->BusyMaskVisible());
    EXPECT_EQ(history->windowTitle(), "Transactie geschiedenis");
    // The global pointer refers to the form that was just shown.
    EXPECT_EQ(FormVisitorOrderHistory.data(), history);
}

TEST_F(VisitorOrderHistory, OpensOnTheLastTwelveMonthsOfTheLoadedVisitor)
{
    // With the clock fixed, "from" is the same day a year earlier and "to" is the day after, both
    // at 03:00 UTC.
    TClockOverride clock(QDateTime(QDate(2024, 3, 5), QTime(14, 0)));
    LoadVisitor();
    TFormVisitorOrderHistory* history = ShowVisitorOrderHistory(opener);
    EXPECT_TRUE(owner->Mask->isVisible());
    ASSERT_TRUE(backend.WaitForRequests(1));
    ASSERT_TRUE(Answered());
    const TFakeRequest r = History().at(0);
    EXPECT_EQ(Raw(r, "fromDateTime"), "2023-03-05T03:00:00.000Z");
    EXPECT_EQ(Raw(r, "toDateTime"), "2024-03-06T03:00:00.000Z");
    EXPECT_EQ(Raw(r, "visitorId"), "1001");
    EXPECT_EQ(ColumnTexts(history->GridHistory, 0), QStringList({"4912", "4801"}));
    // Column 1 is kept at width 0 so that it takes no room on screen.
    EXPECT_EQ(history->GridHistory->ColumnWidth(1), 0);
    EXPECT_EQ(ColumnTexts(history->GridHistory, 2), QStringList({"Res.", "Macht."}));
    EXPECT_FALSE(history->BusyMaskVisible());
    // Only the OK button is shown.
    EXPECT_FALSE(history->btnNo->isVisible());
}

TEST_F(VisitorOrderHistory, ARowClickLoadsTheOrderAndTheHistoryStaysOpenUntilOk)
{
    auto loads = Collect<TOrderIdMessage>();
    LoadVisitor();
    QPointer<TFormVisitorOrderHistory> history = ShowVisitorOrderHistory(opener);
    ASSERT_TRUE(backend.WaitForRequests(1));
    ASSERT_TRUE(Answered());
    QTest::qWait(10);
    // Rows count from 1 after the fixed row, so row 2 is the second line, 4801, in newest-first
    // order.
    history->GridHistoryCellClick(3, 2);
    ASSERT_EQ(loads->size(), 1u);
    EXPECT_EQ(loads->at(0).OrderId, 4801);
    // The order loads while the history and the owner's mask both stay up.
    EXPECT_TRUE(history->isVisible());
    EXPECT_TRUE(owner->Mask->isVisible());

    QTest::mouseClick(history->btnYes, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return history.isNull(); }));
    // OK closes the history and takes the owner's mask down.
    EXPECT_FALSE(owner->Mask->isVisible());
}

TEST_F(VisitorOrderHistory, SearchRangeAndClearButtonsFetchAgain)
{
    TClockOverride clock(QDateTime(QDate(2024, 3, 5), QTime(14, 0)));
    LoadVisitor();
    TFormVisitorOrderHistory* history = ShowVisitorOrderHistory(opener);
    ASSERT_TRUE(backend.WaitForRequests(1));
    ASSERT_TRUE(Answered());

    history->tbSearchEdit->setFocus();
    QTest::keyClicks(history->tbSearchEdit, "Gruffalo");
    QTest::keyClick(history->tbSearchEdit, Qt::Key_Return);
    ASSERT_TRUE(backend.WaitForRequests(2));
    EXPECT_EQ(Decoded(History().at(1), "searchstring"), "Gruffalo");
    ASSERT_TRUE(Answered());
    QTest::keyClick(history->tbSearchEdit, Qt::Key_Escape);   // empties, does not close
    EXPECT_TRUE(history->tbSearchEdit->text().isEmpty());
    EXPECT_TRUE(history->isVisible());

    // A range of any length; the clear button goes back to the last twelve months.
    QTest::mouseClick(history->tbShowsRangeSelect, Qt::LeftButton);
    ASSERT_TRUE(history->PopupDateRange->isVisible());
    history->fControlHistoryDateRange->CalendarFromDateSelected(QDate(2021, 1, 1));
    // Ranges longer than a year are accepted. The end date is sent as the next day at 03:00 UTC.
    history->fControlHistoryDateRange->CalendarToDateSelected(QDate(2022, 6, 30));
    QTest::mouseClick(history->fControlHistoryDateRange->btnDateRangeOk, Qt::LeftButton);
    ASSERT_TRUE(backend.WaitForRequests(3));
    EXPECT_EQ(Raw(History().at(2), "fromDateTime"), "2021-01-01T03:00:00.000Z");
    EXPECT_EQ(Raw(History().at(2), "toDateTime"), "2022-07-01T03:00:00.000Z");
    ASSERT_TRUE(Answered());
    // Clearing fetches the twelve-month range again and empties the range text.
    QTest::mouseClick(history->btnClearShowSelection, Qt::LeftButton);
    ASSERT_TRUE(backend.WaitForRequests(4));
    EXPECT_EQ(Raw(History().at(3), "fromDateTime"), "2023-03-05T03:00:00.000Z");
    EXPECT_TRUE(history->tbShowsRangeSelect->text().isEmpty());
}

TEST_F(VisitorOrderHistory, AnAnswerAfterClosingFindsNoHistoryToFill)
{
    // The answer is held back 300 ms so that it arrives after the history has closed.
    backend.On("GET", "/GetOrderHistory", [](const TFakeRequest&) {
        TFakeAnswer a = TFakeAnswer::Json(kVisitorHistory);
        a.Delay = std::chrono::milliseconds(300);
        return a;
    });
    LoadVisitor();
    QPointer<TFormVisitorOrderHistory> history = ShowVisitorOrderHistory(opener);
    ASSERT_TRUE(backend.WaitForRequests(1));
    history->Close();
    EXPECT_TRUE(WaitFor([&] { return history.isNull(); }));
    EXPECT_FALSE(owner->Mask->isVisible());
    ASSERT_TRUE(Answered());
    // The answer still lands in the data module's request table, with no form left to fill.
    EXPECT_EQ(dm->ReqVisitorHistory->RecordCount(), 2);
}

TEST_F(VisitorOrderHistory, ClosesWithItsOpener)
{
    QPointer<TFormVisitorOrderHistory> history = ShowVisitorOrderHistory(opener);
    // Deleting the opener closes the history and takes the mask down.
    delete opener;
    EXPECT_TRUE(WaitFor([&] { return history.isNull(); }));
    EXPECT_FALSE(owner->Mask->isVisible());
}

TEST_F(VisitorOrderHistory, TheFormGoingDownWithTheHistoryOpenLeavesNothingBehind)
{
    ShowVisitorOrderHistory(opener);
    QTest::qWait(20);
    owner.reset();   // the opener and the history go with it
    // The next form restyles every widget still alive: nothing of the old form may be among them.
    TStyles::ChosenThemeProvider = [] { return QStringLiteral("sbLightWaikawa"); };
    auto next = std::make_unique<TFormBase>();
    TStyles::ChosenThemeProvider = [] { return QStringLiteral("sbDarkWaikawa"); };
    auto again = std::make_unique<TFormBase>();
    TStyles::ChosenThemeProvider = nullptr;
    // The global pointer has gone null together with the destroyed history.
    EXPECT_TRUE(FormVisitorOrderHistory.isNull());
}
