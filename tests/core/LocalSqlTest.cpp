/*
 * Tests for TLocalSql, which runs SQL over MemTable objects registered under a name and fills a
 * result MemTable or a TLocalSqlQuery dataset. They check that views and queries read each table's
 * current rows and filter, that named parameters bind as data, and that currency amounts stay
 * exact in both directions. They also check that key lookups and id joins match a full comparison,
 * and that texts survive whole. TOrderFixture builds two small tables and registers them, and Rows
 * flattens a result so whole outputs can be compared as lists. The last test runs in its own
 * process to see when the SQLite library is first loaded.
 */
#include "core/LocalSql.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <iterator>
#include <random>
#include <vector>

namespace {

// Two tables shaped like ticket types and order lines, registered with one TLocalSql. Members are
// declared in this order so both tables exist before Sql.
struct TOrderFixture
{
    MemTable TicketTypes;
    MemTable OrderDetails;
    TLocalSql Sql;

    // Each table gets its fields before Open, and only then receives records. The three ticket
    // types have distinct Prio and SortOrder values, which the totals query relies on.
    TOrderFixture()
    {
        TicketTypes.AddField("TicketTypeId", TFieldKind::Integer);
        TicketTypes.AddField("Name", TFieldKind::String);
        TicketTypes.AddField("SalePrice", TFieldKind::Currency);
        TicketTypes.AddField("Prio", TFieldKind::Integer);
        TicketTypes.AddField("SortOrder", TFieldKind::Integer);
        TicketTypes.Open();
        // Currency amounts are given as text, so "12.3456" is stored exactly at four decimals.
        TicketTypes.AppendRecord({{"TicketTypeId", 1}, {"Name", "Normaal"}, {"SalePrice", "12.3456"}, {"Prio", 1}, {"SortOrder", 2}});
        TicketTypes.AppendRecord({{"TicketTypeId", 2}, {"Name", "Popcorn"}, {"SalePrice", "0.10"}, {"Prio", 2}, {"SortOrder", 1}});
        TicketTypes.AppendRecord({{"TicketTypeId", 3}, {"Name", "Arrangement"}, {"SalePrice", "45"}, {"Prio", 3}, {"SortOrder", 3}});

        OrderDetails.AddField("OrderItemId", TFieldKind::Integer);
        OrderDetails.AddField("TicketTypeId", TFieldKind::Integer);
        OrderDetails.AddField("ShowId", TFieldKind::Integer);
        OrderDetails.AddField("RankId", TFieldKind::Integer);
        OrderDetails.AddField("Count", TFieldKind::Integer);
        OrderDetails.AddField("SalePrice", TFieldKind::Currency);
        OrderDetails.Open();

        // These names, not the C++ member names, are what the SQL text refers to.
        Sql.RegisterTable("TableTicketTypes", &TicketTypes);
        Sql.RegisterTable("TableOrderDetails", &OrderDetails);
    }

    // Appends one order line; the price is text for the same exactness as the ticket types.
    void AddLine(int id, int type, int show, int rank, int count, const char* price)
    {
        OrderDetails.AppendRecord({{"OrderItemId", id}, {"TicketTypeId", type}, {"ShowId", show}, {"RankId", rank},
                                   {"Count", count}, {"SalePrice", price}});
    }
};

// For each ticket type it sums Count over that type's order lines of :showId. The rank must equal
// :rankId unless the type's Prio is 2, and types with Prio above 2 get 0 through ifnull because
// the inner where matches nothing.
const char* kTotalsSql = R"(
    select tt.TicketTypeId, tt.SalePrice, tt.Name, tt.Prio, tt.SortOrder,
           (select ifnull(sum(od.Count), 0) from TableOrderDetails od
             where od.TicketTypeId = tt.TicketTypeId and od.ShowId = :showId
               and (od.RankId = :rankId or tt.Prio = 2) and tt.Prio <= 2) as DetailCount
      from TableTicketTypes tt
     order by tt.SortOrder)";

// Joins each record's fields with '|' in field order, so a whole result compares as one
// QStringList.
QStringList Rows(const MemTable& t)
{
    QStringList out;
    for (int r = 0; r < t.RecordCount(); ++r) {
        QStringList cells;
        for (int f = 0; f < t.FieldCount(); ++f) cells << t.Record(r).AsString(t.FieldDef(f).Name);
        out << cells.join(u'|');
    }
    return out;
}

} // namespace

TEST(LocalSql, ViewOverTwoTablesReadsRowsAddedAfterItWasDefined)
{
    TOrderFixture fx;
    QString error;
    ASSERT_TRUE(fx.Sql.Exec(R"(create view vLines as
        select od.OrderItemId, tt.Name, od.Count * od.SalePrice as LineTotal
          from TableOrderDetails od join TableTicketTypes tt on tt.TicketTypeId = od.TicketTypeId)", {}, &error))
        << error.toStdString();
    MemTable result;
    ASSERT_TRUE(fx.Sql.Query("select * from vLines order by OrderItemId", {}, result, &error)) << error.toStdString();
    // The view was defined over empty tables, so it is empty now.
    EXPECT_EQ(result.RecordCount(), 0);

    fx.AddLine(10, 1, 7, 1, 2, "12.3456");
    fx.AddLine(11, 2, 7, 1, 1, "0.10");
    MemTable again;
    ASSERT_TRUE(fx.Sql.Query("select * from vLines order by OrderItemId", {}, again, &error));
    EXPECT_EQ(Rows(again), (QStringList{"10|Normaal|24.6912", "11|Popcorn|0.1"}));

    // Edits and deletes are live as well, and the view follows the table's filter.
    fx.OrderDetails.Locate("OrderItemId", 11);
    fx.OrderDetails.Delete();
    // The filter is given both as text and as a predicate; while filtered, the view sees only the
    // rows the predicate passes.
    fx.TicketTypes.SetFilter("Prio > 1", [](const TRecordView& r) { return r.AsInteger("Prio") > 1; });
    fx.TicketTypes.SetFiltered(true);
    MemTable third;
    ASSERT_TRUE(fx.Sql.Query("select count(*) as N from vLines", {}, third, &error));
    EXPECT_EQ(third.Record(0).AsInteger("N"), 0);
    fx.TicketTypes.SetFiltered(false);
    ASSERT_TRUE(fx.Sql.Query("select count(*) as N from vLines", {}, third, &error));
    EXPECT_EQ(third.Record(0).AsInteger("N"), 1);
}

TEST(LocalSql, BoundParametersAndTheTicketTypeTotals)
{
    TOrderFixture fx;
    fx.AddLine(1, 1, 7, 1, 2, "12.3456");
    fx.AddLine(2, 1, 7, 2, 5, "12.3456");    // other rank
    fx.AddLine(3, 1, 8, 1, 9, "12.3456");    // other show
    fx.AddLine(4, 2, 7, 2, 3, "0.10");       // product: any rank
    fx.AddLine(5, 3, 7, 1, 4, "45");         // prio 3: never counted
    // Rows still come out in SortOrder because the query itself orders by it.
    fx.TicketTypes.SetIndexFieldNames("SortOrder");

    MemTable result;
    QString error;
    // "RANKID" binds to :rankId, so parameter names are matched without regard to case.
    ASSERT_TRUE(fx.Sql.Query(kTotalsSql, {{"showId", 7}, {"RANKID", 1}}, result, &error)) << error.toStdString();
    EXPECT_EQ(Rows(result), (QStringList{"2|0.1|Popcorn|2|1|3", "1|12.3456|Normaal|1|2|2", "3|45|Arrangement|3|3|0"}));
    EXPECT_EQ(result.FieldDef(1).Kind, TFieldKind::Currency) << "a passed-on currency column stays Currency";
    EXPECT_EQ(result.FieldDef(5).Kind, TFieldKind::Integer);

    // A parameter is data, never SQL.
    MemTable none;
    // The quote characters stay part of the compared value, so no name matches.
    ASSERT_TRUE(fx.Sql.Query("select Name from TableTicketTypes where Name = :name", {{"name", "x' or '1'='1"}}, none, &error));
    EXPECT_EQ(none.RecordCount(), 0);
    ASSERT_TRUE(fx.Sql.Query("select Name from TableTicketTypes where Name = :name", {{"name", "Popcorn"}}, none, &error));
    EXPECT_EQ(none.RecordCount(), 1);
    // Invalid SQL makes Query return false and fills the error text.
    EXPECT_FALSE(fx.Sql.Query("select from nowhere", {}, none, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(LocalSql, CurrencySumsComeBackExactInCurrencyFields)
{
    TOrderFixture fx;
    for (int i = 0; i < 1000; ++i) fx.AddLine(i, 2, 7, 1, 1, "0.10");
    fx.AddLine(2000, 1, 7, 1, 1, "12.3456");
    fx.AddLine(2001, 1, 7, 1, 1, "-0.0001");
    MemTable result;
    // Fields declared on the result before the query fix their kinds, so the sum is read into a
    // Currency field.
    result.AddField("Total", TFieldKind::Currency);
    result.AddField("Lines", TFieldKind::Integer);
    QString error;
    ASSERT_TRUE(fx.Sql.Query("select sum(SalePrice) as Total, count(*) as Lines from TableOrderDetails", {}, result, &error))
        << error.toStdString();
    // Raw units are ten-thousandths: 1000 × 0.10 is 1,000,000, plus 123456 for 12.3456, minus 1
    // for -0.0001, giving 1,123,455. Adding 0.10 a thousand times as doubles would not give this
    // exactly.
    EXPECT_EQ(result.Record(0).AsCurrency("Total").Raw(), 1000 * 1000 + 123456 - 1);
    EXPECT_EQ(result.Record(0).AsInteger("Lines"), 1002);

    // Equality on a currency column finds the exact amount.
    MemTable hit;
    ASSERT_TRUE(fx.Sql.Query("select OrderItemId from TableOrderDetails where SalePrice = :p", {{"p", QVariant::fromValue(Currency::FromRaw(123456))}}, hit, &error));
    EXPECT_EQ(Rows(hit), QStringList{"2000"});
}

// A real number read into a money field, from SQL or set on a table, is the amount Currency::TryFromDouble
// gives: also for halves of a ten-thousandth, values just beside them, and values near the range's end.
TEST(LocalSql, RealsBecomeTheSameAmountsAsCurrencyFromDouble)
{
    // Fixed cases are halves of a ten-thousandth, values one step beside them, sums that are
    // inexact in binary, values near ±1e15, and a tiny 1e-300.
    std::vector<double> values = {0.0, -0.0, 12.5, 0.00005, -0.00005, 0.00015, 0.00025, 1.23455, -1.23455, 2.00005,
                                  0.1 + 0.2, 1e9 - 0.00005, 999999999.99995, 1e9, 123456789012.34565, 1e15, -1e15,
                                  9.99e14, std::nextafter(0.00005, 1.0), std::nextafter(0.00005, 0.0), 1e-300};
    // A fixed seed makes every run test the same values.
    std::mt19937_64 random(42);
    for (int i = 0; i < 20000; ++i) {
        // Midpoints between two amounts and their neighbours, the cases a single rounding could get wrong.
        const double mid = (double(qint64(random() % 2000000000) - 1000000000) + 0.5) / 10000;
        values.push_back(mid);
        values.push_back(std::nextafter(mid, 1e300));
        values.push_back(std::nextafter(mid, -1e300));
        // Shifts the midpoint by up to ±1000 × 1e-9, which is ±0.000001.
        values.push_back(mid + double(qint64(random() % 2001) - 1000) * 1e-9);
        // A 53-bit random integer scaled by 2^-60 to 2^-1, with a random sign, covers many
        // magnitudes below 2^52.
        values.push_back(std::ldexp(double(random() >> 11), int(random() % 60) - 60) * (random() % 2 ? 1 : -1));
    }
    MemTable reals;
    reals.AddField("Id", TFieldKind::Integer);
    reals.AddField("Value", TFieldKind::Float);
    MemTable set;
    set.AddField("Amount", TFieldKind::Currency);
    reals.Open();
    set.Open();
    for (size_t i = 0; i < values.size(); ++i) {
        reals.AppendRecord({{"Id", int(i)}, {"Value", values[i]}});
        // The same double is stored straight into a Currency field, without SQL, for the second
        // comparison.
        set.AppendRecord({{"Amount", values[i]}});
    }
    TLocalSql sql;
    sql.RegisterTable("Reals", &reals);
    MemTable result;
    result.AddField("Id", TFieldKind::Integer);
    // Amount is declared Currency, so the Float column aliased as Amount is converted on the way
    // in.
    result.AddField("Amount", TFieldKind::Currency);
    QString error;
    ASSERT_TRUE(sql.Query("select Id, Value as Amount from Reals order by Id", {}, result, &error)) << error.toStdString();
    ASSERT_EQ(result.RecordCount(), int(values.size()));
    int wrong = 0;
    // Stops after five failures so one wrong rounding rule does not print thousands of lines.
    for (size_t i = 0; i < values.size() && wrong < 5; ++i) {
        const auto expected = Currency::TryFromDouble(values[i]);
        const QVariant fromSql = result.Record(int(i)).Value("Amount");
        const QVariant fromSet = set.Record(int(i)).Value("Amount");
        // When TryFromDouble gives no amount, both paths must yield null; otherwise both must hold
        // exactly its raw value.
        const bool ok = expected ? (!fromSql.isNull() && fromSql.value<Currency>().Raw() == expected->Raw()
                                    && !fromSet.isNull() && fromSet.value<Currency>().Raw() == expected->Raw())
                                 : (fromSql.isNull() && fromSet.isNull());
        if (!ok) {
            ++wrong;
            ADD_FAILURE() << "value " << qPrintable(QString::number(values[i], 'g', 17)) << ": expected "
                          << (expected ? expected->Raw() : -1) << ", from SQL " << qPrintable(fromSql.toString())
                          << ", set " << qPrintable(fromSet.toString());
        }
    }
}

TEST(LocalSql, KeyLookupsMatchWhatAFullScanFinds)
{
    TOrderFixture fx;
    for (int i = 0; i < 300; ++i) fx.AddLine(i, i % 7, 100 + i % 3, i % 5, 1, "1");
    struct Case { const char* name; const char* sql; QVariant value; };
    const Case cases[] = {
        {"integer", "TicketTypeId = :v", 3},
        {"integer as text", "TicketTypeId = :v", "3"},
        {"integer as real", "TicketTypeId = :v", 3.0},
        {"fraction never equals an integer", "TicketTypeId = :v", 3.5},
        {"null equals nothing", "TicketTypeId = :v", QVariant()},
        {"currency", "SalePrice = :v", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemTable byKey, byScan;
        QString error;
        ASSERT_TRUE(fx.Sql.Query(QString("select OrderItemId from TableOrderDetails where %1 order by 1").arg(c.sql), {{"v", c.value}}, byKey, &error))
            << error.toStdString();
        // wrapped, the comparison keeps its meaning but is not handed to the table's key search
        ASSERT_TRUE(fx.Sql.Query(QString("select OrderItemId from TableOrderDetails where (%1) = 1 order by 1").arg(c.sql), {{"v", c.value}}, byScan, &error));
        // Both forms must give the same lines in the same order.
        EXPECT_EQ(Rows(byKey), Rows(byScan));
    }
}

// A join on an id finds through the table's key index exactly the rows a full comparison finds: keys
// repeated, missing, negative, far apart, at the ends of their range, and null.
TEST(LocalSql, JoinsOnIdsFindWhatAFullComparisonFinds)
{
    struct Case { const char* name; TFieldKind kind; std::vector<qint64> keys; };
    std::vector<qint64> spread, packed;
    // Keys step by 2^40 starting at -2^45, far outside 32 bits, so the column kind is Int64.
    for (qint64 i = 0; i < 500; ++i) spread.push_back(i * (qint64(1) << 40) - (qint64(1) << 45));
    // Each key from 0 to 666 appears three times.
    for (qint64 i = 0; i < 2000; ++i) packed.push_back(i / 3);
    const Case cases[] = {
        {"dense, each once", TFieldKind::Integer, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"repeated and negative", TFieldKind::Integer, {-5, -5, 7, 7, 7, 0, INT_MIN, INT_MAX, INT_MAX, 42}},
        {"far apart", TFieldKind::Int64, spread},
        {"many repeated", TFieldKind::Integer, packed},
        {"ends of the range", TFieldKind::Int64, {LLONG_MIN, LLONG_MAX, LLONG_MIN, 0, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemTable parents, children;
        parents.AddField("Id", c.kind);
        parents.AddField("Pos", TFieldKind::Integer);
        children.AddField("ChildId", TFieldKind::Integer);
        children.AddField("ParentId", c.kind);
        parents.Open();
        children.Open();
        for (size_t i = 0; i < c.keys.size(); ++i) parents.AppendRecord({{"Id", c.keys[i]}, {"Pos", int(i)}});
        // A parent with a null Id, which no child may ever join.
        parents.AppendRecord({{"Id", QVariant()}, {"Pos", -1}});
        int child = 0;
        for (const qint64 k : c.keys) {
            children.AppendRecord({{"ChildId", child++}, {"ParentId", k}});
            // k + 1 is skipped at LLONG_MAX, where it would overflow.
            if (k < LLONG_MAX) children.AppendRecord({{"ChildId", child++}, {"ParentId", k + 1}});   // often missing
        }
        // A child with a null ParentId, which must join nothing.
        children.AppendRecord({{"ChildId", child++}, {"ParentId", QVariant()}});
        TLocalSql sql;
        sql.RegisterTable("Parents", &parents);
        sql.RegisterTable("Children", &children);
        MemTable byKey, byScan;
        QString error;
        ASSERT_TRUE(sql.Query("select c.ChildId, p.Pos from Children c join Parents p on p.Id = c.ParentId order by 1, 2", {},
                              byKey, &error))
            << error.toStdString();
        // The equality compared with 1 keeps exactly the pairs for which it is true, so this is
        // the reference result.
        ASSERT_TRUE(sql.Query("select c.ChildId, p.Pos from Children c join Parents p on (p.Id = c.ParentId) = 1 order by 1, 2", {},
                              byScan, &error));
        // Guards against both forms agreeing only because both returned nothing.
        EXPECT_GT(byKey.RecordCount(), 0);
        EXPECT_EQ(Rows(byKey), Rows(byScan));
    }
}

// Texts come back whole in a text field of the result whatever made them: a stored text (empty, null,
// non-ASCII, with a NUL inside, very long), a literal, SQL's own functions, a number.
TEST(LocalSql, TextsComeBackWholeWhateverMadeThem)
{
    // 1,100,001 characters, the last one different, so a cut text is noticed.
    const QString veryLong = QString(1100000, u'y') + u'z';
    const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    MemTable names;
    names.AddField("Id", TFieldKind::Integer);
    names.AddField("Name", TFieldKind::String);
    names.Open();
    // The index in this array is the record's Id; Id 2 holds a null.
    const QVariant stored[] = {QString("Normaal"), QString(""), QVariant(), QString::fromUtf8("café ✓ 🎭"), withNul, veryLong};
    for (int i = 0; i < int(std::size(stored)); ++i) names.AppendRecord({{"Id", i}, {"Name", stored[i]}});
    TLocalSql sql;
    sql.RegisterTable("Names", &names);
    struct Case { const char* name; const char* expression; QString expected; bool null; };
    const Case cases[] = {
        {"stored", "Name", "Normaal", false},
        {"stored empty", "(select Name from Names where Id = 1)", "", false},
        {"stored null", "(select Name from Names where Id = 2)", QString(), true},
        {"stored non-ASCII", "(select Name from Names where Id = 3)", QString::fromUtf8("café ✓ 🎭"), false},
        {"stored with a NUL inside", "(select Name from Names where Id = 4)", withNul, false},
        {"stored very long", "(select Name from Names where Id = 5)", veryLong, false},
        {"literal", "'vrijkaart'", "vrijkaart", false},
        {"upper", "upper(Name)", "NORMAAL", false},
        {"printf", "printf('%s-%d', Name, Id)", "Normaal-0", false},
        {"joined", "Name || ' ' || (select Name from Names where Id = 3)", QString::fromUtf8("Normaal café ✓ 🎭"), false},
        {"part", "substr(Name, 2, 3)", "orm", false},
        {"list", "(select group_concat(Id, ';') from Names)", "0;1;2;3;4;5", false},
        {"number", "Id + 41", "41", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemTable result;
        result.AddField("Text", TFieldKind::String);
        QString error;
        // Every case reads the row with Id 0, so Name is "Normaal" and Id + 41 gives 41, which
        // must arrive as the text "41".
        ASSERT_TRUE(sql.Query(QString("select %1 as Text from Names where Id = 0").arg(c.expression), {}, result, &error))
            << error.toStdString();
        ASSERT_EQ(result.RecordCount(), 1);
        const QVariant got = result.Record(0).Value("Text");
        EXPECT_EQ(got.isNull(), c.null);
        EXPECT_EQ(got.toString(), c.expected);
    }
}

TEST(LocalSql, TextComparedWithoutRegardToCaseFindsEveryRow)
{
    TOrderFixture fx;
    for (const char* name : {"popcorn", "POPCORN"})
        fx.TicketTypes.AppendRecord({{"TicketTypeId", 10}, {"Name", name}, {"Prio", 2}});
    MemTable result;
    QString error;
    ASSERT_TRUE(fx.Sql.Query("select TicketTypeId from TableTicketTypes where Name = :n collate nocase order by 1",
                             {{"n", "Popcorn"}}, result, &error))
        << error.toStdString();
    // With nocase, "Popcorn", "popcorn" and "POPCORN" all match; without it only the exact
    // spelling matches.
    EXPECT_EQ(Rows(result), (QStringList{"2", "10", "10"}));
    ASSERT_TRUE(fx.Sql.Query("select TicketTypeId from TableTicketTypes where Name = :n", {{"n", "Popcorn"}}, result, &error));
    EXPECT_EQ(Rows(result), QStringList{"2"});
}

TEST(LocalSql, LaterFieldsAndGoneTablesAreHandled)
{
    TLocalSql sql;
    // Allocated on the heap so it can be deleted while still registered. It has no fields yet, and
    // count(*) still works.
    auto* table = new MemTable;
    sql.RegisterTable("Genres", table);
    MemTable result;
    QString error;
    ASSERT_TRUE(sql.Query("select count(*) as N from Genres", {}, result, &error)) << error.toStdString();
    EXPECT_EQ(result.Record(0).AsInteger("N"), 0);

    // Loading JSON gives the table its fields id and name after registration, and the next query
    // finds them.
    ASSERT_TRUE(table->LoadFromJson(R"([{"id":1,"name":"Drama"},{"id":2,"name":"Jazz"}])"));
    MemTable names;
    ASSERT_TRUE(sql.Query("select name from Genres where id = :id", {{"id", 2}}, names, &error)) << error.toStdString();
    EXPECT_EQ(Rows(names), QStringList{"Jazz"});

    delete table;
    // After the table is deleted, the query must fail and leave a message in LastError.
    EXPECT_FALSE(sql.Query("select name from Genres", {}, names, &error));
    EXPECT_FALSE(sql.LastError().isEmpty());
}

TEST(LocalSql, QueryDatasetRunsWithParametersAndRemakesItsFields)
{
    TOrderFixture fx;
    fx.AddLine(1, 1, 7, 1, 2, "12.3456");
    // The dataset runs its SQL through fx.Sql and keeps the result as its own records.
    TLocalSqlQuery q(&fx.Sql);
    q.SetSQL(kTotalsSql);
    // A leading ':' and a different case both still match :showId.
    q.SetParam(":SHOWID", 7);
    q.SetParam("rankId", 1);
    QString error;
    ASSERT_TRUE(q.Execute(&error)) << error.toStdString();
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_TRUE(q.Locate("TicketTypeId", 1));
    EXPECT_EQ(q.FieldByName("DetailCount").AsInteger(), 2);
    EXPECT_EQ(q.FieldByName("SalePrice").AsCurrency().Raw(), 123456);

    q.SetSQL("select Name as Naam from TableTicketTypes");
    ASSERT_TRUE(q.Execute(&error)) << error.toStdString();
    // Running new SQL replaces the fields, so only Naam remains.
    EXPECT_EQ(q.FieldCount(), 1);
    EXPECT_EQ(q.FieldDef(0).Name, "Naam");
}

namespace {

bool SqliteLoaded()
{
    // RTLD_NOLOAD returns a handle only when the library is already in the process and never loads
    // it. dlclose then drops the extra reference this call took.
    void* library = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}

// Runs in the death test's own process, where nothing has loaded SQLite yet. Exits 0 when all holds.
[[noreturn]] void SqliteWaitsForTheFirstStatement()
{
    // Writes the reason where the death test shows it, then ends at once with code 1 without
    // running exit handlers or destructors.
    const auto fail = [](const char* what) {
        std::fprintf(stderr, "%s\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    };
    // Loading must be delayed past both building the tables and registering them.
    if (SqliteLoaded())
        fail("SQLite was loaded before any connection");
    MemTable lines;
    lines.AddField("Id", TFieldKind::Integer);
    lines.Open();
    lines.AppendRecord({{"Id", 1}});
    lines.AppendRecord({{"Id", 2}});
    TLocalSql sql;
    sql.RegisterTable("Lines", &lines);
    if (SqliteLoaded())
        fail("a connection with a table loaded SQLite before its first statement");
    MemTable result;
    QString error;
    if (!sql.Query("SELECT COUNT(*) AS n FROM Lines", {}, result, &error))
        fail(qPrintable("the first statement failed: " + error));
    if (!SqliteLoaded())
        fail("SQLite is not loaded after the first statement");
    // Two records were appended, so the count read back must be "2".
    if (result.RecordCount() != 1 || result.Record(0).AsString("n") != QStringLiteral("2"))
        fail("the first statement read the wrong rows");
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace

// The program starts without SQLite: the first statement of the local SQL loads it.
TEST(LocalSqlDeathTest, SqliteIsLoadedByTheFirstStatementNotByTheConnection)
{
    // The threadsafe style starts the child by running the test binary again, so earlier tests in
    // this process that loaded SQLite do not affect it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts any stderr; only exit code 0 counts.
    EXPECT_EXIT(SqliteWaitsForTheFirstStatement(), ::testing::ExitedWithCode(0), "");
}
