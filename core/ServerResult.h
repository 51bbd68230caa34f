#pragma once
// The outcome of a back-end request as the cashier's code sees it, and the request log record.
#include <QMetaType>
#include <QString>
#include <cstdint>

// Ordinals are the "notification" numbers the back end sends.
enum class TNotificationType : std::uint8_t {
    Critical = 0,
    Severe = 1,
    Error = 2,
    Warning = 3,
    Information = 4,
    ErrorPopup = 5,
    InformationPopUp = 6,
    Confirmation = 7,
};

// True for the types that mean the request failed.
bool IsErrorNotificationType(TNotificationType type);

class TServerResult
{
public:
    QString ConfirmationMessage;
    QString Message;
    int StatusCode = 0;  // HTTP status, or -1 for a cancelled request or an unreadable reply

    TNotificationType NotificationType() const { return fNotificationType; }
    // Keeps the number in step with the type.
    void SetNotificationType(TNotificationType type);
    int Notification() const { return fNotification; }
    // Stores the number only, as a reply read from JSON does; SetEnums brings the type in line.
    void SetNotification(int notification) { fNotification = notification; }
    // The type becomes the one the low byte of the number names.
    void SetEnums();

    // A request the program did not send, or refused, with the cashier's text why.
    static TServerResult Refused(const QString& message)
    {
        TServerResult r;
        r.SetNotificationType(TNotificationType::Error);
        r.Message = message;
        return r;
    }

    bool HasError() const { return IsErrorNotificationType(fNotificationType); }
    bool HasMessage() const { return !Message.isEmpty() || !ConfirmationMessage.isEmpty(); }

private:
    TNotificationType fNotificationType = TNotificationType::Critical;
    int fNotification = 0;
};

// One line of the request log; error lines are also mailed as an error report.
struct TRestLog
{
    QString LogLine;
    bool IsError = false;
    // An exchange that moves money went out and no answer settled it (dropped, timed out, a redirect):
    // no program fault, as its road looks the outcome up before it goes again. Such a line is written
    // as a warning and not mailed (IsError is false for it).
    bool OutcomeUnknown = false;
    // An answer the back end sent that could not be read (wholly): the request's road says so; no
    // program fault. Written as a warning and not mailed (IsError is false for it).
    bool Unreadable = false;
    // The exchange got no answer to read (no connection, refused, timed out, dropped, a redirect not
    // followed): the result tells the cashier so; no program fault. Written as a warning, not mailed.
    bool NoAnswer = false;
};

Q_DECLARE_METATYPE(TNotificationType)
