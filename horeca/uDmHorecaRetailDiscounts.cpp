// The shop's discounts: a transaction discount takes a share of the order's shop total as one line and
// follows the order; a product discount takes a share of one product line and is linked to it. A
// transaction discount combines with no other discount, a product discount not with a transaction
// discount, and a product line carries at most one product discount.
#include "horeca/uDmHorecaRetail.h"

#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/uDmMain.h"
#include "horeca/ShopAnswer.h"

namespace {

// A discount line: negative, no tax, after everything else in the order.
void FillDiscountLine(TOrderItem& item, Currency amount)
{
    item.SalePrice = -amount;
    item.BookPrice = -amount;
    item.BTW = Currency();
    item.Prio = 5;
    item.CapacityIsUnlimited = true;
    item.SortOrder = 9999;
    item.RankId = 0;
}

// A share the back end gives outside 0..1 (or none at all) is refused, never taken as it stands.
void RefuseShare()
{
    Helpers::PushStandardNotification(QStringLiteral("Ongeldig kortingspercentage."), TNotificationType::Error);
}

} // namespace

QList<int> TdmHorecaAndRetail::DiscountLineIds(bool transactionDiscountsOnly)
{
    QString sql = QStringLiteral("select od.OrderItemId from TableOrderDetails as od join TableShopDiscounts d"
                                 " on d.TicketTypeId = od.tickettypeId");
    if (transactionDiscountsOnly)
        sql += QStringLiteral(" where ifNull(discountIsOnTransaction, 0) = 1");
    QryOrderDiscountInOrderDetails->SetSQL(sql);
    QList<int> ids;
    if (!TableShopDiscounts->Active())
        return ids;
    QString error;
    if (!QryOrderDiscountInOrderDetails->Execute(&error)) {
        WriteLog(QStringLiteral("QryOrderDiscountInOrderDetails: ") + error, TLogType::Error);
        return ids;
    }
    MemTable* q = QryOrderDiscountInOrderDetails;
    for (int r = 0; r < q->RecordCount(); ++r)
        ids << q->ValueAt(r, 0).toInt();
    return ids;
}

bool TdmHorecaAndRetail::OrderDiscountAlreadyApplied(bool transactionDiscountsOnly)
{
    return !DiscountLineIds(transactionDiscountsOnly).isEmpty();
}

Currency TdmHorecaAndRetail::RecalculateOrderDiscount()
{
    if (!TableShopProducts->Active())
        return Currency();
    QString error;
    if (!qryShopProductTotalInOrderDetails->Execute(&error) || qryShopProductTotalInOrderDetails->IsEmpty()) {
        WriteLog(QStringLiteral("qryShopProductTotalInOrderDetails: ") + error, TLogType::Error);
        return Currency();
    }
    return qryShopProductTotalInOrderDetails->Record(0).AsCurrency(QStringLiteral("Total"));
}

void TdmHorecaAndRetail::TryAddDiscountToOrder(int discountTicketTypeId)
{
    MemTable* d = TableShopDiscounts;
    int row = -1;
    if (d->Active()) {
        const int id = d->FieldIndex(QStringLiteral("ticketTypeId"));
        for (int r = 0; r < d->RecordCount() && row < 0; ++r)
            if (d->ValueAt(r, id).toInt() == discountTicketTypeId)
                row = r;
    }
    if (row < 0) {
        Helpers::PushStandardNotification(QStringLiteral("Korting niet gevonden."), TNotificationType::Information);
        return;
    }
    const TRecordView discount = d->Record(row);
    // The server gives the share as a fraction (0.15 for 15 %).
    if (!ShopAnswer::ValidShare(discount.AsFloat(QStringLiteral("discountPercentage")))) {
        RefuseShare();
        return;
    }
    fHotDiscountTypeId = discount.AsInteger(QStringLiteral("ticketTypeId"));
    fHotDiscountName = discount.AsString(QStringLiteral("Name"));
    fHotDiscountPercentage = discount.AsFloat(QStringLiteral("discountPercentage"));
    fHotDiscountIsOnOrderPercentage = discount.AsBoolean(QStringLiteral("discountIsOnTransaction"));

    if (!fHotDiscountIsOnOrderPercentage) {
        if (OrderDiscountAlreadyApplied(true)) {
            Helpers::PushStandardNotification(
                QStringLiteral("Een product korting kan niet gecombineerd worden met een transactie korting."),
                TNotificationType::ErrorPopup);
            return;
        }
        // The order panel lets the cashier pick the product line and answers with its own message.
        TMsg::Send(TRequestUserSelectedProductForDiscountMessage{});
        return;
    }

    if (OrderDiscountAlreadyApplied(false)) {
        Helpers::PushStandardNotification(
            QStringLiteral("Een transactie korting kan niet gecombineerd worden met een andere korting."),
            TNotificationType::ErrorPopup);
        return;
    }
    QString error;
    std::optional<TOrderItem> item = CreateOrderItem(fHotDiscountTypeId, TDiscountType::dtOnAllShopItems, error);
    if (!item) {
        Helpers::PushStandardNotification(error, TNotificationType::Error);
        return;
    }
    const std::optional<Currency> amount = ShopAnswer::DiscountAmount(RecalculateOrderDiscount(), fHotDiscountPercentage);
    if (!amount) {
        RefuseShare();
        return;
    }
    item->Ticketname = fHotDiscountName;
    FillDiscountLine(*item, *amount);
    item->IsShopProduct = false;
    SendShopProduct(*item);
}

void TdmHorecaAndRetail::TryAddProductDiscountToOrder(const TResponseUserSelectedProductForDiscountMessage& picked)
{
    // The discount goes on the line the cashier picked, at that line's price. The order panel shows
    // equal rows (one product at one price) as one line: when the picked row already carries a discount,
    // another free row of that line takes it. A row at another price is another line and never takes it.
    MemTable* lines = dmMain ? dmMain->TableOrderDetails : nullptr;
    std::optional<int> freeLine;
    Currency linePrice;
    bool otherPriceFree = false;   // a line of the product at another price still has no discount
    qryShopGetFreeOrderIdForProductDiscount->SetParam(QStringLiteral("TicketTypeId"), picked.TicketTypeId);
    QString error;
    if (lines && qryShopGetFreeOrderIdForProductDiscount->Execute(&error)) {
        MemTable* q = qryShopGetFreeOrderIdForProductDiscount;
        const int idField = lines->FieldIndex(QStringLiteral("OrderItemId"));
        const int dealField = lines->FieldIndex(QStringLiteral("discountedDealId"));
        const auto priceOf = [&](int orderItemId) -> std::optional<Currency> {
            for (int l = 0; l < lines->RecordCount(); ++l)
                if (lines->ValueAt(l, idField).toInt() == orderItemId)
                    return lines->Record(l).AsCurrency(QStringLiteral("SalePrice"));
            return std::nullopt;
        };
        // A line carries a discount when a discount line of the shop points to it. What another line
        // holds in that field (a back end may fill it on product lines too, even with the line's own
        // id) takes no discount away.
        const int typeField = lines->FieldIndex(QStringLiteral("TicketTypeId"));
        const auto isDiscountLine = [&](int l) {
            return TableShopDiscounts->Active()
                   && TableShopDiscounts->Lookup(QStringLiteral("ticketTypeId"), {lines->ValueAt(l, typeField).toInt()},
                                                 QStringLiteral("ticketTypeId")).isValid();
        };
        const auto taken = [&](int orderItemId) {
            for (int l = 0; l < lines->RecordCount(); ++l)
                if (lines->ValueAt(l, dealField).toInt() == orderItemId && lines->ValueAt(l, idField).toInt() != orderItemId
                    && isDiscountLine(l))
                    return true;
            return false;
        };
        QList<int> candidates;   // the product's shop rows, in the order's order
        for (int r = 0; r < q->RecordCount(); ++r)
            candidates << q->ValueAt(r, 0).toInt();
        q->Close();
        // The picked line's price: its own row's, else the price the panel showed for it.
        const std::optional<Currency> pickedPrice =
            candidates.contains(picked.OrderItemId) ? priceOf(picked.OrderItemId) : std::nullopt;
        const Currency price = pickedPrice.value_or(picked.Amount);
        if (pickedPrice && !taken(picked.OrderItemId)) {
            freeLine = picked.OrderItemId;
        } else {
            for (int id : candidates)
                if (id > 0 && id != picked.OrderItemId && priceOf(id) == price && !taken(id)) {
                    freeLine = id;
                    break;
                }
        }
        linePrice = price;
        for (int id : candidates)
            otherPriceFree = otherPriceFree || (id > 0 && priceOf(id) != price && !taken(id));
    } else if (!error.isEmpty()) {
        WriteLog(QStringLiteral("qryShopGetFreeOrderIdForProductDiscount: ") + error, TLogType::Error);
    }
    if (!freeLine) {
        // Said of what was refused: every line of the product, or only the line picked at its price.
        const QString text =
            otherPriceFree
                ? QStringLiteral("'%1' van %2 heeft al een korting toegewezen gekregen.")
                      .arg(picked.productName, linePrice.ToDutch(true, 2))
                : QStringLiteral("Alle horeca/retail producten met de naam: '%1' hebben al een korting toegewezen gekregen.")
                      .arg(picked.productName);
        Helpers::PushStandardNotification(text, TNotificationType::ErrorPopup);
        return;
    }
    std::optional<TOrderItem> item = CreateOrderItem(fHotDiscountTypeId, TDiscountType::dtOnShopProduct, error);
    if (!item) {
        Helpers::PushStandardNotification(error, TNotificationType::Error);
        return;
    }
    const std::optional<Currency> amount = ShopAnswer::DiscountAmount(linePrice, fHotDiscountPercentage);
    if (!amount) {
        RefuseShare();
        return;
    }
    item->Ticketname = picked.productName + QStringLiteral(" / ") + fHotDiscountName;
    FillDiscountLine(*item, *amount);
    item->IsShopProduct = true;
    item->DiscountedDealId = *freeLine;
    item->DiscountedDealIdPercentage = ShopAnswer::DiscountShare(fHotDiscountPercentage);
    SendShopProduct(*item);
}

void TdmHorecaAndRetail::UpdateOrderDiscountIfAny()
{
    const QList<int> ids = DiscountLineIds(true);
    MemTable* lines = dmMain ? dmMain->TableOrderDetails : nullptr;
    if (ids.isEmpty() || !lines)
        return;
    const int lineId = ids.first();
    int typeId = 0;
    QString typeName;
    Currency current;
    bool lineFound = false;
    const int idField = lines->FieldIndex(QStringLiteral("OrderItemId"));
    for (int r = 0; r < lines->RecordCount() && !lineFound; ++r) {
        if (lines->ValueAt(r, idField).toInt() != lineId)
            continue;
        const TRecordView line = lines->Record(r);
        typeId = line.AsInteger(QStringLiteral("TicketTypeId"));
        typeName = line.AsString(QStringLiteral("TicketTypeName"));
        current = line.AsCurrency(QStringLiteral("SalePrice"));
        lineFound = true;
    }
    if (!lineFound)
        return;
    const QVariant percentage =
        TableShopDiscounts->Lookup(QStringLiteral("ticketTypeId"), {typeId}, QStringLiteral("discountPercentage"));
    if (!percentage.isValid())
        return;
    // Rounded to cents as the first line was: the order's total stays payable.
    const std::optional<Currency> amount = ShopAnswer::DiscountAmount(RecalculateOrderDiscount(), percentage.toDouble());
    if (!amount || -*amount == current)
        return;
    QString error;
    std::optional<TOrderItem> item = CreateOrderItem(typeId, TDiscountType::dtOnAllShopItems, error);
    if (!item) {
        Helpers::PushStandardNotification(error, TNotificationType::Error);
        return;
    }
    item->Ticketname = typeName;
    FillDiscountLine(*item, *amount);
    item->IsShopProduct = false;
    item->DoUpdateExisting = true;
    item->OrgOrderDetailId = lineId;
    SendShopProduct(*item);
}
