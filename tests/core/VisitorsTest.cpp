// The visitor of a sale (by id and by pass), the photo, the order history and the action codes, against
// the fake back end; and the demo venue's visitor routes.
#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/TlsTrust.h"
#include "core/uDmMain.h"
#include "tests/core/DmMainFixture.h"
#include "tests/fakes/DemoVenue.h"
#include "tests/fakes/FakeBackend.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <QTest>
#include <QUrl>

#include <algorithm>

#include <optional>

namespace {

// One visitor (id 1001), one pass and one wallet code. Tests that load this answer expect one row
// in the pass table and one in the wallet table.
const char* const kVisitorReply = R"({
  "visitor":{"Id":1001,"Firstname":"Anna","Infix":"de","Lastname":"Vries","Email":"anna@example.org"},
  "passes":[{"id":501,"title":"Theaterpas","barcode":"DP100200300","noExpirationDate":true,"pasStatus":1}],
  "zkWalletCodes":[{"cardTypeName":"Theaterbon","code":"6064361234567890","isWallet":true}]})";

// Each case gets its own fake back end, and the main REST client is pointed at it.
class VisitorsTest : public TDmMainFixture
{
protected:
    // Runs once per suite and adds the fake back end's CA to Qt's default configuration, so TLS
    // requests to it succeed; it stays trusted for the rest of the process.
    static void SetUpTestSuite() { TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile())); }

    void SetUp() override
    {
        TDmMainFixture::SetUp();
        TRestExchangeQueue::ResetForTests();
        ASSERT_TRUE(fBackend.Start());
        // Set after Start, once the back end is listening.
        dm->RESTClientMain->BaseURL = fBackend.BaseUrl();
    }

    // Starts an asynchronous call whose callback stores the result, then runs the event loop for
    // up to 15 s. On a timeout the check fails and a default TServerResult is returned, so callers
    // still get a value.
    TServerResult Wait(const std::function<void(std::function<void(const TServerResult&)>)>& start)
    {
        std::optional<TServerResult> result;
        start([&](const TServerResult& r) { result = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 15000));
        return result.value_or(TServerResult());
    }

    // The callback has no result, so the helper only waits for it to be called. An ASSERT failure
    // here ends the helper, not the calling test.
    void WaitHistory(const QDateTime& from, const QDateTime& to, const QString& search)
    {
        int calls = 0;
        dm->VisitorHistoryLoad(from, to, search, [&] { ++calls; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 15000));
    }

    // Returns nullopt if the callback never came within 15 s, so comparing it with true or false
    // then fails.
    std::optional<bool> WaitImage()
    {
        std::optional<bool> ok;
        dm->VisitorLoadImage([&](bool r) { ok = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return ok.has_value(); }, 15000));
        return ok;
    }

    // Fills the lookup table as if the back end had returned this code, then applies it.
    void AddCode(const char* json)
    {
        Fill(dm->TableGetPromocode, json);
        dm->AddActionCode();
    }

    TFakeBackend fBackend;
};

TEST_F(VisitorsTest, VisitorByPassIsAskedWithTheTrimmedCodeAndCanBeAskedAgain)
{
    fBackend.On("GET", "/GetVisitorViaPasscode", TFakeAnswer::Json(kVisitorReply));
    std::optional<QString> contentTypeDuringRequest;
    // The content type is read right after the request starts, while it is in use. Once the result
    // is in, it must be back to JSON.
    const TServerResult r = Wait([&](auto done) {
        dm->VisitorLoadByPassBarcode(QStringLiteral("  DP100200300 \t"), done);
        contentTypeDuringRequest = dm->RESTClientMain->ContentType;
    });
    EXPECT_FALSE(r.HasError()) << r.Message.toStdString();
    EXPECT_EQ(contentTypeDuringRequest, "application/x-www-form-urlencoded");
    EXPECT_EQ(dm->RESTClientMain->ContentType, "application/json");

    const TFakeRequest sent = fBackend.LastRequest();
    EXPECT_EQ(sent.Path, "/GetVisitorViaPasscode");
    // The code travels trimmed of its spaces and tab in a "pascode" header; this route sends no
    // visitorId.
    EXPECT_EQ(sent.Header("pascode"), "DP100200300");
    EXPECT_FALSE(sent.HasHeader("visitorId"));

    EXPECT_TRUE(dm->VisitorIsLoaded());
    EXPECT_EQ(dm->GetCurrentVisitorId(), 1001);
    EXPECT_EQ(dm->TableVisitorPasses->RecordCount(), 1);
    EXPECT_EQ(dm->TableVisitorWallets->RecordCount(), 1);
    // After the load, none of the three tables may be left with controls disabled.
    for (MemTable* t : {static_cast<MemTable*>(dm->TableVisitor), dm->TableVisitorPasses, dm->TableVisitorWallets})
        EXPECT_FALSE(t->ControlsDisabled()) << t->objectName().toStdString();

    // Without an id the last question is repeated, by pass.
    Wait([&](auto done) { dm->VisitorLoad(done); });
    // Two requests in all: the second repeats the question by pass, with the same code.
    EXPECT_EQ(fBackend.RequestCount(), 2u);
    EXPECT_EQ(fBackend.LastRequest().Path, "/GetVisitorViaPasscode");
    EXPECT_EQ(fBackend.LastRequest().Header("pascode"), "DP100200300");
}

TEST_F(VisitorsTest, VisitorOnAnOpenOrderSwitchesTheSaleToSellingByNameAndBack)
{
    fBackend.On("GET", "/GetVisitor", TFakeAnswer::Json(kVisitorReply));
    Fill(dm->TableOrder, R"([{"Id":5001,"Status":3}])");
    Fill(dm->TableOrderDetails, R"([{"OrderItemId":1}])");
    // An open order with status 3 and one line, from which the mode is determined as normal
    // selling.
    dm->AutomaticallyDetermineTilloraMode();
    ASSERT_EQ(dm->CurrentTilloraMode, TTilloraMode::VerkopenNormaal);

    const TServerResult r = Wait([&](auto done) { dm->VisitorLoad(1001, done); });
    EXPECT_FALSE(r.HasError());
    EXPECT_EQ(fBackend.LastRequest().Path, "/GetVisitor");
    EXPECT_EQ(fBackend.LastRequest().Header("visitorId"), "1001");
    // Loading a visitor onto the open order switches it to selling by name.
    EXPECT_EQ(dm->CurrentTilloraMode, TTilloraMode::VerkopenOpNaam);

    // A code added while the visitor is on the sale is dropped by CloseVisitor, and the mode goes
    // back.
    AddCode(R"([{"id":1,"kenmerkId":5}])");
    dm->CloseVisitor();
    EXPECT_FALSE(dm->VisitorIsLoaded());
    EXPECT_EQ(dm->GetCurrentVisitorId(), 0);
    EXPECT_FALSE(dm->TablePromoCodes->Active());   // the codes go with the visitor
    EXPECT_EQ(dm->CurrentTilloraMode, TTilloraMode::VerkopenNormaal);
}

TEST_F(VisitorsTest, FailedVisitorRequestKeepsTheLoadedVisitorAndStillCallsBack)
{
    fBackend.On("GET", "/GetVisitor", TFakeAnswer::Json(kVisitorReply));
    Wait([&](auto done) { dm->VisitorLoad(1001, done); });
    ASSERT_EQ(dm->GetCurrentVisitorId(), 1001);

    // A 404 answer with a notification. The load reports an error but keeps visitor 1001 and its
    // rows, and the content type and controls are restored.
    fBackend.On("GET", "/GetVisitor", TFakeAnswer::Json(
        R"({"visitor":{"Id":0},"passes":[],"zkWalletCodes":[],"notification":2,"message":"Niet gevonden"})", 404));
    const TServerResult r = Wait([&](auto done) { dm->VisitorLoad(77, done); });
    EXPECT_TRUE(r.HasError());
    EXPECT_EQ(dm->GetCurrentVisitorId(), 1001);
    EXPECT_EQ(dm->TableVisitorPasses->RecordCount(), 1);
    EXPECT_EQ(dm->TableVisitorWallets->RecordCount(), 1);
    EXPECT_EQ(dm->RESTClientMain->ContentType, "application/json");
    EXPECT_FALSE(dm->TableVisitor->ControlsDisabled());
}

// A visitor answer with a value of the wrong kind (a birthday that is no date) fails the load as a load,
// by id and by pass: the result is an error, and no visitor stays on the sale, neither the one loaded
// before nor part of the new one (its passes); nothing is mailed.
TEST_F(VisitorsTest, AnAnswerThatCannotBeReadFailsTheLoadAndTakesTheVisitorOffTheSale)
{
    // February 31 is no date, so this visitor cannot be read, and the pass in the same answer must
    // not be taken over either.
    const char* const unreadable = R"({
      "visitor":{"Id":1002,"Firstname":"Bert","Lastname":"Smit","DateOfBirth":"1980-02-31T00:00:00"},
      "passes":[{"id":502,"title":"Museumpas","barcode":"DP900800700","noExpirationDate":true,"pasStatus":1}],
      "zkWalletCodes":[]})";
    struct Case
    {
        const char* Name;
        const char* Path;
        std::function<void(std::function<void(const TServerResult&)>)> Load;
    };
    const Case cases[] = {
        {"by id", "/GetVisitor", [this](auto done) { dm->VisitorLoad(1002, done); }},
        {"by pass", "/GetVisitorViaPasscode", [this](auto done) { dm->VisitorLoadByPassBarcode("DP900800700", done); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case first loads visitor 1001 by id, so there is a visitor for the failed load to
        // take off. For the "by id" case, the next line then replaces that answer.
        fBackend.On("GET", "/GetVisitor", TFakeAnswer::Json(kVisitorReply));
        ASSERT_FALSE(Wait([&](auto done) { dm->VisitorLoad(1001, done); }).HasError());
        ASSERT_EQ(dm->GetCurrentVisitorId(), 1001);

        fBackend.On("GET", c.Path, TFakeAnswer::Json(unreadable));
        std::vector<TRestLog> logs;
        std::vector<TNotificationItem> notices;
        // The lambdas hold local vectors by reference, so both subscriptions are dropped right
        // after the load, before those vectors go out of scope.
        const int logId = TMsg::Subscribe<TRestLog>([&](const TRestLog& l) { logs.push_back(l); });
        const int noticeId = TMsg::Subscribe<TNotificationItem>([&](const TNotificationItem& n) { notices.push_back(n); });
        const TServerResult r = Wait(c.Load);
        TMsg::UnSubscribe<TRestLog>(logId);
        TMsg::UnSubscribe<TNotificationItem>(noticeId);
        EXPECT_TRUE(r.HasError()) << "the load is not reported as done";
        EXPECT_TRUE(r.Message.contains(QStringLiteral("konden niet worden gelezen"))) << r.Message.toStdString();
        EXPECT_FALSE(dm->VisitorIsLoaded()) << "no sale in the name of the visitor loaded before";
        EXPECT_EQ(dm->GetCurrentVisitorId(), 0);
        EXPECT_FALSE(HasRow(dm->TableVisitorPasses)) << "nor with the new visitor's passes";
        EXPECT_FALSE(HasRow(dm->TableVisitorWallets));
        EXPECT_FALSE(dm->TableVisitor->ControlsDisabled());
        for (const TRestLog& l : logs) {
            EXPECT_FALSE(l.IsError) << "no error report: " << l.LogLine.toStdString();
            // The impossible birth date is the visitor's own value, so it must not appear in any
            // log line.
            EXPECT_FALSE(l.LogLine.contains(QStringLiteral("1980-02-31"))) << "no personal value in the log";
        }
        // A notification that names the visitor must reach the cashier.
        const auto told = std::find_if(notices.begin(), notices.end(),
                                       [](const TNotificationItem& n) { return n.msg.contains(QStringLiteral("bezoeker")); });
        EXPECT_NE(told, notices.end()) << "the cashier is told";
    }
}

TEST_F(VisitorsTest, PhotoComesOnlyForALoadedVisitorWithAGoodAnswer)
{
    // No visitor: no request, and the answer comes before the call returns.
    std::optional<bool> ok;
    // No visitor is loaded, so the callback comes at once with false and no request is sent.
    dm->VisitorLoadImage([&](bool r) { ok = r; });
    ASSERT_TRUE(ok.has_value());
    EXPECT_FALSE(*ok);
    EXPECT_EQ(fBackend.RequestCount(), 0u);

    // A visitor row holding only an id is enough for the photo request.
    Fill(dm->TableVisitor, R"([{"Id":1001}])");
    // Eleven bytes that start and end with the JPEG markers; the length is given explicitly.
    const std::string jpeg("\xFF\xD8\xFF\xE0photo\xFF\xD9", 11);
    struct Case
    {
        const char* Name;
        TFakeAnswer Answer;
        bool Expected;
    };
    const Case cases[] = {
        {"photo", TFakeAnswer::Text(jpeg, 200, "image/jpeg"), true},
        {"no photo", TFakeAnswer::Text("", 404), false},
        {"server error", TFakeAnswer::Json(R"({"notification":2})", 500), false},
        {"connection dropped", TFakeAnswer::Dropped(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        fBackend.On("GET", "/GetVisitorImage", c.Answer);
        dm->RESTClientMain->Accept = QStringLiteral("image/*");
        EXPECT_EQ(WaitImage(), c.Expected);
        EXPECT_EQ(fBackend.LastRequest().Header("visitorId"), "1001");
        EXPECT_EQ(fBackend.LastRequest().Header("Accept"), "image/jpg");
        EXPECT_EQ(dm->RESTClientMain->Accept, "application/json");
        // Only a successful answer leaves the served bytes in the response.
        if (c.Expected)
            EXPECT_EQ(dm->ReqGetVisitorImage->Response().RawBytes.toStdString(), jpeg);
    }
}

TEST_F(VisitorsTest, HistorySendsItsWindowUnconvertedAndShowsTheBlankAnswerAsEmpty)
{
    fBackend.On("GET", "/GetOrderHistory", TFakeAnswer::Json(R"({"orderHistory":[
        {"Id":1,"OrderId":10,"OrderDateTime":"2026-01-05T10:00:00","Status":0},
        {"Id":2,"OrderId":11,"OrderDateTime":"2026-02-05T10:00:00","Status":2}]})"));
    Fill(dm->TableVisitor, R"([{"Id":1001}])");
    // The window is given in local time. The headers must carry the same clock values with
    // milliseconds and a Z suffix, for example 03:00 becomes "2026-03-05T03:00:00.000Z", with no
    // conversion.
    const QDateTime from(QDate(2026, 3, 5), QTime(3, 0));
    const QDateTime to(QDate(2026, 4, 5), QTime(2, 59, 59, 999));
    WaitHistory(from, to, QStringLiteral("zwanen meer"));
    TFakeRequest sent = fBackend.LastRequest();
    EXPECT_EQ(sent.Header("fromDateTime"), "2026-03-05T03:00:00.000Z");
    EXPECT_EQ(sent.Header("toDateTime"), "2026-04-05T02:59:59.999Z");
    EXPECT_EQ(sent.Header("visitorId"), "1001");
    // The search text travels percent-encoded in a header; decoding it gives the text with its
    // space.
    EXPECT_EQ(QUrl::fromPercentEncoding(QByteArray::fromStdString(sent.Header("searchstring"))), "zwanen meer");
    ASSERT_EQ(dm->ReqVisitorHistory->RecordCount(), 2);
    // The back end sends order 10 before order 11. After sorting, the February order 11 is row 0,
    // with the label Helpers gives for status 2.
    EXPECT_EQ(dm->ReqVisitorHistory->Record(0).AsInteger("OrderId"), 11);   // newest first
    EXPECT_EQ(dm->ReqVisitorHistory->Record(0).AsString("StatusToLabel"), Helpers::GetStatusToLabel(2));

    // A failing answer leaves the history as it was.
    fBackend.On("GET", "/GetOrderHistory", TFakeAnswer::Json(R"({"notification":2,"message":"Fout"})", 500));
    WaitHistory(from, to, {});
    // The failing answer left both rows in place.
    EXPECT_EQ(dm->ReqVisitorHistory->RecordCount(), 2);

    // The back end answers "nothing" with one blank row.
    fBackend.On("GET", "/GetOrderHistory", TFakeAnswer::Json(R"({"orderHistory":[{"Id":0}]})"));
    // With the visitor closed, the visitorId header is still sent, but empty. The single blank row
    // with Id 0 shows as an active, empty table with its controls enabled.
    dm->CloseVisitor();
    WaitHistory(from, to, {});
    sent = fBackend.LastRequest();
    EXPECT_TRUE(sent.HasHeader("visitorId"));
    EXPECT_EQ(sent.Header("visitorId"), "");
    EXPECT_TRUE(dm->ReqVisitorHistory->Active());
    EXPECT_EQ(dm->ReqVisitorHistory->RecordCount(), 0);
    EXPECT_FALSE(dm->ReqVisitorHistory->ControlsDisabled());
}

TEST_F(VisitorsTest, FullNameLeavesOutWhatIsMissing)
{
    struct Case
    {
        const char* Visitor;
        QString Expected;
    };
    // A missing part leaves no extra space, and no row at all gives an empty name.
    const Case cases[] = {
        {R"([{"Id":1,"Firstname":"Anna","Infix":"de","Lastname":"Vries"}])", "Anna de Vries"},
        {R"([{"Id":1,"Firstname":"Anna","Lastname":"Vries"}])", "Anna Vries"},
        {R"([{"Id":1,"Infix":"van der","Lastname":"Berg"}])", "van der Berg"},
        {R"([{"Id":1,"Firstname":"Anna"}])", "Anna"},
        {"[]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Visitor);
        Fill(dm->TableVisitor, c.Visitor);
        EXPECT_EQ(dm->GetNameComplete(), c.Expected);
    }
}

TEST_F(VisitorsTest, AppliedCodesTravelAsAnExactJsonListAndTheirCharacteristicIds)
{
    // With no codes applied, both texts are empty.
    EXPECT_EQ(dm->GetActionCodes(), "");
    EXPECT_EQ(dm->GetActionCodeKenmerkIds(), "");
    AddCode(R"([{"id":1,"promotionalCodeId":10,"name":"Zomeractie","value":"ZOMER25","isGlobalPromoCode":false,
                 "ticketTypeIds":"[12,13]","kenmerkId":5}])");
    // The second code has brackets and a quote in its name and value, is global, has an empty
    // ticket list and no kenmerkId.
    AddCode(R"([{"id":2,"promotionalCodeId":11,"name":"[x\"]","value":"caf\u00e9]","isGlobalPromoCode":true,
                 "ticketTypeIds":""}])");
    AddCode(R"([{"id":3,"promotionalCodeId":12,"name":"Drie","value":"D3","ticketTypeIds":"[3]","kenmerkId":9}])");
    ASSERT_EQ(dm->TablePromoCodes->RecordCount(), 3);
    const TRecordView first = dm->TablePromoCodes->Record(0);
    EXPECT_EQ(first.AsString("Code"), "ZOMER25");
    // The first code, which is not global, is marked unique, and its ticket list is kept as text.
    EXPECT_TRUE(first.AsBoolean("IsUnique"));
    EXPECT_EQ(first.AsString("TicketIds"), "[12,13]");

    // The ids are joined in the order the codes were added. The second code has none, so its place
    // is empty, "5,,9", while the JSON list below gives it KenmerkId 0.
    EXPECT_EQ(dm->GetActionCodeKenmerkIds(), "5,,9");
    // A name or code with brackets and quotes stays a string; only the ticket-type list is an array.
    EXPECT_EQ(dm->GetActionCodes(),
              R"([{"Id":"1","PromotionalCodeId":"10","Name":"Zomeractie","Value":"ZOMER25","IsGlobalPromoCode":false,)"
              R"("TicketTypeIds":[12,13],"KenmerkId":5},)"
              R"({"Id":"2","PromotionalCodeId":"11","Name":"[x\"]","Value":"caf\u00e9]","IsGlobalPromoCode":true,)"
              R"("TicketTypeIds":"","KenmerkId":0},)"
              R"({"Id":"3","PromotionalCodeId":"12","Name":"Drie","Value":"D3","IsGlobalPromoCode":false,)"
              R"("TicketTypeIds":[3],"KenmerkId":9}])");

    // A code applied already is not appended again.
    EXPECT_FALSE(dm->AddActionCode());
    // The third code is still in the lookup table, so adding again returns false and the table
    // keeps three rows.
    EXPECT_EQ(dm->TablePromoCodes->RecordCount(), 3);
}

TEST_F(VisitorsTest, ACodeIsAppliedOncePerCodeIdHoweverItIsTyped)
{
    for (const char* typed : {"ZOMER25", "zomer25", "Zomer25"}) {
        SCOPED_TRACE(typed);
        Fill(dm->TableGetPromocode, QStringLiteral(R"([{"id":1,"promotionalCodeId":10,"name":"Zomeractie","value":"%1",)"
                                                   R"("isGlobalPromoCode":true,"ticketTypeIds":"[12]","kenmerkId":5}])")
                                        .arg(QLatin1String(typed))
                                        .toUtf8()
                                        .constData());
        // The first spelling is new. The later ones carry the same ids, so they already count as
        // applied.
        EXPECT_EQ(dm->ActionCodeApplied(), std::string(typed) != "ZOMER25");
        dm->AddActionCode();
    }
    // Three spellings of the same code leave a single row.
    ASSERT_EQ(dm->TablePromoCodes->RecordCount(), 1);
    // The PromoCodes header of every add carries it once.
    EXPECT_EQ(QJsonDocument::fromJson(dm->GetActionCodes().toUtf8()).array().size(), 1);

    // Codes the back end names without id are told apart by their text, in any case.
    Fill(dm->TableGetPromocode, R"([{"id":0,"name":"Los","value":"LOS1","kenmerkId":7}])");
    // Codes with id 0 are compared by their text: LOS1 is added, and los1 is refused as the same
    // text in another case, so there are two rows.
    EXPECT_TRUE(dm->AddActionCode());
    Fill(dm->TableGetPromocode, R"([{"id":0,"name":"Los","value":"los1","kenmerkId":7}])");
    EXPECT_FALSE(dm->AddActionCode());
    EXPECT_EQ(dm->TablePromoCodes->RecordCount(), 2);
}

TEST_F(VisitorsTest, CommaTextSplitsOnCommasAndBlanksButNotInsideQuotes)
{
    struct Case
    {
        QString Text;
        QStringList Items;
    };
    // Blanks separate items just as commas do, and trailing separators add no empty item. Quotes
    // keep commas and blanks inside, and a doubled quote inside quotes gives one quote, so "z""q"
    // becomes z"q. Empty text and a lone comma give no items.
    const Case cases[] = {
        {"A,B", {"A", "B"}},
        {"A, B", {"A", "B"}},
        {"A B,", {"A", "B"}},
        {R"("A B",C)", {"A B", "C"}},
        {R"("x,y" "z""q")", {"x,y", "z\"q"}},
        {"", {}},
        {",", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(TdmMain::SplitCommaText(c.Text), c.Items);
    }
}

TEST_F(VisitorsTest, CollectionSkipsCodesThatFailAndFinishesOnceAfterTheLast)
{
    // The answer depends on the code: GOED1 is good, STUK gets a 500 error, ONBEKEND gets id 0,
    // WEG has its connection dropped, and anything else (GOED2) is good.
    fBackend.On("GET", "/GetPromoCode", [](const TFakeRequest& r) {
        const std::string code = r.Header("code");
        if (code == "GOED1")
            return TFakeAnswer::Json(R"({"promoCodeModel":{"id":1,"promotionalCodeId":10,"value":"GOED1","kenmerkId":5,"ticketTypeIds":"[101]"}})");
        if (code == "STUK")
            return TFakeAnswer::Json(R"({"promoCodeModel":{"id":7,"kenmerkId":7},"notification":2,"message":"Fout"})", 500);
        if (code == "ONBEKEND")
            return TFakeAnswer::Json(R"({"promoCodeModel":{"id":0,"kenmerkId":0}})");
        if (code == "WEG")
            return TFakeAnswer::Dropped();
        return TFakeAnswer::Json(R"({"promoCodeModel":{"id":2,"promotionalCodeId":11,"value":"GOED2","kenmerkId":9}})");
    });
    int finished = 0;
    // Five codes, separated by commas or blanks; the trailing comma adds nothing.
    dm->FetchCollectionOfActionCodes(QStringLiteral("GOED1, STUK,ONBEKEND WEG,GOED2,"), [&] { ++finished; });
    // The callback never comes back inside the call itself.
    EXPECT_EQ(finished, 0);   // never before the look-ups
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished > 0; }, 20000));
    // A short extra wait catches a second callback, if one were to come.
    QTest::qWait(50);
    EXPECT_EQ(finished, 1);

    std::vector<std::string> asked;
    for (const TFakeRequest& r : fBackend.Requests()) {
        EXPECT_EQ(r.Path, "/GetPromoCode");
        asked.push_back(r.Header("code"));
    }
    // A dropped connection may be retried by the HTTP layer; every code is asked, in order.
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    // Only repeats next to each other were removed, so the order of the questions is preserved.
    EXPECT_EQ(asked, std::vector<std::string>({"GOED1", "STUK", "ONBEKEND", "WEG", "GOED2"}));
    // Only GOED1 and GOED2 are applied. STUK's 7 is not taken, even though its error answer
    // carried it.
    EXPECT_EQ(dm->GetActionCodeKenmerkIds(), "5,9");

    // Nothing to look up: the callback still comes, once, later.
    finished = 0;
    // Only a blank and a comma, so there is nothing to look up; the callback must still come once,
    // after the call returns.
    dm->FetchCollectionOfActionCodes(QStringLiteral(" , "), [&] { ++finished; });
    EXPECT_EQ(finished, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished > 0; }, 5000));
    QTest::qWait(20);
    EXPECT_EQ(finished, 1);
}

TEST_F(VisitorsTest, DemoVenueServesAVisitorWithPassPhotoHistoryAndCodes)
{
    // With the demo venue's routes installed, the member request logs in with the m and pw
    // headers.
    InstallDemoVenue(fBackend);
    dm->RESTClientMain->SetDefaultHeader("m", "demo");
    dm->RESTClientMain->SetDefaultHeader("pw", "xxxxxgeheimxxxxx");
    ASSERT_FALSE(Wait([&](auto done) { dm->TableMember->RestRequestExecuteAsync(done); }).HasError());
    // The token from the member row becomes the Bearer header for every request after this one.
    dm->RESTClientMain->SetDefaultHeader("Authorization",
                                         "Bearer " + dm->TableMember->Current().AsString("Token"));

    // The barcode is given with spaces around it, and the full name is built from the loaded
    // visitor.
    ASSERT_FALSE(Wait([&](auto done) { dm->VisitorLoadByPassBarcode(" DP100200300 ", done); }).HasError());
    EXPECT_EQ(dm->GetNameComplete(), "Anna de Vries");
    EXPECT_EQ(dm->TableVisitorPasses->RecordCount(), 1);
    EXPECT_FALSE(dm->TableVisitorPasses->Current().AsBoolean("IsExpired"));
    // Unknown visitor 999 fails. Reloading the current visitor's id must then still succeed.
    EXPECT_TRUE(Wait([&](auto done) { dm->VisitorLoad(999, done); }).HasError());
    ASSERT_FALSE(Wait([&](auto done) { dm->VisitorLoad(dm->GetCurrentVisitorId(), done); }).HasError());

    EXPECT_EQ(WaitImage(), true);
    // The photo bytes start with the JPEG start marker.
    EXPECT_TRUE(dm->ReqGetVisitorImage->Response().RawBytes.startsWith("\xFF\xD8"));

    const QDateTime now = QDateTime::currentDateTime();
    // A two-year window around now covers every demo order.
    WaitHistory(now.addYears(-1), now.addYears(1), {});
    // Her three orders, a row per line: two tickets and a booklet, three tickets, and the twelve lines of
    // 4001, paid today.
    EXPECT_EQ(dm->ReqVisitorHistory->RecordCount(), 18);
    // A search text that matches nothing gives no rows.
    WaitHistory(now.addYears(-1), now.addYears(1), QStringLiteral("bestaat niet"));
    EXPECT_EQ(dm->ReqVisitorHistory->RecordCount(), 0);

    int finished = 0;
    dm->FetchCollectionOfActionCodes(QStringLiteral("ZOMER25,ONBEKEND,GEBRUIKT"), [&] { ++finished; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished > 0; }, 20000));
    // Two of the three codes are applied, giving ids 5 and 6. The first applied code, row 0,
    // carries the ticket list [101,102].
    EXPECT_EQ(dm->GetActionCodeKenmerkIds(), "5,6");
    EXPECT_EQ(dm->TablePromoCodes->Record(0).AsString("TicketIds"), "[101,102]");
}

} // namespace
