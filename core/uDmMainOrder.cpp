// TdmMain: the current order's lines, selection, totals, predicates, commit lists and sales mode.
#include "core/uDmMain.h"

#include "core/LocalSql.h"
#include "core/uMemberSwitches.h"

namespace {

// Field of the current row by name, for the walks below.
struct TCurrentRow
{
    // Not owned. Every accessor reads or writes the row the table's cursor stands on at the moment
    // of the call, so one object follows a whole walk.
    MemTable* T;
    int Int(const char* name) const { return T->FieldByName(QString::fromLatin1(name)).AsInteger(); }
    bool Bool(const char* name) const { return T->FieldByName(QString::fromLatin1(name)).AsBoolean(); }
    QString Str(const char* name) const { return T->FieldByName(QString::fromLatin1(name)).AsString(); }
    Currency Money(const char* name) const { return T->FieldByName(QString::fromLatin1(name)).AsCurrency(); }
    QDateTime When(const char* name) const { return T->FieldByName(QString::fromLatin1(name)).AsDateTime(); }
    // Each call edits and posts at once, so the change is in the table before the walk moves on.
    void SetChecked(bool value) const
    {
        T->Edit();
        T->FieldByName(QStringLiteral("IsChecked")).SetAsBoolean(value);
        T->Post();
    }
    // A line whose choice is not the cashier's: booked back into another order, booking something back,
    // or a rebook's credit line (a credit checked by hand would be credited again).
    bool Fixed() const { return Int("BookedBackIn") != 0 || Int("Count") < 0 || Bool("IsRebook"); }
    // A line every load leaves unchosen, whatever the back end says of it; "Alles" does not choose it
    // either. A handed-out ticket is chosen only by hand (to put it back to be collected, say).
    bool LeftUnchosenByLoad() const
    {
        // Both tests cover lines booking back and lines booked back in another order; only Fixed
        // covers rebook credits and a BookedBackIn below zero, and only this one covers handed-out
        // tickets.
        return Bool("TicketTaken") || Int("Count") < 0 || Int("BookedBackIn") > 0;
    }
};

} // namespace

// ------------------------------------------------------------------------------ order lines

void TdmMain::OrderRemoveAllOrderInfo(bool keepPayments)
{
    // The horeca table's order id goes back to 0 and the order and its lines are closed; the
    // payments are closed too unless keepPayments is set.
    uCommon::CurrentHorecaTableOrderId = 0;
    TableOrder->Close();
    TableOrderDetails->Close();
    if (!keepPayments)
        TableOrderPaymentTypes->Close();
}

// Example with Count 2 over lines A, B, C: A and B are checked, after B the state turns false and
// C is unchecked; a fixed A keeps its state but still uses one of the two. With a count, Select is
// ignored.
void TdmMain::OrderSelectAllItems(bool Select, int Count)
{
    if (!HasRow(TableOrderDetails))
        return;
    // A count checks the first lines (newest first) and unchecks the rest; booked-back lines keep their
    // state but count towards it. So do the lines that book something back and a rebook's credit lines.
    // Without a count every line is chosen that a load chooses, and no other.
    bool state = Count != 0 ? true : Select;
    int counted = 0;
    const TCurrentRow line{TableOrderDetails};
    uDataHelper::OperateDataSetRow(*TableOrderDetails, [&] {
        // With a count every line up to the limit is chosen, even one a load leaves unchosen.
        const bool chosen = state && (Count != 0 || !line.LeftUnchosenByLoad());
        if (line.Bool("IsChecked") != chosen && !line.Fixed())
            line.SetChecked(chosen);
        if (Count != 0 && state) {
            ++counted;
            if (counted == Count)
                state = false;
        }
    });
}

// Checks or unchecks the line with this OrderItemId and reports whether it was found; the totals
// listener is called even when it was not.
bool TdmMain::SetIsCheckedFlag(int OrderItemId, bool Value)
{
    if (!HasRow(TableOrderDetails))
        return false;
    bool found = false;
    uDataHelper::OperateDataSet(*TableOrderDetails, [&] {
        if (TableOrderDetails->Locate(QStringLiteral("OrderItemId"), OrderItemId)) {
            found = true;
            TCurrentRow{TableOrderDetails}.SetChecked(Value);
        }
    });
    if (OnTotalsChanged)
        OnTotalsChanged();
    return found;
}

// Only lines a load leaves unchosen are unchecked; every other line keeps its state.
void TdmMain::SetAllCheckedToFalse()
{
    const TCurrentRow line{TableOrderDetails};
    uDataHelper::OperateDataSetRow(*TableOrderDetails, [&] {
        if (line.LeftUnchosenByLoad())
            line.SetChecked(false);
    });
}

// Fixed lines are skipped. Example: two plain lines checked and a handed-out line unchecked give
// true; checking the handed-out line or unchecking a plain one gives false, and so does a cart
// whose lines are all fixed or all left unchosen by a load.
bool TdmMain::AllOrderItemsSelected()
{
    // Exactly the lines "Alles" chooses are chosen, and there is one at least.
    if (!HasRow(TableOrderDetails))
        return false;
    bool any = false;
    bool same = true;
    const TCurrentRow line{TableOrderDetails};
    uDataHelper::OperateDataSetRow(*TableOrderDetails, [&] {
        if (line.Fixed())
            return;
        const bool alles = !line.LeftUnchosenByLoad();
        any = any || alles;
        same = same && line.Bool("IsChecked") == alles;
    });
    return any && same;
}

// Ids of the checked lines as text, in the table's order.
QStringList TdmMain::GetSelectedOrderItemIds()
{
    QStringList ids;
    const TCurrentRow line{TableOrderDetails};
    uDataHelper::OperateDataSetRow(*TableOrderDetails, [&] {
        if (line.Bool("IsChecked"))
            ids << QString::number(line.Int("OrderItemId"));
    });
    return ids;
}

// True when at least one line is unchecked; an empty table gives false.
bool TdmMain::SomeCartItemsAreUnchecked()
{
    int checkedLines = 0;
    const TCurrentRow line{TableOrderDetails};
    uDataHelper::OperateDataSetRow(*TableOrderDetails, [&] {
        if (line.Bool("IsChecked"))
            ++checkedLines;
    });
    return checkedLines != TableOrderDetails->RecordCount();
}

// Example: two checked lines priced 10 and 15, each with Count 2, give a count of 2 and a sum of
// 25; a checked line booked back in another order or a rebook credit adds nothing.
void TdmMain::OrderCalcTotals()
{
    CurrentCountSelectedOrderDetails = 0;
    CurrentSumSelectedOrderDetails = Currency();
    CurrentSumOrderPaymenTypes = Currency();
    // Each line's price counts once, whatever its count.
    const TCurrentRow line{TableOrderDetails};
    uDataHelper::OperateDataSetRow(*TableOrderDetails, [&] {
        if (line.Bool("IsChecked") && line.Int("BookedBackIn") == 0 && !line.Bool("IsRebook")) {
            ++CurrentCountSelectedOrderDetails;
            CurrentSumSelectedOrderDetails += line.Money("SalePrice");
        }
    });
    // Every payment row counts, checked or not.
    if (HasRow(TableOrderPaymentTypes)) {
        const TCurrentRow payment{TableOrderPaymentTypes};
        uDataHelper::OperateDataSetRow(*TableOrderPaymentTypes,
                                       [&] { CurrentSumOrderPaymenTypes += payment.Money("Amount"); });
    }
}

// The filter is dropped with the controls off, so bound views refresh once afterwards rather than
// during the change.
void TdmMain::OrderDetailCancelFilter()
{
    TableOrderDetails->DisableControls();
    TableOrderDetails->SetFiltered(false);
    TableOrderDetails->EnableControls();
}

// ------------------------------------------------------------------------------- predicates

TOrderState TdmMain::DeskOrderState() const
{
    if (!HasRow(TableOrder))
        return TOrderState::NotKnown;
    // The row keeps numbers (a status the answer lacked is 0 there): the loaded answer's own reading holds.
    const int orderId = TableOrderId();
    // When the current row is the order whose answer was read last, that reading is returned
    // instead of the row's numbers.
    if (orderId > 0 && orderId == fLoadedStateOrderId)
        return fLoadedOrderState;
    const TRecordView order = TableOrder->Current();
    // Otherwise the state is derived from the row's Status and IsPayed.
    return OrderStateOf(order.AsInteger(QStringLiteral("Status")), order.AsBoolean(QStringLiteral("IsPayed")));
}

// Example: an order flagged paid with status 0 counts as paid; the same order with status 1 does
// not.
bool TdmMain::OrderIsPayed() const
{
    // Flagged paid and read as committed: an order the back end flags paid is paid whatever its status,
    // but for an authorised one (status 1), which is committed and not yet paid.
    return HasRow(TableOrder) && TableOrder->Current().AsBoolean(QStringLiteral("IsPayed"))
           && DeskOrderState() == TOrderState::Committed && OrderStatus() != 1;
}

bool TdmMain::OrderIsBusy() const
{
    // An order is busy only when the current order row has an Id above 0.
    return HasRow(TableOrder) && TableOrder->Current().AsInteger(QStringLiteral("Id")) > 0;
}

bool TdmMain::HasOrderItems() const
{
    return HasRow(TableOrderDetails);
}

bool TdmMain::OrderIsReservation() const
{
    // A reservation state counts only when the member has reservations switched on.
    return MemberFlag(TableMember, QStringLiteral("HasReservations")) && DeskOrderState() == TOrderState::Reservation;
}

bool TdmMain::OrderIsBusyWithLockedStatus() const
{
    // Busy and read as open: an order still being built.
    return OrderIsBusy() && DeskOrderState() == TOrderState::Open;
}

bool TdmMain::HasPassProductInCart()
{
    // Counts the cart's product lines whose TicketTypeId is one of the productIds in
    // TablePassProducts, run on the local SQLite connection.
    static const QString sql = QStringLiteral(
        "select count(*) as CountPassProducts from TableOrderDetails od"
        " where ifnull(od.IsProduct, 0) <> 0 and od.TicketTypeId in (select productId from TablePassProducts)");
    qryGetPassProductsInCart->Close();
    QString error;
    // A failing query is logged and answers false.
    if (!FDConnSqLite->Query(sql, {}, *qryGetPassProductsInCart, &error)) {
        WriteLog(QStringLiteral("qryGetPassProductsInCart: ") + error, TLogType::Error);
        return false;
    }
    return HasRow(qryGetPassProductsInCart)
           && qryGetPassProductsInCart->Current().AsInteger(QStringLiteral("CountPassProducts")) > 0;
}

bool TdmMain::MemberHasPinAnPaymenttypesHasAPinPayment()
{
    // True only for a till with a pin terminal and an order payment meant for the pin terminal
    // that is not yet complete externally.
    if (!HasRow(TableTilloras) || !TableTilloras->Current().AsBoolean(QStringLiteral("hasPinTerminal")))
        return false;
    if (!TableOrderPaymentTypes->Active())
        return false;
    for (int i = 0; i < TableOrderPaymentTypes->RecordCount(); ++i) {
        const TRecordView row = TableOrderPaymentTypes->Record(i);
        if (row.AsBoolean(QStringLiteral("IsForPinTerminal")) && !row.AsBoolean(QStringLiteral("ExtenalIsComplete")))
            return true;
    }
    return false;
}

int TdmMain::OrderStatus() const
{
    // Returns 255 when no order is busy, so a caller comparing against a real status such as 1
    // finds no match then.
    if (!OrderIsBusy())
        return 255;
    return TableOrder->Current().AsInteger(QStringLiteral("Status"));
}

// ---------------------------------------------------------------------------- commit lists

QList<TOrderDetail> TdmMain::GetSelectedOrderItems()
{
    // Only checked lines are copied, one TOrderDetail per line in table order, each field taken
    // from the line as stored.
    QList<TOrderDetail> list;
    const TCurrentRow r{TableOrderDetails};
    uDataHelper::OperateDataSetRow(*TableOrderDetails, [&] {
        if (!r.Bool("IsChecked"))
            return;
        TOrderDetail d;
        d.PriceIsEditable = r.Bool("PriceIsEditable");
        d.WalletTypeId = r.Int("WalletTypeId");
        d.Location = r.Str("Location");
        d.TicketId = r.Int("TicketId");
        d.ShowDateTimeStart = r.When("ShowDateTimeStart");
        d.VAT = r.Money("VAT");
        d.RoommapSection = r.Str("RoommapSection");
        d.OrderDateTime = r.When("OrderDateTime");
        d.RoommapRow = r.Str("RoommapRow");
        d.RankName = r.Str("RankName");
        d.BookedBackIn = r.Int("BookedBackIn");
        d.ShowTitle = r.Str("ShowTitle");
        d.ShowId = r.Int("ShowId");
        d.ExternalType = r.Int("ExternalType");
        d.TicketTypeName = r.Str("TicketTypeName");
        d.Count = r.Int("Count");
        d.TicketTaken = r.Bool("TicketTaken");
        d.MinutesBlockagePrinting = r.Int("MinutesBlockagePrinting");
        d.VisitorHouseNumber = r.Str("VisitorHouseNumber");
        d.Barcode = r.Str("Barcode");
        d.OrderItemId = r.Int("OrderItemId");
        d.VisitorName = r.Str("VisitorName");
        d.ExtraInfo = r.Str("ExtraInfo");
        d.HasRoommap = r.Bool("HasRoommap");
        d.TicketScanStatus = r.Str("TicketScanStatus");
        d.Note = r.Str("Note");
        d.RankId = r.Int("RankId");
        d.IsShopProduct = r.Bool("IsShopProduct");
        d.VisitorEmail = r.Str("VisitorEmail");
        d.OrderIsPayed = r.Bool("OrderIsPayed");
        d.TicketTypeId = r.Int("TicketTypeId");
        d.VisitorPhone1 = r.Str("VisitorPhone1");
        d.VisitorZip = r.Str("VisitorZip");
        d.ExternalRef2 = r.Str("ExternalRef2");
        d.RoommapSeat = r.Str("RoommapSeat");
        d.VistorId = r.Int("VistorId");
        d.OrderId = r.Int("OrderId");
        d.ExternalRef1 = r.Str("ExternalRef1");
        d.SalePrice = r.Money("SalePrice");
        d.IsProduct = r.Bool("IsProduct");
        d.PackageId = r.Int("PackageId");
        // The stored orderStatus is narrowed to 8 bits before it becomes a TTransactieStatus.
        d.OrderStatus = TTransactieStatus(uint8_t(r.Int("orderStatus")));
        d.IsRebook = r.Bool("IsRebook");
        d.CancelExternalType = r.Bool("CancelExternalType");
        list.append(d);
    });
    return list;
}

QList<TOrderPayment> TdmMain::GetSelectedPaymentTypes()
{
    // Every payment row is copied; unlike the order lines there is no IsChecked test.
    QList<TOrderPayment> list;
    const TCurrentRow r{TableOrderPaymentTypes};
    uDataHelper::OperateDataSetRow(*TableOrderPaymentTypes, [&] {
        TOrderPayment p;
        p.PaymentTypeId = r.Int("PaymentTypeId");
        p.Amount = r.Money("Amount");
        p.ExternalTypeId = r.Int("ExternalTypeId");
        p.ExternalRef1 = r.Str("ExternalRef1");
        p.ExternalRef2 = r.Str("ExternalRef2");
        list.append(p);
    });
    return list;
}

QByteArray TdmMain::GetSelectedOrderItemsJson()
{
    // The checked lines only, as JSON.
    return OrderDetailsToJson(GetSelectedOrderItems());
}

QByteArray TdmMain::GetSelectedPaymentTypesJson()
{
    // All payment rows, as JSON.
    return OrderPaymentsToJson(GetSelectedPaymentTypes());
}

// Cuts the text to start at its first '[' and drops its last character. Example: {"items":[1,2]}
// loses the 9 characters before '[', then the closing brace, leaving [1,2]. With '[' first or
// absent nothing is cut at the front, but the last character still goes.
QString TdmMain::JsonConvertListToArray(const QString& text)
{
    QString result = text;
    const qsizetype first = result.indexOf(u'[');
    if (first > 0)
        result.remove(0, first);
    result.chop(1);
    return result;
}

// ------------------------------------------------------------------------------- sales mode

void TdmMain::GetTotals(int& lines, int& bookedBack, int& bookingBack, int& notTaken)
{
    using namespace uCommon;
    // All four outputs and the taken count start at zero; an empty table returns here with them
    // so.
    lines = bookedBack = bookingBack = notTaken = 0;
    CurrentCountTicketsAlreadyTaken = 0;
    lines = TableOrderDetails->RecordCount();
    if (lines == 0)
        return;
    // The order counters kept in uCommon are reset only once there is at least one line.
    for (int* counter :
         {&CurrentOrderTicketCount, &CurrentOrderProductCount, &CurrentOrderHorecaProductCount,
          &CurrentOrderWasBookedBackTicketCount, &CurrentOrderWasBookedBackProductCount,
          &CurrentOrderWasBookedBackHorecaProductCount, &CurrentOrderBookedBackedTicketCount,
          &CurrentOrderBookedBackedProductCount, &CurrentOrderBookedBackedHorecaProductCount,
          &CurrentOrderTicketTakenCount, &CurrentOrderProductTakenCount, &CurrentOrderHorecaProductsTakenCount,
          &CurrentOrderTicketNotTakenCount, &CurrentOrderProductNotTakenCount,
          &CurrentOrderHorecaProductsNotTakenCount, &CurrentOrderWasRebookedBackTicketCount,
          &CurrentOrderWasRebookedBackProductCount})
        *counter = 0;

    const TCurrentRow line{TableOrderDetails};
    // Adds one to the ticket or product counter of the line's kind, and to the shop counter for a shop line.
    const auto count = [](bool isProduct, bool isShop, int& ticket, int& product, int* shop) {
        ++(isProduct ? product : ticket);
        if (isShop && shop)
            ++*shop;
    };
    // Each line counts once in the totals and then in every group it belongs to. Example: a taken
    // ticket booked back in another order adds one to the ticket total, to bookedBack and to the
    // taken tickets, but not to notTaken.
    uDataHelper::OperateDataSetRow(*TableOrderDetails, [&] {
        const bool isProduct = line.Bool("IsProduct");
        const bool isShop = line.Bool("IsShopProduct");
        count(isProduct, isShop, CurrentOrderTicketCount, CurrentOrderProductCount, &CurrentOrderHorecaProductCount);
        if (line.Int("BookedBackIn") > 0) {
            ++bookedBack;
            count(isProduct, isShop, CurrentOrderBookedBackedTicketCount, CurrentOrderBookedBackedProductCount,
                  &CurrentOrderBookedBackedHorecaProductCount);
        }
        if (line.Int("Count") < 0) {
            ++bookingBack;
            count(isProduct, isShop, CurrentOrderWasBookedBackTicketCount, CurrentOrderWasBookedBackProductCount,
                  &CurrentOrderWasBookedBackHorecaProductCount);
        }
        if (line.Bool("TicketTaken")) {
            ++CurrentCountTicketsAlreadyTaken;
            count(isProduct, isShop, CurrentOrderTicketTakenCount, CurrentOrderProductTakenCount,
                  &CurrentOrderHorecaProductsTakenCount);
        } else {
            ++notTaken;
            count(isProduct, isShop, CurrentOrderTicketNotTakenCount, CurrentOrderProductNotTakenCount,
                  &CurrentOrderHorecaProductsNotTakenCount);
        }
        // Lines rebooked into another order have no shop counter of their own.
        if (line.Int("OrderItemRebookOrderId") > 0)
            count(isProduct, isShop, CurrentOrderWasRebookedBackTicketCount, CurrentOrderWasRebookedBackProductCount,
                  nullptr);
    });
}

void TdmMain::AutomaticallyDetermineTilloraMode()
{
    // Starts from normal selling, which stays when there is no order row or no lines.
    CurrentTilloraMode = TTilloraMode::VerkopenNormaal;
    if (!HasRow(TableOrder) || !HasRow(TableOrderDetails))
        return;
    int lines = 0, bookedBack = 0, bookingBack = 0, notTaken = 0;
    // The order as the one reading has it: one flagged paid is a paid order whatever its status says.
    switch (DeskOrderState()) {
    case TOrderState::Committed:   // paid (0), authorised (1) or flagged paid
        GetTotals(lines, bookedBack, bookingBack, notTaken);
        // The tests run in order and the first that holds wins. Example: 3 lines, 1 booked back
        // and 2 not taken give IsTeruggeboektAndNietAfgehaald; 3 lines, none booked back and 1 not
        // taken give Afhalen; all taken gives Afgehaald.
        if (lines == bookingBack)
            CurrentTilloraMode = TTilloraMode::TerugboekenBM;
        else if (lines == bookedBack)
            CurrentTilloraMode = TTilloraMode::IsTeruggeboekt;
        else if (bookedBack > 0 && notTaken != 0)
            CurrentTilloraMode = TTilloraMode::IsTeruggeboektAndNietAfgehaald;
        else if (lines > 0 && notTaken > 0)
            CurrentTilloraMode = TTilloraMode::Afhalen;
        else
            CurrentTilloraMode = TTilloraMode::Afgehaald;
        break;
    case TOrderState::Reservation:   // 2
    case TOrderState::WaitingList:   // 4
        GetTotals(lines, bookedBack, bookingBack, notTaken);
        // The line the cursor stands on: after a fill, the newest line.
        CurrentTilloraMode = TableOrderDetails->FieldByName(QStringLiteral("TicketTaken")).AsBoolean()
                                 ? TTilloraMode::TerugboekenReservering
                                 : TTilloraMode::AfhalenReservering;
        break;
    case TOrderState::Open:   // 3, locked: an order under construction
        // An order under construction is sold by name when a visitor is loaded.
        CurrentTilloraMode = VisitorIsLoaded() ? TTilloraMode::VerkopenOpNaam : TTilloraMode::VerkopenNormaal;
        break;
    case TOrderState::NotKnown:
        CurrentTilloraMode = TTilloraMode::VerkopenNormaal;
        break;
    }
}
