#pragma once
// Turns errors nobody handled into reports with a symbolised call stack. A report goes to the
// installed handler on the main thread (the main window logs and mails it through the back end); an
// error raised inside that handler is only logged, never reported again. Without a handler, and when
// the process is ending anyway, the report goes to the log.
#include <QString>
#include <functional>

class TErrorReporter
{
public:
    using THandler = std::function<void(const QString& report)>;

    // Installs the terminate handler, the fatal-signal handlers and Qt's message handler.
    static void Install(THandler onReport);
    static void Uninstall();
    static bool Installed();

    // Reports an error caught at the edge of the event loop (e.g. an exception out of an event handler).
    // On the main thread the handler runs at once; from another thread it runs after the current event.
    static void Report(const QString& message);
    // The report text: the message, then the call stack of the caller, one frame a line.
    static QString BuildReport(const QString& message, int skipFrames = 1);
};
