// Memory table speed, measured side by side in one run (the two sides interleaved A B A B ..., the
// median of each side compared):
//  1. filling a table from a JSON answer of 50,000 rows of 12 fields against parsing the same
//     answer with QJsonDocument and reading every value;
//  2. a local SQL view joining two memory tables of 20,000 rows against the same view on ordinary
//     SQLite tables holding the same rows;
//  3. filling a table that makes its fields from the answer, from one object of 16,000 members
//     against one of 4,000: a fill linear in the members takes about four times as long.
#include "core/LocalSql.h"
#include "core/MemTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <vector>
#include <sqlite3.h>

namespace {

double TimeMs(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs a and b alternately (after one warm-up run of each) and gives the median time of each side.
std::pair<double, double> Interleaved(int runs, const std::function<void()>& a, const std::function<void()>& b)
{
    a();
    b();
    std::vector<double> ta, tb;
    for (int i = 0; i < runs; ++i) {
        ta.push_back(TimeMs(a));
        tb.push_back(TimeMs(b));
    }
    return {Median(ta), Median(tb)};
}

QByteArray MakeAnswer(int rows)
{
    QByteArray out;
    out.reserve(rows * 330);
    out += R"({"hasError":false,"data":{"count":)" + QByteArray::number(rows) + R"(,"rows":[)";
    for (int i = 0; i < rows; ++i) {
        if (i) out += ',';
        out += R"({"orderItemId":)" + QByteArray::number(100000 + i);
        out += R"(,"orderId":)" + QByteArray::number(5000 + i / 7);
        out += R"(,"showTitle":"Voorstelling nummer )" + QByteArray::number(i % 97) + R"( \"premiere\"")";
        out += R"(,"ticketTypeName":"Normaal tarief")";
        out += R"(,"salePrice":)" + QByteArray::number(10 + i % 40) + "." + QByteArray::number(1000 + i % 9000).right(4);
        out += R"(,"bookingPrice":1.5)";
        out += R"(,"count":)" + QByteArray::number(1 + i % 4);
        out += R"(,"isChecked":)" + QByteArray(i % 3 ? "true" : "false");
        out += R"(,"showDateTimeStart":"2024-0)" + QByteArray::number(1 + i % 9) + "-1" + QByteArray::number(i % 10)
               + "T20:" + QByteArray::number(10 + i % 50) + R"(:00")";
        out += R"(,"barcode":"ZK)" + QByteArray::number(9000000000LL + i) + '"';
        out += R"(,"rankId":)" + QByteArray::number(i % 5);
        out += R"(,"roommapRow":")" + QByteArray::number(1 + i % 30) + R"("})";
    }
    out += "]}}";
    return out;
}

void DefineOrderLines(MemTable& t)
{
    t.AddField("OrderItemId", TFieldKind::Integer);
    t.AddField("OrderId", TFieldKind::Integer);
    t.AddField("ShowTitle", TFieldKind::String, 250);
    t.AddField("TicketTypeName", TFieldKind::String, 250);
    t.AddField("SalePrice", TFieldKind::Currency);
    t.AddField("BookingPrice", TFieldKind::Currency);
    t.AddField("Count", TFieldKind::Integer);
    t.AddField("IsChecked", TFieldKind::Boolean);
    t.AddField("ShowDateTimeStart", TFieldKind::DateTime);
    t.AddField("Barcode", TFieldKind::String, 100);
    t.AddField("RankId", TFieldKind::Integer);
    t.AddField("RoommapRow", TFieldKind::String, 50);
}

double BenchJson()
{
    const int rows = 50000;
    const QByteArray answer = MakeAnswer(rows);
    std::printf("JSON answer: %d rows of 12 fields, %.1f MB\n", rows, answer.size() / 1e6);

    // As an answer arrives from the network: no spare room behind the bytes.
    QByteArray answerBytes = answer;
    answerBytes.squeeze();

    qint64 sink = 0;
    MemTable table;
    DefineOrderLines(table);
    const auto [dom, fill] = Interleaved(11,
        [&] {
            const QJsonDocument doc = QJsonDocument::fromJson(answerBytes);
            const QJsonArray arr = doc.object().value("data").toObject().value("rows").toArray();
            for (const QJsonValue& row : arr) {
                const QJsonObject o = row.toObject();
                for (auto it = o.begin(); it != o.end(); ++it) {
                    const QJsonValue v = it.value();
                    if (v.isString()) sink += v.toString().size();
                    else if (v.isDouble()) sink += qint64(v.toDouble());
                    else if (v.isBool()) sink += v.toBool();
                }
            }
        },
        [&] {
            QString error;
            if (!table.LoadFromJson(answerBytes, "data.rows", &error)) std::printf("fill failed: %s\n", qPrintable(error));
            sink += table.RecordCount();
        });
    if (table.RecordCount() != rows) std::printf("unexpected row count %d\n", table.RecordCount());
    std::printf("  QJsonDocument parse + read every value: %8.1f ms\n", dom);
    std::printf("  MemTable::LoadFromJson (typed fields):  %8.1f ms\n", fill);
    std::printf("  ratio fill / QJsonDocument: %.2f (aim <= 0.5)   [sink %lld]\n", fill / dom, sink);
    return fill / dom;
}

double StepAll(sqlite3* db, const char* sql, qint64& sink)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        std::printf("prepare failed: %s\n", sqlite3_errmsg(db));
        return 0;
    }
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            if (sqlite3_column_type(st, i) == SQLITE_TEXT) sink += sqlite3_column_bytes16(st, i);
            else sink += sqlite3_column_int64(st, i);
        }
    }
    sqlite3_finalize(st);
    return rows;
}

double BenchSql()
{
    const int n = 20000;
    MemTable orders, lines;
    orders.AddField("Id", TFieldKind::Integer);
    orders.AddField("Name", TFieldKind::String);
    orders.AddField("Status", TFieldKind::Integer);
    orders.AddField("Total", TFieldKind::Currency);
    lines.AddField("LineId", TFieldKind::Integer);
    lines.AddField("OrderId", TFieldKind::Integer);
    lines.AddField("TicketTypeName", TFieldKind::String);
    lines.AddField("Count", TFieldKind::Integer);
    lines.AddField("SalePrice", TFieldKind::Currency);
    orders.Open();
    lines.Open();
    orders.DisableControls();
    lines.DisableControls();
    for (int i = 0; i < n; ++i) {
        orders.AppendRecord({{"Id", i}, {"Name", QString("Bezoeker %1").arg(i)}, {"Status", i % 4},
                             {"Total", QVariant::fromValue(Currency::FromRaw(100000 + i))}});
        lines.AppendRecord({{"LineId", i}, {"OrderId", (i * 7919) % n}, {"TicketTypeName", QString("Tarief %1").arg(i % 13)},
                            {"Count", 1 + i % 3}, {"SalePrice", QVariant::fromValue(Currency::FromRaw(125000 + i % 100))}});
    }
    orders.EnableControls();
    lines.EnableControls();

    TLocalSql local;
    local.RegisterTable("Orders", &orders);
    local.RegisterTable("Lines", &lines);
    const char* view = "create view vJoin as select l.LineId, o.Name, o.Status, l.TicketTypeName, l.Count, l.SalePrice "
                       "from Lines l join Orders o on o.Id = l.OrderId";
    QString error;
    if (!local.Exec(view, {}, &error)) std::printf("view failed: %s\n", qPrintable(error));
    MemTable warm;
    local.Query("select count(*) from vJoin", {}, warm);   // creates the virtual tables

    sqlite3* plain = nullptr;
    sqlite3_open_v2(":memory:", &plain, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);   // as the local SQL opens its own
    // The same text encoding as the local SQL database, so neither side converts text per value.
    sqlite3_exec(plain, "PRAGMA encoding = 'UTF-16le'", nullptr, nullptr, nullptr);
    sqlite3_exec(plain, "create table Orders(Id integer primary key, Name text, Status integer, Total real);"
                        "create table Lines(LineId integer primary key, OrderId integer, TicketTypeName text, Count integer, SalePrice real);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(plain, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(plain, "insert into Orders values(?,?,?,?)", -1, &ins, nullptr);
    for (int i = 0; i < n; ++i) {
        const QByteArray name = QString("Bezoeker %1").arg(i).toUtf8();
        sqlite3_bind_int(ins, 1, i);
        sqlite3_bind_text(ins, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(ins, 3, i % 4);
        sqlite3_bind_double(ins, 4, (100000 + i) / 10000.0);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_prepare_v2(plain, "insert into Lines values(?,?,?,?,?)", -1, &ins, nullptr);
    for (int i = 0; i < n; ++i) {
        const QByteArray name = QString("Tarief %1").arg(i % 13).toUtf8();
        sqlite3_bind_int(ins, 1, i);
        sqlite3_bind_int(ins, 2, (i * 7919) % n);
        sqlite3_bind_text(ins, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(ins, 4, 1 + i % 3);
        sqlite3_bind_double(ins, 5, (125000 + i % 100) / 10000.0);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(plain, "commit", nullptr, nullptr, nullptr);
    sqlite3_exec(plain, view, nullptr, nullptr, nullptr);

    qint64 sink = 0;
    double rowsPlain = 0, rowsMem = 0;
    const auto [tPlain, tMem] = Interleaved(11, [&] { rowsPlain = StepAll(plain, "select * from vJoin", sink); },
                                            [&] { rowsMem = StepAll(local.Handle(), "select * from vJoin", sink); });
    MemTable result;
    std::vector<double> tq;
    for (int i = 0; i < 5; ++i) tq.push_back(TimeMs([&] { local.Query("select * from vJoin", {}, result); }));
    const double tQuery = Median(tq);
    sqlite3_close(plain);

    std::printf("SQL view joining two tables of %d rows (%.0f / %.0f rows out)\n", n, rowsPlain, rowsMem);
    std::printf("  ordinary SQLite tables:            %8.1f ms\n", tPlain);
    std::printf("  memory tables as virtual tables:   %8.1f ms\n", tMem);
    std::printf("  same, into a result MemTable:      %8.1f ms\n", tQuery);
    std::printf("  ratio memory / ordinary: %.2f (aim <= 1.5)   [sink %lld]\n", tMem / tPlain, sink);
    return tMem / tPlain;
}

QByteArray MakeWideObject(int members)
{
    QByteArray out = "{";
    for (int i = 0; i < members; ++i) {
        if (i) out += ',';
        out += "\"member" + QByteArray::number(i) + "\":";
        switch (i % 4) {
        case 0: out += QByteArray::number(i); break;
        case 1: out += "\"text " + QByteArray::number(i) + '"'; break;
        case 2: out += QByteArray::number(i) + ".25"; break;
        default: out += i % 8 == 3 ? "true" : "null"; break;
        }
    }
    out += '}';
    return out;
}

double BenchWideObject()
{
    const int kSmall = qEnvironmentVariableIntValue("BENCH_WIDE_SMALL") ? qEnvironmentVariableIntValue("BENCH_WIDE_SMALL") : 4000;
    const int kLarge = 4 * kSmall;
    const QByteArray small = MakeWideObject(kSmall);
    const QByteArray large = MakeWideObject(kLarge);
    std::printf("\nOne object, fields made from its members: %d against %d members\n", kLarge, kSmall);
    qint64 sink = 0;
    auto fill = [&](const QByteArray& json, int members) {
        MemTable table;   // a new table each time: the fields are made by the fill
        QString error;
        if (!table.LoadFromJson(json, {}, &error)) std::printf("fill failed: %s\n", qPrintable(error));
        if (table.FieldCount() != members) std::printf("unexpected field count %d\n", table.FieldCount());
        sink += table.FieldCount();
    };
    const auto [tSmall, tLarge] = Interleaved(15, [&] { fill(small, kSmall); }, [&] { fill(large, kLarge); });
    std::printf("  %5d members: %8.2f ms\n", kSmall, tSmall);
    std::printf("  %5d members: %8.2f ms\n", kLarge, tLarge);
    std::printf("  ratio %d / %d members: %.2f (linear: near 4)   [sink %lld]\n", kLarge, kSmall, tLarge / tSmall, sink);
    // The larger fill also pays for memory the allocator hands back to the system after each run and
    // must fault in again; kept by the allocator, what is left is the fill itself (and the caches).
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    const auto [kSmallKept, kLargeKept] = Interleaved(15, [&] { fill(small, kSmall); }, [&] { fill(large, kLarge); });
    std::printf("  memory kept by the allocator: %.2f ms against %.2f ms, ratio %.2f\n", kSmallKept, kLargeKept,
                kLargeKept / kSmallKept);
    return tLarge / tSmall;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // "json", "sql" or "wide" runs that one alone, for profiling.
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const double r1 = only.isEmpty() || only == u"json" ? BenchJson() : 0;
    const double r2 = only.isEmpty() || only == u"sql" ? BenchSql() : 0;
    const double r3 = only.isEmpty() || only == u"wide" ? BenchWideObject() : 0;
    std::printf("\nRATIOS json-fill %.2f  sql-view %.2f  wide-object-16000/4000 %.2f\n", r1, r2, r3);
    return 0;
}
