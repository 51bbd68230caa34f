// TdmMain: booking an order back, releasing a table booking, rebooking lines into a new sale and the
// look-ups of linked orders.
#include "core/uDmMain.h"

#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uMemberSwitches.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <climits>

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

const QString kBookbackOrderItems = QStringLiteral("BookbackOrderItems");

} // namespace

// ------------------------------------------------------------------------------- book back

void TdmMain::OrderBookback(int BookbackTilloraId, int PaymentTypeId, TBookbackCallback Callback, bool Forget)
{
    // A refusal decided here: nothing is sent; the message says why (none when it was told already).
    const auto refuse = [&](const QString& why = QString()) {
        TServerResult refused;
        if (!why.isEmpty()) {
            refused.SetNotificationType(TNotificationType::Error);
            refused.Message = why;
        }
        if (Callback)
            Callback(refused, -1);
    };
    // One book back at a time: a second press while the first is under way would book back twice.
    if (fBookbackInFlight)
        return refuse(QStringLiteral("Het terugboeken is al bezig. Een ogenblik geduld."));
    if (TableOrderId() == 0 && !HasRow(TableOrderDetails))
        return refuse(QStringLiteral("Er is geen bestelling geladen om terug te boeken."));
    // A book back changes the order as a commit does: it waits for a commit under way, and for a commit in
    // doubt the order is looked up first. Nothing goes out unless the till reads the order as the back end
    // has it.
    if (fCommitInFlight)
        return refuse(QStringLiteral("De bestelling wordt al afgerond. Een ogenblik geduld."));
    if (CommitOutcomeUnknown()) {
        const int inDoubt = TableOrderId();
        LookUpOrderBeforeBookback(inDoubt, [=, this](std::optional<TOrderState> found) {
            if (!found) {
                if (Callback) {
                    TServerResult unknown;
                    unknown.SetNotificationType(TNotificationType::Error);
                    unknown.Message = QStringLiteral("Het is nog niet bekend of bestelling %1 al is afgerond: er is niets "
                                                     "teruggeboekt. Probeer het opnieuw.")
                                          .arg(inDoubt);
                    Callback(unknown, -1);
                }
                return;
            }
            if (TableOrderId() == inDoubt && *found == DeskOrderState()) {
                OrderBookback(BookbackTilloraId, PaymentTypeId, Callback, Forget);
                return;
            }
            // The order is not what the till showed (paid, or a reservation the lost commit made): nothing is
            // booked back; it is opened as it stands, and the cashier books back from there.
            const QString text =
                *found == TOrderState::Committed
                    ? QStringLiteral("Bestelling %1 is betaald: de afronding was al uitgevoerd. Er is niets teruggeboekt. "
                                     "Terugboeken betaalt nu geld terug: kies bij terugboeken de betaalwijze waarop het "
                                     "geld wordt terugbetaald. De bestelling wordt geopend zoals ze nu is.")
                          .arg(inDoubt)
                    : QStringLiteral("Bestelling %1 is in Zelkora %2, anders dan de kassa liet zien: er is niets "
                                     "teruggeboekt. De bestelling wordt geopend zoals ze nu is; boek daarna opnieuw terug.")
                          .arg(inDoubt)
                          .arg(OrderStateText(*found));
            WriteLog(QStringLiteral("Terugboeken: %1").arg(text), TLogType::Warning);
            TServerResult said;
            said.SetNotificationType(TNotificationType::ErrorPopup);
            said.Message = text;
            if (Callback)
                Callback(said, 0);
            Helpers::PushStandardNotification(text, TNotificationType::ErrorPopup);
            if (TableOrderId() == inDoubt)
                TMsg::Send(TOrderFoundCommittedMessage{inDoubt});
        });
        return;
    }
    // A paid order's lines are never removed as a reservation's (no payment type): booking them back
    // refunds money, to a payment type the cashier chooses.
    if (PaymentTypeId < 0 && DeskOrderState() == TOrderState::Committed)
        return refuse(QStringLiteral("Bestelling %1 is betaald: de regels kunnen niet als reservering worden verwijderd. "
                                     "Terugboeken betaalt geld terug: kies bij terugboeken de betaalwijze waarop het geld "
                                     "wordt terugbetaald.")
                          .arg(TableOrderId()));

    const QList<TOrderDetail> lines = GetSelectedOrderItems();
    const int statusAtSending = OrderStatus();
    if (lines.isEmpty() && statusAtSending != 2)
        return refuse(QStringLiteral("Selecteer eerst de regels die u wilt terugboeken."));
    if (lines.size() != CurrentCountSelectedOrderDetails) {
        refuse();
        Helpers::PushStandardNotification(
            QStringLiteral("Het aantal geselecteerde items klopt niet met het totaal. Maak een nieuwe selectie."),
            TNotificationType::ErrorPopup);
        return;
    }

    QList<int> lineIds;
    for (const TOrderDetail& line : lines)
        lineIds.append(line.OrderItemId);
    std::sort(lineIds.begin(), lineIds.end());
    const int orderId = TableOrderId();

    // The answer to an earlier book back of some of these lines (or of the whole reservation) was lost:
    // the order as the back end has it now tells whether they were booked back; only when none of them
    // was, they go out again. Lines of the order whose book back is not in doubt go out as usual.
    const std::optional<TLostBookback> lostHere = BookbackInDoubt(orderId);
    bool askFirst = false;
    if (lostHere) {
        askFirst = lineIds.isEmpty() || lostHere->WholeOrder;
        for (const int id : lineIds)
            askFirst = askFirst || lostHere->Lines.contains(id);
    }
    if (askFirst) {
        WriteLog(QStringLiteral("Terugboeken: het antwoord op het vorige terugboeken van bestelling %1 is niet "
                                "aangekomen; de regels worden eerst opgevraagd.")
                     .arg(orderId),
                 TLogType::Warning);
        LookUpLostBookback(orderId, [=, this](const std::optional<QJsonObject>& order, const TLostBookback& lost,
                                              const std::optional<QHash<int, bool>>& now, const TServerResult& checked) {
            if (!now) {
                if (Callback)
                    Callback(OutcomeStillUnknown(QStringLiteral("de regels al zijn teruggeboekt"), checked), -1);
                return;
            }
            // Every line in doubt is settled by this answer, also those not asked about now. It settles
            // nothing of a line that was never in doubt: that one goes out (or not) as any book back.
            SettleOrderDoubts(kBookbackOrderItems, orderId);
            const bool wholeInDoubt = lineIds.isEmpty() || lost.WholeOrder;
            const bool wholeDone = wholeInDoubt && now->value(WholeOrderKey, false);
            QList<int> done;
            QList<int> toGo;
            for (const int id : lineIds)
                (now->value(id, false) ? done : toGo).append(id);
            if (!wholeDone && done.isEmpty()) {
                OrderBookback(BookbackTilloraId, PaymentTypeId, Callback, Forget);
                return;
            }
            QStringList doneText;
            for (const int id : done)
                doneText << QString::number(id);
            if (!wholeDone && !toGo.isEmpty()) {
                // Those booked back by the lost exchange leave the selection; the rest goes out now, and
                // the cashier reads what became of each.
                WriteLog(QStringLiteral("Terugboeken: regel(s) %1 van bestelling %2 waren al teruggeboekt; de andere "
                                        "geselecteerde regels gaan nu. %3")
                             .arg(doneText.join(QStringLiteral(", ")))
                             .arg(orderId)
                             .arg(BookbackFoundText(*order, *now)),
                         TLogType::Info);
                for (const int id : done)
                    SetIsCheckedFlag(id, false);
                OrderCalcTotals();
                const QString already =
                    done.size() == 1 ? QStringLiteral("Regel %1 was al teruggeboekt.").arg(doneText.first())
                                     : QStringLiteral("De regels %1 waren al teruggeboekt.").arg(doneText.join(QStringLiteral(", ")));
                OrderBookback(
                    BookbackTilloraId, PaymentTypeId,
                    [Callback, already](const TServerResult& rest, int bookbackOrderId) {
                        TServerResult said = rest;
                        said.Message = already + (rest.Message.isEmpty() ? QString() : u' ' + rest.Message);
                        if (Callback)
                            Callback(said, bookbackOrderId);
                    },
                    Forget);
                return;
            }
            const QString found = order ? BookbackFoundText(*order, *now) : QString();
            WriteLog(QStringLiteral("Terugboeken: de regels van bestelling %1 waren al teruggeboekt. %2").arg(orderId).arg(found),
                     TLogType::Info);
            TServerResult doneResult;
            doneResult.StatusCode = 200;
            doneResult.SetNotificationType(TNotificationType::Information);
            doneResult.Message = QStringLiteral("De regels waren al teruggeboekt; er is niets dubbel teruggeboekt.")
                                 + (found.isEmpty() ? QString() : u' ' + found);
            SetAllCheckedToFalse();
            if (Callback)
                Callback(doneResult, 0);
            // The strip that said the book back was not confirmed gives way to what it turned out to be.
            Helpers::PushStandardNotification(doneResult.Message, TNotificationType::Information);
            TMsg::Send(TBookbackMessage{true});
        });
        return;
    }

    auto& p = ReqBookbackOrderItems->RestRequestParams();
    p.ParameterByName(QStringLiteral("orderId")).Value = QString::number(TableOrderId());
    p.ParameterByName(QStringLiteral("paymentTypeId")).Value = QString::number(PaymentTypeId);
    p.ParameterByName(QStringLiteral("bookbackTilloraId")).Value = QString::number(BookbackTilloraId);
    p.ParameterByName(QStringLiteral("tilloraMode")).Value = EnumName(CurrentTilloraMode);
    p.ParameterByName(QStringLiteral("includedOrderDetails")).Value = QString::fromUtf8(OrderDetailsToJson(lines));

    if (const QString held = OrderChangeHeldBack(orderId, QStringLiteral("BookbackOrderItems")); !held.isEmpty())
        return refuse(held);
    const bool hadHorecaTables = HasRow(tblHorecaTablesInOrder);
    ReqBookbackOrderItems->Close();   // the previous answer's row goes
    TableOrderDetails->DisableControls();
    fBookbackInFlight = true;
    // Kept in the book before it goes out, with the lines it sends (none: the whole reservation): a lost
    // answer, or a program stopped while it is on its way, leaves them in doubt until a look-up settles
    // them.
    TDoubt sending;
    sending.Request = kBookbackOrderItems;
    sending.Subject = OrderSubject(orderId);
    sending.Carried = TDoubtBook::BeforeIds(QStringLiteral("lines"), QSet<int>(lineIds.cbegin(), lineIds.cend()));
    sending.Carried.insert(QStringLiteral("wholeOrder"), lineIds.isEmpty());
    sending.SentAt = TClock::Now().toUTC();
    const std::optional<QString> kept = Doubts().Sending(sending);
    if (!kept) {
        // Written first or not at all: a book back the book does not hold would go out blind after a restart.
        fBookbackInFlight = false;
        TableOrderDetails->EnableControls();
        return refuse(Doubts().NotWrittenText());
    }
    const QString doubtId = *kept;
    ReqBookbackOrderItems->RestRequestExecuteAsync(
        [this, Callback, Forget, hadHorecaTables, statusAtSending, orderId, doubtId](const TServerResult& result) {
            fBookbackInFlight = false;
            TableOrderDetails->EnableControls();
            // What the road acts on is the rule's reading of the answer, and nothing else. Sent, but no
            // answer that settles it came back (dropped, a gateway's page, a redirect, `{}`): the back end
            // may have booked the lines back. They stay in doubt, each of them, until a look-up settles them.
            const TExchangeOutcome outcome = ReqBookbackOrderItems->ExchangeOutcome();
            const bool lost = outcome == TExchangeOutcome::Unknown;
            const bool failed = outcome != TExchangeOutcome::Confirmed;
            if (lost)
                Doubts().Lost(doubtId);
            else
                Doubts().Settle(doubtId);
            // A failed book-back leaves the order, its mode and its selection as they were.
            if (!failed) {
                CurrentTilloraMode = TTilloraMode::IsTeruggeboektAndNietAfgehaald;
                if (Forget)
                    OrderRemoveAllOrderInfo(false);
                SetAllCheckedToFalse();
            }
            const std::optional<QJsonObject> answer = JsonObjectOf(ReqBookbackOrderItems->RestResponse().RawBytes);
            const int bookbackOrderId =
                !failed && answer ? int(StrictWholeNumber(*answer, u"BookbackedOrderId").value_or(0)) : 0;
            if (Callback)
                Callback(lost ? BookbackNotConfirmed(result) : result, bookbackOrderId);
            // After a failure the order is reloaded rather than cleared from the screen.
            const bool forceReload = failed || (hadHorecaTables && !Forget) || (statusAtSending == 2 && !hadHorecaTables);
            TMsg::Send(TBookbackMessage{forceReload});
        },
        true);
}

void TdmMain::LookUpOrderBeforeBookback(int OrderId, std::function<void(std::optional<TOrderState> found)> Then)
{
    WriteLog(QStringLiteral("Terugboeken: het antwoord op de afronding van bestelling %1 is niet aangekomen; de "
                            "bestelling wordt eerst opgevraagd.")
                 .arg(OrderId),
             TLogType::Warning);
    // Neither a commit nor another book back goes out while the order is looked up.
    fCommitInFlight = true;
    fBookbackInFlight = true;
    TableOrderDetails->DisableControls();
    CheckOrderAfterLostAnswer(OrderId, [=, this](const std::optional<QJsonObject>& order, const TServerResult&) {
        fCommitInFlight = false;
        fBookbackInFlight = false;
        TableOrderDetails->EnableControls();
        const TOrderState found = order ? ReadOrderState(*order) : TOrderState::NotKnown;
        if (found == TOrderState::NotKnown) {
            WriteLog(QStringLiteral("Terugboeken: niet bekend of bestelling %1 al is afgerond; er is niets teruggeboekt.")
                         .arg(OrderId),
                     TLogType::Warning);
            if (Then)
                Then(std::nullopt);
            return;
        }
        // The back end's state settles the commit in doubt, done or not.
        const std::optional<bool> done = CommittedNow(*order, CommitInDoubt(OrderId).value_or(TCommitInDoubt{}));
        SettleCommitInDoubt(OrderId);
        if (done.value_or(false) && found == TOrderState::Committed)
            LastCommitedOrderId = OrderId;
        WriteLog(QStringLiteral("Terugboeken: bestelling %1 is nu %2; de afronding is %3.")
                     .arg(OrderId)
                     .arg(OrderStateText(found))
                     .arg(done ? (*done ? QStringLiteral("uitgevoerd") : QStringLiteral("niet uitgevoerd"))
                               : QStringLiteral("niet bekend")),
                 TLogType::Info);
        if (Then)
            Then(found);
    });
}

TExchangeWords TdmMain::BookbackWords()
{
    TExchangeWords words;
    // A confirmation names the order the lines were booked back into, or carries the order's lines as
    // they are after it.
    words.Confirms = [](const QJsonObject& answer) {
        return IsWholeNumber(JsonMember(answer, u"BookbackedOrderId"))
               || JsonMember(answer, u"orderDetails").isArray();
    };
    return words;
}

std::optional<QHash<int, bool>> TdmMain::BookedBackNow(const QJsonObject& Order, const TLostBookback& Lost)
{
    QHash<int, bool> now;
    if (Lost.WholeOrder) {
        // A whole reservation is booked back when it is a reservation no more.
        const std::optional<qint64> status = StrictWholeNumber(Order, u"orderStatus");
        if (!status)
            return std::nullopt;
        now.insert(WholeOrderKey, *status != 2);
    }
    if (Lost.Lines.isEmpty())
        return now;
    const std::optional<QJsonArray> lines = StrictArray(Order, u"orderDetails");
    if (!lines)
        return std::nullopt;
    for (const QJsonValue& v : *lines) {
        const std::optional<qint64> id = StrictWholeNumber(v.toObject(), u"OrderItemId");
        if (!id || !Lost.Lines.contains(int(*id)))
            continue;
        const std::optional<qint64> in = StrictWholeNumber(v.toObject(), u"BookedBackIn");
        if (!in)
            return std::nullopt;
        now.insert(int(*id), *in > 0);
    }
    // A line in doubt that the answer does not name says nothing about it.
    for (const int id : Lost.Lines)
        if (!now.contains(id))
            return std::nullopt;
    return now;
}

namespace {

// "a", "a en b", "a, b en c".
QString ListText(const QStringList& items)
{
    if (items.size() < 2)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" en ") + items.last();
}

} // namespace

QString TdmMain::BookbackFoundText(const QJsonObject& Order, const QHash<int, bool>& Now)
{
    // Each line as the look-up names it: its number, ticket type and price where the answer gives them.
    QHash<int, QString> named;
    if (const std::optional<QJsonArray> lines = StrictArray(Order, u"orderDetails"))
        for (const QJsonValue& v : *lines) {
            const QJsonObject line = v.toObject();
            const std::optional<qint64> id = StrictWholeNumber(line, u"OrderItemId");
            if (!id || !Now.contains(int(*id)) || named.contains(int(*id)))
                continue;
            QStringList what;
            const QString type = JsonMember(line, u"TicketTypeName").toString().simplified();
            if (!type.isEmpty())
                what << type;
            if (const std::optional<Currency> price = StrictAmount(line, u"SalePrice"))
                what << price->ToDutch(true);
            named.insert(int(*id), what.isEmpty() ? QString::number(*id)
                                                  : QStringLiteral("%1 (%2)").arg(*id).arg(what.join(QStringLiteral(", "))));
        }
    QList<int> ids = Now.keys();
    std::sort(ids.begin(), ids.end());
    QStringList done;
    QStringList notDone;
    for (const int id : ids)
        if (id != WholeOrderKey)
            (Now.value(id) ? done : notDone) << named.value(id, QString::number(id));
    QStringList said;
    if (Now.contains(WholeOrderKey))
        said << (Now.value(WholeOrderKey) ? QStringLiteral("De reservering is teruggeboekt.")
                                          : QStringLiteral("De reservering is niet teruggeboekt."));
    if (!done.isEmpty())
        said << (done.size() == 1 ? QStringLiteral("Regel %1 is teruggeboekt.") : QStringLiteral("De regels %1 zijn teruggeboekt."))
                    .arg(ListText(done));
    if (!notDone.isEmpty())
        said << (notDone.size() == 1 ? QStringLiteral("Regel %1 is niet teruggeboekt.")
                                     : QStringLiteral("De regels %1 zijn niet teruggeboekt."))
                    .arg(ListText(notDone));
    return said.join(u' ');
}

void TdmMain::SettleLostBookbackByLoad(int OrderId)
{
    const std::optional<TLostBookback> lost = BookbackInDoubt(OrderId);
    if (!lost)
        return;
    const std::optional<QJsonObject> order = LookupAnswer(ReqOrderDetails->RestResponse());
    if (!order || StrictWholeNumber(*order, u"orderId") != std::optional<qint64>(OrderId))
        return;
    const std::optional<QHash<int, bool>> now = BookedBackNow(*order, *lost);
    // An answer that leaves a line unsaid settles nothing: the next book back asks again.
    if (!now)
        return;
    SettleOrderDoubts(kBookbackOrderItems, OrderId);
    const QString found = BookbackFoundText(*order, *now);
    WriteLog(QStringLiteral("Terugboeken: bestelling %1 opgevraagd na een onbevestigd terugboeken. %2").arg(OrderId).arg(found),
             TLogType::Info);
    // The strip that said the book back was not confirmed gives way to what it turned out to be.
    Helpers::PushStandardNotification(QStringLiteral("Terugboeken nagekeken: ") + found, TNotificationType::Information);
}

TServerResult TdmMain::BookbackNotConfirmed(const TServerResult& Answered)
{
    TServerResult unknown;
    unknown.StatusCode = Answered.StatusCode;
    unknown.SetNotificationType(TNotificationType::Error);
    unknown.Message = QStringLiteral("Het is niet bekend of de regels zijn teruggeboekt: de server heeft het terugboeken "
                                     "niet bevestigd. De bestelling wordt eerst opnieuw opgevraagd voordat er opnieuw "
                                     "wordt teruggeboekt.");
    return unknown;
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

namespace {

// What the payment row that carries a rebook's credit says of itself; it is not sent, it marks the row.
const QString kRebookCreditInfo = QStringLiteral("Tegoed van de omgeboekte kaarten");

} // namespace

bool TdmMain::RebookIsForSoldOrder() const
{
    // Paid or authorised (a reservation flagged paid too): money was taken for its lines. Lines of an
    // order still being sold, a reservation or a waiting list were never paid, so there is nothing to
    // credit. Read as every road reads the order.
    return DeskOrderState() == TOrderState::Committed;
}

QString TdmMain::RebookRefusalOf(const TRecordView& Line)
{
    const int type = Line.AsInteger(QStringLiteral("TicketTypeId"));
    const int museum[] = {
        MemberInt(TableMember, QStringLiteral("MuseaCard_A_TicketTypeId")),
        MemberInt(TableMember, QStringLiteral("MuseaCard_B_TicketTypeId")),
        MemberInt(TableMember, QStringLiteral("MuseaCard_C_TicketTypeId")),
    };
    // A line that books something back is a credit already: rebooking it would charge the refund again.
    if (Line.AsInteger(QStringLiteral("Count")) < 0)
        return QStringLiteral("Er kunnen geen terugboekingen worden omgeboekt.");
    // A line booked back (or rebooked) before was credited then: a second credit pays it out twice.
    if (Line.AsInteger(QStringLiteral("BookedBackIn")) > 0)
        return QStringLiteral("Er kunnen geen kaarten worden omgeboekt die al zijn teruggeboekt of omgeboekt.");
    if (Line.AsBoolean(QStringLiteral("IsRebook")))
        return QStringLiteral("Deze kaarten worden al omgeboekt.");
    if (Line.AsString(QStringLiteral("TicketScanStatus")) != QLatin1String("N"))
        return QStringLiteral("Er kunnen geen gescande kaarten worden omgeboekt.");
    if (Line.AsBoolean(QStringLiteral("IsProduct")))
        return QStringLiteral("Er kunnen geen producten worden omgeboekt.");
    if (Line.AsInteger(QStringLiteral("ExternalType")) == 50)
        return QStringLiteral("Er kunnen geen voucher kaarten worden omgeboekt.");
    if (type == museum[0] || type == museum[1] || type == museum[2])
        return QStringLiteral("Er kunnen geen museum kaarten worden omgeboekt.");
    return {};
}

QList<int> TdmMain::CheckedLinesWithBookbackInDoubt() const
{
    QList<int> out;
    const std::optional<TLostBookback> lost = BookbackInDoubt(TableOrderId());
    if (!lost || !HasRow(TableOrderDetails))
        return out;
    for (int i = 0; i < TableOrderDetails->RecordCount(); ++i) {
        const TRecordView line = TableOrderDetails->Record(i);
        const int id = line.AsInteger(QStringLiteral("OrderItemId"));
        if (line.AsBoolean(QStringLiteral("IsChecked")) && !line.AsBoolean(QStringLiteral("IsRebook"))
            && (lost->WholeOrder || lost->Lines.contains(id)))
            out.append(id);
    }
    return out;
}

void TdmMain::LookUpLostBookback(int OrderId, TLostBookbackFound Done)
{
    fBookbackInFlight = true;
    TableOrderDetails->DisableControls();
    CheckOrderAfterLostAnswer(OrderId, [this, OrderId, Done = std::move(Done)](const std::optional<QJsonObject>& order,
                                                                             const TServerResult& checked) {
        fBookbackInFlight = false;
        TableOrderDetails->EnableControls();
        const TLostBookback lost = BookbackInDoubt(OrderId).value_or(TLostBookback{});
        Done(order, lost, order ? BookedBackNow(*order, lost) : std::nullopt, checked);
    });
}

void TdmMain::LookUpBookbackBeforeRebook(std::function<void(const QString& refused)> Then)
{
    const int orderId = TableOrderId();
    const QList<int> asked = CheckedLinesWithBookbackInDoubt();
    if (asked.isEmpty() || fBookbackInFlight || fCommitInFlight) {
        if (Then)
            Then(asked.isEmpty() ? QString() : QStringLiteral("Het terugboeken is al bezig. Een ogenblik geduld."));
        return;
    }
    WriteLog(QStringLiteral("Omboeken: het antwoord op het terugboeken van bestelling %1 is niet aangekomen; de regels "
                            "worden eerst opgevraagd.")
                 .arg(orderId),
             TLogType::Warning);
    // Neither a book back nor a commit of the order goes out while it is looked up.
    LookUpLostBookback(orderId, [=, this](const std::optional<QJsonObject>& order, const TLostBookback& lost,
                                          const std::optional<QHash<int, bool>>& now, const TServerResult& checked) {
        if (!now) {
            const QString text =
                OutcomeStillUnknown(QStringLiteral("de regels al zijn teruggeboekt"), checked).Message
                + QStringLiteral(" Er is niets omgeboekt: het tegoed van de regels gaat pas mee als bekend is dat ze niet "
                                 "al zijn teruggeboekt.");
            WriteLog(QStringLiteral("Omboeken van bestelling %1: niet bekend of de regels al zijn teruggeboekt; er is niets "
                                    "omgeboekt.")
                         .arg(orderId),
                     TLogType::Warning);
            if (Then)
                Then(text);
            return;
        }
        // The answer is about this order: it settles every line in doubt.
        SettleOrderDoubts(kBookbackOrderItems, orderId);
        const QString found = BookbackFoundText(*order, *now);
        QList<int> done;
        for (const int id : asked)
            if (now->value(id, false) || (lost.WholeOrder && now->value(WholeOrderKey, false)))
                done.append(id);
        WriteLog(QStringLiteral("Omboeken: bestelling %1 opgevraagd na een onbevestigd terugboeken. %2").arg(orderId).arg(found),
                 TLogType::Info);
        // The desk shows what the back end holds: every line it names booked back is marked so (the doubt
        // is settled for all of them, not only those asked), and no credit is given for them. Only while
        // the desk still holds this order.
        if (TableOrderId() == orderId) {
            QHash<int, int> bookedBackIn;
            if (const std::optional<QJsonArray> lines = StrictArray(*order, u"orderDetails"))
                for (const QJsonValue& v : *lines) {
                    const std::optional<qint64> id = StrictWholeNumber(v.toObject(), u"OrderItemId");
                    const std::optional<qint64> in = StrictWholeNumber(v.toObject(), u"BookedBackIn");
                    if (id && in && *id > 0 && *id <= INT_MAX && *in > 0 && *in <= INT_MAX)
                        bookedBackIn.insert(int(*id), int(*in));
                }
            bool marked = false;
            for (int i = 0; i < TableOrderDetails->RecordCount(); ++i) {
                const int id = TableOrderDetails->Record(i).AsInteger(QStringLiteral("OrderItemId"));
                if (!done.contains(id) && !now->value(id, false))
                    continue;
                TableOrderDetails->SetRecNo(i);
                TableOrderDetails->Edit();
                TableOrderDetails->FieldByName(QStringLiteral("BookedBackIn")).SetAsInteger(bookedBackIn.value(id, 1));
                TableOrderDetails->FieldByName(QStringLiteral("IsChecked")).SetAsBoolean(false);
                TableOrderDetails->Post();
                marked = true;
            }
            if (marked)
                OrderCalcTotals();
        }
        if (done.isEmpty()) {
            if (Then)
                Then(QString());
            return;
        }
        if (Then)
            Then(QStringLiteral("Er is niets omgeboekt: het terugboeken van bestelling %1 was al uitgevoerd, ook al kwam "
                                "het antwoord niet aan. %2 Het geld van die regels is al terugbetaald; ze krijgen geen "
                                "tegoed.")
                     .arg(orderId)
                     .arg(found));
    });
}

bool TdmMain::PrepareRebookIsValid(QString& Reason)
{
    Reason.clear();
    if (!HasRow(TableOrderDetails)) {
        Reason = QStringLiteral("Geen kaarten geselecteerd.");
        return false;
    }
    // A line whose book back may have gone through gets no credit until a look-up says it did not.
    if (const QList<int> inDoubt = CheckedLinesWithBookbackInDoubt(); !inDoubt.isEmpty()) {
        QStringList ids;
        for (const int id : inDoubt)
            ids << QString::number(id);
        Reason = QStringLiteral("Het is nog niet bekend of regel %1 al is teruggeboekt: er is niets omgeboekt. Haal de "
                                "bestelling opnieuw op en probeer het dan opnieuw.")
                     .arg(ids.join(QStringLiteral(", ")));
        return false;
    }
    bool valid = true;
    int checked = 0;
    uDataHelper::OperateDataSetRow(*TableOrderDetails, [&] {
        const TRecordView line = TableOrderDetails->Current();
        if (!line.AsBoolean(QStringLiteral("IsChecked")))
            return;
        ++checked;
        if (const QString why = RebookRefusalOf(line); !why.isEmpty()) {
            valid = false;
            Reason = why;
        }
    });
    // Nothing chosen would start a rebook without credit lines.
    if (checked == 0) {
        Reason = QStringLiteral("Geen kaarten geselecteerd.");
        return false;
    }
    if (valid && !RebookIsForSoldOrder()) {
        Reason = QStringLiteral("Alleen kaarten van een betaalde bestelling kunnen worden omgeboekt.");
        return false;
    }
    return valid;
}

bool TdmMain::OrderHasLinesToRebook()
{
    if (!HasRow(TableOrderDetails) || !RebookIsForSoldOrder())
        return false;
    for (int i = 0; i < TableOrderDetails->RecordCount(); ++i) {
        const TRecordView line = TableOrderDetails->Record(i);
        if (line.AsInteger(QStringLiteral("Count")) >= 0 && line.AsInteger(QStringLiteral("BookedBackIn")) == 0
            && !line.AsBoolean(QStringLiteral("IsRebook")))
            return true;
    }
    return false;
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
    // The credit pays the new sale from the start: payment selection and the pay key then ask only
    // the difference (a negative one is paid back).
    PutRebookCreditInPayments();
}

int TdmMain::RebookCreditPaymentRow() const
{
    if (!HasRow(TableOrderPaymentTypes))
        return -1;
    const int rebookType = MemberInt(TableMember, QStringLiteral("RebookPaymenttypeId"));
    for (int i = 0; i < TableOrderPaymentTypes->RecordCount(); ++i) {
        const TRecordView row = TableOrderPaymentTypes->Record(i);
        if (row.AsInteger(QStringLiteral("PaymentTypeId")) == rebookType
            && row.AsInteger(QStringLiteral("ExternalTypeId")) == 0
            && row.AsString(QStringLiteral("ExtraInfo")) == kRebookCreditInfo)
            return i;
    }
    return -1;
}

void TdmMain::PutRebookCreditInPayments()
{
    if (!IsRebookActive() || RebookCreditPaymentRow() >= 0)
        return;
    if (!TableOrderPaymentTypes->Active())
        TableOrderPaymentTypes->Open();
    TableOrderPaymentTypes->Append();
    TableOrderPaymentTypes->FieldByName(QStringLiteral("PaymentTypeId"))
        .SetAsInteger(MemberInt(TableMember, QStringLiteral("RebookPaymenttypeId")));
    TableOrderPaymentTypes->FieldByName(QStringLiteral("Amount")).SetAsCurrency(-CurrentSumRebookOrderDetails);
    TableOrderPaymentTypes->FieldByName(QStringLiteral("ExtraInfo")).SetAsString(kRebookCreditInfo);
    // Nothing is to be charged for it (a rebook type named PIN goes to no terminal), and its amount is
    // what the rebooked lines were paid: fixed.
    TableOrderPaymentTypes->FieldByName(QStringLiteral("ExtenalIsComplete")).SetAsBoolean(true);
    TableOrderPaymentTypes->Post();
}

QString TdmMain::WhyPaymentTypeCannotPayBack(int PaymentTypeId)
{
    if (PaymentIsInFutureType(PaymentTypeId))
        return QStringLiteral("Een reservering of wachtlijst betaalt geen geld terug.");
    const int cardCinema = MemberInt(TableMember, QStringLiteral("CardCinemaPaymentTypeId"));
    if (PaymenTypeIsOfWalletType(PaymentTypeId) || (cardCinema != 0 && cardCinema == PaymentTypeId))
        return QStringLiteral("Op een cadeaubon of bioscoopbon kan aan de balie geen geld worden teruggezet.");
    if (PaymentNameIsPin(PaymentTypeName(PaymentTypeId)))
        return QStringLiteral("Met PIN kan aan de balie geen geld worden teruggegeven.");
    return {};
}

QString TdmMain::PaymentTypeName(int PaymentTypeId) const
{
    // The desk's types as it offers them.
    const MemTable* types = TablePaymentTypes;
    if (!types->Active())
        return {};
    for (int i = 0; i < types->RecordCount(); ++i)
        if (types->Record(i).AsInteger(QStringLiteral("id")) == PaymentTypeId)
            return types->Record(i).AsString(QStringLiteral("name"));
    return {};
}

bool TdmMain::PaymentNameIsPin(const QString& Name)
{
    return Name.toLower().startsWith(QLatin1String("pin"));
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

// ---------------------------------------------------------------------- the book back's doubts in the book

std::optional<TdmMain::TLostBookback> TdmMain::BookbackInDoubt(int OrderId) const
{
    if (OrderId <= 0)
        return std::nullopt;
    const QString key = OrderSubject(OrderId).Key();
    std::optional<TLostBookback> out;
    for (const TDoubt& d : Doubts().Doubts()) {
        if (d.Request != kBookbackOrderItems || d.Subject.Key() != key || Doubts().OnItsWay(d.Id))
            continue;
        if (!out)
            out = TLostBookback{};
        out->WholeOrder = out->WholeOrder || d.Carried.value(QStringLiteral("wholeOrder")).toBool(false);
        // Read strictly, as they were kept; a list that cannot be read names no line.
        out->Lines.unite(TDoubtBook::BeforeIds(d.Carried, QStringLiteral("lines")).value_or(QSet<int>{}));
    }
    return out;
}
