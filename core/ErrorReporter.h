#pragma once
// Turns errors nobody handled into reports with a symbolised call stack. A report is written to the
// log at once and handed to the main thread, where the installed handler publishes it (the main window
// mails it through the back end).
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
    static void Report(const QString& message);
    // The report text: the message, then the call stack of the caller, one frame a line.
    static QString BuildReport(const QString& message, int skipFrames = 1);
};
