#pragma once
// The demo venue's shared state and helpers, for the files that serve its routes (DemoVenue*.cpp).
// Not for tests: they reach the demo through InstallDemoVenue.

#include "tests/fakes/DemoVenue.h"
#include "tests/fakes/DemoScanning.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class TDemoHoreca;

namespace Demo {

struct TTicketType {
    int Id;
    const char* Name;
    qint64 Cents;
    int Prio;       // 1 ticket, 2 product
    int SortOrder;
};

inline const TTicketType kTicketTypes[] = {
    {101, "Volwassene", 2500, 1, 1},
    {102, "Kind t/m 12 jaar", 1250, 1, 2},
    {103, "CJP / Student", 2000, 1, 3},
    {201, "Programmaboekje", 500, 2, 10},
    {202, "Reserveringskosten", 150, 2, 11},   // the venue's reservation fee
};

constexpr int kReservationFeeId = 202;

// The payment types of an order paid later, "Reservering" (7) and "Wachtlijst" (10): no money comes
// in with them, so an order keeps no payment for them.
constexpr int kReservationPaymentType = 7;
constexpr int kWaitingListPaymentType = 10;
inline bool PaidLater(int paymentTypeId)
{
    return paymentTypeId == kReservationPaymentType || paymentTypeId == kWaitingListPaymentType;
}

// The venue's payment types, in the order the desk offers them: the context lists them and an order's
// payments and the histories name a payment by them.
struct TPaymentType {
    int Id;
    const char* Name;
    const char* Color;
};

inline const TPaymentType kPaymentTypes[] = {
    {1, "Contant", ""}, {2, "PIN", ""}, {kReservationPaymentType, "Reservering", ""}, {12, "Cadeaubon", "F4C8"},
    {kWaitingListPaymentType, "Wachtlijst", ""}, {13, "Bioscoopbon", ""},
};

// The name of a payment type of the venue; "Overig" for one it does not have.
QString PaymentTypeName(int paymentTypeId);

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

inline const TShowKind kShowKinds[] = {
    {"De Gruffalo", "Familievoorstelling", 14, 0, 60, 2, "Kleine Zaal", false, 3, 1, 120,
     "Geschikt vanaf 4 jaar. Kinderwagens in de garderobe.", false, 0, 0, "0010011", false},
    {"Het Zwanenmeer", "Nationaal Ballet", 20, 0, 150, 1, "Grote Zaal", true, 1, 3, 400, "", true, 1, 2, "0000110", false},
    {"Jazz in de Foyer", "Trio Vermeer", 21, 30, 90, 3, "Foyer", false, 2, 4, 80, "", false, 0, 1, "0001100", false},
    // The Grote Zaal has a seated show every evening: the ballet on Fridays and Saturdays, Hamlet the others.
    {"Hamlet", "", 20, 15, 180, 1, "Grote Zaal", true, 4, 3, 350, "Pauze na het derde bedrijf.", false, 1, 2, "1111001", false},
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

// ---- sale choices: capacity groups and categories of the seated show, product shows, card types --
// The seated show sells in two ranks and three capacity groups: rank 1 has the stalls ("Zaal") and
// the boxes ("Loge"), rank 2 the balcony ("Balkon"). A group holds the seats the hall has in it
// (HallGroupPlaces). Its ticket types fall in two categories, "Regulier" (1) and "Korting" (2). Types
// 101 to 103 are those of kTicketTypes (rank 2 five euros cheaper); the box types exist only here.

struct TSeatedGroup {
    int Id;
    const char* Name;
    int RankId;
};

inline const TSeatedGroup kSeatedGroups[] = {
    {4, "Zaal", 1},
    {6, "Loge", 1},
    {5, "Balkon", 2},
};

// A ticket of today's rehearsal paid with one strip of a strip card (wallet type 2).
inline constexpr int kStripCardTicketTypeId = 104;
inline constexpr int kStripCardWalletTypeId = 2;

struct TSeatedType {
    int Id;
    int GroupId;
    const char* Categories;
};

inline const TSeatedType kSeatedTypes[] = {
    {101, 4, "1"}, {102, 4, "1;2"}, {103, 4, "2"},
    {111, 6, "1"}, {112, 6, "1"},
    {101, 5, "1"}, {102, 5, "1;2"}, {103, 5, "2"},
};

// Balcony tickets of today's rehearsal that a card pays: the ticket types the venue's card switches
// name (AddDemoCardSwitches), and one that an InterSolve coupon's voucher "V1" pays. The card covers
// the ticket, so the desk charges nothing.
inline constexpr int kCardTicketRankId = 2;
inline constexpr int kCardTicketGroupId = 5;
inline constexpr int kCinevilleTicketTypeId = 105;
inline constexpr int kCouponTicketTypeId = 113;
inline constexpr const char* kCouponVoucherId = "V1";

inline const TTicketType kCardTicketTypes[] = {
    {kCinevilleTicketTypeId, "Cineville", 0, 1, 7},
    {106, "Museumkaart", 0, 1, 8},
    {109, "BGL-pas", 0, 1, 9},
    {kCouponTicketTypeId, "Voucher Gratis drankje", 0, 1, 10},
};

inline const TTicketType kBoxTicketTypes[] = {
    {111, "Loge", 4500, 1, 4},
    {112, "Loge met champagne", 5750, 1, 5},
    {kStripCardTicketTypeId, "Strippenkaart", 0, 1, 6},   // today's rehearsal only, paid with a strip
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
    QDateTime ScannedAt;        // when the door let it in during this run
};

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
    QDateTime CommittedAt;  // when it was committed at a desk of this run
    QDateTime PaidAt;       // when an order made before the demo started was paid (today, for those to load)
    // The desk that sold it: the orders made before the demo started were sold at "Kassa Hal" (1).
    int Desk() const { return TilloraId != 0 ? TilloraId : 1; }
    // A removal of (lines of) an unpaid reservation (2) or waiting list (4) is a book-back order that
    // moved no money: the histories list it with the status of what it removed, not as paid.
    int RemovedStatus = 0;
    // When the order was committed and paid: the order histories list it then.
    QDateTime PaidTime() const { return CommittedAt.isValid() ? CommittedAt : PaidAt; }
    // The status the histories list it with.
    int ListedStatus() const { return RemovedStatus != 0 ? RemovedStatus : Status; }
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
    // Show id -> places sold before the demo started by orders it does not hold (a show sold out on
    // the web). Every other place taken is a ticket line of an order (TakenPlaces).
    std::map<int, int> SoldElsewhere;
    int NextOrderId = 5001;
    int NextSeatOrderId = 4501;   // the orders of the seats sold before the demo started, on each seated show's map
    int NextItemId = 90001;
    std::map<int, std::map<quint32, TDemoSeat>> Halls;   // show id -> seat id -> state (MakeHalls)
    std::map<int, QJsonArray> CapacitySchemas;           // show id -> capacity rows "SetCapacities" stored
    int NextCapacityId = 801;
    std::shared_ptr<TDemoHoreca> Horeca;                 // the bar register's products and capacities
    std::map<int, bool> DeskMaySell;                     // desk id -> whether the user logged in there may sell
    // A card sold in a paid order (its external type, code and amount): loaded and activated at the
    // commit (the cards' state).
    std::function<void(int externalType, const QString& code, qint64 cents)> CardSold;

    bool Authorised(const TFakeRequest& r) const { return QString::fromStdString(r.Header("Authorization")) == "Bearer " + Token; }
};

// The foyer shop's products: sold under a show of their own that has no start (kShopShowId).
inline const TTicketType kShopProducts[] = {
    {301, "Koffie", 300, 5, 1},
    {302, "Rode wijn", 450, 5, 2},
    {303, "Bitterballen (8 st.)", 750, 5, 3},
};
constexpr int kShopShowId = 9;   // no day and kind: ShowFromId refuses it

// The name of a desk of the venue by its id; empty for none (DemoVenueCashBook.cpp).
QString DemoDeskName(int id);

// The places taken of a show or of one of its capacity groups (TakenPlaces).
struct TTaken {
    int Taken = 0;
    int Reserved = 0;
    int Scanned = 0;
};

// ---- the demo's clock (DemoVenueData.cpp): the one SetDemoClock set, or the system's
QDateTime Now();
QDate Today();
// InstallDemoVenue marks when the demo started: the programme's rehearsal and the orders sold before the
// start are placed by it. The play day (from 03:00) the demo started in.
void MarkStarted();
QDateTime Started();
QDate StartPlayDay();

// ---- helpers every route uses (DemoVenueData.cpp)
QJsonValue Money(qint64 cents);
std::string ToJson(const QJsonObject& o);
TFakeAnswer Notice(int status, int notification, const QString& message);
QString Euro(qint64 cents);
QString Lower(const std::string& s);
QDateTime ParseWindow(const std::string& text, const QDateTime& fallback);
QString Iso(const QDateTime& dt);
QJsonValue Member(const QJsonObject& o, const QString& name);
int ToInt(const QJsonValue& v);
int HeaderInt(const TFakeRequest& r, const char* name);
QString HeaderText(const TFakeRequest& r, const char* name);
std::vector<int> IdList(const std::string& csv);
// Whether the visitor search finds a visitor by what was typed: in the text of its name, e-mail, postcode
// and town, or in its postcode with or without the space ("7311 ZX", "7311ZX"), without regard to case.
bool VisitorSearchFinds(const QString& typed, const QString& text, const QString& postcode);

// ---- the programme and its ticket types (DemoVenueData.cpp)
bool PlaysOn(const TShowKind& k, const QDate& day);
int ShowId(const QDate& day, int kind);
bool ShowFromId(int id, QDate& day, int& kind);
QDateTime ShowStart(const QDate& day, const TShowKind& k);
const TProductShow* FindProductShow(int showId);
const TTicketType* FindProduct(const TProductShow& show, int ticketTypeId);
const TTicketType* FindTicketType(int id);
QJsonArray DemoProducts();
QJsonArray DemoTicketCategories(bool seated);
QJsonObject ProductShowStatus(const TProductShow& show, bool typesOnly);
QJsonArray Ranks(const TShowKind& k);
// A show's own capacity rows, with the places its orders take in each group (TakenPlaces).
QJsonArray Capacities(const TShowKind& k, const std::map<int, TTaken>& taken, int soldElsewhere);
QJsonArray TicketTypes(const TShowKind& k);

// ---- order lines (DemoVenueData.cpp)
qint64 LineCents(const TLine& l);
// The barcode of a line, as its ticket prints it and the door scans it.
QString LineBarcode(const TLine& l);
// The row and seat a line of a seated show names: its own seat, or for a ticket of an order made before
// the run without one, somewhere in its rank's part of the hall.
std::pair<QString, QString> ShownSeat(const TLine& l);
QJsonObject LineJson(int orderId, const TLine& l, int orderStatus = -1);
QJsonArray OrderLines(int orderId, const TOrder& order);
// The first show on the day of the kinds given, in their order; 0 when none of them plays that day.
int FirstShowOn(const QDate& day, std::initializer_list<int> kinds);
// The first day from today on which a kind of show plays.
QDate NextPlayDay(int kind);
// The first show of a kind that starts after a moment (within the programme's days); 0 for none.
int NextShowAfter(int kind, const QDateTime& after);
// The capacity group a ticket type takes its place in, in a rank of a show.
int TicketGroup(int showId, int ticketTypeId, int rankId);
// Whether a line is a ticket: a ticket type of a programme show, not a credit. Only tickets go to the
// ticket printer and in at the door; products, discounts and card top-ups go on the receipt.
bool IsTicket(const TLine& l);
// Whether a line takes a place of its show: a ticket, neither booked back nor on the waiting list.
bool TakesPlace(const TLine& l);
// The places a show's orders take per capacity group: every line that takes a place, in the group of
// its seat (or of its type while it has none), of a paid or sold order, of an order still being sold
// or of a reservation; those of reservations and those scanned also counted apart. Called with the
// state locked.
std::map<int, TTaken> TakenPlaces(const TState& state, int showId);
TTaken TakenTotal(const TState& state, int showId);
// A show's capacity rows and its number of places: those of the capacity schema the desk set
// ("SetCapacities"), or the show's own. A row's `capacity` is its number of places, `sold` those
// taken of them (reservations included), `reserved` the reservations among them. Called with the
// state locked.
QJsonArray ShowCapacities(TState& state, int showId);
int ShowPlaces(TState& state, int showId);
// The places of a capacity group of a show still free (the schema's or the show's own).
int GroupPlacesLeft(TState& state, int showId, int groupId);
TFakeAnswer LinesAnswer(TState& state, int orderId, int showId);

// ---- the seated hall (DemoVenueSeats.cpp); all called with the state locked
bool IsSeatedShow(int showId);
// The seats the hall has in a capacity group; the group of a seat (0 for none).
int HallGroupPlaces(int groupId);
int HallSeatGroup(quint32 seatId);
// The name of the part of the hall a seat lies in ("Zaal", "Balkon", "Loge"); "" for none.
QString HallSeatSection(quint32 seatId);
// A ticket line scanned or not (the door, or the desk's ticket actions): its seat on the show's map
// shows it ("i" scanned, "1" sold).
void SetTicketScanned(TState& state, int orderId, TLine& l, bool scanned);
// Gives every ticket of the order for a seated show that has no seat yet the first free seat of its
// group, held while the order is being sold and sold once it is committed.
void SeatTicketsWithoutSeat(TState& state, int orderId);
// The halls of the programme's seated shows, each with the seats sold before the demo started: made
// once, at the start, the same way whether or not a show is looked at.
void MakeHalls(TState& state);
void GiveSeat(TLine& l, quint32 seatId);
std::vector<quint32> HoldFreeSeats(TState& state, int showId, int orderId, const std::string& csv);
void SellHeldSeats(TState& state, int orderId);
void FreeTicketSeat(TState& state, int orderId, const TLine& l);
void FreeHeldSeats(TState& state, int orderId);
QJsonArray DemoSections(bool seated);

// ---- the parts of the venue, each registering its routes (InstallDemoVenue calls them all)
// Login and context (DemoVenueLogin.cpp).
void InstallDemoLogin(TFakeBackend& backend, const std::shared_ptr<TState>& state);
void InstallDemoSessionRoutes(TFakeBackend& backend, const std::shared_ptr<TState>& state);
// Programme and seats (DemoVenueProgramme.cpp, DemoVenueSeats.cpp).
void InstallDemoProgramme(TFakeBackend& backend, const std::shared_ptr<TState>& state);
void InstallDemoShowStatus(TFakeBackend& backend, const std::shared_ptr<TState>& state);
void InstallDemoSeriesAndPackages(TFakeBackend& backend, const std::shared_ptr<TState>& state);
void InstallDemoSeating(TFakeBackend& backend, const std::shared_ptr<TState>& state);
void InstallDemoSeatLockingAndCapacities(TFakeBackend& backend, const std::shared_ptr<TState>& state);
// Orders and payments (DemoVenueOrders.cpp, DemoVenueCashBook.cpp).
void InstallDemoOrdersToLoad(TState& state);
void InstallDemoSale(TFakeBackend& backend, const std::shared_ptr<TState>& state);
void InstallDemoCardTypes(TFakeBackend& backend, const std::shared_ptr<TState>& state);
void InstallDemoCardPayments(TFakeBackend& backend, const std::shared_ptr<TState>& state);
void InstallDemoOrderNote(TFakeBackend& backend, const std::shared_ptr<TState>& state);
void InstallDemoCashBooks(TFakeBackend& backend, const std::shared_ptr<TState>& state);
// History and book back (DemoVenueHistory.cpp).
void InstallDemoOrderHistory(TFakeBackend& backend, const std::shared_ptr<TState>& state);
void InstallDemoVisitors(TFakeBackend& backend, const std::shared_ptr<TState>& state);
void InstallDemoHistoryAndSearch(TFakeBackend& backend, const std::shared_ptr<TState>& state);
// The bar register's lines (DemoHoreca.cpp): a product, a discount, or a discount that replaces its
// line, added to an order; the answer carries the shop's capacities after the add.
TFakeAnswer AddShopLine(TState& state, const QJsonObject& item);
// The committed orders' lines as door scanning and pick-up see them.
std::vector<TDemoTicket> DemoTicketsOf(TState& state);
// The door lets a ticket line in: scanned from now on; false when it was scanned already or is gone.
bool AdmitDemoTicket(TState& state, int orderId, int orderItemId);
// The pick-up frame's drops: a show's reservations or waiting list, and its Cineville tickets not
// taken yet (DemoVenueHistory.cpp).
void InstallDemoPickUpDrops(TFakeBackend& backend, const std::shared_ptr<TState>& state);

} // namespace Demo
