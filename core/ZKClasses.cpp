/*
 * Writes the order records as JSON through TJsonWriter. Each record's WriteJson appends one object
 * to the writer it is given, so one body serves both a lone record, where ToJson makes its own
 * writer, and a list, where ListToJson opens one array and lets every record add its object.
 * Member names and their order come only from the call chains, and changing either changes what
 * the back end receives.
 */
#include "core/ZKClasses.h"

#include "core/JsonWriter.h"

// Member names and order are what the back end reads; keep them exactly as they stand.

void TOrderItem::WriteJson(TJsonWriter& w) const
{
    // RevenueType is cast to int so it goes out as its number; the Currency members rely on the
    // writer's own Currency overload of Member.
    w.BeginObject()
        .Member(u"orderId", OrderId)
        .Member(u"count", Count)
        .Member(u"ticketTypeId", TicketTypeId)
        .Member(u"rankId", RankId)
        .Member(u"productPrice", ProductPrice)
        .Member(u"salePrice", SalePrice)
        .Member(u"bookPrice", BookPrice)
        .Member(u"bTW", BTW)
        .Member(u"sortOrder", SortOrder)
        .Member(u"ticketname", Ticketname)
        .Member(u"prio", Prio)
        .Member(u"showId", ShowId)
        .Member(u"showTitle", ShowTitle)
        .Member(u"extraInfo", ExtraInfo)
        .Member(u"capacityIsUnlimited", CapacityIsUnlimited)
        .Member(u"doUpdateExisting", DoUpdateExisting)
        .Member(u"orgOrderDetailId", OrgOrderDetailId)
        .Member(u"externalTypeId", ExternalTypeId)
        .Member(u"externalRef1", ExternalRef1)
        .Member(u"externalRef2", ExternalRef2)
        .Member(u"discountedDealId", DiscountedDealId)
        .Member(u"discountedDealIdPercentage", DiscountedDealIdPercentage)
        .Member(u"revenueType", int(RevenueType))
        .Member(u"pasId", PasId)
        .Member(u"isShopProduct", IsShopProduct)
        .EndObject();
}

// A fresh writer per call, so the bytes are one complete, standalone object.
QByteArray TOrderItem::ToJson() const
{
    TJsonWriter w;
    WriteJson(w);
    return w.ToUtf8();
}

void TOrderDetail::WriteJson(TJsonWriter& w) const
{
    // The two date-time members go through DateTimeMember instead of Member, so their text form is
    // decided by the writer. OrderStatus is skipped between PackageId and IsRebook.
    w.BeginObject()
        .Member(u"priceIsEditable", PriceIsEditable)
        .Member(u"walletTypeId", WalletTypeId)
        .Member(u"location", Location)
        .Member(u"ticketId", TicketId)
        .DateTimeMember(u"showDateTimeStart", ShowDateTimeStart)
        .Member(u"vAT", VAT)
        .Member(u"roommapSection", RoommapSection)
        .DateTimeMember(u"orderDateTime", OrderDateTime)
        .Member(u"roommapRow", RoommapRow)
        .Member(u"rankName", RankName)
        .Member(u"bookedBackIn", BookedBackIn)
        .Member(u"showTitle", ShowTitle)
        .Member(u"showId", ShowId)
        .Member(u"externalType", ExternalType)
        .Member(u"ticketTypeName", TicketTypeName)
        .Member(u"count", Count)
        .Member(u"ticketTaken", TicketTaken)
        .Member(u"minutesBlockagePrinting", MinutesBlockagePrinting)
        .Member(u"visitorHouseNumber", VisitorHouseNumber)
        .Member(u"barcode", Barcode)
        .Member(u"orderItemId", OrderItemId)
        .Member(u"visitorName", VisitorName)
        .Member(u"extraInfo", ExtraInfo)
        .Member(u"hasRoommap", HasRoommap)
        .Member(u"ticketScanStatus", TicketScanStatus)
        .Member(u"note", Note)
        .Member(u"rankId", RankId)
        .Member(u"isShopProduct", IsShopProduct)
        .Member(u"visitorEmail", VisitorEmail)
        .Member(u"totalPrice", TotalPrice)
        .Member(u"orderIsPayed", OrderIsPayed)
        .Member(u"ticketTypeId", TicketTypeId)
        .Member(u"visitorPhone1", VisitorPhone1)
        .Member(u"visitorZip", VisitorZip)
        .Member(u"externalRef2", ExternalRef2)
        .Member(u"roommapSeat", RoommapSeat)
        .Member(u"vistorId", VistorId)
        .Member(u"orderId", OrderId)
        .Member(u"externalRef1", ExternalRef1)
        .Member(u"salePrice", SalePrice)
        .Member(u"isProduct", IsProduct)
        .Member(u"packageId", PackageId)
        .Member(u"isRebook", IsRebook)
        .Member(u"cancelExternalType", CancelExternalType)
        .EndObject();
}

QByteArray TOrderDetail::ToJson() const
{
    TJsonWriter w;
    WriteJson(w);
    return w.ToUtf8();
}

void TOrderPayment::WriteJson(TJsonWriter& w) const
{
    // ExternalRef2 is written before ExternalRef1, matching the declaration order in the header.
    w.BeginObject()
        .Member(u"externalTypeId", ExternalTypeId)
        .Member(u"paymentTypeId", PaymentTypeId)
        .Member(u"amount", Amount)
        .Member(u"externalRef2", ExternalRef2)
        .Member(u"externalRef1", ExternalRef1)
        .EndObject();
}

QByteArray TOrderPayment::ToJson() const
{
    TJsonWriter w;
    WriteJson(w);
    return w.ToUtf8();
}

// Works for any type with a const WriteJson(TJsonWriter&); an empty list still yields an empty
// array, not empty bytes.
template <typename T>
static QByteArray ListToJson(const QList<T>& items)
{
    TJsonWriter w;
    w.BeginArray();
    for (const T& item : items)
        item.WriteJson(w);
    w.EndArray();
    return w.ToUtf8();
}

// Instantiates the template for the two list kinds sent with orders; TOrderItem only has the
// single-object form.
QByteArray OrderDetailsToJson(const QList<TOrderDetail>& details) { return ListToJson(details); }
QByteArray OrderPaymentsToJson(const QList<TOrderPayment>& payments) { return ListToJson(payments); }
