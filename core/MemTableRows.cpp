// The rows of the memory tables: typed slots row after row, texts in an arena, local date-times as
// their clock; and the order of stored values read straight from the slots.
#include "core/MemTablePrivate.h"

#include <QElapsedTimer>
#include <QTimeZone>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

using namespace MemTableDetail;

// Fresh memory is mapped page by page as it is first written, a trap into the kernel for every page.
// Room that a large fill is about to write is mapped in one call instead (where the call is unknown,
// the pages are simply mapped as before, when they are written).
void MemTableDetail::MapRoom(const void* from, size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end rounded down to a page boundary, so only pages wholly
    // inside the range are populated. For example, with 4096-byte pages, from at 0x1010 and 0x3000
    // bytes gives begin 0x2000 and end 0x4000: two pages.
    const uintptr_t begin = (uintptr_t(from) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(from) + bytes) & ~(page - 1);
    // The result of madvise is not checked; pages it leaves unmapped are still mapped when first
    // written.
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(from);
    Q_UNUSED(bytes);
#endif
}

// ===================================================================== text arena

char16_t* TTextArena::Reserve(qsizetype n)
{
    // Clearing the pending chunk first means Commit takes the small-text path unless this call
    // makes a chunk of its own.
    fPendingChunk = -1;
    // Texts over a quarter of a chunk (16384 characters) get a chunk of exactly their size. Its
    // index is remembered so that Commit encodes place 0 and leaves fCurrent and fPos alone, and
    // small texts keep filling the current chunk.
    if (n > kChunk / 4) {
        // A long text gets a chunk of its own; small texts go on in the current chunk.
        fChunks.emplace_back(new char16_t[size_t(n)]);
        fPendingChunk = qsizetype(fChunks.size()) - 1;
        return fChunks.back().get();
    }
    // A new ordinary chunk starts when there is none or when the text would run past the end; the
    // rest of the old chunk stays unused.
    if (fCurrent == size_t(-1) || fPos + n > kChunk) {
        fChunks.emplace_back(new char16_t[size_t(kChunk)]);
        if (fMapAhead) MapRoom(fChunks.back().get(), size_t(kChunk) * sizeof(char16_t));
        fCurrent = fChunks.size() - 1;
        fPos = 0;
    }
    return fChunks[fCurrent].get() + fPos;
}

quint64 TTextArena::Commit(qsizetype n)
{
    // fUsed counts every committed character, long-text chunks included; Drop never lowers it, so
    // MaybeCompact weighs garbage against all characters ever written.
    fUsed += n;
    if (fPendingChunk >= 0) {
        const quint64 chunk = quint64(fPendingChunk);
        fPendingChunk = -1;
        return (chunk << 40) | quint64(n);
    }
    // The chunk index sits from bit 40, the place in bits 20 to 39 and the length in the low 20
    // bits. For example, chunk 2, place 100 and length 5 give (2<<40)|(100<<20)|5, which View
    // splits back into the same three fields.
    const quint64 payload = (quint64(fCurrent) << 40) | (quint64(fPos) << 20) | quint64(n);
    fPos += n;
    return payload;
}

quint64 TTextArena::Add(const char16_t* s, qsizetype n)
{
    // Empty texts never touch the arena: a null pointer gives kNullText and any other pointer
    // gives kEmptyText.
    if (n == 0) return s ? kEmptyText : kNullText;
    char16_t* to = Reserve(n);
    std::memcpy(to, s, size_t(n) * sizeof(char16_t));
    return Commit(n);
}

void TTextArena::Abandon()
{
    // Only a long-text chunk that Reserve just made, and that is still last, is removed. A small
    // reservation needs nothing undone, because fPos moves only in Commit.
    if (fPendingChunk >= 0 && size_t(fPendingChunk) + 1 == fChunks.size()) fChunks.pop_back();
    fPendingChunk = -1;
}

void TTextArena::Clear()
{
    // Mapping ahead is switched off here as well; TRowData::Reserve sets it again for the next
    // large fill.
    fMapAhead = false;
    fChunks.clear();
    fCurrent = size_t(-1);
    fPos = 0;
    fUsed = 0;
    fGarbage = 0;
    fPendingChunk = -1;
}

// ===================================================================== row data

namespace {

QVariant ValueOf(TSlot type, quint64 p, const TRowData& d)
{
    switch (type) {
    case TSlot::Null: return {};
    // Int payloads are stored sign-extended, so truncating back to int restores negative values.
    case TSlot::Int: return QVariant(int(qint64(p)));
    case TSlot::UInt: return QVariant(uint(p));
    case TSlot::Int64: return QVariant(qlonglong(p));
    case TSlot::Bool: return QVariant(p != 0);
    case TSlot::Double: { double v; std::memcpy(&v, &p, sizeof v); return QVariant(v); }
    case TSlot::Currency: return QVariant::fromValue(Currency::FromRaw(qint64(p)));
    case TSlot::LocalDateTime: return QVariant(FromClockPayload(p));
    case TSlot::Date: return QVariant(QDate::fromJulianDay(qint64(p)));
    case TSlot::Text: {
        const QStringView v = d.Texts.View(p);
        // A null view reads back as a null QString; any other text is copied out of the arena.
        return v.isNull() ? QVariant(QString()) : QVariant(v.toString());
    }
    case TSlot::Boxed: return d.Boxes[size_t(p)];
    }
    return {};
}

} // namespace

QVariant TRowData::Get(int row, int field) const
{
    const size_t at = At(row, field);
    return ValueOf(Types[at], Cells[at], *this);
}

void TRowData::Release(int row, int field)
{
    const size_t at = At(row, field);
    // A text's characters are not freed, only counted as garbage for MaybeCompact. A box is
    // emptied and its index queued for reuse, and the slot ends Null, so a second Release of it
    // does nothing.
    if (Types[at] == TSlot::Text) Texts.Drop(Cells[at]);
    else if (Types[at] == TSlot::Boxed) {
        Boxes[size_t(Cells[at])] = QVariant();
        FreeBoxes.push_back(quint32(Cells[at]));
    }
    Types[at] = TSlot::Null;
    Cells[at] = 0;
}

namespace {

quint64 NewBox(TRowData& d, const QVariant& v)
{
    // The most recently freed box is reused first; Boxes grows only when none is free.
    if (!d.FreeBoxes.empty()) {
        const quint32 i = d.FreeBoxes.back();
        d.FreeBoxes.pop_back();
        d.Boxes[i] = v;
        return i;
    }
    d.Boxes.push_back(v);
    return d.Boxes.size() - 1;
}

// The slot a stored value takes; false when it needs a box (or, for a text, the arena).
bool SlotOf(const QVariant& v, TSlot& type, quint64& p)
{
    // The slot is chosen by the exact type id, with no conversion, so any type not listed here (a
    // QString among them) returns false; callers send strings to the arena before this.
    const int id = v.metaType().id();
    switch (id) {
    case QMetaType::UnknownType: type = TSlot::Null; p = 0; return true;
    case QMetaType::Int: type = TSlot::Int; p = quint64(qint64(*static_cast<const int*>(v.constData()))); return true;
    case QMetaType::UInt: type = TSlot::UInt; p = *static_cast<const uint*>(v.constData()); return true;
    case QMetaType::LongLong: type = TSlot::Int64; p = quint64(*static_cast<const qlonglong*>(v.constData())); return true;
    case QMetaType::Bool: type = TSlot::Bool; p = *static_cast<const bool*>(v.constData()) ? 1 : 0; return true;
    case QMetaType::Double: type = TSlot::Double; std::memcpy(&p, v.constData(), sizeof p); return true;
    case QMetaType::QDate: {
        const QDate d = *static_cast<const QDate*>(v.constData());
        // An invalid date is boxed, so it reads back as the same QVariant.
        if (!d.isValid()) return false;
        type = TSlot::Date;
        p = quint64(d.toJulianDay());
        return true;
    }
    case QMetaType::QDateTime: {
        const QDateTime& dt = *static_cast<const QDateTime*>(v.constData());
        // Only valid local-time values on a day without an offset change are kept as their clock.
        // UTC, offset or zone date-times, and those on a transition day, are boxed whole. The zone
        // is refreshed first so that a changed TZ is noticed before the day cache is asked.
        if (dt.timeSpec() != Qt::LocalTime || !dt.isValid()) return false;
        const qint64 jd = dt.date().toJulianDay();
        RefreshLocalZone();
        if (!CleanLocalDay(jd)) return false;
        type = TSlot::LocalDateTime;
        p = quint64(ClockPayload(jd, dt.time().msecsSinceStartOfDay()));
        return true;
    }
    default:
        if (id == CurrencyTypeId()) {
            type = TSlot::Currency;
            // Money is kept by its raw value, so CompareSlots and IntKeyOfSlot can order and key
            // it as a plain integer.
            p = quint64(static_cast<const Currency*>(v.constData())->Raw());
            return true;
        }
        return false;
    }
}

} // namespace

void TRowData::SetText(int row, int field, QStringView text)
{
    Release(row, field);
    const size_t at = At(row, field);
    // A text over kMaxLength does not fit the 20-bit length and is kept boxed as a QString.
    if (text.size() > TTextArena::kMaxLength) {
        Types[at] = TSlot::Boxed;
        Cells[at] = NewBox(*this, QVariant(text.toString()));
        return;
    }
    Types[at] = TSlot::Text;
    // A null view passes a null pointer, so Add returns kNullText; a non-null empty view gives
    // kEmptyText.
    Cells[at] = Texts.Add(text.isNull() ? nullptr : reinterpret_cast<const char16_t*>(text.utf16()), text.size());
}

void TRowData::Set(int row, int field, const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QString) {
        SetText(row, field, *static_cast<const QString*>(v.constData()));
        return;
    }
    TSlot type;
    quint64 p;
    // The old content is released before SlotOf runs, so a value that needs a box may reuse the
    // box just freed.
    Release(row, field);
    const size_t at = At(row, field);
    if (SlotOf(v, type, p)) {
        Types[at] = type;
        Cells[at] = p;
    } else {
        Types[at] = TSlot::Boxed;
        Cells[at] = NewBox(*this, v);
    }
}

bool TRowData::SameText(int row, int field, const QVariant& v) const
{
    const size_t at = At(row, field);
    // Only arena texts are compared. A boxed long text or a non-string value gives false even when
    // equal, and null differs from empty.
    if (Types[at] != TSlot::Text || v.metaType().id() != QMetaType::QString) return false;
    const QString& s = *static_cast<const QString*>(v.constData());
    const QStringView stored = Texts.View(Cells[at]);
    return stored.isNull() == s.isNull() && stored == QStringView(s);
}

int TRowData::AppendRow(quint64 id)
{
    Ids.push_back(id);
    // The new row's slots are Null with payload 0; no box or text is made for it.
    Cells.resize(Cells.size() + size_t(Stride), 0);
    Types.resize(Types.size() + size_t(Stride), TSlot::Null);
    return Count() - 1;
}

void TRowData::SetBlank(const std::vector<QVariant>& values)
{
    // The blank row is encoded once: each text goes into the arena once and is shared by every row
    // made from it. Boxed values are kept as QVariants and copied into a fresh box for each row.
    // Values past Stride are ignored, and missing ones stay null.
    BlankCells.assign(size_t(Stride), 0);
    BlankTypes.assign(size_t(Stride), TSlot::Null);
    BlankBoxes.assign(size_t(Stride), QVariant());
    for (int i = 0; i < Stride && size_t(i) < values.size(); ++i) {
        const QVariant& v = values[size_t(i)];
        TSlot type;
        quint64 p;
        if (v.metaType().id() == QMetaType::QString && v.toString().size() <= TTextArena::kMaxLength) {
            const QString s = v.toString();
            BlankTypes[size_t(i)] = TSlot::Text;
            BlankCells[size_t(i)] = Texts.Add(s.isNull() ? nullptr : reinterpret_cast<const char16_t*>(s.utf16()), s.size());
        } else if (SlotOf(v, type, p)) {
            BlankTypes[size_t(i)] = type;
            BlankCells[size_t(i)] = p;
        } else {
            BlankTypes[size_t(i)] = TSlot::Boxed;
            BlankBoxes[size_t(i)] = v;
        }
    }
}

int TRowData::AppendBlank(quint64 id)
{
    // When no blank row matches the current stride (never set, or cleared by SetStride or Clear),
    // the new row is all null.
    if (BlankCells.size() != size_t(Stride)) return AppendRow(id);
    Ids.push_back(id);
    const int row = Count() - 1;
    const size_t at = At(row, 0);
    // The blank slots are copied as they are, so text slots share the blank's place in the arena;
    // boxed slots then get a box of their own.
    Cells.insert(Cells.end(), BlankCells.begin(), BlankCells.end());
    Types.insert(Types.end(), BlankTypes.begin(), BlankTypes.end());
    for (int i = 0; i < Stride; ++i)
        if (BlankTypes[size_t(i)] == TSlot::Boxed) Cells[at + size_t(i)] = NewBox(*this, BlankBoxes[size_t(i)]);
    return row;
}

void TRowData::EraseRow(int row)
{
    // Every later row moves down one, so store row numbers after this row change; releasing first
    // counts the texts as garbage for the MaybeCompact that follows.
    for (int f = 0; f < Stride; ++f) Release(row, f);
    const auto from = std::ptrdiff_t(At(row, 0));
    Cells.erase(Cells.begin() + from, Cells.begin() + from + Stride);
    Types.erase(Types.begin() + from, Types.begin() + from + Stride);
    Ids.erase(Ids.begin() + row);
    MaybeCompact();
}

void TRowData::SetStride(int fields)
{
    if (fields == Stride) return;
    const int rows = Count();
    std::vector<quint64> cells(size_t(rows) * size_t(fields), 0);
    std::vector<TSlot> types(size_t(rows) * size_t(fields), TSlot::Null);
    const int keep = std::min(fields, Stride);
    for (int r = 0; r < rows; ++r) {
        // Release runs while Stride still has the old width, so At finds the old places. For
        // example, 2 rows going from stride 3 to 2 release field 2 of each row and keep 4 of 6
        // cells.
        for (int f = keep; f < Stride; ++f) Release(r, f);
        for (int f = 0; f < keep; ++f) {
            cells[size_t(r) * size_t(fields) + size_t(f)] = Cells[At(r, f)];
            types[size_t(r) * size_t(fields) + size_t(f)] = Types[At(r, f)];
        }
    }
    Cells = std::move(cells);
    Types = std::move(types);
    Stride = fields;
    // The blank row no longer matches the width, so AppendBlank appends null rows until SetBlank
    // is called again.
    BlankCells.clear();
    BlankTypes.clear();
    BlankBoxes.clear();
}

void TRowData::Clear()
{
    // The arena and boxes are dropped whole instead of releasing slot by slot; Stride is kept.
    Cells.clear();
    Types.clear();
    Ids.clear();
    Texts.Clear();
    Boxes.clear();
    FreeBoxes.clear();
    BlankCells.clear();
    BlankTypes.clear();
    BlankBoxes.clear();
}

void TRowData::Reserve(size_t rows)
{
    // For example, 20000 rows of 8 fields need 1,280,000 bytes of cells, at least 1 MiB, so that
    // spare room is mapped at once and the arena maps its chunks ahead too.
    Cells.reserve(rows * size_t(Stride));
    Types.reserve(rows * size_t(Stride));
    Ids.reserve(rows);
    constexpr size_t kLarge = size_t(1) << 20;
    auto mapSpare = [](const auto& v) {
        const size_t bytes = (v.capacity() - v.size()) * sizeof(v[0]);
        if (bytes >= kLarge) MapRoom(v.data() + v.size(), bytes);
    };
    mapSpare(Cells);
    mapSpare(Types);
    mapSpare(Ids);
    // The texts of a large fill fill their chunks too.
    Texts.SetMapAhead(rows * size_t(Stride) * sizeof(quint64) >= kLarge);
}

void TRowData::MaybeCompact()
{
    // Packing runs only with at least 65536 characters of garbage making up half of all written.
    // For example, Used 200000 and Garbage 100000 packs; Garbage 90000 does not.
    if (Texts.Garbage() < (qsizetype(1) << 16) || Texts.Garbage() * 2 < Texts.Used()) return;
    TTextArena packed;
    // Payloads of length 0 are kept unchanged. Every other old payload is copied once and then
    // looked up, so slots that shared a place, such as those copied from the blank row, still
    // share one.
    QHash<quint64, quint64> moved;   // texts shared by several slots stay shared
    auto move = [&](quint64 p) {
        if (TTextArena::Length(p) == 0) return p;
        const auto it = moved.constFind(p);
        if (it != moved.constEnd()) return *it;
        const QStringView v = Texts.View(p);
        const quint64 q = packed.Add(reinterpret_cast<const char16_t*>(v.utf16()), v.size());
        moved.insert(p, q);
        return q;
    };
    for (size_t i = 0; i < Types.size(); ++i)
        if (Types[i] == TSlot::Text) Cells[i] = move(Cells[i]);
    for (size_t i = 0; i < BlankTypes.size(); ++i)
        if (BlankTypes[i] == TSlot::Text) BlankCells[i] = move(BlankCells[i]);
    // The old chunks are dropped only after every slot and blank cell points into the packed
    // arena.
    Texts = std::move(packed);
}

// ===================================================================== local clock

namespace MemTableDetail {

qint64 ClockPayload(qint64 julianDay, int msecsOfDay)
{
    // Milliseconds since day 0, so payloads order exactly like the clock. For example, day 10 at
    // 00:00:01.500 gives 864,001,500.
    return julianDay * 86400000LL + msecsOfDay;
}

QDateTime FromClockPayload(quint64 payload)
{
    const qint64 v = qint64(payload);
    qint64 day = v / 86400000LL;
    qint64 ms = v % 86400000LL;
    // Division truncates toward zero, so a negative payload leaves a negative remainder. Moving
    // back one day adds a full day to it: -1 becomes day -1 at 86,399,999 ms.
    if (ms < 0) { ms += 86400000LL; --day; }
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

namespace {

// The zone the local clock follows, read once and again after a second, with the days known to be clean.
struct TLocalDays
{
    // Tz and HadTz record the TZ the zone was read under; Days caches each day's answer until the
    // zone changes.
    QByteArray Tz;          // the TZ variable the zone was read under
    bool HadTz = false;
    QByteArray ZoneId;
    QTimeZone Zone;
    bool NoTransitions = true;
    QHash<qint64, bool> Days;
    QElapsedTimer Age;

    bool TzChanged() const
    {
        const char* tz = getenv("TZ");
        return (tz != nullptr) != HadTz || (tz && Tz != tz);
    }

    void Refresh()
    {
        Age.start();
        const char* tz = getenv("TZ");
        HadTz = tz != nullptr;
        Tz = tz ? QByteArray(tz) : QByteArray();
        const QByteArray id = QTimeZone::systemTimeZoneId();
        // When the system zone id is unchanged and the zone is valid, the zone and the cached days
        // stay; otherwise both are read again.
        if (id == ZoneId && Zone.isValid()) return;
        ZoneId = id;
        Zone = QTimeZone::systemTimeZone();
        // With no transitions, CleanLocalDay answers by the zone's validity alone.
        NoTransitions = !Zone.isValid() || !Zone.hasTransitions();
        Days.clear();
    }
};

TLocalDays& LocalDays()
{
    // There is one instance per process, shared by every table and made on first use.
    static TLocalDays days;
    return days;
}

} // namespace

void RefreshLocalZone()
{
    TLocalDays& days = LocalDays();
    // Unlike CleanLocalDay, this also checks TZ, so a changed TZ is noticed here or once a second
    // has passed.
    if (!days.Age.isValid() || days.TzChanged() || days.Age.elapsed() > 1000) days.Refresh();
}

bool CleanLocalDay(qint64 julianDay)
{
    // Far from today the system's rules may differ from the zone data: such dates take Qt's own road.
    constexpr qint64 kFrom = 2415021;   // 1900-01-01
    constexpr qint64 kTo = 2524594;     // 2200-01-01
    // Days outside this range return false, so SlotOf boxes their date-times.
    if (julianDay < kFrom || julianDay >= kTo) return false;
    TLocalDays& days = LocalDays();
    if (!days.Age.isValid() || days.Age.elapsed() > 1000) days.Refresh();
    if (days.NoTransitions) return days.Zone.isValid();
    const auto it = days.Days.constFind(julianDay);
    if (it != days.Days.constEnd()) return *it;
    // The window runs from midnight UTC of the previous day to midnight UTC two days later. The
    // day is clean only when the zone's next transition after the window's start is absent or at
    // or past its end.
    const QDateTime from(QDate::fromJulianDay(julianDay - 1), QTime(0, 0), Qt::UTC);
    const QDateTime to(QDate::fromJulianDay(julianDay + 2), QTime(0, 0), Qt::UTC);
    const QTimeZone::OffsetData next = days.Zone.nextTransition(from);
    const bool clean = !next.atUtc.isValid() || next.atUtc >= to;
    days.Days.insert(julianDay, clean);
    return clean;
}

// ===================================================================== order from slots

namespace {

// Only operator< is used, so any type with a strict order works.
template <typename T> int Cmp(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

// Bool counts as integer, its payload being 0 or 1.
bool IntegerSlot(TSlot t) { return t == TSlot::Int || t == TSlot::UInt || t == TSlot::Int64 || t == TSlot::Bool; }

} // namespace

int CompareSlots(const TRowData& da, int ra, const TRowData& db, int rb, int field, TFieldKind kind, bool collate,
                 bool caseInsensitive)
{
    const TSlot ta = da.Type(ra, field), tb = db.Type(rb, field);
    const quint64 pa = da.Payload(ra, field), pb = db.Payload(rb, field);
    // Nulls come first, and two nulls are equal.
    if (ta == TSlot::Null || tb == TSlot::Null) return ta == tb ? 0 : (ta == TSlot::Null ? -1 : 1);
    switch (kind) {
    case TFieldKind::String:
    case TFieldKind::Memo:
        if (ta == TSlot::Text && tb == TSlot::Text)
            return CompareTexts(da.Texts.View(pa), db.Texts.View(pb), collate, caseInsensitive);
        break;
    case TFieldKind::Integer: case TFieldKind::Int64: case TFieldKind::UInt32: case TFieldKind::Boolean:
        // Payloads are compared as signed 64-bit values: Int is sign-extended and UInt
        // zero-extended, so mixed slots compare by value. For example, Int -1 is less than UInt 1.
        if (IntegerSlot(ta) && IntegerSlot(tb)) return Cmp(qint64(pa), qint64(pb));
        break;
    case TFieldKind::Currency:
        if (ta == TSlot::Currency && tb == TSlot::Currency) return Cmp(qint64(pa), qint64(pb));
        break;
    case TFieldKind::DateTime:
        if (ta == TSlot::LocalDateTime && tb == TSlot::LocalDateTime) return Cmp(qint64(pa), qint64(pb));
        break;
    case TFieldKind::Date:
        if (ta == TSlot::Date && tb == TSlot::Date) return Cmp(qint64(pa), qint64(pb));
        break;
    default:
        break;
    }
    // Other pairs are read out as QVariants; collate chooses CompareForOrder, otherwise
    // CompareExact.
    const QVariant a = da.Get(ra, field), b = db.Get(rb, field);
    return collate ? CompareForOrder(a, b, kind, caseInsensitive) : CompareExact(a, b, kind);
}

bool IntKeyOfSlot(const TRowData& d, int row, int field, qint64& out)
{
    const TSlot t = d.Type(row, field);
    if (t == TSlot::Null) return false;
    // Integer and money slots yield their payload directly; any other type is read out and passed
    // to IntKeyOf.
    if (IntegerSlot(t) || t == TSlot::Currency) {
        out = qint64(d.Payload(row, field));
        return true;
    }
    return IntKeyOf(d.Get(row, field), out);
}

} // namespace MemTableDetail
