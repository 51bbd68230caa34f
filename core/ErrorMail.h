#pragma once
// The error report mail: a report (an unhandled error's text, or an error line of the request log)
// is written to the log with a block describing the session and posted to the back end's "SendMail"
// resource. Mails go one at a time and never hold up the window; a mail that fails is logged once
// and not reported again. The main window calls Send from its handlers and tells the cashier.
#include "core/Messages.h"

#include <QByteArray>
#include <QString>
#include <functional>

class TErrorMail
{
public:
    TErrorMail() = delete;

    static inline const QString Subject = QStringLiteral("ZK Client: Tillora 3 exceptie");

    // Logs and queues the mail for `alert`. False, with nothing logged or sent, when the text names
    // "EDateTimeException", when no member has logged in, or when it is the failure of a mail itself.
    // OnDone (optional) runs on the main thread once the back end answered (true) or the mail failed.
    static bool Send(const TMailAlert& alert, std::function<void(bool mailed)> OnDone = {});
    // Whether the cashier is told that a report went out: not for a "request is busy" refusal.
    static bool TellCashier(const TMailAlert& alert);

    // The mail text: build information, session block, operating system, then the report as it is;
    // secrets masked.
    static QString MailText(const QString& body);
    // "OS: <name>, build: <major>.<minor>".
    static QString OperatingSystemLine();
    // {"msgBody": text} with every character below 32 and above 127 written as \uXXXX.
    static QByteArray MailJson(const QString& mailText);

    static int PendingCount();   // queued or on the wire
};
