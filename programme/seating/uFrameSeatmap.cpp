#include "programme/seating/uFrameSeatmap.h"

#include "core/uCommon.h"
#include "core/uDmMain.h"

#include <QStringList>
#include <climits>
#include <cmath>

namespace {

bool Holds(const TSeat& s, double x, double y)
{
    return x >= s.X && x <= s.X + SEAT_WIDTH && y >= s.Y && y <= s.Y + SEAT_HEIGHT;
}

int CellOf(double v, int cell)
{
    return int(std::floor(v / cell));
}

} // namespace

// ---- TSeat

TSeat::TSeat() : Fill(uCommon::NoSeatStyleBackgroundColor), BorderColor(uCommon::NoSeatStyleBorderColor) {}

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
    if (Status != QLatin1String("G"))
        BorderColor = border;
    if (Status == QLatin1String("1") || Status == QLatin1String("i")) {
        if (SeatmapColorType == TSeatColorType::PaymentType)
            Fill = GetColorViaPaymentTypeIds();
        else
            Fill = Status == QLatin1String("1") ? TakenSeatStyleBackgroundColor : TakenSeatAndInsideStyleBackgroundColor;
    } else if (Status == QLatin1String("B")) {
        Fill = fHotStatus ? BlockedSelectedStyleBackgroundColor : BlockedStyleBackgroundColor;
    } else if (Status == QLatin1String("L")) {
        Fill = OrderId > 1 && OrderId == CurrentSeatmapOrderId ? LockedSeatCurrentOrderStyleBackgroundColor
                                                               : LockedSeatOtherOrderStyleBackgroundColor;
    } else if (Status == QLatin1String("0")) {
        Fill = fHotStatus ? SelectedStyleBackgroundColor : UnSelectedStyleBackgroundColor;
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
    SeatmapColorType = colorType;
    RankColors.clear();
}

TSeatmap::~TSeatmap() = default;

void TSeatmap::ClearSeatmap()
{
    Seats.clear();
    fLookupValid = false;
    fCellStart.clear();
    fCellSeats.clear();
    RankColors.clear();
    if (!dmMain || !HasRow(dmMain->TableRanks))
        return;
    MemTable& ranks = *dmMain->TableRanks;
    const int idField = ranks.FieldIndex(QStringLiteral("Id"));
    for (int n = 0; n < ranks.RecordCount(); ++n)
        RankColors.insert(ranks.ValueAt(n, idField).toInt(), uCommon::RankColor(n));
}

TSeat* TSeatmap::AddSeat(std::unique_ptr<TSeat> seat)
{
    Seats.push_back(std::move(seat));
    fLookupValid = false;
    return Seats.back().get();
}

void TSeatmap::BuildLookup() const
{
    fCellStart.clear();
    fCellSeats.clear();
    fGridColumns = fGridRows = 0;
    fLookupValid = true;
    if (Seats.empty())
        return;
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (const auto& s : Seats) {
        x0 = std::min(x0, CellOf(s->X, kCell));
        y0 = std::min(y0, CellOf(s->Y, kCell));
        x1 = std::max(x1, CellOf(s->X + SEAT_WIDTH, kCell));
        y1 = std::max(y1, CellOf(s->Y + SEAT_HEIGHT, kCell));
    }
    const qint64 cells = qint64(x1 - x0 + 1) * qint64(y1 - y0 + 1);
    // Squares scattered far apart would make a huge, nearly empty table: walk the list instead.
    if (cells > 16 * qint64(Seats.size()) + 4096)
        return;
    fGridX = x0;
    fGridY = y0;
    fGridColumns = x1 - x0 + 1;
    fGridRows = y1 - y0 + 1;
    fCellStart.assign(std::size_t(cells) + 1, 0);
    auto eachCell = [&](const TSeat& s, auto&& f) {
        for (int cy = CellOf(s.Y, kCell); cy <= CellOf(s.Y + SEAT_HEIGHT, kCell); ++cy)
            for (int cx = CellOf(s.X, kCell); cx <= CellOf(s.X + SEAT_WIDTH, kCell); ++cx)
                f((cy - fGridY) * fGridColumns + (cx - fGridX));
    };
    for (const auto& s : Seats)
        eachCell(*s, [&](int c) { ++fCellStart[std::size_t(c) + 1]; });
    for (std::size_t c = 1; c < fCellStart.size(); ++c)
        fCellStart[c] += fCellStart[c - 1];
    fCellSeats.resize(std::size_t(fCellStart.back()));
    std::vector<int> fill(fCellStart.begin(), fCellStart.end() - 1);
    for (int i = 0; i < int(Seats.size()); ++i)
        eachCell(*Seats[std::size_t(i)], [&](int c) { fCellSeats[std::size_t(fill[std::size_t(c)]++)] = i; });
}

int TSeatmap::SeatIndexAt(double x, double y) const
{
    if (!fLookupValid)
        BuildLookup();
    if (fGridColumns == 0) {
        for (int i = 0; i < int(Seats.size()); ++i)
            if (Holds(*Seats[std::size_t(i)], x, y))
                return i;
        return -1;
    }
    const int cx = CellOf(x, kCell) - fGridX;
    const int cy = CellOf(y, kCell) - fGridY;
    if (cx < 0 || cy < 0 || cx >= fGridColumns || cy >= fGridRows)
        return -1;
    const std::size_t c = std::size_t(cy * fGridColumns + cx);
    for (int k = fCellStart[c]; k < fCellStart[c + 1]; ++k) {   // ascending: list order
        const int i = fCellSeats[std::size_t(k)];
        if (Holds(*Seats[std::size_t(i)], x, y))
            return i;
    }
    return -1;
}

QRectF TSeatmap::SeatsRect() const
{
    QRectF r;
    for (const auto& s : Seats)
        r = r.isNull() ? s->Bounds() : r.united(s->Bounds());
    return r;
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
    const double dx = std::abs(rect.width());
    const double dy = std::abs(rect.height());
    if (std::abs(dx - _oldDeltaX) < 5.0 && std::abs(dy - _oldDeltaY) < 5.0)
        return;
    _oldDeltaX = dx;
    _oldDeltaY = dy;
    const QRectF band = rect.normalized();
    for (const auto& s : Seats) {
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
    for (const auto& s : Seats) {
        if (!Holds(*s, x, y))
            continue;
        // A gap is no seat: choosing it would send a seat nobody sees with the order.
        if (s->Status == QLatin1String("G"))
            continue;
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
    if (seat->Status == QLatin1String("G"))
        return;
    if (seat->OrderId > 1) {
        for (const auto& s : Seats) {
            if (s->OrderId == seat->OrderId) {
                s->BorderColor = uCommon::SameOrderStyleBorderColor;
                s->Fill = uCommon::SameOrderStyleBackgroundColor;
            } else {
                s->SetColor();
            }
        }
    }
    if (OnHoverSeat)
        OnHoverSeat(seat);
}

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
