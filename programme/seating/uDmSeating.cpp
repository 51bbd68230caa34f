/*
 * Builds the five REST tables behind the room map and fills their parameters for each call. The
 * constructor gives the seat table its fields, indexes it by row and then column, and opens it.
 * CreateSeatRequests then adds the lock, unlock, unreserve and block requests. The first three of
 * those pass their answers through two adapters each, one into the seat table and one into the
 * order lines table the caller gave. Each public call writes its header parameters by name and
 * then starts the asynchronous request with the caller's callback. So every name a call sets must
 * be one the constructor or CreateSeatRequests added to that table.
 */
#include "programme/seating/uDmSeating.h"

#include "core/ExchangeOutcome.h"
#include "core/MemTable.h"
#include "core/ZelkoraRest.h"
#include "core/uRestTables.h"

namespace {

// Sets one request parameter by name on the table's own parameter list. The name must be one of
// the headers added to that same table below.
void SetParam(TZKRestFDMemTable* table, const char* name, const QString& value)
{
    table->RestRequestParams().ParameterByName(QString::fromLatin1(name)).Value = value;
}

} // namespace

TdmSeating::TdmSeating(TRESTClient* client, MemTable* orderLines, QObject* parent) : QObject(parent)
{
    // The seat table gets "seats" as its last argument, while the seat-action requests below get
    // an empty one and reach their seats only through adapters.
    TableSeats = NewRestTable(this, client, QStringLiteral("TableSeats"), QStringLiteral("GetSeats"),
                              TRESTRequestMethod::rmGET, QStringLiteral("seats"));
    auto& params = TableSeats->RestRequestParams();
    params.AddHeader(QStringLiteral("showId"));
    params.AddHeader(QStringLiteral("rankId"));
    params.AddHeader(QStringLiteral("sectionId"));
    using K = TFieldKind;
    TableSeats->AddField(QStringLiteral("row"), K::Integer);
    TableSeats->AddField(QStringLiteral("column"), K::Integer);
    TableSeats->AddField(QStringLiteral("seatLabel"), K::String, 250);
    TableSeats->AddField(QStringLiteral("rowLabel"), K::String, 250);
    TableSeats->AddField(QStringLiteral("capacityGroupId"), K::Integer);
    TableSeats->AddField(QStringLiteral("orderId"), K::Integer);
    TableSeats->AddField(QStringLiteral("tilloraName"), K::String, 255);
    TableSeats->AddField(QStringLiteral("dateTimeLocked"), K::DateTime);
    TableSeats->AddField(QStringLiteral("rankId"), K::Integer);
    TableSeats->AddField(QStringLiteral("basResult"), K::Integer);
    TableSeats->AddField(QStringLiteral("Status"), K::String, 1);
    TableSeats->AddField(QStringLiteral("organisation"), K::String, 250);
    TableSeats->AddField(QStringLiteral("lastName"), K::String, 250);
    TableSeats->AddField(QStringLiteral("sectionName"), K::String, 250);
    TableSeats->AddField(QStringLiteral("accountName"), K::String, 250);
    TableSeats->AddField(QStringLiteral("paymentIds"), K::String, 50);
    TableSeats->AddField(QStringLiteral("Id"), K::UInt32);
    // Row then column: LoadSeatsInMemory in the room map lays seats out in record order and starts
    // a new line whenever a column is not higher than the one before, so this order is what makes
    // the lines come out right.
    TableSeats->SetIndexFieldNames(QStringLiteral("row;column"));
    // Opened here, so the adapters and the room map find an active table even before the first
    // load.
    TableSeats->Open();
    CreateSeatRequests(client, orderLines);
}

void TdmSeating::CreateSeatRequests(TRESTClient* client, MemTable* orderLines)
{
    // Every seat-action request is a GET on the shared client, owned by this object, with an empty
    // last argument.
    auto request = [this, client](const char* name, const char* resource) {
        return NewRestTable(this, client, QString::fromLatin1(name), QString::fromLatin1(resource),
                            TRESTRequestMethod::rmGET, QString());
    };
    // Each answer carries the show's seats and the order's lines.
    auto adapters = [this, orderLines](TZKRestFDMemTable* t, const char* seatsName, const char* detailsName) {
        // The answer's "seats" part goes into TableSeats and its "orderDetails" part into the
        // order lines table, so one seat action refreshes both the map and the order.
        NewAdapter(this, QString::fromLatin1(seatsName), t, TableSeats, QStringLiteral("seats"), true);
        NewAdapter(this, QString::fromLatin1(detailsName), t, orderLines, QStringLiteral("orderDetails"), true);
    };
    TableLockSeats = request("TableLockSeats", "LockSeats");
    auto& lock = TableLockSeats->RestRequestParams();
    lock.AddHeader(QStringLiteral("showId"));
    lock.AddHeader(QStringLiteral("orderId"));
    lock.AddHeader(QStringLiteral("rankId"));
    // The seat ids travel as the caller's comma list in the raw id-list format, not as an ordinary
    // header value.
    lock.AddRawHeader(QStringLiteral("seatsIdCsv"), TRestRawFormat::rfIdList);
    adapters(TableLockSeats, "daSeatsLock", "daDetailsLock");

    TableUnlockSeats = request("TableUnlockSeats", "UnlockSeats");
    auto& unlock = TableUnlockSeats->RestRequestParams();
    unlock.AddHeader(QStringLiteral("showId"));
    unlock.AddHeader(QStringLiteral("orderId"));
    unlock.AddHeader(QStringLiteral("rankId"));
    adapters(TableUnlockSeats, "daSeatsUnlock", "daDetailsUnlock");

    TableUnreserveSeats = request("TableUnreserveSeats", "UnReserve");
    auto& unreserve = TableUnreserveSeats->RestRequestParams();
    unreserve.AddHeader(QStringLiteral("showId"));
    unreserve.AddHeader(QStringLiteral("orderId"));
    // The unreserve adapters take different component names from the lock and unlock pairs; each
    // name appears only once.
    adapters(TableUnreserveSeats, "daSeats", "daOrderDetails");

    // A lock, unlock or release is carried out when the answer names the show's seats as they now stand;
    // any other answer is read by the one rule (refused, or not known: the map is fetched again).
    TExchangeWords seatWords;
    // An answer confirms only when "seats" is a strict array with at least one element: a missing
    // key, a non-array value or {"seats": []} does not confirm.
    seatWords.Confirms = [](const QJsonObject& answer) {
        const std::optional<QJsonArray> seats = StrictArray(answer, u"seats");
        return seats && !seats->isEmpty();
    };
    // The same words go to the three requests whose answers carry seats; the block request gets
    // none and is read without them.
    for (TZKRestFDMemTable* t : {TableLockSeats, TableUnlockSeats, TableUnreserveSeats})
        t->SetExchangeWords(seatWords);

    TableBlockSeats = request("TableBlockSeats", "BlockadeSeatmapSeats");
    auto& block = TableBlockSeats->RestRequestParams();
    block.AddHeader(QStringLiteral("showId"));
    block.AddHeader(QStringLiteral("rankId"));
    block.AddHeader(QStringLiteral("capacityGroupId"));
    block.AddHeader(QStringLiteral("seatingblockingMode"));
    // The blocking request sends its seat list under "seats", in the same raw id-list format as
    // the lock request's "seatsIdCsv".
    block.AddRawHeader(QStringLiteral("seats"), TRestRawFormat::rfIdList);
}

void TdmSeating::LoadSeats(int showId, int rankId, int sectionId, TDone done)
{
    // rankId and sectionId are sent as given, so -1 asks for every rank or section.
    SetParam(TableSeats, "showId", QString::number(showId));
    SetParam(TableSeats, "rankId", QString::number(rankId));
    SetParam(TableSeats, "sectionId", QString::number(sectionId));
    TableSeats->RestRequestExecuteAsync(std::move(done), true);
}

void TdmSeating::LockSeats(int showId, int rankId, const QString& orderId, const QString& seatIdsCsv, TDone done)
{
    SetParam(TableLockSeats, "showId", QString::number(showId));
    SetParam(TableLockSeats, "rankId", QString::number(rankId));
    // orderId arrives as text; the room map passes "0" when no order is open.
    SetParam(TableLockSeats, "orderId", orderId);
    SetParam(TableLockSeats, "seatsIdCsv", seatIdsCsv);
    TableLockSeats->RestRequestExecuteAsync(std::move(done), true);
}

void TdmSeating::UnlockSeats(int showId, int rankId, const QString& orderId, TDone done)
{
    SetParam(TableUnlockSeats, "showId", QString::number(showId));
    SetParam(TableUnlockSeats, "rankId", QString::number(rankId));
    SetParam(TableUnlockSeats, "orderId", orderId);
    TableUnlockSeats->RestRequestExecuteAsync(std::move(done), true);
}

void TdmSeating::UnreserveSeats(int showId, const QString& orderId, TDone done)
{
    SetParam(TableUnreserveSeats, "showId", QString::number(showId));
    SetParam(TableUnreserveSeats, "orderId", orderId);
    TableUnreserveSeats->RestRequestExecuteAsync(std::move(done), true);
}

void TdmSeating::BlockSeats(int showId, int rankId, int capacityGroupId, bool unblock, const QString& seatIdsCsv,
                            TDone done)
{
    SetParam(TableBlockSeats, "showId", QString::number(showId));
    SetParam(TableBlockSeats, "rankId", QString::number(rankId));
    SetParam(TableBlockSeats, "capacityGroupId", QString::number(capacityGroupId));
    // Blocking sends mode "0" and unblocking sends "1"; for example BlockSeats(..., true, "12,13",
    // ...) asks to unblock seats 12 and 13.
    SetParam(TableBlockSeats, "seatingblockingMode", unblock ? QStringLiteral("1") : QStringLiteral("0"));
    SetParam(TableBlockSeats, "seats", seatIdsCsv);
    TableBlockSeats->RestRequestExecuteAsync(std::move(done), true);
}
