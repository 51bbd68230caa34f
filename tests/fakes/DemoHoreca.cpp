/*
 * Serves a fake bar-and-shop back end for the demo. Fixed tables hold the categories, products,
 * discounts and tables, and a shared TDemoShop holds the stock left of limited products and the
 * table bookings under one mutex. InstallDemoHoreca registers routes that list products, print a
 * copy receipt, and list and save table bookings; each route refuses a request without a bearer
 * header. The routes and the returned TDemoHoreca share the shop through a shared_ptr. A booking
 * starts with TransactionId 0 and gets its order from GiveBookingsOrders or from the first table
 * listing. Demo::AddShopLine adds a product or discount line to an order in TState, taking stock
 * through Take.
 */
#include "tests/fakes/DemoHoreca.h"
#include "tests/fakes/DemoVenueState.h"

#include <QDateTime>
#include <QJsonDocument>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace {

struct TDemoCategory {
    int Id;
    const char* Name;
};

// Capacity: -1 unlimited. ViewType: 0 matrix and grid, 1 matrix only, 2 grid only.
struct TDemoProduct {
    int Id;
    const char* Name;
    const char* Barcode;
    int Cents;
    int CategoryId;
    int Capacity;
    int Column;
    int Row;
    // Entries that stop after Row keep ViewType 0 (matrix and grid) and the default tax of 21
    // percent; the entries that end in 9 set a 9 percent tax.
    int ViewType = 0;
    int TaxPercent = 21;
};

struct TDemoDiscount {
    int Id;
    const char* Name;
    // A fraction, not a percentage: 0.5 is half off, 0.15 is fifteen percent off; it is sent
    // unchanged as discountPercentage.
    double Percentage;
    // Sent as discountIsOnTransaction in the product list; the products themselves always send
    // false there.
    bool OnTransaction;
    int SortOrder;
};

// Products point here by CategoryId, and ProductsJson looks the name up by a linear search; an id
// with no entry gives an empty categoryName.
const TDemoCategory kCategories[] = {
    {1, "Frisdrank"}, {2, "Warme dranken"}, {3, "Bier"}, {4, "Wijn"},
    {5, "Snacks"}, {6, "Zoetigheid"}, {7, "Merchandise"},
};

// The barcodes are listed in the README, so a scan can be typed.
const TDemoProduct kProducts[] = {
    {3101, "Cola", "8710001", 300, 1, -1, 1, 1, 0, 9},
    {3102, "Cola zero", "8710002", 300, 1, -1, 2, 1, 0, 9},
    {3103, "Sinas", "8710003", 300, 1, -1, 3, 1, 0, 9},
    {3104, "Cassis", "8710004", 300, 1, -1, 4, 1, 0, 9},
    {3105, "Spa rood", "8710005", 280, 1, -1, 5, 1, 0, 9},
    {3106, "Spa blauw", "8710006", 280, 1, -1, 1, 2, 0, 9},
    {3107, "Appelsap", "8710007", 320, 1, -1, 2, 2, 0, 9},
    {3108, "Jus d'orange vers", "8710008", 450, 1, 12, 3, 2, 0, 9},
    {3109, "Ice tea", "8710009", 320, 1, -1, 4, 2, 0, 9},
    {3110, "Tonic", "8710010", 300, 1, -1, 5, 2, 0, 9},
    {3201, "Koffie", "8710101", 280, 2, -1, 1, 1, 0, 9},
    {3202, "Cappuccino", "8710102", 340, 2, -1, 2, 1, 0, 9},
    {3203, "Latte macchiato", "8710103", 380, 2, -1, 3, 1, 0, 9},
    {3204, "Espresso", "8710104", 260, 2, -1, 4, 1, 0, 9},
    {3205, "Thee", "8710105", 260, 2, -1, 5, 1, 0, 9},
    {3206, "Verse muntthee", "8710106", 380, 2, 20, 1, 2, 0, 9},
    {3207, "Warme chocolademelk", "8710107", 350, 2, -1, 2, 2, 0, 9},
    {3301, "Pils", "8710201", 320, 3, -1, 1, 1},
    {3302, "Pils groot", "8710202", 520, 3, -1, 2, 1},
    {3303, "Witbier", "8710203", 450, 3, -1, 3, 1},
    {3304, "Speciaalbier van de maand", "8710204", 550, 3, 24, 4, 1},
    {3305, "Alcoholvrij bier", "8710205", 350, 3, -1, 5, 1, 0, 9},
    {3306, "Tripel", "8710206", 550, 3, 0, 1, 2},
    {3401, "Rode wijn", "8710301", 450, 4, -1, 1, 1},
    {3402, "Witte wijn", "8710302", 450, 4, -1, 2, 1},
    {3403, "Rosé", "8710303", 450, 4, -1, 3, 1},
    {3404, "Prosecco", "8710304", 650, 4, 30, 4, 1},
    {3405, "Fles rode wijn", "8710305", 2400, 4, 8, 5, 1, 2},
    {3406, "Fles witte wijn", "8710306", 2400, 4, 8, 1, 2, 2},
    {3407, "Port", "8710307", 500, 4, -1, 2, 2},
    {3501, "Bitterballen (8 st.)", "8710401", 750, 5, 40, 1, 1, 0, 9},
    {3502, "Kaasstengels", "8710402", 650, 5, 25, 2, 1, 0, 9},
    {3503, "Nacho's", "8710403", 700, 5, 15, 3, 1, 0, 9},
    {3504, "Portie kaas", "8710404", 600, 5, 20, 4, 1, 0, 9},
    {3505, "Portie nootjes", "8710405", 350, 5, -1, 5, 1, 0, 9},
    {3506, "Chips paprika", "8710406", 250, 5, 60, 1, 2, 0, 9},
    {3507, "Chips naturel", "8710407", 250, 5, 60, 2, 2, 0, 9},
    {3508, "Broodje kaas", "8710408", 450, 5, 10, 3, 2, 1, 9},
    {3601, "Stroopwafel", "8710501", 200, 6, -1, 1, 1, 0, 9},
    {3602, "Appeltaart", "8710502", 425, 6, 12, 2, 1, 0, 9},
    {3603, "Chocoladereep", "8710503", 250, 6, 48, 3, 1, 0, 9},
    {3604, "Drop (zakje)", "8710504", 200, 6, 30, 4, 1, 0, 9},
    {3605, "Pauzebonbons", "8710505", 350, 6, 24, 5, 1, 0, 9},
    {3606, "IJsje", "8710506", 300, 6, 0, 1, 2, 0, 9},
    {3701, "Programmaboek seizoen", "8710601", 1000, 7, 50, 1, 1},
    {3702, "Tas De Schouwburg", "8710602", 750, 7, 35, 2, 1},
    {3703, "Mok De Schouwburg", "8710603", 900, 7, 20, 3, 1},
    {3704, "Poster seizoen", "8710604", 500, 7, 40, 4, 1},
    {3705, "Cadeaupakket", "8710605", 2500, 7, 5, 5, 1, 1},
    {3706, "Pen De Schouwburg", "8710606", 250, 7, -1, 1, 2, 2},
};

// These ids share the ticket type id space with the products, so Describe finds them after the
// products, always with price 0 and unlimited stock.
const TDemoDiscount kDiscounts[] = {
    {3901, "Happy hour", 0.5, false, 1},
    {3902, "Vaste gast", 0.15, true, 2},
    {3903, "Personeel", 0.1, true, 3},
};

struct TDemoTable {
    int Id;
    const char* Name;
    int AreaId;
    int SeatCountMax;
    int SortOrder;
    bool Blocked = false;
};

// AreaId must be 1, 2 or 4: those are the only ids AreaName names and the only areas the table
// listing counts and reports.
const TDemoTable kTables[] = {
    {11, "Tafel 1", 1, 4, 1}, {12, "Tafel 2", 1, 4, 2}, {13, "Tafel 3", 1, 6, 3}, {14, "Tafel 4", 1, 2, 4, true},
    {21, "Terras 1", 2, 4, 5}, {22, "Terras 2", 2, 4, 6}, {23, "Terras 3", 2, 8, 7},
    {41, "Keukentafel", 4, 6, 8},
};

// Any other id gives an empty name, not an error.
const char* AreaName(int id)
{
    switch (id) {
    case 1: return "Foyer";
    case 2: return "Terras";
    case 4: return "Keuken";
    default: return "";
    }
}

// A booking on several tables is stored as one row per table, each with the same Id and
// TransactionId (see SaveHorecaTable). TransactionId 0 means the booking has no order yet.
struct TDemoBooking {
    int Id;
    int TableId;
    int SeatCount;
    int TransactionId;
    QString FirstName, Infix, LastName, Organisation, Memo;
    int VisitorId = 0;
    qint64 TotalCents = 0;
    // SaveHorecaTable does not set this, so every saved booking shows this default account and a
    // TotalCents of 0.
    QString AccountName = QStringLiteral("Demo Kassamedewerker");
};

std::string ToJson(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// Cents become a euro amount as a JSON double, e.g. 2450 becomes 24.5.
QJsonValue Money(qint64 cents)
{
    return QJsonValue(static_cast<double>(cents) / 100.0);
}

// Only checks that the header starts with "Bearer "; the token after it is never compared.
bool Authorised(const TFakeRequest& r)
{
    return r.Header("Authorization").rfind("Bearer ", 0) == 0;
}

TFakeAnswer Refused()
{
    return TFakeAnswer::Json(ToJson({{"notification", 5}, {"message", "De login gegevens zijn niet correct."}}), 401);
}

// Key match is case-insensitive, so "salePrice" and "SalePrice" both match; the first match in the
// object's key order wins. A missing key gives an undefined value, which reads as 0, an empty
// string or false.
QJsonValue Member(const QJsonObject& o, const QString& name)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

} // namespace

struct TDemoShop {
    std::mutex Mutex;
    // Only products with a Capacity of 0 or more get an entry; a product without one is unlimited
    // to Take. Products seeded with 0 start sold out.
    std::map<int, int> Capacity;   // limited products: pieces left
    std::vector<TDemoBooking> Bookings;
    // Used only by SaveHorecaTable for a booking sent with Id 0.
    int NextBookingId = 601;
    // Used only when the horeca has no NewOrder function to make orders.
    int NextTransactionId = 7001;
};

// Copies the stock of each limited product so sales lower this copy, not the constant table.
// Bookings 501 and 502 both sit at table 12, so that table lists twice.
TDemoHoreca::TDemoHoreca() : Shop(std::make_shared<TDemoShop>())
{
    for (const TDemoProduct& p : kProducts)
        if (p.Capacity >= 0)
            Shop->Capacity[p.Id] = p.Capacity;
    // The bookings get their orders when the tables are first listed (NewOrder).
    Shop->Bookings.push_back({501, 12, 3, 0, "", "van", "Dijk", "Bakkerij", "Bij het raam", 0, 2450, "kassa1"});
    Shop->Bookings.push_back({502, 12, 1, 0, "Piet", "", "Jansen", "", "", 0, 640, "kassa2"});
    Shop->Bookings.push_back({503, 22, 4, 0, "Anna", "de", "Vries", "", "Verjaardag", 1001, 1800, "kassa1"});
    Shop->Bookings.push_back({504, 41, 2, 0, "", "", "Keuken", "", "", 0, 0, "kassa2"});
}

TDemoHoreca::~TDemoHoreca() = default;

// Gives each booking still at TransactionId 0 a new order. seededOrder runs while the shop mutex
// is held, and std::mutex is not recursive, so seededOrder must not lock the shop.
void TDemoHoreca::GiveBookingsOrders(const std::function<int()>& seededOrder)
{
    std::lock_guard lock(Shop->Mutex);
    for (TDemoBooking& b : Shop->Bookings)
        if (b.TransactionId == 0)
            b.TransactionId = seededOrder();
}

// Discount ids count as shop ticket types too, since Describe knows them.
bool TDemoHoreca::IsShopTicketType(int ticketTypeId) const
{
    QString name;
    qint64 cents = 0;
    bool unlimited = false;
    return Describe(ticketTypeId, name, cents, unlimited);
}

// Searches products first, then discounts. On no match the out parameters are left as they were
// and false is returned.
bool TDemoHoreca::Describe(int ticketTypeId, QString& name, qint64& cents, bool& unlimited) const
{
    for (const TDemoProduct& p : kProducts)
        if (p.Id == ticketTypeId) {
            name = QString::fromUtf8(p.Name);
            cents = p.Cents;
            unlimited = p.Capacity < 0;
            return true;
        }
    for (const TDemoDiscount& d : kDiscounts)
        if (d.Id == ticketTypeId) {
            name = QString::fromUtf8(d.Name);
            cents = 0;
            unlimited = true;
            return true;
        }
    return false;
}

// Untracked ids always succeed and change nothing. For a tracked one, a positive count larger than
// the stock fails; otherwise the count is subtracted, e.g. 12 left and Take(3108, 1) leaves 11. A
// negative count raises the stock with no check.
bool TDemoHoreca::Take(int ticketTypeId, int count)
{
    std::lock_guard lock(Shop->Mutex);
    auto it = Shop->Capacity.find(ticketTypeId);
    if (it == Shop->Capacity.end())
        return true;
    if (count > 0 && it->second < count)
        return false;
    it->second -= count;
    return true;
}

// An unlimited product reports capacity 0 with capacityIsUnlimited true. sortOrder counts 1, 2, 3
// in table order, and priceId and ticketTypeId both carry the product Id.
QJsonArray TDemoHoreca::ProductsJson() const
{
    std::lock_guard lock(Shop->Mutex);
    QJsonArray rows;
    int sort = 0;
    for (const TDemoProduct& p : kProducts) {
        QString category;
        for (const TDemoCategory& c : kCategories)
            if (c.Id == p.CategoryId)
                category = QString::fromUtf8(c.Name);
        const auto left = Shop->Capacity.find(p.Id);
        rows.append(QJsonObject{
            {"available", true}, {"barcode", p.Barcode}, {"bookingPrice", Money(0)},
            {"capacity", left == Shop->Capacity.end() ? 0 : left->second}, {"capacityGroupId", 0},
            {"capacityIsUnlimited", p.Capacity < 0}, {"categoryId", p.CategoryId}, {"discountIsOnTransaction", false},
            {"discountPercentage", 0}, {"inProductShopOnly", true}, {"intersolveIssuedVoucherId", 0},
            {"intersolveVoucherLeadingDigits", ""}, {"name", QString::fromUtf8(p.Name)}, {"priceId", p.Id},
            {"prio", 5}, {"productColumn", p.Column}, {"productRow", p.Row}, {"rankId", 0},
            {"salePrice", Money(p.Cents)}, {"sortOrder", ++sort}, {"tax", p.TaxPercent},
            {"ticketTypeCategoryId", 0}, {"ticketTypeCategoryIds", ""}, {"ticketTypeId", p.Id},
            {"categoryName", category}, {"variablePriceAsBookPrice", false}, {"horecaRetailViewType", p.ViewType}});
    }
    return rows;
}

// An orderId of 0 or less gives an empty array without locking. Otherwise each booking row of that
// order adds its table with that booking's seat count, so a booking on two tables gives two
// entries.
QJsonArray TDemoHoreca::TablesOfOrder(int orderId) const
{
    QJsonArray tables;
    if (orderId <= 0)
        return tables;
    std::lock_guard lock(Shop->Mutex);
    for (const TDemoBooking& b : Shop->Bookings) {
        if (b.TransactionId != orderId)
            continue;
        for (const TDemoTable& t : kTables)
            if (t.Id == b.TableId)
                tables.append(QJsonObject{{"Id", t.Id}, {"TableName", t.Name}, {"SeatCount", b.SeatCount},
                                          {"SortOrder", t.SortOrder}});
    }
    return tables;
}

QJsonArray DemoBarRoles()
{
    return {QJsonObject{{"Rol", "SecurityUserCanAddDiscountsInTillora"}}, QJsonObject{{"Rol", "HorecaRetailDamages"}}};
}

std::shared_ptr<TDemoHoreca> InstallDemoHoreca(TFakeBackend& backend)
{
    // The routes share the shop; it lives as long as the backend keeps them.
    auto horeca = std::make_shared<TDemoHoreca>();
    // The product answer is marked for gzip, unlike the other routes here.
    backend.On("GET", "/GetShopProducts", [horeca](const TFakeRequest& r) {
        if (!Authorised(r))
            return Refused();
        QJsonArray categories;
        int sort = 0;
        for (const TDemoCategory& c : kCategories)
            categories.append(QJsonObject{{"id", c.Id}, {"name", QString::fromUtf8(c.Name)}, {"sortOrder", ++sort}});
        QJsonArray discounts;
        for (const TDemoDiscount& d : kDiscounts)
            discounts.append(QJsonObject{{"ticketTypeId", d.Id}, {"name", QString::fromUtf8(d.Name)},
                                         {"discountPercentage", d.Percentage}, {"discountIsOnTransaction", d.OnTransaction},
                                         {"sortOrder", d.SortOrder}, {"salePrice", Money(0)}, {"capacityIsUnlimited", true},
                                         {"categoryId", 0}, {"tax", 0}});
        TFakeAnswer answer = TFakeAnswer::Json(ToJson(
            {{"shopCategories", categories}, {"shopProduct", horeca->ProductsJson()}, {"shopDiscounts", discounts}}));
        answer.Gzip = true;
        return answer;
    });

    // The copy receipt of the chosen lines: one line per product with its price, then the total.
    backend.On("GET", "/GetHorecaHardcopy", [](const TFakeRequest& r) {
        if (!Authorised(r))
            return Refused();
        // The lines come as a JSON array in the body of a GET. A body that is not an array parses
        // as empty and gets the 400.
        const QJsonArray lines = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).array();
        if (lines.isEmpty())
            return TFakeAnswer::Json(ToJson({{"notification", 2}, {"message", "Geen bon gevonden."}}), 400);
        QString text = QStringLiteral("Demotheater De Schouwburg\nKOPIE BON - bestelling %1\n\n")
                           .arg(QString::fromStdString(r.Header("orderId")));
        qint64 total = 0;
        for (const QJsonValue& v : lines) {
            const QJsonObject line = v.toObject();
            // SalePrice is in euros and is rounded to whole cents, e.g. 3.2 gives 320. The total
            // adds each SalePrice as given; Count is only printed.
            const qint64 cents = qRound64(Member(line, "SalePrice").toDouble() * 100);
            total += cents;
            text += QStringLiteral("%1 x %2  %3\n")
                        .arg(Member(line, "Count").toInt())
                        .arg(Member(line, "TicketTypeName").toString())
                        .arg(QString::number(cents / 100.0, 'f', 2));
        }
        text += QStringLiteral("\nTotaal  %1\n").arg(QString::number(total / 100.0, 'f', 2));
        return TFakeAnswer::Json(ToJson({{"ClientPrintLine", text}}));
    });

    backend.On("GET", "/GetHorecaTableTransactions", [horeca](const TFakeRequest& r) {
        if (!Authorised(r))
            return Refused();
        // Only the header value "True", in any case, asks for free tables and the area summary.
        const bool all = QString::fromStdString(r.Header("IncludeTablesAndArea")).compare("True", Qt::CaseInsensitive) == 0;
        std::lock_guard lock(horeca->Shop->Mutex);
        // Bookings still without an order get one here, on first listing, when NewOrder is set;
        // NewOrder runs under the shop mutex.
        for (TDemoBooking& b : horeca->Shop->Bookings)
            if (b.TransactionId == 0 && horeca->NewOrder)
                b.TransactionId = horeca->NewOrder();
        QJsonArray rows;
        // Per area: how many tables it has, and how many have at least one booking. Table 12, with
        // two bookings, gives two rows but counts once as in use.
        std::map<int, int> inUse, total;
        for (const TDemoTable& t : kTables) {
            ++total[t.AreaId];
            // Id is the booking id, or 0 for a free table.
            const auto row = [&t](int id) {
                return QJsonObject{{"TableId", t.Id}, {"TableName", t.Name}, {"Blocked", t.Blocked}, {"HorecaAreaId", t.AreaId},
                                   {"SeatCountMax", t.SeatCountMax}, {"SortOrder", t.SortOrder}, {"Id", id},
                                   {"AreaName", AreaName(t.AreaId)}};
            };
            bool booked = false;
            for (const TDemoBooking& b : horeca->Shop->Bookings) {
                if (b.TableId != t.Id)
                    continue;
                booked = true;
                QJsonObject o = row(b.Id);
                o["SeatCount"] = b.SeatCount;
                o["TransactionId"] = b.TransactionId;
                o["Memo"] = b.Memo;
                o["FirstName"] = b.FirstName;
                o["Infix"] = b.Infix;
                o["LastName"] = b.LastName;
                o["Organisation"] = b.Organisation;
                o["EmailAddress"] = "";
                o["visitorId"] = b.VisitorId;
                o["AccountName"] = b.AccountName;
                // The stamp is the time of each listing, not of the booking, so it changes on
                // every call.
                o["OrderTimeDateStamp"] = QDateTime::currentDateTime().toString(Qt::ISODate);
                o["TotalAmount"] = Money(b.TotalCents);
                rows.append(o);
            }
            if (booked)
                ++inUse[t.AreaId];
            else if (all)
                rows.append(row(0));
        }
        QJsonObject answer{{"horecaTableTransactions", rows}};
        if (all) {
            QJsonArray areas;
            int sort = 0;
            // The areas are fixed to 1, 2 and 4 in that order, with sortOrder 1 to 3; an area with
            // no tables would report 0 for both counts.
            for (int id : {1, 2, 4})
                areas.append(QJsonObject{{"Id", id}, {"Name", AreaName(id)}, {"SortOrder", ++sort},
                                         {"TablesInUse", inUse[id]}, {"TablesTotal", total[id]}});
            answer.insert("horecaAreas", areas);
        }
        return TFakeAnswer::Json(ToJson(answer));
    });

    backend.On("POST", "/SaveHorecaTable", [horeca](const TFakeRequest& r) {
        if (!Authorised(r))
            return Refused();
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).object();
        if (o.isEmpty())
            return TFakeAnswer::Json(ToJson({{"notification", 2}, {"message", "De tafel boeking is onleesbaar."}}), 400);
        std::lock_guard lock(horeca->Shop->Mutex);
        auto& s = *horeca->Shop;
        // Id 0 makes a new booking; an existing Id replaces every row of that booking.
        // TransactionId 0 gets a new order, from NewOrder if set and otherwise from
        // NextTransactionId.
        int id = Member(o, "Id").toInt();
        int transactionId = Member(o, "TransactionId").toInt();
        if (transactionId == 0)
            transactionId = horeca->NewOrder ? horeca->NewOrder() : s.NextTransactionId++;
        // Removes all old table rows of the booking before the new ones are added; with Id 0 the
        // predicate is false for every row, so nothing is removed.
        std::erase_if(s.Bookings, [id](const TDemoBooking& b) { return id != 0 && b.Id == id; });
        if (id == 0)
            id = s.NextBookingId++;
        // One row per TableIds entry. An empty or missing TableIds leaves the booking with no rows
        // at all, yet the order id is still returned.
        for (const QJsonValue& t : Member(o, "TableIds").toArray()) {
            TDemoBooking b{id, Member(t.toObject(), "TableId").toInt(), Member(t.toObject(), "SeatCount").toInt(),
                           transactionId, Member(o, "FirstName").toString(), Member(o, "Infix").toString(),
                           Member(o, "LastName").toString(), Member(o, "Organisation").toString(),
                           Member(o, "Memo").toString(), Member(o, "VisitorId").toInt()};
            s.Bookings.push_back(b);
        }
        return TFakeAnswer::Json(ToJson({{"orderId", transactionId}, {"visitorId", Member(o, "VisitorId").toInt()}}));
    });
    return horeca;
}

namespace Demo {

// Describe and TablesOfOrder run before the state lock is taken. Take and ProductsJson later lock
// the shop mutex while the state mutex is held, so here the lock order is state, then shop. An
// unknown type id leaves cents at 0 and is then handled as a discount.
TFakeAnswer AddShopLine(TState& state, const QJsonObject& item)
{
    const int typeId = ToInt(Member(item, "TicketTypeId"));
    QString name;
    qint64 cents = 0;
    bool unlimited = true;
    state.Horeca->Describe(typeId, name, cents, unlimited);
    const QJsonArray tables = state.Horeca->TablesOfOrder(ToInt(Member(item, "OrderId")));
    std::lock_guard lock(state.Mutex);
    int orderId = ToInt(Member(item, "OrderId"));
    // OrderId 0 opens a new, empty order, which map operator[] creates; its table list is empty
    // because TablesOfOrder was given 0.
    if (orderId == 0) {
        orderId = state.NextOrderId++;
        state.Orders[orderId];
    }
    auto order = state.Orders.find(orderId);
    // A nonzero id that names no order is refused the same way as a committed one.
    if (order == state.Orders.end() || order->second.Committed)
        return Notice(400, 2, "Deze bestelling kan niet meer worden aangevuld.");
    auto& lines = order->second.Lines;
    // A line is replaced only when DoUpdateExisting is set and OrgOrderDetailId names a line in
    // this order. Otherwise the item is added as a new line and takes stock.
    const int replaces = Member(item, "DoUpdateExisting").toBool() ? ToInt(Member(item, "OrgOrderDetailId")) : 0;
    const auto old = std::find_if(lines.begin(), lines.end(), [replaces](const TLine& l) { return l.OrderItemId == replaces; });
    const bool replacing = replaces != 0 && old != lines.end();
    // A discount line carries its own (negative) price, and so does a line that replaces one (a product
    // marked as damaged, promotion or own use: price 0). Only a new product line takes stock; the line it
    // replaces took it already.
    const bool discount = cents == 0;
    if (discount || replacing)
        cents = qRound64(Member(item, "SalePrice").toDouble() * 100);
    else if (!state.Horeca->Take(typeId, 1))
        return Notice(409, 2, "Niet beschikbaar.");
    // Each line gets the next item id, even when it replaces one; the replacing branch then puts
    // the old id back.
    TLine line{state.NextItemId++, ToInt(Member(item, "ShowId")), typeId, 0, 1, cents};
    line.ShopProduct = Member(item, "IsShopProduct").toBool();
    line.ShopMembers = {{"TicketTypeName", Member(item, "Ticketname").toString()}, {"CapacityIsUnlimited", unlimited},
                        {"discountedDealId", ToInt(Member(item, "DiscountedDealId"))},
                        {"IsShopProduct", line.ShopProduct}, {"IsProduct", true}};
    if (replacing) {
        // Keeps the replaced line's OrderItemId, so it still refers to the same position in the
        // order.
        line.OrderItemId = old->OrderItemId;
        *old = line;
    } else {
        lines.push_back(line);
    }
    // Sends the whole order with the order's tables and the product list, whose capacities already
    // reflect this line's stock.
    return TFakeAnswer::Json(ToJson({{"orderDetails", OrderLines(orderId, order->second)}, {"capacitiesAvailable", QJsonArray{}},
                                     {"horecaTables", tables}, {"shopProducts", state.Horeca->ProductsJson()}}));
}

} // namespace Demo
