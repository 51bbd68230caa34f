// The start-up brings the data modules up before the main window, and ending the run while a request is
// still under way reaches no callback and crashes nothing.
#include "core/SettingsFolderLock.h"
#include "core/TlsTrust.h"
#include "core/Utils.h"
#include "core/ZelkoraRest.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "programme/uDmShows.h"
#include "shell/Tillora.h"
#include "shell/uFormMain.h"
#include "tests/fakes/FakeBackend.h"
#include "tests/shell/E2eShots.h"
#include "visitors/uDmCards.h"

#include <gtest/gtest.h>

#include "core/MessageBus.h"
#include "core/Messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

class Startup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a created temporary folder the environment variable below would name a path that
        // does not exist, so every test of this fixture stops here instead.
        ASSERT_TRUE(fSettingsDir.isValid());
        // Set before any startup is built, so settings, the settings table and the program's log
        // files of the test all land in this fixture's own temporary folder.
        qputenv("TILLORA_SETTINGS_DIR", QFile::encodeName(fSettingsDir.path()));
        // The exchange queue is reset here and again in TearDown, so no queue state left by an
        // earlier test, or by this one, carries over.
        TRestExchangeQueue::ResetForTests();
    }
    void TearDown() override
    {
        TRestExchangeQueue::ResetForTests();
        // Unset after the reset, so tests outside this fixture start without a settings folder
        // given through the environment.
        qunsetenv("TILLORA_SETTINGS_DIR");
    }
    // Removed with its contents when the fixture is destroyed, which is after TearDown has unset
    // the variable that points at it.
    QTemporaryDir fSettingsDir;
};

} // namespace

// The factory passed to Start runs at the moment the main window is made, so the flags it sets
// record the state of the four global data modules and of the settings table at exactly that
// point.
TEST_F(Startup, DataModulesExistBeforeTheMainWindowIsCreated)
{
    TTilloraStartup startup;
    bool modulesWereThere = false;
    bool settingsWereLoaded = false;
    startup.Start([&] {
        modulesWereThere = dmHelper && dmMain && dmShows && dmCards;
        // Active() checks that the settings table is open, not only that the module object exists.
        settingsWereLoaded = dmHelper && dmHelper->TableSettings.Active();
        return new TfrmMain();
    });
    EXPECT_TRUE(modulesWereThere);
    EXPECT_TRUE(settingsWereLoaded);
    ASSERT_NE(startup.MainWindow(), nullptr);
    EXPECT_EQ(startup.MainWindow()->windowTitle(), QStringLiteral("Tillora"));

    // The checks below require Shutdown to set the four global module pointers back to null, so no
    // later test sees a module that has been destroyed.
    startup.Shutdown();
    EXPECT_EQ(dmHelper, nullptr);
    EXPECT_EQ(dmMain, nullptr);
    EXPECT_EQ(dmShows, nullptr);
    EXPECT_EQ(dmCards, nullptr);
}

// The back end answers only after 1500 ms, so the request is still pending when Shutdown runs; the
// later wait outlasts that delay, and the callback must still not have run.
TEST_F(Startup, ShutdownWithARequestUnderWayReachesNoCallback)
{
    // The fake back end speaks HTTPS, so its CA file must be trusted before the first request is
    // made.
    TTlsTrust::AddCaFile(QString::fromStdString(TFakeBackend::CaFile()));
    TFakeBackend backend;
    ASSERT_TRUE(backend.Start());
    TFakeAnswer slow = TFakeAnswer::Json(R"({"orderId": 1})");
    slow.Delay = std::chrono::milliseconds(1500);
    backend.On("GET", "/GetOrderDetails", slow);

    bool called = false;
    {
        TTilloraStartup startup;
        startup.Start();
        // dmMain exists only once Start has run, so the client can be pointed at the fake back end
        // only from here on.
        dmMain->RESTClientMain->BaseURL = backend.BaseUrl();
        // `called` lives outside the block, so the callback would still write into valid memory
        // even after `startup` is gone; the test checks that it is never reached at all.
        dmMain->ReqOrderDetails->RestRequestExecuteAsync([&](const TServerResult&) { called = true; }, true);
        // Waiting until the server has received the request makes sure Shutdown interrupts a
        // request already on the way, not one that was never sent.
        ASSERT_TRUE(backend.WaitForRequests(1, std::chrono::milliseconds(5000)));
        startup.Shutdown();
    }
    // 2500 ms is longer than the 1500 ms delay, so the late answer has arrived and the event loop
    // has had time to deliver it, if anything still listened.
    QTest::qWait(2500);
    EXPECT_FALSE(called);
}

// The report goes over the message bus; the log files are read only after Shutdown, and every
// *.log file in the settings folder is joined before the search.
TEST_F(Startup, AnErrorReportEndsInTheProgramLog)
{
    TTilloraStartup startup;
    startup.Start();
    TMsg::Send(TMailAlert{QStringLiteral("rapport: kassa viel om")});
    startup.Shutdown();

    QString logText;
    // Every matching file is read, so the test does not depend on the name the program gives its
    // log.
    for (const QFileInfo& f : QDir(fSettingsDir.path()).entryInfoList({QStringLiteral("*.log")}, QDir::Files)) {
        QFile file(f.absoluteFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        logText += QString::fromUtf8(file.readAll());
    }
    // On failure, the text of all collected logs is printed.
    EXPECT_TRUE(logText.contains(QStringLiteral("rapport: kassa viel om"))) << logText.toStdString();
}

TEST_F(Startup, BuildInformationCarriesTheProjectVersion)
{
    TTilloraStartup startup;
    startup.Start();
    const QString version = QStringLiteral(TILLORA_PROJECT_VERSION);
    // A version of 0.0.0 fails the test.
    EXPECT_NE(version, QStringLiteral("0.0.0"));
    EXPECT_TRUE(Utils::GetBuildInfoAsString().startsWith(version + QStringLiteral(" ("))) << Utils::GetBuildInfoAsString().toStdString();
    // A string ending in "()" would mean that nothing stands between the brackets.
    EXPECT_FALSE(Utils::GetBuildInfoAsString().endsWith(QStringLiteral("()"))) << "the build date goes between the brackets";
    EXPECT_EQ(Utils::GetBuildNumberAsString(), version + u'.');
    startup.Shutdown();
}

// A regular file sits where the settings folder's parent should be, so the folder below it can
// never be made; the program, run as its own process, must still start, quit by itself, exit with
// code 0, and print the logging warning exactly once.
TEST(StartupProcess, AnUnwritableSettingsFolderStopsNeitherStartNorRunAndSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString blocker = dir.filePath(QStringLiteral("gewoon-bestand"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TILLORA_SETTINGS_DIR"), blocker + QStringLiteral("/Zelkora"));
    // TILLORA_QUIT_AFTER_MS makes the program end itself after the given number of milliseconds,
    // so a normal exit can be expected within the wait below.
    env.insert(QStringLiteral("TILLORA_QUIT_AFTER_MS"), QStringLiteral("1000"));
    // The offscreen platform lets the windowed program run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TILLORA_EXE), {});
    ASSERT_TRUE(program.waitForStarted(5000));
    // On a timeout the process is killed before the test ends, so it cannot outlive the test; the
    // assert below then reports the hang.
    const bool ended = program.waitForFinished(20000);
    if (!ended) {
        program.kill();
        program.waitForFinished(2000);
    }
    ASSERT_TRUE(ended) << "the program hung";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
    // Exactly one occurrence: the warning must appear, and it must not be repeated.
    EXPECT_EQ(errors.count(QStringLiteral("Er kan niet gelogd worden")), 1) << errors.toStdString();
}

// Same blocked settings folder as the process test above, but run in this process: the
// notifications posted on the bus are collected, and exactly one of them must be about logging.
TEST_F(Startup, WithoutALogFolderTheCashierIsToldOnce)
{
    const QString blocker = fSettingsDir.filePath(QStringLiteral("bestand"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // This overrides the fixture's value; TearDown still unsets it.
    qputenv("TILLORA_SETTINGS_DIR", QFile::encodeName(blocker + QStringLiteral("/Zelkora")));
    std::vector<QString> notes;
    const int id = TMsg::Subscribe<TNotificationItem>([&](TNotificationItem item) { notes.push_back(item.msg); });
    {
        TTilloraStartup startup;
        startup.Start();
        // The short wait lets posted notifications be delivered before `startup` is destroyed at
        // the end of the block.
        QTest::qWait(50);
    }
    // Unsubscribing before the test returns keeps later notifications away from a lambda that
    // refers to the local vector.
    TMsg::UnSubscribe<TNotificationItem>(id);
    const auto aboutLog = std::count_if(notes.begin(), notes.end(),
                                        [](const QString& n) { return n.contains(QStringLiteral("niet gelogd")); });
    EXPECT_EQ(aboutLog, 1);
}

// A double click starts the program twice on one settings folder: the second start is refused with a
// message that names the folder, and the first runs on and ends as usual. Once it has ended (or was
// killed) the folder is free again.
TEST(StartupProcess, ASecondProgramOnTheSameSettingsFolderIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Every process gets the same settings folder, its own quit delay and the offscreen platform;
    // the result is whether it started within 5 s.
    const auto start = [&dir](QProcess& program, int quitAfterMs) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TILLORA_SETTINGS_DIR"), dir.path());
        env.insert(QStringLiteral("TILLORA_QUIT_AFTER_MS"), QString::number(quitAfterMs));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(TILLORA_EXE), {});
        return program.waitForStarted(5000);
    };
    // Returns false after killing the process on a timeout, so no process started here outlives
    // the test.
    const auto ends = [](QProcess& program, int ms) {
        if (program.waitForFinished(ms))
            return true;
        program.kill();
        program.waitForFinished(2000);
        return false;
    };
    // The lock file the first program is expected to create in the shared settings folder.
    const QString lock = QDir(dir.path()).filePath(QStringLiteral("Tillora.lock"));

    QProcess first;
    // 15 s is long enough for the second start and its checks to finish while the first program
    // still runs.
    ASSERT_TRUE(start(first, 15000));
    // Waiting for the lock file, rather than sleeping for a fixed time, makes sure the first
    // program has claimed the folder before the second one starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(lock); }, 10000)) << "the first program holds no lock";
    QProcess second;
    ASSERT_TRUE(start(second, 1000));
    ASSERT_TRUE(ends(second, 20000)) << "the second program hung";
    // A non-zero exit code marks the refusal.
    EXPECT_NE(second.exitCode(), 0);
    const QString said = QString::fromLocal8Bit(second.readAllStandardError());
    // The folder is named in quotes and with native separators.
    EXPECT_TRUE(said.contains(QStringLiteral("al gestart met de map met instellingen \"%1\"").arg(QDir::toNativeSeparators(dir.path()))))
        << said.toStdString();
    // Checked before the first program is waited for, while it is still inside its 15 s run.
    EXPECT_EQ(first.state(), QProcess::Running) << "the first program must run on";

    ASSERT_TRUE(ends(first, 30000)) << "the first program hung";
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    // A normal end removes the lock file.
    EXPECT_FALSE(QFileInfo::exists(lock));

    // Killed while it ran: its lock stays behind and holds up nothing.
    QProcess killed;
    // A 30 s quit delay keeps this program running until it is killed.
    ASSERT_TRUE(start(killed, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(lock); }, 10000));
    killed.kill();
    killed.waitForFinished(5000);
    // The kill gives the program no chance to clean up, so the lock file stays on disk; the start
    // below shows that a leftover file on its own refuses nothing.
    ASSERT_TRUE(QFileInfo::exists(lock));
    QProcess next;
    ASSERT_TRUE(start(next, 1000));
    ASSERT_TRUE(ends(next, 20000));
    // On failure, the next program's error output is printed.
    EXPECT_EQ(next.exitCode(), 0) << QString::fromLocal8Bit(next.readAllStandardError()).toStdString();
}

// The refusal comes before any window or style book of the program: a plain message naming the folder.
TEST(StartupProcess, TheRefusalOfASecondProgramNamesTheFolder)
{
    // The folder does not have to exist: only its text in the message is checked.
    const QString folder = QStringLiteral("/home/kassa/.local/share/Zelkora/Tillora");
    QMessageBox* box = NewSettingsFolderRefusal(TSettingsFolderLock(folder).RefusalText());
    box->show();
    // Waiting until the box is exposed makes the screenshot capture a drawn window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    EXPECT_TRUE(box->text().contains(QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(folder))));
    E2eShot(QStringLiteral("settings-folder-in-use"), box);
    box->close();
}

// The recording stand-ins serve the tests only: the program is built without them.
TEST(Program, CarriesNoTestStandIns)
{
    // TILLORA_EXE is the path of the built program, and its whole file is read as raw bytes.
    QFile program(QStringLiteral(TILLORA_EXE));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    const QByteArray bytes = program.readAll();
    // An empty read would let the two checks below pass without checking anything.
    ASSERT_GT(bytes.size(), 0);
    // This is a plain byte search: the name appearing anywhere in the file fails the test.
    EXPECT_FALSE(bytes.contains("TStandIn")) << "the program holds a stand-in class";
    EXPECT_FALSE(bytes.contains("StandInLogin")) << "the program holds the stand-in login";
}
