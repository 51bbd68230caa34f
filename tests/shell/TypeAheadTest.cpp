// Keys typed while the window waits for the back end: kept under the busy mask and handled in order
// once it comes down, as if typed then. The show status of the chosen show is made slow.
#include "tests/shell/SaleFixture.h"

#include <QApplication>

namespace {

using namespace std::chrono_literals;

class TypeAhead : public TSaleFixture
{
protected:
    void InstallWorkAreas(TWorkAreaFactory& f) override { UseRealSaleWorkAreas(f); }
    void SetUp() override
    {
        TSaleFixture::SetUp();
        // The dialogs of the session start are gone (and with them the window's modal mask).
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(w->Mask->isHidden());
    }
    void BeforeSession() override
    {
        w->resize(1280, 800);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        QApplication::setActiveWindow(w);
    }

    // Chooses a show whose status takes a while: the busy mask is up when this returns.
    void StartSlowShowStatus()
    {
        backend.SlowDown("GET", "/ShowStatus", 600ms);
        QDate day;
        uCommon::CurrentShowId = GruffaloShowId(&day);
        uCommon::CurrentShowTitle = QStringLiteral("De Gruffalo");
        uCommon::CurrentShowStart = QDateTime(day, QTime(14, 0));
        w->LoadShowStatus(true, nullptr);
        ASSERT_TRUE(w->BusyMaskVisible());
    }
    // Typed where the keys go now (under the mask: the mask).
    void Type(const QString& text)
    {
        QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : w->focusWidget();
        QTest::keyClicks(at ? at : w, text);
    }
    void Press(Qt::Key key)
    {
        QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : w->focusWidget();
        QTest::keyClick(at ? at : w, key);
    }
    bool ShowStatusIn() { return WaitIdle() && HasRow(dmMain->TableTicketTypes); }
};

} // namespace

TEST_F(TypeAhead, LettersTypedDuringASlowRequestReachTheSearchBoxInOrder)
{
    w->tbSearch->clear();
    w->tbSearch->setFocus(Qt::OtherFocusReason);
    StartSlowShowStatus();
    Type(QStringLiteral("Jansen"));
    EXPECT_EQ(w->tbSearch->text(), QString());
    ASSERT_TRUE(ShowStatusIn());
    QTest::qWait(50);
    EXPECT_EQ(w->tbSearch->text(), QStringLiteral("Jansen"));
    EXPECT_TRUE(w->tbSearch->hasFocus());
}

TEST_F(TypeAhead, AScanDuringASlowRequestIsHandledOnceAfterIt)
{
    w->btnRefresh->setFocus(Qt::OtherFocusReason);   // a scan arrives wherever the focus is
    StartSlowShowStatus();
    const int before = CountRequests("/GetOrderDetails");
    Type(QStringLiteral("4001"));
    Press(Qt::Key_Return);
    ASSERT_TRUE(ShowStatusIn());
    ASSERT_TRUE(FakeWaitUntil([&] { return dmMain->TableOrderId() == 4001 && !w->BusyMaskVisible(); }, 10s));
    QTest::qWait(100);
    EXPECT_EQ(CountRequests("/GetOrderDetails") - before, 1);
}

TEST_F(TypeAhead, F9DuringASlowRequestOpensTheHistoryAfterIt)
{
    StartSlowShowStatus();
    Press(Qt::Key_F9);
    EXPECT_NE(w->ActiveLeftTab(), w->TabItemHistory);
    ASSERT_TRUE(ShowStatusIn());
    EXPECT_TRUE(FakeWaitUntil([&] { return w->ActiveLeftTab() == w->TabItemHistory; }, 5s));
}
