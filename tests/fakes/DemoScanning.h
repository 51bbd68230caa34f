#pragma once
// Door scanning and pick-up in the demo: the pick-up lists of the demo venue's shows
// ("/GetOrderDetailsForShow") and a barcode-scan service of its own on a second port
// ("/api/barcode/<code>"). The service knows the tickets of the demo's orders ("DEMO<line>", the
// codes the orders carry) and a code per processing result: "RESULT-0" to "RESULT-26" give that
// result with a filled-in ticket (a ticket of order 4001 for tonight's show in the Grote Zaal). A ticket
// let in is scanned at the venue (its order line, its seat and the show's count), so it answers "already
// scanned" after that. Each answer about a ticket counts the show's tickets scanned against its places
// ("Scan status show: 3/120").
#include "tests/fakes/FakeBackend.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

// One ticket or product line of a committed demo order, as scanning and pick-up see it.
struct TDemoTicket {
    int OrderId = 0;
    int OrderItemId = 0;
    int ShowId = 0;
    int OrderStatus = 0;          // 4 on the waiting list
    int Count = 1;
    bool Ticket = true;           // false for a product
    bool Taken = false;
    bool Scanned = false;
    QDateTime ScannedAt;          // when it was let in during this run (invalid for one scanned before)
    bool BookedBack = false;
    qint64 Cents = 0;
    QString Barcode;
    QString ShowTitle;
    QString Location;
    QDateTime ShowStart;
    QDateTime ShowEnd;
    int ShowPlaces = 0;           // the places of its show (the door's count is of these)
    QString TicketTypeName;
    QString RankName;
    QString Section;              // the part of the hall its seat lies in ("Balkon"); "" without a seat
    QString Row;
    QString Seat;
    QDateTime OrderDateTime;
    QString Note;
    QString VisitorName;
    QString VisitorEmail;
    QString VisitorZip;
    QString VisitorHouseNumber;
    QString VisitorPhone;
};

// The venue's lines at this moment (taken under the venue's own lock).
using TDemoTickets = std::function<std::vector<TDemoTicket>()>;
// Lets a ticket line in at the venue: the line is scanned from then on. False when it was scanned
// already (or is not there), so two doors scanning one ticket at once let it in once.
using TDemoAdmit = std::function<bool(int orderId, int orderItemId)>;

// The venue's pick-up route; the scan services installed in this process see these tickets and let
// them in through `admit`.
void InstallDemoScanning(TFakeBackend& venue, TDemoTickets tickets, TDemoAdmit admit);
// A barcode-scan service for the demo, on a fake back end of its own.
void InstallDemoScanService(TFakeBackend& scan);
