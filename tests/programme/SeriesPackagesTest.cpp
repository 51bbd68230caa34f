// The series and packages panels of the programme list: what opening, filtering, applying a series
// discount and closing send and show, against the fake back end over HTTPS, and the whole road
// against the demo venue.
#include "ProgrammeFixture.h"

#include "programme/uButtonGrid.h"
#include "programme/uFramePackages.h"
#include "programme/uFrameProgramListClassic.h"
#include "programme/uFrameSeries.h"
#include "tests/fakes/DemoVenue.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "ui/uFormBase.h"

#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QToolButton>

namespace {

// The series the fake offers: two of them, listed out of their sort order.
const char* kTwoSeries = R"({"seriePosibilties":[
    {"name":"Theaterabonnement","id":8,"minimalCount":5,"currentCount":1,"discountPerc":15,"sortOrder":2},
    {"name":"Jazz","id":7,"minimalCount":3,"currentCount":2,"discountPerc":10,"sortOrder":1}]})";

// Fixture that puts a classic programme list in a 1100 by 700 form and shows it. The tests drive
// its series and packages buttons, panels and grids against the fake back end. They read the
// outcome from the grids, the order tables and the requests the back end has seen.
class SeriesPackages : public TProgrammeFixture
{
protected:
    void SetUp() override
    {
        TProgrammeFixture::SetUp();
        form = std::make_unique<TFormBase>();
        form->resize(1100, 700);
        frame = new TFrameProgramListClassic(form.get(), form->pnlBase);
        TQLayout::SetAlign(frame, TAlignLayout::Client);
        form->show();
        // Every discount run ends with this callback. The discount tests wait on this counter
        // rather than on requests, and check that it rose by exactly one.
        frame->OnUpdateSerialDiscount = [this] { ++discountCallbacks; };
    }
    void TearDown() override
    {
        form.reset();
        TProgrammeFixture::TearDown();
    }

    // Writes the venue's series and packages flags into TableMember and calls Reset. After that
    // the buttons' visibility follows the flags, as the first test checks for all four pairs.
    void SetVenue(bool series, bool packages)
    {
        Fill(main->TableMember, QStringLiteral(R"([{"HasSeries":%1,"HasPackages":%2}])")
                                    .arg(series ? "true" : "false", packages ? "true" : "false").toUtf8());
        frame->Reset();
    }

    // Genre -1 " Geen" has the lowest sort order. The filter test expects the genre box to return
    // to it when the series panel closes.
    void SetGenres()
    {
        Fill(main->TableGenres, R"([{"id":-1,"name":" Geen","sortorder":-9999},{"id":2,"name":"Muziek","sortorder":1},
                                    {"id":5,"name":"Cabaret","sortorder":2}])");
    }

    // One order row with Status 3. Its id is what the series and discount requests send as
    // orderId.
    void SetOrder(int id)
    {
        Fill(main->TableOrder, QStringLiteral(R"([{"Id":%1,"Status":3}])").arg(id).toUtf8());
    }

    // Waits until the back end has seen `n` requests since the last ClearRequests, and the client
    // has handled the last answer.
    void WaitRequests(std::size_t n)
    {
        // First waits for the back end to count n requests, then for the client's REST queue to be
        // idle with nothing pending, so that the answer has been handled. The short wait after
        // lets any events it queued run, and both waits give up after 15 seconds.
        ASSERT_TRUE(backend.WaitForRequests(n, std::chrono::seconds(15)));
        ASSERT_TRUE(QTest::qWaitFor([] { return !TRestExchangeQueue::Busy() && TRestExchangeQueue::PendingCount() == 0; },
                                    15000));
        QTest::qWait(10);
    }

    // Counts by exact path, and only since the last ClearRequests.
    std::size_t RequestsTo(const std::string& path) const
    {
        std::size_t n = 0;
        for (const TFakeRequest& r : backend.Requests())
            n += r.Path == path;
        return n;
    }

    // The last request to the path, or a default TFakeRequest when there was none.
    TFakeRequest LastTo(const std::string& path) const
    {
        TFakeRequest last;
        for (const TFakeRequest& r : backend.Requests())
            if (r.Path == path)
                last = r;
        return last;
    }

    // Clears the request log first so that the single wait counts only the series offers fetched
    // on opening. The panel is shown on the click itself, before the answer arrives.
    void OpenSeries()
    {
        backend.ClearRequests();
        QTest::mouseClick(frame->btnSerials, Qt::LeftButton);
        ASSERT_TRUE(frame->SeriesPanelShown());
        WaitRequests(1);
    }

    TButtonGrid* SerialGrid() const { return frame->FrameSeries->GridSerial; }
    TButtonGrid* PackageGrid() const { return frame->FramePackages->GridPackage; }

    // Row of the series grid whose Name cell equals the name, or -1. The grid keeps series in sort
    // order rather than answer order, so tests look rows up by name.
    int SerialRow(const QString& name) const
    {
        for (int r = 0; r < SerialGrid()->rowCount(); ++r)
            if (SerialGrid()->CellText("Name", r) == name)
                return r;
        return -1;
    }

    // Show ids in list order, from column 1 of each row after row 0. Cells that do not parse as
    // integers are skipped.
    QList<int> ShownIds() const
    {
        QList<int> out;
        TTQGrid* grid = frame->GridShowList;
        for (int r = 1; r < grid->RowCount(); ++r) {
            bool ok = false;
            const int id = grid->Cells(1, r).toInt(&ok);
            if (ok)
                out << id;
        }
        return out;
    }

    // The OrderItemId of every line, sorted so the comparison ignores line order; empty when the
    // table is not active.
    QList<int> OrderLineIds() const
    {
        QList<int> out;
        MemTable* t = main->TableOrderDetails;
        for (int r = 0; t->Active() && r < t->RecordCount(); ++r)
            out << t->Record(r).AsInteger("OrderItemId");
        std::sort(out.begin(), out.end());
        return out;
    }

    std::unique_ptr<TFormBase> form;
    TFrameProgramListClassic* frame = nullptr;
    int discountCallbacks = 0;
};

} // namespace

TEST_F(SeriesPackages, TogglesFollowTheVenueAndShowAtMostOnePanel)
{
    StartBackend();
    backend.On("GET", "/GetSeriePossibilities", TFakeAnswer::Json(kTwoSeries));
    backend.On("GET", "/Package", TFakeAnswer::Json(R"({"packages":[{"name1":"Route","description5":"1"}]})"));
    struct Case { bool series, packages; };
    // Each flag pair is set and Reset runs, and each button's visibility follows its own flag.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SetVenue(c.series, c.packages);
        EXPECT_EQ(frame->btnSerials->isVisible(), c.series);
        EXPECT_EQ(frame->btnPackages->isVisible(), c.packages);
    }
    EXPECT_FALSE(frame->SeriesPanelShown());
    EXPECT_FALSE(frame->PackagesPanelShown());

    // The last pair turned both flags on, so the series button is there to click.
    OpenSeries();
    EXPECT_TRUE(frame->btnSerials->isChecked());
    EXPECT_TRUE(frame->FrameSeries->Fading() || frame->FrameSeries->graphicsEffect() == nullptr);
    // Opening packages closes the series panel and unchecks its button, and the packages list is
    // fetched with one GET.
    backend.ClearRequests();
    QTest::mouseClick(frame->btnPackages, Qt::LeftButton);
    WaitRequests(1);
    EXPECT_FALSE(frame->SeriesPanelShown());
    EXPECT_FALSE(frame->btnSerials->isChecked());
    EXPECT_TRUE(frame->PackagesPanelShown());
    EXPECT_TRUE(frame->btnPackages->isChecked());
    EXPECT_EQ(LastTo("/Package").Method, "GET");
    // Opening packages reloads nothing of the list, whose series rows stay until the next load.
    EXPECT_EQ(RequestsTo("/shows"), 0u);

    // Clicking series again closes the packages panel and unchecks its button at once, before the
    // series answer arrives.
    QTest::mouseClick(frame->btnSerials, Qt::LeftButton);
    EXPECT_TRUE(frame->SeriesPanelShown());
    EXPECT_FALSE(frame->PackagesPanelShown());
    EXPECT_FALSE(frame->btnPackages->isChecked());

    // A restart closes the panels, forgets the packages and shows the buttons the venue has.
    WaitRequests(1);
    Fill(main->TableMember, R"([{"HasSeries":false,"HasPackages":true}])");
    frame->Restart();
    EXPECT_FALSE(frame->SeriesPanelShown());
    EXPECT_FALSE(frame->PackagesPanelShown());
    EXPECT_FALSE(frame->btnSerials->isVisible());
    EXPECT_FALSE(frame->btnSerials->isChecked());
    EXPECT_TRUE(frame->btnPackages->isVisible());
    EXPECT_FALSE(frame->btnPackages->isChecked());
    EXPECT_FALSE(frame->FramePackages->TablePackages->Active());
}

// With no order loaded, the series request sends orderId 0 and is the only request made on
// opening.
TEST_F(SeriesPackages, OpeningTheSeriesAsksForTheLoadedOrderWithoutReloadingTheShows)
{
    StartBackend();
    backend.On("GET", "/GetSeriePossibilities", TFakeAnswer::Json(kTwoSeries));
    SetVenue(true, false);

    OpenSeries();
    EXPECT_EQ(backend.Requests().size(), 1u);
    EXPECT_EQ(LastTo("/GetSeriePossibilities").Header("orderId"), "0");
    EXPECT_EQ(SerialGrid()->rowCount(), 2);
    // Kept in their sort order.
    EXPECT_EQ(SerialGrid()->CellText("Name", 0), "Jazz");
    // Jazz has sortOrder 1 and comes second in the answer, yet takes row 0; its counts and
    // discount show as plain numbers.
    EXPECT_EQ(SerialGrid()->CellText("CurrentCount", 0), "2");
    EXPECT_EQ(SerialGrid()->CellText("MinimalCount", 0), "3");
    EXPECT_EQ(SerialGrid()->CellText("DiscountPerc", 0), "10");
    EXPECT_EQ(SerialGrid()->Button(TFrameSeries::ColSelectSerie, 0)->text(), "Filter");
    EXPECT_EQ(SerialGrid()->Button(TFrameSeries::ColApplySerial, 0)->text(), "Voeg korting toe");
    // Collects only the visible columns: the two button columns with empty headers, then the four
    // data columns. Hidden columns are left out.
    QStringList headers;
    for (int c = 0; c < SerialGrid()->columnCount(); ++c)
        if (!SerialGrid()->isColumnHidden(c))
            headers << SerialGrid()->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{"", "", "Serie", "Vereist", "Besteld", "Korting(%)"}));

    // With an order loaded its id goes; the follow-up runs once the offers are in.
    SetOrder(5123);
    backend.ClearRequests();
    bool followedUp = false;
    // The follow-up runs only from the answer: it is false right after the call and true after the
    // wait, and when it runs exactly one request has been made.
    frame->GetAvailableSerialsAndTotals([&] {
        followedUp = true;
        EXPECT_EQ(backend.Requests().size(), 1u);
    });
    EXPECT_FALSE(followedUp);
    WaitRequests(1);
    EXPECT_TRUE(followedUp);
    EXPECT_EQ(LastTo("/GetSeriePossibilities").Header("orderId"), "5123");

    // A closed panel asks nothing and follows up at once.
    QTest::mouseClick(frame->btnSerials, Qt::LeftButton);
    WaitRequests(1);
    backend.ClearRequests();
    followedUp = false;
    // With the panel closed the follow-up runs inside the call itself, and the 50 ms wait shows
    // that no request goes out later either.
    frame->GetAvailableSerialsAndTotals([&] { followedUp = true; });
    EXPECT_TRUE(followedUp);
    QTest::qWait(50);
    EXPECT_EQ(backend.RequestCount(), 0u);
}

// The apply button is enabled when currentCount is at least minimalCount. 2 of 3 and 0 of 5 stay
// disabled, while 3 of 3 and 6 of 5 are enabled; the filter button is enabled in every row.
TEST_F(SeriesPackages, ApplyButtonIsEnabledOnlyWhenTheOrderHoldsEnoughTickets)
{
    StartBackend();
    backend.On("GET", "/GetSeriePossibilities", TFakeAnswer::Json(R"({"seriePosibilties":[
        {"name":"Twee van drie","id":1,"minimalCount":3,"currentCount":2,"discountPerc":10,"sortOrder":1},
        {"name":"Drie van drie","id":2,"minimalCount":3,"currentCount":3,"discountPerc":10,"sortOrder":2},
        {"name":"Zes van vijf","id":3,"minimalCount":5,"currentCount":6,"discountPerc":15,"sortOrder":3},
        {"name":"Geen van vijf","id":4,"minimalCount":5,"currentCount":0,"discountPerc":15,"sortOrder":4}]})"));
    SetVenue(true, false);
    OpenSeries();
    struct Case { const char* name; bool enabled; };
    for (const Case c : {Case{"Twee van drie", false}, Case{"Drie van drie", true}, Case{"Zes van vijf", true},
                         Case{"Geen van vijf", false}}) {
        SCOPED_TRACE(c.name);
        const int row = SerialRow(c.name);
        ASSERT_GE(row, 0);
        EXPECT_EQ(SerialGrid()->Button(TFrameSeries::ColApplySerial, row)->isEnabled(), c.enabled);
        EXPECT_TRUE(SerialGrid()->Button(TFrameSeries::ColSelectSerie, row)->isEnabled());
    }

    // A disabled button sends nothing.
    backend.ClearRequests();
    // After a click on a disabled button and 100 ms of waiting, no request was made and no busy
    // mask was shown.
    QTest::mouseClick(SerialGrid()->Button(TFrameSeries::ColApplySerial, SerialRow("Twee van drie")), Qt::LeftButton);
    QTest::qWait(100);
    EXPECT_EQ(backend.RequestCount(), 0u);
    EXPECT_FALSE(form->BusyMaskVisible());
}

TEST_F(SeriesPackages, FilterOnASeriesReloadsItsShowsAndClosingStartsAfresh)
{
    StartBackend();
    SetGenres();
    SetVenue(true, false);
    backend.On("GET", "/GetSeriePossibilities", TFakeAnswer::Json(kTwoSeries));
    // Show 1 starts at 21:00 on 5 March 2024, and shows 2 and 3 start a day later.
    const QDateTime start(QDate(2024, 3, 5), QTime(21, 0));
    QJsonObject jazzOne = Show(1, "Jazz Trio", start);
    jazzOne["genreId"] = 2;
    QJsonObject jazzTwo = Show(2, "Jazz Kwartet", start.addDays(1));
    jazzTwo["genreId"] = 2;
    QJsonObject cabaret = Show(3, "Lachsalvo", start.addDays(1));
    cabaret["genreId"] = 5;
    const std::string all = ShowsJson({jazzOne, jazzTwo, cabaret}).toStdString();
    backend.On("GET", "/shows", TFakeAnswer::Json(all));

    // The list's own setting looks 30 hours back; series loads look 12 hours back all the same.
    helper->TableSettings.Edit();
    helper->TableSettings.FieldByName("ShowListHoursInPast").SetAsInteger(30);
    helper->TableSettings.Post();
    const TClockOverride clock(QDateTime(QDate(2024, 3, 5), QTime(20, 0)));
    int before = loadedCount;
    frame->LoadAndBind();
    ASSERT_TRUE(WaitLoaded(before));
    EXPECT_EQ(backend.LastRequest().Header("FromDateTime"), "2024-03-04T14:00:00.000Z");

    // Words, genre and grouping chosen before.
    frame->cmbGenre->setCurrentIndex(frame->cmbGenre->findText("Muziek"));
    frame->cmbGenreClosePopup();
    frame->tbSearchEdit->setFocus();
    QTest::keyClicks(frame->tbSearchEdit, "trio");
    EXPECT_EQ(ShownIds(), QList<int>{1});
    std::unique_ptr<QMimeData> drag(frame->GridShowList->ColumnDragMimeData(2));
    ASSERT_TRUE(drag);
    frame->Panel1DragDrop(drag.get());
    ASSERT_TRUE(frame->GridShowList->Grouped());
    frame->tbShowsRangeSelect->setText("1-3-24  / 3-3-24");

    OpenSeries();
    EXPECT_EQ(RequestsTo("/shows"), 0u);
    backend.ClearRequests();
    before = loadedCount;
    // Filtering on Theaterabonnement (id 8) reloads the shows with SerieId 8. The window runs from
    // twelve hours before the fixed clock, 08:00 on 5 March, up to ten years after it, 20:00 on 5
    // March 2034; the 30-hour setting is not used.
    QTest::mouseClick(SerialGrid()->Button(TFrameSeries::ColSelectSerie, SerialRow("Theaterabonnement")), Qt::LeftButton);
    ASSERT_TRUE(WaitLoaded(before));
    const TFakeRequest load = LastTo("/shows");
    EXPECT_EQ(load.Header("SerieId"), "8");
    EXPECT_EQ(load.Header("FromDateTime"), "2024-03-05T08:00:00.000Z");
    EXPECT_EQ(load.Header("ToDateTime"), "2034-03-05T20:00:00.000Z");
    // The range box is emptied, while the search words, genre and grouping stay and keep narrowing
    // the reloaded shows down to show 1. The panel stays open.
    EXPECT_TRUE(frame->tbShowsRangeSelect->text().isEmpty());
    EXPECT_EQ(frame->tbSearchEdit->text(), "trio");
    EXPECT_EQ(frame->cmbGenre->currentText(), "Muziek");
    EXPECT_TRUE(frame->GridShowList->Grouped());
    EXPECT_EQ(ShownIds(), QList<int>{1});
    EXPECT_TRUE(frame->SeriesPanelShown());

    // Closing: search, genre and range cleared, all shows from twelve hours back, no series.
    frame->tbShowsRangeSelect->setText("1-3-24  / 3-3-24");
    backend.ClearRequests();
    before = loadedCount;
    QTest::mouseClick(frame->btnSerials, Qt::LeftButton);
    ASSERT_TRUE(WaitLoaded(before));
    EXPECT_FALSE(frame->SeriesPanelShown());
    EXPECT_FALSE(frame->btnSerials->isChecked());
    // The close makes exactly one request: a shows load with SerieId 0, from twelve hours back.
    EXPECT_EQ(backend.RequestCount(), 1u);
    EXPECT_EQ(LastTo("/shows").Header("SerieId"), "0");
    EXPECT_EQ(LastTo("/shows").Header("FromDateTime"), "2024-03-05T08:00:00.000Z");
    EXPECT_TRUE(frame->tbSearchEdit->text().isEmpty());
    EXPECT_EQ(frame->cmbGenre->currentText(), " Geen");
    // The genre table's cursor is also moved to the -1 row, not only the box's text.
    EXPECT_EQ(main->TableGenres->FieldByName("id").AsInteger(), -1);
    EXPECT_TRUE(frame->tbShowsRangeSelect->text().isEmpty());
    // The cleared words and genre narrow nothing any more.
    EXPECT_EQ(ShownIds().size(), 3);
}

// The order's lines follow what the back end holds: a confirmed discount brings them, a refusal leaves
// them, and an answer that settles nothing (without lines, or none at all) has the order loaded again,
// since the back end may have applied the discount: the desk shows its prices and says so.
TEST_F(SeriesPackages, ApplyingTheDiscountShowsThePricesTheBackEndHolds)
{
    StartBackend();
    backend.On("GET", "/GetSeriePossibilities", TFakeAnswer::Json(R"({"seriePosibilties":[
        {"name":"Jazz","id":7,"minimalCount":3,"currentCount":3,"discountPerc":10,"sortOrder":1}]})"));
    SetVenue(true, false);
    SetOrder(5123);
    const QByteArray twoLines = R"([{"OrderId":5123,"OrderItemId":1,"ShowId":11,"Count":1,"SalePrice":25},
                                    {"OrderId":5123,"OrderItemId":2,"ShowId":12,"Count":2,"SalePrice":25}])";
    // The order as the back end holds it once the discount is applied.
    const char* discounted = R"([
        {"OrderId":5123,"OrderItemId":1,"ShowId":11,"Count":1,"SalePrice":22.5},
        {"OrderId":5123,"OrderItemId":2,"ShowId":12,"Count":2,"SalePrice":22.5},
        {"OrderId":5123,"OrderItemId":3,"ShowId":11,"Count":1,"SalePrice":-7.5}])";
    backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(std::string(R"({"orderId":5123,"orderStatus":3,"OrderIsPayed":false,"orderDetails":)")
                                                          + discounted + "}"));
    OpenSeries();

    struct Case {
        const char* name;
        TFakeAnswer answer;
        QList<int> lines;   // the order's lines afterwards
        std::size_t reloads;
        Currency price;     // of line 2 afterwards
    };
    // Notification 4 with the discounted lines applies them without a reload, and the 400 refusal
    // with notification 2 leaves the lines as they were. An answer without lines, no answer, an
    // empty object and HTML at 200 each lead to one reload.
    TFakeAnswer good = TFakeAnswer::Json(std::string(R"({"orderDetails":)") + discounted + R"(,"notification":4,"message":""})");
    TFakeAnswer refused = TFakeAnswer::Json(R"({"notification":2,"message":"Te weinig kaarten voor deze serie."})", 400);
    TFakeAnswer withoutLines = TFakeAnswer::Json(R"({"notification":4,"message":"Niets veranderd."})");
    const Currency full = Currency::FromCents(2500), less = Currency::FromCents(2250);
    const Case cases[] = {
        {"lines in the answer", good, {1, 2, 3}, 0, less},
        {"refused", refused, {1, 2}, 0, full},
        {"answer without lines", withoutLines, {1, 2, 3}, 1, less},
        {"no answer", TFakeAnswer::Dropped(), {1, 2, 3}, 1, less},
        {"{}", TFakeAnswer::Json("{}"), {1, 2, 3}, 1, less},
        {"html at 200", TFakeAnswer::Text("<html>OK</html>", 200, "text/html"), {1, 2, 3}, 1, less},
    };
    // Each case is copied rather than bound by reference, because its answer's Delay is set and
    // the array is const.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the two undiscounted lines before every case so that each case starts from the
        // same order.
        Fill(main->TableOrderDetails, twoLines);
        // A 300 ms delay keeps the request open long enough to see the busy mask and the disabled
        // order-line controls right after the click.
        c.answer.Delay = std::chrono::milliseconds(300);
        backend.On("GET", "/UpdateSeriesDiscount", c.answer);
        backend.ClearRequests();
        const int callbacksBefore = discountCallbacks;
        QTest::mouseClick(SerialGrid()->Button(TFrameSeries::ColApplySerial, 0), Qt::LeftButton);
        EXPECT_TRUE(form->BusyMaskVisible());
        EXPECT_TRUE(main->TableOrderDetails->ControlsDisabled());
        // The callback marks the end of the run. It comes once per click, and after it the mask
        // and controls are released.
        ASSERT_TRUE(QTest::qWaitFor([&] { return discountCallbacks > callbacksBefore; }, 15000));
        EXPECT_EQ(discountCallbacks, callbacksBefore + 1);
        EXPECT_FALSE(form->BusyMaskVisible());
        EXPECT_FALSE(main->TableOrderDetails->ControlsDisabled());
        EXPECT_EQ(OrderLineIds(), c.lines);
        EXPECT_EQ(RequestsTo("/GetOrderDetails"), c.reloads);
        ASSERT_TRUE(main->TableOrderDetails->Locate("OrderItemId", 2));
        EXPECT_EQ(main->TableOrderDetails->FieldByName("SalePrice").AsCurrency(), c.price);
        // The discount goes out once per case, as a GET carrying order id 5123 and series id 7 as
        // headers.
        EXPECT_EQ(RequestsTo("/UpdateSeriesDiscount"), 1u);
        const TFakeRequest sent = LastTo("/UpdateSeriesDiscount");
        EXPECT_EQ(sent.Method, "GET");
        EXPECT_EQ(sent.Header("orderId"), "5123");
        EXPECT_EQ(sent.Header("serialId"), "7");
    }
}

// The discount's answer lost and the order not to be loaded either: the desk says its prices may
// differ, and the next discount loads the order first and sends nothing.
TEST_F(SeriesPackages, ALostDiscountWhoseOrderCannotBeLoadedIsLoadedBeforeTheNext)
{
    StartBackend();
    backend.On("GET", "/GetSeriePossibilities", TFakeAnswer::Json(R"({"seriePosibilties":[
        {"name":"Jazz","id":7,"minimalCount":3,"currentCount":3,"discountPerc":10,"sortOrder":1}]})"));
    SetVenue(true, false);
    SetOrder(5123);
    Fill(main->TableOrderDetails, R"([{"OrderId":5123,"OrderItemId":1,"ShowId":11,"Count":1,"SalePrice":25}])");
    OpenSeries();
    // Collects every notification posted through TMsg, text and type, so the test can look for the
    // messages the desk gives.
    QList<QPair<QString, TNotificationType>> notes;
    const int subscription = TMsg::Subscribe<TNotificationItem>(
        [&](const TNotificationItem& n) { notes.append({n.msg, n.NotificationType}); });
    // The discount answer is dropped and the reload then fails with HTML at 502, so after the
    // callback one reload has been tried and has failed.
    backend.On("GET", "/UpdateSeriesDiscount", TFakeAnswer::Dropped());
    backend.On("GET", "/GetOrderDetails", TFakeAnswer::Text("<html>502</html>", 502, "text/html"));
    backend.ClearRequests();
    frame->btnApplySerialDiscountClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return discountCallbacks == 1; }, 15000));
    EXPECT_EQ(RequestsTo("/GetOrderDetails"), 1u);
    // True when any collected notification starts with the given text.
    const auto said = [&](const char* start) {
        for (const auto& n : notes)
            if (n.first.startsWith(QString::fromUtf8(start)))
                return true;
        return false;
    };
    EXPECT_TRUE(said("Het antwoord op de seriekorting is niet aangekomen en de bestelling kon niet opnieuw worden geladen"));

    backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(R"({"orderId":5123,"orderStatus":3,"OrderIsPayed":false,
        "orderDetails":[{"OrderId":5123,"OrderItemId":1,"ShowId":11,"Count":1,"SalePrice":22.5}]})"));
    frame->btnApplySerialDiscountClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return discountCallbacks == 2; }, 15000));
    EXPECT_EQ(RequestsTo("/UpdateSeriesDiscount"), 1u);
    EXPECT_EQ(RequestsTo("/GetOrderDetails"), 2u);
    EXPECT_TRUE(said("De bestelling is eerst opnieuw geladen zoals de server haar heeft"));
    ASSERT_TRUE(main->TableOrderDetails->Locate("OrderItemId", 1));
    EXPECT_EQ(main->TableOrderDetails->FieldByName("SalePrice").AsCurrency(), Currency::FromCents(2250));
    EXPECT_FALSE(form->BusyMaskVisible());
    // Removes the subscription so that the lambda, which refers to locals, receives nothing after
    // the test.
    TMsg::UnSubscribe<TNotificationItem>(subscription);
}

// A lost discount is kept for its own order: another order's discount goes out at once (also from a list
// made again, as after a log-out and a log-in), and only the lost one's order is loaded before its next.
TEST_F(SeriesPackages, ALostDiscountHoldsUpOnlyItsOwnOrder)
{
    StartBackend();
    backend.On("GET", "/GetSeriePossibilities", TFakeAnswer::Json(R"({"seriePosibilties":[
        {"name":"Jazz","id":7,"minimalCount":3,"currentCount":3,"discountPerc":10,"sortOrder":1}]})"));
    SetVenue(true, false);
    SetOrder(5123);
    Fill(main->TableOrderDetails, R"([{"OrderId":5123,"OrderItemId":1,"ShowId":11,"Count":1,"SalePrice":25}])");
    OpenSeries();
    // Order 5123's discount is lost and its reload fails, as in the previous test.
    backend.On("GET", "/UpdateSeriesDiscount", TFakeAnswer::Dropped());
    backend.On("GET", "/GetOrderDetails", TFakeAnswer::Text("<html>502</html>", 502, "text/html"));
    frame->btnApplySerialDiscountClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return discountCallbacks == 1; }, 15000));

    // The discount answer now carries order 6000's line at 22.5, so that order's discount can be
    // applied straight from the answer.
    backend.On("GET", "/UpdateSeriesDiscount", TFakeAnswer::Json(R"({"orderDetails":[
        {"OrderId":6000,"OrderItemId":61,"ShowId":11,"Count":3,"SalePrice":22.5}],"notification":4,"message":""})"));
    for (const bool listMadeAgain : {false, true}) {
        SCOPED_TRACE(listMadeAgain ? "list made again" : "same list");
        // The list is deleted and built again, with the callback, venue flags and open series
        // panel restored. The record of 5123's lost discount must outlive the deleted list.
        if (listMadeAgain) {
            delete frame;
            frame = new TFrameProgramListClassic(form.get(), form->pnlBase);
            frame->OnUpdateSerialDiscount = [this] { ++discountCallbacks; };
            SetVenue(true, false);
            OpenSeries();
        }
        // Each pass loads order 6000 with its line at 25 before the click.
        SetOrder(6000);
        Fill(main->TableOrderDetails, R"([{"OrderId":6000,"OrderItemId":61,"ShowId":11,"Count":3,"SalePrice":25}])");
        backend.ClearRequests();
        const int before = discountCallbacks;
        frame->btnApplySerialDiscountClick();
        ASSERT_TRUE(QTest::qWaitFor([&] { return discountCallbacks == before + 1; }, 15000));
        // Order 6000's discount goes out at once without a reload, and its line ends at 22.50.
        EXPECT_EQ(RequestsTo("/GetOrderDetails"), 0u);
        ASSERT_EQ(RequestsTo("/UpdateSeriesDiscount"), 1u);
        EXPECT_EQ(LastTo("/UpdateSeriesDiscount").Header("orderId"), "6000");
        EXPECT_EQ(main->TableOrderId(), 6000);
        ASSERT_TRUE(main->TableOrderDetails->Locate("OrderItemId", 61));
        EXPECT_EQ(main->TableOrderDetails->FieldByName("SalePrice").AsCurrency(), Currency::FromCents(2250));
    }

    // Order 5123 back on the desk: its lost discount is looked up first, and nothing is sent for it.
    SetOrder(5123);
    // Only 5123's reload is answered; the click sends one reload and no discount.
    backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(R"({"orderId":5123,"orderStatus":3,"OrderIsPayed":false,
        "orderDetails":[{"OrderId":5123,"OrderItemId":1,"ShowId":11,"Count":1,"SalePrice":22.5}]})"));
    backend.ClearRequests();
    const int before = discountCallbacks;
    frame->btnApplySerialDiscountClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return discountCallbacks == before + 1; }, 15000));
    EXPECT_EQ(RequestsTo("/GetOrderDetails"), 1u);
    EXPECT_EQ(RequestsTo("/UpdateSeriesDiscount"), 0u);
    EXPECT_EQ(main->TableOrderId(), 5123);
}

TEST_F(SeriesPackages, ApplyingDuringARebookKeepsTheRebookLines)
{
    StartBackend();
    backend.On("GET", "/UpdateSeriesDiscount", TFakeAnswer::Json(R"({"orderDetails":[
        {"OrderId":5123,"OrderItemId":1,"ShowId":11,"Count":1,"SalePrice":22.5}]})"));
    SetVenue(true, false);
    SetOrder(5123);
    Fill(main->TableOrderDetails, R"([{"OrderId":5123,"OrderItemId":1,"ShowId":11,"Count":1,"SalePrice":25},
                                      {"OrderId":4000,"OrderItemId":501,"ShowId":11,"Count":1,"SalePrice":-25,"IsRebook":true}])");
    Fill(main->vtRebook, R"([{"OrderId":4000,"OrderItemId":501,"ShowId":11,"Count":1,"SalePrice":-25,"IsRebook":true}])");
    ASSERT_TRUE(main->IsRebookActive());
    // Clicked directly, without the series panel open.
    frame->btnApplySerialDiscountClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return discountCallbacks == 1; }, 15000));
    EXPECT_EQ(OrderLineIds(), (QList<int>{1, 501}));
    ASSERT_TRUE(main->TableOrderDetails->Locate("OrderItemId", 1));
    EXPECT_EQ(main->TableOrderDetails->FieldByName("SalePrice").AsCurrency(), Currency::FromCents(2250));
}

// With no order loaded and no series panel opened, both headers go out as 0. The refusal still
// ends the run with the callback and the mask taken down.
TEST_F(SeriesPackages, WithoutAnOrderOrSeriesBothHeadersAreZero)
{
    StartBackend();
    backend.On("GET", "/UpdateSeriesDiscount", TFakeAnswer::Json(R"({"notification":2,"message":"Geen bestelling."})", 400));
    SetVenue(true, false);
    frame->btnApplySerialDiscountClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return discountCallbacks == 1; }, 15000));
    EXPECT_EQ(LastTo("/UpdateSeriesDiscount").Header("orderId"), "0");
    EXPECT_EQ(LastTo("/UpdateSeriesDiscount").Header("serialId"), "0");
    EXPECT_FALSE(form->BusyMaskVisible());
}

// The answer is held for 500 ms. Once the request has reached the back end, the order-line
// controls are disabled and the busy mask is shown.
TEST_F(SeriesPackages, ClosingTheListWhileADiscountIsUnderWayReleasesTheOrderLines)
{
    StartBackend();
    TFakeAnswer slow = TFakeAnswer::Json(R"({"orderDetails":[]})");
    slow.Delay = std::chrono::milliseconds(500);
    backend.On("GET", "/UpdateSeriesDiscount", slow);
    SetVenue(true, false);
    frame->btnApplySerialDiscountClick();
    ASSERT_TRUE(backend.WaitForRequests(1, std::chrono::seconds(15)));
    EXPECT_TRUE(main->TableOrderDetails->ControlsDisabled());
    EXPECT_TRUE(form->BusyMaskVisible());
    // Deleting the list mid-request releases the controls and the mask at once. After 700 ms, past
    // the answer's delay, the callback still has not run.
    delete frame;
    frame = nullptr;
    EXPECT_FALSE(main->TableOrderDetails->ControlsDisabled());
    EXPECT_FALSE(form->BusyMaskVisible());
    QTest::qWait(700);
    EXPECT_EQ(discountCallbacks, 0);
}

// The packages carry show ids in description5: "2,4,99" where 99 is not loaded, an empty list, and
// "98,99" where none of the ids is loaded.
TEST_F(SeriesPackages, AFilterOnAPackageNarrowsTheLoadedShowsWithoutARequest)
{
    StartBackend();
    SetVenue(false, true);
    // Four shows starting tomorrow, a minute apart.
    const QDateTime start = QDateTime::currentDateTime().addDays(1);
    backend.On("GET", "/shows", TFakeAnswer::Json(ShowsJson({Show(1, "Een", start), Show(2, "Twee", start.addSecs(60)),
                                                             Show(3, "Drie", start.addSecs(120)), Show(4, "Vier", start.addSecs(180))})
                                                       .toStdString()));
    backend.On("GET", "/Package", TFakeAnswer::Json(R"({"packages":[
        {"name1":"Route twee en vier","description5":"2,4,99"},
        {"name1":"Zonder voorstellingen","description5":""},
        {"name1":"Buiten het venster","description5":"98,99"}]})"));
    const int before = loadedCount;
    frame->LoadAndBind();
    ASSERT_TRUE(WaitLoaded(before));
    ASSERT_EQ(ShownIds(), (QList<int>{1, 2, 3, 4}));

    backend.ClearRequests();
    QTest::mouseClick(frame->btnPackages, Qt::LeftButton);
    WaitRequests(1);
    // Three packages, with column 1 headed "Package / route", column 2 hidden and the table's
    // cursor at record 0.
    ASSERT_EQ(PackageGrid()->rowCount(), 3);
    EXPECT_EQ(PackageGrid()->horizontalHeaderItem(1)->text(), "Package / route");
    EXPECT_TRUE(PackageGrid()->isColumnHidden(2));
    EXPECT_EQ(frame->FramePackages->TablePackages->RecNo(), 0);

    struct Case { const char* name; QList<int> shown; };
    const Case cases[] = {
        {"Route twee en vier", {2, 4}},
        {"Zonder voorstellingen", {1, 2, 3, 4}},
        {"Buiten het venster", {}},
    };
    // Selecting a package shows only its loaded shows: 2 and 4 for the first, every show for the
    // empty one, and none for the one whose ids are all outside the loaded list. No request is
    // made.
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(cases[row].name);
        EXPECT_EQ(PackageGrid()->CellText("name1", row), cases[row].name);
        QTest::mouseClick(PackageGrid()->Button(TFramePackages::ColSelectPackage, row), Qt::LeftButton);
        EXPECT_EQ(ShownIds(), cases[row].shown);
    }

    // The package's narrowing stays under further filtering while the panel is open.
    QTest::mouseClick(PackageGrid()->Button(TFramePackages::ColSelectPackage, 0), Qt::LeftButton);
    // Searching "vier" inside the package leaves show 4; Escape clears the search and brings back
    // the package's shows 2 and 4.
    frame->tbSearchEdit->setFocus();
    QTest::keyClicks(frame->tbSearchEdit, "vier");
    EXPECT_EQ(ShownIds(), QList<int>{4});
    QTest::keyClick(frame->tbSearchEdit, Qt::Key_Escape);
    EXPECT_EQ(ShownIds(), (QList<int>{2, 4}));

    // Closing removes it, and so does opening the series panel in its place.
    QTest::mouseClick(frame->btnPackages, Qt::LeftButton);
    EXPECT_FALSE(frame->PackagesPanelShown());
    EXPECT_FALSE(frame->btnPackages->isChecked());
    EXPECT_EQ(ShownIds(), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(RequestsTo("/shows"), 0u);
    // Series is enabled as well, the packages panel reopened and a package chosen. Opening the
    // series panel then closes packages and drops its narrowing at once, requesting only the
    // series offers and no shows.
    backend.On("GET", "/GetSeriePossibilities", TFakeAnswer::Json(kTwoSeries));
    SetVenue(true, true);
    backend.ClearRequests();
    QTest::mouseClick(frame->btnPackages, Qt::LeftButton);
    WaitRequests(1);
    QTest::mouseClick(PackageGrid()->Button(TFramePackages::ColSelectPackage, 0), Qt::LeftButton);
    EXPECT_EQ(ShownIds(), (QList<int>{2, 4}));
    backend.ClearRequests();
    QTest::mouseClick(frame->btnSerials, Qt::LeftButton);
    EXPECT_FALSE(frame->PackagesPanelShown());
    EXPECT_EQ(ShownIds(), (QList<int>{1, 2, 3, 4}));
    WaitRequests(1);
    EXPECT_EQ(RequestsTo("/shows"), 0u);
}

// End to end against the demo venue: logs in, loads the shows, adds tickets to an order and
// watches the series counts. It then applies the discount, filters on a series and on a package,
// and saves two screenshots in the temp dir.
TEST_F(SeriesPackages, DemoSeriesDiscountFollowsTheOrder)
{
    StartBackend();
    InstallDemoVenue(backend);
    // The member request is sent with the demo login headers. Its Token then becomes the client's
    // default Bearer Authorization header.
    main->RESTClientMain->SetDefaultHeader("m", "demo");
    main->RESTClientMain->SetDefaultHeader("pw", "xxxxxdemoxxxxx");
    std::optional<TServerResult> result;
    main->TableMember->RestRequestExecuteAsync([&](const TServerResult& r) { result = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
    ASSERT_FALSE(result->HasError()) << result->Message.toStdString();
    main->RESTClientMain->SetDefaultHeader("Authorization", "Bearer " + main->TableMember->FieldByName("Token").AsString());
    // Restart and Reset pick up the demo venue's flags, which turn on both series and packages.
    frame->Restart();
    frame->Reset();
    ASSERT_TRUE(frame->btnSerials->isVisible());
    ASSERT_TRUE(frame->btnPackages->isVisible());

    int before = loadedCount;
    frame->LoadAndBind();
    ASSERT_TRUE(WaitLoaded(before));

    // An upcoming show of the music series.
    MemTable* t = shows->TableShows;
    int showId = 0;
    QDateTime showStart;
    // Takes the first show in the table titled "Jazz in de Foyer" or "Ochtendconcert" that starts
    // after now. Its id and start become the current show for the order adds below.
    for (int r = 0; r < t->RecordCount() && !showId; ++r) {
        const TRecordView rec = t->Record(r);
        if ((rec.AsString("Title") == "Jazz in de Foyer" || rec.AsString("Title") == "Ochtendconcert")
            && rec.AsDateTime("DateTimeStart") > QDateTime::currentDateTime()) {
            showId = rec.AsInteger("Id");
            showStart = rec.AsDateTime("DateTimeStart");
        }
    }
    ASSERT_GT(showId, 0);
    uCommon::CurrentShowId = showId;
    uCommon::CurrentShowStart = showStart;

    OpenSeries();
    const int music = SerialRow("Muziek in de Foyer");
    ASSERT_GE(music, 0);
    ASSERT_GE(SerialRow("Theaterabonnement"), 0);
    // No tickets for the music series yet, so its count is 0.
    EXPECT_EQ(SerialGrid()->CellText("CurrentCount", music), "0");

    // The main window's road: add, then reload the series offers as the add's follow-up.
    const auto add = [&](int count) {
        TOrderItem item;
        item.ShowId = showId;
        item.TicketTypeId = 101;
        item.RankId = 3;
        item.Count = count;
        item.Prio = 1;
        item.Ticketname = QStringLiteral("Volwassene");
        item.SalePrice = Currency::FromCents(2500);
        item.ProductPrice = Currency::FromCents(2500 * count);
        bool followedUp = false;
        main->OrderAddItem(count, QString(), [&](const TServerResult& r, int, bool) {
            EXPECT_FALSE(r.HasError()) << r.Message.toStdString();
            frame->GetAvailableSerialsAndTotals([&] { followedUp = true; });
        }, item);
        EXPECT_TRUE(QTest::qWaitFor([&] { return followedUp; }, 15000));
    };
    // Two tickets fall short of the series' required count, so apply stays disabled. A third
    // brings the count to 3 and enables it, while Theaterabonnement stays disabled.
    add(2);
    int row = SerialRow("Muziek in de Foyer");
    EXPECT_EQ(SerialGrid()->CellText("CurrentCount", row), "2");
    EXPECT_FALSE(SerialGrid()->Button(TFrameSeries::ColApplySerial, row)->isEnabled());
    add(1);
    row = SerialRow("Muziek in de Foyer");
    EXPECT_EQ(SerialGrid()->CellText("CurrentCount", row), "3");
    EXPECT_TRUE(SerialGrid()->Button(TFrameSeries::ColApplySerial, row)->isEnabled());
    EXPECT_FALSE(SerialGrid()->Button(TFrameSeries::ColApplySerial, SerialRow("Theaterabonnement"))->isEnabled());

    const QDir dir(QDir::tempPath());
    // Applies the dark style book and waits past the fade before grabbing the form into the temp
    // dir.
    TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    QTest::qWait(TFadeInPanel::FadeMs + 100);
    EXPECT_TRUE(form->grab().save(dir.filePath("c2-series.png")));

    // Applying the discount leaves three lines, each at 22.50 instead of 25.00.
    QTest::mouseClick(SerialGrid()->Button(TFrameSeries::ColApplySerial, row), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return discountCallbacks == 1; }, 15000));
    MemTable* lines = main->TableOrderDetails;
    ASSERT_EQ(lines->RecordCount(), 3);   // a line per ticket
    for (int r = 0; r < lines->RecordCount(); ++r)
        EXPECT_EQ(lines->Record(r).AsCurrency("SalePrice"), Currency::FromCents(2250));

    // Filter on the series: only its shows, loaded from twelve hours back.
    before = loadedCount;
    // Filtering on the music series reloads only its two titles.
    QTest::mouseClick(SerialGrid()->Button(TFrameSeries::ColSelectSerie, SerialRow("Muziek in de Foyer")), Qt::LeftButton);
    ASSERT_TRUE(WaitLoaded(before));
    ASSERT_FALSE(t->IsEmpty());
    for (int r = 0; r < t->RecordCount(); ++r)
        EXPECT_TRUE(t->Record(r).AsString("Title") == "Jazz in de Foyer" || t->Record(r).AsString("Title") == "Ochtendconcert");

    // Packages: the theatre week narrows the list to its shows.
    before = loadedCount;
    // Closing the series panel reloads the list. Opening packages then fetches two packages, and
    // the second one narrows the shows to its titles.
    QTest::mouseClick(frame->btnSerials, Qt::LeftButton);
    ASSERT_TRUE(WaitLoaded(before));
    backend.ClearRequests();
    QTest::mouseClick(frame->btnPackages, Qt::LeftButton);
    WaitRequests(1);
    ASSERT_EQ(PackageGrid()->rowCount(), 2);
    QTest::mouseClick(PackageGrid()->Button(TFramePackages::ColSelectPackage, 1), Qt::LeftButton);
    const QList<int> shown = ShownIds();
    ASSERT_FALSE(shown.isEmpty());
    for (int r = 0; r < t->RecordCount(); ++r)
        EXPECT_TRUE(t->Record(r).AsString("Title") == "Hamlet" || t->Record(r).AsString("Title") == "Het Zwanenmeer");
    QTest::qWait(TFadeInPanel::FadeMs + 100);
    EXPECT_TRUE(form->grab().save(dir.filePath("c2-packages.png")));
    // Resets the global style book that the screenshots changed.
    TStyles::Instance().ApplyStyleBook(QString());
}
