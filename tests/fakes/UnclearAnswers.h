#pragma once
// The answers every exchange that moves money or admits a visitor is tried with: what a back end, a
// gateway or a proxy in between may send back after the request went out. One list, so every road
// meets the same answers; each road adds its own refusal and confirmation.
#include "tests/fakes/FakeBackend.h"

#include <string>
#include <vector>

enum class TAnswerMeaning { Unknown, Refused, Confirmed };

struct TExchangeAnswerCase
{
    std::string Name;
    TFakeAnswer Answer;
    TAnswerMeaning Meaning = TAnswerMeaning::Unknown;
};

// The answers that settle nothing, then the road's refusal and its confirmation.
inline std::vector<TExchangeAnswerCase> ExchangeAnswerCases(const TFakeAnswer& refusal, const TFakeAnswer& confirmation)
{
    TFakeAnswer seeOther = TFakeAnswer::Text("", 303);
    seeOther.Headers = {{"Location", "/elders"}};
    return {
        {"dropped", TFakeAnswer::Dropped(), TAnswerMeaning::Unknown},
        {"502", TFakeAnswer::Text("<html><body>502 Bad Gateway</body></html>", 502, "text/html"), TAnswerMeaning::Unknown},
        {"504", TFakeAnswer::Text("", 504), TAnswerMeaning::Unknown},
        {"200 not JSON", TFakeAnswer::Text("<html><body>OK</body></html>", 200, "text/html"), TAnswerMeaning::Unknown},
        {"200 {}", TFakeAnswer::Json("{}"), TAnswerMeaning::Unknown},
        {"200 empty", TFakeAnswer::Text("", 200, "application/json"), TAnswerMeaning::Unknown},
        {"303", seeOther, TAnswerMeaning::Unknown},
        {"refusal", refusal, TAnswerMeaning::Refused},
        {"confirmation", confirmation, TAnswerMeaning::Confirmed},
    };
}

// The same, and what only a back end says: the confirmation at 201, and refusals in each spelling the
// back end uses (the error flag alone as bool, number or text, the error notification as text).
inline std::vector<TExchangeAnswerCase> MoneyAnswerCases(const TFakeAnswer& refusal, const TFakeAnswer& confirmation)
{
    std::vector<TExchangeAnswerCase> cases = ExchangeAnswerCases(refusal, confirmation);
    TFakeAnswer created = confirmation;
    created.Status = 201;
    cases.push_back({"confirmation at 201", created, TAnswerMeaning::Confirmed});
    for (const char* flag : {"true", "1", "\"1\"", "\"true\""})
        cases.push_back({std::string("error flag alone ") + flag + " at 200",
                         TFakeAnswer::Json(std::string(R"({"hasError":)") + flag + R"(,"message":"Geweigerd door de server."})"),
                         TAnswerMeaning::Refused});
    cases.push_back({"error notification as text at 200",
                     TFakeAnswer::Json(R"({"notification":"2","message":"Geweigerd door de server."})"), TAnswerMeaning::Refused});
    return cases;
}

// The back end's own refusal, as most roads get it.
inline TFakeAnswer BackendRefusal(int status = 400)
{
    return TFakeAnswer::Json(R"({"hasError":true,"notification":2,"message":"Geweigerd door de server."})", status);
}
