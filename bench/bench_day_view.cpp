// The day view with 300 shows in 20 halls and 15 time slots, against plain Qt widgets:
//  1. the matrix bound from the shows and painted once; against 300 plain composites (a button with
//     four labels and three small tool buttons) made anew at the same places in a QScrollArea and
//     painted once;
//  2. the same for the timeline, whose cells lie at their times.
// Both sides' windows are made and shown once, before the runs; a run makes the cells and paints.
// Runs interleaved, prints medians and ratios. Build in Release; run with QT_QPA_PLATFORM=offscreen.
#include "BenchSupport.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "programme/day/uFrameCell.h"
#include "programme/day/uFrameMatrix.h"
#include "programme/day/uFrameSchedule.h"
#include "programme/uDmShows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Halls = 20;
constexpr int TimeSlots = 15;
constexpr int Runs = 11;
const QSize ViewSize(1200, 800);

QByteArray Named(int count, const char* prefix, const char* idName)
{
    QJsonArray a;
    for (int i = 1; i <= count; ++i)
        a.append(QJsonObject{{idName, i}, {"Name", QStringLiteral("%1 %2").arg(QLatin1String(prefix)).arg(i)},
                             {"SortOrder", count - i}});
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

QByteArray MakeShows()
{
    QJsonArray shows;
    const QDateTime day(QDate::currentDate(), QTime(9, 0));
    int id = 1;
    for (int slot = 1; slot <= TimeSlots; ++slot)
        for (int hall = 1; hall <= Halls; ++hall) {
            const QDateTime start = day.addSecs(slot * 3600 + hall * 60);
            shows.append(QJsonObject{{"id", id++}, {"title", QStringLiteral("Voorstelling %1").arg(id)},
                                     {"dateTimeStart", start.toString("yyyy-MM-ddTHH:mm:ss")},
                                     {"dateTimeEnd", start.addSecs(50 * 60).toString("yyyy-MM-ddTHH:mm:ss")},
                                     {"location", QStringLiteral("Zaal %1").arg(hall)}, {"capacity", 100},
                                     {"sold", 20}, {"reserved", 5}, {"scanCount", 3}, {"memo", id % 3 ? "" : "Memo"},
                                     {"hasMemoFile", id % 5 == 0}, {"roommapId", 0}, {"timeSlotId", slot},
                                     {"locationId", hall}, {"lengthPreShow", 10}, {"lengthPause", 0},
                                     {"lengthAfterShow", 5}});
        }
    return QJsonDocument(QJsonObject{{"shows", shows}}).toJson(QJsonDocument::Compact);
}


// The plain composite: a button holding four labels and three small tool buttons.
QWidget* PlainCell(QWidget* parent, int n)
{
    auto* button = new QPushButton(parent);
    button->setCheckable(true);
    auto* v = new QVBoxLayout(button);
    v->setContentsMargins(5, 5, 5, 5);
    v->setSpacing(0);
    v->addWidget(new QLabel(QStringLiteral("Voorstelling %1").arg(n), button));
    v->addWidget(new QLabel(QStringLiteral("10:00 - 10:50"), button));
    auto* h = new QHBoxLayout;
    h->addWidget(new QLabel(QStringLiteral("V:10 N:5"), button));
    for (int i = 0; i < 3; ++i)
        h->addWidget(new QToolButton(button));
    v->addLayout(h);
    v->addWidget(new QLabel(QStringLiteral("V:100 K:20 R:5 S:3"), button));
    return button;
}

// The plain view: a scroll area made and shown once; each run puts new cells in it and paints it.
class TPlainView
{
public:
    explicit TPlainView(std::vector<QRect> places) : fPlaces(std::move(places))
    {
        fArea.resize(ViewSize);
        fArea.show();
    }

    double Run()
    {
        delete fArea.takeWidget();   // the previous cells, outside the timing as with the views
        QElapsedTimer t;
        t.start();
        auto* canvas = new QWidget;
        int right = 0, bottom = 0;
        for (size_t i = 0; i < fPlaces.size(); ++i) {
            QWidget* cell = PlainCell(canvas, int(i));
            cell->setGeometry(fPlaces[i]);
            right = std::max(right, fPlaces[i].right() + 1);
            bottom = std::max(bottom, fPlaces[i].bottom() + 1);
        }
        canvas->setFixedSize(right, bottom);
        fArea.setWidget(canvas);
        const QPixmap shot = fArea.grab();
        const double ms = t.nsecsElapsed() / 1e6;
        return shot.isNull() ? -1 : ms;
    }

private:
    std::vector<QRect> fPlaces;
    QScrollArea fArea;
};

template <class View>
double ViewRun(TdmShows& shows, View& view)
{
    QElapsedTimer t;
    t.start();
    view.Bind();
    const QPixmap shot = view.grab();
    const double ms = t.nsecsElapsed() / 1e6;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);   // the previous cells, outside the timing
    (void)shows;
    return shot.isNull() ? -1 : ms;
}

template <class View>
std::vector<QRect> Places(const View& view)
{
    std::vector<QRect> out;
    for (const auto& c : view.Cells())
        out.push_back(c->geometry());
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir settings;
    qputenv("TILLORA_SETTINGS_DIR", settings.path().toUtf8());
    TdmHelper helper;
    TdmMain main;
    main.TableTimeSlots->LoadFromJson(Named(TimeSlots, "Blok", "Id"));
    main.TableLocation->LoadFromJson(Named(Halls, "Zaal", "id"));
    TdmShows shows;
    QString error;
    if (!shows.TableShows->LoadFromJson(MakeShows(), QStringLiteral("shows"), &error)) {
        std::fprintf(stderr, "shows: %s\n", qPrintable(error));
        return 1;
    }

    TframeMatrix matrix(&shows);
    matrix.resize(ViewSize);
    matrix.show();
    TframeSchedule schedule(&shows);
    schedule.resize(ViewSize);
    schedule.show();
    schedule.Init();
    matrix.Bind();
    schedule.Bind();
    const std::vector<QRect> matrixPlaces = Places(matrix);
    const std::vector<QRect> schedulePlaces = Places(schedule);
    std::printf("cells: matrix %zu, timeline %zu\n", matrixPlaces.size(), schedulePlaces.size());

    TPlainView plainMatrix(matrixPlaces), plainSchedule(schedulePlaces);
    plainMatrix.Run();
    plainSchedule.Run();
    std::vector<double> m, mp, s, sp;
    for (int run = 0; run < Runs; ++run) {
        m.push_back(ViewRun(shows, matrix));
        mp.push_back(plainMatrix.Run());
        s.push_back(ViewRun(shows, schedule));
        sp.push_back(plainSchedule.Run());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("matrix bind + first paint:   %8.2f ms   plain composites %8.2f ms   ratio %.2f\n", Median(m),
                Median(mp), Median(m) / Median(mp));
    std::printf("timeline bind + first paint: %8.2f ms   plain composites %8.2f ms   ratio %.2f\n", Median(s),
                Median(sp), Median(s) / Median(sp));
    std::printf("day-matrix %.2f\nday-timeline %.2f\n", Median(m) / Median(mp), Median(s) / Median(sp));
    return 0;
}
