// Unhandled errors become reports that reach the handler later, on the main thread, with a call stack.
#include "core/ErrorReporter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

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

    std::thread worker([] { TErrorReporter::Report(QStringLiteral("kapot in de kassa")); });
    worker.join();
    EXPECT_TRUE(reports.isEmpty()) << "a report must not run inside the code that failed";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 2000));
    TErrorReporter::Uninstall();
    qunsetenv("TILLORA_SETTINGS_DIR");

    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("kapot in de kassa\nCall stack:\n")));
    EXPECT_GE(reports[0].count(u'\n'), 2);
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
    EXPECT_FALSE(TErrorReporter::Installed());
}

TEST(ErrorReporter, OnTheMainThreadTheHandlerRunsAtOnceAndItsOwnFailureIsNotReportedAgain)
{
    QTemporaryDir dir;
    qputenv("TILLORA_SETTINGS_DIR", QFile::encodeName(dir.path()));
    QStringList reports;
    TErrorReporter::Install([&](const QString& report) {
        reports << report;
        // The mail failing: neither a report from inside nor the exception may start another round.
        TErrorReporter::Report(QStringLiteral("mail kon niet weg"));
        throw std::runtime_error("mail kon niet weg");
    });

    TErrorReporter::Report(QStringLiteral("kapot in de kassa"));
    EXPECT_EQ(reports.size(), 1) << "handled at once on the main thread";
    QTest::qWait(50);
    TErrorReporter::Uninstall();
    qunsetenv("TILLORA_SETTINGS_DIR");

    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("kapot in de kassa\n")));
}
