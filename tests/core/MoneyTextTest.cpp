// One table of money texts, read by every place that reads money from text: the money type itself,
// the memory table (fill and field), the program-format reader and the JSON member reader.
#include "core/Currency.h"
#include "core/Helpers.h"
#include "core/JsonWriter.h"
#include "core/MemTable.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <optional>

using namespace Helpers;

namespace {

// One row of the table below, checked by all three tests after it. A row without an amount must be
// refused by every reader; none of them may read it as some other number.
struct TMoneyCase
{
    const char* text;
    char sep;                       // the decimal separator the caller names
    std::optional<int64_t> raw;     // ten-thousandths; none: no amount
};

const TMoneyCase kMoneyCases[] = {
    {"1.234,56", ',', 12345600},
    {"1,234.56", '.', 12345600},
    {"1.234.567,89", ',', 12345678900},
    {"-0,05", ',', -500},
    {"-0.05", '.', -500},
    {"12", ',', 120000},
    {"12", '.', 120000},
    {" 7,5 ", ',', 75000},
    {",5", ',', 5000},
    {"0.00015", '.', 2},                  // past four decimals: half to even
    {"922337203685477.5807", '.', INT64_MAX},
    {"12.5", ',', std::nullopt},          // a point under a decimal comma: a group of one, not 125
    {"12,5", '.', std::nullopt},
    {"1,2,3", '.', std::nullopt},
    {"1.2.3", ',', std::nullopt},
    {"1234.567,8", ',', std::nullopt},   // grouping only in threes, from the first mark on
    {"1.2345,6", ',', std::nullopt},
    {"€1,5", '.', std::nullopt},
    {"€1,5", ',', std::nullopt},
    {"12,50 EUR", ',', std::nullopt},
    {"+5", '.', std::nullopt},
    {"1,5,", ',', std::nullopt},
    {"12,", ',', std::nullopt},
    {"1e3", '.', std::nullopt},
    {"abc", '.', std::nullopt},
    {"", ',', std::nullopt},
    {"", '.', std::nullopt},
    {"-", ',', std::nullopt},
    {"-", '.', std::nullopt},
    {"922337203685477.5808", '.', std::nullopt},
};

// The table holds UTF-8 bytes, so the euro-sign rows reach the QString readers as that one
// character, not as separate bytes.
QString Text(const TMoneyCase& c) { return QString::fromUtf8(c.text); }

} // namespace

TEST(MoneyText, TheMoneyTypeReadsEachText)
{
    for (const auto& c : kMoneyCases) {
        // The label carries the separator too, because the same text appears under ',' and under
        // '.' with different answers.
        SCOPED_TRACE(std::string(c.text) + " sep " + c.sep);
        // The QString overload and the byte overload are held to the same row, so both readers
        // must agree with each other as well as with the table.
        const auto fromText = Currency::Parse(Text(c), QChar(c.sep));
        const auto fromBytes = Currency::Parse(std::string_view(c.text), c.sep);
        // ASSERT ends the test at the first disagreement on presence, so the dereferences below
        // never touch an empty optional.
        ASSERT_EQ(fromText.has_value(), c.raw.has_value());
        ASSERT_EQ(fromBytes.has_value(), c.raw.has_value());
        if (c.raw) {
            EXPECT_EQ(fromText->Raw(), *c.raw);
            EXPECT_EQ(fromBytes->Raw(), *c.raw);
        }
    }
}

TEST(MoneyText, TheProgramFormatReaderGivesTheSameAnswers)
{
    // The program format is global state; it is saved here and put back at the end so later tests
    // do not run with the last row's separators.
    const TFormatSettings saved = ProgramFormatSettings();
    for (const auto& c : kMoneyCases) {
        SCOPED_TRACE(std::string(c.text) + " sep " + c.sep);
        TFormatSettings f = saved;
        f.DecimalSeparator = QChar(c.sep);
        // The thousands separator is always the other mark, so each row is read under the same
        // two-mark rule the table assumes.
        f.ThousandSeparator = c.sep == ',' ? u'.' : u',';
        SetProgramFormatSettings(f);
        // The non-throwing reader must agree on presence, and the throwing one must throw
        // EConvertError for exactly the rows without an amount.
        const auto v = TryStToFl(Text(c));
        ASSERT_EQ(v.has_value(), c.raw.has_value());
        if (c.raw)
            EXPECT_EQ(StToFl(Text(c)).Raw(), *c.raw);
        else
            EXPECT_THROW(StToFl(Text(c)), EConvertError);
    }
    SetProgramFormatSettings(saved);
}

// Machine text: the memory table and the JSON reader take '.' as the decimal separator.
TEST(MoneyText, TheMemoryTableAndTheJsonReaderGiveTheSameAnswers)
{
    for (const auto& c : kMoneyCases) {
        if (c.sep != '.')
            continue;
        SCOPED_TRACE(c.text);
        // The amount goes in as a quoted JSON string, so the readers see text, not a JSON number.
        const QByteArray json = "[{\"amount\":" + TJsonWriter::Quote(Text(c)) + "}]";

        MemTable table;
        table.setObjectName("Bedragen");
        table.AddField("Amount", TFieldKind::Currency);
        QString error;
        const bool filled = table.LoadFromJson(json, {}, &error);
        // Only the empty-text rows count as blank; "-" is not blank and must make the fill fail.
        const bool blank = Text(c).trimmed().isEmpty();
        if (c.raw) {
            ASSERT_TRUE(filled) << error.toStdString();
            EXPECT_EQ(table.Record(0).AsCurrency("Amount").Raw(), *c.raw);
        } else if (blank) {
            ASSERT_TRUE(filled) << "an empty text is no amount: the field stays empty";
            EXPECT_TRUE(table.Record(0).IsNull("Amount"));
        } else {
            EXPECT_FALSE(filled) << "a text that is no amount fails the fill, it is never misread";
        }

        // A field set from text reads it the same way.
        MemTable edit;
        edit.AddField("Amount", TFieldKind::Currency);
        edit.Open();
        edit.Append();
        edit.FieldByName("Amount").SetAsString(Text(c));
        edit.Post();
        EXPECT_EQ(edit.FieldByName("Amount").IsNull(), !c.raw.has_value());
        if (c.raw)
            EXPECT_EQ(edit.FieldByName("Amount").AsCurrency().Raw(), *c.raw);

        const QJsonObject o = QJsonDocument::fromJson(json).array().at(0).toObject();
        // No row in the table has raw -1, so getting -1 back shows the fallback was used.
        const Currency fallback = Currency::FromRaw(-1);
        EXPECT_EQ(JsonCurrency(o, u"amount", fallback).Raw(), c.raw ? *c.raw : fallback.Raw());
    }
}

TEST(MoneyText, JsonNumbersAreReadExactlyWithTheirExponent)
{
    struct Case { const char* text; std::optional<int64_t> raw; };
    // Worked rows: "2E2" is 200, giving 2000000. "1.5e-2" is 0.015, giving 150. "1e-9" rounds to
    // 0. "1.00005" is 10000.5 ten-thousandths and ties to the even 10000. "1e15" times 10000 is
    // 1e19, past INT64_MAX, so it is refused.
    const Case cases[] = {
        {"12.3456", 123456}, {"2E2", 2000000}, {"1.5e-2", 150}, {"-1.25E+1", -125000}, {"0e5", 0},
        {"1e-9", 0}, {"1.00005", 10000}, {"1e15", std::nullopt}, {"1,5", std::nullopt}, {"abc", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = Currency::FromJsonNumberText(std::string_view(c.text));
        ASSERT_EQ(v.has_value(), c.raw.has_value());
        if (c.raw) EXPECT_EQ(v->Raw(), *c.raw);
    }
}
