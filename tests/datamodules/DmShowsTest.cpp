// The shows module: what a load sends and keeps, the empty window, the order of callback and
// message, and the local filter over words, genre and ids.
#include "tests/programme/ProgrammeFixture.h"
#include "tests/support/TimeZoneScope.h"

#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using DmShows = TProgrammeFixture;

// Builds a load window from 03:00 on the first date to 03:00 on the second, so Window(5 March, 6
// March) spans 5 March 03:00 to 6 March 03:00. The QDateTimes are made without a zone and so take
// the process's local time; SerieId is set to 0 so a test only gets a series when it sets one
// itself.
TShowFilter Window(const QDate& from, const QDate& to)
{
    TShowFilter f;
    f.StartDateTime = QDateTime(from, QTime(3, 0));
    f.EndDateTime = QDateTime(to, QTime(3, 0));
    f.SerieId = 0;
    return f;
}

} // namespace

// Walks every field definition and keeps only the visible ones in definition order, so the
// expected list fixes both which columns show and the order they come in; hidden fields stay out
// of the comparison.
TEST_F(DmShows, NewModuleHasItsFieldsInOrderOpenAndEmpty)
{
    MemTable* t = shows->TableShows;
    EXPECT_TRUE(t->Active());
    EXPECT_TRUE(t->IsEmpty());
    QStringList visible;
    for (int i = 0; i < t->FieldCount(); ++i)
        if (t->FieldDef(i).Visible)
            visible << t->FieldDef(i).Name;
    EXPECT_EQ(visible, (QStringList{"Id", "DateShow", "DateTimeStart", "Title", "RoommapId", "DateTimeEnd", "location", "Vpn",
                                    "capacity", "Sold", "Reserved", "scanCount"}));
    // Only the date, the title and the hall can be grouped by.
    QStringList groupable;
    // A field counts as groupable when it is visible and its Tag is not -1, and the comparison is
    // on Label(), the shown caption, rather than on the field name.
    for (int i = 0; i < t->FieldCount(); ++i)
        if (t->FieldDef(i).Visible && t->FieldDef(i).Tag != -1)
            groupable << t->FieldDef(i).Label();
    EXPECT_EQ(groupable, (QStringList{"Datum", "Titel", "Zaal"}));
}

TEST_F(DmShows, CalculatedDateAndLengths)
{
    // Row 1 gives all three lengths; row 2 gives only a pause of 0, leaving the lengths before and
    // after the show unset.
    Fill(shows->TableShows, R"({"shows":[{"id":1,"dateTimeStart":"2024-03-05T20:15:00","lengthPreShow":10,"lengthPause":20,"lengthAfterShow":5},
                                          {"id":2,"dateTimeStart":"2024-03-06T01:00:00","lengthPause":0}]})", "shows");
    MemTable* t = shows->TableShows;
    EXPECT_EQ(t->Record(0).Value("DateShow").toDate(), QDate(2024, 3, 5));
    // Vpn joins the three lengths with slashes in the order before, pause, after: 10, 20 and 5
    // give "10/20/5".
    EXPECT_EQ(t->Record(0).AsString("Vpn"), "10/20/5");
    // An unset length leaves its slot empty while the slashes stay, so a lone pause of 0 gives
    // "/0/".
    EXPECT_EQ(t->Record(1).AsString("Vpn"), "/0/");
    // AddtoVPN appends the part to what is already there without adding a slash itself: "" and "b"
    // give "b", "a/" and "b" give "a/b".
    EXPECT_EQ(TdmShows::AddtoVPN("", "b"), "b");
    EXPECT_EQ(TdmShows::AddtoVPN("a/", "b"), "a/b");
}

TEST_F(DmShows, LoadSendsTheLocalWindowUnencodedInEveryTimeZone)
{
    StartBackend();
    backend.On("GET", "/shows", TFakeAnswer::Json(R"({"shows":[{"id":0}]})"));
    // Runs the same load under the default zone (nullptr), a zone behind UTC and one ahead of it,
    // each held by tz for one pass of the loop.
    for (const char* zone : {static_cast<const char*>(nullptr), "America/New_York", "Asia/Kolkata"}) {
        SCOPED_TRACE(zone ? zone : "default");
        const TTimeZoneScope tz(zone);
        // Requests are cleared each pass so LastRequest can only be this pass's load.
        backend.ClearRequests();
        TShowFilter f = Window(QDate(2024, 3, 5), QDate(2024, 3, 6));
        f.IncludedShowIds = QList<int>{4, 5};
        // The count is read before the load so WaitLoaded has this load's starting point.
        const int before = loadedCount;
        shows->ShowsLoad(f);
        ASSERT_TRUE(WaitLoaded(before));
        const TFakeRequest sent = backend.LastRequest();
        EXPECT_EQ(sent.Path, "/shows");
        EXPECT_EQ(sent.Method, "GET");
        // The expected header is the same in all three zones: the local 03:00 goes out as written,
        // with a Z suffix, and is not shifted by the zone's offset.
        EXPECT_EQ(sent.Header("FromDateTime"), "2024-03-05T03:00:00.000Z");
        EXPECT_EQ(sent.Header("ToDateTime"), "2024-03-06T03:00:00.000Z");
        EXPECT_EQ(sent.Header("SerieId"), "0");
        // The ids set on the filter are not sent with the request.
        EXPECT_FALSE(sent.HasHeader("IncludedShowIds"));
    }
    TShowFilter serie = Window(QDate(2024, 3, 5), QDate(2024, 3, 6));
    // A nonzero series goes out as its number in the SerieId header, 17 here.
    serie.SerieId = 17;
    const int before = loadedCount;
    shows->ShowsLoad(serie);
    ASSERT_TRUE(WaitLoaded(before));
    EXPECT_EQ(backend.LastRequest().Header("SerieId"), "17");
}

TEST_F(DmShows, EmptyWindowEmptiesTheTableAndOneRealShowStays)
{
    StartBackend();
    const QDateTime start(QDate(2024, 3, 5), QTime(20, 0));
    struct Case { const char* name; QByteArray answer; QList<int> ids; QString filterWords; };
    // Each case gives the back end's answer, the ids expected after the load, and any filter words
    // to set before it.
    const Case cases[] = {
        {"blank show", R"({"shows":[{"id":0}]})", {}, {}},
        {"one real show", ShowsJson({Show(42, "Hamlet", start)}), {42}, {}},
        // The blank show is dropped even when the user's filter hides it.
        {"blank show under a filter", R"({"shows":[{"id":0}]})", {}, "hamlet"},
        {"two shows", ShowsJson({Show(42, "Hamlet", start), Show(43, "Macbeth", start.addDays(1))}), {42, 43}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing first keeps the previous case's filter from hiding the row Fill puts in, so
        // each case starts from the single show 7.
        shows->ShowsClearFilter();
        Fill(shows->TableShows, ShowsJson({Show(7, "Oud", start)}), "shows");
        if (!c.filterWords.isEmpty())
            shows->ShowsSetFilter(c.filterWords, -1, {});
        backend.On("GET", "/shows", TFakeAnswer::Json(c.answer.toStdString()));
        const int before = loadedCount;
        shows->ShowsLoad(Window(QDate(2024, 3, 5), QDate(2024, 3, 6)));
        ASSERT_TRUE(WaitLoaded(before));
        // The filter is cleared again before reading the ids, so Ids sees every row and the
        // expectation checks what the load kept rather than what a filter shows.
        shows->ShowsClearFilter();
        // Even when the answer empties the table, the table stays open.
        EXPECT_TRUE(shows->TableShows->Active());
        // An answer holding only a show with id 0 leaves no rows, while any real show replaces
        // show 7.
        EXPECT_EQ(Ids(), c.ids);
    }
}

TEST_F(DmShows, ShowIsLoadedGoesOutOnceAfterTheCallbackWhateverHappened)
{
    StartBackend();
    const QDateTime start(QDate(2024, 3, 5), QTime(20, 0));
    std::vector<std::string> events;
    // Records "loaded" each time a load is announced, in the same list the callback writes to, so
    // the list shows their order.
    const int id = TMsg::Subscribe<TShowIsLoaded>([&](TShowIsLoaded) { events.push_back("loaded"); });
    struct Case { const char* name; TFakeAnswer answer; bool throws; QList<int> ids; };
    const Case cases[] = {
        {"answer", TFakeAnswer::Json(ShowsJson({Show(5, "Hamlet", start)}).toStdString()), false, {5}},
        // An error answer leaves the rows as they were.
        {"error answer", TFakeAnswer::Json(R"({"notification":2,"message":"Er ging iets mis."})", 500), false, {5}},
        {"callback throws", TFakeAnswer::Json(ShowsJson({Show(6, "Macbeth", start)}).toStdString()), true, {6}},
        {"connection dropped", TFakeAnswer::Dropped(), false, {6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        backend.On("GET", "/shows", c.answer);
        const int before = loadedCount;
        // The callback records itself and, in one case, throws; the load must still be announced
        // afterwards.
        shows->ShowsLoad(Window(QDate(2024, 3, 5), QDate(2024, 3, 6)), [&, throws = c.throws] {
            events.push_back("callback");
            if (throws)
                throw std::runtime_error("kapot");
        });
        ASSERT_TRUE(WaitLoaded(before));
        // The short wait gives a second, late announcement time to arrive, so the count check
        // below would catch a duplicate.
        QTest::qWait(50);
        // In every case, an error answer, a throwing callback and a dropped connection included,
        // the callback comes first and the announcement once after it.
        EXPECT_EQ(events, (std::vector<std::string>{"callback", "loaded"}));
        EXPECT_EQ(loadedCount, before + 1);
        // The error answer and the dropped connection keep the rows of the load before (5, then
        // 6), while the throwing callback's answer is still stored.
        EXPECT_EQ(Ids(), c.ids);
    }
    // The handler captures the local events list by reference, so it must be removed before that
    // list goes out of scope.
    TMsg::UnSubscribe<TShowIsLoaded>(id);
}

TEST_F(DmShows, FilterAsOneTable)
{
    Fill(shows->TableShows, R"({"shows":[
        {"id":1,"dateTimeStart":"2024-03-05T20:00:00","title":"Jazz in de Foyer","subTitle":"Trio Vermeer","location":"Foyer","genreId":2},
        {"id":2,"dateTimeStart":"2024-03-05T20:01:00","title":"Jazz Kwartet","subTitle":"","location":"Grote Zaal","genreId":2},
        {"id":3,"dateTimeStart":"2024-03-05T20:02:00","title":"Trio Delta","subTitle":"","location":"Kleine Zaal","genreId":5},
        {"id":4,"dateTimeStart":"2024-03-05T20:03:00","title":"O'Neill","subTitle":"100% live","location":"Zaal_1","genreId":5},
        {"id":5,"dateTimeStart":"2024-03-05T20:04:00","title":"Hamlet","subTitle":"","location":"Grote Zaal","genreId":4},
        {"id":7,"dateTimeStart":"2024-03-05T20:05:00","title":"jazz trio","subTitle":"","location":"Foyer","genreId":5}]})", "shows");
    // One word becomes one clause that tries LIKE '%word%' on Title, SubTitle and location, joined
    // by or.
    const QString jazz = "((Title LIKE '%jazz%')or (SubTitle LIKE '%jazz%')or (location LIKE '%jazz%'))";
    const QString trio = "((Title LIKE '%trio%')or (SubTitle LIKE '%trio%')or (location LIKE '%trio%'))";
    struct Case { const char* name; QString words; int genre; QString ids; QList<int> rows; bool filtered; QString text; };
    const Case cases[] = {
        {"two words, blanks around", "  jazz   trio  ", -1, "", {1, 7}, true, jazz + " and " + trio},
        {"capitals find lower case", "JAZZ", -1, "", {1, 2, 7}, true,
         "((Title LIKE '%JAZZ%')or (SubTitle LIKE '%JAZZ%')or (location LIKE '%JAZZ%'))"},
        {"hall name counts", "kleine", -1, "", {3}, true, ""},
        {"blanks only", "   ", -1, "", {1, 2, 3, 4, 5, 7}, true, ""},
        {"quote is literal", "'", -1, "", {4}, true, "((Title LIKE '%''%')or (SubTitle LIKE '%''%')or (location LIKE '%''%'))"},
        {"percent is literal", "%", -1, "", {4}, true, ""},
        {"underscore is literal", "_", -1, "", {4}, true, ""},
        {"genre alone", "", 5, "", {3, 4, 7}, true, "GenreId = 5"},
        {"ids alone", "", -1, "3,7", {3, 7}, true, "((Id = 3) or (Id = 7))"},
        {"word, genre and ids", "jazz", 5, "3,7", {7}, true, jazz + " and GenreId = 5 and ((Id = 3) or (Id = 7))"},
        {"part that is no whole number", "", -1, "3,x,7.0,,", {3}, true, "((Id = 3) or (Id = x) or (Id = 7.0))"},
        {"nothing switches it off", "", -1, "", {1, 2, 3, 4, 5, 7}, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shows->ShowsSetFilter(c.words, c.genre, c.ids);
        EXPECT_EQ(Ids(), c.rows);
        EXPECT_EQ(shows->TableShows->Filtered(), c.filtered);
        // The text is compared where the case gives one, where filtering is off, and for blanks
        // only, whose expected text is empty; the other cases check rows and the switch only.
        if (!c.text.isEmpty() || !c.filtered || QString(c.name) == "blanks only")
            EXPECT_EQ(shows->TableShows->FilterText(), c.text);
    }
    shows->ShowsSetFilter("jazz", -1, {});
    // Reset closes the table and also drops the filter set just before, with its text.
    shows->Reset();
    EXPECT_FALSE(shows->TableShows->Active());
    EXPECT_FALSE(shows->TableShows->Filtered());
    EXPECT_TRUE(shows->TableShows->FilterText().isEmpty());
}

TEST_F(DmShows, FilterSetBeforeAReloadStillApplies)
{
    StartBackend();
    const QDateTime start(QDate(2024, 3, 5), QTime(20, 0));
    // The filter is set while the table is still empty, before the load.
    shows->ShowsSetFilter("jazz", -1, {});
    QJsonObject other = Show(3, "Hamlet", start);
    QJsonObject jazz = Show(4, "Avond", start.addSecs(60));
    jazz["subTitle"] = "Jazz Trio";
    backend.On("GET", "/shows", TFakeAnswer::Json(ShowsJson({Show(2, "Jazz Kwartet", start), other, jazz}).toStdString()));
    const int before = loadedCount;
    shows->ShowsLoad(Window(QDate(2024, 3, 5), QDate(2024, 3, 6)));
    ASSERT_TRUE(WaitLoaded(before));
    // The new rows go through the filter: 2 by its title, 4 by its subtitle, and 3 has no jazz.
    EXPECT_EQ(Ids(), (QList<int>{2, 4}));
    shows->ShowsClearFilter();
    EXPECT_EQ(Ids(), (QList<int>{2, 3, 4}));
}
