#pragma once
// The rules of the open bills and of table booking that need no screen: the bills' order and filter,
// the seats a guest takes per table, the grid's tile positions, and the texts and the save record of
// a booking. The dialogs draw what these give.
#include "core/MemTable.h"
#include "core/uCommon.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

namespace HorecaTables {

// ---- open bills

// The index of the bookings table for a sort item: 0 "Standaard gesorteerd", 1 "Tafel naam",
// 2 "Datum / tijd", 3 "Bedrag", 4 "Tafel zone".
QString ChecksIndexFields(int sortIndex);

// Which bookings the bills list shows. Text is the filter as written down (for the log); Accepts is
// what is applied: the account matched in any case, the search a literal substring in any case.
struct TChecksFilter
{
    QString Text;
    std::function<bool(const TRecordView&)> Accepts;
    bool IsEmpty() const { return Text.isEmpty(); }
};
TChecksFilter ChecksFilter(bool allAccounts, const QString& accountName, const QString& search);

// The guest on a bill tile: first name, infix and last name, or "Niet op naam".
QString GuestName(const QString& firstName, const QString& infix, const QString& lastName);
// Seats on the detail tile: "-" below 1.
QString SeatCountText(int seats);

// ---- seats per chosen table

// The tables chosen for this booking, with the seats the guest takes on each, in the order chosen.
class TTableSeatCounts
{
public:
    TTableSeatCounts();
    // The seat rule: a known table takes `seats` unless that is more than its maximum (then nothing
    // changes); an unknown table is added. Returns the seats the table now shows.
    int AddOrUpdate(int tableId, int seats, int maxSeats, int transactionId);
    void Remove(int tableId);
    void Clear() { fTable.EmptyDataSet(); }
    std::optional<int> Seats(int tableId) const;
    bool Has(int tableId) const { return Seats(tableId).has_value(); }
    int Count() const { return fTable.RecordCount(); }
    QVector<TTableIds> TableIds() const;
    MemTable& Table() { return fTable; }

private:
    mutable MemTable fTable;   // TableSeatCounts: TableId, TransactionId, SeatCount, MaxSeatCount
};

// ---- the grid of tables

inline constexpr int MaxItemsInColumn = 5;
inline constexpr int TableTileHeight = 100;

// One column up to MaxItemsInColumn tables, else two.
int GridColumns(int tableCount);
// The place of every tile in a grid `width` wide, in order: full width in one column; in two, half
// width on the left and the rest on the right, a lone last tile at half width.
QVector<QRect> GridLayout(int tableCount, int width, int tileHeight = TableTileHeight);

// ---- booking texts and record

// "Er is 1 tafel nu geselecteerd: (T1). " / "Er zijn 2 tafels nu geselecteerd: (T1,T2). "; empty
// for none.
QString SelectedTablesStatus(const QStringList& tableNames);
// The question before saving a new booking; empty when there is nothing to ask.
QString BookingQuestion(int chosenTables, bool anyTableHasAnOrder);
// What a booking on an open order whose state cannot be read asks first, new booking or change: the
// order may be paid already.
QString OrderStateNotKnownQuestion();
// "Tafel(s) voor nieuwe bezoeker: Organisatie: ..., Naam: ..."
QString BookingCaption(bool visitorLoaded, const QString& organisation, const QString& infix, const QString& lastName);

struct TBookingEntry
{
    int TransactionId = -1;   // the loaded order, -1 without
    int VisitorId = 0;
    int EditedBookingId = 0;  // the booking being changed, 0 for a new one
    QString FirstName, Infix, LastName, Organisation, Memo;
};
TSaveHorecaTable BookingRecord(const TBookingEntry& entry, const TTableSeatCounts& seats);

// The booking a loaded order edits: the id of its booking on one of the chosen tables, else its booking
// on a table no longer chosen (the guest moves); 0 when the order has none.
int EditedBookingId(MemTable& bookings, int transactionId, const TTableSeatCounts& seats);

// ---- shared by the dialogs

// The data module's bookings table; none before the shop has made the module.
MemTable* Bookings();
// Writes one field of the workstation's settings and saves them.
void SaveSetting(const QString& name, const QVariant& value);

} // namespace HorecaTables
