// Cold start: the program against a bare QMainWindow program whose window shows one line of text, each
// started as a whole process, offscreen, in interleaved runs. Both measure themselves with the same
// probe (ui/StartupProbe.h, TILLORA_STARTUP_PROBE): the time from the spawn to the first painted frame,
// and to a usable window (what was queued for after the first frame has run and the loop has turned
// once without work). The process's exit lies outside both. Prints the medians, the CPU time the
// process had used at each point, the peak memory at the first frame, and the ratios.
//
//   bench_coldstart [runs] [another tillora executable ...]
// Other builds of the program named on the command line run in the same rounds, so two builds can be
// compared in one run.
#include "BenchSupport.h"
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kProbeFd = 3;

double NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

struct TRun
{
    double FirstFrameMs = -1, FirstFrameCpuMs = -1, UsableMs = -1, UsableCpuMs = -1, PeakMb = -1;
};

// Starts the program with its probe on a pipe, reads the probe's two lines, waits for the end.
TRun RunOnce(const char* program)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], kProbeFd);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    const double start = NowNs();
    const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return {};
    }
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    TRun r;
    double frameNs = 0, frameCpuNs = 0, usableNs = 0, usableCpuNs = 0, peakKb = 0;
    const char* first = std::strstr(text.c_str(), "first-frame ");
    const char* usable = std::strstr(text.c_str(), "usable ");
    if (!first || !usable || std::sscanf(first, "first-frame %lf %lf %lf", &frameNs, &frameCpuNs, &peakKb) != 3
        || std::sscanf(usable, "usable %lf %lf", &usableNs, &usableCpuNs) != 2)
        return {};
    r.FirstFrameMs = (frameNs - start) / 1e6;
    r.FirstFrameCpuMs = frameCpuNs / 1e6;
    r.UsableMs = (usableNs - start) / 1e6;
    r.UsableCpuMs = usableCpuNs / 1e6;
    r.PeakMb = peakKb / 1024;
    return r;
}

struct TSide
{
    const char* Program;
    std::vector<double> Frame, FrameCpu, Usable, UsableCpu, Peak;
    void Add(const TRun& r)
    {
        Frame.push_back(r.FirstFrameMs);
        FrameCpu.push_back(r.FirstFrameCpuMs);
        Usable.push_back(r.UsableMs);
        UsableCpu.push_back(r.UsableCpuMs);
        Peak.push_back(r.PeakMb);
    }
    void Print(const char* label) const
    {
        std::printf("  %-20s first frame %7.1f ms (cpu %7.1f)   usable %7.1f ms (cpu %7.1f)   peak memory at the "
                    "first frame %5.1f MB\n",
                    label, Median(Frame), Median(FrameCpu), Median(Usable), Median(UsableCpu), Median(Peak));
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
    QTemporaryDir settings;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("TILLORA_QUIT_AFTER_FIRST_PAINT");
    unsetenv("TILLORA_QUIT_AFTER_MS");
    setenv("TILLORA_STARTUP_PROBE", std::to_string(kProbeFd).c_str(), 1);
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

    std::vector<TSide> sides{{TILLORA_EXE, {}, {}, {}, {}, {}}, {BARE_WINDOW_EXE, {}, {}, {}, {}, {}}};
    for (int i = 2; i < argc; ++i)
        sides.push_back({argv[i], {}, {}, {}, {}, {}});
    // One unmeasured start of each warms the file cache, as a cashier's second start would find it.
    for (const TSide& s : sides)
        RunOnce(s.Program);
    // The order turns round every run: a start right after another program's finds the caches that
    // program left, so no side always follows the same one.
    for (int i = 0; i < runs; ++i)
        for (size_t k = 0; k < sides.size(); ++k) {
            TSide& s = sides[i % 2 == 0 ? k : sides.size() - 1 - k];
            const TRun r = RunOnce(s.Program);
            if (r.FirstFrameMs < 0) {
                std::fprintf(stderr, "bench_coldstart: a run of %s failed or its probe said nothing\n", s.Program);
                return 1;
            }
            s.Add(r);
        }
    std::printf("bench_coldstart: from the spawn to the first painted frame and to a usable window, measured inside "
                "each process by the same probe, offscreen (median of %d interleaved runs, the order turned every run, all on processor %d)\n",
                runs, cpu);
    std::printf("  SSL_CERT_FILE %s\n", getenv("SSL_CERT_FILE") ? getenv("SSL_CERT_FILE") : "not set");
    sides[0].Print("tillora:");
    sides[1].Print("bare window + text:");
    const TSide& bare = sides[1];
    for (size_t i = 2; i < sides.size(); ++i) {
        std::printf("  %s:\n", sides[i].Program);
        sides[i].Print("");
    }
    for (size_t i = 0; i < sides.size(); ++i) {
        if (i == 1)
            continue;
        const TSide& s = sides[i];
        const char* suffix = i == 0 ? "" : "  (";
        std::printf("coldstart-first-frame %.2f%s%s%s\n", Median(s.Frame) / Median(bare.Frame), suffix,
                    i == 0 ? "" : s.Program, i == 0 ? "" : ")");
        std::printf("coldstart-usable %.2f%s%s%s\n", Median(s.Usable) / Median(bare.Usable), suffix,
                    i == 0 ? "" : s.Program, i == 0 ? "" : ")");
        std::printf("coldstart-first-frame-cpu %.2f%s%s%s\n", Median(s.FrameCpu) / Median(bare.FrameCpu), suffix,
                    i == 0 ? "" : s.Program, i == 0 ? "" : ")");
    }
    return 0;
}
