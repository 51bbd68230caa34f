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

// The back end's own refusal, as most roads get it.
inline TFakeAnswer BackendRefusal(int status = 400)
{
    return TFakeAnswer::Json(R"({"hasError":true,"notification":2,"message":"Geweigerd door de server."})", status);
}
