// The demo venue's seats: the seated hall's plan per show, seat locking and blocking, capacity
// schemas and event details.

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

// ---- The seated hall: the room map of the seated shows ---------------------------------------------
// Sixteen rows: rows 1 to 10 are the stalls (section 1 "Zaal", rank 1, group 4) with 24 seats and an
// aisle (a gap cell) after seat 12; rows 11 to 14 the balcony (section 2 "Balkon", rank 2, group 5)
// with 21 seats, indented by two gap cells, with the aisle in the same place; rows 15 and 16 the boxes
// at either side (section 3 "Loge", rank 1, group 6), three seats each side. Seat ids are row * 100 +
// column. The capacity groups hold exactly these seats. Each seated show gets its own plan on first
// use, with a few seats already sold, scanned, held on the web and blocked; a ticket added with
// "SeatsIdCsv" holds those seats, a commit sells them with the order's payment types (and gives a
// ticket still without a seat the first free one of its group), discarding the order frees them.

namespace {

constexpr int kHallRows = 16;

struct THallCell {
    int Row, Column;
    bool Gap;
    int Seat;   // the seat number shown; 0 for a gap
};

// The part of the hall a row lies in.
struct THallPart {
    int RankId, SectionId, GroupId;
    const char* Name;
};

THallPart PartOfRow(int row)
{
    if (row <= 10)
        return {1, 1, 4, "Zaal"};
    if (row <= 14)
        return {2, 2, 5, "Balkon"};
    return {1, 3, 6, "Loge"};
}

std::vector<THallCell> HallCells()
{
    static const std::vector<THallCell> cells = [] {
        std::vector<THallCell> all;
        for (int row = 1; row <= kHallRows; ++row) {
            const int group = PartOfRow(row).GroupId;
            const int columns = group == 5 ? 24 : 25;
            int seat = 0;
            for (int column = 1; column <= columns; ++column) {
                const bool gap = group == 6 ? column > 3 && column < 23 : column == 13 || (group == 5 && column <= 2);
                all.push_back({row, column, gap, gap ? 0 : ++seat});
            }
        }
        return all;
    }();
    return cells;
}

} // namespace

quint32 HallSeatId(int row, int column)
{
    return quint32(row * 100 + column);
}

// The row and seat number of a hall seat id; false for a gap or an unknown id.
bool HallSeatLabels(quint32 id, QString& row, QString& seat)
{
    for (const THallCell& c : HallCells())
        if (HallSeatId(c.Row, c.Column) == id && !c.Gap) {
            row = QString::number(c.Row);
            seat = QString::number(c.Seat);
            return true;
        }
    return false;
}

// A ticket takes a hall seat: its id and the row and seat labels of the layout.
void GiveSeat(TLine& l, quint32 seatId)
{
    QString row, seat;
    if (!HallSeatLabels(seatId, row, seat))
        return;
    l.SeatsKept = true;
    l.SeatId = seatId;
    l.SeatRow = row;
    l.SeatNumbers = seat;
}

int HallGroupPlaces(int groupId)
{
    int places = 0;
    for (const THallCell& c : HallCells())
        places += !c.Gap && PartOfRow(c.Row).GroupId == groupId ? 1 : 0;
    return places;
}

int HallSeatGroup(quint32 seatId)
{
    for (const THallCell& c : HallCells())
        if (HallSeatId(c.Row, c.Column) == seatId && !c.Gap)
            return PartOfRow(c.Row).GroupId;
    return 0;
}

QString HallSeatSection(quint32 seatId)
{
    for (const THallCell& c : HallCells())
        if (HallSeatId(c.Row, c.Column) == seatId && !c.Gap)
            return QString::fromLatin1(PartOfRow(c.Row).Name);
    return {};
}

bool IsSeatedShow(int showId)
{
    QDate day;
    int kind = 0;
    return ShowFromId(showId, day, kind) && kShowKinds[kind].Seated;
}

// An order of seats in one row of a seated show, sold before the demo started: the `nth` order of the
// show's plan was sold 2 + nth days before the show (for a show still to come, before the day the demo
// started in), so today's books and histories hold none of them. Called with the state locked.
int DemoSeatOrder(TState& state, int showId, int nth, int row, std::initializer_list<int> columns, const QString& status,
                  std::vector<std::pair<int, qint64>> payments, const char* org, const char* lastName,
                  const char* account, int basResult, int orderStatus)
{
    while (state.Orders.count(state.NextSeatOrderId))   // a plan made later passes the orders seeded after them
        ++state.NextSeatOrderId;
    const int orderId = state.NextSeatOrderId++;
    TOrder& order = state.Orders[orderId];
    const int rankId = PartOfRow(row).RankId;
    for (int column : columns) {
        TLine l{state.NextItemId++, showId, 101, rankId, 1, rankId == 2 ? 2000 : 2500};
        GiveSeat(l, HallSeatId(row, column));
        l.Scanned = status == "i";
        order.Lines.push_back(l);
    }
    order.Committed = status != "L";
    QDate showDay;
    int kind = 0;
    if (!ShowFromId(showId, showDay, kind))
        showDay = StartPlayDay();
    const QDateTime soldAt(std::min(showDay, StartPlayDay()).addDays(-2 - nth), QTime(10 + nth, 15));
    if (order.Committed)
        order.PaidAt = soldAt;
    order.Status = orderStatus;
    order.Payments = std::move(payments);
    QStringList ids;
    for (const auto& [type, cents] : order.Payments)
        ids << QString::number(type);
    auto& hall = state.Halls[showId];
    for (int column : columns) {
        TDemoSeat& seat = hall[HallSeatId(row, column)];
        seat.Status = status;
        seat.OrderId = orderId;
        seat.Organisation = org;
        seat.LastName = lastName;
        seat.AccountName = account;
        seat.BasResult = basResult;
        seat.PaymentIds = ids.join(',');
        seat.Locked = soldAt;
    }
    return orderId;
}

// A seat taken by a ticket of an order: held while the order is being sold, sold (or scanned) once
// it is committed.
static void MarkSeat(TDemoSeat& seat, int orderId, const TOrder& order, const TLine& l)
{
    QStringList ids;
    for (const auto& [type, cents] : order.Payments)
        ids << QString::number(type);
    seat.Status = !order.Committed ? "L" : l.Scanned ? "i" : "1";
    seat.OrderId = orderId;
    seat.AccountName = "Demo Kassamedewerker";
    seat.PaymentIds = ids.join(',');
    seat.Locked = order.PaidTime().isValid() ? order.PaidTime() : Now();
}

// The plan of a seated show, with the seats sold before the demo started. The demo makes those of its
// programme's seated shows when it starts (MakeHalls); one asked for later (a show outside the
// programme's days at the start) is made then, its sales dated before the start's day all the same, so
// today's books never change by it. Called with the state locked.
std::map<quint32, TDemoSeat>& Hall(TState& state, int showId)
{
    auto it = state.Halls.find(showId);
    if (it != state.Halls.end())
        return it->second;
    auto& hall = state.Halls[showId];
    for (const THallCell& c : HallCells())
        hall[HallSeatId(c.Row, c.Column)].Status = c.Gap ? "G" : "0";
    for (int column = 1; column <= 4; ++column)
        hall[HallSeatId(1, column)].Status = "B";
    DemoSeatOrder(state, showId, 0, 5, {5, 6, 7, 8}, "1", {{1, 10000}}, "Acme", "Jansen", "Demo Kassamedewerker", 0, 1);
    const int scanned = DemoSeatOrder(state, showId, 1, 6, {15, 16, 17}, "1", {{1, 5000}, {2, 2500}}, "", "De Vries", "", -10, 1);
    hall[HallSeatId(6, 16)].Status = "i";
    for (TLine& l : state.Orders[scanned].Lines)
        l.Scanned = l.SeatId == HallSeatId(6, 16);
    DemoSeatOrder(state, showId, 2, 3, {20, 21}, "1", {}, "", "Bakker", "Demo Kassamedewerker", 0, 2);
    DemoSeatOrder(state, showId, 3, 12, {10, 11}, "1", {{12, 4000}}, "Gemeente", "Smit", "", 3, 1);
    DemoSeatOrder(state, showId, 4, 8, {9, 10}, "L", {}, "", "Visser", "", -10, 3);
    // The tickets of the orders the demo holds for this show take their seats on its map.
    for (auto& [orderId, order] : state.Orders)
        for (const TLine& l : order.Lines)
            if (l.ShowId == showId && l.SeatId != 0 && TakesPlace(l) && hall[l.SeatId].OrderId == 0)
                MarkSeat(hall[l.SeatId], orderId, order, l);
    return hall;
}

// The first seat of a capacity group that is free on the show's map; 0 when the group is full.
static quint32 FirstFreeSeat(std::map<quint32, TDemoSeat>& hall, int groupId)
{
    for (const THallCell& c : HallCells()) {
        const quint32 id = HallSeatId(c.Row, c.Column);
        if (!c.Gap && PartOfRow(c.Row).GroupId == groupId && hall[id].Status == "0")
            return id;
    }
    return 0;
}

void SeatTicketsWithoutSeat(TState& state, int orderId)
{
    TOrder& order = state.Orders[orderId];
    for (TLine& l : order.Lines) {
        if (l.SeatId != 0 || !IsSeatedShow(l.ShowId) || !TakesPlace(l))
            continue;
        auto& hall = Hall(state, l.ShowId);
        const quint32 seat = FirstFreeSeat(hall, TicketGroup(l.ShowId, l.TicketTypeId, l.RankId));
        if (seat == 0)
            continue;
        GiveSeat(l, seat);
        MarkSeat(hall[seat], orderId, order, l);
    }
}


void MakeHalls(TState& state)
{
    const QDate today = Today();
    for (int d = -kProgrammeDaysAround; d <= kProgrammeDaysAround; ++d)
        for (int kind = 0; kind < static_cast<int>(std::size(kShowKinds)); ++kind)
            if (kShowKinds[kind].Seated && PlaysOn(kShowKinds[kind], today.addDays(d)))
                Hall(state, ShowId(today.addDays(d), kind));
}

// The seats of "SeatsIdCsv" that are free or blocked are held for the order. Called with the state locked.
void HoldSeats(TState& state, int showId, int orderId, const std::string& csv)
{
    if (!IsSeatedShow(showId))
        return;
    auto& hall = Hall(state, showId);
    for (int id : IdList(csv)) {
        auto seat = hall.find(quint32(id));
        if (seat == hall.end() || (seat->second.Status != "0" && seat->second.Status != "B"))
            continue;
        seat->second.Status = "L";
        seat->second.OrderId = orderId;
        seat->second.AccountName = "Demo Kassamedewerker";
        seat->second.BasResult = 0;
        seat->second.Locked = Now();
    }
}

// A commit sells the seats the order holds, with its payment types. Called with the state locked.
void SellHeldSeats(TState& state, int orderId)
{
    const TOrder& order = state.Orders[orderId];
    QStringList ids;
    for (const auto& [type, cents] : order.Payments)
        ids << QString::number(type);
    for (auto& [showId, hall] : state.Halls)
        for (auto& [id, seat] : hall)
            if (seat.OrderId == orderId && seat.Status == "L") {
                seat.Status = "1";
                seat.PaymentIds = ids.join(',');
            }
}

void SetTicketScanned(TState& state, int orderId, TLine& l, bool scanned)
{
    l.Scanned = scanned;
    l.ScannedAt = scanned ? Now() : QDateTime();
    if (l.SeatId == 0 || !IsSeatedShow(l.ShowId))
        return;
    auto& hall = Hall(state, l.ShowId);
    const auto seat = hall.find(l.SeatId);
    if (seat != hall.end() && seat->second.OrderId == orderId && (seat->second.Status == "1" || seat->second.Status == "i"))
        seat->second.Status = scanned ? "i" : "1";
}

// Deleting or booking back a ticket frees the seat it holds or bought. Called with the state locked.
void FreeTicketSeat(TState& state, int orderId, const TLine& l)
{
    if (l.SeatId == 0 || !IsSeatedShow(l.ShowId))
        return;
    auto& hall = Hall(state, l.ShowId);
    const auto seat = hall.find(l.SeatId);
    if (seat != hall.end() && seat->second.OrderId == orderId && seat->second.Status != "G")
        seat->second = TDemoSeat{};
}

// Discarding an order frees the seats it held. Called with the state locked.
void FreeHeldSeats(TState& state, int orderId)
{
    for (auto& [showId, hall] : state.Halls)
        for (auto& [id, seat] : hall)
            if (seat.OrderId == orderId && seat.Status == "L")
                seat = TDemoSeat{};
}

// The seats of a seated show's plan as "/GetSeats" lists them. Called with the state locked.
QJsonArray HallSeatsJson(TState& state, int showId, int rankId, int sectionId)
{
    auto& hall = Hall(state, showId);
    QJsonArray seats;
    for (const THallCell& c : HallCells()) {
        const THallPart part = PartOfRow(c.Row);
        const int rank = part.RankId;
        const int section = part.SectionId;
        if ((rankId > 0 && rankId != rank) || (sectionId > 0 && sectionId != section))
            continue;
        const quint32 id = HallSeatId(c.Row, c.Column);
        const TDemoSeat& s = hall[id];
        seats.append(QJsonObject{
            {"row", c.Row}, {"column", c.Column}, {"seatLabel", c.Gap ? QString() : QString::number(c.Seat)},
            {"rowLabel", QString::number(c.Row)}, {"capacityGroupId", part.GroupId}, {"orderId", s.OrderId},
            {"tilloraName", s.OrderId ? "Kassa Hal" : ""}, {"dateTimeLocked", s.Locked.isValid() ? QJsonValue(Iso(s.Locked)) : QJsonValue()},
            {"rankId", rank}, {"basResult", s.BasResult}, {"Status", s.Status}, {"organisation", s.Organisation},
            {"lastName", s.LastName}, {"sectionName", part.Name}, {"accountName", s.AccountName},
            {"paymentIds", s.PaymentIds}, {"Id", double(id)}});
    }
    return seats;
}

QJsonArray DemoSections(bool seated)
{
    if (!seated)
        return {};
    return {QJsonObject{{"Id", 1}, {"Name", "Zaal"}, {"SortOrder", 1}}, QJsonObject{{"Id", 2}, {"Name", "Balkon"}, {"SortOrder", 2}},
            QJsonObject{{"Id", 3}, {"Name", "Loge"}, {"SortOrder", 3}}};
}

// "/GetSeats" (headers showId, rankId, sectionId; -1 for all): the plan in row and column order; a show
// without a plan answers the one empty record.
void InstallDemoSeating(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    backend.On("GET", "/GetSeats", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const int showId = HeaderInt(r, "showId");
        const int rankId = HeaderInt(r, "rankId");
        const int sectionId = HeaderInt(r, "sectionId");
        if (!IsSeatedShow(showId))
            return TFakeAnswer::Json(ToJson({{"seats", QJsonArray{QJsonObject{{"Id", 0}}}}}));
        std::lock_guard lock(state->Mutex);
        const QJsonArray seats = HallSeatsJson(*state, showId, rankId, sectionId);
        return TFakeAnswer::Json(ToJson({{"seats", seats}}));
    });
}

// ---- seat locking and blocking, capacities and event details ------------------------------------
// "/LockSeats" (showId, orderId, rankId, seatsIdCsv) holds free or blocked seats for the order and
// gives them to its tickets of the show that have no seat yet; "/UnlockSeats" (showId, orderId,
// rankId) frees the seats the order holds; "/UnReserve" (showId, orderId) frees every seat of the
// order. Each answers the show's seats and the order's lines. "/BlockadeSeatmapSeats" (showId,
// rankId, capacityGroupId, seatingblockingMode 0 block / 1 unblock, seats) blocks free seats or frees
// blocked ones. "/GetCapacities" and "/SetCapacities" keep a capacity schema per show; "/GetEvent"
// gives the details of a programme show.

// Holds the seats of the text for the order and gives back, in the order sent, those it now holds that
// none of its tickets has yet. Called with the state locked.
std::vector<quint32> HoldFreeSeats(TState& state, int showId, int orderId, const std::string& csv)
{
    std::vector<quint32> free;
    if (!IsSeatedShow(showId))
        return free;
    HoldSeats(state, showId, orderId, csv);
    auto& hall = Hall(state, showId);
    const TOrder& order = state.Orders[orderId];
    for (int id : IdList(csv)) {
        const auto seat = hall.find(quint32(id));
        if (seat == hall.end() || seat->second.OrderId != orderId || seat->second.Status != "L")
            continue;
        const bool given = std::any_of(order.Lines.begin(), order.Lines.end(),
                                       [&](const TLine& l) { return l.ShowId == showId && l.SeatId == quint32(id); });
        if (!given && std::find(free.begin(), free.end(), quint32(id)) == free.end())
            free.push_back(quint32(id));
    }
    return free;
}

// The tickets of an order for a show whose seats it no longer holds have no seat. Called with the
// state locked.
void ForgetLineSeats(TState& state, TOrder& order, int orderId, int showId)
{
    auto& hall = Hall(state, showId);
    for (TLine& l : order.Lines)
        if (l.ShowId == showId && !l.WaitingList)
            if (const TTicketType* t = FindTicketType(l.TicketTypeId); t && t->Prio == 1) {
                const auto seat = hall.find(l.SeatId);
                if (l.SeatId != 0 && seat != hall.end() && seat->second.OrderId == orderId)
                    continue;
                l.SeatsKept = true;
                l.SeatId = 0;
                l.SeatRow.clear();
                l.SeatNumbers.clear();
            }
}

TFakeAnswer SeatsAndLinesAnswer(TState& state, int showId, int rankId, int orderId)
{
    const auto order = state.Orders.find(orderId);
    return TFakeAnswer::Json(ToJson({{"seats", HallSeatsJson(state, showId, rankId, -1)},
                                     {"orderDetails", order == state.Orders.end() ? QJsonArray{} : OrderLines(orderId, order->second)},
                                     {"notification", 4}, {"message", ""}}));
}

QJsonArray DefaultCapacitySchema(int showId)
{
    QJsonArray rows;
    int id = 1;
    if (IsSeatedShow(showId)) {
        for (const TSeatedGroup& g : kSeatedGroups)
            rows.append(QJsonObject{{"id", showId * 10 + id++}, {"rankId", g.RankId}, {"capacityGroupId", g.Id},
                                    {"count", HallGroupPlaces(g.Id)}, {"countInternet", HallGroupPlaces(g.Id) / 2}});
        return rows;
    }
    QDate day;
    int kind = 0;
    if (ShowFromId(showId, day, kind))
        rows.append(QJsonObject{{"id", showId * 10 + 1}, {"rankId", 3}, {"capacityGroupId", 1},
                                {"count", kShowKinds[kind].Capacity}, {"countInternet", kShowKinds[kind].Capacity / 2}});
    return rows;
}

void InstallDemoSeatLockingAndCapacities(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    backend.On("GET", "/LockSeats", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const int showId = HeaderInt(r, "showId");
        const int orderId = HeaderInt(r, "orderId");
        if (!IsSeatedShow(showId))
            return Notice(400, 2, "Deze voorstelling heeft geen zaalplattegrond.");
        std::lock_guard lock(state->Mutex);
        auto order = state->Orders.find(orderId);
        if (order == state->Orders.end() || order->second.Committed)
            return Notice(400, 2, "Deze bestelling kan geen stoelen meer vastzetten.");
        // The held seats no ticket has yet, in the order sent, go to the tickets without a seat.
        const std::vector<quint32> held = HoldFreeSeats(*state, showId, orderId, r.Header("seatsIdCsv"));
        std::size_t next = 0;
        for (TLine& l : order->second.Lines)
            if (l.ShowId == showId && l.SeatsKept && l.SeatId == 0 && !l.WaitingList && next < held.size())
                GiveSeat(l, held[next++]);
        return SeatsAndLinesAnswer(*state, showId, HeaderInt(r, "rankId"), orderId);
    });

    backend.On("GET", "/UnlockSeats", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const int showId = HeaderInt(r, "showId");
        const int orderId = HeaderInt(r, "orderId");
        const int rankId = HeaderInt(r, "rankId");
        if (!IsSeatedShow(showId))
            return Notice(400, 2, "Deze voorstelling heeft geen zaalplattegrond.");
        std::lock_guard lock(state->Mutex);
        for (auto& [id, seat] : Hall(*state, showId))
            if (seat.OrderId == orderId && seat.Status == "L" && (rankId <= 0 || rankId == PartOfRow(int(id / 100)).RankId))
                seat = TDemoSeat{};
        if (auto order = state->Orders.find(orderId); order != state->Orders.end())
            ForgetLineSeats(*state, order->second, orderId, showId);
        return SeatsAndLinesAnswer(*state, showId, rankId, orderId);
    });

    backend.On("GET", "/UnReserve", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const int showId = HeaderInt(r, "showId");
        const int orderId = HeaderInt(r, "orderId");
        if (!IsSeatedShow(showId))
            return Notice(400, 2, "Deze voorstelling heeft geen zaalplattegrond.");
        std::lock_guard lock(state->Mutex);
        auto order = state->Orders.find(orderId);
        if (order == state->Orders.end() || order->second.Status != 2)
            return Notice(400, 2, "Alleen de stoelen van een reservering kunnen worden vrijgegeven.");
        for (auto& [id, seat] : Hall(*state, showId))
            if (seat.OrderId == orderId && seat.Status != "G")
                seat = TDemoSeat{};
        ForgetLineSeats(*state, order->second, orderId, showId);
        return SeatsAndLinesAnswer(*state, showId, -1, orderId);
    });

    backend.On("GET", "/BlockadeSeatmapSeats", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const int showId = HeaderInt(r, "showId");
        const bool unblock = HeaderInt(r, "seatingblockingMode") == 1;
        if (!IsSeatedShow(showId))
            return Notice(400, 2, "Deze voorstelling heeft geen zaalplattegrond.");
        std::lock_guard lock(state->Mutex);
        auto& hall = Hall(*state, showId);
        for (int id : IdList(r.Header("seats"))) {
            auto seat = hall.find(quint32(id));
            if (seat == hall.end())
                continue;
            if (!unblock && seat->second.Status == "0")
                seat->second.Status = "B";
            else if (unblock && seat->second.Status == "B")
                seat->second.Status = "0";
        }
        return TFakeAnswer::Json(ToJson({{"notification", 4}, {"message", ""}}));
    });

    backend.On("GET", "/GetCapacities", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const int showId = HeaderInt(r, "showId");
        std::lock_guard lock(state->Mutex);
        const auto kept = state->CapacitySchemas.find(showId);
        return TFakeAnswer::Json(
            ToJson({{"capacities", kept != state->CapacitySchemas.end() ? kept->second : DefaultCapacitySchema(showId)}}));
    });

    backend.On("POST", "/SetCapacities", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const int showId = HeaderInt(r, "showId");
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body));
        if (!doc.isArray())
            return Notice(400, 2, "Het capaciteitenschema is niet leesbaar.");
        std::lock_guard lock(state->Mutex);
        QJsonArray rows;
        for (const QJsonValue& v : doc.array()) {
            const QJsonObject o = v.toObject();
            if (ToInt(o["RankId"]) == 0 || ToInt(o["CapacityGroupId"]) == 0)
                return Notice(400, 2, "Kies voor elke regel een rang en een capaciteitsgroep.");
            const int id = ToInt(o["Id"]);
            rows.append(QJsonObject{{"id", id ? id : state->NextCapacityId++}, {"rankId", ToInt(o["RankId"])},
                                    {"capacityGroupId", ToInt(o["CapacityGroupId"])}, {"count", ToInt(o["Count"])},
                                    {"countInternet", ToInt(o["CountInternet"])}});
        }
        state->CapacitySchemas[showId] = rows;
        return TFakeAnswer::Json(ToJson({{"notification", 4}, {"message", ""}}));
    });

    backend.On("GET", "/GetEvent", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const int showId = HeaderInt(r, "showId");
        QDate day;
        int kind = 0;
        if (!ShowFromId(showId, day, kind))
            return TFakeAnswer::Json(ToJson({{"showEvent", QJsonObject{{"id", "0"}}}}));
        const TShowKind& k = kShowKinds[kind];
        const QDateTime start = ShowStart(day, k);
        return TFakeAnswer::Json(ToJson({{"showEvent", QJsonObject{
            {"id", QString::number(showId)}, {"title", k.Title}, {"subTitle", k.SubTitle},
            {"genrename", k.GenreId == 1 ? "Dans" : k.GenreId == 2 ? "Muziek" : "Jeugd"}, {"locationname", k.Location},
            {"replaceBaseText", "false"}, {"isFree", "false"}, {"text", QString::fromUtf8(k.Memo)},
            {"performer", k.SubTitle}, {"duration", QString::number(k.Minutes)}, {"countryOfOrigin", "Nederland"},
            {"director", ""}, {"lengthPreShow", "10"}, {"pause", k.Minutes > 90 ? "20" : "0"}, {"lengthAfterShow", "5"},
            {"spokenLanguage", "Nederlands"}, {"subtitleLanguage", ""}, {"subGenres", ""}, {"watchAdvice", "AL"},
            {"memo", ""}, {"tijdstart", Iso(start)}, {"tijdEind", Iso(start.addSecs(k.Minutes * 60))},
            {"tijdDeurOpen", Iso(start.addSecs(-30 * 60))}, {"TijdDeurGesloten", Iso(start.addSecs(5 * 60))},
            {"datumOpvoering", Iso(start)}, {"datumVoorverkoop", Iso(start.addDays(-60))}}}}));
    });
}

} // namespace Demo
