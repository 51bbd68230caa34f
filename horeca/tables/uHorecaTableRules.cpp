/*
 * Holds the rules the table dialogs share: sorting and filtering the open-bill list, the texts for
 * guest names and seats, the seats chosen per table, the tile grid's geometry, the dialog's
 * questions and captions, and building the save record. TTableSeatCounts keeps one in-memory row
 * per chosen table. BookingRecord and EditedBookingId both read it, so the choice must be complete
 * before a booking is built. SaveSetting writes one setting through the helper data module.
 */
#include "horeca/tables/uHorecaTableRules.h"

#include "core/Helpers.h"
#include "core/uDmHelper.h"
#include "horeca/uDmHorecaRetail.h"

namespace HorecaTables {

namespace {

QString Quoted(const QString& text)
{
    QString q = text;
    // Each single quote is doubled and the whole text is wrapped in quotes, so a'b becomes 'a''b'
    // inside the filter text.
    q.replace(u'\'', QStringLiteral("''"));
    return u'\'' + q + u'\'';
}

// Both the filter text and the Accepts test iterate this one array, so they always search the same
// fields.
const char* const kSearchFields[] = {"EmailAddress", "Organisation", "LastName", "FirstName", "AreaName", "TableName"};

} // namespace

QString ChecksIndexFields(int sortIndex)
{
    // A sortIndex of 0, or anything outside 1 to 4, falls back to SortOrder.
    switch (sortIndex) {
    case 1: return QStringLiteral("TableName:AN");
    case 2: return QStringLiteral("OrderTimeDateStamp:A");
    case 3: return QStringLiteral("TotalAmount:A");
    case 4: return QStringLiteral("AreaName:A");
    default: return QStringLiteral("SortOrder");
    }
}

TChecksFilter ChecksFilter(bool allAccounts, const QString& accountName, const QString& search)
{
    TChecksFilter f;
    // The account is trimmed once and used by both the filter text and Accepts.
    const QString account = accountName.trimmed();
    // With allAccounts set there is no account term, and the text stays empty until a search adds
    // one.
    if (!allAccounts)
        f.Text = QStringLiteral("(AccountName=") + Quoted(account) + u')';
    if (!search.isEmpty()) {
        if (!f.Text.isEmpty())
            f.Text += QStringLiteral(" and ");
        // The search itself is not trimmed. For example, "zaal" becomes '%zaal%', and each field
        // gets a term such as (LastName like '%zaal%'), all joined with or.
        const QString pattern = Quoted(u'%' + search + u'%');
        QStringList terms;
        for (const char* field : kSearchFields)
            terms << QStringLiteral("(%1 like %2)").arg(QString::fromLatin1(field), pattern);
        f.Text += u'(' + terms.join(QStringLiteral(" or ")) + u')';
    }
    // Accepts repeats the same test in memory. The account compares case-insensitively and the
    // search is a case-insensitive substring match. Everything is captured by value, so the test
    // outlives the arguments.
    f.Accepts = [allAccounts, account, search](const TRecordView& row) {
        if (!allAccounts && row.AsString(QStringLiteral("AccountName")).compare(account, Qt::CaseInsensitive) != 0)
            return false;
        if (search.isEmpty())
            return true;
        for (const char* field : kSearchFields)
            if (row.AsString(QString::fromLatin1(field)).contains(search, Qt::CaseInsensitive))
                return true;
        return false;
    };
    return f;
}

QString GuestName(const QString& firstName, const QString& infix, const QString& lastName)
{
    // Empty parts collapse without double spaces. For example, "", " van ", "Dijk" gives "van
    // Dijk"; all three empty give "Niet op naam".
    const QString rest = (infix.trimmed() + u' ' + lastName).trimmed();
    const QString name = (firstName + u' ' + rest).trimmed();
    return name.isEmpty() ? QStringLiteral("Niet op naam") : name;
}

QString SeatCountText(int seats)
{
    // Zero or negative seats show as "-".
    return seats < 1 ? QStringLiteral("-") : QString::number(seats);
}

// ---------------------------------------------------------------- seats

TTableSeatCounts::TTableSeatCounts()
{
    fTable.setObjectName(QStringLiteral("TableSeatCounts"));
    for (const char* name : {"TableId", "TransactionId", "SeatCount", "MaxSeatCount"})
        fTable.AddField(QString::fromLatin1(name), TFieldKind::Integer);
    // The table opens in the constructor, so AddOrUpdate can append at once.
    fTable.Open();
}

int TTableSeatCounts::AddOrUpdate(int tableId, int seats, int maxSeats, int transactionId)
{
    // For a table already chosen, the new count is stored only within that row's maximum;
    // otherwise the row is kept and its maximum is returned (max 4, asked 6: returns 4). The
    // maxSeats and transactionId arguments are ignored for an existing row.
    if (fTable.Locate(QStringLiteral("TableId"), tableId)) {
        const int max = fTable.Current().AsInteger(QStringLiteral("MaxSeatCount"));
        if (max < seats)
            return max;
        fTable.Edit();
        fTable.FieldByName(QStringLiteral("SeatCount")).SetAsInteger(seats);
        fTable.Post();
        return seats;
    }
    // A new row is stored and returned as asked, without checking seats against maxSeats.
    fTable.AppendRecord({{QStringLiteral("TableId"), tableId}, {QStringLiteral("TransactionId"), transactionId},
                         {QStringLiteral("SeatCount"), seats}, {QStringLiteral("MaxSeatCount"), maxSeats}});
    return seats;
}

void TTableSeatCounts::Remove(int tableId)
{
    // Removing a table that is not chosen does nothing.
    if (fTable.Locate(QStringLiteral("TableId"), tableId))
        fTable.Delete();
}

std::optional<int> TTableSeatCounts::Seats(int tableId) const
{
    // A linear scan: the first row with the table id gives its seats, and a table that is not
    // chosen gives nullopt.
    for (int r = 0; r < fTable.RecordCount(); ++r) {
        const TRecordView row = fTable.Record(r);
        if (row.AsInteger(QStringLiteral("TableId")) == tableId)
            return row.AsInteger(QStringLiteral("SeatCount"));
    }
    return std::nullopt;
}

QVector<TTableIds> TTableSeatCounts::TableIds() const
{
    QVector<TTableIds> ids;
    for (int r = 0; r < fTable.RecordCount(); ++r) {
        const TRecordView row = fTable.Record(r);
        // One (table, seats) pair per row, in the table's record order.
        ids.append({row.AsInteger(QStringLiteral("TableId")), row.AsInteger(QStringLiteral("SeatCount"))});
    }
    return ids;
}

// ---------------------------------------------------------------- grid

int GridColumns(int tableCount)
{
    // Up to MaxItemsInColumn tables use one column; more use two.
    return tableCount <= MaxItemsInColumn ? 1 : 2;
}

QVector<QRect> GridLayout(int tableCount, int width, int tileHeight)
{
    QVector<QRect> out;
    const bool two = GridColumns(tableCount) == 2;
    // With two columns, width 301 and tile height 80: tile 0 is (0,0,150,80), tile 1 is
    // (150,0,151,80), and tile 2 is (0,80,150,80). The right tile takes the odd pixel, and the row
    // moves down only after it.
    const int half = width / 2;
    int top = 0;
    for (int i = 0; i < tableCount; ++i) {
        if (!two) {
            out.append(QRect(0, top, width, tileHeight));
            top += tileHeight;
        } else if (i % 2 == 0) {
            out.append(QRect(0, top, half, tileHeight));
        } else {
            out.append(QRect(half, top, width - half, tileHeight));
            top += tileHeight;
        }
    }
    return out;
}

// ---------------------------------------------------------------- texts and record

QString SelectedTablesStatus(const QStringList& tableNames)
{
    if (tableNames.isEmpty())
        return QString();
    // Names join with a comma and no space, and the text ends in a space: ["T1","T2"] gives "Er
    // zijn 2 tafels nu geselecteerd: (T1,T2). ".
    const QString names = tableNames.join(u',');
    if (tableNames.size() == 1)
        return QStringLiteral("Er is %1 tafel nu geselecteerd: (%2). ").arg(1).arg(names);
    return QStringLiteral("Er zijn %1 tafels nu geselecteerd: (%2). ").arg(tableNames.size()).arg(names);
}

QString BookingQuestion(int chosenTables, bool anyTableHasAnOrder)
{
    // The question stays empty when only one table is chosen and no chosen table has an order.
    QString q;
    if (chosenTables > 1)
        q = QStringLiteral("U heeft meerdere tafels geselecteerd voor deze gast. Is dit de bedoeling?");
    if (anyTableHasAnOrder) {
        if (!q.isEmpty())
            q += QStringLiteral("\n\n en \n\n");
        q += QStringLiteral("Er bestaat op een of meerdere gekozen tafel(s) lopende transactie(s). "
                            "Wilt u een extra rekening openen aan deze tafel(s).");
    }
    return q;
}

QString OrderStateNotKnownQuestion()
{
    return QStringLiteral("De stand van de geopende transactie is niet bekend: ze kan al zijn afgerond. Controleer in "
                          "Zelkora of ze al is betaald. Wilt u de tafel toch op deze transactie vastleggen?");
}

QString BookingCaption(bool visitorLoaded, const QString& organisation, const QString& infix, const QString& lastName)
{
    QStringList parts;
    if (!organisation.trimmed().isEmpty())
        parts << QStringLiteral("Organisatie: ") + organisation.trimmed();
    // Only non-empty parts are listed, and the infix shows only together with a last name.
    if (!lastName.trimmed().isEmpty())
        parts << QStringLiteral("Naam: ") + (infix.trimmed() + u' ' + lastName.trimmed()).trimmed();
    return QStringLiteral("Tafel(s) voor ")
           + (visitorLoaded ? QStringLiteral("bestaande bezoeker: ") : QStringLiteral("nieuwe bezoeker: "))
           + Helpers::ConcatMultipleLinesToOne(parts);
}

TSaveHorecaTable BookingRecord(const TBookingEntry& entry, const TTableSeatCounts& seats)
{
    TSaveHorecaTable r;
    // Negative transaction ids, such as -1, become 0 in the record.
    r.TransactionId = entry.TransactionId < 0 ? 0 : entry.TransactionId;
    r.Id = entry.EditedBookingId;
    r.VisitorId = entry.VisitorId;
    r.Memo = entry.Memo;
    r.LastName = entry.LastName;
    r.Infix = entry.Infix;
    r.FirstName = entry.FirstName;
    r.Organisation = entry.Organisation;
    // The record's SeatCount is always 1; the seats per table travel in the TableIds pairs.
    r.SeatCount = 1;
    r.TableIds = seats.TableIds();
    return r;
}

int EditedBookingId(MemTable& bookings, int transactionId, const TTableSeatCounts& seats)
{
    // With no order, or with the bookings table closed, there is no booking to edit and the result
    // is 0.
    if (transactionId <= 0 || !bookings.Active())
        return 0;
    // The order's booking wherever it stands: a guest moved to other tables changes that booking.
    int elsewhere = 0;
    for (int r = 0; r < bookings.RecordCount(); ++r) {
        const TRecordView row = bookings.Record(r);
        const int id = row.AsInteger(QStringLiteral("Id"));
        // Rows of other orders, and rows without a positive Id, are skipped.
        if (row.AsInteger(QStringLiteral("TransactionId")) != transactionId || id <= 0)
            continue;
        // A booking on a chosen table is preferred; otherwise the first one found elsewhere is
        // used. Example: order 12 booked on table 3 (Id 40) and table 5 (Id 41) gives 41 when
        // table 5 is chosen and 40 when only table 8 is.
        if (seats.Has(row.AsInteger(QStringLiteral("TableId"))))
            return id;
        if (elsewhere == 0)
            elsewhere = id;
    }
    return elsewhere;
}

MemTable* Bookings()
{
    return dmHorecaAndRetail ? dmHorecaAndRetail->TableHorecaTableTransactions : nullptr;
}

void SaveSetting(const QString& name, const QVariant& value)
{
    // Without the helper data module nothing is stored.
    if (!dmHelper)
        return;
    // The value goes into the settings' current row, and SaveSettings then stores it.
    dmHelper->TableSettings.Edit();
    dmHelper->TableSettings.FieldByName(name).SetValue(value);
    dmHelper->TableSettings.Post();
    dmHelper->SaveSettings();
}

} // namespace HorecaTables
