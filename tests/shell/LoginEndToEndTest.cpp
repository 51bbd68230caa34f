// From start-up to a started session: the program comes up as its main brings it up, with the settings
// the demo run writes, against the demo back end; the cashier logs in through the login form with the
// keyboard, and the session's venue context loads with the credentials the login set. And a login that
// gets no answer of the server, at both steps, as the cashier sees it at every size in both themes.
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/TlsTrust.h"
#include "core/ZelkoraRest.h"
#include "core/uCommon.h"
#include "core/uDmMain.h"
#include "shell/Tillora.h"
#include "shell/uFormLogin.h"
#include "shell/uFormMain.h"
#include "tests/shell/E2eShots.h"
#include "tests/shell/StandIns.h"
#include "tests/fakes/DemoVenue.h"
#include "tests/fakes/FakeBackend.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

namespace {

// The program brought up as its main does, with the settings a first demo run writes (the member's
// name and the user's, no passwords), against the demo back end; the login form it opens over the
// main window.
class TLoginStartupFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        fOldDir = qgetenv("TILLORA_SETTINGS_DIR");
        qputenv("TILLORA_SETTINGS_DIR", fDir.path().toUtf8());
        qputenv("SSL_CERT_FILE", QByteArray::fromStdString(TFakeBackend::CaFile()));
        TTlsTrust::ApplyEnvironment();
        TRestExchangeQueue::ResetForTests();
        uCommon::UserisSuper = false;

        InstallDemoVenue(demo);
        ASSERT_TRUE(demo.Start());
        {
            // What scripts/run.sh writes for a first demo run.
            QFile settings(fDir.filePath(QStringLiteral("Setting.json")));
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
            settings.write(QStringLiteral("{\n    \"Table\": \"TableSettings\",\n    \"Rows\": [\n        {\n"
                                          "            \"MemberName\": \"demo\",\n            \"UserName\": \"kassa\",\n"
                                          "            \"UseLAN\": true,\n            \"LAN_SERVER_SELECTED\": \"127.0.0.1:%1\"\n"
                                          "        }\n    ]\n}\n")
                               .arg(demo.Port())
                               .toUtf8());
        }
        fSubscription = TMsg::Subscribe<TLoginSuccesFullMessage>([this](TLoginSuccesFullMessage) { ++loginMessages; });
        TformLogin::ApplicationTerminator = [this] { ++terminated; };
        // The real pieces, but no update server.
        TWorkAreaFactory::ResetToDefaults();
        TWorkAreaFactory::Current().CheckForUpdate = StandInCheckForUpdate;
        startup.Start();
        ASSERT_NE(frmMain, nullptr);
        frmMain->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain));
        // The main window opens the login over itself.
        login = frmMain->findChild<TformLogin*>();
        ASSERT_NE(login, nullptr);
        QApplication::setActiveWindow(frmMain);
    }

    void TearDown() override
    {
        startup.Shutdown();
        TformLogin::ApplicationTerminator = nullptr;
        TWorkAreaFactory::ResetToDefaults();
        TMsg::UnSubscribe<TLoginSuccesFullMessage>(fSubscription);
        demo.Stop();
        TRestExchangeQueue::ResetForTests();
        qputenv("TILLORA_SETTINGS_DIR", fOldDir);
        qunsetenv("SSL_CERT_FILE");
    }

    static bool WaitFor(const std::function<bool()>& done) { return FakeWaitUntil(done, std::chrono::seconds(10)); }

    QTemporaryDir fDir;
    QByteArray fOldDir;
    TFakeBackend demo;
    TTilloraStartup startup;
    QPointer<TformLogin> login;
    int loginMessages = 0;
    int terminated = 0;
    int fSubscription = 0;
};

using LoginEndToEnd = TLoginStartupFixture;
using EndToEndLoginWithoutServer = TLoginStartupFixture;

} // namespace

TEST_F(LoginEndToEnd, StartLogInWithTheKeyboardAndReachTheStartedSession)
{
    EXPECT_TRUE(login->isVisible());
    // In the middle of the window from the first start on, as after a log out.
    const auto centred = [](const QWidget* dialog) {
        const QPoint off = dialog->geometry().center() - dialog->parentWidget()->rect().center();
        return off.manhattanLength() <= 2;
    };
    EXPECT_TRUE(centred(login)) << login->x() << "," << login->y() << " in " << frmMain->width() << "x"
                                << frmMain->height();

    // Member step: the name is stored, the password not: the form waits in the password box.
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == login->tbMemberPw; }));
    EXPECT_EQ(login->tbMemberLoginName->text(), QStringLiteral("demo"));
    EXPECT_FALSE(login->LayoutError->isVisible());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("demo"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    // User step: desk and user name are there, the focus is in the password box.
    ASSERT_TRUE(WaitFor([&] { return login->UserPageActive() && QApplication::focusWidget() == login->tbUserPw; }));
    EXPECT_EQ(login->cmbTillora->currentText(), QStringLiteral("Kassa Hal"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("demo"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

    ASSERT_TRUE(WaitFor([&] { return loginMessages == 1 && !login; }));
    EXPECT_EQ(terminated, 0);
    EXPECT_TRUE(dmMain->IsInRole(TRolls::Sale));
    EXPECT_EQ(dmMain->TableAccount->Current().AsString(QStringLiteral("name")), QStringLiteral("Demo Kassamedewerker"));

    // The session starts on these credentials: the window leaves the login behind and the venue
    // context loads.
    ASSERT_TRUE(WaitFor([&] { return frmMain->TilloraState().IsEmpty() && !frmMain->BusyMaskVisible(); }));
    EXPECT_TRUE(frmMain->LoginMask->isHidden());
    EXPECT_TRUE(dmMain->UserIsLoggedOn);
    EXPECT_FALSE(dmMain->TablePaymentTypes->IsEmpty());
    EXPECT_EQ(frmMain->lblTitle->text(), QStringLiteral("Kassa: Kassa Hal - Gebruiker: Demo Kassamedewerker"));

    frmMain->Login();   // the log out
    QPointer<TformLogin> again;
    ASSERT_TRUE(WaitFor([&] { return !(again = frmMain->findChild<TformLogin*>()).isNull() && again->isVisible(); }));
    EXPECT_TRUE(centred(again)) << again->x() << "," << again->y();
}

TEST_F(EndToEndLoginWithoutServer, BothStepsNameTheMissingAnswerAndTheCashierGetsIn)
{
    // The form's strip shows the whole text inside the form, and the form sits inside the window.
    const auto readable = [this] {
        QLabel* text = login->lblError;
        EXPECT_TRUE(text->isVisible());
        EXPECT_LE(text->heightForWidth(text->width()), text->height()) << text->width() << "x" << text->height();
        EXPECT_TRUE(login->rect().contains(QRect(text->mapTo(login, QPoint(0, 0)), text->size())));
        EXPECT_TRUE(frmMain->rect().contains(QRect(login->mapTo(frmMain, QPoint(0, 0)), login->size())))
            << login->width() << "x" << login->height();
    };
    const auto noAnswerShown = [this](const char* cause) {
        const QString shown = login->lblError->text();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Geen antwoord van de server"))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromLatin1(cause))) << shown.toStdString();
    };
    const TFakeHandler memberRoute = demo.RouteFor("GET", "/Loginmember");

    // Member step: a gateway's page instead of the back end.
    demo.On("GET", "/Loginmember",
            TFakeAnswer::Text("<html><body><h1>503 Service Temporarily Unavailable</h1></body></html>", 503, "text/html"));
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == login->tbMemberPw; }));
    QTest::keyClicks(login->tbMemberPw, QStringLiteral("demo"));
    QTest::keyClick(login->tbMemberPw, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return login->LayoutError->isVisible() && !login->BusyMaskVisible(); }));
    noAnswerShown("HTTP 503");
    EXPECT_TRUE(login->MemberPageActive());
    EXPECT_EQ(QApplication::focusWidget(), login->tbMemberPw);
    for (const QSize size : E2eRunSizes(kE2eSizes)) {
        frmMain->resize(size);
        QTest::qWait(100);
        readable();
        E2eShotsInBothThemes(QStringLiteral("login-no-answer-member-%1x%2").arg(size.width()).arg(size.height()), login);
    }

    // The server is back: Enter in the password box logs the member in.
    demo.On("GET", "/Loginmember", memberRoute);
    login->tbMemberPw->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(login->tbMemberPw, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return login->UserPageActive() && QApplication::focusWidget() == login->tbUserPw; }));
    EXPECT_FALSE(login->LayoutError->isVisible());

    // User step: the connection drops before the answer is in.
    const TFakeHandler accountRoute = demo.RouteFor("GET", "/LoginAccount");
    demo.On("GET", "/LoginAccount", TFakeAnswer::Dropped());
    QTest::keyClicks(login->tbUserPw, QStringLiteral("demo"));
    QTest::keyClick(login->tbUserPw, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return login->LayoutError->isVisible() && !login->BusyMaskVisible(); }));
    noAnswerShown("verbinding verbroken");
    EXPECT_TRUE(login->UserPageActive());
    EXPECT_EQ(QApplication::focusWidget(), login->tbUserPw);
    for (const QSize size : E2eRunSizes(kE2eSizes)) {
        frmMain->resize(size);
        QTest::qWait(100);
        readable();
        E2eShotsInBothThemes(QStringLiteral("login-no-answer-user-%1x%2").arg(size.width()).arg(size.height()), login);
    }

    // Once it answers again, the same password gets the cashier in.
    demo.On("GET", "/LoginAccount", accountRoute);
    login->tbUserPw->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(login->tbUserPw, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return loginMessages == 1 && !login; }));
    EXPECT_EQ(terminated, 0);
}
