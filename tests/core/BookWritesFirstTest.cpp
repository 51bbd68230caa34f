// A commit and a book back are kept in the book of doubts before they go out. When the book's file
// cannot be written (a folder where the file goes, the settings folder a plain file, a full disk) the
// request does not leave, and the cashier is told what could not be written where.
#include "core/DoubtBook.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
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

// A commit whose answer was lost is looked up at the next press; found open, it goes out again only when
// its doubt can be written. When that look-up answered after the press had returned, the window's road no
// longer waits on it: the cashier is still told what could not be written where.
TEST_F(BookWritesFirst, ACommitAfterALateLookUpWhoseDoubtCannotBeWrittenIsSaid)
{
    // The book can be written while the first commit goes and its answer is lost.
    ASSERT_TRUE(QDir(fFile).removeRecursively());
    SetOrder(778, 3);
    Fill(dm->TableOrderDetails,
         R"([{"OrderId":778,"OrderItemId":501,"TicketTypeId":101,"SalePrice":12.5,"Count":1,"IsChecked":true}])");
    Fill(dm->TableOrderPaymentTypes, R"([{"Id":1,"PaymentTypeId":1,"Amount":12.5}])");
    backend.On("POST", "/CommitOrder", TFakeAnswer::Dropped());
    std::optional<TServerResult> first;
    dm->OrderCommit(false, false, false, false, [&](const TServerResult& r) { first = r; });
    ASSERT_TRUE(WaitFor([&] { return first.has_value(); }));
    ASSERT_TRUE(dm->CommitOutcomeUnknown());
    ASSERT_EQ(Sent("/CommitOrder").size(), 1u);

    // Then the file cannot be written; the look-up finds the order still open.
    ASSERT_TRUE(QFile::remove(fFile));
    ASSERT_TRUE(QDir().mkpath(fFile));
    backend.On("GET", "/GetOrderDetails", TFakeAnswer::Json(R"({"orderId":778,"orderStatus":3,"orderDetails":[]})"));
    QStringList said;
    const int noticeId = TMsg::Subscribe<TNotificationItem>([&](const TNotificationItem& n) {
        if (n.NotificationType == TNotificationType::ErrorPopup)
            said << n.msg;
    });
    std::optional<TServerResult> second;
    dm->OrderCommit(false, false, false, false, [&](const TServerResult& r) { second = r; }, TOrderState::Open);
    const bool answered = WaitFor([&] { return second.has_value(); });
    QTest::qWait(100);
    TMsg::UnSubscribe<TNotificationItem>(noticeId);

    ASSERT_TRUE(answered);
    EXPECT_EQ(Sent("/CommitOrder").size(), 1u) << "a commit the book does not hold went out";
    EXPECT_TRUE(second->HasError());
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const QString& m) { return m.contains(QDir::toNativeSeparators(fFile)); }))
        << said.join(u'|').toStdString();
}
