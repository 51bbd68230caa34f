// The start-up probe the program and the cold-start benchmark's bare window share: the first frame is
// reported once it is painted, "usable" only after everything queued for after that frame has run,
// and the window then closes, so the process's end lies outside both.
#include "ui/QuitAfterFirstPaint.h"
#include "ui/StartupProbe.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

qint64 MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::string ReadAll(int fd)
{
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    return text;
}

} // namespace

TEST(StartupProbe, UsableComesAfterEveryPieceQueuedAfterTheFirstFrameAndTheWindowThenCloses)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    qputenv("TILLORA_STARTUP_PROBE", QByteArray::number(fds[1]));
    auto* window = new QLabel(QStringLiteral("Welkom"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QLabel> guard(window);
    TStartupProbe::InstallIfAsked(window);
    qunsetenv("TILLORA_STARTUP_PROBE");

    // Work placed after the first frame, in pieces that each queue the next.
    int piecesRun = 0;
    qint64 lastPieceNs = 0;
    std::function<void()> piece = [&] {
        QTest::qSleep(5);
        lastPieceNs = MonotonicNs();
        if (++piecesRun < 4)
            QTimer::singleShot(0, qApp, piece);
    };
    TAfterFirstPaint::Run(window, piece);
    const qint64 shownNs = MonotonicNs();
    window->resize(300, 100);
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 5000)) << "the window did not close itself";
    EXPECT_EQ(piecesRun, 4);

    const std::string text = ReadAll(fds[0]);   // the probe has closed its end
    ::close(fds[0]);
    long long frameNs = 0, frameCpu = 0, peakKb = 0, usableNs = 0, usableCpu = 0;
    const size_t usableAt = text.find("usable ");
    ASSERT_EQ(text.rfind("first-frame ", 0), 0u) << text;
    ASSERT_NE(usableAt, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str(), "first-frame %lld %lld %lld", &frameNs, &frameCpu, &peakKb), 3) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + usableAt, "usable %lld %lld", &usableNs, &usableCpu), 2) << text;
    EXPECT_GT(frameNs, shownNs);
    EXPECT_LT(frameNs, lastPieceNs);   // the frame is reported before the late work
    EXPECT_GT(usableNs, lastPieceNs);  // usable only when all of it has run
    EXPECT_GE(usableCpu, frameCpu);
    EXPECT_GT(peakKb, 0);
}

TEST(StartupProbe, WithoutTheVariableNothingIsInstalled)
{
    qunsetenv("TILLORA_STARTUP_PROBE");
    QLabel window(QStringLiteral("Welkom"));
    TStartupProbe::InstallIfAsked(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    EXPECT_TRUE(window.isVisible());
}
