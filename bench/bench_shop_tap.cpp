// A tap in a shop category of 100 products: the refresh after the added line, as the shop does it
// when the order reports the line (the capacities of the add answer into the products, the grid copy
// and its grid, the category's totals view, every tile rebound), against the same query on plain
// SQLite tables refilled from the same answer plus setting the same label texts. Interleaved rounds;
// prints both medians, their ratio and a tap's refresh time.
#include "BenchSupport.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "horeca/uDmHorecaRetail.h"
#include "horeca/uFrameHorecaRetail.h"
#include "ui/MemTableModel.h"
#include "ui/Styles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

// Every product lands in the single category 1. With Columns at 5 the tiles fill rows 1 to 20
// (product 99: column 1 + 99 % 5 = 5, row 1 + 99 / 5 = 20).
constexpr int Products = 100;
constexpr int Columns = 5;
// Each timing loop takes this many samples per side; the printed figures are medians over them.
constexpr int Rounds = 31;

// round lowers each limited capacity by one, so every answer differs from the last. Round 1,
// product 3: capacity 500 - 1 - 3 = 496, price (150 + 111) / 100 = 2.61. Each fourth product (0,
// 4, ...) is unlimited, with capacity 0.
QJsonArray ProductRows(int round)
{
    QJsonArray products;
    for (int i = 0; i < Products; ++i) {
        const bool unlimited = i % 4 == 0;
        products.append(QJsonObject{
            {"ticketTypeId", 7000 + i}, {"name", QStringLiteral("Product %1").arg(i)},
            {"barcode", QString::number(87200000 + i)}, {"salePrice", (150 + (i * 37) % 900) / 100.0},
            {"capacity", unlimited ? 0 : 500 - round - i % 7}, {"capacityIsUnlimited", unlimited}, {"categoryId", 1},
            {"productColumn", 1 + i % Columns}, {"productRow", 1 + i / Columns}, {"horecaRetailViewType", 0}, {"tax", 9}});
    }
    return products;
}

// The answer to the add: its line and the capacities after it.
QByteArray AddAnswer(int round)
{
    // Compact JSON: the raw body the add request's answer carries, with no order lines and the
    // products under "shopProducts", the key TPlain::Refresh reads.
    return QJsonDocument(QJsonObject{{"orderDetails", QJsonArray{}}, {"shopProducts", ProductRows(round)}})
        .toJson(QJsonDocument::Compact);
}

// The line's ticket type 7000 + (round * 13) % Products matches the sent message and TPlain's
// InsertLine; round 8 gives 104 % 100 = 4, so 7004, and both sides count the same product.
void AddLine(MemTable* details, int round)
{
    details->AppendRecord({{"OrderId", 1}, {"OrderItemId", 90000 + round}, {"TicketTypeId", 7000 + (round * 13) % Products},
                           {"SalePrice", QVariant::fromValue(Currency::FromCents(300))}, {"Count", 1},
                           {"IsShopProduct", true}, {"IsProduct", true}});
}

// ---- the plain side

struct TPlain
{
    // One in-memory database holding products, its copy and the order details; opened in the
    // constructor, closed in the destructor.
    sqlite3* Db = nullptr;
    // Prepared once and reused every round; each use ends with sqlite3_reset so the next step
    // starts fresh.
    sqlite3_stmt* InsertProduct = nullptr;
    sqlite3_stmt* InsertLine = nullptr;
    sqlite3_stmt* Totals = nullptr;
    // Three labels per product: name, price and capacity text, set in that order by Refresh.
    std::vector<std::array<QLabel*, 3>> Tiles;
    // Parent of every label, so its destruction deletes them.
    QWidget Window;

    TPlain()
    {
        sqlite3_open(":memory:", &Db);
        // "copy" is made from the still-empty products table, so it gets the same columns in the
        // same order, which the "insert into copy select *" relies on.
        sqlite3_exec(Db,
                     "create table products(ticketTypeId integer, salePrice real, Name text, barcode text, categoryId integer,"
                     " capacityIsUnlimited integer, capacity integer, productColumn integer, productRow integer);"
                     "create table copy as select * from products;"
                     "create table details(TicketTypeId integer, Count integer, SalePrice real);",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(Db, "insert into products values(?,?,?,?,?,?,?,?,?)", -1, &InsertProduct, nullptr);
        sqlite3_prepare_v2(Db, "insert into details values(?,1,3.0)", -1, &InsertLine, nullptr);
        // Per product of the bound category: the capacity text is empty for an unlimited product,
        // else "Bs: " and the capacity (496 gives "Bs: 496"). The last column sums Count of that
        // product's detail lines, 0 when there are none.
        sqlite3_prepare_v2(
            Db,
            "select p.ticketTypeId, p.salePrice, p.Name, p.categoryId, p.capacityIsUnlimited, p.capacity, p.productColumn,"
            " p.productRow, case when p.capacityIsUnlimited = 1 then '' else 'Bs: ' || ifnull(p.capacity, 0) end,"
            " ifnull((select sum(od.Count) from details od where od.TicketTypeId = p.ticketTypeId), 0)"
            " from products p where p.categoryId = ?",
            -1, &Totals, nullptr);
        // All tiles exist before timing starts, so a timed refresh only sets texts.
        for (int i = 0; i < Products; ++i)
            Tiles.push_back({new QLabel(&Window), new QLabel(&Window), new QLabel(&Window)});
    }
    ~TPlain()
    {
        // The statements are finalized before closing, since sqlite3_close refuses to close while
        // unfinalized statements remain.
        for (sqlite3_stmt* s : {InsertProduct, InsertLine, Totals})
            sqlite3_finalize(s);
        sqlite3_close(Db);
    }

    // Mirrors the shop's work: record the line, replace all products from the answer, refresh the
    // copy, run the totals query and set each tile's texts.
    void Refresh(const QByteArray& answer, int round)
    {
        // Details are never cleared, so each round adds one more row (Count 1, price 3.0) and the
        // sums grow across rounds.
        sqlite3_bind_int(InsertLine, 1, 7000 + (round * 13) % Products);
        sqlite3_step(InsertLine);
        sqlite3_reset(InsertLine);
        // One transaction spans the delete, the 100 inserts and the copy, committed after the
        // copy; without it each insert would commit on its own.
        sqlite3_exec(Db, "begin; delete from products;", nullptr, nullptr, nullptr);
        const QJsonArray rows = QJsonDocument::fromJson(answer).object().value("shopProducts").toArray();
        for (const QJsonValue& v : rows) {
            const QJsonObject p = v.toObject();
            // SQLITE_TRANSIENT makes SQLite copy the bytes at bind time, so these buffers may go
            // at the end of each iteration.
            const QByteArray name = p.value("name").toString().toUtf8();
            const QByteArray barcode = p.value("barcode").toString().toUtf8();
            sqlite3_bind_int(InsertProduct, 1, p.value("ticketTypeId").toInt());
            sqlite3_bind_double(InsertProduct, 2, p.value("salePrice").toDouble());
            sqlite3_bind_text(InsertProduct, 3, name.constData(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(InsertProduct, 4, barcode.constData(), int(barcode.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(InsertProduct, 5, p.value("categoryId").toInt());
            // The bool binds as 0 or 1, which the query's "= 1" test expects.
            sqlite3_bind_int(InsertProduct, 6, p.value("capacityIsUnlimited").toBool());
            sqlite3_bind_int(InsertProduct, 7, p.value("capacity").toInt());
            sqlite3_bind_int(InsertProduct, 8, p.value("productColumn").toInt());
            sqlite3_bind_int(InsertProduct, 9, p.value("productRow").toInt());
            sqlite3_step(InsertProduct);
            sqlite3_reset(InsertProduct);
        }
        // The grid's copy.
        sqlite3_exec(Db, "delete from copy; insert into copy select * from products; commit;", nullptr, nullptr, nullptr);
        // Category 1 is the only one the answer holds.
        sqlite3_bind_int(Totals, 1, 1);
        int i = 0;
        // The Products bound keeps the Tiles index in range even if the query returned more rows.
        while (sqlite3_step(Totals) == SQLITE_ROW && i < Products) {
            auto& tile = Tiles[size_t(i++)];
            // Columns: 2 is Name, 1 salePrice, 8 the capacity text.
            tile[0]->setText(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(Totals, 2))).trimmed());
            tile[1]->setText(TGridFormat::MoneyText(Currency::FromDouble(sqlite3_column_double(Totals, 1))));
            tile[2]->setText(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(Totals, 8))));
        }
        // Resetting keeps the binding, so the next round can step again from the first row.
        sqlite3_reset(Totals);
    }
};


} // namespace

int main(int argc, char** argv)
{
    // Must outlive the run: QTemporaryDir removes its folder when destroyed.
    QTemporaryDir settings;
    PrepareWindowBenchmark(settings);
    QApplication app(argc, argv);
    // Setting BENCH_NO_STYLE runs without the style book.
    if (!qEnvironmentVariableIsSet("BENCH_NO_STYLE"))
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));
    TdmHelper helper;
    TdmMain dm;
    uCommon::HorecaMode = true;

    QWidget shopWindow;
    shopWindow.resize(900, 800);
    auto* frame = new TFrameHorecaRetail(nullptr, &shopWindow);
    frame->setGeometry(0, 0, 900, 800);
    shopWindow.show();
    // The shop as loaded: one category of 100 products, the matrix built.
    TdmHorecaAndRetail* shop = dmHorecaAndRetail;
    shop->TableShopDataset->RestResponse().RawBytes =
        QJsonDocument(QJsonObject{{"shopCategories", QJsonArray{QJsonObject{{"id", 1}, {"name", "Dranken"}, {"sortOrder", 1}}}},
                                  {"shopProduct", ProductRows(0)}})
            .toJson(QJsonDocument::Compact);
    shop->dsaShopCategories->UpdateDataSet();
    shop->dsShopProducts->UpdateDataSet();
    shop->TableShopDiscounts->Open();
    shop->EndBindProductShadow();
    frame->BindMatrix();
    frame->BindGrid();
    MemTable* details = dm.TableOrderDetails;
    details->Open();
    TPlain plain;
    // Lets events queued by the setup and the show run before the first timed round, not inside
    // it.
    QCoreApplication::processEvents();

    std::vector<double> shopMs, plainMs;
    QElapsedTimer timer;
    for (int round = 0; round < Rounds; ++round) {
        // round + 1, so even the first answer's capacities differ from the loaded ProductRows(0).
        const QByteArray answer = AddAnswer(round + 1);
        dm.ReqAddOrderItem->RestResponse().RawBytes = answer;
        // Appending the line stays outside the timed span; only the refresh is measured.
        AddLine(details, round);
        timer.start();
        // What the order module announces after the add; the shop refreshes in its handler.
        TMsg::Send(TOrderItemAddedMessage{7000 + (round * 13) % Products, true, QStringLiteral("Product"), true});
        // Nanoseconds divided by 1e6 give fractional milliseconds.
        shopMs.push_back(timer.nsecsElapsed() / 1e6);

        timer.start();
        // Takes the same bytes the shop got, so both sides parse identical data.
        plain.Refresh(answer, round);
        plainMs.push_back(timer.nsecsElapsed() / 1e6);
        // Repaints queued by the label and grid changes run here, between rounds and outside both
        // timers.
        QCoreApplication::processEvents();
    }
    // Where a refresh goes: the parts of the shop's handler one by one.
    std::vector<double> fillMs, gridMs, tilesMs;
    // Capacities continue from Rounds + 1 (32 to 62), so each answer still differs from the
    // previous one.
    for (int round = 0; round < Rounds; ++round) {
        dm.ReqAddOrderItem->RestResponse().RawBytes = AddAnswer(Rounds + round + 1);
        timer.start();
        // Each part is timed on its own, so their medians show where a refresh spends its time.
        shop->GetProductsFromOrder();
        fillMs.push_back(timer.nsecsElapsed() / 1e6);
        timer.start();
        frame->BindGrid();
        gridMs.push_back(timer.nsecsElapsed() / 1e6);
        timer.start();
        frame->BindMatrix();
        tilesMs.push_back(timer.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }
    std::printf("  of which: capacities and grid copy %.2f ms, grid %.2f ms, totals view and tiles %.2f ms\n",
                Median(fillMs), Median(gridMs), Median(tilesMs));
    // a is the shop's median, b the plain side's; the ratio below is a / b.
    const double a = Median(shopMs), b = Median(plainMs);
    std::printf("shop refresh after a tap (%d products: capacities, grid copy and grid, totals view, tiles): median %.2f ms\n",
                Products, a);
    std::printf("plain SQLite refill, copy and the same query, setting the same label texts:            median %.2f ms\n", b);
    std::printf("ratio shop / plain: %.2f (%d interleaved rounds); a tap's refresh: %.2f ms\n", a / b, Rounds, a);
    return 0;
}
