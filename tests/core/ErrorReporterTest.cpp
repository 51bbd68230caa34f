// Unhandled errors become reports that reach the handler later, on the main thread, with a call stack.
#include "core/ErrorReporter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <optional>
#include <stdexcept>

TEST(ErrorReporter, ReportReachesTheHandlerAfterTheFailingCodeOnTheMainThread)
{
    QTemporaryDir dir;
    qputenv("TILLORA_SETTINGS_DIR", QFile::encodeName(dir.path()));
    QStringList reports;
    QThread* deliveredOn = nullptr;
    TErrorReporter::Install([&](const QString& report) {
        reports << report;
        deliveredOn = QThread::currentThread();
    });

    // The report is made on a worker thread that is joined before the check below. An empty list
    // right after the join therefore shows that delivery was queued elsewhere rather than run
    // inside the failing code.
    std::thread worker([] { TErrorReporter::Report(QStringLiteral("kapot in de kassa")); });
    worker.join();
    EXPECT_TRUE(reports.isEmpty()) << "a report must not run inside the code that failed";
    // qWaitFor runs the event loop for up to 2000 ms. The queued delivery can only reach the
    // handler while that loop runs, so without it the list would stay empty.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 2000));
    // Uninstall and the environment reset come before the assertions, so a failing ASSERT cannot
    // leave the handler or the settings folder set for later tests.
    TErrorReporter::Uninstall();
    qunsetenv("TILLORA_SETTINGS_DIR");

    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("kapot in de kassa\nCall stack:\n")));
    EXPECT_GE(reports[0].count(u'\n'), 2);
    // The handler records its thread, and this compares it with the application object's thread:
    // the main thread, not the joined worker.
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
    EXPECT_FALSE(TErrorReporter::Installed());
}

TEST(ErrorReporter, OnTheMainThreadTheHandlerRunsAtOnceAndItsOwnFailureIsNotReportedAgain)
{
    QTemporaryDir dir;
    // The settings folder is pointed at a throwaway directory, as in the first test. Whatever the
    // reporter writes there, such as the crash.log the death test reads, then stays out of the
    // real settings.
    qputenv("TILLORA_SETTINGS_DIR", QFile::encodeName(dir.path()));
    QStringList reports;
    TErrorReporter::Install([&](const QString& report) {
        reports << report;
        // The mail failing: neither a report from inside nor the exception may start another round.
        TErrorReporter::Report(QStringLiteral("mail kon niet weg"));
        throw std::runtime_error("mail kon niet weg");
    });

    // The report is made on the main thread itself, so the handler is expected to have run before
    // Report returns. Both the inner Report and the throw in the handler happen during this call.
    TErrorReporter::Report(QStringLiteral("kapot in de kassa"));
    EXPECT_EQ(reports.size(), 1) << "handled at once on the main thread";
    // The 50 ms wait runs the event loop, so any second round the handler's own failure had queued
    // would be delivered before the final count.
    QTest::qWait(50);
    TErrorReporter::Uninstall();
    qunsetenv("TILLORA_SETTINGS_DIR");

    ASSERT_EQ(reports.size(), 1);
    // Only the first message reaches the handler: the text from inside the handler never arrives
    // as a report of its own.
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("kapot in de kassa\n")));
}

namespace {

// Recursion the compiler cannot turn into a loop.
int Descend(int depth)
{
    // The 512-byte volatile frame makes each level take real stack, so the overflow comes quickly.
    // Volatile also keeps the array from being optimised away.
    volatile char frame[512];
    frame[0] = char(depth);
    // frame[0] is added after the recursive call returns, so the call is not in tail position and
    // each level keeps its frame until the stack runs out.
    return Descend(depth + 1) + frame[0];
}

} // namespace

TEST(ErrorReporterDeathTest, AStackOverflowStillWritesItsReport)
{
    // The threadsafe death-test style re-runs the test binary from the start in the child. That is
    // why the crash folder has to be handed over through the environment rather than through a
    // local variable.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dying child runs this test again from the start: it takes the parent's folder.
    std::optional<QTemporaryDir> own;
    QString folder = qEnvironmentVariable("TILLORA_TEST_CRASH_DIR");
    // Only the parent finds the variable empty: it creates and owns the QTemporaryDir, which is
    // removed when the test ends. The child reads the same path and writes into the parent's
    // folder.
    if (folder.isEmpty()) {
        own.emplace();
        folder = own->path();
        qputenv("TILLORA_TEST_CRASH_DIR", QFile::encodeName(folder));
    }
    qputenv("TILLORA_SETTINGS_DIR", QFile::encodeName(folder));
    // EXPECT_EXIT requires the child to die by SIGSEGV and matches the last argument against the
    // child's stderr. The reporter must therefore print this line to stderr as well as write the
    // file checked below.
    EXPECT_EXIT(
        {
            TErrorReporter::Install([](const QString&) {});
            Descend(0);
        },
        ::testing::KilledBySignal(SIGSEGV), "fatal signal, call stack follows");
    qunsetenv("TILLORA_SETTINGS_DIR");
    qunsetenv("TILLORA_TEST_CRASH_DIR");
    // The child has died by this point, so the only proof of its report is crash.log in the shared
    // folder.
    QFile crash(QDir(folder).filePath(QStringLiteral("crash.log")));
    ASSERT_TRUE(crash.open(QIODevice::ReadOnly));
    EXPECT_TRUE(crash.readAll().contains("fatal signal, call stack follows"));
}
