/*
 * Turns the barcode-scan service's JSON answer into a TBarcodeStatus, with nested ticket, act,
 * card and seating records. Parse rejects an empty or unparsable body, or one that is not an
 * object, with a message. It then hands the object to FromJson, which fills every field through
 * the Json* helpers. Each nested FromJson gets the sub-object under its key. Only the processing
 * result gets its own validation, in ProcessingResultOf, so that just whole numbers pass through.
 */
#include "core/BarcodeStatus.h"

#include <cmath>
#include <limits>

#include "core/JsonWriter.h"

#include <QJsonDocument>
#include <QJsonParseError>

TActClass TActClass::FromJson(const QJsonObject& json)
{
    TActClass a;
    a.DateEvent = JsonDateTime(json, u"dateEvent");
    a.DoorsClosed = JsonDateTime(json, u"doorsClosed");
    a.DoorsOpen = JsonDateTime(json, u"doorsOpen");
    a.IsFree = JsonBool(json, u"isFree");
    a.Location = JsonString(json, u"location");
    a.Name = JsonString(json, u"name");
    a.ShowId = JsonString(json, u"showId");
    a.TimeEvent = JsonDateTime(json, u"timeEvent");
    return a;
}

TCardClass TCardClass::FromJson(const QJsonObject& json)
{
    TCardClass c;
    c.IsValidIndefinitely = JsonBool(json, u"isValidIndefinitely");
    c.ValidFrom = JsonDateTime(json, u"validFrom");
    c.ValidTo = JsonDateTime(json, u"validTo");
    return c;
}

TSeatingClass TSeatingClass::FromJson(const QJsonObject& json)
{
    TSeatingClass s;
    s.Category = JsonString(json, u"category");
    s.Row = JsonString(json, u"row");
    s.Seat = JsonString(json, u"seat");
    s.SeatingPlanId = JsonString(json, u"seatingPlanId");
    s.Section = JsonString(json, u"section");
    return s;
}

TTicketInfoClass TTicketInfoClass::FromJson(const QJsonObject& json)
{
    TTicketInfoClass t;
    // The nested records parse from whatever JsonObject returns for their key; each reads its own
    // fields the same way.
    t.Act = TActClass::FromJson(JsonObject(json, u"act"));
    t.Blacklist = JsonBool(json, u"blacklist");
    t.BuyerName = JsonString(json, u"buyerName");
    t.Card = TCardClass::FromJson(JsonObject(json, u"card"));
    t.CardTypeName = JsonString(json, u"cardTypeName");
    t.IsCrewcardBarcodeScanned = JsonBool(json, u"isCrewcardBarcodeScanned");
    t.IsCrewcardScanAllowedForDeal = JsonBool(json, u"isCrewcardScanAllowedForDeal");
    t.IsCrewcardUsedForDeal = JsonBool(json, u"isCrewcardUsedForDeal");
    t.IsPaidFor = JsonBool(json, u"isPaidFor");
    t.IsScannerDeviceConfirmed = JsonBool(json, u"isScannerDeviceConfirmed");
    t.IsScannerLocationUsed = JsonBool(json, u"isScannerLocationUsed");
    t.IsTicketScanAllowedForDeal = JsonBool(json, u"isTicketScanAllowedForDeal");
    t.KassaDealId = JsonString(json, u"kassaDealId");
    t.ScanStatusCheckedIn = JsonBool(json, u"scanStatusCheckedIn");
    t.ScanTime = JsonDateTime(json, u"scanTime");
    t.Seating = TSeatingClass::FromJson(JsonObject(json, u"seating"));
    t.TicketID = JsonInt(json, u"ticketID");
    t.TransactieId = JsonInt(json, u"transactieId");
    t.TicketTypeName = JsonString(json, u"ticketTypeName");
    return t;
}

namespace {

// The outcome decides whether the door admits: only a whole number (or its digits as text) is taken.
// A flag, a fraction or other text must never read as an admitting code, so it becomes a code outside
// the table, which the door shows as unforeseen.
int ProcessingResultOf(const QJsonObject& json)
{
    const QJsonValue v = JsonMember(json, u"processingResult");
    // A missing or null result gives 0, not the out-of-table code.
    if (v.isUndefined() || v.isNull())
        return 0;
    if (v.isDouble()) {
        // 2.0 gives 2; 2.5 and 1e12 (beyond int) give -1. A JSON bool is neither double nor
        // string, so it reaches the final -1.
        const double d = v.toDouble();
        if (d >= double(std::numeric_limits<int>::min()) && d <= double(std::numeric_limits<int>::max())
            && d == std::trunc(d))
            return int(d);
        return -1;
    }
    if (v.isString()) {
        bool ok = false;
        // " 3 " gives 3 after trimming; "3a" and "" fail toInt and give -1.
        const int n = v.toString().trimmed().toInt(&ok);
        return ok ? n : -1;
    }
    return -1;
}

} // namespace

TBarcodeStatus TBarcodeStatus::FromJson(const QJsonObject& json)
{
    TBarcodeStatus b;
    b.OutputForScanner = JsonString(json, u"outputForScanner");
    b.ProcessingResult = ProcessingResultOf(json);
    b.ScanShowSummary = JsonString(json, u"scanShowSummary");
    b.TicketInfo = TTicketInfoClass::FromJson(JsonObject(json, u"ticketInfo"));
    return b;
}

// error may be null. On failure it gets a user-facing Dutch message; on success it is cleared, so
// a reused string holds no stale text.
std::optional<TBarcodeStatus> TBarcodeStatus::Parse(const QByteArray& body, QString* error)
{
    auto fail = [error](const QString& text) -> std::optional<TBarcodeStatus> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    // A body of only whitespace counts as empty.
    if (body.trimmed().isEmpty())
        return fail(QStringLiteral("De scanservice gaf een leeg antwoord."));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // Valid JSON whose top level is an array or scalar is refused as unreadable too.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return fail(QStringLiteral("Het antwoord van de scanservice is onleesbaar."));
    if (error)
        error->clear();
    return FromJson(doc.object());
}
