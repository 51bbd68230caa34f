#include "tests/fakes/DemoVenue.h"
#include "tests/fakes/DemoHoreca.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace {

// Amounts are kept in cents; JSON only has numbers, so they become one at the very end.
QJsonValue Money(qint64 cents)
{
    return QJsonValue(static_cast<double>(cents) / 100.0);
}

std::string ToJson(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

TFakeAnswer Notice(int status, int notification, const QString& message)
{
    return TFakeAnswer::Json(ToJson({{"notification", notification}, {"message", message}}), status);
}

// "12,50": receipt amounts, exact from cents.
QString Euro(qint64 cents)
{
    // A discount line is negative: the sign goes before the whole amount.
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    cents = std::abs(cents);
    return sign + QString("%1,%2").arg(cents / 100).arg(cents % 100, 2, 10, QChar('0'));
}

QString Lower(const std::string& s)
{
    return QString::fromStdString(s).trimmed().toLower();
}

// Undoes the client's password scrambling: five filler characters at each end, the rest XOR-ed.
QString Unscramble(const std::string& value, int key)
{
    const QString text = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
    if (text.size() < 10)
        return {};
    QString inner = text.mid(5, text.size() - 10);
    for (QChar& c : inner)
        c = QChar(static_cast<char16_t>(c.unicode() ^ (key & 0xFFFF)));
    return inner;
}

// "2024-03-05T03:00:00.000Z" as the client sends it: local time with a "Z" that means nothing.
QDateTime ParseWindow(const std::string& text, const QDateTime& fallback)
{
    QString t = QString::fromStdString(text).trimmed();
    if (t.endsWith('Z'))
        t.chop(1);
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(t, Qt::ISODate);
    return dt.isValid() ? dt : fallback;
}

QString Iso(const QDateTime& dt)
{
    return dt.toString("yyyy-MM-ddTHH:mm:ss");
}

struct TTicketType {
    int Id;
    const char* Name;
    qint64 Cents;
    int Prio;       // 1 ticket, 2 product
    int SortOrder;
};

const TTicketType kTicketTypes[] = {
    {101, "Volwassene", 2500, 1, 1},
    {102, "Kind t/m 12 jaar", 1250, 1, 2},
    {103, "CJP / Student", 2000, 1, 3},
    {201, "Programmaboekje", 500, 2, 10},
    {202, "Reserveringskosten", 150, 2, 11},   // the venue's reservation fee
};

constexpr int kReservationFeeId = 202;

struct TShowKind {
    const char* Title;
    const char* SubTitle;
    int Hour, Minute, Minutes;
    int LocationId;
    const char* Location;
    bool Seated;
    int GenreId;
    int TimeSlotId;
    int Capacity;
    // The programme's own details.
    const char* Memo;
    bool HasMemoFile;
    int RoommapId;
    int SerieId;
    const char* Weekdays;     // days it plays, Monday first ("0010011"); "today" plays today only
    bool SoldOut;             // every place is gone before the demo starts
};

// ---- The programme: about thirty shows over the two weeks around today.

// The first of the kinds that play only on their own days (see ShowFromId).
constexpr int kFirstSaturdayExtra = 7;

const TShowKind kShowKinds[] = {
    {"De Gruffalo", "Familievoorstelling", 14, 0, 60, 2, "Kleine Zaal", false, 3, 1, 120,
     "Geschikt vanaf 4 jaar. Kinderwagens in de garderobe.", false, 0, 0, "0010011", false},
    {"Het Zwanenmeer", "Nationaal Ballet", 20, 0, 150, 1, "Grote Zaal", true, 1, 3, 400, "", true, 1, 2, "0000110", false},
    {"Jazz in de Foyer", "Trio Vermeer", 21, 30, 90, 3, "Foyer", false, 2, 4, 80, "", false, 0, 1, "0001100", false},
    {"Hamlet", "", 20, 15, 180, 1, "Grote Zaal", true, 4, 3, 350, "Pauze na het derde bedrijf.", false, 1, 2, "0111000", false},
    {"Cabaret Lachsalvo", "Try-out", 20, 30, 100, 2, "Kleine Zaal", false, 5, 3, 120, "", false, 0, 0, "0000110", true},
    {"Ochtendconcert", "Strijkkwartet Amstel", 11, 0, 75, 3, "Foyer", false, 2, 1, 80,
     "Koffie en thee zijn bij de prijs inbegrepen.", true, 0, 1, "0010001", false},
    {"Open repetitie", "", 0, 0, 60, 1, "Grote Zaal", true, 1, 2, 200, "", false, 1, 0, "today", false},
    // From kFirstSaturdayExtra on: Saturdays fill the day view across slots and halls; these two
    // name a hall and a time slot the preload does not know, as a programme edited after login can.
    {"Straattheater", "Op het plein", 16, 0, 45, 9, "Buitenpodium", false, 3, 1, 150, "", false, 0, 0, "0000010", false},
    {"Nachtfilm", "", 23, 30, 120, 2, "Kleine Zaal", false, 1, 9, 120, "", false, 0, 0, "0000010", false},
};

constexpr int kProgrammeDaysAround = 7;

// The open rehearsal started an hour and a half before the demo did, so the list always has a past
// show with places left.
QTime RehearsalStart()
{
    static const QTime start = [] {
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime t = now.addSecs(-90 * 60);
        if (t.date() != now.date())
            return QTime(0, 0);
        return QTime(t.time().hour(), t.time().minute() >= 30 ? 30 : 0);
    }();
    return start;
}

bool PlaysOn(const TShowKind& k, const QDate& day)
{
    const QDate today = QDate::currentDate();
    if (std::abs(today.daysTo(day)) > kProgrammeDaysAround)
        return false;
    if (QByteArray(k.Weekdays) == "today")
        return day == today;
    return k.Weekdays[day.dayOfWeek() - 1] == '1';
}

// ---- sale choices: capacity groups and categories of the seated show, product shows, card types --
// The seated show sells in two ranks and three capacity groups: rank 1 has the stalls ("Zaal") and
// the boxes ("Loge"), rank 2 the balcony ("Balkon"). Its ticket types fall in two categories,
// "Regulier" (1) and "Korting" (2). Types 101 to 103 are those of kTicketTypes (rank 2 five euros
// cheaper); the box types exist only here.

struct TSeatedGroup {
    int Id;
    const char* Name;
    int RankId;
    int Capacity;
};

const TSeatedGroup kSeatedGroups[] = {
    {4, "Zaal", 1, 250},
    {6, "Loge", 1, 30},
    {5, "Balkon", 2, 120},
};

struct TSeatedType {
    int Id;
    int GroupId;
    const char* Categories;
};

const TSeatedType kSeatedTypes[] = {
    {101, 4, "1"}, {102, 4, "1;2"}, {103, 4, "2"},
    {111, 6, "1"}, {112, 6, "1"},
    {101, 5, "1"}, {102, 5, "1;2"}, {103, 5, "2"},
};

const TTicketType kBoxTicketTypes[] = {
    {111, "Loge", 4500, 1, 4},
    {112, "Loge met champagne", 5750, 1, 5},
};

// Products are sold through shows of their own (ids ending in 0, so never a programme show). The
// last is the gift voucher of the venue's wallet: listed with its wallet type, sold through the card
// buttons.
struct TProductShow {
    int ShowId;
    const char* Title;
    int WalletTypeId;
    std::vector<TTicketType> Products;
};

const std::vector<TProductShow>& ProductShows()
{
    static const std::vector<TProductShow> shows = {
        {9010, "Programmaboekje", 0, {{901, "Programmaboekje", 500, 2, 1}}},
        {9020, "Poster 'Het Zwanenmeer'", 0, {{902, "Poster A3", 750, 2, 1}, {903, "Poster A2", 1250, 2, 2}}},
        {9030, "Koffie en thee", 0, {{904, "Koffie", 280, 2, 1}, {905, "Thee", 260, 2, 2}, {906, "Koffie groot", 340, 2, 3}}},
        {9040, "Cadeaubon De Schouwburg", 1, {{907, "Cadeaubon", 2500, 2, 1}}},
    };
    return shows;
}

const TProductShow* FindProductShow(int showId)
{
    for (const TProductShow& p : ProductShows())
        if (p.ShowId == showId)
            return &p;
    return nullptr;
}

const TTicketType* FindProduct(const TProductShow& show, int ticketTypeId)
{
    for (const TTicketType& t : show.Products)
        if (t.Id == ticketTypeId)
            return &t;
    return nullptr;
}

QJsonArray DemoProducts()
{
    QJsonArray rows;
    for (const TProductShow& p : ProductShows())
        rows.append(QJsonObject{{"id", p.ShowId}, {"title", p.Title}, {"walletTypeId", p.WalletTypeId}});
    return rows;
}

QJsonArray DemoTicketCategories(bool seated)
{
    QJsonArray rows{QJsonObject{{"Id", 1}, {"Name", "Regulier"}, {"SortOrder", 1}}};
    if (seated)
        rows.append(QJsonObject{{"Id", 2}, {"Name", "Korting"}, {"SortOrder", 2}});
    return rows;
}

QJsonObject ProductShowStatus(const TProductShow& show, bool typesOnly)
{
    QJsonArray types;
    for (const TTicketType& t : show.Products)
        types.append(QJsonObject{{"Name", t.Name}, {"SalePrice", QJsonValue(static_cast<double>(t.Cents) / 100.0)},
                                 {"TicketTypeCategoryIds", ""}, {"TicketTypeId", t.Id}, {"RankId", 0},
                                 {"CapacityGroupId", 0}, {"BookingPrice", 0}, {"Tax", 21}, {"Prio", t.Prio},
                                 {"SortOrder", t.SortOrder}, {"IntersolveVoucherLeadingDigits", ""},
                                 {"IntersolveIssuedVoucherId", ""}, {"PasId", 0}});
    if (typesOnly)
        return {{"ticketTypes", types}};
    return {{"capacitiesAvailable", QJsonArray{}}, {"ranks", QJsonArray{}}, {"sections", QJsonArray{}},
            {"ticketCategories", QJsonArray{}}, {"ticketTypes", types},
            {"scanStatus", QJsonArray{QJsonObject{{"scanCount", 0}, {"scanCountForeignTickets", 0}, {"scanCountPeopleExit", 0}}}}};
}

// The card types of the wallet product: a money wallet and a strip card of ten euros a unit.
QJsonArray DemoCardTypes()
{
    const QString validity = QDateTime(QDate::currentDate().addYears(1), QTime(0, 0)).toString("yyyy-MM-ddTHH:mm:ss");
    return {QJsonObject{{"Id", 1}, {"Name", "Cadeaubon"}, {"additionalPaymentAllowed", true}, {"individualUseOnly", false},
                        {"defaultValidity", validity}, {"amountPerUnit", 0}, {"maxRevalueAmount", 50000},
                        {"maxDevalueAmount", 0}, {"sortOrder", 1}},
            QJsonObject{{"Id", 2}, {"Name", "Strippenkaart 10 ritten"}, {"additionalPaymentAllowed", false},
                        {"individualUseOnly", true}, {"defaultValidity", validity}, {"amountPerUnit", 1000},
                        {"maxRevalueAmount", 0}, {"maxDevalueAmount", 0}, {"sortOrder", 2}}};
}

struct TLine {
    int OrderItemId;
    int ShowId;
    int TicketTypeId;
    int RankId;
    int Count;
    qint64 Cents;
    bool WaitingList = false;   // on the waiting list: holds no seat
    bool Taken = false;         // handed out
    bool Scanned = false;
    int BookedBackIn = 0;       // the order it was booked back or rebooked into
    int BarcodeVersion = 0;     // raised when the barcode is reset
    // Set only by the demo orders to load (InstallDemoOrdersToLoad).
    bool ShopProduct = false;   // sold in the foyer shop, under the shop's show
    QJsonObject ShopMembers;    // a line of the bar register: its name, capacity kind and discounted line
    int RebookOrderId = 0;      // the order the line was rebooked to
    int ExternalType = 0;
    QString ExternalRef1, ExternalRef2, ExtraInfo;
    // A ticket's seat in the hall (SeatsKept): its id and labels; "" row and id 0 while it has none yet.
    bool SeatsKept = false;
    QString SeatRow, SeatNumbers;
    quint32 SeatId = 0;
};

// What a line costs: a ticket line is one ticket; a product line with a count carries the price of
// all its pieces.
qint64 LineCents(const TLine& l)
{
    return l.Cents * std::abs(l.Count);
}

struct TOrder {
    std::vector<TLine> Lines;
    bool Committed = false;
    int Status = 3;     // locked while it is being sold
    std::vector<std::pair<int, qint64>> Payments;   // payment type, cents
    int VisitorId = 0;
    int RebookedFrom = 0;   // the order whose lines this one took over
    int TilloraId = 0;      // the desk that committed it (cash books sum per desk)
    // Set only by the demo orders to load: members added to each payment (by position), the
    // hospitality tables and the status of the order's info ("c" for a finished table booking).
    std::vector<QJsonObject> PaymentExtras;
    QJsonArray HorecaTables;
    QString InfoStatus;
    QDateTime CommittedAt;  // when it was committed (the order histories list it then)
    QString Note;           // the order's memo
};

// One cell of the seated hall's plan for one show (see the seated hall below).
struct TDemoSeat {
    QString Status = "0";      // "0" free, "B" blocked, "L" held by an order, "1" sold, "i" scanned, "G" gap
    int OrderId = 0;
    QString Organisation, LastName, AccountName, PaymentIds;
    int BasResult = 0;
    QDateTime Locked;
};

struct TState {
    TDemoVenueOptions Options;
    QString Token;
    std::mutex Mutex;
    std::map<int, TOrder> Orders;
    std::map<int, int> Sold;        // show id -> tickets sold or held by an order
    int NextOrderId = 5001;
    int NextItemId = 90001;
    std::map<int, std::map<quint32, TDemoSeat>> Halls;   // show id -> seat id -> state, made on first use
    std::map<int, QJsonArray> CapacitySchemas;           // show id -> capacity rows "SetCapacities" stored
    int NextCapacityId = 801;
    std::shared_ptr<TDemoHoreca> Horeca;                 // the bar register's products and capacities

    bool Authorised(const TFakeRequest& r) const { return QString::fromStdString(r.Header("Authorization")) == "Bearer " + Token; }
};

// Show ids encode their day and kind, so every window asks for the same programme.
int ShowId(const QDate& day, int kind)
{
    return static_cast<int>(QDate(2020, 1, 1).daysTo(day)) * 10 + kind + 1;
}

bool ShowFromId(int id, QDate& day, int& kind)
{
    kind = id % 10 - 1;
    if (id <= 0 || kind < 0 || kind >= static_cast<int>(std::size(kShowKinds)))
        return false;
    day = QDate(2020, 1, 1).addDays(id / 10);
    // The Saturday extras exist only on the days they play, so small ids stay unknown shows.
    return kind < kFirstSaturdayExtra || PlaysOn(kShowKinds[kind], day);
}

QDateTime ShowStart(const QDate& day, const TShowKind& k)
{
    if (QByteArray(k.Weekdays) == "today")
        return QDateTime(day, RehearsalStart());
    return QDateTime(day, QTime(k.Hour, k.Minute));
}

// The foyer shop's products: sold under a show of their own that has no start (kShopShowId).
const TTicketType kShopProducts[] = {
    {301, "Koffie", 300, 5, 1},
    {302, "Rode wijn", 450, 5, 2},
    {303, "Bitterballen (8 st.)", 750, 5, 3},
};
constexpr int kShopShowId = 9;   // no day and kind: ShowFromId refuses it

const TTicketType* FindTicketType(int id)
{
    for (const auto& t : kTicketTypes)
        if (t.Id == id)
            return &t;
    for (const auto& t : kBoxTicketTypes)
        if (t.Id == id)
            return &t;
    for (const auto& t : kShopProducts)
        if (t.Id == id)
            return &t;
    return nullptr;
}

QJsonArray Ranks(const TShowKind& k)
{
    if (k.Seated)
        return {QJsonObject{{"Id", 1}, {"Name", "Rang 1"}, {"SortOrder", 1}}, QJsonObject{{"Id", 2}, {"Name", "Rang 2"}, {"SortOrder", 2}}};
    return {QJsonObject{{"Id", 3}, {"Name", "Vrije plaats"}, {"SortOrder", 1}}};
}

QJsonArray SeatedCapacities(int sold)
{
    QJsonArray rows;
    for (const TSeatedGroup& g : kSeatedGroups) {
        const int soldHere = std::clamp(sold, 0, g.Capacity);
        sold -= soldHere;
        const bool rank1 = g.RankId == 1;
        rows.append(QJsonObject{{"capacityGroupId", g.Id}, {"rankname", rank1 ? "Rang 1" : "Rang 2"}, {"rankId", g.RankId},
                                {"capacityGroupname", g.Name}, {"capacity", g.Capacity - soldHere}, {"locked", 0},
                                {"reserved", 0}, {"sold", soldHere}, {"rankSortorder", g.RankId}});
    }
    return rows;
}

QJsonArray Capacities(const TShowKind& k, int sold)
{
    if (k.Seated)
        return SeatedCapacities(sold);
    QJsonArray rows;
    const QJsonArray ranks = Ranks(k);
    const int perRank = k.Capacity / static_cast<int>(ranks.size());
    for (qsizetype i = 0; i < ranks.size(); ++i) {
        const QJsonObject rank = ranks[i].toObject();
        const int soldHere = i == 0 ? std::min(sold, perRank) : std::max(0, sold - perRank);
        rows.append(QJsonObject{{"capacityGroupId", 1}, {"rankname", rank["Name"]}, {"rankId", rank["Id"]},
                                {"capacityGroupname", "Algemeen"}, {"capacity", perRank - soldHere}, {"locked", 0},
                                {"reserved", 0}, {"sold", soldHere}, {"rankSortorder", rank["SortOrder"]}});
    }
    return rows;
}

QJsonArray SeatedTicketTypes()
{
    QJsonArray rows;
    for (const TSeatedType& st : kSeatedTypes) {
        const TTicketType* t = FindTicketType(st.Id);
        int rankId = 1;
        for (const TSeatedGroup& g : kSeatedGroups)
            if (g.Id == st.GroupId)
                rankId = g.RankId;
        const qint64 cents = rankId == 2 ? t->Cents - 500 : t->Cents;
        rows.append(QJsonObject{{"Name", t->Name}, {"SalePrice", Money(cents)}, {"TicketTypeCategoryIds", st.Categories},
                                {"TicketTypeId", t->Id}, {"RankId", rankId}, {"CapacityGroupId", st.GroupId},
                                {"BookingPrice", Money(0)}, {"Tax", Money(9)}, {"Prio", 1}, {"SortOrder", t->SortOrder},
                                {"IntersolveVoucherLeadingDigits", ""}, {"IntersolveIssuedVoucherId", ""}, {"PasId", 0}});
    }
    const TTicketType* booklet = FindTicketType(201);
    rows.append(QJsonObject{{"Name", booklet->Name}, {"SalePrice", Money(booklet->Cents)}, {"TicketTypeCategoryIds", ""},
                            {"TicketTypeId", booklet->Id}, {"RankId", 1}, {"CapacityGroupId", 0},
                            {"BookingPrice", Money(0)}, {"Tax", Money(21)}, {"Prio", 2}, {"SortOrder", booklet->SortOrder},
                            {"IntersolveVoucherLeadingDigits", ""}, {"IntersolveIssuedVoucherId", ""}, {"PasId", 0}});
    return rows;
}

QJsonArray TicketTypes(const TShowKind& k)
{
    if (k.Seated)
        return SeatedTicketTypes();
    QJsonArray rows;
    for (const QJsonValue& rv : Ranks(k)) {
        const QJsonObject rank = rv.toObject();
        for (const auto& t : kTicketTypes) {
            if (t.Prio == 2 && rank["Id"].toInt() != Ranks(k)[0].toObject()["Id"].toInt())
                continue; // a product once per show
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
    const TTicketType* t = FindProduct(show, l.TicketTypeId);
    const QString now = Iso(QDateTime::currentDateTime());
    return QJsonObject{{"OrderId", orderId}, {"OrderItemId", l.OrderItemId}, {"OrderDateTime", now},
                       {"ShowId", l.ShowId}, {"ShowTitle", show.Title}, {"ShowDateTimeStart", now},
                       {"RankName", ""}, {"RankId", 0}, {"VistorId", 0}, {"TicketTypeId", l.TicketTypeId},
                       {"TicketTypeName", t ? t->Name : ""}, {"TicketScanStatus", ""}, {"SalePrice", Money(LineCents(l))},
                       {"BookingPrice", Money(0)}, {"TicketId", l.OrderItemId}, {"Barcode", QString("DEMO%1").arg(l.OrderItemId)},
                       {"TicketTaken", false}, {"IsProduct", true}, {"IsShopProduct", false},
                       {"Count", l.Count}, {"BookedBackIn", 0}, {"Location", ""}, {"HasRoommap", false},
                       {"ExtraInfo", ""}, {"OrderIsPayed", false}, {"VAT", Money(0)}, {"ExternalType", 0},
                       {"PriceIsEditable", false}, {"IsChecked", true}, {"orderStatus", 3}, {"OrderItemDateTime", now}};
}

QJsonObject LineJson(int orderId, const TLine& l, int orderStatus = -1)
{
    if (const TProductShow* product = FindProductShow(l.ShowId))
        return ProductLineJson(orderId, l, *product);
    QDate day;
    int kind = 0;
    const bool isShow = ShowFromId(l.ShowId, day, kind);
    static const TShowKind kShop{"Foyer en winkel", "", 0, 0, 0, 3, "Foyer", false, 0, 0, 0};
    const TShowKind& k = isShow ? kShowKinds[kind] : kShop;
    const QDateTime start = isShow ? ShowStart(day, k) : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    const TTicketType* t = FindTicketType(l.TicketTypeId);
    const QString now = Iso(QDateTime::currentDateTime());
    QJsonObject line{{"OrderId", orderId}, {"OrderItemId", l.OrderItemId}, {"OrderDateTime", now},
                       {"ShowId", l.ShowId}, {"ShowTitle", k.Title}, {"ShowDateTimeStart", Iso(start)},
                       {"RankName", l.RankId == 2 ? "Rang 2" : l.RankId == 1 ? "Rang 1" : "Vrije plaats"},
                       {"RankId", l.RankId}, {"VistorId", 0}, {"TicketTypeId", l.TicketTypeId},
                       {"TicketTypeName", t ? t->Name : ""}, {"TicketScanStatus", l.Scanned ? "S" : "N"},
                       {"SalePrice", Money(LineCents(l))}, {"BookingPrice", Money(0)}, {"TicketId", l.OrderItemId},
                       {"Barcode", QString("DEMO%1").arg(l.OrderItemId) + (l.BarcodeVersion ? QString("-%1").arg(l.BarcodeVersion) : QString())},
                       {"TicketTaken", l.Taken}, {"IsProduct", t && t->Prio == 2}, {"IsShopProduct", false},
                       {"Count", l.Count}, {"BookedBackIn", l.BookedBackIn}, {"Location", k.Location},
                       {"HasRoommap", k.Seated && t && t->Prio == 1},
                       // Tickets of orders made before the run sit somewhere in their rank's part of the hall.
                       {"RoommapRow", k.Seated ? QString::number(l.RankId == 2 ? 11 + l.OrderItemId % 4 : 1 + l.OrderItemId % 10) : QString()},
                       {"RoommapSeat", k.Seated ? QString::number(1 + l.OrderItemId % 21) : QString()},
                       {"ExtraInfo", ""}, {"OrderIsPayed", orderStatus == 0 || orderStatus == 1}, {"VAT", Money(0)},
                       {"ExternalType", 0}, {"PriceIsEditable", false}, {"IsChecked", true},
                       {"orderStatus", orderStatus >= 0 ? orderStatus : l.WaitingList ? 4 : 3},
                       {"OrderItemDateTime", now}};
    if (l.SeatsKept)
        line["RoommapRow"] = l.SeatRow, line["RoommapSeat"] = l.SeatNumbers;
    if (l.ShopProduct)
        line["IsShopProduct"] = true, line["IsProduct"] = true, line["Barcode"] = "", line["CapacityIsUnlimited"] = l.TicketTypeId != 303;
    for (auto it = l.ShopMembers.begin(); it != l.ShopMembers.end(); ++it)
        line[it.key()] = it.value();
    if (l.RebookOrderId)
        line["RebookOrderId"] = l.RebookOrderId, line["OrderItemRebookOrderId"] = l.RebookOrderId;
    if (l.ExternalType)
        line["ExternalType"] = l.ExternalType;
    if (!l.ExternalRef1.isEmpty() || !l.ExternalRef2.isEmpty())
        line["ExternalRef1"] = l.ExternalRef1, line["ExternalRef2"] = l.ExternalRef2;
    if (!l.ExtraInfo.isEmpty())
        line["ExtraInfo"] = l.ExtraInfo;
    return line;
}

// Case-insensitive member lookup, also without the record fields' "F"/"f" prefix.
QJsonValue Member(const QJsonObject& o, const QString& name)
{
    for (auto it = o.begin(); it != o.end(); ++it) {
        QString key = it.key();
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
        if (key.size() > 1 && (key[0] == 'f' || key[0] == 'F') && key.mid(1).compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

int ToInt(const QJsonValue& v)
{
    return v.isString() ? v.toString().toInt() : v.toInt();
}

int HeaderInt(const TFakeRequest& r, const char* name)
{
    return QString::fromStdString(r.Header(name)).trimmed().toInt();
}

// What a commit brings besides the order: the payments, the visitor and rebooked lines, whose
// original lines are then booked back into this order. Called with the state locked.
void RecordCommit(TState& state, int orderId, const TFakeRequest& r)
{
    TOrder& order = state.Orders[orderId];
    order.VisitorId = HeaderInt(r, "VisitorId");
    order.TilloraId = HeaderInt(r, "TilloraId");
    order.CommittedAt = QDateTime::currentDateTime();
    const QByteArray payments = QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header("orderPayments"))).toUtf8();
    for (const QJsonValue& v : QJsonDocument::fromJson(payments).array())
        order.Payments.emplace_back(ToInt(Member(v.toObject(), "paymentTypeId")),
                                    qRound64(Member(v.toObject(), "amount").toDouble() * 100));
    for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).array()) {
        const QJsonObject line = v.toObject();
        if (!Member(line, "isRebook").toBool())
            continue;
        auto from = state.Orders.find(ToInt(Member(line, "orderId")));
        if (from == state.Orders.end())
            continue;
        for (TLine& l : from->second.Lines)
            if (l.OrderItemId == ToInt(Member(line, "orderItemId")) && l.BookedBackIn == 0)
                l.BookedBackIn = orderId;
        order.RebookedFrom = from->first;
    }
}


// ---- Orders after the sale: loading, deleting lines, ticket states, ticket types, book back, rebook.

// The lines of an order as the back end lists them, newest first. Called with the state locked.
QJsonArray OrderLines(int orderId, const TOrder& order)
{
    QJsonArray lines;
    for (auto it = order.Lines.rbegin(); it != order.Lines.rend(); ++it)
        lines.append(LineJson(orderId, *it, order.Status));
    return lines;
}

QJsonArray ShowCapacities(TState& state, int showId)
{
    QDate day;
    int kind = 0;
    return ShowFromId(showId, day, kind) ? Capacities(kShowKinds[kind], state.Sold[showId]) : QJsonArray{};
}

// Frees the seat a ticket line holds. Called with the state locked.
void ReleaseSeat(TState& state, const TLine& l)
{
    if (const TTicketType* t = FindTicketType(l.TicketTypeId); t && t->Prio == 1 && !l.WaitingList)
        state.Sold[l.ShowId] -= l.Count;
}

std::vector<int> IdList(const std::string& csv)
{
    std::vector<int> ids;
    for (const QString& part : QString::fromStdString(csv).split(',', Qt::SkipEmptyParts))
        ids.push_back(part.trimmed().toInt());
    return ids;
}

TFakeAnswer LinesAnswer(TState& state, int orderId, int showId)
{
    const TOrder& order = state.Orders[orderId];
    return TFakeAnswer::Json(ToJson({{"orderDetails", OrderLines(orderId, order)},
                                     {"capacitiesAvailable", ShowCapacities(state, showId)},
                                     {"notification", 4}, {"message", ""}}));
}

// The visitor of an order as its load gives it (with the order histories' block).
QJsonObject OrderVisitorJson(int visitorId);

void FreeTicketSeat(TState& state, int orderId, const TLine& l);

void InstallDemoOrderHistory(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    backend.On("GET", "/GetOrderDetails", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        const int orderId = HeaderInt(r, "orderId");
        const auto order = state->Orders.find(orderId);
        if (order == state->Orders.end())
            return TFakeAnswer::Json(ToJson({{"orderId", 0}, {"orderDetails", QJsonArray{}}}));
        const TOrder& o = order->second;
        QJsonArray payments;
        int n = 0;
        for (const auto& [type, cents] : o.Payments) {
            QJsonObject payment{{"Id", ++n}, {"Name", type == 1 ? "Contant" : type == 2 ? "PIN" : "Overig"},
                                {"Amount", Money(cents)}, {"PaymentTypeId", type},
                                {"timeDateStamp", Iso(QDateTime::currentDateTime())}};
            if (n <= static_cast<int>(o.PaymentExtras.size()))
                for (auto it = o.PaymentExtras[n - 1].begin(); it != o.PaymentExtras[n - 1].end(); ++it)
                    payment[it.key()] = it.value();
            payments.append(payment);
        }
        QJsonObject visitor;
        if (o.VisitorId > 0)
            visitor = OrderVisitorJson(o.VisitorId);
        return TFakeAnswer::Json(ToJson(
            {{"orderId", orderId}, {"orderStatus", o.Status}, {"OrderIsPayed", o.Status == 0 || o.Status == 1},
             {"note", o.Note}, {"orderDetails", OrderLines(orderId, o)},
             {"visitor", o.VisitorId > 0 ? QJsonValue(visitor) : QJsonValue(QJsonArray{})},
             {"zkWalletCodes", QJsonArray{}}, {"passes", QJsonArray{}}, {"paymentDetails", payments},
             {"orderInfo", QJsonArray{QJsonObject{{"tilloraName", "Kassa Hal"}, {"AccountName", "Demo Kassamedewerker"},
                                                  {"TimeDateStamp", Iso(QDateTime::currentDateTime())},
                                                  {"Status", o.InfoStatus.isEmpty() ? QString::number(o.Status) : o.InfoStatus}}}},
             {"horecaTables", o.HorecaTables}}));
    });

    backend.On("POST", "/DiscardOrderItems", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        const int orderId = HeaderInt(r, "orderId");
        auto order = state->Orders.find(orderId);
        if (order == state->Orders.end() || order->second.Committed)
            return Notice(400, 2, "Deze regels kunnen niet meer worden verwijderd.");
        const std::vector<int> ids = IdList(r.Header("includedOrderDetailIds"));
        auto& lines = order->second.Lines;
        for (auto it = lines.begin(); it != lines.end();) {
            if (std::find(ids.begin(), ids.end(), it->OrderItemId) != ids.end()) {
                ReleaseSeat(*state, *it);
                FreeTicketSeat(*state, orderId, *it);
                it = lines.erase(it);
            } else {
                ++it;
            }
        }
        return LinesAnswer(*state, orderId, HeaderInt(r, "activeShowId"));
    });

    backend.On("POST", "/TicketUpdate", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        const int orderId = HeaderInt(r, "orderId");
        auto order = state->Orders.find(orderId);
        if (order == state->Orders.end())
            return Notice(404, 2, "Deze bestelling bestaat niet (meer).");
        const std::vector<int> ids = IdList(r.Header("includedOrderDetailIds"));
        const int kind = HeaderInt(r, "ticketSetStatusType");
        for (TLine& l : order->second.Lines) {
            if (std::find(ids.begin(), ids.end(), l.OrderItemId) == ids.end())
                continue;
            switch (kind) {
            case 0: l.Taken = false; break;
            case 1: case 5: l.Scanned = true; break;
            case 2: l.Scanned = false; break;
            case 3: ++l.BarcodeVersion; l.Scanned = false; break;
            case 4: l.Taken = true; break;
            default: return Notice(400, 2, "Onbekende status.");
            }
        }
        return LinesAnswer(*state, orderId, 0);
    });

    backend.On("GET", "/OrderItemUpdateTicketType", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        const int orderId = HeaderInt(r, "orderId");
        auto order = state->Orders.find(orderId);
        const TTicketType* type = FindTicketType(HeaderInt(r, "ticketTypeId"));
        if (order == state->Orders.end() || order->second.Committed || !type)
            return Notice(400, 2, "Het tickettype kan niet worden gewijzigd.");
        for (TLine& l : order->second.Lines) {
            if (l.OrderItemId != HeaderInt(r, "orderItemId"))
                continue;
            l.TicketTypeId = type->Id;
            l.Cents = qRound64(QString::fromStdString(r.Header("salePrice")).toDouble() * 100);
        }
        return LinesAnswer(*state, orderId, 0);
    });

    backend.On("GET", "/GetPaymentTypes", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        QJsonArray rows;
        if (auto order = state->Orders.find(HeaderInt(r, "orderId")); order != state->Orders.end())
            for (const auto& [type, cents] : order->second.Payments)
                rows.append(QJsonObject{{"PaymentTypeId", type}, {"Amount", Money(cents)}, {"ExtraInfo", ""},
                                        {"ExternalTypeId", 0}, {"ExternalRef1", ""}, {"ExternalRef2", ""}});
        return TFakeAnswer::Json(ToJson({{"paymentTypes", rows}}));
    });

    // Booking back moves the chosen lines (all lines of a reservation when none is chosen) into a new
    // order of booking-back lines.
    backend.On("POST", "/BookbackOrderItems", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        const int orderId = HeaderInt(r, "orderId");
        auto order = state->Orders.find(orderId);
        if (order == state->Orders.end() || !order->second.Committed)
            return Notice(400, 2, "Alleen afgeronde bestellingen kunnen worden teruggeboekt.");
        std::vector<int> ids;
        for (const QJsonValue& v : QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).array())
            ids.push_back(ToInt(Member(v.toObject(), "orderItemId")));
        const bool all = ids.empty() && order->second.Status == 2;
        const int bookbackId = state->NextOrderId++;
        TOrder bookback;
        bookback.Committed = true;
        bookback.Status = 0;
        qint64 refund = 0;
        for (TLine& l : order->second.Lines) {
            const bool chosen = all || std::find(ids.begin(), ids.end(), l.OrderItemId) != ids.end();
            if (!chosen || l.BookedBackIn != 0 || l.Taken)
                continue;
            l.BookedBackIn = bookbackId;
            ReleaseSeat(*state, l);
            FreeTicketSeat(*state, orderId, l);
            TLine back = l;
            back.OrderItemId = state->NextItemId++;
            back.Count = -l.Count;
            back.BookedBackIn = 0;
            bookback.Lines.push_back(back);
            refund += l.Cents * l.Count;
        }
        if (bookback.Lines.empty())
            return Notice(400, 2, "Er is niets om terug te boeken.");
        bookback.Payments.emplace_back(HeaderInt(r, "paymentTypeId"), -refund);
        state->Orders[bookbackId] = bookback;
        return TFakeAnswer::Json(ToJson({{"BookbackedOrderId", bookbackId}, {"ClientDoc", QJsonValue::Null},
                                         {"hasMessage", "false"}, {"confirmationMessage", ""}, {"hasError", "false"},
                                         {"notification", 4}, {"message", ""},
                                         {"orderDetails", OrderLines(orderId, state->Orders[orderId])}}));
    });

    backend.On("GET", "/DeleteOrderFromHorecaTableOrders", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        return TFakeAnswer::Json("{}");
    });

    // The order a line was booked back into (reversed) or the order that holds it.
    backend.On("GET", "/GetOrderIdFromDetail", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        const int lineId = HeaderInt(r, "orderDetailId");
        const bool reversed = Lower(r.Header("IsReversed")) == "true";
        for (const auto& [id, order] : state->Orders)
            for (const TLine& l : order.Lines)
                if (l.OrderItemId == lineId && reversed && l.Count < 0 && l.BookedBackIn == 0) {
                    // A booking-back line: the order holding the line it booked back.
                    for (const auto& [fromId, from] : state->Orders)
                        for (const TLine& original : from.Lines)
                            if (original.BookedBackIn == lineId)
                                return TFakeAnswer::Json(ToJson({{"OrderId", fromId}}));
                } else if (l.OrderItemId == lineId) {
                    return TFakeAnswer::Json(ToJson({{"OrderId", reversed ? l.BookedBackIn : id}}));
                }
        return TFakeAnswer::Json(ToJson({{"OrderId", 0}}));
    });

    // For a rebooked order the order that took its lines over; for a rebook order the one it came from.
    backend.On("GET", "/GetOrderIdFromRebookId", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        const int orderId = HeaderInt(r, "orderId");
        if (Lower(r.Header("isBookedBackOrder")) == "true") {
            for (const auto& [id, order] : state->Orders)
                if (order.RebookedFrom == orderId)
                    return TFakeAnswer::Json(ToJson({{"OrderId", id}}));
            return TFakeAnswer::Json(ToJson({{"OrderId", 0}}));
        }
        const auto order = state->Orders.find(orderId);
        return TFakeAnswer::Json(ToJson({{"OrderId", order != state->Orders.end() ? order->second.RebookedFrom : 0}}));
    });
}

// ---- visitors, passes, photos, order history and promo codes -------------------------------
// Routes "/GetVisitorViaPasscode" (header pascode), "/GetVisitorImage" and "/GetPromoCode" (header
// code); "/GetVisitor" and "/GetOrderHistory" are those of the order histories and the search.

constexpr int kDemoVisitorId = 1001;
constexpr const char* kDemoPassBarcode = "DP100200300";

// An 8x8 blue JPEG: the demo visitor's pass photo.
constexpr const char* kDemoVisitorPhotoBase64 =
    "/9j/4AAQSkZJRgABAQEAYABgAAD/2wBDABALDA4MChAODQ4SERATGCgaGBYWGDEjJR0oOjM9PDkzODdASFxOQERXRTc4UG1RV19iZ2hnPk1xeXBkeFxl"
    "Z2P/2wBDARESEhgVGC8aGi9jQjhCY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2NjY2P/wAARCAAIAAgDASIAAhEB"
    "AxEB/8QAHwAAAQUBAQEBAQEAAAAAAAAAAAECAwQFBgcICQoL/8QAtRAAAgEDAwIEAwUFBAQAAAF9AQIDAAQRBRIhMUEGE1FhByJxFDKBkaEII0KxwRVS"
    "0fAkM2JyggkKFhcYGRolJicoKSo0NTY3ODk6Q0RFRkdISUpTVFVWV1hZWmNkZWZnaGlqc3R1dnd4eXqDhIWGh4iJipKTlJWWl5iZmqKjpKWmp6ipqrKz"
    "tLW2t7i5usLDxMXGx8jJytLT1NXW19jZ2uHi4+Tl5ufo6erx8vP09fb3+Pn6/8QAHwEAAwEBAQEBAQEBAQAAAAAAAAECAwQFBgcICQoL/8QAtREAAgEC"
    "BAQDBAcFBAQAAQJ3AAECAxEEBSExBhJBUQdhcRMiMoEIFEKRobHBCSMzUvAVYnLRChYkNOEl8RcYGRomJygpKjU2Nzg5OkNERUZHSElKU1RVVldYWVpj"
    "ZGVmZ2hpanN0dXZ3eHl6goOEhYaHiImKkpOUlZaXmJmaoqOkpaanqKmqsrO0tba3uLm6wsPExcbHyMnK0tPU1dbX2Nna4uPk5ebn6Onq8vP09fb3+Pn6"
    "/9oADAMBAAIRAxEAPwCeiiivePFP/9k=";

QJsonObject DemoVisitorReply()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QJsonObject visitor{
        {"Id", kDemoVisitorId}, {"DateModified", Iso(now.addDays(-3))}, {"Email", "anna.devries@example.org"},
        {"OnMailingList", true}, {"Gender", false}, {"Gender2", 2}, {"Organisation", ""}, {"Initials", "A."},
        {"Firstname", "Anna"}, {"Infix", "de"}, {"Lastname", "Vries"}, {"Street", "Schouwburgplein"},
        {"Housenumber", "1"}, {"Zipcode", "1234 AB"}, {"City", "Demodorp"}, {"Phonenumber1", "010-1234567"},
        {"PhoneMobile", ""}, {"Phonenumber2", ""}, {"InNameOf", ""}, {"DateOfBirth", "1985-04-12T00:00:00"},
        {"BankAccount", ""}, {"Notes", "Vaste bezoeker."}, {"CountryId", 1}, {"HasTicketsToCollect", false},
        {"IsLightUser", false}, {"ScannedPasStatus", ""}, {"Characteristics", "1"}, {"Interests", ""}};
    const QJsonArray passes{QJsonObject{
        {"id", 501}, {"title", "Theaterpas"}, {"barcode", kDemoPassBarcode}, {"noExpirationDate", false},
        {"validTo", Iso(QDateTime(now.date().addYears(1), QTime(0, 0)))},
        {"validFrom", Iso(QDateTime(now.date().addYears(-1), QTime(0, 0)))}, {"barcodePreChars", "DP"},
        {"pasStatus", 1}, {"notes", ""}}};
    const QJsonArray wallets{QJsonObject{
        {"cardTypeName", "Theaterbon"}, {"code", "6064361234567890"}, {"isUnitCard", false}, {"isWallet", true}}};
    return {{"visitor", visitor}, {"passes", passes}, {"zkWalletCodes", wallets}};
}

QJsonObject DemoPromoCode(int id, int codeId, const QString& value, const char* name, int kenmerkId,
                          const char* ticketTypeIds, bool valid, bool used)
{
    const QDate today = QDate::currentDate();
    return {{"id", id}, {"promotionalCodeId", codeId}, {"value", value}, {"visitorId", 0}, {"used", used},
            {"isValid", valid}, {"activationDate", Iso(QDateTime(today.addDays(-10), QTime(0, 0)))},
            {"isPublished", true}, {"name", name}, {"kenmerkId", kenmerkId}, {"isGlobalPromoCode", false},
            {"codesPerVisitor", 1}, {"validFrom", Iso(QDateTime(today.addDays(-10), QTime(0, 0)))},
            {"validTo", Iso(QDateTime(today.addDays(60), QTime(0, 0)))}, {"timeDateStamp", Iso(QDateTime::currentDateTime())},
            {"ticketTypeIds", ticketTypeIds}};
}

void InstallDemoVisitors(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    backend.On("GET", "/GetVisitorViaPasscode", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        if (Lower(r.Header("pascode")) != Lower(kDemoPassBarcode))
            return Notice(404, 2, "Deze pas is niet bekend.");
        return TFakeAnswer::Json(ToJson(DemoVisitorReply()));
    });
    backend.On("GET", "/GetVisitorImage", [state](const TFakeRequest& r) {
        if (!state->Authorised(r) || HeaderInt(r, "visitorId") != kDemoVisitorId)
            return TFakeAnswer::Text("", 404);
        return TFakeAnswer::Text(QByteArray::fromBase64(kDemoVisitorPhotoBase64).toStdString(), 200, "image/jpeg");
    });
    backend.On("GET", "/GetPromoCode", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const QString code = QString::fromStdString(r.Header("code")).trimmed();
        QJsonObject model;
        if (code.compare("ZOMER25", Qt::CaseInsensitive) == 0)
            model = DemoPromoCode(1, 10, code, "Zomeractie", 5, "[101,102]", true, false);
        else if (code.compare("WELKOM10", Qt::CaseInsensitive) == 0)
            model = DemoPromoCode(2, 11, code, "Welkomstkorting", 9, "[103]", true, false);
        else if (code.compare("GEBRUIKT", Qt::CaseInsensitive) == 0)
            model = DemoPromoCode(3, 12, code, "Voorjaarsactie", 6, "[101]", true, true);
        else   // a code the back end does not know: a row that names no code
            model = QJsonObject{{"id", 0}, {"promotionalCodeId", 0}, {"value", ""}, {"kenmerkId", 0}, {"isValid", false},
                                {"used", false}, {"ticketTypeIds", ""}};
        return TFakeAnswer::Json(ToJson({{"promoCodeModel", model}}));
    });
}

// ---- order histories and the visitor and open-order search -----------------------------------
// Routes "/GetVisitor" (header visitorId), "/GetOrderHistory" (headers fromDateTime, toDateTime,
// searchstring, visitorId: 0 for every visitor) over the seeded orders and those committed in the
// run, and "/GetVisitorsAndOpenOrders" (headers searchstring, getonlyActualData) over the seeded
// visitors and the orders still to be collected. Empty lists come as one blank row, as the real back
// end answers them.

struct TSearchVisitor {
    int Id;
    const char* Firstname;
    const char* Infix;
    const char* Lastname;
    const char* Email;
    const char* Street;
    const char* Housenumber;
    const char* Zipcode;
    const char* City;
    const char* Phone;
};

// The first is the demo visitor of the pass and the photo; the third is typed in lower case, as
// visitors who register online often do.
const TSearchVisitor kSearchVisitors[] = {
    {kDemoVisitorId, "Anna", "de", "Vries", "anna.devries@example.org", "Schouwburgplein", "1", "1234 AB", "Demodorp",
     "010-1234567"},
    {1002, "Piet", "", "Jansen", "piet.jansen@example.org", "Dorpsstraat", "12", "1234 CD", "Demodorp", "06-12345678"},
    {1003, "kees", "van", "dijk", "kees@example.org", "Kerkweg", "3a", "2345 EF", "Speelstad", ""},
};

const TSearchVisitor* FindSearchVisitor(int id)
{
    for (const auto& v : kSearchVisitors)
        if (v.Id == id)
            return &v;
    return nullptr;
}

QJsonObject OrderVisitorJson(int visitorId)
{
    if (const TSearchVisitor* v = FindSearchVisitor(visitorId))
        return {{"Id", v->Id}, {"Lastname", v->Lastname}, {"Firstname", v->Firstname}, {"Infix", v->Infix}};
    return {{"Id", visitorId}, {"Lastname", "Jansen"}, {"Firstname", "Anna"}};
}

QJsonObject SearchVisitorReply(const TSearchVisitor& v)
{
    if (v.Id == kDemoVisitorId)
        return DemoVisitorReply();
    const QJsonObject visitor{
        {"Id", v.Id}, {"DateModified", Iso(QDateTime::currentDateTime().addDays(-30))}, {"Email", v.Email},
        {"OnMailingList", false}, {"Gender", false}, {"Gender2", 0}, {"Organisation", ""}, {"Initials", ""},
        {"Firstname", v.Firstname}, {"Infix", v.Infix}, {"Lastname", v.Lastname}, {"Street", v.Street},
        {"Housenumber", v.Housenumber}, {"Zipcode", v.Zipcode}, {"City", v.City}, {"Phonenumber1", v.Phone},
        {"PhoneMobile", ""}, {"Phonenumber2", ""}, {"InNameOf", ""}, {"DateOfBirth", QJsonValue::Null},
        {"BankAccount", ""}, {"Notes", ""}, {"CountryId", 1}, {"HasTicketsToCollect", true},
        {"IsLightUser", false}, {"ScannedPasStatus", ""}, {"Characteristics", ""}, {"Interests", ""}};
    return {{"visitor", visitor}, {"passes", QJsonArray{}}, {"zkWalletCodes", QJsonArray{}}};
}

QString VisitorFullName(const TSearchVisitor& v)
{
    return QString("%1 %2 %3").arg(v.Firstname, v.Infix, v.Lastname).simplified();
}

// The first day from today on which a kind of show plays.
QDate NextPlayDay(int kind)
{
    const QDate today = QDate::currentDate();
    for (int d = 0; d <= kProgrammeDaysAround; ++d)
        if (PlaysOn(kShowKinds[kind], today.addDays(d)))
            return today.addDays(d);
    return today.addDays(1);
}

// Orders made before the demo started: the demo visitor's history (one collected, one reservation),
// a reservation and an online sale still to be collected, and sales at this till today and
// yesterday. Called with the state locked.
void SeedDemoOrders(TState& state)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    int item = 60001;   // apart from the orders to load (80001 on), so a line names one order
    auto line = [&item](int showId, int typeId, int rankId, int count, qint64 cents, bool taken) {
        TLine l{item++, showId, typeId, rankId, count, cents};
        l.Taken = taken;
        return l;
    };
    // Tickets are lines of one each (a product keeps its count).
    auto order = [&state, &item](int id, int status, int visitorId, const QDateTime& at, std::vector<TLine> lines, int payType) {
        TOrder o;
        o.Committed = true;
        o.Status = status;
        o.VisitorId = visitorId;
        o.CommittedAt = at;
        qint64 total = 0;
        for (const TLine& l : lines) {
            total += LineCents(l);
            const TTicketType* t = FindTicketType(l.TicketTypeId);
            const int pieces = t && t->Prio == 1 ? l.Count : 1;
            for (int n = 0; n < pieces; ++n) {
                TLine one = l;
                if (pieces > 1)
                    one.Count = 1, one.OrderItemId = n == 0 ? l.OrderItemId : item++;
                o.Lines.push_back(one);
            }
        }
        if (status != 2)
            o.Payments.emplace_back(payType, total);
        state.Orders[id] = std::move(o);
    };
    const QDate past = today.addDays(-33);
    order(4801, 1, kDemoVisitorId, now.addDays(-40),
          {line(ShowId(past, 1), 101, 1, 2, 2500, true), line(ShowId(past, 1), 201, 1, 1, 500, true)}, 2);
    order(4912, 2, kDemoVisitorId, now.addDays(-5), {line(ShowId(NextPlayDay(0), 0), 102, 1, 3, 1250, false)}, 0);
    order(4950, 2, 1002, now.addDays(-2), {line(ShowId(NextPlayDay(3), 3), 101, 1, 2, 2500, false)}, 0);
    order(4960, 1, 1003, now.addDays(-1).addSecs(-3600),
          {line(ShowId(NextPlayDay(2), 2), 103, 1, 2, 2000, false)}, 2);
    order(4985, 1, 0, now.addDays(-1), {line(ShowId(today.addDays(-1), 0), 101, 1, 1, 2500, true)}, 1);
    order(4990, 1, 0, now.addSecs(-40 * 60),
          {line(ShowId(today, 0), 101, 1, 2, 2500, true), line(ShowId(today, 0), 201, 1, 1, 500, true)}, 2);
}

QString LineTitle(const TLine& l)
{
    if (const TProductShow* product = FindProductShow(l.ShowId))
        return product->Title;
    QDate day;
    int kind = 0;
    return ShowFromId(l.ShowId, day, kind) ? kShowKinds[kind].Title : "";
}

QDateTime LineShowStart(const TLine& l)
{
    QDate day;
    int kind = 0;
    if (FindProductShow(l.ShowId) || !ShowFromId(l.ShowId, day, kind))
        return {};
    return ShowStart(day, kShowKinds[kind]);
}

QString LineTypeName(const TLine& l)
{
    if (const TProductShow* product = FindProductShow(l.ShowId))
        if (const TTicketType* t = FindProduct(*product, l.TicketTypeId))
            return t->Name;
    const TTicketType* t = FindTicketType(l.TicketTypeId);
    return t ? t->Name : "";
}

QString PaymentName(const TOrder& o)
{
    if (o.Status == 2)
        return "Reservering";
    if (o.Payments.empty())
        return "";
    const int type = o.Payments.front().first;
    return type == 1 ? "Contant" : type == 2 ? "PIN" : "Overig";
}

QString HeaderText(const TFakeRequest& r, const char* name)
{
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header(name)));
}

void InstallDemoHistoryAndSearch(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    {
        std::lock_guard lock(state->Mutex);
        SeedDemoOrders(*state);
    }

    backend.On("GET", "/GetVisitor", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const TSearchVisitor* v = FindSearchVisitor(HeaderInt(r, "visitorId"));
        if (!v)
            return Notice(404, 2, "Deze bezoeker is niet gevonden.");
        return TFakeAnswer::Json(ToJson(SearchVisitorReply(*v)));
    });

    // One row per order line committed in [fromDateTime, toDateTime), newest order first, of one
    // visitor when visitorId is above 0; the search text matches the order number, title, ticket type
    // or the visitor's name.
    backend.On("GET", "/GetOrderHistory", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const QDate today = QDate::currentDate();
        const QDateTime from = ParseWindow(r.Header("fromDateTime"), QDateTime(today, QTime(3, 0)));
        const QDateTime to = ParseWindow(r.Header("toDateTime"), QDateTime(today.addDays(1), QTime(3, 0)));
        const int visitorId = HeaderInt(r, "visitorId");
        const QString search = HeaderText(r, "searchstring").trimmed().toLower();
        std::lock_guard lock(state->Mutex);
        std::vector<std::pair<QDateTime, QJsonObject>> rows;
        for (const auto& [id, o] : state->Orders) {
            if (!o.Committed || !o.CommittedAt.isValid() || o.CommittedAt < from || o.CommittedAt >= to)
                continue;
            if (visitorId > 0 && o.VisitorId != visitorId)
                continue;
            const TSearchVisitor* v = FindSearchVisitor(o.VisitorId);
            for (const TLine& l : o.Lines) {
                const QString haystack = QString("%1 %2 %3 %4").arg(id).arg(LineTitle(l), LineTypeName(l),
                                                                      v ? VisitorFullName(*v) : QString()).toLower();
                if (!search.isEmpty() && !haystack.contains(search))
                    continue;
                const QDateTime start = LineShowStart(l);
                rows.emplace_back(o.CommittedAt, QJsonObject{
                    {"OrderId", id}, {"Status", o.Status}, {"OrderDateTime", Iso(o.CommittedAt)},
                    {"Title", LineTitle(l)}, {"ShowDate", start.isValid() ? QJsonValue(Iso(start)) : QJsonValue::Null},
                    {"TicketTypeName", LineTypeName(l)}, {"Count", l.Count}, {"TotalPrice", Money(l.Cents * l.Count)},
                    {"PaymentTypeName", PaymentName(o)}, {"VisitorId", o.VisitorId}, {"Id", l.OrderItemId},
                    {"ShowId", l.ShowId}, {"AccountNameSold", "Demo Kassamedewerker"}});
            }
        }
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QJsonArray list;
        for (const auto& row : rows)
            list.append(row.second);
        if (list.isEmpty())
            list.append(QJsonObject{{"Id", 0}});
        return TFakeAnswer::Json(ToJson({{"orderHistory", list}}));
    });

    // Visitors whose name, e-mail, postcode or town holds the text; the lines still to be collected
    // (reservations, and sold tickets not yet handed out) of those visitors or of the order with that
    // number. With getonlyActualData "True" only lines of shows that have not yet ended.
    backend.On("GET", "/GetVisitorsAndOpenOrders", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const QString search = HeaderText(r, "searchstring").trimmed().toLower();
        const bool actualOnly = Lower(r.Header("getonlyActualData")) != "false";
        QJsonArray visitors;
        QList<int> visitorIds;
        for (const TSearchVisitor& v : kSearchVisitors) {
            const QString text = QString("%1|%2|%3|%4|%5").arg(VisitorFullName(v), v.Lastname, v.Email, v.Zipcode, v.City).toLower();
            if (search.isEmpty() || !text.contains(search))
                continue;
            visitorIds << v.Id;
            visitors.append(QJsonObject{{"Id", v.Id}, {"Email", v.Email}, {"Organisation", ""}, {"Firstname", v.Firstname},
                                        {"Infix", v.Infix}, {"Lastname", v.Lastname}, {"Street", v.Street},
                                        {"Housenumber", v.Housenumber}, {"Zipcode", v.Zipcode}, {"City", v.City}});
        }
        bool numeric = false;
        const int orderNumber = search.toInt(&numeric);
        const QDateTime now = QDateTime::currentDateTime();
        QJsonArray orders;
        std::lock_guard lock(state->Mutex);
        for (const auto& [id, o] : state->Orders) {
            if (!o.Committed || !(visitorIds.contains(o.VisitorId) || (numeric && orderNumber == id)))
                continue;
            const TSearchVisitor* v = FindSearchVisitor(o.VisitorId);
            for (const TLine& l : o.Lines) {
                const bool toCollect = o.Status == 2 || ((o.Status == 0 || o.Status == 1) && !l.Taken);
                const QDateTime start = LineShowStart(l);
                if (!toCollect || l.BookedBackIn != 0 || (actualOnly && start.isValid() && start.addSecs(4 * 3600) < now))
                    continue;
                orders.append(QJsonObject{
                    {"OrderId", id}, {"OrderItemId", l.OrderItemId}, {"OrderDateTime", Iso(o.CommittedAt)},
                    {"VistorId", o.VisitorId}, {"OrderStatus", o.Status}, {"ShowId", l.ShowId},
                    {"ShowTitle", LineTitle(l)}, {"ShowDateTimeStart", start.isValid() ? QJsonValue(Iso(start)) : QJsonValue::Null},
                    {"RankName", l.RankId == 2 ? "Rang 2" : "Rang 1"}, {"RankId", l.RankId}, {"TicketTypeId", l.TicketTypeId},
                    {"TicketTypeName", LineTypeName(l)}, {"Count", l.Count}, {"SalePrice", Money(LineCents(l))},
                    {"VisitorName", v ? QString(v->Lastname) : QString()}, {"Note", ""},
                    {"VisitorEmail", v ? v->Email : ""}, {"VisitorZip", v ? v->Zipcode : ""},
                    {"VisitorHouseNumber", v ? v->Housenumber : ""}, {"VisitorPhone1", v ? v->Phone : ""},
                    {"TicketTaken", l.Taken}, {"IsProduct", false}, {"IsShopProduct", false}, {"BookedBackIn", 0},
                    {"Barcode", QString("DEMO%1").arg(l.OrderItemId)}, {"OrderIsPayed", o.Status != 2}});
            }
        }
        if (orders.isEmpty())
            orders.append(QJsonObject{{"orderId", 0}});
        if (visitors.isEmpty())
            visitors.append(QJsonObject{{"id", 0}});
        return TFakeAnswer::Json(ToJson({{"openOrders", orders}, {"visitors", visitors}}));
    });
}

} // namespace

// ---- Session extras: the member's local servers, a user without the sales role, the member list of a
// super user and the error mail.
namespace {

// Logs in like the cashier but may not sell (no "Sale" role).
const char kNoSaleUserName[] = "kijker";
// The account that may also change capacities and block seats (the role ContigentenInKassaAanpassen).
const char kCapacityUserName[] = "planner";

QJsonArray DemoLocalServers()
{
    return {QJsonObject{{"name", "Server Hal"}, {"ipAddress", "127.0.0.1:8443"}},
            QJsonObject{{"name", "Server Kantoor"}, {"ipAddress", "192.168.10.20"}}};
}

QJsonArray DemoRoles(bool maySell)
{
    QJsonArray roles;
    for (const char* role : {"Sale", "Reserveren", "Terugboeken", "VisitorManagement", "TestkaartjeUitprinten",
                             "DagverslagInzien", "KasOpmaakSluiten", "CanEditTicketTypeAndPriceDirectlyTillora",
                             "KasOpmaakVerwijderen", "KasOpmaakShowOmzet", "KasOpmaakVoorAndereKassaMaken"})
        if (maySell || std::string(role) != "Sale")
            roles.append(QJsonObject{{"Rol", role}});
    return roles;
}

// The order an added item goes to: the one it names, or a new one when it names none; null when that
// order cannot take lines any more. Called with the state locked.
TOrder* OrderForItem(TState& state, const QJsonObject& item, int& orderId)
{
    orderId = ToInt(Member(item, "OrderId"));
    if (orderId == 0) {
        orderId = state.NextOrderId++;
        state.Orders[orderId];
    }
    auto order = state.Orders.find(orderId);
    return order == state.Orders.end() || order->second.Committed ? nullptr : &order->second;
}

// The order's lines as an answer lists them: the newest first.
QJsonArray NewestFirst(int orderId, const TOrder& order)
{
    QJsonArray lines;
    for (auto it = order.Lines.rbegin(); it != order.Lines.rend(); ++it)
        lines.append(LineJson(orderId, *it));
    return lines;
}

// Adds a product of a product show to an order (a new one when the item names none).
TFakeAnswer AddProductLine(TState& state, const QJsonObject& item, const TProductShow& show, int typeId, int count)
{
    const TTicketType* type = FindProduct(show, typeId);
    if (!type)
        return Notice(400, 2, "Dit product is niet te koop.");
    std::lock_guard lock(state.Mutex);
    int orderId = 0;
    TOrder* order = OrderForItem(state, item, orderId);
    if (!order)
        return Notice(400, 2, "Deze bestelling kan niet meer worden aangevuld.");
    order->Lines.push_back({state.NextItemId++, show.ShowId, typeId, 0, count, type->Cents});
    return TFakeAnswer::Json(ToJson({{"orderDetails", NewestFirst(orderId, *order)}, {"capacitiesAvailable", QJsonArray{}},
                                     {"horecaTables", QJsonArray{}}, {"shopProducts", QJsonArray{}}}));
}

// Adds a line of the bar register (a product, a discount, or a discount that replaces its line) to an
// order; the answer carries the shop's capacities after the add.
TFakeAnswer AddShopLine(TState& state, const QJsonObject& item)
{
    const int typeId = ToInt(Member(item, "TicketTypeId"));
    QString name;
    qint64 cents = 0;
    bool unlimited = true;
    state.Horeca->Describe(typeId, name, cents, unlimited);
    std::lock_guard lock(state.Mutex);
    int orderId = 0;
    TOrder* order = OrderForItem(state, item, orderId);
    if (!order)
        return Notice(400, 2, "Deze bestelling kan niet meer worden aangevuld.");
    // A discount line carries its own (negative) price, in cents.
    const bool discount = cents == 0;
    if (discount)
        cents = qRound64(Member(item, "SalePrice").toDouble() * 100);
    else if (!state.Horeca->Take(typeId, 1))
        return Notice(409, 2, "Niet beschikbaar.");
    TLine line{state.NextItemId++, ToInt(Member(item, "ShowId")), typeId, 0, 1, cents};
    line.ShopProduct = Member(item, "IsShopProduct").toBool();
    line.ShopMembers = {{"TicketTypeName", Member(item, "Ticketname").toString()}, {"CapacityIsUnlimited", unlimited},
                        {"discountedDealId", ToInt(Member(item, "DiscountedDealId"))}, {"IsShopProduct", line.ShopProduct},
                        {"IsProduct", true}};
    auto& lines = order->Lines;
    const int replaces = Member(item, "DoUpdateExisting").toBool() ? ToInt(Member(item, "OrgOrderDetailId")) : 0;
    const auto old = std::find_if(lines.begin(), lines.end(), [replaces](const TLine& l) { return l.OrderItemId == replaces; });
    if (replaces != 0 && old != lines.end()) {
        line.OrderItemId = old->OrderItemId;
        *old = line;
    } else {
        lines.push_back(line);
    }
    return TFakeAnswer::Json(ToJson({{"orderDetails", NewestFirst(orderId, *order)}, {"capacitiesAvailable", QJsonArray{}},
                                     {"horecaTables", QJsonArray{}}, {"shopProducts", state.Horeca->ProductsJson()}}));
}

void InstallDemoCardTypes(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    backend.On("GET", "/GetAvailableCardTypes", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        return TFakeAnswer::Json(ToJson({{"cardTypes", DemoCardTypes()}}));
    });
}

// Card payments at the desk: "Cadeaubon" (12) pays with a wallet card of type 1, "Bioscoopbon" (13)
// with a national cinema voucher. "/GetGiftCardInfo" (headers cardType, cardIdentifier) knows:
// 1000000001 a wallet card with 12,50; 1000000002 an expired one; 1000000003 a blocked one;
// 1000000004 a strip card; 1000000005 a card of a type the desk does not know; 2000000001 a voucher.
void InstallDemoCardPayments(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    backend.On("GET", "/GetGiftCardInfo", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const QString code = QString::fromStdString(r.Header("cardIdentifier"));
        const QString kind = QString::fromStdString(r.Header("cardType"));
        const QDateTime nextYear(QDate::currentDate().addYears(1), QTime(0, 0));
        auto card = [&](int typeId, double balance, bool usable, const QDateTime& validUntil) {
            return QJsonObject{{"Id", code}, {"typeId", typeId}, {"zkProductId", 0}, {"voucherId", "0"}, {"zkVisitorId", 0},
                               {"refPos", 0}, {"currentBalance", balance}, {"minActivationValue", 0}, {"maxActivationValue", 0},
                               {"minReloadValue", 0}, {"maxReloadValue", 0}, {"maxDevalueAmount", 0},
                               {"cardStatusDescription", usable ? "Actief" : "Geblokkeerd"}, {"message", ""},
                               {"cardIsUsable", usable}, {"isRechargable", false}, {"needsActivation", false},
                               {"name", ""}, {"photoThumb", ""}, {"code", code}, {"validUntil", Iso(validUntil)},
                               {"tagDecimal", 0}, {"hasVouchers", false}, {"giftCardVouchers", ""}};
        };
        QJsonObject found;
        if (kind == "ZelkopayAsWallet") {
            if (code == "1000000001")
                found = card(1, 12.5, true, nextYear);
            else if (code == "1000000002")
                found = card(1, 30.0, true, QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0)));
            else if (code == "1000000003")
                found = card(1, 30.0, false, nextYear);
            else if (code == "1000000004")
                found = card(2, 47.5, true, nextYear);
            else if (code == "1000000005")
                found = card(99, 10.0, true, nextYear);
        } else if (kind == "BioscoopBon" && code == "2000000001") {
            found = card(0, 15.0, true, nextYear);
        }
        if (found.isEmpty())
            return Notice(404, 2, "Deze kaart is niet bekend.");
        return TFakeAnswer::Json(ToJson({{"giftCard", found}}));
    });
}

void InstallDemoSessionRoutes(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    // The demo member acts as a super user: it may log in for these members.
    backend.On("GET", "/members", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        return TFakeAnswer::Json(ToJson({{"members", QJsonArray{QJsonObject{{"Id", 1}, {"Name", "Demotheater De Schouwburg"}},
                                                                QJsonObject{{"Id", 2}, {"Name", "Filmhuis De Lantaarn"}}}}}));
    });
    backend.On("POST", "/SendMail", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        return TFakeAnswer::Json("{}");
    });
}

// The programme route: the shows whose start lies in [FromDateTime, ToDateTime), of one series when
// SerieId is above 0; an empty window is one blank show, as the real back end answers it.
void InstallDemoProgramme(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    {
        std::lock_guard lock(state->Mutex);
        const QDate today = QDate::currentDate();
        for (int kind = 0; kind < static_cast<int>(std::size(kShowKinds)); ++kind)
            for (int d = -kProgrammeDaysAround; d <= kProgrammeDaysAround; ++d)
                if (kShowKinds[kind].SoldOut && PlaysOn(kShowKinds[kind], today.addDays(d)))
                    state->Sold[ShowId(today.addDays(d), kind)] = kShowKinds[kind].Capacity;
    }
    backend.On("GET", "/shows", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const QDate today = QDate::currentDate();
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
                const int sold = state->Sold[id];
                const int reserved = k.Seated && !k.SoldOut ? std::min(12, k.Capacity - sold) : 0;
                const int past = start < QDateTime::currentDateTime() ? sold / 2 : 0;
                shows.append(QJsonObject{
                    {"id", id}, {"dateTimeStart", Iso(start)}, {"title", k.Title}, {"roommapId", k.RoommapId},
                    {"dateTimeEnd", Iso(start.addSecs(60 * k.Minutes))}, {"location", k.Location},
                    {"capacity", k.Capacity - sold - reserved}, {"sold", sold}, {"reserved", reserved}, {"scanCount", past},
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


// ---- Series and packages: a series discount once the order holds enough tickets for the shows of
// one series, and packages (routes) that each name a set of shows of the programme.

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
    const QDate today = QDate::currentDate();
    for (QDate day = fromDay; day <= today.addDays(kProgrammeDaysAround) && ids.size() < count; day = day.addDays(1))
        for (int kind : kinds)
            if (PlaysOn(kShowKinds[kind], day) && ids.size() < count)
                ids << QString::number(ShowId(day, kind));
    return ids.join(',');
}

struct TDemoSeriesState {
    std::set<int> DiscountedItems;   // order lines that already carry a series discount
};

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
        const QDate today = QDate::currentDate();
        // The music route starts two days back, so part of it lies before the list's usual window.
        const QJsonArray packages{
            QJsonObject{{"name1", "Muziekroute: jazz en klassiek"}, {"description5", PackageShowIds({2, 5}, today.addDays(-2), 5)}},
            QJsonObject{{"name1", "Theaterweek: Hamlet en Het Zwanenmeer"}, {"description5", PackageShowIds({1, 3}, today, 4)}}};
        return TFakeAnswer::Json(ToJson({{"packages", packages}}));
    });
}
} // namespace

// ---- Cash books: the venue's employees, the cash books kept for the run, the revenue per desk and
// period that the committed orders' payments give, and saving, changing and deleting cash books.
namespace {

struct TDemoCashBook {
    int Id = 0;
    int AccountId = 0;
    int TilloraId = 0;
    QJsonObject Book;            // the members of "cashBook"
    QJsonArray PaymentTypes;     // "cashBookOrderPaymentTypes"
};

struct TCashBookState {
    std::mutex Mutex;
    std::map<int, TDemoCashBook> Books;
    int NextId = 301;
};

const std::pair<int, const char*> kDemoAccounts[] = {
    {7, "Demo Kassamedewerker"}, {8, "Petra de Vries"}, {9, "Jan Bakker"}};

QString DemoDeskName(int id)
{
    return id == 1 ? QStringLiteral("Kassa Hal") : id == 2 ? QStringLiteral("Kassa Foyer") : QString();
}

QString DemoAccountName(int id)
{
    for (const auto& [accountId, name] : kDemoAccounts)
        if (accountId == id)
            return QString::fromUtf8(name);
    return {};
}

const char* const kCashCountSuffixes[] = {"200", "100", "50", "20", "10", "5", "2", "1", "050", "020", "010", "005"};

// A stored cash book of an earlier day: begin and end counted, cash and PIN entered.
TDemoCashBook SeedCashBook(int id, int daysAgo, int desk, int account, int fifties, int twenties, qint64 pinCents,
                           bool closed)
{
    TDemoCashBook b;
    b.Id = id;
    b.AccountId = account;
    b.TilloraId = desk;
    const QDate day = QDate::currentDate().addDays(-daysAgo);
    const qint64 begin = 2 * 5000 + 5 * 1000;
    const qint64 end = begin + fifties * 5000 + twenties * 2000;
    b.Book = QJsonObject{{"id", id}, {"datumVan", Iso(QDateTime(day, QTime(3, 0)))},
                         {"datumTot", Iso(QDateTime(day.addDays(1), QTime(3, 0)))}, {"tilloraName", DemoDeskName(desk)},
                         {"aantalBegin50", 2}, {"aantalBegin10", 5}, {"aantalEind50", 2 + fifties},
                         {"aantalEind20", twenties}, {"aantalEind10", 5}, {"kasBegin", Money(begin)},
                         {"kasEind", Money(end)}, {"kasBedrag", Money(begin)}, {"kasVerschilBegin", Money(0)},
                         {"kasVerschilSaldo", Money(end - begin)}, {"kasOmzet", Money(end - begin + pinCents)},
                         {"theoretischeOmzet", Money(end - begin + pinCents + 250)}, {"kasVerschilEind", Money(-250)},
                         {"closedForEdit", closed}, {"afdracht", false}, {"notities", "Kas geteld door twee medewerkers."}};
    b.PaymentTypes = QJsonArray{
        QJsonObject{{"paymentTypeId", 1}, {"amount", Money(end - begin)}, {"theoreticalAmount", Money(end - begin + 250)}},
        QJsonObject{{"paymentTypeId", 2}, {"amount", Money(pinCents)}, {"theoreticalAmount", Money(pinCents)}}};
    return b;
}

void InstallDemoCashBooks(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    auto books = std::make_shared<TCashBookState>();
    books->Books[books->NextId] = SeedCashBook(books->NextId, 1, 1, 7, 9, 4, 43250, true);
    ++books->NextId;
    books->Books[books->NextId] = SeedCashBook(books->NextId, 2, 2, 8, 3, 2, 12500, false);
    ++books->NextId;

    backend.On("GET", "/GetAccounts", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        QJsonArray accounts;
        for (const auto& [id, name] : kDemoAccounts)
            accounts.append(QJsonObject{{"id", id}, {"name", name}});
        return TFakeAnswer::Json(ToJson({{"accountEnts", accounts}}));
    });

    backend.On("GET", "/GetCashbooks", [state, books](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const QDateTime from = ParseWindow(r.Header("fromDateTime"), QDateTime());
        const QDateTime to = ParseWindow(r.Header("toDateTime"), QDateTime());
        QJsonArray list;
        std::lock_guard lock(books->Mutex);
        for (const auto& [id, b] : books->Books) {
            const QDateTime start = ParseWindow(b.Book["datumVan"].toString().toStdString(), QDateTime());
            if (from.isValid() && to.isValid() && (start < from || start >= to))
                continue;
            list.append(b.Book);
        }
        if (list.isEmpty())
            list.append(QJsonObject{{"id", 0}});
        return TFakeAnswer::Json(ToJson({{"cashBooks", list}}));
    });

    backend.On("GET", "/GetCashbook", [state, books](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(books->Mutex);
        const auto it = books->Books.find(HeaderInt(r, "id"));
        if (it == books->Books.end())
            return Notice(404, 2, "Dit kasboek bestaat niet (meer).");
        const TDemoCashBook& b = it->second;
        return TFakeAnswer::Json(ToJson({{"cashBook", b.Book},
                                         {"bedrijfsleider", QJsonObject{{"id", b.AccountId}, {"name", DemoAccountName(b.AccountId)}}},
                                         {"tillora", QJsonObject{{"id", b.TilloraId}, {"name", DemoDeskName(b.TilloraId)}}},
                                         {"cashBookOrderPaymentTypes", b.PaymentTypes}}));
    });

    // The payments of the orders the desk committed in the window, summed per payment type.
    backend.On("GET", "/OrderedPaymentTypes", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const QDateTime from = ParseWindow(r.Header("fromDateTime"), QDateTime());
        const QDateTime to = ParseWindow(r.Header("toDateTime"), QDateTime());
        const int desk = HeaderInt(r, "tilloraIdPayments");
        if (!from.isValid() || !to.isValid())
            return Notice(400, 2, "De periode is niet geldig.");
        std::map<int, qint64> sums;
        {
            std::lock_guard lock(state->Mutex);
            for (const auto& [id, order] : state->Orders) {
                if (!order.Committed || order.TilloraId != desk || order.CommittedAt < from || order.CommittedAt >= to)
                    continue;
                for (const auto& [type, cents] : order.Payments)
                    sums[type] += cents;
            }
        }
        QJsonArray payments;
        for (const auto& [type, cents] : sums)
            payments.append(QJsonObject{{"paymentTypeId", type}, {"amount", Money(cents)}, {"extraInfo", ""},
                                        {"externalTypeId", 0}, {"externalRef1", ""}, {"externalRef2", ""}});
        return TFakeAnswer::Json(ToJson({{"orderPayments", payments}}));
    });

    backend.On("POST", "/SaveCashbook", [state, books](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const int desk = HeaderInt(r, "tilloraId");
        const int account = HeaderInt(r, "accountId");
        if (DemoDeskName(desk).isEmpty())
            return Notice(400, 2, "Deze kassa bestaat niet.");
        if (DemoAccountName(account).isEmpty())
            return Notice(400, 2, "Deze medewerker bestaat niet.");
        const QDateTime from = ParseWindow(r.Header("datumVan"), QDateTime());
        const QDateTime to = ParseWindow(r.Header("datumTot"), QDateTime());
        if (!from.isValid() || !to.isValid() || to <= from)
            return Notice(400, 2, "De periode is niet geldig.");
        std::lock_guard lock(books->Mutex);
        int id = HeaderInt(r, "id");
        if (id > 0 && books->Books.find(id) == books->Books.end())
            return Notice(404, 2, "Dit kasboek bestaat niet (meer).");
        if (id <= 0)
            id = books->NextId++;
        TDemoCashBook& b = books->Books[id];
        b.Id = id;
        b.AccountId = account;
        b.TilloraId = desk;
        QJsonObject book{{"id", id}, {"datumVan", Iso(from)}, {"datumTot", Iso(to)}, {"tilloraName", DemoDeskName(desk)},
                         {"closedForEdit", Lower(r.Header("closed")) == "true"}, {"afdracht", false},
                         {"notities", QUrl::fromPercentEncoding(QByteArray::fromStdString(r.Header("notities")))}};
        for (const char* prefix : {"Begin", "Eind"})
            for (const char* suffix : kCashCountSuffixes) {
                const std::string text = r.Header((std::string("Aantal") + prefix + suffix).c_str());
                const QString key = QString("aantal%1%2").arg(prefix, suffix);
                book.insert(key, text.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromStdString(text).toInt()));
            }
        for (const char* f : {"kasBegin", "kasEind", "kasVerschilBegin", "kasVerschilEind", "kasVerschilSaldo", "kasOmzet",
                              "theoretischeOmzet", "kasBedrag"})
            book.insert(f, Money(qRound64(QString::fromStdString(r.Header(f)).toDouble() * 100)));
        b.Book = book;
        // "payments" is a form field of the body.
        b.PaymentTypes = {};
        for (const QString& pair : QString::fromStdString(r.Body).split('&')) {
            if (!pair.startsWith("payments="))
                continue;
            const QByteArray json = QUrl::fromPercentEncoding(pair.mid(9).replace('+', ' ').toUtf8()).toUtf8();
            for (const QJsonValue& v : QJsonDocument::fromJson(json).array()) {
                const QJsonObject o = v.toObject();
                b.PaymentTypes.append(QJsonObject{{"paymentTypeId", ToInt(Member(o, "PaymentTypeId"))},
                                                  {"amount", Member(o, "Amount")},
                                                  {"theoreticalAmount", Member(o, "TheoreticalAmount")}});
            }
        }
        return TFakeAnswer::Json(ToJson({{"notification", 4}, {"message", "Kasboek bewaard."}, {"id", id}}));
    });

    backend.On("POST", "/DeleteCashbook", [state, books](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(books->Mutex);
        if (books->Books.erase(HeaderInt(r, "id")) == 0)
            return Notice(404, 2, "Dit kasboek bestaat niet (meer).");
        return TFakeAnswer::Json(ToJson({{"notification", 4}, {"message", ""}}));
    });
}

} // namespace

// ---- Orders to load in the current-order panel ------------------------------------------------
// Seeded at start-up, on today's shows: every kind of order line, payment and table booking.

void InstallDemoOrdersToLoad(TState& state)
{
    const QDate today = QDate::currentDate();
    const int gruffalo = ShowId(today, 0), ballet = ShowId(today, 1);
    int item = 80001;
    const auto ticket = [&](int show, int type, int rank, qint64 cents) {
        TLine l{item++, show, type, rank, 1, cents};
        return l;
    };
    const auto shop = [&](int type) {
        TLine l{item++, kShopShowId, type, 0, 1, FindTicketType(type)->Cents};
        l.ShopProduct = true;
        return l;
    };

    // 4001: a paid order: seated and unseated tickets with barcodes, one taken, one scanned, one booked
    // back into 4002; an action-code ticket; shop products of which three are equal; a PIN and a
    // wallet payment; two tables.
    TOrder paid;
    paid.Committed = true;
    paid.Status = 0;
    paid.VisitorId = 1001;
    for (int i = 0; i < 4; ++i)
        paid.Lines.push_back(ticket(ballet, 101, 1, 2500));
    paid.Lines[0].Taken = true;
    paid.Lines[1].Scanned = true;
    paid.Lines.push_back(ticket(gruffalo, 101, 3, 2500));
    TLine child = ticket(gruffalo, 102, 3, 1250);
    child.ExternalType = 60;
    child.ExternalRef1 = "ZOMER24";
    child.ExternalRef2 = "Zomeractie";
    paid.Lines.push_back(child);
    for (int i = 0; i < 3; ++i)
        paid.Lines.push_back(shop(301));
    TLine cheap = shop(301);
    cheap.Cents = 250;
    paid.Lines.push_back(cheap);
    paid.Lines.push_back(shop(302));
    paid.Lines.push_back(shop(303));
    qint64 total = 0;
    for (const TLine& l : paid.Lines)
        total += l.Cents * l.Count;
    paid.Payments = {{2, total - 2000}, {12, 2000}};
    paid.PaymentExtras = {QJsonObject{},
                          QJsonObject{{"Name", "Cadeaubon"}, {"ExternalTypeId", 2}, {"ExternalRef1", "6064361234567890"},
                                      {"ExternalRef2", ""}, {"ExtraInfo", "Theaterbon, saldo na betaling € 5,00"}}};
    paid.HorecaTables = QJsonArray{QJsonObject{{"Id", 14}, {"TableName", "Tafel 4"}, {"SeatCount", 4}, {"SortOrder", 1}},
                                   QJsonObject{{"Id", 15}, {"TableName", "Statafel bar"}, {"SeatCount", 0}, {"SortOrder", 2}}};

    // 4002: the booking back of the first seated ticket of 4001.
    TOrder bookback;
    bookback.Committed = true;
    bookback.Status = 0;
    TLine back = paid.Lines[2];
    back.OrderItemId = 80101;
    back.Count = -1;
    bookback.Lines.push_back(back);
    bookback.Payments = {{1, -back.Cents}};
    paid.Lines[2].BookedBackIn = back.OrderItemId;

    // 4003: an order whose two tickets were rebooked to 4004.
    TOrder rebooked;
    rebooked.Committed = true;
    rebooked.Status = 0;
    rebooked.Payments = {{1, 5000}};
    TOrder rebook;
    rebook.Committed = true;
    rebook.Status = 0;
    rebook.RebookedFrom = 4003;
    rebook.Payments = {{2, 2500}};
    for (int i = 0; i < 2; ++i) {
        TLine l = ticket(ballet, 101, 2, 2000);
        TLine moved = ticket(ballet, 101, 1, 2500);
        l.BookedBackIn = moved.OrderItemId;
        l.RebookOrderId = 4004;
        rebooked.Lines.push_back(l);
        rebook.Lines.push_back(moved);
    }

    // 4005: an order still being sold (locked): its ticket types can be changed.
    TOrder open;
    open.Status = 3;
    open.Lines = {ticket(ballet, 101, 1, 2500), ticket(ballet, 102, 1, 1250), shop(303), shop(303)};

    // 4006: a finished table booking without lines.
    TOrder tables;
    tables.Committed = true;
    tables.Status = 0;
    tables.InfoStatus = "c";
    tables.HorecaTables = QJsonArray{QJsonObject{{"Id", 21}, {"TableName", "Tafel 9"}, {"SeatCount", 6}, {"SortOrder", 1}}};

    for (auto& [id, order] : std::initializer_list<std::pair<int, TOrder*>>{
             {4001, &paid}, {4002, &bookback}, {4003, &rebooked}, {4004, &rebook}, {4005, &open}, {4006, &tables}}) {
        for (const TLine& l : order->Lines)
            if (const TTicketType* t = FindTicketType(l.TicketTypeId); t && t->Prio == 1 && l.BookedBackIn == 0 && l.Count > 0)
                state.Sold[l.ShowId] += l.Count;
        state.Orders[id] = *order;
    }
}


// ---- The seated hall: the room map of the seated shows ---------------------------------------------
// Fourteen rows: rows 1 to 10 are the stalls (section 1 "Zaal", rank 1) with 24 seats and an aisle
// (a gap cell) after seat 12; rows 11 to 14 the balcony (section 2 "Balkon", rank 2) with 21 seats,
// indented by two gap cells, with the aisle in the same place. Seat ids are row * 100 + column. Each seated show gets its own plan on
// first use, with a few seats already sold, scanned, held on the web and blocked; a ticket added with
// "SeatsIdCsv" holds those seats, a commit sells them with the order's payment types, discarding the
// order frees them.

constexpr int kHallRows = 14;

struct THallCell {
    int Row, Column;
    bool Gap;
    int Seat;   // the seat number shown; 0 for a gap
};

std::vector<THallCell> HallCells()
{
    std::vector<THallCell> cells;
    for (int row = 1; row <= kHallRows; ++row) {
        const bool balcony = row > 10;
        const int columns = balcony ? 24 : 25;
        int seat = 0;
        for (int column = 1; column <= columns; ++column) {
            const bool gap = column == 13 || (balcony && column <= 2);
            cells.push_back({row, column, gap, gap ? 0 : ++seat});
        }
    }
    return cells;
}

quint32 HallSeatId(int row, int column)
{
    return quint32(row * 100 + column);
}

// The row and seat number of a hall seat id; false for a gap or an unknown id.
bool HallSeatLabels(quint32 id, QString& row, QString& seat)
{
    for (const THallCell& c : HallCells())
        if (HallSeatId(c.Row, c.Column) == id && !c.Gap) {
            row = QString::number(c.Row);
            seat = QString::number(c.Seat);
            return true;
        }
    return false;
}

// A ticket takes a hall seat: its id and the row and seat labels of the layout.
void GiveSeat(TLine& l, quint32 seatId)
{
    QString row, seat;
    if (!HallSeatLabels(seatId, row, seat))
        return;
    l.SeatsKept = true;
    l.SeatId = seatId;
    l.SeatRow = row;
    l.SeatNumbers = seat;
}

bool IsSeatedShow(int showId)
{
    QDate day;
    int kind = 0;
    return ShowFromId(showId, day, kind) && kShowKinds[kind].Seated;
}

// A committed demo order of `seats` seats in one row. Called with the state locked.
int DemoSeatOrder(TState& state, int showId, int row, std::initializer_list<int> columns, const QString& status,
                  std::vector<std::pair<int, qint64>> payments, const char* org, const char* lastName,
                  const char* account, int basResult, int orderStatus)
{
    const int orderId = state.NextOrderId++;
    TOrder& order = state.Orders[orderId];
    const int rankId = row > 10 ? 2 : 1;
    for (int column : columns) {
        TLine l{state.NextItemId++, showId, 101, rankId, 1, rankId == 2 ? 2000 : 2500};
        GiveSeat(l, HallSeatId(row, column));
        order.Lines.push_back(l);
    }
    order.Committed = status != "L";
    order.Status = orderStatus;
    order.Payments = std::move(payments);
    state.Sold[showId] += int(columns.size());
    QStringList ids;
    for (const auto& [type, cents] : order.Payments)
        ids << QString::number(type);
    auto& hall = state.Halls[showId];
    for (int column : columns) {
        TDemoSeat& seat = hall[HallSeatId(row, column)];
        seat.Status = status;
        seat.OrderId = orderId;
        seat.Organisation = org;
        seat.LastName = lastName;
        seat.AccountName = account;
        seat.BasResult = basResult;
        seat.PaymentIds = ids.join(',');
        seat.Locked = QDateTime(QDate::currentDate(), QTime(10, 15));
    }
    return orderId;
}

// The plan of a seated show, made on first use. Called with the state locked.
std::map<quint32, TDemoSeat>& Hall(TState& state, int showId)
{
    auto it = state.Halls.find(showId);
    if (it != state.Halls.end())
        return it->second;
    auto& hall = state.Halls[showId];
    for (const THallCell& c : HallCells())
        hall[HallSeatId(c.Row, c.Column)].Status = c.Gap ? "G" : "0";
    for (int column = 1; column <= 4; ++column)
        hall[HallSeatId(1, column)].Status = "B";
    DemoSeatOrder(state, showId, 5, {5, 6, 7, 8}, "1", {{1, 10000}}, "Acme", "Jansen", "Demo Kassamedewerker", 0, 1);
    DemoSeatOrder(state, showId, 6, {15, 16, 17}, "1", {{1, 5000}, {2, 2500}}, "", "De Vries", "", -10, 1);
    hall[HallSeatId(6, 16)].Status = "i";
    DemoSeatOrder(state, showId, 3, {20, 21}, "1", {}, "", "Bakker", "Demo Kassamedewerker", 0, 2);
    DemoSeatOrder(state, showId, 12, {10, 11}, "1", {{12, 4000}}, "Gemeente", "Smit", "", 3, 1);
    DemoSeatOrder(state, showId, 8, {9, 10}, "L", {}, "", "Visser", "", -10, 3);
    return hall;
}

// The seats of "SeatsIdCsv" that are free or blocked are held for the order. Called with the state locked.
void HoldSeats(TState& state, int showId, int orderId, const std::string& csv)
{
    if (!IsSeatedShow(showId))
        return;
    auto& hall = Hall(state, showId);
    for (int id : IdList(csv)) {
        auto seat = hall.find(quint32(id));
        if (seat == hall.end() || (seat->second.Status != "0" && seat->second.Status != "B"))
            continue;
        seat->second.Status = "L";
        seat->second.OrderId = orderId;
        seat->second.AccountName = "Demo Kassamedewerker";
        seat->second.BasResult = 0;
        seat->second.Locked = QDateTime::currentDateTime();
    }
}

// A commit sells the seats the order holds, with its payment types. Called with the state locked.
void SellHeldSeats(TState& state, int orderId)
{
    const TOrder& order = state.Orders[orderId];
    QStringList ids;
    for (const auto& [type, cents] : order.Payments)
        ids << QString::number(type);
    for (auto& [showId, hall] : state.Halls)
        for (auto& [id, seat] : hall)
            if (seat.OrderId == orderId && seat.Status == "L") {
                seat.Status = "1";
                seat.PaymentIds = ids.join(',');
            }
}

namespace {

// Deleting or booking back a ticket frees the seat it holds or bought. Called with the state locked.
void FreeTicketSeat(TState& state, int orderId, const TLine& l)
{
    if (l.SeatId == 0 || !IsSeatedShow(l.ShowId))
        return;
    auto& hall = Hall(state, l.ShowId);
    const auto seat = hall.find(l.SeatId);
    if (seat != hall.end() && seat->second.OrderId == orderId && seat->second.Status != "G")
        seat->second = TDemoSeat{};
}

} // namespace

// Discarding an order frees the seats it held. Called with the state locked.
void FreeHeldSeats(TState& state, int orderId)
{
    for (auto& [showId, hall] : state.Halls)
        for (auto& [id, seat] : hall)
            if (seat.OrderId == orderId && seat.Status == "L")
                seat = TDemoSeat{};
}

// The seats of a seated show's plan as "/GetSeats" lists them. Called with the state locked.
QJsonArray HallSeatsJson(TState& state, int showId, int rankId, int sectionId)
{
    auto& hall = Hall(state, showId);
    QJsonArray seats;
    for (const THallCell& c : HallCells()) {
        const int rank = c.Row > 10 ? 2 : 1;
        const int section = c.Row > 10 ? 2 : 1;
        if ((rankId > 0 && rankId != rank) || (sectionId > 0 && sectionId != section))
            continue;
        const quint32 id = HallSeatId(c.Row, c.Column);
        const TDemoSeat& s = hall[id];
        seats.append(QJsonObject{
            {"row", c.Row}, {"column", c.Column}, {"seatLabel", c.Gap ? QString() : QString::number(c.Seat)},
            {"rowLabel", QString::number(c.Row)}, {"capacityGroupId", section == 2 ? 5 : 4}, {"orderId", s.OrderId},
            {"tilloraName", s.OrderId ? "Kassa Hal" : ""}, {"dateTimeLocked", s.Locked.isValid() ? QJsonValue(Iso(s.Locked)) : QJsonValue()},
            {"rankId", rank}, {"basResult", s.BasResult}, {"Status", s.Status}, {"organisation", s.Organisation},
            {"lastName", s.LastName}, {"sectionName", section == 2 ? "Balkon" : "Zaal"}, {"accountName", s.AccountName},
            {"paymentIds", s.PaymentIds}, {"Id", double(id)}});
    }
    return seats;
}

QJsonArray DemoSections(bool seated)
{
    if (!seated)
        return {};
    return {QJsonObject{{"Id", 1}, {"Name", "Zaal"}, {"SortOrder", 1}}, QJsonObject{{"Id", 2}, {"Name", "Balkon"}, {"SortOrder", 2}}};
}

// "/GetSeats" (headers showId, rankId, sectionId; -1 for all): the plan in row and column order; a show
// without a plan answers the one empty record.
void InstallDemoSeating(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    backend.On("GET", "/GetSeats", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const int showId = HeaderInt(r, "showId");
        const int rankId = HeaderInt(r, "rankId");
        const int sectionId = HeaderInt(r, "sectionId");
        if (!IsSeatedShow(showId))
            return TFakeAnswer::Json(ToJson({{"seats", QJsonArray{QJsonObject{{"Id", 0}}}}}));
        std::lock_guard lock(state->Mutex);
        const QJsonArray seats = HallSeatsJson(*state, showId, rankId, sectionId);
        return TFakeAnswer::Json(ToJson({{"seats", seats}}));
    });
}

// ---- the order's memo

// Stores the memo of an order (the note arrives percent-encoded in its header).
void InstallDemoOrderNote(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    backend.On("GET", "/SetNoteOrder", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        auto order = state->Orders.find(HeaderInt(r, "orderId"));
        if (order == state->Orders.end())
            return Notice(404, 2, "Deze bestelling bestaat niet (meer).");
        order->second.Note = HeaderText(r, "note");
        return TFakeAnswer::Json(ToJson({{"hasError", "false"}, {"notification", 4}, {"message", ""}}));
    });
}

// ---- seat locking and blocking, capacities and event details ------------------------------------
// "/LockSeats" (showId, orderId, rankId, seatsIdCsv) holds free or blocked seats for the order and
// gives them to its tickets of the show that have no seat yet; "/UnlockSeats" (showId, orderId,
// rankId) frees the seats the order holds; "/UnReserve" (showId, orderId) frees every seat of the
// order. Each answers the show's seats and the order's lines. "/BlockadeSeatmapSeats" (showId,
// rankId, capacityGroupId, seatingblockingMode 0 block / 1 unblock, seats) blocks free seats or frees
// blocked ones. "/GetCapacities" and "/SetCapacities" keep a capacity schema per show; "/GetEvent"
// gives the details of a programme show.

// Holds the seats of the text for the order and gives back, in the order sent, those it now holds that
// none of its tickets has yet. Called with the state locked.
std::vector<quint32> HoldFreeSeats(TState& state, int showId, int orderId, const std::string& csv)
{
    std::vector<quint32> free;
    if (!IsSeatedShow(showId))
        return free;
    HoldSeats(state, showId, orderId, csv);
    auto& hall = Hall(state, showId);
    const TOrder& order = state.Orders[orderId];
    for (int id : IdList(csv)) {
        const auto seat = hall.find(quint32(id));
        if (seat == hall.end() || seat->second.OrderId != orderId || seat->second.Status != "L")
            continue;
        const bool given = std::any_of(order.Lines.begin(), order.Lines.end(),
                                       [&](const TLine& l) { return l.ShowId == showId && l.SeatId == quint32(id); });
        if (!given && std::find(free.begin(), free.end(), quint32(id)) == free.end())
            free.push_back(quint32(id));
    }
    return free;
}

// The tickets of an order for a show whose seats it no longer holds have no seat. Called with the
// state locked.
void ForgetLineSeats(TState& state, TOrder& order, int orderId, int showId)
{
    auto& hall = Hall(state, showId);
    for (TLine& l : order.Lines)
        if (l.ShowId == showId && !l.WaitingList)
            if (const TTicketType* t = FindTicketType(l.TicketTypeId); t && t->Prio == 1) {
                const auto seat = hall.find(l.SeatId);
                if (l.SeatId != 0 && seat != hall.end() && seat->second.OrderId == orderId)
                    continue;
                l.SeatsKept = true;
                l.SeatId = 0;
                l.SeatRow.clear();
                l.SeatNumbers.clear();
            }
}

TFakeAnswer SeatsAndLinesAnswer(TState& state, int showId, int rankId, int orderId)
{
    const auto order = state.Orders.find(orderId);
    return TFakeAnswer::Json(ToJson({{"seats", HallSeatsJson(state, showId, rankId, -1)},
                                     {"orderDetails", order == state.Orders.end() ? QJsonArray{} : OrderLines(orderId, order->second)},
                                     {"notification", 4}, {"message", ""}}));
}

QJsonArray DefaultCapacitySchema(int showId)
{
    QJsonArray rows;
    int id = 1;
    if (IsSeatedShow(showId)) {
        for (const TSeatedGroup& g : kSeatedGroups)
            rows.append(QJsonObject{{"id", showId * 10 + id++}, {"rankId", g.RankId}, {"capacityGroupId", g.Id},
                                    {"count", g.Capacity}, {"countInternet", g.Capacity / 2}});
        return rows;
    }
    QDate day;
    int kind = 0;
    if (ShowFromId(showId, day, kind))
        rows.append(QJsonObject{{"id", showId * 10 + 1}, {"rankId", 3}, {"capacityGroupId", 1},
                                {"count", kShowKinds[kind].Capacity}, {"countInternet", kShowKinds[kind].Capacity / 2}});
    return rows;
}

void InstallDemoSeatLockingAndCapacities(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    backend.On("GET", "/LockSeats", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const int showId = HeaderInt(r, "showId");
        const int orderId = HeaderInt(r, "orderId");
        if (!IsSeatedShow(showId))
            return Notice(400, 2, "Deze voorstelling heeft geen zaalplattegrond.");
        std::lock_guard lock(state->Mutex);
        auto order = state->Orders.find(orderId);
        if (order == state->Orders.end() || order->second.Committed)
            return Notice(400, 2, "Deze bestelling kan geen stoelen meer vastzetten.");
        // The held seats no ticket has yet, in the order sent, go to the tickets without a seat.
        const std::vector<quint32> held = HoldFreeSeats(*state, showId, orderId, r.Header("seatsIdCsv"));
        std::size_t next = 0;
        for (TLine& l : order->second.Lines)
            if (l.ShowId == showId && l.SeatsKept && l.SeatId == 0 && !l.WaitingList && next < held.size())
                GiveSeat(l, held[next++]);
        return SeatsAndLinesAnswer(*state, showId, HeaderInt(r, "rankId"), orderId);
    });

    backend.On("GET", "/UnlockSeats", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const int showId = HeaderInt(r, "showId");
        const int orderId = HeaderInt(r, "orderId");
        const int rankId = HeaderInt(r, "rankId");
        if (!IsSeatedShow(showId))
            return Notice(400, 2, "Deze voorstelling heeft geen zaalplattegrond.");
        std::lock_guard lock(state->Mutex);
        for (auto& [id, seat] : Hall(*state, showId))
            if (seat.OrderId == orderId && seat.Status == "L" && (rankId <= 0 || rankId == (id / 100 > 10 ? 2 : 1)))
                seat = TDemoSeat{};
        if (auto order = state->Orders.find(orderId); order != state->Orders.end())
            ForgetLineSeats(*state, order->second, orderId, showId);
        return SeatsAndLinesAnswer(*state, showId, rankId, orderId);
    });

    backend.On("GET", "/UnReserve", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const int showId = HeaderInt(r, "showId");
        const int orderId = HeaderInt(r, "orderId");
        if (!IsSeatedShow(showId))
            return Notice(400, 2, "Deze voorstelling heeft geen zaalplattegrond.");
        std::lock_guard lock(state->Mutex);
        auto order = state->Orders.find(orderId);
        if (order == state->Orders.end() || order->second.Status != 2)
            return Notice(400, 2, "Alleen de stoelen van een reservering kunnen worden vrijgegeven.");
        for (auto& [id, seat] : Hall(*state, showId))
            if (seat.OrderId == orderId && seat.Status != "G")
                seat = TDemoSeat{};
        ForgetLineSeats(*state, order->second, orderId, showId);
        return SeatsAndLinesAnswer(*state, showId, -1, orderId);
    });

    backend.On("GET", "/BlockadeSeatmapSeats", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const int showId = HeaderInt(r, "showId");
        const bool unblock = HeaderInt(r, "seatingblockingMode") == 1;
        if (!IsSeatedShow(showId))
            return Notice(400, 2, "Deze voorstelling heeft geen zaalplattegrond.");
        std::lock_guard lock(state->Mutex);
        auto& hall = Hall(*state, showId);
        for (int id : IdList(r.Header("seats"))) {
            auto seat = hall.find(quint32(id));
            if (seat == hall.end())
                continue;
            if (!unblock && seat->second.Status == "0")
                seat->second.Status = "B";
            else if (unblock && seat->second.Status == "B")
                seat->second.Status = "0";
        }
        return TFakeAnswer::Json(ToJson({{"notification", 4}, {"message", ""}}));
    });

    backend.On("GET", "/GetCapacities", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const int showId = HeaderInt(r, "showId");
        std::lock_guard lock(state->Mutex);
        const auto kept = state->CapacitySchemas.find(showId);
        return TFakeAnswer::Json(
            ToJson({{"capacities", kept != state->CapacitySchemas.end() ? kept->second : DefaultCapacitySchema(showId)}}));
    });

    backend.On("POST", "/SetCapacities", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const int showId = HeaderInt(r, "showId");
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body));
        if (!doc.isArray())
            return Notice(400, 2, "Het capaciteitenschema is niet leesbaar.");
        std::lock_guard lock(state->Mutex);
        QJsonArray rows;
        for (const QJsonValue& v : doc.array()) {
            const QJsonObject o = v.toObject();
            if (ToInt(o["RankId"]) == 0 || ToInt(o["CapacityGroupId"]) == 0)
                return Notice(400, 2, "Kies voor elke regel een rang en een capaciteitsgroep.");
            const int id = ToInt(o["Id"]);
            rows.append(QJsonObject{{"id", id ? id : state->NextCapacityId++}, {"rankId", ToInt(o["RankId"])},
                                    {"capacityGroupId", ToInt(o["CapacityGroupId"])}, {"count", ToInt(o["Count"])},
                                    {"countInternet", ToInt(o["CountInternet"])}});
        }
        state->CapacitySchemas[showId] = rows;
        return TFakeAnswer::Json(ToJson({{"notification", 4}, {"message", ""}}));
    });

    backend.On("GET", "/GetEvent", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const int showId = HeaderInt(r, "showId");
        QDate day;
        int kind = 0;
        if (!ShowFromId(showId, day, kind))
            return TFakeAnswer::Json(ToJson({{"showEvent", QJsonObject{{"id", "0"}}}}));
        const TShowKind& k = kShowKinds[kind];
        const QDateTime start = ShowStart(day, k);
        return TFakeAnswer::Json(ToJson({{"showEvent", QJsonObject{
            {"id", QString::number(showId)}, {"title", k.Title}, {"subTitle", k.SubTitle},
            {"genrename", k.GenreId == 1 ? "Dans" : k.GenreId == 2 ? "Muziek" : "Jeugd"}, {"locationname", k.Location},
            {"replaceBaseText", "false"}, {"isFree", "false"}, {"text", QString::fromUtf8(k.Memo)},
            {"performer", k.SubTitle}, {"duration", QString::number(k.Minutes)}, {"countryOfOrigin", "Nederland"},
            {"director", ""}, {"lengthPreShow", "10"}, {"pause", k.Minutes > 90 ? "20" : "0"}, {"lengthAfterShow", "5"},
            {"spokenLanguage", "Nederlands"}, {"subtitleLanguage", ""}, {"subGenres", ""}, {"watchAdvice", "AL"},
            {"memo", ""}, {"tijdstart", Iso(start)}, {"tijdEind", Iso(start.addSecs(k.Minutes * 60))},
            {"tijdDeurOpen", Iso(start.addSecs(-30 * 60))}, {"TijdDeurGesloten", Iso(start.addSecs(5 * 60))},
            {"datumOpvoering", Iso(start)}, {"datumVoorverkoop", Iso(start.addDays(-60))}}}}));
    });
}

// Adds `count` tickets to an order, one line each, as the back end does. Tickets of a seated show take
// the seats of "SeatsIdCsv" that could be held for them, in the order sent; the others have no seat
// yet. Called with the state locked.
void AddTicketLines(TState& state, int orderId, int showId, int typeId, int rankId, int count, qint64 cents,
                    bool waitingList, const std::string& seatsCsv)
{
    std::vector<quint32> seats;
    if (!waitingList) {
        state.Sold[showId] += count;
        seats = HoldFreeSeats(state, showId, orderId, seatsCsv);
    }
    TOrder& order = state.Orders[orderId];
    for (int n = 0; n < count; ++n) {
        TLine l{state.NextItemId++, showId, typeId, rankId, 1, cents, waitingList};
        l.SeatsKept = IsSeatedShow(showId);   // a waiting-list ticket never has a seat
        if (std::size_t(n) < seats.size())
            GiveSeat(l, seats[std::size_t(n)]);
        order.Lines.push_back(l);
    }
}

void InstallDemoVenue(TFakeBackend& backend, const TDemoVenueOptions& options)
{
    auto state = std::make_shared<TState>();
    state->Options = options;
    InstallDemoOrdersToLoad(*state);
    state->Token = QString::number(QRandomGenerator::system()->generate64(), 16) + QString::number(QRandomGenerator::system()->generate64(), 16);

    backend.SetFallback(Notice(404, 2, "Deze functie is niet beschikbaar op de demo-server."));

    backend.On("GET", "/Loginmember", [state](const TFakeRequest& r) {
        const auto& o = state->Options;
        const bool nameOk = Lower(r.Header("m")) == Lower(o.MemberName);
        const bool pwOk = o.GarbleKey >= 0 ? Unscramble(r.Header("pw"), o.GarbleKey) == QString::fromStdString(o.MemberPassword)
                                           : !r.Header("pw").empty();
        if (!nameOk || !pwOk)
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        QJsonObject member{
            {"paymentTicketWalletTypes", QJsonArray{QJsonObject{{"walletTypeId", 1}, {"paymentTypeId", 12}}}}, {"Name", "Demotheater De Schouwburg"}, {"HasRanks", true},
            {"HasReservations", true}, {"HasSeries", true}, {"HasPackages", true}, {"HasWaitingList", true},
            {"HasBlackList", false}, {"HasPassen", false}, {"LoggedInTillora", ""}, {"HasRoommap", true},
            {"HasActiveScanDeur", false}, {"HasActiveScanKassa", false}, {"HasMatrixInSaleScreen", true},
            {"HasVPNInListInSaleScreen", false}, {"HasInvoices", false}, {"AutomaticReservationProductId", kReservationFeeId},
            {"IsCinema", false}, {"HasContingenten", true}, {"MarkPrintedTicketsAsScanned", false},
            {"HasCardCinemaDutch", false}, {"CardCinemaProductId", 0}, {"CardCinemaShowId", 0},
            {"CardCinemaPaymentTypeId", 13}, {"VisitorTabs", ""}, {"CinevilleCardTicketTypeId", 0},
            {"HasCinevilleCard", false}, {"HasExitAndExternalScan", false}, {"HasReservationPopup", false},
            {"HasPostalCodeLookup", false}, {"HasZelkopay", true}, {"CanDeactivateZelkopay", false},
            {"EndTimeOfPlayDay", Iso(QDateTime(QDate::currentDate(), QTime(3, 0)))}, {"UnCheckPrintCheckbox", false},
            {"HasCardCinemaIdFreeVersion", false}, {"HasScheduleView", true}, {"HasSimpleCapacityAndPrices", false},
            {"HasInterSolve", false}, {"HasBarRegisterModule", true}, {"BarRegisterDefaultShowId", 0},
            {"HasPromoCode", false}, {"HasTicketCategories", true}, {"UseNewGenderField", true},
            {"HasVariableProductPricing", false}, {"englishLanguage", true}, {"dutchLanguage", true},
            {"germanLanguage", false}, {"spanishLanguage", false}, {"frenchLanguage", false},
            {"HasAddressPrint", false}, {"Token", state->Token}, {"AllowTableBookingInHoreca", false},
            {"RebookPaymenttypeId", 0}, {"AdyenApiKey", DemoTerminalKey}};
        member.insert("localServers", DemoLocalServers());
        // The hall's desk has a payment terminal (the fake terminal service of the demo run).
        // The foyer's desk sells tickets and runs the bar register (type 2, mixed).
        auto desk = [](int id, const char* name, int sort, bool pinTerminal, int type = 0) {
            return QJsonObject{{"id", id}, {"name", name}, {"hasKassaDisplay", false}, {"sortOrder", QString::number(sort)},
                               {"kassaPrinterIsAtax", false}, {"kassaPrintEtickets", false}, {"hasKassaPrinter", false},
                               {"hasPinTerminal", pinTerminal}, {"internetTicketLayoutId", 0},
                               {"PrintAddressTicketDefIsChecked", false}, {"tilloraType", type}, {"tilloraTypeId", type}};
        };
        return TFakeAnswer::Json(ToJson({{"clientMemberEnt", member},
                                         {"tilloras", QJsonArray{desk(1, "Kassa Hal", 1, true), desk(2, "Kassa Foyer", 2, false, 2)}}}));
    });

    backend.On("GET", "/LoginAccount", [state](const TFakeRequest& r) {
        const auto& o = state->Options;
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const bool maySell = Lower(r.Header("Username")) != kNoSaleUserName;
        const bool planner = Lower(r.Header("Username")) == kCapacityUserName;
        const bool bar = Lower(r.Header("Username")) == kDemoBarUserName;
        const bool nameOk = Lower(r.Header("Username")) == Lower(o.UserName) || !maySell || planner || bar;
        const bool pwOk = o.GarbleKey >= 0 ? Unscramble(r.Header("UserPW"), o.GarbleKey) == QString::fromStdString(o.UserPassword)
                                           : !r.Header("UserPW").empty();
        const int desk = HeaderInt(r, "TilloraId");
        if (!nameOk || !pwOk)
            return Notice(401, 5, "De gebruikers gegevens zijn niet correct.");
        if (desk != 1 && desk != 2)
            return Notice(400, 5, "Deze kassa bestaat niet.");
        QJsonArray roles = DemoRoles(maySell);
        if (o.MayBookBeyondDayClosure)
            roles.append(QJsonObject{{"Rol", "BookTicketsBeyondDayClosure"}});
        if (planner)
            roles.append(QJsonObject{{"Rol", "ContigentenInKassaAanpassen"}});
        for (const QJsonValue& role : bar ? DemoBarRoles() : QJsonArray())
            roles.append(role);
        return TFakeAnswer::Json(ToJson(
            {{"account", QJsonObject{{"id", 7}, {"name", "Demo Kassamedewerker"}, {"isSuperUser", false}, {"roles", roles}}}}));
    });

    backend.On("GET", "/PreLoad", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        auto named = [](std::initializer_list<std::pair<int, const char*>> rows, const char* idKey, const char* nameKey, const char* sortKey) {
            QJsonArray a;
            int sort = 0;
            for (const auto& [id, name] : rows) {
                QJsonObject o{{idKey, id}, {nameKey, name}};
                if (sortKey)
                    o.insert(sortKey, ++sort);
                a.append(o);
            }
            return a;
        };
        auto payment = [](int id, const char* name, const char* color, int sort) {
            return QJsonObject{{"id", id}, {"name", name}, {"color", color}, {"isPersonDependent", false},
                               {"isInCurrentKassa", true}, {"sortOrder", sort}};
        };
        const QJsonObject context{
            {"barcodePreChars", QJsonArray{QJsonObject{{"Id", 1}, {"barcodePreChars", "DP"}}}},
            {"tilloraProducts", DemoProducts()},
            {"genres", named({{1, "Dans"}, {2, "Muziek"}, {3, "Jeugd"}, {4, "Toneel"}, {5, "Cabaret"}}, "id", "name", "sortorder")},
            {"locations", named({{1, "Grote Zaal"}, {2, "Kleine Zaal"}, {3, "Foyer"}}, "id", "Name", "SortOrder")},
            {"paymentTypes", QJsonArray{payment(1, "Contant", "", 1), payment(2, "PIN", "", 2),
                                        payment(7, "Reservering", "", 3), payment(12, "Cadeaubon", "F4C8", 4),
                                        payment(10, "Wachtlijst", "", 5), payment(13, "Bioscoopbon", "", 6)}},
            {"visitorCharacteristic", QJsonArray{QJsonObject{{"Id", 1}, {"ParentId", 0}, {"Name", "Nieuwsbrief"}, {"DefaultOn", false}, {"Order", 1}}}},
            {"series", QJsonArray{}},
            {"timeSlots", named({{1, "Middag"}, {2, "Vroege avond"}, {3, "Avond"}, {4, "Late avond"}}, "Id", "Name", "SortOrder")},
            {"genders", named({{0, "Onbekend"}, {1, "Man"}, {2, "Vrouw"}, {3, "Anders"}}, "id", "name", nullptr)},
            {"capacityGroups", QJsonArray{QJsonObject{{"id", 1}, {"color", "#3F9FFF"}, {"Name", "Algemeen"}},
                                           QJsonObject{{"id", 4}, {"color", "#4CAF50"}, {"Name", "Zaal"}},
                                           QJsonObject{{"id", 5}, {"color", "#FF9800"}, {"Name", "Balkon"}},
                                           QJsonObject{{"id", 6}, {"color", "#9C27B0"}, {"Name", "Loge"}}}},
            {"passProducts", QJsonArray{}},
            {"externalPinTerminals",
             QJsonArray{QJsonObject{{"Id", 1}, {"Name", "Pin Kassa Hal"}, {"UID", "P400Plus-100000001"}},
                        QJsonObject{{"Id", 2}, {"Name", "Pin Foyer"}, {"UID", "V400c-100000002"}}}}};
        return TFakeAnswer::Json(ToJson({{"context", context}}));
    });

    InstallDemoProgramme(backend, state);
    InstallDemoSeriesAndPackages(backend, state);
    InstallDemoCardPayments(backend, state);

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
        return TFakeAnswer::Json(ToJson({{"capacitiesAvailable", Capacities(k, state->Sold[HeaderInt(r, "ShowId")])},
                                         {"ranks", Ranks(k)},
                                         {"sections", DemoSections(k.Seated)},
                                         {"ticketCategories", DemoTicketCategories(k.Seated)},
                                         {"ticketTypes", TicketTypes(k)},
                                         {"scanStatus", QJsonArray{QJsonObject{{"scanCount", 0}, {"scanCountForeignTickets", 0}, {"scanCountPeopleExit", 0}}}}}));
    };
    backend.On("GET", "/ShowStatus", [showStatus](const TFakeRequest& r) { return showStatus(r, false); });
    backend.On("GET", "/TicketTypes", [showStatus](const TFakeRequest& r) { return showStatus(r, true); });

    backend.On("POST", "/AddOrderItem", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const QJsonObject item = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).object();
        const int showId = ToInt(Member(item, "ShowId"));
        const int typeId = ToInt(Member(item, "TicketTypeId"));
        const int count = std::max(1, ToInt(Member(item, "Count")));
        if (state->Horeca->IsShopTicketType(typeId))
            return AddShopLine(*state, item);
        if (const TProductShow* product = FindProductShow(showId))
            return AddProductLine(*state, item, *product, typeId, count);
        QDate day;
        int kind = 0;
        const TTicketType* type = FindTicketType(typeId);
        if (!type || !ShowFromId(showId, day, kind))
            return Notice(400, 2, "Dit ticket type is niet te koop voor deze voorstelling.");
        const TShowKind& k = kShowKinds[kind];
        // The sale of a show closes at 05:00 on the day after it.
        if (!state->Options.MayBookBeyondDayClosure
            && QDateTime::currentDateTime() > QDateTime(day.addDays(1), QTime(5, 0)))
            return Notice(400, 2, "De verkoop voor deze voorstelling is gesloten.");
        const bool waitingList = Lower(r.Header("IsWaitingList")) == "true";
        std::lock_guard lock(state->Mutex);
        int orderId = ToInt(Member(item, "OrderId"));
        if (orderId == 0) {
            orderId = state->NextOrderId++;
            state->Orders[orderId];
        }
        auto order = state->Orders.find(orderId);
        if (order == state->Orders.end() || order->second.Committed)
            return Notice(400, 2, "Deze bestelling kan niet meer worden aangevuld.");
        if (type->Prio == 1 && !waitingList && state->Sold[showId] + count > k.Capacity)
            return Notice(409, 2, "Er zijn niet genoeg plaatsen meer vrij.");
        const int rankId = ToInt(Member(item, "RankId"));
        const qint64 cents = type->Prio == 1 && rankId == 2 ? type->Cents - 500 : type->Cents;
        if (type->Prio == 1)
            AddTicketLines(*state, orderId, showId, typeId, rankId, count, cents, waitingList, r.Header("SeatsIdCsv"));
        else
            order->second.Lines.push_back({state->NextItemId++, showId, typeId, rankId, count, cents});
        QJsonArray lines;
        for (auto it = order->second.Lines.rbegin(); it != order->second.Lines.rend(); ++it)
            lines.append(LineJson(orderId, *it));
        return TFakeAnswer::Json(ToJson({{"orderDetails", lines}, {"capacitiesAvailable", Capacities(k, state->Sold[showId])},
                                         {"horecaTables", QJsonArray{}}, {"shopProducts", QJsonArray{}}}));
    });

    backend.On("POST", "/DiscardOrder", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        auto order = state->Orders.find(HeaderInt(r, "orderId"));
        if (order != state->Orders.end() && !order->second.Committed) {
            for (const TLine& l : order->second.Lines)
                if (const TTicketType* t = FindTicketType(l.TicketTypeId); t && t->Prio == 1 && !l.WaitingList)
                    state->Sold[l.ShowId] -= l.Count;
            FreeHeldSeats(*state, order->first);
            state->Orders.erase(order);
        }
        QJsonArray caps;
        QDate day;
        int kind = 0;
        const int showId = HeaderInt(r, "activeShowId");
        if (ShowFromId(showId, day, kind))
            caps = Capacities(kShowKinds[kind], state->Sold[showId]);
        return TFakeAnswer::Json(ToJson({{"capacitiesAvailable", caps}, {"hasMessage", "false"}, {"confirmationMessage", ""},
                                         {"hasError", "false"}, {"notification", 4}, {"message", ""}}));
    });

    InstallDemoOrderHistory(backend, state);

    backend.On("POST", "/CommitOrder", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        std::lock_guard lock(state->Mutex);
        const int orderId = HeaderInt(r, "orderId");
        auto order = state->Orders.find(orderId);
        if (order == state->Orders.end() || order->second.Lines.empty())
            return Notice(404, 2, "Deze bestelling bestaat niet (meer).");
        if (order->second.Committed)
            return Notice(409, 2, "Deze bestelling is al afgerond.");
        order->second.Committed = true;
        RecordCommit(*state, orderId, r);
        SellHeldSeats(*state, orderId);
        // A waiting-list order and a reservation (no payments) print nothing yet.
        const bool waitingList = std::all_of(order->second.Lines.begin(), order->second.Lines.end(),
                                             [](const TLine& l) { return l.WaitingList; });
        const bool reservation = !waitingList && r.HasHeader("orderPayments") && order->second.Payments.empty();
        order->second.Status = waitingList ? 4 : reservation ? 2 : 1;
        if (waitingList || reservation)
            return TFakeAnswer::Json(ToJson({{"CanPrintTemplatePass", false}, {"HasCinevillePas", false}, {"OrderId", orderId},
                                             {"PassId", 0}, {"ReservationId", reservation ? orderId : 0},
                                             {"TransactieStatus", order->second.Status}, {"ClientPrintLineA", ""},
                                             {"ClientPrintLineB", waitingList ? "Wachtlijst" : "Reservering"},
                                             {"ClientDoc", QJsonValue::Null}, {"ClientProcessByteArray", QJsonValue::Null}}));
        // A ticket per piece, with its seat; the receipt counts equal lines that follow each other together.
        QString tickets, receipt = QString("Demotheater De Schouwburg\nBestelling %1\n").arg(orderId);
        qint64 total = 0;
        QString lastName;
        qint64 lastUnit = -1;
        int pieces = 0;
        auto receiptLine = [&] {
            if (pieces > 0)
                receipt += QString("%1 x %2  %3\n").arg(pieces).arg(lastName).arg(Euro(lastUnit * pieces));
        };
        for (const TLine& l : order->second.Lines) {
            const QJsonObject line = LineJson(orderId, l);
            const QString seat = line["RoommapRow"].toString().isEmpty() || !line["HasRoommap"].toBool()
                                     ? QString()
                                     : QString("<RC110,10><F2>Rij %1 stoel %2").arg(line["RoommapRow"].toString(), line["RoommapSeat"].toString());
            for (int i = 0; i < l.Count; ++i)
                tickets += QString("<RC10,10><F3>%1<RC50,10><F2>%2 %3<RC80,10>%4%5<p>")
                               .arg(line["ShowTitle"].toString(), line["ShowDateTimeStart"].toString(),
                                    line["TicketTypeName"].toString(), line["Barcode"].toString() + QString("-%1").arg(i + 1), seat);
            total += LineCents(l);
            const QString name = line["TicketTypeName"].toString();
            if (name != lastName || l.Cents != lastUnit) {
                receiptLine();
                lastName = name, lastUnit = l.Cents, pieces = 0;
            }
            pieces += l.Count;
        }
        receiptLine();
        receipt += QString("Totaal  %1\n").arg(Euro(total));
        return TFakeAnswer::Json(ToJson({{"CanPrintTemplatePass", false}, {"HasCinevillePas", false}, {"OrderId", orderId},
                                         {"PassId", 0}, {"ReservationId", 0}, {"TransactieStatus", order->second.Status},
                                         {"ClientPrintLineA", tickets}, {"ClientPrintLineB", receipt},
                                         {"ClientDoc", QJsonValue::Null}, {"ClientProcessByteArray", QJsonValue::Null}}));
    });

    InstallDemoSessionRoutes(backend, state);
    InstallDemoVisitors(backend, state);
    InstallDemoHistoryAndSearch(backend, state);
    InstallDemoCardTypes(backend, state);
    InstallDemoSeating(backend, state);
    InstallDemoSeatLockingAndCapacities(backend, state);
    InstallDemoCashBooks(backend, state);
    InstallDemoOrderNote(backend, state);
    state->Horeca = InstallDemoHoreca(backend);
}
