// The demo venue's orders and payments: adding items, discarding, committing, the card types and card
// payments at the desk, the orders to load at start-up and the order's memo.

#include "tests/fakes/DemoHoreca.h"
#include "tests/fakes/DemoVenueState.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

namespace Demo {

namespace {

// What a commit brings besides the order: the payments, the visitor and rebooked lines. A rebooked line
// is booked back into this order as a book-back is: the order takes a line of the opposite count for it
// (its credit), the rebooked line names that line ("Teruggeboekt in") and this order ("Omgeboekt naar"),
// and its seat is free again. Called with the state locked.
void RecordCommit(TState& state, int orderId, const TFakeRequest& r)
{
    TOrder& order = state.Orders[orderId];
    order.VisitorId = HeaderInt(r, "VisitorId");
    order.TilloraId = HeaderInt(r, "TilloraId");
    order.CommittedAt = Now();
    // A reservation's or waiting list's payment type brought no money: the order stays unpaid.
    const QByteArray payments = QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header("orderPayments"))).toUtf8();
    for (const QJsonValue& v : QJsonDocument::fromJson(payments).array()) {
        const int type = ToInt(Member(v.toObject(), "paymentTypeId"));
        if (PaidLater(type))
            continue;
        // A card payment stays tied to its card: the order's payments name it.
        QJsonObject extras;
        if (const QString card = Member(v.toObject(), "externalRef1").toString(); !card.isEmpty())
            extras = {{"ExternalTypeId", ToInt(Member(v.toObject(), "externalTypeId"))}, {"ExternalRef1", card}};
        order.PaymentExtras.resize(order.Payments.size());
        order.Payments.emplace_back(type, qRound64(Member(v.toObject(), "amount").toDouble() * 100));
        order.PaymentExtras.push_back(extras);
    }
    std::vector<TLine> credits;
    for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).array()) {
        const QJsonObject line = v.toObject();
        if (!Member(line, "isRebook").toBool())
            continue;
        auto from = state.Orders.find(ToInt(Member(line, "orderId")));
        if (from == state.Orders.end() || from->first == orderId)
            continue;
        for (TLine& l : from->second.Lines) {
            if (l.OrderItemId != ToInt(Member(line, "orderItemId")) || l.BookedBackIn != 0 || l.Count < 0)
                continue;
            FreeTicketSeat(state, from->first, l);
            TLine credit = l;
            credit.OrderItemId = state.NextItemId++;
            credit.Count = -l.Count;
            credit.RebookOrderId = 0;
            credit.Taken = credit.Scanned = false;
            l.BookedBackIn = credit.OrderItemId;
            l.RebookOrderId = orderId;
            credits.push_back(credit);
        }
        order.RebookedFrom = from->first;
    }
    order.Lines.insert(order.Lines.end(), credits.begin(), credits.end());
}

// Adds a product of a product show to an order (a new one when the item names none).
TFakeAnswer AddProductLine(TState& state, const QJsonObject& item, const TProductShow& show, int typeId, int count)
{
    const TTicketType* type = FindProduct(show, typeId);
    if (!type)
        return Notice(400, 2, "Dit product is niet te koop.");
    std::lock_guard lock(state.Mutex);
    int orderId = ToInt(Member(item, "OrderId"));
    if (orderId == 0) {
        orderId = state.NextOrderId++;
        state.Orders[orderId];
    }
    auto order = state.Orders.find(orderId);
    if (order == state.Orders.end() || order->second.Committed)
        return Notice(400, 2, "Deze bestelling kan niet meer worden aangevuld.");
    // A card's line (a top-up, a voucher or card sold) and a product without a price of its own sell at
    // the item's price.
    const int externalType = ToInt(Member(item, "ExternalTypeId"));
    const qint64 cents = type->Cents && externalType == 0 ? type->Cents : qRound64(Member(item, "SalePrice").toDouble() * 100);
    TLine line{state.NextItemId++, show.ShowId, typeId, 0, count, cents};
    // A card's line names its card: the commit of a paid sale loads or activates it.
    if (externalType != 0) {
        line.ExternalType = externalType;
        line.ExternalRef1 = Member(item, "ExternalRef1").toString();
        line.ExternalRef2 = Member(item, "ExternalRef2").toString();
    }
    order->second.Lines.push_back(line);
    QJsonArray lines;
    for (auto it = order->second.Lines.rbegin(); it != order->second.Lines.rend(); ++it)
        lines.append(LineJson(orderId, *it));
    return TFakeAnswer::Json(ToJson({{"orderDetails", lines}, {"capacitiesAvailable", QJsonArray{}},
                                     {"horecaTables", QJsonArray{}}, {"shopProducts", QJsonArray{}}}));
}

// Adds `count` tickets to an order, one line each, as the back end does. Tickets of a seated show take
// the seats of "SeatsIdCsv" that could be held for them, in the order sent; the others have no seat
// yet. Called with the state locked.
void AddTicketLines(TState& state, int orderId, int showId, int typeId, int rankId, int count, qint64 cents,
                    bool waitingList, const std::string& seatsCsv)
{
    std::vector<quint32> seats;
    if (!waitingList)
        seats = HoldFreeSeats(state, showId, orderId, seatsCsv);
    TOrder& order = state.Orders[orderId];
    for (int n = 0; n < count; ++n) {
        TLine l{state.NextItemId++, showId, typeId, rankId, 1, cents, waitingList};
        l.SeatsKept = IsSeatedShow(showId);   // a waiting-list ticket never has a seat
        if (std::size_t(n) < seats.size())
            GiveSeat(l, seats[std::size_t(n)]);
        order.Lines.push_back(l);
    }
}

// The card types of the wallet product: a money wallet and a strip card of ten euros a unit.
QJsonArray DemoCardTypes()
{
    const QString validity = QDateTime(Today().addYears(1), QTime(0, 0)).toString("yyyy-MM-ddTHH:mm:ss");
    return {QJsonObject{{"Id", 1}, {"Name", "Cadeaubon"}, {"additionalPaymentAllowed", true}, {"individualUseOnly", false},
                        {"defaultValidity", validity}, {"amountPerUnit", 0}, {"maxRevalueAmount", 50000},
                        {"maxDevalueAmount", 0}, {"sortOrder", 1}},
            QJsonObject{{"Id", 2}, {"Name", "Strippenkaart 10 ritten"}, {"additionalPaymentAllowed", true},
                        {"individualUseOnly", true}, {"defaultValidity", validity}, {"amountPerUnit", 1000},
                        {"maxRevalueAmount", 20000}, {"maxDevalueAmount", 0}, {"sortOrder", 2}}};
}

} // namespace

// Adding items, discarding and committing an order.
void InstallDemoSale(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    backend.On("POST", "/AddOrderItem", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const QJsonObject item = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).object();
        const int showId = ToInt(Member(item, "ShowId"));
        const int typeId = ToInt(Member(item, "TicketTypeId"));
        const int count = std::max(1, ToInt(Member(item, "Count")));
        if (state->Horeca && state->Horeca->IsShopTicketType(typeId))
            return AddShopLine(*state, item);
        if (const TProductShow* product = FindProductShow(showId))
            return AddProductLine(*state, item, *product, typeId, count);
        QDate day;
        int kind = 0;
        const TTicketType* type = FindTicketType(typeId);
        if (!type || !ShowFromId(showId, day, kind))
            return Notice(400, 2, "Dit ticket type is niet te koop voor deze voorstelling.");
        // The sale of a show closes at 05:00 on the day after it.
        if (!state->Options.MayBookBeyondDayClosure
            && Now() > QDateTime(day.addDays(1), QTime(5, 0)))
            return Notice(400, 2, "De verkoop voor deze voorstelling is gesloten.");
        const bool waitingList = Lower(r.Header("IsWaitingList")) == "true";
        std::lock_guard lock(state->Mutex);
        int orderId = ToInt(Member(item, "OrderId"));
        if (orderId == 0) {
            orderId = state->NextOrderId++;
            state->Orders[orderId];
        }
        auto order = state->Orders.find(orderId);
        if (order == state->Orders.end() || order->second.Committed)
            return Notice(400, 2, "Deze bestelling kan niet meer worden aangevuld.");
        const int rankId = ToInt(Member(item, "RankId"));
        if (type->Prio == 1 && !waitingList && count > GroupPlacesLeft(*state, showId, TicketGroup(showId, typeId, rankId)))
            return Notice(409, 2, "Er zijn niet genoeg plaatsen meer vrij.");
        const qint64 cents = type->Prio == 1 && rankId == 2 && type->Cents > 0 ? type->Cents - 500 : type->Cents;
        if (type->Prio == 1)
            AddTicketLines(*state, orderId, showId, typeId, rankId, count, cents, waitingList, r.Header("SeatsIdCsv"));
        else
            order->second.Lines.push_back({state->NextItemId++, showId, typeId, rankId, count, cents});
        QJsonArray lines;
        for (auto it = order->second.Lines.rbegin(); it != order->second.Lines.rend(); ++it)
            lines.append(LineJson(orderId, *it));
        return TFakeAnswer::Json(ToJson({{"orderDetails", lines}, {"capacitiesAvailable", ShowCapacities(*state, showId)},
                                         {"horecaTables", QJsonArray{}}, {"shopProducts", QJsonArray{}}}));
    });

    backend.On("POST", "/DiscardOrder", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        auto order = state->Orders.find(HeaderInt(r, "orderId"));
        if (order != state->Orders.end() && !order->second.Committed) {
            FreeHeldSeats(*state, order->first);
            state->Orders.erase(order);
        }
        QJsonArray caps;
        QDate day;
        int kind = 0;
        const int showId = HeaderInt(r, "activeShowId");
        if (ShowFromId(showId, day, kind))
            caps = ShowCapacities(*state, showId);
        return TFakeAnswer::Json(ToJson({{"capacitiesAvailable", caps}, {"hasMessage", "false"}, {"confirmationMessage", ""},
                                         {"hasError", "false"}, {"notification", 4}, {"message", ""}}));
    });

    backend.On("POST", "/CommitOrder", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        const int orderId = HeaderInt(r, "orderId");
        auto order = state->Orders.find(orderId);
        if (order == state->Orders.end() || order->second.Lines.empty())
            return Notice(404, 2, "Deze bestelling bestaat niet (meer).");
        if (order->second.Committed)
            return Notice(409, 2, "Deze bestelling is al afgerond.");
        // Only a user with the sales role sells. A reservation or a waiting list is no sale: it comes
        // without payments, or with the "Reservering" (7) or "Wachtlijst" (10) payment type only.
        const QByteArray payments = QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header("orderPayments"))).toUtf8();
        bool paid = false;
        for (const QJsonValue& v : QJsonDocument::fromJson(payments).array())
            paid = paid || !PaidLater(ToInt(Member(v.toObject(), "paymentTypeId")));
        const auto desk = state->DeskMaySell.find(HeaderInt(r, "TilloraId"));
        if (paid && desk != state->DeskMaySell.end() && !desk->second)
            return Notice(403, 2, "Deze gebruiker heeft geen rechten om te verkopen.");
        // The "Wachtlijst" payment type puts the whole order on the waiting list: its tickets hold no
        // place (nor seat) until the venue offers them one.
        bool toWaitingList = false;
        for (const QJsonValue& v : QJsonDocument::fromJson(payments).array())
            toWaitingList = toWaitingList || ToInt(Member(v.toObject(), "paymentTypeId")) == kWaitingListPaymentType;
        if (toWaitingList && !paid) {
            FreeHeldSeats(*state, orderId);
            for (TLine& l : order->second.Lines)
                if (TakesPlace(l)) {
                    l.WaitingList = true;
                    l.SeatId = 0, l.SeatRow.clear(), l.SeatNumbers.clear();
                }
        }
        order->second.Committed = true;
        RecordCommit(*state, orderId, r);
        // A sold or reserved ticket of a seated show has its seat: one not chosen on the map gets the
        // first free seat of its group.
        SeatTicketsWithoutSeat(*state, orderId);
        SellHeldSeats(*state, orderId);
        // A waiting-list order and a reservation (no payments) print nothing yet.
        const bool waitingList = (toWaitingList && !paid)
                                 || std::all_of(order->second.Lines.begin(), order->second.Lines.end(),
                                                [](const TLine& l) { return l.WaitingList; });
        // Nothing to pay (tickets a card covers) is a sale, not a reservation. A rebook's credit lines
        // (a negative count) count against it.
        const auto owed = [](const TLine& l) { return LineCents(l); };
        qint64 due = 0;
        for (const TLine& l : order->second.Lines)
            due += owed(l);
        const bool reservation = !waitingList && r.HasHeader("orderPayments") && order->second.Payments.empty() && due != 0;
        order->second.Status = waitingList ? 4 : reservation ? 2 : 0;   // a paid sale is paid, not only authorised
        // A card sold in a paid order is loaded (and activated) now.
        if (order->second.Status == 0 && state->CardSold)
            for (const TLine& l : order->second.Lines)
                if (l.ExternalType != 0 && l.BookedBackIn == 0 && l.Count > 0 && FindProductShow(l.ShowId))
                    state->CardSold(l.ExternalType, l.ExternalRef1, LineCents(l));
        if (waitingList || reservation)
            return TFakeAnswer::Json(ToJson({{"CanPrintTemplatePass", false}, {"HasCinevillePas", false}, {"OrderId", orderId},
                                             {"PassId", 0}, {"ReservationId", reservation ? orderId : 0},
                                             {"TransactieStatus", order->second.Status}, {"ClientPrintLineA", ""},
                                             {"ClientPrintLineB", waitingList ? "Wachtlijst" : "Reservering"},
                                             {"ClientDoc", QJsonValue::Null}, {"ClientProcessByteArray", QJsonValue::Null}}));
        // A ticket per piece, with its seat, for the ticket printer; products, discounts and card top-ups
        // only on the receipt. The receipt counts equal lines that follow each other together, a rebook's
        // credits apart.
        QString tickets, receipt = QString("Demotheater De Schouwburg\nBestelling %1\n").arg(orderId);
        qint64 total = 0;
        QString lastName;
        qint64 lastUnit = -1;
        int pieces = 0;
        auto receiptLine = [&] {
            if (pieces != 0)
                receipt += QString("%1 x %2  %3\n").arg(pieces).arg(lastName).arg(Euro(lastUnit * pieces));
        };
        for (const TLine& l : order->second.Lines) {
            const QJsonObject line = LineJson(orderId, l);
            const QString seat = line["RoommapRow"].toString().isEmpty() || !line["HasRoommap"].toBool()
                                     ? QString()
                                     : QString("<RC110,10><F2>Rij %1 stoel %2").arg(line["RoommapRow"].toString(), line["RoommapSeat"].toString());
            for (int i = 0; IsTicket(l) && i < l.Count; ++i)
                tickets += QString("<RC10,10><F3>%1<RC50,10><F2>%2 %3<RC80,10>%4%5<p>")
                               .arg(line["ShowTitle"].toString(), line["ShowDateTimeStart"].toString(),
                                    line["TicketTypeName"].toString(), line["Barcode"].toString(), seat);
            total += owed(l);
            const QString name = line["TicketTypeName"].toString();
            if (name != lastName || l.Cents != lastUnit || (l.Count < 0) != (pieces < 0)) {
                receiptLine();
                lastName = name, lastUnit = l.Cents, pieces = 0;
            }
            pieces += l.Count;
        }
        receiptLine();
        receipt += QString("Totaal  %1\n").arg(Euro(total));
        return TFakeAnswer::Json(ToJson({{"CanPrintTemplatePass", false}, {"HasCinevillePas", false}, {"OrderId", orderId},
                                         {"PassId", 0}, {"ReservationId", 0}, {"TransactieStatus", order->second.Status},
                                         {"ClientPrintLineA", tickets}, {"ClientPrintLineB", receipt},
                                         {"ClientDoc", QJsonValue::Null}, {"ClientProcessByteArray", QJsonValue::Null}}));
    });
}

void InstallDemoCardTypes(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    backend.On("GET", "/GetAvailableCardTypes", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        return TFakeAnswer::Json(ToJson({{"cardTypes", DemoCardTypes()}}));
    });
}

// Card payments at the desk: "Cadeaubon" (12) pays with a wallet card of type 1, "Bioscoopbon" (13)
// with a national cinema voucher. "/GetGiftCardInfo" (headers cardType, cardIdentifier) knows:
// 1000000001 a wallet card with 12,50; 1000000002 an expired one; 1000000003 a blocked one;
// 1000000004 a strip card; 1000000005 a card of a type the desk does not know; 2000000001 a voucher.
void InstallDemoCardPayments(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    backend.On("GET", "/GetGiftCardInfo", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const QString code = QString::fromStdString(r.Header("cardIdentifier"));
        const QString kind = QString::fromStdString(r.Header("cardType"));
        const QDateTime nextYear(Today().addYears(1), QTime(0, 0));
        auto card = [&](int typeId, double balance, bool usable, const QDateTime& validUntil) {
            return QJsonObject{{"Id", code}, {"typeId", typeId}, {"zkProductId", 0}, {"voucherId", "0"}, {"zkVisitorId", 0},
                               {"refPos", 0}, {"currentBalance", balance}, {"minActivationValue", 0}, {"maxActivationValue", 0},
                               {"minReloadValue", 0}, {"maxReloadValue", 0}, {"maxDevalueAmount", 0},
                               {"cardStatusDescription", usable ? "Actief" : "Geblokkeerd"}, {"message", ""},
                               {"cardIsUsable", usable}, {"isRechargable", false}, {"needsActivation", false},
                               {"name", ""}, {"photoThumb", ""}, {"code", code}, {"validUntil", Iso(validUntil)},
                               {"tagDecimal", 0}, {"hasVouchers", false}, {"giftCardVouchers", ""}};
        };
        QJsonObject found;
        if (kind == "ZelkopayAsWallet") {
            if (code == "1000000001")
                found = card(1, 12.5, true, nextYear);
            else if (code == "1000000002")
                found = card(1, 30.0, false, QDateTime(Today().addDays(-1), QTime(0, 0)));
            else if (code == "1000000003")
                found = card(1, 30.0, false, nextYear);
            else if (code == "1000000004")
                found = card(2, 40.0, true, nextYear);
            else if (code == "1000000005")
                found = card(99, 10.0, true, nextYear);
        } else if (kind == "BioscoopBon" && code == "2000000001") {
            found = card(0, 15.0, true, nextYear);
        }
        if (found.isEmpty())
            return Notice(404, 2, "Deze kaart is niet bekend.");
        return TFakeAnswer::Json(ToJson({{"giftCard", found}}));
    });
}

// ---- Orders to load in the current-order panel ------------------------------------------------
// Seeded at start-up, on today's shows: every kind of order line, payment and table booking.

void InstallDemoOrdersToLoad(TState& state)
{
    const QDate today = Today();
    // They were paid today, so today's history lists them: in the hour before the demo started, or, when
    // the sales day (from 03:00) began less than two hours before, in the first half of it.
    const QDateTime now = Now();
    // The seated tickets are for tonight's show in the Grote Zaal (one plays every evening), so they
    // scan at the door today. 4001's unseated tickets are for the next morning concert, one that starts
    // after they were sold, not for De Gruffalo: the pick-up lists hang on the next Gruffalo, and a paid
    // order's tickets to collect would join them there.
    const int concert = NextShowAfter(5, now), ballet = FirstShowOn(today, {1, 3});
    const QDateTime dayStart(now.time() < QTime(3, 0) ? today.addDays(-1) : today, QTime(3, 0));
    const qint64 span = std::min<qint64>(60 * 60, dayStart.secsTo(now) / 2);
    int item = 80001;
    const auto ticket = [&](int show, int type, int rank, qint64 cents) {
        TLine l{item++, show, type, rank, 1, cents};
        return l;
    };
    const auto shop = [&](int type) {
        TLine l{item++, kShopShowId, type, 0, 1, FindTicketType(type)->Cents};
        l.ShopProduct = true;
        return l;
    };

    // 4001: a paid order: seated and unseated tickets with barcodes, one taken, one scanned, one booked
    // back into 4002; an action-code ticket; shop products of which three are equal; a PIN and a
    // wallet payment; two tables.
    TOrder paid;
    paid.Committed = true;
    paid.Status = 0;
    paid.VisitorId = 1001;
    for (int i = 0; i < 4; ++i)
        paid.Lines.push_back(ticket(ballet, 101, 1, 2500));
    paid.Lines[0].Taken = true;
    paid.Lines[1].Scanned = true;
    paid.Lines.push_back(ticket(concert, 101, 3, 2500));
    TLine child = ticket(concert, 102, 3, 1250);
    child.ExternalType = 60;
    child.ExternalRef1 = "ZOMER24";
    child.ExternalRef2 = "Zomeractie";
    paid.Lines.push_back(child);
    for (int i = 0; i < 3; ++i)
        paid.Lines.push_back(shop(301));
    TLine cheap = shop(301);
    cheap.Cents = 250;
    paid.Lines.push_back(cheap);
    paid.Lines.push_back(shop(302));
    paid.Lines.push_back(shop(303));
    qint64 total = 0;
    for (const TLine& l : paid.Lines)
        total += l.Cents * l.Count;
    paid.Payments = {{2, total - 2000}, {12, 2000}};
    paid.PaymentExtras = {QJsonObject{},
                          QJsonObject{{"Name", "Cadeaubon"}, {"ExternalTypeId", 2}, {"ExternalRef1", "6064361234567890"},
                                      {"ExternalRef2", ""}, {"ExtraInfo", "Theaterbon, saldo na betaling € 5,00"}}};
    paid.HorecaTables = QJsonArray{QJsonObject{{"Id", 14}, {"TableName", "Tafel 4"}, {"SeatCount", 4}, {"SortOrder", 1}},
                                   QJsonObject{{"Id", 15}, {"TableName", "Statafel bar"}, {"SeatCount", 0}, {"SortOrder", 2}}};

    // 4002: the booking back of the first seated ticket of 4001.
    TOrder bookback;
    bookback.Committed = true;
    bookback.Status = 0;
    TLine back = paid.Lines[2];
    back.OrderItemId = 80101;
    back.Count = -1;
    bookback.Lines.push_back(back);
    bookback.Payments = {{1, -back.Cents}};
    paid.Lines[2].BookedBackIn = back.OrderItemId;

    // 4003: an order of two balcony tickets (20,00 each, paid in cash) rebooked to 4004: two stalls
    // tickets (25,00 each). As a rebook at the desk does, 4004 books each old ticket back with a line
    // of its own (-20,00), so it asks only the difference, 10,00, paid by PIN.
    TOrder rebooked;
    rebooked.Committed = true;
    rebooked.Status = 0;
    rebooked.Payments = {{1, 2 * 2000}};
    TOrder rebook;
    rebook.Committed = true;
    rebook.Status = 0;
    rebook.RebookedFrom = 4003;
    rebook.Payments = {{2, 2 * 2500 - 2 * 2000}};
    std::vector<TLine> credits;
    for (int i = 0; i < 2; ++i) {
        TLine l = ticket(ballet, 101, 2, 2000);
        rebook.Lines.push_back(ticket(ballet, 101, 1, 2500));
        TLine credit = l;
        credit.OrderItemId = item++;
        credit.Count = -1;
        l.BookedBackIn = credit.OrderItemId;
        l.RebookOrderId = 4004;
        rebooked.Lines.push_back(l);
        credits.push_back(credit);
    }
    rebook.Lines.insert(rebook.Lines.end(), credits.begin(), credits.end());

    // 4005: an order still being sold (locked): its ticket types can be changed.
    TOrder open;
    open.Status = 3;
    open.Lines = {ticket(ballet, 101, 1, 2500), ticket(ballet, 102, 1, 1250), shop(303), shop(303)};

    // 4006: a finished table booking without lines.
    TOrder tables;
    tables.Committed = true;
    tables.Status = 0;
    tables.InfoStatus = "c";
    tables.HorecaTables = QJsonArray{QJsonObject{{"Id", 21}, {"TableName", "Tafel 9"}, {"SeatCount", 6}, {"SortOrder", 1}}};

    for (auto& [id, order] : std::initializer_list<std::pair<int, TOrder*>>{
             {4001, &paid}, {4002, &bookback}, {4003, &rebooked}, {4004, &rebook}, {4005, &open}, {4006, &tables}}) {
        if (order->Committed)
            order->PaidAt = now.addSecs(-span + (id - 4000) * span / 8);
        state.Orders[id] = *order;
        SeatTicketsWithoutSeat(state, id);   // their seats are taken on tonight's map
    }
    // A credit line names the seat of the ticket it booked back, as a booking back in the run does.
    for (const auto& [soldIn, creditIn] : {std::pair{4001, 4002}, std::pair{4003, 4004}})
        for (const TLine& sold : state.Orders[soldIn].Lines)
            for (TLine& credit : state.Orders[creditIn].Lines)
                if (sold.BookedBackIn != 0 && credit.OrderItemId == sold.BookedBackIn && IsSeatedShow(sold.ShowId)) {
                    credit.SeatsKept = true;
                    std::tie(credit.SeatRow, credit.SeatNumbers) = ShownSeat(sold);
                }
}

// ---- the order's memo

// Stores the memo of an order (the note arrives percent-encoded in its header).
void InstallDemoOrderNote(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    backend.On("GET", "/SetNoteOrder", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        auto order = state->Orders.find(HeaderInt(r, "orderId"));
        if (order == state->Orders.end())
            return Notice(404, 2, "Deze bestelling bestaat niet (meer).");
        order->second.Note = HeaderText(r, "note");
        return TFakeAnswer::Json(ToJson({{"hasError", "false"}, {"notification", 4}, {"message", ""}}));
    });
}

} // namespace Demo
