// Cold start: the program against a bare QMainWindow program, each started as a whole process and
// ending right after its own first painted frame (TILLORA_QUIT_AFTER_FIRST_PAINT), offscreen. Wall
// time from the start to the process's end and the CPU time the process used (user and system), in
// interleaved runs; prints the medians and their ratios. A throw-away settings folder keeps the
// user's own settings out of it.
#include "BenchSupport.h"
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {


double Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct TRun
{
    double WallMs = -1;
    double CpuMs = -1;
};

// Starts the program with output to /dev/null and waits for its end; wall and CPU time of the whole process.
TRun RunOnce(const char* program)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    const double start = Now();
    const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return {};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return {};
    TRun r;
    r.WallMs = Now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    r.CpuMs = (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
               + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
    QTemporaryDir settings;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TILLORA_QUIT_AFTER_FIRST_PAINT", "1", 1);
    unsetenv("TILLORA_QUIT_AFTER_MS");
    setenv("TILLORA_SETTINGS_DIR", settings.path().toLocal8Bit().constData(), 1);

    // Both sides run on one and the same processor (the one this process is on; the programs inherit
    // it): the processors of a virtual machine differ in speed from moment to moment, and a side that
    // happened to land on the faster ones would decide the ratio (unpinned, the same two builds read
    // anywhere from 1.4 to 2.7; pinned to any one processor, within a few hundredths).
    const int cpu = sched_getcpu();
    if (cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0)
            std::perror("bench_coldstart: sched_setaffinity");
    }

    // One unmeasured start of each warms the file cache, as a cashier's second start would find it.
    RunOnce(TILLORA_EXE);
    RunOnce(BARE_WINDOW_EXE);
    std::vector<double> programWall, bareWall, programCpu, bareCpu;
    for (int i = 0; i < runs; ++i) {
        const TRun a = RunOnce(TILLORA_EXE);
        const TRun b = RunOnce(BARE_WINDOW_EXE);
        if (a.WallMs < 0 || b.WallMs < 0) {
            std::fprintf(stderr, "bench_coldstart: a run failed (program %.1f, bare %.1f)\n", a.WallMs, b.WallMs);
            return 1;
        }
        programWall.push_back(a.WallMs);
        bareWall.push_back(b.WallMs);
        programCpu.push_back(a.CpuMs);
        bareCpu.push_back(b.CpuMs);
    }
    const double pw = Median(programWall), bw = Median(bareWall), pc = Median(programCpu), bc = Median(bareCpu);
    std::printf("bench_coldstart: start to the end right after the first painted frame, whole process, offscreen "
                "(median of %d interleaved runs, both on processor %d)\n", runs, cpu);
    std::printf("  SSL_CERT_FILE %s\n", getenv("SSL_CERT_FILE") ? getenv("SSL_CERT_FILE") : "not set");
    std::printf("  tillora:          wall %8.1f ms   cpu %8.1f ms\n", pw, pc);
    std::printf("  bare QMainWindow: wall %8.1f ms   cpu %8.1f ms\n", bw, bc);
    std::printf("coldstart-wall %.2f\n", pw / bw);
    std::printf("coldstart-cpu %.2f\n", pc / bc);
    return 0;
}
