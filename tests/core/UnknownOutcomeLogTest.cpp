// A commit or a book back that went out and came back without an answer that settles it is no program
// fault: its road looks the order up before anything goes again. Its request log carries no error line
// (error lines are mailed as error reports and make the window advise a restart); what happened is kept
// in the log as a warning. A refusal in the back end's own words, and a request that never left, are
// what they always were.
#include "core/Logging.h"
#include "core/MessageBus.h"
#include "core/uDmMain.h"
#include "tests/core/OrderFixture.h"
#include "tests/fakes/UnclearAnswers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

class UnknownOutcomeLog : public TOrderFixture
{
public:
    void SetUp() override
    {
        TOrderFixture::SetUp();
        fLogId = TMsg::Subscribe<TRestLog>([this](const TRestLog& l) { Lines.push_back(l); });
        Fill(dm->TableTilloras, R"([{"id":2,"name":"Kassa Foyer","tilloraType":0,"sortOrder":"1"}])");
    }
    void TearDown() override
    {
        TMsg::UnSubscribe<TRestLog>(fLogId);
        TOrderFixture::TearDown();
    }

    // Each time another order: an order whose last commit stayed unknown is looked up first.
    void Commit(int orderId = 777)
    {
        SetOrder(orderId, 3);
        Fill(dm->TableOrderDetails,
             QStringLiteral(R"([{"OrderId":%1,"OrderItemId":501,"TicketTypeId":101,"SalePrice":12.5,"Count":1,"IsChecked":true}])")
                 .arg(orderId).toUtf8().constData());
        Fill(dm->TableOrderPaymentTypes, R"([{"Id":1,"PaymentTypeId":1,"Amount":12.5}])");
        bool done = false;
        dm->OrderCommit(false, false, false, false, [&](const TServerResult&) { done = true; });
        EXPECT_TRUE(WaitFor([&] { return done; }));
    }
    void Bookback(int orderId = 900)
    {
        SetOrder(orderId, 0);
        Fill(dm->TableOrderDetails,
             QStringLiteral(R"([{"OrderId":%1,"OrderItemId":43,"SalePrice":12.5,"IsChecked":true,"TicketScanStatus":"N"}])")
                 .arg(orderId).toUtf8().constData());
        dm->OrderCalcTotals();
        bool done = false;
        dm->OrderBookback(2, 12, [&](const TServerResult&, int) { done = true; }, false);
        EXPECT_TRUE(WaitFor([&] { return done; }));
    }

    std::vector<TRestLog> Lines;
    int fLogId = 0;
};

} // namespace

TEST_F(UnknownOutcomeLog, AnUnsettledCommitOrBookbackIsLoggedAsAWarningAndNeverMailed)
{
    struct TRoad
    {
        const char* Name;
        const char* Path;
        std::function<void(UnknownOutcomeLog&, int)> Send;
        TFakeAnswer Confirmation;
    };
    const TRoad roads[] = {
        {"commit", "/CommitOrder", [](UnknownOutcomeLog& t, int n) { t.Commit(777 + n); },
         TFakeAnswer::Json(R"({"OrderId":777,"TransactieStatus":0})")},
        {"book back", "/BookbackOrderItems", [](UnknownOutcomeLog& t, int n) { t.Bookback(900 + n); },
         TFakeAnswer::Json(R"({"BookbackedOrderId":951})")},
    };
    int n = 0;
    for (const TRoad& road : roads) {
        for (const TExchangeAnswerCase& c : ExchangeAnswerCases(BackendRefusal(), road.Confirmation)) {
            SCOPED_TRACE(std::string(road.Name) + ", " + c.Name);
            backend.On("POST", road.Path, c.Answer);
            backend.ClearRequests();
            Lines.clear();
            road.Send(*this, ++n);
            EXPECT_EQ(backend.Requests().size(), 1u) << "the exchange itself went out";
            for (const TRestLog& l : Lines)
                EXPECT_FALSE(l.IsError) << "mailed as an error report: " << l.LogLine.toStdString();
            // A failure after the request went out (dropped, redirected) and an answer that cannot be read
            // are kept, as an unknown outcome.
            const bool failedOnTheWay = c.Name == "dropped" || c.Name == "303" || c.Name == "200 not JSON";
            const auto unknownLine = std::find_if(Lines.begin(), Lines.end(), [](const TRestLog& l) { return l.OutcomeUnknown; });
            EXPECT_EQ(unknownLine != Lines.end(), failedOnTheWay);
        }
    }
}

TEST_F(UnknownOutcomeLog, ARequestThatNeverLeftIsNoUnknownOutcomeAndNoErrorReport)
{
    // Nothing listens on this port: the commit never reached a back end, so nothing was done there. The
    // failure is logged as such (no answer), not as an unknown outcome, and is no program fault to mail.
    dm->RESTClientMain->BaseURL = QStringLiteral("https://127.0.0.1:1/api");
    Commit();
    const auto failure = std::find_if(Lines.begin(), Lines.end(), [](const TRestLog& l) { return l.NoAnswer; });
    ASSERT_NE(failure, Lines.end());
    EXPECT_FALSE(failure->OutcomeUnknown);
    for (const TRestLog& l : Lines)
        EXPECT_FALSE(l.IsError) << "mailed as an error report: " << l.LogLine.toStdString();
}
