#pragma once
// What door scanning shows for an answer of the barcode-scan service: per processing result a title,
// a group (and so the panel's colours), an optional sub-line and the groups of ticket details to
// list. Only results 0 to 26 pick a row; anything else is "(onvoorziene status)" on the system-error
// colours, so that an unknown code never admits anyone.
#include "core/BarcodeStatus.h"

#include <QDateTime>

#include <QList>
#include <QString>

enum class TBarcodeProcessingResultGroup : unsigned char { OkToEnter, OkButDoNotEnter, SolveAtDoor, SolveAtRegister, SystemError };

// The detail groups a result lists (combined as flags).
namespace TScanDetails {
enum : unsigned { None = 0, Ticket = 1, Period = 2, Place = 4, Seat = 8, Card = 16, Scan = 32 };
}

// Which reply value follows the sub-line's label.
enum class TScanSubValue : unsigned char { None, TicketTypeName, ScanTime, DoorsOpen, Location, BuyerName, CardTypeName };

struct TScanResultRow
{
    const char* Title;
    TBarcodeProcessingResultGroup Group;
    const char* SubLabel;     // nullptr: no sub-line
    TScanSubValue SubValue;
    unsigned Details;         // TScanDetails flags
};

struct TScanColours
{
    quint32 Background;       // ARGB
    quint32 Foreground;
};

struct TScanDetailRow
{
    QString Name;
    QString Value;
    bool operator==(const TScanDetailRow&) const = default;
};

// Everything the status panel shows for one answer.
struct TScanPresentation
{
    QString Title;
    QString SubLine;          // empty: hidden
    QString OutputForScanner;
    TBarcodeProcessingResultGroup Group = TBarcodeProcessingResultGroup::SystemError;
    TScanColours Colours;
    QList<TScanDetailRow> Rows;
    int OrderId = 0;          // the ticket's transaction; above 0 it can be opened
};

namespace ScanResults {

constexpr int kLastResult = 26;

// The row of a processing result; any value outside 0..26 gives the unforeseen row.
const TScanResultRow& Row(int processingResult);
TScanColours Colours(TBarcodeProcessingResultGroup group);

// The panel's content for an answer to the scan of `barcode`.
TScanPresentation Present(const TBarcodeStatus& status, const QString& barcode);
// The panel's content when the scan of `barcode` got no usable answer: "Probleem" on the
// system-error colours, the failure as sub-line and the code, and no order to open.
TScanPresentation Failure(const QString& text, const QString& barcode);

// Dates in detail rows ("ddd d mmm yyyy") and sub-lines ("ddd d mmm yyyy hh:nn"), in Dutch; empty
// for a date the answer did not give.
QString DetailDate(const QDateTime& value);
QString SubLineDate(const QDateTime& value);

// Museum cards cannot be scanned at the door: with the venue's InterSolve switch on, a code that
// starts with one of their prefixes and is at least 15 characters long is refused.
bool LooksLikeMuseumCard(const QString& trimmedCode);
inline const QString MuseumCardRefusal =
    QStringLiteral("Dit lijkt een museumkaart. Museumkaarten kun je niet scannen in dit scherm.");

// A code that can travel as one path segment: not "." or "..", no control characters.
bool IsSendable(const QString& trimmedCode);

// A scan whose answer was lost. The request went out (the connection was up, or an answer began that
// was not the service's own: a gateway's 5xx, a redirect, a 200 that cannot be read), so the service
// may have let the ticket in. A scan that never left, or that the service answered, is not lost.
bool ScanAnswerLost(int statusCode, const QByteArray& body, const QString& transportError, bool wentOut);

// "Kaartje al gescand" for a code whose earlier scan lost its answer: when the scan the service names
// is not older than that lost scan (a few minutes aside for the clocks of the desk and the service),
// the lost scan let the ticket in, and the visitor may pass. That holds only for the rescan at the
// door (`now` at most kLostScanRescanSecs after the lost scan) and only for an answer that names its
// scan time: a copy of the ticket scanned later, or an answer without a time, is "al gescand" as any.
constexpr int kAlreadyScanned = 2;
constexpr qint64 kLostScanRescanSecs = 5 * 60;
bool LetInByLostScan(const TBarcodeStatus& status, const QDateTime& lostScanSent, const QDateTime& now);
inline const QString LetInByLostScanText =
    QStringLiteral("Ingelaten door de vorige scan (antwoord niet ontvangen): bezoeker mag door.");
// The panel for such an answer: the service's answer and count, on the colours of "may pass", saying so.
TScanPresentation PresentLetInByLostScan(TScanPresentation p);

} // namespace ScanResults
