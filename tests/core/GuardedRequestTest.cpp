// A request that stores something is sent again only after the look-up of a send whose answer was lost
// has said what became of it; the look-up is the one of the lost send, whatever the next send carries.
#include "core/DoubtBook.h"
#include "core/GuardedRequest.h"
#include "core/TlsTrust.h"
#include "core/ZelkoraRest.h"
#include "tests/fakes/FakeBackend.h"
#include "tests/fakes/UnclearAnswers.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTest>

#include <memory>
#include <optional>

namespace {

const QString kRequest = QStringLiteral("SaveThing");

class GuardedRequest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile())); }

    void SetUp() override
    {
        TRestExchangeQueue::ResetForTests();
        ASSERT_TRUE(fBackend.Start());
        fClient.BaseURL = fBackend.BaseUrl() + "/api";
        fTable.RestRequest()->SetClient(&fClient);
        fTable.RestRequest()->Resource = kRequest;
        fTable.RestRequest()->Method = TRESTRequestMethod::rmPOST;
        fTable.SetExchangeWords({[](const QJsonObject& a) { return a.value(QStringLiteral("id")).toInt() > 0; }, {}});
        NewBook();
    }

    // A book in memory with the request declared: its look-up answers `Found` and notes what the send it
    // was run for carried; and a guard that sends through it.
    void NewBook()
    {
        fGuard.reset();
        fBook = std::make_unique<TDoubtBook>();
        fBook->Declare({kRequest, QStringLiteral("id named"), [this](const TDoubt& d, auto found) {
                            ++LookUps;
                            LookedUpFor = d.Carried.value(QStringLiteral("v")).toString();
                            found(TLookUpFind{Found, {}, {}, {}});
                        }});
        fGuard = std::make_unique<TGuardedRequest>(&fTable, kRequest, fBook.get());
        LookUps = 0;
    }

    struct TSend
    {
        std::optional<TServerResult> Result;
        std::optional<TNotSent> NotSent;
        bool Ended() const { return Result || NotSent; }
    };

    TSend Send(const QString& carried)
    {
        TSend send;
        fGuard->Send({kSubject, {{"v", carried}}, {}}, [&](const TServerResult& r) { send.Result = r; },
                     [&](TNotSent why, const TLookUpFind&) { send.NotSent = why; });
        QTest::qWaitFor([&] { return send.Ended(); }, 10000);
        return send;
    }

    const TDoubtSubject kSubject = TDoubtSubject::Of({{"order", 5123}}, QStringLiteral("noord"));
    TFakeBackend fBackend;
    TRESTClient fClient;
    TZKRestFDMemTable fTable;
    std::unique_ptr<TDoubtBook> fBook;
    std::unique_ptr<TGuardedRequest> fGuard;
    TLookUpFound Found = TLookUpFound::Done;
    int LookUps = 0;
    QString LookedUpFor;
};

} // namespace

TEST_F(GuardedRequest, EachAnswerThatSettlesNothingIsLookedUpBeforeTheNextSend)
{
    for (const auto& c : ExchangeAnswerCases(BackendRefusal(), TFakeAnswer::Json(R"({"id":7})"))) {
        SCOPED_TRACE(c.Name);
        NewBook();
        Found = TLookUpFound::Done;
        fBackend.On("POST", "/api/SaveThing", c.Answer);
        fBackend.ClearRequests();
        TSend first = Send(QStringLiteral("eerste"));
        ASSERT_TRUE(first.Result.has_value());
        EXPECT_EQ(fGuard->InDoubt(kSubject), c.Meaning == TAnswerMeaning::Unknown);

        fBackend.On("POST", "/api/SaveThing", TFakeAnswer::Json(R"({"id":7})"));
        TSend second = Send(QStringLiteral("tweede"));
        if (c.Meaning == TAnswerMeaning::Unknown) {
            // Found done: nothing goes out again, and the look-up was the first send's (the second one,
            // carrying something else, is handed what was found).
            EXPECT_EQ(LookUps, 1);
            EXPECT_EQ(LookedUpFor, QStringLiteral("eerste"));
            ASSERT_TRUE(second.NotSent.has_value());
            EXPECT_EQ(*second.NotSent, TNotSent::FoundOther);
            EXPECT_EQ(fBackend.RequestCount(), 1u);
        } else {
            EXPECT_EQ(LookUps, 0);
            EXPECT_TRUE(second.Result.has_value());
            EXPECT_EQ(fBackend.RequestCount(), 2u);
        }
        EXPECT_FALSE(fGuard->InDoubt(kSubject));
    }
}

TEST_F(GuardedRequest, NotFoundSendsOnceAndNotKnownSendsNothingAndKeepsTheDoubt)
{
    fBackend.On("POST", "/api/SaveThing", TFakeAnswer::Dropped());
    Send(QStringLiteral("eerste"));
    ASSERT_TRUE(fGuard->InDoubt(kSubject));

    fBackend.On("POST", "/api/SaveThing", TFakeAnswer::Json(R"({"id":7})"));
    fBackend.ClearRequests();
    Found = TLookUpFound::NotKnown;
    TSend unknown = Send(QStringLiteral("tweede"));
    // The look-up run was the lost send's (it answers NotKnown): nothing went out, the doubt stays.
    ASSERT_TRUE(unknown.NotSent.has_value());
    EXPECT_EQ(*unknown.NotSent, TNotSent::NotKnown);
    EXPECT_EQ(LookedUpFor, QStringLiteral("eerste"));
    EXPECT_TRUE(fGuard->InDoubt(kSubject));
    EXPECT_EQ(fBackend.RequestCount(), 0u);
    EXPECT_FALSE(TGuardedRequest::NotSentText(TNotSent::NotKnown).isEmpty());

    // Found not done: it goes out once, and the doubt is gone.
    Found = TLookUpFound::NotDone;
    TSend notDone = Send(QStringLiteral("tweede"));
    EXPECT_TRUE(notDone.Result.has_value());
    EXPECT_EQ(LookUps, 2);
    EXPECT_EQ(fBackend.RequestCount(), 1u);
    EXPECT_FALSE(fGuard->InDoubt(kSubject));
}

TEST_F(GuardedRequest, ASecondSendWhileTheFirstIsUnderWayIsRefusedNotQueued)
{
    fBackend.On("POST", "/api/SaveThing", TFakeAnswer::Json(R"({"id":7})"));
    fBackend.SlowDown("POST", "/api/SaveThing", std::chrono::milliseconds(400));
    TSend first;
    fGuard->Send({kSubject, {{"v", "eerste"}}, {}}, [&](const TServerResult& r) { first.Result = r; }, {});
    ASSERT_TRUE(fGuard->Busy());
    std::optional<TNotSent> second;
    fGuard->Send({kSubject, {{"v", "eerste"}}, {}}, {}, [&](TNotSent why, const TLookUpFind&) { second = why; });
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, TNotSent::Busy);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.Ended(); }, 10000));
    EXPECT_EQ(fBackend.RequestCount(), 1u);
}
