// The demo venue's programme: the shows, their status and ticket types, series and packages.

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

// The programme route: the shows whose start lies in [FromDateTime, ToDateTime), of one series when
// SerieId is above 0; an empty window is one blank show, as the real back end answers it.
void InstallDemoProgramme(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    {
        std::lock_guard lock(state->Mutex);
        const QDate today = Today();
        for (int kind = 0; kind < static_cast<int>(std::size(kShowKinds)); ++kind)
            for (int d = -kProgrammeDaysAround; d <= kProgrammeDaysAround; ++d)
                if (kShowKinds[kind].SoldOut && PlaysOn(kShowKinds[kind], today.addDays(d)))
                    state->SoldElsewhere[ShowId(today.addDays(d), kind)] = kShowKinds[kind].Capacity;
    }
    backend.On("GET", "/shows", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const QDate today = Today();
        const QDateTime from = ParseWindow(r.Header("FromDateTime"), QDateTime(today, QTime(3, 0)));
        const QDateTime to = ParseWindow(r.Header("ToDateTime"), QDateTime(today.addDays(1), QTime(3, 0)));
        const int serieId = HeaderInt(r, "SerieId");
        QJsonArray shows;
        std::lock_guard lock(state->Mutex);
        const QDate first = std::max(from.date(), today.addDays(-kProgrammeDaysAround));
        const QDate last = std::min(to.date(), today.addDays(kProgrammeDaysAround));
        for (QDate day = first; day <= last; day = day.addDays(1)) {
            for (int kind = 0; kind < static_cast<int>(std::size(kShowKinds)); ++kind) {
                const TShowKind& k = kShowKinds[kind];
                const QDateTime start = ShowStart(day, k);
                if (!PlaysOn(k, day) || start < from || start >= to || (serieId > 0 && k.SerieId != serieId))
                    continue;
                const int id = ShowId(day, kind);
                // The list counts what the capacity rows count: the places taken, the reservations
                // among them shown apart, and the tickets scanned at the door.
                const TTaken taken = TakenTotal(*state, id);
                const int places = ShowPlaces(*state, id);
                const int reserved = taken.Reserved;
                const int sold = taken.Taken - reserved;
                const int past = taken.Scanned;
                shows.append(QJsonObject{
                    {"id", id}, {"dateTimeStart", Iso(start)}, {"title", k.Title}, {"roommapId", k.RoommapId},
                    {"dateTimeEnd", Iso(start.addSecs(60 * k.Minutes))}, {"location", k.Location},
                    {"capacity", std::max(0, places - sold - reserved)}, {"sold", sold}, {"reserved", reserved}, {"scanCount", past},
                    {"dateTimeDoorClosed", Iso(start.addSecs(60 * (k.Minutes + 30)))}, {"hasMemoFile", k.HasMemoFile},
                    {"dateTimeDoorOpen", Iso(start.addSecs(-30 * 60))}, {"subTitle", k.SubTitle}, {"memo", k.Memo},
                    {"dateTimeStartSale", Iso(start.addDays(-60))}, {"genreId", k.GenreId}, {"timeSlotId", k.TimeSlotId},
                    {"locationId", k.LocationId}, {"lengthPreShow", k.Seated ? 10 : 0}, {"lengthPause", k.Minutes > 100 ? 20 : 0},
                    {"lengthAfterShow", k.Seated ? 5 : 0}});
            }
        }
        if (shows.isEmpty())
            shows.append(QJsonObject{{"id", 0}});
        return TFakeAnswer::Json(ToJson({{"shows", shows}}));
    });
}

// "/ShowStatus" and "/TicketTypes" of a programme or product show.
void InstallDemoShowStatus(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{

    auto showStatus = [state](const TFakeRequest& r, bool typesOnly) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        if (const TProductShow* product = FindProductShow(HeaderInt(r, "ShowId")))
            return TFakeAnswer::Json(ToJson(ProductShowStatus(*product, typesOnly)));
        QDate day;
        int kind = 0;
        if (!ShowFromId(HeaderInt(r, "ShowId"), day, kind))
            return Notice(404, 2, "Deze voorstelling bestaat niet.");
        const TShowKind& k = kShowKinds[kind];
        if (typesOnly)
            return TFakeAnswer::Json(ToJson({{"ticketTypes", TicketTypes(k)}}));
        std::lock_guard lock(state->Mutex);
        return TFakeAnswer::Json(ToJson({{"capacitiesAvailable", ShowCapacities(*state, HeaderInt(r, "ShowId"))},
                                         {"ranks", Ranks(k)},
                                         {"sections", DemoSections(k.Seated)},
                                         {"ticketCategories", DemoTicketCategories(k.Seated)},
                                         {"ticketTypes", TicketTypes(k)},
                                         // The door counts only the venue's own tickets; nobody leaves through it.
                                         {"scanStatus", QJsonArray{QJsonObject{{"scanCount", TakenTotal(*state, HeaderInt(r, "ShowId")).Scanned},
                                                                               {"scanCountForeignTickets", 0}, {"scanCountPeopleExit", 0}}}}}));
    };
    backend.On("GET", "/ShowStatus", [showStatus](const TFakeRequest& r) { return showStatus(r, false); });
    backend.On("GET", "/TicketTypes", [showStatus](const TFakeRequest& r) { return showStatus(r, true); });
}

// ---- Series and packages: a series discount once the order holds enough tickets for the shows of
// one series, and packages (routes) that each name a set of shows of the programme.

namespace {

struct TDemoSerie {
    int Id;
    const char* Name;
    int MinimalCount;
    int DiscountPerc;
    int SortOrder;
};

// The shows of the programme carry these ids in their SerieId.
const TDemoSerie kDemoSeries[] = {
    {1, "Muziek in de Foyer", 3, 10, 1},
    {2, "Theaterabonnement", 5, 15, 2},
};

const TDemoSerie* FindDemoSerie(int id)
{
    for (const TDemoSerie& s : kDemoSeries)
        if (s.Id == id)
            return &s;
    return nullptr;
}

int SerieOfShow(int showId)
{
    QDate day;
    int kind = 0;
    return ShowFromId(showId, day, kind) ? kShowKinds[kind].SerieId : 0;
}

// A ticket of the order that counts for a series: not a product, not on the waiting list, not booked back.
bool CountsForSerie(const TLine& l, int serieId)
{
    const TTicketType* t = FindTicketType(l.TicketTypeId);
    return t && t->Prio == 1 && !l.WaitingList && l.BookedBackIn == 0 && SerieOfShow(l.ShowId) == serieId;
}

int SerieCount(const TOrder& order, int serieId)
{
    int count = 0;
    for (const TLine& l : order.Lines)
        if (CountsForSerie(l, serieId))
            count += l.Count;
    return count;
}

// The show ids of a package: the first `count` shows of the given kinds from `fromDay` on, as text.
QString PackageShowIds(std::initializer_list<int> kinds, const QDate& fromDay, int count)
{
    QStringList ids;
    const QDate today = Today();
    for (QDate day = fromDay; day <= today.addDays(kProgrammeDaysAround) && ids.size() < count; day = day.addDays(1))
        for (int kind : kinds)
            if (PlaysOn(kShowKinds[kind], day) && ids.size() < count)
                ids << QString::number(ShowId(day, kind));
    return ids.join(',');
}

struct TDemoSeriesState {
    std::set<int> DiscountedItems;   // order lines that already carry a series discount
};

} // namespace

void InstallDemoSeriesAndPackages(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    auto series = std::make_shared<TDemoSeriesState>();

    backend.On("GET", "/GetSeriePossibilities", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        const auto order = state->Orders.find(HeaderInt(r, "orderId"));
        QJsonArray rows;
        for (const TDemoSerie& s : kDemoSeries)
            rows.append(QJsonObject{{"name", s.Name}, {"id", s.Id}, {"minimalCount", s.MinimalCount},
                                    {"currentCount", order == state->Orders.end() ? 0 : SerieCount(order->second, s.Id)},
                                    {"discountPerc", s.DiscountPerc}, {"sortOrder", s.SortOrder}});
        // Spelled as the back end spells it.
        return TFakeAnswer::Json(ToJson({{"seriePosibilties", rows}}));
    });

    backend.On("GET", "/UpdateSeriesDiscount", [state, series](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        const int orderId = HeaderInt(r, "orderId");
        auto order = state->Orders.find(orderId);
        if (order == state->Orders.end() || order->second.Committed)
            return Notice(400, 2, "Deze bestelling kan niet meer worden aangepast.");
        const TDemoSerie* serie = FindDemoSerie(HeaderInt(r, "serialId"));
        if (!serie)
            return Notice(404, 2, "Deze serie bestaat niet.");
        if (SerieCount(order->second, serie->Id) < serie->MinimalCount)
            return Notice(400, 2, QString("Voor de korting van deze serie zijn minstens %1 kaarten nodig.").arg(serie->MinimalCount));
        for (TLine& l : order->second.Lines)
            if (CountsForSerie(l, serie->Id) && series->DiscountedItems.insert(l.OrderItemId).second)
                l.Cents -= (l.Cents * serie->DiscountPerc + 50) / 100;
        return TFakeAnswer::Json(ToJson({{"orderDetails", OrderLines(orderId, order->second)}, {"notification", 4},
                                         {"message", QString("Seriekorting van %1% toegepast.").arg(serie->DiscountPerc)}}));
    });

    backend.On("GET", "/Package", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const QDate today = Today();
        // The music route starts two days back, so part of it lies before the list's usual window.
        const QJsonArray packages{
            QJsonObject{{"name1", "Muziekroute: jazz en klassiek"}, {"description5", PackageShowIds({2, 5}, today.addDays(-2), 5)}},
            QJsonObject{{"name1", "Theaterweek: Hamlet en Het Zwanenmeer"}, {"description5", PackageShowIds({1, 3}, today, 4)}}};
        return TFakeAnswer::Json(ToJson({{"packages", packages}}));
    });
}

} // namespace Demo
