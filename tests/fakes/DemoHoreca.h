#pragma once
// The demo venue's bar register: the shop's categories, products (with barcodes, every kind of
// capacity and where they are offered), discounts, the copy receipt, the hospitality areas, tables
// and bookings. Routes: "/GetShopProducts", "/GetHorecaHardcopy", "/GetHorecaTableTransactions",
// "/SaveHorecaTable".
#include "tests/fakes/FakeBackend.h"

#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <memory>

struct TDemoShop;

// The shop as the demo keeps it: the products with their capacities left.
class TDemoHoreca
{
public:
    TDemoHoreca();
    ~TDemoHoreca();

    // True when the ticket type is a shop product or a discount of the shop.
    bool IsShopTicketType(int ticketTypeId) const;
    // The name and price of a shop product or discount; false when it is neither.
    bool Describe(int ticketTypeId, QString& name, qint64& cents, bool& unlimited) const;
    // Takes count pieces of a limited product (negative: gives them back). False when too few are left.
    bool Take(int ticketTypeId, int count);
    // Every product with its capacity now, as "shopProduct" and "shopProducts" carry them.
    QJsonArray ProductsJson() const;
    // The tables an order is booked on, as an order's "horecaTables" carry them (none for an order
    // that is no table's bill).
    QJsonArray TablesOfOrder(int orderId) const;

    std::shared_ptr<TDemoShop> Shop;
    // Makes an empty order of the venue for a booking and gives its id; without one the bookings
    // count their own ids.
    std::function<int()> NewOrder;
    // Gives every booking still without an order one from `seededOrder` (the bookings made before the run).
    void GiveBookingsOrders(const std::function<int()>& seededOrder);
};

// The account of the bar ("bar", the demo's password) has both shop roles: discounts and the revenue
// markings (damaged, promotion, own use).
inline constexpr const char* kDemoBarUserName = "bar";
QJsonArray DemoBarRoles();

// Registers the shop's routes on the backend; the returned shop is shared with the routes.
std::shared_ptr<TDemoHoreca> InstallDemoHoreca(TFakeBackend& backend);
