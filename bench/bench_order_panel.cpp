// Rebuilding the current-order panel for an order of 300 seated tickets over 10 shows with 5
// payments, first paint included, against a plain scroll area of 300 plain line widgets with the
// same labels. Interleaved rounds; prints both medians and their ratio.
#include "BenchSupport.h"
#include "core/uDmMain.h"
#include "orders/uFrameOrderItems.h"
#include "ui/Styles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Lines = 300;
constexpr int Shows = 10;
constexpr int Payments = 5;
constexpr int Rounds = 15;

// Closes and reopens the details table before appending, then adds one ticket line per Lines. With
// 300 lines and 10 shows, i % Shows gives each show 30 lines.
void FillOrder(TdmMain& dm)
{
    MemTable* d = dm.TableOrderDetails;
    d->Close();
    d->Open();
    // This DisableControls is matched by the EnableControls after the loop, so nothing may return
    // between them.
    d->DisableControls();
    for (int i = 0; i < Lines; ++i) {
        // The show number runs from 1 to Shows. For example, i = 13 gives show 4. The same value
        // feeds the title and the day of the start.
        const int show = 1 + i % Shows;
        // Row and seat repeat every 20 and 30 lines. For example, i = 45 gives row 6 and seat 16.
        // The barcode 1000 + i is different on every line.
        d->AppendRecord({{"OrderId", 1}, {"OrderItemId", 1000 + i}, {"ShowId", show},
                         {"ShowTitle", QStringLiteral("Voorstelling %1").arg(show)},
                         {"ShowDateTimeStart", QDateTime(QDate(2030, 3, show), QTime(20, 0))},
                         {"Location", QStringLiteral("Grote Zaal")}, {"TicketTypeId", 101},
                         {"TicketTypeName", QStringLiteral("Volwassene")},
                         {"SalePrice", QVariant::fromValue(Currency::FromCents(2500))}, {"Count", 1},
                         {"Barcode", QStringLiteral("DEMO%1").arg(1000 + i)}, {"TicketScanStatus", QStringLiteral("N")},
                         {"HasRoommap", true}, {"RankName", QStringLiteral("Rang 1")},
                         {"RoommapRow", QString::number(1 + i % 20)}, {"RoommapSeat", QString::number(1 + i % 30)},
                         {"IsChecked", true}});
    }
    d->EnableControls();
    // The order header gets Id 1, which matches the OrderId of every detail line. It is followed
    // by Payments payment rows of 100 units each.
    dm.TableOrder->Open();
    dm.TableOrder->AppendRecord({{"Id", 1}, {"Status", 3}});
    dm.TableOrderPaymentTypes->Open();
    for (int i = 0; i < Payments; ++i)
        dm.TableOrderPaymentTypes->AppendRecord(
            {{"PaymentTypeId", 1 + i}, {"Amount", QVariant::fromValue(Currency::FromUnits(100))}});
}

// One plain line: the same labels as a ticket line, in box layouts.
QWidget* PlainLine(int i)
{
    auto* line = new QWidget;
    auto* rows = new QVBoxLayout(line);
    rows->setContentsMargins(0, 5, 0, 5);
    rows->setSpacing(0);
    auto* title = new QHBoxLayout;
    auto* select = new QToolButton;
    select->setCheckable(true);
    select->setChecked(true);
    select->setFixedSize(26, 26);
    title->addWidget(select);
    title->addWidget(new QLabel(QStringLiteral("Volwassene")), 1);
    title->addWidget(new QLabel(QStringLiteral("gescand: N")));
    title->addWidget(new QLabel(Currency::FromCents(2500).ToDutch(true, 2)));
    auto* seating = new QHBoxLayout;
    seating->setContentsMargins(36, 0, 0, 0);
    seating->addWidget(new QLabel(QStringLiteral("nr: DEMO%1").arg(1000 + i)), 1);
    seating->addWidget(new QLabel(QStringLiteral("Rang 1")));
    seating->addWidget(new QLabel(QStringLiteral("rij: %1").arg(1 + i % 20)));
    seating->addWidget(new QLabel(QStringLiteral("stoel: %1").arg(1 + i % 30)));
    rows->addLayout(title);
    rows->addLayout(seating);
    return line;
}

// Builds a fresh content widget on every call. takeWidget detaches the previous content so it can
// be deleted, so each round pays both teardown and construction. On the first call there is no
// widget yet, and deleting the null pointer does nothing.
void BuildPlain(QScrollArea& area)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    for (int i = 0; i < Lines; ++i)
        column->addWidget(PlainLine(i));
    delete area.takeWidget();
    area.setWidget(content);
}



} // namespace

int main(int argc, char** argv)
{
    // Settings live in a temporary directory that exists until main returns.
    QTemporaryDir settings;
    PrepareWindowBenchmark(settings);
    QApplication app(argc, argv);
    // Setting BENCH_NO_STYLE measures both sides without the style book.
    if (!qEnvironmentVariableIsSet("BENCH_NO_STYLE"))
        TStyles::Instance().ApplyStyleBook(QStringLiteral("sbDarkWaikawa"));

    TdmMain dm;
    FillOrder(dm);

    // Both windows get the same 440x900 geometry, so layout and painting cover the same area on
    // each side.
    QWidget panelWindow;
    panelWindow.resize(440, 900);
    auto* panel = new TFrameOrderItems(nullptr, &panelWindow);
    panel->setGeometry(0, 0, 440, 900);
    panelWindow.show();

    QWidget plainWindow;
    plainWindow.resize(440, 900);
    auto* area = new QScrollArea(&plainWindow);
    area->setWidgetResizable(true);
    area->setGeometry(0, 0, 440, 900);
    plainWindow.show();
    Settle();

    // Warm up both once.
    panel->Bind(-1);
    panelWindow.repaint();
    BuildPlain(*area);
    plainWindow.repaint();
    Settle();

    std::vector<double> panelMs, plainMs;
    QElapsedTimer timer;
    // In each round the panel is timed and then the plain area, back to back, so drift affects
    // both alike. Each time includes Settle and a synchronous repaint().
    for (int round = 0; round < Rounds; ++round) {
        timer.start();
        panel->Bind(-1);
        Settle();
        panelWindow.repaint();
        // Nanoseconds are turned into milliseconds. For example, 12,345,678 ns records 12.35 ms.
        panelMs.push_back(timer.nsecsElapsed() / 1e6);

        timer.start();
        BuildPlain(*area);
        Settle();
        plainWindow.repaint();
        plainMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The block count is read once, after the last round, and is only printed.
    const int blocks = int(panel->Blocks().size());
    const double a = Median(panelMs), b = Median(plainMs);
    std::printf("order panel Bind(-1), %d ticket lines in %d blocks, %d payments, first paint: median %.2f ms\n",
                Lines, blocks, Payments, a);
    std::printf("plain scroll area of %d line widgets, first paint:                      median %.2f ms\n", Lines, b);
    // A ratio above 1 means the panel took longer than the plain area.
    std::printf("ratio panel / plain: %.2f (%d interleaved rounds)\n", a / b, Rounds);
    return 0;
}
