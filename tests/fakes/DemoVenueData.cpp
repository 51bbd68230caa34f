// The demo venue's data: the programme, its ticket types and products, order lines as the back end
// writes them, and the small helpers every route uses.

#include "tests/fakes/DemoCards.h"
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

namespace {

// Function-local static holding the injected clock; it starts empty and is replaced only through
// SetDemoClock, so every caller shares one source.
std::function<QDateTime()>& ClockSource()
{
    static std::function<QDateTime()> source;
    return source;
}

// Stays an invalid QDateTime until MarkStarted runs; Started relies on that invalidity to tell
// whether the demo has begun.
QDateTime& StartMoment()
{
    static QDateTime started;
    return started;
}

} // namespace

// Every demo time comes from here, so a test that installs a clock moves the whole programme,
// order stamps and windows together; with no clock installed it reads the system time.
QDateTime Now()
{
    const auto& source = ClockSource();
    return source ? source() : QDateTime::currentDateTime();
}

QDate Today()
{
    return Now().date();
}

// Calling it again moves the start moment, and with it the rehearsal's time and the start play
// day.
void MarkStarted()
{
    StartMoment() = Now();
}

// Before MarkStarted this follows Now, so values derived from it drift with the clock until the
// start is fixed.
QDateTime Started()
{
    return StartMoment().isValid() ? StartMoment() : Now();
}

// A play day runs until 03:00, so a start at 01:30 belongs to the previous date's play day, while
// a start at exactly 03:00 already belongs to the new date.
QDate StartPlayDay()
{
    const QDateTime started = Started();
    return started.time() < QTime(3, 0) ? started.date().addDays(-1) : started.date();
}

// Amounts are kept in cents; JSON only has numbers, so they become one at the very end.
QJsonValue Money(qint64 cents)
{
    // The division happens only here: 1250 cents becomes 12.5 and -840 becomes -8.4.
    return QJsonValue(static_cast<double>(cents) / 100.0);
}

std::string ToJson(const QJsonObject& o)
{
    // Compact output keeps the body on one line with no spaces between members.
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

TFakeAnswer Notice(int status, int notification, const QString& message)
{
    // The HTTP status travels separately from the body's own notification code; the handlers pair
    // 401 with 5 and 400 or 404 with 2.
    return TFakeAnswer::Json(ToJson({{"notification", notification}, {"message", message}}), status);
}

// "12,50": receipt amounts, exact from cents.
QString Euro(qint64 cents)
{
    // A discount line is negative: the sign goes before the whole amount.
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    // The sign was taken first, so the digits below are built from the absolute value.
    cents = std::abs(cents);
    // Integer division and remainder keep the amount exact: 1250 gives "12,50", -5 gives "-0,05",
    // and 100000 gives "1000,50"-style output with no thousands separator.
    return sign + QString("%1,%2").arg(cents / 100).arg(cents % 100, 2, 10, QChar('0'));
}

QString PaymentTypeName(int paymentTypeId)
{
    // Linear search of the payment type table; the first entry with a matching id wins, and an id
    // not in the table falls through to the generic name.
    for (const TPaymentType& t : kPaymentTypes)
        if (t.Id == paymentTypeId)
            return t.Name;
    return QStringLiteral("Overig");
}

QString Lower(const std::string& s)
{
    // Trimming before lower-casing lets header checks such as " True " compare equal to "true".
    return QString::fromStdString(s).trimmed().toLower();
}

// "2024-03-05T03:00:00.000Z" as the client sends it: local time with a "Z" that means nothing.
QDateTime ParseWindow(const std::string& text, const QDateTime& fallback)
{
    // The trailing "Z" is dropped before parsing, so Qt reads the text as local time instead of
    // converting from UTC.
    QString t = QString::fromStdString(text).trimmed();
    if (t.endsWith('Z'))
        t.chop(1);
    // The form with milliseconds is tried first, then the plain ISO form; text that neither
    // accepts, including an empty header, yields the fallback.
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    return dt.isValid() ? dt : fallback;
}

QString Iso(const QDateTime& dt)
{
    // No zone suffix and no milliseconds, the form the order lines and history rows carry.
    return dt.toString("yyyy-MM-ddTHH:mm:ss");
}

// The open rehearsal starts on the first whole or half hour at least half an hour after the demo
// started, so the sale the README walks through is of a show still to come at whatever hour the demo
// is started. It never plays while the hall has its evening show (a venue does not book one hall
// twice): from 19:00 on it starts at 23:30, after Hamlet; started later than that, it plays after
// midnight. The moment follows the demo's start, so it stays put while the demo runs on past midnight.
QDateTime RehearsalStart()
{
    // All arithmetic starts from the fixed start moment, not Now, so repeated calls agree while
    // the demo runs.
    const QDateTime started = Started();
    const QDateTime earliest = started.addSecs(30 * 60);
    const QTime t = earliest.time();
    // Seconds into the current half hour: 14:40:20 gives 10 minutes 20 seconds, that is 620.
    const int intoHalfHour = (t.minute() % 30) * 60 + t.second();
    // Only an exact half-hour mark is kept; otherwise the time rounds up: 14:40:20 plus 1800 - 620
    // = 1180 seconds lands on 15:00:00. A mark with nonzero milliseconds rounds up a further half
    // hour.
    QDateTime start = intoHalfHour == 0 && t.msec() == 0 ? earliest : earliest.addSecs(30 * 60 - intoHalfHour);
    // Drops any seconds and milliseconds left over, so the start is always a clean hour or half
    // hour.
    start.setTime(QTime(start.time().hour(), start.time().minute()));
    // Only starts on the demo's own date strictly between 18:30 and 23:30 move: a start at 18:45
    // gives 19:30, which becomes 23:30; a start at 18:00 gives exactly 18:30 and stays; a start at
    // 23:10 rounds to midnight on the next date and is left alone.
    if (start.date() == started.date() && start.time() > QTime(18, 30) && start.time() < QTime(23, 30))
        start.setTime(QTime(23, 30));
    return start;
}

bool PlaysOn(const TShowKind& k, const QDate& day)
{
    // The programme only exists within kProgrammeDaysAround days either side of the current date,
    // so ids for days outside that window never play.
    const QDate today = Today();
    if (std::abs(today.daysTo(day)) > kProgrammeDaysAround)
        return false;
    // The "today" marker replaces the weekday mask: that kind plays only on the rehearsal's date.
    if (QByteArray(k.Weekdays) == "today")
        return day == RehearsalStart().date();
    // Otherwise Weekdays is read as a mask indexed by Qt's dayOfWeek, Monday at index 0 up to
    // Sunday at index 6, where '1' means the kind plays that day.
    return k.Weekdays[day.dayOfWeek() - 1] == '1';
}

const std::vector<TProductShow>& ProductShows()
{
    // Base product shows, each with its products as id, name, price in cents, priority and sort
    // order; 9040 is the one with a nonzero wallet type.
    static const std::vector<TProductShow> shows = {
        {9010, "Programmaboekje", 0, {{901, "Programmaboekje", 500, 2, 1}}},
        {9020, "Poster 'Het Zwanenmeer'", 0, {{902, "Poster A3", 750, 2, 1}, {903, "Poster A2", 1250, 2, 2}}},
        {9030, "Koffie en thee", 0, {{904, "Koffie", 280, 2, 1}, {905, "Thee", 260, 2, 2}, {906, "Koffie groot", 340, 2, 3}}},
        {9040, "Cadeaubon De Schouwburg", 1, {{907, "Cadeaubon", 2500, 2, 1}}},
    };
    // Built once on first use, so the demo card shows are appended exactly once and the returned
    // vector never reallocates afterwards; pointers handed out by FindProductShow stay valid.
    static const std::vector<TProductShow> withCards = [] {
        std::vector<TProductShow> all = shows;
        AddDemoCardProductShows(all);
        return all;
    }();
    return withCards;
}

const TProductShow* FindProductShow(int showId)
{
    // Product shows use their own id range, apart from encoded programme ids; a nullptr result is
    // how LineJson, IsTicket and the history helpers tell a programme or shop line from a product
    // line.
    for (const TProductShow& p : ProductShows())
        if (p.ShowId == showId)
            return &p;
    return nullptr;
}

const TTicketType* FindProduct(const TProductShow& show, int ticketTypeId)
{
    // Searches only the products of the given show, so an id belonging to another product show is
    // not found.
    for (const TTicketType& t : show.Products)
        if (t.Id == ticketTypeId)
            return &t;
    return nullptr;
}

QJsonArray DemoProducts()
{
    // One row per product show, including the card shows appended in ProductShows.
    QJsonArray rows;
    for (const TProductShow& p : ProductShows())
        rows.append(QJsonObject{{"id", p.ShowId}, {"title", p.Title}, {"walletTypeId", p.WalletTypeId}});
    return rows;
}

QJsonArray DemoTicketCategories(bool seated)
{
    // Every show gets the regular category; a seated show also gets the discount category.
    QJsonArray rows{QJsonObject{{"Id", 1}, {"Name", "Regulier"}, {"SortOrder", 1}}};
    if (seated)
        rows.append(QJsonObject{{"Id", 2}, {"Name", "Korting"}, {"SortOrder", 2}});
    return rows;
}

QJsonObject ProductShowStatus(const TProductShow& show, bool typesOnly)
{
    // Prices go straight from cents to a double here, with every product at 21 percent tax and no
    // rank or capacity group.
    QJsonArray types;
    for (const TTicketType& t : show.Products)
        types.append(QJsonObject{{"Name", t.Name}, {"SalePrice", QJsonValue(static_cast<double>(t.Cents) / 100.0)},
                                 {"TicketTypeCategoryIds", ""}, {"TicketTypeId", t.Id}, {"RankId", 0},
                                 {"CapacityGroupId", 0}, {"BookingPrice", 0}, {"Tax", 21}, {"Prio", t.Prio},
                                 {"SortOrder", t.SortOrder}, {"IntersolveVoucherLeadingDigits", ""},
                                 {"IntersolveIssuedVoucherId", ""}, {"PasId", 0}});
    // The short form carries only the types; the full form adds empty capacity, rank, section and
    // category lists and zero scan counts.
    if (typesOnly)
        return {{"ticketTypes", types}};
    return {{"capacitiesAvailable", QJsonArray{}}, {"ranks", QJsonArray{}}, {"sections", QJsonArray{}},
            {"ticketCategories", QJsonArray{}}, {"ticketTypes", types},
            {"scanStatus", QJsonArray{QJsonObject{{"scanCount", 0}, {"scanCountForeignTickets", 0}, {"scanCountPeopleExit", 0}}}}};
}

// What a line costs: a ticket line is one ticket; a product line with a count carries the price of
// all its pieces. A line that books another back (a negative count) gives its price back: it counts
// against the order's total.
qint64 LineCents(const TLine& l)
{
    // Per-piece price times count: three large coffees at 340 give 1020, and their book-back line
    // with count -3 gives -1020.
    return l.Cents * l.Count;
}

// One barcode per line: the ticket printed at the commit carries it, the door scan service knows it,
// and resetting the barcode gives the line a new one.
QString LineBarcode(const TLine& l)
{
    // A line with item 60001 reads "DEMO60001"; after one barcode reset raises BarcodeVersion to 1
    // it reads "DEMO60001-1", so the old barcode no longer matches.
    return QString("DEMO%1").arg(l.OrderItemId) + (l.BarcodeVersion ? QString("-%1").arg(l.BarcodeVersion) : QString());
}

// Show ids encode their day and kind, so every window asks for the same programme.
int ShowId(const QDate& day, int kind)
{
    // The last digit holds kind + 1 and the rest counts days from the fixed reference day: 1500
    // days later, kind 2 gives 15003. The digit only stays unambiguous while kind + 1 is below 10.
    return static_cast<int>(QDate(2020, 1, 1).daysTo(day)) * 10 + kind + 1;
}

bool ShowFromId(int id, QDate& day, int& kind)
{
    // Decoding reverses ShowId: 15003 gives kind 2 and day 1500; an id ending in 0 gives kind -1
    // and is rejected by the check below.
    kind = id % 10 - 1;
    if (id <= 0 || kind < 0 || kind >= static_cast<int>(std::size(kShowKinds)))
        return false;
    // The kind digit does not reach the day because integer division by 10 discards it.
    day = QDate(2020, 1, 1).addDays(id / 10);
    // The Saturday extras exist only on the days they play, so small ids stay unknown shows.
    return kind < kFirstSaturdayExtra || PlaysOn(kShowKinds[kind], day);
}

QDateTime ShowStart(const QDate& day, const TShowKind& k)
{
    // The rehearsal kind takes its time of day from RehearsalStart, but its date from the caller.
    if (QByteArray(k.Weekdays) == "today")
        return QDateTime(day, RehearsalStart().time());
    return QDateTime(day, QTime(k.Hour, k.Minute));
}

const TTicketType* FindTicketType(int id)
{
    // Tables are searched in a fixed order (programme tickets, box tickets, card tickets, shop
    // products), so if an id repeats across tables the earlier table wins.
    for (const auto& t : kTicketTypes)
        if (t.Id == id)
            return &t;
    for (const auto& t : kBoxTicketTypes)
        if (t.Id == id)
            return &t;
    for (const auto& t : kCardTicketTypes)
        if (t.Id == id)
            return &t;
    for (const auto& t : kShopProducts)
        if (t.Id == id)
            return &t;
    return nullptr;
}

QJsonArray Ranks(const TShowKind& k)
{
    // Seated shows have two ranks with ids 1 and 2; unseated shows have the single free-seating
    // rank with id 3.
    if (k.Seated)
        return {QJsonObject{{"Id", 1}, {"Name", "Rang 1"}, {"SortOrder", 1}}, QJsonObject{{"Id", 2}, {"Name", "Rang 2"}, {"SortOrder", 2}}};
    return {QJsonObject{{"Id", 3}, {"Name", "Vrije plaats"}, {"SortOrder", 1}}};
}

QJsonArray Capacities(const TShowKind& k, const std::map<int, TTaken>& taken, int soldElsewhere)
{
    QJsonArray rows;
    // Builds one capacity row; a group with nothing taken gets a zero TTaken.
    const auto row = [&](int groupId, int rankId, const QString& rankName, const QString& groupName, int places, int sortOrder) {
        const auto t = taken.find(groupId);
        const TTaken here = t == taken.end() ? TTaken{} : t->second;
        // Sales recorded elsewhere count in every row, capped at the row's places: 120 places, 5
        // taken here and 10 elsewhere give 15 sold.
        rows.append(QJsonObject{{"capacityGroupId", groupId}, {"rankname", rankName}, {"rankId", rankId},
                                {"capacityGroupname", groupName}, {"capacity", places}, {"locked", 0},
                                {"reserved", here.Reserved}, {"sold", std::min(places, here.Taken + soldElsewhere)},
                                {"rankSortorder", sortOrder}});
    };
    if (k.Seated) {
        // Seated rows come from the hall's groups, with their sizes from HallGroupPlaces and the
        // rank id doubling as sort order.
        for (const TSeatedGroup& g : kSeatedGroups)
            row(g.Id, g.RankId, g.RankId == 1 ? "Rang 1" : "Rang 2", g.Name, HallGroupPlaces(g.Id), g.RankId);
        return rows;
    }
    // An unseated show has a single row: group 1 under its only rank, sized by the kind's
    // Capacity.
    const QJsonObject rank = Ranks(k).first().toObject();
    row(1, rank["Id"].toInt(), rank["Name"].toString(), "Algemeen", k.Capacity, rank["SortOrder"].toInt());
    return rows;
}

QJsonArray SeatedTicketTypes()
{
    QJsonArray rows;
    // Each seated type's rank comes from the group it is bound to; if no group matches, it stays
    // rank 1.
    for (const TSeatedType& st : kSeatedTypes) {
        const TTicketType* t = FindTicketType(st.Id);
        int rankId = 1;
        for (const TSeatedGroup& g : kSeatedGroups)
            if (g.Id == st.GroupId)
                rankId = g.RankId;
        // The second rank sells 500 cents below the listed price: 2500 becomes 2000.
        const qint64 cents = rankId == 2 ? t->Cents - 500 : t->Cents;
        rows.append(QJsonObject{{"Name", t->Name}, {"SalePrice", Money(cents)}, {"TicketTypeCategoryIds", st.Categories},
                                {"TicketTypeId", t->Id}, {"RankId", rankId}, {"CapacityGroupId", st.GroupId},
                                {"BookingPrice", Money(0)}, {"Tax", Money(9)}, {"Prio", 1}, {"SortOrder", t->SortOrder},
                                {"IntersolveVoucherLeadingDigits", ""}, {"IntersolveIssuedVoucherId", ""}, {"PasId", 0}});
    }
    // The booklet with id 201 is appended once, outside any capacity group, at product priority
    // and 21 percent tax.
    const TTicketType* booklet = FindTicketType(201);
    rows.append(QJsonObject{{"Name", booklet->Name}, {"SalePrice", Money(booklet->Cents)}, {"TicketTypeCategoryIds", ""},
                            {"TicketTypeId", booklet->Id}, {"RankId", 1}, {"CapacityGroupId", 0},
                            {"BookingPrice", Money(0)}, {"Tax", Money(21)}, {"Prio", 2}, {"SortOrder", booklet->SortOrder},
                            {"IntersolveVoucherLeadingDigits", ""}, {"IntersolveIssuedVoucherId", ""}, {"PasId", 0}});
    return rows;
}

QJsonArray TicketTypes(const TShowKind& k)
{
    // Seated programme: the seated types, plus for the rehearsal kind the strip card and card
    // tickets.
    if (k.Seated) {
        QJsonArray rows = SeatedTicketTypes();
        // The strip card is listed free of charge in group 4.
        if (QByteArray(k.Weekdays) == "today")
            rows.append(QJsonObject{{"Name", "Strippenkaart"}, {"SalePrice", Money(0)}, {"TicketTypeCategoryIds", "1"},
                                    {"TicketTypeId", kStripCardTicketTypeId}, {"RankId", 1}, {"CapacityGroupId", 4},
                                    {"BookingPrice", Money(0)}, {"Tax", Money(9)}, {"Prio", 1}, {"SortOrder", 6},
                                    {"IntersolveVoucherLeadingDigits", ""}, {"IntersolveIssuedVoucherId", ""}, {"PasId", 0}});
        // Card tickets sit in the card ticket rank and group; only the coupon type carries the
        // issued voucher id.
        if (QByteArray(k.Weekdays) == "today")
            for (const TTicketType& t : kCardTicketTypes)
                rows.append(QJsonObject{{"Name", t.Name}, {"SalePrice", Money(t.Cents)}, {"TicketTypeCategoryIds", "1"},
                                        {"TicketTypeId", t.Id}, {"RankId", kCardTicketRankId},
                                        {"CapacityGroupId", kCardTicketGroupId},
                                        {"BookingPrice", Money(0)}, {"Tax", Money(9)}, {"Prio", 1}, {"SortOrder", t.SortOrder},
                                        {"IntersolveVoucherLeadingDigits", ""},
                                        {"IntersolveIssuedVoucherId", t.Id == kCouponTicketTypeId ? kCouponVoucherId : ""},
                                        {"PasId", 0}});
        return rows;
    }
    QJsonArray rows;
    // Unseated programme: every ticket type for each rank, all in capacity group 1.
    for (const QJsonValue& rv : Ranks(k)) {
        const QJsonObject rank = rv.toObject();
        for (const auto& t : kTicketTypes) {
            // Products (priority 2) are listed only under the first rank, so each appears once per
            // show.
            if (t.Prio == 2 && rank["Id"].toInt() != Ranks(k)[0].toObject()["Id"].toInt())
                continue; // a product once per show
            // Tickets (priority 1) on rank 2 cost 500 cents less; products keep their price.
            // Tickets carry 9 percent tax and products 21.
            const qint64 cents = t.Prio == 1 && rank["Id"].toInt() == 2 ? t.Cents - 500 : t.Cents;
            rows.append(QJsonObject{{"Name", t.Name}, {"SalePrice", Money(cents)}, {"TicketTypeCategoryIds", "1"},
                                    {"TicketTypeId", t.Id}, {"RankId", rank["Id"]}, {"CapacityGroupId", 1},
                                    {"BookingPrice", Money(0)}, {"Tax", Money(t.Prio == 2 ? 21 : 9)}, {"Prio", t.Prio},
                                    {"SortOrder", t.SortOrder}, {"IntersolveVoucherLeadingDigits", ""},
                                    {"IntersolveIssuedVoucherId", ""}, {"PasId", 0}});
        }
    }
    return rows;
}

QJsonObject ProductLineJson(int orderId, const TLine& l, const TProductShow& show)
{
    // Order time and show time are both the current moment; an id missing from the show gives an
    // empty type name.
    const TTicketType* t = FindProduct(show, l.TicketTypeId);
    const QString now = Iso(Now());
    return QJsonObject{{"OrderId", orderId}, {"OrderItemId", l.OrderItemId}, {"OrderDateTime", now},
                       {"ShowId", l.ShowId}, {"ShowTitle", show.Title}, {"ShowDateTimeStart", now},
                       {"RankName", ""}, {"RankId", 0}, {"VistorId", 0}, {"TicketTypeId", l.TicketTypeId},
                       {"TicketTypeName", t ? t->Name : ""}, {"TicketScanStatus", ""}, {"SalePrice", Money(LineCents(l))},
                       {"BookingPrice", Money(0)}, {"TicketId", l.OrderItemId}, {"Barcode", LineBarcode(l)},
                       {"TicketTaken", false}, {"IsProduct", true}, {"IsShopProduct", false},
                       {"Count", l.Count}, {"BookedBackIn", 0}, {"Location", ""}, {"HasRoommap", false},
                       {"ExtraInfo", ""}, {"OrderIsPayed", false}, {"VAT", Money(0)}, {"ExternalType", 0},
                       {"PriceIsEditable", false}, {"IsChecked", true}, {"orderStatus", 3}, {"OrderItemDateTime", now}};
}

std::pair<QString, QString> ShownSeat(const TLine& l)
{
    // Seats stored on the line win; otherwise a stable seat is derived from the item id.
    if (l.SeatsKept)
        return {l.SeatRow, l.SeatNumbers};
    // Rank 2 rows run 11 to 14, other rows 1 to 10, and seats 1 to 21. For item 60005 on rank 1:
    // row 1 + 5 = 6 and seat 1 + 8 = 9; on rank 2 the row is 11 + 1 = 12.
    return {QString::number(l.RankId == 2 ? 11 + l.OrderItemId % 4 : 1 + l.OrderItemId % 10),
            QString::number(1 + l.OrderItemId % 21)};
}

QJsonObject LineJson(int orderId, const TLine& l, int orderStatus)
{
    // Product show lines take the simpler product layout and skip everything below.
    if (const TProductShow* product = FindProductShow(l.ShowId))
        return ProductLineJson(orderId, l, *product);
    QDate day;
    int kind = 0;
    const bool isShow = ShowFromId(l.ShowId, day, kind);
    // Lines whose show id decodes to no show (bar and shop lines) are shown under this foyer
    // pseudo-kind with a fixed placeholder start.
    static const TShowKind kShop{"Foyer en winkel", "", 0, 0, 0, 3, "Foyer", false, 0, 0, 0};
    const TShowKind& k = isShow ? kShowKinds[kind] : kShop;
    const QDateTime start = isShow ? ShowStart(day, k) : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    const TTicketType* t = FindTicketType(l.TicketTypeId);
    const QString now = Iso(Now());
    // A negative orderStatus means each line reports its own status: 4 on the waiting list,
    // otherwise 3. Only statuses 0 and 1 count as paid.
    QJsonObject line{{"OrderId", orderId}, {"OrderItemId", l.OrderItemId}, {"OrderDateTime", now},
                       {"ShowId", l.ShowId}, {"ShowTitle", k.Title}, {"ShowDateTimeStart", Iso(start)},
                       {"RankName", l.RankId == 2 ? "Rang 2" : l.RankId == 1 ? "Rang 1" : "Vrije plaats"},
                       {"RankId", l.RankId}, {"VistorId", 0}, {"TicketTypeId", l.TicketTypeId},
                       {"TicketTypeName", t ? t->Name : ""}, {"TicketScanStatus", l.Scanned ? "S" : "N"},
                       {"SalePrice", Money(LineCents(l))}, {"BookingPrice", Money(0)}, {"TicketId", l.OrderItemId},
                       {"Barcode", LineBarcode(l)},
                       {"TicketTaken", l.Taken}, {"IsProduct", t && t->Prio == 2}, {"IsShopProduct", false},
                       {"Count", l.Count}, {"BookedBackIn", l.BookedBackIn}, {"Location", k.Location},
                       {"HasRoommap", k.Seated && t && t->Prio == 1},
                       {"RoommapRow", k.Seated ? ShownSeat(l).first : QString()},
                       {"RoommapSeat", k.Seated ? ShownSeat(l).second : QString()},
                       {"ExtraInfo", ""}, {"OrderIsPayed", orderStatus == 0 || orderStatus == 1}, {"VAT", Money(0)},
                       {"ExternalType", 0}, {"PriceIsEditable", false}, {"IsChecked", true},
                       {"orderStatus", orderStatus >= 0 ? orderStatus : l.WaitingList ? 4 : 3},
                       {"OrderItemDateTime", now}};
    // Kept seats replace the derived row and seat that were just written.
    if (l.SeatsKept)
        line["RoommapRow"] = l.SeatRow, line["RoommapSeat"] = l.SeatNumbers;
    // Shop products lose their barcode and are marked as products; type 303 is the only one whose
    // capacity is not unlimited.
    if (l.ShopProduct)
        line["IsShopProduct"] = true, line["IsProduct"] = true, line["Barcode"] = "", line["CapacityIsUnlimited"] = l.TicketTypeId != 303;
    // ShopMembers are copied after the fields above and so override them, but the fields set below
    // are written later and override ShopMembers.
    for (auto it = l.ShopMembers.begin(); it != l.ShopMembers.end(); ++it)
        line[it.key()] = it.value();
    if (l.RebookOrderId)
        line["RebookOrderId"] = l.RebookOrderId, line["OrderItemRebookOrderId"] = l.RebookOrderId;
    if (l.ExternalType)
        line["ExternalType"] = l.ExternalType;
    if (l.TicketTypeId == kStripCardTicketTypeId)
        line["WalletTypeId"] = kStripCardWalletTypeId;
    if (l.TicketTypeId == kCouponTicketTypeId)
        line["IntersolveIssuedVoucherId"] = kCouponVoucherId;
    if (!l.ExternalRef1.isEmpty() || !l.ExternalRef2.isEmpty())
        line["ExternalRef1"] = l.ExternalRef1, line["ExternalRef2"] = l.ExternalRef2;
    if (!l.ExtraInfo.isEmpty())
        line["ExtraInfo"] = l.ExtraInfo;
    return line;
}

// Case-insensitive member lookup, also without the record fields' "F"/"f" prefix.
QJsonValue Member(const QJsonObject& o, const QString& name)
{
    // The iteration follows QJsonObject's key order; the first key that matches, either directly
    // or after its prefix, wins.
    for (auto it = o.begin(); it != o.end(); ++it) {
        QString key = it.key();
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
        // For the name "orderItemId", the keys "OrderItemId", "FOrderItemId" and "fOrderItemId"
        // all match; a single-letter key is never stripped.
        if (key.size() > 1 && (key[0] == 'f' || key[0] == 'F') && key.mid(1).compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    // No match gives an undefined value, which ToInt reads as 0.
    return {};
}

int ToInt(const QJsonValue& v)
{
    // Accepts numbers sent as strings: "42" gives 42, and non-numeric text gives 0.
    return v.isString() ? v.toString().toInt() : v.toInt();
}

int HeaderInt(const TFakeRequest& r, const char* name)
{
    // A missing or non-numeric header gives 0, which the routes then treat as no order or no show.
    return QString::fromStdString(r.Header(name)).trimmed().toInt();
}

// The lines of an order as the back end lists them, newest first. Called with the state locked.
QJsonArray OrderLines(int orderId, const TOrder& order)
{
    // Walking Lines in reverse puts the most recently added line first; each line gets the order's
    // status.
    QJsonArray lines;
    for (auto it = order.Lines.rbegin(); it != order.Lines.rend(); ++it)
        lines.append(LineJson(orderId, *it, order.Status));
    return lines;
}

int FirstShowOn(const QDate& day, std::initializer_list<int> kinds)
{
    // The kinds are tried in the order given, so the list ranks them; 0 means none of them plays
    // that day.
    for (const int kind : kinds)
        if (PlaysOn(kShowKinds[kind], day))
            return ShowId(day, kind);
    return 0;
}

QDate NextPlayDay(int kind)
{
    // Only today and later are searched; if the kind plays nowhere in the window, tomorrow is
    // returned anyway.
    const QDate today = Today();
    for (int d = 0; d <= kProgrammeDaysAround; ++d)
        if (PlaysOn(kShowKinds[kind], today.addDays(d)))
            return today.addDays(d);
    return today.addDays(1);
}

int NextShowAfter(int kind, const QDateTime& after)
{
    // Days are counted from the date of after, but PlaysOn still limits them to the window around
    // the current date; a show that starts exactly at after is skipped, and 0 means none was
    // found.
    const QDate today = after.date();
    for (int d = 0; d <= kProgrammeDaysAround; ++d)
        if (PlaysOn(kShowKinds[kind], today.addDays(d)) && ShowStart(today.addDays(d), kShowKinds[kind]) > after)
            return ShowId(today.addDays(d), kind);
    return 0;
}

int TicketGroup(int showId, int ticketTypeId, int rankId)
{
    // Unseated shows have one capacity group, 1, for every ticket.
    if (!IsSeatedShow(showId))
        return 1;
    // A seated type belongs to the group bound to it, but only if that group is on the line's
    // rank.
    for (const TSeatedType& st : kSeatedTypes)
        if (st.Id == ticketTypeId)
            for (const TSeatedGroup& g : kSeatedGroups)
                if (g.Id == st.GroupId && g.RankId == rankId)
                    return g.Id;
    if (ticketTypeId == kStripCardTicketTypeId)
        return 4;
    for (const TTicketType& t : kCardTicketTypes)
        if (t.Id == ticketTypeId)
            return kCardTicketGroupId;
    // Anything else falls back by rank: rank 2 to group 5, otherwise group 4.
    return rankId == 2 ? 5 : 4;
}

bool IsTicket(const TLine& l)
{
    QDate day;
    int kind = 0;
    // A ticket has a positive count, is neither a shop nor a product line, sits on a decodable
    // show and has a priority-1 type.
    if (l.Count <= 0 || l.ShopProduct || FindProductShow(l.ShowId) || !ShowFromId(l.ShowId, day, kind))
        return false;
    const TTicketType* t = FindTicketType(l.TicketTypeId);
    return t && t->Prio == 1;
}

bool TakesPlace(const TLine& l)
{
    // Booked-back and waiting-list tickets keep their lines but hold no place.
    return IsTicket(l) && l.BookedBackIn == 0 && !l.WaitingList;
}

std::map<int, TTaken> TakenPlaces(const TState& state, int showId)
{
    // Scans every order in the state, so its cost grows with all orders, not just this show's.
    std::map<int, TTaken> taken;
    for (const auto& [id, order] : state.Orders)
        for (const TLine& l : order.Lines) {
            if (l.ShowId != showId || !TakesPlace(l))
                continue;
            // A line with a seat counts in that seat's hall group when HallSeatGroup gives one;
            // otherwise its type and rank choose the group.
            const int seatGroup = l.SeatId ? HallSeatGroup(l.SeatId) : 0;
            TTaken& t = taken[seatGroup ? seatGroup : TicketGroup(showId, l.TicketTypeId, l.RankId)];
            t.Taken += l.Count;
            // Reservations (status 2) count both as taken and as reserved, so Reserved is always
            // part of Taken.
            if (order.Status == 2)
                t.Reserved += l.Count;
            if (l.Scanned)
                t.Scanned += l.Count;
        }
    return taken;
}

TTaken TakenTotal(const TState& state, int showId)
{
    // Group totals are summed, and places sold elsewhere are added to Taken only.
    TTaken total;
    for (const auto& [group, t] : TakenPlaces(state, showId))
        total.Taken += t.Taken, total.Reserved += t.Reserved, total.Scanned += t.Scanned;
    const auto elsewhere = state.SoldElsewhere.find(showId);
    if (elsewhere != state.SoldElsewhere.end())
        total.Taken += elsewhere->second;
    return total;
}

// An undecodable id gives an empty list; without a stored schema the default rows are built.
QJsonArray ShowCapacities(TState& state, int showId)
{
    QDate day;
    int kind = 0;
    if (!ShowFromId(showId, day, kind))
        return {};
    const TShowKind& k = kShowKinds[kind];
    const std::map<int, TTaken> taken = TakenPlaces(state, showId);
    const auto elsewhere = state.SoldElsewhere.find(showId);
    const int soldElsewhere = elsewhere == state.SoldElsewhere.end() ? 0 : elsewhere->second;
    const auto kept = state.CapacitySchemas.find(showId);
    if (kept == state.CapacitySchemas.end())
        return Capacities(k, taken, soldElsewhere);
    // The schema the desk set: its rows as they stand, the places taken in a group filling its rows in order.
    std::map<int, TTaken> left = taken;
    // Places sold elsewhere are charged to group 0 for seated shows and group 1 otherwise, and
    // they fill rows of that group like any other sale.
    left[k.Seated ? 0 : 1].Taken += soldElsewhere;
    QJsonArray rows;
    const QJsonArray ranks = Ranks(k);
    for (const QJsonValue& v : kept->second) {
        const QJsonObject row = v.toObject();
        // A negative count is treated as 0.
        const int count = std::max(0, row["count"].toInt());
        const int rankId = row["rankId"].toInt();
        const int groupId = row["capacityGroupId"].toInt();
        TTaken& here = left[groupId];
        // Each row takes what is still taken in its group, up to its size, and later rows of the
        // group get the rest. With 12 taken, 3 of them reserved, and two rows of 10: row one shows
        // 10 sold and 3 reserved, row two 2 sold and 0 reserved. Places taken beyond all rows are
        // shown nowhere.
        const int soldHere = std::clamp(here.Taken, 0, count);
        const int reservedHere = std::clamp(here.Reserved, 0, soldHere);
        here.Taken -= soldHere, here.Reserved -= reservedHere;
        QString rankName, groupName = "Algemeen";
        // A rank id that the kind does not have leaves the rank name empty; group names come from
        // the hall only for seated shows.
        for (const QJsonValue& rank : ranks)
            if (rank["Id"].toInt() == rankId)
                rankName = rank["Name"].toString();
        for (const TSeatedGroup& g : kSeatedGroups)
            if (k.Seated && g.Id == groupId)
                groupName = g.Name;
        rows.append(QJsonObject{{"capacityGroupId", groupId}, {"rankname", rankName}, {"rankId", rankId},
                                {"capacityGroupname", groupName}, {"capacity", count}, {"locked", 0},
                                {"reserved", reservedHere}, {"sold", soldHere}, {"rankSortorder", rankId}});
    }
    return rows;
}

// The total size of the show: 0 for an undecodable id.
int ShowPlaces(TState& state, int showId)
{
    QDate day;
    int kind = 0;
    if (!ShowFromId(showId, day, kind))
        return 0;
    const auto kept = state.CapacitySchemas.find(showId);
    int places = 0;
    // Without a stored schema, seated shows sum the hall's groups and unseated shows use the
    // kind's Capacity.
    if (kept == state.CapacitySchemas.end() && kShowKinds[kind].Seated) {
        // The seated hall's places are its seats, group by group.
        for (const TSeatedGroup& g : kSeatedGroups)
            places += HallGroupPlaces(g.Id);
        return places;
    }
    if (kept == state.CapacitySchemas.end())
        return kShowKinds[kind].Capacity;
    // With a schema, the total is the sum of its rows' counts as stored.
    for (const QJsonValue& v : kept->second)
        places += v.toObject()["count"].toInt();
    return places;
}

int GroupPlacesLeft(TState& state, int showId, int groupId)
{
    int places = 0, taken = 0;
    // Sums over every row of that group, so a group split over several schema rows is counted in
    // full; a group with no row gives 0.
    for (const QJsonValue& v : ShowCapacities(state, showId))
        if (v.toObject()["capacityGroupId"].toInt() == groupId)
            places += v.toObject()["capacity"].toInt(), taken += v.toObject()["sold"].toInt();
    return places - taken;
}

std::vector<int> IdList(const std::string& csv)
{
    std::vector<int> ids;
    // Empty parts are skipped: "3, 5,,7" gives 3, 5 and 7; a part that is not a number is added as
    // 0.
    for (const QString& part : QString::fromStdString(csv).split(',', Qt::SkipEmptyParts))
        ids.push_back(part.trimmed().toInt());
    return ids;
}

TFakeAnswer LinesAnswer(TState& state, int orderId, int showId)
{
    // Takes the order through the map's subscript operator, which would add an empty order for an
    // id that is not there.
    const TOrder& order = state.Orders[orderId];
    // The capacities belong to the show the desk has open; show id 0 decodes to no show and gives
    // an empty list.
    return TFakeAnswer::Json(ToJson({{"orderDetails", OrderLines(orderId, order)},
                                     {"capacitiesAvailable", ShowCapacities(state, showId)},
                                     {"notification", 4}, {"message", ""}}));
}

QString HeaderText(const TFakeRequest& r, const char* name)
{
    // Percent-decoded so that typed text such as "de%20Vries" is searched as "de Vries".
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header(name)));
}

bool VisitorSearchFinds(const QString& typed, const QString& text, const QString& postcode)
{
    const QString wanted = typed.trimmed().toLower();
    // An empty typed text is contained in any text, so it matches here already.
    if (text.toLower().contains(wanted))
        return true;
    const auto bare = [](QString s) { return s.remove(QLatin1Char(' ')).toLower(); };
    // The fallback ignores spaces on both sides, so "1234ab" finds the postcode "1234 AB"; text
    // made only of spaces finds nothing at this step.
    return !bare(wanted).isEmpty() && bare(postcode).contains(bare(wanted));
}

} // namespace Demo

// Lives outside the namespace; passing an empty function restores the system clock, since Now only
// uses a source that is set.
void SetDemoClock(std::function<QDateTime()> now)
{
    Demo::ClockSource() = std::move(now);
}
