// TdmMain: adding lines to the current order, the item limit, the day closure, the reservation fee
// and the offer of a price change.
#include "core/uDmMain.h"

#include "core/Clock.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uMemberSwitches.h"
#include "core/uTranslatorHelp.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <exception>

namespace {

TServerResult ErrorResult(const QString& message)
{
    TServerResult r;
    r.SetNotificationType(TNotificationType::Error);
    r.Message = message;
    return r;
}

// The element under a dotted root, members compared without regard to case; undefined when absent.
QJsonValue ElementAt(const QJsonDocument& doc, const QString& root)
{
    if (!doc.isObject())
        return {};
    QJsonValue at = doc.object();
    for (const QString& part : root.split(u'.')) {
        if (!at.isObject())
            return {};
        const QJsonObject o = at.toObject();
        QJsonValue next;
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it.key().compare(part, Qt::CaseInsensitive) == 0) {
                next = it.value();
                break;
            }
        }
        if (next.isUndefined())
            return {};
        at = next;
    }
    return at;
}

} // namespace

int TdmMain::TableOrderId() const
{
    return HasRow(TableOrder) ? TableOrder->Current().AsInteger(QStringLiteral("Id")) : 0;
}

bool TdmMain::FillFromAnswer(TZKRESTResponseDataSetAdapter* Adapter, bool KeepWhenMissing)
{
    TZKRestFDMemTable* source = Adapter->ZKRestFDMemTable();
    if (!source || !Adapter->Dataset())
        return false;
    if (KeepWhenMissing) {
        const QJsonValue element = ElementAt(source->RestResponse().JSONValue(), Adapter->RootElement);
        if (!element.isArray() && !element.isObject())
            return false;
    }
    QString error;
    if (!Adapter->UpdateDataSet(&error)) {
        WriteLog(QStringLiteral("%1: %2").arg(Adapter->objectName(), error), TLogType::Error);
        return false;
    }
    return true;
}

// ------------------------------------------------------------------------------ item limit

int TdmMain::OrderMaxItems() const
{
    return MemberFlag(TableMember, "HasRoommap") ? 300 : 500;
}

// -------------------------------------------------------------------------------- adding

bool TdmMain::OrderAddItem(int Count, const QString& SeatsIdCsv, TOrderAddItemCallback Callback,
                           std::optional<TOrderItem> Item)
{
    const auto refuse = [&](const QString& message) {
        if (Callback)
            Callback(ErrorResult(message), 0, false);
        return false;
    };

    if (Count < 1)
        return refuse(QStringLiteral("Kies minstens 1 kaart of product."));

    const int maxItems = OrderMaxItems();
    if (CurrentCountSelectedOrderDetails + Count > maxItems)
        return refuse(TLangHelper::DoGetText(TLangRes::MaxNumberTickets).replace(QStringLiteral("%s"),
                                                                                  QString::number(maxItems)));

    // A show's sale closes at 05:00 on the day after the show's day. A start far in the past means no
    // show is chosen.
    const QDateTime now = TClock::Now();
    const QDateTime showStart = uCommon::CurrentShowStart;
    if (showStart.isValid() && showStart > now.addMonths(-1200)
        && !IsInRole(TRolls::BookTicketsBeyondDayClosure)) {
        QDateTime closure = showStart;
        closure.setTime(QTime(0, 0));
        closure = closure.addDays(1).addSecs(300 * 60);
        if (now > closure)
            return refuse(TLangHelper::DoGetText(TLangRes::CannotOrderAfter));
    }

    // Seats travel unencoded in a header: only ids and commas may go.
    static const QRegularExpression seatIds(QStringLiteral("^[0-9,]*$"));
    if (!seatIds.match(SeatsIdCsv).hasMatch())
        return refuse(QStringLiteral("De gekozen stoelen zijn ongeldig. Kies de stoelen opnieuw."));

    // Without a given item the chosen ticket type is the item.
    if (!Item && !HasRow(TableTicketTypes))
        return refuse(QStringLiteral("Kies eerst een tickettype."));

    TOrderItem item;
    try {
        if (Item) {
            item = *Item;
        } else {
            const TRecordView rank = TableRanks->Current();
            const TRecordView type = TableTicketTypes->Current();
            const Currency price = type.AsCurrency(QStringLiteral("SalePrice"));
            item.RankId = HasRow(TableRanks) ? rank.AsInteger(QStringLiteral("Id")) : 0;
            item.TicketTypeId = type.AsInteger(QStringLiteral("TicketTypeId"));
            item.Prio = type.AsInteger(QStringLiteral("Prio"));
            item.Count = Count;
            item.Ticketname = type.AsString(QStringLiteral("Name"));
            item.SortOrder = type.AsInteger(QStringLiteral("SortOrder"));
            item.ProductPrice = price * Count;
            item.SalePrice = price;
            item.BookPrice = type.AsCurrency(QStringLiteral("BookingPrice"));
            item.BTW = type.AsCurrency(QStringLiteral("Tax"));
            item.ShowId = uCommon::CurrentShowId;
            item.PasId = type.AsInteger(QStringLiteral("PasId"));
            item.ShowTitle = CurrentStatusLoadIsTicket ? uCommon::CurrentShowTitle : uCommon::CurrentProductTitle;
        }
        if (!TableOrder->Active())
            TableOrder->Open();
        item.OrderId = TableOrderId();
        const int visitorId = TableVisitor->Active() ? TableVisitor->Current().AsInteger(QStringLiteral("Id")) : 0;
        const bool waitingList = MemberFlag(TableMember, "HasWaitingList")
                                 && fHotPaymentTypeId == uCommon::WAITINGLIST_ID;

        auto& p = ReqAddOrderItem->RestRequestParams();
        p.ParameterByName(QStringLiteral("OrderItem")).Value = QString::fromUtf8(item.ToJson());
        p.ParameterByName(QStringLiteral("VisitorId")).Value = QString::number(visitorId);
        p.ParameterByName(QStringLiteral("TilloraMode")).Value = EnumName(CurrentTilloraMode);
        p.ParameterByName(QStringLiteral("SeatsIdCsv")).Value = SeatsIdCsv;
        p.ParameterByName(QStringLiteral("PromoCodes")).Value = GetActionCodes();
        p.ParameterByName(QStringLiteral("IsWaitingList")).Value = waitingList ? QStringLiteral("True")
                                                                               : QStringLiteral("False");
    } catch (const std::exception& e) {
        // Reported to the caller and, as an error line of the request log, to the error report.
        const QString message = QString::fromUtf8(e.what());
        TZKRestFDMemTable::SendLog(QStringLiteral("ERROR request: AddOrderItem, Exception: ") + message, true);
        return refuse(message);
    }

    TableCapacitiesAvailable->DisableControls();
    TableOrderDetails->DisableControls();
    tblHorecaTablesInOrder->DisableControls();
    ReqAddOrderItem->RestRequestExecuteAsync(
        [this, item, Callback](const TServerResult& result) { OrderAddItemAnswer(result, item, Callback); }, true);
    return true;
}

void TdmMain::OrderAddItemAnswer(const TServerResult& Result, const TOrderItem& Item,
                                 const TOrderAddItemCallback& Callback)
{
    // Whatever the result, the tables take what the answer carries.
    FillFromAnswer(daAddOrderItemCapAvail);
    FillFromAnswer(DSOrderDetails);
    FillFromAnswer(daHorecaTablesInOrder2);

    bool isNewOrder = false;
    if (TableOrderId() == 0 && HasRow(TableOrderDetails)) {
        if (!TableOrder->Active())
            TableOrder->Open();
        if (TableOrder->IsEmpty())
            TableOrder->Append();
        else
            TableOrder->Edit();
        TableOrder->FieldByName(QStringLiteral("Id")).SetAsInteger(
            TableOrderDetails->Record(0).AsInteger(QStringLiteral("OrderId")));
        TableOrder->FieldByName(QStringLiteral("Status")).SetAsInteger(3);
        TableOrder->FieldByName(QStringLiteral("PinConfirmed")).SetAsBoolean(false);
        TableOrder->FieldByName(QStringLiteral("IsPayed")).SetAsBoolean(false);
        TableOrder->Post();
        isNewOrder = true;
    }

    TableCapacitiesAvailable->EnableControls();
    TableOrderDetails->EnableControls();
    tblHorecaTablesInOrder->EnableControls();

    AutomaticallyDetermineTilloraMode();
    CreateTableCapacitiesView();

    std::exception_ptr failure;
    if (Callback) {
        const int newestLine =
            HasRow(TableOrderDetails) ? TableOrderDetails->Record(0).AsInteger(QStringLiteral("OrderItemId")) : 0;
        try {
            Callback(Result, newestLine, isNewOrder);
        } catch (...) {
            failure = std::current_exception();
        }
    }

    TMsg::Send(TOrderItemAddedMessage{Item.TicketTypeId, Item.IsShopProduct, Item.Ticketname,
                                      Item.CapacityIsUnlimited});
    TOrderItem sent = Item;
    ShowEditProductPriceDialog(sent);
    if (failure)
        std::rethrow_exception(failure);
}

// ------------------------------------------------------------------------ reservation fee

std::optional<TOrderItem> TdmMain::AddAutomaticProductCostForReservationIfNecessary()
{
    const int productId = MemberInt(TableMember, "AutomaticReservationProductId");
    if (!MemberFlag(TableMember, "HasReservations") || productId <= 0
        || fHotPaymentTypeId != uCommon::RESERVATION_ID || fHasAlreadyAutomaticallyAddedReservationCosts)
        return std::nullopt;

    bool productInOrder = false;
    bool orderHasTicket = false;
    if (TableOrderDetails->Active()) {
        uDataHelper::OperateDataSetRow(*TableOrderDetails, [&] {
            const TRecordView line = TableOrderDetails->Current();
            if (line.AsInteger(QStringLiteral("TicketTypeId")) == productId)
                productInOrder = true;
            if (!line.AsBoolean(QStringLiteral("IsProduct")))
                orderHasTicket = true;
        });
    }
    if (!orderHasTicket || productInOrder)
        return std::nullopt;
    std::optional<TOrderItem> item = OrderDetailForAutomaticReservation();
    if (item)
        fHasAlreadyAutomaticallyAddedReservationCosts = true;
    return item;
}

std::optional<TOrderItem> TdmMain::OrderDetailForAutomaticReservation()
{
    if (!HasRow(TableTicketTypes))
        return std::nullopt;
    const int productId = MemberInt(TableMember, "AutomaticReservationProductId");
    std::optional<TOrderItem> item;
    uDataHelper::OperateDataSet(*TableTicketTypes, [&] {
        if (!TableTicketTypes->Locate(QStringLiteral("TicketTypeId"), productId))
            return;
        const TRecordView row = TableTicketTypes->Current();
        TOrderItem it;
        it.RankId = HasRow(TableRanks) ? TableRanks->Current().AsInteger(QStringLiteral("Id")) : 0;
        it.TicketTypeId = row.AsInteger(QStringLiteral("TicketTypeId"));
        it.Prio = row.AsInteger(QStringLiteral("Prio"));
        it.Ticketname = row.AsString(QStringLiteral("Name"));
        it.SortOrder = row.AsInteger(QStringLiteral("SortOrder"));
        it.ProductPrice = row.AsCurrency(QStringLiteral("SalePrice"));
        it.SalePrice = it.ProductPrice;
        it.BookPrice = row.AsCurrency(QStringLiteral("BookingPrice"));
        it.BTW = row.AsCurrency(QStringLiteral("Tax"));
        it.ShowId = uCommon::CurrentShowId;
        it.Count = 1;
        it.ShowTitle = CurrentStatusLoadIsTicket ? uCommon::CurrentShowTitle
                       : HasRow(TableProducts)   ? TableProducts->Current().AsString(QStringLiteral("title"))
                                                 : QString();
        it.OrderId = TableOrderId();
        item = it;
    });
    return item;
}

// ---------------------------------------------------------------------------- price change

void TdmMain::ShowEditProductPriceDialog(TOrderItem& Item)
{
    if (!MemberFlag(TableMember, "HasVariableProductPricing") || !IsInRole(TRolls::CanEditProductPrices)
        || Item.DoUpdateExisting)
        return;
    if (!HasRow(TableOrderDetails))
        return;
    bool found = false, isProduct = false, editable = false;
    uDataHelper::OperateDataSet(*TableOrderDetails, [&] {
        if (!TableOrderDetails->Locate(QStringLiteral("TicketTypeId"), Item.TicketTypeId))
            return;
        const TRecordView line = TableOrderDetails->Current();
        found = true;
        isProduct = line.AsBoolean(QStringLiteral("IsProduct"));
        editable = line.AsBoolean(QStringLiteral("PriceIsEditable"));
        Item.OrgOrderDetailId = line.AsInteger(QStringLiteral("OrderItemId"));
    });
    if (found && isProduct && editable)
        TMsg::Send(TRequestPriceChangeOptionMessage{Item});
}
