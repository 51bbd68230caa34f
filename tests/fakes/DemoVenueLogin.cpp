// The demo venue's login and context: the member and account logins, the preload, the member's local
// servers, a user without the sales role, the member list of a super user and the error mail.

#include "tests/fakes/DemoHoreca.h"
#include "tests/fakes/DemoVenueState.h"
#include "tests/fakes/DemoCards.h"

#include "tests/fakes/DemoCards.h"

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

// Logs in like the cashier but may not sell (no "Sale" role).
const char kNoSaleUserName[] = "kijker";
// The account that may also change capacities and block seats (the role ContigentenInKassaAanpassen),
// let a show's reservations and waiting list go (ReserveringenLatenVervallen) and set a loaded order's
// tickets scanned, scannable again or to collect again from its "Acties" key (OpnieuwAfhalen).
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

} // namespace

void InstallDemoSessionRoutes(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
    // The demo member acts as a super user: it may log in for these members.
    backend.On("GET", "/members", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        return TFakeAnswer::Json(ToJson({{"members", QJsonArray{QJsonObject{{"Id", 1}, {"Name", "Demotheater De Schouwburg"}},
                                                                QJsonObject{{"Id", 2}, {"Name", "Filmhuis De Lantaarn"}}}}}));
    });
    // The demo run's update location (TILLORA_UPDATE_URL of scripts/run.sh): a version file that
    // names no newer version, as an update server says "no update".
    backend.On("GET", "/setup/TQ3/updater.txt", [](const TFakeRequest&) {
        return TFakeAnswer::Text("version=0.0.0\r\nrelease date=2020-01-01T00:00:00Z\r\n");
    });
    backend.On("POST", "/SendMail", [state](const TFakeRequest& r) {
        if (!state->Authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        return TFakeAnswer::Json("{}");
    });
}

// The member and account logins and the venue context.
void InstallDemoLogin(TFakeBackend& backend, const std::shared_ptr<TState>& state)
{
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
            {"EndTimeOfPlayDay", Iso(QDateTime(Today(), QTime(3, 0)))}, {"UnCheckPrintCheckbox", false},
            {"HasCardCinemaIdFreeVersion", false}, {"HasScheduleView", true}, {"HasSimpleCapacityAndPrices", false},
            {"HasInterSolve", false}, {"HasBarRegisterModule", true}, {"BarRegisterDefaultShowId", 0},
            {"HasPromoCode", false}, {"HasTicketCategories", true}, {"UseNewGenderField", true},
            {"HasVariableProductPricing", false}, {"englishLanguage", true}, {"dutchLanguage", true},
            {"germanLanguage", false}, {"spanishLanguage", false}, {"frenchLanguage", false},
            {"HasAddressPrint", false}, {"Token", state->Token}, {"AllowTableBookingInHoreca", false},
            {"RebookPaymenttypeId", 0}, {"AdyenApiKey", DemoTerminalKey}};
        member.insert("localServers", DemoLocalServers());
        AddDemoCardSwitches(member);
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
        // The back end keeps who works at the desk: a sale committed there is checked against it.
        {
            std::lock_guard lock(state->Mutex);
            state->DeskMaySell[desk] = maySell;
        }
        QJsonArray roles = DemoRoles(maySell);
        if (o.MayBookBeyondDayClosure)
            roles.append(QJsonObject{{"Rol", "BookTicketsBeyondDayClosure"}});
        // The planner also lets a show's reservations, waiting list and Cineville tickets go, and has the
        // order's "Acties".
        if (planner)
            for (const char* role : {"ContigentenInKassaAanpassen", "ReserveringenLatenVervallen", "OpnieuwAfhalen"})
                roles.append(QJsonObject{{"Rol", role}});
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
        QJsonArray paymentTypes;
        for (const TPaymentType& t : kPaymentTypes)
            paymentTypes.append(payment(t.Id, t.Name, t.Color, static_cast<int>(paymentTypes.size()) + 1));
        const QJsonObject context{
            {"barcodePreChars", QJsonArray{QJsonObject{{"Id", 1}, {"barcodePreChars", "DP"}}}},
            {"tilloraProducts", DemoProducts()},
            {"genres", named({{1, "Dans"}, {2, "Muziek"}, {3, "Jeugd"}, {4, "Toneel"}, {5, "Cabaret"}}, "id", "name", "sortorder")},
            {"locations", named({{1, "Grote Zaal"}, {2, "Kleine Zaal"}, {3, "Foyer"}}, "id", "Name", "SortOrder")},
            {"paymentTypes", paymentTypes},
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
}

} // namespace Demo
