/*
 * Turns an answer of the barcode-scan service into what the door's status panel shows. Row looks
 * the processing result up in a table, Colours maps the row's group to ARGB background and
 * foreground, and Present builds the title, sub-line and detail rows that the row's flags select.
 * The same namespace holds the checks around a scan: which codes may be sent, which look like
 * museum cards, when an answer counts as lost, and when a later "al gescand" shows that the lost
 * scan let the visitor in. None of these functions keeps state between calls.
 */
#include "visitors/scanning/ScanResults.h"

#include "ui/MemTableModel.h"

#include <iterator>

namespace {

using G = TBarcodeProcessingResultGroup;
using V = TScanSubValue;
namespace D = TScanDetails;

// Flag sums: Ticket|Period|Place is 1|2|4 = 7, and adding Seat (8) gives 15.
constexpr unsigned kTicketPeriodPlace = D::Ticket | D::Period | D::Place;
constexpr unsigned kTicketPeriodPlaceSeat = kTicketPeriodPlace | D::Seat;

// Indexed by processing result.
const TScanResultRow kRows[] = {
    {"Kaartje heeft onbekende status", G::SystemError, nullptr, V::None, D::None},
    {"Kaartje is correct", G::OkToEnter, "Kaartsoort", V::TicketTypeName, D::Ticket | D::Seat},
    {"Kaartje al gescand", G::OkButDoNotEnter, "Scan tijd", V::ScanTime, D::Ticket | D::Place | D::Seat | D::Scan},
    {"Nog niet geldig", G::OkButDoNotEnter, "Kaartje voor ander tijdstip", V::DoorsOpen, kTicketPeriodPlace},
    {"Kaartje voor andere locatie", G::OkButDoNotEnter, "Locatie", V::Location, kTicketPeriodPlace},
    {"Vertrek geteld", G::OkToEnter, nullptr, V::None, D::None},
    {"Fout bij vertrek-telling", G::OkToEnter, nullptr, V::None, D::None},
    {"Extern kaartje goed", G::OkToEnter, nullptr, V::None, D::None},
    {"Fout bij extern kaartje", G::OkButDoNotEnter, nullptr, V::None, D::None},
    {"Geen kaartje gevonden", G::SolveAtRegister, nullptr, V::None, D::None},
    {"Kaartjesdatabase onbereikbaar", G::SystemError, nullptr, V::None, D::None},
    {"Geschorst persoon", G::SolveAtRegister, "Geschorst persoon", V::BuyerName, kTicketPeriodPlaceSeat},
    {"Kaartje is nog niet betaald", G::SolveAtRegister, nullptr, V::None, kTicketPeriodPlaceSeat},
    {"Pas ongeldig", G::SolveAtRegister, "Passoort", V::CardTypeName, kTicketPeriodPlaceSeat | D::Card},
    {"CrewCard nodig", G::SolveAtRegister, "Passoort", V::CardTypeName, kTicketPeriodPlaceSeat},
    {"Kaartje nodig", G::SolveAtRegister, nullptr, V::None, kTicketPeriodPlaceSeat},
    {"Oud kaartje", G::OkButDoNotEnter, "Kaartje voor ander tijdstip", V::DoorsOpen, kTicketPeriodPlace},
    {"Instelling aangepast", G::OkToEnter, nullptr, V::None, D::None},
    {"Fout bij aanpassen instelling", G::SystemError, nullptr, V::None, D::None},
    {"Kaartje uitgescand", G::OkToEnter, nullptr, V::None, D::Ticket},
    {"Niet ingescand", G::OkButDoNotEnter, nullptr, V::None, D::Ticket},
    {"Locatie aangepast", G::OkToEnter, "Locatie", V::Location, D::Place},
    // The answer carries no value for the scanner, so there is nothing to put behind a label.
    {"Scanner onbekend", G::OkButDoNotEnter, nullptr, V::None, D::None},
    {"Locatie onbekend", G::OkButDoNotEnter, nullptr, V::None, D::None},
    {"Aankoop kan niet gescand worden", G::SolveAtRegister, "Kaartsoort", V::CardTypeName, kTicketPeriodPlaceSeat},
    {"Alleen kaarten zijn mogelijk.", G::SolveAtRegister, nullptr, V::None, D::None},
    {"Alleen producten zijn mogelijk.", G::SolveAtRegister, nullptr, V::None, D::None},
};
// Ties the table to kLastResult. Results 0..26 need exactly 27 rows, so adding a result without a
// row, or a row without raising kLastResult, fails to compile.
static_assert(std::size(kRows) == ScanResults::kLastResult + 1);

// Uses the system-error group, so an out-of-range result never gets the colours of a pass.
const TScanResultRow kUnforeseen{"(onvoorziene status)", G::SystemError, nullptr, V::None, D::None};

// Picks the answer field that follows the sub-line's label; date fields use the longer sub-line
// format with the time. None yields empty text, and Present then leaves the sub-line hidden.
QString SubValue(TScanSubValue which, const TTicketInfoClass& t)
{
    switch (which) {
    case V::None: return {};
    case V::TicketTypeName: return t.TicketTypeName;
    case V::ScanTime: return ScanResults::SubLineDate(t.ScanTime);
    case V::DoorsOpen: return ScanResults::SubLineDate(t.Act.DoorsOpen);
    case V::Location: return t.Act.Location;
    case V::BuyerName: return t.BuyerName;
    case V::CardTypeName: return t.CardTypeName;
    }
    // Reached only for a value outside the enum's named cases.
    return {};
}

// Joins the door-open and door-close dates with " - ". An invalid date is skipped, so one valid
// date stands alone without a dash. With neither date valid the text is empty, and Present's `add`
// then drops the "Geldig op" row.
QString Period(const TActClass& act)
{
    QStringList parts;
    for (const QDateTime& d : {act.DoorsOpen, act.DoorsClosed})
        if (const QString text = ScanResults::DetailDate(d); !text.isEmpty())
            parts << text;
    return parts.join(QStringLiteral(" - "));
}

} // namespace

namespace ScanResults {

const TScanResultRow& Row(int processingResult)
{
    // Any value outside 0..26, such as -1 or 27, gives the unforeseen row instead of reading
    // outside the table.
    if (processingResult < 0 || processingResult > kLastResult)
        return kUnforeseen;
    return kRows[processingResult];
}

TScanColours Colours(TBarcodeProcessingResultGroup group)
{
    constexpr quint32 white = 0xFFFFFFFF, black = 0xFF000000;
    switch (group) {
    case G::OkToEnter: return {0xFF008000, white};
    case G::OkButDoNotEnter: return {0xFFFFA500, black};
    case G::SolveAtDoor: return {0xFFF4A460, black};
    case G::SolveAtRegister: return {0xFFFF0000, white};
    case G::SystemError: return {0xFFADD8E6, black};
    }
    // An out-of-enum group falls back to the system-error colours.
    return {0xFFADD8E6, black};
}

QString DetailDate(const QDateTime& value)
{
    // Converts to local time before formatting. An invalid date gives empty text, which the detail
    // rows then skip.
    return value.isValid() ? TGridFormat::FormatDateTime(QStringLiteral("ddd d mmm yyyy"), value.toLocalTime()) : QString();
}

QString SubLineDate(const QDateTime& value)
{
    return value.isValid() ? TGridFormat::FormatDateTime(QStringLiteral("ddd d mmm yyyy hh:nn"), value.toLocalTime())
                           : QString();
}

TScanPresentation Present(const TBarcodeStatus& status, const QString& barcode)
{
    const TScanResultRow& row = Row(status.ProcessingResult);
    const TTicketInfoClass& t = status.TicketInfo;
    TScanPresentation p;
    p.Title = QString::fromUtf8(row.Title);
    p.Group = row.Group;
    p.Colours = Colours(row.Group);
    p.OutputForScanner = status.OutputForScanner.trimmed();
    p.OrderId = t.TransactieId;
    // A sub-line needs both a label and a non-empty value. For example, "Kaartje al gescand"
    // without a scan time shows no sub-line.
    if (row.SubLabel) {
        if (const QString value = SubValue(row.SubValue, t); !value.isEmpty())
            p.SubLine = QString::fromUtf8(row.SubLabel) + QStringLiteral(": ") + value;
    }

    // Trims each value and drops it when empty, so the panel never shows a name with a blank
    // value.
    const auto add = [&p](const char* name, const QString& value) {
        if (const QString v = value.trimmed(); !v.isEmpty())
            p.Rows.append({QString::fromUtf8(name), v});
    };
    // The rows always come out in this fixed order, whatever the combination of flags.
    add("Barcode", barcode);
    if (row.Details & D::Card) {
        add("Geldig vanaf", DetailDate(t.Card.ValidFrom));
        add("Geldig tot", DetailDate(t.Card.ValidTo));
    }
    if (row.Details & D::Scan)
        add("Scan tijd", DetailDate(t.ScanTime));
    if (row.Details & D::Ticket) {
        add("Titel", t.Act.Name);
        add("Koper", t.BuyerName);
        add("Passoort", t.CardTypeName);
        add("Kaartsoort", t.TicketTypeName);
    }
    if (row.Details & D::Period)
        add("Geldig op", Period(t.Act));
    if (row.Details & D::Place)
        add("Locatie", t.Act.Location);
    if (row.Details & D::Seat) {
        add("Vak", t.Seating.Section);
        add("Rang", t.Seating.Category);
        add("Rij", t.Seating.Row);
        add("Stoel", t.Seating.Seat);
    }
    // Strips the service's prefix; `add` then trims the leftover spaces and skips an empty
    // summary.
    QString summary = status.ScanShowSummary;
    summary.remove(QStringLiteral("Scan status show:"));
    add("Scan status", summary);
    return p;
}

TScanPresentation Failure(const QString& text, const QString& barcode)
{
    TScanPresentation p;
    p.Title = QStringLiteral("Probleem");
    p.SubLine = text;
    p.Group = TBarcodeProcessingResultGroup::SystemError;
    p.Colours = Colours(p.Group);
    if (const QString code = barcode.trimmed(); !code.isEmpty())
        p.Rows.append({QStringLiteral("Barcode"), code});
    return p;
}

bool LooksLikeMuseumCard(const QString& trimmedCode)
{
    // Both tests must hold: a code with one of the prefixes but shorter than 15 characters passes.
    return trimmedCode.size() >= 15
           && (trimmedCode.startsWith(QLatin1String("6064362010")) || trimmedCode.startsWith(QLatin1String("70000011")));
}

bool ScanAnswerLost(int statusCode, const QByteArray& body, const QString& transportError, bool wentOut)
{
    // A transport error counts as lost only if the request went out or some status arrived. A
    // refused connection with status 0 and wentOut false was never sent, so it is not lost.
    if (!transportError.isEmpty())
        return wentOut || statusCode != 0;
    // A 5xx from a gateway, or a 3xx (redirects are not followed), is not the service's own
    // answer. A 4xx is treated as the service answering.
    if (statusCode >= 500 || (statusCode >= 300 && statusCode < 400))
        return true;
    // A 200 whose body cannot be parsed is lost; a 200 that parses is a real answer.
    return statusCode == 200 && !TBarcodeStatus::Parse(body).has_value();
}

bool LetInByLostScan(const TBarcodeStatus& status, const QDateTime& lostScanSent, const QDateTime& now)
{
    // The clocks of the desk and of the service may differ this much.
    constexpr qint64 kClockSlackSecs = 5 * 60;
    if (status.ProcessingResult != kAlreadyScanned || !lostScanSent.isValid() || !now.isValid())
        return false;
    // A clock that went back (`now` earlier than the lost scan) or a rescan more than 300 s later
    // settles nothing.
    if (now < lostScanSent || lostScanSent.secsTo(now) > kLostScanRescanSecs)
        return false;
    const QDateTime scanned = status.TicketInfo.ScanTime;
    // Scanned well before the lost scan went out: another scan let it in, not that one.
    return scanned.isValid() && scanned >= lostScanSent.addSecs(-kClockSlackSecs);
}

TScanPresentation PresentLetInByLostScan(TScanPresentation p)
{
    // Keeps the service's title, output and detail rows; only the group, colours and sub-line
    // change.
    p.Group = TBarcodeProcessingResultGroup::OkToEnter;
    p.Colours = Colours(p.Group);
    p.SubLine = LetInByLostScanText;
    return p;
}

bool IsSendable(const QString& trimmedCode)
{
    // "." and ".." are refused because, as a path segment, they would change the path instead of
    // naming a code. Any control or format character is refused too.
    if (trimmedCode.isEmpty() || trimmedCode == u"." || trimmedCode == u"..")
        return false;
    for (const QChar c : trimmedCode)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    return true;
}

} // namespace ScanResults
