// The main window's handlers with logic of their own: every request's result shown centrally, the
// request log written and its error lines mailed, error reports, the login that starts the session and
// the printer set-up that has been shown.
#include "shell/uFormMain.h"

#include "core/ErrorMail.h"
#include "core/Helpers.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "core/uTranslatorHelp.h"

#include <QFrame>
#include <QPointer>

void TfrmMain::HandleServerResult(const TServerResult& result)
{
    // A refused login is told in the login form's own strip; a second box saying the same is noise.
    if (result.StatusCode == 401 && dmMain && !dmMain->UserIsLoggedOn && !LoginMask->isHidden())
        return;
    QString text = result.Message;
    if (result.StatusCode == 401)
        text = QStringLiteral("De login gegevens zijn niet correct.");
    if (result.StatusCode == -1)
        text = QStringLiteral("Een algemene verbindingsprobleem heeft zich voorgedaan. Response code: ")
               + QString::number(result.StatusCode);
    // An empty text shows nothing, unless the type is an error: then the standard error text shows.
    Helpers::PushStandardNotification(text, result.NotificationType());
    if (!result.ConfirmationMessage.isEmpty())
        Helpers::PushStandardNotification(result.ConfirmationMessage, TNotificationType::InformationPopUp);
}

void TfrmMain::HandleRestLog(const TRestLog& log)
{
    // A money exchange whose outcome is unknown, an answer that could not be read, or no answer at all
    // (no connection, a redirect) is told to the cashier by its own road, with what comes next; it is no
    // program fault, so no error report and no advice to start again.
    if (log.OutcomeUnknown || log.Unreadable || log.NoAnswer) {
        WriteLog(log.LogLine, TLogType::Warning);
        return;
    }
    if (!log.IsError) {
        WriteLog(log.LogLine, TLogType::Info);
        return;
    }
    WriteLog(log.LogLine, TLogType::Error);
    DoSendMailMessage(TMailAlert{log.LogLine});
}

bool TfrmMain::DoSendMailMessage(const TMailAlert& alert)
{
    // The mail goes out in the background; the cashier hears of it once the back end took it.
    const bool tell = TErrorMail::TellCashier(alert);
    QPointer<TfrmMain> self(this);
    const bool queued = TErrorMail::Send(alert, [self, tell](bool mailed) {
        if (!self || !mailed || !tell)
            return;
        self->ShowTextMessage(TLangHelper::DoGetText(TLangRes::ExceptionreportingUserMessage), QString(), false, false,
                              true, nullptr, nullptr, QString());
    });
    return queued;
}

void TfrmMain::HandleMailAlert(const TMailAlert& alert)
{
    // A report that cannot be mailed yet (nobody logged in) still leaves its trace in the log; a
    // date-time conversion report is dropped on purpose.
    if (!DoSendMailMessage(alert) && !alert.Body.contains(QLatin1String("EDateTimeException"), Qt::CaseInsensitive)
        && !(dmMain && dmMain->TableMember->Active()))
        WriteLog(alert.Body, TLogType::Error);
}

void TfrmMain::HandleLoginSuccess()
{
    DoStartTillora();
    if (dmHelper && dmHelper->TableSettings.Active() && !dmHelper->TableSettings.IsEmpty()
        && dmHelper->TableSettings.FieldByName(QStringLiteral("UseLAN")).AsBoolean())
        ShowTextMessage(QStringLiteral("Let op: U gebruikt nu een lokale server connectie. Functies waarvoor "
                                       "internetverkeer nodig is (Zelkopay, externe betaalmiddelen) kunnen nu niet "
                                       "gebruikt worden. Switch direct terug naar internet als de verbinding is "
                                       "hersteld."),
                        QStringLiteral("Opgelet"), false, false, true, nullptr, nullptr, QString());
}

void TfrmMain::MarkPrintWizardShown()
{
    if (dmHelper) {
        MemTable& settings = dmHelper->TableSettings;
        settings.Edit();
        settings.FieldByName(QStringLiteral("HasShownPrintWizard")).SetAsBoolean(true);
        dmHelper->SaveSettings();
    }
}

void TfrmMain::HandleUpdatePrintSetting()
{
    MarkPrintWizardShown();
    SetPrinterCheckboxSecurity();
}
