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
// Fourteen rows: rows 1 to 10 are the stalls (section 1 "Zaal", rank 1) with 24 seats and an aisle
// (a gap cell) after seat 12; rows 11 to 14 the balcony (section 2 "Balkon", rank 2) with 21 seats,
// indented by two gap cells, with the aisle in the same place. Seat ids are row * 100 + column. Each seated show gets its own plan on
// first use, with a few seats already sold, scanned, held on the web and blocked; a ticket added with
// "SeatsIdCsv" holds those seats, a commit sells them with the order's payment types, discarding the
// order frees them.

namespace {

constexpr int kHallRows = 14;

struct THallCell {
    int Row, Column;
    bool Gap;
    int Seat;   // the seat number shown; 0 for a gap
};

std::vector<THallCell> HallCells()
{
    std::vector<THallCell> cells;
    for (int row = 1; row <= kHallRows; ++row) {
        const bool balcony = row > 10;
        const int columns = balcony ? 24 : 25;
        int seat = 0;
        for (int column = 1; column <= columns; ++column) {
            const bool gap = column == 13 || (balcony && column <= 2);
            cells.push_back({row, column, gap, gap ? 0 : ++seat});
        }
    }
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

bool IsSeatedShow(int showId)
{
    QDate day;
    int kind = 0;
    return ShowFromId(showId, day, kind) && kShowKinds[kind].Seated;
}

// A committed demo order of `seats` seats in one row. Called with the state locked.
int DemoSeatOrder(TState& state, int showId, int row, std::initializer_list<int> columns, const QString& status,
                  std::vector<std::pair<int, qint64>> payments, const char* org, const char* lastName,
                  const char* account, int basResult, int orderStatus)
{
    const int orderId = state.NextOrderId++;
    TOrder& order = state.Orders[orderId];
    const int rankId = row > 10 ? 2 : 1;
    for (int column : columns) {
        TLine l{state.NextItemId++, showId, 101, rankId, 1, rankId == 2 ? 2000 : 2500};
        GiveSeat(l, HallSeatId(row, column));
        order.Lines.push_back(l);
    }
    order.Committed = status != "L";
    order.Status = orderStatus;
    order.Payments = std::move(payments);
    state.Sold[showId] += int(columns.size());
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
        seat.Locked = QDateTime(QDate::currentDate(), QTime(10, 15));
    }
    return orderId;
}

// The plan of a seated show, made on first use. Called with the state locked.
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
    DemoSeatOrder(state, showId, 5, {5, 6, 7, 8}, "1", {{1, 10000}}, "Acme", "Jansen", "Demo Kassamedewerker", 0, 1);
    DemoSeatOrder(state, showId, 6, {15, 16, 17}, "1", {{1, 5000}, {2, 2500}}, "", "De Vries", "", -10, 1);
    hall[HallSeatId(6, 16)].Status = "i";
    DemoSeatOrder(state, showId, 3, {20, 21}, "1", {}, "", "Bakker", "Demo Kassamedewerker", 0, 2);
    DemoSeatOrder(state, showId, 12, {10, 11}, "1", {{12, 4000}}, "Gemeente", "Smit", "", 3, 1);
    DemoSeatOrder(state, showId, 8, {9, 10}, "L", {}, "", "Visser", "", -10, 3);
    return hall;
}

void MakeHall(TState& state, int showId)
{
    if (IsSeatedShow(showId))
        Hall(state, showId);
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
        seat->second.Locked = QDateTime::currentDateTime();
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
        const int rank = c.Row > 10 ? 2 : 1;
        const int section = c.Row > 10 ? 2 : 1;
        if ((rankId > 0 && rankId != rank) || (sectionId > 0 && sectionId != section))
            continue;
        const quint32 id = HallSeatId(c.Row, c.Column);
        const TDemoSeat& s = hall[id];
        seats.append(QJsonObject{
            {"row", c.Row}, {"column", c.Column}, {"seatLabel", c.Gap ? QString() : QString::number(c.Seat)},
            {"rowLabel", QString::number(c.Row)}, {"capacityGroupId", section == 2 ? 5 : 4}, {"orderId", s.OrderId},
            {"tilloraName", s.OrderId ? "Kassa Hal" : ""}, {"dateTimeLocked", s.Locked.isValid() ? QJsonValue(Iso(s.Locked)) : QJsonValue()},
            {"rankId", rank}, {"basResult", s.BasResult}, {"Status", s.Status}, {"organisation", s.Organisation},
            {"lastName", s.LastName}, {"sectionName", section == 2 ? "Balkon" : "Zaal"}, {"accountName", s.AccountName},
            {"paymentIds", s.PaymentIds}, {"Id", double(id)}});
    }
    return seats;
}

QJsonArray DemoSections(bool seated)
{
    if (!seated)
        return {};
    return {QJsonObject{{"Id", 1}, {"Name", "Zaal"}, {"SortOrder", 1}}, QJsonObject{{"Id", 2}, {"Name", "Balkon"}, {"SortOrder", 2}}};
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
                                    {"count", g.Capacity}, {"countInternet", g.Capacity / 2}});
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
            if (seat.OrderId == orderId && seat.Status == "L" && (rankId <= 0 || rankId == (id / 100 > 10 ? 2 : 1)))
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
