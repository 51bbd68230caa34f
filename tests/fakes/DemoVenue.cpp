#include "tests/fakes/DemoVenue.h"
#include "tests/fakes/DemoHoreca.h"
#include "tests/fakes/DemoVenueState.h"
#include "tests/fakes/DemoCards.h"
#include "tests/fakes/DemoVisitorEditor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <memory>

// Every part of the venue is installed here; a new part adds its one call.
void InstallDemoVenue(TFakeBackend& backend, const TDemoVenueOptions& options)
{
    using namespace Demo;
    auto state = std::make_shared<TState>();
    state->Options = options;
    MarkStarted();
    // The seated shows' plans with the seats sold before the start come first, the orders to load
    // take their seats among them.
    MakeHalls(*state);
    InstallDemoOrdersToLoad(*state);
    state->Token = QString::number(QRandomGenerator::system()->generate64(), 16) + QString::number(QRandomGenerator::system()->generate64(), 16);

    backend.SetFallback(Notice(404, 2, "Deze functie is niet beschikbaar op de demo-server."));
    InstallDemoScanning(
        backend, [state] { return DemoTicketsOf(*state); },
        [weak = std::weak_ptr<TState>(state)](int orderId, int orderItemId) {
            const auto venue = weak.lock();
            return venue && AdmitDemoTicket(*venue, orderId, orderItemId);
        });
    InstallDemoPickUpDrops(backend, state);
    InstallDemoLogin(backend, state);
    InstallDemoProgramme(backend, state);
    InstallDemoSeriesAndPackages(backend, state);
    InstallDemoCardPayments(backend, state);
    InstallDemoShowStatus(backend, state);
    InstallDemoSale(backend, state);
    InstallDemoOrderHistory(backend, state);
    InstallDemoSessionRoutes(backend, state);
    InstallDemoVisitors(backend, state);
    InstallDemoHistoryAndSearch(backend, state);
    InstallDemoCardTypes(backend, state);
    InstallDemoSeating(backend, state);
    InstallDemoSeatLockingAndCapacities(backend, state);
    InstallDemoCashBooks(backend, state);
    InstallDemoOrderNote(backend, state);
    state->CardSold = InstallDemoCards(backend, [state](const TFakeRequest& r) { return state->Authorised(r); });
    InstallDemoVisitorEditor(backend);
    // A loaded order names a visitor the order routes do not know (Bram Visser, one saved in this run)
    // as the venue's visitor look-up knows him, whoever answers it.
    const TFakeHandler orderDetails = backend.RouteFor("GET", "/GetOrderDetails");
    const TFakeHandler visitor = backend.RouteFor("GET", "/GetVisitor");
    backend.On("GET", "/GetOrderDetails", [orderDetails, visitor](const TFakeRequest& r) {
        TFakeAnswer answer = orderDetails(r);
        QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(answer.Body)).object();
        const QJsonObject named = body["visitor"].toObject();
        const int visitorId = named["Id"].toInt();
        if (answer.Status != 200 || visitorId <= 0 || !named["Lastname"].toString().isEmpty())
            return answer;
        TFakeRequest ask;
        ask.Method = "GET";
        ask.Path = "/GetVisitor";
        ask.Headers = {{"Authorization", r.Header("Authorization")}, {"visitorId", std::to_string(visitorId)}};
        const TFakeAnswer known = visitor(ask);
        const QJsonObject found = QJsonDocument::fromJson(QByteArray::fromStdString(known.Body)).object()["visitor"].toObject();
        if (known.Status != 200 || found["Id"].toInt() != visitorId)
            return answer;
        body["visitor"] = found;
        answer.Body = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
        return answer;
    });
    state->Horeca = InstallDemoHoreca(backend);
    // Table bookings open real orders of the venue, which the sale can load.
    state->Horeca->NewOrder = [weak = std::weak_ptr<TState>(state)] {
        const auto venue = weak.lock();
        if (!venue)
            return 0;
        std::lock_guard lock(venue->Mutex);
        const int id = venue->NextOrderId++;
        venue->Orders[id];
        return id;
    };
    // The bookings of the shop were made before the run: their orders are numbered after the seeded
    // orders, so listing the tables takes no number from the run's sales.
    state->Horeca->GiveBookingsOrders([&venue = *state] {
        std::lock_guard lock(venue.Mutex);
        int id = 4007;
        while (venue.Orders.count(id))
            ++id;
        venue.Orders[id];
        return id;
    });
}
