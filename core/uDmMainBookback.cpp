// TdmMain: booking an order back, releasing a table booking, rebooking lines into a new sale and the
// look-ups of linked orders.
#include "core/uDmMain.h"

#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uMemberSwitches.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString Flag(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// The outcome of a plain request: an error for a failed exchange, a status of 400 or more, or an
// answer whose notification names an error type.
TServerResult PlainResult(const TRESTResponse& response, const QString& failure)
{
    TServerResult r;
    r.StatusCode = response.StatusCode;
    r.SetNotificationType(TNotificationType::Information);
    const QJsonObject o = response.JSONValue().object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString key = it.key().toLower();
        if (key == u"message" && it.value().isString())
            r.Message = it.value().toString();
        else if (key == u"notification" && it.value().isDouble())
            r.SetNotificationType(TNotificationType(it.value().toInt() & 0xFF));
    }
    if (!failure.isEmpty() || response.StatusCode < 200 || response.StatusCode >= 400) {
        if (!r.HasError())
            r.SetNotificationType(TNotificationType::Error);
        if (r.Message.isEmpty())
            r.Message = failure;
    }
    return r;
}

} // namespace

// ------------------------------------------------------------------------------- book back

void TdmMain::OrderBookback(int BookbackTilloraId, int PaymentTypeId, TBookbackCallback Callback, bool Forget)
{
    const auto refuse = [&] {
        if (Callback)
            Callback(TServerResult(), -1);
    };
    if (TableOrderId() == 0 && !HasRow(TableOrderDetails))
        return refuse();

    const QList<TOrderDetail> lines = GetSelectedOrderItems();
    const int statusAtSending = OrderStatus();
    if (lines.isEmpty() && statusAtSending != 2)
        return refuse();
    if (lines.size() != CurrentCountSelectedOrderDetails) {
        refuse();
        Helpers::PushStandardNotification(
            QStringLiteral("Het aantal geselecteerde items klopt niet met het totaal. Maak een nieuwe selectie."),
            TNotificationType::ErrorPopup);
        return;
    }

    auto& p = ReqBookbackOrderItems->RestRequestParams();
    p.ParameterByName(QStringLiteral("orderId")).Value = QString::number(TableOrderId());
    p.ParameterByName(QStringLiteral("paymentTypeId")).Value = QString::number(PaymentTypeId);
    p.ParameterByName(QStringLiteral("bookbackTilloraId")).Value = QString::number(BookbackTilloraId);
    p.ParameterByName(QStringLiteral("tilloraMode")).Value = EnumName(CurrentTilloraMode);
    p.ParameterByName(QStringLiteral("includedOrderDetails")).Value = QString::fromUtf8(OrderDetailsToJson(lines));

    const bool hadHorecaTables = HasRow(tblHorecaTablesInOrder);
    ReqBookbackOrderItems->Close();   // the previous answer's row goes
    TableOrderDetails->DisableControls();
    ReqBookbackOrderItems->RestRequestExecuteAsync(
        [this, Callback, Forget, hadHorecaTables, statusAtSending](const TServerResult& result) {
            TableOrderDetails->EnableControls();
            const bool failed = result.HasError();
            // A failed book-back leaves the order, its mode and its selection as they were.
            if (!failed) {
                CurrentTilloraMode = TTilloraMode::IsTeruggeboektAndNietAfgehaald;
                if (Forget)
                    OrderRemoveAllOrderInfo(false);
                SetAllCheckedToFalse();
            }
            const int bookbackOrderId =
                !failed && HasRow(ReqBookbackOrderItems)
                    ? ReqBookbackOrderItems->Current().AsInteger(QStringLiteral("BookbackedOrderId"))
                    : 0;
            if (Callback)
                Callback(result, bookbackOrderId);
            // After a failure the order is reloaded rather than cleared from the screen.
            const bool forceReload = failed || (hadHorecaTables && !Forget) || (statusAtSending == 2 && !hadHorecaTables);
            TMsg::Send(TBookbackMessage{forceReload});
        },
        true);
}

void TdmMain::OrderBookbackReservation(TRestCallback Callback)
{
    reqDeleteOrderFromHorecaTables->Params().ParameterByName(QStringLiteral("OrderId")).Value =
        QString::number(TableOrderId());
    reqDeleteOrderFromHorecaTables->ExecuteAsync([this, Callback](const TRESTResponse& response,
                                                                  const QString& failure) {
        const TServerResult released = PlainResult(response, failure);
        if (released.HasError()) {
            // The tables are still booked: nothing is booked back.
            TServerResult report = released;
            report.Message = QStringLiteral("De tafel kon niet worden vrijgegeven.")
                             + (released.Message.isEmpty() ? QString() : QStringLiteral(" ") + released.Message);
            if (Callback)
                Callback(report);
            Helpers::PushStandardNotification(report.Message, TNotificationType::ErrorPopup);
            return;
        }
        const int till = HasRow(TableTilloras) ? TableTilloras->Current().AsInteger(QStringLiteral("id")) : 0;
        OrderBookback(
            till, 1,
            [Callback](const TServerResult& result, int) {
                if (Callback)
                    Callback(result);
                if (!result.HasError())
                    Helpers::PushStandardNotification(QStringLiteral("Tafel vrijgegeven."),
                                                      TNotificationType::Information);
            },
            true);
    });
}

// ----------------------------------------------------------------------------------- rebook

bool TdmMain::PrepareRebookIsValid(QString& Reason)
{
    Reason.clear();
    if (!HasRow(TableOrderDetails)) {
        Reason = QStringLiteral("Geen kaarten geselecteerd.");
        return false;
    }
    const int museum[] = {
        MemberInt(TableMember, QStringLiteral("MuseaCard_A_TicketTypeId")),
        MemberInt(TableMember, QStringLiteral("MuseaCard_B_TicketTypeId")),
        MemberInt(TableMember, QStringLiteral("MuseaCard_C_TicketTypeId")),
    };
    bool valid = true;
    uDataHelper::OperateDataSetRow(*TableOrderDetails, [&] {
        const TRecordView line = TableOrderDetails->Current();
        if (!line.AsBoolean(QStringLiteral("IsChecked")))
            return;
        const int type = line.AsInteger(QStringLiteral("TicketTypeId"));
        QString why;
        if (line.AsString(QStringLiteral("TicketScanStatus")) != QLatin1String("N"))
            why = QStringLiteral("Er kunnen geen gescande kaarten worden omgeboekt.");
        else if (line.AsBoolean(QStringLiteral("IsProduct")))
            why = QStringLiteral("Er kunnen geen producten worden omgeboekt.");
        else if (line.AsInteger(QStringLiteral("ExternalType")) == 50)
            why = QStringLiteral("Er kunnen geen voucher kaarten worden omgeboekt.");
        else if (type == museum[0] || type == museum[1] || type == museum[2])
            why = QStringLiteral("Er kunnen geen museum kaarten worden omgeboekt.");
        if (!why.isEmpty()) {
            valid = false;
            Reason = why;
        }
    });
    return valid;
}

void TdmMain::PrepareRebook()
{
    TableOrderDetails->DisableControls();
    vtRebook->Close();
    vtRebook->SetFiltered(false);
    vtRebook->Open();
    if (TableOrderDetails->Active())
        vtRebook->CopyDataSet(*TableOrderDetails);
    vtRebook->SetFilter(QStringLiteral("(IsChecked = true)"),
                        [](const TRecordView& r) { return r.AsBoolean(QStringLiteral("IsChecked")); });
    vtRebook->SetFiltered(true);
    TableOrderDetails->EnableControls();

    CurrentSumRebookOrderDetails = Currency();
    for (int i = 0; i < vtRebook->RecordCount(); ++i) {
        vtRebook->SetRecNo(i);
        vtRebook->Edit();
        vtRebook->FieldByName(QStringLiteral("IsRebook")).SetAsBoolean(true);
        vtRebook->FieldByName(QStringLiteral("DefaultSortOrder")).SetAsInteger(-1);
        TField price = vtRebook->FieldByName(QStringLiteral("SalePrice"));
        price.SetAsCurrency(-price.AsCurrency());
        CurrentSumRebookOrderDetails += price.AsCurrency();
        vtRebook->Post();
    }
    vtRebook->First();
    if (!TableOrderPaymentTypes->Active())
        TableOrderPaymentTypes->Open();
}

void TdmMain::AddRebookTableToOrderDetail()
{
    if (!TableOrderDetails->Active())
        TableOrderDetails->Open();
    TableOrderDetails->DisableControls();
    // Rebook lines already there are replaced: each credit line travels once.
    for (int i = TableOrderDetails->RecordCount() - 1; i >= 0; --i) {
        if (TableOrderDetails->Record(i).AsBoolean(QStringLiteral("IsRebook"))) {
            TableOrderDetails->SetRecNo(i);
            TableOrderDetails->Delete();
        }
    }
    if (vtRebook->Active())
        TableOrderDetails->CopyDataSet(*vtRebook);
    TableOrderDetails->First();
    TableOrderDetails->EnableControls();
}

bool TdmMain::OrderHasRebookPaymenttype()
{
    const int rebookType = MemberInt(TableMember, QStringLiteral("RebookPaymenttypeId"));
    if (rebookType == 0 || !HasRow(TableOrderPaymenttypesDone))
        return false;
    bool found = false;
    uDataHelper::OperateDataSet(*TableOrderPaymenttypesDone, [&] {
        found = TableOrderPaymenttypesDone->Locate(QStringLiteral("PaymentTypeId"), rebookType);
    });
    return found;
}

bool TdmMain::CurrentGroupedOrderItemHasBookbackValue() const
{
    return HasRow(vqOrderDetailsGrouped)
           && vqOrderDetailsGrouped->Current().AsInteger(QStringLiteral("BookedBackIn")) > 0;
}

// ------------------------------------------------------------------------------ linked orders

void TdmMain::GetOrderIdFromOrderDetailId(int OrderDetailId, bool IsReversed, std::function<void(int)> Callback)
{
    auto& p = reqOrderIdFromDetail->RestRequestParams();
    p.ParameterByName(QStringLiteral("orderDetailId")).Value = QString::number(OrderDetailId);
    p.ParameterByName(QStringLiteral("IsReversed")).Value = Flag(IsReversed);
    reqOrderIdFromDetail->RestRequestExecuteAsync([this, Callback](const TServerResult& result) {
        if (Callback)
            Callback(!result.HasError() && HasRow(reqOrderIdFromDetail)
                         ? reqOrderIdFromDetail->Current().AsInteger(QStringLiteral("OrderId"))
                         : 0);
    });
}

void TdmMain::GetOrderIdFromRebookOrderId(int OrderId, bool IsBookedBackOrder, std::function<void(int)> Callback)
{
    auto& p = reqOrderIdFromRebookId->RestRequestParams();
    p.ParameterByName(QStringLiteral("orderId")).Value = QString::number(OrderId);
    p.ParameterByName(QStringLiteral("isBookedBackOrder")).Value = Flag(IsBookedBackOrder);
    reqOrderIdFromRebookId->RestRequestExecuteAsync([this, Callback](const TServerResult& result) {
        if (Callback)
            Callback(!result.HasError() && HasRow(reqOrderIdFromRebookId)
                         ? reqOrderIdFromRebookId->Current().AsInteger(QStringLiteral("OrderId"))
                         : 0);
    });
}
