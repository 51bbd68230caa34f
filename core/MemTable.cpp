#include "core/MemTablePrivate.h"

#include <QCollator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMetaType>
#include <QTimeZone>
#include <QtDebug>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>

using namespace MemTableDetail;

namespace {

int CurrencyTypeId()
{
    static const int id = qMetaTypeId<Currency>();
    return id;
}

void RegisterConverters()
{
    static std::once_flag once;
    std::call_once(once, [] {
        QMetaType::registerConverter<Currency, double>(&Currency::ToDouble);
        QMetaType::registerConverter<Currency, QString>([](const Currency& c) { return c.ToJsonNumber(); });
    });
}

bool IsCurrency(const QVariant& v) { return v.metaType().id() == CurrencyTypeId(); }
Currency CurrencyOf(const QVariant& v) { return *static_cast<const Currency*>(v.constData()); }

bool ToInt64(const QVariant& v, qint64& out)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool: out = v.toBool() ? 1 : 0; return true;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::Short:
    case QMetaType::UShort: case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
    case QMetaType::Long: case QMetaType::ULong:
        out = v.toLongLong(); return true;
    case QMetaType::ULongLong: out = qint64(v.toULongLong()); return true;
    case QMetaType::Double: case QMetaType::Float: {
        const double d = v.toDouble();
        if (!std::isfinite(d)) return false;
        out = std::llround(d); return true;
    }
    case QMetaType::QString: case QMetaType::QByteArray: {
        const QString s = v.toString().trimmed();
        bool ok = false;
        out = s.toLongLong(&ok);
        if (ok) return true;
        const double d = s.toDouble(&ok);
        if (ok && std::isfinite(d)) { out = std::llround(d); return true; }
        if (s.compare(u"true", Qt::CaseInsensitive) == 0) { out = 1; return true; }
        if (s.compare(u"false", Qt::CaseInsensitive) == 0) { out = 0; return true; }
        return false;
    }
    default:
        if (IsCurrency(v)) {
            const int64_t raw = CurrencyOf(v).Raw();
            // half away from zero, as money is rounded to whole units
            out = raw >= 0 ? (raw + Currency::Scale / 2) / Currency::Scale : -((-raw + Currency::Scale / 2) / Currency::Scale);
            return true;
        }
        bool ok = false;
        out = v.toLongLong(&ok);
        return ok;
    }
}

bool ToDouble(const QVariant& v, double& out)
{
    if (IsCurrency(v)) { out = CurrencyOf(v).ToDouble(); return true; }
    switch (v.metaType().id()) {
    case QMetaType::QString: case QMetaType::QByteArray: {
        QString s = v.toString().trimmed();
        bool ok = false;
        out = s.toDouble(&ok);
        if (!ok && s.contains(u',') && !s.contains(u'.')) out = s.replace(u',', u'.').toDouble(&ok);
        return ok;
    }
    case QMetaType::Bool: out = v.toBool() ? 1 : 0; return true;
    default: {
        bool ok = false;
        out = v.toDouble(&ok);
        return ok;
    }
    }
}

QString BoolText(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

// Fast ISO 8601 reader for "yyyy-MM-dd[(T| )HH:mm[:ss[.fff]]][Z|+hh:mm]"; the caller falls back to Qt otherwise.
template <typename Ch>
QDateTime ParseIso(const Ch* s, qsizetype n, bool* handled)
{
    *handled = false;
    auto dig = [&](qsizetype at, int cnt) -> int {
        if (at + cnt > n) return -1;
        int v = 0;
        for (int i = 0; i < cnt; ++i) {
            const auto c = s[at + i];
            if (c < '0' || c > '9') return -1;
            v = v * 10 + int(c - '0');
        }
        return v;
    };
    if (n < 10 || s[4] != '-' || s[7] != '-') return {};
    const int y = dig(0, 4), mo = dig(5, 2), d = dig(8, 2);
    if (y < 0 || mo < 0 || d < 0) return {};
    const QDate date(y, mo, d);
    if (!date.isValid()) return {};
    int h = 0, mi = 0, sec = 0, ms = 0;
    qsizetype i = 10;
    if (i < n && (s[i] == 'T' || s[i] == ' ')) {
        h = dig(i + 1, 2);
        if (i + 3 >= n || s[i + 3] != ':') return {};
        mi = dig(i + 4, 2);
        if (h < 0 || mi < 0) return {};
        i += 6;
        if (i < n && s[i] == ':') {
            sec = dig(i + 1, 2);
            if (sec < 0) return {};
            i += 3;
            if (i < n && (s[i] == '.' || s[i] == ',')) {
                ++i;
                int digits = 0, frac = 0;
                while (i < n && s[i] >= '0' && s[i] <= '9') {
                    if (digits < 3) { frac = frac * 10 + int(s[i] - '0'); ++digits; }
                    ++i;
                }
                while (digits < 3) { frac *= 10; ++digits; }
                ms = frac;
            }
        }
    }
    if (h == 24 && mi == 0 && sec == 0 && ms == 0) return {};   // let Qt handle end of day
    const QTime time(h, mi, sec, ms);
    if (!time.isValid()) return {};
    if (i == n) { *handled = true; return QDateTime(date, time); }
    if (s[i] == 'Z' && i + 1 == n) {
        *handled = true;
        return QDateTime(date, time, Qt::UTC).toLocalTime();
    }
    if ((s[i] == '+' || s[i] == '-') && (n - i == 6 || n - i == 5 || n - i == 3)) {
        const int oh = dig(i + 1, 2);
        int om = 0;
        if (n - i == 6) om = dig(i + 4, 2);
        else if (n - i == 5) om = dig(i + 3, 2);
        if (oh < 0 || om < 0) return {};
        const int off = (oh * 60 + om) * 60 * (s[i] == '-' ? -1 : 1);
        *handled = true;
        return QDateTime(date, time, Qt::OffsetFromUTC, off).toLocalTime();
    }
    return {};
}

QCollator& Collator(bool caseInsensitive)
{
    // Text order as a person reads it, the same on every workstation.
    static thread_local QCollator cs = [] { QCollator c(QLocale(QLocale::English, QLocale::UnitedStates)); c.setCaseSensitivity(Qt::CaseSensitive); return c; }();
    static thread_local QCollator ci = [] { QCollator c(QLocale(QLocale::English, QLocale::UnitedStates)); c.setCaseSensitivity(Qt::CaseInsensitive); return c; }();
    return caseInsensitive ? ci : cs;
}

const QString& StrRef(const QVariant& v, QString& tmp)
{
    if (v.metaType().id() == QMetaType::QString) return *static_cast<const QString*>(v.constData());
    tmp = v.toString();
    return tmp;
}

template <typename T> int Cmp(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

int CompareImpl(const QVariant& a, const QVariant& b, TFieldKind kind, bool collate, bool ci)
{
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn) return an == bn ? 0 : (an ? -1 : 1);
    switch (kind) {
    case TFieldKind::String:
    case TFieldKind::Memo: {
        QString ta, tb;
        const QString& sa = StrRef(a, ta);
        const QString& sb = StrRef(b, tb);
        if (collate) {
            const int c = Collator(ci).compare(sa, sb);
            return c != 0 ? c : sa.compare(sb);   // a total order even where the collation sees equals
        }
        const int c = sa.compare(sb, ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case TFieldKind::Integer: case TFieldKind::Int64: case TFieldKind::UInt32: case TFieldKind::Boolean: {
        qint64 x = 0, y = 0;
        ToInt64(a, x);
        ToInt64(b, y);
        return Cmp(x, y);
    }
    case TFieldKind::Float: {
        double x = 0, y = 0;
        ToDouble(a, x);
        ToDouble(b, y);
        return Cmp(x, y);
    }
    case TFieldKind::Currency: {
        const QVariant ca = IsCurrency(a) ? a : Coerce(a, kind);
        const QVariant cb = IsCurrency(b) ? b : Coerce(b, kind);
        if (ca.isNull() || cb.isNull()) return ca.isNull() == cb.isNull() ? 0 : (ca.isNull() ? -1 : 1);
        return Cmp(CurrencyOf(ca).Raw(), CurrencyOf(cb).Raw());
    }
    case TFieldKind::DateTime: {
        const QDateTime x = a.toDateTime();
        const QDateTime y = b.toDateTime();
        // Two local times compare by their clock fields: turning each into an instant asks the
        // system's zone rules (a file look-up per value), which makes sorting a long list slow.
        if (x.timeSpec() == Qt::LocalTime && y.timeSpec() == Qt::LocalTime) {
            if (const int d = Cmp(x.date().toJulianDay(), y.date().toJulianDay()))
                return d;
            return Cmp(x.time().msecsSinceStartOfDay(), y.time().msecsSinceStartOfDay());
        }
        return Cmp(x.toMSecsSinceEpoch(), y.toMSecsSinceEpoch());
    }
    case TFieldKind::Date:
        return Cmp(a.toDate().toJulianDay(), b.toDate().toJulianDay());
    case TFieldKind::Blob:
        return Cmp(a.toByteArray(), b.toByteArray());
    }
    return 0;
}

bool IsDataField(const TFieldDef& f) { return f.Source == TFieldSource::Data; }

QString ValueAsString(const QVariant& v, TFieldKind kind)
{
    if (v.isNull()) return {};
    if (IsCurrency(v)) return CurrencyOf(v).ToJsonNumber();
    switch (v.metaType().id()) {
    case QMetaType::Bool: return BoolText(v.toBool());
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::QDateTime: return v.toDateTime().toString(Qt::ISODate);
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate);
    case QMetaType::QByteArray: return kind == TFieldKind::Blob ? QString::fromUtf8(v.toByteArray()) : v.toString();
    default: return v.toString();
    }
}

qint64 ValueAsInt64(const QVariant& v)
{
    qint64 r = 0;
    if (!v.isNull()) ToInt64(v, r);
    return r;
}

bool ValueAsBool(const QVariant& v)
{
    if (v.isNull()) return false;
    if (v.metaType().id() == QMetaType::Bool) return v.toBool();
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        return s.compare(u"true", Qt::CaseInsensitive) == 0 || s == u"1";
    }
    qint64 i = 0;
    return ToInt64(v, i) && i != 0;
}

double ValueAsDouble(const QVariant& v)
{
    double d = 0;
    if (!v.isNull()) ToDouble(v, d);
    return d;
}

Currency ValueAsCurrency(const QVariant& v)
{
    const QVariant c = Coerce(v, TFieldKind::Currency);
    return c.isNull() ? Currency() : CurrencyOf(c);
}

[[noreturn]] void ThrowNoField(const QString& name)
{
    throw std::out_of_range(("MemTable: no field named " + name).toStdString());
}

} // namespace

// ===================================================================== conversions

namespace MemTableDetail {

QDateTime ParseDateTime(QStringView text)
{
    bool handled = false;
    QDateTime dt = ParseIso(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), &handled);
    if (handled) return dt;
    dt = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    if (dt.isValid() && dt.timeSpec() != Qt::LocalTime) dt = dt.toLocalTime();
    return dt;
}

QVariant Coerce(const QVariant& v, TFieldKind kind)
{
    if (v.isNull()) return {};
    const int t = v.metaType().id();
    switch (kind) {
    case TFieldKind::String:
    case TFieldKind::Memo:
        if (t == QMetaType::QString) return v;
        return ValueAsString(v, kind);
    case TFieldKind::Integer: {
        if (t == QMetaType::Int) return v;
        qint64 i = 0;
        return ToInt64(v, i) ? QVariant(int(i)) : QVariant();
    }
    case TFieldKind::Int64: {
        if (t == QMetaType::LongLong) return v;
        qint64 i = 0;
        return ToInt64(v, i) ? QVariant(qlonglong(i)) : QVariant();
    }
    case TFieldKind::UInt32: {
        if (t == QMetaType::UInt) return v;
        qint64 i = 0;
        return ToInt64(v, i) ? QVariant(uint(quint32(i))) : QVariant();
    }
    case TFieldKind::Boolean:
        if (t == QMetaType::Bool) return v;
        if (t == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.compare(u"true", Qt::CaseInsensitive) == 0 || s == u"1") return true;
            if (s.compare(u"false", Qt::CaseInsensitive) == 0 || s == u"0" || s.isEmpty()) return false;
            return {};
        }
        return ValueAsBool(v);
    case TFieldKind::Float: {
        if (t == QMetaType::Double) return v;
        double d = 0;
        return ToDouble(v, d) ? QVariant(d) : QVariant();
    }
    case TFieldKind::Currency: {
        if (IsCurrency(v)) return v;
        switch (t) {
        case QMetaType::Double: case QMetaType::Float:
            return QVariant::fromValue(Currency::FromDouble(v.toDouble()));
        case QMetaType::QString: case QMetaType::QByteArray: {
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return {};
            const QChar sep = (s.contains(u',') && !s.contains(u'.')) ? u',' : u'.';
            const auto c = (sep == u'.' && s.contains(u'e', Qt::CaseInsensitive)) ? Currency::FromJsonNumberText(s)
                                                                                  : Currency::Parse(s, sep);
            return c ? QVariant::fromValue(*c) : QVariant();
        }
        default: {
            qint64 i = 0;
            return ToInt64(v, i) ? QVariant::fromValue(Currency::FromUnits(i)) : QVariant();
        }
        }
    }
    case TFieldKind::DateTime:
        if (t == QMetaType::QDateTime) return v;
        if (t == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
        if (t == QMetaType::QString) {
            const QDateTime dt = ParseDateTime(v.toString().trimmed());
            return dt.isValid() ? QVariant(dt) : QVariant();
        }
        return v.canConvert<QDateTime>() ? QVariant(v.toDateTime()) : QVariant();
    case TFieldKind::Date:
        if (t == QMetaType::QDate) return v;
        if (t == QMetaType::QDateTime) return v.toDateTime().date();
        if (t == QMetaType::QString) {
            const QDateTime dt = ParseDateTime(v.toString().trimmed());
            return dt.isValid() ? QVariant(dt.date()) : QVariant();
        }
        return {};
    case TFieldKind::Blob:
        if (t == QMetaType::QByteArray) return v;
        if (t == QMetaType::QString) return v.toString().toUtf8();
        return v.toByteArray();
    }
    return v;
}

int CompareForOrder(const QVariant& a, const QVariant& b, TFieldKind kind, bool caseInsensitive)
{
    return CompareImpl(a, b, kind, true, caseInsensitive);
}

int CompareExact(const QVariant& a, const QVariant& b, TFieldKind kind)
{
    return CompareImpl(a, b, kind, false, false);
}

} // namespace MemTableDetail

// ===================================================================== store

void TRowStore::RebuildFieldHash()
{
    FieldByLower.clear();
    for (int i = 0; i < int(Fields.size()); ++i)
        FieldByLower.insert(Fields[size_t(i)].Name.toLower(), i);
}

int TRowStore::FieldIndex(const QString& name) const
{
    for (int i = 0; i < int(Fields.size()) && i < 4; ++i)   // small tables: skip the hash
        if (Fields[size_t(i)].Name == name) return i;
    return FieldByLower.value(name.toLower(), -1);
}

// ===================================================================== TImpl

std::vector<QVariant> MemTable::TImpl::NewRowValues() const
{
    std::vector<QVariant> v(S->Fields.size());
    for (size_t i = 0; i < S->Fields.size(); ++i)
        if (S->Fields[i].DefaultValue.isValid() && IsDataField(S->Fields[i]))
            v[i] = Coerce(S->Fields[i].DefaultValue, S->Fields[i].Kind);
    return v;
}

bool MemTable::TImpl::ResolveIndex()
{
    IndexCols.clear();
    for (const auto& f : Index) {
        const int i = S->FieldIndex(f.Name);
        if (i >= 0) IndexCols.push_back(i);
        else IndexCols.push_back(-1);
    }
    return !Index.empty();
}

QVariant MemTable::TImpl::StoredOrCalc(int storeRow, int field) const
{
    if (field < 0 || field >= FieldCount()) return {};
    const TFieldDef& f = Def(field);
    if (f.Source == TFieldSource::Data) {
        if (storeRow < 0) return size_t(field) < Buffer.size() ? Buffer[size_t(field)] : QVariant();
        const auto& row = S->Rows[size_t(storeRow)].V;
        return size_t(field) < row.size() ? row[size_t(field)] : QVariant();
    }
    const TRecordView rv(q, storeRow);
    if (f.Source == TFieldSource::Calculated)
        return f.Calc ? Coerce(f.Calc(rv), f.Kind) : QVariant();
    if (!f.LookupDataSet || f.LookupResultField.isEmpty()) return {};
    QVariantList keys;
    for (const QString& k : f.KeyFields.split(u';', Qt::SkipEmptyParts)) {
        const int ki = S->FieldIndex(k.trimmed());
        if (ki < 0) return {};
        keys << StoredOrCalc(storeRow, ki);
    }
    return Coerce(f.LookupDataSet->Lookup(f.LookupKeyFields, keys, f.LookupResultField), f.Kind);
}

bool MemTable::TImpl::Passes(int storeRow) const
{
    if (!Filtered || (!Predicate && !RecordFilter)) return true;
    const TRecordView rv(q, storeRow);
    try {
        if (Predicate && !Predicate(rv)) return false;
        if (RecordFilter && !RecordFilter(rv)) return false;
    } catch (const std::exception& e) {
        qWarning() << "MemTable" << q->objectName() << "filter failed:" << e.what();
        return false;
    }
    return true;
}

int MemTable::TImpl::CompareRows(int a, int b) const
{
    for (size_t j = 0; j < IndexCols.size(); ++j) {
        const int col = IndexCols[j];
        if (col < 0) continue;
        const TFieldDef& f = Def(col);
        int c;
        if (f.Source == TFieldSource::Data) {
            const auto& ra = S->Rows[size_t(a)].V;
            const auto& rb = S->Rows[size_t(b)].V;
            static const QVariant null;
            c = CompareForOrder(size_t(col) < ra.size() ? ra[size_t(col)] : null,
                                size_t(col) < rb.size() ? rb[size_t(col)] : null, f.Kind, Index[j].CaseInsensitive);
        } else {
            c = CompareForOrder(StoredOrCalc(a, col), StoredOrCalc(b, col), f.Kind, Index[j].CaseInsensitive);
        }
        if (c != 0) return Index[j].Descending ? -c : c;
    }
    return a < b ? -1 : (a > b ? 1 : 0);
}

void MemTable::TImpl::RebuildView()
{
    View.clear();
    ViewDirty = false;
    ++ViewVersion;
    if (!Active) { RecNo = -1; CurId = 0; Bof = Eof = true; return; }
    const int n = int(S->Rows.size());
    View.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        if (Passes(i)) View.push_back(i);
    if (ResolveIndex())
        std::sort(View.begin(), View.end(), [this](int a, int b) { return CompareRows(a, b) < 0; });
    RelocateCurrent();
}

void MemTable::TImpl::RelocateCurrent()
{
    const int n = int(View.size());
    if (n == 0) { RecNo = -1; CurId = 0; Bof = Eof = true; return; }
    if (RecNo < 0) { Bof = true; Eof = false; }   // was empty: now on the first row
    if (CurId != 0) {
        if (RecNo >= 0 && RecNo < n && S->Rows[size_t(View[size_t(RecNo)])].Id == CurId) return;
        for (int i = 0; i < n; ++i)
            if (S->Rows[size_t(View[size_t(i)])].Id == CurId) { RecNo = i; return; }
    }
    RecNo = std::clamp(RecNo, 0, n - 1);
    CurId = S->Rows[size_t(View[size_t(RecNo)])].Id;
}

void MemTable::TImpl::EnsureView()
{
    if (ViewDirty) RebuildView();
}

int MemTable::TImpl::CurrentStoreRow()
{
    EnsureView();
    return (RecNo >= 0 && RecNo < int(View.size())) ? View[size_t(RecNo)] : -1;
}

void MemTable::TImpl::SetRecNoInternal(int row, bool emitSignal)
{
    EnsureView();
    const int n = int(View.size());
    const int old = RecNo;
    const quint64 oldId = CurId;
    if (n == 0) { RecNo = -1; CurId = 0; }
    else {
        RecNo = std::clamp(row, 0, n - 1);
        CurId = S->Rows[size_t(View[size_t(RecNo)])].Id;
    }
    if (emitSignal && (old != RecNo || oldId != CurId)) EmitCurrentChanged();
}

void MemTable::TImpl::EmitRefilled()
{
    if (DisableCount > 0) { PendingData = true; return; }
    emit q->Refilled();
}

void MemTable::TImpl::EmitRowChanged(int viewRow)
{
    if (DisableCount > 0) { PendingData = true; return; }
    emit q->RowChanged(viewRow);
}

void MemTable::TImpl::EmitCurrentChanged()
{
    if (DisableCount > 0) { PendingCurrent = true; return; }
    emit q->CurrentChanged(RecNo);
}

void MemTable::TImpl::SetState(TDataSetState st)
{
    if (State == st) return;
    State = st;
    if (DisableCount == 0) emit q->StateChanged(st);
}

// Position of a store row within the sorted view (after equals, which keeps store order).
static int InsertPos(MemTable::TImpl* d, int storeRow)
{
    if (d->IndexCols.empty()) {
        // Without an order the view follows the store; a new row is the last one.
        auto it = std::lower_bound(d->View.begin(), d->View.end(), storeRow);
        return int(it - d->View.begin());
    }
    auto it = std::lower_bound(d->View.begin(), d->View.end(), storeRow,
                               [d](int a, int b) { return d->CompareRows(a, b) < 0; });
    return int(it - d->View.begin());
}

void MemTable::TImpl::NotifyRowAppended(int storeRow)
{
    const quint64 newId = S->Rows[size_t(storeRow)].Id;
    const std::vector<MemTable*> cursors = S->Cursors;
    for (MemTable* c : cursors) {
        TImpl* d = c->d.get();
        if (!d->Active) { d->ViewDirty = true; continue; }
        const bool self = d == this;
        if (!d->ViewDirty) {
            if (d->Passes(storeRow)) {
                d->ResolveIndex();
                const int pos = InsertPos(d, storeRow);
                d->View.insert(d->View.begin() + pos, storeRow);
                ++d->ViewVersion;
                if (self) d->RecNo = pos;
                else if (d->RecNo >= 0 && pos <= d->RecNo) ++d->RecNo;
            } else if (self) {
                d->RecNo = std::min(d->RecNo, int(d->View.size()) - 1);
            }
            if (self) d->CurId = newId;
            d->RelocateCurrent();
        } else if (self) {
            d->CurId = newId;
            d->EnsureView();
        }
        if (self) d->Bof = d->Eof = false;
        d->EmitRefilled();
        if (self) d->EmitCurrentChanged();
    }
}

void MemTable::TImpl::NotifyRowUpdated(int storeRow)
{
    const std::vector<MemTable*> cursors = S->Cursors;
    for (MemTable* c : cursors) {
        TImpl* d = c->d.get();
        if (!d->Active) { d->ViewDirty = true; continue; }
        if (d->ViewDirty) { d->EnsureView(); d->EmitRefilled(); d->EmitCurrentChanged(); continue; }
        ++d->ViewVersion;
        const bool self = d == this;
        int oldPos = -1;
        if (self && d->RecNo >= 0 && d->RecNo < int(d->View.size()) && d->View[size_t(d->RecNo)] == storeRow)
            oldPos = d->RecNo;
        else {
            auto it = std::find(d->View.begin(), d->View.end(), storeRow);
            if (it != d->View.end()) oldPos = int(it - d->View.begin());
        }
        const bool passes = d->Passes(storeRow);
        d->ResolveIndex();
        const int n = int(d->View.size());
        if (oldPos >= 0 && passes) {
            const bool inPlace = d->IndexCols.empty()
                || ((oldPos == 0 || d->CompareRows(d->View[size_t(oldPos - 1)], storeRow) < 0)
                    && (oldPos == n - 1 || d->CompareRows(storeRow, d->View[size_t(oldPos + 1)]) < 0));
            if (inPlace) {
                d->EmitRowChanged(oldPos);
                continue;
            }
        }
        const int oldRecNo = d->RecNo;
        if (oldPos >= 0) {
            d->View.erase(d->View.begin() + oldPos);
            if (oldPos < d->RecNo) --d->RecNo;
        }
        if (passes) {
            const int pos = InsertPos(d, storeRow);
            d->View.insert(d->View.begin() + pos, storeRow);
            if (d->S->Rows[size_t(storeRow)].Id == d->CurId) d->RecNo = pos;
            else if (pos <= d->RecNo) ++d->RecNo;
        }
        d->RelocateCurrent();
        d->EmitRefilled();
        if (d->RecNo != oldRecNo || self) d->EmitCurrentChanged();
    }
}

void MemTable::TImpl::NotifyRowDeleted(int storeRow)
{
    const std::vector<MemTable*> cursors = S->Cursors;
    for (MemTable* c : cursors) {
        TImpl* d = c->d.get();
        if (!d->Active) { d->ViewDirty = true; continue; }
        if (d->ViewDirty) { d->EnsureView(); d->EmitRefilled(); d->EmitCurrentChanged(); continue; }
        ++d->ViewVersion;
        int removed = -1;
        for (size_t i = 0; i < d->View.size(); ++i) {
            if (d->View[i] == storeRow) removed = int(i);
            else if (d->View[i] > storeRow) --d->View[i];
        }
        if (removed >= 0) {
            d->View.erase(d->View.begin() + removed);
            if (removed < d->RecNo) --d->RecNo;
            else if (removed == d->RecNo) d->CurId = 0;   // the next row slides into place
        }
        d->RelocateCurrent();
        d->EmitRefilled();
        d->EmitCurrentChanged();
    }
}

void MemTable::TImpl::NotifyRefilled()
{
    const std::vector<MemTable*> cursors = S->Cursors;
    for (MemTable* c : cursors) {
        TImpl* d = c->d.get();
        d->ViewDirty = true;
        if (!d->Active) continue;
        d->RecNo = 0;
        d->CurId = 0;
        d->EnsureView();
        d->Bof = true;
        d->Eof = d->View.empty();
        d->EmitRefilled();
        d->EmitCurrentChanged();
    }
}

void MemTable::TImpl::FillRows(std::vector<TRow>&& rows)
{
    if (Editing()) { Buffer.clear(); State = TDataSetState::dsBrowse; }
    for (auto& r : rows) {
        r.Id = S->NextId++;
        r.V.resize(S->Fields.size());
    }
    S->Rows = std::move(rows);
    ++S->DataVersion;
    const bool wasActive = Active;
    Active = true;
    if (!wasActive) SetState(TDataSetState::dsBrowse);
    NotifyRefilled();
}

namespace {
bool IntegerLike(TFieldKind k)
{
    return k == TFieldKind::Integer || k == TFieldKind::Int64 || k == TFieldKind::UInt32 || k == TFieldKind::Boolean
        || k == TFieldKind::Currency;
}

// The integer key of a stored value of an integer-like kind; false for null.
bool IntKeyOf(const QVariant& v, qint64& out)
{
    switch (v.metaType().id()) {
    case QMetaType::Int: out = *static_cast<const int*>(v.constData()); return true;
    case QMetaType::UInt: out = *static_cast<const uint*>(v.constData()); return true;
    case QMetaType::LongLong: out = *static_cast<const qlonglong*>(v.constData()); return true;
    case QMetaType::Bool: out = *static_cast<const bool*>(v.constData()) ? 1 : 0; return true;
    case QMetaType::UnknownType: case QMetaType::Nullptr: return false;
    default:
        if (IsCurrency(v)) { out = CurrencyOf(v).Raw(); return true; }
        return !v.isNull() && ToInt64(v, out);
    }
}
} // namespace

MemTable::TImpl::TKeyIndex& MemTable::TImpl::KeyIndexFor(int field)
{
    EnsureView();
    TKeyIndex& ki = KeyIndexes[field];
    if (ki.DataVersion == S->DataVersion && ki.ViewVersion == ViewVersion) return ki;
    const TFieldKind kind = Def(field).Kind;
    auto valueOf = [this, field](int viewRow) -> const QVariant& {
        static const QVariant null;
        const auto& r = S->Rows[size_t(View[size_t(viewRow)])].V;
        return size_t(field) < r.size() ? r[size_t(field)] : null;
    };
    ki.IntKeys = IntegerLike(kind);
    ki.Keys.clear();
    ki.Rows.clear();
    if (ki.IntKeys) {
        std::vector<std::pair<qint64, int>> pairs;
        pairs.reserve(View.size());
        for (int i = 0; i < int(View.size()); ++i) {
            qint64 k;
            if (IntKeyOf(valueOf(i), k)) pairs.emplace_back(k, i);
        }
        std::sort(pairs.begin(), pairs.end());
        ki.Keys.reserve(pairs.size());
        ki.Rows.reserve(pairs.size());
        for (const auto& [k, r] : pairs) {
            ki.Keys.push_back(k);
            ki.Rows.push_back(r);
        }
    } else {
        ki.Rows.resize(View.size());
        for (size_t i = 0; i < View.size(); ++i) ki.Rows[i] = int(i);
        std::sort(ki.Rows.begin(), ki.Rows.end(), [&](int a, int b) {
            const int c = CompareExact(valueOf(a), valueOf(b), kind);
            return c != 0 ? c < 0 : a < b;
        });
    }
    ki.DataVersion = S->DataVersion;
    ki.ViewVersion = ViewVersion;
    return ki;
}

bool MemTable::TImpl::IntKeyRange(int field, const QVariant& value, const int*& begin, const int*& end)
{
    if (field < 0 || field >= FieldCount() || Def(field).Source != TFieldSource::Data || !IntegerLike(Def(field).Kind))
        return false;
    TKeyIndex& ki = KeyIndexFor(field);
    begin = end = ki.Rows.data();
    const QVariant probe = Coerce(value, Def(field).Kind);
    qint64 k;
    if (!IntKeyOf(probe, k)) return true;   // null or not of this kind: nothing equals it
    const auto [lo, hi] = std::equal_range(ki.Keys.begin(), ki.Keys.end(), k);
    begin = ki.Rows.data() + (lo - ki.Keys.begin());
    end = ki.Rows.data() + (hi - ki.Keys.begin());
    return true;
}

std::vector<int> MemTable::TImpl::FindViewRows(int field, const QVariant& value)
{
    EnsureView();
    std::vector<int> out;
    if (field < 0 || field >= FieldCount()) return out;
    const TFieldDef& f = Def(field);
    const QVariant probe = Coerce(value, f.Kind);
    if (probe.isNull() && !value.isNull()) return out;   // cannot equal any value of this kind
    if (f.Source != TFieldSource::Data || probe.isNull()) {
        for (int i = 0; i < int(View.size()); ++i)
            if (CompareExact(StoredOrCalc(View[size_t(i)], field), probe, f.Kind) == 0) out.push_back(i);
        return out;
    }
    const int* b;
    const int* e;
    if (IntKeyRange(field, probe, b, e)) {
        out.assign(b, e);
        std::sort(out.begin(), out.end());   // view order
        return out;
    }
    TKeyIndex& ki = KeyIndexFor(field);
    auto valueOf = [this, field](int viewRow) -> const QVariant& {
        static const QVariant null;
        const auto& r = S->Rows[size_t(View[size_t(viewRow)])].V;
        return size_t(field) < r.size() ? r[size_t(field)] : null;
    };
    const TFieldKind kind = f.Kind;
    auto lo = std::lower_bound(ki.Rows.begin(), ki.Rows.end(), probe,
                               [&](int r, const QVariant& p) { return CompareExact(valueOf(r), p, kind) < 0; });
    for (auto it = lo; it != ki.Rows.end() && CompareExact(valueOf(*it), probe, kind) == 0; ++it)
        out.push_back(*it);
    return out;
}

// ===================================================================== TRecordView / TField

QVariant TRecordView::Value(int fieldIndex) const
{
    return fTable->d->StoredOrCalc(fStoreRow, fieldIndex);
}

QVariant TRecordView::Value(const QString& fieldName) const
{
    const int i = fTable->FieldIndex(fieldName);
    if (i < 0) ThrowNoField(fieldName);
    return Value(i);
}

QString TRecordView::AsString(const QString& n) const
{
    const int i = fTable->FieldIndex(n);
    if (i < 0) ThrowNoField(n);
    return ValueAsString(Value(i), fTable->FieldDef(i).Kind);
}
int TRecordView::AsInteger(const QString& n) const { return int(ValueAsInt64(Value(n))); }
qint64 TRecordView::AsLargeInt(const QString& n) const { return ValueAsInt64(Value(n)); }
bool TRecordView::AsBoolean(const QString& n) const { return ValueAsBool(Value(n)); }
double TRecordView::AsFloat(const QString& n) const { return ValueAsDouble(Value(n)); }
Currency TRecordView::AsCurrency(const QString& n) const { return ValueAsCurrency(Value(n)); }
QDateTime TRecordView::AsDateTime(const QString& n) const { return Coerce(Value(n), TFieldKind::DateTime).toDateTime(); }
bool TRecordView::IsNull(const QString& n) const { return Value(n).isNull(); }

const TFieldDef& TField::Def() const { return fTable->FieldDef(fIndex); }

QVariant TField::Value() const
{
    auto* d = fTable->d.get();
    const int row = d->Editing() ? -1 : d->CurrentStoreRow();
    if (row < 0 && !d->Editing()) return {};
    return d->StoredOrCalc(row, fIndex);
}

bool TField::IsNull() const { return Value().isNull(); }
QString TField::AsString() const { return ValueAsString(Value(), Def().Kind); }
int TField::AsInteger() const { return int(ValueAsInt64(Value())); }
qint64 TField::AsLargeInt() const { return ValueAsInt64(Value()); }
quint32 TField::AsUInt32() const { return quint32(ValueAsInt64(Value())); }
bool TField::AsBoolean() const { return ValueAsBool(Value()); }
double TField::AsFloat() const { return ValueAsDouble(Value()); }
Currency TField::AsCurrency() const { return ValueAsCurrency(Value()); }
QDateTime TField::AsDateTime() const { return Coerce(Value(), TFieldKind::DateTime).toDateTime(); }
QDate TField::AsDate() const { return Coerce(Value(), TFieldKind::Date).toDate(); }
QByteArray TField::AsBytes() const
{
    const QVariant v = Value();
    if (v.isNull()) return {};
    return v.metaType().id() == QMetaType::QByteArray ? v.toByteArray() : AsString().toUtf8();
}

void TField::SetValue(const QVariant& v)
{
    auto* d = fTable->d.get();
    if (!d->Editing())
        throw std::logic_error(("MemTable " + fTable->objectName() + ": not in edit or insert state").toStdString());
    const TFieldDef& f = Def();
    if (f.Source != TFieldSource::Data)
        throw std::logic_error(("MemTable: field " + f.Name + " is calculated or a lookup").toStdString());
    if (d->Buffer.size() < size_t(d->FieldCount())) d->Buffer.resize(size_t(d->FieldCount()));
    d->Buffer[size_t(fIndex)] = Coerce(v, f.Kind);
}

// ===================================================================== MemTable

MemTable::MemTable(QObject* parent) : QObject(parent), d(std::make_unique<TImpl>())
{
    RegisterConverters();
    d->q = this;
    d->S = std::make_shared<TRowStore>();
    d->S->Cursors.push_back(this);
}

MemTable::~MemTable()
{
    auto& c = d->S->Cursors;
    c.erase(std::remove(c.begin(), c.end(), this), c.end());
}

void MemTable::AddField(const TFieldDef& def)
{
    if (def.Name.isEmpty()) throw std::invalid_argument("MemTable: a field needs a name");
    if (FieldIndex(def.Name) >= 0)
        throw std::invalid_argument(("MemTable: field " + def.Name + " already exists").toStdString());
    d->S->Fields.push_back(def);
    d->S->RebuildFieldHash();
    ++d->S->StructureVersion;
    for (auto& r : d->S->Rows) r.V.resize(d->S->Fields.size());
    for (MemTable* c : d->S->Cursors)
        if (c->d->Editing()) c->d->Buffer.resize(d->S->Fields.size());
}

TFieldDef& MemTable::AddField(const QString& name, TFieldKind kind, int size)
{
    TFieldDef def;
    def.Name = name;
    def.Kind = kind;
    def.Size = size;
    AddField(def);
    return d->S->Fields.back();
}

void MemTable::ClearFields()
{
    if (Active()) throw std::logic_error("MemTable: fields can only be cleared while the table is closed");
    d->S->Fields.clear();
    d->S->FieldByLower.clear();
    d->S->Rows.clear();
    ++d->S->StructureVersion;
    ++d->S->DataVersion;
    d->KeyIndexes.clear();
    d->NotifyRefilled();   // clones still open must not keep positions into the dropped rows
}

int MemTable::FieldCount() const { return d->FieldCount(); }
const TFieldDef& MemTable::FieldDef(int index) const { return d->S->Fields.at(size_t(index)); }
TFieldDef& MemTable::FieldDef(int index) { return d->S->Fields.at(size_t(index)); }
int MemTable::FieldIndex(const QString& name) const { return d->S->FieldIndex(name); }

TField MemTable::FieldByName(const QString& name)
{
    const int i = FieldIndex(name);
    if (i < 0) ThrowNoField(name);
    return TField(this, i);
}

void MemTable::Open()
{
    if (d->Active) return;
    d->Active = true;
    d->ViewDirty = true;
    d->RecNo = 0;
    d->CurId = 0;
    d->EnsureView();
    d->Bof = true;
    d->Eof = d->View.empty();
    d->SetState(TDataSetState::dsBrowse);
    d->EmitRefilled();
    d->EmitCurrentChanged();
}

void MemTable::Close()
{
    if (!d->Active) return;
    if (d->Editing()) d->Buffer.clear();
    d->Active = false;
    d->View.clear();
    d->ViewDirty = true;
    d->RecNo = -1;
    d->CurId = 0;
    d->Bof = d->Eof = true;
    d->State = TDataSetState::dsBrowse;   // so SetState announces the change
    d->SetState(TDataSetState::dsInactive);
    if (d->Owner && !d->S->Rows.empty()) {
        d->S->Rows.clear();
        ++d->S->DataVersion;
        d->NotifyRefilled();
    }
    d->EmitRefilled();
    d->EmitCurrentChanged();
}

bool MemTable::Active() const { return d->Active; }
TDataSetState MemTable::State() const { return d->State; }

void MemTable::EmptyDataSet()
{
    if (d->Editing()) { d->Buffer.clear(); d->SetState(TDataSetState::dsBrowse); }
    d->S->Rows.clear();
    ++d->S->DataVersion;
    d->NotifyRefilled();
}

int MemTable::RecordCount() const
{
    d->EnsureView();
    return int(d->View.size());
}

int MemTable::RecNo() const
{
    d->EnsureView();
    return d->RecNo;
}

static void CheckBrowseMode(MemTable& t)
{
    if (t.State() == TDataSetState::dsEdit || t.State() == TDataSetState::dsInsert) t.Post();
}

void MemTable::SetRecNo(int row)
{
    CheckBrowseMode(*this);
    d->SetRecNoInternal(row, true);
    d->Bof = d->Eof = d->View.empty();
}

void MemTable::First()
{
    CheckBrowseMode(*this);
    d->SetRecNoInternal(0, true);
    d->Bof = true;
    d->Eof = d->View.empty();
}

void MemTable::Last()
{
    CheckBrowseMode(*this);
    d->EnsureView();
    d->SetRecNoInternal(int(d->View.size()) - 1, true);
    d->Eof = true;
    d->Bof = d->View.empty();
}

void MemTable::Next()
{
    CheckBrowseMode(*this);
    d->EnsureView();
    if (d->RecNo + 1 < int(d->View.size())) {
        d->SetRecNoInternal(d->RecNo + 1, true);
        d->Bof = d->Eof = false;
    } else {
        d->Eof = true;
    }
}

void MemTable::Prior()
{
    CheckBrowseMode(*this);
    d->EnsureView();
    if (d->RecNo > 0) {
        d->SetRecNoInternal(d->RecNo - 1, true);
        d->Bof = d->Eof = false;
    } else {
        d->Bof = true;
    }
}

bool MemTable::Eof() const
{
    d->EnsureView();
    return d->Eof || d->View.empty();
}

bool MemTable::Bof() const
{
    d->EnsureView();
    return d->Bof || d->View.empty();
}

TRecordView MemTable::Record(int viewRow) const
{
    d->EnsureView();
    if (viewRow < 0 || viewRow >= int(d->View.size())) throw std::out_of_range("MemTable: row out of range");
    return TRecordView(this, d->View[size_t(viewRow)]);
}

TRecordView MemTable::Current() const
{
    if (d->Editing()) return TRecordView(this, -1);
    return TRecordView(this, d->CurrentStoreRow());
}

QVariant MemTable::ValueAt(int viewRow, int fieldIndex) const
{
    d->EnsureView();
    if (viewRow < 0 || viewRow >= int(d->View.size())) return {};
    return d->StoredOrCalc(d->View[size_t(viewRow)], fieldIndex);
}

void MemTable::Append()
{
    if (!d->Active) throw std::logic_error(("MemTable " + objectName() + ": cannot append to a closed table").toStdString());
    CheckBrowseMode(*this);
    d->Buffer = d->NewRowValues();
    d->EditId = 0;
    d->SetState(TDataSetState::dsInsert);
}

void MemTable::Edit()
{
    if (!d->Active) throw std::logic_error(("MemTable " + objectName() + ": cannot edit a closed table").toStdString());
    if (d->Editing()) return;
    const int row = d->CurrentStoreRow();
    if (row < 0) { Append(); return; }   // as datasets do: editing an empty table inserts
    d->Buffer = d->S->Rows[size_t(row)].V;
    d->Buffer.resize(size_t(d->FieldCount()));
    d->EditId = d->S->Rows[size_t(row)].Id;
    d->SetState(TDataSetState::dsEdit);
}

void MemTable::Post()
{
    if (!d->Editing()) return;
    if (BeforePost) BeforePost(*this);   // may throw to refuse the row; the edit stays open
    if (!d->Editing()) return;
    auto& rows = d->S->Rows;
    if (d->State == TDataSetState::dsInsert) {
        TRow r;
        r.Id = d->S->NextId++;
        r.V = std::move(d->Buffer);
        r.V.resize(size_t(d->FieldCount()));
        rows.push_back(std::move(r));
        ++d->S->DataVersion;
        d->Buffer.clear();
        d->State = TDataSetState::dsBrowse;
        d->NotifyRowAppended(int(rows.size()) - 1);
    } else {
        int storeRow = -1;
        const int cur = d->CurrentStoreRow();
        if (cur >= 0 && rows[size_t(cur)].Id == d->EditId) storeRow = cur;
        else
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].Id == d->EditId) { storeRow = int(i); break; }
        if (storeRow < 0) {
            d->Buffer.clear();
            d->SetState(TDataSetState::dsBrowse);
            throw std::runtime_error("MemTable: the edited row was deleted meanwhile");
        }
        rows[size_t(storeRow)].V = std::move(d->Buffer);
        d->Buffer.clear();
        ++d->S->DataVersion;
        d->State = TDataSetState::dsBrowse;
        d->CurId = rows[size_t(storeRow)].Id;
        d->NotifyRowUpdated(storeRow);
    }
    if (d->DisableCount == 0) emit StateChanged(TDataSetState::dsBrowse);
    if (AfterPost) AfterPost(*this);
}

void MemTable::Cancel()
{
    if (!d->Editing()) return;
    d->Buffer.clear();
    d->SetState(TDataSetState::dsBrowse);
    if (d->RecNo >= 0) d->EmitRowChanged(d->RecNo);
}

void MemTable::Delete()
{
    if (!d->Active) return;
    if (d->State == TDataSetState::dsInsert) { Cancel(); return; }
    if (d->State == TDataSetState::dsEdit) Cancel();
    const int row = d->CurrentStoreRow();
    if (row < 0) return;
    d->S->Rows.erase(d->S->Rows.begin() + row);
    ++d->S->DataVersion;
    d->NotifyRowDeleted(row);
}

void MemTable::AppendRecord(const QVariantMap& values)
{
    Append();
    for (auto it = values.begin(); it != values.end(); ++it)
        FieldByName(it.key()).SetValue(it.value());
    Post();
}

// Finds the first view row matching; -1 when none.
static int FindRow(MemTable::TImpl* d, const QString& keyFields, const QVariantList& values, TLocateOptions o)
{
    const QStringList names = keyFields.split(u';', Qt::SkipEmptyParts);
    if (names.isEmpty() || names.size() != values.size()) return -1;
    std::vector<int> cols;
    QVariantList probes;
    for (int i = 0; i < names.size(); ++i) {
        const int c = d->S->FieldIndex(names[i].trimmed());
        if (c < 0) return -1;
        cols.push_back(c);
        const TFieldKind k = d->Def(c).Kind;
        const bool text = k == TFieldKind::String || k == TFieldKind::Memo;
        probes << (text ? (values[i].isNull() ? QVariant() : QVariant(values[i].toString())) : Coerce(values[i], k));
        if (probes.back().isNull() && !values[i].isNull()) return -1;
    }
    d->EnsureView();
    if (cols.size() == 1 && !o.CaseInsensitive && !o.PartialKey && d->Def(cols[0]).Source == TFieldSource::Data
        && !probes[0].isNull() && d->View.size() > 32) {
        // The key index pays off only when lookups repeat without changes in between (a grid's
        // lookup fields); a loop of locate-and-edit scans instead of rebuilding it each time.
        auto& ki = d->KeyIndexes[cols[0]];
        const quint64 version = d->S->DataVersion ^ (d->ViewVersion << 32);
        const bool valid = ki.DataVersion == d->S->DataVersion && ki.ViewVersion == d->ViewVersion;
        if (ki.MissVersion != version) { ki.MissVersion = version; ki.Misses = 0; }
        if (valid || ++ki.Misses > 8) {
            const std::vector<int> rows = d->FindViewRows(cols[0], probes[0]);
            return rows.empty() ? -1 : rows.front();
        }
        const size_t col = size_t(cols[0]);
        const TFieldKind kind = d->Def(cols[0]).Kind;
        qint64 key;
        if (IntegerLike(kind) && IntKeyOf(probes[0], key)) {
            for (int r = 0; r < int(d->View.size()); ++r) {
                const auto& row = d->S->Rows[size_t(d->View[size_t(r)])].V;
                qint64 k;
                if (col < row.size() && IntKeyOf(row[col], k) && k == key) return r;
            }
            return -1;
        }
        if ((kind == TFieldKind::String || kind == TFieldKind::Memo) && probes[0].userType() == QMetaType::QString) {
            const QString& p = *static_cast<const QString*>(probes[0].constData());
            for (int r = 0; r < int(d->View.size()); ++r) {
                const auto& row = d->S->Rows[size_t(d->View[size_t(r)])].V;
                if (col < row.size() && row[col].userType() == QMetaType::QString
                    && *static_cast<const QString*>(row[col].constData()) == p)
                    return r;
            }
            return -1;
        }
    }
    for (int r = 0; r < int(d->View.size()); ++r) {
        bool all = true;
        for (size_t j = 0; j < cols.size() && all; ++j) {
            const TFieldDef& f = d->Def(cols[j]);
            const QVariant v = d->StoredOrCalc(d->View[size_t(r)], cols[j]);
            const QVariant& p = probes[int(j)];
            if (p.isNull() || v.isNull()) { all = p.isNull() && v.isNull(); continue; }
            if ((f.Kind == TFieldKind::String || f.Kind == TFieldKind::Memo) && (o.CaseInsensitive || o.PartialKey)) {
                const QString s = v.toString(), ps = p.toString();
                const auto cs = o.CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
                all = o.PartialKey ? s.startsWith(ps, cs) : s.compare(ps, cs) == 0;
            } else {
                all = CompareExact(v, p, f.Kind) == 0;
            }
        }
        if (all) return r;
    }
    return -1;
}

bool MemTable::Locate(const QString& keyFields, const QVariantList& values, TLocateOptions options)
{
    CheckBrowseMode(*this);
    if (!d->Active) return false;
    const int r = FindRow(d.get(), keyFields, values, options);
    if (r < 0) return false;
    d->SetRecNoInternal(r, true);
    d->Bof = d->Eof = false;
    return true;
}

QVariant MemTable::Lookup(const QString& keyFields, const QVariantList& values, const QString& resultField) const
{
    if (!d->Active) return {};
    const int rf = FieldIndex(resultField);
    if (rf < 0) return {};
    const int r = FindRow(d.get(), keyFields, values, {});
    return r < 0 ? QVariant() : d->StoredOrCalc(d->View[size_t(r)], rf);
}

void MemTable::SetIndexFieldNames(const QString& fields)
{
    std::vector<TIndexField> idx;
    for (const QString& part : fields.split(u';', Qt::SkipEmptyParts)) {
        TIndexField f;
        const int colon = part.indexOf(u':');
        f.Name = (colon >= 0 ? part.left(colon) : part).trimmed();
        if (colon >= 0) {
            const QString opts = part.mid(colon + 1).toUpper();
            f.Descending = opts.contains(u'D');
            f.CaseInsensitive = opts.contains(u'N');
        }
        idx.push_back(f);
    }
    SetIndex(idx);
}

void MemTable::SetIndex(const std::vector<TIndexField>& fields)
{
    CheckBrowseMode(*this);
    d->Index = fields;
    d->ViewDirty = true;
    if (!d->Active) return;
    d->EnsureView();
    d->EmitRefilled();
    d->EmitCurrentChanged();
}

QString MemTable::IndexFieldNames() const
{
    QStringList parts;
    for (const auto& f : d->Index) {
        QString s = f.Name;
        if (f.Descending || f.CaseInsensitive)
            s += QStringLiteral(":") + (f.Descending ? QStringLiteral("D") : QString()) + (f.CaseInsensitive ? QStringLiteral("N") : QString());
        parts << s;
    }
    return parts.join(u';');
}

void MemTable::SetFilter(const QString& text, std::function<bool(const TRecordView&)> predicate)
{
    d->FilterText = text;
    d->Predicate = std::move(predicate);
    if (d->Filtered) Refresh();
}

QString MemTable::FilterText() const { return d->FilterText; }

void MemTable::SetFiltered(bool on)
{
    if (d->Filtered == on) return;
    d->Filtered = on;
    Refresh();
}

bool MemTable::Filtered() const { return d->Filtered; }

void MemTable::SetRecordFilter(std::function<bool(const TRecordView&)> onFilterRecord)
{
    d->RecordFilter = std::move(onFilterRecord);
    if (d->Filtered) Refresh();
}

void MemTable::Refresh()
{
    CheckBrowseMode(*this);
    d->ViewDirty = true;
    if (!d->Active) return;
    d->EnsureView();
    d->EmitRefilled();
    d->EmitCurrentChanged();
}

std::unique_ptr<MemTable> MemTable::CloneCursor(QObject* parent)
{
    auto c = std::make_unique<MemTable>(parent);
    c->d->Index = d->Index;
    c->d->FilterText = d->FilterText;
    c->d->Predicate = d->Predicate;
    c->d->RecordFilter = d->RecordFilter;
    c->d->Filtered = d->Filtered;
    c->CloneCursorFrom(*this);
    return c;
}

void MemTable::CloneCursorFrom(MemTable& source)
{
    if (&source == this || source.d->S == d->S) return;
    if (d->Editing()) d->Buffer.clear();
    auto& mine = d->S->Cursors;
    mine.erase(std::remove(mine.begin(), mine.end(), this), mine.end());
    d->S = source.d->S;
    d->S->Cursors.push_back(this);
    d->Owner = false;
    d->KeyIndexes.clear();
    d->Active = source.d->Active;
    d->State = d->Active ? TDataSetState::dsBrowse : TDataSetState::dsInactive;
    d->ViewDirty = true;
    d->RecNo = 0;
    d->CurId = 0;
    d->EnsureView();
    d->Bof = true;
    d->Eof = d->View.empty();
    if (d->DisableCount == 0) emit StateChanged(d->State);
    d->EmitRefilled();
    d->EmitCurrentChanged();
}

MemTable::TBookmark MemTable::GetBookmark() const
{
    if (d->CurrentStoreRow() < 0) return 0;
    return d->CurId;
}

bool MemTable::GotoBookmark(TBookmark bookmark)
{
    CheckBrowseMode(*this);
    if (bookmark == 0) return false;
    d->EnsureView();
    for (int i = 0; i < int(d->View.size()); ++i)
        if (d->S->Rows[size_t(d->View[size_t(i)])].Id == bookmark) {
            d->SetRecNoInternal(i, true);
            d->Bof = d->Eof = false;
            return true;
        }
    return false;
}

bool MemTable::BookmarkValid(TBookmark bookmark) const
{
    if (bookmark == 0) return false;
    d->EnsureView();
    for (int r : d->View)
        if (d->S->Rows[size_t(r)].Id == bookmark) return true;
    return false;
}

void MemTable::DisableControls()
{
    if (d->DisableCount++ == 0) {
        d->StateAtDisable = d->State;
        d->PendingData = d->PendingCurrent = false;
        emit ControlsEnabledChanged(false);
    }
}

void MemTable::EnableControls()
{
    if (d->DisableCount == 0) return;
    if (--d->DisableCount > 0) return;
    emit ControlsEnabledChanged(true);
    if (d->State != d->StateAtDisable) emit StateChanged(d->State);
    const bool data = d->PendingData, current = d->PendingCurrent;
    d->PendingData = d->PendingCurrent = false;
    if (data) emit Refilled();
    if (data || current) emit CurrentChanged(RecNo());
}

bool MemTable::ControlsDisabled() const { return d->DisableCount > 0; }

void MemTable::CopyDataSet(const MemTable& source, bool withStructure)
{
    if (&source == this) return;
    if (withStructure) {
        Close();
        ClearFields();
        for (int i = 0; i < source.FieldCount(); ++i) AddField(source.FieldDef(i));
    }
    if (d->Editing()) Cancel();
    if (!d->Active) Open();
    std::vector<std::pair<int, int>> map;   // source field -> own field
    for (int i = 0; i < FieldCount(); ++i) {
        if (!IsDataField(FieldDef(i))) continue;
        const int si = source.FieldIndex(FieldDef(i).Name);
        if (si >= 0) map.emplace_back(si, i);
    }
    source.d->EnsureView();
    const std::vector<QVariant> blank = d->NewRowValues();
    auto& rows = d->S->Rows;
    rows.reserve(rows.size() + source.d->View.size());
    for (int sr : source.d->View) {
        TRow r;
        r.Id = d->S->NextId++;
        r.V = blank;
        for (const auto& [si, di] : map) r.V[size_t(di)] = Coerce(source.d->StoredOrCalc(sr, si), FieldDef(di).Kind);
        rows.push_back(std::move(r));
    }
    ++d->S->DataVersion;
    for (MemTable* c : std::vector<MemTable*>(d->S->Cursors)) {
        c->d->ViewDirty = true;
        if (!c->d->Active) continue;
        c->d->EnsureView();
        c->d->EmitRefilled();
        c->d->EmitCurrentChanged();
    }
}

// ===================================================================== JSON

namespace {

// A strict JSON reader working straight on the bytes: the answer becomes rows without a DOM in between.
class TJsonRows
{
public:
    TJsonRows(const char* b, const char* e) : fBegin(b), p(b), end(e) {}

    QString Error;
    const char* RootStart = nullptr;

    bool FindRoot(const QStringList& path)
    {
        Ws();
        if (p >= end) return Fail("leeg antwoord");
        if (!Walk(path, 0, 0)) return false;
        Ws();
        if (p != end) return Fail("onverwachte tekens na het JSON-document");
        return true;
    }

    // ---- value readers used by the fill pass (the document is known to be valid)
    void Ws()
    {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
    }

    bool Fail(const char* what)
    {
        if (Error.isEmpty())
            Error = QStringLiteral("Ongeldige JSON op positie %1: %2").arg(qlonglong(p - fBegin)).arg(QString::fromUtf8(what));
        return false;
    }

    // p at the opening quote; leaves p after the closing quote.
    bool String(const char*& s, const char*& e, bool& esc)
    {
        ++p;
        s = p;
        esc = false;
        for (;;) {
            while (p < end && *p != '"' && *p != '\\') ++p;
            if (p >= end) return Fail("tekst niet afgesloten");
            if (*p == '"') break;
            esc = true;
            if (p + 1 >= end) return Fail("tekst niet afgesloten");
            const char c = p[1];
            if (c == 'u') {
                if (p + 6 > end) return Fail("ongeldige \\u");
                for (int i = 2; i < 6; ++i)
                    if (!std::isxdigit(static_cast<unsigned char>(p[i]))) return Fail("ongeldige \\u");
                p += 6;
            } else if (std::strchr("\"\\/bfnrt", c) && c != 0) {
                p += 2;
            } else {
                return Fail("ongeldige escape");
            }
        }
        e = p;
        ++p;
        return true;
    }

    bool Number(const char*& s, const char*& e, bool& integral)
    {
        s = p;
        integral = true;
        if (p < end && *p == '-') ++p;
        if (p >= end || !std::isdigit(static_cast<unsigned char>(*p))) return Fail("ongeldig getal");
        if (*p == '0') ++p;
        else while (p < end && std::isdigit(static_cast<unsigned char>(*p))) ++p;
        if (p < end && *p == '.') {
            integral = false;
            ++p;
            if (p >= end || !std::isdigit(static_cast<unsigned char>(*p))) return Fail("ongeldig getal");
            while (p < end && std::isdigit(static_cast<unsigned char>(*p))) ++p;
        }
        if (p < end && (*p == 'e' || *p == 'E')) {
            integral = false;
            ++p;
            if (p < end && (*p == '+' || *p == '-')) ++p;
            if (p >= end || !std::isdigit(static_cast<unsigned char>(*p))) return Fail("ongeldig getal");
            while (p < end && std::isdigit(static_cast<unsigned char>(*p))) ++p;
        }
        e = p;
        return true;
    }

    bool Literal(const char* word)
    {
        const size_t n = std::strlen(word);
        if (size_t(end - p) < n || std::memcmp(p, word, n) != 0) return Fail("ongeldige waarde");
        p += n;
        return true;
    }

    bool Skip(int depth)
    {
        if (depth > 512) return Fail("te diep genest");
        Ws();
        if (p >= end) return Fail("onverwacht einde");
        const char* s;
        const char* e;
        bool flag;
        switch (*p) {
        case '"': return String(s, e, flag);
        case '{': {
            ++p;
            Ws();
            if (p < end && *p == '}') { ++p; return true; }
            for (;;) {
                Ws();
                if (p >= end || *p != '"') return Fail("naam verwacht");
                if (!String(s, e, flag)) return false;
                Ws();
                if (p >= end || *p != ':') return Fail("':' verwacht");
                ++p;
                if (!Skip(depth + 1)) return false;
                Ws();
                if (p < end && *p == ',') { ++p; continue; }
                if (p < end && *p == '}') { ++p; return true; }
                return Fail("',' of '}' verwacht");
            }
        }
        case '[': {
            ++p;
            Ws();
            if (p < end && *p == ']') { ++p; return true; }
            for (;;) {
                if (!Skip(depth + 1)) return false;
                Ws();
                if (p < end && *p == ',') { ++p; continue; }
                if (p < end && *p == ']') { ++p; return true; }
                return Fail("',' of ']' verwacht");
            }
        }
        case 't': return Literal("true");
        case 'f': return Literal("false");
        case 'n': return Literal("null");
        default: return Number(s, e, flag);
        }
    }

    static QString Unescape(const char* s, const char* e, bool esc)
    {
        if (!esc) return QString::fromUtf8(s, e - s);
        QByteArray out;
        out.reserve(e - s);
        auto hex4 = [](const char* h) {
            uint v = 0;
            for (int i = 0; i < 4; ++i) {
                const char c = h[i];
                v = v * 16 + uint(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
            }
            return v;
        };
        for (const char* c = s; c < e; ++c) {
            if (*c != '\\') { out.append(*c); continue; }
            ++c;
            switch (*c) {
            case 'b': out.append('\b'); break;
            case 'f': out.append('\f'); break;
            case 'n': out.append('\n'); break;
            case 'r': out.append('\r'); break;
            case 't': out.append('\t'); break;
            case 'u': {
                uint cp = hex4(c + 1);
                c += 4;
                if (cp >= 0xD800 && cp < 0xDC00 && c + 6 < e && c[1] == '\\' && c[2] == 'u') {
                    const uint lo = hex4(c + 3);
                    if (lo >= 0xDC00 && lo < 0xE000) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                        c += 6;
                    }
                }
                if (cp >= 0xD800 && cp < 0xE000) cp = 0xFFFD;
                const char32_t ch = char32_t(cp);
                out.append(QString::fromUcs4(&ch, 1).toUtf8());
                break;
            }
            default: out.append(*c); break;
            }
        }
        return QString::fromUtf8(out);
    }

    const char* fBegin;
    const char* p;
    const char* end;

private:
    static bool KeyEquals(const char* s, const char* e, bool esc, const QString& name)
    {
        const QString k = Unescape(s, e, esc);
        return k.compare(name, Qt::CaseInsensitive) == 0;
    }

    // Validates the value at p and, along the path, records where the root value starts.
    bool Walk(const QStringList& path, int seg, int depth)
    {
        Ws();
        if (seg == path.size()) {
            Ws();
            RootStart = p;
            return Skip(depth);
        }
        if (p >= end || *p != '{') return Skip(depth);
        ++p;
        Ws();
        if (p < end && *p == '}') { ++p; return true; }
        bool found = false;
        for (;;) {
            Ws();
            const char* s;
            const char* e;
            bool esc;
            if (p >= end || *p != '"') return Fail("naam verwacht");
            if (!String(s, e, esc)) return false;
            Ws();
            if (p >= end || *p != ':') return Fail("':' verwacht");
            ++p;
            if (!found && KeyEquals(s, e, esc, path[seg])) {
                found = true;
                if (!Walk(path, seg + 1, depth + 1)) return false;
            } else if (!Skip(depth + 1)) {
                return false;
            }
            Ws();
            if (p < end && *p == ',') { ++p; continue; }
            if (p < end && *p == '}') { ++p; return true; }
            return Fail("',' of '}' verwacht");
        }
    }
};

// Exact reading of a JSON number as money: no detour through double.
bool CurrencyFromNumber(const char* s, const char* e, Currency& out)
{
    const char* c = s;
    bool neg = false;
    if (c < e && *c == '-') { neg = true; ++c; }
    __int128 whole = 0;
    int64_t frac = 0;
    int fracDigits = 0, roundDigit = 0;
    bool restNonZero = false;
    bool anyDigit = false;
    for (; c < e && *c >= '0' && *c <= '9'; ++c) {
        anyDigit = true;
        whole = whole * 10 + (*c - '0');
        if (whole > __int128(INT64_MAX / Currency::Scale)) return false;
    }
    if (c < e && *c == '.') {
        for (++c; c < e && *c >= '0' && *c <= '9'; ++c) {
            anyDigit = true;
            const int dgt = *c - '0';
            if (fracDigits < 4) { frac = frac * 10 + dgt; ++fracDigits; }
            else if (fracDigits == 4) { roundDigit = dgt; ++fracDigits; }
            else if (dgt != 0) restNonZero = true;
        }
    }
    if (!anyDigit) return false;
    if (c != e) {
        // Exponent form is rare: let the money type decide. Anything else (a text such as "1,25")
        // is not a plain number; the caller reads it as text.
        if (*c != 'e' && *c != 'E') return false;
        const auto v = Currency::FromJsonNumberText(QString::fromLatin1(s, e - s));
        if (!v) return false;
        out = *v;
        return true;
    }
    for (int i = std::min(fracDigits, 4); i < 4; ++i) frac *= 10;
    int64_t raw = int64_t(whole) * Currency::Scale + frac;
    if (fracDigits > 4 && (roundDigit > 5 || (roundDigit == 5 && (restNonZero || (raw % 2) != 0)))) ++raw;
    out = Currency::FromRaw(neg ? -raw : raw);
    return true;
}

enum class TTok { String, Number, True, False, Null, Nested };

QVariant TokenToValue(TTok tok, const char* s, const char* e, bool flag, TFieldKind kind)
{
    // flag: string had escapes, or number is integral
    switch (tok) {
    case TTok::Null: return {};
    case TTok::True: case TTok::False: {
        const bool b = tok == TTok::True;
        switch (kind) {
        case TFieldKind::String: case TFieldKind::Memo: return b ? QStringLiteral("true") : QStringLiteral("false");
        case TFieldKind::Blob: return {};
        default: return Coerce(QVariant(b), kind);
        }
    }
    case TTok::Nested:
        if (kind == TFieldKind::String || kind == TFieldKind::Memo) return QString::fromUtf8(s, e - s);
        return {};
    case TTok::Number:
        switch (kind) {
        case TFieldKind::Integer: case TFieldKind::Int64: case TFieldKind::UInt32: case TFieldKind::Boolean: {
            qint64 i = 0;
            if (flag && std::from_chars(s, e, i).ec == std::errc()) {
                if (kind == TFieldKind::Integer) return int(i);
                if (kind == TFieldKind::Int64) return qlonglong(i);
                if (kind == TFieldKind::UInt32) return uint(quint32(i));
                return i != 0;
            }
            double d = 0;
            if (std::from_chars(s, e, d).ec != std::errc()) return {};
            return Coerce(QVariant(d), kind);
        }
        case TFieldKind::Float: {
            double d = 0;
            if (std::from_chars(s, e, d).ec != std::errc()) return {};
            return d;
        }
        case TFieldKind::Currency: {
            Currency c;
            return CurrencyFromNumber(s, e, c) ? QVariant::fromValue(c) : QVariant();
        }
        case TFieldKind::String: case TFieldKind::Memo: return QString::fromLatin1(s, e - s);
        default: return {};
        }
    case TTok::String:
        switch (kind) {
        case TFieldKind::String: case TFieldKind::Memo: return TJsonRows::Unescape(s, e, flag);
        case TFieldKind::DateTime: case TFieldKind::Date: {
            QDateTime dt;
            bool handled = false;
            if (!flag) dt = ParseIso(s, e - s, &handled);
            if (!handled) dt = ParseDateTime(TJsonRows::Unescape(s, e, flag).trimmed());
            if (!dt.isValid()) return {};
            return kind == TFieldKind::Date ? QVariant(dt.date()) : QVariant(dt);
        }
        case TFieldKind::Currency: {
            Currency c;
            if (!flag && CurrencyFromNumber(s, e, c)) return QVariant::fromValue(c);
            return Coerce(TJsonRows::Unescape(s, e, flag), kind);
        }
        case TFieldKind::Blob:
            return QByteArray::fromBase64(QByteArray(s, e - s));
        default:
            return Coerce(TJsonRows::Unescape(s, e, flag), kind);
        }
    }
    return {};
}

// Reads one value at r.p (known valid) into a token.
TTok ReadToken(TJsonRows& r, const char*& s, const char*& e, bool& flag)
{
    r.Ws();
    switch (*r.p) {
    case '"': r.String(s, e, flag); return TTok::String;
    case 't': r.p += 4; return TTok::True;
    case 'f': r.p += 5; return TTok::False;
    case 'n': r.p += 4; return TTok::Null;
    case '{': case '[': s = r.p; r.Skip(0); e = r.p; return TTok::Nested;
    default: r.Number(s, e, flag); return TTok::Number;
    }
}

QByteArray LowerKey(const char* s, const char* e, bool esc)
{
    bool ascii = !esc;
    for (const char* c = s; c < e && ascii; ++c) ascii = static_cast<unsigned char>(*c) < 0x80;
    if (!ascii) return TJsonRows::Unescape(s, e, esc).toLower().toUtf8();
    QByteArray k(s, e - s);
    for (char& c : k)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return k;
}

// Kinds for fields made from the answer itself: widened over every row so no value is cut.
enum class TAuto { None, Bool, Int32, Int64, Float, String, Json };

TAuto Widen(TAuto a, TAuto b)
{
    if (a == TAuto::None) return b;
    if (b == TAuto::None || a == b) return a;
    auto numeric = [](TAuto k) { return k == TAuto::Int32 || k == TAuto::Int64 || k == TAuto::Float; };
    if (numeric(a) && numeric(b)) return std::max(a, b);
    return TAuto::String;
}

} // namespace

bool MemTable::LoadFromJson(const QByteArray& json, const QString& rootElement, QString* error)
{
    TJsonRows r(json.constData(), json.constData() + json.size());
    const QStringList path = rootElement.split(u'.', Qt::SkipEmptyParts);
    if (!r.FindRoot(path)) {
        if (error) *error = r.Error;
        return false;
    }
    if (d->Editing()) Cancel();

    auto forEachObject = [&](auto&& onObject) {
        if (!r.RootStart) return;
        r.p = r.RootStart;
        r.Ws();
        if (*r.p == '{') { onObject(); return; }
        if (*r.p != '[') return;
        ++r.p;
        r.Ws();
        if (*r.p == ']') return;
        for (;;) {
            r.Ws();
            if (*r.p == '{') onObject();
            else r.Skip(0);
            r.Ws();
            if (*r.p == ',') { ++r.p; continue; }
            break;
        }
    };
    auto forEachMember = [&](auto&& onMember) {
        ++r.p;   // '{'
        r.Ws();
        if (*r.p == '}') { ++r.p; return; }
        for (int ordinal = 0;; ++ordinal) {
            r.Ws();
            const char* ks;
            const char* ke;
            bool kesc;
            r.String(ks, ke, kesc);
            r.Ws();
            ++r.p;   // ':'
            onMember(ordinal, ks, ke, kesc);
            r.Ws();
            if (*r.p == ',') { ++r.p; continue; }
            ++r.p;   // '}'
            return;
        }
    };

    if (FieldCount() == 0 && r.RootStart) {
        // No fields yet: take them from the first object, their kinds from every object.
        std::vector<QByteArray> keys;
        QStringList names;
        std::vector<TAuto> kinds;
        QHash<QByteArray, int> byKey;
        bool first = true;
        forEachObject([&] {
            forEachMember([&](int, const char* ks, const char* ke, bool kesc) {
                const char* s;
                const char* e;
                bool flag = false;
                const TTok t = ReadToken(r, s, e, flag);
                const QByteArray lk = LowerKey(ks, ke, kesc);
                int idx = byKey.value(lk, -1);
                if (idx < 0) {
                    if (!first) return;
                    idx = int(keys.size());
                    byKey.insert(lk, idx);
                    keys.push_back(lk);
                    names << TJsonRows::Unescape(ks, ke, kesc);
                    kinds.push_back(TAuto::None);
                }
                TAuto k = TAuto::None;
                switch (t) {
                case TTok::String: k = TAuto::String; break;
                case TTok::True: case TTok::False: k = TAuto::Bool; break;
                case TTok::Nested: k = TAuto::Json; break;
                case TTok::Null: k = TAuto::None; break;
                case TTok::Number: {
                    qint64 i = 0;
                    if (!flag || std::from_chars(s, e, i).ec != std::errc()) k = TAuto::Float;
                    else k = (i >= INT_MIN && i <= INT_MAX) ? TAuto::Int32 : TAuto::Int64;
                    break;
                }
                }
                kinds[size_t(idx)] = Widen(kinds[size_t(idx)], k);
            });
            first = false;
        });
        for (size_t i = 0; i < kinds.size(); ++i) {
            TFieldKind k = TFieldKind::String;
            switch (kinds[i]) {
            case TAuto::Bool: k = TFieldKind::Boolean; break;
            case TAuto::Int32: k = TFieldKind::Integer; break;
            case TAuto::Int64: k = TFieldKind::Int64; break;
            case TAuto::Float: k = TFieldKind::Float; break;
            case TAuto::Json: k = TFieldKind::Memo; break;
            default: break;
            }
            AddField(names[int(i)], k);
        }
    }

    // Member name (lower-cased) -> data field.
    QHash<QByteArray, int> fieldByKey;
    for (int i = 0; i < FieldCount(); ++i)
        if (IsDataField(FieldDef(i))) fieldByKey.insert(FieldDef(i).Name.toLower().toUtf8(), i);
    struct TPredict { QByteArray Raw; int Field = -1; };
    std::vector<TPredict> predict;   // answers repeat their member order, so guess by position first
    std::vector<TFieldKind> kinds;
    for (int i = 0; i < FieldCount(); ++i) kinds.push_back(FieldDef(i).Kind);
    const std::vector<QVariant> blank = d->NewRowValues();

    std::vector<TRow> rows;
    forEachObject([&] {
        TRow row;
        row.V = blank;
        forEachMember([&](int ordinal, const char* ks, const char* ke, bool kesc) {
            int field = -1;
            const qsizetype klen = ke - ks;
            if (size_t(ordinal) < predict.size() && predict[size_t(ordinal)].Raw.size() == klen
                && std::memcmp(predict[size_t(ordinal)].Raw.constData(), ks, size_t(klen)) == 0) {
                field = predict[size_t(ordinal)].Field;
            } else {
                field = fieldByKey.value(LowerKey(ks, ke, kesc), -1);
                if (size_t(ordinal) >= predict.size()) predict.resize(size_t(ordinal) + 1);
                predict[size_t(ordinal)] = {QByteArray(ks, klen), field};
            }
            if (field < 0) { r.Skip(0); return; }
            const char* s;
            const char* e;
            bool flag = false;
            const TTok t = ReadToken(r, s, e, flag);
            row.V[size_t(field)] = TokenToValue(t, s, e, flag, kinds[size_t(field)]);
        });
        rows.push_back(std::move(row));
    });
    d->FillRows(std::move(rows));
    return true;
}

bool MemTable::LoadFromJsonValue(const QJsonValue& document, const QString& rootElement, QString* error)
{
    QByteArray bytes;
    if (document.isObject()) bytes = QJsonDocument(document.toObject()).toJson(QJsonDocument::Compact);
    else if (document.isArray()) bytes = QJsonDocument(document.toArray()).toJson(QJsonDocument::Compact);
    else bytes = "null";
    return LoadFromJson(bytes, rootElement, error);
}

QJsonArray MemTable::ToJsonArray() const
{
    QJsonArray out;
    d->EnsureView();
    for (int sr : d->View) {
        QJsonObject o;
        for (int i = 0; i < FieldCount(); ++i) {
            const TFieldDef& f = FieldDef(i);
            if (!IsDataField(f)) continue;
            const QVariant v = d->StoredOrCalc(sr, i);
            QJsonValue j;
            if (v.isNull()) j = QJsonValue::Null;
            else switch (f.Kind) {
                case TFieldKind::String: case TFieldKind::Memo: j = v.toString(); break;
                case TFieldKind::Integer: case TFieldKind::Int64: case TFieldKind::UInt32: j = qint64(v.toLongLong()); break;
                case TFieldKind::Boolean: j = v.toBool(); break;
                case TFieldKind::Float: j = v.toDouble(); break;
                case TFieldKind::Currency: j = ValueAsCurrency(v).ToDouble(); break;
                case TFieldKind::DateTime: j = v.toDateTime().toString(Qt::ISODateWithMs); break;
                case TFieldKind::Date: j = v.toDate().toString(Qt::ISODate); break;
                case TFieldKind::Blob: j = QString::fromLatin1(v.toByteArray().toBase64()); break;
            }
            o.insert(f.Name, j);
        }
        out.append(o);
    }
    return out;
}

// ===================================================================== walks

namespace uDataHelper {

namespace {
void Walk(MemTable& table, const std::function<void()>& proc, bool everyRow)
{
    table.DisableControls();
    auto restore = [&](MemTable::TBookmark bm) {
        try {
            if (bm != 0) table.GotoBookmark(bm);
        } catch (...) {
            // returning to the row is best effort
        }
        table.EnableControls();
    };
    MemTable::TBookmark bm = 0;
    try {
        if (!table.Active()) table.Open();
        bm = table.GetBookmark();
        if (proc) {
            if (everyRow) {
                table.First();
                while (!table.Eof()) {
                    proc();
                    table.Next();
                }
            } else {
                proc();
            }
        }
    } catch (...) {
        restore(bm);
        throw;
    }
    restore(bm);
}
} // namespace

void OperateDataSet(MemTable& table, const std::function<void()>& proc) { Walk(table, proc, false); }
void OperateDataSetRow(MemTable& table, const std::function<void()>& proc) { Walk(table, proc, true); }

} // namespace uDataHelper
