// The status of a show: the request and what it fills, the capacities overview, the ticket-type filter
// and the cached ticket types of any show, against the fake back end.
#include "core/TlsTrust.h"
#include "core/uDmMain.h"
#include "tests/core/DmMainFixture.h"
#include "tests/fakes/FakeBackend.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <optional>

namespace {

// The reply the fake back end serves for /ShowStatus. The capacity rows are deliberately out of
// order: group 2 comes before group 1, and rank 12 comes before rank 11. So the column and row
// order checked below can only come from first appearance and rankSortorder. Ticket type 201 has
// prio 2 and no rank or group.
const char* const kStatusReply = R"({
  "capacitiesAvailable":[
    {"capacityGroupId":2,"capacityGroupname":"Balkon","rankId":12,"rankname":"Rang 2","rankSortorder":2,"capacity":40,"sold":4,"reserved":0,"locked":3},
    {"capacityGroupId":1,"capacityGroupname":"Zaal","rankId":11,"rankname":"Rang 1","rankSortorder":1,"capacity":100,"sold":30,"reserved":5,"locked":2},
    {"capacityGroupId":2,"capacityGroupname":"Balkon","rankId":11,"rankname":"Rang 1","rankSortorder":1,"capacity":50,"sold":10,"reserved":1,"locked":0}],
  "ticketTypes":[
    {"TicketTypeId":101,"Name":"Volwassene","RankId":11,"CapacityGroupId":1,"Prio":1,"SortOrder":1,"TicketTypeCategoryIds":"1","SalePrice":25},
    {"TicketTypeId":102,"Name":"Volwassene","RankId":12,"CapacityGroupId":2,"Prio":1,"SortOrder":2,"TicketTypeCategoryIds":"1","SalePrice":20},
    {"TicketTypeId":201,"Name":"Programma","RankId":0,"CapacityGroupId":0,"Prio":2,"SortOrder":3,"TicketTypeCategoryIds":"","SalePrice":5}],
  "ticketCategories":[{"Id":1,"Name":"Regulier","SortOrder":1},{"Id":2,"Name":"Korting","SortOrder":2}],
  "scanStatus":[{"scanCount":30,"scanCountForeignTickets":2,"scanCountPeopleExit":1}],
  "ranks":[{"Id":11,"Name":"Rang 1","SortOrder":1},{"Id":12,"Name":"Rang 2","SortOrder":2}],
  "sections":[{"Id":7,"Name":"Parterre","SortOrder":1}],
  "notification":4,"message":""})";

// Each test gets its own fake back end, started in SetUp, and the main REST client is pointed at
// it.
class ShowStatusTest : public TDmMainFixture
{
protected:
    // Adds the fake back end's CA file to the TLS trust once for the whole suite, before any test
    // starts its server.
    static void SetUpTestSuite() { TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile())); }

    void SetUp() override
    {
        TDmMainFixture::SetUp();
        // The request queue is reset before the server starts, so no exchange from an earlier test
        // is still pending when this test sends its first request.
        TRestExchangeQueue::ResetForTests();
        ASSERT_TRUE(fBackend.Start());
        dm->RESTClientMain->BaseURL = fBackend.BaseUrl();
    }

    // Loads the show and waits for the callback.
    TServerResult Load(int showId)
    {
        // The optional separates a callback that ran from one that never did. On a timeout the
        // failed wait is reported and a default-constructed result is returned, so the test can go
        // on checking.
        std::optional<TServerResult> result;
        dm->ShowLoadStatus(showId, true, [&](const TServerResult& r) { result = r; });
        // Checked straight after the call, before the event loop turns: the busy flag must already
        // be set while the reply is still outstanding.
        EXPECT_TRUE(dm->ShowStatusLoadingIsBusy);
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
        return result.value_or(TServerResult());
    }

    // Asks the ticket types of a show and waits for the callback.
    void TicketTypesOnly(int showId, int ticketTypeId, int rankId)
    {
        int calls = 0;
        // The lambda only counts calls; the helper waits for the first one.
        dm->GetTicketTypesOnly(showId, ticketTypeId, rankId, [&] { ++calls; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 15000));
        // Waits a little past the first callback, so a second callback would be counted and fail
        // the check below.
        QTest::qWait(20);
        EXPECT_EQ(calls, 1);
    }

    // Reads one integer field from each record in order. On a filtered table only the rows that
    // pass the filter are counted, which is how the ticket-type filter is checked.
    static QList<int> Column(MemTable* table, const char* field)
    {
        QList<int> out;
        for (int i = 0; i < table->RecordCount(); ++i)
            out << table->Record(i).AsInteger(QString::fromLatin1(field));
        return out;
    }

    // Labels of all fields, left to right, used to compare the capacity view's column headings.
    static QStringList Captions(MemTable* table)
    {
        QStringList out;
        for (int i = 0; i < table->FieldCount(); ++i)
            out << table->FieldDef(i).Label();
        return out;
    }

    // Every cell of the view as text; a null cell reads "<null>".
    static QList<QStringList> Cells(MemTable* table)
    {
        QList<QStringList> rows;
        for (int r = 0; r < table->RecordCount(); ++r) {
            QStringList row;
            for (int c = 0; c < table->FieldCount(); ++c) {
                const QVariant v = table->ValueAt(r, c);
                // An invalid and a null variant both read "<null>", so a group without a row for a
                // rank compares as one marker.
                row << (v.isValid() && !v.isNull() ? v.toString() : QStringLiteral("<null>"));
            }
            rows << row;
        }
        return rows;
    }

    TFakeBackend fBackend;
};

TEST_F(ShowStatusTest, LoadSendsItsHeadersAndFillsEveryShowTable)
{
    fBackend.On("GET", "/ShowStatus", TFakeAnswer::Json(kStatusReply));
    Fill(dm->TableVisitor, R"([{"Id":4711,"Firstname":"Anna"}])");
    // Promo B has no KenmerkId, which leaves the empty slot between 5 and 9 in the header checked
    // below.
    Fill(dm->TablePromoCodes, R"([{"Code":"A","KenmerkId":5},{"Code":"B"},{"Code":"C","KenmerkId":9}])");
    Fill(dm->TableMember, R"([{"HasRanks":true,"HasReservations":true}])");

    // Show 3021 becomes the current show, which the checks after the load read from uCommon.
    const TServerResult result = Load(3021);
    EXPECT_FALSE(result.HasError()) << result.Message.toStdString();
    EXPECT_FALSE(dm->ShowStatusLoadingIsBusy);
    EXPECT_EQ(uCommon::CurrentShowId, 3021);
    EXPECT_TRUE(dm->CurrentStatusLoadIsTicket);

    const TFakeRequest sent = fBackend.LastRequest();
    EXPECT_EQ(sent.Path, "/ShowStatus");
    EXPECT_EQ(sent.Header("ShowId"), "3021");
    EXPECT_EQ(sent.Header("VisitorId"), "4711");
    EXPECT_EQ(sent.Header("ForcedKenmerkIds"), "5,,9");   // as it stands, commas and all
    EXPECT_EQ(dm->RESTClientMain->ContentType, "application/json");

    // All three capacity rows land in the table as sent, before any grouping.
    EXPECT_EQ(dm->TableCapacitiesAvailable->RecordCount(), 3);
    EXPECT_EQ(Column(dm->TableRanks, "Id"), QList<int>({11, 12}));
    EXPECT_EQ(Column(dm->TableSections, "Id"), QList<int>({7}));
    EXPECT_EQ(Column(dm->TableTicketCategories, "Id"), QList<int>({1, 2}));
    EXPECT_EQ(dm->TableScanStatus->RecordCount(), 1);
    // The view has one row per rank (11 and 12), not one per capacity row.
    EXPECT_EQ(dm->TableCapacitiesView->RecordCount(), 2);
    // The first rank is current: its types and the products show.
    EXPECT_EQ(dm->TableTicketTypes->FilterText(), "((RankId=11)) OR (prio > 1)");
    // Type 101 belongs to rank 11 and type 201 passes on prio 2; type 102 belongs to rank 12 and
    // is hidden.
    EXPECT_EQ(Column(dm->TableTicketTypes, "TicketTypeId"), QList<int>({101, 201}));
    for (MemTable* t : {dm->TableTicketTypes, dm->TableTicketCategories, dm->TableScanStatus, dm->TableRanks,
                        dm->TableSections})
        EXPECT_FALSE(t->ControlsDisabled()) << t->objectName().toStdString();

    // GetRankName looks the id up without moving the rank table's current row, and gives an empty
    // string for an unknown id.
    EXPECT_EQ(dm->GetRankName(12), "Rang 2");
    EXPECT_EQ(dm->GetRankName(99), "");
    EXPECT_EQ(dm->TableRanks->Current().AsInteger("Id"), 11);   // the rank row stays where it was
}

TEST_F(ShowStatusTest, WithoutVisitorOrCodesTheHeadersSayZeroAndNothing)
{
    fBackend.On("GET", "/ShowStatus", TFakeAnswer::Json(kStatusReply));
    Load(12);
    const TFakeRequest sent = fBackend.LastRequest();
    EXPECT_EQ(sent.Header("VisitorId"), "0");
    EXPECT_TRUE(sent.HasHeader("ForcedKenmerkIds"));
    EXPECT_EQ(sent.Header("ForcedKenmerkIds"), "");
}

TEST_F(ShowStatusTest, ErrorAnswerLeavesEveryShowTableAndTheFilterAsTheyWereAndStillCallsBack)
{
    fBackend.On("GET", "/ShowStatus", TFakeAnswer::Json(kStatusReply));
    // CurrentCategoryId is a global, so the end of the test sets it back to 0.
    uCommon::CurrentCategoryId = 2;
    ASSERT_FALSE(Load(1).HasError());
    // Moving to the last rank (12) and filtering again gives a filter that differs from the one
    // the load sets. A reset by the failing load would therefore show up.
    dm->TableRanks->Last();
    dm->TicketTypeSetFilter();
    const QString filter = dm->TableTicketTypes->FilterText();
    ASSERT_EQ(filter, "((RankId=12)) OR (prio > 1)");
    // Snapshot of the view's headings, compared after the failed load.
    const QStringList captions = Captions(dm->TableCapacitiesView);

    // The failing answer carries other rows: none of them may arrive anywhere.
    fBackend.On("GET", "/ShowStatus", TFakeAnswer::Json(R"({"capacitiesAvailable":[{"capacityGroupId":9,"capacity":1}],
        "ticketTypes":[{"TicketTypeId":999,"Prio":2}],"ticketCategories":[],"ranks":[{"Id":99}],"sections":[],
        "scanStatus":[],"notification":2,"message":"Interne fout"})",
                                                         500));
    dm->TableTicketCategories->First();   // the load puts the chosen category back
    // Show 2 is answered with status 500 and rows that differ from the first reply.
    const TServerResult result = Load(2);
    EXPECT_TRUE(result.HasError());
    EXPECT_EQ(result.StatusCode, 500);
    EXPECT_FALSE(dm->ShowStatusLoadingIsBusy);
    EXPECT_EQ(uCommon::CurrentShowId, 2);   // changes when the load starts
    // Every count still matches the first, good load: three capacity rows, ranks 11 and 12,
    // section 7 and one scan row.
    EXPECT_EQ(dm->TableCapacitiesAvailable->RecordCount(), 3);
    EXPECT_EQ(Column(dm->TableRanks, "Id"), QList<int>({11, 12}));
    EXPECT_EQ(Column(dm->TableSections, "Id"), QList<int>({7}));
    EXPECT_EQ(dm->TableScanStatus->RecordCount(), 1);
    EXPECT_EQ(dm->TableTicketTypes->FilterText(), filter);
    EXPECT_FALSE(Column(dm->TableTicketTypes, "TicketTypeId").contains(999));
    EXPECT_EQ(Captions(dm->TableCapacitiesView), captions);
    // Three groups remain: the "Alles" row plus groups 2 and 1 of the first reply.
    EXPECT_EQ(dm->TableCapacityGroups->RecordCount(), 3);
    EXPECT_EQ(dm->TableTicketCategories->Current().AsInteger("Id"), 2);
    for (MemTable* t : {dm->TableTicketTypes, dm->TableTicketCategories, dm->TableScanStatus, dm->TableRanks,
                        dm->TableSections})
        EXPECT_FALSE(t->ControlsDisabled()) << t->objectName().toStdString();
    // Puts the global back so later tests start without a chosen category.
    uCommon::CurrentCategoryId = 0;
}

TEST_F(ShowStatusTest, CapacitiesViewShowsEachRankPerGroupWithTotalsAndScanCounts)
{
    // One member setup per case, with the rank column's visibility and the expected total cells.
    struct Case
    {
        const char* Name;
        const char* Member;
        bool RankVisible;
        QString TotalRank1;
        QString TotalRank2;
    };
    // With reservations, a total carries the reserved count and then the locked count in brackets;
    // without, only the locked count, and the rank column is hidden. Rank 1 traced: capacity
    // 50+100=150, sold 10+30=40, left 150-40=110, reserved 1+5=6, locked 0+2=2.
    const Case cases[] = {
        {"with reservations and ranks", R"([{"HasReservations":true,"HasRanks":true}])", true,
         "150 / 110 / 40 (6) (2)", "40 / 36 / 4 (0) (3)"},
        {"without reservations or ranks", R"([{"HasReservations":false,"HasRanks":false}])", false,
         "150 / 110 / 40 (2)", "40 / 36 / 4 (3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Fill(dm->TableMember, c.Member);
        // Fills the capacities straight from the reply's array, without a request to the back end.
        ASSERT_TRUE(dm->TableCapacitiesAvailable->LoadFromJsonValue(
            QJsonDocument::fromJson(kStatusReply).object(), "capacitiesAvailable"));
        Fill(dm->TableScanStatus, R"([{"scanCount":30,"scanCountForeignTickets":2,"scanCountPeopleExit":1}])");

        // Twice: the captions are made anew, so the scan counts are added once.
        dm->CreateTableCapacitiesView();
        dm->CreateTableCapacitiesView();

        MemTable* v = dm->TableCapacitiesView;
        // The scan row yields the total caption "[-1 | 2 | 30]": the exit count 1 negated, then
        // the 2 foreign tickets, then the 30 scans.
        ASSERT_TRUE(v->Active());
        // Groups in order of first appearance; ranks by their sort order.
        EXPECT_EQ(Captions(v), QStringList({"Rang", "Balkon", "Zaal", "Totaal [-1 | 2 | 30]"}));
        // Each group cell reads capacity / capacity minus sold / sold, for example Zaal rank 1
        // gives 100 / 100-30=70 / 30. Zaal has no rank 2 row, so that cell is null.
        EXPECT_EQ(Cells(v), QList<QStringList>({{"Rang 1", "50 / 40 / 10", "100 / 70 / 30", c.TotalRank1},
                                                {"Rang 2", "40 / 36 / 4", "<null>", c.TotalRank2}}));
        EXPECT_EQ(v->FieldDef(0).Visible, c.RankVisible);
        // The group list starts with id 0 named "Alles", then the groups in order of first
        // appearance: 2 (Balkon) before 1 (Zaal).
        EXPECT_EQ(Column(dm->TableCapacityGroups, "Id"), QList<int>({0, 2, 1}));
        EXPECT_EQ(dm->TableCapacityGroups->Record(0).AsString("Name"), "Alles");
    }
}

TEST_F(ShowStatusTest, GroupNameWithSqlInItIsOnlyACaption)
{
    // The name holds quotes, a semicolon and a comment marker; the view must still show it
    // unchanged as a column heading.
    const QString hostile = QStringLiteral("Zaal\" as x, 1 from TableCapacitiesAvailable; drop view y; --'");
    dm->TableCapacitiesAvailable->Open();
    dm->TableCapacitiesAvailable->AppendRecord({{"capacityGroupId", 1}, {"capacityGroupname", hostile},
                                                {"rankname", "Rang 1"}, {"rankSortorder", 1}, {"capacity", 10},
                                                {"sold", 1}, {"reserved", 0}, {"locked", 0}});
    // A real group named "Totaal" sits beside the total column, which keeps its own caption.
    dm->TableCapacitiesAvailable->AppendRecord({{"capacityGroupId", 2}, {"capacityGroupname", "Totaal"},
                                                {"rankname", "Rang 1"}, {"rankSortorder", 1}, {"capacity", 5},
                                                {"sold", 0}, {"reserved", 0}, {"locked", 0}});
    dm->CreateTableCapacitiesView();
    MemTable* v = dm->TableCapacitiesView;
    ASSERT_TRUE(v->Active());
    // With no scan row the caption reads zeros. With no member row the total carries only the
    // locked count, as in the case without reservations.
    EXPECT_EQ(Captions(v), QStringList({"Rang", hostile, "Totaal", "Totaal [-0 | 0 | 0]"}));
    EXPECT_EQ(Cells(v), QList<QStringList>({{"Rang 1", "10 / 9 / 1", "5 / 5 / 0", "15 / 14 / 1 (0)"}}));
    EXPECT_EQ(dm->TableCapacityGroups->Record(1).AsString("Name"), hostile);
    // Building the view leaves the source table with its two rows.
    EXPECT_EQ(dm->TableCapacitiesAvailable->RecordCount(), 2);
}

TEST_F(ShowStatusTest, ShowWithoutCapacitiesClosesTheGroupsAndTheView)
{
    ASSERT_TRUE(dm->TableCapacitiesAvailable->LoadFromJsonValue(QJsonDocument::fromJson(kStatusReply).object(),
                                                                "capacitiesAvailable"));
    dm->CreateTableCapacitiesView();
    ASSERT_TRUE(dm->TableCapacitiesView->Active());
    // Emptying the source and building again closes both derived tables, so no stale groups or
    // view remain.
    dm->TableCapacitiesAvailable->EmptyDataSet();
    dm->CreateTableCapacitiesView();
    EXPECT_FALSE(dm->TableCapacityGroups->Active());
    EXPECT_FALSE(dm->TableCapacitiesView->Active());
}

TEST_F(ShowStatusTest, FilterKeepsProductsAndPackagesWhateverTheRankGroupOrCategory)
{
    // With HasTicketCategories set, the only category row (id 3) restricts the ticket types.
    Fill(dm->TableMember, R"([{"HasTicketCategories":true}])");
    Fill(dm->TableTicketCategories, R"([{"Id":3,"SortOrder":1}])");
    // Types 6 and 8 carry the category ids "13" and "31", which contain a 3 but are not id 3. Type
    // 8 (prio 1) is never shown, so categories match on whole ids. Type 7 shows only because its
    // prio is 4.
    Fill(dm->TableTicketTypes, R"([
        {"TicketTypeId":1,"RankId":12,"CapacityGroupId":3,"Prio":1,"TicketTypeCategoryIds":"3","SortOrder":1},
        {"TicketTypeId":2,"RankId":13,"CapacityGroupId":3,"Prio":1,"TicketTypeCategoryIds":"3","SortOrder":2},
        {"TicketTypeId":3,"RankId":12,"CapacityGroupId":5,"Prio":1,"TicketTypeCategoryIds":"3","SortOrder":3},
        {"TicketTypeId":4,"RankId":0,"CapacityGroupId":0,"Prio":2,"TicketTypeCategoryIds":"","SortOrder":4},
        {"TicketTypeId":5,"RankId":99,"CapacityGroupId":9,"Prio":3,"TicketTypeCategoryIds":"3","SortOrder":5},
        {"TicketTypeId":6,"RankId":99,"CapacityGroupId":9,"Prio":3,"TicketTypeCategoryIds":"13","SortOrder":6},
        {"TicketTypeId":7,"RankId":99,"CapacityGroupId":9,"Prio":4,"TicketTypeCategoryIds":"13","SortOrder":7},
        {"TicketTypeId":8,"RankId":12,"CapacityGroupId":3,"Prio":1,"TicketTypeCategoryIds":"31","SortOrder":8}])");
    struct Case
    {
        const char* Name;
        int CapacityGroup;
        const char* Ranks;
        QString Filter;
        QList<int> Shown;
    };
    // Prio above 1 passes rank and group; prio 2 and 4 pass the category too, prio 3 does not.
    const Case cases[] = {
        {"nothing chosen", 0, "[]", "", {1, 2, 3, 4, 5, 7}},
        {"group and rank", 3, R"([{"Id":12}])", "((CapacityGroupId=3) and (RankId=12)) OR (prio > 1)", {1, 4, 5, 7}},
        {"group, rank row with id 0", 5, R"([{"Id":0}])", "((CapacityGroupId=5)) OR (prio > 1)", {3, 4, 5, 7}},
        {"rank only", 0, R"([{"Id":13}])", "((RankId=13)) OR (prio > 1)", {2, 4, 5, 7}},
    };
    // The category restriction is not part of FilterText: with nothing chosen the text is empty,
    // yet types 6 and 8 stay hidden.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Group 0 adds no group term. A rank row with Id 0 adds no rank term either, as the third
        // case shows.
        dm->HotCapacityGroupId = c.CapacityGroup;
        Fill(dm->TableRanks, c.Ranks);
        // Builds the filter from the hot group and the current rank row just filled.
        dm->TicketTypeSetFilter();
        EXPECT_EQ(dm->TableTicketTypes->FilterText(), c.Filter);
        EXPECT_EQ(Column(dm->TableTicketTypes, "TicketTypeId"), c.Shown);
    }
}

TEST_F(ShowStatusTest, TicketTypesOfAShowAreAskedOncePerShowRankAndVisitor)
{
    // Rank 1 and rank 2 both hold ticket type 101, so only the rank filter decides which rows are
    // visible.
    fBackend.On("GET", "/TicketTypes", [](const TFakeRequest& r) {
        const std::string show = r.Header("ShowId");
        return TFakeAnswer::Json(R"({"ticketTypes":[
            {"TicketTypeId":101,"RankId":1,"SortOrder":1,"Name":")" + show + R"("},
            {"TicketTypeId":102,"RankId":1,"SortOrder":2},
            {"TicketTypeId":101,"RankId":2,"SortOrder":3},
            {"TicketTypeId":103,"RankId":2,"SortOrder":4}]})");
    });
    // A single promo code with KenmerkId 5 gives the header "5" with no commas.
    Fill(dm->TablePromoCodes, R"([{"Code":"A","KenmerkId":5}])");

    TicketTypesOnly(40, 102, 1);
    ASSERT_EQ(fBackend.RequestCount(), 1u);
    EXPECT_EQ(fBackend.LastRequest().Header("ShowId"), "40");
    EXPECT_EQ(fBackend.LastRequest().Header("VisitorId"), "0");
    EXPECT_EQ(fBackend.LastRequest().Header("ForcedKenmerkIds"), "5");
    // Only the rank 1 rows are visible, and the asked type 102 becomes the current row.
    EXPECT_EQ(Column(dm->TableTicketTypesOnly, "TicketTypeId"), QList<int>({101, 102}));
    EXPECT_EQ(dm->TableTicketTypesOnly->Current().AsInteger("TicketTypeId"), 102);
    EXPECT_EQ(dm->TableTicketTypesOnly->FilterText(), "rankId = 1");
    EXPECT_FALSE(dm->TableTicketTypesOnly->ControlsDisabled());

    // The same question again: answered from the list, on the spot.
    int calls = 0;
    // No wait here: the count is already 1 right after the call. So a cached answer calls back at
    // once and only moves the current row.
    dm->GetTicketTypesOnly(40, 101, 1, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dm->TableTicketTypesOnly->Current().AsInteger("TicketTypeId"), 101);
    EXPECT_EQ(fBackend.RequestCount(), 1u);

    // A new rank means a new request, and the visible rows become rank 2's.
    TicketTypesOnly(40, 103, 2);   // another rank
    EXPECT_EQ(fBackend.RequestCount(), 2u);
    EXPECT_EQ(Column(dm->TableTicketTypesOnly, "TicketTypeId"), QList<int>({101, 103}));
    EXPECT_EQ(dm->TableTicketTypesOnly->Current().AsInteger("TicketTypeId"), 103);

    // A new visitor also makes a new request, with the new visitor id in its header.
    Fill(dm->TableVisitor, R"([{"Id":8}])");   // another visitor
    TicketTypesOnly(40, 103, 2);
    EXPECT_EQ(fBackend.RequestCount(), 3u);
    EXPECT_EQ(fBackend.LastRequest().Header("VisitorId"), "8");

    dm->ResetTillora(false, false, true);   // a reset forgets the list
    TicketTypesOnly(40, 103, 2);
    EXPECT_EQ(fBackend.RequestCount(), 4u);
}

TEST_F(ShowStatusTest, FailedTicketTypeListIsNeverTakenForTheShowItWasAskedFor)
{
    fBackend.On("GET", "/TicketTypes", [](const TFakeRequest& r) {
        // Only show 41 fails, with status 503; any other show gets a one-row list.
        if (r.Header("ShowId") == "41")
            return TFakeAnswer::Json(R"({"notification":2,"message":"Tijdelijk niet beschikbaar"})", 503);
        return TFakeAnswer::Json(R"({"ticketTypes":[{"TicketTypeId":101,"RankId":1,"SortOrder":1}]})");
    });
    TicketTypesOnly(40, 101, 1);
    TicketTypesOnly(41, 101, 1);   // fails: the list of show 40 stays, and is not show 41's
    EXPECT_EQ(Column(dm->TableTicketTypesOnly, "TicketTypeId"), QList<int>({101}));
    // The remembered show id stays 40, so show 40's list is never taken for show 41.
    EXPECT_EQ(dm->fLastShowIdOfTableTicketTypesOnly, 40);
    TicketTypesOnly(41, 101, 1);   // asked again, not answered from show 40's list
    // Three requests: show 40, the failing show 41, and show 41 again. The last call for show 40
    // is answered from the list.
    EXPECT_EQ(fBackend.RequestCount(), 3u);
    TicketTypesOnly(40, 101, 1);   // show 40's list still answers for show 40
    EXPECT_EQ(fBackend.RequestCount(), 3u);

    // An error before any list arrived still calls back.
    dm->ResetTillora(false, false, true);
    // With no list cached, the failed request leaves the table closed but its controls enabled
    // again.
    TicketTypesOnly(41, 101, 1);
    EXPECT_FALSE(dm->TableTicketTypesOnly->Active());
    EXPECT_FALSE(dm->TableTicketTypesOnly->ControlsDisabled());
}

} // namespace
