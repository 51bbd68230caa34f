// The demo venue's orders after the sale and their history: loading an order, deleting lines,
// ticket states and types, book back and rebook, visitors, passes and promo codes, the order
// histories and the visitor and open-order search.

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
#include <vector>

namespace Demo {

// ---- Orders after the sale: loading, deleting lines, ticket states, ticket types, book back, rebook.

namespace {

// The visitor of an order as its load gives it (with the order histories' block).
QJsonObject OrderVisitorJson(int visitorId);

} // namespace

void InstallDemoOrderHistory(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    backend.On("GET", "/GetOrderDetails", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const int orderId = HeaderInt(r, "orderId");
        // An order booked on tables in the shop names them (asked before the venue's lock is taken).
        const QJsonArray booked = state->Horeca ? state->Horeca->TablesOfOrder(orderId) : QJsonArray{};
        std::lock_guard lock(state->Mutex);
        const auto order = state->Orders.find(orderId);
        if (order == state->Orders.end())
            return TFakeAnswer::Json(ToJson({{"orderId", 0}, {"orderDetails", QJsonArray{}}}));
        const TOrder& o = order->second;
        QJsonArray payments;
        int n = 0;
        for (const auto& [type, cents] : o.Payments) {
            QJsonObject payment{{"Id", ++n}, {"Name", PaymentTypeName(type)},
                                {"Amount", Money(cents)}, {"PaymentTypeId", type},
                                {"timeDateStamp", Iso(o.PaidTime())}};
            if (n <= static_cast<int>(o.PaymentExtras.size()))
                for (auto it = o.PaymentExtras[n - 1].begin(); it != o.PaymentExtras[n - 1].end(); ++it)
                    payment[it.key()] = it.value();
            payments.append(payment);
        }
        QJsonObject visitor;
        if (o.VisitorId > 0)
            visitor = OrderVisitorJson(o.VisitorId);
        return TFakeAnswer::Json(ToJson(
            {{"orderId", orderId}, {"orderStatus", o.Status}, {"OrderIsPayed", o.Status == 0 || o.Status == 1},
             {"note", o.Note}, {"orderDetails", OrderLines(orderId, o)},
             {"visitor", o.VisitorId > 0 ? QJsonValue(visitor) : QJsonValue(QJsonArray{})},
             {"zkWalletCodes", QJsonArray{}}, {"passes", QJsonArray{}}, {"paymentDetails", payments},
             // The desk that sold it; the orders made before the demo started were sold in the hall.
             {"orderInfo", QJsonArray{QJsonObject{{"tilloraName", DemoDeskName(o.Desk())},
                                                  {"AccountName", "Demo Kassamedewerker"},
                                                  {"TimeDateStamp", Iso(o.PaidTime().isValid() ? o.PaidTime() : Now())},
                                                  {"Status", o.InfoStatus.isEmpty() ? QString::number(o.Status) : o.InfoStatus}}}},
             {"horecaTables", o.HorecaTables.isEmpty() ? booked : o.HorecaTables}}));
    });

    backend.On("POST", "/DiscardOrderItems", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        const int orderId = HeaderInt(r, "orderId");
        auto order = state->Orders.find(orderId);
        if (order == state->Orders.end() || order->second.Committed)
            return Notice(400, 2, "Deze regels kunnen niet meer worden verwijderd.");
        const std::vector<int> ids = IdList(r.Header("includedOrderDetailIds"));
        auto& lines = order->second.Lines;
        for (auto it = lines.begin(); it != lines.end();) {
            if (std::find(ids.begin(), ids.end(), it->OrderItemId) != ids.end()) {
                FreeTicketSeat(*state, orderId, *it);
                it = lines.erase(it);
            } else {
                ++it;
            }
        }
        return LinesAnswer(*state, orderId, HeaderInt(r, "activeShowId"));
    });

    backend.On("POST", "/TicketUpdate", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        const int orderId = HeaderInt(r, "orderId");
        auto order = state->Orders.find(orderId);
        if (order == state->Orders.end())
            return Notice(404, 2, "Deze bestelling bestaat niet (meer).");
        const std::vector<int> ids = IdList(r.Header("includedOrderDetailIds"));
        const int kind = HeaderInt(r, "ticketSetStatusType");
        for (TLine& l : order->second.Lines) {
            if (std::find(ids.begin(), ids.end(), l.OrderItemId) == ids.end())
                continue;
            switch (kind) {
            case 0: l.Taken = false; break;
            case 1: case 5: SetTicketScanned(*state, orderId, l, true); break;
            case 2: SetTicketScanned(*state, orderId, l, false); break;
            case 3: ++l.BarcodeVersion; SetTicketScanned(*state, orderId, l, false); break;
            case 4: l.Taken = true; break;
            default: return Notice(400, 2, "Onbekende status.");
            }
        }
        return LinesAnswer(*state, orderId, 0);
    });

    backend.On("GET", "/OrderItemUpdateTicketType", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        const int orderId = HeaderInt(r, "orderId");
        auto order = state->Orders.find(orderId);
        const TTicketType* type = FindTicketType(HeaderInt(r, "ticketTypeId"));
        if (order == state->Orders.end() || order->second.Committed || !type)
            return Notice(400, 2, "Het tickettype kan niet worden gewijzigd.");
        for (TLine& l : order->second.Lines) {
            if (l.OrderItemId != HeaderInt(r, "orderItemId"))
                continue;
            l.TicketTypeId = type->Id;
            l.Cents = qRound64(QString::fromStdString(r.Header("salePrice")).toDouble() * 100);
        }
        return LinesAnswer(*state, orderId, 0);
    });

    backend.On("GET", "/GetPaymentTypes", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        QJsonArray rows;
        if (auto order = state->Orders.find(HeaderInt(r, "orderId")); order != state->Orders.end())
            for (const auto& [type, cents] : order->second.Payments)
                rows.append(QJsonObject{{"PaymentTypeId", type}, {"Amount", Money(cents)}, {"ExtraInfo", ""},
                                        {"ExternalTypeId", 0}, {"ExternalRef1", ""}, {"ExternalRef2", ""}});
        return TFakeAnswer::Json(ToJson({{"paymentTypes", rows}}));
    });

    // Booking back moves the chosen lines (all lines of a reservation when none is chosen) into a new
    // order of booking-back lines.
    backend.On("POST", "/BookbackOrderItems", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        const int orderId = HeaderInt(r, "orderId");
        auto order = state->Orders.find(orderId);
        if (order == state->Orders.end() || !order->second.Committed)
            return Notice(400, 2, "Alleen afgeronde bestellingen kunnen worden teruggeboekt.");
        std::vector<int> ids;
        for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).array())
            ids.push_back(ToInt(Member(v.toObject(), "orderItemId")));
        const bool all = ids.empty() && (order->second.Status == 2 || order->second.Status == 4);
        const int bookbackId = state->NextOrderId++;
        // The book-back is an order of its own, committed now at the chosen desk, for the same visitor.
        TOrder bookback;
        bookback.Committed = true;
        bookback.Status = 0;
        bookback.VisitorId = order->second.VisitorId;
        bookback.TilloraId = HeaderInt(r, "bookbackTilloraId");
        bookback.CommittedAt = Now();
        qint64 refund = 0;
        for (TLine& l : order->second.Lines) {
            const bool chosen = all || std::find(ids.begin(), ids.end(), l.OrderItemId) != ids.end();
            if (!chosen || l.BookedBackIn != 0 || l.Taken || l.Count < 0)
                continue;
            FreeTicketSeat(*state, orderId, l);
            TLine back = l;
            back.OrderItemId = state->NextItemId++;
            back.Count = -l.Count;
            back.BookedBackIn = 0;
            back.Taken = back.Scanned = false;
            // The booked-back line names the line that books it back ("Teruggeboekt in").
            l.BookedBackIn = back.OrderItemId;
            bookback.Lines.push_back(back);
            refund += LineCents(l);
        }
        if (bookback.Lines.empty())
            return Notice(400, 2, "Er is niets om terug te boeken.");
        // Only money that came in goes back: removing (lines of) an unpaid reservation or waiting list
        // books no refund, and the removal is an order without payments.
        qint64 paid = 0;
        for (const auto& [type, cents] : order->second.Payments)
            paid += cents;
        if (paid > 0 && refund != 0)
            bookback.Payments.emplace_back(HeaderInt(r, "paymentTypeId"), -std::min(refund, paid));
        // A removal from a reservation or a waiting list is no paid book-back: it is listed as what it removed.
        if (order->second.Status == 2 || order->second.Status == 4)
            bookback.RemovedStatus = order->second.Status;
        state->Orders[bookbackId] = bookback;
        return TFakeAnswer::Json(ToJson({{"BookbackedOrderId", bookbackId}, {"ClientDoc", QJsonValue::Null},
                                         {"hasMessage", "false"}, {"confirmationMessage", ""}, {"hasError", "false"},
                                         {"notification", 4}, {"message", ""},
                                         {"orderDetails", OrderLines(orderId, state->Orders[orderId])}}));
    });

    backend.On("GET", "/DeleteOrderFromHorecaTableOrders", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        return TFakeAnswer::Json("{}");
    });

    // The order that holds a line; reversed, the order on the other side of its book-back: for a
    // book-back line the order of the line it booked back, for a booked-back line the book-back's order.
    backend.On("GET", "/GetOrderIdFromDetail", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        const int lineId = HeaderInt(r, "orderDetailId");
        const bool reversed = Lower(r.Header("IsReversed")) == "true";
        const auto holder = [&](const std::function<bool(const TLine&)>& match) {
            for (const auto& [id, order] : state->Orders)
                for (const TLine& l : order.Lines)
                    if (match(l))
                        return id;
            return 0;
        };
        const auto answer = [](int orderId) { return TFakeAnswer::Json(ToJson({{"OrderId", orderId}})); };
        for (const auto& [id, order] : state->Orders)
            for (const TLine& l : order.Lines) {
                if (l.OrderItemId != lineId)
                    continue;
                if (!reversed)
                    return answer(id);
                if (l.Count < 0)
                    return answer(holder([&](const TLine& original) { return original.BookedBackIn == lineId; }));
                const int back = l.BookedBackIn;
                return answer(back ? holder([back](const TLine& b) { return b.OrderItemId == back; }) : 0);
            }
        return answer(0);
    });

    // For a rebooked order the order that took its lines over; for a rebook order the one it came from.
    backend.On("GET", "/GetOrderIdFromRebookId", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        const int orderId = HeaderInt(r, "orderId");
        if (Lower(r.Header("isBookedBackOrder")) == "true") {
            for (const auto& [id, order] : state->Orders)
                if (order.RebookedFrom == orderId)
                    return TFakeAnswer::Json(ToJson({{"OrderId", id}}));
            return TFakeAnswer::Json(ToJson({{"OrderId", 0}}));
        }
        const auto order = state->Orders.find(orderId);
        return TFakeAnswer::Json(ToJson({{"OrderId", order != state->Orders.end() ? order->second.RebookedFrom : 0}}));
    });
}

namespace {

// ---- visitors, passes, photos, order history and promo codes -------------------------------
// Routes "/GetVisitorViaPasscode" (header pascode), "/GetVisitorImage" and "/GetPromoCode" (header
// code); "/GetVisitor" and "/GetOrderHistory" are those of the order histories and the search.

constexpr int kDemoVisitorId = 1001;
constexpr const char* kDemoPassBarcode = "DP100200300";

// An 8x8 blue JPEG: the demo visitor's pass photo.
constexpr const char* kDemoVisitorPhotoBase64 =
    "/9j/4AAQSkZJRgABAQEAYABgAAD/2wBDABALDA4MChAODQ4SERATGCgaGBYWGDEjJR0oOjM9PDkzODdASFxOQERXRTc4UG1RV19iZ2hnPk1xeXBkeFxl"
    "Z2P/2wBDARESEhgVGC8aGi9jQjhCY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2P/wAARCAAIAAgDASIAAhEB"
    "AxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUFBAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS"
    "0fAkM2JyggkKFhcYGRolJicoKSo0NTY3ODk6Q0RFRkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWmp6ipqrKz"
    "tLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEAAwEBAQEBAQEBAQAAAAAAAAECAwQFBgcICQoL/8QAtREAAgEC"
    "BAQDBAcFBAQAAQJ3AAECAxEEBSExBhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5OkNERUZHSElKU1RVVldYWVpj"
    "ZGVmZ2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq8vP09fb3+Pn6"
    "/9oADAMBAAIRAxEAPwCeiiivePFP/9k=";

QJsonObject DemoVisitorReply()
{
    const QDateTime now = Now();
    const QJsonObject visitor{
        {"Id", kDemoVisitorId}, {"DateModified", Iso(now.addDays(-3))}, {"Email", "anna.devries@example.org"},
        {"OnMailingList", true}, {"Gender", false}, {"Gender2", 2}, {"Organisation", ""}, {"Initials", "A."},
        {"Firstname", "Anna"}, {"Infix", "de"}, {"Lastname", "Vries"}, {"Street", "Schouwburgplein"},
        {"Housenumber", "1"}, {"Zipcode", "1234 AB"}, {"City", "Demodorp"}, {"Phonenumber1", "010-1234567"},
        {"PhoneMobile", ""}, {"Phonenumber2", ""}, {"InNameOf", ""}, {"DateOfBirth", "1985-04-12T00:00:00"},
        {"BankAccount", ""}, {"Notes", "Vaste bezoeker."}, {"CountryId", 1}, {"HasTicketsToCollect", false},
        {"IsLightUser", false}, {"ScannedPasStatus", ""}, {"Characteristics", "1"}, {"Interests", ""}};
    const QJsonArray passes{QJsonObject{
        {"id", 501}, {"title", "Theaterpas"}, {"barcode", kDemoPassBarcode}, {"noExpirationDate", false},
        {"validTo", Iso(QDateTime(now.date().addYears(1), QTime(0, 0)))},
        {"validFrom", Iso(QDateTime(now.date().addYears(-1), QTime(0, 0)))}, {"barcodePreChars", "DP"},
        {"pasStatus", 1}, {"notes", ""}}};
    const QJsonArray wallets{QJsonObject{
        {"cardTypeName", "Theaterbon"}, {"code", "6064361234567890"}, {"isUnitCard", false}, {"isWallet", true}}};
    return {{"visitor", visitor}, {"passes", passes}, {"zkWalletCodes", wallets}};
}

QJsonObject DemoPromoCode(int id, int codeId, const QString& value, const char* name, int kenmerkId,
                          const char* ticketTypeIds, bool valid, bool used)
{
    const QDate today = Today();
    return {{"id", id}, {"promotionalCodeId", codeId}, {"value", value}, {"visitorId", 0}, {"used", used},
            {"isValid", valid}, {"activationDate", Iso(QDateTime(today.addDays(-10), QTime(0, 0)))},
            {"isPublished", true}, {"name", name}, {"kenmerkId", kenmerkId}, {"isGlobalPromoCode", false},
            {"codesPerVisitor", 1}, {"validFrom", Iso(QDateTime(today.addDays(-10), QTime(0, 0)))},
            {"validTo", Iso(QDateTime(today.addDays(60), QTime(0, 0)))}, {"timeDateStamp", Iso(Now())},
            {"ticketTypeIds", ticketTypeIds}};
}

} // namespace

void InstallDemoVisitors(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    backend.On("GET", "/GetVisitorViaPasscode", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        if (Lower(r.Header("pascode")) != Lower(kDemoPassBarcode))
            return Notice(404, 2, "Deze pas is niet bekend.");
        return TFakeAnswer::Json(ToJson(DemoVisitorReply()));
    });
    backend.On("GET", "/GetVisitorImage", [state](const TFakeRequest& r) {
        if (!state->Authorised(r) || HeaderInt(r, "visitorId") != kDemoVisitorId)
            return TFakeAnswer::Text("", 404);
        return TFakeAnswer::Text(QByteArray::fromBase64(kDemoVisitorPhotoBase64).toStdString(), 200, "image/jpeg");
    });
    backend.On("GET", "/GetPromoCode", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const QString code = QString::fromStdString(r.Header("code")).trimmed();
        QJsonObject model;
        if (code.compare("ZOMER25", Qt::CaseInsensitive) == 0)
            model = DemoPromoCode(1, 10, code, "Zomeractie", 5, "[101,102]", true, false);
        else if (code.compare("WELKOM10", Qt::CaseInsensitive) == 0)
            model = DemoPromoCode(2, 11, code, "Welkomstkorting", 9, "[103]", true, false);
        else if (code.compare("GEBRUIKT", Qt::CaseInsensitive) == 0)
            model = DemoPromoCode(3, 12, code, "Voorjaarsactie", 6, "[101]", true, true);
        else   // a code the back end does not know: a row that names no code
            model = QJsonObject{{"id", 0}, {"promotionalCodeId", 0}, {"value", ""}, {"kenmerkId", 0}, {"isValid", false},
                                {"used", false}, {"ticketTypeIds", ""}};
        return TFakeAnswer::Json(ToJson({{"promoCodeModel", model}}));
    });
}

namespace {

// ---- order histories and the visitor and open-order search -----------------------------------
// Routes "/GetVisitor" (header visitorId), "/GetOrderHistory" (headers fromDateTime, toDateTime,
// searchstring, visitorId: 0 for every visitor) over the seeded orders and those committed in the
// run, and "/GetVisitorsAndOpenOrders" (headers searchstring, getonlyActualData) over the seeded
// visitors and the orders still to be collected. Empty lists come as one blank row, as the real back
// end answers them.

struct TSearchVisitor {
    int Id;
    const char* Firstname;
    const char* Infix;
    const char* Lastname;
    const char* Email;
    const char* Street;
    const char* Housenumber;
    const char* Zipcode;
    const char* City;
    const char* Phone;
};

// The first is the demo visitor of the pass and the photo; the third is typed in lower case, as
// visitors who register online often do.
const TSearchVisitor kSearchVisitors[] = {
    {kDemoVisitorId, "Anna", "de", "Vries", "anna.devries@example.org", "Schouwburgplein", "1", "1234 AB", "Demodorp",
     "010-1234567"},
    {1002, "Piet", "", "Jansen", "piet.jansen@example.org", "Dorpsstraat", "12", "1234 CD", "Demodorp", "06-12345678"},
    {1003, "kees", "van", "dijk", "kees@example.org", "Kerkweg", "3a", "2345 EF", "Speelstad", ""},
};

const TSearchVisitor* FindSearchVisitor(int id)
{
    for (const auto& v : kSearchVisitors)
        if (v.Id == id)
            return &v;
    return nullptr;
}

QJsonObject OrderVisitorJson(int visitorId)
{
    if (const TSearchVisitor* v = FindSearchVisitor(visitorId))
        return {{"Id", v->Id}, {"Lastname", v->Lastname}, {"Firstname", v->Firstname}, {"Infix", v->Infix}};
    // The venue's other visitors (Bram Visser, those saved in this run) come from its visitor look-up
    // (InstallDemoVenue); nobody else is named.
    return {{"Id", visitorId}, {"Lastname", ""}, {"Firstname", ""}};
}

QJsonObject SearchVisitorReply(const TSearchVisitor& v)
{
    if (v.Id == kDemoVisitorId)
        return DemoVisitorReply();
    const QJsonObject visitor{
        {"Id", v.Id}, {"DateModified", Iso(Now().addDays(-30))}, {"Email", v.Email},
        {"OnMailingList", false}, {"Gender", false}, {"Gender2", 0}, {"Organisation", ""}, {"Initials", ""},
        {"Firstname", v.Firstname}, {"Infix", v.Infix}, {"Lastname", v.Lastname}, {"Street", v.Street},
        {"Housenumber", v.Housenumber}, {"Zipcode", v.Zipcode}, {"City", v.City}, {"Phonenumber1", v.Phone},
        {"PhoneMobile", ""}, {"Phonenumber2", ""}, {"InNameOf", ""}, {"DateOfBirth", QJsonValue::Null},
        {"BankAccount", ""}, {"Notes", ""}, {"CountryId", 1}, {"HasTicketsToCollect", true},
        {"IsLightUser", false}, {"ScannedPasStatus", ""}, {"Characteristics", ""}, {"Interests", ""}};
    return {{"visitor", visitor}, {"passes", QJsonArray{}}, {"zkWalletCodes", QJsonArray{}}};
}

QString VisitorFullName(const TSearchVisitor& v)
{
    return QString("%1 %2 %3").arg(v.Firstname, v.Infix, v.Lastname).simplified();
}

// Orders made before the demo started: the demo visitor's history (one collected, one reservation),
// a reservation and an online sale still to be collected, and sales at this till today and
// yesterday. Called with the state locked.
void SeedDemoOrders(TState& state)
{
    const QDateTime now = Now();
    const QDate today = now.date();
    int item = 60001;   // apart from the orders to load (80001 on), so a line names one order
    auto line = [&item](int showId, int typeId, int rankId, int count, qint64 cents, bool taken) {
        TLine l{item++, showId, typeId, rankId, count, cents};
        l.Taken = taken;
        return l;
    };
    // Tickets are lines of one each (a product keeps its count).
    auto order = [&state, &item](int id, int status, int visitorId, const QDateTime& at, std::vector<TLine> lines, int payType) {
        TOrder o;
        o.Committed = true;
        o.Status = status;
        o.VisitorId = visitorId;
        o.CommittedAt = at;
        qint64 total = 0;
        for (const TLine& l : lines) {
            total += LineCents(l);
            const TTicketType* t = FindTicketType(l.TicketTypeId);
            const int pieces = t && t->Prio == 1 ? l.Count : 1;
            for (int n = 0; n < pieces; ++n) {
                TLine one = l;
                if (pieces > 1)
                    one.Count = 1, one.OrderItemId = n == 0 ? l.OrderItemId : item++;
                o.Lines.push_back(one);
            }
        }
        if (status != 2)
            o.Payments.emplace_back(payType, total);
        state.Orders[id] = std::move(o);
        // Its tickets hold their places in the show's capacity (and a seat, in a seated hall), as those
        // of every other order do.
        SeatTicketsWithoutSeat(state, id);
    };
    const QDate past = today.addDays(-33);
    order(4801, 1, kDemoVisitorId, now.addDays(-40),
          {line(ShowId(past, 1), 101, 1, 2, 2500, true), line(ShowId(past, 1), 201, 1, 1, 500, true)}, 2);
    // The pick-up lists hang on the next De Gruffalo that starts after the demo did, whatever the hour.
    const int pickUp = NextShowAfter(0, now);
    order(4912, 2, kDemoVisitorId, now.addDays(-5), {line(pickUp, 102, 1, 3, 1250, false)}, 0);
    // The same show's pick-up: tickets already collected and a waiting list.
    order(4914, 1, 1002, now.addDays(-4), {line(pickUp, 101, 1, 2, 2500, true)}, 1);
    order(4916, 4, 1003, now.addDays(-3), {line(pickUp, 101, 1, 2, 2500, false)}, 0);
    state.Orders[4916].Payments.clear();
    for (TLine& l : state.Orders[4916].Lines)
        l.WaitingList = true;
    SeatTicketsWithoutSeat(state, 4916);
    order(4950, 2, 1002, now.addDays(-2), {line(ShowId(NextPlayDay(3), 3), 101, 1, 2, 2500, false)}, 0);
    order(4960, 1, 1003, now.addDays(-1).addSecs(-3600),
          {line(ShowId(NextPlayDay(2), 2), 103, 1, 2, 2000, false)}, 2);
    // Yesterday's sale was for a show that played yesterday.
    const int yesterdays = FirstShowOn(today.addDays(-1), {0, 5, 2, 1, 3});
    order(4985, 1, 0, now.addDays(-1), {line(yesterdays, 101, 1, 1, 2500, true)}, 1);
    // Today's sale lies in today's sales day (from 03:00 to 03:00), also just after it began.
    const QDateTime dayStart(now.time() < QTime(3, 0) ? today.addDays(-1) : today, QTime(3, 0));
    // Today's till sale: two tickets for the pick-up's De Gruffalo, handed out at once, and a booklet,
    // sold before the demo started and so before that show. The show's pick-up list lists them as collected.
    order(4990, 1, 0, now.addSecs(-qMin<qint64>(40 * 60, dayStart.secsTo(now) / 2)),
          {line(pickUp, 101, 1, 2, 2500, true), line(pickUp, 201, 1, 1, 500, true)}, 2);
}

QString LineTitle(const TLine& l)
{
    if (const TProductShow* product = FindProductShow(l.ShowId))
        return product->Title;
    QDate day;
    int kind = 0;
    // A bar or shop line is sold on the foyer's own "show", as its order lines name it.
    return ShowFromId(l.ShowId, day, kind) ? QString(kShowKinds[kind].Title) : QStringLiteral("Foyer en winkel");
}

QDateTime LineShowStart(const TLine& l)
{
    QDate day;
    int kind = 0;
    if (FindProductShow(l.ShowId) || !ShowFromId(l.ShowId, day, kind))
        return {};
    return ShowStart(day, kShowKinds[kind]);
}

QString LineTypeName(const TLine& l)
{
    if (const TProductShow* product = FindProductShow(l.ShowId))
        if (const TTicketType* t = FindProduct(*product, l.TicketTypeId))
            return t->Name;
    const TTicketType* t = FindTicketType(l.TicketTypeId);
    if (t)
        return t->Name;
    // A product or discount of the bar, named as it was added.
    return l.ShopMembers.value("TicketTypeName").toString();
}

// The payment type an order is listed with: that of a reservation or waiting list (also for a removal
// from one), else that of its first payment; none for an order that moved no money.
QString PaymentName(const TOrder& o)
{
    if (o.ListedStatus() == 2)
        return PaymentTypeName(kReservationPaymentType);
    if (o.ListedStatus() == 4)
        return PaymentTypeName(kWaitingListPaymentType);
    if (o.Payments.empty())
        return "";
    return PaymentTypeName(o.Payments.front().first);
}

} // namespace

void InstallDemoHistoryAndSearch(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    {
        std::lock_guard lock(state->Mutex);
        SeedDemoOrders(*state);
    }

    backend.On("GET", "/GetVisitor", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const TSearchVisitor* v = FindSearchVisitor(HeaderInt(r, "visitorId"));
        if (!v)
            return Notice(404, 2, "Deze bezoeker is niet gevonden.");
        return TFakeAnswer::Json(ToJson(SearchVisitorReply(*v)));
    });

    // One row per order line committed in [fromDateTime, toDateTime), newest order first, of one
    // visitor when visitorId is above 0; the search text matches the order number, title, ticket type
    // or the visitor's name.
    backend.On("GET", "/GetOrderHistory", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const QDate today = Today();
        const QDateTime from = ParseWindow(r.Header("fromDateTime"), QDateTime(today, QTime(3, 0)));
        const QDateTime to = ParseWindow(r.Header("toDateTime"), QDateTime(today.addDays(1), QTime(3, 0)));
        const int visitorId = HeaderInt(r, "visitorId");
        const QString search = HeaderText(r, "searchstring").trimmed().toLower();
        std::lock_guard lock(state->Mutex);
        std::vector<std::pair<QDateTime, QJsonObject>> rows;
        for (const auto& [id, o] : state->Orders) {
            const QDateTime paid = o.PaidTime();
            if (!o.Committed || !paid.isValid() || paid < from || paid >= to)
                continue;
            if (visitorId > 0 && o.VisitorId != visitorId)
                continue;
            const TSearchVisitor* v = FindSearchVisitor(o.VisitorId);
            for (const TLine& l : o.Lines) {
                const QString haystack = QString("%1 %2 %3 %4").arg(id).arg(LineTitle(l), LineTypeName(l),
                                                                      v ? VisitorFullName(*v) : QString()).toLower();
                if (!search.isEmpty() && !haystack.contains(search))
                    continue;
                const QDateTime start = LineShowStart(l);
                rows.emplace_back(paid, QJsonObject{
                    {"OrderId", id}, {"Status", o.ListedStatus()}, {"OrderDateTime", Iso(paid)},
                    {"Title", LineTitle(l)}, {"ShowDate", start.isValid() ? QJsonValue(Iso(start)) : QJsonValue::Null},
                    {"TicketTypeName", LineTypeName(l)}, {"Count", l.Count}, {"TotalPrice", Money(l.Cents * l.Count)},
                    {"PaymentTypeName", PaymentName(o)}, {"VisitorId", o.VisitorId}, {"Id", l.OrderItemId},
                    {"ShowId", l.ShowId}, {"AccountNameSold", "Demo Kassamedewerker"}});
            }
        }
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QJsonArray list;
        for (const auto& row : rows)
            list.append(row.second);
        if (list.isEmpty())
            list.append(QJsonObject{{"Id", 0}});
        return TFakeAnswer::Json(ToJson({{"orderHistory", list}}));
    });

    // Visitors whose name, e-mail, postcode or town holds the text; the lines still to be collected
    // (reservations, and sold tickets not yet handed out) of those visitors or of the order with that
    // number. With getonlyActualData "True" only lines of shows that have not yet ended.
    backend.On("GET", "/GetVisitorsAndOpenOrders", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const QString search = HeaderText(r, "searchstring").trimmed().toLower();
        const bool actualOnly = Lower(r.Header("getonlyActualData")) != "false";
        QJsonArray visitors;
        QList<int> visitorIds;
        for (const TSearchVisitor& v : kSearchVisitors) {
            const QString text = QString("%1|%2|%3|%4|%5").arg(VisitorFullName(v), v.Lastname, v.Email, v.Zipcode, v.City).toLower();
            if (search.isEmpty() || !VisitorSearchFinds(search, text, v.Zipcode))
                continue;
            visitorIds << v.Id;
            visitors.append(QJsonObject{{"Id", v.Id}, {"Email", v.Email}, {"Organisation", ""}, {"Firstname", v.Firstname},
                                        {"Infix", v.Infix}, {"Lastname", v.Lastname}, {"Street", v.Street},
                                        {"Housenumber", v.Housenumber}, {"Zipcode", v.Zipcode}, {"City", v.City}});
        }
        bool numeric = false;
        const int orderNumber = search.toInt(&numeric);
        const QDateTime now = Now();
        QJsonArray orders;
        std::lock_guard lock(state->Mutex);
        for (const auto& [id, o] : state->Orders) {
            if (!o.Committed || !(visitorIds.contains(o.VisitorId) || (numeric && orderNumber == id)))
                continue;
            const TSearchVisitor* v = FindSearchVisitor(o.VisitorId);
            for (const TLine& l : o.Lines) {
                const bool toCollect = o.Status == 2 || ((o.Status == 0 || o.Status == 1) && !l.Taken);
                const QDateTime start = LineShowStart(l);
                // A book-back line (a negative count) is nothing to collect.
                if (!toCollect || l.BookedBackIn != 0 || l.Count < 0 || (actualOnly && start.isValid() && start.addSecs(4 * 3600) < now))
                    continue;
                orders.append(QJsonObject{
                    {"OrderId", id}, {"OrderItemId", l.OrderItemId}, {"OrderDateTime", Iso(o.PaidTime())},
                    {"VistorId", o.VisitorId}, {"OrderStatus", o.Status}, {"ShowId", l.ShowId},
                    {"ShowTitle", LineTitle(l)}, {"ShowDateTimeStart", start.isValid() ? QJsonValue(Iso(start)) : QJsonValue::Null},
                    {"RankName", l.RankId == 2 ? "Rang 2" : "Rang 1"}, {"RankId", l.RankId}, {"TicketTypeId", l.TicketTypeId},
                    {"TicketTypeName", LineTypeName(l)}, {"Count", l.Count}, {"SalePrice", Money(LineCents(l))},
                    {"VisitorName", v ? QString(v->Lastname) : QString()}, {"Note", ""},
                    {"VisitorEmail", v ? v->Email : ""}, {"VisitorZip", v ? v->Zipcode : ""},
                    {"VisitorHouseNumber", v ? v->Housenumber : ""}, {"VisitorPhone1", v ? v->Phone : ""},
                    {"TicketTaken", l.Taken}, {"IsProduct", false}, {"IsShopProduct", false}, {"BookedBackIn", 0},
                    {"Barcode", LineBarcode(l)}, {"OrderIsPayed", o.Status != 2}});
            }
        }
        if (orders.isEmpty())
            orders.append(QJsonObject{{"orderId", 0}});
        if (visitors.isEmpty())
            visitors.append(QJsonObject{{"id", 0}});
        return TFakeAnswer::Json(ToJson({{"openOrders", orders}, {"visitors", visitors}}));
    });
}

// The committed orders' lines as door scanning and pick-up see them.
std::vector<TDemoTicket> DemoTicketsOf(TState& state)
{
    std::lock_guard<std::mutex> lock(state.Mutex);
    std::vector<TDemoTicket> out;
    std::map<int, int> places;   // per show
    for (const auto& [orderId, o] : state.Orders) {
        if (!o.Committed)
            continue;
        const TSearchVisitor* v = FindSearchVisitor(o.VisitorId);
        for (const TLine& l : o.Lines) {
            QDate day;
            int kind = 0;
            // A book-back line (a negative count) is no ticket: nobody collects it or gets in with it.
            if (l.ShopProduct || l.Count < 0 || !ShowFromId(l.ShowId, day, kind))
                continue;
            TDemoTicket t;
            t.OrderId = orderId, t.OrderItemId = l.OrderItemId, t.ShowId = l.ShowId, t.Count = l.Count;
            t.OrderStatus = l.WaitingList ? 4 : o.Status;
            t.Ticket = IsTicket(l);
            t.Taken = l.Taken, t.Scanned = l.Scanned, t.BookedBack = l.BookedBackIn != 0, t.Cents = LineCents(l);
            t.Barcode = LineBarcode(l);
            t.ShowTitle = kShowKinds[kind].Title, t.Location = kShowKinds[kind].Location;
            t.ShowStart = ShowStart(day, kShowKinds[kind]);
            t.ShowEnd = t.ShowStart.addSecs(kShowKinds[kind].Minutes * 60);
            if (places.find(l.ShowId) == places.end())
                places[l.ShowId] = ShowPlaces(state, l.ShowId);
            t.ShowPlaces = places[l.ShowId];
            t.TicketTypeName = LineTypeName(l), t.Row = l.SeatRow, t.Seat = l.SeatNumbers;
            t.Section = HallSeatSection(l.SeatId), t.ScannedAt = l.ScannedAt;
            t.RankName = l.RankId == 2 ? "Rang 2" : l.RankId == 1 ? "Rang 1" : "Vrije plaats";
            t.OrderDateTime = o.PaidTime(), t.Note = o.Note;
            if (v) {
                t.VisitorName = VisitorFullName(*v), t.VisitorEmail = v->Email, t.VisitorZip = v->Zipcode;
                t.VisitorHouseNumber = v->Housenumber, t.VisitorPhone = v->Phone;
            }
            out.push_back(t);
        }
    }
    return out;
}

bool AdmitDemoTicket(TState& state, int orderId, int orderItemId)
{
    std::lock_guard<std::mutex> lock(state.Mutex);
    const auto order = state.Orders.find(orderId);
    if (order == state.Orders.end() || !order->second.Committed)
        return false;
    for (TLine& l : order->second.Lines)
        if (l.OrderItemId == orderItemId && IsTicket(l) && l.BookedBackIn == 0 && l.Count > 0) {
            if (l.Scanned)
                return false;
            SetTicketScanned(state, orderId, l, true);
            return true;
        }
    return false;
}

} // namespace Demo

namespace Demo {

// The pick-up frame's drops for one show: every reservation line still to collect, every line on the
// waiting list, or every Cineville ticket not taken yet. The lines go, their seats come free, and an
// order left without lines goes too.
void InstallDemoPickUpDrops(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    const auto drop = [state](const TFakeRequest& r, const std::function<bool(const TOrder&, const TLine&)>& dropped) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const int showId = HeaderInt(r, "showId");
        QDate day;
        int kind = 0;
        if (!ShowFromId(showId, day, kind))
            return Notice(400, 2, "Deze voorstelling bestaat niet.");
        std::lock_guard lock(state->Mutex);
        int count = 0;
        for (auto order = state->Orders.begin(); order != state->Orders.end();) {
            auto& lines = order->second.Lines;
            const std::size_t before = lines.size();
            for (auto l = lines.begin(); l != lines.end();) {
                if (order->second.Committed && l->ShowId == showId && !l->Taken && l->BookedBackIn == 0
                    && l->Count > 0 && dropped(order->second, *l)) {
                    FreeTicketSeat(*state, order->first, *l);
                    l = lines.erase(l);
                    ++count;
                } else {
                    ++l;
                }
            }
            // Only an order this drop emptied goes; an order that never had lines (a table booking) stays.
            const bool emptied = lines.empty() && lines.size() != before;
            order = emptied ? state->Orders.erase(order) : std::next(order);
        }
        return TFakeAnswer::Json(ToJson({{"hasError", false}, {"hasMessage", false}, {"notification", 4},
                                         {"message", QString("%1 kaarten vervallen.").arg(count)}}));
    };
    backend.On("GET", "/DeleteAllReservationsOrWaitingListFromShow", [drop](const TFakeRequest& r) {
        const bool reservations = Lower(r.Header("isReservation")) == "true";
        return drop(r, [reservations](const TOrder& o, const TLine& l) {
            return reservations ? o.Status == 2 && !l.WaitingList : l.WaitingList;
        });
    });
    backend.On("GET", "/DeleteAllNotTakenCinevilleTicketsFromShow", [drop](const TFakeRequest& r) {
        return drop(r, [](const TOrder&, const TLine& l) { return l.TicketTypeId == kCinevilleTicketTypeId; });
    });
}

} // namespace Demo
