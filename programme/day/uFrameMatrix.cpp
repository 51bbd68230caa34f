#include "programme/day/uFrameMatrix.h"

#include "core/uCommon.h"
#include "core/uDmMain.h"
#include "programme/day/DayLines.h"
#include "programme/day/uFrameCell.h"
#include "programme/day/uRotatedLabel.h"
#include "programme/uDmShows.h"
#include "ui/ElidedLabel.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

constexpr int kColumn = int(TframeMatrix::SHOW_COLUMN_WIDTH);
constexpr int kRow = int(TframeMatrix::SHOW_ROW_HEIGHT);
constexpr int kBand = int(TframeMatrix::TIMESLOT_COLUMN_HEIGHT);
const char* const kColumnProperty = "matrixColumn";
const char* const kRowProperty = "matrixRow";

// A box of the matrix: scrolled by the matrix's own bars beside it, never by bars of its own. Its
// view can end short of its right edge, so that it shows whole columns only.
class TMatrixBox : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    void SetBlankRight(int px) { setViewportMargins(0, 0, px, 0); }
};

// The directions the outer bars scroll the box in, for whoever asks what can be brought into view.
void ScrolledByOuterBars(QScrollArea* box, Qt::Orientations o)
{
    box->setProperty("scrolledByOuterBars", int(o));
}

QScrollArea* Box(QWidget* parent, const char* name)
{
    auto* box = new TMatrixBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFrameShape(QFrame::NoFrame);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setWidgetResizable(false);
    return box;
}

// A header or footer item: leading edge, one column wide; a long time slot ends in "…".
QLabel* BandItem(QWidget* band, int column, const QString& text, bool bold)
{
    auto* l = new TElidedLabel(text, band);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setProperty(kColumnProperty, column);
    l->setGeometry(column * kColumn, 0, kColumn, kBand);
    l->setContentsMargins(5, 0, 0, 0);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

} // namespace

TframeMatrix::TframeMatrix(TdmShows* shows, QWidget* parent) : QWidget(parent), fShows(shows)
{
    setObjectName(QStringLiteral("frameMatrix"));
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    LayoutMatrixContainer = new QWidget(this);
    LayoutMatrixContainer->setObjectName(QStringLiteral("LayoutMatrixContainer"));
    outer->addWidget(LayoutMatrixContainer, 0, 0);

    auto* grid = new QGridLayout(LayoutMatrixContainer);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    ScrollBoxTimeSlots = Box(LayoutMatrixContainer, "ScrollBoxTimeSlots");
    ScrollBoxTimeSlots->setFixedHeight(kBand);
    ScrollBoxMatrix = Box(LayoutMatrixContainer, "ScrollBoxMatrix");
    ScrollBoxMatrix->setWidget(new QWidget);
    HorzScrollBox1 = Box(LayoutMatrixContainer, "HorzScrollBox1");
    HorzScrollBox1->setFixedHeight(kBand);
    VertScrollBox1 = Box(LayoutMatrixContainer, "VertScrollBox1");
    VertScrollBox1->setFixedWidth(kBand);
    VertScrollBox1->setWidget(new QWidget);
    ScrollBarBottom = new QScrollBar(Qt::Horizontal, LayoutMatrixContainer);
    ScrollBarBottom->setObjectName(QStringLiteral("ScrollBarBottom"));
    ScrollBarRight = new QScrollBar(Qt::Vertical, LayoutMatrixContainer);
    ScrollBarRight->setObjectName(QStringLiteral("ScrollBarRight"));

    // Header and footer line up with the cells; the hall column with the rows.
    grid->addWidget(ScrollBoxTimeSlots, 0, 1);
    grid->addWidget(VertScrollBox1, 1, 0);
    grid->addWidget(ScrollBoxMatrix, 1, 1);
    grid->addWidget(ScrollBarRight, 1, 2);
    grid->addWidget(HorzScrollBox1, 2, 1);
    grid->addWidget(ScrollBarBottom, 3, 1);
    grid->setColumnMinimumWidth(0, kBand);
    ScrollBarBottom->hide();
    ScrollBarRight->hide();
    ScrolledByOuterBars(ScrollBoxMatrix, Qt::Horizontal | Qt::Vertical);
    ScrolledByOuterBars(ScrollBoxTimeSlots, Qt::Horizontal);
    ScrolledByOuterBars(HorzScrollBox1, Qt::Horizontal);
    ScrolledByOuterBars(VertScrollBox1, Qt::Vertical);

    auto* opacity = new QGraphicsOpacityEffect(LayoutMatrixContainer);
    opacity->setOpacity(0.0);
    LayoutMatrixContainer->setGraphicsEffect(opacity);

    QScrollBar* h = ScrollBoxMatrix->horizontalScrollBar();
    QScrollBar* v = ScrollBoxMatrix->verticalScrollBar();
    connect(h, &QScrollBar::rangeChanged, this, [this] { SetScrollbars(); });
    connect(v, &QScrollBar::rangeChanged, this, [this] { SetScrollbars(); });
    // The box moved by wheel or touch: the outer bars follow, and through them header, footer and halls.
    connect(h, &QScrollBar::valueChanged, this, [this, h](int value) {
        if (const int snapped = SnapToColumn(value); snapped != value) {
            h->setValue(snapped);
            return;
        }
        ScrollBarBottom->setValue(value);
        ScrollBoxTimeSlots->horizontalScrollBar()->setValue(value);
        HorzScrollBox1->horizontalScrollBar()->setValue(value);
    });
    connect(v, &QScrollBar::valueChanged, this, [this](int value) {
        ScrollBarRight->setValue(value);
        VertScrollBox1->verticalScrollBar()->setValue(value);
    });
    connect(ScrollBarBottom, &QScrollBar::valueChanged, this, [this](int value) {
        // A column shows whole or not at all: the bar rests on a column's edge.
        if (const int snapped = SnapToColumn(value); snapped != value) {
            ScrollBarBottom->setValue(snapped);
            return;
        }
        ScrollBoxMatrix->horizontalScrollBar()->setValue(value);
        HorzScrollBox1->horizontalScrollBar()->setValue(value);
        ScrollBoxTimeSlots->horizontalScrollBar()->setValue(value);
    });
    connect(ScrollBarRight, &QScrollBar::valueChanged, this, [this](int value) {
        ScrollBoxMatrix->verticalScrollBar()->setValue(value);
        VertScrollBox1->verticalScrollBar()->setValue(value);
    });
}

TframeMatrix::~TframeMatrix()
{
    fSelection.Last = nullptr;
    fListOfMatrixCells.clear();
    fListOfLocationLabels.clear();
}

void TframeMatrix::Bind()
{
    RenderMatrix();
}

QList<QLabel*> TframeMatrix::HeaderItems() const
{
    return HeaderTimeSlots ? HeaderTimeSlots->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)
                           : QList<QLabel*>();
}

QList<QLabel*> TframeMatrix::FooterItems() const
{
    return fFooterSummary ? fFooterSummary->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)
                          : QList<QLabel*>();
}

void TframeMatrix::RenderMatrix()
{
    fSelection.Last = nullptr;
    QWidget* canvas = ScrollBoxMatrix->widget();
    canvas->setUpdatesEnabled(false);
    fListOfMatrixCells.clear();
    fListOfLocationLabels.clear();

    QHash<int, int> columnOfSlot;
    QHash<int, int> rowOfHall;
    MemTable* shows = fShows->TableShows;
    MemTable* timeSlots = dmMain ? dmMain->TableTimeSlots : nullptr;
    MemTable* halls = dmMain ? dmMain->TableLocation : nullptr;
    for (MemTable* t : {timeSlots, shows, halls})
        if (t)
            t->DisableControls();
    const MemTable::TBookmark remembered = shows->GetBookmark();

    // Header and footer, made anew.
    delete HeaderTimeSlots;
    delete fFooterSummary;
    HeaderTimeSlots = new QWidget;
    HeaderTimeSlots->setObjectName(QStringLiteral("HeaderTimeSlots"));
    fFooterSummary = new QWidget;
    fFooterSummary->setObjectName(QStringLiteral("FooterSummary"));

    const bool hasShows = shows->Active() && !shows->IsEmpty();
    int column = 0;
    if (hasShows) {
        const int slotField = shows->FieldIndex(QStringLiteral("TimeSlotId"));
        const int freeField = shows->FieldIndex(QStringLiteral("capacity"));
        const int soldField = shows->FieldIndex(QStringLiteral("Sold"));
        const int reservedField = shows->FieldIndex(QStringLiteral("Reserved"));
        const int scanField = shows->FieldIndex(QStringLiteral("scanCount"));
        for (const TDayLine& slot : TimeSlotsOfDay(shows, timeSlots)) {
            BandItem(HeaderTimeSlots, column, slot.Name, true);
            int free = 0, sold = 0, reserved = 0, scanned = 0;
            for (int s = 0; s < shows->RecordCount(); ++s) {
                if (shows->ValueAt(s, slotField).toInt() != slot.Id)
                    continue;
                free += shows->ValueAt(s, freeField).toInt();
                sold += shows->ValueAt(s, soldField).toInt();
                reserved += shows->ValueAt(s, reservedField).toInt();
                scanned += shows->ValueAt(s, scanField).toInt();
            }
            BandItem(fFooterSummary, column, QString::asprintf("V:%d K:%d R:%d S:%d", free, sold, reserved, scanned),
                     false);
            columnOfSlot.insert(slot.Id, column);
            ++column;
        }
    }
    HeaderTimeSlots->setFixedSize(column * kColumn, kBand);
    fFooterSummary->setFixedSize(column * kColumn, kBand);
    ScrollBoxTimeSlots->setWidget(HeaderTimeSlots);
    HorzScrollBox1->setWidget(fFooterSummary);

    // Hall rows.
    QWidget* hallColumn = VertScrollBox1->widget();
    int row = 0;
    if (hasShows) {
        for (const TDayLine& hall : HallsOfDay(shows, halls)) {
            TLaterPtr<TRotatedLabel> label(new TRotatedLabel(hallColumn));
            label->SetText(hall.Name);
            label->setGeometry(0, row * kRow, kBand, kRow);
            label->show();
            fListOfLocationLabels.push_back(std::move(label));
            rowOfHall.insert(hall.Id, row);
            ++row;
        }
    }
    // The footer and the bottom bar sit below the hall column, so the column ends with the last row.
    hallColumn->setFixedSize(kBand, row * kRow);

    // Cells, in start order; a later show of the same hall and slot lies on top. Every hall and slot
    // of the day's shows has its row and column.
    bool currentFound = false;
    if (hasShows) {
        for (shows->First(); !shows->Eof(); shows->Next()) {
            const TRecordView rec = shows->Current();
            TLaterPtr<TfrmCell> cell(new TfrmCell(canvas));
            cell->dmShowsPerDay = fShows;
            cell->OnCellMouseDown = [this](TfrmCell* c) { CellMouseDown(c); };
            cell->OnCellClick = [this](TfrmCell* c) { CellClick(c); };
            cell->SetShow(rec);
            if (fSelection.Adopt(cell.get()))
                currentFound = true;
            cell->Bind();
            const int hallRow = rowOfHall.value(rec.AsInteger(QStringLiteral("LocationId")), 0);
            const int slotColumn = columnOfSlot.value(rec.AsInteger(QStringLiteral("TimeSlotId")), 0);
            cell->setProperty(kColumnProperty, slotColumn);
            cell->setProperty(kRowProperty, hallRow);
            cell->setGeometry(slotColumn * kColumn, hallRow * kRow, kColumn, kRow);
            cell->show();
            fListOfMatrixCells.push_back(std::move(cell));
        }
    }
    fColumnCount = column;
    fRowCount = row;
    PlaceColumns();

    if (remembered)
        shows->GotoBookmark(remembered);
    for (MemTable* t : {halls, shows, timeSlots})
        if (t)
            t->EnableControls();
    canvas->setUpdatesEnabled(true);

    SetScrollbars();
    const int x = currentFound ? fSelection.X : 0;
    const int y = currentFound ? fSelection.Y : 0;
    ScrollBoxMatrix->horizontalScrollBar()->setValue(x);
    ScrollBoxMatrix->verticalScrollBar()->setValue(y);
    if (LayoutMatrixContainer->graphicsEffect())
        LayoutMatrixContainer->setGraphicsEffect(nullptr);   // shown from the first rendering on
}

void TframeMatrix::PlaceColumns()
{
    // A column is SHOW_COLUMN_WIDTH wide, wider where its tiles' texts need it and the view has the
    // room: the columns then share the view, each no wider than the widest tile needs, so titles and
    // counts show whole where they can. All columns keep one width.
    int needed = kColumn;
    for (const auto& cell : fListOfMatrixCells)
        needed = std::max(needed, cell->NeededWidth());
    for (QLabel* item : HeaderItems() + FooterItems())
        needed = std::max(needed, item->sizeHint().width());
    const int view = ScrollBoxMatrix->width();
    const int share = fColumnCount > 0 ? view / fColumnCount : kColumn;
    int width = std::clamp(needed, kColumn, std::max(kColumn, share));
    // Where not all columns fit, the view shows as many as fit whole, widened to share it, and leaves
    // the few pixels over blank: no tile, time slot or total stands half in view at its edge.
    int blank = 0;
    if (fColumnCount * width > view && width <= view) {
        const int shown = view / width;
        width = view / shown;
        blank = view - shown * width;
    }
    for (QScrollArea* box : {ScrollBoxMatrix, ScrollBoxTimeSlots, HorzScrollBox1})
        static_cast<TMatrixBox*>(box)->SetBlankRight(blank);
    fColumnWidth = width;
    ScrollBarBottom->setSingleStep(width);
    for (const auto& cell : fListOfMatrixCells)
        cell->setGeometry(cell->property(kColumnProperty).toInt() * width, cell->property(kRowProperty).toInt() * kRow,
                          width, kRow);
    for (QLabel* item : HeaderItems() + FooterItems())
        item->setGeometry(item->property(kColumnProperty).toInt() * width, 0, width, kBand);
    if (HeaderTimeSlots)
        HeaderTimeSlots->setFixedSize(fColumnCount * width, kBand);
    if (fFooterSummary)
        fFooterSummary->setFixedSize(fColumnCount * width, kBand);
    ScrollBoxMatrix->widget()->setFixedSize(fColumnCount * width, fRowCount * kRow);
}

int TframeMatrix::SnapToColumn(int value) const
{
    // A column wider than the view scrolls freely, so all of it can be brought in.
    if (fColumnWidth <= 0 || fColumnWidth > ScrollBoxMatrix->viewport()->width())
        return value;
    const int snapped = (value + fColumnWidth / 2) / fColumnWidth * fColumnWidth;
    return std::min(snapped, ScrollBoxMatrix->horizontalScrollBar()->maximum());
}

void TframeMatrix::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (fColumnCount > 0) {
        PlaceColumns();
        SetScrollbars();
    }
}

void TframeMatrix::SetScrollbars()
{
    auto copy = [](QScrollBar* from, QScrollBar* to) {
        const QSignalBlocker block(to);
        to->setRange(from->minimum(), from->maximum());
        to->setPageStep(from->pageStep());
        to->setValue(from->value());
    };
    QScrollBar* h = ScrollBoxMatrix->horizontalScrollBar();
    QScrollBar* v = ScrollBoxMatrix->verticalScrollBar();
    copy(h, ScrollBarBottom);
    copy(v, ScrollBarRight);
    HorzScrollBox1->horizontalScrollBar()->setValue(h->value());
    ScrollBoxTimeSlots->horizontalScrollBar()->setValue(h->value());
    VertScrollBox1->verticalScrollBar()->setValue(v->value());
    SetVisibilityScrollBars();
}

void TframeMatrix::SetVisibilityScrollBars()
{
    ScrollBarRight->setVisible(ScrollBoxMatrix->verticalScrollBar()->maximum() > 0);
    ScrollBarBottom->setVisible(ScrollBoxMatrix->horizontalScrollBar()->maximum() > 0);
}

void TframeMatrix::CellMouseDown(TfrmCell*)
{
    fSelection.MouseDown();
}

void TframeMatrix::CellClick(TfrmCell* cell)
{
    fSelection.Click(cell, ScrollBoxMatrix, this);
}
