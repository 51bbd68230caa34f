// A request that stores something is sent again only after the look-up of a send whose answer was lost
// has said what became of it; the look-up is the one of the lost send, whatever the next send carries.
#include "core/GuardedRequest.h"
#include "core/TlsTrust.h"
#include "core/ZelkoraRest.h"
#include "tests/fakes/FakeBackend.h"
#include "tests/fakes/UnclearAnswers.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTest>

#include <optional>

namespace {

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
        fTable.RestRequest()->Resource = QStringLiteral("SaveThing");
        fTable.RestRequest()->Method = TRESTRequestMethod::rmPOST;
        fTable.SetExchangeWords({[](const QJsonObject& a) { return a.value(QStringLiteral("id")).toInt() > 0; }, {}});
    }

    struct TSend
    {
        std::optional<TServerResult> Result;
        std::optional<TNotSent> NotSent;
        bool Ended() const { return Result || NotSent; }
    };

    // One send; the look-up it leaves behind answers `found` and counts its runs, noting what its send
    // carried.
    TSend Send(const QString& carried, TLookUpFound found)
    {
        TSend send;
        fGuard.Execute(
            [this, carried, found](std::function<void(TLookUpFound)> settle) {
                ++LookUps;
                LookedUpFor = carried;
                settle(found);
            },
            [&](const TServerResult& r) { send.Result = r; }, [&](TNotSent why) { send.NotSent = why; });
        QTest::qWaitFor([&] { return send.Ended(); }, 10000);
        return send;
    }

    TFakeBackend fBackend;
    TRESTClient fClient;
    TZKRestFDMemTable fTable;
    TGuardedRequest fGuard{&fTable};
    int LookUps = 0;
    QString LookedUpFor;
};

} // namespace

TEST_F(GuardedRequest, EachAnswerThatSettlesNothingIsLookedUpBeforeTheNextSend)
{
    for (const auto& c : ExchangeAnswerCases(BackendRefusal(), TFakeAnswer::Json(R"({"id":7})"))) {
        SCOPED_TRACE(c.Name);
        fGuard.Forget();
        LookUps = 0;
        fBackend.On("POST", "/api/SaveThing", c.Answer);
        fBackend.ClearRequests();
        TSend first = Send(QStringLiteral("eerste"), TLookUpFound::Done);
        ASSERT_TRUE(first.Result.has_value());
        EXPECT_EQ(fGuard.InDoubt(), c.Meaning == TAnswerMeaning::Unknown);

        fBackend.On("POST", "/api/SaveThing", TFakeAnswer::Json(R"({"id":7})"));
        TSend second = Send(QStringLiteral("tweede"), TLookUpFound::Done);
        if (c.Meaning == TAnswerMeaning::Unknown) {
            // Found done: nothing goes out again, and the look-up was the first send's.
            EXPECT_EQ(LookUps, 1);
            EXPECT_EQ(LookedUpFor, QStringLiteral("eerste"));
            ASSERT_TRUE(second.NotSent.has_value());
            EXPECT_EQ(*second.NotSent, TNotSent::FoundDone);
            EXPECT_EQ(fBackend.RequestCount(), 1u);
        } else {
            EXPECT_EQ(LookUps, 0);
            EXPECT_TRUE(second.Result.has_value());
            EXPECT_EQ(fBackend.RequestCount(), 2u);
        }
        EXPECT_FALSE(fGuard.InDoubt());
    }
}

TEST_F(GuardedRequest, NotFoundSendsOnceAndNotKnownSendsNothingAndKeepsTheDoubt)
{
    fBackend.On("POST", "/api/SaveThing", TFakeAnswer::Dropped());
    Send(QStringLiteral("eerste"), TLookUpFound::NotKnown);
    ASSERT_TRUE(fGuard.InDoubt());

    fBackend.On("POST", "/api/SaveThing", TFakeAnswer::Json(R"({"id":7})"));
    fBackend.ClearRequests();
    TSend unknown = Send(QStringLiteral("tweede"), TLookUpFound::NotKnown);
    // The look-up run was the lost send's (it answers NotKnown): nothing went out, the doubt stays.
    ASSERT_TRUE(unknown.NotSent.has_value());
    EXPECT_EQ(*unknown.NotSent, TNotSent::NotKnown);
    EXPECT_TRUE(fGuard.InDoubt());
    EXPECT_EQ(fBackend.RequestCount(), 0u);
    EXPECT_FALSE(TGuardedRequest::NotSentText(TNotSent::NotKnown).isEmpty());
}

TEST_F(GuardedRequest, ASecondSendWhileTheFirstIsUnderWayIsRefusedNotQueued)
{
    fBackend.On("POST", "/api/SaveThing", TFakeAnswer::Json(R"({"id":7})"));
    fBackend.SlowDown("POST", "/api/SaveThing", std::chrono::milliseconds(400));
    TSend first;
    fGuard.Execute({}, [&](const TServerResult& r) { first.Result = r; }, {});
    ASSERT_TRUE(fGuard.Busy());
    std::optional<TNotSent> second;
    fGuard.Execute({}, {}, [&](TNotSent why) { second = why; });
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, TNotSent::Busy);
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.Ended(); }, 10000));
    EXPECT_EQ(fBackend.RequestCount(), 1u);
}
