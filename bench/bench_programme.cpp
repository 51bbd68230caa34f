// The programme list with 2,000 shows against a plain Qt list of the same answer:
//  1. load: the JSON answer into the shows table, bound with the row decoration, first frame painted;
//     against QJsonDocument into a plain QAbstractTableModel shown in a plain QTableView;
//  2. one search keystroke: refilter, rebind, repaint; against a QSortFilterProxyModel fixed-string
//     filter on that model;
//  3. grouping by "Datum": against sorting the proxy on the date column and repainting.
// Runs interleaved, prints medians and ratios. Build in Release.
#include "BenchSupport.h"
#include "core/Clock.h"
#include "programme/uDmShows.h"
#include "programme/uFrameProgramListClassic.h"
#include "ui/TQGrids.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QLocale>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Shows is the number of objects in the generated answer. Runs is how many times each of the three
// steps is timed on both sides.
constexpr int Shows = 2000;
constexpr int Runs = 15;

// Builds one compact JSON object holding a "shows" array. Consecutive starts are three hours
// apart. Title, hall and location cycle with i % 10 and i % 3. Capacity is 0 on every 17th show
// and 100 - i % 100 otherwise. For example, i = 34 gives capacity 0, and i = 35 gives capacity 65
// with 35 sold.
QByteArray MakeAnswer()
{
    static const char* titles[] = {"Hamlet", "Het Zwanenmeer", "Jazz in de Foyer", "De Gruffalo", "Cabaret Lachsalvo",
                                   "Ochtendconcert", "Macbeth", "Koning Lear", "Trio Vermeer live", "Nieuwjaarsconcert"};
    static const char* halls[] = {"Grote Zaal", "Kleine Zaal", "Foyer"};
    const QDateTime first(QDate(2024, 3, 1), QTime(10, 0));
    QJsonArray rows;
    for (int i = 0; i < Shows; ++i) {
        // For the last show the offset is 1999 * 3 * 3600 = 21,589,200 seconds.
        const QDateTime start = first.addSecs(qint64(i) * 3 * 3600);
        rows.append(QJsonObject{
            {"id", 1000 + i}, {"dateTimeStart", start.toString("yyyy-MM-ddTHH:mm:ss")}, {"title", titles[i % 10]},
            {"roommapId", i % 3 == 0 ? 1 : 0}, {"dateTimeEnd", start.addSecs(7200).toString("yyyy-MM-ddTHH:mm:ss")},
            {"location", halls[i % 3]}, {"capacity", i % 17 == 0 ? 0 : 100 - i % 100}, {"sold", i % 100}, {"reserved", 2},
            {"scanCount", 0}, {"dateTimeDoorClosed", start.addSecs(9000).toString("yyyy-MM-ddTHH:mm:ss")},
            {"hasMemoFile", false}, {"dateTimeDoorOpen", start.addSecs(-1800).toString("yyyy-MM-ddTHH:mm:ss")},
            {"subTitle", i % 4 == 0 ? "Met ondertiteling" : ""}, {"memo", i % 5 == 0 ? "Let op: pauze" : ""},
            {"dateTimeStartSale", start.addDays(-60).toString("yyyy-MM-ddTHH:mm:ss")}, {"genreId", i % 5 + 1},
            {"timeSlotId", 1}, {"locationId", i % 3 + 1}, {"lengthPreShow", 10}, {"lengthPause", 20}, {"lengthAfterShow", 5}});
    }
    return QJsonDocument(QJsonObject{{"shows", rows}}).toJson(QJsonDocument::Compact);
}

// What a hand-written list would do: read the answer with QJsonDocument into rows of display text.
class TPlainShowsModel : public QAbstractTableModel
{
public:
    // Sort keeps the start as a QDateTime. Date starts with a day name, so sorting it as text
    // would not be chronological.
    struct TRow { int Id; QString Date, Start, Title, End, Hall; int Capacity, Sold, Reserved, Scans; QDateTime Sort; };

    void Load(const QByteArray& json)
    {
        // The reset brackets the whole rebuild, so attached views and the proxy drop their old
        // indexes in one step.
        beginResetModel();
        fRows.clear();
        // If "shows" is missing or the JSON cannot be parsed, the array is empty and the model
        // ends up with no rows.
        const QJsonArray shows = QJsonDocument::fromJson(json).object().value("shows").toArray();
        fRows.reserve(size_t(shows.size()));
        const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
        for (const QJsonValue& v : shows) {
            const QJsonObject o = v.toObject();
            const QDateTime start = QDateTime::fromString(o.value("dateTimeStart").toString(), Qt::ISODate);
            const QDateTime end = QDateTime::fromString(o.value("dateTimeEnd").toString(), Qt::ISODate);
            QString title = o.value("title").toString();
            // The subtitle is joined only when it is not empty. For example, title A with subtitle
            // B displays as "A - B".
            if (!o.value("subTitle").toString().isEmpty())
                title += " - " + o.value("subTitle").toString();
            fRows.push_back({o.value("id").toInt(), dutch.toString(start.date(), "ddd d-M-yyyy"), start.toString("HH:mm"), title,
                             end.toString("HH:mm"), o.value("location").toString(), o.value("capacity").toInt(),
                             o.value("sold").toInt(), o.value("reserved").toInt(), o.value("scanCount").toInt(), start});
        }
        endResetModel();
    }
    int rowCount(const QModelIndex& = {}) const override { return int(fRows.size()); }
    // The 10 columns match the 10 header names and the switch below, where default covers column
    // 9.
    int columnCount(const QModelIndex& = {}) const override { return 10; }
    QVariant data(const QModelIndex& i, int role) const override
    {
        const TRow& r = fRows[size_t(i.row())];
        // For UserRole, column 1 returns the QDateTime, so the proxy, whose sort role is UserRole,
        // sorts by date. Every other column falls back to its display value.
        if (role == Qt::UserRole)
            return i.column() == 1 ? QVariant(r.Sort) : data(i, Qt::DisplayRole);
        if (role != Qt::DisplayRole)
            return {};
        switch (i.column()) {
        case 0: return r.Id;
        case 1: return r.Date;
        case 2: return r.Start;
        case 3: return r.Title;
        case 4: return r.End;
        case 5: return r.Hall;
        case 6: return r.Capacity;
        case 7: return r.Sold;
        case 8: return r.Reserved;
        default: return r.Scans;
        }
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        static const char* names[] = {"Id", "Datum", "Aanv.", "Titel", "Eind", "Zaal", "Bes.", "Ver.", "Res.", "Scn."};
        // Only horizontal display headers get text, so vertical headers stay empty.
        return o == Qt::Horizontal && role == Qt::DisplayRole ? QString::fromLatin1(names[s]) : QVariant();
    }

private:
    std::vector<TRow> fRows;
};

double Ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}


} // namespace

int main(int argc, char** argv)
{
    // Uses the offscreen platform unless the caller chose one. The default locale is set before
    // any text is formatted.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));
    QApplication app(argc, argv);
    const TClockOverride clock(QDateTime(QDate(2024, 6, 1), QTime(12, 0)));
    const QByteArray answer = MakeAnswer();

    TdmShows shows;
    QWidget host;
    host.resize(1200, 800);
    auto* frame = new TFrameProgramListClassic(&host, &host);
    frame->resize(host.size());
    host.show();

    TPlainShowsModel model;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    // Column 3 holds the title with its subtitle. Matching is case-insensitive, so "jazz" also
    // finds titles with capitals.
    proxy.setFilterKeyColumn(3);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.setSortRole(Qt::UserRole);
    QTableView view;
    view.resize(1200, 720);
    // Rows have a fixed 36-pixel height, so the view does not measure contents to size rows.
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(36);
    view.setModel(&proxy);
    view.show();

    std::vector<double> loadOurs, loadPlain, keyOurs, keyPlain, groupOurs, groupPlain;
    for (int run = 0; run < Runs; ++run) {
        // 1. Load and first frame.
        frame->tbSearchEdit->clear();
        shows.ShowsClearFilter();
        {
            QElapsedTimer t;
            t.start();
            QString error;
            shows.TableShows->LoadFromJson(answer, "shows", &error);
            frame->Bind(true);
            // grab() renders the widget into a pixmap, which forces the first paint to happen
            // inside the timed span.
            const QPixmap shot = frame->GridShowList->grab();
            loadOurs.push_back(Ms(t));
        }
        // Clearing the filter and sort(-1), which restores source order, are also untimed. This
        // undoes the previous run's steps 2 and 3.
        proxy.setFilterFixedString(QString());
        proxy.sort(-1);
        {
            QElapsedTimer t;
            t.start();
            model.Load(answer);
            const QPixmap shot = view.grab();
            loadPlain.push_back(Ms(t));
        }

        // 2. One keystroke in the search box.
        {
            QElapsedTimer t;
            t.start();
            // Setting the text and calling DoFilterShows are timed together, as one keystroke's
            // worth of work.
            frame->tbSearchEdit->setText("jazz");
            frame->DoFilterShows();
            const QPixmap shot = frame->GridShowList->grab();
            keyOurs.push_back(Ms(t));
        }
        {
            QElapsedTimer t;
            t.start();
            proxy.setFilterFixedString("jazz");
            const QPixmap shot = view.grab();
            keyPlain.push_back(Ms(t));
        }

        // 3. Grouping by the date, on all rows again.
        frame->tbSearchEdit->clear();
        frame->DoFilterShows();
        proxy.setFilterFixedString(QString());
        {
            QElapsedTimer t;
            t.start();
            frame->AddGroup(TGroupInfo{2, "Datum"});
            const QPixmap shot = frame->GridShowList->grab();
            groupOurs.push_back(Ms(t));
        }
        // Removing the group is untimed, so the next run starts ungrouped.
        frame->DeleteGroup();
        {
            QElapsedTimer t;
            t.start();
            // The plain side sorts column 1, which, through the UserRole data, orders rows by
            // start.
            proxy.sort(1, Qt::AscendingOrder);
            const QPixmap shot = view.grab();
            groupPlain.push_back(Ms(t));
        }
    }
    // Checks the row count against Shows + 1 after the last run and reports the count minus one
    // when it differs.
    if (frame->GridShowList->RowCount() != Shows + 1)
        std::printf("warning: the list shows %d rows\n", frame->GridShowList->RowCount() - 1);

    // Prints our median, the plain median and their ratio. A ratio above 1 means the programme
    // side was slower.
    auto line = [](const char* what, const std::vector<double>& ours, const std::vector<double>& plain) {
        const double o = Median(ours), p = Median(plain);
        std::printf("  %-44s %8.2f ms  %8.2f ms  %6.2f\n", what, o, p, o / p);
    };
    std::printf("bench_programme: %d shows, median of %d interleaved runs\n", Shows, Runs);
    std::printf("  %-44s %11s  %11s  %6s\n", "", "programme", "plain Qt", "ratio");
    line("load: JSON to table, bind, decorate, paint", loadOurs, loadPlain);
    line("search keystroke: refilter, rebind, repaint", keyOurs, keyPlain);
    line("group by Datum (plain: sort by date)", groupOurs, groupPlain);
    return 0;
}
