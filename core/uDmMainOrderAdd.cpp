// TdmMain: adding lines to the current order, the item limit, the day closure, the reservation fee
// and the offer of a price change.
#include "core/uDmMain.h"

#include "core/Clock.h"
#include "core/Helpers.h"
#include "core/JsonWriter.h"
#include "core/Logging.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uMemberSwitches.h"
#include "core/uTranslatorHelp.h"

#include <algorithm>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <exception>

namespace {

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
            Callback(TServerResult::Refused(message), 0, false);
        // A reservation fee refused here is offered again.
        if (Item && Item->TicketTypeId == MemberInt(TableMember, "AutomaticReservationProductId"))
            fReservationFeeUnderWay = false;
        return false;
    };

    if (Count < 1)
        return refuse(QStringLiteral("Kies minstens 1 kaart of product."));

    const int maxItems = OrderMaxItems();
    if (CurrentCountSelectedOrderDetails + Count > maxItems)
        return refuse(TLangHelper::DoGetText(TLangRes::MaxNumberTickets).replace(QStringLiteral("%s"),
                                                                                  QString::number(maxItems)));

    // A show's sale closes at 05:00 on the day after the show's day, by the wall clock also when the
    // clock changes that night. A start far in the past means no show is chosen.
    const QDateTime now = TClock::Now();
    const QDateTime showStart = uCommon::CurrentShowStart;
    if (showStart.isValid() && showStart > now.addMonths(-1200)
        && !IsInRole(TRolls::BookTicketsBeyondDayClosure)) {
        const QDateTime closure(showStart.date().addDays(1), QTime(5, 0));
        if (now > closure)
            return refuse(TLangHelper::DoGetText(TLangRes::CannotOrderAfter) + u' ' + Helpers::ShowMomentText(closure));
    }

    // Seats travel unencoded in a header: only ids and commas may go.
    static const QRegularExpression seatIds(QStringLiteral("^[0-9,]*$"));
    if (!seatIds.match(SeatsIdCsv).hasMatch())
        return refuse(QStringLiteral("De gekozen stoelen zijn ongeldig. Kies de stoelen opnieuw."));

    // Without a given item the chosen ticket type is the item.
    if (!Item && !HasRow(TableTicketTypes))
        return refuse(QStringLiteral("Kies eerst een tickettype."));

    // Tickets chosen on the room map go with a seat each: as many seats as tickets, or nothing goes.
    if (!Item && TableTicketTypes->Current().AsInteger(QStringLiteral("Prio")) != 2) {
        const qsizetype seats = SeatsIdCsv.split(u',', Qt::SkipEmptyParts).size();
        if (seats > 0 && seats != Count) {
            const auto counted = [](qsizetype n, const char* one, const char* more) {
                return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(n == 1 ? one : more));
            };
            return refuse(QStringLiteral("Er %1 %2 gekozen voor %3. Kies evenveel stoelen als kaarten.")
                              .arg(seats == 1 ? QStringLiteral("is") : QStringLiteral("zijn"),
                                   counted(seats, "stoel", "stoelen"), counted(Count, "kaart", "kaarten")));
        }
    }

    // A first add whose carts are still being read has set the request up already: this one waits.
    if (fReadingCartsBefore)
        return refuse(TGuardedRequest::NotSentText(TNotSent::Busy));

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

    // What this add carries, for its look-up should its answer be lost (kept in the book of doubts under
    // its order, 0 for the first add of a sale; read back in DeclareRequests).
    QJsonArray knownLines;
    if (TableOrderDetails->Active())
        for (int i = 0; i < TableOrderDetails->RecordCount(); ++i)
            knownLines.append(TableOrderDetails->Record(i).AsLargeInt(QStringLiteral("OrderItemId")));
    const QJsonObject carried{{QStringLiteral("ticketTypeId"), item.TicketTypeId},
                              {QStringLiteral("ticketname"), item.Ticketname},
                              {QStringLiteral("knownLines"), knownLines}};

    if (!fAddGuard)
        fAddGuard = std::make_unique<TGuardedRequest>(ReqAddOrderItem, QStringLiteral("AddOrderItem"));
    const bool fee = fReservationFeeUnderWay && Item
                     && Item->TicketTypeId == MemberInt(TableMember, "AutomaticReservationProductId");
    TableCapacitiesAvailable->DisableControls();
    TableOrderDetails->DisableControls();
    tblHorecaTablesInOrder->DisableControls();
    // An add that is not sent at once (a look-up of a lost add found it done or could not tell, or an
    // add is still under way) ends here, with the lines the back end holds as far as the look-up found.
    auto deciding = std::make_shared<bool>(true);
    auto refusedAtOnce = std::make_shared<bool>(false);
    const auto send = [this, item, carried, Callback, fee, deciding, refusedAtOnce](const QJsonObject& before) {
        fAddGuard->Send(
            {TDoubtSubject::Of({{QStringLiteral("order"), item.OrderId}}), carried, before},
            [this, item, Callback](const TServerResult& result) { OrderAddItemAnswer(result, item, Callback); },
            [this, item, Callback, fee, deciding, refusedAtOnce](TNotSent why, const TLookUpFind& find) {
                *refusedAtOnce = *deciding;
                TableCapacitiesAvailable->EnableControls();
                TableOrderDetails->EnableControls();
                tblHorecaTablesInOrder->EnableControls();
                WriteLog(QStringLiteral("AddOrderItem gaat niet uit: ") + TGuardedRequest::NotSentText(why, find), TLogType::Warning);
                if (Callback) {
                    const int newestLine =
                        HasRow(TableOrderDetails) ? TableOrderDetails->Record(0).AsInteger(QStringLiteral("OrderItemId")) : 0;
                    Callback(TServerResult::Refused(TGuardedRequest::NotSentText(why, find)), newestLine, false);
                }
                if (fee)
                    fReservationFeeUnderWay = false;
            });
    };
    if (item.OrderId != 0) {
        send({});
    } else {
        // A first add makes a cart: the account's carts listed just before it goes out are never taken for
        // the one it made. A list that cannot be read is kept as none: a lost answer is then not known.
        fReadingCartsBefore = true;
        ReadAccountCarts(ReqCartsBeforeAdd, QStringLiteral("ReqCartsBeforeAdd"), TClock::Now(),
                         [this, send](std::optional<QList<TCart>> carts) {
                             fReadingCartsBefore = false;
                             QSet<int> ids;
                             for (const TCart& cart : carts.value_or(QList<TCart>{}))
                                 ids.insert(int(cart.OrderId));
                             send(carts ? TDoubtBook::BeforeIds(QStringLiteral("carts"), ids) : QJsonObject{});
                         });
    }
    *deciding = false;
    return !*refusedAtOnce;
}

bool TdmMain::OrderAddInDoubt() const
{
    return OrderAddInDoubtFor(TableOrderId());
}

bool TdmMain::OrderAddInDoubtFor(int OrderId) const
{
    const QString request = QStringLiteral("AddOrderItem");
    const TDoubtSubject subject = TDoubtSubject::Of({{QStringLiteral("order"), OrderId}}, DoubtMember());
    // An add still on its way in this run (the reservation fee's, say) is not in doubt yet: the requests
    // go out one after another, so its answer comes before that of anything sent after it. One of an
    // earlier run is a doubt like any other, also while its look-up runs.
    const QString key = subject.Key();
    for (const TDoubt& doubt : fDoubtBook->Doubts())
        if (doubt.Request == request && doubt.Subject.Key() == key && !fDoubtBook->OnItsWay(doubt.Id))
            return true;
    return false;
}

TExchangeWords TdmMain::AddOrderItemWords()
{
    TExchangeWords words;
    // An add is carried out when the answer names the order's lines, the newest of an order first; an
    // answer without them (`{}`, an empty body) says nothing of the line or the order.
    words.Confirms = [](const QJsonObject& answer) {
        const std::optional<QJsonArray> lines = StrictArray(answer, u"orderDetails");
        if (!lines || lines->isEmpty() || !lines->first().isObject())
            return false;
        const std::optional<qint64> order = StrictWholeNumber(lines->first().toObject(), u"OrderId");
        return order && *order > 0;
    };
    return words;
}

void TdmMain::OrderAddItemAnswer(const TServerResult& Result, const TOrderItem& Item,
                                 const TOrderAddItemCallback& Callback)
{
    if (ReqAddOrderItem->ExchangeOutcome() == TExchangeOutcome::Unknown) {
        // The back end may hold the line, or a new order, although no answer said so: nothing of this
        // answer is taken in, and the order is looked up before anything else goes out.
        TableCapacitiesAvailable->EnableControls();
        TableOrderDetails->EnableControls();
        tblHorecaTablesInOrder->EnableControls();
        const bool wasNewOrder = Item.OrderId == 0;
        fAddGuard->LookUp(TDoubtSubject::Of({{QStringLiteral("order"), Item.OrderId}}),
                          [this, Result, Item, Callback, wasNewOrder](const TLookUpFind& find) {
            const TLookUpFound found = find.Found;
            TServerResult result;
            result.StatusCode = Result.StatusCode;
            result.SetNotificationType(found == TLookUpFound::Done ? TNotificationType::Warning
                                                                   : TNotificationType::Error);
            result.Message = found == TLookUpFound::Done
                                 ? QStringLiteral("Het antwoord van de server kwam niet aan; de bestelling is opnieuw "
                                                  "opgehaald en bevat de toegevoegde regel.")
                                 : Result.Message;
            AutomaticallyDetermineTilloraMode();
            CreateTableCapacitiesView();
            const bool added = found == TLookUpFound::Done;
            OrderAddItemDone(result, Item, Callback, added && wasNewOrder && TableOrderId() > 0, added);
        });
        return;
    }

    // Whatever else the answer says, the tables take what it carries (a refusal may name the lines).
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
    OrderAddItemDone(Result, Item, Callback, isNewOrder,
                     ReqAddOrderItem->ExchangeOutcome() == TExchangeOutcome::Confirmed);
}

void TdmMain::OrderAddItemDone(const TServerResult& Result, const TOrderItem& Item,
                               const TOrderAddItemCallback& Callback, bool IsNewOrder, bool Added)
{
    const bool fee = fReservationFeeUnderWay
                     && Item.TicketTypeId == MemberInt(TableMember, "AutomaticReservationProductId");
    std::exception_ptr failure;
    if (Callback) {
        const int newestLine =
            HasRow(TableOrderDetails) ? TableOrderDetails->Record(0).AsInteger(QStringLiteral("OrderItemId")) : 0;
        try {
            Callback(Result, newestLine, IsNewOrder);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The reservation fee counts once the back end has it; a fee refused is offered again (after this
    // answer, so that the answer's own handling does not offer it at once).
    if (fee) {
        fReservationFeeUnderWay = false;
        if (Added)
            fHasAlreadyAutomaticallyAddedReservationCosts = true;
    }

    TMsg::Send(TOrderItemAddedMessage{Item.TicketTypeId, Item.IsShopProduct, Item.Ticketname,
                                      Item.CapacityIsUnlimited});
    TOrderItem sent = Item;
    ShowEditProductPriceDialog(sent);
    if (failure)
        std::rethrow_exception(failure);
}

// ------------------------------------------------------------------- an add whose answer was lost

void TdmMain::LookUpLostAdd(const TSentAdd& Sent, const std::function<void(TLookUpFound)>& Settle)
{
    // The desk has left the order the add was for since: nothing of the order it holds now is in doubt.
    if (TableOrderId() != Sent.OrderId) {
        WriteLog(QStringLiteral("Het antwoord op het toevoegen aan bestelling %1 kwam niet aan; de kassa werkt nu aan "
                                "bestelling %2.")
                     .arg(Sent.OrderId)
                     .arg(TableOrderId()),
                 TLogType::Warning);
        Settle(TLookUpFound::NotDone);
        return;
    }
    if (Sent.OrderId > 0)
        ReloadOrderAfterLostAdd(Sent.OrderId, Sent, Settle);
    else
        LookUpLostNewOrder(Sent, Settle);
}

void TdmMain::ReloadOrderAfterLostAdd(int OrderId, const TSentAdd& Sent, const std::function<void(TLookUpFound)>& Settle)
{
    const QString what = Sent.Ticketname.trimmed().isEmpty() ? QStringLiteral("de regel")
                                                               : QStringLiteral("\"%1\"").arg(Sent.Ticketname.trimmed());
    OrderLoad(OrderId, [this, OrderId, Sent, Settle, what](const TServerResult&) {
        // Read strictly: the order's own answer, naming this order and each of its lines.
        const std::optional<QJsonObject> order = LookupAnswer(ReqOrderDetails->RestResponse());
        std::optional<QJsonArray> lines;
        if (order && StrictWholeNumber(*order, u"orderId") == std::optional<qint64>(OrderId))
            lines = StrictArray(*order, u"orderDetails");
        std::optional<bool> added;
        bool foreign = false;
        if (lines) {
            added = false;
            for (const QJsonValue& value : *lines) {
                const QJsonObject line = value.toObject();
                const std::optional<qint64> id = StrictWholeNumber(line, u"OrderItemId");
                const std::optional<qint64> type = StrictWholeNumber(line, u"TicketTypeId");
                if (!id || (!Sent.KnownLines.contains(*id) && !type)) {
                    added.reset();
                    break;
                }
                if (!Sent.KnownLines.contains(*id) && *type == Sent.TicketTypeId)
                    added = true;
                // An order this first add made holds only what it sent: a line of another kind was there
                // before it (an earlier cart), so this is not the add's order.
                if (Sent.OrderId == 0 && *type != Sent.TicketTypeId)
                    foreign = true;
            }
        }
        if (!added) {
            // The cashier must act on this one: a dialog, not the strip.
            Helpers::PushStandardNotification(
                QStringLiteral("Het is niet bekend of %1 aan bestelling %2 is toegevoegd: het antwoord kwam niet aan en "
                               "de bestelling kon niet worden opgehaald. Er gaat niets opnieuw uit tot dat bekend is; "
                               "probeer het over enkele ogenblikken opnieuw.")
                    .arg(what)
                    .arg(OrderId),
                TNotificationType::ErrorPopup);
            Settle(TLookUpFound::NotKnown);
            return;
        }
        // An order under construction without the line is not the one this add made: it stays open, and
        // the add, made for no order, does not go out on top of it; the next tap adds to the order open now.
        if (Sent.OrderId == 0 && (!*added || foreign)) {
            const QString text =
                (foreign ? QStringLiteral("Niet toegevoegd: %1 (geen antwoord; bestelling %2 in opbouw van deze kassa staat "
                                          "nu open, met regels die niet bij dit toevoegen horen). Er is niets opnieuw "
                                          "verstuurd.")
                         : QStringLiteral("Niet toegevoegd: %1 (geen antwoord; bestelling %2 in opbouw van deze kassa staat "
                                          "nu open, zonder deze regel). Er is niets opnieuw verstuurd."))
                    .arg(what)
                    .arg(OrderId);
            WriteLog(text, TLogType::Warning);
            Helpers::PushStandardNotification(text, TNotificationType::Warning);
            Settle(TLookUpFound::NotKnown);
            return;
        }
        // What became of the tap first: a narrow strip cuts the end.
        const QString text =
            Sent.OrderId == 0
                ? QStringLiteral("Toegevoegd: %1 (geen antwoord; de server had bestelling %2 aangemaakt, die nu open staat).")
                      .arg(what)
                      .arg(OrderId)
                : QStringLiteral("%1: %2 (geen antwoord; bestelling %3 opnieuw opgehaald).")
                      .arg(*added ? QStringLiteral("Toegevoegd") : QStringLiteral("Niet toegevoegd"), what)
                      .arg(OrderId);
        WriteLog(text, TLogType::Warning);
        Helpers::PushStandardNotification(text, TNotificationType::Warning);
        Settle(*added ? TLookUpFound::Done : TLookUpFound::NotDone);
    });
}

qint64 TdmMain::AddExchangeLimitSecs() const
{
    const TZKRestRequest* request = ReqAddOrderItem->RestRequest();
    const TRESTClient* client = request->Client();
    const int connect = request->ConnectTimeout > 0 ? request->ConnectTimeout : client ? client->ConnectTimeout : 30000;
    const int read = request->ReadTimeout > 0 ? request->ReadTimeout : client ? client->ReadTimeout : 30000;
    return (qint64(connect) + read) / 1000 + 1;
}

void TdmMain::ReadAccountCarts(TZKRestFDMemTable*& Table, const QString& Name, const QDateTime& Around,
                               std::function<void(std::optional<QList<TCart>>)> Done)
{
    if (!Table) {
        Table = NewRestTable(Name, QStringLiteral("GetOrderHistory"), TRESTRequestMethod::rmGET, QStringLiteral("orderHistory"));
        Table->RestResponseDataSetAdapter()->Active = false;
        auto& p = Table->RestRequestParams();
        p.AddHeader(QStringLiteral("searchstring"));
        p.AddHeader(QStringLiteral("visitorId"));
        p.AddRawHeader(QStringLiteral("fromDateTime"), TRestRawFormat::rfIsoDateTime);
        p.AddRawHeader(QStringLiteral("toDateTime"), TRestRawFormat::rfIsoDateTime);
    }
    auto& p = Table->RestRequestParams();
    p.ParameterByName(QStringLiteral("searchstring")).Value = QString();
    p.ParameterByName(QStringLiteral("visitorId")).Value = QStringLiteral("0");
    // The history speaks the desk's local clock: the carts of the minutes around the add, up to the end
    // of the longest exchange an add can be.
    const QDateTime local = Around.toLocalTime();
    p.ParameterByName(QStringLiteral("fromDateTime")).Value = HistoryDateTime(local.addSecs(-600));
    p.ParameterByName(QStringLiteral("toDateTime")).Value = HistoryDateTime(local.addSecs(AddExchangeLimitSecs()));
    TZKRestFDMemTable* table = Table;
    table->RestRequestLookUpAsync([this, table, Done = std::move(Done)](const TServerResult&) {
        const std::optional<QJsonObject> answer = LookupAnswer(table->RestResponse());
        const std::optional<QJsonArray> rows = answer ? StrictArray(*answer, u"orderHistory") : std::nullopt;
        if (!rows) {
            Done(std::nullopt);
            return;
        }
        const QString account =
            HasRow(TableAccount) ? TableAccount->Current().AsString(QStringLiteral("name")).trimmed() : QString();
        QList<TCart> carts;
        for (const QJsonValue& value : *rows) {
            const QJsonObject row = value.toObject();
            const std::optional<qint64> order = StrictWholeNumber(row, u"OrderId");
            if (!order || *order <= 0 || StrictWholeNumber(row, u"Status") != std::optional<qint64>(3))
                continue;
            // Only an order named as sold by this account is the desk's: a cart of the web shop names no
            // seller, and an account not known here names none of them.
            const QJsonValue soldBy = JsonMember(row, u"AccountNameSold");
            if (account.isEmpty() || !soldBy.isString()
                || soldBy.toString().trimmed().compare(account, Qt::CaseInsensitive) != 0)
                continue;
            // Its "Z" is the back end's habit, not UTC: the time is the local clock's. A cart listed once
            // per line keeps the earliest moment it names.
            const QJsonValue at = JsonMember(row, u"OrderDateTime");
            QString text = at.isString() ? at.toString().trimmed() : QString();
            if (text.endsWith(u'Z'))
                text.chop(1);
            const QDateTime made = QDateTime::fromString(text, Qt::ISODateWithMs);
            auto same = std::find_if(carts.begin(), carts.end(), [&](const TCart& c) { return c.OrderId == *order; });
            if (same == carts.end())
                carts.append(TCart{*order, made});
            else if (made.isValid() && (!same->Made.isValid() || made < same->Made))
                same->Made = made;
        }
        Done(carts);
    });
}

void TdmMain::LostAddNotKnown(const QString& why, const std::function<void(TLookUpFound)>& Settle)
{
    WriteLog(QStringLiteral("Het antwoord op het toevoegen kwam niet aan en %1.").arg(why), TLogType::Warning);
    Helpers::PushStandardNotification(
        QStringLiteral("Het is niet bekend of de server een bestelling heeft aangemaakt: het antwoord op het "
                       "toevoegen kwam niet aan en %1. Er gaat niets opnieuw uit tot dat bekend is. Haal de "
                       "bestelling op via de transactiegeschiedenis, of begin opnieuw met Reset.")
            .arg(why),
        TNotificationType::ErrorPopup);
    Settle(TLookUpFound::NotKnown);
}

void TdmMain::LookUpLostNewOrder(const TSentAdd& Sent, const std::function<void(TLookUpFound)>& Settle)
{
    // The first add of a sale makes the order: its number came only with the lost answer. The account's
    // carts are listed; the one cart not listed just before the add went out, and made no later than
    // the add's exchange could last (a later one is another desk's, or another sale's), is the order this
    // add made.
    if (!Sent.CartsBefore) {
        const QString why = QStringLiteral("de bestellingen in opbouw van voor het toevoegen zijn niet bekend");
        LostAddNotKnown(why, Settle);
        return;
    }
    const QDateTime sentAt = Sent.SentAt.toLocalTime();
    const QDateTime latest = sentAt.addSecs(AddExchangeLimitSecs());
    ReadAccountCarts(ReqLostAddOrders, QStringLiteral("ReqLostAddOrders"), Sent.SentAt,
                     [this, Sent, Settle, latest](std::optional<QList<TCart>> carts) {
        QSet<qint64> underConstruction;
        for (const TCart& cart : carts.value_or(QList<TCart>{})) {
            if (Sent.CartsBefore->contains(int(cart.OrderId)))
                continue;   // there before the add went out
            if (cart.Made.isValid() && cart.Made > latest)
                continue;   // made after the add's exchange had ended
            underConstruction.insert(cart.OrderId);
        }
        if (underConstruction.size() == 1) {
            TSentAdd found = Sent;
            found.OrderId = 0;   // the lines known then: none of this order
            found.KnownLines.clear();
            ReloadOrderAfterLostAdd(static_cast<int>(*underConstruction.begin()), found, Settle);
            return;
        }
        QStringList numbers;
        for (const qint64 id : underConstruction)
            numbers << QString::number(id);
        numbers.sort();
        const QString why =
            !carts ? QStringLiteral("de transactiegeschiedenis kon niet worden opgehaald")
            : numbers.isEmpty()
                ? QStringLiteral("de transactiegeschiedenis noemt geen nieuwe bestelling in opbouw van deze kassa")
                : QStringLiteral("de transactiegeschiedenis noemt meer dan één nieuwe bestelling in opbouw (%1)")
                      .arg(numbers.join(QStringLiteral(", ")));
        LostAddNotKnown(why, Settle);
    });
}

// ------------------------------------------------------------------------ reservation fee

std::optional<TOrderItem> TdmMain::AddAutomaticProductCostForReservationIfNecessary()
{
    const int productId = MemberInt(TableMember, "AutomaticReservationProductId");
    if (!MemberFlag(TableMember, "HasReservations") || productId <= 0
        || fHotPaymentTypeId != uCommon::RESERVATION_ID || fHasAlreadyAutomaticallyAddedReservationCosts
        || fReservationFeeUnderWay)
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
    // It counts as added once its add is confirmed (OrderAddItemDone); until then it is not offered twice.
    std::optional<TOrderItem> item = OrderDetailForAutomaticReservation();
    if (item)
        fReservationFeeUnderWay = true;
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
