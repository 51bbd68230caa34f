#include "shell/Tillora.h"

#include "core/ErrorReporter.h"
#include "core/Helpers.h"
#include "core/Logging.h"
#include "core/SettingsFolderLock.h"
#include "core/TlsTrust.h"
#include "core/Utils.h"
#include "core/ZelkoraRest.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "programme/uCapacitySchema.h"
#include "programme/uDmShows.h"
#include "shell/uFormMain.h"
#include "shell/uFormPdfViewer.h"
#include "ui/QuitAfterFirstPaint.h"
#include "ui/StartupProbe.h"
#include "ui/Styles.h"
#include "ui/WheelRule.h"
#include "visitors/VisitorSave.h"
#include "visitors/uDmCards.h"

#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <exception>

QPointer<TfrmMain> frmMain;

TTilloraApplication::TTilloraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TTilloraApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        TErrorReporter::Report(QStringLiteral("Exception in event handler: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        TErrorReporter::Report(QStringLiteral("Unknown exception in event handler"));
    }
    return false;
}

void TTilloraStartup::Start(TMainWindowFactory createMainWindow)
{
    if (fStarted)
        return;
    fStarted = true;
    // The build's version and date, from the build itself: build information, error reports and the
    // updater's comparison read them.
    QCoreApplication::setApplicationVersion(QStringLiteral(TILLORA_VERSION));
    osxNSBundle::SetInfo(QStringLiteral(TILLORA_VERSION), QStringLiteral(TILLORA_BUILD_DATE));
    new TdmHelper(qApp);
    new TdmMain(qApp);
    // The sends whose answers were lost in the last run are looked up before anything goes out about them.
    dmMain->Doubts().Open(TDoubtBook::DefaultFileName());
    // Declared by the work areas that store them; known before their window is first opened.
    DeclareCapacitySave(dmMain->Doubts(), dmMain->RESTClientMain);
    VisitorSave::DeclareSave(dmMain->Doubts(), dmMain->RESTClientMain);
    new TdmShows(qApp);
    new TdmCards(qApp);
    // Windows take their style book and role checks from the modules made above.
    TStyles::Instance().SetStyleBooks(&dmHelper->StyleBooks);
    TStyles::ChosenThemeProvider = [] { return dmHelper ? dmHelper->ChosenStyleBook().ComponentName : QString(); };
    TFormBase::RoleCheck = [](TRolls role) { return dmMain && dmMain->IsInRole(role); };
    // PDFs (e-tickets, invoices) open in the program's own viewer.
    InstallPdfViewer();
    // The login screen shows only its mask and dialog: those carry the book until the session starts.
    TStyles::Instance().HoldApplicationBook();
    frmMain = createMainWindow ? createMainWindow() : new TfrmMain();
    // Without a log folder the program runs on; the cashier and the venue's IT person are told once.
    const QString logProblem = WriteToLog().CheckFolder();
    if (!logProblem.isEmpty())
        Helpers::PushStandardNotification(logProblem, TNotificationType::Warning);
    for (const QString& problem : dmMain->Doubts().Problems())
        Helpers::PushStandardNotification(problem, TNotificationType::Warning);
}

TTilloraStartup::~TTilloraStartup()
{
    Shutdown();
}

TfrmMain* TTilloraStartup::MainWindow() const
{
    return frmMain.data();
}

void TTilloraStartup::Shutdown()
{
    if (!fStarted)
        return;
    fStarted = false;
    TRestExchangeQueue::BeginShutdown();
    delete frmMain.data();
    frmMain = nullptr;
    TFormBase::RoleCheck = nullptr;
    TStyles::ChosenThemeProvider = nullptr;
    TStyles::Instance().ReleaseApplicationBook();
    TStyles::Instance().SetStyleBooks(nullptr);
    delete dmCards;
    delete dmShows;
    delete dmMain;
    delete dmHelper;
}

QMessageBox* NewSettingsFolderRefusal(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Tillora"), text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

int RunTillora(int argc, char** argv)
{
    TTilloraApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tillora"));
    QApplication::setOrganizationName(QStringLiteral("Zelkora"));
    QLocale::setDefault(Helpers::ProgramLocale());
    // The wheel over a field the cashier did not click scrolls its form, never its value.
    InstallWheelRule();
    // A venue's LAN server with its own CA (and the demo) is trusted through SSL_CERT_FILE; that file
    // is read on the way to the first request (TTlsTrust::EnsureEnvironmentApplied), not here.

    // One program per settings folder: a second one would write the book of doubts and the kept card
    // charges over the first one's. Refused before anything is read or written there.
    TSettingsFolderLock folderLock(Utils::GetSettingsPath());
    if (!folderLock.Take()) {
        const QString text = folderLock.RefusalText();
        std::fprintf(stderr, "Tillora: %s\n", text.toLocal8Bit().constData());
        QMessageBox* refusal = NewSettingsFolderRefusal(text);
        bool ok = false;
        const int quitAfter = qEnvironmentVariableIntValue("TILLORA_QUIT_AFTER_MS", &ok);
        if (ok && quitAfter > 0)
            QTimer::singleShot(quitAfter, refusal, &QDialog::reject);
        refusal->exec();
        return 1;
    }

    TTilloraStartup startup;
    TfrmMain::FirstUpdateCheckAfterFirstFrame = true;
    startup.Start();
    // The run ends when the main window closes, whatever other windows are still open.
    QObject::connect(frmMain.data(), &QObject::destroyed, &app, &QCoreApplication::quit);
    TQuitAfterFirstPaint::InstallIfAsked(frmMain);
    TStartupProbe::InstallIfAsked(frmMain);
    frmMain->show();
    // TILLORA_QUIT_AFTER_MS lets scripts start the program and have it close itself.
    bool ok = false;
    const int quitAfter = qEnvironmentVariableIntValue("TILLORA_QUIT_AFTER_MS", &ok);
    if (ok && quitAfter > 0)
        QTimer::singleShot(quitAfter, frmMain, &QWidget::close);
    const int rc = app.exec();
    startup.Shutdown();
    TErrorReporter::Uninstall();
    return rc;
}
