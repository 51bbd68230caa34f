// Memory table speed, measured side by side in one run (the two sides interleaved A B A B ..., the
// median of each side compared; lower ratios are better, the program first):
//  1. filling a table from a JSON answer of 12 fields per row against parsing the same answer with
//     QJsonDocument and reading every value. The answer has a different text and date-time in every
//     row, as real answers do; warm (the table reused, the same process) at 10,000, 100,000 and
//     1,000,000 rows, with the memory a row takes, and cold (each side's first run in a fresh process)
//     at 100,000 rows; beside it the old answer that repeats its texts and dates.
//  2. a local SQL view joining two memory tables, read through the program's own path
//     (TLocalSql::Query into a memory table), against the same view on ordinary SQLite tables whose
//     rows are read into typed rows in memory: both sides deliver the same rows.
//  3. filling a table that makes its fields from the answer, from one object of 16,000 members
//     against one of 4,000: a fill linear in the members takes about four times as long.
// Prints "json-fill-unique", "json-fill-cold" (100,000 rows) and "sql-view-into-table" (100,000 rows).
// BENCH_LARGE=1 also runs the cold fill at 10,000 and 1,000,000 rows and the SQL view at 1,000,000.
#include "BenchSupport.h"
#include "core/CurlTransport.h"
#include "core/LocalSql.h"
#include "core/MemTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>
#include <vector>
#include <sqlite3.h>

namespace {

double TimeMs(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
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

size_t AllocatedBytes()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// An answer as the back end sends it and the transport delivers it. unique: every text and date-time differs from row to row;
// otherwise the ticket type is the same everywhere and titles and dates repeat (the old benchmark's answer).
QByteArray MakeAnswer(int rows, bool unique)
{
    QByteArray out;
    out.reserve(qsizetype(rows) * 340);
    out += R"({"hasError":false,"data":{"count":)" + QByteArray::number(rows) + R"(,"rows":[)";
    const QDateTime base(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);   // only to count the clock on
    for (int i = 0; i < rows; ++i) {
        if (i) out += ',';
        out += R"({"orderItemId":)" + QByteArray::number(100000 + i);
        out += R"(,"orderId":)" + QByteArray::number(5000 + i / 7);
        if (unique) {
            out += R"(,"showTitle":"Voorstelling nummer )" + QByteArray::number(i) + R"( \"premiere\"")";
            out += R"(,"ticketTypeName":"Tarief )" + QByteArray::number(i * 7 + 3) + '"';
        } else {
            out += R"(,"showTitle":"Voorstelling nummer )" + QByteArray::number(i % 97) + R"( \"premiere\"")";
            out += R"(,"ticketTypeName":"Normaal tarief")";
        }
        out += R"(,"salePrice":)" + QByteArray::number(10 + i % 40) + "." + QByteArray::number(1000 + i % 9000).right(4);
        out += R"(,"bookingPrice":1.5)";
        out += R"(,"count":)" + QByteArray::number(1 + i % 4);
        out += R"(,"isChecked":)" + QByteArray(i % 3 ? "true" : "false");
        if (unique)
            out += R"(,"showDateTimeStart":")" + base.addSecs(qint64(i) * 37).toString("yyyy-MM-ddTHH:mm:ss").toLatin1() + '"';
        else
            out += R"(,"showDateTimeStart":"2024-0)" + QByteArray::number(1 + i % 9) + "-1" + QByteArray::number(i % 10)
                   + "T20:" + QByteArray::number(10 + i % 50) + R"(:00")";
        out += R"(,"barcode":"ZK)" + QByteArray::number(9000000000LL + i) + '"';
        out += R"(,"rankId":)" + QByteArray::number(i % 5);
        if (unique) out += R"(,"roommapRow":"R)" + QByteArray::number(i) + R"("})";
        else out += R"(,"roommapRow":")" + QByteArray::number(1 + i % 30) + R"("})";
    }
    out += "]}}";
    // As the transport hands an answer over: received in libcurl's pieces of 16 KB, kept as it keeps them.
    constexpr qsizetype kPiece = 16384;
    QByteArray body;
    for (qsizetype at = 0; at < out.size(); at += kPiece)
        TCurlTransport::AppendBody(body, out.constData() + at, std::min(kPiece, out.size() - at));
    return body;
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

qint64 g_sink = 0;

// BENCH_LARGE=1 adds the cold fill at 10,000 and 1,000,000 rows and the SQL view at 1,000,000 rows.
bool Large() { return qEnvironmentVariableIntValue("BENCH_LARGE") != 0; }

// The yardstick: QJsonDocument's parse and a walk reading every value.
void DomWalk(const QByteArray& answer)
{
    const QJsonDocument doc = QJsonDocument::fromJson(answer);
    const QJsonArray arr = doc.object().value("data").toObject().value("rows").toArray();
    for (const QJsonValue& row : arr) {
        const QJsonObject o = row.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QJsonValue v = it.value();
            if (v.isString()) g_sink += v.toString().size();
            else if (v.isDouble()) g_sink += qint64(v.toDouble());
            else if (v.isBool()) g_sink += v.toBool();
        }
    }
}

void Fill(MemTable& table, const QByteArray& answer, int rows)
{
    QString error;
    if (!table.LoadFromJson(answer, "data.rows", &error)) std::printf("fill failed: %s\n", qPrintable(error));
    if (table.RecordCount() != rows) std::printf("unexpected row count %d\n", table.RecordCount());
    g_sink += table.RecordCount();
}

// Cold: one run of one side in this fresh process; prints its milliseconds.
int ColdChild(const QString& side, int rows)
{
    const QByteArray answer = MakeAnswer(rows, true);
    double ms = 0;
    if (side == u"dom") {
        ms = TimeMs([&] { DomWalk(answer); });
    } else {
        auto table = std::make_unique<MemTable>();
        DefineOrderLines(*table);
        ms = TimeMs([&] { Fill(*table, answer, rows); });
    }
    std::printf("%.3f\n", ms);
    return 0;
}

double ColdRun(const QString& side, int rows)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("cold-child"), side, QString::number(rows)});
    if (!p.waitForFinished(600000) || p.exitCode() != 0) return -1;
    return p.readAllStandardOutput().trimmed().toDouble();
}

struct TJsonFigures
{
    double Unique = 0, Cold = 0, Repetitive = 0;
};

TJsonFigures BenchJson()
{
    TJsonFigures out;
    std::printf("JSON fill: 12 fields per row, against QJsonDocument's parse and a walk reading every value\n");
    std::printf("  %9s  %-11s %10s %10s %7s %10s %9s\n", "rows", "answer", "QJsonDoc", "fill", "ratio", "fill/row", "mem/row");
    double perRowSmall = 0, perRowLarge = 0;
    for (const int rows : {10000, 100000, 1000000}) {
        const int runs = rows >= 1000000 ? 3 : (rows >= 100000 ? 7 : 15);
        const QByteArray answer = MakeAnswer(rows, true);
        auto table = std::make_unique<MemTable>();
        DefineOrderLines(*table);
        const auto [dom, fill] = Interleaved(runs, [&] { DomWalk(answer); }, [&] { Fill(*table, answer, rows); });
        // Memory the rows hold: what the allocator hands out with the table full against after it is gone.
        const size_t full = AllocatedBytes();
        table.reset();
        const double perRowBytes = double(full - std::min(full, AllocatedBytes())) / rows;
        const double usPerRow = fill * 1000 / rows;
        if (rows == 10000) perRowSmall = usPerRow;
        if (rows == 1000000) perRowLarge = usPerRow;
        std::printf("  %9d  %-11s %8.1fms %8.1fms %7.2f %8.3fus %7.0f B\n", rows, "unique,warm", dom, fill, fill / dom,
                    usPerRow, perRowBytes);
        std::fflush(stdout);
        if (rows == 100000) out.Unique = fill / dom;
    }
    for (const int rows : Large() ? std::vector<int>{10000, 100000, 1000000} : std::vector<int>{100000}) {
        const int runs = rows >= 1000000 ? 3 : 5;
        std::vector<double> dom, fill;
        for (int i = 0; i < runs; ++i) {
            dom.push_back(ColdRun(QStringLiteral("dom"), rows));
            fill.push_back(ColdRun(QStringLiteral("fill"), rows));
        }
        const double d = Median(dom), f = Median(fill);
        std::printf("  %9d  %-11s %8.1fms %8.1fms %7.2f %8.3fus\n", rows, "unique,cold", d, f, f / d, f * 1000 / rows);
        std::fflush(stdout);
        if (rows == 100000) out.Cold = f / d;
    }
    {
        const int rows = 100000;
        const QByteArray answer = MakeAnswer(rows, false);
        MemTable table;
        DefineOrderLines(table);
        const auto [dom, fill] = Interleaved(7, [&] { DomWalk(answer); }, [&] { Fill(table, answer, rows); });
        std::printf("  %9d  %-11s %8.1fms %8.1fms %7.2f %8.3fus\n", rows, "repeating", dom, fill, fill / dom, fill * 1000 / rows);
        out.Repetitive = fill / dom;
    }
    std::printf("  warm fill per row, 1,000,000 against 10,000 rows: %.2f (aim <= 1.5)\n", perRowLarge / perRowSmall);
    return out;
}

// ---- SQL

struct TPlainRow
{
    int LineId = 0;
    QString Name;
    int Status = 0;
    QString TicketTypeName;
    int Count = 0;
    Currency SalePrice;
};

const char* kView = "create view vJoin as select l.LineId, o.Name, o.Status, l.TicketTypeName, l.Count, l.SalePrice "
                    "from Lines l join Orders o on o.Id = l.OrderId";

QString TextOf(sqlite3_stmt* st, int i)
{
    const void* t = sqlite3_column_text16(st, i);
    return t ? QString(static_cast<const QChar*>(t), sqlite3_column_bytes16(st, i) / 2) : QString();
}

// The plain side: the view over ordinary tables, each row read into a typed row in memory.
int PlainRows(sqlite3* db, std::vector<TPlainRow>& rows)
{
    rows.clear();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select * from vJoin", -1, &st, nullptr) != SQLITE_OK) return -1;
    while (sqlite3_step(st) == SQLITE_ROW) {
        TPlainRow r;
        r.LineId = sqlite3_column_int(st, 0);
        r.Name = TextOf(st, 1);
        r.Status = sqlite3_column_int(st, 2);
        r.TicketTypeName = TextOf(st, 3);
        r.Count = sqlite3_column_int(st, 4);
        r.SalePrice = Currency::FromRaw(qint64(std::llround(sqlite3_column_double(st, 5) * 10000)));
        rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    return int(rows.size());
}

double StepAll(sqlite3* db, qint64& sink)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "select * from vJoin", -1, &st, nullptr) != SQLITE_OK) return 0;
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
    double headline = 0;
    std::printf("\nSQL view joining two tables, read into rows in memory: program (TLocalSql::Query into a memory table) "
                "against ordinary SQLite tables read into typed rows\n");
    std::printf("  %9s %10s %10s %7s %10s   %s\n", "rows", "SQLite", "program", "ratio", "prog/row", "(step only: SQLite, memory tables, ratio)");
    for (const int n : Large() ? std::vector<int>{10000, 100000, 1000000} : std::vector<int>{10000, 100000}) {
        const int runs = n >= 1000000 ? 3 : (n >= 100000 ? 7 : 15);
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
            lines.AppendRecord({{"LineId", i}, {"OrderId", int((qint64(i) * 7919) % n)}, {"TicketTypeName", QString("Tarief %1").arg(i)},
                                {"Count", 1 + i % 3}, {"SalePrice", QVariant::fromValue(Currency::FromRaw(125000 + i % 100))}});
        }
        orders.EnableControls();
        lines.EnableControls();

        TLocalSql local;
        local.RegisterTable("Orders", &orders);
        local.RegisterTable("Lines", &lines);
        QString error;
        if (!local.Exec(kView, {}, &error)) std::printf("view failed: %s\n", qPrintable(error));

        sqlite3* plain = nullptr;
        sqlite3_open_v2(":memory:", &plain, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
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
            const QByteArray name = QString("Tarief %1").arg(i).toUtf8();
            sqlite3_bind_int(ins, 1, i);
            sqlite3_bind_int(ins, 2, int((qint64(i) * 7919) % n));
            sqlite3_bind_text(ins, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(ins, 4, 1 + i % 3);
            sqlite3_bind_double(ins, 5, (125000 + i % 100) / 10000.0);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(plain, "commit", nullptr, nullptr, nullptr);
        sqlite3_exec(plain, kView, nullptr, nullptr, nullptr);

        // The result table as a data module declares it: its fields fixed beforehand.
        MemTable result;
        result.AddField("LineId", TFieldKind::Integer);
        result.AddField("Name", TFieldKind::String);
        result.AddField("Status", TFieldKind::Integer);
        result.AddField("TicketTypeName", TFieldKind::String);
        result.AddField("Count", TFieldKind::Integer);
        result.AddField("SalePrice", TFieldKind::Currency);
        std::vector<TPlainRow> plainRows;
        int plainCount = 0;
        const auto [tPlain, tProgram] = Interleaved(runs, [&] { plainCount = PlainRows(plain, plainRows); },
                                                    [&] {
                                                        QString e;
                                                        if (!local.Query("select * from vJoin", {}, result, &e))
                                                            std::printf("query failed: %s\n", qPrintable(e));
                                                    });
        if (plainCount != n || result.RecordCount() != n)
            std::printf("unexpected row counts %d / %d\n", plainCount, result.RecordCount());
        qint64 sink = 0;
        const auto [sPlain, sMem] = Interleaved(runs, [&] { StepAll(plain, sink); }, [&] { StepAll(local.Handle(), sink); });
        g_sink += sink;
        sqlite3_close(plain);
        std::printf("  %9d %8.1fms %8.1fms %7.2f %8.3fus   (%.1f ms, %.1f ms, %.2f)\n", n, tPlain, tProgram, tProgram / tPlain,
                    tProgram * 1000 / n, sPlain, sMem, sMem / sPlain);
        std::fflush(stdout);
        if (n == 100000) headline = tProgram / tPlain;
    }
    return headline;
}

// ---- fields made from a wide object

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
    const int kSmall = 4000;
    const int kLarge = 4 * kSmall;
    const QByteArray small = MakeWideObject(kSmall);
    const QByteArray large = MakeWideObject(kLarge);
    std::printf("\nOne object, fields made from its members: %d against %d members\n", kLarge, kSmall);
    auto fill = [&](const QByteArray& json, int members) {
        MemTable table;   // a new table each time: the fields are made by the fill
        QString error;
        if (!table.LoadFromJson(json, {}, &error)) std::printf("fill failed: %s\n", qPrintable(error));
        if (table.FieldCount() != members) std::printf("unexpected field count %d\n", table.FieldCount());
        g_sink += table.FieldCount();
    };
    const auto [tSmall, tLarge] = Interleaved(15, [&] { fill(small, kSmall); }, [&] { fill(large, kLarge); });
    std::printf("  %5d members: %8.2f ms\n", kSmall, tSmall);
    std::printf("  %5d members: %8.2f ms\n", kLarge, tLarge);
    std::printf("  ratio %d / %d members: %.2f (linear: near 4)\n", kLarge, kSmall, tLarge / tSmall);
    return tLarge / tSmall;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (only == u"cold-child" && argc > 3) return ColdChild(QString::fromLocal8Bit(argv[2]), atoi(argv[3]));
    // "json", "sql" or "wide" runs that one alone, for profiling.
    TJsonFigures json;
    if (only.isEmpty() || only == u"json") json = BenchJson();
    const double sql = only.isEmpty() || only == u"sql" ? BenchSql() : 0;
    const double wide = only.isEmpty() || only == u"wide" ? BenchWideObject() : 0;
    std::printf("\n[sink %lld]\n", g_sink);
    std::printf("json-fill-unique %.2f\n", json.Unique);
    std::printf("json-fill-cold %.2f\n", json.Cold);
    std::printf("json-fill-repeating %.2f\n", json.Repetitive);
    std::printf("sql-view-into-table %.2f\n", sql);
    std::printf("wide-object-16000/4000 %.2f\n", wide);
    return 0;
}
