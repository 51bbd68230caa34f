/*
 * Runs at most one self-update check at a time as a chain of asynchronous GETs: the version file,
 * then the archive, then its signature, each handler starting the next request from its completion
 * callback. A TUpdateRun carries what the steps share (program folder, public key, archive bytes)
 * and ends through Finish, which reports one outcome, clears the global busy flag and schedules
 * its own deletion; every refusal goes through Fail, which marks the run failed first. The install
 * runs on a QtConcurrent worker whose log lines and final step are posted back to the main thread,
 * each guarded by a QPointer so a run already gone ignores them. The public CheckForUpdate
 * overloads adapt the outcome callbacks, and CheckAtLogin turns the outcome into a login notice or
 * a message box that ends the program.
 */
#include "shell/uUpdater.h"

#include "core/AppConfig.h"
#include "core/MainThread.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uTranslatorHelp.h"
#include "core/RestClient.h"
#include "core/Utils.h"
#include "core/ZelkoraRest.h"
#include "shell/uUpdatePackage.h"
#include "ui/Styles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <exception>
#include <memory>

namespace {

// Set by CheckForUpdate with a compare-and-swap and cleared in Finish, so a run that never reaches
// Finish keeps every later check from starting.
std::atomic_bool gUpdateIsBusy{false};

// One check: its HTTP objects live as long as the check and go with it.
class TUpdateRun : public QObject
{
public:
    // The client and request are children of the run, so the deleteLater in Finish frees them
    // along with it.
    TUpdateRun(const QString& base, TUpdater::TOutcomeFn finished, TUpdater::TLog log)
        : fBase(base), fFinished(std::move(finished)), fLog(std::move(log))
    {
        fClient = new TRESTClient(this);
        fClient->Params().Clear();   // the session's headers stay with the back end
        fClient->BaseURL = base;
        fClient->UserAgent = QStringLiteral("TQ Update");
        fClient->ConnectTimeout = TUpdater::TimeoutMs;
        fClient->ReadTimeout = TUpdater::TimeoutMs;
        fRequest = new TZKRestRequest(this);
        fRequest->SetClient(fClient);
        fRequest->Method = TRESTRequestMethod::rmGET;
        fRequest->Accept = QString();   // any type
        fRequest->ConnectTimeout = TUpdater::TimeoutMs;
        fRequest->ReadTimeout = TUpdater::TimeoutMs;
        // The download may move to another https path of the same server, never to another host.
        fRequest->Redirects = TRedirects::SameHostHttps;
        // The program archive is larger than any answer of the back end, but bounded as well.
        fRequest->MaxAnswerBytes = qint64(512) * 1024 * 1024;
        // The standard no-cache request header asks intermediate caches not to answer from a
        // stored copy of the version file or archive.
        fRequest->Params().AddHeader(QStringLiteral("Pragma"), QStringLiteral("no-cache"));
    }

    void Start()
    {
        Log(QStringLiteral("Checking for update."));
        const QUrl url(fBase);
        if (url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty()) {
            Fail(QStringLiteral("Exception while updating: the update location is no https address: ") + fBase);
            return;
        }
        Log(QStringLiteral("Get updater: ") + fBase + QLatin1String(TUpdater::VersionFileName));
        // Each handler issues the next Get on the same request object, so the three downloads run
        // strictly one after another.
        Get(QLatin1String(TUpdater::VersionFileName), [this](const TRESTResponse& r) { VersionFileArrived(r); });
    }

private:
    void Log(const QString& text, TLogType level = TLogType::Info)
    {
        if (fLog)
            fLog(text, level);
    }

    // The outcome, then the closing line; the run frees itself. An install that was started and did
    // not end in place failed as much as a refused answer did.
    void Finish(bool installed)
    {
        using O = TUpdater::TOutcome;
        // Worked cases: installed gives Installed; a build already current leaves both flags false
        // and gives Current; Fail sets fFailed, and an install that returned false has fInstalling
        // set, so both give Failed.
        const O outcome = installed ? O::Installed : fFailed || fInstalling ? O::Failed : O::Current;
        if (fFinished)
            fFinished(outcome);
        Log(QStringLiteral("End checking for update."));
        // Cleared only after fFinished has returned, so a CheckForUpdate called from inside that
        // callback is still refused silently.
        gUpdateIsBusy = false;
        // Deferred deletion, because Finish is reached from inside a request callback or a posted
        // step that is still running on this object.
        deleteLater();
    }

    void Fail(const QString& errorLine)
    {
        Log(errorLine, TLogType::Error);
        fFailed = true;
        Finish(false);
    }

    void Get(const QString& resource, std::function<void(const TRESTResponse&)> then)
    {
        fRequest->Resource = resource;
        QPointer<TUpdateRun> self(this);
        // The QPointer makes a callback that arrives after the run was deleted do nothing.
        fRequest->ExecuteAsync([self, then](const TRESTResponse& response, const QString& error) {
            if (!self)
                return;
            // Only an error with no HTTP status ends the run here; an answer with any status goes
            // to the handler, which checks StatusCode itself.
            if (!error.isEmpty() && response.StatusCode == 0) {
                self->Fail(QStringLiteral("Exception while updating: ") + error);
                return;
            }
            // Exceptions from a handler, such as CompareVersions meeting a part that is no number
            // or the invalid release date below, end the run as Failed.
            try {
                then(response);
            } catch (const std::exception& e) {
                self->Fail(QStringLiteral("Exception while updating: ") + QString::fromUtf8(e.what()));
            }
        });
    }

    // An unset test hook falls back to the real value.
    static QString Env(const std::function<QString()>& f, const QString& fallback) { return f ? f() : fallback; }

    void VersionFileArrived(const TRESTResponse& r)
    {
        if (r.StatusCode != 200) {
            Fail(QStringLiteral("Get updater failed with status: ") + QString::number(r.StatusCode));
            return;
        }
        Log(QStringLiteral("Get updater OK"));
        const UpdatePackage::TVersionFile file = UpdatePackage::ParseVersionFile(QString::fromUtf8(r.RawBytes));
        // An unparsable date yields an invalid QDateTime; the throw waits until the raw text has
        // been logged, so the log shows what was received.
        const QDateTime release = QDateTime::fromString(file.ReleaseDate, Qt::ISODateWithMs).toUTC();
        const QString running = Env(TUpdater::Environment.RunningVersion, Utils::GetBuildNumberAsString()).trimmed();
        const QDateTime now = TUpdater::Environment.Now ? TUpdater::Environment.Now() : QDateTime::currentDateTime();
        Log(QStringLiteral("Current version: ") + running);
        Log(QStringLiteral("Update release version: ") + file.Version);
        Log(QStringLiteral("Current datetime: ") + now.toUTC().toString(Qt::ISODateWithMs));
        Log(QStringLiteral("Update release datetime: ") + file.ReleaseDate);
        if (!release.isValid())
            throw std::runtime_error("'" + file.ReleaseDate.toStdString() + "' is not a valid date and time");
        // For example, running "3.4.17" against "3.4.17" compares as 0 and stops with Current,
        // while against "3.4.18" it is negative and the check goes on.
        if (UpdatePackage::CompareVersions(running, file.Version) >= 0) {
            Log(QStringLiteral("Update release version smaller of same as latest. No update done."));
            Finish(false);
            return;
        }
        // QDateTime compares instants, so the local now and the UTC release compare correctly; a
        // build not yet released ends as Current, not Failed.
        if (now < release) {
            Log(QStringLiteral("Update available but not in time window. No update done. Update ready at: ") + file.ReleaseDate);
            Finish(false);
            return;
        }
        Log(QStringLiteral("Update available."));
        fFolder = TUpdater::Environment.ProgramFolder ? TUpdater::Environment.ProgramFolder()
                                                       : TUpdater::InstalledProgramFolder();
        // Checked before downloading, so a program whose folder cannot be replaced never fetches
        // the archive.
        if (fFolder.isEmpty() || !QFileInfo(fFolder).isDir()) {
            Fail(QStringLiteral("The program does not run from a folder of its own (")
                 + QCoreApplication::applicationDirPath() + QStringLiteral("). No update done."));
            return;
        }
        fPublicKey = TUpdater::Environment.PublicKey ? TUpdater::Environment.PublicKey() : TAppConfig::UpdatePublicKey();
        // An Ed25519 public key is 32 bytes; any other size, including an unset empty key, stops
        // the run before the archive is fetched.
        if (fPublicKey.size() != 32) {
            Fail(QStringLiteral("No public key for updates is configured. No update done."));
            return;
        }
        Log(QStringLiteral("Downloading update."));
        Get(QLatin1String(TUpdater::ArchiveName), [this](const TRESTResponse& a) { ArchiveArrived(a); });
    }

    void ArchiveArrived(const TRESTResponse& r)
    {
        if (r.StatusCode != 200) {
            Fail(QStringLiteral("Get new update failed with status: ") + QString::number(r.StatusCode));
            return;
        }
        // Kept until the signature arrives, so the bytes that are verified are the very bytes that
        // get unpacked.
        fArchive = r.RawBytes;
        Get(QLatin1String(TUpdater::SignatureName), [this](const TRESTResponse& s) { SignatureArrived(s); });
    }

    void SignatureArrived(const TRESTResponse& r)
    {
        if (r.StatusCode != 200) {
            Fail(QStringLiteral("Get update signature failed with status: ") + QString::number(r.StatusCode));
            return;
        }
        if (!UpdatePackage::VerifySignature(fArchive, r.RawBytes, fPublicKey)) {
            Fail(QStringLiteral("The update's signature does not match. No update done."));
            return;
        }
        // The version file on the server is not signed: the version that counts is the one inside the
        // signed archive, so an older signed archive served again never passes for a newer one.
        QString why;
        const std::optional<QString> version = UpdatePackage::ArchiveVersion(fArchive, &why);
        if (!version) {
            Fail(QStringLiteral("The update archive names no version (") + why + QStringLiteral("). No update done."));
            return;
        }
        const QString running = Env(TUpdater::Environment.RunningVersion, Utils::GetBuildNumberAsString()).trimmed();
        Log(QStringLiteral("Update archive version: ") + *version);
        // For example, a version file saying "3.4.18" next to a signed archive naming "3.4.17"
        // fails here with a Failed outcome, even though the first comparison passed.
        if (UpdatePackage::CompareVersions(running, *version) >= 0) {
            Fail(QStringLiteral("The update archive's version ") + *version
                 + QStringLiteral(" is not newer than the running build ") + running + QStringLiteral(". No update done."));
            return;
        }
        Log(QStringLiteral("Downloading OK. Start installing."));
        // Set before starting the install so that Finish reports Failed when the install returns
        // false, although fFailed stays false.
        fInstalling = true;
        Install();
    }

    // Unpacking and the swap run on a worker; its lines come back to the main thread in order.
    void Install()
    {
        QPointer<TUpdateRun> self(this);
        // The worker hands its lines back without reading the application object (see MainThread).
        MainThread::Prepare();
        // Posts a step to the main thread's queue; the step runs only if the run still exists by
        // then.
        const auto toMain = [self](std::function<void(TUpdateRun&)> step) {
            MainThread::Post([self, step] {
                if (self)
                    step(*self);
            });
        };
        UpdatePackage::TInstallLog log;
        // Each line's text is captured by value, so the worker can go on while earlier lines wait
        // in the queue.
        log.Info = [toMain](const QString& t) { toMain([t](TUpdateRun& run) { run.Log(t); }); };
        log.Error = [toMain](const QString& t) { toMain([t](TUpdateRun& run) { run.Log(t, TLogType::Error); }); };
        // Where the running program sits inside its folder ("tillora", "Contents/MacOS/Tillora").
        const QString executable = Env(TUpdater::Environment.ExecutableName,
                                       QDir(fFolder).relativeFilePath(QCoreApplication::applicationFilePath()));
        // A test hook, when set, replaces the rename and exchange used by the install; otherwise
        // the package defaults apply.
        UpdatePackage::TRenameFunc rename =
            TUpdater::Environment.Rename ? UpdatePackage::TRenameFunc(TUpdater::Environment.Rename)
                                         : UpdatePackage::TRenameFunc(&UpdatePackage::DefaultRename);
        UpdatePackage::TExchangeFunc exchange =
            TUpdater::Environment.Exchange ? UpdatePackage::TExchangeFunc(TUpdater::Environment.Exchange)
                                           : UpdatePackage::TExchangeFunc(&UpdatePackage::DefaultExchange);
        // The worker captures its own handle to the bytes and the member is cleared, so the run no
        // longer holds the download.
        const QByteArray archive = fArchive;
        fArchive.clear();
        const QString folder = fFolder;
        (void)QtConcurrent::run([archive, folder, executable, log, rename, exchange, toMain] {
            bool installed = false;
            // Any exception from the install counts as not installed and is logged, so the final
            // step is always posted.
            try {
                installed = UpdatePackage::Install(archive, folder, executable, log, rename, exchange);
            } catch (const std::exception& e) {
                log.Error(QStringLiteral("Exception while updating: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                log.Error(QStringLiteral("Exception while updating: unknown error"));
            }
            // Posted after every line this worker logged, so the closing line and the outcome
            // reach the main thread last.
            toMain([installed](TUpdateRun& run) {
                if (installed)
                    run.Log(QStringLiteral("Finished installing. Update ready."));
                run.Finish(installed);
            });
        });
    }

    QString fBase;
    TUpdater::TOutcomeFn fFinished;
    bool fFailed = false;
    bool fInstalling = false;
    TUpdater::TLog fLog;
    TRESTClient* fClient = nullptr;
    TZKRestRequest* fRequest = nullptr;
    QString fFolder;
    QByteArray fPublicKey;
    QByteArray fArchive;
};

} // namespace

void TUpdater::CheckForUpdate(const QString& baseLocation, TFinished finished, TLog log)
{
    // Adapts the outcome to the older callback: only Installed gives true, and Failed and Current
    // both give false.
    CheckForUpdate(
        baseLocation,
        TOutcomeFn([finished = std::move(finished)](TOutcome outcome) {
            if (finished)
                finished(outcome == TOutcome::Installed);
        }),
        std::move(log));
}

void TUpdater::CheckForUpdate(const QString& baseLocation, TOutcomeFn finished, TLog log)
{
    bool expected = false;
    // Only the caller that turns false into true starts a run; an overlapping call returns without
    // any log line or outcome.
    if (!gUpdateIsBusy.compare_exchange_strong(expected, true))
        return;
    auto* run = new TUpdateRun(baseLocation, std::move(finished), std::move(log));
    // A run still waiting on a request when the application ends is deleted together with qApp.
    run->setParent(qApp);   // freed with the application when the run never ends
    run->Start();
}

void TUpdater::CheckForUpdate(TFinished finished, TLog log)
{
    CheckForUpdate(TAppConfig::UpdateBaseUrl(), std::move(finished), std::move(log));
}

bool TUpdater::UpdateIsBusy()
{
    return gUpdateIsBusy;
}

QString TUpdater::InstalledProgramFolder()
{
    // The nearest ".app" above the executable is the bundle's own (a folder further up may carry
    // ".app" in its name too); elsewhere the executable's folder, when it is the program's own.
    QDir dir(QCoreApplication::applicationDirPath());
    const QString start = dir.absolutePath();
    // Walking up from ".../Some.app/Contents/MacOS" checks MacOS, then Contents, then Some.app and
    // returns that folder; the root itself is never checked.
    do {
        if (dir.dirName().endsWith(QStringLiteral(".app"), Qt::CaseInsensitive))
            return dir.absolutePath();
    } while (dir.cdUp() && !dir.isRoot());
    // Otherwise the executable's own folder is used only when its name holds the text checked for,
    // ignoring case; a shared folder gives empty, which the run reports as Failed.
    if (QDir(start).dirName().contains(QStringLiteral("tillora"), Qt::CaseInsensitive))
        return start;
    return {};
}

QString TUpdater::CheckFailedText()
{
    return QStringLiteral("Controleren op een nieuwe update is mislukt.");
}

QString TUpdater::InstalledText()
{
    return QStringLiteral("Er is een nieuwe versie ge\u00efnstalleerd.")
           + QStringLiteral(" De tillora sluit nu af. U kunt de Tillora daarna weer opstarten.");
}

void TUpdater::CheckAtLogin(QWidget* owner, TLog log, std::function<void()> terminate, std::function<bool()> terminating)
{
    // One notice lives for the whole check and is sent again with each change.
    auto notice = std::make_shared<TUpdateMessage>();
    // Sent before the check starts, so the login form shows the text at once.
    notice->Visible = true;
    notice->Text = TLangHelper::DoGetText(TLangRes::CheckUpdate);
    TMsg::Send(*notice);
    // When the application is already ending no check starts, but the notice has still been sent.
    if (terminating && terminating())
        return;
    // The owner may be destroyed before the outcome arrives; the guard then yields null and the
    // box gets no parent window.
    QPointer<QWidget> ownerGuard(owner);
    CheckForUpdate(
        TAppConfig::UpdateBaseUrl(),
        TOutcomeFn([notice, ownerGuard, terminate, terminating](TOutcome outcome) {
            // Checked again because the outcome can arrive while the application is shutting down.
            if (terminating && terminating())
                return;
            if (outcome != TOutcome::Installed) {
                // A check that could not be done never says the version is current.
                notice->Text = outcome == TOutcome::Failed ? CheckFailedText()
                                                           : TLangHelper::DoGetText(TLangRes::NoNewVersion);
                notice->Visible = true;
                TMsg::Send(*notice);
                return;
            }
            // The notice is hidden before the box appears, so the login form does not show both.
            notice->Visible = false;
            TMsg::Send(*notice);
            // Not modal: the window goes on; the program ends when the message is dismissed.
            auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Tillora"), InstalledText(),
                                        QMessageBox::Ok, ownerGuard ? ownerGuard->window() : nullptr);
            box->setObjectName(QStringLiteral("UpdateInstalledMessage"));
            TStyles::Instance().CarryBook(box);   // shown over the login screen
            // The box deletes itself when closed, so nothing else has to own it.
            box->setAttribute(Qt::WA_DeleteOnClose);
            // Emitted however the box is dismissed, so terminate runs on every way of closing it.
            QObject::connect(box, &QMessageBox::finished, box, [terminate] {
                if (terminate)
                    terminate();
            });
            // open() returns at once, so the outcome callback returns and the check finishes
            // before the cashier answers.
            box->open();
        }),
        std::move(log));
}
