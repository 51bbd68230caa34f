// Binding a 50,000-row memory table to the program grid and painting its first frame, against a
// plain table view over a plain model holding the same rows. Prints both times and their ratio.
#include "BenchSupport.h"
#include "core/MemTable.h"
#include "ui/TQGrids.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTableView>
#include <cstdio>

namespace {

// Both sides hold this many rows; FillTable and the plain copy loop each run over exactly this
// count.
constexpr int Rows = 50000;

// Apart from Id, every value is held as finished display text, so the plain model formats nothing
// while painting.
struct TPlainRow { int Id; QString Name; QString Price; QString Start; QString Place; };

// Always five columns; data answers only the display role, so every other role the view asks for
// gets an empty value.
class TPlainModel : public QAbstractTableModel
{
public:
    explicit TPlainModel(std::vector<TPlainRow> rows) : fRows(std::move(rows)) {}
    int rowCount(const QModelIndex& = {}) const override { return int(fRows.size()); }
    int columnCount(const QModelIndex& = {}) const override { return 5; }
    // Column 0 gives the id as an int; any column past 3 falls through to the place text.
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        const TPlainRow& r = fRows[size_t(i.row())];
        switch (i.column()) {
        case 0: return r.Id;
        case 1: return r.Name;
        case 2: return r.Price;
        case 3: return r.Start;
        default: return r.Place;
        }
    }
    // The section number indexes the five names directly, so it must lie in 0..4; vertical or
    // non-display requests get no text.
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        static const char* names[] = {"Id", "Naam", "Prijs", "Begin", "Zaal"};
        return o == Qt::Horizontal && role == Qt::DisplayRole ? QString::fromLatin1(names[s]) : QVariant();
    }

private:
    std::vector<TPlainRow> fRows;
};

// Fields are added before Open, and the appends sit between DisableControls and EnableControls.
// Row i = 5, for example, gets price 505 cents, start 2024-01-01 12:30 (5 × 1800 s after 10:00)
// and place "Zaal 5"; prices repeat every 4,000 rows and places every 7.
void FillTable(MemTable& t)
{
    t.AddField("Id", TFieldKind::Integer);
    t.AddField("Naam", TFieldKind::String, 60);
    t.AddField("Prijs", TFieldKind::Currency);
    t.AddField("Begin", TFieldKind::DateTime);
    t.AddField("Zaal", TFieldKind::String, 30);
    t.Open();
    t.DisableControls();
    const QDateTime start(QDate(2024, 1, 1), QTime(10, 0));
    for (int i = 0; i < Rows; ++i)
        t.AppendRecord({{"Id", i + 1}, {"Naam", QStringLiteral("Voorstelling %1").arg(i)},
                        {"Prijs", QVariant::fromValue(Currency::FromCents(500 + i % 4000))},
                        {"Begin", start.addSecs(qint64(i) * 1800)}, {"Zaal", QStringLiteral("Zaal %1").arg(i % 7)}});
    t.EnableControls();
}


} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Set before any value is formatted, so the plain side's prices and times come out in the same
    // Dutch form the grid shows.
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    QApplication app(argc, argv);

    MemTable table;
    FillTable(table);
    // The plain side gets the rows already formatted, as a hand-written model would hold them.
    std::vector<TPlainRow> plainRows;
    plainRows.reserve(Rows);
    for (int i = 0; i < Rows; ++i)
        plainRows.push_back({table.ValueAt(i, 0).toInt(), table.ValueAt(i, 1).toString(),
                             table.ValueAt(i, 2).value<Currency>().ToDutch(true, 2),
                             TGridFormat::FormatDateTime(TGridFormat::DefaultDateTimeFormat, table.ValueAt(i, 3).toDateTime()),
                             table.ValueAt(i, 4).toString()});

    std::vector<double> gridTimes, plainTimes;
    // Each round times the grid and then the plain view. Each widget lives in its own block, so
    // its destructor runs after the time has been recorded.
    for (int run = 0; run < 15; ++run) {
        {
            QElapsedTimer t;
            t.start();
            TTQGrid grid;
            grid.resize(1200, 800);
            grid.BindGrid(&table, {}, {}, {}, true, 50, true, {}, -1);
            // Grabbing forces layout and a full paint of the first frame, which is what ends the
            // timed span.
            const QPixmap frame = grid.grab();
            gridTimes.push_back(double(t.nsecsElapsed()) / 1e6);
            Q_UNUSED(frame);
        }
        {
            // The model copies the rows before the timer starts, so that copy is left out, as the
            // printed line says.
            TPlainModel model(plainRows);
            QElapsedTimer t;
            t.start();
            // Set up as the grid sets itself up: fixed row height before the model, no row header.
            QTableView view;
            view.resize(1200, 800);
            // These settings are made before setModel, so the header takes the fixed 36-pixel
            // height from the start.
            view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
            view.verticalHeader()->setDefaultSectionSize(36);
            view.verticalHeader()->hide();
            view.setModel(&model);
            const QPixmap frame = view.grab();
            plainTimes.push_back(double(t.nsecsElapsed()) / 1e6);
            Q_UNUSED(frame);
        }
    }
    // A ratio above 1 means the grid took longer than the plain view.
    const double g = Median(gridTimes), p = Median(plainTimes);
    std::printf("bench_grid: %d rows, bind + first frame (median of %zu runs)\n", Rows, gridTimes.size());
    std::printf("  TTQGrid over MemTable:        %8.2f ms\n", g);
    std::printf("  QTableView over plain model:  %8.2f ms (model copy of the rows not counted)\n", p);
    std::printf("  ratio grid / plain:           %8.2f\n", g / p);
    return 0;
}
