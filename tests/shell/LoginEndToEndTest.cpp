// From start-up to a started session: the program comes up as its main brings it up, with the settings
// the demo run writes, against the demo back end; the cashier logs in through the login form with the
// keyboard, and the session's venue context loads with the credentials the login set.
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/TlsTrust.h"
#include "core/ZelkoraRest.h"
#include "core/uCommon.h"
#include "core/uDmMain.h"
#include "shell/Tillora.h"
#include "shell/uFormLogin.h"
#include "shell/uFormMain.h"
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

#include <optional>

TEST(LoginEndToEnd, StartLogInWithTheKeyboardAndReachTheStartedSession)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray oldDir = qgetenv("TILLORA_SETTINGS_DIR");
    qputenv("TILLORA_SETTINGS_DIR", dir.path().toUtf8());
    qputenv("SSL_CERT_FILE", QByteArray::fromStdString(TFakeBackend::CaFile()));
    TTlsTrust::ApplyEnvironment();
    TRestExchangeQueue::ResetForTests();
    uCommon::UserisSuper = false;

    TFakeBackend demo;
    InstallDemoVenue(demo);
    ASSERT_TRUE(demo.Start());
    {
        // What scripts/run.sh writes for a first demo run.
        QFile settings(dir.filePath(QStringLiteral("Setting.json")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(QStringLiteral("{\n    \"Table\": \"TableSettings\",\n    \"Rows\": [\n        {\n"
                                      "            \"MemberName\": \"demo\",\n            \"UserName\": \"kassa\",\n"
                                      "            \"UseLAN\": true,\n            \"LAN_SERVER_SELECTED\": \"127.0.0.1:%1\"\n"
                                      "        }\n    ]\n}\n")
                           .arg(demo.Port())
                           .toUtf8());
    }

    int loginMessages = 0;
    const int subscription = TMsg::Subscribe<TLoginSuccesFullMessage>([&](TLoginSuccesFullMessage) { ++loginMessages; });
    int terminated = 0;
    TformLogin::ApplicationTerminator = [&] { ++terminated; };
    {
        // The real pieces, but no update server.
        TWorkAreaFactory::ResetToDefaults();
        TWorkAreaFactory::Current().CheckForUpdate = StandInCheckForUpdate;
        TTilloraStartup startup;
        startup.Start();
        ASSERT_NE(frmMain, nullptr);
        frmMain->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frmMain));
        // The main window opens the login over itself.
        QPointer<TformLogin> login = frmMain->findChild<TformLogin*>();
        ASSERT_NE(login, nullptr);
        EXPECT_TRUE(login->isVisible());
        // In the middle of the window from the first start on, as after a log out.
        const auto centred = [](const QWidget* dialog) {
            const QPoint off = dialog->geometry().center() - dialog->parentWidget()->rect().center();
            return off.manhattanLength() <= 2;
        };
        EXPECT_TRUE(centred(login)) << login->x() << "," << login->y() << " in " << frmMain->width() << "x"
                                    << frmMain->height();
        QApplication::setActiveWindow(frmMain);

        // Member step: the name is stored, the password not: the form waits in the password box.
        ASSERT_TRUE(FakeWaitUntil([&] { return QApplication::focusWidget() == login->tbMemberPw; }, std::chrono::seconds(10)));
        EXPECT_EQ(login->tbMemberLoginName->text(), QStringLiteral("demo"));
        EXPECT_FALSE(login->LayoutError->isVisible());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("demo"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

        // User step: desk and user name are there, the focus is in the password box.
        ASSERT_TRUE(FakeWaitUntil([&] { return login->UserPageActive() && QApplication::focusWidget() == login->tbUserPw; },
                                  std::chrono::seconds(10)));
        EXPECT_EQ(login->cmbTillora->currentText(), QStringLiteral("Kassa Hal"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("demo"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

        ASSERT_TRUE(FakeWaitUntil([&] { return loginMessages == 1 && !login; }, std::chrono::seconds(10)));
        EXPECT_EQ(terminated, 0);
        EXPECT_TRUE(dmMain->IsInRole(TRolls::Sale));
        EXPECT_EQ(dmMain->TableAccount->Current().AsString(QStringLiteral("name")), QStringLiteral("Demo Kassamedewerker"));

        // The session starts on these credentials: the window leaves the login behind and the venue
        // context loads.
        ASSERT_TRUE(FakeWaitUntil([&] { return frmMain->TilloraState().IsEmpty() && !frmMain->BusyMaskVisible(); },
                                  std::chrono::seconds(10)));
        EXPECT_TRUE(frmMain->LoginMask->isHidden());
        EXPECT_TRUE(dmMain->UserIsLoggedOn);
        EXPECT_FALSE(dmMain->TablePaymentTypes->IsEmpty());
        EXPECT_EQ(frmMain->lblTitle->text(), QStringLiteral("Kassa: Kassa Hal - Gebruiker: Demo Kassamedewerker"));

        frmMain->Login();   // the log out
        QPointer<TformLogin> again;
        ASSERT_TRUE(FakeWaitUntil([&] { return !(again = frmMain->findChild<TformLogin*>()).isNull() && again->isVisible(); },
                                  std::chrono::seconds(10)));
        EXPECT_TRUE(centred(again)) << again->x() << "," << again->y();
        startup.Shutdown();
    }
    TformLogin::ApplicationTerminator = nullptr;
    TWorkAreaFactory::ResetToDefaults();
    TMsg::UnSubscribe<TLoginSuccesFullMessage>(subscription);
    demo.Stop();
    TRestExchangeQueue::ResetForTests();
    qputenv("TILLORA_SETTINGS_DIR", oldDir);
    qunsetenv("SSL_CERT_FILE");
}
