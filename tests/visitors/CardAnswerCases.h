#pragma once
// The answers to a charge or redemption that settle nothing (the shared list's: a dropped connection, a
// gateway's status, a redirect, and 200 with a body that is not JSON, an empty object or nothing at
// all). The card tests pair each with the back end having carried the exchange out and not.
#include "tests/fakes/UnclearAnswers.h"

#include <string>
#include <vector>

struct TCardAnswerCase
{
    std::string Name;
    TFakeAnswer Answer;
    bool Readable;   // the back end's own refusal
};

inline std::vector<TCardAnswerCase> UnsettlingCardAnswers()
{
    std::vector<TCardAnswerCase> out;
    for (const TExchangeAnswerCase& c : ExchangeAnswerCases(TFakeAnswer(), TFakeAnswer()))
        if (c.Meaning == TAnswerMeaning::Unknown)
            out.push_back({c.Name, c.Answer, false});
    return out;
}
