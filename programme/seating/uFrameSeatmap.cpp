/*
 * Colours each seat from its one-character status, its rank's border colour in RankColors and, in
 * the payment view, dmMain's payment colours, and runs selection by band or click, reporting the
 * hot count through SelectedSeatCountChanged. TSeatmap keeps the squares' top-left corners
 * (fPlaces) and their outer bounds beside the seat list, plus a grid index that SeatIndexAt builds
 * on demand for hover. AddSeat invalidates the index, and SyncPlaces rebuilds the corners when the
 * counts drift. ClearSeatmap should run before a new layout, since it refills the RankColors that
 * SetColor reads.
 */
#include "programme/seating/uFrameSeatmap.h"

#include "core/uCommon.h"
#include "core/uDmMain.h"

#include <QStringList>
#include <climits>
#include <cmath>

namespace {

// Both edges count, so a square covers X to X + 15 inclusive on each axis.
bool Holds(const TSeat& s, double x, double y)
{
    return x >= s.X && x <= s.X + SEAT_WIDTH && y >= s.Y && y <= s.Y + SEAT_HEIGHT;
}

// Floor, not truncation, so negative coordinates fall into the cell below: -1 / 18 gives cell -1,
// not 0.
int CellOf(double v, int cell)
{
    return int(std::floor(v / cell));
}

// The same for a whole coordinate, without leaving integers.
int CellOf(int v, int cell)
{
    // Floor division for negatives: v = -1 gives -((17 + 1) / 18) = -1, v = -18 gives -1 and v =
    // -19 gives -2, matching the double overload.
    return v >= 0 ? v / cell : -((cell - 1 - v) / cell);
}

} // namespace

// ---- TSeat

TSeat::TSeat() : Fill(uCommon::NoSeatStyleBackgroundColor), BorderColor(uCommon::NoSeatStyleBorderColor) {}

// Free and blocked fills depend on the hot flag, so the seat is recoloured at once.
void TSeat::SetHotStatus(bool hot)
{
    fHotStatus = hot;
    SetColor();
}

void TSeat::SetColor()
{
    using namespace uCommon;
    const auto rank = RankColors.constFind(RankId);
    const QRgb border = rank == RankColors.cend() ? NoSeatStyleBorderColor : *rank;
    // Every status the map colours is one character; the switch reads it once.
    const char16_t status = Status.size() == 1 ? Status.at(0).unicode() : u'\0';
    // A gap keeps the border it already has, which is the constructor's no-seat colour unless the
    // caller set another.
    if (status != u'G')
        BorderColor = border;
    switch (status) {
    case u'1':
    case u'i':
        if (SeatmapColorType == TSeatColorType::PaymentType)
            Fill = GetColorViaPaymentTypeIds();
        else
            Fill = status == u'1' ? TakenSeatStyleBackgroundColor : TakenSeatAndInsideStyleBackgroundColor;
        break;
    case u'B':
        Fill = fHotStatus ? BlockedSelectedStyleBackgroundColor : BlockedStyleBackgroundColor;
        break;
    case u'L':
        // Orders 0 and 1 never count as current: a seat locked for order 1 takes the other-order
        // colour even when CurrentSeatmapOrderId is 1.
        Fill = OrderId > 1 && OrderId == CurrentSeatmapOrderId ? LockedSeatCurrentOrderStyleBackgroundColor
                                                               : LockedSeatOtherOrderStyleBackgroundColor;
        break;
    case u'0':
        Fill = fHotStatus ? SelectedStyleBackgroundColor : UnSelectedStyleBackgroundColor;
        break;
    default:
        break;
    }
    // Any other status, a gap among them, keeps its fill: a gap stays invisible.
}

QRgb TSeat::GetColorViaPaymentTypeIds() const
{
    constexpr QRgb kDefault = 0xFFE6E6B8;
    if (!dmMain || dmMain->PaymentColors.isEmpty())
        return kDefault;
    const QStringList parts = PaymentIds.split(u',', Qt::SkipEmptyParts);
    int id = 0;
    // "3,7" gives two parts and the multiple-payments id. "" or " " gives the reservation id,
    // because " " survives SkipEmptyParts as one part but trims to empty. "5," gives id 5, and "x"
    // falls back to kDefault.
    if (parts.size() > 1) {
        id = uCommon::MULTIPLE_PAYMENTTYPES_ID;
    } else if (PaymentIds.trimmed().isEmpty()) {
        id = uCommon::RESERVATION_ID;
    } else {
        // One id, also when a stray comma follows it; text that is no number has no colour.
        bool ok = false;
        id = parts.first().trimmed().toInt(&ok);
        if (!ok)
            return kDefault;
    }
    return dmMain->PaymentColors.value(id, kDefault);
}

// ---- TSeatmap

TSeatmap::TSeatmap(TSeatColorType colorType)
{
    // Sets the global view that SetColor reads. The rank colours stay empty until ClearSeatmap
    // fills them.
    SeatmapColorType = colorType;
    RankColors.clear();
}

TSeatmap::~TSeatmap() = default;

void TSeatmap::ClearSeatmap()
{
    Seats.clear();
    fHoverOrderId = 0;
    fPlaces.clear();
    fLookupValid = false;
    fCellStart.clear();
    fCellSeats.clear();
    RankColors.clear();
    // Without dmMain or a rank table with rows, as HasRow judges, RankColors stays empty and every
    // border takes the no-seat colour.
    if (!dmMain || !HasRow(dmMain->TableRanks))
        return;
    MemTable& ranks = *dmMain->TableRanks;
    const int idField = ranks.FieldIndex(QStringLiteral("Id"));
    // Colours follow row position n, so a rank's colour depends on its place in the table, not on
    // its id.
    for (int n = 0; n < ranks.RecordCount(); ++n)
        RankColors.insert(ranks.ValueAt(n, idField).toInt(), uCommon::RankColor(n));
}

TSeat* TSeatmap::AddSeat(std::unique_ptr<TSeat> seat)
{
    // Appends only while places are in step with the seats. Otherwise SyncPlaces later rebuilds
    // them all, this seat included.
    if (fPlaces.size() == Seats.size())
        AddPlace(QPoint(seat->X, seat->Y));
    Seats.push_back(std::move(seat));
    fLookupValid = false;
    return Seats.back().get();
}

void TSeatmap::AddPlace(const QPoint& place) const
{
    // The first place sets the bounds. Right and bottom are outer edges, X + 15 and Y + 15.
    if (fPlaces.empty()) {
        fLeft = place.x();
        fTop = place.y();
        fRight = place.x() + SEAT_WIDTH;
        fBottom = place.y() + SEAT_HEIGHT;
    } else {
        fLeft = std::min(fLeft, place.x());
        fTop = std::min(fTop, place.y());
        fRight = std::max(fRight, place.x() + SEAT_WIDTH);
        fBottom = std::max(fBottom, place.y() + SEAT_HEIGHT);
    }
    fPlaces.push_back(place);
}

void TSeatmap::SyncPlaces() const
{
    // Only the counts are compared, so a seat whose X or Y changes after adding is not seen here.
    if (fPlaces.size() == Seats.size())
        return;
    fPlaces.clear();
    fPlaces.reserve(Seats.size());
    fLookupValid = false;
    for (const auto& s : Seats)
        AddPlace(QPoint(s->X, s->Y));
}

bool TSeatmap::PlaceHolds(int index, double x, double y) const
{
    const QPoint& p = fPlaces[std::size_t(index)];
    return x >= p.x() && x <= p.x() + SEAT_WIDTH && y >= p.y() && y <= p.y() + SEAT_HEIGHT;
}

void TSeatmap::BuildLookup() const
{
    SyncPlaces();
    fCellStart.clear();
    fCellSeats.clear();
    fGridColumns = fGridRows = 0;
    // Marked valid even when empty or left to the linear walk, so the choice is not remade on
    // every hover until the seats change.
    fLookupValid = true;
    if (fPlaces.empty())
        return;
    const int x0 = CellOf(fLeft, kCell), y0 = CellOf(fTop, kCell);
    const int x1 = CellOf(fRight, kCell), y1 = CellOf(fBottom, kCell);
    // Squares spanning 0..600 by 0..300 give 34 × 17 = 578 cells. For 100 seats the limit is 1600
    // + 4096, so the grid is built.
    const qint64 cells = qint64(x1 - x0 + 1) * qint64(y1 - y0 + 1);
    // Squares scattered far apart would make a huge, nearly empty table: walk the list instead.
    if (cells > 16 * qint64(fPlaces.size()) + 4096)
        return;
    fGridX = x0;
    fGridY = y0;
    fGridColumns = x1 - x0 + 1;
    fGridRows = y1 - y0 + 1;
    // First the number of squares per cell, summed into where each cell's list ends; then the seats
    // from last to first, each put just before its cell's end, which leaves every list in list
    // order and every entry at its cell's start.
    fCellStart.assign(std::size_t(cells) + 1, 0);
    // A 15-unit square in 18-unit cells touches at most two cells per axis, so at most four cells.
    auto eachCell = [&](const QPoint& p, auto&& f) {
        const int cx0 = CellOf(p.x(), kCell) - fGridX, cx1 = CellOf(p.x() + SEAT_WIDTH, kCell) - fGridX;
        const int cy0 = CellOf(p.y(), kCell) - fGridY, cy1 = CellOf(p.y() + SEAT_HEIGHT, kCell) - fGridY;
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx)
                f(std::size_t(cy * fGridColumns + cx));
    };
    for (const QPoint& p : fPlaces)
        eachCell(p, [&](std::size_t c) { ++fCellStart[c]; });
    // Running sum: counts [2, 0, 3] plus the extra slot become [2, 2, 5, 5]. The fill below then
    // steps each entry back to its cell's start, giving [0, 2, 2, 5], while the last slot stays
    // the total.
    for (std::size_t c = 1; c < fCellStart.size(); ++c)
        fCellStart[c] += fCellStart[c - 1];
    fCellSeats.resize(std::size_t(fCellStart.back()));
    // Filling from the last seat to the first leaves each cell's list ascending, so SeatIndexAt
    // finds the first seat in list order.
    for (int i = int(fPlaces.size()) - 1; i >= 0; --i)
        eachCell(fPlaces[std::size_t(i)], [&](std::size_t c) { fCellSeats[std::size_t(--fCellStart[c])] = i; });
}

int TSeatmap::SeatIndexAt(double x, double y) const
{
    // The size check also catches seats pushed straight into Seats, bypassing AddSeat.
    if (!fLookupValid || fPlaces.size() != Seats.size())
        BuildLookup();
    // No grid, either because there are no seats or they are spread too thin: test every place in
    // order.
    if (fGridColumns == 0) {
        for (int i = 0; i < int(fPlaces.size()); ++i)
            if (PlaceHolds(i, x, y))
                return i;
        return -1;
    }
    const int cx = CellOf(x, kCell) - fGridX;
    const int cy = CellOf(y, kCell) - fGridY;
    // Outside the grid no square can hold the point.
    if (cx < 0 || cy < 0 || cx >= fGridColumns || cy >= fGridRows)
        return -1;
    const std::size_t c = std::size_t(cy * fGridColumns + cx);
    for (int k = fCellStart[c]; k < fCellStart[c + 1]; ++k) {   // ascending: list order
        const int i = fCellSeats[std::size_t(k)];
        if (PlaceHolds(i, x, y))
            return i;
    }
    return -1;
}

QRectF TSeatmap::SeatsRect() const
{
    SyncPlaces();
    if (fPlaces.empty())
        return {};
    return QRectF(fLeft, fTop, fRight - fLeft, fBottom - fTop);
}

int TSeatmap::HotSeatCount() const
{
    int n = 0;
    for (const auto& s : Seats)
        if (s->HotStatus())
            ++n;
    return n;
}

void TSeatmap::MapSelect(const QRectF& rect, bool additive)
{
    if (Seats.empty())
        return;
    // The drag re-selects only when the band's width or height changes by 5 units or more. Growing
    // from 10 to 13 wide at the same height is ignored.
    const double dx = std::abs(rect.width());
    const double dy = std::abs(rect.height());
    if (std::abs(dx - _oldDeltaX) < 5.0 && std::abs(dy - _oldDeltaY) < 5.0)
        return;
    _oldDeltaX = dx;
    _oldDeltaY = dy;
    const QRectF band = rect.normalized();
    for (const auto& s : Seats) {
        // Only free ('0') and blocked ('B') seats take part. Other seats keep their hot flag
        // whether inside the band or not.
        if (s->Status != QLatin1String("0") && s->Status != QLatin1String("B"))
            continue;
        if (band.intersects(s->Bounds()))
            s->SetHotStatus(true);
        else if (!additive)
            s->SetHotStatus(false);
    }
    // The count is what the id list holds, so n seats go out with n tickets.
    if (SelectedSeatCountChanged)
        SelectedSeatCountChanged(HotSeatCount());
}

void TSeatmap::OnClick(double x, double y)
{
    // Every seat holding the point is handled, not only the first one.
    for (const auto& s : Seats) {
        if (!Holds(*s, x, y))
            continue;
        // A gap is no seat: choosing it would send a seat nobody sees with the order.
        if (s->Status == QLatin1String("G"))
            continue;
        // Sold ('1') and scanned ('i') seats never toggle, but they still reach OnClickSeat.
        if (s->Status != QLatin1String("1") && s->Status != QLatin1String("i"))
            s->SetHotStatus(!s->HotStatus());
        if (OnClickSeat)
            OnClickSeat(s.get());
    }
    if (SelectedSeatCountChanged)
        SelectedSeatCountChanged(HotSeatCount());
}

void TSeatmap::OnMouseOver(double x, double y)
{
    if (Seats.empty())
        return;
    const int index = SeatIndexAt(x, y);
    if (index < 0)
        return;
    TSeat* seat = Seats[std::size_t(index)].get();
    if (seat->Status == QLatin1String("G")) {
        // An aisle belongs to no order: the marked one takes its own colours again.
        ClearOrderHover();
        return;
    }
    // Order ids 0 and 1 mark no order. Recolouring all the other seats also restores a previously
    // marked order.
    if (seat->OrderId > 1) {
        for (const auto& s : Seats) {
            if (s->OrderId == seat->OrderId) {
                s->BorderColor = uCommon::SameOrderStyleBorderColor;
                s->Fill = uCommon::SameOrderStyleBackgroundColor;
            } else {
                s->SetColor();
            }
        }
        fHoverOrderId = seat->OrderId;
    }
    if (OnHoverSeat)
        OnHoverSeat(seat);
}

void TSeatmap::ClearOrderHover()
{
    if (!fHoverOrderId)
        return;
    for (const auto& s : Seats)
        if (s->OrderId == fHoverOrderId)
            s->SetColor();
    fHoverOrderId = 0;
}

// Ids of hot seats in list order, for example "12,15,40". With no selection the result is empty.
QString TSeatmap::GetHotSeatIdsCsv() const
{
    QString out;
    for (const auto& s : Seats) {
        if (!s->HotStatus())
            continue;
        if (!out.isEmpty())
            out += u',';
        out += QString::number(s->id);
    }
    return out;
}
