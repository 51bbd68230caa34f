/*
 * Shows a show's seating plan and lets the cashier hold, free, release, block and unblock seats.
 * TFrameRoommap builds two tool bars, two info lines, a zoom slider and a scroll area holding
 * TSeatsContainer, and it aliases the tables of the TdmSeating it owns. LoadSeatmap asks for the
 * seats of the current show, rank and section; AfterGetSeats then lays the records out as seats of
 * a TSeatmap plus row and column labels, which the container paints scaled. The container turns
 * mouse events into seat coordinates and passes them back to the frame, which drives selection,
 * clicks and the hover lines. The seat actions rebuild the map from their answers and report to
 * the main window through the frame's callbacks.
 */
#include "programme/seating/uFrameRoommap.h"

#include "core/Helpers.h"
#include "core/Logging.h"
#include "core/ServerResult.h"
#include "core/ZelkoraRest.h"
#include "core/uCommon.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"
#include "core/uTranslatorHelp.h"
#include "programme/seating/uDmSeating.h"
#include "programme/seating/uFormLegenda.h"
#include "ui/ElidedComboBox.h"
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/uFormBase.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The key is as wide as its caption plus 24 pixels, but never narrower than
// btToolButtonLargeFixedWidthButton. The font is polished first so that the measured width matches
// the font the key will really use.
TTQButton* NewBarButton(QWidget* bar, const QString& name, const QString& text, TAlignLayout align)
{
    auto* b = new TTQButton(bar);
    b->setObjectName(name);
    b->setText(text);
    // As wide as its caption ("(De)blokkeer"), at least the large tool key.
    b->SetTQButtonType(TTQButtonType::tqPlainType);
    b->ensurePolished();
    b->setFixedWidth(qMax(btToolButtonLargeFixedWidthButton, b->fontMetrics().horizontalAdvance(text) + 24));
    TQLayout::SetAlign(b, align);
    TQLayout::SetMargins(b, QMargins(0, 0, 5, 0));
    return b;
}

QComboBox* NewBarCombo(QWidget* bar, const QString& name, int width, TAlignLayout align)
{
    auto* c = new TElidedComboBox(bar);   // a long section, rank or group ends in "…"
    c->setObjectName(name);
    // Width is only a starting value: the realign hook in the constructor narrows the drop-downs
    // when the bar lacks room; the height stays 28.
    c->setFixedSize(width, 28);
    TQLayout::SetAlign(c, align);
    TQLayout::SetMargins(c, QMargins(0, 0, 5, 0));
    return c;
}

// An active, non-empty show status counts as "a show is loaded"; InitSeatMap, LoadSeatmap and
// DetermineVisibilitySeatLockButton all stop without one.
bool HasShowStatus()
{
    return dmMain && dmMain->RestShowStatus && dmMain->RestShowStatus->Active() && !dmMain->RestShowStatus->IsEmpty();
}

bool ShowHasRanks()
{
    return dmMain && HasRow(dmMain->TableRanks);
}

// Sections count only when the current row of dmMain's section table has a non-zero Id.
bool ShowHasSections()
{
    return dmMain && HasRow(dmMain->TableSections) && dmMain->TableSections->Current().AsInteger(QStringLiteral("Id")) != 0;
}

// Adds " / " only between parts: Join on empty text with "Vak: A" gives "Vak: A", and then with
// "Rij: 3" it gives "Vak: A / Rij: 3".
void Join(QString& text, const QString& part)
{
    if (!text.isEmpty())
        text += QStringLiteral(" / ");
    text += part;
}

// Edits the current settings record, posts it and saves at once. Without an active settings table
// the choice is not stored.
void StoreSetting(const char* field, const QVariant& value)
{
    if (!dmHelper || !dmHelper->TableSettings.Active())
        return;
    MemTable& s = dmHelper->TableSettings;
    s.Edit();
    s.FieldByName(QString::fromLatin1(field)).SetValue(value);
    s.Post();
    dmHelper->SaveSettings();
}

// Looks up the field indexes once, so loops over thousands of seat records read by index and not
// by name.
struct TSeatFields {
    int row, column, seatLabel, rowLabel, capacityGroupId, orderId, dateTimeLocked, rankId, basResult, status,
        organisation, lastName, sectionName, accountName, paymentIds, id;
    explicit TSeatFields(const MemTable& t)
        : row(t.FieldIndex("row")), column(t.FieldIndex("column")), seatLabel(t.FieldIndex("seatLabel")),
          rowLabel(t.FieldIndex("rowLabel")), capacityGroupId(t.FieldIndex("capacityGroupId")),
          orderId(t.FieldIndex("orderId")), dateTimeLocked(t.FieldIndex("dateTimeLocked")), rankId(t.FieldIndex("rankId")),
          basResult(t.FieldIndex("basResult")), status(t.FieldIndex("Status")), organisation(t.FieldIndex("organisation")),
          lastName(t.FieldIndex("lastName")), sectionName(t.FieldIndex("sectionName")),
          accountName(t.FieldIndex("accountName")), paymentIds(t.FieldIndex("paymentIds")), id(t.FieldIndex("Id"))
    {
    }
};

// A seat's status as one shared text for the statuses the map knows: thousands of seats then share
// a handful of texts instead of holding a copy each.
QString SharedStatus(const QString& status)
{
    static const QString known[] = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("i"),
                                    QStringLiteral("B"), QStringLiteral("L"), QStringLiteral("G")};
    // Text longer than one character, or any other letter, is returned as its own copy.
    if (status.size() == 1)
        switch (status.at(0).unicode()) {
        case u'0': return known[0];
        case u'1': return known[1];
        case u'i': return known[2];
        case u'B': return known[3];
        case u'L': return known[4];
        case u'G': return known[5];
        default: break;
        }
    return status;
}

} // namespace

// An invalid date-time, such as a seat never locked, gives empty text.
QString LockTimeText(const QDateTime& dt)
{
    // The short date and long time of the desk's Dutch settings.
    return dt.isValid() ? dt.toString(QStringLiteral("d-M-yyyy H:mm:ss")) : QString();
}

// Missing, null, non-finite or non-positive values read as 1.0. The result is clamped to 0.05–2.0,
// the slider's 5–200: a stored 3.5 becomes 2.0 and NaN becomes 1.0.
double StoredRoommapScaling()
{
    double v = 1.0;
    if (dmHelper && HasRow(&dmHelper->TableSettings) && !dmHelper->TableSettings.Current().IsNull(QStringLiteral("ScalingRoommap")))
        v = dmHelper->TableSettings.Current().AsFloat(QStringLiteral("ScalingRoommap"));
    // A damaged settings file must not make the map vanish or explode.
    if (!std::isfinite(v) || v <= 0)
        v = 1.0;
    return std::clamp(v, 0.05, 2.0);
}

// Only a stored 1 selects the payment view; any other value, or no settings row, gives 0, the
// status view.
int StoredRoommapTypeIndex()
{
    if (dmHelper && HasRow(&dmHelper->TableSettings))
        return dmHelper->TableSettings.Current().AsInteger(QStringLiteral("RoommapTypeIndexSelection")) == 1 ? 1 : 0;
    return 0;
}

// ---- TSeatsContainer

TSeatsContainer::TSeatsContainer(TFrameRoommap* frame, QWidget* parent) : QWidget(parent), fFrame(frame)
{
    setObjectName(QStringLiteral("SeatsContainer"));
    // Move events arrive with no button pressed as well, so hovering updates the info lines and
    // hover colours.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TSeatsContainer::SetScale(double scale)
{
    // Clamped to the same 0.05–2.0 range as the slider and the stored setting, and resized at once
    // so the scroll bars follow.
    fScale = std::clamp(scale, 0.05, 2.0);
    RecalcSize();
    update();
}

void TSeatsContainer::RecalcSize()
{
    // The extent in seat units is the union of all seats and labels; with no seats the first label
    // starts the union.
    QRectF r = fFrame->SeatMap()->SeatsRect();
    for (const TSeatLabel& l : fFrame->Labels())
        r = r.isNull() ? l.Rect : r.united(l.Rect);
    // Negative edges count as 0. The startX/startY margin is added, then the total is scaled and
    // rounded up, so (right + startX) × 0.5 at half scale never cuts off the last pixel.
    const double w = std::max(0.0, r.right()) + TFrameRoommap::startX;
    const double h = std::max(0.0, r.bottom()) + TFrameRoommap::startY;
    resize(int(std::ceil(w * fScale)), int(std::ceil(h * fScale)));
}

void TSeatsContainer::PaintSeats(QPainter& p, const QRectF& clip) const
{
    p.setRenderHint(QPainter::Antialiasing, false);
    // The squares by colour, one call per border and fill: the layout puts every square in a cell of
    // its own, so the order in which they are drawn does not change the picture.
    for (TSquareBatch& b : fBatches)
        b.Rects.clear();
    // The batch index carries over between seats, so a run of seats with the same colours needs no
    // search. A change searches from the start and appends a new pair when none matches.
    std::size_t batch = 0;
    for (const auto& s : fFrame->SeatMap()->Seats) {
        // A seat with both a transparent fill and a transparent border would draw nothing, so it
        // is skipped before the clip test.
        if (qAlpha(s->Fill) == 0 && qAlpha(s->BorderColor) == 0)
            continue;
        // Inset half a unit and one unit smaller, so the 1-unit pen stays inside the seat's cell.
        // The clip test is done in seat units.
        const QRectF r(s->X + 0.5, s->Y + 0.5, SEAT_WIDTH - 1, SEAT_HEIGHT - 1);
        if (!clip.intersects(r))
            continue;
        if (batch >= fBatches.size() || fBatches[batch].Border != s->BorderColor || fBatches[batch].Fill != s->Fill) {
            batch = 0;
            while (batch < fBatches.size() && (fBatches[batch].Border != s->BorderColor || fBatches[batch].Fill != s->Fill))
                ++batch;
            if (batch == fBatches.size())
                fBatches.push_back({s->BorderColor, s->Fill, {}});
        }
        fBatches[batch].Rects.push_back(r);
    }
    QPen pen;
    pen.setWidthF(1.0);
    for (const TSquareBatch& b : fBatches) {
        if (b.Rects.empty())
            continue;
        pen.setColor(QColor::fromRgba(b.Border));
        // A transparent border or fill gets no pen or no brush instead of an invisible stroke.
        p.setPen(qAlpha(b.Border) ? pen : QPen(Qt::NoPen));
        p.setBrush(qAlpha(b.Fill) ? QBrush(QColor::fromRgba(b.Fill)) : QBrush(Qt::NoBrush));
        p.drawRects(b.Rects.data(), int(b.Rects.size()));
    }
    // Pairs no square used this time go, so a long session does not collect every pair it met.
    fBatches.erase(std::remove_if(fBatches.begin(), fBatches.end(), [](const TSquareBatch& b) { return b.Rects.empty(); }),
                   fBatches.end());
    p.setPen(Qt::black);
    QFont f = p.font();
    f.setPointSizeF(7.5);
    p.setFont(f);
    for (const TSeatLabel& l : fFrame->Labels())
        if (clip.intersects(l.Rect))
            p.drawText(l.Rect, (l.RowLabel ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine, l.Text);
    // The drag rectangle is half-transparent red. Its white edge is 1/fScale wide, so after
    // scaling it stays one device pixel.
    if (fFrame->MouseDrawing()) {
        p.setBrush(QColor::fromRgbF(1, 0, 0, 0.5));
        p.setPen(QPen(QColor(0xFF, 0xFF, 0xFF), 1.0 / fScale));
        p.drawRect(fFrame->SelRect());
    }
}

void TSeatsContainer::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // The plan reads as on paper in every colour scheme: black labels on a light ground.
    p.fillRect(event->rect(), QColor(0xF4, 0xF4, 0xF4));
    p.scale(fScale, fScale);
    // The dirty rectangle grows 2 pixels each way and is then divided by the scale. At scale 0.5 a
    // repaint from device x=100 covers seats from x=(100−2)/0.5=196, so edge squares are drawn
    // again whole.
    const QRectF clip = QRectF(event->rect()).adjusted(-2, -2, 2, 2);
    PaintSeats(p, QRectF(clip.topLeft() / fScale, clip.size() / fScale));
}

void TSeatsContainer::mousePressEvent(QMouseEvent* event)
{
    // Only the left button starts or ends a drag. Moves go to the frame with any buttons, together
    // with the Ctrl state for adding to a selection.
    if (event->button() == Qt::LeftButton)
        fFrame->DoMouseDown(ToSeatCoordinates(event->position()));
}

void TSeatsContainer::mouseMoveEvent(QMouseEvent* event)
{
    fFrame->DoMouseMove(ToSeatCoordinates(event->position()), event->modifiers().testFlag(Qt::ControlModifier));
}

void TSeatsContainer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        fFrame->DoMouseUp(ToSeatCoordinates(event->position()));
}

void TSeatsContainer::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Leaving the map ends a drag and clears the order hover, so no half-drawn rectangle or stale
    // highlight remains.
    fFrame->DoMouseLeave();
}

// ---- TFrameRoommap

TFrameRoommap::TFrameRoommap(QObject* owner, QWidget* parent) : TframeBase(owner, parent)
{
    setObjectName(QStringLiteral("frameRoommap"));
    resize(800, 600);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);

    TQToolbar1 = new TTQToolbar(this);
    TQToolbar1->setObjectName(QStringLiteral("TQToolbar1"));
    // Both bars are fixed at 44 pixels and not elastic, so the map below keeps all remaining
    // height.
    TQToolbar1->SetIsElastic(false);
    TQToolbar1->setFixedHeight(44);
    btnSeatsLock = NewBarButton(TQToolbar1, QStringLiteral("btnSeatsLock"), QStringLiteral("Lock"), TAlignLayout::Left);
    btnSeatsUnlock = NewBarButton(TQToolbar1, QStringLiteral("btnSeatsUnlock"), QStringLiteral("Unlock"), TAlignLayout::Left);
    btnSeatsRemoveReservation = NewBarButton(TQToolbar1, QStringLiteral("btnSeatsRemoveReservation"),
                                             QStringLiteral("Vrijgeven"), TAlignLayout::Left);
    btnLegenda = NewBarButton(TQToolbar1, QStringLiteral("btnLegenda"), QStringLiteral("Legenda"), TAlignLayout::Left);
    // Refresh is a small key at the far right, with its meaning in the tooltip.
    btnRefresh = NewBarButton(TQToolbar1, QStringLiteral("btnRefresh"), QStringLiteral("⟳"), TAlignLayout::MostRight);
    btnRefresh->SetTQButtonType(TTQButtonType::btToolButtonSmall);
    btnRefresh->setToolTip(QStringLiteral("Vernieuwen"));
    // "Lock" shows only for tickets of this show without a seat (DetermineVisibilitySeatLockButton).
    btnSeatsLock->hide();
    column->addWidget(TQToolbar1);

    TQToolbar2 = new TTQToolbar(this);
    TQToolbar2->setObjectName(QStringLiteral("TQToolbar2"));
    TQToolbar2->SetIsElastic(false);
    TQToolbar2->setFixedHeight(44);
    cmbSelectSection = NewBarCombo(TQToolbar2, QStringLiteral("cmbSelectSection"), 150, TAlignLayout::Left);
    cmbRanks = NewBarCombo(TQToolbar2, QStringLiteral("cmbRanks"), 150, TAlignLayout::Left);
    cmbSelectSeatView = NewBarCombo(TQToolbar2, QStringLiteral("cmbSelectSeatView"), 130, TAlignLayout::Left);
    // Item 0 is the status view and item 1 the payment view; SetSeatView and
    // StoredRoommapTypeIndex use these same indexes.
    cmbSelectSeatView->addItems({QStringLiteral("Bezetting"), QStringLiteral("Betaalwijze")});
    btnDoChangeCapacityGroupForSelectedSeats = NewBarButton(
        TQToolbar2, QStringLiteral("btnDoChangeCapacityGroupForSelectedSeats"), QStringLiteral("(De)blokkeer"), TAlignLayout::Right);
    cmbTargetCapacityGroup = NewBarCombo(TQToolbar2, QStringLiteral("cmbTargetCapacityGroup"), 150, TAlignLayout::Right);
    // Hidden until LoadCapacities finds that the account may edit capacities.
    btnDoChangeCapacityGroupForSelectedSeats->hide();
    cmbTargetCapacityGroup->hide();
    column->addWidget(TQToolbar2);
    // The drop-downs share the bar beside its key, so none lies over another where the bar is narrow
    // (their texts end in "…").
    new TRealignHook(TQToolbar2, [this] {
        const QList<QComboBox*> boxes{cmbSelectSection, cmbRanks, cmbSelectSeatView, cmbTargetCapacityGroup};
        const QList<int> wanted{150, 150, 130, 150};
        QList<QComboBox*> shown;
        QList<int> want, least;
        // The room is the bar's width minus the margins of the shown drop-downs and, when shown,
        // the block key plus 5. A hidden drop-down takes no room and keeps its width.
        int room = TQToolbar2->contentsRect().width();
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            if (boxes[i]->isHidden())
                continue;
            shown << boxes[i], want << wanted[i], least << 60;
            room -= TQLayout::Margins(boxes[i]).left() + TQLayout::Margins(boxes[i]).right();
        }
        if (!btnDoChangeCapacityGroupForSelectedSeats->isHidden())
            room -= btnDoChangeCapacityGroupForSelectedSeats->width() + 5;
        // Each shown drop-down wants 150 (130 for the view) and needs at least 60; SharedWidths
        // divides the room between them in bar order.
        const QList<int> widths = TQLayout::SharedWidths(want, least, room);
        bool changed = false;
        for (qsizetype i = 0; i < shown.size(); ++i)
            if (shown[i]->width() != widths[i]) {
                shown[i]->setFixedWidth(widths[i]);
                changed = true;
            }
        // The bar is laid out again only when a width really changed, so the hook does no work
        // when nothing moved.
        if (changed)
            TQLayout::ArrangeChildren(TQToolbar2);
    });

    auto* layout3 = new QWidget(this);
    layout3->setObjectName(QStringLiteral("Layout3"));
    auto* l3 = new QHBoxLayout(layout3);
    l3->setContentsMargins(6, 0, 6, 0);
    // The hovered seat's order and seat lines: whole where the row has room, else ending in "…".
    lblOrderInfo = new TElidedLabel(layout3);
    lblOrderInfo->setObjectName(QStringLiteral("lblOrderInfo"));
    l3->addWidget(lblOrderInfo, 1);
    column->addWidget(layout3);

    auto* layout2 = new QWidget(this);
    layout2->setObjectName(QStringLiteral("Layout2"));
    auto* l2 = new QHBoxLayout(layout2);
    l2->setContentsMargins(6, 0, 6, 0);
    lblSeat = new TElidedLabel(layout2);
    lblSeat->setObjectName(QStringLiteral("lblSeat"));
    lblTotal = new QLabel(layout2);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    lblTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l2->addWidget(lblSeat, 1);
    l2->addWidget(lblTotal);
    column->addWidget(layout2);

    auto* body = new QHBoxLayout();
    body->setSpacing(2);
    TrackBarScaling = new QSlider(Qt::Vertical, this);
    TrackBarScaling->setObjectName(QStringLiteral("TrackBarScaling"));
    // Slider values are the scale in percent: 5–200 matches the 0.05–2.0 clamp used by SetScale
    // and SetZoom.
    TrackBarScaling->setRange(5, 200);
    TrackBarScaling->setValue(100);
    TrackBarScaling->setInvertedAppearance(false);
    body->addWidget(TrackBarScaling);

    auto* mapColumn = new QVBoxLayout();
    lblLocation = new TElidedLabel(this);   // the hall as the venue names it
    lblLocation->setObjectName(QStringLiteral("lblLocation"));
    TStyles::SetStyleLookup(lblLocation, QStringLiteral("listboxheaderlabel"));   // the style book's title: readable in both
    mapColumn->addWidget(lblLocation);
    pnlRoommap = new QScrollArea(this);
    pnlRoommap->setObjectName(QStringLiteral("pnlRoommap"));
    pnlRoommap->setFrameShape(QFrame::StyledPanel);
    // Not resizable: the container's own size, set by RecalcSize from the zoom, drives the scroll
    // bars.
    pnlRoommap->setWidgetResizable(false);
    pnlRoommap->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pnlRoommap->viewport()->setStyleSheet(QStringLiteral("background-color: #F4F4F4;"));
    SeatsContainer = new TSeatsContainer(this);
    pnlRoommap->setWidget(SeatsContainer);
    // A child of the viewport and not of the container, so it stays in view however the map
    // scrolls. Being outside any layout, it is sized to the viewport by hand wherever it is shown.
    tbNoRoommapFound = new QLabel(QStringLiteral("Geen plattegrond gevonden."), pnlRoommap->viewport());
    tbNoRoommapFound->setObjectName(QStringLiteral("tbNoRoommapFound"));
    tbNoRoommapFound->setAlignment(Qt::AlignCenter);
    // It sits on the map's own light background, whatever the style book.
    tbNoRoommapFound->setStyleSheet(QStringLiteral("color: #333333;"));
    tbNoRoommapFound->hide();
    mapColumn->addWidget(pnlRoommap, 1);
    body->addLayout(mapColumn, 1);
    column->addLayout(body, 1);

    // Without dmMain the seat requests get no client and no order lines table.
    dmSeating = new TdmSeating(dmMain ? dmMain->RESTClientMain : nullptr, dmMain ? dmMain->TableOrderDetails : nullptr,
                               this);
    // Aliases into dmSeating, which this frame owns through the QObject parent.
    TableSeats = dmSeating->TableSeats;
    TableLockSeats = dmSeating->TableLockSeats;
    TableUnlockSeats = dmSeating->TableUnlockSeats;
    TableUnreserveSeats = dmSeating->TableUnreserveSeats;
    TableBlockSeats = dmSeating->TableBlockSeats;

    using K = TFieldKind;
    // A local copy, so the "Alle rangen" row can be added without touching dmMain's ranks. Sorting
    // on SortOrder puts that row, at -99, first.
    TableRanksLocal = new MemTable(this);
    TableRanksLocal->setObjectName(QStringLiteral("TableRanksLocal"));
    TableRanksLocal->AddField(QStringLiteral("Id"), K::Integer);
    TableRanksLocal->AddField(QStringLiteral("Name"), K::String, 250);
    TableRanksLocal->AddField(QStringLiteral("SortOrder"), K::Integer);
    TableRanksLocal->SetIndexFieldNames(QStringLiteral("SortOrder"));
    TableRanksLocal->Open();
    // Sections work the same way: a local copy sorted on SortOrder, with "Alle vakken" at -99
    // first.
    TableSections = new MemTable(this);
    TableSections->setObjectName(QStringLiteral("TableSections"));
    TableSections->AddField(QStringLiteral("Id"), K::Integer);
    TableSections->AddField(QStringLiteral("Name"), K::String, 250);
    TableSections->AddField(QStringLiteral("SortOrder"), K::Integer);
    TableSections->SetIndexFieldNames(QStringLiteral("SortOrder"));
    TableSections->Open();

    // Rows go in the same order as the target drop-down's items, so an item's index is its record
    // number.
    TableCapacityGroups = new MemTable(this);
    TableCapacityGroups->setObjectName(QStringLiteral("TableCapacityGroups"));
    TableCapacityGroups->AddField(QStringLiteral("id"), K::Integer);
    TableCapacityGroups->AddField(QStringLiteral("Name"), K::String, 100);
    TableCapacityGroups->Open();

    lblOrderInfo->clear();
    lblSeat->clear();
    lblLocation->clear();
    btnSeatsRemoveReservation->setEnabled(false);

    fSeatMap = std::make_unique<TSeatmap>(TSeatColorType::Status);
    fSeatMap->OnClickSeat = [this](TSeat* seat) { DoOnClickSeat(seat); };
    fSeatMap->OnHoverSeat = [this](TSeat* seat) { DoOnHoverSeat(seat); };
    fSeatMap->SelectedSeatCountChanged = [this](int n) { DoSelectedCountSelected(n); };

    connect(btnSeatsLock, &QToolButton::clicked, this, [this] { btnSeatsLockClick(); });
    connect(btnSeatsUnlock, &QToolButton::clicked, this, [this] { btnSeatsUnlockClick(); });
    connect(btnSeatsRemoveReservation, &QToolButton::clicked, this, [this] { btnSeatsRemoveReservationClick(); });
    connect(btnDoChangeCapacityGroupForSelectedSeats, &QToolButton::clicked, this,
            [this] { btnDoChangeCapacityGroupForSelectedSeatsClick(); });
    // The drop-down moves the table's current record; the block action reads the group id from
    // that record.
    connect(cmbTargetCapacityGroup, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < TableCapacityGroups->RecordCount())
            TableCapacityGroups->SetRecNo(index);
    });
    connect(btnRefresh, &QToolButton::clicked, this, [this] { btnRefreshClick(); });
    connect(btnLegenda, &QToolButton::clicked, this, [this] { btnLegendaClick(); });
    // fIsLoadingRanks is set while FillRanks refills: the first addItem into the empty drop-down
    // makes index 0 current and emits this signal, which must not load. The later
    // setCurrentIndex(0) changes nothing and emits nothing.
    connect(cmbRanks, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!fIsLoadingRanks)
            LoadSeatmap();
    });
    connect(cmbSelectSection, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Only follows the choice; the refresh button loads.
        if (index >= 0 && index < TableSections->RecordCount())
            TableSections->SetRecNo(index);
    });
    connect(cmbSelectSeatView, &QComboBox::activated, this, [this](int index) { SetSeatView(index); });
    // Dragging zooms as it goes and stores on release; a wheel or key step stores at once.
    connect(TrackBarScaling, &QSlider::valueChanged, this, [this](int v) {
        // While the handle is held the map only rescales; SetZoom would also write the settings on
        // every step.
        if (TrackBarScaling->isSliderDown())
            SeatsContainer->SetScale(v / 100.0);
        else
            SetZoom(v / 100.0);
    });
    // Release stores the final value through SetZoom, which blocks the slider's signals while it
    // sets the value.
    connect(TrackBarScaling, &QSlider::sliderReleased, this, [this] { SetZoom(TrackBarScaling->value() / 100.0); });
}

TFrameRoommap::~TFrameRoommap()
{
    // The seats go before the labels and the container that paints them.
    fSeatMap.reset();
}

// HideControls keeps the map area; ShowControls brings the bars back and clears the texts of an
// earlier map.
void TFrameRoommap::HideControls()
{
    TQToolbar1->hide();
    TQToolbar2->hide();
    lblTotal->hide();
}

void TFrameRoommap::ShowControls()
{
    lblLocation->clear();
    lblOrderInfo->clear();
    lblSeat->clear();
    TQToolbar1->show();
    TQToolbar2->show();
    lblTotal->show();
    lblTotal->clear();
}

void TFrameRoommap::InitSeatMap()
{
    // The view is restored from the settings before anything is drawn; the seats' colour type
    // follows SeatmapColorType.
    const int view = StoredRoommapTypeIndex();
    cmbSelectSeatView->setCurrentIndex(view);
    SeatmapColorType = view == 1 ? TSeatColorType::PaymentType : TSeatColorType::Status;
    ClearSeatMap();
    if (!HasShowStatus()) {
        // No show: the empty map says so, and no hall of an earlier show heads it.
        HideControls();
        lblLocation->clear();
        lblLocation->hide();
        // The label is outside any layout, so it is sized to the viewport here to centre its text.
        tbNoRoommapFound->resize(pnlRoommap->viewport()->size());
        tbNoRoommapFound->show();
        return;
    }
    // No seats are loaded here: the lock key, ranks, sections and capacity groups are prepared for
    // the next LoadSeatmap.
    DetermineVisibilitySeatLockButton();
    FillRanks();
    FillSections();
    LoadCapacities();
}

void TFrameRoommap::FillRanks()
{
    if (!MemberFlag(QStringLiteral("HasRanks")) || !ShowHasRanks()) {
        // Without ranks no earlier show's rank may still be sent.
        const QSignalBlocker block(cmbRanks);
        cmbRanks->clear();
        cmbRanks->hide();
        return;
    }
    // With ranks but an inactive rank table, the drop-down keeps its items.
    if (!dmMain->TableRanks->Active())
        return;
    fIsLoadingRanks = true;
    cmbRanks->show();
    TableRanksLocal->EmptyDataSet();
    TableRanksLocal->CopyDataSet(*dmMain->TableRanks);
    // "Alle rangen" carries Id -1, which GetRankId passes on and the seat request reads as every
    // rank.
    TableRanksLocal->AppendRecord({{"Id", -1}, {"Name", QStringLiteral("Alle rangen")}, {"SortOrder", -99}});
    cmbRanks->clear();
    for (int i = 0; i < TableRanksLocal->RecordCount(); ++i) {
        const TRecordView r = TableRanksLocal->Record(i);
        cmbRanks->addItem(r.AsString(QStringLiteral("Name")), r.AsInteger(QStringLiteral("Id")));
    }
    fIsLoadingRanks = false;
    // Refilling selects "Alle rangen" without loading: the main window loads next.
    cmbRanks->setCurrentIndex(0);
}

void TFrameRoommap::FillSections()
{
    // Shown only when the show has sections, but filled in any case, so GetSectionId can still
    // read the local table.
    cmbSelectSection->setVisible(ShowHasSections());
    if (!dmMain || !dmMain->TableSections->Active())
        return;
    // The section handler moves the table, so signals are blocked while filling; First() then
    // leaves the table on "Alle vakken", which matches index 0.
    const QSignalBlocker block(cmbSelectSection);
    TableSections->EmptyDataSet();
    TableSections->CopyDataSet(*dmMain->TableSections);
    TableSections->AppendRecord({{"Id", -1}, {"Name", QStringLiteral("Alle vakken")}, {"SortOrder", -99}});
    cmbSelectSection->clear();
    for (int i = 0; i < TableSections->RecordCount(); ++i)
        cmbSelectSection->addItem(TableSections->Record(i).AsString(QStringLiteral("Name")));
    cmbSelectSection->setCurrentIndex(0);
    TableSections->First();
}

int TFrameRoommap::GetRankId() const
{
    // -1 (all ranks) without a show or without the HasRanks flag.
    if (uCommon::CurrentShowId == 0 || !MemberFlag(QStringLiteral("HasRanks")))
        return -1;
    bool ok = false;
    const int id = cmbRanks->currentData().toInt(&ok);
    // An empty or cleared drop-down has no valid data, so ok stays false and the result is -1.
    return ok && cmbRanks->currentIndex() >= 0 ? id : -1;
}

int TFrameRoommap::GetSectionId() const
{
    // -1 (all sections) without sections; otherwise the Id of the section chosen, -1 for "Alle
    // vakken".
    if (!ShowHasSections() || !HasRow(TableSections))
        return -1;
    return TableSections->Current().AsInteger(QStringLiteral("Id"));
}

void TFrameRoommap::LoadSeatmap(std::function<void(bool)> Finished)
{
    // A call while a load runs is answered false at once and is not queued.
    if (!HasShowStatus() || fBusy) {
        if (Finished)
            Finished(false);
        return;
    }
    fBusy = true;
    ShowControls();
    const int showId = uCommon::CurrentShowId;
    const int rankId = GetRankId();
    const int sectionId = GetSectionId();
    // Painting stays off until AfterGetSeats has rebuilt the map, on success or after an
    // exception.
    SeatsContainer->setUpdatesEnabled(false);
    tbNoRoommapFound->hide();
    ShowBusyMask(false, QString());
    // The callback checks the pointer, so an answer that arrives after the frame is gone does
    // nothing.
    QPointer<TFrameRoommap> self(this);
    dmSeating->LoadSeats(
        showId, rankId, sectionId, [self, Finished, showId, rankId, sectionId](const TServerResult& result) {
            if (!self)
                return;
            // Good means a 2xx status and no error.
            const bool good = result.StatusCode >= 200 && result.StatusCode < 300 && !result.HasError();
            if (good) {
                self->fLoadedShowId = showId;
                self->fLoadedRankId = rankId;
                self->fLoadedSectionId = sectionId;
                // Records what the table now holds, for judging a later failed load.
                self->fHasLoaded = true;
            } else if (!self->fHasLoaded || self->fLoadedShowId != showId || self->fLoadedRankId != rankId
                       || self->fLoadedSectionId != sectionId) {
                // The table still holds another show's or rank's seats: show none rather than those.
                self->TableSeats->EmptyDataSet();
                self->fHasLoaded = false;
            }
            // Runs on failure too, so the busy mask goes and fBusy is reset either way.
            self->AfterGetSeats(result, Finished);
        });
}

void TFrameRoommap::AfterGetSeats(const TServerResult&, std::function<void(bool)> Finished)
{
    HideBusyMask();
    try {
        // An answer made of one record with Id 0 counts as no seats, and the "no plan" text shows.
        if (TableSeats->RecordCount() == 1 && TableSeats->Current().AsLargeInt(QStringLiteral("Id")) == 0)
            TableSeats->EmptyDataSet();
        const bool none = TableSeats->IsEmpty();
        tbNoRoommapFound->setVisible(none);
        lblLocation->setVisible(!none);
        ClearSeatMap();
        LoadSeatsInMemory();
        SeatsContainer->setUpdatesEnabled(true);
        // Each load goes back to the stored zoom.
        ApplyStoredZoom();
        lblLocation->setText(uCommon::CurrentShowLocation);
        tbNoRoommapFound->resize(pnlRoommap->viewport()->size());
    } catch (const std::exception& e) {
        SeatsContainer->setUpdatesEnabled(true);
        WriteToLog().Error(QStringLiteral("Zaalplattegrond: ") + QString::fromUtf8(e.what()));
    }
    fBusy = false;
    if (Finished)
        Finished(true);
}

void TFrameRoommap::ApplyStoredZoom()
{
    const double scale = StoredRoommapScaling();
    // Signals are blocked, so setting the slider does not call SetZoom and store the value again.
    const QSignalBlocker block(TrackBarScaling);
    TrackBarScaling->setValue(int(std::lround(scale * 100)));
    SeatsContainer->SetScale(scale);
}

void TFrameRoommap::ClearSeatMap()
{
    // The hover line told of a seat of the map that goes now.
    lblOrderInfo->clear();
    lblSeat->clear();
    fLabelCollection.clear();
    fSeatMap->ClearSeatmap();
    SeatsContainer->RecalcSize();
    SeatsContainer->update();
}

QString TFrameRoommap::GetHotSeatIdsCsv() const
{
    return fSeatMap->GetHotSeatIdsCsv();
}

void TFrameRoommap::DetermineVisibilitySeatLockButton()
{
    if (!HasShowStatus())
        return;
    // Hidden first; it shows only when a line of the current show has an empty RoommapRow, that is
    // a ticket without a seat.
    btnSeatsLock->hide();
    if (!HasRow(dmMain->TableOrder) || !HasRow(dmMain->TableOrderDetails))
        return;
    // Reads the lines by record, so the current line and the bound controls stay where they are.
    MemTable& details = *dmMain->TableOrderDetails;
    const int showField = details.FieldIndex(QStringLiteral("ShowId"));
    const int rowField = details.FieldIndex(QStringLiteral("RoommapRow"));
    // Without the ShowId or RoommapRow field the key stays hidden.
    if (showField < 0 || rowField < 0)
        return;
    for (int i = 0; i < details.RecordCount(); ++i) {
        const TRecordView r = details.Record(i);
        if (r.Value(showField).toInt() == uCommon::CurrentShowId && r.Value(rowField).toString().isEmpty()) {
            btnSeatsLock->show();
            return;
        }
    }
}

void TFrameRoommap::LoadCapacities()
{
    btnDoChangeCapacityGroupForSelectedSeats->hide();
    cmbTargetCapacityGroup->hide();
    // Without the right to edit capacities both controls stay hidden and the group table keeps its
    // old rows.
    if (!dmMain || !dmMain->AccountCanEditCapacities())
        return;
    btnDoChangeCapacityGroupForSelectedSeats->show();
    TableCapacityGroups->EmptyDataSet();
    dmMain->GetCurrentCapacityGroupNames();
    const QSignalBlocker block(cmbTargetCapacityGroup);
    cmbTargetCapacityGroup->clear();
    // The names come from QryCapgroupNamesInLoadedShow after GetCurrentCapacityGroupNames has run;
    // an inactive query leaves the list empty.
    MemTable* names = dmMain->QryCapgroupNamesInLoadedShow;
    if (names && names->Active())
        for (int i = 0; i < names->RecordCount(); ++i) {
            const TRecordView r = names->Record(i);
            TableCapacityGroups->AppendRecord(
                {{"id", r.AsInteger(QStringLiteral("Id"))}, {"Name", r.AsString(QStringLiteral("Name"))}});
            cmbTargetCapacityGroup->addItem(r.AsString(QStringLiteral("Name")));
        }
    TableCapacityGroups->First();
    // -1 when there are no groups; BlockRefusal then refuses before any request is made.
    cmbTargetCapacityGroup->setCurrentIndex(TableCapacityGroups->IsEmpty() ? -1 : 0);
    cmbTargetCapacityGroup->show();
}

namespace {
// The current order's Id as text, or "0" when no order is open.
QString CurrentOrderIdText()
{
    return dmMain && HasRow(dmMain->TableOrder) ? QString::number(dmMain->TableOrder->Current().AsInteger(QStringLiteral("Id")))
                                                : QStringLiteral("0");
}
} // namespace

void TFrameRoommap::AfterSeatAnswer()
{
    // Turns the order lines' controls back on; each seat action turned them off before its
    // request.
    if (dmMain)
        dmMain->TableOrderDetails->EnableControls();
    // The rebuilt map has no selection, so the count and keys are reset first.
    DoSelectedCountSelected(0);
    SeatsContainer->setUpdatesEnabled(false);
    ClearSeatMap();
    LoadSeatsInMemory();
    SeatsContainer->setUpdatesEnabled(true);
}

void TFrameRoommap::SeatActionAnswered(TZKRestFDMemTable* Request, const QString& What,
                                       const std::function<void()>& Then)
{
    AfterSeatAnswer();
    // Confirmed and refused answers both go straight on to Then; only an unclear answer takes the
    // longer path below.
    if (Request->ExchangeOutcome() != TExchangeOutcome::Unknown) {
        if (Then)
            Then();
        return;
    }
    // The back end may have done it: the map and the order are fetched again, so they show what the
    // back end holds, and the cashier hears why.
    const int orderId = CurrentOrderIdText().toInt();
    QPointer<TFrameRoommap> self(this);
    const auto told = [self, What, Then] {
        if (!self)
            return;
        Helpers::PushStandardNotification(
            QStringLiteral("Het is niet bekend of %1: de server gaf geen duidelijk antwoord. De zaal en de bestelling "
                           "zijn opnieuw opgehaald; kijk of ze kloppen.")
                .arg(What),
            TNotificationType::Warning);
        if (Then)
            Then();
    };
    // The map is reloaded first and then the order; the warning and Then come only after both,
    // whether or not they succeeded.
    LoadSeatmap([self, orderId, told](bool) {
        if (!self)
            return;
        // Without an open order only the map is fetched, and the warning follows at once.
        if (orderId > 0 && dmMain)
            dmMain->OrderLoad(orderId, [told](const TServerResult&) { told(); });
        else
            told();
    });
}

void TFrameRoommap::btnSeatsLockClick()
{
    // The hot seat ids are read before anything changes the map.
    const QString seatIds = GetHotSeatIdsCsv();
    if (dmMain)
        dmMain->TableOrderDetails->DisableControls();
    ShowBusyMask(false, QString());
    QPointer<TFrameRoommap> self(this);
    dmSeating->LockSeats(
        uCommon::CurrentShowId, GetRankId(), CurrentOrderIdText(), seatIds, [self](const TServerResult&) {
            if (!self)
                return;
            self->HideBusyMask();
            self->SeatActionAnswered(self->TableLockSeats, QStringLiteral("de stoelen zijn vastgezet"), [self] {
                if (self && self->AfterLockSeats)
                    self->AfterLockSeats();
            });
        });
}

void TFrameRoommap::btnSeatsUnlockClick()
{
    if (dmMain)
        dmMain->TableOrderDetails->DisableControls();
    ShowBusyMask(false, QString());
    QPointer<TFrameRoommap> self(this);
    dmSeating->UnlockSeats(
        uCommon::CurrentShowId, GetRankId(), CurrentOrderIdText(), [self](const TServerResult&) {
            if (!self)
                return;
            self->HideBusyMask();
            self->SeatActionAnswered(self->TableUnlockSeats, QStringLiteral("de stoelen zijn losgemaakt"), [self] {
                if (self && self->AfterUnlockSeats)
                    self->AfterUnlockSeats();
            });
        });
}

void TFrameRoommap::btnSeatsRemoveReservationClick()
{
    if (dmMain)
        dmMain->TableOrderDetails->DisableControls();
    QPointer<TFrameRoommap> self(this);
    dmSeating->UnreserveSeats(
        uCommon::CurrentShowId, CurrentOrderIdText(), [self](const TServerResult&) {
            if (!self)
                return;
            // The outcome is taken as the answer arrives and carried into Then, which picks the
            // callback from it.
            const TExchangeOutcome outcome = self->TableUnreserveSeats->ExchangeOutcome();
            self->SeatActionAnswered(self->TableUnreserveSeats, QStringLiteral("de stoelen zijn vrijgegeven"),
                                     [self, outcome] {
                                         if (!self)
                                             return;
                                         // "Stoelen vrijgegeven." only when the back end said so; lines
                                         // fetched again after an unclear answer show as after an unlock.
                                         if (outcome == TExchangeOutcome::Confirmed && self->FreeReservedSeatsInOrderInShow)
                                             self->FreeReservedSeatsInOrderInShow();
                                         else if (outcome == TExchangeOutcome::Unknown && self->AfterUnlockSeats)
                                             self->AfterUnlockSeats();
                                     });
        });
}

QString TFrameRoommap::BlockRefusal() const
{
    // The checks run in order and the first one that fails gives the message; an empty result
    // means the action may go ahead.
    if (cmbTargetCapacityGroup->currentIndex() < 0)
        return QStringLiteral("U dient een geldige capaciteitsgroep te kiezen.");
    int count = 0, ranks = 0, blocked = 0, free = 0, rank = 0;
    for (const auto& s : fSeatMap->Seats) {
        if (!s->HotStatus())
            continue;
        // A rank is counted each time it differs from the seat before: hot seats of ranks 1, 1, 2
        // give 2 and are refused.
        if (count == 0 || s->RankId != rank) {
            rank = s->RankId;
            ++ranks;
        }
        ++count;
        // Seats with any other status, such as sold, count as neither blocked nor free.
        if (s->Status == QLatin1String("B"))
            ++blocked;
        else if (s->Status == QLatin1String("0"))
            ++free;
    }
    if (count == 0)
        return QStringLiteral("U dient plaatsen in de zaalplattegrond te selecteren.");
    if (ranks > 1)
        return QStringLiteral("U kunt maximaal 1 rang per keer (de)blokkeren.");
    if (blocked > 0 && free > 0)
        return QStringLiteral("Selecteer alleen vrije stoelen of alleen geblokkeerde stoelen.");
    return {};
}

void TFrameRoommap::btnDoChangeCapacityGroupForSelectedSeatsClick()
{
    const QString refusal = BlockRefusal();
    if (!refusal.isEmpty()) {
        if (TFormBase* owner = GetOwnerForm())
            owner->ShowTextMessage(refusal, TLangHelper::DoGetText(TLangRes::Information), true, false, true, nullptr,
                                   nullptr, QString());
        return;
    }
    // The rank of the first hot seat is sent. Any blocked seat makes it an unblock; BlockRefusal
    // has already ruled out a mix of blocked and free seats.
    int rank = 0;
    bool anyBlocked = false;
    QStringList ids;
    for (const auto& s : fSeatMap->Seats)
        if (s->HotStatus()) {
            if (ids.isEmpty())
                rank = s->RankId;
            anyBlocked = anyBlocked || s->Status == QLatin1String("B");
            ids << QString::number(s->id);
        }
    // The group comes from the table's current record, which the target drop-down keeps in step.
    const int capacityGroupId =
        HasRow(TableCapacityGroups) ? TableCapacityGroups->Current().AsInteger(QStringLiteral("id")) : 0;
    QPointer<TFrameRoommap> self(this);
    dmSeating->BlockSeats(
        uCommon::CurrentShowId, rank, capacityGroupId, anyBlocked, ids.join(u','), [self](const TServerResult&) {
            if (!self)
                return;
            // The main window hears of the change only when the reload ran.
            self->LoadSeatmap([self](bool loaded) {
                if (self && loaded && self->CapacitiesAreUpdated)
                    self->CapacitiesAreUpdated();
            });
        });
}

void TFrameRoommap::LoadSeatsInMemory()
{
    // Release stays disabled unless the loop below finds a seat of a reserved order.
    btnSeatsRemoveReservation->setEnabled(false);
    DoSelectedCountSelected(0);
    if (!TableSeats->Active() || TableSeats->IsEmpty())
        return;
    // -1 when no order is open.
    CurrentSeatmapOrderId = -1;
    if (dmMain && HasRow(dmMain->TableOrder))
        CurrentSeatmapOrderId = dmMain->TableOrder->Current().AsInteger(QStringLiteral("Id"));

    const TSeatFields f(*TableSeats);
    const int count = TableSeats->RecordCount();
    fSeatMap->Seats.reserve(std::size_t(count));
    // Positions follow record order, not column numbers: a higher column steps one SeatPitch
    // right, and any other column starts a new line one SeatPitch down at startX. Columns 1, 2, 3,
    // 1, 2 give three seats on the first line and two on the next; columns 1 and 5 still stand
    // side by side.
    int x = startX, y = startY, lastColumn = -1;
    TSeatLabel* rowLabel = nullptr;
    bool rowLabelSet = false;
    for (int i = 0; i < count; ++i) {
        const TRecordView r = TableSeats->Record(i);
        auto seat = std::make_unique<TSeat>();
        const int column = r.Value(f.column).toInt();
        bool newLine = false;
        if (column > lastColumn) {
            if (i > 0)
                x += SeatPitch;
            lastColumn = column;
            newLine = i == 0;
        } else {
            x = startX;
            y += SeatPitch;
            // Reset to 0, so the next seat of the new line always steps right.
            lastColumn = 0;
            newLine = true;
        }
        seat->id = r.Value(f.id).toUInt();
        seat->OrderId = r.Value(f.orderId).toInt();
        seat->Status = SharedStatus(r.Value(f.status).toString());
        seat->RankId = r.Value(f.rankId).toInt();
        // Payment ids are kept only for statuses "1" and "i".
        if (seat->Status == QLatin1String("1") || seat->Status == QLatin1String("i"))
            seat->PaymentIds = r.Value(f.paymentIds).toString();
        seat->SetColor();
        seat->X = x;
        seat->Y = y;
        seat->RecordIndex = i;   // labels, names, lock time and result: EnsureDetails
        if (newLine) {
            // Each line gets a right-aligned label 40 units left of startX; its text comes from
            // the first seat of the line whose status is not "G". A line made only of such seats
            // keeps an empty label.
            fLabelCollection.push_back({QString(), QRectF(startX - 40, y - 2, 36, SEAT_HEIGHT), true});
            rowLabelSet = false;
            rowLabel = &fLabelCollection.back();
        }
        if (!rowLabelSet && seat->Status != QLatin1String("G")) {
            rowLabel->Text = r.Value(f.rowLabel).toString();
            rowLabelSet = true;
        }
        fSeatMap->AddSeat(std::move(seat));
    }
    AddColumnLabels(f.seatLabel);
    // Release is enabled when the open order has status 2 and at least one seat of the map belongs
    // to it.
    if (dmMain && HasRow(dmMain->TableOrder) && dmMain->TableOrder->Current().AsInteger(QStringLiteral("Status")) == 2) {
        const int orderId = dmMain->TableOrder->Current().AsInteger(QStringLiteral("Id"));
        for (const auto& s : fSeatMap->Seats)
            if (s->OrderId == orderId) {
                btnSeatsRemoveReservation->setEnabled(true);
                break;
            }
    }
    SeatsContainer->RecalcSize();
    SeatsContainer->update();
}

void TFrameRoommap::AddColumnLabels(int seatLabelField)
{
    const auto& seats = fSeatMap->Seats;
    if (seats.empty())
        return;
    const std::size_t last = seats.size() - 1;   // the very last seat of the list gets no label
    const int firstY = seats.front()->Y;
    const QFontMetrics fm(font());
    // Only the first line gets column labels: one for each seat with the first seat's Y.
    for (std::size_t i = 0; i < last && seats[i]->Y == firstY; ++i) {
        QString text;
        // The label text comes from the first seat further down in the same X whose status is not
        // "G", so an empty place in the first line still gets the label of its column.
        for (std::size_t j = i; j < last; ++j)
            if (seats[j]->X == seats[i]->X && seats[j]->Status != QLatin1String("G")) {
                // Only the label: the seat reads its other texts when the pointer first comes over it.
                text = TableSeats->Record(seats[j]->RecordIndex).Value(seatLabelField).toString();
                break;
            }
        fLabelCollection.push_back(
            {text, QRectF(seats[i]->X, startY - 25, std::max(SEAT_WIDTH, fm.horizontalAdvance(text) + 2), SEAT_HEIGHT), false});
    }
}

void TFrameRoommap::btnRefreshClick()
{
    LoadSeatmap();
}

void TFrameRoommap::SetSeatView(int index)
{
    SeatmapColorType = index == 1 ? TSeatColorType::PaymentType : TSeatColorType::Status;
    // The combo is wired to activated, which user choices emit and setCurrentIndex does not, so
    // this does not call SetSeatView again.
    if (cmbSelectSeatView->currentIndex() != index)
        cmbSelectSeatView->setCurrentIndex(index);
    SeatsContainer->setUpdatesEnabled(false);
    ClearSeatMap();
    LoadSeatsInMemory();
    SeatsContainer->setUpdatesEnabled(true);
    // The map is rebuilt from the loaded table with no new request; the choice is stored as 0 or
    // 1.
    StoreSetting("RoommapTypeIndexSelection", index == 1 ? 1 : 0);
}

void TFrameRoommap::SetZoom(double scale)
{
    // Clamped like the slider; its signals are blocked only while it is set, so the change is
    // stored once, below.
    scale = std::clamp(scale, 0.05, 2.0);
    {
        const QSignalBlocker block(TrackBarScaling);
        TrackBarScaling->setValue(int(std::lround(scale * 100)));
    }
    SeatsContainer->SetScale(scale);
    StoreSetting("ScalingRoommap", scale);
}

TfrmLegend* TFrameRoommap::btnLegendaClick()
{
    // The legend is a child form of the owner form.
    TfrmLegend* legend = TFormBase::ChildForm<TfrmLegend>(GetOwnerForm());
    legend->show();
    return legend;
}

void TFrameRoommap::RepaintBox(const QRectF& r)
{
    const double s = SeatsContainer->Scale();
    // The seat rectangle is scaled to device pixels and grown 3 pixels each way, so the drag
    // rectangle's edge is repainted too.
    SeatsContainer->update(QRectF(r.topLeft() * s, r.size() * s).toAlignedRect().adjusted(-3, -3, 3, 3));
}

void TFrameRoommap::DoMouseDown(const QPointF& p)
{
    XStart = p.x();
    YStart = p.y();
    // Pressing only notes the start; MapSelect and the click decision come from move and release.
    bMouseDrawing = true;
}

void TFrameRoommap::DoMouseMove(const QPointF& p, bool ctrl)
{
    xMin = std::min(xMin, p.x());
    xMax = std::max(xMax, p.x());
    yMin = std::min(yMin, p.y());
    yMax = std::max(yMax, p.y());
    if (bMouseDrawing) {
        const QRectF old = fSelRect;
        // The rectangle runs from the press point to the pointer in either direction; Ctrl adds to
        // the selection for MapSelect.
        fSelRect = QRectF(QPointF(XStart, YStart), p).normalized();
        fSeatMap->MapSelect(fSelRect, ctrl);
        // The old and new rectangles together are repainted, so a shrinking drag leaves no trace.
        RepaintBox(old.united(fSelRect));
    }
    fSeatMap->OnMouseOver(p.x(), p.y());
    // Hover colours and selection may change any seat of the map.
    SeatsContainer->update();
}

void TFrameRoommap::DoMouseLeave()
{
    bMouseDrawing = false;
    fSeatMap->ClearOrderHover();
    SeatsContainer->update();
}

void TFrameRoommap::DoMouseUp(const QPointF& p)
{
    bMouseDrawing = false;
    // A release within 4 seat units of the press, both ways, counts as a click; a longer drag only
    // selects.
    if (std::abs(p.x() - XStart) < 4.0 && std::abs(p.y() - YStart) < 4.0)
        fSeatMap->OnClick(p.x(), p.y());
    SeatsContainer->update();
}

void TFrameRoommap::DoSelectedCountSelected(int n)
{
    lblTotal->setText(QString::number(n) + QStringLiteral(" geselecteerd"));
    // Lock, unlock and the capacity controls need at least one selected seat.
    btnSeatsLock->setEnabled(n > 0);
    btnSeatsUnlock->setEnabled(n > 0);
    btnDoChangeCapacityGroupForSelectedSeats->setEnabled(n > 0);
    cmbTargetCapacityGroup->setEnabled(n > 0);
    if (SelectedSeatCountChanged)
        SelectedSeatCountChanged(n);
}

void TFrameRoommap::DoOnClickSeat(TSeat* seat)
{
    // Only a seat with an order asks the main window to open that order.
    if (seat->OrderId > 0 && SelectOrder)
        SelectOrder(seat->OrderId);
}

const TSeatDetails& TFrameRoommap::EnsureDetails(TSeat* seat) const
{
    // The details are read once per seat and cached; the cache is kept even when the checks below
    // leave it empty.
    if (seat->Details)
        return *seat->Details;
    seat->Details = std::make_unique<TSeatDetails>();
    TSeatDetails& d = *seat->Details;
    // The table is laid out again whenever it changes; still, read only the record the seat came from.
    if (seat->RecordIndex < 0 || seat->RecordIndex >= TableSeats->RecordCount())
        return d;
    const TSeatFields f(*TableSeats);
    const TRecordView r = TableSeats->Record(seat->RecordIndex);
    // The record must still carry the seat's id; otherwise the seat keeps empty details rather
    // than another seat's.
    if (r.Value(f.id).toUInt() != seat->id)
        return d;
    d.CapacityGroupId = r.Value(f.capacityGroupId).toInt();
    d.RowLabel = r.Value(f.rowLabel).toString();
    d.ColumnLabel = r.Value(f.seatLabel).toString();
    d.SectionName = r.Value(f.sectionName).toString();
    d.Organisation = r.Value(f.organisation).toString();
    d.BasResult = r.Value(f.basResult).toInt();
    d.LastName = r.Value(f.lastName).toString();
    d.AccountName = r.Value(f.accountName).toString();
    d.DateTimeLocked = r.Value(f.dateTimeLocked).toDateTime();
    return d;
}

void TFrameRoommap::DoOnHoverSeat(TSeat* seat)
{
    const TSeatDetails& d = EnsureDetails(seat);
    // Only parts with text appear: section "A", row "3" and seat "12" give "Vak: A / Rij: 3 /
    // Stoel: 12".
    QString seatText;
    if (!d.SectionName.trimmed().isEmpty())
        Join(seatText, QStringLiteral("Vak: ") + d.SectionName);
    if (ShowHasRanks() && dmMain) {
        const QString rank = dmMain->GetRankName(seat->RankId);
        if (!rank.trimmed().isEmpty())
            Join(seatText, QStringLiteral("Rang: ") + rank);
    }
    if (!d.RowLabel.trimmed().isEmpty())
        Join(seatText, QStringLiteral("Rij: ") + d.RowLabel);
    if (!d.ColumnLabel.trimmed().isEmpty())
        Join(seatText, QStringLiteral("Stoel: ") + d.ColumnLabel);
    lblSeat->setText(seatText);

    QString order;
    if (seat->OrderId > 0)
        Join(order, QStringLiteral("Transactie: ") + QString::number(seat->OrderId));
    if (!d.Organisation.trimmed().isEmpty())
        Join(order, QStringLiteral("Org: ") + d.Organisation);
    if (!d.LastName.trimmed().isEmpty())
        Join(order, QStringLiteral("Naam: ") + d.LastName);
    if (seat->OrderId > 0) {
        // An empty account shows as "Web", and a BasResult of -10 as "geen BAS". Any other value,
        // 0 included, shows as "via Bas".
        const QString account = d.AccountName.trimmed().isEmpty() ? QStringLiteral("Web") : d.AccountName;
        order += QStringLiteral(" [") + account + (d.BasResult == -10 ? QStringLiteral(", geen BAS") : QStringLiteral(", via Bas"))
            + QStringLiteral(", ") + LockTimeText(d.DateTimeLocked) + u']';
    }
    lblOrderInfo->setText(order);
}
