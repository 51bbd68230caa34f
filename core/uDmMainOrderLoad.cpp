// TdmMain: loading an order, deleting lines or the whole order, ticket states, changing a line's
// ticket type and the payments of an order.
#include "core/uDmMain.h"

#include "core/Clock.h"
#include "core/ExchangeOutcome.h"
#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uCommon.h"
#include "core/uOrderDelete.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <climits>

#include <memory>

namespace {

QString Flag(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace

// ------------------------------------------------------------------------------------ load

void TdmMain::OrderLoad(int OrderId, TRestCallback Callback)
{
    StartOrderLoad(OrderId, std::move(Callback), false);
}

void TdmMain::OrderReopenFoundCommitted(int OrderId, TRestCallback Callback)
{
    StartOrderLoad(OrderId, std::move(Callback), true);
}

void TdmMain::StartOrderLoad(int OrderId, TRestCallback Callback, bool FoundCommitted)
{
    ReqOrderDetails->RestRequestParams().ParameterByName(QStringLiteral("orderId")).Value = QString::number(OrderId);

    const QList<MemTable*> filled = {TableOrderDetails, TableVisitor,      TableVisitorWallets, TableVisitorPasses,
                                     TableOrderPaymenttypesDone, TableOrderDoneInfo, tblHorecaTablesInOrder};
    for (MemTable* t : filled)
        t->DisableControls();

    // An answer about the order tells of the commits of it sent before it was asked.
    const QDateTime askedAt = TClock::Now().toUTC();
    const TRestCallback answered =
        [this, filled, Callback, askedAt](const TServerResult& result) {
            const bool isError = result.HasError();
            QStringList unread;   // the parts of the answer that could not be read
            const int answeredId =
                !isError && HasRow(ReqOrderDetails) ? ReqOrderDetails->Current().AsInteger(QStringLiteral("orderId")) : 0;
            // The open order stays until an answer has found another: a number that finds nothing, or an
            // answer that failed, leaves the cart, its header and its visitor as they were.
            fOrderLoadFound = !isError && (answeredId != 0 || AnswerCarriesOrderLines(ReqOrderDetails->RestResponse()));
            if (fOrderLoadFound) {
                // A payment entered on the desk belongs to the order it was entered for: it never pays
                // another one. Every row leaves with its order (the cashier was asked before); a card
                // charge that moved money keeps its record with the cards, which brings it back when its
                // own order is opened again.
                const int previous = TableOrderId();
                if (previous > 0 && previous != answeredId && TableOrderPaymentTypes->Active()
                    && !TableOrderPaymentTypes->IsEmpty()) {
                    WriteLog(QStringLiteral("Bestelling %1 geopend: de %2 ingevoerde betaling(en) van bestelling %3 "
                                            "vervallen; wat van een kaart is afgewaardeerd, blijft bij bestelling %3.")
                                 .arg(answeredId)
                                 .arg(TableOrderPaymentTypes->RecordCount())
                                 .arg(previous),
                             TLogType::Info);
                    TableOrderPaymentTypes->EmptyDataSet();
                }
                TableOrder->Close();
                TableOrder->Open();
                TableOrderDoneInfo->Close();
                TableOrderPaymenttypesDone->Close();
                tblHorecaTablesInOrder->Close();
                // Lines that belong to no order go before another order's lines come in.
                if (TableOrderDetails->Active() && TableOrderDetails->Current().AsInteger(QStringLiteral("OrderId")) == 0)
                    TableOrderDetails->EmptyDataSet();
                // A part of the answer that cannot be read is not shown: never another order's rows under
                // this one's number.
                unread.clear();
                for (TZKRESTResponseDataSetAdapter* a :
                     {DSOrderDetails2, daVisitor2, daVisitorWallets2, daPasses2, daPaymentsDone, daOrdersDone,
                      daHorecaTablesInOrder})
                    if (!FillFromAnswer(a, false)) {
                        // Closed before the fill (the payments done, the booking's tables) or open: unread.
                        if (a->Dataset() && a->Dataset()->Active())
                            a->Dataset()->EmptyDataSet();
                        unread << a->RootElement;
                    }
                if (!unread.isEmpty())
                    Helpers::PushStandardNotification(
                        QStringLiteral("Bestelling %1: een deel van het antwoord van de server kon niet worden gelezen (%2) "
                                       "en wordt niet getoond.")
                            .arg(answeredId)
                            .arg(unread.join(QStringLiteral(", "))),
                        TNotificationType::Error);
            }
            for (MemTable* t : filled)
                t->EnableControls();

            if (fOrderLoadFound) {
                const TRecordView answer = ReqOrderDetails->Current();
                const std::optional<QJsonObject> order = JsonObjectOf(ReqOrderDetails->RestResponse().RawBytes);
                // Read strictly: a status or paid flag that is no number or flag leaves the row's value at
                // 0 and false (as a missing one does) and the order's state "not known".
                const std::optional<qint64> status = order ? StrictWholeNumber(*order, u"orderStatus") : std::nullopt;
                const std::optional<bool> paid = order ? StrictFlag(*order, u"OrderIsPayed") : std::nullopt;
                TableOrder->Edit();
                TableOrder->FieldByName(QStringLiteral("Id")).SetAsInteger(answeredId);
                TableOrder->FieldByName(QStringLiteral("Status"))
                    .SetAsInteger(status && *status >= INT_MIN && *status <= INT_MAX ? int(*status) : 0);
                TableOrder->FieldByName(QStringLiteral("IsPayed")).SetAsBoolean(paid.value_or(false));
                TableOrder->FieldByName(QStringLiteral("Note")).SetAsString(answer.AsString(QStringLiteral("note")));
                TableOrder->Post();
                // The row keeps numbers; whether the order is committed is read from the answer itself.
                fLoadedStateOrderId = answeredId;
                // With a part unread (its payments done, its lines) the order is not known as a whole:
                // nothing is settled by it, its commit asks.
                fLoadedOrderState = unread.isEmpty() ? ReadOrderState(order) : TOrderState::NotKnown;
                SetAllCheckedToFalse();
                AutomaticallyDetermineTilloraMode();
                if (answeredId > 0 && fLoadedOrderState == TOrderState::NotKnown)
                    OrderStateNotKnownAtLoad(answeredId, order);
                SettleLostBookbackByLoad(answeredId);
                if (fLoadedOrderState != TOrderState::NotKnown)
                    SettleCommitByLoad(answeredId, order, askedAt);
            } else if (!isError) {
                Helpers::PushStandardNotification(QStringLiteral("Niets gevonden."), TNotificationType::Information);
            }
            TMsg::Send(TOrderIsLoaded{});
            if (Callback)
                Callback(result);
        };
    if (!FoundCommitted) {
        ReqOrderDetails->RestRequestExecuteAsync(answered, true);
        return;
    }
    // The order was just found committed, by a look-up that read it: opening it again is read the same
    // way. An answer that does not come, is no order of this number or does not tell its state is "not
    // known" (logged as such, nothing reported as a fault); the till stays empty and the cashier opens
    // the order later.
    ReqOrderDetails->RestRequestLookUpAsync([this, OrderId, answered](const TServerResult& result) {
        const std::optional<QJsonObject> order = LookupAnswer(ReqOrderDetails->RestResponse());
        QString why;
        if (result.HasError())
            why = result.Message.isEmpty() ? QStringLiteral("de server gaf geen antwoord.") : result.Message;
        else if (!order || StrictWholeNumber(*order, u"orderId") != std::optional<qint64>(OrderId))
            why = QStringLiteral("het antwoord van de server noemt de bestelling niet.");
        else if (ReadOrderState(order) == TOrderState::NotKnown)
            why = QStringLiteral("het antwoord van de server noemt de stand van de bestelling niet leesbaar.");
        else if (QString fill; !ReqOrderDetails->RestResponseDataSetAdapter()->UpdateDataSet(&fill))
            why = QStringLiteral("het antwoord van de server kon niet worden gelezen (%1).").arg(fill);
        if (why.isEmpty())
            return answered(result);
        WriteLog(QStringLiteral("Bestelling %1 is al afgerond; opnieuw openen lukte niet, de stand is niet bekend: %2")
                     .arg(OrderId)
                     .arg(why),
                 TLogType::Warning);
        TServerResult notKnown;
        notKnown.StatusCode = result.StatusCode;
        notKnown.SetNotificationType(TNotificationType::Error);
        notKnown.Message = QStringLiteral("Bestelling %1 is al afgerond, maar kon niet opnieuw worden geopend: %2 Zoek de "
                                          "bestelling later opnieuw op om haar te zien.")
                               .arg(OrderId)
                               .arg(why);
        Helpers::PushStandardNotification(notKnown.Message, TNotificationType::Error);
        answered(notKnown);
    });
}

void TdmMain::OrderStateNotKnownAtLoad(int OrderId, const std::optional<QJsonObject>& Order)
{
    // What the answer said of the state, as it came (the back end's text, cut short).
    const auto said = [&](QStringView name) -> QString {
        const QJsonValue v = Order ? JsonMember(*Order, name) : QJsonValue(QJsonValue::Undefined);
        if (v.isUndefined())
            return {};
        const QString text = QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
        return name.toString() + u' ' + text.mid(1, text.size() - 2).left(40);
    };
    QStringList parts;
    for (const QString& p : {said(u"orderStatus"), said(u"OrderIsPayed")})
        if (!p.isEmpty())
            parts << p;
    const QString gave = parts.isEmpty() ? QStringLiteral("geen stand") : parts.join(QStringLiteral(" en "));
    // Not known is neither committed nor open: the commit looks the order up and asks the cashier, as
    // after a lost answer, and nothing of it is dropped without asking.
    NoteCommitOutcomeUnknown(OrderId, std::nullopt);
    const QString text =
        QStringLiteral("Bestelling %1 is geopend, maar haar stand is niet bekend: de server gaf %2, en dat kan deze kassa "
                       "niet lezen.\n\nDe bestelling is niet afgerond en niet verwijderd. Controleer in Zelkora of ze al "
                       "is betaald: afrekenen vraagt dat eerst.")
            .arg(OrderId)
            .arg(gave);
    WriteLog(QStringLiteral("Bestelling %1 geopend; stand niet bekend (de server gaf %2).").arg(OrderId).arg(gave),
             TLogType::Warning);
    Helpers::PushStandardNotification(text, TNotificationType::InformationPopUp, QStringLiteral("Stand onbekend"));
}

TOrderState TdmMain::LoadedOrderState() const
{
    return TableOrderId() > 0 ? DeskOrderState() : TOrderState::NotKnown;
}

bool TdmMain::OrderStateNotKnown() const
{
    return TableOrderId() > 0 && LoadedOrderState() == TOrderState::NotKnown;
}

bool TdmMain::AnswerCarriesOrderLines(const TRESTResponse& Response)
{
    const QJsonDocument doc = Response.JSONValue();
    if (!doc.isObject())
        return false;
    const QJsonObject answer = doc.object();
    for (auto it = answer.begin(); it != answer.end(); ++it)
        if (it.key().compare(QLatin1StringView("orderDetails"), Qt::CaseInsensitive) == 0)
            return it.value().isArray() && !it.value().toArray().isEmpty();
    return false;
}

// ---------------------------------------------------------------------------------- delete

void TdmMain::OrderDeleteItems(int OrderItemId, std::function<void(bool, bool)> Callback)
{
    const auto answer = [&](bool deleted, bool refused) {
        if (Callback)
            Callback(deleted, refused);
    };
    if (TableOrderId() == 0 && !HasRow(TableOrderDetails))
        return answer(false, false);

    const QStringList ids = OrderItemId < 1 ? GetSelectedOrderItemIds() : QStringList{QString::number(OrderItemId)};
    if (ids.isEmpty())
        return answer(false, false);

    // The last commit of the order may have gone through unseen: nothing of it is discarded before the
    // back end says it is still open.
    if (CommitOutcomeUnknown()) {
        LookUpOrderBeforeDrop([this, OrderItemId, Callback](TDropLookUp found) {
            if (found == TDropLookUp::StillOpen)
                OrderDeleteItems(OrderItemId, Callback);
            else if (Callback)
                Callback(false, true);
        });
        return;
    }

    if (!DeletingDiscardsWholeOrder(*this, ids)) {
        // A line with a discount goes only together with its discount line.
        bool refused = false;
        uDataHelper::OperateDataSet(*TableOrderDetails, [&] {
            for (const QString& id : ids) {
                if (!TableOrderDetails->Locate(QStringLiteral("discountedDealId"), id.toInt()))
                    continue;
                const TRecordView discount = TableOrderDetails->Current();
                if (ids.contains(QString::number(discount.AsInteger(QStringLiteral("OrderItemId")))))
                    continue;
                refused = true;
                Helpers::PushStandardNotification(
                    QStringLiteral("Regel %1 heeft een korting (\"%2\"). Selecteer de korting ook om de regel te "
                                   "verwijderen.")
                        .arg(id, discount.AsString(QStringLiteral("TicketTypeName"))),
                    TNotificationType::ErrorPopup);
            }
        });
        if (refused)
            return answer(false, true);

        if (const QString held = OrderChangeHeldBack(TableOrderId(), QStringLiteral("DiscardOrderItems")); !held.isEmpty()) {
            Helpers::PushStandardNotification(held, TNotificationType::Error);
            return answer(false, true);
        }
        auto& p = ReqDiscardOrderItems->RestRequestParams();
        p.ParameterByName(QStringLiteral("includedOrderDetailIds")).Value = ids.join(u',');
        p.ParameterByName(QStringLiteral("activeShowId")).Value = QString::number(uCommon::CurrentShowId);
        p.ParameterByName(QStringLiteral("orderId")).Value = QString::number(TableOrderId());
        const int count = int(ids.size());
        ReqDiscardOrderItems->RestRequestExecuteAsync(
            [this, Callback, count](const TServerResult&) {
                if (Callback)
                    Callback(false, false);
                CreateTableCapacitiesView();
                TMsg::Send(TOrderItemIsDeletedMessage{count});
            },
            true);
        return;
    }

    if (const QString held = OrderChangeHeldBack(TableOrderId(), QStringLiteral("DiscardOrder")); !held.isEmpty()) {
        Helpers::PushStandardNotification(held, TNotificationType::Error);
        return answer(false, true);
    }
    auto& p = ReqDiscardOrder->RestRequestParams();
    p.ParameterByName(QStringLiteral("orderId")).Value = QString::number(TableOrderId());
    p.ParameterByName(QStringLiteral("activeShowId")).Value = QString::number(uCommon::CurrentShowId);
    ReqDiscardOrder->RestRequestExecuteAsync(
        [this, Callback](const TServerResult& result) {
            AutomaticallyDetermineTilloraMode();
            // Only an answer without error means the order is gone; otherwise the caller keeps it.
            if (Callback)
                Callback(!result.HasError(), false);
            CreateTableCapacitiesView();
            TMsg::Send(TOrderIsDeletedMessage{});
        },
        true);
}

bool DeletingDiscardsWholeOrder(const TdmMain& dm, const QStringList& ids)
{
    return !ids.isEmpty() && ids.size() == dm.TableOrderDetails->RecordCount() && !HasRow(dm.tblHorecaTablesInOrder);
}

bool OrderDeleteDiscardsOrder(TdmMain& dm, int OrderItemId)
{
    if (dm.TableOrderId() == 0 && !HasRow(dm.TableOrderDetails))
        return false;
    return DeletingDiscardsWholeOrder(
        dm, OrderItemId < 1 ? dm.GetSelectedOrderItemIds() : QStringList{QString::number(OrderItemId)});
}

void TdmMain::DeleteAllPendingLockedItems(std::function<void(bool)> Callback)
{
    // A table's bill is open while guests sit there: it leaves the desk as it stands and stays on its
    // table, lines and all. Only a locked order that is no table's bill is thrown away.
    const bool tablesBill = HasRow(tblHorecaTablesInOrder)
                            || (uCommon::CurrentHorecaTableOrderId > 0 && uCommon::CurrentHorecaTableOrderId == TableOrderId());
    if (!HasRow(TableOrder) || TableOrder->Current().AsInteger(QStringLiteral("Status")) != 3 || tablesBill) {
        if (Callback)
            Callback(false);
        return;
    }
    OrderSelectAllItems(true, 0);
    OrderDeleteItems(0, [Callback](bool deleted, bool) {
        if (Callback)
            Callback(deleted);
    });
}

// ------------------------------------------------------------------------ ticket state and type

void TdmMain::UpdateTicketStatus(TTicketSetStatusType Status, std::function<void(bool, const TServerResult&)> Callback)
{
    const QStringList ids = GetSelectedOrderItemIds();
    if (ids.isEmpty()) {
        if (Callback) {
            TServerResult none;
            none.SetNotificationType(TNotificationType::Error);
            none.Message = QStringLiteral("Geen kaarten geselecteerd.");
            Callback(false, none);
        }
        return;
    }
    auto& p = ReqTicketStatusUpdate->RestRequestParams();
    p.ParameterByName(QStringLiteral("includedOrderDetailIds")).Value = ids.join(u',');
    p.ParameterByName(QStringLiteral("ticketSetStatusType")).Value = QString::number(int(Status));
    p.ParameterByName(QStringLiteral("orderId")).Value = QString::number(TableOrderId());
    ReqTicketStatusUpdate->RestRequestExecuteAsync(
        [Callback](const TServerResult& result) {
            if (Callback)
                Callback(true, result);
        },
        true);
}

void TdmMain::UpdateTicketTypeInOrder(int OrderId, int OrderItemId, int TicketTypeId, Currency SalePrice,
                                      Currency BookingPrice, TExternalType ExternalType, const QString& ExternalRef1,
                                      const QString& ExternalRef2, bool IsTicket, std::function<void()> Callback)
{
    auto& p = ReqUpdateTicketType->RestRequestParams();
    p.ParameterByName(QStringLiteral("orderId")).Value = QString::number(OrderId);
    p.ParameterByName(QStringLiteral("orderItemId")).Value = QString::number(OrderItemId);
    p.ParameterByName(QStringLiteral("ticketTypeId")).Value = QString::number(TicketTypeId);
    p.ParameterByName(QStringLiteral("salePrice")).Value = Helpers::CurrencyToRestString(SalePrice);
    p.ParameterByName(QStringLiteral("bookingPrice")).Value = Helpers::CurrencyToRestString(BookingPrice);
    p.ParameterByName(QStringLiteral("externalType")).Value = QString::number(int(ExternalType));
    p.ParameterByName(QStringLiteral("externalRef1")).Value = ExternalRef1;
    p.ParameterByName(QStringLiteral("externalRef2")).Value = ExternalRef2;
    p.ParameterByName(QStringLiteral("isTicket")).Value = Flag(IsTicket);
    p.ParameterByName(QStringLiteral("ForcedKenmerkIds")).Value = QString();
    TableOrderDetails->DisableControls();
    ReqUpdateTicketType->RestRequestExecuteAsync(
        [this, Callback](const TServerResult&) {
            // The refilled lines lose the rebook lines that travel with the sale.
            if (IsRebookActive())
                AddRebookTableToOrderDetail();
            TableOrderDetails->EnableControls();
            if (OnTicketTypeChanged)
                OnTicketTypeChanged();
            if (Callback)
                Callback();
        },
        true);
}

void TdmMain::GetPaymenttypesForOrder(int OrderId, TRestCallback Callback)
{
    TableGetOrderPaymentTypes->RestRequestParams().ParameterByName(QStringLiteral("orderId")).Value =
        QString::number(OrderId);
    TableGetOrderPaymentTypes->RestRequestExecuteAsync(
        [Callback](const TServerResult& result) {
            if (Callback)
                Callback(result);
        },
        true);
}
