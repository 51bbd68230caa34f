/*
 * Turns a terminal print result into a notification: an Information notice with a fixed Dutch text
 * when ResultOk is set, otherwise an error pop-up. The receipt and ticket pop-ups add the
 * terminal's message through Failure, while the test print appends the raw msg after a blank line.
 */
#include "orders/terminal/TerminalPrintNotices.h"

#include "core/Helpers.h"

namespace TerminalPrintNotices {

QString TestPrintLine()
{
    // A raw JSON object as a single element; PrintDocumentRequest wraps it in brackets and checks
    // that it is an object.
    return QStringLiteral(
        R"({"CharacterStyle":"Bold","Alignment":"Centred","EndOfLineFlag":true,"Text":"Test print. Working"})");
}

namespace {

// A failure with what the terminal said, when it said anything.
QString Failure(const QString& text, const TAdyenResult& result)
{
    // A blank or whitespace-only msg adds nothing; otherwise the trimmed msg follows after an
    // empty line.
    return result.msg.trimmed().isEmpty() ? text : text + QStringLiteral("\n\n") + result.msg.trimmed();
}

} // namespace

void ReceiptPrinted(const TAdyenResult& result)
{
    if (result.ResultOk)
        Helpers::PushStandardNotification(QStringLiteral("Klaar met printen van bon."), TNotificationType::Information);
    else
        Helpers::PushStandardNotification(Failure(QStringLiteral("Er was een probleem met het printen van de bon."), result),
                                          TNotificationType::ErrorPopup);
}

void TicketsPrinted(const TAdyenResult& result)
{
    if (result.ResultOk)
        Helpers::PushStandardNotification(QStringLiteral("Klaar met printen van tickets."), TNotificationType::Information);
    else
        Helpers::PushStandardNotification(Failure(QStringLiteral("Er was een probleem met het printen van de tickets."), result),
                                          TNotificationType::ErrorPopup);
}

void TestPrinted(const TAdyenResult& result)
{
    if (result.ResultOk)
        Helpers::PushStandardNotification(QStringLiteral("Klaar met printen van test bon."), TNotificationType::Information);
    else
        Helpers::PushStandardNotification(
            QStringLiteral("Er was een probleem met het versturen van de bon.") + QStringLiteral(" ") + QStringLiteral("\n\n")
                + result.msg,
            TNotificationType::ErrorPopup);
}

} // namespace TerminalPrintNotices
