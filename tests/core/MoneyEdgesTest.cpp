// Money and table values at the edges of the money range: every amount stays exact or is refused
// (no amount, or a fill that fails with its reason), never wrapped into another amount or sign.
// The same inputs are in the fuzz corpus, replayed under the undefined-behaviour sanitizer.
#include "core/Currency.h"
#include "core/MemTable.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Raw money values are the amount times 10000: TryFromUnits(12) gives 120000 and 12.34 gives
// 123400. So a raw value of kMax reads as 922337203685477.5807.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// One text input together with the expected result of each Currency call on it.
struct TEdgeText
{
    const char* text;
    std::optional<int64_t> raw;   // none: no amount
    const char* cents;            // ToFixed(2)
    int64_t roundedCents;         // RoundToCents, raw
    int64_t units;                // RoundToUnits
};

// Texts whose four-decimal value lies past kMax must give no amount instead of a wrapped one. For
// example, .5807 parses to exactly kMax, rounds to cents as raw ...800, and rounds to units as
// ...478. The rows -0.005 → -0.01 (raw -100) and 0.0049 → 0.00 show that halves round away from
// zero.
const TEdgeText kEdgeTexts[] = {
    {"922337203685477.77", std::nullopt, "", 0, 0},       // the fraction would carry past the range
    {"922337203685477.8", std::nullopt, "", 0, 0},
    {"922337203685477.58075", std::nullopt, "", 0, 0},    // rounds up past the range
    {"922337203685477.5807", kMax, "922337203685477.58", 9223372036854775800, 922337203685478},
    {"-922337203685477.5807", -kMax, "-922337203685477.58", -9223372036854775800, -922337203685478},
    {"922337203685477.5", 9223372036854775000, "922337203685477.50", 9223372036854775000, 922337203685478},
    {"-0.005", -50, "-0.01", -100, 0},
    {"0.0049", 49, "0.00", 0, 0},
};

} // namespace

TEST(MoneyEdges, TextAtTheEndOfTheRangeIsExactOrNoAmount)
{
    for (const TEdgeText& c : kEdgeTexts) {
        SCOPED_TRACE(c.text);
        // Parse takes the decimal separator explicitly, here '.'.
        const auto v = Currency::Parse(std::string_view(c.text), '.');
        ASSERT_EQ(v.has_value(), c.raw.has_value());
        // For texts that give no amount, the only check is that nothing was parsed.
        if (!v) continue;
        EXPECT_EQ(v->Raw(), *c.raw);
        EXPECT_EQ(v->ToFixed(2), QString::fromLatin1(c.cents));
        EXPECT_EQ(v->RoundToCents().Raw(), c.roundedCents);
        EXPECT_EQ(v->RoundToUnits(), c.units);
        // The JSON number text must parse back to the identical value, including at kMax and
        // -kMax.
        EXPECT_EQ(Currency::Parse(v->ToJsonNumber(), u'.'), v);
    }
}

TEST(MoneyEdges, TheMostNegativeAmountFormatsAndRounds)
{
    // kMin has no positive counterpart, so it is checked on its own. ToFixed(4) shows every digit,
    // and ToFixed(0) and RoundToUnits round the .5808 away from zero to ...478. ToDutch uses dot
    // groups, a comma before the cents and a euro sign.
    const Currency c = Currency::FromRaw(kMin);
    EXPECT_EQ(c.ToFixed(4), "-922337203685477.5808");
    EXPECT_EQ(c.ToFixed(2), "-922337203685477.58");
    EXPECT_EQ(c.ToFixed(0), "-922337203685478");
    EXPECT_EQ(c.ToDutch(true), "€ -922.337.203.685.477,58");
    EXPECT_EQ(c.RoundToCents().Raw(), -9223372036854775800);
    EXPECT_EQ(c.RoundToUnits(), -922337203685478);
}

TEST(MoneyEdges, WholeNumbersAndDoublesPastTheRangeAreNoAmount)
{
    struct Case { int64_t units; std::optional<int64_t> raw; };
    // 922337203685477 units is raw ...770000 and fits. One unit more would pass kMax, so it and
    // everything beyond give no amount.
    const Case units[] = {
        {971992547400005, std::nullopt}, {922337203685478, std::nullopt}, {-922337203685478, std::nullopt},
        {922337203685477, 9223372036854770000}, {-922337203685477, -9223372036854770000}, {kMax, std::nullopt},
        {kMin, std::nullopt}, {12, 120000},
    };
    for (const Case& c : units) {
        SCOPED_TRACE(c.units);
        const auto v = Currency::TryFromUnits(c.units);
        ASSERT_EQ(v.has_value(), c.raw.has_value());
        if (v) EXPECT_EQ(v->Raw(), *c.raw);
    }
    // TryFromDouble refuses NaN, both infinities and values too large for the range, and accepts
    // in-range doubles at four decimals.
    EXPECT_FALSE(Currency::TryFromDouble(std::nan("")));
    EXPECT_FALSE(Currency::TryFromDouble(INFINITY));
    EXPECT_FALSE(Currency::TryFromDouble(-INFINITY));
    EXPECT_FALSE(Currency::TryFromDouble(971992547400005.5));
    EXPECT_FALSE(Currency::TryFromDouble(1e300));
    EXPECT_EQ(Currency::TryFromDouble(12.34), Currency::FromRaw(123400));
    EXPECT_EQ(Currency::TryFromDouble(-0.5), Currency::FromRaw(-5000));
}

// Answers whose table makes its fields from the answer itself.
TEST(MoneyEdges, FillsAtTheEdgeReadExactlyOrRefuse)
{
    // The JSON has one member "a". kind is the field kind the table infers from it, and largeInt
    // is what AsLargeInt reads.
    struct Case
    {
        const char* json;
        TFieldKind kind;
        std::optional<int64_t> currencyRaw;   // AsCurrency; none: no amount (reads as zero, converts to null)
        qint64 largeInt;
    };
    // For example, the whole number 922337203685477 infers Int64 and still reads as money (raw
    // ...770000). The .5 float rounds to ...006 as a large int, and 1e300 reads as 0.
    const Case cases[] = {
        {R"({"a":971992547400005})", TFieldKind::Int64, std::nullopt, 971992547400005},
        {R"({"a":-971992547400005})", TFieldKind::Int64, std::nullopt, -971992547400005},
        {R"({"a":971992547400005.5})", TFieldKind::Float, std::nullopt, 971992547400006},
        {R"({"a":922337203685477.5807})", TFieldKind::Currency, kMax, 922337203685478},
        {R"({"a":-922337203685477.5807})", TFieldKind::Currency, -kMax, -922337203685478},
        {R"({"a":922337203685477})", TFieldKind::Int64, 9223372036854770000, 922337203685477},
        {R"({"a":1e300})", TFieldKind::Float, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // A fresh table per case, so fields are inferred again from each answer.
        MemTable t;
        QString error;
        ASSERT_TRUE(t.LoadFromJson(c.json, {}, &error)) << error.toStdString();
        ASSERT_EQ(t.FieldCount(), 1);
        EXPECT_EQ(t.FieldDef(0).Kind, c.kind);
        const TRecordView row = t.Record(0);
        // A value that is no amount reads as raw 0 through AsCurrency.
        EXPECT_EQ(row.AsCurrency("a").Raw(), c.currencyRaw.value_or(0));
        EXPECT_EQ(row.AsLargeInt("a"), c.largeInt);

        // Copied into a money field, a value that is no amount leaves the field empty.
        MemTable money;
        money.AddField("a", TFieldKind::Currency);
        money.Open();
        money.Append();
        // The field's stored value is copied, not the AsCurrency reading, so a value out of money
        // range must end up as null rather than 0.
        money.FieldByName("a").SetValue(row.Value("a"));
        EXPECT_EQ(money.FieldByName("a").IsNull(), !c.currencyRaw.has_value());
        // Cancel drops the appended record.
        money.Cancel();
    }
}

TEST(MoneyEdges, DeclaredFieldsRefuseWholeNumbersAndAmountsPastTheirRange)
{
    struct Case { const char* json; TFieldKind kind; };
    // With declared fields, a value that does not fit the field's kind fails the whole fill. The
    // error text must name the field, and no record may be kept. The money text is refused just as
    // a money number would be.
    const Case cases[] = {
        {R"([{"v":1.5e300}])", TFieldKind::Integer},
        {R"([{"v":-9.3e18}])", TFieldKind::Int64},
        {R"([{"v":1e300}])", TFieldKind::Currency},
        {R"([{"v":971992547400005.5}])", TFieldKind::Currency},
        {R"([{"v":"922337203685477.77"}])", TFieldKind::Currency},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        MemTable t;
        t.setObjectName("Randen");
        t.AddField("v", c.kind);
        QString error;
        EXPECT_FALSE(t.LoadFromJson(c.json, {}, &error));
        EXPECT_TRUE(error.contains("veld v")) << error.toStdString();
        EXPECT_EQ(t.RecordCount(), 0);
    }
}

TEST(MoneyEdges, AMemberWithoutANameFailsTheFillAndLeavesNoFields)
{
    // Each answer has a member with an empty name, at top level or in an array element.
    for (const char* json : {R"({"":{}})", R"([{"a":1,"":2}])", R"({"b":true,"":null,"c":"x"})"}) {
        SCOPED_TRACE(json);
        MemTable t;
        t.setObjectName("Antwoord");
        QString error;
        bool filled = true;
        // Failure is reported through the return value and the error text, not by throwing.
        EXPECT_NO_THROW(filled = t.LoadFromJson(json, {}, &error));
        EXPECT_FALSE(filled);
        EXPECT_TRUE(error.contains("zonder naam")) << error.toStdString();
        EXPECT_EQ(t.FieldCount(), 0);
        // Fields are inferred only when the fill succeeds, so the table stays closed and without
        // fields.
        EXPECT_FALSE(t.Active());
        // The table is as it was: the next answer makes its fields.
        ASSERT_TRUE(t.LoadFromJson(R"([{"a":1}])", {}, &error)) << error.toStdString();
        EXPECT_EQ(t.FieldCount(), 1);
    }
    // A table with its own fields passes over such a member.
    MemTable declared;
    declared.AddField("a", TFieldKind::Integer);
    QString error;
    // With declared fields, the unnamed member is skipped and the declared one is read.
    EXPECT_TRUE(declared.LoadFromJson(R"([{"":{},"a":3}])", {}, &error)) << error.toStdString();
    EXPECT_EQ(declared.Record(0).AsInteger("a"), 3);
}

TEST(MoneyEdges, AnAnswerOfManyMembersMakesEveryField)
{
    QByteArray json = "{";
    constexpr int kMembers = 16000;
    // Builds {"Veld0":0,"Veld1":1,...}, one member per field, with the value equal to the index.
    for (int i = 0; i < kMembers; ++i)
        json += (i ? ",\"Veld" : "\"Veld") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    json += "}";
    MemTable t;
    QString error;
    ASSERT_TRUE(t.LoadFromJson(json, {}, &error)) << error.toStdString();
    ASSERT_EQ(t.FieldCount(), kMembers);
    for (int i : {0, 3, 4, 5000, kMembers - 1}) {
        SCOPED_TRACE(i);
        const QString name = QStringLiteral("veld%1").arg(i);   // without regard to case
        ASSERT_EQ(t.FieldIndex(name), i);
        EXPECT_EQ(t.Record(0).AsInteger(name), i);
    }
    // Field names ignore case, so VELD17 clashes with the inferred Veld17 and AddField throws.
    EXPECT_THROW(t.AddField("VELD17", TFieldKind::Integer), std::invalid_argument);
}

TEST(MoneyEdges, NotANumberSortsAfterEveryNumber)
{
    MemTable t;
    t.AddField("Id", TFieldKind::Integer);
    t.AddField("F", TFieldKind::Float);
    t.Open();
    const char* values[] = {"nan", "1.5", "-inf", "nan", "-2", "inf", "0", "nan"};
    // The texts nan, inf and -inf are stored in a Float field, next to ordinary numbers.
    for (int i = 0; i < 8; ++i)
        t.AppendRecord({{"Id", i}, {"F", QString::fromLatin1(values[i])}});
    // Many rows, so the sort itself runs on them, with not-a-number spread among numbers.
    int nans = 3;
    for (int i = 8; i < 400; ++i) {
        nans += i % 3 == 0;
        // The other rows get 400 - i, so the numbers arrive in falling order and the sort must
        // reorder them.
        t.AppendRecord({{"Id", i}, {"F", i % 3 ? QVariant(double(400 - i)) : QVariant(std::nan(""))}});
    }

    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending);
        t.SetIndexFieldNames(descending ? "F:D" : "F");
        ASSERT_EQ(t.RecordCount(), 400);
        std::vector<double> order;
        for (t.First(); !t.Eof(); t.Next())
            order.push_back(t.FieldByName("F").AsFloat());
        // Reversing the descending order lets the same checks apply. So the descending sort must
        // put every NaN row first and order the numbers from high to low.
        if (descending) std::reverse(order.begin(), order.end());
        // Numbers before the first NaN must be in order, everything from it on must be NaN, and no
        // NaN row may be lost.
        const auto firstNan = std::find_if(order.begin(), order.end(), [](double d) { return std::isnan(d); });
        EXPECT_TRUE(std::is_sorted(order.begin(), firstNan));
        EXPECT_TRUE(std::all_of(firstNan, order.end(), [](double d) { return std::isnan(d); }));
        EXPECT_EQ(order.end() - firstNan, nans) << "every not-a-number row kept";
    }
}
