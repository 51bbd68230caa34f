// libcurl is loaded by the first exchange; when it cannot be loaded, every exchange ends as an error.
#include "core/CurlApi.h"
#include "core/CurlTransport.h"
#include "core/Logging.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

// Runs in the death test's own process, where libcurl has not been loaded yet. Exits 0 when all holds.
[[noreturn]] void ExchangesWithoutTheLibrary()
{
    const auto fail = [](const char* what) {
        std::fprintf(stderr, "%s\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    };
    QTemporaryDir folder;
    WriteToLog().SetFolder(folder.path());
    TCurlApi::SetLibraryName("libcurl-not-here.so.4");

    std::shared_ptr<TCurlJob> jobs[2];
    int done = 0;
    bool onMainThread = true;
    for (auto& job : jobs) {
        job = std::make_shared<TCurlJob>();
        job->Request.Url = "https://127.0.0.1:1/";
        job->OnDone = [&] {
            onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            ++done;
        };
        TCurlTransport::Start(job);
    }
    if (!QTest::qWaitFor([&] { return done == 2; }, 10000))
        fail("the exchanges never completed");
    if (!onMainThread)
        fail("a completion ran off the main thread");
    for (const auto& job : jobs) {
        const TCurlResult& r = job->Result;
        if (!r.Failed || r.Answered || r.TimedOut || r.Aborted)
            fail("an exchange did not end as a plain failure");
        if (r.FailureText != QStringLiteral("De netwerkbibliotheek (libcurl) kan niet worden geladen."))
            fail(qPrintable(QStringLiteral("unexpected failure text: ") + r.FailureText));
    }
    QFile log(QDir(folder.path()).filePath(WriteToLog().FileName(0)));
    if (!log.open(QIODevice::ReadOnly))
        fail("no log file");
    const QByteArray lines = log.readAll();
    if (lines.count("De netwerkbibliotheek (libcurl) kan niet worden geladen.") != 1 || !lines.contains("libcurl-not-here.so.4"))
        fail(("the log does not name the failure once with the library: " + lines).constData());
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace

TEST(CurlTransportDeathTest, WithoutTheLibraryEveryExchangeEndsAsAnErrorAndTheLogSaysWhy)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ExchangesWithoutTheLibrary(), ::testing::ExitedWithCode(0), "");
}

// After a job the worker watches for the next one a short while before it sleeps. A job given at any
// moment of that (at once, during the watch, just as it ends, long after) runs; a wake-up lost between
// the watch and the sleep would leave it waiting for ever.
TEST(CurlTransport, AJobGivenAtAnyMomentAfterTheLastOneRuns)
{
    const int gapsUs[] = {0, 50, 500, 1500, 1900, 1950, 2000, 2050, 2100, 2500, 4000, 20000};
    int order = 0;
    for (int round = 0; round < 4; ++round) {
        for (const int gap : gapsUs) {
            auto job = std::make_shared<TCurlJob>();
            job->Request.Url = "http://127.0.0.1:1/";   // refused at once: the job ends quickly
            job->Request.ConnectTimeoutMs = 2000;
            job->Request.ReadTimeoutMs = 2000;
            int doneAs = -1;
            job->OnDone = [&] { doneAs = order++; };
            const int expected = order;
            TCurlTransport::Start(job);
            ASSERT_TRUE(QTest::qWaitFor([&] { return doneAs >= 0; }, 5000)) << "gap " << gap << " us, round " << round;
            EXPECT_EQ(doneAs, expected);
            EXPECT_TRUE(job->Result.Failed);
            std::this_thread::sleep_for(std::chrono::microseconds(gap));
        }
    }
}
