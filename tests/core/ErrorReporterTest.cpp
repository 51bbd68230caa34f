// Unhandled errors become reports that reach the handler later, on the main thread, with a call stack.
#include "core/ErrorReporter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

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
