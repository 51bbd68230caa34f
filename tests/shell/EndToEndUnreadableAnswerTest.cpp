// Through the window against the demo venue: an answer the program cannot read fails that reading alone.
// The history (F9) lists what it can read and marks the rest "onleesbaar"; a refresh answered with a
// redirect, or one that finds the back end not listening, is said in the strip, with no error report and
// no advice to start again. A visitor whose answer holds a birthday that is no date does not come onto
// the sale, and the visitor loaded before leaves it: the cashier reads so. At the least size, the start
// size and on a large screen, in both themes, with pictures in the build folder.
#include "tests/shell/E2eFixture.h"
#include "tests/shell/E2eShots.h"

#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/RestClient.h"
#include "core/uDmMain.h"
#include "orders/history/uFrameOrderHistory.h"
#include "ui/TQGrids.h"
#include "ui/uFormSimpleTextDialog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolButton>

namespace {

const char* const kHistory = R"({"orderHistory":[
 {"orderId":5101,"Status":0,"orderDateTime":"2026-12-14T10:00:00","title":"De Gruffalo","ticketTypeName":"Kind","Count":2,"totalPrice":25.0,"Id":1},
 {"orderId":5102,"Status":2,"orderDateTime":"2026-12-14T10:05:00","title":"Hamlet","ticketTypeName":"Volwassene","Count":"twee","totalPrice":"onbekend","Id":2},
 {"orderId":5103,"Status":1,"orderDateTime":"2026-12-14T10:10:00","title":"Jazz","ticketTypeName":"CJP","Count":1,"totalPrice":20.0,"Id":3}]})";

class EndToEndUnreadableAnswer : public TDemoDeskE2eFixture
{
protected:
    void SetUp() override
    {
        TDemoDeskE2eFixture::SetUp();
        fNotices = TMsg::Subscribe<TNotificationItem>([this](const TNotificationItem& n) { Notices << n.msg; });
    }
    void TearDown() override
    {
        TMsg::UnSubscribe<TNotificationItem>(fNotices);
        TDemoDeskE2eFixture::TearDown();
    }
    // Whether any message over the window tells the cashier to start the program again, within a while.
    bool RestartAdvised()
    {
        return QTest::qWaitFor([&] {
            for (TSimpleTextDialog* d : Messages())
                if (d->MemoText->toPlainText().contains(QStringLiteral("opnieuw opstarten")))
                    return true;
            return false;
        }, 1500);
    }
    TTQGrid* History() const { return w->TabItemHistory->findChild<TTQGrid*>(QStringLiteral("TQGridHistory")); }
    // The history refreshed by its key, until its answer has been taken in.
    ::testing::AssertionResult Refresh()
    {
        const int before = CountRequests("/GetOrderHistory");
        Click(frameOrderHistory->btnRefresh);
        return Step("the history is asked again", [&] { return CountRequests("/GetOrderHistory") > before && Idle(); });
    }

    QStringList Notices;

private:
    int fNotices = 0;
};

} // namespace

TEST_F(EndToEndUnreadableAnswer, TheHistoryShowsWhatItCanReadAndNoAnswerIsNoProgramFault)
{
    backend.On("GET", "/GetOrderHistory", TFakeAnswer::Json(kHistory));
    for (const QSize size : E2eRunSizes(kE2eSizes)) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        w->resize(size);
        QTest::qWait(100);
        Key(Qt::Key_F9);
        TTQGrid* grid = History();
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(Step("F9 lists the three orders", [&] {
            return w->ActiveLeftTab() == w->TabItemHistory && Idle() && grid->Model()->rowCount() == 3;
        }));
        QStringList orders;
        for (int row = 1; row < grid->RowCount(); ++row)
            orders << grid->Cells(0, row);
        EXPECT_EQ(orders, QStringList({"5103", "5102", "5101"}));
        // "#" and "Prijs" of the middle order could not be read: they say so; the rest of its row reads.
        EXPECT_EQ(grid->Cells(grid->ColumnCount() - 2, 2), QStringLiteral("onleesbaar"));
        EXPECT_EQ(grid->Cells(grid->ColumnCount() - 1, 2), QStringLiteral("onleesbaar"));
        EXPECT_EQ(grid->Cells(4, 2), QStringLiteral("Hamlet"));
        EXPECT_NE(grid->Cells(grid->ColumnCount() - 1, 1), QStringLiteral("onleesbaar"));
        E2eShotsInBothThemes(QStringLiteral("history-unreadable-%1x%2").arg(size.width()).arg(size.height()), w->TabItemHistory);
    }

    // A redirect is not followed, and is said as such.
    TFakeAnswer moved = TFakeAnswer::Text("", 302);
    moved.Headers = {{"Location", "/api/Elders"}};
    backend.On("GET", "/GetOrderHistory", moved);
    Notices.clear();
    ASSERT_TRUE(Refresh());
    EXPECT_TRUE(Notices.join(u'|').contains(QStringLiteral("door naar een ander adres"))) << Notices.join(u'|').toStdString();

    // A back end that does not listen (the history's own road to it is closed) is said as such.
    TFakeBackend closed;
    ASSERT_TRUE(closed.Start());
    TRESTClient away;
    away.BaseURL = closed.BaseUrl() + QStringLiteral("/api");
    closed.Stop();
    frameOrderHistory->TableOrderHistory->RestRequest()->SetClient(&away);
    Notices.clear();
    Click(frameOrderHistory->btnRefresh);
    ASSERT_TRUE(Step("the refresh ends", [&] { return !Notices.isEmpty() && Idle(); }));
    frameOrderHistory->TableOrderHistory->RestRequest()->SetClient(dmMain->RESTClientMain);
    EXPECT_TRUE(Notices.join(u'|').contains(QStringLiteral("Geen verbinding met de server"))) << Notices.join(u'|').toStdString();

    // Neither is a program fault: no error report is mailed, nothing advises a restart.
    EXPECT_FALSE(RestartAdvised());
    EXPECT_EQ(CountRequests("/SendMail"), 0) << "no error report";
}

TEST_F(EndToEndUnreadableAnswer, AVisitorWhoseAnswerCannotBeReadDoesNotComeOntoTheSale)
{
    TMsg::Send(TVisitorMessage{1004});
    ASSERT_TRUE(Step("the visitor is on the sale", [&] { return dmMain->GetCurrentVisitorId() == 1004 && Idle(); }));

    // The next visitor's answer gives a birthday that is no date.
    const TFakeHandler demo = backend.RouteFor("GET", "/GetVisitor");
    backend.On("GET", "/GetVisitor", [demo](const TFakeRequest& r) {
        TFakeAnswer a = demo(r);
        QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(a.Body)).object();
        QJsonObject visitor = answer.value(QStringLiteral("visitor")).toObject();
        visitor[QStringLiteral("DateOfBirth")] = QStringLiteral("1980-02-31T00:00:00");
        answer[QStringLiteral("visitor")] = visitor;
        a.Body = QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
        return a;
    });
    TMsg::Send(TVisitorMessage{1001});
    TSimpleTextDialog* told = nullptr;
    ASSERT_TRUE(Step("the cashier reads that the visitor could not be read", [&] {
        for (TSimpleTextDialog* d : Messages())
            if (d->MemoText->toPlainText().contains(QStringLiteral("konden niet worden gelezen")))
                told = d;
        return told != nullptr && Idle();
    }));
    EXPECT_FALSE(dmMain->VisitorIsLoaded()) << "no sale in the name of the visitor before";
    EXPECT_FALSE(HasRow(dmMain->TableVisitorPasses));
    EXPECT_FALSE(RestartAdvised());
    for (const QSize size : E2eRunSizes(kE2eSizes)) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        w->resize(size);
        QTest::qWait(150);
        E2eShotsInBothThemes(QStringLiteral("visitor-unreadable-%1x%2").arg(size.width()).arg(size.height()), w);
    }
    Click(told->btnYes);
    EXPECT_EQ(CountRequests("/SendMail"), 0) << "no error report";
}
