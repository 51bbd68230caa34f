// The one rule every exchange that moves money or admits a visitor reads its answer by.
#include "core/ExchangeOutcome.h"
#include "core/ZelkoraRest.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

// A road that is confirmed by a named id, as the commit and the book back are.
TExchangeWords IdWords()
{
    // Confirms decides what counts as confirmation, here a whole-number OrderId. The case table
    // expects both the key in lower case and the number given as text to count, so JsonMember and
    // IsWholeNumber must accept both.
    TExchangeWords words;
    words.Confirms = [](const QJsonObject& o) { return IsWholeNumber(JsonMember(o, u"OrderId")); };
    return words;
}

// EXPECT_STREQ on these names makes a failing case print readable outcomes instead of enum
// numbers. "?" is returned only for a value outside the four cases.
const char* Name(TExchangeOutcome o)
{
    switch (o) {
    case TExchangeOutcome::NotSent: return "not sent";
    case TExchangeOutcome::Refused: return "refused";
    case TExchangeOutcome::Confirmed: return "confirmed";
    case TExchangeOutcome::Unknown: return "unknown";
    }
    return "?";
}

} // namespace

TEST(ExchangeOutcome, OnlyTheBackEndsOwnWordsSettleAnAnswer)
{
    struct TCase
    {
        const char* Name;
        int Status;
        QByteArray Body;
        TExchangeOutcome Expected;
    };
    // Rules the table pins down: a refusal signal (hasError true, 1 or "1"; notification 2 or 5,
    // as a number or as text with blanks) wins even over an OrderId, at any status. A 3xx settles
    // nothing, even with a confirmation or a refusal in it. A 5xx with an OrderId but no refusal
    // stays Unknown. Notification 3 or 4 neither refuses nor confirms. A cleared flag (0 or
    // "false") lets the OrderId confirm.
    const TCase cases[] = {
        {"confirmation", 200, R"({"OrderId":5})", TExchangeOutcome::Confirmed},
        {"confirmation as text, 201", 201, R"({"orderid":"5"})", TExchangeOutcome::Confirmed},
        {"{}", 200, "{}", TExchangeOutcome::Unknown},
        {"empty", 200, "", TExchangeOutcome::Unknown},
        {"not JSON", 200, "<html>OK</html>", TExchangeOutcome::Unknown},
        {"a JSON array", 200, "[]", TExchangeOutcome::Unknown},
        {"502 page", 502, "<html>Bad Gateway</html>", TExchangeOutcome::Unknown},
        {"504 empty", 504, "", TExchangeOutcome::Unknown},
        {"500 with JSON that refuses nothing", 500, R"({"OrderId":5,"message":"Internal"})", TExchangeOutcome::Unknown},
        {"303 carrying the confirmation", 303, R"({"OrderId":5})", TExchangeOutcome::Unknown},
        {"303 carrying a refusal", 303, R"({"notification":2})", TExchangeOutcome::Unknown},
        {"error flag at 200", 200, R"({"hasError":true,"OrderId":5})", TExchangeOutcome::Refused},
        {"error flag as text", 200, R"({"hasError":"True"})", TExchangeOutcome::Refused},
        {"error notification behind a 500", 500, R"({"notification":2,"message":"Storing"})", TExchangeOutcome::Refused},
        {"error popup at 401", 401, R"({"notification":5})", TExchangeOutcome::Refused},
        {"a warning confirms nothing by itself", 200, R"({"notification":3})", TExchangeOutcome::Unknown},
        {"error flag as a number", 200, R"({"hasError":1,"OrderId":5})", TExchangeOutcome::Refused},
        {"error flag as the text of a number", 200, R"({"hasError":"1","OrderId":5})", TExchangeOutcome::Refused},
        {"error notification as text", 200, R"({"notification":"2","OrderId":5})", TExchangeOutcome::Refused},
        {"error popup as text with blanks", 201, R"({"notification":" 5 ","OrderId":5})", TExchangeOutcome::Refused},
        {"error flag cleared as a number", 200, R"({"hasError":0,"OrderId":5})", TExchangeOutcome::Confirmed},
        {"error flag cleared as text", 201, R"({"hasError":"false","notification":"4","OrderId":5})", TExchangeOutcome::Confirmed},
    };
    // SCOPED_TRACE attaches the case name to every failure inside the loop, so one failing row in
    // the table can be told from the others.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_STREQ(Name(JudgeAnswer(c.Body, c.Status, IdWords())), Name(c.Expected));
    }
}

TEST(ExchangeOutcome, ARoadsOwnRefusalCountsWhateverTheStatus)
{
    TExchangeWords words = IdWords();
    // Besides the shared rules, a road can supply its own Refuses test. Here code 409 refuses at
    // 200 and at 502 alike, and code 200 neither refuses nor matches Confirms, so it is Unknown.
    words.Refuses = [](const QJsonObject& o) { return JsonMember(o, u"code").toInt() == 409; };
    EXPECT_EQ(JudgeAnswer(R"({"code":409})", 200, words), TExchangeOutcome::Refused);
    EXPECT_EQ(JudgeAnswer(R"({"code":409})", 502, words), TExchangeOutcome::Refused);
    EXPECT_EQ(JudgeAnswer(R"({"code":200})", 200, words), TExchangeOutcome::Unknown);
}

TEST(ExchangeOutcome, AFailureIsUnknownOnceTheRequestWentOut)
{
    struct TCase
    {
        const char* Name;
        QString Error;
        bool AnswerLost;
        int Status;
        TExchangeOutcome Expected;
    };
    // In the table, NotSent goes only with status 0 and AnswerLost false. A lost answer, a
    // redirect status or an oversized 200 all mean the request left, so the outcome is Unknown.
    const TCase cases[] = {
        {"no connection", "Verbinding geweigerd.", false, 0, TExchangeOutcome::NotSent},
        {"dropped after sending", "Verbinding verbroken.", true, 0, TExchangeOutcome::Unknown},
        {"an unfollowed redirect", "Doorgestuurd.", true, 303, TExchangeOutcome::Unknown},
        {"an answer too large", "Te groot.", false, 200, TExchangeOutcome::Unknown},
        {"never started", QString(), false, 0, TExchangeOutcome::NotSent},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRESTResponse response;
        response.ErrorMessage = c.Error;
        response.AnswerLost = c.AnswerLost;
        response.StatusCode = c.Status;
        // Every case carries a confirming body. The expectations then show that JudgeExchange does
        // not let the body confirm when ErrorMessage is set, and that with no error and no status
        // the outcome is NotSent regardless of the body.
        response.RawBytes = R"({"OrderId":5})";
        EXPECT_STREQ(Name(JudgeExchange(response, IdWords())), Name(c.Expected));
    }
}

// The result a road hands on is made from the outcome: a confirmation at any 2xx is no error, a
// refusal (by its error flag alone too) is an error with the back end's words, and an answer that
// settles nothing is an error whatever its status says.
TEST(ExchangeOutcome, TheResultHandedOnIsMadeFromTheOutcome)
{
    struct TCase
    {
        const char* Name;
        int Status;
        QByteArray Body;
        bool Error;
        TNotificationType Type;
        QString Message;
    };
    // Each row fixes what ResultOfOutcome makes of the outcome. A confirmation keeps the back
    // end's message and notification type, e.g. 3 becomes Warning with an empty message. A refusal
    // keeps the back end's message, or a fixed refusal text when there is none, and notification
    // "5" becomes ErrorPopup. Unknown always gets a fixed text, distinct from the refusal one, at
    // status 200 as at 504. StatusCode is passed through unchanged.
    const TCase cases[] = {
        {"confirmation at 201", 201, R"({"OrderId":5,"message":"Opgeslagen."})", false, TNotificationType::Information, "Opgeslagen."},
        {"confirmation with a warning", 200, R"({"OrderId":5,"notification":3})", false, TNotificationType::Warning, ""},
        {"refused by the flag alone at 200", 200, R"({"hasError":true,"message":"Regel 43 is al gescand."})", true,
         TNotificationType::Error, "Regel 43 is al gescand."},
        {"refused as a pop-up", 200, R"({"notification":"5","message":"Nee."})", true, TNotificationType::ErrorPopup, "Nee."},
        {"refused without words", 200, R"({"hasError":1})", true, TNotificationType::Error,
         "De server heeft het verzoek geweigerd."},
        {"200 {}", 200, "{}", true, TNotificationType::Error,
         "De server heeft het verzoek niet bevestigd; het kan toch zijn uitgevoerd."},
        {"a gateway's 504", 504, "", true, TNotificationType::Error,
         "De server heeft het verzoek niet bevestigd; het kan toch zijn uitgevoerd."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRESTResponse response;
        response.StatusCode = c.Status;
        response.RawBytes = c.Body;
        const TServerResult r = ResultOfOutcome(JudgeExchange(response, IdWords()), response);
        EXPECT_EQ(r.HasError(), c.Error);
        EXPECT_EQ(r.NotificationType(), c.Type);
        EXPECT_EQ(r.Message, c.Message);
        EXPECT_EQ(r.StatusCode, c.Status);
    }
}

TEST(ExchangeOutcome, AFlagReadsAsABoolANumberOrTheTextOfEither)
{
    // One member per kind of value: a bool, the number 0, the text "1", "False" in mixed case,
    // other text, null and an array. The expectations accept only bools, numbers and their text,
    // so "ja", null, the array and a missing key all give nullopt.
    const QJsonObject o = QJsonDocument::fromJson(R"({"a":true,"b":0,"c":"1","d":"False","e":"ja","f":null,"g":[1]})").object();
    EXPECT_EQ(StrictFlag(o, u"a"), std::optional<bool>(true));
    EXPECT_EQ(StrictFlag(o, u"b"), std::optional<bool>(false));
    EXPECT_EQ(StrictFlag(o, u"c"), std::optional<bool>(true));
    EXPECT_EQ(StrictFlag(o, u"d"), std::optional<bool>(false));
    EXPECT_EQ(StrictFlag(o, u"e"), std::nullopt);
    EXPECT_EQ(StrictFlag(o, u"f"), std::nullopt);
    EXPECT_EQ(StrictFlag(o, u"g"), std::nullopt);
    EXPECT_EQ(StrictFlag(o, u"missing"), std::nullopt);
}
