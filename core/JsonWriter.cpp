/*
 * Streaming JSON text builder: each Begin/Key/Value call appends to the byte buffer fOut, and the
 * stack fLevels records for each open container whether it is an object and whether it already
 * holds an item, which decides commas and line breaks. Inside an object, Key must come before each
 * value; fAfterKey lets that value skip its own separator. Begin and End calls must balance; debug
 * builds assert this. Quote escapes strings in one of the TJsonNonAscii modes. The free functions
 * write and read the date form used by the back end and fetch members leniently, matching exact,
 * case-insensitive or "F"-prefixed names.
 */
#include "core/JsonWriter.h"

#include <QJsonArray>
#include <QTimeZone>
#include <QVariant>

#include <QLocale>

#include <cmath>
#include <limits>

TJsonWriter::TJsonWriter(TJsonNonAscii nonAscii)
    : fNonAscii(nonAscii)
{
}

// With fIndent at zero or below, the output stays on one line; otherwise a newline is followed by
// depth × fIndent spaces.
void TJsonWriter::NewLine(int depth)
{
    if (fIndent <= 0)
        return;
    fOut += '\n';
    fOut += QByteArray(depth * fIndent, ' ');
}

// A value straight after Key has its separator written already; inside an array, the second and
// later items get a comma first. A value at top level gets no prefix at all.
void TJsonWriter::BeforeValue()
{
    if (fAfterKey) {
        fAfterKey = false;
        return;
    }
    if (!fLevels.isEmpty()) {
        Q_ASSERT_X(!fLevels.last().IsObject, "TJsonWriter", "a value inside an object needs a key");
        if (fLevels.last().HasItems)
            fOut += ',';
        fLevels.last().HasItems = true;
        NewLine(int(fLevels.size()));
    }
}

void TJsonWriter::Open(char bracket, bool isObject)
{
    BeforeValue();
    fOut += bracket;
    fLevels.append({isObject, false});
}

// A line break comes before the bracket only when the container had items, so an empty one stays
// "{}". Example with fIndent 2: BeginObject, Key("a"), Value(1), EndObject gives "{\n  \"a\":
// 1\n}".
void TJsonWriter::Close(char bracket, bool isObject)
{
    Q_ASSERT_X(!fLevels.isEmpty() && fLevels.last().IsObject == isObject && !fAfterKey, "TJsonWriter",
               "unbalanced End call");
    bool hadItems = false;
    // Guarded so an unbalanced End in a release build writes only the bracket instead of touching
    // an empty stack.
    if (!fLevels.isEmpty()) {
        hadItems = fLevels.last().HasItems;
        fLevels.removeLast();
    }
    if (hadItems)
        NewLine(int(fLevels.size()));
    fOut += bracket;
}

TJsonWriter& TJsonWriter::BeginObject() { Open('{', true); return *this; }
TJsonWriter& TJsonWriter::EndObject() { Close('}', true); return *this; }
TJsonWriter& TJsonWriter::BeginArray() { Open('[', false); return *this; }
TJsonWriter& TJsonWriter::EndArray() { Close(']', false); return *this; }

TJsonWriter& TJsonWriter::Key(QStringView name)
{
    Q_ASSERT_X(!fLevels.isEmpty() && fLevels.last().IsObject && !fAfterKey, "TJsonWriter",
               "a key belongs directly inside an object");
    // In a release build, a key outside an object is dropped and the chain continues.
    if (fLevels.isEmpty())
        return *this;
    if (fLevels.last().HasItems)
        fOut += ',';
    fLevels.last().HasItems = true;
    NewLine(int(fLevels.size()));
    fOut += Quote(name, fNonAscii);
    // The space after the colon appears only in indented output.
    fOut += fIndent > 0 ? ": " : ":";
    fAfterKey = true;
    return *this;
}

TJsonWriter& TJsonWriter::Value(QStringView text)
{
    BeforeValue();
    fOut += Quote(text, fNonAscii);
    return *this;
}

TJsonWriter& TJsonWriter::Value(int number)
{
    BeforeValue();
    fOut += QByteArray::number(number);
    return *this;
}

TJsonWriter& TJsonWriter::Value(qint64 number)
{
    BeforeValue();
    fOut += QByteArray::number(number);
    return *this;
}

// FloatingPointShortest writes the fewest digits that read back to the same double: 0.1 becomes
// "0.1".
TJsonWriter& TJsonWriter::Value(double number)
{
    BeforeValue();
    // JSON has no NaN or infinity.
    if (!std::isfinite(number))
        fOut += "null";
    else
        fOut += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
    return *this;
}

TJsonWriter& TJsonWriter::Value(Currency amount)
{
    BeforeValue();
    // The amount's own JSON number text, so money is never passed through a double here.
    fOut += amount.ToJsonNumber().toLatin1();
    return *this;
}

TJsonWriter& TJsonWriter::Value(bool flag)
{
    BeforeValue();
    fOut += flag ? "true" : "false";
    return *this;
}

TJsonWriter& TJsonWriter::Null()
{
    BeforeValue();
    fOut += "null";
    return *this;
}

// Arrays and objects are written through the same Begin/Key/End calls, so they follow the current
// indentation and escaping mode.
TJsonWriter& TJsonWriter::Value(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool: return Value(value.toBool());
    case QJsonValue::Double: {
        const QVariant v = value.toVariant();   // whole numbers stay exact 64-bit integers
        if (v.userType() == QMetaType::LongLong) return Value(qint64(v.toLongLong()));
        return Value(value.toDouble());
    }
    case QJsonValue::String: return Value(value.toString());
    case QJsonValue::Array: {
        BeginArray();
        for (const QJsonValue& item : value.toArray()) Value(item);
        return EndArray();
    }
    case QJsonValue::Object: {
        BeginObject();
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            Key(it.key());
            Value(it.value());
        }
        return EndObject();
    }
    default: return Null();
    }
}

TJsonWriter& TJsonWriter::DateTime(const QDateTime& when)
{
    return Value(FormatJsonDateTime(when));
}

// The bytes are appended without checking; only the comma and line break before them are handled.
TJsonWriter& TJsonWriter::Raw(const QByteArray& json)
{
    BeforeValue();
    fOut += json;
    return *this;
}

QByteArray TJsonWriter::Quote(QStringView text, TJsonNonAscii nonAscii)
{
    static const char hex[] = "0123456789abcdef";
    auto escapeUnit = [](QByteArray& out, char16_t unit) {
        out += "\\u";
        out += hex[(unit >> 12) & 0xF];
        out += hex[(unit >> 8) & 0xF];
        out += hex[(unit >> 4) & 0xF];
        out += hex[unit & 0xF];
    };

    QByteArray out;
    out.reserve(text.size() + 2);
    out += '"';
    // In Utf8 mode, non-ASCII units are gathered into runs and converted together, so a surrogate
    // pair is encoded as one UTF-8 character.
    qsizetype plainStart = -1;  // start of a run of non-ASCII characters written as UTF-8
    auto flushPlain = [&](qsizetype end) {
        if (plainStart >= 0) {
            out += text.mid(plainStart, end - plainStart).toUtf8();
            plainStart = -1;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            if (nonAscii != TJsonNonAscii::Utf8)
                escapeUnit(out, c);
            else if (plainStart < 0)
                plainStart = i;
            continue;
        }
        flushPlain(i);
        if (c < 0x20 && nonAscii == TJsonNonAscii::AsciiOnly) {
            escapeUnit(out, c);
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // DEL and control characters without a short form are escaped in every mode.
            if (c < 0x20 || c == 0x7F)
                escapeUnit(out, c);
            else
                out += char(c);
        }
    }
    flushPlain(text.size());
    out += '"';
    return out;
}

QString FormatJsonDateTime(const QDateTime& when)
{
    // An invalid moment is written as this fixed string rather than left empty.
    if (!when.isValid())
        return QStringLiteral("1899-12-30T00:00:00.000Z");
    // The clock fields as stored, whatever zone the value carries.
    return when.date().toString(Qt::ISODate) + u'T' + when.time().toString(u"HH:mm:ss.zzz") + u'Z';
}

// The result is always in UTC, or invalid for an empty or unreadable text.
QDateTime ParseJsonDateTime(QStringView text)
{
    const QString t = text.trimmed().toString();
    if (t.isEmpty())
        return {};
    // A ten-character text is read as a date only, at midnight UTC: "2024-03-14" gives 00:00 UTC
    // of that day.
    if (t.size() == 10) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        return d.isValid() ? QDateTime(d, QTime(0, 0), QTimeZone::utc()).toUTC() : QDateTime();
    }
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        return {};
    if (dt.timeSpec() == Qt::LocalTime)
        dt = QDateTime(dt.date(), dt.time(), QTimeZone::utc());  // no zone given: taken as UTC
    return dt.toUTC();
}

// Three passes, first match wins: exact name, then any case, then the name with a leading "F" or
// "f". For "Id", a key "ID" beats "FId". If nothing matches, the result is Undefined.
QJsonValue JsonMember(const QJsonObject& object, QStringView name)
{
    const auto exact = object.constFind(name);
    if (exact != object.constEnd())
        return exact.value();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    // A member may also be spelled as the field itself, with its leading "F".
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QString& key = it.key();
        if (key.size() == name.size() + 1 && (key.front() == u'F' || key.front() == u'f')
            && QStringView(key).mid(1).compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return QJsonValue(QJsonValue::Undefined);
}

bool JsonHasMember(const QJsonObject& object, QStringView name)
{
    return !JsonMember(object, name).isUndefined();
}

QString JsonString(const QJsonObject& object, QStringView name, const QString& fallback)
{
    const QJsonValue v = JsonMember(object, name);
    if (v.isString())
        return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers below 9e15 are written without a fraction: 42.0 gives "42", and 1.5 gives
        // "1.5".
        if (std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return fallback;
}

int JsonInt(const QJsonObject& object, QStringView name, int fallback)
{
    const QJsonValue v = JsonMember(object, name);
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (d >= double(std::numeric_limits<int>::min()) && d <= double(std::numeric_limits<int>::max()))
            return int(d);
        return fallback;
    }
    if (v.isString()) {
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        return ok ? n : fallback;
    }
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    return fallback;
}

bool JsonBool(const QJsonObject& object, QStringView name, bool fallback)
{
    const QJsonValue v = JsonMember(object, name);
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0.0;
    if (v.isString()) {
        const QString s = v.toString().trimmed();
        // Only "true", "1", "false" and "0" (ignoring case and surrounding spaces) are read; any
        // other string gives the fallback.
        if (s.compare(u"true", Qt::CaseInsensitive) == 0 || s == u"1")
            return true;
        if (s.compare(u"false", Qt::CaseInsensitive) == 0 || s == u"0")
            return false;
    }
    return fallback;
}

Currency JsonCurrency(const QJsonObject& object, QStringView name, Currency fallback)
{
    const QJsonValue v = JsonMember(object, name);
    if (v.isDouble())
        return Currency::FromDouble(v.toDouble());
    if (v.isString()) {
        // A string is read with "." as the decimal separator, whatever the program's format
        // settings say.
        if (auto c = Currency::Parse(v.toString(), u'.'))
            return *c;
    }
    return fallback;
}

QDateTime JsonDateTime(const QJsonObject& object, QStringView name)
{
    const QJsonValue v = JsonMember(object, name);
    // Only a string member is parsed; a missing member or a number gives an invalid QDateTime.
    return v.isString() ? ParseJsonDateTime(v.toString()) : QDateTime();
}

QJsonObject JsonObject(const QJsonObject& object, QStringView name)
{
    // A missing or non-object member gives an empty object.
    return JsonMember(object, name).toObject();
}
