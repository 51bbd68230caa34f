/*
 * Mails error reports one at a time through the data module's error-report request, from a queue
 * that lasts the process. Send filters an alert, logs its text, escapes it into JSON and queues
 * it; SendNext starts the front mail only when none is on the wire, and each answer clears
 * Sending, calls OnDone and starts the next.
 */
#include "core/ErrorMail.h"

#include "core/CurlTransport.h"
#include "core/Logging.h"
#include "core/Utils.h"
#include "core/uDmMain.h"

#include <QPointer>
#include <QSysInfo>

#include <deque>

namespace {

struct TPendingMail
{
    QByteArray Json;
    std::function<void(bool)> OnDone;
};

struct TMailQueue
{
    std::deque<TPendingMail> Pending;
    bool Sending = false;
    // Guarded: a request destroyed with its module reads as null, and SendNext then no longer
    // counts it as on the wire.
    QPointer<TZKRestRequest> Request;   // the request on the wire while Sending
};

TMailQueue& Queue()
{
    static TMailQueue queue;
    return queue;
}

// The request text of the mail itself, as failure lines of the request log quote it.
const QString kOwnRequestText = QStringLiteral("Request: SendMail");

void SendNext()
{
    TMailQueue& q = Queue();
    if (q.Sending && q.Request)
        return;
    q.Sending = false;   // a mail whose module went away never answers
    if (q.Pending.empty())
        return;
    TdmMain* dm = dmMain;
    // Without the data module there is no request to send with: the waiting mails are dropped and
    // their OnDone is not called.
    if (!dm) {
        q.Pending.clear();
        return;
    }
    TPendingMail mail = std::move(q.Pending.front());
    q.Pending.pop_front();
    TZKRestRequest* request = dm->RESTRequestErrorReport;
    q.Sending = true;
    q.Request = request;
    auto& params = request->Params();
    params.ParameterByName(QStringLiteral("subject")).Value = TErrorMail::Subject;
    params.ParameterByName(QStringLiteral("msgBody")).Value = QString::fromUtf8(mail.Json);
    const auto onDone = mail.OnDone;
    request->ExecuteAsync([onDone](const TRESTResponse& response, const QString& error) {
        // Mailed only with no transport error and a 2xx status; a 302 counts as failed.
        const bool ok = error.isEmpty() && response.StatusCode >= 200 && response.StatusCode < 300;
        if (!ok) {
            // Logged here once; this failure is never mailed in turn.
            const QString reason = !error.isEmpty() ? error : QStringLiteral("HTTP %1").arg(response.StatusCode);
            WriteToLog().Error(QStringLiteral("The error report could not be mailed: %1").arg(reason));
        }
        // Cleared before OnDone, so a Send from OnDone starts the next mail; the SendNext below
        // then finds it on the wire and returns.
        Queue().Sending = false;
        if (onDone)
            onDone(ok);
        SendNext();
    });
}

} // namespace

bool TErrorMail::Send(const TMailAlert& alert, std::function<void(bool mailed)> OnDone)
{
    if (alert.Body.contains(QLatin1String("EDateTimeException"), Qt::CaseInsensitive))
        return false;
    if (!dmMain || !dmMain->TableMember->Active())
        return false;
    if (alert.Body.contains(kOwnRequestText, Qt::CaseInsensitive))
        return false;

    const QString text = MailText(alert.Body);
    WriteToLog().Error(text);
    Queue().Pending.push_back({MailJson(text), std::move(OnDone)});
    SendNext();
    return true;
}

bool TErrorMail::TellCashier(const TMailAlert& alert)
{
    if (alert.Body.contains(QLatin1String("cannot request because request is busy."), Qt::CaseInsensitive))
        return false;
    // A request whose answer was lost on the way is no fault of the program: a restart mends nothing,
    // and the window says what to do next.
    return !alert.Body.contains(TCurlTransport::DroppedText()) && !alert.Body.contains(TCurlTransport::TimeoutText());
}

QString TErrorMail::OperatingSystemLine()
{
    // "10.15" gives 10.15; a missing or non-numeric part becomes 0.
    const QStringList version = QSysInfo::productVersion().split(u'.');
    const int major = version.value(0).toInt();
    const int minor = version.value(1).toInt();
    return QStringLiteral("OS: %1, build: %2.%3").arg(QSysInfo::prettyProductName()).arg(major).arg(minor);
}

QString TErrorMail::MailText(const QString& body)
{
    QString head = Utils::GetBuildInfoAsString() + QStringLiteral(", ") + GetTilloraGlobalVars() + QStringLiteral(", ")
                   + QStringLiteral("\n\n") + OperatingSystemLine() + QStringLiteral("</br></br>");
    // Only the head's line breaks become HTML breaks; the body keeps its own.
    head.replace(u'\n', QStringLiteral("</br>"));
    return RedactSecrets(head + body);
}

QByteArray TErrorMail::MailJson(const QString& mailText)
{
    QByteArray out = "{\"msgBody\":\"";
    for (const QChar ch : mailText) {
        const char16_t c = ch.unicode();
        if (c < 32 || c > 127)
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0')).toLatin1();
        else if (c == u'"')
            out += "\\\"";
        else if (c == u'\\')
            out += "\\\\";
        else
            out += char(c);
    }
    out += "\"}";
    return out;
}

int TErrorMail::PendingCount()
{
    // The mail on the wire counts only while its request object still exists.
    return int(Queue().Pending.size()) + (Queue().Sending && Queue().Request ? 1 : 0);
}
