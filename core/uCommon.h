#pragma once
// The shared vocabulary of the client: the enumerations that travel between work areas and to the back
// end (several by member name), the back end's role names, the horeca booking records, and the sale's
// current context as process-wide globals (namespace uCommon; main thread only).
//
// Types and their name functions are global; unit-level variables and constants live in namespace uCommon.
#include <QDateTime>
#include <QRgb>
#include <QString>
#include <QStringView>
#include <QVector>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>

// ---- Enumerations (one byte each). Members in ordinal order; never reorder. ----

// Sale mode of the current order; its member name goes in the mode header.
enum class TTilloraMode : uint8_t {
    VerkopenNormaal, VerkopenOpNaam, Afhalen, AfhalenReservering, TerugboekenBM, TerugboekenReservering,
    PasScannedAutoSelectOn, PasScannedAutoSelectOff, PasScannedButInvalid, Init, Afgehaald, IsTeruggeboekt,
    IsTeruggeboektAndNietAfgehaald
};

// How the tickets of a commit are produced; its member name goes in the ticket-manager header.
enum class TTicketManagerType : uint8_t { Boca, ETicket, Bon, HorecaBon, NoPrinter, AdyenBon, AdyenHoreca };

// Card families that can be sold or accepted. Sent by name to some card requests, as ordinal to others.
enum class TGiftCardKind : uint8_t {
    BioscoopBon, Cineville, ZelkopayAsUnit, ZelkopayAsWallet, InterSolveCoupon, InterSolveGiftCardMusea, None,
    InterSolveBGL
};

// Stored in the settings as a number (ticket printer, horeca printer).
enum class TPrinterType : uint8_t {
    ptNone,               // no printer
    ptRegular,            // a regular printer (e-tickets)
    ptReceipt,            // receipt printer
    ptBocaNetwork,        // BOCA printer over TCP
    ptBocaUsb,            // BOCA printer through the print queue, pages split on "<p>"
    ptHorecaReceipt,      // horeca receipt printer
    ptTerminalHoreca,     // payment terminal's printer, horeca receipts
    ptTerminalTickets     // payment terminal's printer, tickets
};

// Kinds of sales desk, numbered as the back end's sales-desk type field.
enum class TTilloraTypes : uint8_t { TicketTillora, ExclusiveHoreca, MixedTilloraHoreca };

// Start-up and reset phases of the main window.
enum class TTilloraState : uint8_t { tqsLogin, tqsRestart, tqsReset, tqsPreLoading };

enum class TModalMaskOpacityMode : uint8_t { mmNormal, mmNone, mmFull };
enum class TSelectedDayStatus : uint8_t { sdPast, sdToday, sdFuture };
enum class TShopDisplayMode : uint8_t { sdmMatrix, sdmGrid };
enum class TDiscountType : uint8_t { dtNone, dtOnAllShopItems, dtOnShopProduct };
enum class TRevenueType : uint8_t { rtStandard, rtDamaged, rtPromotion, rtOwnUse };

// The back end's account roles. Tested by comparing the member's name with the account's role names;
// the ordinals never leave the client.
enum class TRolls : uint8_t {
    WebsiteDocumentManagement, SecurityUserManagement, RoleGroupManagement, EventManagement, GenreManagement,
    LocatieManagement, UitvoerderManagement, ProductManagement, TicketTypeManagement, FileEditing,
    RangManagement, GroepManagement, KassaManagement, Sale, VisitorManagement, Statistics, ShowStatistics,
    VisitorStatistics, DayStatistics, SaleStatistics, RoomManagement, TicketLayoutManagement,
    EventtypeManagement, ConfiguratieManagement, PrijsManagement, CapaciteitenManagement, Reserveren,
    KenmerkenManagement, PasManagement, AbonnementTypenManagement, VerkopenBijUitverkocht, ExactExport,
    OpnieuwAfhalen, KasOpmaakVerwijderen, TestkaartjeUitprinten, MaccsboxCodeManagement, FactuurManagement,
    ReserveringenLatenVervallen, BetaalwijzenManagement, Terugboeken, DagverslagInzien, WeekverslagInzien,
    PackageManagement, MemberManagement, SharingItems, ChangeSharingLevelOnEdit, TicketTemplateManagement,
    KasOpmaakSluiten, TerugboekenAndereKassa, BookTicketsBeyondDayClosure, TimeSlotManagement,
    FestivalManagement, RegioManagement, KijkwijzerManagement, GeneratePasPrinterTemplate,
    KasOpmaakVoorAndereKassaMaken, LoginInWebversion, CapacityShiftManagement, ScannerManagement,
    ContigentenInKassaAanpassen, BookTicketsInPast, BookTicketsInPastRestricted, IgnoreOrderRules,
    KasOpmaakShowOmzet, CanEditPassesInTillora, CanEditPassesBarcodeInTillora, DeActivateWallet,
    CanEditTicketTypeAndPriceDirectlyTillora, CanWithdrawExtraCash, CanEditProductPrices,
    CanConfigLayoutBarRegister, SecurityUserCanAccessBarHorecaProducts, SecurityUserCanAddDiscountsInTillora,
    HorecaRetailDamages, UserCannotAccessVisitorData
};

// ---- Member names ----

template <typename E> struct TEnumNames;  // specialised below: Names, in ordinal order

template <> struct TEnumNames<TTilloraMode> {
    static constexpr std::array<const char*, 13> Names = {
        "VerkopenNormaal", "VerkopenOpNaam", "Afhalen", "AfhalenReservering", "TerugboekenBM",
        "TerugboekenReservering", "PasScannedAutoSelectOn", "PasScannedAutoSelectOff", "PasScannedButInvalid",
        "Init", "Afgehaald", "IsTeruggeboekt", "IsTeruggeboektAndNietAfgehaald"};
};
template <> struct TEnumNames<TTicketManagerType> {
    static constexpr std::array<const char*, 7> Names = {
        "Boca", "ETicket", "Bon", "HorecaBon", "NoPrinter", "AdyenBon", "AdyenHoreca"};
};
template <> struct TEnumNames<TGiftCardKind> {
    static constexpr std::array<const char*, 8> Names = {
        "BioscoopBon", "Cineville", "ZelkopayAsUnit", "ZelkopayAsWallet", "InterSolveCoupon",
        "InterSolveGiftCardMusea", "None", "InterSolveBGL"};
};
template <> struct TEnumNames<TPrinterType> {
    static constexpr std::array<const char*, 8> Names = {
        "ptNone", "ptRegular", "ptReceipt", "ptBocaNetwork", "ptBocaUsb", "ptHorecaReceipt", "ptTerminalHoreca",
        "ptTerminalTickets"};
};
template <> struct TEnumNames<TTilloraTypes> {
    static constexpr std::array<const char*, 3> Names = {"TicketTillora", "ExclusiveHoreca", "MixedTilloraHoreca"};
};
template <> struct TEnumNames<TTilloraState> {
    static constexpr std::array<const char*, 4> Names = {"tqsLogin", "tqsRestart", "tqsReset", "tqsPreLoading"};
};
template <> struct TEnumNames<TModalMaskOpacityMode> {
    static constexpr std::array<const char*, 3> Names = {"mmNormal", "mmNone", "mmFull"};
};
template <> struct TEnumNames<TSelectedDayStatus> {
    static constexpr std::array<const char*, 3> Names = {"sdPast", "sdToday", "sdFuture"};
};
template <> struct TEnumNames<TShopDisplayMode> {
    static constexpr std::array<const char*, 2> Names = {"sdmMatrix", "sdmGrid"};
};
template <> struct TEnumNames<TDiscountType> {
    static constexpr std::array<const char*, 3> Names = {"dtNone", "dtOnAllShopItems", "dtOnShopProduct"};
};
template <> struct TEnumNames<TRevenueType> {
    static constexpr std::array<const char*, 4> Names = {"rtStandard", "rtDamaged", "rtPromotion", "rtOwnUse"};
};
template <> struct TEnumNames<TRolls> {
    static constexpr std::array<const char*, 75> Names = {
        "WebsiteDocumentManagement", "SecurityUserManagement", "RoleGroupManagement", "EventManagement",
        "GenreManagement", "LocatieManagement", "UitvoerderManagement", "ProductManagement",
        "TicketTypeManagement", "FileEditing", "RangManagement", "GroepManagement", "KassaManagement", "Sale",
        "VisitorManagement", "Statistics", "ShowStatistics", "VisitorStatistics", "DayStatistics",
        "SaleStatistics", "RoomManagement", "TicketLayoutManagement", "EventtypeManagement",
        "ConfiguratieManagement", "PrijsManagement", "CapaciteitenManagement", "Reserveren",
        "KenmerkenManagement", "PasManagement", "AbonnementTypenManagement", "VerkopenBijUitverkocht",
        "ExactExport", "OpnieuwAfhalen", "KasOpmaakVerwijderen", "TestkaartjeUitprinten",
        "MaccsboxCodeManagement", "FactuurManagement", "ReserveringenLatenVervallen", "BetaalwijzenManagement",
        "Terugboeken", "DagverslagInzien", "WeekverslagInzien", "PackageManagement", "MemberManagement",
        "SharingItems", "ChangeSharingLevelOnEdit", "TicketTemplateManagement", "KasOpmaakSluiten",
        "TerugboekenAndereKassa", "BookTicketsBeyondDayClosure", "TimeSlotManagement", "FestivalManagement",
        "RegioManagement", "KijkwijzerManagement", "GeneratePasPrinterTemplate",
        "KasOpmaakVoorAndereKassaMaken", "LoginInWebversion", "CapacityShiftManagement", "ScannerManagement",
        "ContigentenInKassaAanpassen", "BookTicketsInPast", "BookTicketsInPastRestricted", "IgnoreOrderRules",
        "KasOpmaakShowOmzet", "CanEditPassesInTillora", "CanEditPassesBarcodeInTillora", "DeActivateWallet",
        "CanEditTicketTypeAndPriceDirectlyTillora", "CanWithdrawExtraCash", "CanEditProductPrices",
        "CanConfigLayoutBarRegister", "SecurityUserCanAccessBarHorecaProducts",
        "SecurityUserCanAddDiscountsInTillora", "HorecaRetailDamages", "UserCannotAccessVisitorData"};
};

template <typename E>
constexpr int EnumCount() { return int(TEnumNames<E>::Names.size()); }

// The member's name as it travels ("VerkopenNormaal", "Boca"); empty for a value outside the enumeration.
template <typename E>
QString EnumName(E value)
{
    const auto index = std::size_t(value);
    const auto& names = TEnumNames<E>::Names;
    return index < names.size() ? QString::fromLatin1(names[index]) : QString();
}

// The member with that name, compared without regard to case (as the back end's role names are).
template <typename E>
std::optional<E> EnumFromName(QStringView name)
{
    const auto& names = TEnumNames<E>::Names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return E(i);
    }
    return std::nullopt;
}

// The set of start-up and reset phases the main window is in.
class TTilloraStates
{
public:
    constexpr TTilloraStates() = default;
    constexpr TTilloraStates(std::initializer_list<TTilloraState> states)
    {
        for (auto s : states)
            Include(s);
    }
    constexpr void Include(TTilloraState s) { fBits |= Bit(s); }
    constexpr void Exclude(TTilloraState s) { fBits &= uint8_t(~Bit(s)); }
    constexpr bool Contains(TTilloraState s) const { return (fBits & Bit(s)) != 0; }
    constexpr bool IsEmpty() const { return fBits == 0; }
    constexpr void Clear() { fBits = 0; }
    constexpr bool operator==(const TTilloraStates&) const = default;

private:
    static constexpr uint8_t Bit(TTilloraState s) { return uint8_t(1u << unsigned(s)); }
    uint8_t fBits = 0;
};

// ---- Horeca records ----

struct TTableIds {
    int TableId = 0;
    int SeatCount = 0;
};

// A table reservation, the body of saving a horeca table.
struct TSaveHorecaTable {
    QVector<TTableIds> TableIds;
    int Id = 0;
    int TransactionId = 0;
    int SeatCount = 0;
    int VisitorId = 0;
    QString Memo;
    QString FirstName;
    QString Infix;
    QString LastName;
    QString Organisation;
};

namespace uCommon {

// ---- Fixed values ----

inline constexpr int RESERVATION_ID = 7;             // payment type: reservation, paid later
inline constexpr int INVOICE_ID = 8;                 // payment type: invoice
inline constexpr int WAITINGLIST_ID = 10;            // payment type: waiting list
inline constexpr int MULTIPLE_PAYMENTTYPES_ID = -10; // pseudo payment type: paid with several types

inline constexpr int Row_Height = 36;
inline constexpr int Row_Height_double = 50;

// Seat-map colours (ARGB).
inline constexpr QRgb UnSelectedStyleBackgroundColor = 0xFFFFFFFF;
inline constexpr QRgb LockedSeatCurrentOrderStyleBackgroundColor = 0xFF00FE00;
inline constexpr QRgb LockedSeatOtherOrderStyleBackgroundColor = 0xFF0CD40C;
inline constexpr QRgb TakenSeatStyleBackgroundColor = 0xFFA10000;
inline constexpr QRgb TakenSeatAndInsideStyleBackgroundColor = 0xFFFF0000;
inline constexpr QRgb NoSeatStyleBorderColor = 0x00FFFFFF;
inline constexpr QRgb NoSeatStyleBackgroundColor = 0x00FFFFFF;
inline constexpr QRgb SelectedStyleBackgroundColor = 0xFF06A106;
inline constexpr QRgb BlockedStyleBackgroundColor = 0xFF666666;
inline constexpr QRgb BlockedSelectedStyleBackgroundColor = 0xFF313131;
inline constexpr QRgb SameOrderStyleBorderColor = 0xFFFE9800;
inline constexpr QRgb SameOrderStyleBackgroundColor = 0xFFFE9800;

// Colour of the i-th rank of a show on the seat map: five fixed colours, then per intensity
// ($80, $C0, $40, $20, $60, $A0, $E0) red, green, blue, red+green, red+blue, green+blue, grey.
inline constexpr std::array<QRgb, 54> RankColorsArray = {
    0xFFA0A0A0, 0xFF2080C0, 0xFFC04020, 0xFFE0E0C0, 0xFF60A0E0,
    0xFF800000, 0xFF008000, 0xFF000080, 0xFF808000, 0xFF800080, 0xFF008080, 0xFF808080,
    0xFFC00000, 0xFF00C000, 0xFF0000C0, 0xFFC0C000, 0xFFC000C0, 0xFF00C0C0, 0xFFC0C0C0,
    0xFF400000, 0xFF004000, 0xFF000040, 0xFF404000, 0xFF400040, 0xFF004040, 0xFF404040,
    0xFF200000, 0xFF002000, 0xFF000020, 0xFF202000, 0xFF200020, 0xFF002020, 0xFF202020,
    0xFF600000, 0xFF006000, 0xFF000060, 0xFF606000, 0xFF600060, 0xFF006060, 0xFF606060,
    0xFFA00000, 0xFF00A000, 0xFF0000A0, 0xFFA0A000, 0xFFA000A0, 0xFF00A0A0, 0xFFA0A0A0,
    0xFFE00000, 0xFF00E000, 0xFF0000E0, 0xFFE0E000, 0xFFE000E0, 0xFF00E0E0, 0xFFE0E0E0,
};

// The colour for the rank at `index`; a show with more ranks than colours starts the table again
// (index 54 gets the first colour), and a negative index counts as 0. Use this, never RankColorsArray[i].
QRgb RankColor(int index);

// Asks the main window to load that order (sends TOrderIdMessage on the bus).
void LoadOrder(int OrderId);

// ---- Current state (process-wide, main thread only) ----

inline bool HorecaMode = false;                 // the shop tab is active; written by the main window only
inline QString EmailCultureTemplate;            // "nl-NL", "en-US", ... for the e-ticket and e-mail templates
inline int CurrentHorecaTableOrderId = 0;       // order of the table booking just saved
inline int CurrentShowId = 0;
inline QString CurrentShowTitle;
inline QString CurrentShowLocation;
// Start of the current show. Null until the sales reset sets it to now minus 2400 months (no show).
inline QDateTime CurrentShowStart;
inline QString CurrentProductTitle;
inline int CurrentCategoryId = 0;
inline bool UserisSuper = false;                // the member account may act for other members

// Counters of the current order, recounted whenever the sale mode is derived.
inline int CurrentOrderTicketCount = 0;
inline int CurrentOrderProductCount = 0;
inline int CurrentOrderHorecaProductCount = 0;
inline int CurrentOrderWasBookedBackTicketCount = 0;
inline int CurrentOrderWasBookedBackProductCount = 0;
inline int CurrentOrderWasBookedBackHorecaProductCount = 0;
inline int CurrentOrderBookedBackedTicketCount = 0;
inline int CurrentOrderBookedBackedProductCount = 0;
inline int CurrentOrderBookedBackedHorecaProductCount = 0;
inline int CurrentOrderTicketTakenCount = 0;
inline int CurrentOrderProductTakenCount = 0;
inline int CurrentOrderHorecaProductsTakenCount = 0;
inline int CurrentOrderTicketNotTakenCount = 0;
inline int CurrentOrderProductNotTakenCount = 0;
inline int CurrentOrderHorecaProductsNotTakenCount = 0;
inline int CurrentOrderWasRebookedBackTicketCount = 0;
inline int CurrentOrderWasRebookedBackProductCount = 0;

} // namespace uCommon
