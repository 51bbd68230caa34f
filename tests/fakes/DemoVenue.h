#pragma once
// A small demo venue served by the fake back end: a member with two sales desks, a cashier
// account, the venue context, a programme around today with seated and unseated shows, ticket
// types and products (with the reservation fee), and the order road: adding items (waiting list,
// day closure), discarding, committing (cash, reservation, waiting list, rebook), loading orders,
// ticket states and types, the payments of an order, book back and the linked-order look-ups.
// Orders to load at start-up: 4001 paid (seated and unseated tickets with barcodes, taken, scanned,
// booked back, an action code, merged shop products, a PIN and a wallet payment, two tables), 4002 its
// booking back, 4003 rebooked to 4004, 4005 still being sold, 4006 a finished table booking.

#include "tests/fakes/FakeBackend.h"

#include <QDateTime>

#include <functional>
#include <string>

struct TDemoVenueOptions {
    std::string MemberName = "demo";        // compared without regard to case
    std::string UserName = "kassa";         // compared without regard to case; "kijker" logs in without the sales role
    // The scrambling key the client uses for `pw` and `UserPW`. When set (0 or more) the demo
    // unscrambles both and checks them against the passwords below; when negative it only
    // checks that a password was sent.
    int GarbleKey = -1;
    std::string MemberPassword = "demo";
    std::string UserPassword = "demo";
    // The account may sell after a show's day has closed (05:00 the next day); otherwise the demo
    // refuses such items.
    bool MayBookBeyondDayClosure = false;
};

// The demo venue's payment terminal key (a dummy; the fake terminal checks it) and its two terminals.
inline constexpr const char* DemoTerminalKey = "demo-terminal-key-0001";

// The demo's clock: the system's, unless a test sets one (before InstallDemoVenue; an empty function
// gives the system's back). The demo's today, its programme and when its orders were sold follow it.
void SetDemoClock(std::function<QDateTime()> now);

// Registers the demo's routes (resources at the root: "/Loginmember", "/LoginAccount", "/PreLoad",
// "/shows", "/ShowStatus", "/TicketTypes", "/AddOrderItem", "/DiscardOrder", "/DiscardOrderItems",
// "/CommitOrder", "/GetOrderDetails", "/TicketUpdate", "/OrderItemUpdateTicketType",
// "/GetPaymentTypes", "/BookbackOrderItems", "/SetNoteOrder", "/DeleteOrderFromHorecaTableOrders",
// "/GetOrderIdFromDetail", "/GetOrderIdFromRebookId", "/members", "/SendMail", "/GetAvailableCardTypes",
// "/GetVisitor", "/GetOrderHistory", "/GetVisitorsAndOpenOrders", "/GetSeats", and the cash book's
// "/GetAccounts", "/GetCashbooks", "/GetCashbook", "/OrderedPaymentTypes" (the payments of the orders a
// desk committed in the period, per payment type), "/SaveCashbook", "/DeleteCashbook")
// and a fallback that answers other resources with an error notification in Dutch. The seated show
// sells in two ranks and three capacity groups with two ticket categories; the desk's products are
// shows of their own (ids ending in 0), one of a wallet type. A few orders exist before the run: sales
// at this till today and yesterday, reservations and an online sale to collect, and the history of the
// demo visitors (Anna de Vries 1001, Piet Jansen 1002, Kees van Dijk 1003). The seated shows have a
// room map of two sections and two ranks whose seats follow the orders: held when added, sold at commit,
// free again when a ticket is deleted or booked back. Every ticket is an order line of its own (count 1,
// the row and seat labels of its seat); a product keeps its count on one line priced at its total.
void InstallDemoVenue(TFakeBackend& backend, const TDemoVenueOptions& options = {});
