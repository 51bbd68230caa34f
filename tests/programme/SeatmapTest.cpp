// The seat model: colours per status and view, rank borders, rubber band, clicks, hover and the id list.
#include "programme/seating/uFrameSeatmap.h"
#include "tests/programme/SaleFixture.h"

#include <QRectF>

#include <functional>

namespace {

// Fixture for the seat model. On top of the sale fixture it fills the ranks table with six ranks
// and offers helpers that place seats on an 18-unit pitch. The tests read and set the globals
// CurrentSeatmapOrderId, SeatmapColorType and RankColors, so SetUp and TearDown put them back.
class SeatmapTest : public TSaleFixture
{
protected:
    // Runs the base SetUp first so that dm and its tables exist before the ranks table is opened
    // and filled.
    void SetUp() override
    {
        TSaleFixture::SetUp();
        // No order is current at the start, so locked and sold seats take the other-order colours
        // unless a test sets an id.
        CurrentSeatmapOrderId = -1;
        // Six ranks, so the sixth colour can be checked; rank 99 is unknown.
        dm->TableRanks->Open();
        // Rank ids are 10, 20 … 60 with SortOrder 1 to 6. Add defaults to rank 10, and rank 60
        // holds the sixth place.
        for (int i = 1; i <= 6; ++i)
            dm->TableRanks->AppendRecord({{"Id", i * 10}, {"Name", QString("Rang %1").arg(i)}, {"SortOrder", i}});
    }
    // Puts the colour view and current order back before the base TearDown. The payment test
    // switches the view to PaymentType and other tests set an order id; left as they are, both
    // would change the colours later tests expect.
    void TearDown() override
    {
        SeatmapColorType = TSeatColorType::Status;
        CurrentSeatmapOrderId = -1;
        TSaleFixture::TearDown();
    }

    // A seat at (x, y) in pitch units of 18.
    TSeat* Add(TSeatmap& map, int col, int row, const char* status, quint32 id = 0, int orderId = 0, int rankId = 10)
    {
        // Places the seat's top left corner at (30 + col·18, 30 + row·18), so column 2 of row 1
        // lands at (66, 48). Without an explicit id the seat gets 100 + row·30 + col, e.g. 130 for
        // column 0 of row 1 and 106 for column 6 of row 0; these are the ids the CSV checks
        // expect. SetColor runs before the map takes the seat, so Fill and BorderColor already
        // follow Status and rank.
        auto s = std::make_unique<TSeat>();
        s->X = 30 + col * 18;
        s->Y = 30 + row * 18;
        s->Status = QString::fromLatin1(status);
        s->id = id ? id : quint32(100 + row * 30 + col);
        s->OrderId = orderId;
        s->RankId = rankId;
        s->SetColor();
        return map.AddSeat(std::move(s));
    }
    // A point 7 units in from the seat's top left corner on both axes, used to click and hover a
    // seat inside its square.
    static QPointF Centre(const TSeat* s) { return {s->X + 7.0, s->Y + 7.0}; }
};

// Seats here are built on the stack without a map, so SetHotStatus alone must bring Fill and
// BorderColor up to date. With order 45 current, a locked seat of order 45 and one of order 46 get
// different fills. A gap "G" gets a fill and border with a zero alpha byte whatever its other
// fields are.
TEST_F(SeatmapTest, FillAndBorderFollowStatusSelectionAndRank)
{
    // Building the map and clearing it leaves RankColors filled from the ranks table. The
    // wrap-around test reads RankColors right after the same two calls, and the border checks here
    // depend on it.
    TSeatmap map(TSeatColorType::Status);
    map.ClearSeatmap();
    // Sets the global current order so that cases with OrderId 45 count as the desk's own order
    // and 46 as another.
    CurrentSeatmapOrderId = 45;
    struct TCase {
        const char* Status;
        bool Hot;
        int OrderId;
        QRgb Fill;
    } cases[] = {
        {"0", false, 0, 0xFFFFFFFF}, {"0", true, 0, 0xFF06A106}, {"B", false, 0, 0xFF666666},
        {"B", true, 0, 0xFF313131}, {"L", false, 45, 0xFF00FE00}, {"L", false, 46, 0xFF0CD40C},
        {"1", false, 45, 0xFFA10000}, {"i", false, 45, 0xFFFF0000}, {"G", false, 0, 0x00FFFFFF},
    };
    for (const TCase& c : cases) {
        TSeat seat;
        seat.Status = c.Status;
        seat.OrderId = c.OrderId;
        seat.RankId = 10;
        seat.SetHotStatus(c.Hot);
        EXPECT_EQ(seat.Fill, c.Fill) << c.Status << " hot " << c.Hot << " order " << c.OrderId;
        // Every non-gap case carries rank 10, the first rank, so its border is 0xFFA0A0A0 whatever
        // the status or hot state.
        EXPECT_EQ(seat.BorderColor, QString(c.Status) == "G" ? 0x00FFFFFFu : 0xFFA0A0A0u) << c.Status;
    }
    // Locked by order 1 while order 1 is current: 1 is no real order, so "another".
    CurrentSeatmapOrderId = 1;
    TSeat locked;
    locked.Status = "L";
    locked.OrderId = 1;
    locked.SetColor();
    // The id matches the current order, yet the fill equals the order-46 case above.
    EXPECT_EQ(locked.Fill, 0xFF0CD40Cu);

    struct TRankCase {
        int RankId;
        QRgb Border;
    } ranks[] = {{10, 0xFFA0A0A0}, {60, 0xFF800000}, {99, 0x00FFFFFF}};
    // Rank 10 sits first and rank 60 sixth in the fixture's table. Rank 99 has no row, so its
    // border is the zero-alpha colour the gap seats use.
    for (const TRankCase& r : ranks) {
        TSeat seat;
        seat.Status = "0";
        seat.RankId = r.RankId;
        seat.SetColor();
        EXPECT_EQ(seat.BorderColor, r.Border) << r.RankId;
    }
}

// With 56 ranks at SortOrder 0 to 55, the rank at position 54 gets 0xFFA0A0A0, the border of the
// first rank in the fixture's six-rank setup. The colours therefore start again from the top once
// the table runs out.
TEST_F(SeatmapTest, RanksPastTheColourTableWrapAround)
{
    // Drops the fixture's six ranks so that ids 1000 to 1055 take positions 0 to 55.
    dm->TableRanks->EmptyDataSet();
    for (int i = 0; i < 56; ++i)
        dm->TableRanks->AppendRecord({{"Id", 1000 + i}, {"Name", "r"}, {"SortOrder", i}});
    TSeatmap map(TSeatColorType::Status);
    map.ClearSeatmap();
    EXPECT_EQ(RankColors.value(1000 + 53), 0xFFE0E0E0u);
    EXPECT_EQ(RankColors.value(1000 + 54), 0xFFA0A0A0u);
    EXPECT_EQ(RankColors.value(1000 + 55), 0xFF2080C0u);
}

// In the payment view a sold "1" or scanned "i" seat takes its colour from dm->PaymentColors by
// its comma-separated PaymentIds. Two ids map to key -10, and an empty or blank list maps to key
// 7. One id, with a trailing comma allowed, maps to itself, and an id that is missing or not a
// number falls to 0xFFE6E6B8. A free seat stays white.
TEST_F(SeatmapTest, PaymentViewColoursSoldSeatsByTheirPaymentTypes)
{
    dm->PaymentColors = {{-10, 0xFF112233}, {7, 0xFF445566}, {1, 0xFF778899}};
    // Global view switch, put back to Status in TearDown.
    SeatmapColorType = TSeatColorType::PaymentType;
    struct TCase {
        const char* Status;
        const char* PaymentIds;
        QRgb Fill;
    } cases[] = {
        {"1", "3,4", 0xFF112233}, {"1", "", 0xFF445566}, {"i", " ", 0xFF445566}, {"1", "1", 0xFF778899},
        {"1", "1,", 0xFF778899}, {"1", "55", 0xFFE6E6B8}, {"1", "x", 0xFFE6E6B8}, {"0", "1", 0xFFFFFFFF},
    };
    for (const TCase& c : cases) {
        TSeat seat;
        seat.Status = c.Status;
        seat.PaymentIds = c.PaymentIds;
        seat.SetColor();
        EXPECT_EQ(seat.Fill, c.Fill) << c.Status << " '" << c.PaymentIds << "'";
    }
    // With the colour map empty, even a known payment id falls to the fallback colour.
    dm->PaymentColors.clear();
    TSeat seat;
    seat.Status = "1";
    seat.PaymentIds = "1";
    seat.SetColor();
    EXPECT_EQ(seat.Fill, 0xFFE6E6B8u);
}

// One row of seven seats with ids 100 to 106, one of each status plus a second free seat at the
// end, and a free seat 130 below them.
TEST_F(SeatmapTest, RubberBandSelectsOnlyFreeAndBlockedSeats)
{
    TSeatmap map(TSeatColorType::Status);
    map.ClearSeatmap();
    const char* statuses[] = {"0", "B", "L", "1", "i", "G", "0"};
    for (int c = 0; c < 7; ++c)
        Add(map, c, 0, statuses[c]);
    Add(map, 0, 1, "0");   // below the band
    std::vector<int> counts;
    // Called with the new count only when the selection changes, so the vector lists each change.
    map.SelectedSeatCountChanged = [&](int n) { counts.push_back(n); };

    // The band spans x 25 to 151 and y 25 to 40, covering all seven seats of row 0 (tops at y 30,
    // the last at x 138) but not row 1 (top at y 48). Only the free 100 and 106 and the blocked
    // 101 are selected; the locked, sold, scanned and gap seats are left out.
    map.MapSelect(QRectF(QPointF(25, 25), QPointF(25 + 7 * 18, 40)), false);
    EXPECT_EQ(map.GetHotSeatIdsCsv(), "100,101,106");
    EXPECT_EQ(counts, std::vector<int>({3}));

    // Growing by less than 5 in both directions changes nothing; in one direction it does.
    map.MapSelect(QRectF(QPointF(25, 25), QPointF(29 + 7 * 18, 44)), false);
    EXPECT_EQ(counts.size(), 1u);
    // With the right edge now at 61, seats 100 (x 30) and 101 (x 48) still lie inside, while 106
    // at x 138 no longer does and is unselected.
    map.MapSelect(QRectF(QPointF(25, 25), QPointF(25 + 2 * 18, 40)), false);
    EXPECT_EQ(map.GetHotSeatIdsCsv(), "100,101");
    // Ctrl keeps what lies outside the band.
    map.MapSelect(QRectF(QPointF(30, 48), QPointF(40, 60)), true);
    EXPECT_EQ(map.GetHotSeatIdsCsv(), "100,101,130");
    // Same top left with the bottom 20 lower and no ctrl: 130 is still inside, while 100 and 101
    // lie outside and are dropped.
    map.MapSelect(QRectF(QPointF(30, 48), QPointF(40, 80)), false);
    EXPECT_EQ(map.GetHotSeatIdsCsv(), "130");
}

// Explicit ids where the CSV must show them: 12 for the first free seat, and 4000000000 for the
// last one. That value is above the largest signed 32-bit int and must come out unsigned.
TEST_F(SeatmapTest, ClickTogglesSeatsReportsSoldOnesAndIgnoresGaps)
{
    TSeatmap map(TSeatColorType::Status);
    map.ClearSeatmap();
    TSeat* free = Add(map, 0, 0, "0", 12);
    TSeat* blocked = Add(map, 1, 0, "B");
    TSeat* locked = Add(map, 2, 0, "L", 0, 77);
    TSeat* sold = Add(map, 3, 0, "1", 0, 45);
    TSeat* scanned = Add(map, 4, 0, "i", 0, 45);
    TSeat* gap = Add(map, 5, 0, "G");
    TSeat* big = Add(map, 6, 0, "0", 4000000000u);
    std::vector<TSeat*> clicked;
    int lastCount = -1;
    map.OnClickSeat = [&](TSeat* s) { clicked.push_back(s); };
    map.SelectedSeatCountChanged = [&](int n) { lastCount = n; };

    // Clicks each seat's centre in turn with no order current. OnClickSeat fires for every seat
    // but the gap.
    for (TSeat* s : {free, blocked, locked, sold, scanned, gap, big})
        map.OnClick(Centre(s).x(), Centre(s).y());
    EXPECT_EQ(clicked, std::vector<TSeat*>({free, blocked, locked, sold, scanned, big}));
    // Clicking toggles the hot state only on free, blocked and locked seats. Sold and scanned
    // seats are reported through OnClickSeat but not selected.
    EXPECT_TRUE(free->HotStatus() && blocked->HotStatus() && locked->HotStatus() && big->HotStatus());
    EXPECT_FALSE(sold->HotStatus() || scanned->HotStatus() || gap->HotStatus());
    EXPECT_EQ(gap->Fill, 0x00FFFFFFu);
    // Ids come out in the order the seats were added; the two generated ones are 101 and 102.
    EXPECT_EQ(map.GetHotSeatIdsCsv(), QString("12,%1,%2,4000000000").arg(blocked->id).arg(locked->id));
    EXPECT_EQ(lastCount, 4);

    // A later drag counts the clicked locked seat too: the count is what the id list sends.
    map.MapSelect(QRectF(QPointF(25, 25), QPointF(40, 40)), false);
    EXPECT_EQ(map.GetHotSeatIdsCsv(), QString("12,%1").arg(locked->id));
    EXPECT_EQ(lastCount, 2);

    // A second click on a hot seat unselects it; with both gone the list is empty and the count is
    // 0.
    map.OnClick(Centre(free).x(), Centre(free).y());
    map.OnClick(Centre(locked).x(), Centre(locked).y());
    EXPECT_EQ(map.GetHotSeatIdsCsv(), "");
    EXPECT_EQ(lastCount, 0);
}

// Seats a and c belong to order 45 and b is locked by order 46. The free seat and seat "one" carry
// orders 0 and 1, and no order is current.
TEST_F(SeatmapTest, HoverPaintsTheSeatsOfTheSameOrder)
{
    TSeatmap map(TSeatColorType::Status);
    map.ClearSeatmap();
    TSeat* a = Add(map, 0, 0, "1", 0, 45);
    TSeat* b = Add(map, 1, 0, "L", 0, 46);
    TSeat* c = Add(map, 2, 0, "1", 0, 45);
    TSeat* free = Add(map, 3, 0, "0", 0, 0);
    TSeat* one = Add(map, 4, 0, "1", 0, 1);
    std::vector<TSeat*> hovered;
    map.OnHoverSeat = [&](TSeat* s) { hovered.push_back(s); };

    // Hovering a paints every seat of its order, a and c, in 0xFFFE9800 fill and border. b keeps
    // its other-order locked colour.
    map.OnMouseOver(Centre(a).x(), Centre(a).y());
    for (TSeat* s : {a, c}) {
        EXPECT_EQ(s->Fill, 0xFFFE9800u);
        EXPECT_EQ(s->BorderColor, 0xFFFE9800u);
    }
    EXPECT_EQ(b->Fill, 0xFF0CD40Cu);
    EXPECT_EQ(free->Fill, 0xFFFFFFFFu);
    // Order 0 or 1 leaves the highlight as it was.
    map.OnMouseOver(Centre(free).x(), Centre(free).y());
    map.OnMouseOver(Centre(one).x(), Centre(one).y());
    EXPECT_EQ(a->Fill, 0xFFFE9800u);
    EXPECT_EQ(one->Fill, 0xFFA10000u);
    // Another order moves it.
    map.OnMouseOver(Centre(b).x(), Centre(b).y());
    EXPECT_EQ(a->Fill, 0xFFA10000u);
    EXPECT_EQ(a->BorderColor, 0xFFA0A0A0u);
    EXPECT_EQ(b->Fill, 0xFFFE9800u);
    // OnHoverSeat was called for every seat hovered, including the two that left the highlight in
    // place.
    EXPECT_EQ(hovered, std::vector<TSeat*>({a, free, one, b}));
    // Between the squares nothing is hovered.
    map.OnMouseOver(a->X + 16.5, a->Y + 7);
    EXPECT_EQ(hovered.size(), 4u);
}

// The marked order's seats take their own colours again when the pointer moves onto an aisle square
// or leaves the map; the next order under the pointer is marked as before.
TEST_F(SeatmapTest, TheMarkedOrderIsUnmarkedOnAnAisleAndWhenThePointerLeaves)
{
    // Each case moves the pointer away from the marked order in its own way: hovering the gap
    // seat, or calling ClearOrderHover as when the pointer leaves the map.
    struct Case { const char* name; std::function<void(TSeatmap&, TSeat* aisle)> away; };
    const Case cases[] = {
        {"onto an aisle", [](TSeatmap& m, TSeat* aisle) { m.OnMouseOver(Centre(aisle).x(), Centre(aisle).y()); }},
        {"off the map", [](TSeatmap& m, TSeat*) { m.ClearOrderHover(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh map per case, so the first case's hover state cannot carry into the second.
        TSeatmap map(TSeatColorType::Status);
        map.ClearSeatmap();
        TSeat* a = Add(map, 0, 0, "1", 0, 45);
        TSeat* b = Add(map, 1, 0, "L", 0, 46);
        TSeat* c2 = Add(map, 2, 0, "1", 0, 45);
        TSeat* aisle = Add(map, 3, 0, "G", 0, 0);
        // The seats' own colours, taken before any hover, to compare with once the mark is
        // removed.
        const QRgb ownA = a->Fill, ownBorderA = a->BorderColor, ownB = b->Fill;
        map.OnMouseOver(Centre(a).x(), Centre(a).y());
        ASSERT_EQ(a->Fill, uCommon::SameOrderStyleBackgroundColor);
        ASSERT_EQ(c2->Fill, uCommon::SameOrderStyleBackgroundColor);
        c.away(map, aisle);
        for (TSeat* s : {a, c2}) {
            EXPECT_EQ(s->Fill, ownA);
            EXPECT_EQ(s->BorderColor, ownBorderA);
        }
        EXPECT_EQ(b->Fill, ownB);
        // After unmarking, a new order can still be marked, and order 45 is not painted again.
        map.OnMouseOver(Centre(b).x(), Centre(b).y());
        EXPECT_EQ(b->Fill, uCommon::SameOrderStyleBackgroundColor);
        EXPECT_EQ(a->Fill, ownA);
    }
}

// Checks SeatIndexAt against a linear scan for five layouts: a 20 by 30 room, overlapping squares,
// squares at negative coordinates, seats 20000 units apart, and a seat put into Seats without
// AddSeat.
TEST_F(SeatmapTest, LookUpFindsTheFirstSquareAtEveryPoint)
{
    // Places in pitch units of 18 from (30, 30), except where a case says otherwise.
    struct TCase {
        const char* Name;
        std::vector<QPoint> Places;   // top left corners
        bool PastAddSeat = false;     // the last seat goes straight into the list
    };
    std::vector<QPoint> grid, overlapping, scattered;
    for (int row = 0; row < 20; ++row)
        for (int col = 0; col < 30; ++col)
            grid.emplace_back(30 + col * 18, 30 + row * 18);
    // Squares that overlap, so a point lies in up to four: the first in the list counts.
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 8; ++col)
            overlapping.emplace_back(40 - col * 7, 20 + row * 9);
    // Far apart, so the map walks its list instead of a grid.
    for (int i = 0; i < 5; ++i)
        scattered.emplace_back(i * 20000, i * 31);
    const TCase cases[] = {
        {"a room", grid},
        {"overlapping squares", overlapping},
        {"left of and above the origin", {{-40, -40}, {-22, -40}, {-4, -22}, {-19, -7}, {0, 0}}},
        {"scattered", scattered},
        {"a seat past AddSeat", {{30, 30}, {48, 30}, {39, 36}}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSeatmap map(TSeatColorType::Status);
        QRectF bounds;
        for (std::size_t i = 0; i < c.Places.size(); ++i) {
            auto s = std::make_unique<TSeat>();
            s->X = c.Places[i].x();
            s->Y = c.Places[i].y();
            s->Status = "0";
            // A default QRectF is null, so the first seat's bounds start the union. SeatsRect must
            // equal the union of all seats' Bounds, including the seat that bypassed AddSeat.
            bounds = bounds.isNull() ? s->Bounds() : bounds.united(s->Bounds());
            // The last seat of this case is pushed straight into Seats, so the lookup must also
            // find seats that AddSeat never saw.
            if (c.PastAddSeat && i + 1 == c.Places.size())
                map.Seats.push_back(std::move(s));
            else
                map.AddSeat(std::move(s));
        }
        EXPECT_EQ(map.SeatsRect(), bounds);
        // Against a plain walk, on a grid of points over and around the squares.
        const double step = c.Places.size() > 100 ? 2.5 : 0.5;
        for (double y = bounds.top() - 5; y < bounds.bottom() + 5; y += step)
            for (double x = bounds.left() - 5; x < bounds.right() + 5; x += c.Places == scattered ? 997.3 : step) {
                // Edges count as inside on all four sides, and the first seat in Seats wins; -1
                // means the point lies in no square.
                int expected = -1;
                for (int i = 0; i < int(map.Seats.size()); ++i) {
                    const TSeat& s = *map.Seats[std::size_t(i)];
                    if (x >= s.X && x <= s.X + SEAT_WIDTH && y >= s.Y && y <= s.Y + SEAT_HEIGHT) {
                        expected = i;
                        break;
                    }
                }
                ASSERT_EQ(map.SeatIndexAt(x, y), expected) << x << "," << y;
            }
        // Each square's own corner finds it or an earlier one over it.
        for (int i = 0; i < int(map.Seats.size()); ++i) {
            const int found = map.SeatIndexAt(map.Seats[std::size_t(i)]->X, map.Seats[std::size_t(i)]->Y);
            EXPECT_TRUE(found >= 0 && found <= i) << i;
        }
    }
}

} // namespace
