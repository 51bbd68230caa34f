/*
 * Serves a TFakeBackend's card requests from a fixed set of demo cards kept in one shared state.
 * InstallDemoCards fills that state from DemoCardList and registers handlers that all share it.
 * Each handler first asks the authorised callback, then locks the state's mutex and places the
 * card by its code and by the family its cardType names. Look-ups only read the state, while
 * saving, validating and charging change it. The function it returns lets a test apply a finished
 * sale to the same cards, and the two Add functions give the member row and product shows that fit
 * them.
 */
#include "tests/fakes/DemoCards.h"
#include "tests/fakes/DemoVenueState.h"

#include "tests/fakes/DemoVenueState.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <map>
#include <optional>
#include <memory>
#include <mutex>

namespace {

using namespace Demo;

// A blue 16x16 PNG: the Cineville pass photo.
constexpr const char* kPhotoBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAIAAACQkWg2AAAAFklEQVR4nGPQyt9AEmIY1TCqYfhqAABiiUkQSo+fDgAAAABJRU5ErkJggg==";

// The card families; a request finds a card only when its cardType names the card's own family.
enum class TFamily { Wallet, Voucher, Cineville, Coupon, Museum, Bgl };

// One demo card as the handlers keep it; every amount is in cents.
struct TDemoCard {
    TFamily Family;
    int TypeId = 0;
    qint64 Cents = 0;           // balance
    // False marks a blocked card: its look-up reports it unusable and a charge refuses it.
    bool Usable = true;
    bool StillUsable = false;   // usable also once expired
    // While set, a wallet card's look-up reports it unusable and any charge is refused; a sale or
    // a validation that asks for activation clears it.
    bool NeedsActivation = false;
    int ValidDays = 365;        // from today; negative: expired
    int VisitorId = 0;
    QString Name;
    QJsonArray Vouchers;
    bool Photo = false;
    int RefusalCode = 0;        // a validation answers with this code
    // What a sale reads: the card's limits in cents, whether it takes a top-up, its product.
    qint64 MinActivation = 0, MaxActivation = 0, MinReload = 0, MaxReload = 0;
    bool Rechargeable = false;
    int ProductId = 0;
};

// The one state behind all handlers and the returned sale function; Mutex guards Cards and the
// counters across all of them.
struct TCardsState {
    std::mutex Mutex;
    std::map<QString, TDemoCard> Cards;
    // The number of the next visit id, counted over all cards: CV-1, CV-2 and so on.
    int NextVisit = 1;
    int NextCardId = 9001;
};

QJsonObject Voucher(const char* id, const char* title, bool percentage, int value)
{
    // A voucher as a look-up lists it among the card's vouchers, always marked valid.
    return {{"isValid", true}, {"title", title}, {"valueIsPercentage", percentage}, {"voucherId", id}, {"voucherValue", value}};
}

// A wallet or strip card of the venue takes top-ups within its type's limits, as the back end answers
// them with the card: a money wallet 5,00 to 500,00, a strip card 10,00 to 200,00.
void WithWalletLimits(TDemoCard& c)
{
    // Only a wallet card with no reload maximum of its own gets the type's limits.
    if (c.Family != TFamily::Wallet || c.MaxReload != 0)
        return;
    c.Rechargeable = true;
    // Only type 2 gets the strip card's limits; any other wallet type, 1 or 99 alike, gets 500 to
    // 50000 cents.
    c.MinReload = c.TypeId == 2 ? 1000 : 500;
    c.MaxReload = c.TypeId == 2 ? 20000 : 50000;
}

std::map<QString, TDemoCard> DemoCardList()
{
    const QJsonArray coupon{Voucher("V1", "Gratis drankje", false, 250), Voucher("V2", "25% korting", true, 2500)};
    const QJsonArray museum{Voucher("MK", "Museumkaart", false, 0)};
    const QJsonArray bgl{Voucher("BGL", "BGL-pas", false, 0)};
    // Brace initialisation fills Family, TypeId and Cents in that order, so this is a type 1
    // wallet holding 3000 cents, with every other field at its default.
    TDemoCard expired{TFamily::Wallet, 1, 3000};
    expired.ValidDays = -1;
    // Past its date but still taken: the desk warns and lets it pay.
    TDemoCard expiredUsable{TFamily::Wallet, 1, 3000};
    expiredUsable.ValidDays = -1;
    expiredUsable.StillUsable = true;
    TDemoCard blocked{TFamily::Wallet, 1, 3000};
    blocked.Usable = false;
    TDemoCard anna{TFamily::Wallet, 1, 5000};
    anna.VisitorId = 1001;
    // Strip cards are type 2 wallets with a balance and a holder, 0 for none.
    auto strips = [](qint64 cents, int holder) {
        TDemoCard c{TFamily::Wallet, 2, cents};
        c.VisitorId = holder;
        return c;
    };
    TDemoCard inactiveStrips = strips(3000, 0);
    inactiveStrips.NeedsActivation = true;
    TDemoCard cineville{TFamily::Cineville};
    cineville.VisitorId = 1001;
    cineville.Name = "Anna de Vries";
    cineville.Photo = true;
    TDemoCard couponCard{TFamily::Coupon};
    couponCard.VisitorId = 1003;
    couponCard.Vouchers = coupon;
    TDemoCard museumCard{TFamily::Museum, 0, 6490};
    museumCard.VisitorId = 1002;
    museumCard.Vouchers = museum;
    // A copy takes every field, vouchers and holder included, and changes only what follows.
    TDemoCard museumNew = museumCard;
    museumNew.NeedsActivation = true;
    TDemoCard bglCard{TFamily::Bgl};
    bglCard.VisitorId = 1003;
    bglCard.Vouchers = bgl;
    TDemoCard bglUsed = bglCard;
    // Its validation refuses it with code 409.
    bglUsed.RefusalCode = 409;
    // Vouchers for sale: one to activate (5,00 to 150,00), one activated that takes 10,00 to 100,00.
    TDemoCard voucher{TFamily::Voucher, 0, 1500};
    voucher.ProductId = 910;
    voucher.Name = "Nationale Bioscoopbon";
    voucher.Rechargeable = true;
    voucher.MinReload = 1000;
    voucher.MaxReload = 10000;
    // Starts at 0 and needs activation, with activation limits of 500 to 15000 cents, while it
    // keeps the reload limits copied from voucher.
    TDemoCard voucherNew = voucher;
    voucherNew.Cents = 0;
    voucherNew.NeedsActivation = true;
    voucherNew.MinActivation = 500;
    voucherNew.MaxActivation = 15000;
    // Museum year cards for sale: a new one (64,90, activated by its sale) and one already activated.
    TDemoCard museumForSale{TFamily::Museum, 0, 6490};
    museumForSale.ProductId = 909;
    museumForSale.Name = "Museumkaart";
    museumForSale.NeedsActivation = true;
    museumForSale.MaxActivation = 10000;
    // The same card as the one for sale, but already activated by its sale.
    TDemoCard museumSold = museumForSale;
    museumSold.NeedsActivation = false;
    // Codes are the map keys and are looked up exactly as the request sends them; only the sale
    // function trims its code first.
    std::map<QString, TDemoCard> cards{
        {"1000000001", {TFamily::Wallet, 1, 1250}}, {"1000000002", expired}, {"1000000003", blocked},
        {"1000000012", expiredUsable},
        {"1000000004", strips(4000, 0)}, {"1000000005", {TFamily::Wallet, 99, 1000}}, {"1000000011", anna},
        {"1000000021", strips(4000, 1002)}, {"1000000022", strips(1000, 1002)}, {"1000000023", strips(500, 0)},
        {"1000000024", inactiveStrips}, {"2000000001", voucher}, {"2000000002", voucherNew}, {"3000000001", cineville},
        {"4000000001", couponCard}, {"5000000001", museumCard}, {"5000000002", museumNew}, {"6000000001", bglCard},
        {"6000000002", bglUsed}, {"5000000000000000003", museumForSale}, {"5000000000000000004", museumSold},
    };
    // Runs over the finished list so every wallet card without its own maximum gets limits;
    // vouchers keep the 1000 to 10000 set above.
    for (auto& [code, card] : cards)
        WithWalletLimits(card);
    return cards;
}

// The family a request's cardType names: the member name (look-up) or the ordinal (other requests).
bool FamilyOf(const std::string& cardType, TFamily& family)
{
    // Both spellings sit in one map, so a name and its ordinal find the same family; a cardType in
    // neither makes the function return false.
    static const std::map<std::string, TFamily> byType = {
        {"BioscoopBon", TFamily::Voucher}, {"0", TFamily::Voucher},
        {"Cineville", TFamily::Cineville}, {"1", TFamily::Cineville},
        {"ZelkopayAsUnit", TFamily::Wallet}, {"2", TFamily::Wallet},
        {"ZelkopayAsWallet", TFamily::Wallet}, {"3", TFamily::Wallet},
        {"InterSolveCoupon", TFamily::Coupon}, {"4", TFamily::Coupon},
        {"InterSolveGiftCardMusea", TFamily::Museum}, {"5", TFamily::Museum},
        {"InterSolveBGL", TFamily::Bgl}, {"7", TFamily::Bgl},
    };
    const auto it = byType.find(cardType);
    if (it == byType.end())
        return false;
    family = it->second;
    return true;
}

// A success notice with no message, the answer of both cancel requests for a known card.
TFakeAnswer Done()
{
    return Notice(200, 4, QString());
}

// A card past its date is not usable, as one that is blocked, unless it is still taken.
bool Expired(const TDemoCard& c)
{
    // A negative ValidDays with StillUsable set does not count as expired, so such a card can
    // still pay.
    return c.ValidDays < 0 && !c.StillUsable;
}

// Builds the card's look-up object from its state at the moment of the call.
QJsonObject CardJson(const QString& code, const TDemoCard& c, const std::string& host)
{
    // A wallet or strip card is usable once a sale has activated it; a voucher or museum card is looked
    // up to be activated, so its look-up does not refuse it.
    const bool inactive = c.Family == TFamily::Wallet && c.NeedsActivation;
    // Blocked, expired and not yet activated wallet cards are all unusable; a voucher or museum
    // card that needs activation is not.
    const bool usable = c.Usable && !Expired(c) && !inactive;
    // The status is chosen in this order: blocked, then a past date even when the card is still
    // taken, then not activated, so the usable past-dated card reads "Verlopen" while cardIsUsable
    // is true.
    const char* status = !c.Usable ? "Geblokkeerd" : c.ValidDays < 0 ? "Verlopen" : inactive ? "Niet geactiveerd" : "Actief";
    // The photo link is built from the request's Host header, so it points back at the same back
    // end, which serves the photo of card 3000000001.
    const QString photo = c.Photo ? QString("https://%1/CardPhoto/%2.png").arg(QString::fromStdString(host), code) : QString();
    // Every look-up answers the same keys; validUntil is today plus ValidDays at midnight, so -1
    // gives yesterday.
    return {{"Id", code}, {"typeId", c.TypeId}, {"zkProductId", c.ProductId}, {"voucherId", "0"}, {"zkVisitorId", c.VisitorId},
            {"refPos", 0}, {"currentBalance", Money(c.Cents)}, {"minActivationValue", Money(c.MinActivation)},
            {"maxActivationValue", Money(c.MaxActivation)}, {"minReloadValue", Money(c.MinReload)},
            {"maxReloadValue", Money(c.MaxReload)}, {"maxDevalueAmount", 0},
            {"cardStatusDescription", status}, {"message", ""},
            {"cardIsUsable", usable}, {"isRechargable", c.Rechargeable}, {"needsActivation", c.NeedsActivation},
            {"name", c.Name}, {"photoThumb", photo}, {"code", code},
            {"birthDay", c.Family == TFamily::Cineville ? "1985-04-12T00:00:00" : ""},
            {"validUntil", Iso(QDateTime(QDate::currentDate().addDays(c.ValidDays), QTime(0, 0)))},
            {"tagDecimal", 0}, {"hasVouchers", !c.Vouchers.isEmpty()}, {"giftCardVouchers", c.Vouchers}};
}

} // namespace

// Switches the member row on for each card family the demo cards use, with the ticket types,
// product and shows their sales need.
void AddDemoCardSwitches(QJsonObject& member)
{
    member["HasZelkopay"] = true;
    member["HasCardCinemaDutch"] = true;
    member["HasCinevilleCard"] = true;
    member["CinevilleCardTicketTypeId"] = 105;
    member["HasInterSolve"] = true;
    // One museum ticket type (A); the venue uses no B and C.
    member["MuseaCard_A_TicketTypeId"] = 106;
    member["MuseaCard_B_TicketTypeId"] = 0;
    member["MuseaCard_C_TicketTypeId"] = 0;
    // Product 909 and show 9090 are those of the museum cards for sale and of the product show
    // AddDemoCardProductShows adds.
    member["MuseaCard_ProductId"] = 909;
    member["MuseaCard_ShowId"] = 9090;
    member["interSolve_BGL_A_TicketTypeId"] = 109;
    // Show 9060 is the voucher product show added in AddDemoCardProductShows.
    member["CardCinemaShowId"] = 9060;
}

void AddDemoCardProductShows(std::vector<Demo::TProductShow>& shows)
{
    // The strip card's product has its price; a voucher or museum card sells at the amount put on it.
    shows.push_back({9050, "Strippenkaart De Schouwburg", 2, {{908, "Strippenkaart 10 ritten", 10000, 2, 1}}});
    shows.push_back({9060, "Nationale Bioscoopbon", 0, {{910, "Bioscoopbon", 0, 2, 1}}});
    shows.push_back({9090, "Museumkaart", 0, {{909, "Museumkaart", 0, 2, 1}}});
}

TDemoCardSold InstallDemoCards(TFakeBackend& backend, std::function<bool(const TFakeRequest&)> authorised)
{
    // The state is held through a shared pointer that each handler and the returned function copy,
    // so it lives as long as any of them.
    auto state = std::make_shared<TCardsState>();
    state->Cards = DemoCardList();
    // Looks the request's card up; the answer when it is refused.
    const auto guard = [authorised](const TFakeRequest& r) -> std::optional<TFakeAnswer> {
        if (!authorised(r))
            return Notice(401, 5, "De login gegevens zijn niet correct.");
        return std::nullopt;
    };
    // Needs a cardType that names a family and a card of that code in the same family: code
    // 3000000001 asked with cardType "0" names the voucher family and is not found. It takes no
    // lock; the handlers lock before calling it.
    const auto find = [state](const TFakeRequest& r) -> TDemoCard* {
        TFamily family;
        if (!FamilyOf(r.Header("cardType"), family))
            return nullptr;
        const auto it = state->Cards.find(QString::fromStdString(r.Header("cardIdentifier")));
        return it != state->Cards.end() && it->second.Family == family ? &it->second : nullptr;
    };
    // The one answer for a card that find cannot place.
    const TFakeAnswer unknown = Notice(404, 2, "Deze kaart is niet bekend.");

    backend.On("GET", "/GetGiftCardInfo", [=](const TFakeRequest& r) {
        if (auto refused = guard(r))
            return *refused;
        std::lock_guard lock(state->Mutex);
        const TDemoCard* card = find(r);
        if (!card)
            return unknown;
        // The code is echoed as the request sent it.
        return TFakeAnswer::Json(ToJson({{"giftCard", CardJson(QString::fromStdString(r.Header("cardIdentifier")), *card, r.Header("Host"))}}));
    });

    backend.On("GET", "/CardPhoto/3000000001.png", [](const TFakeRequest&) {
        // The base64 text is decoded on each request and served as a PNG.
        TFakeAnswer a = TFakeAnswer::Text(QByteArray::fromBase64(kPhotoBase64).toStdString(), 200, "image/png");
        return a;
    });

    // A new card (empty Id) is added as a wallet card of its type; a known one keeps its balance.
    backend.On("POST", "/SaveCard", [=](const TFakeRequest& r) {
        if (auto refused = guard(r))
            return *refused;
        // A body that is no JSON object gives an empty object, so its code is empty and the
        // request is refused.
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(r.Body)).object();
        const QString code = body.value("code").toString().trimmed();
        // The refusal comes before the lock, and no card is made.
        if (code.isEmpty())
            return Notice(400, 2, "Geen kaartnummer opgegeven.");
        std::lock_guard lock(state->Mutex);
        auto it = state->Cards.find(code);
        if (it == state->Cards.end()) {
            // An unknown code becomes a wallet card of the requested type holding 0 cents, needing
            // activation when the body asks for it.
            TDemoCard card{TFamily::Wallet, body.value("typeId").toInt(), 0};
            card.NeedsActivation = body.value("needsActivation").toBool();
            WithWalletLimits(card);
            it = state->Cards.emplace(code, card).first;
        }
        // The card keeps what the desk saves on it: its name, holder and the product it is sold with.
        it->second.Name = body.value("Name").toString();
        it->second.VisitorId = body.value("zkVisitorId").toInt();
        if (const int productId = body.value("zkProductId").toInt(); productId > 0)
            it->second.ProductId = productId;
        // The stored state is echoed back together with the result fields.
        QJsonObject stored = CardJson(code, it->second, r.Header("Host"));
        return TFakeAnswer::Json(ToJson({{"giftCard", stored}, {"result", "OK"}, {"hasMessage", "false"},
                                         {"hasError", "false"}, {"notification", 4}, {"message", ""}}));
    });

    backend.On("GET", "/GetProductsOnWalletType", [=](const TFakeRequest& r) {
        if (auto refused = guard(r))
            return *refused;
        QJsonArray products;
        // Only wallet types 1 and 2 have a product; any other type gets an empty list. This
        // handler reads no card state, so it takes no lock.
        if (r.Header("walletTypeId") == "1")
            products.append(QJsonObject{{"showId", 9040}, {"name", "Cadeaubon"}, {"salesAmount", 25.0}, {"bookingAmount", 0},
                                        {"sortOrder", 1}, {"productId", 907}, {"variablePriceAsBookPrice", true}});
        else if (r.Header("walletTypeId") == "2")
            products.append(QJsonObject{{"showId", 9050}, {"name", "Strippenkaart 10 ritten"}, {"salesAmount", 100.0},
                                        {"bookingAmount", 0}, {"sortOrder", 1}, {"productId", 908},
                                        {"variablePriceAsBookPrice", false}});
        return TFakeAnswer::Json(ToJson({{"productOnCardTypes", products}}));
    });

    backend.On("GET", "/RegisterCardVisit", [=](const TFakeRequest& r) {
        if (auto refused = guard(r))
            return *refused;
        std::lock_guard lock(state->Mutex);
        if (!find(r))
            return unknown;
        // The visit id counts up over all calls, so two visits give CV-1 and CV-2; the card itself
        // is not changed.
        return TFakeAnswer::Json(ToJson({{"VisitId", QString("CV-%1").arg(state->NextVisit++)}, {"notification", 4}, {"message", ""}}));
    });

    backend.On("GET", "/CancelVisitCard", [=](const TFakeRequest& r) {
        if (auto refused = guard(r))
            return *refused;
        std::lock_guard lock(state->Mutex);
        // Cancelling only checks that the card is known; no state changes.
        return find(r) ? Done() : unknown;
    });

    // A museum card asked to be activated is activated by its first validation.
    backend.On("GET", "/ValidateGiftCard", [=](const TFakeRequest& r) {
        if (auto refused = guard(r))
            return *refused;
        std::lock_guard lock(state->Mutex);
        TDemoCard* card = find(r);
        if (!card)
            return unknown;
        // The refusal is checked before activation, so a refused card is not activated; the
        // refusal comes inside an ordinary JSON answer.
        if (card->RefusalCode)
            return TFakeAnswer::Json(ToJson({{"status", QJsonObject{{"Code", card->RefusalCode}, {"Description", "Deze kaart is al gebruikt."}}},
                                             {"notification", 4}, {"message", ""}}));
        // Only this exact text activates; any other paramStrings leaves the card as it is.
        if (r.Header("paramStrings") == "NeedsActivation=True")
            card->NeedsActivation = false;
        return TFakeAnswer::Json(ToJson({{"status", QJsonObject{{"Code", 200}, {"Description", "OK"}}}, {"notification", 4}, {"message", ""}}));
    });

    backend.On("GET", "/CancelGiftCardPurchase", [=](const TFakeRequest& r) {
        if (auto refused = guard(r))
            return *refused;
        std::lock_guard lock(state->Mutex);
        return find(r) ? Done() : unknown;
    });

    // Charges a wallet, strip or voucher card; the answer is the charge result itself.
    backend.On("GET", "/ChargeGiftCard", [=](const TFakeRequest& r) {
        if (auto refused = guard(r))
            return *refused;
        std::lock_guard lock(state->Mutex);
        TDemoCard* card = find(r);
        // The amount comes as decimal text and is rounded to cents, so "12.5" gives 1250; text
        // that is no number gives 0 and is refused below.
        const qint64 cents = qRound64(QString::fromStdString(r.Header("moneyToCharge")).toDouble() * 100);
        const auto failed = [](const QString& message) {
            return TFakeAnswer::Json(ToJson({{"chargeAmount", 0}, {"prevBalance", 0}, {"currentBalance", 0},
                                             {"hasError", true}, {"hasMessage", true}, {"message", message}}));
        };
        // Only wallet and voucher cards can be charged; any other card answers like an unknown
        // one.
        if (!card || (card->Family != TFamily::Wallet && card->Family != TFamily::Voucher))
            return failed("Deze kaart is niet bekend.");
        // The checks run blocked, expired, not activated, then amount, and the first that fails
        // gives its message.
        if (!card->Usable)
            return failed("De kaart is geblokkeerd.");
        if (Expired(*card))
            return failed("De kaart is verlopen.");
        if (card->NeedsActivation)
            return failed("De kaart is niet geactiveerd.");
        // The amount must be positive and at most the balance: a card holding 1250 asked for 12.51
        // needs 1251 and is refused, while 12.50 empties it.
        if (cents <= 0 || cents > card->Cents)
            return failed("Onvoldoende saldo");
        // The old balance is kept for the answer before it is lowered.
        const qint64 before = card->Cents;
        card->Cents -= cents;
        return TFakeAnswer::Json(ToJson({{"chargeAmount", Money(cents)}, {"prevBalance", Money(before)},
                                         {"currentBalance", Money(card->Cents)}, {"hasError", false},
                                         {"hasMessage", false}, {"message", ""}}));
    });

    // The returned function applies a finished sale to the same state: the card's code is trimmed
    // first, and an unknown code is ignored.
    return [state](int externalType, const QString& code, qint64 cents) {
        std::lock_guard lock(state->Mutex);
        const auto it = state->Cards.find(code.trimmed());
        if (it == state->Cards.end())
            return;
        TDemoCard& card = it->second;
        // Only these pairings of external type and family count as loading money onto the card.
        const bool loaded = (externalType == 10 && card.Family == TFamily::Voucher)
                            || ((externalType == 1 || externalType == 2) && card.Family == TFamily::Wallet);
        if (loaded && cents > 0) {
            // A load with a positive amount also activates the card, so an inactive strip card
            // becomes usable once its sale is applied.
            card.NeedsActivation = false;
            card.Cents += cents;
        } else if (externalType == 50 && card.Family == TFamily::Museum) {
            card.NeedsActivation = false;   // the sale activates it: it cannot be sold again
        }
    };
}
