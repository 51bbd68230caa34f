// A commit and a book back are kept in the book of doubts before they go out. When the book's file
// cannot be written (a folder where the file goes, the settings folder a plain file, a full disk) the
// request does not leave, and the cashier is told what could not be written where.
#include "core/DoubtBook.h"
#include "core/uDmMain.h"
#include "tests/core/OrderFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <optional>

namespace {

class BookWritesFirst : public TOrderFixture
{
protected:
    void SetUp() override
    {
        TOrderFixture::SetUp();
        ASSERT_TRUE(fDir.isValid());
        fFile = fDir.filePath(QStringLiteral("RequestsInDoubt.json"));
        dm->Doubts().Open(fFile);
        // From here on the book's file cannot be written: a folder stands in its place.
        ASSERT_TRUE(QDir().mkpath(fFile));
    }
    QTemporaryDir fDir;
    QString fFile;
};

} // namespace

TEST_F(BookWritesFirst, ACommitOrBookBackWhoseDoubtCannotBeWrittenDoesNotGoOut)
{
    backend.On("POST", "/CommitOrder", TFakeAnswer::Json(R"({"orderId":777,"status":0})"));
    backend.On("POST", "/BookbackOrderItems", TFakeAnswer::Json(R"({"BookbackedOrderId":901})"));
    struct Case
    {
        const char* name;
        std::string path;
        std::function<std::optional<TServerResult>()> send;
    };
    const Case cases[] = {
        {"commit", "/CommitOrder",
         [this]() -> std::optional<TServerResult> {
             SetOrder(777, 3);
             Fill(dm->TableOrderDetails,
                  R"([{"OrderId":777,"OrderItemId":501,"TicketTypeId":101,"SalePrice":12.5,"Count":1,"IsChecked":true}])");
             Fill(dm->TableOrderPaymentTypes, R"([{"Id":1,"PaymentTypeId":1,"Amount":12.5}])");
             std::optional<TServerResult> answer;
             dm->OrderCommit(false, false, false, false, [&](const TServerResult& r) { answer = r; });
             WaitFor([&] { return answer.has_value(); });
             return answer;
         }},
        {"book back", "/BookbackOrderItems",
         [this]() -> std::optional<TServerResult> {
             SetOrder(900, 0);
             Fill(dm->TableOrderDetails,
                  R"([{"OrderId":900,"OrderItemId":43,"SalePrice":12.5,"IsChecked":true,"TicketScanStatus":"N"}])");
             dm->OrderCalcTotals();
             std::optional<TServerResult> answer;
             dm->OrderBookback(2, 12, [&](const TServerResult& r, int) { answer = r; }, false);
             WaitFor([&] { return answer.has_value(); });
             return answer;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TServerResult> answer = c.send();
        ASSERT_TRUE(answer.has_value());
        QTest::qWait(100);
        EXPECT_TRUE(Sent(c.path).empty()) << "a request the book does not hold went out";
        EXPECT_TRUE(answer->HasError());
        EXPECT_TRUE(answer->Message.contains(QDir::toNativeSeparators(fFile))) << answer->Message.toStdString();
        EXPECT_TRUE(dm->Doubts().Doubts().isEmpty());
        // Nothing is left under way: the next press is not told to wait.
        EXPECT_FALSE(dm->Doubts().UnderWay(QStringLiteral("CommitOrder"), TDoubtSubject::Of({{"order", 777}})));
    }
}
