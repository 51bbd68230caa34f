// The current-order panel and its line frames, built from the main data module's order tables
// against the demo venue.
#include "orders/uFrameOrderPaymentType.h"
#include "orders/uFrameOrderPaymentTypes.h"
#include "orders/uFrameOrderTable.h"
#include "orders/uFrameOrderTables.h"
#include "tests/orders/OrderPanelFixture.h"
#include "ui/MemTableModel.h"
#include "ui/TQComponents.h"
#include "ui/uFormSimpleTextDialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QToolButton>

namespace {

// Builds a demo show id from a date and a show kind: whole days since 1 January 2020 times ten,
// plus kind + 1. For example, 3 January 2020 with kind 1 gives 2 * 10 + 1 + 1 = 22, and the same
// day's kind 3 gives 24. For kinds 0 to 8 the last digit is kind + 1, so the ids of different days
// never meet.
int ShowOn(const QDate& day, int kind)
{
    // A date before 1 January 2020 gives a negative day count and therefore a negative id.
    return int(QDate(2020, 1, 1).daysTo(day)) * 10 + kind + 1;
}

// The demo's seated show of tonight in the Grote Zaal, where the orders to load have their seats: the
// ballet on Fridays and Saturdays, Hamlet on the other days.
bool BalletTonight()
{
    // Qt numbers Monday as 1, so days 5 and 6 are Friday and Saturday.
    return QDate::currentDate().dayOfWeek() >= 5 && QDate::currentDate().dayOfWeek() <= 6;
}

int Tonight()
{
    // Both kinds are dated today. The tests compare block, message and change show ids against
    // this value.
    return ShowOn(QDate::currentDate(), BalletTonight() ? 1 : 3);
}

// The next morning concert (Wednesdays and Sundays at 11:00): today's only while it has not begun, as
// 4001's tickets were sold before the demo started.
int NextConcert()
{
    // The search starts from today's date. At 11:00 or later today's concert has begun, so it
    // moves to tomorrow.
    QDate day = QDate::currentDate();
    if (QTime::currentTime() >= QTime(11, 0))
        day = day.addDays(1);
    // Steps a day at a time to the first Wednesday (3) or Sunday (7), which takes at most six
    // steps. Example: Wednesday at 11:30 moves to Thursday, then steps through Friday and Saturday
    // to Sunday. Wednesday at 10:00 stays on Wednesday.
    while (day.dayOfWeek() != 3 && day.dayOfWeek() != 7)
        day = day.addDays(1);
    // Kind 5 marks the morning concert in the show id.
    return ShowOn(day, 5);
}

} // namespace

using OrderPanel = TOrderPanelFixture;

// ------------------------------------------------------------------------------ empty order

TEST_F(OrderPanel, AnOrderWithoutLinesShowsTheHintTablesAndTextsButNoBlocks)
{
    // The header texts are set before loading, so the rebuild that Load runs shows them in the
    // order number and status labels.
    panel->OrderNrText = "Bestelling 4006";
    panel->StatusText = "Betaald";
    Load(4006);
    // Payments entered for the sale make no payments block while the order has no lines.
    dm->TableOrderPaymentTypes->Open();
    dm->TableOrderPaymentTypes->AppendRecord({{"PaymentTypeId", 1}, {"Amount", QVariant::fromValue(Currency::FromUnits(5))}});
    // Bind(-1) rebuilds the panel from the tables, now holding the appended payment row. As the
    // fades test shows, -1 lets no part fade in.
    panel->Bind(-1);

    EXPECT_TRUE(Shown(panel->lblNoItems));
    EXPECT_EQ(panel->lblNoItems->text(), "Sla een kaart of een product aan.");
    EXPECT_TRUE(Shown(panel->SVG2LinkedImageZK));
    EXPECT_TRUE(Shown(panel->tbOrderNr));
    EXPECT_EQ(panel->tbOrderNr->text(), "Bestelling 4006");
    EXPECT_TRUE(Shown(panel->lblStatusOrderText));
    EXPECT_EQ(panel->lblStatusOrderText->text(), "Betaald");
    // The tables frame is checked for null first, because the lines below read its visibility.
    ASSERT_NE(panel->frmOrderTables, nullptr);
    EXPECT_TRUE(Shown(panel->frmOrderTables));
    EXPECT_TRUE(panel->Blocks().isEmpty());
    // The order has a payment row yet no lines, so no payments frame is built at all.
    EXPECT_EQ(panel->FrameOrderPaymentTypes, nullptr);
    // Tables and no lines: the empty booking may be cancelled, by a user who may book back.
    EXPECT_TRUE(Shown(panel->btnDropReservation));
    EXPECT_EQ(panel->btnDropReservation->text(), "Annuleer deze lege tafel boeking");
    EXPECT_TRUE(panel->btnDropReservation->isEnabled());
    // The collector is made before the click, so the one cancel message the click sends lands in
    // it.
    TCollect<TBookbackEmptyReservationMessage> drop;
    panel->btnDropReservation->click();
    EXPECT_EQ(drop.Got.size(), 1u);

    // With the roles narrowed to Sale alone, the rebuilt cancel button still shows but is
    // disabled.
    SetRoles({"Sale"});
    panel->Bind(-1);
    EXPECT_TRUE(Shown(panel->btnDropReservation));
    EXPECT_FALSE(panel->btnDropReservation->isEnabled());
}

TEST_F(OrderPanel, ANewPanelAndAnEmptySaleShowOnlyTheHint)
{
    // Before any Bind, a fresh panel hides the header, the hint and the rebook bar. It starts
    // expanded and outside pick mode.
    EXPECT_FALSE(Shown(panel->tbOrderNr));
    EXPECT_FALSE(Shown(panel->lblStatusOrderText));
    EXPECT_FALSE(Shown(panel->lblNoItems));
    EXPECT_FALSE(Shown(panel->pnlRebook));
    EXPECT_FALSE(panel->SelectProductForProcessingModus);
    EXPECT_TRUE(panel->fIsExpanded);
    // Binding with no order loaded shows only the hint: no order number, no cancel button, no
    // tables frame and no action row.
    panel->Bind(-1);
    EXPECT_TRUE(Shown(panel->lblNoItems));
    EXPECT_FALSE(Shown(panel->tbOrderNr));
    EXPECT_FALSE(Shown(panel->btnDropReservation));
    EXPECT_EQ(panel->frmOrderTables, nullptr);
    EXPECT_FALSE(Shown(panel->LayoutActions));
}

// --------------------------------------------------------------------------------- blocks

TEST_F(OrderPanel, BlocksFollowTheGroupedViewWithStartAndHall)
{
    // Order 4001 is the paid demo order with seated, shop and concert lines.
    Load(4001);
    EXPECT_FALSE(Shown(panel->lblNoItems));
    // One block per run of a show in the grouped view, in its order.
    QList<int> runs;
    // Walks the grouped view row by row and collapses consecutive equal ShowIds into runs. For
    // ShowIds 5, 5, 9, 9, 5 the runs are 5, 9, 5, so a show that returns after another one gets a
    // second block.
    MemTable* view = dm->vqOrderDetailsGrouped;
    for (int i = 0; i < view->RecordCount(); ++i) {
        const int show = view->Record(i).AsInteger("ShowId");
        if (runs.isEmpty() || runs.last() != show)
            runs << show;
    }
    QList<int> blocks;
    for (auto* block : panel->Blocks())
        blocks << block->ShowId;
    EXPECT_EQ(blocks, runs);
    // Order 4001 has three runs: tonight's seated show, the shop's show 9 and the next morning
    // concert.
    ASSERT_EQ(blocks.size(), 3);

    for (auto* block : panel->Blocks()) {
        // The trace carries the block's title, so a failing check names its block.
        SCOPED_TRACE(block->lblEventTitle->text().toStdString());
        if (block->ShowId == Tonight()) {
            EXPECT_EQ(block->lblEventTitle->text(), BalletTonight() ? "Het Zwanenmeer" : "Hamlet");
            // The ballet starts at 20:00 and Hamlet at 20:15, both today. The expected label joins
            // the formatted start with the hall name.
            const QDateTime start(QDate::currentDate(), BalletTonight() ? QTime(20, 0) : QTime(20, 15));
            EXPECT_EQ(block->lblShowTime->text(),
                      "Start:  " + TGridFormat::FormatDateTime("ddd d-mmm h:nn", start) + " / Grote Zaal");
            EXPECT_TRUE(Shown(block->LayoutTimeRow));
            EXPECT_TRUE(Shown(block->btnRoommap));
            // A block's count adds up its rows' counts, as the merge test shows with 3 + 1 = 4.
            EXPECT_EQ(block->lblCount->text(), "4");
        } else if (block->ShowId == 9) {
            // The shop's show has no start: no time row.
            EXPECT_FALSE(Shown(block->LayoutTimeRow));
            EXPECT_FALSE(Shown(block->btnRoommap));
            EXPECT_EQ(block->lblCount->text(), "6");
        } else {
            EXPECT_EQ(block->ShowId, NextConcert());   // the morning concert
            EXPECT_TRUE(Shown(block->LayoutTimeRow));
            // The concert shows its time row but has no seat-map button.
            EXPECT_FALSE(Shown(block->btnRoommap));
        }
        // Height: title, lines, margin and padding, time row.
        int lines = 0;
        // Example: lines of 62 and 36 with a shown time row give 36 + 98 + 30 + 24 = 188. Without
        // the time row the height is 164.
        for (QWidget* line : block->Lines)
            lines += line->height();
        EXPECT_EQ(block->height(), 36 + lines + 30 + (block->LayoutTimeRow->isHidden() ? 0 : 24));
    }
}

TEST_F(OrderPanel, TheSeatMapButtonMakesItsShowCurrent)
{
    Load(4001);
    // The collector is made before the click, so it catches the one seat-map message.
    TCollect<TShowRoommapMessage> roommap;
    // Only tonight's block is clicked, so exactly one message is expected.
    for (auto* block : panel->Blocks())
        if (block->ShowId == Tonight())
            block->btnRoommap->click();
    ASSERT_EQ(roommap.Got.size(), 1u);
    // Besides sending the message, the click sets the shared current show id and its location.
    EXPECT_EQ(uCommon::CurrentShowId, Tonight());
    EXPECT_EQ(uCommon::CurrentShowLocation, "Grote Zaal");
}

TEST_F(OrderPanel, RebookLinesOfAShowFormASecondBlockFurtherDown)
{
    // Three rows: Hamlet item 12, Macbeth item 11 with a 1900 start, and Hamlet item 7. Item 7 is
    // a rebook row with negative count and price, sort order -1 and IsRebook set.
    Fill(dm->TableOrderDetails, R"([
      {"OrderId":1,"OrderItemId":12,"ShowId":5,"ShowTitle":"Hamlet","ShowDateTimeStart":"2030-05-01T20:15:00","Location":"Zaal 1","TicketTypeName":"Normaal","SalePrice":20,"Count":1,"DefaultSortOrder":0},
      {"OrderId":1,"OrderItemId":11,"ShowId":6,"ShowTitle":"Macbeth","ShowDateTimeStart":"1900-01-01T00:00:00","Location":"Zaal 2","TicketTypeName":"Normaal","SalePrice":20,"Count":1,"DefaultSortOrder":0},
      {"OrderId":1,"OrderItemId":7,"ShowId":5,"ShowTitle":"Hamlet","ShowDateTimeStart":"2030-05-01T20:15:00","Location":"Zaal 1","TicketTypeName":"Normaal","SalePrice":-20,"Count":-1,"DefaultSortOrder":-1,"IsRebook":true}])");
    SetOrder(1, 3);
    panel->Bind(-1);
    QList<int> blocks;
    for (auto* block : panel->Blocks())
        blocks << block->ShowId;
    // The rebook row of show 5 does not join the first Hamlet block. It forms a third block after
    // Macbeth.
    EXPECT_EQ(blocks, QList<int>({5, 6, 5}));
    const auto& all = panel->Blocks();
    ASSERT_EQ(all.size(), 3);
    // The rebook block lies lower in the column than the first Hamlet block.
    EXPECT_LT(all[0]->y(), all[2]->y());
    // The third block's first line is the rebook row, item 7.
    EXPECT_EQ(static_cast<TFrameOrderItemTicketDetail*>(all[2]->Lines.first())->OrderItemId, 7);
    // A start before 1920 has no time row.
    EXPECT_TRUE(all[1]->LayoutTimeRow->isHidden());
    EXPECT_EQ(all[0]->lblShowTime->text(),
              "Start:  " + TGridFormat::FormatDateTime("ddd d-mmm h:nn", QDateTime(QDate(2030, 5, 1), QTime(20, 15)))
                  + " / Zaal 1");
}

TEST_F(OrderPanel, EqualShopRowsMergeIntoOneLine)
{
    // Items 4, 3 and 2 are the same product at price 3 and merge into one line. Item 1 is the same
    // product at 2.50 and stays apart, so a different price keeps rows from merging.
    Fill(dm->TableOrderDetails, R"([
      {"OrderId":1,"OrderItemId":4,"ShowId":9,"ShowTitle":"Bar","TicketTypeId":301,"TicketTypeName":"Koffie","SalePrice":3,"Count":1,"IsShopProduct":true},
      {"OrderId":1,"OrderItemId":3,"ShowId":9,"ShowTitle":"Bar","TicketTypeId":301,"TicketTypeName":"Koffie","SalePrice":3,"Count":1,"IsShopProduct":true},
      {"OrderId":1,"OrderItemId":2,"ShowId":9,"ShowTitle":"Bar","TicketTypeId":301,"TicketTypeName":"Koffie","SalePrice":3,"Count":1,"IsShopProduct":true},
      {"OrderId":1,"OrderItemId":1,"ShowId":9,"ShowTitle":"Bar","TicketTypeId":301,"TicketTypeName":"Koffie","SalePrice":2.5,"Count":1,"IsShopProduct":true}])");
    SetOrder(1, 3);
    panel->Bind(-1);
    ASSERT_EQ(OrderItemDetailProducts.size(), 2);
    auto* merged = OrderItemDetailProducts[0];
    // The merged line counts 3 rows at 3 each, giving a total of 9.
    EXPECT_EQ(merged->Count, 3);
    EXPECT_EQ(merged->lblCount->text(), "3");
    EXPECT_EQ(merged->Total, Currency::FromUnits(9));
    EXPECT_EQ(merged->lblPriceTotal->text(), Currency::FromUnits(9).ToDutch(true, 2));
    EXPECT_EQ(merged->lblPrice->text(), Currency::FromUnits(3).ToDutch(true, 2));
    // The merged ids keep the table's order: 4, 3, 2.
    EXPECT_EQ(merged->MergedOrderItemIds, QList<int>({4, 3, 2}));
    auto* other = OrderItemDetailProducts[1];
    EXPECT_EQ(other->Count, 1);
    // The separate row keeps its own amount of 250 cents.
    EXPECT_EQ(other->Amount, Currency::FromCents(250));
    // The block's count adds both lines' counts: 3 + 1 = 4.
    EXPECT_EQ(panel->Blocks().first()->lblCount->text(), "4");
    // Shop rows make product lines only, never ticket lines.
    EXPECT_TRUE(OrderItemDetailTickets.isEmpty());
}

// ---------------------------------------------------------------------------- ticket lines

TEST_F(OrderPanel, TicketLineHeightAndSeatingFollowBarcodeSeatAndRoomMap)
{
    // Each case gives the JSON fields of one ticket line, the expected height, whether the seating
    // row shows, and the expected texts. scanned defaults to empty for cases that leave it out.
    struct Case { const char* name; const char* fields; int height; bool seating; const char* nr; const char* section;
                  const char* row; const char* seat; const char* scanned = ""; };
    // Lines without a seating row are 36 high, lines with one are 62. A seat shows its row even
    // without a barcode. The room-map case sets no scan status, so its scanned text stays empty.
    const Case cases[] = {
        {"no barcode, no seat", R"("Barcode":"","HasRoommap":false)", 36, false, "", "", "", ""},
        {"barcode", R"("Barcode":"1234","TicketScanStatus":"N","HasRoommap":false)", 62, true, "nr: 1234", "", "", "", "gescand: N"},
        // A discount (or a product sold on a show) comes with a number and a scan state but is no ticket.
        {"discount line", R"("Barcode":"DEMO90234","TicketScanStatus":"N","IsProduct":true,"HasRoommap":false)", 36, false,
         "", "", "", ""},
        {"room map", R"("Barcode":"1234","HasRoommap":true,"RoommapSection":"A","RoommapRow":"3","RoommapSeat":"12","RankName":"Rang 1")",
         62, true, "nr: 1234", "vak: A", "rij: 3", "stoel: 12"},
        {"seat without barcode", R"("Barcode":"","HasRoommap":true,"RoommapSection":"","RoommapRow":"3","RoommapSeat":"12")",
         62, true, "", "", "rij: 3", "stoel: 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Binds a single ticket line named Volwassene at price 25 with the case's fields. The null
        // check stops the case if no line came out.
        TFrameOrderItemTicketDetail* line = BindOneTicketLine(QStringLiteral("Volwassene"), 25, c.fields);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->height(), c.height);
        EXPECT_EQ(Shown(line->LayoutSeating), c.seating);
        EXPECT_EQ(line->lblTicketNr->text(), c.nr);
        EXPECT_EQ(line->lblScanned->text(), c.scanned);
        // The section label shows exactly when the case expects section text.
        EXPECT_EQ(Shown(line->lblSection), QString(c.section) != "");
        // A hidden label counts as empty text, so an empty expectation holds whether the label is
        // hidden or shown blank.
        EXPECT_EQ(line->lblSection->isHidden() ? QString() : line->lblSection->text(), c.section);
        EXPECT_EQ(line->lblRow->isHidden() ? QString() : line->lblRow->text(), c.row);
        EXPECT_EQ(line->lblSeat->isHidden() ? QString() : line->lblSeat->text(), c.seat);
        // Whatever the seating, the price shows as ToDutch(true, 2) of 25.
        EXPECT_EQ(line->lblPrice->text(), Currency::FromUnits(25).ToDutch(true, 2));
    }
}

TEST_F(OrderPanel, ExtraTextOfATicketLineDependsOnTheExternalType)
{
    // Each case gives an external type, the two references, the extra info and the expected text.
    struct Case { int type; const char* ref1; const char* ref2; const char* extra; const char* text; };
    // Type 60 gives "Unieke actie code: ref2(ref1)" and 61 the same with "Standaard". Type 51
    // gives "ref1(ref2)", type 1 ref1 alone, and type 50 ref1 up to its first '|'. Type 0 gives
    // the trimmed extra info, and type 2 gives nothing.
    const Case cases[] = {
        {60, "ABC123", "Zomer", "", "Unieke actie code: Zomer(ABC123)"},
        {61, "WELKOM", "Welkom", "", "Standaard actie code: Welkom(WELKOM)"},
        {51, "CV-1", "Jan", "", "CV-1(Jan)"},
        {1, "STRIP9", "x", "", "STRIP9"},
        {50, "6064|extra|x", "", "", "6064"},
        {50, "6064", "", "", "6064"},
        {0, "", "", "  bij de kassa ophalen  ", "bij de kassa ophalen"},
        {2, "W1", "", "", ""},
    };
    // One in-memory table serves every case. ExternalType is an integer field and the other three
    // are strings.
    MemTable rows;
    for (const char* f : {"ExternalType", "ExternalRef1", "ExternalRef2", "ExtraInfo"})
        rows.AddField(f, QString(f) == "ExternalType" ? TFieldKind::Integer : TFieldKind::String);
    rows.Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The check reads Current(), so it relies on each append leaving the new row current.
        // Earlier rows stay in the table but are not read again.
        rows.AppendRecord({{"ExternalType", c.type}, {"ExternalRef1", c.ref1}, {"ExternalRef2", c.ref2}, {"ExtraInfo", c.extra}});
        EXPECT_EQ(TFrameOrderItemTicketDetail::ExtraInfoText(rows.Current()), c.text);
    }
}

TEST_F(OrderPanel, AnActionCodeLineShowsItsTextUnderTheLine)
{
    Load(4001);
    // Looks up the ticket line of order item 80006, the action-code line of order 4001.
    TFrameOrderItemTicketDetail* line = Ticket(80006);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(Shown(line->lblExtraInfo));
    EXPECT_EQ(line->GetExtraInfoText(), "Unieke actie code: Zomeractie(ZOMER24)");
    // The shown extra-info label adds 15 to the seated height of 62.
    EXPECT_EQ(line->height(), 62 + 15);
    EXPECT_EQ(line->lblScanned->text(), "gescand: N");
}

TEST_F(OrderPanel, BookBackLinesLinkToTheOrderOnTheOtherSide)
{
    // The booking-back order: "Terugboeking van" asks for the order its line came from.
    Load(4002);
    // Item 80101 in order 4002 books back a line of another order, so its selection button is
    // disabled.
    TFrameOrderItemTicketDetail* back = Ticket(80101);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(Shown(back->btnBookbackBy));
    EXPECT_EQ(back->btnBookbackBy->text(), "Terugboeking van");
    EXPECT_FALSE(back->btnSelect->isEnabled());
    TCollect<TOrderDetailIdMessage> detail;
    // The click sends the line's own detail id with IsReversed set.
    back->btnBookbackBy->click();
    ASSERT_EQ(detail.Got.size(), 1u);
    EXPECT_TRUE(detail.Got[0].IsReversed);
    EXPECT_EQ(detail.Got[0].OrderDetailId, 80101);
    std::optional<int> from;
    // The lookup answers through a callback, so WaitFor polls until it has run. The line came from
    // order 4001.
    dm->GetOrderIdFromOrderDetailId(80101, true, [&](int id) { from = id; });
    ASSERT_TRUE(WaitFor([&] { return from.has_value(); }));
    EXPECT_EQ(*from, 4001);

    // The booked-back line in the original order.
    Load(4001);
    TFrameOrderItemTicketDetail* booked = Ticket(80003);
    ASSERT_NE(booked, nullptr);
    EXPECT_TRUE(Shown(booked->btnBookedBackIn));
    EXPECT_EQ(booked->btnBookedBackIn->text(), "Teruggeboekt in");
    EXPECT_FALSE(Shown(booked->btnRebookBy));
    // The booked-back line hides its seating row yet keeps the height of 62.
    EXPECT_FALSE(Shown(booked->LayoutSeating));
    EXPECT_EQ(OrderLines::Style(booked->lblTicketName), "_labelBookedBackStyle");
    EXPECT_EQ(OrderLines::Style(booked->lblPrice), "_labelBookedBackStyle");
    EXPECT_FALSE(booked->btnSelect->isEnabled());
    EXPECT_EQ(booked->height(), 62);
    // The detail collector still holds the first message, so this click's message is the second.
    // It names 80101, the line that booked this one back, with IsReversed cleared.
    booked->btnBookedBackIn->click();
    ASSERT_EQ(detail.Got.size(), 2u);
    EXPECT_FALSE(detail.Got[1].IsReversed);
    EXPECT_EQ(detail.Got[1].OrderDetailId, 80101);
    // A taken ticket has the taken style.
    EXPECT_EQ(OrderLines::Style(Ticket(80001)->lblTicketName), "_labelstyleTaken");
    EXPECT_EQ(OrderLines::Style(Ticket(80001)->lblSeat), "_labelstyleTaken");
}

TEST_F(OrderPanel, RebookedLinesShowBothLinksAndThePanelLinksTheNewOrder)
{
    Load(4003);
    // The collector is made before both clicks: index 0 comes from the line's button and index 1
    // from the panel's.
    TCollect<TOrderIdMessage> order;
    ASSERT_EQ(OrderItemDetailTickets.size(), 2);
    // Both lines of 4003 were booked back and rebooked, so each shows both links and cannot be
    // selected.
    for (auto* line : OrderItemDetailTickets) {
        EXPECT_TRUE(Shown(line->btnBookedBackIn));
        EXPECT_TRUE(Shown(line->btnRebookBy));
        EXPECT_EQ(line->btnRebookBy->text(), "Omgeboekt naar");
        EXPECT_FALSE(line->btnSelect->isEnabled());
    }
    // Clicking a line's rebook link also shows the panel's action row, with its "rebook by" button
    // but without the "original rebook order" one.
    OrderItemDetailTickets.first()->btnRebookBy->click();
    EXPECT_TRUE(Shown(panel->LayoutActions));
    EXPECT_TRUE(Shown(panel->btnRebookBy));
    EXPECT_FALSE(Shown(panel->btnOriginalRebookOrder));
    panel->btnRebookBy->click();
    ASSERT_EQ(order.Got.size(), 2u);
    // Both messages name order 4004, the order the lines were rebooked into.
    EXPECT_EQ(order.Got[0].OrderId, 4004);
    EXPECT_EQ(order.Got[1].OrderId, 4004);
}

// ------------------------------------------------------------------------------- selecting

TEST_F(OrderPanel, SelectingALineMarksItsRowAndUpdatesTheTotals)
{
    Load(4005);
    int totalsChanged = 0;
    // The hook counts totals changes and recomputes the totals, so the selected count can be read
    // right after a click.
    dm->OnTotalsChanged = [&] {
        ++totalsChanged;
        dm->OrderCalcTotals();
    };
    // Clears every selection first, so the first line starts unchecked, as the next check
    // confirms.
    dm->OrderSelectAllItems(false, 0);
    // The rebuild makes the line buttons follow the cleared table.
    panel->Bind(-1);
    TFrameOrderItemTicketDetail* line = OrderItemDetailTickets.first();
    EXPECT_FALSE(line->btnSelect->isChecked());
    line->btnSelect->click();
    EXPECT_TRUE(line->btnSelect->isChecked());
    // Checked looks up the row in TableOrderDetails by the line's order item id.
    EXPECT_TRUE(Checked(dm->TableOrderDetails, line->OrderItemId));
    EXPECT_EQ(totalsChanged, 1);
    // One click gives one totals change and one selected row.
    EXPECT_EQ(dm->CurrentCountSelectedOrderDetails, 1);

    // A merged product line marks every row in it.
    TFrameOrderItemProductDetail* product = OrderItemDetailProducts.first();
    // The first product line merges two rows, so its click selects both and the count becomes 1 +
    // 2 = 3.
    ASSERT_EQ(product->MergedOrderItemIds.size(), 2);
    product->btnSelect->click();
    EXPECT_TRUE(product->btnSelect->isChecked());
    for (int id : product->MergedOrderItemIds)
        EXPECT_TRUE(Checked(dm->TableOrderDetails, id));
    EXPECT_EQ(dm->CurrentCountSelectedOrderDetails, 3);
    // A second click on the product line unselects every row merged into it.
    product->btnSelect->click();
    for (int id : product->MergedOrderItemIds)
        EXPECT_FALSE(Checked(dm->TableOrderDetails, id));

    // A row the data module cannot find leaves the button up.
    TFrameOrderItemTicketDetail* other = OrderItemDetailTickets.last();
    // No row has id 999999, so the data module marks nothing and the button springs back
    // unchecked.
    other->OrderItemId = 999999;
    other->btnSelect->click();
    EXPECT_FALSE(other->btnSelect->isChecked());
    EXPECT_FALSE(other->IsChecked());
}

// -------------------------------------------------------------------------------- payments

TEST_F(OrderPanel, ACommittedOrderShowsWhenAndWhereItWasPaid)
{
    Load(4001);
    // The committed order 4001 has a payments frame with title, stamp, desk and two payment lines.
    TFrameOrderPaymentTypes* block = panel->FrameOrderPaymentTypes;
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(Shown(block->lblPaymentTitle));
    EXPECT_EQ(block->lblPaymentTitle->text(), "Betaling op:");
    // The block shows the stamp of the first done-payments row, so that table is moved to its
    // first row before the expected text is built.
    dm->TableOrderPaymenttypesDone->First();
    EXPECT_EQ(block->lblTimeDateStamp->text(),
              TGridFormat::FormatDateTime("ddd ddddd t", dm->TableOrderPaymenttypesDone->Current().AsDateTime("timeDateStamp")));
    EXPECT_EQ(block->lblTilloraName->text(), "Kassa Hal");
    ASSERT_EQ(block->Lines.size(), 2);
    // The total label is the sum of both lines' PaymentAmount.
    Currency total;
    for (auto* line : block->Lines)
        total += line->PaymentAmount();
    EXPECT_EQ(block->lblTotal->text(), total.ToDutch(true, 2));
    EXPECT_EQ(block->Lines[0]->lblPaymenTypeName->text(), "PIN");
    // The PIN line has no detail row. The gift card line has one.
    EXPECT_FALSE(Shown(block->Lines[0]->LayoutPaymentTypeDetail));
    EXPECT_EQ(block->Lines[1]->lblPaymenTypeName->text(), "Cadeaubon");
    EXPECT_TRUE(Shown(block->Lines[1]->LayoutPaymentTypeDetail));
    // A card's code shows by its last four only.
    EXPECT_EQ(block->Lines[1]->lblExtraInfo->text(), "Barcode: ***7890  Theaterbon, saldo na betaling € 5,00");
    // The height is 60 above the lines, each line's own height, and 40 below.
    EXPECT_EQ(block->height(), 60 + block->Lines[0]->height() + block->Lines[1]->height() + 40);
}

// A reservation took no money, yet it names the desk that made it: the block holds the desk only, no
// payment title, date or total.
TEST_F(OrderPanel, AReservationWithoutPaymentsNamesTheDeskThatMadeIt)
{
    Load(4912);
    // Status 2 is asserted first, so the checks below run only on the reservation.
    ASSERT_EQ(dm->OrderStatus(), 2);
    TFrameOrderPaymentTypes* block = panel->FrameOrderPaymentTypes;
    ASSERT_NE(block, nullptr);
    // The desk label and its name show. Title, stamp and total are hidden, and there are no
    // payment lines.
    EXPECT_TRUE(Shown(block->LblTillora));
    EXPECT_EQ(block->lblTilloraName->text(), "Kassa Hal");
    EXPECT_FALSE(Shown(block->lblPaymentTitle));
    EXPECT_FALSE(Shown(block->lblTimeDateStamp));
    EXPECT_FALSE(Shown(block->lblTotal));
    EXPECT_TRUE(block->Lines.isEmpty());
}

TEST_F(OrderPanel, AnOrderBeingSoldShowsTheEnteredPaymentsAndThisTill)
{
    Load(4005);
    // Before any payment is entered, the panel being sold has no payments frame.
    EXPECT_EQ(panel->FrameOrderPaymentTypes, nullptr);
    dm->TableOrderPaymentTypes->Open();
    // Three payments are entered. The first is cash of 10. The second is a card of 12.50 with
    // external type 2 and a note that repeats its number. The third is 0 on payment type 10 with
    // external type 10, a ref1 with a leading space and ref2 R7.
    dm->TableOrderPaymentTypes->AppendRecord({{"PaymentTypeId", 1}, {"Amount", QVariant::fromValue(Currency::FromUnits(10))}});
    dm->TableOrderPaymentTypes->AppendRecord({{"PaymentTypeId", 12}, {"Amount", QVariant::fromValue(Currency::FromCents(1250))},
                                              {"ExternalTypeId", 2}, {"ExternalRef1", "6064000011112222"},
                                              {"ExtraInfo", "Theaterbon 6064000011112222: saldo"}});
    dm->TableOrderPaymentTypes->AppendRecord({{"PaymentTypeId", 10}, {"Amount", QVariant::fromValue(Currency())},
                                              {"ExternalTypeId", 10}, {"ExternalRef1", " 2000000002"}, {"ExternalRef2", "R7"}});
    // The table is put on its first row. The final check shows that Bind leaves it there.
    dm->TableOrderPaymentTypes->First();
    panel->Bind(-1);
    TFrameOrderPaymentTypes* block = panel->FrameOrderPaymentTypes;
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(Shown(block->lblPaymentTitle));
    EXPECT_FALSE(Shown(block->lblTimeDateStamp));
    // While selling, the desk name comes from the current row of the tills table.
    EXPECT_EQ(block->lblTilloraName->text(), dm->TableTilloras->Current().AsString("Name"));
    ASSERT_EQ(block->Lines.size(), 3);
    EXPECT_EQ(block->Lines[0]->lblPaymenTypeName->text(), "Contant");
    // Card codes by their last four, also where the card's note repeats the code.
    EXPECT_EQ(block->Lines[1]->lblExtraInfo->text(), "Barcode: ***2222  Theaterbon ***2222: saldo");
    // The waiting-list type is not among this sale's payment types: no name.
    EXPECT_EQ(block->Lines[2]->lblPaymenTypeName->text(), "");
    // The leading space of " 2000000002" does not count, so the last four characters are 0002.
    // ref2 follows as "ref: R7".
    EXPECT_EQ(block->Lines[2]->lblExtraInfo->text(), "Barcode: ***0002 ref: R7) ");
    // The total is 10 + 12.50 + 0 = 22.50, or 2250 cents.
    EXPECT_EQ(block->lblTotal->text(), Currency::FromCents(2250).ToDutch(true, 2));
    // The payments table keeps its own current row.
    EXPECT_EQ(dm->TableOrderPaymentTypes->RecNo(), 0);
}

// --------------------------------------------------------------------------------- tables

TEST_F(OrderPanel, TablesBlockListsTablesAndOpensTheFirst)
{
    Load(4001);
    // Order 4001 has tables and lines, so the tables frame shows but the cancel button does not.
    TfrmOrderTables* tables = panel->frmOrderTables;
    ASSERT_NE(tables, nullptr);
    EXPECT_EQ(tables->lblTablesText->text(), "Tafel(s)");
    ASSERT_EQ(tables->Lines.size(), 2);
    // The first table is Tafel 4 with 4 seats. The second shows "-" for its seat count.
    EXPECT_EQ(tables->Lines[0]->lblTableName->text(), "Tafel 4");
    EXPECT_EQ(tables->Lines[0]->lblSeatCount->text(), "4");
    EXPECT_EQ(tables->Lines[1]->lblSeatCount->text(), "-");
    // The account line ends with the demo user's name.
    EXPECT_TRUE(tables->lblAccountInfo->text().endsWith("Demo Kassamedewerker"));
    EXPECT_FALSE(Shown(panel->btnDropReservation));   // the order has lines
    // Both collectors live through both orders, so the second order's messages are found by index
    // after the first's.
    TCollect<TShowHorecaTable> open;
    TCollect<TNotificationItem> notices;
    // Going to the first table of 4001 opens table 14 and raises no notice.
    tables->btnGotoTable->click();
    ASSERT_EQ(open.Got.size(), 1u);
    EXPECT_EQ(open.Got[0].TableId, 14);
    EXPECT_TRUE(notices.Got.empty());

    // Order 4006 has tables but no lines. Its go-to button opens table 21 and also raises one
    // information notice.
    Load(4006);
    ASSERT_NE(panel->frmOrderTables, nullptr);
    panel->frmOrderTables->btnGotoTable->click();
    ASSERT_EQ(open.Got.size(), 2u);
    EXPECT_EQ(open.Got[1].TableId, 21);
    ASSERT_EQ(notices.Got.size(), 1u);
    EXPECT_EQ(notices.Got[0].msg, "Tafelboeking was afgerond");
    EXPECT_EQ(notices.Got[0].NotificationType, TNotificationType::Information);
}

TEST_F(OrderPanel, NoTablesBlockWithoutTheBarRegister)
{
    // With the bar-register flag off in the member settings, no tables frame is built even for an
    // order with tables.
    SetMember(R"({"HasBarRegisterModule":false})");
    Load(4001);
    EXPECT_EQ(panel->frmOrderTables, nullptr);
}

// ---------------------------------------------------------------------------------- fades

TEST_F(OrderPanel, TheBindArgumentSteersWhatFadesIn)
{
    // Loading with -1 binds without any fade: neither the scroll area nor any line fades.
    Load(4005, -1);
    EXPECT_FALSE(OrderLines::IsFading(panel->LayoutScrollArea));
    for (auto* line : OrderItemDetailTickets)
        EXPECT_FALSE(OrderLines::IsFading(line));

    // Bind(0) fades the whole scroll area in, and no single line.
    panel->Bind(0);
    EXPECT_TRUE(OrderLines::IsFading(panel->LayoutScrollArea));
    for (auto* line : OrderItemDetailTickets)
        EXPECT_FALSE(OrderLines::IsFading(line));

    // A positive argument fades in only the ticket line with that order item id, here the last
    // one. The scroll area and the product lines stay still.
    const int added = OrderItemDetailTickets.last()->OrderItemId;
    panel->Bind(added);
    EXPECT_FALSE(OrderLines::IsFading(panel->LayoutScrollArea));
    for (auto* line : OrderItemDetailTickets)
        EXPECT_EQ(OrderLines::IsFading(line), line->OrderItemId == added) << line->OrderItemId;
    for (auto* line : OrderItemDetailProducts)
        EXPECT_FALSE(OrderLines::IsFading(line));

    // The payments block fades in on every rebuild.
    Load(4001, -1);
    ASSERT_NE(panel->FrameOrderPaymentTypes, nullptr);
    EXPECT_TRUE(OrderLines::IsFading(panel->FrameOrderPaymentTypes));
    // A fade ends with the line fully shown and without its effect.
    OrderPanelTimings.FadeDelayMs = 0;
    panel->Bind(0);
    EXPECT_TRUE(WaitFor([&] { return !OrderLines::IsFading(panel->LayoutScrollArea); }, 3000));
    EXPECT_EQ(panel->LayoutScrollArea->graphicsEffect(), nullptr);
}

TEST_F(OrderPanel, SwitchExpandFoldsAndUnfoldsEveryBlock)
{
    Load(4001);
    // The block list is kept so the same blocks are checked after folding.
    const QList<TFrameOrderItemTicket*> blocks = panel->Blocks();
    // SwitchExpand folds every block to height 88, hides its tickets and clears fIsExpanded.
    panel->SwitchExpand();
    EXPECT_FALSE(panel->fIsExpanded);
    for (auto* block : blocks) {
        EXPECT_EQ(block->height(), 88);
        EXPECT_FALSE(Shown(block->LayoutTickets));
        EXPECT_FALSE(block->IsExpanded());
    }
    // A rebuild keeps the state.
    panel->Bind(-1);
    for (auto* block : panel->Blocks())
        EXPECT_EQ(block->height(), 88);
    // A second switch unfolds every block again.
    panel->SwitchExpand();
    for (auto* block : panel->Blocks()) {
        EXPECT_TRUE(block->IsExpanded());
        EXPECT_TRUE(Shown(block->LayoutTickets));
    }
    // A click on a block's title folds it alone.
    TFrameOrderItemTicket* first = panel->Blocks().first();
    // A left click at (20, 15) on the first block's wrap panel folds just that block. The last
    // block stays open.
    QTest::mouseClick(first->PanelWrap, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_EQ(first->height(), 88);
    EXPECT_TRUE(panel->Blocks().last()->IsExpanded());
    // A second click unfolds the block and fades its tickets in.
    QTest::mouseClick(first->PanelWrap, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_TRUE(first->IsExpanded());
    EXPECT_TRUE(OrderLines::IsFading(first->LayoutTickets));
}

// ----------------------------------------------------------------------------- ticket type

TEST_F(OrderPanel, TheNameChangesTheTicketTypeOnlyWithTheRoleOnAnUnpaidOrder)
{
    // On the paid order 4001 the ticket names take no clicks.
    Load(4001);   // paid
    for (auto* line : OrderItemDetailTickets)
        EXPECT_FALSE(line->lblTicketName->HitTest());
    Load(4005);   // being sold, the demo user has the role
    for (auto* line : OrderItemDetailTickets)
        EXPECT_TRUE(line->lblTicketName->HitTest());
    // Narrowing the roles to Sale alone removes the clicks from the names after a rebuild.
    SetRoles({"Sale"});
    panel->Bind(-1);
    for (auto* line : OrderItemDetailTickets)
        EXPECT_FALSE(line->lblTicketName->HitTest());
}

TEST_F(OrderPanel, ChangingTheTicketTypeSendsOnlyAnotherType)
{
    Load(4005);
    // Picks the ticket line of type 101. If several match, the last one wins.
    TFrameOrderItemTicketDetail* line = nullptr;
    for (auto* l : OrderItemDetailTickets)
        if (l->TicketTypeId == 101)
            line = l;
    ASSERT_NE(line, nullptr);
    TCollect<TChangeTicketTypeMessage> change;
    // A click on the name sends the change message with the label and the line's ids.
    QTest::mouseClick(line->lblTicketName, Qt::LeftButton);
    ASSERT_EQ(change.Got.size(), 1u);
    EXPECT_EQ(change.Got[0].Control, line->lblTicketName);
    EXPECT_EQ(change.Got[0].OrderItemId, line->OrderItemId);
    // The line belongs to tonight's show, rank 1 and type 101.
    EXPECT_EQ(change.Got[0].ShowId, Tonight());
    EXPECT_EQ(change.Got[0].RankId, 1);
    EXPECT_EQ(change.Got[0].TicketTypeId, 101);

    TTicketTypeComboBox* box = panel->cmbChangeTicketType;
    // The box opens after the click, so WaitFor polls for it. It sits on the clicked label, is
    // tagged with the item id, lists at least three types and starts on Volwassene.
    ASSERT_TRUE(WaitFor([&] { return Shown(box); }));
    EXPECT_EQ(box->parentWidget(), line->lblTicketName);
    EXPECT_EQ(box->Tag, line->OrderItemId);
    ASSERT_GE(box->count(), 3);
    EXPECT_EQ(box->currentText(), "Volwassene");

    // The same type again: nothing goes out and the box stays.
    backend.ClearRequests();
    box->hidePopup();
    // The 50 ms wait lets any queued request go out before the check.
    QTest::qWait(50);
    EXPECT_TRUE(Sent("/OrderItemUpdateTicketType").empty());
    EXPECT_TRUE(Shown(box));

    // Another type: its prices, no external type, a ticket.
    box->showPopup();
    box->setCurrentIndex(box->findText("Kind t/m 12 jaar"));
    bool changed = false;
    // The hook rebuilds the panel once the type has changed. It is set before the popup closes,
    // because the change arrives later.
    dm->OnTicketTypeChanged = [&] { changed = true; panel->Bind(-1); };
    box->hidePopup();
    ASSERT_TRUE(WaitFor([&] { return changed; }));
    // Exactly one update goes out: order 4005, the line's item id, type 102, sale price 12.50,
    // booking price 0.00, external type 0 and isTicket True.
    const auto sent = Sent("/OrderItemUpdateTicketType");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Header("orderId"), "4005");
    EXPECT_EQ(sent[0].Header("orderItemId"), std::to_string(change.Got[0].OrderItemId));
    EXPECT_EQ(sent[0].Header("ticketTypeId"), "102");
    EXPECT_EQ(sent[0].Header("salePrice"), "12.50");
    EXPECT_EQ(sent[0].Header("bookingPrice"), "0.00");
    EXPECT_EQ(sent[0].Header("externalType"), "0");
    EXPECT_EQ(sent[0].Header("isTicket"), "True");
    // The rebuild took the box back before the old lines went.
    EXPECT_EQ(box->parentWidget(), panel);
    EXPECT_FALSE(Shown(box));
}

TEST_F(OrderPanel, ARebuildNeverLeavesAPointerToAFreedLine)
{
    Load(4005);
    // QPointers watch the first line and its label, so the test can see them freed. The change
    // message is then sent by hand for that line.
    QPointer<TFrameOrderItemTicketDetail> old = OrderItemDetailTickets.first();
    QPointer<QLabel> label = old->lblTicketName;
    TMsg::Send(TChangeTicketTypeMessage{label, old->OrderItemId, old->ShowId, old->RankId, old->TicketTypeId});
    // Rebuilt before the ticket types arrive: the box must not open over the freed label.
    panel->Bind(-1);
    // The rebuild takes the box back onto the panel and drops the old line from the list.
    EXPECT_EQ(panel->cmbChangeTicketType->parentWidget(), panel);
    EXPECT_FALSE(OrderItemDetailTickets.contains(old.data()));
    // After 300 ms the old line has been deleted. The box did not open over it when the types came
    // in, and it is still on the panel.
    QTest::qWait(300);
    EXPECT_TRUE(old.isNull());
    EXPECT_FALSE(Shown(panel->cmbChangeTicketType));
    EXPECT_EQ(panel->cmbChangeTicketType->parentWidget(), panel);
    // Every new line is visible within the panel.
    for (auto* line : OrderItemDetailTickets)
        EXPECT_TRUE(line->isVisibleTo(panel));
}

// ---------------------------------------------------------------------------------- picks

TEST_F(OrderPanel, ADiscountPickAnswersWithThePickedProduct)
{
    Load(4001);
    TCollect<TResponseUserSelectedProductForDiscountMessage> answers;
    TMsg::Send(TRequestUserSelectedProductForDiscountMessage{});
    // The discount request shows the prompt, switches on pick mode and starts the blink.
    EXPECT_TRUE(Shown(panel->pnlProductSelectMessage));
    EXPECT_EQ(panel->lblProductSelectionMessage->text(), "Kies een product voor uw korting.");
    EXPECT_TRUE(panel->SelectProductForProcessingModus);
    EXPECT_TRUE(panel->BlinkRunning());
    TFrameOrderItemProductDetail* wine = Product("Rode wijn");
    ASSERT_NE(wine, nullptr);
    // While the pick runs, the wine's name takes clicks.
    EXPECT_TRUE(wine->lblProductName->HitTest());
    // Clicking the wine answers with its item id, type 302, name and amount of 4.50.
    QTest::mouseClick(wine->lblProductName, Qt::LeftButton);
    ASSERT_EQ(answers.Got.size(), 1u);
    EXPECT_EQ(answers.Got[0].OrderItemId, wine->OrderItemId);
    EXPECT_EQ(answers.Got[0].TicketTypeId, 302);
    EXPECT_EQ(answers.Got[0].productName, "Rode wijn");
    EXPECT_EQ(answers.Got[0].Amount, Currency::FromCents(450));

    // The close button ends the pick and takes the clicks off the names.
    panel->btnCloseProductDiscount->click();
    EXPECT_FALSE(Shown(panel->pnlProductSelectMessage));
    EXPECT_FALSE(panel->SelectProductForProcessingModus);
    EXPECT_FALSE(panel->BlinkRunning());
    EXPECT_FALSE(wine->lblProductName->HitTest());
}

TEST_F(OrderPanel, ARevenuePickMarksAProductWithStockAndRefusesOneWithout)
{
    Load(4001);
    std::vector<TOrderItem> updates;
    // The hook collects the order items the panel sends for the pick.
    panel->OnOrderItemUpdate = [&](const TOrderItem& item) { updates.push_back(item); };
    TMsg::Send(TRevenueTypeSelectTypeMessage{TRevenueType::rtDamaged, "Beschadigd"});
    // The revenue type's name appears lower-cased in the prompt: "Beschadigd" becomes
    // "beschadigd".
    EXPECT_EQ(panel->lblProductSelectionMessage->text(), "Kies een product voor uw beschadigd.");
    EXPECT_TRUE(panel->SelectProductForProcessingModus);

    // Coffee is sold without stock.
    TFrameOrderItemProductDetail* coffee = Product("Koffie");
    ASSERT_NE(coffee, nullptr);
    // Coffee takes the click but has no stock. No update goes out, and one text dialog with the
    // stock message opens directly on the form.
    EXPECT_TRUE(coffee->AcceptProductRevenueClick());
    QTest::mouseClick(coffee->lblProductName, Qt::LeftButton);
    EXPECT_TRUE(updates.empty());
    const auto messages = form->findChildren<TSimpleTextDialog*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first()->MemoText->toPlainText(), "Dit kan alleen met producten met een voorraad.");

    TFrameOrderItemProductDetail* snack = Product("Bitterballen (8 st.)");
    ASSERT_NE(snack, nullptr);
    // The pick leaves the order details table on its current row.
    const int row = dm->TableOrderDetails->RecNo();
    QTest::mouseClick(snack->lblProductName, Qt::LeftButton);
    EXPECT_EQ(dm->TableOrderDetails->RecNo(), row);
    ASSERT_EQ(updates.size(), 1u);
    // The snack gives one item that refers to its row and keeps type 303. Its name gains "
    // (Beschadigd)", and sale price, book price and BTW are zero. It updates the existing row with
    // count 1, prio 5 and show 9, as a shop product of limited capacity.
    const TOrderItem& item = updates[0];
    EXPECT_EQ(item.OrgOrderDetailId, snack->OrderItemId);
    EXPECT_EQ(item.TicketTypeId, 303);
    EXPECT_EQ(item.Ticketname, "Bitterballen (8 st.) (Beschadigd)");
    EXPECT_EQ(item.SalePrice, Currency());
    EXPECT_EQ(item.BookPrice, Currency());
    EXPECT_EQ(item.BTW, Currency());
    EXPECT_TRUE(item.DoUpdateExisting);
    EXPECT_EQ(item.RevenueType, TRevenueType::rtDamaged);
    EXPECT_FALSE(item.CapacityIsUnlimited);
    EXPECT_TRUE(item.IsShopProduct);
    EXPECT_EQ(item.Count, 1);
    EXPECT_EQ(item.Prio, 5);
    EXPECT_EQ(item.ShowId, 9);

    // Any rebuild ends the pick.
    panel->Bind(-1);
    EXPECT_FALSE(panel->SelectProductForProcessingModus);
    EXPECT_FALSE(Shown(panel->pnlProductSelectMessage));
    for (auto* line : OrderItemDetailProducts)
        EXPECT_FALSE(line->lblProductName->HitTest());
}

TEST_F(OrderPanel, TicketLinesAndFreeProductsTakeNoPick)
{
    // Water at price 0 and wine at 4, both shop products of show 9.
    Fill(dm->TableOrderDetails, R"([
      {"OrderId":1,"OrderItemId":2,"ShowId":9,"TicketTypeId":301,"TicketTypeName":"Water","SalePrice":0,"Count":1,"IsShopProduct":true},
      {"OrderId":1,"OrderItemId":1,"ShowId":9,"TicketTypeId":302,"TicketTypeName":"Wijn","SalePrice":4,"Count":1,"IsShopProduct":true}])");
    SetOrder(1, 3);
    panel->Bind(-1);
    // With the discount pick running, only the priced wine takes clicks.
    TMsg::Send(TRequestUserSelectedProductForDiscountMessage{});
    EXPECT_FALSE(Product("Water")->lblProductName->HitTest());
    EXPECT_TRUE(Product("Wijn")->lblProductName->HitTest());
}

// --------------------------------------------------------------------------------- rebook

TEST_F(OrderPanel, AnActiveRebookShowsItsBarWhichEndsIt)
{
    Load(4005);
    EXPECT_FALSE(Shown(panel->pnlRebook));
    // Opening vtRebook and appending a rebook row makes the rebook active for the next Bind.
    dm->vtRebook->Open();
    dm->vtRebook->AppendRecord({{"OrderItemId", 1}, {"IsRebook", true}});
    panel->Bind(-1);
    EXPECT_TRUE(Shown(panel->pnlRebook));
    EXPECT_EQ(panel->lblRebook->text(), "Omboeken is actief. Voeg nu de nieuwe kaarten of producten toe.");
    TCollect<TReloadOrderItems> reload;
    // The clear button ends the rebook and asks once for the order items to reload.
    panel->btnClearRebook->click();
    EXPECT_FALSE(dm->IsRebookActive());
    EXPECT_EQ(reload.Got.size(), 1u);
}

TEST_F(OrderPanel, SubscriptionsLiveAsLongAsThePanel)
{
    // The BindCard subscriber count is taken before loading, so subscribers other than the panel
    // cancel out of the comparison.
    const int before = TMsg::SubscriberCount<TBindCardMessage>();
    Load(4005);
    // Deleting the panel drops its BindCard subscription. The pointer is cleared so it is not used
    // again.
    delete panel;
    panel = nullptr;
    EXPECT_EQ(TMsg::SubscriberCount<TBindCardMessage>(), before - 1);
    // These three message types end with no subscriber at all.
    EXPECT_EQ(TMsg::SubscriberCount<TChangeTicketTypeMessage>(), 0);
    EXPECT_EQ(TMsg::SubscriberCount<TRevenueTypeSelectTypeMessage>(), 0);
    EXPECT_EQ(TMsg::SubscriberCount<TRequestUserSelectedProductForDiscountMessage>(), 0);
    // The ticket line list is emptied along with the panel.
    EXPECT_TRUE(OrderItemDetailTickets.isEmpty());
    // A message after the panel went reaches nothing.
    TMsg::Send(TBindCardMessage{});
}

TEST_F(OrderPanel, TheBindCardMessageRebuilds)
{
    Load(4005);
    // The BindCard message replaces the blocks and rebuilds without the scroll-area fade, like
    // Bind(-1).
    QPointer<TFrameOrderItemTicket> old = panel->Blocks().first();
    TMsg::Send(TBindCardMessage{});
    EXPECT_FALSE(panel->Blocks().contains(old.data()));
    EXPECT_FALSE(OrderLines::IsFading(panel->LayoutScrollArea));
}

TEST_F(OrderPanel, AnOrderPaidWithTheRebookTypeLinksTheOrderItCameFrom)
{
    Load(4004);
    // Before the setting, order 4004 shows no action row.
    EXPECT_FALSE(Shown(panel->LayoutActions));
    SetMember(R"({"RebookPaymenttypeId":2})");   // the demo's rebook order was paid with type 2
    panel->Bind(-1);
    // After the rebuild with rebook payment type 2, the action row shows only the original-order
    // button.
    EXPECT_TRUE(Shown(panel->LayoutActions));
    EXPECT_TRUE(Shown(panel->btnOriginalRebookOrder));
    EXPECT_FALSE(Shown(panel->btnRebookBy));
    EXPECT_EQ(panel->btnOriginalRebookOrder->text(), "Omboeking van");
    TCollect<TOrderIdRebookedByMessage> rebookedBy;
    // The click asks for the order 4004 was rebooked from, with GetBookbackedOrderId cleared and
    // OrderId set to 4004 itself.
    panel->btnOriginalRebookOrder->click();
    ASSERT_EQ(rebookedBy.Got.size(), 1u);
    EXPECT_FALSE(rebookedBy.Got[0].GetBookbackedOrderId);
    EXPECT_EQ(rebookedBy.Got[0].OrderId, 4004);
}

TEST_F(OrderPanel, ATicketTypeChangeKeepsTheScrollPositionForOneRebuild)
{
    // A 220-high panel makes order 4005 taller than its scroll area, so the bar can reach 60.
    panel->setGeometry(0, 0, 440, 220);
    Load(4005);
    QScrollBar* bar = panel->scrollboxOrderDetail->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 60);
    // Scrolled to 60, the test clicks the first line's name to start a type change.
    bar->setValue(60);
    TFrameOrderItemTicketDetail* line = OrderItemDetailTickets.first();
    QTest::mouseClick(line->lblTicketName, Qt::LeftButton);
    TTicketTypeComboBox* box = panel->cmbChangeTicketType;
    ASSERT_TRUE(WaitFor([&] { return Shown(box); }));
    // Picks index 1 when the box is on 0 and index 0 otherwise, so the chosen type always differs.
    box->setCurrentIndex(box->currentIndex() == 0 ? 1 : 0);
    bool changed = false;
    dm->OnTicketTypeChanged = [&] { changed = true; panel->Bind(-1); };
    box->hidePopup();
    ASSERT_TRUE(WaitFor([&] { return changed; }));
    // The rebuild after the change keeps the bar at 60. The short wait lets queued scrolling
    // settle first.
    QTest::qWait(20);
    EXPECT_EQ(bar->value(), 60);
    // The next plain rebuild goes back to the top, so the kept position lasts one rebuild only.
    panel->Bind(-1);
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(OrderPanel, InANarrowColumnTheScanStateMovesUnderTheNameWhereTheNumbersRowHoldsIt)
{
    // Each case gives the fields, the line width, and whether the scan state must sit under the
    // name in the seating row.
    struct Case { const char* name; const char* fields; int width; bool below; };
    // At 420 the state stays beside the name. At 240 it moves to the seating row when that row has
    // a number, and stays beside the name when it has none. In the last case the long section
    // wraps the row.
    const Case cases[] = {
        {"wide: beside the name", R"("TicketScanStatus":"N","Barcode":"DEMO90002","HasRoommap":false)", 420, false},
        {"narrow: under the name", R"("TicketScanStatus":"N","Barcode":"DEMO90002","HasRoommap":false)", 240, true},
        {"narrow, no number row: beside the name", R"("TicketScanStatus":"N","Barcode":"","HasRoommap":false)", 240, false},
        {"narrow, the seat fills the number row: the number and scan state on a row of their own",
         R"("TicketScanStatus":"N","Barcode":"DEMO90002","HasRoommap":true,"RoommapSection":"Balkon links","RoommapRow":"12","RoommapSeat":"104","RankName":"Rang 1")", 240, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFrameOrderItemTicketDetail* line = BindOneTicketLine(QStringLiteral("Kind t/m 12 jaar"), 12.5, c.fields);
        ASSERT_NE(line, nullptr);
        // Only the width changes. The line keeps its height and lays itself out again.
        line->resize(c.width, line->height());
        EXPECT_TRUE(Shown(line->lblScanned));
        EXPECT_EQ(line->lblScanned->text(), "gescand: N");
        // Sitting under the name means the scan label's parent is LayoutSeating.
        EXPECT_EQ(line->lblScanned->parentWidget() == line->LayoutSeating, c.below);
        const auto* name = static_cast<TElidedLabel*>(line->lblTicketName);
        // Where the state moved, or the line is wider than 400, the name shows unelided.
        if (c.below || c.width > 400)
            EXPECT_FALSE(name->IsElided()) << name->ShownText().toStdString();
        // On a row of their own the ticket number and the scan state read whole, over the seating texts.
        if (line->SeatingWrapped()) {
            EXPECT_TRUE(c.below);
            for (const QLabel* label : {line->lblTicketNr, line->lblScanned})
                EXPECT_FALSE(static_cast<const TElidedLabel*>(label)->IsElided()) << label->text().toStdString();
            for (const QLabel* label : {line->lblSeat, line->lblRow})
                EXPECT_GT(label->y(), line->lblTicketNr->y()) << label->objectName().toStdString();
            EXPECT_EQ(line->height(), 3 * (uCommon::Row_Height - 10) + 10);
        }
        // Whatever its row, nothing on it lies over another.
        const QWidget* row = line->lblScanned->parentWidget();
        for (const QWidget* other : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != line->lblScanned && !other->isHidden())
                EXPECT_FALSE(other->geometry().intersects(line->lblScanned->geometry())) << other->objectName().toStdString();
        EXPECT_LE(line->lblScanned->geometry().right(), row->width());
    }
}

// In the narrowest order column a line keeps its amounts whole and its name's start; what gives way
// is the less important text: the scan state beside the name (to the number's row or to "…"), the unit
// price of a product, and of the number's row the longest text first, so a short section stays whole.
TEST_F(OrderPanel, InTheNarrowestColumnAmountsStayWholeTheNameKeepsItsStartAndTheLongestTextGivesWay)
{
    // keepsItsStart holds when at least two characters show and the shown text does not begin with
    // "…".
    const auto keepsItsStart = [](const QLabel* label) {
        const QString shown = static_cast<const TElidedLabel*>(label)->ShownText();
        return shown.size() >= 2 && !shown.startsWith(QStringLiteral("…"));
    };
    // whole holds when the full text fits the label's contents width and the label lies inside its
    // parent.
    const auto whole = [](const QLabel* label) {
        return label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width()
               && label->geometry().left() >= 0 && label->geometry().right() < label->parentWidget()->width();
    };
    // apart holds when no two visible direct children of the row overlap.
    const auto apart = [](const QWidget* row) {
        const auto kids = row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (const QWidget* a : kids)
            for (const QWidget* b : kids)
                if (a != b && !a->isHidden() && !b->isHidden() && a->geometry().intersects(b->geometry()))
                    return false;
        return true;
    };
    struct Case { const char* name; const char* fields; int width; };
    // The widths are 180, 180, 340 and 440. At 340 the short section "Zaal" must stay whole while
    // the long barcode is cut.
    const Case cases[] = {
        {"scanned, no number row", R"("TicketScanStatus":"2","Barcode":"","HasRoommap":false)", 180},
        {"scanned, a long barcode and a seat in the hall",
         R"("TicketScanStatus":"2","Barcode":"DEMO9000212345678-12","HasRoommap":true,"RoommapSection":"Zaal","RoommapRow":"12","RoommapSeat":"104","RankName":"Rang 1")",
         180},
        {"a roomier column: the short section whole, the long number cut",
         R"("TicketScanStatus":"2","Barcode":"DEMO9000212345678-12","HasRoommap":true,"RoommapSection":"Zaal","RoommapRow":"12","RoommapSeat":"104","RankName":"Rang 1")",
         340},
        {"wide", R"("TicketScanStatus":"2","Barcode":"DEMO90002","HasRoommap":true,"RoommapSection":"Zaal","RoommapRow":"12","RoommapSeat":"104","RankName":"Rang 1")",
         440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFrameOrderItemTicketDetail* line =
            BindOneTicketLine(QStringLiteral("Kinderen tot en met twaalf jaar onder begeleiding"), 12.5, c.fields);
        ASSERT_NE(line, nullptr);
        line->resize(c.width, line->height());
        EXPECT_TRUE(keepsItsStart(line->lblTicketName)) << static_cast<TElidedLabel*>(line->lblTicketName)->ShownText().toStdString();
        EXPECT_TRUE(whole(line->lblPrice));
        EXPECT_TRUE(Shown(line->lblScanned));
        EXPECT_TRUE(keepsItsStart(line->lblScanned)) << static_cast<TElidedLabel*>(line->lblScanned)->ShownText().toStdString();
        EXPECT_TRUE(apart(line->LayoutTicketDetailTitle));
        // The seating checks run only when the section shows. Every seating text keeps its start
        // and ends within the row, and from 340 up the section is whole.
        if (Shown(line->lblSection)) {
            if (c.width >= 340)
                EXPECT_TRUE(whole(line->lblSection)) << "the short section stays whole";
            for (QLabel* label : {line->lblTicketNr, line->lblSeat, line->lblRow, line->lblRankName, line->lblSection})
                EXPECT_TRUE(keepsItsStart(label)) << static_cast<TElidedLabel*>(label)->ShownText().toStdString();
            EXPECT_TRUE(apart(line->LayoutSeating));
            for (QLabel* label : {line->lblSeat, line->lblRow, line->lblRankName, line->lblSection})
                EXPECT_LE(label->geometry().right(), line->LayoutSeating->width()) << label->objectName().toStdString();
        }
        // Above 400 the ticket number is no longer elided.
        if (c.width > 400)
            EXPECT_FALSE(static_cast<TElidedLabel*>(line->lblTicketNr)->IsElided());
    }

    // A card sold, at more than a thousand: both amounts where the name keeps its start beside them,
    // else the total alone.
    Fill(dm->TableOrderDetails, R"([
      {"OrderId":1,"OrderItemId":4,"ShowId":9,"ShowTitle":"Bar","TicketTypeId":301,"TicketTypeName":"Cadeaukaart van het Koninklijk Theater","SalePrice":1234.5,"Count":1,"IsShopProduct":true}])");
    // A single card row of 1234.50 on show 9.
    SetOrder(1, 3);
    panel->Bind(-1);
    ASSERT_EQ(OrderItemDetailProducts.size(), 1);
    TFrameOrderItemProductDetail* card = OrderItemDetailProducts[0];
    // At 180 the unit price hides and the total alone stays whole. At 460 both show. The check
    // puts the boundary at 300.
    for (const int width : {180, 460}) {
        SCOPED_TRACE(width);
        card->resize(width, card->height());
        EXPECT_TRUE(keepsItsStart(card->lblProductName)) << static_cast<TElidedLabel*>(card->lblProductName)->ShownText().toStdString();
        EXPECT_TRUE(whole(card->lblPriceTotal));
        if (!card->lblPrice->isHidden())
            EXPECT_TRUE(whole(card->lblPrice));
        EXPECT_EQ(card->lblPrice->isHidden(), width < 300);
        EXPECT_TRUE(apart(card->LayoutTicketDetailTitle));
    }
}

// Where the line cannot hold everything, what gives way is decided by what the cashier needs: the
// amount whole and the name's start before the scan state; the row and seat numbers whole before the
// section, the rank and the ticket number (the longest of those first), as long as those can give the
// room.
TEST_F(OrderPanel, InTheNarrowestColumnTheNameStartAndTheRowAndSeatWinOverLessImportantTexts)
{
    // shown gives the label's visible, possibly elided text. keepsItsStart here needs three
    // characters, one more than in the previous test.
    const auto shown = [](const QLabel* label) { return static_cast<const TElidedLabel*>(label)->ShownText(); };
    const auto keepsItsStart = [&](const QLabel* label) {
        return shown(label).size() >= 3 && !shown(label).startsWith(QStringLiteral("…"));
    };
    // Each case gives a price, the fields, a width, whether the scan state shows, and whether row
    // and seat must be whole.
    struct Case { const char* name; double price; const char* fields; int width; bool scanShown; bool seatsWhole; };
    // The widths run 180, 320, 200, 150, 440 and 300. The dear ticket of 1045 drops its scan state
    // at 180 and shows it at 320. The seated tickets at 22.50 keep row and seat whole at every
    // width.
    const Case cases[] = {
        {"a dear ticket without number: the scan state leaves the name its start", 1045,
         R"("TicketScanStatus":"N","Barcode":"","HasRoommap":false)", 180, false, false},
        {"a dear ticket without number, wider: both", 1045,
         R"("TicketScanStatus":"N","Barcode":"","HasRoommap":false)", 320, true, false},
        {"a seated ticket: row and seat whole, the long section and number give way", 22.5,
         R"("TicketScanStatus":"N","Barcode":"DEMO9000212345678-12","HasRoommap":true,"RoommapSection":"Balkon links achter de regiekamer","RoommapRow":"12","RoommapSeat":"104","RankName":"Rang 1 met uitzicht")",
         200, true, true},
        {"a seated ticket where even the others' starts leave too little: they leave the row, the scan state keeps the number's", 22.5,
         R"("TicketScanStatus":"N","Barcode":"DEMO9000212345678-12","HasRoommap":true,"RoommapSection":"Balkon links achter de regiekamer","RoommapRow":"12","RoommapSeat":"104","RankName":"Rang 1 met uitzicht")",
         150, true, true},
        {"and wide again: all back", 22.5,
         R"("TicketScanStatus":"N","Barcode":"DEMO9000212345678-12","HasRoommap":true,"RoommapSection":"Balkon links achter de regiekamer","RoommapRow":"12","RoommapSeat":"104","RankName":"Rang 1 met uitzicht")",
         440, true, true},
        {"a seated ticket in a roomier column", 22.5,
         R"("TicketScanStatus":"N","Barcode":"DEMO9000212345678-12","HasRoommap":true,"RoommapSection":"Balkon links achter de regiekamer","RoommapRow":"12","RoommapSeat":"104","RankName":"Rang 1 met uitzicht")",
         300, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFrameOrderItemTicketDetail* line = BindOneTicketLine(QStringLiteral("Volwassene met Cultuurkaart"), c.price, c.fields);
        ASSERT_NE(line, nullptr);
        line->resize(150, line->height());   // from the narrowest to the case's width, as a drag would
        // Growing from 150 runs the same path as a drag that widens the column.
        line->resize(c.width, line->height());
        EXPECT_TRUE(keepsItsStart(line->lblTicketName)) << shown(line->lblTicketName).toStdString();
        // The price fits its label and its right edge lies inside the title row.
        EXPECT_LE(line->lblPrice->fontMetrics().horizontalAdvance(line->lblPrice->text()), line->lblPrice->contentsRect().width());
        EXPECT_LE(line->lblPrice->geometry().right(), line->LayoutTicketDetailTitle->width());
        EXPECT_EQ(Shown(line->lblScanned), c.scanShown);
        // Where it left the name's row, that row's tooltip holds it.
        if (!c.scanShown && line->LayoutSeating->isHidden())
            EXPECT_EQ(line->LayoutTicketDetailTitle->toolTip(), line->lblScanned->text());
        // A scan state left on the name's row must not overlap the name.
        if (Shown(line->lblScanned) && line->lblScanned->parentWidget() == line->LayoutTicketDetailTitle)
            EXPECT_FALSE(line->lblScanned->geometry().intersects(line->lblTicketName->geometry()));
        // Row and seat must show their full text.
        if (c.seatsWhole)
            for (const QLabel* label : {line->lblRow, line->lblSeat})
                EXPECT_EQ(shown(label), label->text()) << label->objectName().toStdString();
        // A text of the number's row either shows or is in the row's tooltip.
        if (Shown(line->LayoutSeating))
            for (const QLabel* label : {line->lblSection, line->lblRankName, line->lblTicketNr, line->lblScanned})
                if (!label->text().isEmpty() && !Shown(label) && label->parentWidget() == line->LayoutSeating)
                    EXPECT_TRUE(line->LayoutSeating->toolTip().contains(label->text())) << label->text().toStdString();
        // Above 400 all four texts show again, so a narrow pass leaves nothing hidden behind.
        if (c.width > 400)
            for (const QLabel* label : {line->lblSection, line->lblRankName, line->lblTicketNr, line->lblScanned})
                EXPECT_TRUE(Shown(label)) << label->objectName().toStdString();
        // What gives way keeps its first character.
        for (const QLabel* label : {line->lblSection, line->lblRankName, line->lblTicketNr, line->lblRow, line->lblSeat})
            if (Shown(label))
                EXPECT_TRUE(shown(label) == label->text() || (shown(label).size() >= 2 && !shown(label).startsWith(QStringLiteral("…"))))
                    << shown(label).toStdString();

    }
}

// A labelled text of the number's row ("vak: Zaal", "nr: DEMO…") never shows its label without what it
// names: at every width of the order column it shows whole, keeps the start of the name, or leaves the
// row for the row's tooltip.
TEST_F(OrderPanel, ALabelledTextOfTheNumbersRowKeepsTheStartOfItsNameOrLeavesTheRow)
{
    // shown gives the label's visible, possibly elided text.
    const auto shown = [](const QLabel* label) { return static_cast<const TElidedLabel*>(label)->ShownText(); };
    struct Case { const char* name; const char* section; const char* barcode; const char* rank; };
    // The cases vary barcode, section and rank length. "Parterre" has no rank.
    const Case cases[] = {
        {"the hall", "Zaal", "DEMO90002", "Rang 1"},
        {"the hall, a long barcode and rank", "Zaal", "DEMO9000212345678-12", "Rang 1 met uitzicht"},
        {"a long section", "Balkon links achter de regiekamer", "DEMO90002", "Rang 2"},
        {"a short section, no rank", "Parterre", "DEMO90002", ""},
    };
    for (const Case& c : cases) {
        // Fills barcode, section and rank into one JSON fragment with arg. The line is bound once
        // per case and then resized through every width.
        const QString fields = QStringLiteral(R"("TicketScanStatus":"N","Barcode":"%1","HasRoommap":true,"RoommapSection":"%2","RoommapRow":"12","RoommapSeat":"104","RankName":"%3")")
                                   .arg(QString::fromUtf8(c.barcode), QString::fromUtf8(c.section), QString::fromUtf8(c.rank));
        TFrameOrderItemTicketDetail* line = BindOneTicketLine(QStringLiteral("Volwassene met Cultuurkaart"), 22.5, fields.toUtf8().constData());
        ASSERT_NE(line, nullptr);
        // Widths run from 150 to 460 in steps of 10, which is 32 widths per case.
        for (int width = 150; width <= 460; width += 10) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
            line->resize(width, line->height());
            // Only the section and the number have a labelled text. A text without ": " is
            // skipped.
            for (const QLabel* label : {line->lblSection, line->lblTicketNr}) {
                const QString text = label->text();
                const qsizetype colon = text.indexOf(QStringLiteral(": "));
                if (colon < 0)
                    continue;
                // A hidden labelled text must appear as one whole line of the row's tooltip.
                if (!Shown(label)) {
                    EXPECT_TRUE(line->LayoutSeating->toolTip().split(u'\n').contains(text)) << text.toStdString();
                    continue;
                }
                // Example: "vak: Zaal" gives colon 3, name "Zaal" and start "vak: Zaa". The shown
                // text must be whole, or begin with "vak: Zaa" and end with "…". A shorter name
                // takes all of its letters.
                const QString name = text.mid(colon + 2);
                const QString start = text.left(colon + 2) + name.left(qMin<qsizetype>(3, name.size()));
                EXPECT_TRUE(shown(label) == text || (shown(label).startsWith(start) && shown(label).endsWith(QStringLiteral("…"))))
                    << shown(label).toStdString() << " of " << text.toStdString();
            }
            // "Zaal" and "Parterre" (8 characters) qualify. The long balcony section never does.
            if (width >= 340 && QString::fromUtf8(c.section).size() <= 8)
                EXPECT_EQ(shown(line->lblSection), line->lblSection->text()) << "a roomy column shows a short section whole";
            // Row and seat show whole at every width.
            for (const QLabel* label : {line->lblRow, line->lblSeat})
                EXPECT_EQ(shown(label), label->text());
        }
    }
}
