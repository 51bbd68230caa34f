// The sales mode worked out from the loaded order, its lines and the visitor, and the order counters.
#include "tests/core/DmMainFixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

// Adds nothing to TDmMainFixture; it gives these tests their own suite name while using the base
// fixture's dm and Fill as they are.
class SalesModeTest : public TDmMainFixture
{
};

// Table-driven: each case loads an order header, its order lines and optionally a visitor, then
// checks the mode chosen. Read together, the cases show that without an order row or without lines
// the mode is VerkopenNormaal whatever the status, that status 3 becomes a named sale only with a
// visitor, and that status 5 falls back to normal.
TEST_F(SalesModeTest, ModeFollowsStatusLinesAndVisitor)
{
    using M = TTilloraMode;
    // Three order lines that are neither taken nor booked back, shared by several cases.
    const char* threeOpen = R"([{"OrderItemId":1},{"OrderItemId":2},{"OrderItemId":3}])";
    struct Case
    {
        const char* Name;
        const char* Order;     // nullptr: no header row
        const char* Lines;     // nullptr: lines table closed
        // When true, a one-row visitor table is loaded as well.
        bool Visitor;
        M Expected;
    };
    // For statuses 2 and 4 only the newest order line decides, here the last row with the highest
    // OrderItemId: with items 4 and 5, item 5 taken gives TerugboekenReservering though item 4 is
    // not, and item 5 untaken gives AfhalenReservering though item 4 is taken. Booked-back lines
    // that also carry Count -1 give TerugboekenBM rather than IsTeruggeboekt.
    const Case cases[] = {
        {"no order row", nullptr, threeOpen, false, M::VerkopenNormaal},
        {"order without lines", R"([{"Id":5,"Status":0}])", "[]", false, M::VerkopenNormaal},
        {"lines table closed", R"([{"Id":5,"Status":0}])", nullptr, false, M::VerkopenNormaal},
        {"new sale without visitor", R"([{"Id":5,"Status":3}])", threeOpen, false, M::VerkopenNormaal},
        {"new sale with visitor", R"([{"Id":5,"Status":3}])", threeOpen, true, M::VerkopenOpNaam},
        {"paid, none taken", R"([{"Id":5,"Status":0}])", threeOpen, false, M::Afhalen},
        {"authorised, none taken", R"([{"Id":5,"Status":1}])", threeOpen, true, M::Afhalen},
        {"paid, all taken", R"([{"Id":5,"Status":0}])",
         R"([{"OrderItemId":1,"TicketTaken":true},{"OrderItemId":2,"TicketTaken":true},{"OrderItemId":3,"TicketTaken":true}])",
         false, M::Afgehaald},
        {"paid, one booked back and one not taken", R"([{"Id":5,"Status":0}])",
         R"([{"OrderItemId":1,"BookedBackIn":9,"TicketTaken":true},{"OrderItemId":2},{"OrderItemId":3,"TicketTaken":true}])",
         false, M::IsTeruggeboektAndNietAfgehaald},
        {"paid, one booked back, rest taken", R"([{"Id":5,"Status":0}])",
         R"([{"OrderItemId":1,"BookedBackIn":9,"TicketTaken":true},{"OrderItemId":2,"TicketTaken":true}])", false,
         M::Afgehaald},
        {"paid, all booked back", R"([{"Id":5,"Status":0}])",
         R"([{"OrderItemId":1,"BookedBackIn":9},{"OrderItemId":2,"BookedBackIn":9},{"OrderItemId":3,"BookedBackIn":9}])",
         false, M::IsTeruggeboekt},
        {"paid, all booking back (and booked back)", R"([{"Id":5,"Status":0}])",
         R"([{"OrderItemId":1,"Count":-1,"BookedBackIn":9},{"OrderItemId":2,"Count":-1,"BookedBackIn":9}])", false,
         M::TerugboekenBM},
        {"reservation, newest line taken", R"([{"Id":5,"Status":2}])",
         R"([{"OrderItemId":4},{"OrderItemId":5,"TicketTaken":true}])", false, M::TerugboekenReservering},
        {"reservation, newest line not taken", R"([{"Id":5,"Status":2}])",
         R"([{"OrderItemId":4,"TicketTaken":true},{"OrderItemId":5}])", false, M::AfhalenReservering},
        {"waiting list, newest line taken", R"([{"Id":5,"Status":4}])",
         R"([{"OrderItemId":5,"TicketTaken":true}])", false, M::TerugboekenReservering},
        {"waiting list, not taken", R"([{"Id":5,"Status":4}])", threeOpen, true, M::AfhalenReservering},
        {"status 5", R"([{"Id":5,"Status":5}])", threeOpen, true, M::VerkopenNormaal},
    };
    for (const Case& c : cases) {
        // Names the case in any failure message, since all cases share one assertion.
        SCOPED_TRACE(c.Name);
        // Resets before each case; the cases that leave the order or lines table unfilled rely on
        // it not keeping the rows of the case before.
        dm->ResetTillora(false, false, false);
        // Starting from Init means a passing check shows the mode was set by this call, not left
        // by the previous case.
        dm->CurrentTilloraMode = M::Init;
        if (c.Order)
            Fill(dm->TableOrder, c.Order);
        if (c.Lines)
            Fill(dm->TableOrderDetails, c.Lines);
        if (c.Visitor)
            Fill(dm->TableVisitor, R"([{"Id":77}])");
        dm->AutomaticallyDetermineTilloraMode();
        // Compares names rather than enum values so a failure prints readable modes.
        EXPECT_EQ(EnumName(dm->CurrentTilloraMode), EnumName(c.Expected));
    }
}

// Recomputing after only the visitor table is closed, with order and lines left as they were, is
// enough to drop from VerkopenOpNaam to VerkopenNormaal.
TEST_F(SalesModeTest, ClosingTheVisitorTurnsANamedSaleBackToANormalOne)
{
    Fill(dm->TableOrder, R"([{"Id":5,"Status":3}])");
    Fill(dm->TableOrderDetails, R"([{"OrderItemId":1}])");
    Fill(dm->TableVisitor, R"([{"Id":77}])");
    dm->AutomaticallyDetermineTilloraMode();
    EXPECT_EQ(dm->CurrentTilloraMode, TTilloraMode::VerkopenOpNaam);
    dm->TableVisitor->Close();
    dm->AutomaticallyDetermineTilloraMode();
    EXPECT_EQ(dm->CurrentTilloraMode, TTilloraMode::VerkopenNormaal);
}

TEST_F(SalesModeTest, CountersDescribeTheLinesOfAPaidOrder)
{
    using namespace uCommon;
    Fill(dm->TableOrder, R"([{"Id":5,"Status":0}])");
    // Five order lines chosen to reach every counter: item 1 a taken shop product; items 2 and 3
    // untaken tickets, one with BookedBackIn and one with Count -1; item 4 an untaken product
    // rebooked to order 70; item 5 a taken ticket rebooked to order 71. Hence three tickets, two
    // products with one shop line among them, and one rebooked of each kind.
    Fill(dm->TableOrderDetails, R"([
        {"OrderItemId":1,"IsProduct":true,"IsShopProduct":true,"TicketTaken":true},
        {"OrderItemId":2,"IsProduct":false,"BookedBackIn":8,"IsChecked":false},
        {"OrderItemId":3,"IsProduct":false,"Count":-1},
        {"OrderItemId":4,"IsProduct":true,"OrderItemRebookOrderId":70},
        {"OrderItemId":5,"IsProduct":false,"TicketTaken":true,"OrderItemRebookOrderId":71}])");
    // Puts the cursor on the fifth row, which RecNo reports as 4, so the last check can see the
    // walk over the lines returns it there.
    dm->TableOrderDetails->Last();
    dm->AutomaticallyDetermineTilloraMode();

    EXPECT_EQ(CurrentOrderTicketCount, 3);
    EXPECT_EQ(CurrentOrderProductCount, 2);
    EXPECT_EQ(CurrentOrderHorecaProductCount, 1);
    EXPECT_EQ(CurrentOrderBookedBackedTicketCount, 1);
    EXPECT_EQ(CurrentOrderBookedBackedProductCount, 0);
    EXPECT_EQ(CurrentOrderWasBookedBackTicketCount, 1);
    EXPECT_EQ(CurrentOrderTicketTakenCount, 1);
    EXPECT_EQ(CurrentOrderProductTakenCount, 1);
    EXPECT_EQ(CurrentOrderHorecaProductsTakenCount, 1);
    EXPECT_EQ(CurrentOrderTicketNotTakenCount, 2);
    EXPECT_EQ(CurrentOrderProductNotTakenCount, 1);
    EXPECT_EQ(CurrentOrderHorecaProductsNotTakenCount, 0);
    EXPECT_EQ(CurrentOrderWasRebookedBackTicketCount, 1);
    EXPECT_EQ(CurrentOrderWasRebookedBackProductCount, 1);
    // Items 1 and 5 are taken, one product and one ticket, giving 2.
    EXPECT_EQ(dm->CurrentCountTicketsAlreadyTaken, 2);   // checked or not, tickets and products
    // One line is booked back and two tickets are not taken, so the mixed mode is chosen.
    EXPECT_EQ(dm->CurrentTilloraMode, TTilloraMode::IsTeruggeboektAndNietAfgehaald);
    EXPECT_EQ(dm->TableOrderDetails->RecNo(), 4);   // the walk puts the cursor back

    // An order under construction keeps the counters of the last order that had them.
    Fill(dm->TableOrder, R"([{"Id":6,"Status":3}])");
    // Status 3 with one order line; the expected counters are still those of the paid order above.
    Fill(dm->TableOrderDetails, R"([{"OrderItemId":9}])");
    dm->AutomaticallyDetermineTilloraMode();
    EXPECT_EQ(CurrentOrderTicketCount, 3);
    EXPECT_EQ(dm->CurrentCountTicketsAlreadyTaken, 2);

    // The full reset clears the line counters, not the taken and not-taken ones.
    dm->ResetTillora(true, true, false);
    EXPECT_EQ(CurrentOrderTicketCount, 0);
    EXPECT_EQ(CurrentOrderBookedBackedTicketCount, 0);
    EXPECT_EQ(CurrentOrderWasRebookedBackProductCount, 0);
    EXPECT_EQ(CurrentOrderTicketTakenCount, 1);
    EXPECT_EQ(CurrentOrderTicketNotTakenCount, 2);
    EXPECT_EQ(dm->CurrentCountTicketsAlreadyTaken, 2);
    // The reset also returns the mode to VerkopenNormaal.
    EXPECT_EQ(dm->CurrentTilloraMode, TTilloraMode::VerkopenNormaal);
}

// One taken shop product counts once in each of the product, shop and taken counters, and raises
// CurrentCountTicketsAlreadyTaken to 1 although the order has no tickets.
TEST_F(SalesModeTest, ATakenShopProductCountsAsProductShopLineAndTaken)
{
    using namespace uCommon;
    Fill(dm->TableOrder, R"([{"Id":5,"Status":0}])");
    Fill(dm->TableOrderDetails, R"([{"OrderItemId":1,"IsProduct":true,"IsShopProduct":true,"TicketTaken":true}])");
    dm->AutomaticallyDetermineTilloraMode();
    EXPECT_EQ(CurrentOrderProductCount, 1);
    EXPECT_EQ(CurrentOrderHorecaProductCount, 1);
    EXPECT_EQ(CurrentOrderProductTakenCount, 1);
    EXPECT_EQ(CurrentOrderHorecaProductsTakenCount, 1);
    EXPECT_EQ(CurrentOrderTicketCount, 0);
    EXPECT_EQ(dm->CurrentCountTicketsAlreadyTaken, 1);
    EXPECT_EQ(dm->CurrentTilloraMode, TTilloraMode::Afgehaald);
}

} // namespace
