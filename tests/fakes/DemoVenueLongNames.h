#pragma once
// The demo venue as a venue with long names would serve it: the same shows, orders, cards and shop,
// with every name a cashier sees (the member, the desks and the user, payment types, ticket-type
// categories and ticket types, ranks and capacity groups, products and shop categories, show titles
// and subtitles, rooms, visitors with their organisations, streets and cities, passes and wallets,
// tables and table areas, the guests booked at them, series and packages, discounts) 40 to 60
// characters long, of words and one long unbroken word.
// The names are swapped in the answers through one table, so the venue behaves exactly as the demo:
// a request may name things as the demo does (a search for "Visser" finds Bram Visser).

#include "tests/fakes/DemoVenue.h"

#include <QString>

// The data set a run serves: the demo's own names, or the same venue with long names.
enum class TDemoNames { Demo, Long };

// The name the data set shows for one of the demo's names ("Kassa Foyer", "De Gruffalo"); a text the
// table does not hold, and every name of the demo's own set, comes back as it is.
QString DemoName(TDemoNames names, const QString& demoName);

// Installs the demo venue serving the given data set.
void InstallDemoVenue(TFakeBackend& backend, TDemoNames names, const TDemoVenueOptions& options = {});
