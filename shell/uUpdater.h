#pragma once
// The self-updater: looks on the update server for a newer build, and when one is released, downloads
// its archive with the signature beside it, checks the signature and installs the archive in place of
// the program folder. One check runs at a time; the downloads go over verified HTTPS on the REST
// road's plain requests, the unpacking and the swap on a worker thread. Every log line and the one
// outcome reach the caller on the main thread, in order.
#include "core/Logging.h"
#include "shell/uUpdatePackage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>

class QWidget;

class TUpdater
{
public:
    TUpdater() = delete;

    using TFinished = std::function<void(bool installed)>;
    using TLog = std::function<void(const QString& text, TLogType level)>;
    // How a check ended: no newer build to install (or not yet released), a newer build installed, or
    // the check could not be done (the server not reached, a refused answer or archive, a failed install).
    enum class TOutcome { Current, Installed, Failed };
    using TOutcomeFn = std::function<void(TOutcome outcome)>;

    static constexpr const char* VersionFileName = "updater.txt";
    static constexpr const char* ArchiveName = "Tillora.app.zip";
    static constexpr const char* SignatureName = "Tillora.app.zip.sig";
    static constexpr int TimeoutMs = 120000;

    // Starts a check against baseLocation (an https folder ending in "/") and returns at once. While a
    // check runs a second one ends at once, without any log line or outcome.
    static void CheckForUpdate(const QString& baseLocation, TFinished finished, TLog log);
    // The same, telling a check that failed apart from one that found nothing newer.
    static void CheckForUpdate(const QString& baseLocation, TOutcomeFn outcome, TLog log);
    // The same, against the update server of the configuration.
    static void CheckForUpdate(TFinished finished, TLog log);
    static bool UpdateIsBusy();

    // The update check the main window runs while the login form is open: announces it with
    // TUpdateMessage (the login form shows the text), checks against the configured server and writes
    // the check's lines through log. When an update was installed it hides the notice, tells the
    // cashier (a message box over owner) and, once that is dismissed, calls terminate so that the next
    // start runs the new build; otherwise the notice says the version is current, or that the check
    // failed when the update server could not be asked or answered with an error. Nothing starts, and
    // the outcome does nothing, while terminating() says the application is ending.
    static void CheckAtLogin(QWidget* owner, TLog log, std::function<void()> terminate,
                             std::function<bool()> terminating = {});
    // What the cashier reads after an installed update.
    static QString InstalledText();
    // What the login form says when the check could not be done.
    static QString CheckFailedText();

    // What a check depends on; tests put their own in. Unset: the running build, the public key of the
    // configuration, the clock, and the folder the running program lives in.
    struct TEnvironment
    {
        std::function<QString()> RunningVersion;
        std::function<QByteArray()> PublicKey;
        std::function<QDateTime()> Now;
        std::function<QString()> ProgramFolder;
        std::function<QString()> ExecutableName;   // the program's path inside its folder
        std::function<bool(const QString& from, const QString& to)> Rename;
        std::function<UpdatePackage::TExchangeResult(const QString& a, const QString& b)> Exchange;
    };
    static inline TEnvironment Environment;

    // The folder that is replaced: the one holding the running program, when its name says it is the
    // program's own ("Tillora" in it, or a ".app" bundle's own folder); empty otherwise.
    static QString InstalledProgramFolder();
};
