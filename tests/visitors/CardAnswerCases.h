#pragma once
// The answers to a charge or redemption that settle nothing: a dropped connection, a gateway's status,
// and 200 with a body that is not JSON, an empty object or nothing at all. The card tests pair each
// with the back end having carried the exchange out and not.
#include "tests/fakes/FakeBackend.h"

#include <vector>

struct TCardAnswerCase
{
    const char* Name;
    TFakeAnswer Answer;
    bool Readable;   // the back end's own refusal
};

inline std::vector<TCardAnswerCase> UnsettlingCardAnswers()
{
    return {
        {"dropped", TFakeAnswer::Dropped(), false},
        {"502", TFakeAnswer::Text("<html><body>502 Bad Gateway</body></html>", 502, "text/html"), false},
        {"504", TFakeAnswer::Text("<html><body>504 Gateway Time-out</body></html>", 504, "text/html"), false},
        {"200 not JSON", TFakeAnswer::Text("<html>ok</html>", 200, "text/html"), false},
        {"200 {}", TFakeAnswer::Json("{}"), false},
        {"200 empty", TFakeAnswer::Json(""), false},
    };
}
