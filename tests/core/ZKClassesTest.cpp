/*
 * Checks the JSON that the order classes and the JSON writer produce against golden files and
 * inline bytes: member order, how money and enums are written as numbers, date-time text and
 * string escaping. It also checks the read helpers that look members up without regard to case and
 * parse date-time text. Golden reads expected output from the directory named by
 * TILLORA_TEST_DATA. MemberOrder scans the written text with a regular expression and checks the
 * scan against Qt's parser, so member order can be compared even though QJsonObject does not keep
 * it. Each test builds its own values and shares no state.
 */
#include "core/JsonWriter.h"
#include "core/ZKClasses.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

// Reads <TILLORA_TEST_DATA>/records/<name> and trims surrounding whitespace, so a trailing newline
// in the file does not break a byte comparison. A failed open is an EXPECT, not an ASSERT, so the
// test goes on and reports a second mismatch against the empty result.
QByteArray Golden(const char* name)
{
    QFile f(qEnvironmentVariable("TILLORA_TEST_DATA") + QStringLiteral("/records/") + QString::fromUtf8(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << "missing test data " << name << " (is TILLORA_TEST_DATA set?)";
    return f.readAll().trimmed();
}

// Member names of a top-level JSON object in the order they were written.
QStringList MemberOrder(const QByteArray& json)
{
    QStringList names;
    // The parsed object is used only for its member count, because QJsonObject keeps keys sorted
    // and cannot give the written order.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    // A key matches only right after '{' or ',' with no whitespace, which fits compact output.
    // Names are limited to ASCII letters and digits.
    static const QRegularExpression key(QStringLiteral(R"re([{,]"([A-Za-z0-9]+)":)re"));
    auto it = key.globalMatch(QString::fromUtf8(json));
    while (it.hasNext())
        names << it.next().captured(1);
    // This guards the scan in two cases. Keys of a nested object add matches but not top-level
    // members. A string value that contains text such as ,"x": adds a false key. Either way the
    // counts differ.
    EXPECT_EQ(names.size(), object.size()) << "member scan disagrees with the parser";
    return names;
}

} // namespace

// The whole output must match the golden bytes, so the file fixes both every default value and the
// order of all members.
TEST(ZKClasses, NewOrderItemWritesAllMembersZeroInOrder)
{
    EXPECT_EQ(TOrderItem().ToJson(), Golden("order_item_default.json"));
}

TEST(ZKClasses, OrderDetailWritesTheBackEndsMemberNamesAndValues)
{
    TOrderDetail d;
    d.PriceIsEditable = true;
    d.WalletTypeId = 3;
    d.Location = QStringLiteral("Grote Zaal");
    d.TicketId = 101;
    d.ShowDateTimeStart = QDateTime(QDate(2024, 11, 2), QTime(20, 15));  // local clock fields, written as they are
    d.VAT = *Currency::Parse(u"2.0661");
    d.RoommapSection = QStringLiteral("Balkon");
    d.RoommapRow = QStringLiteral("3");
    d.RankName = QStringLiteral("Rang 1");
    // The embedded quotes and the non-ASCII letter check escaping inside the golden comparison.
    d.ShowTitle = QStringLiteral("Café \"De Kroon\"");
    d.ShowId = 55;
    d.ExternalType = 2;
    d.TicketTypeName = QStringLiteral("Normaal");
    d.Count = 2;
    d.MinutesBlockagePrinting = 15;
    d.VisitorHouseNumber = QStringLiteral("12a");
    d.Barcode = QStringLiteral("ZK123");
    d.OrderItemId = 9001;
    d.VisitorName = QStringLiteral("Jan Jansen");
    // The newline must come out as an escape and not as a raw line break.
    d.ExtraInfo = QStringLiteral("regel1\nregel2");
    d.HasRoommap = true;
    d.RankId = 4;
    d.VisitorEmail = QStringLiteral("jan@example.nl");
    d.OrderIsPayed = true;
    d.TicketTypeId = 77;
    d.VisitorPhone1 = QStringLiteral("0612345678");
    d.VisitorZip = QStringLiteral("1234 AB");
    d.RoommapSeat = QStringLiteral("14");
    d.VistorId = 321;
    d.OrderId = 4242;
    d.SalePrice = *Currency::Parse(u"12.50");
    d.OrderStatus = TTransactieStatus::Locked;  // kept locally only
    d.CancelExternalType = true;

    const QByteArray json = d.ToJson();
    EXPECT_EQ(json, Golden("order_detail_filled.json"));

    const QStringList expectedNames =
        QString::fromUtf8(Golden("order_detail_names.txt")).split(u'\n', Qt::SkipEmptyParts);
    // If the names file is missing, Golden yields an empty list and this ASSERT stops the test
    // before the order comparisons run.
    ASSERT_EQ(expectedNames.size(), 44);
    EXPECT_EQ(MemberOrder(json), expectedNames);
    // A default object must write the same member order as a filled one, so no member is dropped
    // when it holds its zero value.
    EXPECT_EQ(MemberOrder(TOrderDetail().ToJson()), expectedNames);
    // Leaving out the first letter rules out the member in either capitalisation, "orderStatus" as
    // well as "OrderStatus".
    EXPECT_FALSE(json.contains("rderStatus"));
}

TEST(ZKClasses, PaymentsTravelAsAnArrayWithExactAmounts)
{
    TOrderPayment cash;
    cash.PaymentTypeId = 1;
    cash.Amount = *Currency::Parse(u"12.5");
    TOrderPayment wallet;
    wallet.ExternalTypeId = int(TExternalType::Wallet);
    wallet.PaymentTypeId = 12;
    wallet.Amount = *Currency::Parse(u"0.10");
    wallet.ExternalRef1 = QStringLiteral("W-1");

    // Money is written as a JSON number with trailing zeros dropped: "12.5" writes 12.5 and "0.10"
    // writes 0.1. externalTypeId is the integer value of TExternalType, so Wallet writes 2. Unset
    // members still appear, in a fixed order, with 0 or "".
    EXPECT_EQ(OrderPaymentsToJson({cash, wallet}),
              QByteArray(R"([{"externalTypeId":0,"paymentTypeId":1,"amount":12.5,"externalRef2":"","externalRef1":""},)"
                         R"({"externalTypeId":2,"paymentTypeId":12,"amount":0.1,"externalRef2":"","externalRef1":"W-1"}])"));
    // An empty list still writes a valid array, "[]".
    EXPECT_EQ(OrderPaymentsToJson({}), QByteArray("[]"));
}

TEST(ZKClasses, OrderItemCarriesMoneyAndRevenueTypeAsNumbers)
{
    TOrderItem item;
    item.SalePrice = *Currency::Parse(u"12.50");
    // 12.50 times 3 gives 37.50, which is written as 37.5.
    item.ProductPrice = item.SalePrice * 3;
    item.BTW = *Currency::Parse(u"-0.25");
    // FromUnits(15) is a whole amount and is written as 15, with no fraction.
    item.DiscountedDealIdPercentage = Currency::FromUnits(15);
    item.RevenueType = TRevenueType::rtOwnUse;
    const QByteArray json = item.ToJson();
    // bookPrice is never set and sits between salePrice and bTW as 0. This substring fixes the
    // order of these four members relative to each other.
    EXPECT_TRUE(json.contains(R"("productPrice":37.5,"salePrice":12.5,"bookPrice":0,"bTW":-0.25,)"));
    // RevenueType is written as its ordinal: rtOwnUse is 3.
    EXPECT_TRUE(json.contains(R"("discountedDealIdPercentage":15,"revenueType":3,)"));
}

TEST(JsonWriter, DateTimesKeepTheirClockFieldsWithMillisecondsAndZ)
{
    struct Case { const char* name; QDateTime value; const char* text; };
    // Every form ends in .mmm and Z. The clock fields are written as they stand, so local 09:05:07
    // and 23:00 at +02:00 are not shifted to UTC; the Z is added anyway. A null value writes a
    // fixed date instead of an empty string.
    const Case cases[] = {
        {"utc", QDateTime(QDate(2024, 3, 5), QTime(19, 30, 0, 123), QTimeZone::utc()), "2024-03-05T19:30:00.123Z"},
        {"local, not converted", QDateTime(QDate(2024, 7, 1), QTime(9, 5, 7)), "2024-07-01T09:05:07.000Z"},
        {"offset, not converted", QDateTime(QDate(2024, 7, 1), QTime(23, 0), QTimeZone(7200)), "2024-07-01T23:00:00.000Z"},
        {"null is the platform's zero", QDateTime(), "1899-12-30T00:00:00.000Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatJsonDateTime(c.value), QString::fromUtf8(c.text));
    }
}

TEST(JsonWriter, ReadsIsoDateTimesAsUtc)
{
    const QDateTime expected(QDate(2024, 3, 5), QTime(19, 30), QTimeZone::utc());
    struct Case { const char* text; QDateTime value; };
    // Reading is not the mirror of writing. An offset is applied, so 21:30+02:00 becomes 19:30
    // UTC. Text with no zone, or a date alone, is taken as UTC. Empty or unreadable text gives an
    // invalid QDateTime.
    const Case cases[] = {
        {"2024-03-05T19:30:00Z", expected},
        {"2024-03-05T19:30:00.000Z", expected},
        {"2024-03-05T21:30:00+02:00", expected},
        {"2024-03-05T19:30:00", expected},  // no zone: taken as UTC
        {"2024-03-05", QDateTime(QDate(2024, 3, 5), QTime(0, 0), QTimeZone::utc())},
        {"", QDateTime()},
        {"gisteren", QDateTime()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QDateTime got = ParseJsonDateTime(QString::fromUtf8(c.text));
        EXPECT_EQ(got.isValid(), c.value.isValid());
        if (c.value.isValid()) {
            EXPECT_EQ(got, c.value);
            // QDateTime equality compares instants, so the spec is checked on its own to be sure
            // the result is in UTC and not just the same moment.
            EXPECT_EQ(got.timeSpec(), Qt::UTC);
        }
    }
}

TEST(JsonWriter, EscapesStringsAndKeepsNesting)
{
    // Covers quote, backslash, slash, a control code, tab, CR, LF, DEL, a Latin letter, a BMP
    // symbol and a surrogate pair.
    const QString awkward = QStringLiteral("a\"b\\c/\x01\t\r\n\x7f é€😀");
    TJsonWriter w;
    w.BeginObject()
        .Member(u"s", awkward)
        .Key(u"list").BeginArray().Value(1).Value(true).Null().BeginObject().EndObject().BeginArray().EndArray().EndArray()
        .Member(u"n", qint64(1) << 40)
        .Member(u"d", 0.5)
        .EndObject();
    EXPECT_EQ(w.ToUtf8(), QByteArray(R"({"s":"a\"b\\c/\u0001\t\r\n\u007f )") + QString::fromUtf8("é€😀").toUtf8()
                              + R"(","list":[1,true,null,{},[]],"n":1099511627776,"d":0.5})");
    const QJsonObject parsed = QJsonDocument::fromJson(w.ToUtf8()).object();
    EXPECT_EQ(parsed.value(u"s").toString(), awkward);

    // Escaped form: every character outside ASCII as UTF-16 units.
    EXPECT_EQ(TJsonWriter::Quote(QString::fromUtf8("é😀"), TJsonNonAscii::Escape), QByteArray(R"("\u00e9\ud83d\ude00")"));
    // The quoted string is wrapped in brackets because QJsonDocument parses only an array or
    // object. The escaped form must parse back to the same string.
    EXPECT_EQ(QJsonDocument::fromJson("[" + TJsonWriter::Quote(awkward, TJsonNonAscii::Escape) + "]").array().at(0).toString(),
              awkward);
}

TEST(JsonWriter, MemberLookUpIgnoresCaseButPrefersAnExactMatch)
{
    // "TicketID" and "ticketid" differ only in case and in type, which shows which of the two a
    // lookup picks.
    const QJsonObject o = QJsonDocument::fromJson(
        R"({"TicketID":"42","ticketid":7,"IsPaidFor":1,"Name":123,"Amount":"12.50","Price":12.5,"Nested":{"a":1}})").object();
    EXPECT_EQ(JsonInt(o, u"ticketid"), 7);            // exact
    // The string "42" is converted to an integer, so the default -1 is not used.
    EXPECT_EQ(JsonInt(o, u"TICKETID", -1), 42);       // first without regard to case: "TicketID"
    // A numeric 1 reads as true.
    EXPECT_TRUE(JsonBool(o, u"isPaidFor"));
    // A number asked for as a string comes back as its text, 123 giving "123".
    EXPECT_EQ(JsonString(o, u"name"), QStringLiteral("123"));
    EXPECT_EQ(JsonCurrency(o, u"amount"), *Currency::Parse(u"12.5"));
    // A money member reads to the same value whether it holds the string "12.50" or the number
    // 12.5.
    EXPECT_EQ(JsonCurrency(o, u"price"), *Currency::Parse(u"12.5"));
    EXPECT_EQ(JsonInt(o, u"missing", -3), -3);
    EXPECT_EQ(JsonString(o, u"missing", QStringLiteral("x")), QStringLiteral("x"));
    // Lookup ignores case at each level: "nested" finds "Nested", then "A" finds "a".
    EXPECT_EQ(JsonInt(JsonObject(o, u"nested"), u"A"), 1);
    // A member that exists but is not an object gives an empty object rather than a failure.
    EXPECT_TRUE(JsonObject(o, u"name").isEmpty());
    EXPECT_FALSE(JsonHasMember(o, u"nope"));
}
