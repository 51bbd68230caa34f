/*
 * Exercises MemTable: filling it from JSON and writing it back out, and reading its view of the
 * rows through index, filter, calculated and lookup fields, locate and bookmarks. Fills cover root
 * paths, typed fields, exact money, failing and marking fills, and answers read straight from a
 * transport buffer. Editing goes through Append or Edit, the field setters, and Post or Cancel,
 * with BeforePost and AfterPost hooks. Cloned cursors share one set of rows but keep their own
 * position, filter and order. Further tests cover signals held while controls are disabled, the
 * uDataHelper walks that restore the cursor, key searches while rows change, and case-blind field
 * names.
 */
#include "core/CurlTransport.h"
#include "core/MemTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <algorithm>
#include <stdexcept>

namespace {

// Adds the four fields most tests share; Name is the only one given a size, 250.
void DefineTicketTypes(MemTable& t)
{
    t.AddField("TicketTypeId", TFieldKind::Integer);
    t.AddField("Name", TFieldKind::String, 250);
    t.AddField("SalePrice", TFieldKind::Currency);
    t.AddField("Prio", TFieldKind::Integer);
}

// Reads one field of every row as text by walking RecordCount and Record(r), so the list follows
// the current view: index order and, with filtering on, only passing rows.
QStringList Column(const MemTable& t, const QString& field)
{
    QStringList out;
    for (int r = 0; r < t.RecordCount(); ++r)
        out << t.Record(r).AsString(field);
    return out;
}

// Opens the table only when it is closed, so a table that is already open is appended to; each map
// becomes one appended row.
void Fill(MemTable& t, const QList<QVariantMap>& rows)
{
    if (!t.Active()) t.Open();
    for (const auto& r : rows) t.AppendRecord(r);
}

// Ids 1..6 with names, prices and prios chosen so that orders and filters disagree.
void FillSix(MemTable& t)
{
    // Prices come as texts in several forms ("7.5", "45", "0") that the Currency field must parse,
    // and prio 1 is shared by ids 1, 2 and 4 to test ties.
    Fill(t, {{{"TicketTypeId", 1}, {"Name", "Normaal"}, {"SalePrice", "12.50"}, {"Prio", 1}},
             {{"TicketTypeId", 2}, {"Name", "cjp"}, {"SalePrice", "8.00"}, {"Prio", 1}},
             {{"TicketTypeId", 3}, {"Name", "Popcorn"}, {"SalePrice", "3.25"}, {"Prio", 2}},
             {{"TicketTypeId", 4}, {"Name", "Kind"}, {"SalePrice", "7.5"}, {"Prio", 1}},
             {{"TicketTypeId", 5}, {"Name", "Arrangement"}, {"SalePrice", "45"}, {"Prio", 4}},
             {{"TicketTypeId", 6}, {"Name", "Vrijkaart"}, {"SalePrice", "0"}, {"Prio", 3}}});
}

} // namespace

TEST(MemTableJson, FillsFromRootElementDottedPathAndObjectRoot)
{
    struct Case { const char* name; QByteArray json; QString root; QStringList names; };
    // Each case gives the JSON, the root path handed to LoadFromJson, and the Name values expected
    // in row order; an empty list means the fill succeeds with no rows.
    const Case cases[] = {
        {"document is the array", R"([{"name":"A"},{"name":"B"}])", "", {"A", "B"}},
        {"plain root", R"({"ticketTypes":[{"Name":"A"}],"x":1})", "ticketTypes", {"A"}},
        {"dotted path", R"({"giftCard":{"id":1,"giftCardVouchers":[{"name":"V1"},{"name":"V2"}]}})",
         "giftCard.giftCardVouchers", {"V1", "V2"}},
        {"root names ignore case", R"({"GiftCard":{"GIFTCARDVOUCHERS":[{"name":"V"}]}})", "giftCard.giftCardVouchers", {"V"}},
        {"object at root gives one row", R"({"visitor":{"NAME":"Jan","extra":true}})", "visitor", {"Jan"}},
        {"missing root gives an empty table", R"({"other":[{"name":"A"}]})", "ticketTypes", {}},
        {"missing middle of a path", R"({"giftCard":[{"giftCardVouchers":[]}]})", "giftCard.giftCardVouchers", {}},
        {"null root gives an empty table", R"({"ticketTypes":null})", "ticketTypes", {}},
        {"non-objects in the array are skipped", R"([1,{"name":"A"},"x",[2]])", "", {"A"}},
        {"escapes in names and values", R"([{"n\u0061me":"caf\u00e9 \"x\"\n\ud83d\ude00"}])", "",
         {QString::fromUtf8("café \"x\"\n\xF0\x9F\x98\x80")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemTable t;
        DefineTicketTypes(t);
        QString error;
        // Every case must succeed, including a missing, null or broken path, so an absent root
        // yields an empty table, not an error.
        ASSERT_TRUE(t.LoadFromJson(c.json, c.root, &error)) << error.toStdString();
        EXPECT_TRUE(t.Active());
        // Members "name" and "NAME" both fill the field Name, so members match fields without
        // regard to case.
        EXPECT_EQ(Column(t, "Name"), c.names);
        // After a fill the cursor is on row 0, or -1 when no rows came in.
        EXPECT_EQ(t.RecNo(), c.names.isEmpty() ? -1 : 0);
    }
}

TEST(MemTableJson, CurrencyKeepsFourDecimalsExactly)
{
    MemTable t;
    t.AddField("Amount", TFieldKind::Currency);
    const QByteArray json = R"([{"amount":12.3456},{"amount":0.1},{"amount":-3.5},{"amount":"7.25"},
        {"amount":922337203685.4775},{"amount":1.00005},{"amount":1.00015},{"amount":2E2},{"amount":null},
        {"amount":""}])";
    ASSERT_TRUE(t.LoadFromJson(json));
    // Raw is the amount times 10000: 12.3456 gives 123456. 922337203685.4775 gives
    // 9223372036854775, an odd value above 2^53 that no double holds, so the digits are read
    // exactly. The two fifth-decimal halves, 10000.5 and 10001.5, land on the even values 10000
    // and 10002. 2E2 gives 2000000.
    const std::vector<int64_t> raw{123456, 1000, -35000, 72500, 9223372036854775, 10000, 10002, 2000000};
    // Ten rows: the eight amounts checked below, then null and empty text.
    ASSERT_EQ(t.RecordCount(), 10);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.Record(i).AsCurrency("Amount").Raw(), raw[size_t(i)]);
    }
    EXPECT_TRUE(t.Record(8).IsNull("Amount"));
    EXPECT_TRUE(t.Record(9).IsNull("Amount")) << "an empty text is no amount, not zero";
    // The stored value is the money type itself, not a double.
    EXPECT_EQ(t.ValueAt(0, 0).metaType().id(), qMetaTypeId<Currency>());
}

TEST(MemTableJson, AValueThatDoesNotFitFailsTheFillNamingTableFieldAndRow)
{
    // row is the 1-based row the error must name, set by where the bad value lies in the array;
    // for example, the third object in the money-with-a-unit case.
    struct Case { const char* name; TFieldKind kind; QByteArray json; int row; };
    const Case cases[] = {
        {"number past an Integer field", TFieldKind::Integer, R"([{"value":1},{"value":3000000000}])", 2},
        {"text into an Integer field", TFieldKind::Integer, R"([{"value":"abc"}])", 1},
        {"decimal into an Integer field", TFieldKind::Integer, R"([{"value":1.5}])", 1},
        {"negative into an unsigned field", TFieldKind::UInt32, R"([{"value":-1}])", 1},
        {"money with a unit", TFieldKind::Currency, R"([{"value":1},{"value":2},{"value":"12,50 EUR"}])", 3},
        {"money with a decimal comma", TFieldKind::Currency, R"([{"value":"1,25"}])", 1},
        {"money past its range", TFieldKind::Currency, R"([{"value":1e20}])", 1},
        {"money text past its range", TFieldKind::Currency, R"([{"value":"922337203685478"}])", 1},
        {"a lone minus as money", TFieldKind::Currency, R"([{"value":"-"}])", 1},
        {"text that is no date", TFieldKind::DateTime, R"([{"value":"morgen"}])", 1},
        {"an object into a number field", TFieldKind::Integer, R"([{"value":{"a":1}}])", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemTable t;
        // The error must contain this object name, so a failed fill names its table by objectName.
        t.setObjectName("TableTicketTypes");
        t.AddField("Name", TFieldKind::String);
        t.AddField("Value", c.kind);
        // A first good fill puts two rows in place so that each failed fill can be shown to keep
        // them.
        ASSERT_TRUE(t.LoadFromJson(R"([{"name":"voor"},{"name":"na"}])"));
        QString error;
        // Without an unreadable list, one value that does not fit fails the whole fill.
        EXPECT_FALSE(t.LoadFromJson(c.json, {}, &error));
        EXPECT_TRUE(error.contains("TableTicketTypes")) << error.toStdString();
        EXPECT_TRUE(error.contains("veld Value")) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("rij %1").arg(c.row))) << error.toStdString();
        EXPECT_EQ(Column(t, "Name"), (QStringList{"voor", "na"})) << "the rows from before are still there";

        // A fill that marks: every row comes in, the value that does not fit is left empty and named.
        QList<TUnreadableValue> unreadable;
        // Passing a list switches to marking: the fill succeeds, every object of the array becomes
        // a row, and the bad value is reported once.
        ASSERT_TRUE(t.LoadFromJson(c.json, {}, &error, &unreadable)) << error.toStdString();
        EXPECT_EQ(t.RecordCount(), QJsonDocument::fromJson(c.json).array().size());
        ASSERT_EQ(unreadable.size(), 1);
        // Row in TUnreadableValue counts from 0, hence the +1 against the 1-based row in the error
        // text.
        EXPECT_EQ(unreadable[0].Row + 1, c.row);
        EXPECT_EQ(unreadable[0].Field, "Value");
        EXPECT_FALSE(unreadable[0].Why.isEmpty());
        const int value = t.FieldIndex("Value");
        for (int r = 0; r < t.RecordCount(); ++r) {
            SCOPED_TRACE(r);
            // Only the bad cell carries an unreadable text; other rows and the Name column carry
            // none.
            EXPECT_EQ(!t.UnreadableValueAt(r, value).isEmpty(), r + 1 == c.row);
            EXPECT_TRUE(t.UnreadableValueAt(r, t.FieldIndex("Name")).isEmpty());
        }
        EXPECT_TRUE(t.Record(c.row - 1).IsNull("Value")) << "never a zero or a default in its place";
        // The cell's unreadable text includes the Raw text reported for it.
        EXPECT_TRUE(t.UnreadableValueAt(c.row - 1, value).contains(unreadable[0].Raw));
        // The next fill reads anew.
        ASSERT_TRUE(t.LoadFromJson(R"([{"name":"voor"}])", {}, &error, &unreadable));
        EXPECT_TRUE(unreadable.isEmpty());
        EXPECT_FALSE(t.HasUnreadableValues());
    }
}

// Marking covers values only: an answer that is no JSON still fails, and a marked cell given a value
// by an edit is read.
TEST(MemTableJson, AMarkedValueIsAValueNeverAnAnswerThatIsNoJson)
{
    MemTable t;
    t.AddField("Name", TFieldKind::String);
    t.AddField("Amount", TFieldKind::Currency);
    QList<TUnreadableValue> unreadable;
    QString error;
    // The trailing x makes the whole answer invalid JSON, which fails even when marking.
    EXPECT_FALSE(t.LoadFromJson(R"([{"name":"a","amount":"onbekend"} x])", {}, &error, &unreadable));
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(t.LoadFromJson(R"([{"name":"a","amount":"onbekend"},{"name":"b","amount":2.5}])", {}, &error, &unreadable));
    ASSERT_EQ(unreadable.size(), 1);
    // Text() combines the field, the 1-based row, the raw value in quotes, and the reason.
    EXPECT_EQ(unreadable[0].Text(), QStringLiteral("veld Amount, rij 1: \"onbekend\" (geen bedrag)"));
    // The good value in the second row is still read: 2.5 becomes 250 cents.
    EXPECT_EQ(t.Record(1).AsCurrency("Amount"), Currency::FromCents(250));
    t.First();
    t.Edit();
    t.FieldByName("Amount").SetAsCurrency(Currency::FromCents(100));
    t.Post();
    // Posting a value into the marked cell removes its mark.
    EXPECT_TRUE(t.UnreadableValueAt(0, t.FieldIndex("Amount")).isEmpty());
}

TEST(MemTableJson, AFailedFillOfATableWithoutFieldsLeavesItWithoutFields)
{
    MemTable t;
    QString error;
    // The table has no fields, so a fill would define them from the data; the failed one must
    // leave none behind.
    EXPECT_FALSE(t.LoadFromJson(R"([{"id":1},{"id":2} x])", {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(t.FieldCount(), 0);
}

TEST(MemTableJson, TypedFieldsReadEveryKindAndIgnoreUnknownMembers)
{
    MemTable t;
    t.AddField("Id", TFieldKind::Integer);
    t.AddField("Big", TFieldKind::Int64);
    t.AddField("Code", TFieldKind::UInt32);
    t.AddField("Ok", TFieldKind::Boolean);
    t.AddField("Ratio", TFieldKind::Float);
    t.AddField("When", TFieldKind::DateTime);
    t.AddField("Day", TFieldKind::Date);
    t.AddField("Note", TFieldKind::Memo);
    t.AddField("Doc", TFieldKind::Blob);
    // DefaultValue is set on the definition that AddField returns; the JSON has no IsChecked
    // member.
    t.AddField("IsChecked", TFieldKind::Boolean).DefaultValue = true;
    // "ID" in upper case still fills Id. 9007199254740993 is 2^53 + 1, which a double cannot hold,
    // so Int64 reads the digits exactly. 4000000000 passes a signed 32-bit int but fits UInt32.
    // The day's time part is dropped by the Date field, the note object lands in the Memo as
    // compact JSON text, and "unknown" is skipped.
    const QByteArray json = R"({"rows":[{"ID":7,"big":9007199254740993,"code":4000000000,"ok":true,"ratio":0.25,
        "when":"2024-05-01T20:15:30.250","day":"2024-05-02T00:00:00","note":{"a":[1,2]},"doc":"aGFsbG8=","unknown":[{"x":1}]}]})";
    ASSERT_TRUE(t.LoadFromJson(json, "rows"));
    const TRecordView r = t.Record(0);
    EXPECT_EQ(r.AsInteger("Id"), 7);
    EXPECT_EQ(r.AsLargeInt("Big"), 9007199254740993LL);
    EXPECT_EQ(t.FieldByName("Code").AsUInt32(), 4000000000u);
    EXPECT_TRUE(r.AsBoolean("Ok"));
    EXPECT_DOUBLE_EQ(r.AsFloat("Ratio"), 0.25);
    EXPECT_EQ(r.AsDateTime("When"), QDateTime(QDate(2024, 5, 1), QTime(20, 15, 30, 250)));
    EXPECT_EQ(t.FieldByName("Day").AsDate(), QDate(2024, 5, 2));
    EXPECT_EQ(r.AsString("Note"), QString(R"({"a":[1,2]})"));
    EXPECT_EQ(t.FieldByName("Doc").AsBytes(), QByteArray("hallo"));
    EXPECT_TRUE(r.AsBoolean("IsChecked")) << "a member missing from the answer takes the field default";
}

TEST(MemTableJson, FieldsComeFromTheFirstObjectWithKindsWideOverAllRows)
{
    MemTable t;
    // Only the first object defines fields, so "late", seen only in the second, is dropped. Kinds
    // widen over all rows: id 1 then 3000000000 gives Int64, price 12 then 12.5 gives Currency,
    // and the object meta gives Memo.
    ASSERT_TRUE(t.LoadFromJson(R"({"context":{"genres":[{"id":1,"name":"Drama","price":12,"meta":{"a":1}},
        {"id":3000000000,"name":"Jazz","price":12.5,"late":1}]}})", "context.genres"));
    ASSERT_EQ(t.FieldCount(), 4);
    EXPECT_EQ(t.FieldDef(0).Kind, TFieldKind::Int64);
    EXPECT_EQ(t.FieldDef(1).Kind, TFieldKind::String);
    EXPECT_EQ(t.FieldDef(2).Kind, TFieldKind::Currency) << "12 then 12.5: exact money, not an integer nor a double";
    EXPECT_EQ(t.FieldDef(3).Kind, TFieldKind::Memo);
    EXPECT_FALSE(t.HasField("late"));
    // 12.5 is stored as raw 125000, four decimals exact.
    EXPECT_EQ(t.Record(1).AsCurrency("price"), Currency::FromRaw(125000));
}

TEST(MemTableJson, UnreadableJsonIsReportedAndKeepsTheRows)
{
    MemTable t;
    DefineTicketTypes(t);
    // One good row is loaded so that each bad answer can be shown to leave it untouched.
    ASSERT_TRUE(t.LoadFromJson(R"([{"name":"keep"}])"));
    // The answers are an unclosed array, a trailing comma, a misspelled literal, empty input, text
    // after the document, and a number with a leading zero. The last is balanced but nests 100000
    // arrays deep, and it must be refused too.
    for (const QByteArray bad : {QByteArray(R"([{"name":"x"})"), QByteArray(R"([{"name":"x",}])"), QByteArray("{\"a\":tru}"),
                                 QByteArray(""), QByteArray(R"({"a":[{"name":"x"}]} trailing)"), QByteArray("[01]"),
                                 QByteArray(R"({"a":[{"name":"x","deep":)") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}]}"}) {
        SCOPED_TRACE(bad.toStdString());
        QString error;
        EXPECT_FALSE(t.LoadFromJson(bad, "a", &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(Column(t, "Name"), QStringList{"keep"});
    }
}

// An answer is read in the transport's buffer itself; what lies behind its last byte (a longer answer
// cut short, bytes taken off the front) is never read as part of it.
TEST(MemTableJson, AnAnswerIsReadWhereItLiesAndNeverPastItsEnd)
{
    const QByteArray whole = R"({"data":[{"name":"A","prio":12},{"name":"B","prio":3456}]})";
    // Feeds the bytes to TCurlTransport::AppendBody in pieces of the given size, as a transfer
    // would deliver them, and returns the assembled body.
    auto received = [](const QByteArray& bytes, qsizetype piece) {
        QByteArray body;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            TCurlTransport::AppendBody(body, bytes.constData() + at, std::min(piece, bytes.size() - at));
        return body;
    };
    // The piece sizes are one byte, an odd seven bytes, and one piece larger than the whole
    // answer.
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4096)}) {
        SCOPED_TRACE(piece);
        MemTable t;
        DefineTicketTypes(t);
        const QByteArray body = received(whole, piece);
        // AppendBody keeps at least kBodySpare free bytes behind the end; const_cast is needed
        // only because body is const.
        EXPECT_GE(const_cast<QByteArray&>(body).data_ptr().freeSpaceAtEnd(), TCurlTransport::kBodySpare);
        EXPECT_EQ(body, whole);
        QString error;
        ASSERT_TRUE(t.LoadFromJson(body, "data", &error)) << error.toStdString();
        EXPECT_EQ(Column(t, "Name"), (QStringList{"A", "B"}));
        EXPECT_EQ(Column(t, "Prio"), (QStringList{"12", "3456"}));

        // Cut short inside the last number: the rest of it stays behind the end and must not be read.
        QByteArray cut = body;
        // The answer ends just after "34", leaving "56" and the rest in the buffer behind the new
        // end. A read past the size would find a complete answer and succeed.
        cut.truncate(whole.indexOf("3456") + 2);
        EXPECT_FALSE(t.LoadFromJson(cut, "data", &error));
        // The failed fill keeps the earlier rows, prio 3456 included.
        EXPECT_EQ(Column(t, "Prio"), (QStringList{"12", "3456"}));

        // Bytes taken off the front leave room there, not behind the end.
        QByteArray shifted = received("[1]" + whole, piece);
        // With the three leading bytes gone, the content equals whole again, so this fill must
        // succeed with the same names.
        shifted.remove(0, 3);
        ASSERT_TRUE(t.LoadFromJson(shifted, "data", &error)) << error.toStdString();
        EXPECT_EQ(Column(t, "Name"), (QStringList{"A", "B"}));
    }
}

// A large answer (room for its rows and texts made at once) fills every row with its own values,
// also when it fills the same table again.
TEST(MemTableJson, ALargeAnswerFillsEveryRowWithItsOwnValues)
{
    const int rows = 30000;
    QByteArray json = "{\"data\":[";
    // Row i gets id i, the name "Tarief" with i*7, price i%100 plus .25, and prio i%5, so every
    // value can be recomputed from the row number.
    for (int i = 0; i < rows; ++i) {
        if (i) json += ',';
        json += "{\"ticketTypeId\":" + QByteArray::number(i) + ",\"name\":\"Tarief " + QByteArray::number(i * 7)
                + "\",\"salePrice\":" + QByteArray::number(i % 100) + ".25,\"prio\":" + QByteArray::number(i % 5) + '}';
    }
    json += "]}";
    MemTable t;
    DefineTicketTypes(t);
    // The second round refills the same table; the count staying 30000 shows the rows are
    // replaced, not added to.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QString error;
        ASSERT_TRUE(t.LoadFromJson(json, "data", &error)) << error.toStdString();
        ASSERT_EQ(t.RecordCount(), rows);
        // Spot checks at both ends and the middle; for example, row 29999 has price 99.25, raw
        // 992500.
        for (const int r : {0, 1, rows / 2, rows - 2, rows - 1}) {
            EXPECT_EQ(t.Record(r).AsInteger("TicketTypeId"), r);
            EXPECT_EQ(t.Record(r).AsString("Name"), QStringLiteral("Tarief %1").arg(r * 7));
            EXPECT_EQ(t.Record(r).AsCurrency("SalePrice").Raw(), (r % 100) * 10000 + 2500);
        }
    }
}

TEST(MemTableJson, ToJsonArrayWritesDataFieldsInViewOrder)
{
    MemTable t;
    DefineTicketTypes(t);
    // Calculated is not stored data, so ToJsonArray must leave this field out.
    t.AddField("Calc", TFieldKind::Integer).Source = TFieldSource::Calculated;
    FillSix(t);
    // ":D" sorts descending, so id 6 comes first and id 1, at 12.50, comes last.
    t.SetIndexFieldNames("TicketTypeId:D");
    const QJsonArray a = t.ToJsonArray();
    ASSERT_EQ(a.size(), 6);
    EXPECT_EQ(a[0].toObject().value("TicketTypeId").toInt(), 6);
    EXPECT_FALSE(a[0].toObject().contains("Calc"));
    EXPECT_DOUBLE_EQ(a[5].toObject().value("SalePrice").toDouble(), 12.5);
    // Money goes out as its own exact text.
    t.Edit();
    // The largest int64 raw value is 922337203685477.5807 in units; a double would lose its last
    // digits, so it must go out as exact text.
    t.FieldByName("SalePrice").SetAsCurrency(Currency::FromRaw(9223372036854775807));
    t.Post();
    EXPECT_TRUE(t.ToJson().contains(R"("SalePrice":922337203685477.5807)")) << t.ToJson().toStdString();
}

TEST(MemTableView, FilterRecordFilterAndIndexCombine)
{
    MemTable t;
    DefineTicketTypes(t);
    FillSix(t);
    // Semicolons join key fields, and ":D" makes Name descending.
    t.SetIndexFieldNames("Prio;Name:D");
    // Prio 1 holds Normaal, Kind and cjp, and the expected order N, K, c gives ids 1, 4, 2. That
    // is not code-point order, where lower-case c would sort above N.
    EXPECT_EQ(Column(t, "TicketTypeId"), (QStringList{"1", "4", "2", "3", "6", "5"}))
        << "Prio ascending, then name descending by collation (cjp between Normaal and Kind)";

    // The text is kept for FilterText; the predicate is what is applied.
    t.SetFilter("Prio <= 2", [](const TRecordView& r) { return r.AsInteger("Prio") <= 2; });
    t.SetRecordFilter([](const TRecordView& r) { return r.AsCurrency("SalePrice") > Currency::FromUnits(5); });
    EXPECT_EQ(t.RecordCount(), 6) << "neither filter applies before filtering is switched on";
    t.SetFiltered(true);
    // Both filters must pass: prio up to 2 leaves 1, 4, 2 and 3, and a price above 5 drops Popcorn
    // at 3.25.
    EXPECT_EQ(Column(t, "TicketTypeId"), (QStringList{"1", "4", "2"}));
    EXPECT_EQ(t.FilterText(), "Prio <= 2");

    t.SetFilter({}, nullptr);
    // Without the text filter, Arrangement (prio 4, price 45) also passes; Popcorn and Vrijkaart
    // at 0 stay out.
    EXPECT_EQ(Column(t, "TicketTypeId"), (QStringList{"1", "4", "2", "5"})) << "the record filter alone";

    // With these flags the order is by SalePrice descending: 45, 12.50, 8.00, 7.5.
    t.SetIndex({{"SalePrice", true, false}});
    EXPECT_EQ(Column(t, "TicketTypeId"), (QStringList{"5", "1", "2", "4"}));
    t.SetFiltered(false);
    EXPECT_EQ(t.RecordCount(), 6);
}

TEST(MemTableView, EqualKeysKeepTheirOrderAndAPostedAppendLandsInIndexOrder)
{
    MemTable t;
    DefineTicketTypes(t);
    FillSix(t);
    t.SetIndexFieldNames("Prio");
    // Ids 1, 2 and 4 tie on prio 1 and keep their insertion order, so equal keys stay stable.
    EXPECT_EQ(Column(t, "TicketTypeId"), (QStringList{"1", "2", "4", "3", "6", "5"}));
    QSignalSpy refilled(&t, &MemTable::Refilled);
    t.Append();
    t.FieldByName("TicketTypeId").SetAsInteger(7);
    t.FieldByName("Prio").SetAsInteger(2);
    // The posted row with prio 2 lands after id 3, which has the same prio and came earlier, and
    // before prio 3.
    t.Post();
    EXPECT_EQ(Column(t, "TicketTypeId"), (QStringList{"1", "2", "4", "3", "7", "6", "5"}));
    // The cursor follows the posted row to its place in the view, position 4.
    EXPECT_EQ(t.RecNo(), 4);
    EXPECT_EQ(t.FieldByName("TicketTypeId").AsInteger(), 7);
    // The reorder is announced once, as one Refilled.
    EXPECT_EQ(refilled.count(), 1);

    // An edit that moves the row reorders; one that does not only announces the row.
    QSignalSpy rowChanged(&t, &MemTable::RowChanged);
    t.Edit();
    t.FieldByName("Name").SetAsString("Zeven");
    t.Post();
    // Name is no index key, so the row stays at 4 and only RowChanged fires, carrying that view
    // position.
    EXPECT_EQ(rowChanged.count(), 1);
    EXPECT_EQ(rowChanged.at(0).at(0).toInt(), 4);
    t.Edit();
    t.FieldByName("Prio").SetAsInteger(0);
    t.Post();
    EXPECT_EQ(Column(t, "TicketTypeId").first(), "7");
    // Prio 0 sorts before every other row, so the row and the cursor both move to the top.
    EXPECT_EQ(t.RecNo(), 0);
}

TEST(MemTableView, CalculatedAndLookupFields)
{
    MemTable types;
    types.AddField("id", TFieldKind::Integer);
    types.AddField("name", TFieldKind::String);
    Fill(types, {{{"id", 1}, {"name", "PIN"}}, {{"id", 2}, {"name", "Contant"}}});

    MemTable pay;
    pay.AddField("PaymentTypeId", TFieldKind::Integer);
    pay.AddField("Amount", TFieldKind::Currency);
    // A Lookup field: for each row it finds the types row whose id equals PaymentTypeId and shows
    // its name.
    TFieldDef name;
    name.Name = "PaymentName";
    name.Source = TFieldSource::Lookup;
    name.LookupDataSet = &types;
    name.KeyFields = "PaymentTypeId";
    name.LookupKeyFields = "id";
    name.LookupResultField = "name";
    pay.AddField(name);
    // IsPin is computed from the lookup value, so a calculated field may read a lookup field.
    pay.AddField("IsPin", TFieldKind::Boolean).Calc = [](const TRecordView& r) {
        return r.AsString("PaymentName").toLower().startsWith("pin");
    };
    // Field 3 is IsPin, after PaymentTypeId, Amount and PaymentName; its Source is set afterwards
    // through FieldDef.
    pay.FieldDef(3).Source = TFieldSource::Calculated;
    Fill(pay, {{{"PaymentTypeId", 2}, {"Amount", "10"}}, {{"PaymentTypeId", 1}, {"Amount", "5"}}});

    EXPECT_EQ(Column(pay, "PaymentName"), (QStringList{"Contant", "PIN"}));
    // Booleans read as text give "False" and "True".
    EXPECT_EQ(Column(pay, "IsPin"), (QStringList{"False", "True"}));
    // Descending on IsPin puts the PIN payment, type 1, first.
    pay.SetIndexFieldNames("IsPin:D");
    EXPECT_EQ(pay.Record(0).AsInteger("PaymentTypeId"), 1) << "an index may use a calculated field";

    // Calculated fields see the edit buffer while a row is being edited.
    pay.Last();
    pay.Edit();
    // Setting the key in the edit buffer changes the lookup, and with it IsPin, before any post.
    pay.FieldByName("PaymentTypeId").SetAsInteger(1);
    EXPECT_TRUE(pay.FieldByName("IsPin").AsBoolean());
    // Writing a calculated field throws logic_error.
    EXPECT_THROW(pay.FieldByName("IsPin").SetAsBoolean(false), std::logic_error);
    pay.Cancel();
    // Cancel drops the buffer, so the last row, type 2 (Contant), gives false again.
    EXPECT_FALSE(pay.FieldByName("IsPin").AsBoolean());
}

TEST(MemTableView, LocateLookupAndBookmarks)
{
    MemTable t;
    DefineTicketTypes(t);
    FillSix(t);
    t.SetIndexFieldNames("Name");
    // Locate moves the cursor to the first matching row and returns whether it found one.
    EXPECT_TRUE(t.Locate("TicketTypeId", 4));
    EXPECT_EQ(t.FieldByName("Name").AsString(), "Kind");
    const auto bm = t.GetBookmark();
    // Several fields are joined by semicolons, with one value each; a Currency value goes in
    // wrapped in a QVariant.
    EXPECT_TRUE(t.Locate("Prio;SalePrice", {1, QVariant::fromValue(Currency::FromUnits(8))}));
    EXPECT_EQ(t.FieldByName("TicketTypeId").AsInteger(), 2);
    // By default the match is exact and case-sensitive. The first flag lets "CJP" find cjp, and
    // the second allows a partial match, so "vrij" finds Vrijkaart.
    EXPECT_FALSE(t.Locate("Name", "CJP"));
    EXPECT_TRUE(t.Locate("Name", "CJP", {true, false}));
    EXPECT_TRUE(t.Locate("Name", "vrij", {true, true}));
    EXPECT_EQ(t.FieldByName("TicketTypeId").AsInteger(), 6);
    EXPECT_FALSE(t.Locate("Name", "Onbekend"));
    EXPECT_EQ(t.FieldByName("TicketTypeId").AsInteger(), 6) << "a failed locate leaves the cursor";
    // The text "3" matches the integer 3; no match gives an invalid QVariant.
    EXPECT_EQ(t.Lookup("TicketTypeId", {"3"}, "Name").toString(), "Popcorn");
    EXPECT_FALSE(t.Lookup("TicketTypeId", {99}, "Name").isValid());

    EXPECT_TRUE(t.GotoBookmark(bm));
    EXPECT_EQ(t.FieldByName("TicketTypeId").AsInteger(), 4);
    t.Delete();
    // Deleting the bookmarked row makes its bookmark invalid, and going to it fails.
    EXPECT_FALSE(t.BookmarkValid(bm));
    EXPECT_FALSE(t.GotoBookmark(bm));
    EXPECT_EQ(t.RecordCount(), 5);
}

TEST(MemTableEdit, BeforePostCanChangeOrRefuseAndAfterPostFollows)
{
    MemTable t;
    DefineTicketTypes(t);
    t.AddField("IsChecked", TFieldKind::Boolean).DefaultValue = true;
    t.Open();
    int afterPosts = 0;
    // BeforePost may throw to refuse the post or change fields of the row being posted; here it
    // caps SalePrice at 100.
    t.BeforePost = [](MemTable& m) {
        if (m.FieldByName("Name").AsString().isEmpty()) throw std::runtime_error("naam ontbreekt");
        if (m.FieldByName("SalePrice").AsCurrency() > Currency::FromUnits(100))
            m.FieldByName("SalePrice").SetAsCurrency(Currency::FromUnits(100));
    };
    t.AfterPost = [&](MemTable&) { ++afterPosts; };
    t.Append();
    EXPECT_EQ(t.State(), TDataSetState::dsInsert);
    // Append fills defaults at once, so IsChecked is true before any value is set.
    EXPECT_TRUE(t.FieldByName("IsChecked").AsBoolean());
    t.FieldByName("SalePrice").SetAsString("250.00");
    EXPECT_THROW(t.Post(), std::runtime_error);
    EXPECT_EQ(t.State(), TDataSetState::dsInsert) << "a refused post keeps the row open";
    // The refused post added nothing.
    EXPECT_EQ(t.RecordCount(), 0);
    t.FieldByName("Name").SetAsString("Duur");
    t.Post();
    EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
    // The stored value is the capped one, not the 250.00 that was set.
    EXPECT_EQ(t.FieldByName("SalePrice").AsCurrency(), Currency::FromUnits(100));
    EXPECT_EQ(afterPosts, 1);

    t.Edit();
    t.FieldByName("Name").SetAsString("Anders");
    t.Cancel();
    EXPECT_EQ(t.FieldByName("Name").AsString(), "Duur");
    // Outside Edit or Insert a setter throws logic_error; an unknown field name throws
    // out_of_range.
    EXPECT_THROW(t.FieldByName("Name").SetAsString("x"), std::logic_error);
    EXPECT_THROW(t.FieldByName("Bestaat niet"), std::out_of_range);

    MemTable empty;
    DefineTicketTypes(empty);
    empty.Open();
    empty.Edit();
    EXPECT_EQ(empty.State(), TDataSetState::dsInsert) << "editing an empty table inserts its first row";
}

TEST(MemTableClone, CursorsShareRowsButKeepTheirOwnPositionFilterAndOrder)
{
    MemTable main;
    DefineTicketTypes(main);
    FillSix(main);
    main.SetIndexFieldNames("TicketTypeId");
    // The main cursor stands on id 3 before the clone is made.
    main.Locate("TicketTypeId", 3);

    // The clone shares the rows; index, filter and position are set on it alone.
    std::unique_ptr<MemTable> clone = main.CloneCursor();
    clone->SetIndexFieldNames("TicketTypeId:D");
    clone->SetFilter("Prio = 1", [](const TRecordView& r) { return r.AsInteger("Prio") == 1; });
    clone->SetFiltered(true);
    clone->First();
    // Prio 1 holds ids 1, 2 and 4, listed descending.
    EXPECT_EQ(Column(*clone, "TicketTypeId"), (QStringList{"4", "2", "1"}));

    // A post through the clone is the main table's value.
    QSignalSpy mainRefilled(&main, &MemTable::Refilled);
    QSignalSpy mainRowChanged(&main, &MemTable::RowChanged);
    clone->Edit();
    clone->FieldByName("Name").SetAsString("Kind tot 12");
    clone->Post();
    EXPECT_EQ(main.Lookup("TicketTypeId", {4}, "Name").toString(), "Kind tot 12");
    EXPECT_EQ(mainRowChanged.count(), 1);
    // Name is not main's index key, so the edit only announces the row, and main stays on id 3.
    EXPECT_EQ(main.FieldByName("TicketTypeId").AsInteger(), 3) << "the main cursor stays on its row";

    // Appends through the main table reach the clone in the clone's order and filter.
    main.AppendRecord({{"TicketTypeId", 9}, {"Name", "Nieuw"}, {"Prio", 1}});
    main.AppendRecord({{"TicketTypeId", 8}, {"Name", "Product"}, {"Prio", 2}});
    // Id 9 has prio 1 and comes first descending; id 8 has prio 2 and the clone's filter keeps it
    // out.
    EXPECT_EQ(Column(*clone, "TicketTypeId"), (QStringList{"9", "4", "2", "1"}));
    EXPECT_EQ(clone->FieldByName("TicketTypeId").AsInteger(), 4) << "the clone keeps its current row";

    // A delete through the clone is gone for both.
    main.Locate("TicketTypeId", 3);
    // The clone stands on id 4, so that row is deleted.
    clone->Delete();
    // Six rows plus two appended, less the one deleted.
    EXPECT_EQ(main.RecordCount(), 7);
    EXPECT_FALSE(main.Locate("TicketTypeId", 4));
    EXPECT_EQ(main.FieldByName("TicketTypeId").AsInteger(), 3);
    // At least three refills reach main: two appends and one delete.
    EXPECT_GE(mainRefilled.count(), 3);

    // A table that becomes a cursor on another keeps its own settings.
    MemTable other;
    other.SetIndexFieldNames("Name");
    other.CloneCursorFrom(main);
    EXPECT_TRUE(other.Active());
    EXPECT_EQ(other.IndexFieldNames(), "Name");
    // The index set before CloneCursorFrom survives it; ordered by Name, Arrangement is first.
    EXPECT_EQ(other.Record(0).AsString("Name"), "Arrangement");

    // Closing a cursor does not drop the shared rows; closing the owner does.
    clone->Close();
    EXPECT_EQ(main.RecordCount(), 7);
    main.Close();
    // Closing main, the owner, empties the other cursor too.
    EXPECT_EQ(other.RecordCount(), 0);
}

TEST(MemTableClone, ACursorThatGainsRowsThroughAnotherStandsOnThem)
{
    MemTable main;
    DefineTicketTypes(main);
    main.Open();
    std::unique_ptr<MemTable> clone = main.CloneCursor();
    // A clone of an empty table starts at Eof.
    EXPECT_TRUE(clone->Eof());

    main.AppendRecord({{"TicketTypeId", 1}, {"Name", "Normaal"}});
    // When a row arrives through main, the clone moves onto it instead of staying at Eof.
    EXPECT_FALSE(clone->Eof()) << "the clone's first row arrived: a walk from here must see it";
    EXPECT_EQ(clone->FieldByName("TicketTypeId").AsInteger(), 1);
    QStringList seen;
    while (!clone->Eof()) {
        seen << clone->FieldByName("Name").AsString();
        clone->Next();
    }
    EXPECT_EQ(seen, QStringList{"Normaal"});

    // Dropping the owner's fields (after it closed) leaves an open clone empty, not pointing at gone rows.
    clone->AppendRecord({{"TicketTypeId", 2}});
    main.Close();
    clone->AppendRecord({{"TicketTypeId", 3}});
    main.ClearFields();
    // The clone still appended while main was closed; only ClearFields on main empties it.
    EXPECT_EQ(clone->RecordCount(), 0);
    EXPECT_TRUE(clone->Eof());
}

TEST(MemTableControls, DisabledControlsHoldSignalsUntilTheLastEnable)
{
    MemTable t;
    DefineTicketTypes(t);
    FillSix(t);
    QSignalSpy refilled(&t, &MemTable::Refilled);
    QSignalSpy current(&t, &MemTable::CurrentChanged);
    QSignalSpy rows(&t, &MemTable::RowChanged);
    QSignalSpy enabled(&t, &MemTable::ControlsEnabledChanged);
    t.DisableControls();
    // Two disables need two enables; the count nests.
    t.DisableControls();
    EXPECT_TRUE(t.ControlsDisabled());
    t.First();
    while (!t.Eof()) {
        t.Edit();
        t.FieldByName("Prio").SetAsInteger(t.FieldByName("Prio").AsInteger() + 1);
        t.Post();
        t.Next();
    }
    t.AppendRecord({{"TicketTypeId", 7}});
    t.EnableControls();
    EXPECT_TRUE(t.ControlsDisabled());
    // While disabled, none of the edits, cursor moves or the append emit anything.
    EXPECT_EQ(refilled.count() + current.count() + rows.count(), 0);
    t.EnableControls();
    EXPECT_FALSE(t.ControlsDisabled());
    // The last enable sends one Refilled and one CurrentChanged in place of everything held, and
    // no RowChanged.
    EXPECT_EQ(refilled.count(), 1);
    EXPECT_EQ(current.count(), 1);
    EXPECT_EQ(rows.count(), 0);
    // ControlsEnabledChanged fires only on the two transitions: false at the first disable, true
    // at the last enable.
    ASSERT_EQ(enabled.count(), 2);
    EXPECT_FALSE(enabled.at(0).at(0).toBool());
    EXPECT_TRUE(enabled.at(1).at(0).toBool());
    t.EnableControls();   // one too many is harmless
    EXPECT_FALSE(t.ControlsDisabled());
}

TEST(DataHelper, WalksRestoreTheCursorAlsoWhenTheStepThrows)
{
    MemTable t;
    DefineTicketTypes(t);
    FillSix(t);
    t.Locate("TicketTypeId", 4);
    QStringList seen;
    // OperateDataSetRow runs the step on each row in order with controls disabled, then returns
    // the cursor to where it stood.
    uDataHelper::OperateDataSetRow(t, [&] {
        seen << t.FieldByName("TicketTypeId").AsString();
        EXPECT_TRUE(t.ControlsDisabled());
    });
    EXPECT_EQ(seen, (QStringList{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(t.FieldByName("TicketTypeId").AsInteger(), 4);
    EXPECT_FALSE(t.ControlsDisabled());

    int visited = 0;
    // The throw from the second step passes out, yet the cursor is back on id 4 and controls are
    // enabled again.
    EXPECT_THROW(uDataHelper::OperateDataSetRow(t, [&] {
                     if (++visited == 2) throw std::runtime_error("stap faalt");
                 }),
                 std::runtime_error);
    EXPECT_EQ(t.FieldByName("TicketTypeId").AsInteger(), 4);
    EXPECT_FALSE(t.ControlsDisabled());

    // OperateDataSet runs the step once; a cursor move inside it is undone even when the step
    // throws.
    EXPECT_THROW(uDataHelper::OperateDataSet(t, [&] {
                     t.Last();
                     throw std::runtime_error("x");
                 }),
                 std::runtime_error);
    EXPECT_EQ(t.FieldByName("TicketTypeId").AsInteger(), 4);

    MemTable closed;
    DefineTicketTypes(closed);
    int calls = 0;
    // The closed table is opened but has no rows, so the step never runs.
    uDataHelper::OperateDataSetRow(closed, [&] { ++calls; });
    EXPECT_TRUE(closed.Active()) << "a walk opens a closed table";
    EXPECT_EQ(calls, 0);
    // A null step is accepted.
    uDataHelper::OperateDataSet(closed, nullptr);
}

TEST(MemTableView, KeySearchStaysRightOnLargeTablesWhileRowsChange)
{
    MemTable t;
    t.AddField("Id", TFieldKind::Integer);
    t.AddField("Code", TFieldKind::String);
    t.Open();
    // Codes are "C" followed by the id, so descending order is a string order in which C199 is not
    // simply last.
    for (int i = 0; i < 200; ++i) t.AppendRecord({{"Id", i}, {"Code", QString("C%1").arg(i)}});
    t.SetIndexFieldNames("Code:D");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 20; ++i) {   // enough unchanged lookups to build the key index
            ASSERT_TRUE(t.Locate("Id", 100 + i));
            EXPECT_EQ(t.FieldByName("Code").AsString(), QString("C%1").arg(100 + i));
            ASSERT_TRUE(t.Locate("Code", QString("C%1").arg(10 + i)));
            EXPECT_EQ(t.FieldByName("Id").AsInteger(), 10 + i);
        }
        // Changes after the index was built: moved keys, a new row, a deleted row.
        ASSERT_TRUE(t.Locate("Id", 150 + round));
        t.Edit();
        t.FieldByName("Id").SetAsInteger(1000 + round);
        t.Post();
        EXPECT_FALSE(t.Locate("Id", 150 + round));
        EXPECT_TRUE(t.Locate("Id", 1000 + round));
        // A freshly appended row must be found at once.
        t.AppendRecord({{"Id", 2000 + round}, {"Code", "ZZ"}});
        EXPECT_TRUE(t.Locate("Id", 2000 + round));
        ASSERT_TRUE(t.Locate("Code", "C199"));
        // C199 is deleted and then appended again, so the next round finds the same codes.
        t.Delete();
        EXPECT_FALSE(t.Locate("Code", "C199"));
        t.AppendRecord({{"Id", 199}, {"Code", "C199"}});
    }
    // Id 1002 came from 152 in the last round, and the edit left Code unchanged.
    EXPECT_EQ(t.Lookup("Id", {1002}, "Code").toString(), "C152");
}

TEST(MemTableFields, NamesAreFoundAndRefusedWithoutRegardToCaseAlsoBeyondAscii)
{
    // More than four fields, so that names past the first four go through the name index.
    MemTable t;
    // Eight names, some accented and some beyond ASCII.
    for (const char* name : {"Id", "Code", "Day", "Note", "MemberName", "ÉtatDeLaSalle", "Größe", "price_2"})
        t.AddField(QString::fromUtf8(name), TFieldKind::String, 50);
    struct TCase { const char* Asked; int Expected; };
    // Case folds per character: "GRÖßE" finds Größe, but "GRÖSSE" does not, so ß is not expanded
    // to SS. Hyphen, space and the empty name give -1.
    const TCase cases[] = {
        {"membername", 4}, {"MEMBERNAME", 4}, {"MemberName", 4}, {"mEMBERnAME", 4},
        {"étatdelasalle", 5}, {"ÉTATDELASALLE", 5}, {"größe", 6}, {"GRÖSSE", -1}, {"GRÖßE", 6},
        {"PRICE_2", 7}, {"price_2", 7}, {"price-2", -1}, {"member name", -1}, {"", -1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(t.FieldIndex(QString::fromUtf8(c.Asked)), c.Expected) << c.Asked;
    // Each twin differs from an existing name only in case, so AddField throws invalid_argument
    // and the count stays 8.
    for (const char* twin : {"MEMBERNAME", "membername", "étatdelasalle", "GRÖßE", "PRICE_2"})
        EXPECT_THROW(t.AddField(QString::fromUtf8(twin), TFieldKind::String, 50), std::invalid_argument) << twin;
    EXPECT_EQ(t.FieldCount(), 8);
    // The field keeps the spelling it was added with.
    EXPECT_EQ(t.FieldDef(4).Name, QStringLiteral("MemberName"));
}
