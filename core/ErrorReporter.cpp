#include "core/ErrorReporter.h"

#include "core/Logging.h"
#include "core/Utils.h"

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <typeinfo>
#include <unistd.h>

namespace {

std::mutex gMutex;
TErrorReporter::THandler gHandler;
bool gInstalled = false;
std::terminate_handler gPreviousTerminate = nullptr;
QtMessageHandler gPreviousQtHandler = nullptr;
int gCrashFd = -1;
const int gFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The fatal-signal handler runs on a stack of its own: after a stack overflow the thread's own stack
// has no room left for it.
constexpr std::size_t kSignalStackSize = 256 * 1024;
alignas(16) char gSignalStack[kSignalStackSize];
stack_t gPreviousSignalStack{};

QString Demangle(const char* symbol)
{
    // backtrace_symbols gives "binary(mangled+0x1f) [0xaddr]": demangle the part inside the brackets.
    QString line = QString::fromLocal8Bit(symbol);
    const char* open = std::strchr(symbol, '(');
    const char* plus = open ? std::strchr(open, '+') : nullptr;
    if (!open || !plus || plus == open + 1)
        return line;
    std::string mangled(open + 1, plus);
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        line = QString::fromLocal8Bit(symbol, int(open - symbol)) + u'(' + QString::fromLocal8Bit(demangled)
               + QString::fromLocal8Bit(plus);
    }
    std::free(demangled);
    return line;
}

// Set while a report is handed to its handler: what fails in there is not reported again.
thread_local bool tReporting = false;

void CallHandler(const TErrorReporter::THandler& handler, const QString& report)
{
    if (tReporting) {
        WriteToLog().Error(report);
        return;
    }
    tReporting = true;
    try {
        handler(report);
    } catch (const std::exception& e) {
        WriteToLog().Error(QStringLiteral("Error while reporting an error: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        WriteToLog().Error(QStringLiteral("Unknown error while reporting an error"));
    }
    tReporting = false;
}

void Deliver(const QString& report)
{
    TErrorReporter::THandler handler;
    {
        std::lock_guard lock(gMutex);
        handler = gHandler;
    }
    auto* app = QCoreApplication::instance();
    if (!handler || !app) {
        // Nobody takes it: the log is the only trace left.
        WriteToLog().Error(report);
        return;
    }
    // The handler (the main window's mail) decides what is logged. It runs on the main thread: at
    // once when the report comes from there, after the current event when from another thread.
    if (QThread::currentThread() == app->thread())
        CallHandler(handler, report);
    else
        QMetaObject::invokeMethod(app, [handler, report] { CallHandler(handler, report); }, Qt::QueuedConnection);
}

[[noreturn]] void OnTerminate()
{
    QString what = QStringLiteral("Unhandled exception");
    if (auto ex = std::current_exception()) {
        try {
            std::rethrow_exception(ex);
        } catch (const std::exception& e) {
            what = QStringLiteral("Unhandled exception %1: %2")
                       .arg(QString::fromLatin1(typeid(e).name()), QString::fromUtf8(e.what()));
        } catch (...) {
        }
    }
    // The process ends here: the report can only go to the log.
    WriteToLog().Error(TErrorReporter::BuildReport(what, 2));
    std::abort();
}

extern "C" void OnFatalSignal(int sig)
{
    // Only async-signal-safe calls: write the raw stack to the crash file and stderr, then die as usual.
    static const char header[] = "Tillora: fatal signal, call stack follows\n";
    void* frames[64];
    const int n = backtrace(frames, 64);
    for (int fd : {gCrashFd, int(STDERR_FILENO)}) {
        if (fd < 0)
            continue;
        ssize_t ignored = write(fd, header, sizeof header - 1);
        (void)ignored;
        backtrace_symbols_fd(frames, n, fd);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    switch (type) {
    case QtCriticalMsg:
        WriteToLog().Error(message);
        break;
    case QtFatalMsg:
        WriteToLog().Error(TErrorReporter::BuildReport(message, 2));
        break;
    case QtWarningMsg:
        WriteToLog().Warn(message);
        break;
    default:
        break;
    }
    if (gPreviousQtHandler)
        gPreviousQtHandler(type, context, message);
}

} // namespace

void TErrorReporter::Install(THandler onReport)
{
    std::lock_guard lock(gMutex);
    gHandler = std::move(onReport);
    if (gInstalled)
        return;
    gInstalled = true;
    gPreviousTerminate = std::set_terminate(OnTerminate);
    gPreviousQtHandler = qInstallMessageHandler(OnQtMessage);
    // Opened now: a signal handler may not open files.
    const QString crashFile = QDir(Utils::GetSettingsPath()).filePath(QStringLiteral("crash.log"));
    gCrashFd = ::open(QFile::encodeName(crashFile).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    void* warmUp[1];
    backtrace(warmUp, 1);  // loads libgcc now rather than inside a signal handler
    stack_t alternate{};
    alternate.ss_sp = gSignalStack;
    alternate.ss_size = kSignalStackSize;
    alternate.ss_flags = 0;
    sigaltstack(&alternate, &gPreviousSignalStack);
    struct sigaction action{};
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    for (int sig : gFatalSignals)
        sigaction(sig, &action, nullptr);
}

void TErrorReporter::Uninstall()
{
    std::lock_guard lock(gMutex);
    gHandler = {};
    if (!gInstalled)
        return;
    gInstalled = false;
    std::set_terminate(gPreviousTerminate);
    qInstallMessageHandler(gPreviousQtHandler);
    for (int sig : gFatalSignals)
        std::signal(sig, SIG_DFL);
    sigaltstack(&gPreviousSignalStack, nullptr);
    if (gCrashFd >= 0) {
        ::close(gCrashFd);
        gCrashFd = -1;
    }
}

bool TErrorReporter::Installed()
{
    std::lock_guard lock(gMutex);
    return gInstalled;
}

void TErrorReporter::Report(const QString& message)
{
    Deliver(BuildReport(message, 2));
}

QString TErrorReporter::BuildReport(const QString& message, int skipFrames)
{
    void* frames[64];
    const int n = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, n);
    QString report = message + QStringLiteral("\nCall stack:");
    for (int i = qMax(0, skipFrames); i < n; ++i)
        report += u'\n' + (symbols ? Demangle(symbols[i]) : QString::asprintf("%p", frames[i]));
    std::free(symbols);
    return report;
}
