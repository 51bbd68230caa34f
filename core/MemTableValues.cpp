// Value conversion of the memory tables: every write converts to the stored type of the field kind,
// every read converts back; the order used by indexes and key search.
#include "core/MemTablePrivate.h"

#include <QCollator>
#include <QLocale>
#include <QMetaType>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace MemTableDetail {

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

namespace {
// A double rounded to a whole number; false for NaN, an infinity or a value past the 64-bit range
// (2^63 itself is past it, and is the first double there).
bool RoundDouble(double d, qint64& out)
{
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return false;
    const double r = std::round(d);
    if (r >= 9223372036854775808.0) return false;
    out = qint64(r);
    return true;
}
} // namespace

bool ToInt64(const QVariant& v, qint64& out)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool: out = v.toBool() ? 1 : 0; return true;
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::Short:
    case QMetaType::UShort: case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
    case QMetaType::Long: case QMetaType::ULong:
        out = v.toLongLong(); return true;
    case QMetaType::ULongLong: out = qint64(v.toULongLong()); return true;
    case QMetaType::Double: case QMetaType::Float:
        return RoundDouble(v.toDouble(), out);
    case QMetaType::QString: case QMetaType::QByteArray: {
        const QString s = v.toString().trimmed();
        bool ok = false;
        out = s.toLongLong(&ok);
        if (ok) return true;
        const double d = s.toDouble(&ok);
        if (ok && RoundDouble(d, out)) return true;
        if (s.compare(u"true", Qt::CaseInsensitive) == 0) { out = 1; return true; }
        if (s.compare(u"false", Qt::CaseInsensitive) == 0) { out = 0; return true; }
        return false;
    }
    default:
        if (IsCurrency(v)) {
            out = CurrencyOf(v).RoundToUnits();   // half away from zero, as money is rounded to whole units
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

// The parts of "yyyy-MM-dd[(T| )HH:mm[:ss[.fff]]]" and where the rest (zone) starts; false for other forms.
struct TIsoParts
{
    QDate Date;
    QTime Time;
    qsizetype Rest = 0;
};

template <typename Ch>
bool ParseIsoParts(const Ch* s, qsizetype n, TIsoParts& out)
{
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
    if (n < 10 || s[4] != '-' || s[7] != '-') return false;
    const int y = dig(0, 4), mo = dig(5, 2), d = dig(8, 2);
    if (y < 0 || mo < 0 || d < 0) return false;
    out.Date = QDate(y, mo, d);
    if (!out.Date.isValid()) return false;
    int h = 0, mi = 0, sec = 0, ms = 0;
    qsizetype i = 10;
    if (i < n && (s[i] == 'T' || s[i] == ' ')) {
        h = dig(i + 1, 2);
        if (i + 3 >= n || s[i + 3] != ':') return false;
        mi = dig(i + 4, 2);
        if (h < 0 || mi < 0) return false;
        i += 6;
        if (i < n && s[i] == ':') {
            sec = dig(i + 1, 2);
            if (sec < 0) return false;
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
    if (h == 24 && mi == 0 && sec == 0 && ms == 0) return false;   // let Qt handle end of day
    out.Time = QTime(h, mi, sec, ms);
    if (!out.Time.isValid()) return false;
    out.Rest = i;
    return true;
}

// Fast ISO 8601 reader for "yyyy-MM-dd[(T| )HH:mm[:ss[.fff]]][Z|+hh:mm]"; the caller falls back to Qt otherwise.
template <typename Ch>
QDateTime ParseIso(const Ch* s, qsizetype n, bool* handled)
{
    *handled = false;
    TIsoParts parts;
    if (!ParseIsoParts(s, n, parts)) return {};
    const qsizetype i = parts.Rest;
    if (i == n) { *handled = true; return QDateTime(parts.Date, parts.Time); }
    if (s[i] == 'Z' && i + 1 == n) {
        // The back end writes the venue's local clock with a "Z" (as this client sends its own
        // date-times): the clock fields are the value, not a moment in UTC to convert.
        *handled = true;
        return QDateTime(parts.Date, parts.Time);
    }
    if ((s[i] == '+' || s[i] == '-') && (n - i == 6 || n - i == 5 || n - i == 3)) {
        auto dig2 = [&](qsizetype at) -> int {
            if (at + 2 > n || s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return -1;
            return int(s[at] - '0') * 10 + int(s[at + 1] - '0');
        };
        const int oh = dig2(i + 1);
        int om = 0;
        if (n - i == 6) om = dig2(i + 4);
        else if (n - i == 5) om = dig2(i + 3);
        if (oh < 0 || om < 0) return {};
        const int off = (oh * 60 + om) * 60 * (s[i] == '-' ? -1 : 1);
        *handled = true;
        return QDateTime(parts.Date, parts.Time, Qt::OffsetFromUTC, off).toLocalTime();
    }
    return {};
}

// A local clock without zone ("Z" read as the local clock, as above).
template <typename Ch>
bool ParseIsoClockT(const Ch* s, qsizetype n, qint64& julianDay, int& msecsOfDay)
{
    TIsoParts parts;
    if (!ParseIsoParts(s, n, parts)) return false;
    if (parts.Rest != n && !(s[parts.Rest] == 'Z' && parts.Rest + 1 == n)) return false;
    julianDay = parts.Date.toJulianDay();
    msecsOfDay = parts.Time.msecsSinceStartOfDay();
    return true;
}

QCollator& Collator(bool caseInsensitive)
{
    // Text order as a person reads it, the same on every workstation.
    static thread_local QCollator cs = [] { QCollator c(QLocale(QLocale::English, QLocale::UnitedStates)); c.setCaseSensitivity(Qt::CaseSensitive); return c; }();
    static thread_local QCollator ci = [] { QCollator c(QLocale(QLocale::English, QLocale::UnitedStates)); c.setCaseSensitivity(Qt::CaseInsensitive); return c; }();
    return caseInsensitive ? ci : cs;
}

int CompareTexts(QStringView sa, QStringView sb, bool collate, bool caseInsensitive)
{
    if (collate) {
        const int c = Collator(caseInsensitive).compare(sa, sb);
        if (c != 0) return c;
        const int e = sa.compare(sb);   // a total order even where the collation sees equals
        return e < 0 ? -1 : (e > 0 ? 1 : 0);
    }
    const int c = sa.compare(sb, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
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
        return CompareTexts(StrRef(a, ta), StrRef(b, tb), collate, ci);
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
        // NaN sorts after every number and equals itself, so an order over it stays an order.
        const bool xn = std::isnan(x), yn = std::isnan(y);
        if (xn || yn) return xn == yn ? 0 : (xn ? 1 : -1);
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

QDateTime ParseIsoText(const char* s, qsizetype n, bool* handled) { return ParseIso(s, n, handled); }

bool ParseIsoClock(const char* s, qsizetype n, qint64& julianDay, int& msecsOfDay)
{
    return ParseIsoClockT(s, n, julianDay, msecsOfDay);
}

bool ParseIsoClock(const char16_t* s, qsizetype n, qint64& julianDay, int& msecsOfDay)
{
    return ParseIsoClockT(s, n, julianDay, msecsOfDay);
}

QDateTime ParseDateTime(QStringView text)
{
    bool handled = false;
    QDateTime dt = ParseIso(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), &handled);
    if (handled) return dt;
    dt = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    if (dt.isValid() && dt.timeSpec() == Qt::UTC)
        return QDateTime(dt.date(), dt.time());   // a local clock written with "Z", as above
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
        case QMetaType::Double: case QMetaType::Float: {
            // NaN, an infinity or a value past the money range is no amount.
            const auto c = CurrencyFromReal(v.toDouble());
            return c ? QVariant::fromValue(*c) : QVariant();
        }
        case QMetaType::QString: case QMetaType::QByteArray: {
            // Machine text, as AsString writes it: '.' as the decimal separator.
            const auto c = Currency::Parse(v.toString(), u'.');
            return c ? QVariant::fromValue(*c) : QVariant();
        }
        default: {
            // A whole number of units past the money range is no amount.
            qint64 i = 0;
            if (!ToInt64(v, i)) return QVariant();
            const auto c = Currency::TryFromUnits(i);
            return c ? QVariant::fromValue(*c) : QVariant();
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

std::optional<Currency> CurrencyFromReal(double value)
{
    // The amount is value * 10^4 rounded to a whole number. Currency::TryFromDouble rounds twice (to six
    // decimals in text, then half to even to four), which differs from rounding once only within
    // 0.005 of a midpoint between two amounts; below 10^9 the product is exact to 0.001, so away from
    // the midpoints one rounding gives the same amount without making the text.
    if (value > -1e9 && value < 1e9) {
        const double scaled = value * double(Currency::Scale);
        const double whole = std::round(scaled);
        if (std::fabs(scaled - whole) < 0.49) return Currency::FromRaw(qint64(whole));
    }
    return Currency::TryFromDouble(value);
}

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

} // namespace MemTableDetail

QDateTime AnswerDateTime(const QJsonValue& value)
{
    if (!value.isString())
        return {};
    const QString text = value.toString().trimmed();
    return text.isEmpty() ? QDateTime() : MemTableDetail::ParseDateTime(text);
}
