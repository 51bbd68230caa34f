/*
 * Runs SQL over in-memory tables by exposing each registered MemTable to an in-memory SQLite
 * database as a virtual table of the "memtable" module, and fills MemTables from query results.
 * TLocalSql::TImpl owns the connection, which the first Exec, Query or Handle call opens, and a
 * map of registered tables. Before every statement, Sync drops and re-creates any virtual table
 * whose field structure changed, so Connect declares the current columns. SQLite then drives the
 * module callbacks: BestIndex offers an equality search on one data column, Filter collects the
 * matching view rows through the table's key index or a value search, and Column turns each stored
 * slot straight into a SQLite result. Query goes the other way, writing result columns into a
 * TRowData without QVariants where it can and handing the rows to the result table only after
 * every step succeeded; TLocalSqlQuery is a MemTable that keeps an SQL text and its parameters and
 * refills itself through its connection on Execute.
 */
#include "core/LocalSql.h"

#include "core/MemTablePrivate.h"
#include "core/SqliteApi.h"

#include <QHash>
#include <QtDebug>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <sqlite3.h>

using namespace MemTableDetail;

namespace {

// SQLite's functions, once the first connection has loaded them. Every call below is made on an open
// connection, or by SQLite itself on one: the library is loaded by then.
const TSqliteApi* Sq = nullptr;

// The inverse of KindFromDeclType below: each kind has its own name, so a kind written into a
// schema reads back as the same kind; a kind outside the switch gives an empty type name.
const char* DeclType(TFieldKind k)
{
    // Each name keeps SQLite's usual affinity (TEXT for text, INTEGER for integers) and tells a
    // result which kind a passed-on column had.
    switch (k) {
    case TFieldKind::String: return "TEXT";
    case TFieldKind::Memo: return "MEMOTEXT";
    case TFieldKind::Integer: return "INTEGER";
    case TFieldKind::Int64: return "BIGINT";
    case TFieldKind::UInt32: return "UINT";
    case TFieldKind::Boolean: return "BOOLEAN";
    case TFieldKind::Float: return "REAL";
    case TFieldKind::Currency: return "CURRENCY";
    case TFieldKind::DateTime: return "DATETIME";
    case TFieldKind::Date: return "DATE";
    case TFieldKind::Blob: return "BLOB";
    }
    return "";
}

// Reads a column's declared type back into a kind, ignoring case; false for a null declaration (a
// column computed by an expression) or any name not in DeclType's list, and Query then decides
// that column's kind from its values.
bool KindFromDeclType(const char* decl, TFieldKind& out)
{
    if (!decl) return false;
    static const std::pair<const char*, TFieldKind> map[] = {
        {"TEXT", TFieldKind::String}, {"MEMOTEXT", TFieldKind::Memo}, {"INTEGER", TFieldKind::Integer},
        {"BIGINT", TFieldKind::Int64}, {"UINT", TFieldKind::UInt32}, {"BOOLEAN", TFieldKind::Boolean},
        {"REAL", TFieldKind::Float}, {"CURRENCY", TFieldKind::Currency}, {"DATETIME", TFieldKind::DateTime},
        {"DATE", TFieldKind::Date}, {"BLOB", TFieldKind::Blob}};
    for (const auto& [name, kind] : map)
        if (qstricmp(decl, name) == 0) { out = kind; return true; }
    return false;
}

// Every integer becomes qlonglong and every real a double, whatever the column's kind, so callers
// such as Filter and KindOfValues test for just those two types; NULL and unknown types give an
// invalid QVariant.
QVariant FromSqlite(sqlite3_value* v)
{
    switch (Sq->ValueType(v)) {
    case SQLITE_INTEGER: return qlonglong(Sq->ValueInt64(v));
    case SQLITE_FLOAT: return Sq->ValueDouble(v);
    case SQLITE_TEXT: {
        const void* t = Sq->ValueText16(v);
        // The byte count is read after the UTF-16 text is fetched, since fetching may convert the
        // value and change its length; half the byte count is the number of UTF-16 units.
        return QString(reinterpret_cast<const QChar*>(t), Sq->ValueBytes16(v) / 2);
    }
    case SQLITE_BLOB: return QByteArray(static_cast<const char*>(Sq->ValueBlob(v)), Sq->ValueBytes(v));
    default: return {};
    }
}

// Same conversion as FromSqlite, for one column of the statement's current row.
QVariant FromColumn(sqlite3_stmt* st, int i)
{
    switch (Sq->ColumnType(st, i)) {
    case SQLITE_INTEGER: return qlonglong(Sq->ColumnInt64(st, i));
    case SQLITE_FLOAT: return Sq->ColumnDouble(st, i);
    case SQLITE_TEXT: {
        const void* t = Sq->ColumnText16(st, i);
        return QString(reinterpret_cast<const QChar*>(t), Sq->ColumnBytes16(st, i) / 2);
    }
    case SQLITE_BLOB: return QByteArray(static_cast<const char*>(Sq->ColumnBlob(st, i)), Sq->ColumnBytes(st, i));
    default: return {};
    }
}

// With stable set, SQLite uses the QString's buffer without copying it, so that is only for a
// string that stays alive and unchanged while SQLite uses the result; otherwise SQLite takes its
// own copy.
void ResultText(sqlite3_context* ctx, const QString& s, bool stable = false)
{
    Sq->ResultText16(ctx, s.utf16(), int(s.size() * 2), stable ? SQLITE_STATIC : SQLITE_TRANSIENT);
}

// Stored values have the kind's own type (the table converts on every write); the checks below
// only guard against a kind changed after rows were stored.
void ResultValue(sqlite3_context* ctx, const QVariant& v, TFieldKind kind, bool stored = false)
{
    // An invalid QVariant, a missing value, becomes SQL NULL.
    if (!v.isValid()) { Sq->ResultNull(ctx); return; }
    const int type = v.userType();
    switch (kind) {
    case TFieldKind::String:
    case TFieldKind::Memo:
        // A QString is passed as it is; any other type is sent as its string form.
        if (type == QMetaType::QString) ResultText(ctx, *static_cast<const QString*>(v.constData()), stored);
        else ResultText(ctx, v.toString());
        return;
    case TFieldKind::Integer:
        if (type == QMetaType::Int) { Sq->ResultInt64(ctx, *static_cast<const int*>(v.constData())); return; }
        break;
    case TFieldKind::Int64:
        if (type == QMetaType::LongLong) { Sq->ResultInt64(ctx, *static_cast<const qlonglong*>(v.constData())); return; }
        break;
    case TFieldKind::UInt32:
        if (type == QMetaType::UInt) { Sq->ResultInt64(ctx, *static_cast<const uint*>(v.constData())); return; }
        break;
    case TFieldKind::Boolean:
        if (type == QMetaType::Bool) { Sq->ResultInt64(ctx, *static_cast<const bool*>(v.constData()) ? 1 : 0); return; }
        break;
    case TFieldKind::Float:
        if (type == QMetaType::Double) { Sq->ResultDouble(ctx, *static_cast<const double*>(v.constData())); return; }
        break;
    case TFieldKind::Currency:
        // The Currency type id is looked up once; the amount goes to SQLite as a real, its raw
        // count divided by Currency::Scale.
        if (static const int currencyType = qMetaTypeId<Currency>(); type == currencyType) {
            Sq->ResultDouble(ctx, double(static_cast<const Currency*>(v.constData())->Raw()) / double(Currency::Scale));
            return;
        }
        break;
    case TFieldKind::DateTime:
        // The same text layout that BindValue uses for parameters and ResultSlot for stored
        // clocks, so text comparisons in SQL line up.
        ResultText(ctx, v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        return;
    case TFieldKind::Date:
        ResultText(ctx, v.toDate().toString(Qt::ISODate));
        return;
    case TFieldKind::Blob: {
        const QByteArray b = v.toByteArray();
        Sq->ResultBlob(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    }
    // Reached only when the variant's type did not match the kind: it is converted to the kind's
    // own type and written again by a second call.
    const QVariant c = Coerce(v, kind);
    // If conversion hands back a value of the unchanged type, the second call would land here
    // again and recurse without end, so that case gives NULL instead.
    if (c.isValid() && c.userType() == v.userType()) { Sq->ResultNull(ctx); return; }   // not convertible
    if (!c.isValid()) { Sq->ResultNull(ctx); return; }
    ResultValue(ctx, c, kind);
}

// Two digits, four digits, three digits of a clock, written as UTF-16.
char16_t* Digits(char16_t* to, int v, int count)
{
    // Fills from the last position backwards with the lowest decimal digits, zero-padded and
    // without a terminator, and returns the position just after them; e.g. v 7 with count 2 gives
    // "07". The callers pass only non-negative values.
    for (int i = count - 1; i >= 0; --i) {
        to[i] = char16_t(u'0' + v % 10);
        v /= 10;
    }
    return to + count;
}

// A stored slot as the column's value: texts handed over in place, clocks written without QDateTime.
void ResultSlot(sqlite3_context* ctx, const TRowData& data, int row, int col, TFieldKind kind)
{
    // A slot is answered directly only when its type matches the column's kind. Any mismatch, a
    // Boxed slot or a clock outside four-digit years breaks out of the switch to the QVariant path
    // at the end.
    const TSlot type = data.Type(row, col);
    const quint64 p = data.Payload(row, col);
    switch (type) {
    case TSlot::Null: Sq->ResultNull(ctx); return;
    case TSlot::Text:
        if (kind == TFieldKind::String || kind == TFieldKind::Memo) {
            const QStringView v = data.Texts.View(p);
            // SQLITE_STATIC lets SQLite read the text where it lies in the table's text arena
            // instead of copying it; an empty view is given as a literal empty string because its
            // own pointer may be null.
            Sq->ResultText16(ctx, v.isEmpty() ? u"" : v.utf16(), int(v.size() * 2), SQLITE_STATIC);
            return;
        }
        break;
    case TSlot::Int:
        if (kind == TFieldKind::Integer) { Sq->ResultInt64(ctx, qint64(p)); return; }
        break;
    case TSlot::Int64:
        if (kind == TFieldKind::Int64) { Sq->ResultInt64(ctx, qint64(p)); return; }
        break;
    case TSlot::UInt:
        if (kind == TFieldKind::UInt32) { Sq->ResultInt64(ctx, qint64(p)); return; }
        break;
    case TSlot::Bool:
        if (kind == TFieldKind::Boolean) { Sq->ResultInt64(ctx, p ? 1 : 0); return; }
        break;
    case TSlot::Double:
        if (kind == TFieldKind::Float) {
            double d;
            // A Double slot keeps the bit pattern of the double in its 64-bit payload, so the bits
            // are copied back, not converted.
            std::memcpy(&d, &p, sizeof d);
            Sq->ResultDouble(ctx, d);
            return;
        }
        break;
    case TSlot::Currency:
        // A Currency payload is the amount's raw signed count, handed to SQLite as a real.
        if (kind == TFieldKind::Currency) { Sq->ResultDouble(ctx, double(qint64(p)) / double(Currency::Scale)); return; }
        break;
    case TSlot::LocalDateTime:
        if (kind == TFieldKind::DateTime) {
            // "yyyy-MM-dd HH:mm:ss.zzz", as the text of a stored date-time is written.
            qint64 day = qint64(p) / 86400000LL;
            // The payload counts milliseconds from the start of Julian day 0; e.g. 2451545 ×
            // 86400000 + 3723004 splits into day 2451545, which is 2000-01-01, and 3723004 ms,
            // written as 01:02:03.004.
            int ms = int(qint64(p) % 86400000LL);
            // Division truncates toward zero, so a negative payload leaves a negative remainder;
            // borrowing one day brings ms back into 0 to 86399999.
            if (ms < 0) { ms += 86400000; --day; }
            int y = 0, m = 0, dd = 0;
            QDate::fromJulianDay(day).getDate(&y, &m, &dd);
            // Only years of exactly four digits fit the fixed layout; any other year takes the
            // QVariant path.
            if (y < 1000 || y > 9999) break;
            // 23 UTF-16 units hold "yyyy-MM-dd HH:mm:ss.zzz" exactly; no terminator is needed
            // since the length is passed.
            char16_t text[23];
            char16_t* t = Digits(text, y, 4);
            *t++ = u'-';
            t = Digits(t, m, 2);
            *t++ = u'-';
            t = Digits(t, dd, 2);
            *t++ = u' ';
            t = Digits(t, ms / 3600000, 2);
            *t++ = u':';
            t = Digits(t, ms / 60000 % 60, 2);
            *t++ = u':';
            t = Digits(t, ms / 1000 % 60, 2);
            *t++ = u'.';
            Digits(t, ms % 1000, 3);
            // TRANSIENT because the buffer lives on the stack: SQLite must copy it before this
            // function returns.
            Sq->ResultText16(ctx, text, int(sizeof text), SQLITE_TRANSIENT);
            return;
        }
        break;
    case TSlot::Date:
        if (kind == TFieldKind::Date) {
            int y = 0, m = 0, dd = 0;
            // A Date slot's payload is the Julian day number itself.
            QDate::fromJulianDay(qint64(p)).getDate(&y, &m, &dd);
            if (y < 1000 || y > 9999) break;
            char16_t text[10];
            char16_t* t = Digits(text, y, 4);
            *t++ = u'-';
            t = Digits(t, m, 2);
            *t++ = u'-';
            Digits(t, dd, 2);
            Sq->ResultText16(ctx, text, int(sizeof text), SQLITE_TRANSIENT);
            return;
        }
        break;
    case TSlot::Boxed:
        break;
    }
    // The fallback reads the slot as a QVariant and converts it by kind.
    ResultValue(ctx, data.Get(row, col), kind);
}

void BindValue(sqlite3_stmt* st, int i, const QVariant& v)
{
    // A null or invalid QVariant, such as a parameter absent from the map, binds SQL NULL.
    if (v.isNull()) { Sq->BindNull(st, i); return; }
    // Currency is tested before the switch because its type id is known only at run time and
    // cannot be a case label.
    if (v.metaType().id() == qMetaTypeId<Currency>()) {
        Sq->BindDouble(st, i, v.value<Currency>().ToDouble());
        return;
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool: Sq->BindInt64(st, i, v.toBool() ? 1 : 0); return;
    // Every integer width is bound as a 64-bit integer.
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        Sq->BindInt64(st, i, v.toLongLong()); return;
    case QMetaType::Double: case QMetaType::Float: Sq->BindDouble(st, i, v.toDouble()); return;
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        Sq->BindBlob(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDateTime: {
        // The same text layout as DateTime columns, so a bound date-time compares equal to a
        // stored one as text.
        const QString s = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        Sq->BindText16(st, i, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
        return;
    }
    case QMetaType::QDate: {
        const QString s = v.toDate().toString(Qt::ISODate);
        Sq->BindText16(st, i, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
        return;
    }
    default: {
        // Anything else, strings included, is bound as its UTF-16 string form.
        const QString s = v.toString();
        Sq->BindText16(st, i, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
        return;
    }
    }
}

// Joins each field's name and kind number in field order; adding, removing, renaming, reordering
// or re-kinding a field changes the text, which is how Sync notices that a virtual table must be
// re-created.
QString StructureSignature(const MemTable& t)
{
    QString s;
    for (int i = 0; i < t.FieldCount(); ++i)
        s += t.FieldDef(i).Name + u':' + QString::number(int(t.FieldDef(i).Kind)) + u';';
    return s;
}

} // namespace

struct TLocalSql::TImpl
{
    // A registered table as Sync sees it; Created tells whether its virtual table exists in the
    // database right now.
    struct TEntry
    {
        QString Name;
        // Becomes null when the MemTable is destroyed; Sync then keeps the last structure rather
        // than re-creating the table.
        QPointer<MemTable> Table;
        QString Declared;   // structure the virtual table was created with; empty: not created
        bool Created = false;
    };

    // Null until Open succeeds; the destructor closes it.
    sqlite3* Db = nullptr;
    // Set after a failed open, so later statements fail at once without loading SQLite again.
    bool OpenFailed = false;
    QHash<QString, TEntry> Tables;   // by lower-case name
    QString LastError;

    // The per-table object SQLite gets from Connect and passes back to every callback; its fields
    // follow the sqlite3_vtab base, so a static_cast recovers them.
    struct TVTab : sqlite3_vtab
    {
        TImpl* Owner = nullptr;
        QString Key;
        QPointer<MemTable> Table;   // re-registering a name re-creates the virtual table
        // The number of declared data columns; 0 when the table was missing, and then only the
        // hidden column exists.
        int Columns = 0;
    };
    // One scan, set up by Filter: either every view row (All), a range of the table's integer key
    // index (Hits), or a list of found view rows (Rows). Count is the length of whichever is used
    // and Pos runs from 0 up to Count.
    struct TVCursor : sqlite3_vtab_cursor
    {
        MemTable* Table = nullptr;
        std::vector<int> Rows;   // view rows when searching by key
        const int* Hits = nullptr;   // or a range of the table's integer key index
        bool All = true;
        bool Direct = false;         // view rows are store rows
        int Count = 0;
        int Pos = 0;
        // The view's version at Filter time; StoreRow refuses to read once it differs.
        quint64 ViewVersion = 0;
    };

    // The callbacks read the MemTable's private store and view directly.
    static MemTable::TImpl* Inside(MemTable* t) { return t->d.get(); }

    static MemTable* TableOf(TVTab* v) { return v->Table.data(); }

    // Replaces any earlier message; the text is allocated with SQLite's allocator because SQLite
    // frees zErrMsg itself.
    static int SetVTabError(sqlite3_vtab* v, const QString& text)
    {
        Sq->Free(v->zErrMsg);
        v->zErrMsg = Sq->Mprintf("%s", text.toUtf8().constData());
        return SQLITE_ERROR;
    }

    // Serves both xCreate and xConnect. It finds the registered table by the name in argv[2]
    // (SQLite passes the module name, database name and table name first) and declares one column
    // per field in field order, so SQLite's column numbers equal field indexes.
    static int Connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err)
    {
        auto* owner = static_cast<TImpl*>(aux);
        if (argc < 3) return SQLITE_ERROR;
        const QString key = QString::fromUtf8(argv[2]).toLower();
        auto it = owner->Tables.constFind(key);
        // A name that is not registered, or whose MemTable is gone, still gets a virtual table,
        // with no columns of its own.
        MemTable* t = it == owner->Tables.constEnd() ? nullptr : it->Table.data();
        QString schema = QStringLiteral("CREATE TABLE x(");
        int columns = 0;
        if (t) {
            for (int i = 0; i < t->FieldCount(); ++i) {
                if (i) schema += u',';
                schema += QuoteIdentifier(t->FieldDef(i).Name) + u' ' + QLatin1String(DeclType(t->FieldDef(i).Kind));
                ++columns;
            }
        }
        if (columns == 0) schema += QStringLiteral("\"_\" HIDDEN");   // a table needs a column
        schema += u')';
        const int rc = Sq->DeclareVtab(db, schema.toUtf8().constData());
        if (rc != SQLITE_OK) {
            *err = Sq->Mprintf("%s", Sq->Errmsg(db));
            return rc;
        }
        auto* v = new TVTab();
        v->Owner = owner;
        v->Key = key;
        v->Table = t;
        v->Columns = columns;
        *out = v;
        return SQLITE_OK;
    }

    static int Disconnect(sqlite3_vtab* v)
    {
        delete static_cast<TVTab*>(v);
        return SQLITE_OK;
    }

    // Offers a key search on the first usable equality constraint against a data column. idxNum
    // carries the column plus one, so 0 means a full scan, and argvIndex 1 makes the compared
    // value arrive as argv[0] in Filter.
    static int BestIndex(sqlite3_vtab* vt, sqlite3_index_info* info)
    {
        auto* v = static_cast<TVTab*>(vt);
        MemTable* t = TableOf(v);
        // The row count only feeds the cost estimates and is at least 1. For 1024 rows a key
        // search costs 2 + 10 = 12 against 2048 for a scan, so SQLite prefers the search.
        const double rows = t ? std::max(1, t->RecordCount()) : 1.0;
        for (int i = 0; i < info->nConstraint; ++i) {
            const auto& c = info->aConstraint[i];
            if (!c.usable || c.op != SQLITE_INDEX_CONSTRAINT_EQ || c.iColumn < 0 || c.iColumn >= v->Columns) continue;
            // Only stored data columns can be searched; calculated and other fields are left to
            // SQLite.
            if (!t || t->FieldDef(c.iColumn).Source != TFieldSource::Data) continue;
            // The key search compares exactly; under another collation (NOCASE, RTRIM) it would miss
            // rows SQLite accepts, so such a comparison is left to SQLite.
            const char* coll = Sq->VtabCollation(info, i);
            if (coll && Sq->Stricmp(coll, "BINARY") != 0) continue;
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 0;   // SQLite checks the match again with its own rules
            info->idxNum = c.iColumn + 1;
            info->estimatedCost = 2.0 + std::log2(rows);
            info->estimatedRows = 4;
            return SQLITE_OK;
        }
        info->idxNum = 0;
        info->estimatedCost = rows * 2.0;
        info->estimatedRows = sqlite3_int64(rows);
        return SQLITE_OK;
    }

    // The cursor starts empty; Filter sets it up before any row is read.
    static int Open(sqlite3_vtab*, sqlite3_vtab_cursor** out)
    {
        *out = new TVCursor();
        return SQLITE_OK;
    }

    static int Close(sqlite3_vtab_cursor* c)
    {
        delete static_cast<TVCursor*>(c);
        return SQLITE_OK;
    }

    // The view is brought up to date first and its version noted, so later reads can detect
    // changes made to the table while the query runs.
    static int Filter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv)
    {
        auto* c = static_cast<TVCursor*>(cur);
        auto* v = static_cast<TVTab*>(cur->pVtab);
        MemTable* t = TableOf(v);
        // The MemTable was destroyed after registration; the query fails with a message that names
        // the table key.
        if (!t) return SetVTabError(cur->pVtab, QStringLiteral("tabel %1 bestaat niet meer").arg(v->Key));
        MemTable::TImpl* m = Inside(t);
        m->EnsureView();
        c->Table = t;
        c->Pos = 0;
        c->Rows.clear();
        c->ViewVersion = m->ViewVersion;
        c->Direct = m->ViewIsStore();
        if (idxNum > 0 && argc > 0) {
            c->All = false;
            const int col = idxNum - 1;
            c->Hits = nullptr;
            c->Count = 0;
            // An integer argument is tried first against the table's integer key index; when that
            // index cannot answer, the value takes the general path below.
            if (Sq->ValueType(argv[0]) == SQLITE_INTEGER) {
                // A join on an id: straight to the key index, without a value in between.
                const int* b;
                const int* e;
                if (m->IntKeyRangeOf(col, Sq->ValueInt64(argv[0]), b, e)) {
                    c->Hits = b;
                    c->Count = int(e - b);
                    return SQLITE_OK;
                }
            }
            const QVariant probe = FromSqlite(argv[0]);
            const TFieldKind kind = m->Def(col).Kind;
            // A fractional probe such as 2.5 cannot equal any value of an integer or boolean
            // column, so the scan stays empty; a NULL probe also stays empty, since = NULL matches
            // nothing.
            const bool integral = kind == TFieldKind::Integer || kind == TFieldKind::Int64
                || kind == TFieldKind::UInt32 || kind == TFieldKind::Boolean;
            const bool fraction = probe.metaType().id() == QMetaType::Double
                && probe.toDouble() != std::floor(probe.toDouble());
            c->Hits = nullptr;
            c->Count = 0;
            if (!probe.isNull() && !(integral && fraction)) {
                const int* b;
                const int* e;
                // IntKeyRange answers from the key index when it can; otherwise FindViewRows
                // searches the view and returns the matching view rows.
                if (m->IntKeyRange(col, probe, b, e)) {
                    c->Hits = b;
                    c->Count = int(e - b);
                } else {
                    c->Rows = m->FindViewRows(col, probe);
                    c->Count = int(c->Rows.size());
                }
            }
        } else {
            c->All = true;
            // A full scan walks the view in its current order.
            c->Count = int(m->View.size());
        }
        return SQLITE_OK;
    }

    static int Next(sqlite3_vtab_cursor* cur)
    {
        ++static_cast<TVCursor*>(cur)->Pos;
        return SQLITE_OK;
    }

    static int Eof(sqlite3_vtab_cursor* cur)
    {
        auto* c = static_cast<TVCursor*>(cur);
        return c->Pos >= c->Count;
    }

    // Maps the cursor position to a store row, through the view unless Direct. It gives -1 when
    // the view was marked dirty or rebuilt since Filter, or the view row is out of range, because
    // remembered positions may then point at other rows.
    static int StoreRow(TVCursor* c, MemTable::TImpl* m)
    {
        if (m->ViewDirty || m->ViewVersion != c->ViewVersion) return -1;
        const int viewRow = c->All ? c->Pos : (c->Hits ? c->Hits[c->Pos] : c->Rows[size_t(c->Pos)]);
        if (viewRow < 0 || viewRow >= int(m->View.size())) return -1;
        return c->Direct ? viewRow : m->View[size_t(viewRow)];
    }

    static int Column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int col)
    {
        auto* c = static_cast<TVCursor*>(cur);
        auto* v = static_cast<TVTab*>(cur->pVtab);
        // The hidden column of a table without fields, and any column past the declared ones,
        // reads as NULL.
        if (col >= v->Columns) { Sq->ResultNull(ctx); return SQLITE_OK; }
        MemTable::TImpl* m = Inside(c->Table);
        const int sr = StoreRow(c, m);
        if (sr < 0) {
            // The query stops with an error rather than reading rows that may have moved.
            Sq->ResultError(ctx, "memory table changed during the query", -1);
            return SQLITE_ERROR;
        }
        const TFieldDef& f = m->Def(col);
        if (f.Source == TFieldSource::Data) {
            // A data column past the store's stride has no slot yet and reads as NULL.
            if (col < m->S->Data.Stride) ResultSlot(ctx, m->S->Data, sr, col, f.Kind);
            else Sq->ResultNull(ctx);
        } else {
            // Calculated and other non-data fields are read through StoredOrCalc as a QVariant.
            ResultValue(ctx, m->StoredOrCalc(sr, col), f.Kind);
        }
        return SQLITE_OK;
    }

    static int Rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out)
    {
        auto* c = static_cast<TVCursor*>(cur);
        MemTable::TImpl* m = Inside(c->Table);
        const int sr = StoreRow(c, m);
        *out = sr < 0 ? 0 : sqlite3_int64(m->S->Data.Ids[size_t(sr)]);
        return SQLITE_OK;
    }

    static sqlite3_module& Module()
    {
        // Built once. xCreate and xDestroy point to the same functions as xConnect and
        // xDisconnect, and xUpdate is left null, which SQLite treats as a read-only table.
        static sqlite3_module mod = [] {
            sqlite3_module m{};
            m.iVersion = 1;
            m.xCreate = &TImpl::Connect;
            m.xConnect = &TImpl::Connect;
            m.xBestIndex = &TImpl::BestIndex;
            m.xDisconnect = &TImpl::Disconnect;
            m.xDestroy = &TImpl::Disconnect;
            m.xOpen = &TImpl::Open;
            m.xClose = &TImpl::Close;
            m.xFilter = &TImpl::Filter;
            m.xNext = &TImpl::Next;
            m.xEof = &TImpl::Eof;
            m.xColumn = &TImpl::Column;
            m.xRowid = &TImpl::Rowid;
            return m;
        }();
        return mod;
    }

    // Records the message as LastError, logs it, copies it into error when given, and returns
    // false so callers can return its result directly.
    bool Fail(const QString& what, QString* error)
    {
        LastError = what;
        qWarning().noquote() << "Lokale SQL:" << what;
        if (error) *error = what;
        return false;
    }

    // The in-memory database is opened by the first statement, not with the connection: the program
    // starts without loading SQLite. A database that cannot be opened is not tried again.
    bool Open(QString* error)
    {
        if (Db)
            return true;
        if (!OpenFailed) {
            // Loads the SQLite library on first use; a null result also counts as a failed open.
            Sq = TSqliteApi::Load();
            if (Sq && Sq->OpenV2(":memory:", &Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX,
                                 nullptr) != SQLITE_OK) {
                Sq->CloseV2(Db);   // a handle is given even when opening fails
                Db = nullptr;
            }
            OpenFailed = !Db;
            if (Db) {
                // One thread (the main one) uses the connection: no locking per call.
                // Text stays in the UTF-16 of QString on both sides: no conversion per value.
                ExecPlain(QStringLiteral("PRAGMA encoding = 'UTF-16le'"), nullptr);
                // This TImpl is the module's client data, which Connect receives as aux to find
                // the registered tables.
                Sq->CreateModuleV2(Db, "memtable", &Module(), this, nullptr);
                return true;
            }
            qWarning() << "Lokale SQL: geheugendatabase niet te openen";
        }
        return Fail(QStringLiteral("geen database"), error);
    }

    // Runs SQL text without parameters or results; the message SQLite allocated is copied and then
    // freed, and freeing a null message does nothing.
    bool ExecPlain(const QString& sql, QString* error)
    {
        char* msg = nullptr;
        if (Sq->Exec(Db, sql.toUtf8().constData(), nullptr, nullptr, &msg) != SQLITE_OK) {
            const QString text = QString::fromUtf8(msg ? msg : Sq->Errmsg(Db));
            Sq->Free(msg);
            return Fail(text, error);
        }
        return true;
    }

    // Brings the virtual tables in line with the tables' current fields.
    bool Sync(QString* error)
    {
        // An entry whose virtual table exists with the current signature is skipped; any other is
        // dropped if present and created again, so Connect declares the current fields. Created is
        // cleared right after the drop, so a failed create is tried again by the next statement.
        for (auto it = Tables.begin(); it != Tables.end(); ++it) {
            TEntry& e = it.value();
            // For a destroyed MemTable the stored signature is used, which leaves its virtual
            // table as it is.
            const QString sig = e.Table ? StructureSignature(*e.Table) : e.Declared;
            if (e.Created && sig == e.Declared) continue;
            if (e.Created && !ExecPlain("DROP TABLE main." + QuoteIdentifier(e.Name), error)) return false;
            e.Created = false;
            if (!ExecPlain("CREATE VIRTUAL TABLE main." + QuoteIdentifier(e.Name) + " USING memtable",
                           error))
                return false;
            e.Created = true;
            e.Declared = sig;
        }
        return true;
    }

    // Binds every parameter by name, ignoring case, so ":Id" takes the map entry "id". The name's
    // first character (the :, @ or $ prefix) is skipped; a nameless "?" parameter or a name
    // missing from the map binds NULL. Always returns true.
    bool Bind(sqlite3_stmt* st, const QVariantMap& params)
    {
        QHash<QString, QVariant> lower;
        for (auto it = params.begin(); it != params.end(); ++it) lower.insert(it.key().toLower(), it.value());
        const int n = Sq->BindParameterCount(st);
        for (int i = 1; i <= n; ++i) {
            const char* name = Sq->BindParameterName(st, i);
            QVariant v;
            if (name && *name) v = lower.value(QString::fromUtf8(name + 1).toLower());
            BindValue(st, i, v);
        }
        return true;
    }
};

TLocalSql::TLocalSql(QObject* parent) : QObject(parent), d(std::make_unique<TImpl>()) {}

TLocalSql::~TLocalSql()
{
    // Sq is set whenever Db is, so the close goes through the loaded library.
    if (d->Db) Sq->CloseV2(d->Db);
}

void TLocalSql::RegisterTable(const QString& name, MemTable* table)
{
    // Keyed by lower-case name: registering "Orders" after "orders" replaces the entry, while Name
    // keeps the latest spelling for the DDL.
    TImpl::TEntry& e = d->Tables[name.toLower()];
    e.Name = name;
    e.Table = table;
    e.Declared = QStringLiteral("\x01");   // differs from any structure: re-created on the next statement
}

void TLocalSql::UnregisterTable(const QString& name)
{
    auto it = d->Tables.find(name.toLower());
    if (it == d->Tables.end()) return;
    // An error from the drop is ignored; the entry is removed either way.
    if (it->Created) d->ExecPlain("DROP TABLE main." + QuoteIdentifier(it->Name), nullptr);
    d->Tables.erase(it);
}

// Runs each statement of the text in turn and discards any rows they return. Each prepare reports
// where the next statement starts, and the remaining length is passed in bytes as (end − tail) ×
// 2. Statements already run stay done when a later one fails.
bool TLocalSql::Exec(const QString& sql, const QVariantMap& params, QString* error)
{
    if (!d->Open(error)) return false;
    if (!d->Sync(error)) return false;
    const QString text = sql;
    const char16_t* tail = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* end = tail + text.size();
    while (tail < end) {
        sqlite3_stmt* st = nullptr;
        const void* next = nullptr;
        if (Sq->Prepare16V2(d->Db, tail, int((end - tail) * 2), &st, &next) != SQLITE_OK)
            return d->Fail(QString::fromUtf8(Sq->Errmsg(d->Db)), error);
        tail = static_cast<const char16_t*>(next);
        if (!st) continue;   // whitespace or a comment
        // The same parameter map is bound to each statement.
        d->Bind(st, params);
        int rc;
        while ((rc = Sq->Step(st)) == SQLITE_ROW) {}
        if (rc != SQLITE_DONE) {
            const QString msg = QString::fromUtf8(Sq->Errmsg(d->Db));
            Sq->Finalize(st);
            return d->Fail(msg, error);
        }
        Sq->Finalize(st);
    }
    return true;
}

namespace {

// One column of the current result row into a field's slot: the same value Coerce gives, read
// without a QVariant where the column's type and the field's kind allow it.
void WriteColumn(TRowData& data, int row, int field, TFieldKind kind, sqlite3_stmt* st, int col)
{
    const int type = Sq->ColumnType(st, col);
    switch (type) {
    case SQLITE_NULL:
        data.SetSlot(row, field, TSlot::Null, 0);
        return;
    case SQLITE_TEXT:
        if (kind == TFieldKind::String || kind == TFieldKind::Memo) {
            // Text already in UTF-16 is read where it lies: sqlite3_column_text16 would first copy it
            // to put a terminator behind it.
            const char16_t* t = nullptr;
            int n = 0;
            if (Sq->ValueEncoding(Sq->ColumnValue(st, col)) == SQLITE_UTF16LE) {
                n = Sq->ColumnBytes16(st, col) / 2;   // the length as it stands, in this encoding
                t = n ? static_cast<const char16_t*>(Sq->ColumnBlob(st, col)) : u"";
            } else {
                t = static_cast<const char16_t*>(Sq->ColumnText16(st, col));
                n = Sq->ColumnBytes16(st, col) / 2;
            }
            // Text longer than the arena allows takes the Coerce path.
            if (t && n <= TTextArena::kMaxLength) {
                data.SetSlot(row, field, TSlot::Text, data.Texts.Add(t, n));
                return;
            }
        } else if (kind == TFieldKind::DateTime || kind == TFieldKind::Date) {
            const auto* t = static_cast<const char16_t*>(Sq->ColumnText16(st, col));
            const int n = Sq->ColumnBytes16(st, col) / 2;
            qint64 day = 0;
            int ms = 0;
            // A date text becomes a clock slot only when ParseIsoClock reads it and CleanLocalDay
            // accepts the day; any other text takes the Coerce path.
            if (t && ParseIsoClock(t, n, day, ms) && CleanLocalDay(day)) {
                if (kind == TFieldKind::Date) data.SetSlot(row, field, TSlot::Date, quint64(day));
                else data.SetSlot(row, field, TSlot::LocalDateTime, quint64(ClockPayload(day, ms)));
                return;
            }
        }
        break;
    case SQLITE_INTEGER: {
        const qint64 i = Sq->ColumnInt64(st, col);
        switch (kind) {
        case TFieldKind::Integer: data.SetSlot(row, field, TSlot::Int, quint64(qint64(int(i)))); return;
        case TFieldKind::Int64: data.SetSlot(row, field, TSlot::Int64, quint64(i)); return;
        case TFieldKind::UInt32: data.SetSlot(row, field, TSlot::UInt, quint64(quint32(i))); return;
        case TFieldKind::Boolean: data.SetSlot(row, field, TSlot::Bool, i != 0 ? 1 : 0); return;
        case TFieldKind::Currency: {
            // When TryFromUnits gives no amount, the slot becomes NULL, not a fallback value.
            const auto c = Currency::TryFromUnits(i);
            data.SetSlot(row, field, c ? TSlot::Currency : TSlot::Null, c ? quint64(c->Raw()) : 0);
            return;
        }
        default: break;
        }
        break;
    }
    case SQLITE_FLOAT: {
        const double d = Sq->ColumnDouble(st, col);
        if (kind == TFieldKind::Float) {
            quint64 p;
            // The double's bit pattern is stored as the payload, as ResultSlot reads it back.
            std::memcpy(&p, &d, sizeof p);
            data.SetSlot(row, field, TSlot::Double, p);
            return;
        }
        if (kind == TFieldKind::Currency) {
            const auto c = CurrencyFromReal(d);
            data.SetSlot(row, field, c ? TSlot::Currency : TSlot::Null, c ? quint64(c->Raw()) : 0);
            return;
        }
        break;
    }
    default:
        break;
    }
    // Each combination not handled above goes through a QVariant and Coerce.
    data.Set(row, field, Coerce(FromColumn(st, col), kind));
}

// The kind of a column made from an expression follows the values it produced.
TFieldKind KindOfValues(const std::vector<QVariant>& cells, int cols, int col)
{
    // The rows lie one after another in cells, cols values each, so this column sits at col, col +
    // cols, and so on. Text wins over blob, blob over real, real over integer: 1 and 2.5 give
    // Float, 1 and 3000000000 give Int64 (past int), and a column of only NULLs gives String.
    bool anyInt = false, anyReal = false, anyText = false, anyBlob = false, wide = false;
    for (size_t at = size_t(col); at < cells.size(); at += size_t(cols)) {
        const QVariant& v = cells[at];
        switch (v.metaType().id()) {
        case QMetaType::LongLong: {
            anyInt = true;
            const qlonglong x = v.toLongLong();
            wide = wide || x < INT_MIN || x > INT_MAX;
            break;
        }
        case QMetaType::Double: anyReal = true; break;
        case QMetaType::QString: anyText = true; break;
        case QMetaType::QByteArray: anyBlob = true; break;
        default: break;
        }
    }
    if (anyText) return TFieldKind::String;
    if (anyBlob) return TFieldKind::Blob;
    if (anyReal) return TFieldKind::Float;
    if (anyInt) return wide ? TFieldKind::Int64 : TFieldKind::Integer;
    return TFieldKind::String;
}

} // namespace

bool TLocalSql::Query(const QString& sql, const QVariantMap& params, MemTable& result, QString* error)
{
    if (!d->Open(error)) return false;
    if (!d->Sync(error)) return false;
    sqlite3_stmt* st = nullptr;
    // Only the first statement of the text is prepared and run. Text holding no statement prepares
    // to a null statement, which is reported as an empty query when SQLite gives no message.
    if (Sq->Prepare16V2(d->Db, sql.utf16(), int(sql.size() * 2), &st, nullptr) != SQLITE_OK || !st) {
        const QString msg = QString::fromUtf8(Sq->Errmsg(d->Db));
        Sq->Finalize(st);
        return d->Fail(msg.isEmpty() ? QStringLiteral("lege query") : msg, error);
    }
    d->Bind(st, params);
    const int cols = Sq->ColumnCount(st);
    auto columnName = [st](int i) { return QString::fromUtf16(static_cast<const char16_t*>(Sq->ColumnName16(st, i))); };

    // The fields: the result's own, or made from the columns (added once every row has been read).
    const bool makeFields = result.FieldCount() == 0;
    std::vector<QString> names;
    std::vector<TFieldKind> kinds;
    std::vector<bool> fromValues(size_t(cols), false);
    QHash<QString, int> byLower;
    if (makeFields) {
        for (int i = 0; i < cols; ++i) {
            TFieldKind kind = TFieldKind::String;
            // A declared type from DeclType's list, as on a column read straight from a virtual
            // table, keeps its kind; other columns, such as expressions, get their kind from their
            // values after the read.
            if (!KindFromDeclType(Sq->ColumnDecltype(st, i), kind)) fromValues[size_t(i)] = true;
            QString name = columnName(i);
            // An empty or repeated name (ignoring case) gets a positional one: a second "id" in
            // the third column becomes "Column3".
            if (name.isEmpty() || byLower.contains(name.toLower())) name = QStringLiteral("Column%1").arg(i + 1);
            byLower.insert(name.toLower(), int(names.size()));
            names.push_back(name);
            kinds.push_back(kind);
        }
    } else {
        for (int i = 0; i < result.FieldCount(); ++i) {
            names.push_back(result.FieldDef(i).Name);
            kinds.push_back(result.FieldDef(i).Kind);
        }
    }
    // A field can take a column only when it holds stored data; fields made here always do.
    auto isData = [&](int f) { return makeFields || result.FieldDef(f).Source == TFieldSource::Data; };
    std::vector<int> target(size_t(cols), -1);
    for (int i = 0; i < cols; ++i) {
        // Columns are matched to fields by name, ignoring case for fields made here and through
        // FieldIndex for the result's own.
        const int f = makeFields ? byLower.value(columnName(i).toLower(), -1) : result.FieldIndex(columnName(i));
        if (f >= 0 && isData(f)) target[size_t(i)] = f;
    }
    // A column without a name match (e.g. auto names of duplicates) takes its position.
    if (int(names.size()) == cols)
        for (int i = 0; i < cols; ++i)
            if (target[size_t(i)] < 0 && isData(i) && std::find(target.begin(), target.end(), i) == target.end())
                target[size_t(i)] = i;

    // The rows go straight into the result's slots; only columns whose kind their values decide are
    // read as values first.
    const bool byValues = std::find(fromValues.begin(), fromValues.end(), true) != fromValues.end();
    MemTable::TImpl* m = TImpl::Inside(&result);
    RefreshLocalZone();
    // Rows are gathered in a separate TRowData and handed over only at the end, so a failed step
    // leaves the result as it was.
    TRowData data;
    data.Stride = int(names.size());
    // Rows for an existing structure start from the table's new-row values; fields made here start
    // blank.
    data.SetBlank(makeFields ? std::vector<QVariant>() : m->NewRowValues());
    data.Reserve(size_t(m->S->Data.Count()));   // a query run again mostly gives as many rows
    std::vector<QVariant> cells;
    int rc;
    while ((rc = Sq->Step(st)) == SQLITE_ROW) {
        // When any column's kind is still open, every row is buffered as QVariants and written
        // only after all rows are read.
        if (byValues) {
            for (int i = 0; i < cols; ++i) cells.push_back(FromColumn(st, i));
            continue;
        }
        const int row = data.AppendBlank(0);
        for (int i = 0; i < cols; ++i)
            if (const int f = target[size_t(i)]; f >= 0) WriteColumn(data, row, f, kinds[size_t(f)], st, i);
    }
    if (rc != SQLITE_DONE) {
        const QString msg = QString::fromUtf8(Sq->Errmsg(d->Db));
        Sq->Finalize(st);
        return d->Fail(msg, error);
    }
    Sq->Finalize(st);

    if (byValues) {
        // With every value known, the open kinds are chosen, then each buffered row is coerced
        // into its fields.
        for (int i = 0; i < cols; ++i)
            if (fromValues[size_t(i)]) kinds[size_t(i)] = KindOfValues(cells, cols, i);
        for (size_t at = 0; at < cells.size(); at += size_t(cols)) {
            const int row = data.AppendBlank(0);
            for (int i = 0; i < cols; ++i)
                if (const int f = target[size_t(i)]; f >= 0) data.Set(row, f, Coerce(cells[at + size_t(i)], kinds[size_t(f)]));
        }
    }
    // Fields are added only after a successful read, so a failed query adds none.
    if (makeFields)
        for (size_t i = 0; i < names.size(); ++i) result.AddField(names[i], kinds[i]);
    // FillRows takes the gathered rows over as the table's content.
    m->FillRows(std::move(data));
    return true;
}

QString TLocalSql::LastError() const { return d->LastError; }
// Opens the database if needed, so callers get a usable handle; null when it cannot be opened.
sqlite3* TLocalSql::Handle() const
{
    d->Open(nullptr);
    return d->Db;
}

// Wraps a name in double quotes and doubles any quote inside it: a"b becomes "a""b".
QString TLocalSql::QuoteIdentifier(const QString& name)
{
    QString s = name;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

// ===================================================================== query dataset

TLocalSqlQuery::TLocalSqlQuery(TLocalSql* connection, QObject* parent) : MemTable(parent), fConnection(connection) {}

// Only a different text marks the query as changed, so Execute rebuilds query-made fields only
// then.
void TLocalSqlQuery::SetSQL(const QString& sql)
{
    if (sql == fSql) return;
    fSql = sql;
    fSqlChanged = true;
}

// A leading colon is dropped and names compare without case: SetParam(":Id") replaces an "id"
// entry and keeps the spelling stored first.
void TLocalSqlQuery::SetParam(const QString& name, const QVariant& value)
{
    QString key = name;
    if (key.startsWith(u':')) key.remove(0, 1);
    for (auto it = fParams.begin(); it != fParams.end(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0) { it.value() = value; return; }
    fParams.insert(key, value);
}

// The same look-up as SetParam; an invalid QVariant when no such parameter is set.
QVariant TLocalSqlQuery::Param(const QString& name) const
{
    QString key = name;
    if (key.startsWith(u':')) key.remove(0, 1);
    for (auto it = fParams.begin(); it != fParams.end(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0) return it.value();
    return {};
}

// Runs the SQL into this table. When the text changed, fields an earlier query made are dropped
// after closing, while fields set up beforehand are kept and filled by name. A table without
// fields gets them from the query, and they are marked as query-made.
bool TLocalSqlQuery::Execute(QString* error)
{
    if (!fConnection) {
        if (error) *error = QStringLiteral("geen verbinding voor de query");
        return false;
    }
    if (fSqlChanged && fFieldsFromQuery) {
        // Fields made by an earlier SQL text are made anew for the new one.
        Close();
        ClearFields();
    }
    const bool hadFields = FieldCount() > 0;
    if (!fConnection->Query(fSql, fParams, *this, error)) return false;
    if (!hadFields) fFieldsFromQuery = true;
    fSqlChanged = false;
    return true;
}
