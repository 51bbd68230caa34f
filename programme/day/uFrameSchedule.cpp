/*
 * Draws the day's shows as cells on a scrolling canvas. RenderPlanner releases the old cells and
 * hall labels, lays out one turned label per hall from HallsOfDay, takes the earliest start as the
 * ruler's origin, then walks the show table and places each cell by its hall row and by its start
 * and length. The ruler and the canvas are plain widgets that hand their painting back to the
 * frame, which draws time labels and tick lines TICK_SIZE pixels apart, shifted by the horizontal
 * scroll. The zoom slider sets the minutes per tick, renders again and stores the value; Init
 * reads it back before a Bind.
 */
#include "programme/day/uFrameSchedule.h"

#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/uCommon.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "programme/day/DayLines.h"
#include "programme/day/uFrameCell.h"
#include "programme/day/uRotatedLabel.h"
#include "programme/uDmShows.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QScrollBar>
#include <QSlider>
#include <QSet>
#include <algorithm>
#include <cmath>

// The cells' canvas; paints the tick lines behind the cells.
class TScheduleCanvas : public QWidget
{
public:
    // Holds only the frame; the frame paints the lines because it knows the tick size and the
    // canvas height.
    TScheduleCanvas(TframeSchedule* owner) : fOwner(owner) {}

protected:
    void paintEvent(QPaintEvent*) override { fOwner->PaintTicks(this); }

private:
    TframeSchedule* fOwner;
};

// The time ruler along the top.
class TScheduleRuler : public QWidget
{
public:
    // Not a scroll area: it follows the timeline by repainting with the scroll bar's value as an
    // offset.
    TScheduleRuler(TframeSchedule* owner, QWidget* parent) : QWidget(parent), fOwner(owner) {}

protected:
    void paintEvent(QPaintEvent*) override { fOwner->PaintRuler(this); }

private:
    TframeSchedule* fOwner;
};

namespace {

constexpr int kRow = int(TframeSchedule::LOCATION_COLUMN_HEIGHT);
constexpr int kBand = int(TframeSchedule::LOCATION_COLUMN_WIDTH);
// With LOCATION_LABEL_TOP at 80 the first hall's cells start at y 15 on the canvas.
constexpr int kCellOffset = 65;   // a cell's top lies this far above its hall label's top

} // namespace

TframeSchedule::TframeSchedule(TdmShows* shows, QWidget* parent) : QWidget(parent), fShows(shows)
{
    setObjectName(QStringLiteral("frameSchedule"));
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    LayoutMatrixContainer = new QWidget(this);
    LayoutMatrixContainer->setObjectName(QStringLiteral("LayoutMatrixContainer"));
    outer->addWidget(LayoutMatrixContainer, 0, 0);

    // The hall column spans both rows, so its labels must be shifted down by the ruler's height to
    // meet their cells; the ruler sits above the timeline in the right column.
    auto* grid = new QGridLayout(LayoutMatrixContainer);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    VertScrollBox1 = new QScrollArea(LayoutMatrixContainer);
    VertScrollBox1->setObjectName(QStringLiteral("VertScrollBox1"));
    VertScrollBox1->setFrameShape(QFrame::NoFrame);
    VertScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    VertScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The hall column and the ruler share one thickness, kBand, which is the ruler's height and
    // the column's width.
    VertScrollBox1->setFixedWidth(kBand);
    VertScrollBox1->setWidget(new QWidget);
    ScrollBoxTime = new TScheduleRuler(this, LayoutMatrixContainer);
    ScrollBoxTime->setObjectName(QStringLiteral("ScrollBoxTime"));
    ScrollBoxTime->setFixedHeight(kBand);
    ScrollBoxSchedule = new QScrollArea(LayoutMatrixContainer);
    ScrollBoxSchedule->setObjectName(QStringLiteral("ScrollBoxSchedule"));
    ScrollBoxSchedule->setFrameShape(QFrame::NoFrame);
    ScrollBoxSchedule->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ScrollBoxSchedule->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ScrollBoxSchedule->setWidget(new TScheduleCanvas(this));
    grid->addWidget(VertScrollBox1, 0, 0, 2, 1);
    grid->addWidget(ScrollBoxTime, 0, 1);
    grid->addWidget(ScrollBoxSchedule, 1, 1);

    // The zoom bar; the day view moves it into its toolbar.
    LayoutTrackbar = new QWidget;
    LayoutTrackbar->setObjectName(QStringLiteral("LayoutTrackbar"));
    // Its range matches the two labels: 15 to 60 minutes per tick.
    LayoutTrackbar->setFixedSize(131, 20);
    auto* bar = new QHBoxLayout(LayoutTrackbar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    lblMin = new QLabel(QStringLiteral("15"), LayoutTrackbar);
    TrackBar1 = new QSlider(Qt::Horizontal, LayoutTrackbar);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setRange(15, 60);
    TrackBar1->setTickInterval(5);
    TrackBar1->setContentsMargins(5, 0, 5, 0);
    TrackBar1->setValue(fMinPerTickSize);
    lblMax = new QLabel(QStringLiteral("60"), LayoutTrackbar);
    bar->addWidget(lblMin);
    bar->addWidget(TrackBar1, 1);
    bar->addWidget(lblMax);
    // It lives under the frame, hidden, until the day view puts it into a toolbar row and shows
    // it.
    LayoutTrackbar->setParent(this);
    LayoutTrackbar->hide();

    // Each move of the slider renders the whole day again and writes the setting.
    connect(TrackBar1, &QSlider::valueChanged, this, [this](int value) { TrackBarChange(value); });
    // Scrolling the timeline: the ruler follows horizontally.
    connect(ScrollBoxSchedule->horizontalScrollBar(), &QScrollBar::valueChanged, ScrollBoxTime,
            qOverload<>(&QWidget::update));
    // A tile's text ends in "…" at the view's edge: moving the edge paints the tiles anew.
    connect(ScrollBoxSchedule->horizontalScrollBar(), &QScrollBar::valueChanged, ScrollBoxSchedule->viewport(),
            qOverload<>(&QWidget::update));
    // A change of range, such as after a new rendering, also moves where the tiles get cut off.
    connect(ScrollBoxSchedule->horizontalScrollBar(), &QScrollBar::rangeChanged, ScrollBoxSchedule->viewport(),
            qOverload<>(&QWidget::update));
}

TframeSchedule::~TframeSchedule()
{
    // The selection is dropped before the cells go, so it never refers to a released cell.
    fSelection.Last = nullptr;
    fListOfMatrixCells.clear();
    fListOfLocationLabels.clear();
}

void TframeSchedule::Init()
{
    // Falls back to 30 minutes when there is no settings table, it is closed or empty, or the
    // field is null.
    int minutes = 30;
    if (dmHelper && dmHelper->TableSettings.Active() && !dmHelper->TableSettings.IsEmpty()) {
        const TField f = dmHelper->TableSettings.FieldByName(QStringLiteral("MinPerTickSize"));
        if (!f.IsNull())
            minutes = f.AsInteger();
    }
    // Clamped to the slider's range, so a stored 10 gives 15 and a stored 90 gives 60.
    fMinPerTickSize = std::clamp(minutes, 15, 60);
    // Without the blocker setValue would fire TrackBarChange, which renders and saves the setting
    // again.
    const QSignalBlocker block(TrackBar1);
    TrackBar1->setValue(fMinPerTickSize);
}

void TframeSchedule::Bind()
{
    RenderPlanner();
    ScrollBoxTime->update();
}

void TframeSchedule::TrackBarChange(int value)
{
    // Renders first, then saves, so the view changes even when there is no settings module.
    fMinPerTickSize = value;
    Bind();
    if (!dmHelper)
        return;
    dmHelper->TableSettings.Edit();
    dmHelper->TableSettings.FieldByName(QStringLiteral("MinPerTickSize")).SetAsInteger(fMinPerTickSize);
    dmHelper->TableSettings.Post();
    dmHelper->SaveSettings();
}

QDateTime TframeSchedule::OriginFor(const QDateTime& earliestStart)
{
    // Ten minutes of room, then down to the quarter at or below: an earliest start of 19:07 gives
    // 18:57 and then 18:45; 20:25 gives 20:15 and stays there. The seconds are kept, milliseconds
    // are dropped.
    QDateTime t = earliestStart.addSecs(-10 * 60);
    const QTime time = t.time();
    const int minute = time.minute();
    if (minute == 0)
        return t.addSecs(-15 * 60);   // 45 past the previous hour
    const int quarter = minute < 15 ? 0 : minute < 30 ? 15 : minute < 45 ? 30 : 45;
    return QDateTime(t.date(), QTime(time.hour(), quarter, time.second()));
}

void TframeSchedule::CalculatePositionOfCell(double& left, double& width) const
{
    // Reads the table's current record, so the caller must have moved the table to the show to
    // place.
    const TRecordView rec = fShows->TableShows->Current();
    const QDateTime start = rec.AsDateTime(QStringLiteral("DateTimeStart"));
    const QDateTime end = rec.AsDateTime(QStringLiteral("DateTimeEnd"));
    // Pixels per minute: at 30 minutes per tick that is 50/30. A show starting 40 minutes after
    // the origin gets left 66.7; one lasting 90 minutes gets width 150.
    const double scale = double(TICK_SIZE) / double(fMinPerTickSize);
    // The integer division drops the seconds, so 40 minutes and 50 seconds counts as 40.
    left = scale * double(fminDateTimeStart.secsTo(start) / 60);
    width = scale * double(start.secsTo(end) / 60);
}

void TframeSchedule::RenderPlanner()
{
    // The guard turns away a call that comes back while a rendering runs, such as one from
    // OnRendering.
    if (fRenderingPlannerInProgress)
        return;
    fRenderingPlannerInProgress = true;
    ++fRenderCount;
    // All old cells and labels are released here, so the selection is cleared with them.
    fSelection.Last = nullptr;
    fListOfMatrixCells.clear();
    fListOfLocationLabels.clear();
    QWidget* canvas = ScrollBoxSchedule->widget();
    // The canvas stays unpainted while dozens of cells are added and placed.
    canvas->setUpdatesEnabled(false);
    bool currentFound = false;
    QHash<int, int> topOfHall;

    MemTable* shows = fShows->TableShows;
    MemTable* halls = dmMain ? dmMain->TableLocation : nullptr;
    const bool hasShows = shows->Active() && !shows->IsEmpty();
    // Walking the table below moves its current record; the bookmark brings the user's record back
    // afterwards.
    shows->DisableControls();
    const MemTable::TBookmark remembered = shows->GetBookmark();

    // Hall rows.
    int y = LOCATION_LABEL_TOP;
    QWidget* hallColumn = VertScrollBox1->widget();
    if (hasShows) {
        // With no shows no labels are made, and the column keeps only its fixed extra height.
        for (const TDayLine& hall : HallsOfDay(shows, halls)) {
            TLaterPtr<TRotatedLabel> label(new TRotatedLabel(hallColumn));
            label->SetText(hall.Name);
            // On screen the turned label covers its row, which starts below the ruler.
            label->setGeometry(0, y - kCellOffset + kBand, kBand, kRow);
            label->show();
            // The hall's design top, used below to find its cells' top.
            topOfHall.insert(hall.Id, y);
            fListOfLocationLabels.push_back(std::move(label));
            y += kRow;
        }
    }
    // Room for every row, the ruler's offset and one row more below the last label.
    hallColumn->setFixedSize(kBand, y - kCellOffset + kBand + kRow);

    if (OnRendering)
        OnRendering();

    // The ruler's left end.
    fminDateTimeStart = TClock::Now().addMonths(240);
    const int startField = shows->FieldIndex(QStringLiteral("DateTimeStart"));
    for (int r = 0; hasShows && r < shows->RecordCount(); ++r) {
        const QDateTime start = shows->ValueAt(r, startField).toDateTime();
        if (start.isValid() && start < fminDateTimeStart)
            fminDateTimeStart = start;
    }
    fminDateTimeStart = OriginFor(fminDateTimeStart);

    int right = 0;
    int bottom = 0;
    if (hasShows) {
        for (shows->First(); !shows->Eof(); shows->Next()) {
            const TRecordView rec = shows->Current();
            TLaterPtr<TfrmCell> cell(new TfrmCell(canvas));
            cell->dmShowsPerDay = fShows;
            cell->OnCellMouseDown = [this](TfrmCell* c) { CellMouseDown(c); };
            cell->OnCellClick = [this](TfrmCell* c) { CellClick(c); };
            // CalculatePositionOfCell below reads the table's current record, which is this loop's
            // record.
            cell->SetShow(rec);
            // When the selection takes up one of the new cells, the scroll bars return to its
            // stored place after the loop.
            if (fSelection.Adopt(cell.get()))
                currentFound = true;
            cell->Bind();
            // A show whose hall is not in the map gets top 0 minus the offset.
            const int top = topOfHall.value(rec.AsInteger(QStringLiteral("LocationId")), 0) - kCellOffset;
            double left = 0, width = 0;
            CalculatePositionOfCell(left, width);
            // A show ending before it starts gets width 0 rather than a negative width.
            cell->setGeometry(int(std::lround(left)), top, std::max(0, int(std::lround(width))), kRow);
            cell->show();
            // Right and bottom grow to the furthest cell, which sets the canvas size and so the
            // scroll ranges.
            right = std::max(right, cell->geometry().right() + 1);
            bottom = std::max(bottom, top + kRow);
            fListOfMatrixCells.push_back(std::move(cell));
        }
    }
    // At least one pixel each way, so an empty day still has a canvas.
    canvas->setFixedSize(std::max(right, 1), std::max(bottom, 1));
    if (remembered)
        shows->GotoBookmark(remembered);
    shows->EnableControls();
    canvas->setUpdatesEnabled(true);

    // The scroll ranges follow the new canvas size, so these values are set only after it.
    ScrollBoxSchedule->horizontalScrollBar()->setValue(currentFound ? fSelection.X : 0);
    ScrollBoxSchedule->verticalScrollBar()->setValue(currentFound ? fSelection.Y : 0);
    fRenderingPlannerInProgress = false;
}

void TframeSchedule::CellMouseDown(TfrmCell*)
{
    fSelection.MouseDown();
}

void TframeSchedule::CellClick(TfrmCell* cell)
{
    fSelection.Click(cell, ScrollBoxSchedule, this);
}

void TframeSchedule::PaintRuler(QWidget* ruler)
{
    QPainter p(ruler);
    p.setPen(QColor::fromRgba(Helpers::GetFontColorNormal()));
    // Starts at the first tick line's x on the canvas, minus what is scrolled out of sight, so
    // each time label stands beside its line.
    int x = 1 - ScrollBoxSchedule->horizontalScrollBar()->value();
    QDateTime t = fminDateTimeStart;
    // Before the first rendering there is no origin, so nothing is drawn.
    if (!t.isValid())
        return;
    const QLocale locale;
    while (x < ruler->width()) {
        const QRect r(x + 3, 1, 87, kBand - 1);
        // Labels lying fully to the left of the ruler are skipped, yet their time still counts
        // forward.
        if (r.right() >= 0)
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, locale.toString(t.time(), QLocale::ShortFormat));
        // Each step adds one tick: at 30 minutes per tick from 18:45 the labels read 18:45, 19:15,
        // 19:45 at 50 pixels apart.
        t = t.addSecs(qint64(fMinPerTickSize) * 60);
        x += TICK_SIZE;
    }
}

void TframeSchedule::PaintTicks(QWidget* canvas)
{
    QPainter p(canvas);
    QPen pen(QColor::fromRgba(Helpers::GetColorLine()));
    pen.setWidthF(0.5);
    p.setPen(pen);
    // The canvas scrolls with the cells, so its own x runs from its left edge.
    const int bottom = std::max(canvas->height(), ScrollBoxSchedule->viewport()->height());
    // Lines at x 1, 51, 101 and on, the same places the ruler starts its labels from, starting 10
    // pixels below the top.
    for (int x = 1; x < canvas->width(); x += TICK_SIZE)
        p.drawLine(QPointF(x, 10), QPointF(x, bottom));
}
