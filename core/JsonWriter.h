#pragma once
// An order-keeping JSON writer (QJsonObject sorts its keys, and the back end reads some bodies member by
// member) and a few readers that look members up without regard to case, as the back end's answers need.
#include "core/Currency.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QVector>

// How characters outside 7-bit ASCII are written: as UTF-8 bytes, or as \uXXXX escapes (UTF-16 units).
// AsciiOnly escapes control characters as \uXXXX too (no short forms such as \n), so the text is plain
// printable 7-bit ASCII.
enum class TJsonNonAscii { Utf8, Escape, AsciiOnly };

// Writes compact JSON in the order of the calls. Members of an object are written as Key(...) followed by
// one value (or a nested Begin/End); the Member(...) helpers do both in one call.
//
//     TJsonWriter w;
//     w.BeginObject().Member("orderId", 12).Member("amount", price).EndObject();
//     QByteArray body = w.ToUtf8();
class TJsonWriter
{
public:
    explicit TJsonWriter(TJsonNonAscii nonAscii = TJsonNonAscii::Utf8);
    // Writes every member and element on its own line, indented by `spaces` per level (0: compact).
    TJsonWriter& SetIndent(int spaces) { fIndent = spaces; return *this; }

    TJsonWriter& BeginObject();
    TJsonWriter& EndObject();
    TJsonWriter& BeginArray();
    TJsonWriter& EndArray();
    TJsonWriter& Key(QStringView name);

    TJsonWriter& Value(QStringView text);
    TJsonWriter& Value(const QString& text) { return Value(QStringView(text)); }
    TJsonWriter& Value(const char* utf8) { return Value(QString::fromUtf8(utf8)); }
    TJsonWriter& Value(int number);
    TJsonWriter& Value(qint64 number);
    TJsonWriter& Value(double number);   // not for money: use Currency
    TJsonWriter& Value(Currency amount); // shortest exact form: 12.5, 3, -0.25
    TJsonWriter& Value(bool flag);
    TJsonWriter& Null();
    TJsonWriter& Value(const QJsonValue& value);   // scalars, arrays and objects as Qt holds them
    TJsonWriter& DateTime(const QDateTime& when);  // see FormatJsonDateTime
    // A ready piece of JSON (an array of records written elsewhere); inserted as it stands.
    TJsonWriter& Raw(const QByteArray& json);

    template <typename T>
    TJsonWriter& Member(QStringView name, const T& value) { Key(name); return Value(value); }
    TJsonWriter& Member(QStringView name, const char* utf8) { Key(name); return Value(utf8); }
    TJsonWriter& DateTimeMember(QStringView name, const QDateTime& when) { Key(name); return DateTime(when); }
    TJsonWriter& NullMember(QStringView name) { Key(name); return Null(); }

    QByteArray ToUtf8() const { return fOut; }
    QString ToString() const { return QString::fromUtf8(fOut); }

    // The text of a JSON string literal, quotes included.
    static QByteArray Quote(QStringView text, TJsonNonAscii nonAscii = TJsonNonAscii::Utf8);

private:
    void BeforeValue();
    void Open(char bracket, bool isObject);
    void Close(char bracket, bool isObject);

    void NewLine(int depth);

    struct TLevel { bool IsObject; bool HasItems; };
    int fIndent = 0;
    QByteArray fOut;
    QVector<TLevel> fLevels;
    bool fAfterKey = false;
    TJsonNonAscii fNonAscii;
};

// Date-times travel as ISO 8601 with milliseconds and a trailing "Z"; the stored clock fields are written
// unchanged (taken as UTC, not converted). A null or invalid date-time is the zero date-time of the back
// end's platform, "1899-12-30T00:00:00.000Z".
QString FormatJsonDateTime(const QDateTime& when);
// Reads ISO 8601 text (with or without milliseconds, with "Z", an offset or no zone; a plain date) into a
// UTC date-time; text without a zone is taken as UTC. Invalid for anything else.
QDateTime ParseJsonDateTime(QStringView text);

// Case-insensitive member look-up: an exact match first, else the first member equal without regard to
// case, else a member named "F" followed by the name (the field's own spelling). Undefined when there is none.
QJsonValue JsonMember(const QJsonObject& object, QStringView name);
bool JsonHasMember(const QJsonObject& object, QStringView name);

// Typed readers over JsonMember. A missing or null member gives the fallback. Numbers given as text and
// text given as numbers are accepted, since the back end is not always consistent about them.
QString JsonString(const QJsonObject& object, QStringView name, const QString& fallback = {});
int JsonInt(const QJsonObject& object, QStringView name, int fallback = 0);
bool JsonBool(const QJsonObject& object, QStringView name, bool fallback = false);
Currency JsonCurrency(const QJsonObject& object, QStringView name, Currency fallback = {});
QDateTime JsonDateTime(const QJsonObject& object, QStringView name);  // invalid when missing or unreadable
QJsonObject JsonObject(const QJsonObject& object, QStringView name);  // empty when missing or no object
