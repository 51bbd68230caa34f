// Cold start: how long the program takes from process start to its first shown window and back out,
// against a bare QMainWindow program doing the same. Both are started as whole processes, offscreen,
// in interleaved runs; prints the medians and their ratio. A throw-away settings folder keeps the
// user's own settings out of it. The program's heavy work areas are built when first needed; what is
// left of the gap is its own libraries loading (HTTP, TLS, zip; the PDF engine is a module loaded with
// the first PDF), its text and styles, the window's skeleton, the current-order panel and the login form.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds from start to exit; negative when the process failed.
double RunOnce(const QString& program, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    if (!p.waitForStarted(10000) || !p.waitForFinished(30000))
        return -1;
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? ms : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(3, atoi(argv[1])) : 15;
    QTemporaryDir settings;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TILLORA_QUIT_AFTER_MS"), QStringLiteral("1"));
    env.insert(QStringLiteral("TILLORA_SETTINGS_DIR"), settings.path());

    // One unmeasured start of each warms the file cache, as a cashier's second start would find it.
    RunOnce(QStringLiteral(TILLORA_EXE), env);
    RunOnce(QStringLiteral(BARE_WINDOW_EXE), env);
    std::vector<double> program, bare;
    for (int i = 0; i < runs; ++i) {
        const double a = RunOnce(QStringLiteral(TILLORA_EXE), env);
        const double b = RunOnce(QStringLiteral(BARE_WINDOW_EXE), env);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "bench_coldstart: a run failed (program %.1f, bare %.1f)\n", a, b);
            return 1;
        }
        program.push_back(a);
        bare.push_back(b);
    }
    const double p = Median(program), b = Median(bare);
    std::printf("bench_coldstart: start to first shown window and quit, whole process, offscreen (median of %d interleaved runs)\n", runs);
    std::printf("  SSL_CERT_FILE %s\n", env.contains(QStringLiteral("SSL_CERT_FILE"))
                                          ? qPrintable(QStringLiteral("= ") + env.value(QStringLiteral("SSL_CERT_FILE")))
                                          : "not set");
    std::printf("  tillora:                 %8.1f ms\n", p);
    std::printf("  bare QMainWindow:        %8.1f ms\n", b);
    std::printf("  ratio tillora / bare:    %8.2f\n", p / b);
    return 0;
}
