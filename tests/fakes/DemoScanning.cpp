#include "tests/fakes/DemoScanning.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

// What the demo's scan services know of the venue; the last venue installed wins.
struct TScanDesk {
    std::mutex Mutex;
    TDemoTickets Tickets;
    std::set<QString> Admitted;   // codes let in by the demo's scan service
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
            {"RoommapRow", t.Row}, {"RoommapSeat", t.Seat}, {"Location", t.Location}, {"Note", t.Note},
            {"OrderIsPayed", t.OrderStatus == 0 || t.OrderStatus == 1}, {"orderStatus", t.OrderStatus},
            {"Organisation", ""}};
}

QJsonObject TicketInfo(const TDemoTicket& t)
{
    const QJsonObject act{{"name", t.ShowTitle}, {"location", t.Location}, {"showId", QString::number(t.ShowId)},
                          {"doorsOpen", Utc(t.ShowStart.addSecs(-30 * 60))}, {"doorsClosed", Utc(t.ShowEnd)},
                          {"dateEvent", Utc(t.ShowStart)}, {"timeEvent", Utc(t.ShowStart)}, {"isFree", false}};
    const QJsonObject seating{{"section", t.Row.isEmpty() ? "" : "Zaal"}, {"category", t.RankName}, {"row", t.Row},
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

// A ticket that every result code fills in: a seated ticket with a card, scanned before.
QJsonObject SampleTicket(int result)
{
    const QDateTime start = QDateTime(QDate::currentDate(), QTime(20, 0));
    return {{"act", QJsonObject{{"name", "Het Zwanenmeer"}, {"location", "Grote Zaal"}, {"showId", "1234"},
                                {"doorsOpen", Utc(start.addSecs(-1800))}, {"doorsClosed", Utc(start.addSecs(150 * 60))}}},
            {"seating", QJsonObject{{"section", "Zaal"}, {"category", "Rang 1"}, {"row", "4"}, {"seat", "12"}}},
            {"card", QJsonObject{{"validFrom", Utc(start.addDays(-100))}, {"validTo", Utc(start.addDays(265))}}},
            {"buyerName", "Anna de Vries"}, {"cardTypeName", result == 14 ? "CrewCard" : "Theaterpas"},
            {"ticketTypeName", "Volwassene"}, {"scanTime", Utc(QDateTime::currentDateTime().addSecs(-600))},
            {"transactieId", 4001}, {"ticketID", 80001}};
}

// The door's count of a show: its tickets scanned (before the run or let in by this service), of its
// places. Called with the desk locked.
QString ScanSummary(const std::vector<TDemoTicket>& tickets, const TDemoTicket& of)
{
    int scanned = 0;
    for (const TDemoTicket& t : tickets)
        if (t.ShowId == of.ShowId && t.Ticket && !t.BookedBack && (t.Scanned || Desk().Admitted.count(t.Barcode) > 0))
            scanned += t.Count;
    return QStringLiteral("Scan status show: %1/%2").arg(scanned).arg(of.ShowPlaces);
}

// The answer for a ticket of the venue; one let in is admitted. Called with the desk locked.
QJsonObject ScanTicket(const TDemoTicket& t, bool alreadyAdmitted, const std::function<QString()>& summaryNow)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QJsonObject info = TicketInfo(t);
    const QString summary = summaryNow();
    if (t.BookedBack)
        return Reply(9, "GEEN KAARTJE", {}, {});
    if (t.OrderStatus != 0 && t.OrderStatus != 1)
        return Reply(12, "NIET BETAALD", info, summary);
    if (t.Scanned || alreadyAdmitted) {
        QJsonObject scanned = info;
        scanned.insert("scanTime", Utc(now));
        return Reply(2, "AL GESCAND", scanned, summary);
    }
    if (t.ShowStart.date() > now.date())
        return Reply(3, "TE VROEG", info, summary);
    if (t.ShowStart.date() < now.date())
        return Reply(16, "OUD KAARTJE", info, summary);
    Desk().Admitted.insert(t.Barcode);
    return Reply(1, "WELKOM", info, summaryNow());
}

} // namespace

void InstallDemoScanning(TFakeBackend& venue, TDemoTickets tickets)
{
    {
        std::lock_guard<std::mutex> lock(Desk().Mutex);
        Desk().Tickets = tickets;
        Desk().Admitted.clear();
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
        if (code.startsWith(QLatin1String("RESULT-"))) {
            bool ok = false;
            const int result = code.mid(7).toInt(&ok);
            if (ok)
                return TFakeAnswer::Json(ToJson(Reply(result, QStringLiteral("RESULTAAT %1").arg(result), SampleTicket(result),
                                                      QStringLiteral("Scan status show: 3/120"))));
        }
        TDemoTickets tickets;
        {
            std::lock_guard<std::mutex> lock(Desk().Mutex);
            tickets = Desk().Tickets;
        }
        if (tickets) {
            const std::vector<TDemoTicket> all = tickets();
            for (const TDemoTicket& t : all) {
                if (!t.Ticket || t.Barcode.compare(code, Qt::CaseInsensitive) != 0)
                    continue;
                std::lock_guard<std::mutex> lock(Desk().Mutex);
                const bool admitted = Desk().Admitted.count(t.Barcode) > 0;
                return TFakeAnswer::Json(ToJson(ScanTicket(t, admitted, [&] { return ScanSummary(all, t); })));
            }
        }
        return TFakeAnswer::Json(ToJson(Reply(9, "ONBEKEND", {}, {})));
    });
}
