#include "tests/fakes/DemoVenue.h"
#include "tests/fakes/DemoVenueState.h"
#include "tests/fakes/DemoHoreca.h"

#include <QRandomGenerator>

#include <memory>

// Every part of the venue is installed here; a new part adds its one call.
void InstallDemoVenue(TFakeBackend& backend, const TDemoVenueOptions& options)
{
    using namespace Demo;
    auto state = std::make_shared<TState>();
    state->Options = options;
    InstallDemoOrdersToLoad(*state);
    state->Token = QString::number(QRandomGenerator::system()->generate64(), 16) + QString::number(QRandomGenerator::system()->generate64(), 16);

    backend.SetFallback(Notice(404, 2, "Deze functie is niet beschikbaar op de demo-server."));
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
    InstallDemoHoreca(backend)->NewOrder = [state] {
        std::lock_guard lock(state->Mutex);
        const int id = state->NextOrderId++;
        state->Orders[id];
        return id;
    };
}
