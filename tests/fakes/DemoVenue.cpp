#include "tests/fakes/DemoVenue.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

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
    return QString("%1,%2").arg(cents / 100).arg(cents % 100, 2, 10, QChar('0'));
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
};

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

const TShowKind kShowKinds[] = {
    {"De Gruffalo", "Familievoorstelling", 14, 0, 60, 2, "Kleine Zaal", false, 3, 1, 120,
     "Geschikt vanaf 4 jaar. Kinderwagens in de garderobe.", false, 0, 0, "0010011", false},
    {"Het Zwanenmeer", "Nationaal Ballet", 20, 0, 150, 1, "Grote Zaal", true, 1, 3, 400, "", true, 1, 0, "0000110", false},
    {"Jazz in de Foyer", "Trio Vermeer", 21, 30, 90, 3, "Foyer", false, 2, 4, 80, "", false, 0, 1, "0001100", false},
    {"Hamlet", "", 20, 15, 180, 1, "Grote Zaal", true, 4, 3, 350, "Pauze na het derde bedrijf.", false, 1, 0, "0111000", false},
    {"Cabaret Lachsalvo", "Try-out", 20, 30, 100, 2, "Kleine Zaal", false, 5, 3, 120, "", false, 0, 0, "0000110", true},
    {"Ochtendconcert", "Strijkkwartet Amstel", 11, 0, 75, 3, "Foyer", false, 2, 1, 80,
     "Koffie en thee zijn bij de prijs inbegrepen.", true, 0, 1, "0010001", false},
    {"Open repetitie", "", 0, 0, 60, 1, "Grote Zaal", true, 1, 2, 200, "", false, 1, 0, "today", false},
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

struct TLine {
    int OrderItemId;
    int ShowId;
    int TicketTypeId;
    int RankId;
    int Count;
    qint64 Cents;
};

struct TOrder {
    std::vector<TLine> Lines;
    bool Committed = false;
};

struct TState {
    TDemoVenueOptions Options;
    QString Token;
    std::mutex Mutex;
    std::map<int, TOrder> Orders;
    std::map<int, int> Sold;        // show id -> tickets sold or held by an order
    int NextOrderId = 5001;
    int NextItemId = 90001;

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
    return true;
}

QDateTime ShowStart(const QDate& day, const TShowKind& k)
{
    if (QByteArray(k.Weekdays) == "today")
        return QDateTime(day, RehearsalStart());
    return QDateTime(day, QTime(k.Hour, k.Minute));
}

const TTicketType* FindTicketType(int id)
{
    for (const auto& t : kTicketTypes)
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

QJsonArray Capacities(const TShowKind& k, int sold)
{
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

QJsonArray TicketTypes(const TShowKind& k)
{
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

QJsonObject LineJson(int orderId, const TLine& l)
{
    QDate day;
    int kind = 0;
    ShowFromId(l.ShowId, day, kind);
    const TShowKind& k = kShowKinds[kind];
    const TTicketType* t = FindTicketType(l.TicketTypeId);
    const QString now = Iso(QDateTime::currentDateTime());
    return QJsonObject{{"OrderId", orderId}, {"OrderItemId", l.OrderItemId}, {"OrderDateTime", now},
                       {"ShowId", l.ShowId}, {"ShowTitle", k.Title}, {"ShowDateTimeStart", Iso(ShowStart(day, k))},
                       {"RankName", l.RankId == 2 ? "Rang 2" : l.RankId == 1 ? "Rang 1" : "Vrije plaats"},
                       {"RankId", l.RankId}, {"VistorId", 0}, {"TicketTypeId", l.TicketTypeId},
                       {"TicketTypeName", t ? t->Name : ""}, {"TicketScanStatus", ""}, {"SalePrice", Money(l.Cents)},
                       {"BookingPrice", Money(0)}, {"TicketId", l.OrderItemId}, {"Barcode", QString("DEMO%1").arg(l.OrderItemId)},
                       {"TicketTaken", false}, {"IsProduct", t && t->Prio == 2}, {"IsShopProduct", false},
                       {"Count", l.Count}, {"BookedBackIn", 0}, {"Location", k.Location}, {"HasRoommap", false},
                       {"ExtraInfo", ""}, {"OrderIsPayed", false}, {"VAT", Money(0)}, {"ExternalType", 0},
                       {"PriceIsEditable", false}, {"IsChecked", true}, {"orderStatus", 3}, {"OrderItemDateTime", now}};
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

} // namespace

void InstallDemoVenue(TFakeBackend& backend, const TDemoVenueOptions& options)
{
    auto state = std::make_shared<TState>();
    state->Options = options;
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
            {"paymentTicketWalletTypes", QJsonArray{}}, {"Name", "Demotheater De Schouwburg"}, {"HasRanks", true},
            {"HasReservations", true}, {"HasSeries", false}, {"HasPackages", false}, {"HasWaitingList", false},
            {"HasBlackList", false}, {"HasPassen", false}, {"LoggedInTillora", ""}, {"HasRoommap", false},
            {"HasActiveScanDeur", false}, {"HasActiveScanKassa", false}, {"HasMatrixInSaleScreen", true},
            {"HasVPNInListInSaleScreen", false}, {"HasInvoices", false}, {"AutomaticReservationProductId", 0},
            {"IsCinema", false}, {"HasContingenten", false}, {"MarkPrintedTicketsAsScanned", false},
            {"HasCardCinemaDutch", false}, {"CardCinemaProductId", 0}, {"CardCinemaShowId", 0},
            {"CardCinemaPaymentTypeId", 0}, {"VisitorTabs", ""}, {"CinevilleCardTicketTypeId", 0},
            {"HasCinevilleCard", false}, {"HasExitAndExternalScan", false}, {"HasReservationPopup", false},
            {"HasPostalCodeLookup", false}, {"HasZelkopay", false}, {"CanDeactivateZelkopay", false},
            {"EndTimeOfPlayDay", Iso(QDateTime(QDate::currentDate(), QTime(3, 0)))}, {"UnCheckPrintCheckbox", false},
            {"HasCardCinemaIdFreeVersion", false}, {"HasScheduleView", true}, {"HasSimpleCapacityAndPrices", false},
            {"HasInterSolve", false}, {"HasBarRegisterModule", false}, {"BarRegisterDefaultShowId", 0},
            {"HasPromoCode", false}, {"HasTicketCategories", false}, {"UseNewGenderField", true},
            {"HasVariableProductPricing", false}, {"englishLanguage", true}, {"dutchLanguage", true},
            {"germanLanguage", false}, {"spanishLanguage", false}, {"frenchLanguage", false},
            {"HasAddressPrint", false}, {"Token", state->Token}, {"AllowTableBookingInHoreca", false},
            {"RebookPaymenttypeId", 0}, {"AdyenApiKey", ""}};
        auto desk = [](int id, const char* name, int sort) {
            return QJsonObject{{"id", id}, {"name", name}, {"hasKassaDisplay", false}, {"sortOrder", QString::number(sort)},
                               {"kassaPrinterIsAtax", false}, {"kassaPrintEtickets", false}, {"hasKassaPrinter", false},
                               {"hasPinTerminal", false}, {"internetTicketLayoutId", 0},
                               {"PrintAddressTicketDefIsChecked", false}, {"tilloraType", 0}, {"tilloraTypeId", 0}};
        };
        return TFakeAnswer::Json(ToJson({{"clientMemberEnt", member},
                                         {"tilloras", QJsonArray{desk(1, "Kassa Hal", 1), desk(2, "Kassa Foyer", 2)}}}));
    });

    backend.On("GET", "/LoginAccount", [state](const TFakeRequest& r) {
        const auto& o = state->Options;
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        const bool nameOk = Lower(r.Header("Username")) == Lower(o.UserName);
        const bool pwOk = o.GarbleKey >= 0 ? Unscramble(r.Header("UserPW"), o.GarbleKey) == QString::fromStdString(o.UserPassword)
                                           : !r.Header("UserPW").empty();
        const int desk = HeaderInt(r, "TilloraId");
        if (!nameOk || !pwOk)
            return Notice(401, 5, "De gebruikers gegevens zijn niet correct.");
        if (desk != 1 && desk != 2)
            return Notice(400, 5, "Deze kassa bestaat niet.");
        QJsonArray roles;
        for (const char* role : {"Sale", "Reserveren", "Terugboeken", "VisitorManagement", "TestkaartjeUitprinten",
                                 "DagverslagInzien", "KasOpmaakSluiten"})
            roles.append(QJsonObject{{"Rol", role}});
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
            {"tilloraProducts", QJsonArray{QJsonObject{{"id", 201}, {"title", "Programmaboekje"}, {"walletTypeId", 0}}}},
            {"genres", named({{1, "Dans"}, {2, "Muziek"}, {3, "Jeugd"}, {4, "Toneel"}, {5, "Cabaret"}}, "id", "name", "sortorder")},
            {"locations", named({{1, "Grote Zaal"}, {2, "Kleine Zaal"}, {3, "Foyer"}}, "id", "Name", "SortOrder")},
            {"paymentTypes", QJsonArray{payment(1, "Contant", "", 1), payment(2, "PIN", "", 2),
                                        payment(7, "Reservering", "", 3), payment(12, "Cadeaubon", "F4C8", 4)}},
            {"visitorCharacteristic", QJsonArray{QJsonObject{{"Id", 1}, {"ParentId", 0}, {"Name", "Nieuwsbrief"}, {"DefaultOn", false}, {"Order", 1}}}},
            {"series", QJsonArray{}},
            {"timeSlots", named({{1, "Middag"}, {2, "Vroege avond"}, {3, "Avond"}, {4, "Late avond"}}, "Id", "Name", "SortOrder")},
            {"genders", named({{0, "Onbekend"}, {1, "Man"}, {2, "Vrouw"}, {3, "Anders"}}, "id", "name", nullptr)},
            {"capacityGroups", QJsonArray{QJsonObject{{"id", 1}, {"color", "#3F9FFF"}, {"Name", "Algemeen"}}}},
            {"passProducts", QJsonArray{}},
            {"externalPinTerminals", QJsonArray{}}};
        return TFakeAnswer::Json(ToJson({{"context", context}}));
    });

    InstallDemoProgramme(backend, state);

    auto showStatus = [state](const TFakeRequest& r, bool typesOnly) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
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
                                         {"sections", QJsonArray{}},
                                         {"ticketCategories", QJsonArray{QJsonObject{{"Id", 1}, {"Name", "Regulier"}, {"SortOrder", 1}}}},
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
        QDate day;
        int kind = 0;
        const TTicketType* type = FindTicketType(typeId);
        if (!type || !ShowFromId(showId, day, kind))
            return Notice(400, 2, "Dit ticket type is niet te koop voor deze voorstelling.");
        const TShowKind& k = kShowKinds[kind];
        std::lock_guard lock(state->Mutex);
        int orderId = ToInt(Member(item, "OrderId"));
        if (orderId == 0) {
            orderId = state->NextOrderId++;
            state->Orders[orderId];
        }
        auto order = state->Orders.find(orderId);
        if (order == state->Orders.end() || order->second.Committed)
            return Notice(400, 2, "Deze bestelling kan niet meer worden aangevuld.");
        if (type->Prio == 1 && state->Sold[showId] + count > k.Capacity)
            return Notice(409, 2, "Er zijn niet genoeg plaatsen meer vrij.");
        const int rankId = ToInt(Member(item, "RankId"));
        const qint64 cents = type->Prio == 1 && rankId == 2 ? type->Cents - 500 : type->Cents;
        order->second.Lines.push_back({state->NextItemId++, showId, typeId, rankId, count, cents});
        if (type->Prio == 1)
            state->Sold[showId] += count;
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
                if (const TTicketType* t = FindTicketType(l.TicketTypeId); t && t->Prio == 1)
                    state->Sold[l.ShowId] -= l.Count;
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
        QString tickets, receipt = QString("Demotheater De Schouwburg\nBestelling %1\n").arg(orderId);
        qint64 total = 0;
        for (const TLine& l : order->second.Lines) {
            const QJsonObject line = LineJson(orderId, l);
            for (int i = 0; i < l.Count; ++i)
                tickets += QString("<RC10,10><F3>%1<RC50,10><F2>%2 %3<RC80,10>%4<p>")
                               .arg(line["ShowTitle"].toString(), line["ShowDateTimeStart"].toString(),
                                    line["TicketTypeName"].toString(), line["Barcode"].toString() + QString("-%1").arg(i + 1));
            total += l.Cents * l.Count;
            receipt += QString("%1 x %2  %3\n").arg(l.Count).arg(line["TicketTypeName"].toString()).arg(Euro(l.Cents * l.Count));
        }
        receipt += QString("Totaal  %1\n").arg(Euro(total));
        return TFakeAnswer::Json(ToJson({{"CanPrintTemplatePass", false}, {"HasCinevillePas", false}, {"OrderId", orderId},
                                         {"PassId", 0}, {"ReservationId", 0}, {"TransactieStatus", 1},
                                         {"ClientPrintLineA", tickets}, {"ClientPrintLineB", receipt},
                                         {"ClientDoc", QJsonValue::Null}, {"ClientProcessByteArray", QJsonValue::Null}}));
    });
}
