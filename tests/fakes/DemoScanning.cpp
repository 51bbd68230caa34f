#include "tests/fakes/DemoScanning.h"
#include "tests/fakes/DemoVenueState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// What the demo's scan services know of the venue; the last venue installed wins.
struct TScanDesk {
    std::mutex Mutex;
    TDemoTickets Tickets;
    TDemoAdmit Admit;
};

TScanDesk& Desk()
{
    static TScanDesk desk;
    return desk;
}

// The venue's dates: local time, as the rest of the demo venue gives them.
QString Iso(const QDateTime& dt)
{
    return dt.isValid() ? dt.toString(Qt::ISODate) : QString();
}

// The scan service answers in UTC, as the scanning window reads it.
QString Utc(const QDateTime& dt)
{
    return dt.isValid() ? dt.toUTC().toString(Qt::ISODate) : QString();
}

std::string ToJson(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

QJsonObject PickUpLine(const TDemoTicket& t)
{
    return {{"OrderId", t.OrderId}, {"OrderItemId", t.OrderItemId}, {"OrderDateTime", Iso(t.OrderDateTime)},
            {"ShowId", t.ShowId}, {"ShowTitle", t.ShowTitle}, {"ShowDateTimeStart", Iso(t.ShowStart)},
            {"RankName", t.RankName}, {"TicketTypeName", t.TicketTypeName}, {"Count", t.Count},
            {"VisitorName", t.VisitorName}, {"VisitorEmail", t.VisitorEmail}, {"VisitorZip", t.VisitorZip},
            {"VisitorHouseNumber", t.VisitorHouseNumber}, {"VisitorPhone1", t.VisitorPhone},
            {"TicketScanStatus", t.Scanned ? "i" : "N"}, {"SalePrice", double(t.Cents) / 100.0},
            {"TicketId", t.OrderItemId}, {"Barcode", t.Barcode}, {"TicketTaken", t.Taken},
            {"IsProduct", !t.Ticket}, {"IsShopProduct", false}, {"BookedBackIn", 0},
            {"RoommapRow", t.Row}, {"RoommapSeat", t.Seat}, {"RoommapSection", t.Section}, {"Location", t.Location},
            {"Note", t.Note}, {"OrderIsPayed", t.OrderStatus == 0 || t.OrderStatus == 1}, {"orderStatus", t.OrderStatus},
            {"Organisation", ""}};
}

QJsonObject TicketInfo(const TDemoTicket& t)
{
    const QJsonObject act{{"name", t.ShowTitle}, {"location", t.Location}, {"showId", QString::number(t.ShowId)},
                          {"doorsOpen", Utc(t.ShowStart.addSecs(-30 * 60))}, {"doorsClosed", Utc(t.ShowEnd)},
                          {"dateEvent", Utc(t.ShowStart)}, {"timeEvent", Utc(t.ShowStart)}, {"isFree", false}};
    const QJsonObject seating{{"section", t.Section}, {"category", t.RankName}, {"row", t.Row},
                              {"seat", t.Seat}, {"seatingPlanId", ""}};
    return {{"act", act}, {"seating", seating}, {"card", QJsonObject{}}, {"buyerName", t.VisitorName},
            {"ticketTypeName", t.TicketTypeName}, {"transactieId", t.OrderId}, {"ticketID", t.OrderItemId},
            {"isPaidFor", t.OrderStatus == 0 || t.OrderStatus == 1}, {"cardTypeName", ""}};
}

QJsonObject Reply(int result, const QString& output, const QJsonObject& ticket, const QString& summary)
{
    return {{"processingResult", result}, {"outputForScanner", output}, {"scanShowSummary", summary},
            {"ticketInfo", ticket}};
}

// The ticket every result code fills in: the first seated ticket of order 4001, for tonight's show in
// the Grote Zaal (the venue's own programme, so its title, day and hour are those the show plays).
// Without a venue, tonight's show of the programme all the same.
TDemoTicket SampleOf(const std::vector<TDemoTicket>& venue)
{
    const auto own = std::find_if(venue.begin(), venue.end(),
                                  [](const TDemoTicket& v) { return v.OrderId == 4001 && v.Ticket && !v.Row.isEmpty(); });
    TDemoTicket t;
    if (own != venue.end()) {
        t = *own;
    } else {
        const QDate today = QDate::currentDate();
        const int kind = Demo::PlaysOn(Demo::kShowKinds[1], today) ? 1 : 3;
        t.OrderId = 4001, t.OrderItemId = 80001, t.ShowId = Demo::ShowId(today, kind);
        t.ShowTitle = Demo::kShowKinds[kind].Title, t.Location = Demo::kShowKinds[kind].Location;
        t.ShowStart = Demo::ShowStart(today, Demo::kShowKinds[kind]);
        t.ShowEnd = t.ShowStart.addSecs(Demo::kShowKinds[kind].Minutes * 60);
        t.Section = "Zaal", t.RankName = "Rang 1", t.Row = "4", t.Seat = "12", t.TicketTypeName = "Volwassene";
    }
    t.VisitorName = "Anna de Vries";
    return t;
}

// The sample ticket as every result code fills it in: with a card, and scanned before.
QJsonObject SampleTicket(int result, const TDemoTicket& t)
{
    QJsonObject info = TicketInfo(t);
    info.insert("card", QJsonObject{{"validFrom", Utc(t.ShowStart.addDays(-100))}, {"validTo", Utc(t.ShowStart.addDays(265))}});
    info.insert("cardTypeName", result == 14 ? "CrewCard" : "Theaterpas");
    info.insert("scanTime", Utc(QDateTime::currentDateTime().addSecs(-600)));
    return info;
}

// The door's count of a show: its tickets scanned (before the run or let in since), of its places.
QString ScanSummary(const std::vector<TDemoTicket>& tickets, const TDemoTicket& of)
{
    int scanned = 0;
    for (const TDemoTicket& t : tickets)
        if (t.ShowId == of.ShowId && t.Ticket && !t.BookedBack && t.Scanned)
            scanned += t.Count;
    return QStringLiteral("Scan status show: %1/%2").arg(scanned).arg(of.ShowPlaces);
}

// The answer for a ticket of the venue; one let in is scanned at the venue. `summaryNow` counts the
// show's scans as the venue has them at that moment.
QJsonObject ScanTicket(const TDemoTicket& t, const TDemoAdmit& admit, const std::function<QString()>& summaryNow)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QJsonObject info = TicketInfo(t);
    const auto alreadyScanned = [&](const QDateTime& at) {
        QJsonObject scanned = info;
        scanned.insert("scanTime", Utc(at.isValid() ? at : now));
        return Reply(2, "AL GESCAND", scanned, summaryNow());
    };
    if (t.BookedBack)
        return Reply(9, "GEEN KAARTJE", {}, {});
    if (t.OrderStatus != 0 && t.OrderStatus != 1)
        return Reply(12, "NIET BETAALD", info, summaryNow());
    if (t.Scanned)
        return alreadyScanned(t.ScannedAt);
    if (t.ShowStart.date() > now.date())
        return Reply(3, "TE VROEG", info, summaryNow());
    if (t.ShowStart.date() < now.date())
        return Reply(16, "OUD KAARTJE", info, summaryNow());
    // Another door may have let it in since the lines were read.
    if (!admit || !admit(t.OrderId, t.OrderItemId))
        return alreadyScanned({});
    return Reply(1, "WELKOM", info, summaryNow());
}

} // namespace

void InstallDemoScanning(TFakeBackend& venue, TDemoTickets tickets, TDemoAdmit admit)
{
    {
        std::lock_guard<std::mutex> lock(Desk().Mutex);
        Desk().Tickets = tickets;
        Desk().Admit = std::move(admit);
    }
    venue.On("GET", "/GetOrderDetailsForShow", [tickets](const TFakeRequest& r) {
        const int showId = std::atoi(r.Header("showId").c_str());
        QJsonArray lines;
        for (const TDemoTicket& t : tickets())
            if (t.ShowId == showId && showId > 0 && !t.BookedBack)
                lines.append(PickUpLine(t));
        // A show without orders answers one line with order id 0, as the back end does.
        if (lines.isEmpty())
            lines.append(QJsonObject{{"OrderId", 0}, {"ShowId", showId}});
        return TFakeAnswer::Json(ToJson({{"orderDetails", lines}, {"hasMessage", false}, {"hasError", false},
                                         {"confirmationMessage", ""}, {"message", ""}, {"notification", 4}}));
    });
}

void InstallDemoScanService(TFakeBackend& scan)
{
    scan.OnPrefix("GET", "/api/barcode/", [](const TFakeRequest& r) {
        if (r.Header("m").empty())
            return TFakeAnswer::Json(R"({"message":"Onbekend lid"})", 401);
        const QString code = QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Path.substr(std::string("/api/barcode/").size())));
        TDemoTickets tickets;
        TDemoAdmit admit;
        {
            std::lock_guard<std::mutex> lock(Desk().Mutex);
            tickets = Desk().Tickets;
            admit = Desk().Admit;
        }
        const std::vector<TDemoTicket> all = tickets ? tickets() : std::vector<TDemoTicket>{};
        if (code.startsWith(QLatin1String("RESULT-"))) {
            bool ok = false;
            const int result = code.mid(7).toInt(&ok);
            if (ok) {
                const TDemoTicket sample = SampleOf(all);
                return TFakeAnswer::Json(ToJson(Reply(result, QStringLiteral("RESULTAAT %1").arg(result), SampleTicket(result, sample),
                                                      all.empty() ? QStringLiteral("Scan status show: 3/120") : ScanSummary(all, sample))));
            }
        }
        for (const TDemoTicket& t : all) {
            if (!t.Ticket || t.Barcode.compare(code, Qt::CaseInsensitive) != 0)
                continue;
            const auto summaryNow = [&] {
                const std::vector<TDemoTicket> now = tickets();
                return ScanSummary(now, t);
            };
            return TFakeAnswer::Json(ToJson(ScanTicket(t, admit, summaryNow)));
        }
        return TFakeAnswer::Json(ToJson(Reply(9, "ONBEKEND", {}, {})));
    });
}
