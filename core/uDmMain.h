#pragma once
// TdmMain: the data module of a cashier's session. It owns the main REST client every back-end request
// runs on, the request tables and their adapters, the session, context, show, visitor and order tables,
// the local SQL views over the order, and the state of the current sale. Created once at start-up
// (after dmHelper) and alive for the whole run; main thread only.
#include "core/Currency.h"
#include "core/ExchangeOutcome.h"
#include "core/GuardedRequest.h"
#include "core/LocalSql.h"
#include "core/MemTable.h"
#include "core/RestClient.h"
#include "core/ZKClasses.h"
#include "core/ZelkoraRest.h"
#include "core/uCommon.h"
#include "core/uDmBase.h"

#include <QHash>
#include <QList>
#include <QRgb>
#include <QSet>
#include <QString>
#include <QStringList>
#include <climits>
#include <functional>
#include <memory>
#include <optional>

// One record of a DNS answer: an A record with its address text, or a record of another type.
struct TDnsRecord
{
    bool IsA = false;
    QString Address;
};
// Resolves `host` (class IN, type A) with the DNS server `dnsServer` (empty: the system's resolver) and
// calls `done` once on the main thread with the answer's records; an empty list when the look-up failed
// or timed out.
using TDnsResolver =
    std::function<void(const QString& host, const QString& dnsServer, std::function<void(QList<TDnsRecord>)> done)>;

class TdmMain : public TdmBase
{
    Q_OBJECT
public:
    explicit TdmMain(QObject* owner = nullptr);
    ~TdmMain() override;

    // ---- client
    TRESTClient* RESTClientMain = nullptr;

    // ---- request tables
    TZKRestFDMemTable* TableMember = nullptr;
    TZKRestFDMemTable* TableAccount = nullptr;
    TZKRestFDMemTable* TablePreload = nullptr;
    TZKRestFDMemTable* RestShowStatus = nullptr;
    TZKRestFDMemTable* ReqAddOrderItem = nullptr;
    TZKRestFDMemTable* ReqCommitOrder = nullptr;
    TZKRestFDMemTable* ReqDiscardOrder = nullptr;
    TZKRestFDMemTable* ReqDiscardOrderItems = nullptr;
    TZKRestFDMemTable* ReqBookbackOrderItems = nullptr;
    TZKRestFDMemTable* ReqOrderDetails = nullptr;
    TZKRestFDMemTable* ReqVisitor = nullptr;
    TZKRestFDMemTable* TableVisitor = nullptr;
    TZKRestFDMemTable* TableGetPromocode = nullptr;
    TZKRestFDMemTable* TableTicketTypesOnly = nullptr;
    TZKRestFDMemTable* ReqUpdateTicketType = nullptr;
    TZKRestFDMemTable* TableGetOrderPaymentTypes = nullptr;
    TZKRestFDMemTable* ReqTicketStatusUpdate = nullptr;
    TZKRestFDMemTable* ReqVisitorHistory = nullptr;
    TZKRestFDMemTable* TableOrderDoneInfo = nullptr;   // no request of its own: filled by daOrdersDone
    TZKRestFDMemTable* reqOrderIdFromDetail = nullptr;
    TZKRestFDMemTable* reqOrderIdFromRebookId = nullptr;

    // ---- plain requests (run outside the REST-table road by their users)
    TZKRestRequest* RESTRequestErrorReport = nullptr;
    TZKRestRequest* ReqGetVisitorImage = nullptr;
    TZKRestRequest* ReqShowMemo = nullptr;
    TZKRestRequest* reqDeleteOrderFromHorecaTables = nullptr;

    // ---- memory tables: member, user, context
    MemTable* TableTilloras = nullptr;
    MemTable* TableRoles = nullptr;
    MemTable* TablePaytypesWallet = nullptr;
    MemTable* TableBarcodePreChars = nullptr;
    MemTable* TableProducts = nullptr;
    MemTable* TableGenres = nullptr;
    MemTable* TableLocation = nullptr;
    MemTable* TablePaymentTypes = nullptr;
    MemTable* TableSeries = nullptr;
    MemTable* TableTimeSlots = nullptr;
    MemTable* TableVisitorChar = nullptr;
    MemTable* tableGenders = nullptr;
    MemTable* tableCapGroups = nullptr;
    MemTable* TablePassProducts = nullptr;
    MemTable* TableExtPinTerminals = nullptr;

    // ---- memory tables: show status
    MemTable* TableCapacitiesAvailable = nullptr;
    MemTable* TableRanks = nullptr;
    MemTable* TableScanStatus = nullptr;
    MemTable* TableSections = nullptr;
    MemTable* TableTicketCategories = nullptr;
    MemTable* TableTicketTypes = nullptr;
    MemTable* TableCapacityGroups = nullptr;

    // ---- memory tables: visitor and promotional codes
    MemTable* TableVisitorPasses = nullptr;
    MemTable* TableVisitorWallets = nullptr;
    MemTable* TablePromoCodes = nullptr;

    // ---- memory tables: order
    MemTable* TableOrderDetails = nullptr;
    MemTable* TableOrder = nullptr;
    MemTable* TableOrderPaymentTypes = nullptr;
    MemTable* TableOrderPaymenttypesDone = nullptr;
    MemTable* tblHorecaTablesInOrder = nullptr;
    MemTable* vtRebook = nullptr;

    // ---- adapters (reply fan-out)
    TZKRESTResponseDataSetAdapter* daPasPreChars = nullptr;
    TZKRESTResponseDataSetAdapter* daProducts = nullptr;
    TZKRESTResponseDataSetAdapter* daGenres = nullptr;
    TZKRESTResponseDataSetAdapter* daLocation = nullptr;
    TZKRESTResponseDataSetAdapter* daPaymentTypes = nullptr;
    TZKRESTResponseDataSetAdapter* daSeries = nullptr;
    TZKRESTResponseDataSetAdapter* daTimeSlots = nullptr;
    TZKRESTResponseDataSetAdapter* daVisitorChars = nullptr;
    TZKRESTResponseDataSetAdapter* daGenders = nullptr;
    TZKRESTResponseDataSetAdapter* daCapGroups = nullptr;
    TZKRESTResponseDataSetAdapter* daPassProducts = nullptr;
    TZKRESTResponseDataSetAdapter* daExternalPinTerminals = nullptr;
    TZKRESTResponseDataSetAdapter* DSAdapterRoles = nullptr;
    TZKRESTResponseDataSetAdapter* DSAdapterTillora = nullptr;
    TZKRESTResponseDataSetAdapter* dsaPaymentTypesWallets = nullptr;
    TZKRESTResponseDataSetAdapter* DSAdapterCapacitiesAvailable = nullptr;
    TZKRESTResponseDataSetAdapter* DSAdapterRanks = nullptr;
    TZKRESTResponseDataSetAdapter* DSAdapterScanStatus = nullptr;
    TZKRESTResponseDataSetAdapter* DsAdapterSections = nullptr;
    TZKRESTResponseDataSetAdapter* DsAdapterTicketCategories = nullptr;
    TZKRESTResponseDataSetAdapter* DsAdapterTicketTypes = nullptr;
    TZKRESTResponseDataSetAdapter* daAddOrderItemCapAvail = nullptr;
    TZKRESTResponseDataSetAdapter* DSOrderDetails = nullptr;
    TZKRESTResponseDataSetAdapter* daHorecaTablesInOrder2 = nullptr;
    TZKRESTResponseDataSetAdapter* dsaDiscardOrderCapAvail = nullptr;
    TZKRESTResponseDataSetAdapter* dsaDiscardOrderItemsCapAvail = nullptr;
    TZKRESTResponseDataSetAdapter* dsaDiscardOrderDetails = nullptr;
    TZKRESTResponseDataSetAdapter* dsaBookback = nullptr;
    TZKRESTResponseDataSetAdapter* DSOrderDetails2 = nullptr;
    TZKRESTResponseDataSetAdapter* daVisitor2 = nullptr;
    TZKRESTResponseDataSetAdapter* daPasses2 = nullptr;
    TZKRESTResponseDataSetAdapter* daVisitorWallets2 = nullptr;
    TZKRESTResponseDataSetAdapter* daPaymentsDone = nullptr;
    TZKRESTResponseDataSetAdapter* daOrdersDone = nullptr;
    TZKRESTResponseDataSetAdapter* daHorecaTablesInOrder = nullptr;
    TZKRESTResponseDataSetAdapter* daVisitor = nullptr;
    TZKRESTResponseDataSetAdapter* daPasses = nullptr;
    TZKRESTResponseDataSetAdapter* daVisitorWallets = nullptr;
    TZKRESTResponseDataSetAdapter* dsUpdateTicketOrderDetail = nullptr;
    TZKRESTResponseDataSetAdapter* dsaOrderDetails = nullptr;

    // ---- local SQL over the memory tables
    // The memory tables appear in it under fixed names: "OrderDetails" and "TableOrderDetails",
    // "TableTicketTypes", "TableCapacitiesAvailable", "TablePassProducts". Query results are memory
    // tables, (re)filled by the Refresh... operations below.
    TLocalSql* FDConnSqLite = nullptr;
    MemTable* vqOrderDetailsGrouped = nullptr;
    MemTable* FDQueryTicketTypesTotals = nullptr;
    MemTable* QryCapgroupNamesInLoadedShow = nullptr;
    MemTable* qryGetPassProductsInCart = nullptr;

    // ---- callbacks set by the main window and the payment dialogs
    std::function<void()> OnHotPaymentTypeChanged;
    // A payment chosen took the place of a reservation's (or waiting list's) row.
    std::function<void()> OnPaymentRowsReplaced;
    std::function<void(const QString&)> OnOrderPaymentAddedError;
    std::function<void()> OnOrderPaymentAdded;
    std::function<void()> OnTotalsChanged;
    std::function<void()> OnTicketTypeChanged;

    // ---- state of the session and the sale
    QHash<int, QRgb> PaymentColors;
    int HotCapacityGroupId = 0;
    TTilloraMode CurrentTilloraMode = TTilloraMode::VerkopenNormaal;
    int CurrentCountSelectedOrderDetails = 0;
    Currency CurrentSumSelectedOrderDetails;
    Currency CurrentSumOrderPaymenTypes;
    int CurrentCountTicketsAlreadyTaken = 0;
    Currency CurrentSumRebookOrderDetails;
    bool CurrentStatusLoadIsTicket = false;
    int LastCommitedOrderId = 0;
    bool ShowStatusLoadingIsBusy = false;
    bool UserIsLoggedOn = false;
    // The member of the session: its login name, trimmed, as the member login that succeeded last sent it;
    // empty before. What is kept on disk per member (card charges) is told apart by it.
    QString MemberLoggedIn;
    int fLastShowIdOfTableTicketTypesOnly = 0;
    int fLastRankIdOfTableTicketTypesOnly = 0;
    int fLastVisitorIdOfTableTicketTypesOnly = 0;

    static constexpr int NoHotPaymentTypeId = INT_MIN;
    int HotPaymentTypeId() const { return fHotPaymentTypeId; }

    // ---- session: server address, logins, venue context (each reports on the main thread)
    // Chooses the back end's address and sets the client's base URL (and, on a resolved or stored IP
    // address, the name its certificate is checked against). The DNS look-up does not block: Finished
    // runs when the choice is made; a member login asked for meanwhile waits for it.
    void UpdateRestBaseConnection(std::function<void()> Finished = {});
    bool AddressChoiceBusy() const { return fAddressChoicePending; }
    // The resolver of the address choice; tests put their own in.
    TDnsResolver DnsResolver;
    static void DefaultDnsResolver(const QString& host, const QString& dnsServer,
                                   std::function<void(QList<TDnsRecord>)> done);
    static constexpr int DnsTimeoutMs = 5000;

    // Both logins tell a refusal of the log-in data from a log-in that got no answer of the back end
    // (LoginUnansweredText, naming why). The member login's message is empty for a refusal: the login
    // form names the organisation's data itself. The user login's is the back end's own refusal, or
    // "De gebruikers gegevens zijn niet correct." when it gave none.
    void LoginAndSetMember(const QString& MemberName, const QString& MemberPassWord,
                           std::function<void(bool, const QString&)> Finished);
    void LoginAccountUser(const QString& AccountName, const QString& AccountPassWord,
                          std::function<void(bool, const QString&)> Finished);
    // What the login form shows when no answer of the back end came: the log-in data were not checked,
    // why, and what to look at.
    static QString LoginUnansweredText(const QString& cause);
    void PreLoad(std::function<void(const TServerResult&)> OnFinished);
    // PaymentColors from the fixed colours, the payment types' own colours and the palette.
    void RebuildPaymentColors();
    bool AccountCanEditCapacities();
    bool TilloraHasPinTerminal();
    bool HasExternalPinTerminal();
    bool ValueStartsWithPassCode(const QString& Value);

    // ---- session (local part)
    void ResetTillora(bool ResetAlsoPreInits, bool ClearCapacityAndTicketInfo, bool isRebookReset);
    bool IsInRole(TRolls Roll);
    bool PaymenTypeIsOfWalletType(int PaymentTypeId);
    static bool PaymentIsInFutureType(int id);
    void SetHotPaymentTypeId(int value);

    // ---- rebook (local part)
    bool IsRebookActive() const;
    void CloseRebookIfAny();

    // ---- visitor
    bool VisitorIsLoaded() const;

    // ---- order lines, selection and totals
    void OrderRemoveAllOrderInfo(bool keepPayments);
    void OrderSelectAllItems(bool Select, int Count);
    bool SetIsCheckedFlag(int OrderItemId, bool Value);
    void SetAllCheckedToFalse();
    // True when the chosen lines are exactly those "Alles" chooses (OrderSelectAllItems(true, 0)).
    bool AllOrderItemsSelected();
    QStringList GetSelectedOrderItemIds();
    bool SomeCartItemsAreUnchecked();
    void OrderCalcTotals();
    void OrderDetailCancelFilter();

    // ---- order predicates
    bool OrderIsPayed() const;
    bool OrderIsBusy() const;
    bool HasOrderItems() const;
    bool OrderIsReservation() const;
    bool OrderIsBusyWithLockedStatus() const;
    bool HasPassProductInCart();
    bool MemberHasPinAnPaymenttypesHasAPinPayment();
    int OrderStatus() const;   // 255 when no order is loaded

    // ---- lists sent with a commit and a book-back
    QList<TOrderDetail> GetSelectedOrderItems();
    QList<TOrderPayment> GetSelectedPaymentTypes();
    // The JSON arrays that travel ("includedOrderDetails", "orderPayments").
    QByteArray GetSelectedOrderItemsJson();
    QByteArray GetSelectedPaymentTypesJson();
    // Keeps the array of a serialised object list: drops everything before the first "[" and the last
    // character.
    static QString JsonConvertListToArray(const QString& text);

    // ---- sales mode
    void AutomaticallyDetermineTilloraMode();

    // ---- local SQL views
    // Each closes and reopens its query; false (with the reason logged) when the SQL failed.
    // The order lines for display, grouped by show.
    bool RefreshOrderDetailsGrouped();
    // One row per ticket type with the number of tickets of that type already in the order for the
    // show and rank (parameters SHOWID and RANKID).
    bool RefreshTicketTypesTotals(int ShowId, int RankId);
    // The distinct capacity groups of the loaded show.
    bool GetCurrentCapacityGroupNames();

    // ---- display texts (grids call these for the fields named)
    // Display text of a payment row's card balance: money with two decimals in the program's format.
    static QString TableOrderPaymentTypesCardCurrentBalanceGetText(const TRecordView& row);
    // Genre names show "&" literally in buttons: every "&" doubled; the stored value is unchanged.
    static QString TableGenresnameGetText(const TRecordView& row);
    // "<title> / ddd d-mm h:nn" of an order line.
    static QString OrderDetailGroupingTitle(const QString& showTitle, const QDateTime& start);
    // A pass's display text and expiry at the clock's current time.
    static bool PassIsExpired(const TRecordView& row);
    static QString PassDisplayText(const TRecordView& row);

    // ==== show status, ticket types, capacities; visitors and action codes ====================
    // (uDmMainShowStatus.cpp, uDmMainVisitors.cpp)

    // One row per rank, a column per capacity group ("capacity / free / sold") and a total; made
    // anew, columns and captions included, by every CreateTableCapacitiesView.
    MemTable* TableCapacitiesView = nullptr;

    // Loads the status of a show: capacities, ranks, sections, categories, ticket types and scan
    // counts. An error answer leaves every show table, the view and the filter as they were;
    // Finished runs for every outcome.
    void ShowLoadStatus(int id, bool IsTicket, std::function<void(const TServerResult&)> Finished = {});
    // The filter text of the ticket types: the chosen capacity group and rank; products and
    // packages (prio > 1) always pass.
    void TicketTypeSetFilter();
    void SetCurrentCategoryIdInTable();
    // The ticket types of any show, for changing the ticket type of an order line: positioned on
    // TicketTypeId and filtered to the rank. Cached per show, rank and visitor; the key is kept only
    // for a list that actually arrived. Finished runs for every outcome.
    void GetTicketTypesOnly(int ShowId, int TicketTypeId, int RankId, std::function<void()> Finished = {});
    void CreateTableCapacitiesView();
    QString GetRankName(int id);

    // Loads a visitor by id, or repeats the last visitor request (by id or by pass) with its parameters.
    // An answer that cannot be read fails the load as a load: an error result, the cashier told, and
    // no visitor on the sale (the one loaded before leaves it too).
    void VisitorLoad(int visitorId, std::function<void(const TServerResult&)> OnFinished);
    void VisitorLoad(std::function<void(const TServerResult&)> OnFinished);
    void VisitorLoadByPassBarcode(const QString& barcode, std::function<void(const TServerResult&)> OnFinished);
    // Fetches the loaded visitor's photo into ReqGetVisitorImage's response; true when it came (200).
    void VisitorLoadImage(std::function<void(bool)> OnFinished);
    void CloseVisitor();
    // A date-time of the order history's headers: as it stands, with the "Z" the back end expects.
    static QString HistoryDateTime(const QDateTime& when);
    void VisitorHistoryLoad(const QDateTime& fromDateTime, const QDateTime& toDateTime, const QString& searchText,
                            std::function<void()> OnFinished = {});
    QString GetNameComplete();
    int GetCurrentVisitorId() const;

    // Appends the code TableGetPromocode holds to the codes of the sale, once per code: a code already
    // applied (ActionCodeApplied) is not appended again. True when it was appended.
    bool AddActionCode();
    // The code TableGetPromocode holds is among the codes of the sale already: the same code id, or,
    // for a code without id, the same code in any case.
    bool ActionCodeApplied() const;
    // The applied codes as the JSON array of the PromoCodes header; empty when none.
    QString GetActionCodes();
    // The codes' characteristic ids, comma-separated ("5,,9" when the middle code has none).
    QString GetActionCodeKenmerkIds();
    // Looks every code of the comma text up and applies the known ones, one after the other; a code
    // whose look-up fails or that names no code is skipped and logged. OnFinished runs once, at the end.
    void FetchCollectionOfActionCodes(const QString& promoCodesCsv, std::function<void()> OnFinished = {});
    // Items of a comma text: separated by commas or blanks; an item in double quotes keeps both.
    static QStringList SplitCommaText(const QString& text);

    // ==== end of show status and visitors ======================================================

    // ==== the book of doubts ===========================================================================
    // Every send of a storing request whose answer was lost, until its own subject's look-up settles it
    // (core/DoubtBook). This module owns it and declares the requests in it (uDmMainRequests.cpp); the
    // start-up keeps it on disk (Doubts().Open(TDoubtBook::DefaultFileName())).
    TDoubtBook& Doubts() { return *fDoubtBook; }
    const TDoubtBook& Doubts() const { return *fDoubtBook; }
    // The session's member, as the doubts' subjects name it.
    QString DoubtMember() const;

    // ==== adding order items ==========================================================================
    // Called with the outcome (an error result for every local refusal), the newest order line and
    // whether this answer created the order.
    using TOrderAddItemCallback = std::function<void(const TServerResult& result, int orderItemId, bool isNewOrder)>;
    // Adds `Count` of the current ticket type (when `Item` is empty) or the given item to the current
    // order. `SeatsIdCsv` is a list of seat ids, digits and commas only. True when the request went out.
    bool OrderAddItem(int Count, const QString& SeatsIdCsv, TOrderAddItemCallback Callback,
                      std::optional<TOrderItem> Item = std::nullopt);
    // The most lines one order may hold: 300 with room maps, else 500.
    int OrderMaxItems() const;
    // An add whose answer was lost and that no look-up has settled yet: the order may hold a line the
    // desk does not show. Cleared by the look-up that settles it and by the till reset.
    // Kept in the book of doubts (also a first add, which made no order the desk knows of yet).
    bool OrderAddInDoubt() const;
    // The same for one order: a commit or discard of it waits until the add is looked up.
    bool OrderAddInDoubtFor(int OrderId) const;
    // How an add's answer is read: it names the order's lines, the newest of an order.
    static TExchangeWords AddOrderItemWords();
    // The venue's reservation fee as an item, once per sale, when it is due; empty otherwise.
    std::optional<TOrderItem> AddAutomaticProductCostForReservationIfNecessary();
    // The reservation-fee item built from the loaded show's ticket types; empty when it is not among them.
    std::optional<TOrderItem> OrderDetailForAutomaticReservation();
    // Offers a price change (TRequestPriceChangeOptionMessage) for a product line just added whose price
    // may be edited; sets the item's OrgOrderDetailId to that line.
    void ShowEditProductPriceDialog(TOrderItem& Item);
    // The id of the order header row; 0 when there is none.
    int TableOrderId() const;

    // ==== order commit ================================================================================
    // Sends the checked lines and the payment rows. Refused locally (error result, nothing sent) when
    // there is no order or a commit is still under way.
    // After a lost answer the order is looked up first, and a commit goes out then only when the checks
    // before it (the cards charged, the payments, the totals) ran for the state the look-up finds:
    // `CheckedAt` is the state they ran for. Found in another state, or without checks, nothing goes:
    // the doubt is settled, the cashier reads the state found and presses pay again, which checks first.
    void OrderCommit(bool NeedHardcopy, bool NeedAddressHardCopy, bool SendMail, bool IsTestOrder,
                     TRestCallback Callback = {}, std::optional<TOrderState> CheckedAt = std::nullopt);
    bool OrderCommitIsBusy() const { return fCommitInFlight; }
    // The last commit of the loaded order got no answer that confirmed or refused it (dropped, timed
    // out, a gateway's status, an unreadable body): the back end may have committed it. The next
    // OrderCommit first loads the order's state: the lost commit was carried out only when the order
    // stands as it would have left it (CommittedNow). The commit asked for now then goes out once at the
    // order's state now (a pay-off of the reservation the lost commit made), or nothing is sent and the
    // callback gets a result without error with OrderCommitFoundDone() set (the order is already paid, or
    // reserved as asked). The doubt is kept in the book of doubts per order (of this member), before the
    // commit goes out, with the order's status then and what it asked for: another order's commit never
    // touches it, and it outlives another order, a log-out and a restart.
    bool CommitOutcomeUnknown() const { return TableOrderId() > 0 && CommitInDoubt(TableOrderId()).has_value(); }
    // A commit of this order may have gone out unseen (a card charge of it confirmed in an earlier run of
    // the program): the next commit looks its state up first, against `statusWhenOpened`, the order's
    // status when it was opened. Without it the look-up's status settles nothing but an order still open
    // (3): the cashier is asked. A doubt already held for the order (with its status at sending) stays.
    void NoteCommitOutcomeUnknown(int orderId, std::optional<int> statusWhenOpened);
    // Every commit in doubt leaves the book unasked (a run that stopped before its commit went out, or
    // whose book was set aside).
    void ForgetCommitsInDoubt();
    // The last commit's look-up could not tell whether the order was committed (its status when the
    // commit went out is not known): the cashier checks in Zelkora and answers with
    // CommitDoubtAnsweredByCashier.
    bool CommitDoubtNeedsCashier() const { return fCommitNeedsCashier; }
    // The cashier's answer: committed (the order is done, nothing goes out again) or not (the next commit
    // goes out).
    void CommitDoubtAnsweredByCashier(int orderId, bool committed);
    // A restored card payment still shows only its card's last four: the commit waits for its scan.
    // Empty when none does; otherwise the line that says why.
    QString PaymentAwaitingCardScan() const;
    bool OrderCommitFoundDone() const { return fCommitFoundDone; }
    // When OrderCommitFoundDone: what the look-up found the order to be and what became of the payments on
    // the till, in the cashier's words, with the caption of its message.
    QString OrderCommitFoundText() const { return fCommitFoundText; }
    QString OrderCommitFoundCaption() const { return fCommitFoundCaption; }
    // What the look-up before a drop found.
    enum class TDropLookUp {
        StillOpen,   // nothing in doubt, or the back end has the order still open: the drop may go
        Committed,   // the back end committed it: nothing is dropped, the order is opened as it stands
        NotKnown,    // no answer that tells: nothing is dropped, the cashier was told
    };
    // Every drop of the open order (thrown away, lines or payments wiped, another order opened) asks
    // here first. Without a commit in doubt the answer is StillOpen at once. With one, the order is
    // looked up and read as the commit reads it (CommittedNow): still open settles the doubt and the
    // drop may go. Committed settles it too: the order's payments on the till go (the back end holds
    // them), the cashier is told it was paid and the order is opened again (TOrderIdMessage), whose
    // load settles its card records. A look-up that finds the order but cannot tell asks the cashier
    // (AskCashier): only "Ja" to "still open" lets the drop go. No answer, or no one to ask: NotKnown.
    // `LeavingOrder`: the road only leaves the order (another order opened, a log-out), nothing of it
    // is removed; what the cashier reads then says so.
    void LookUpOrderBeforeDrop(std::function<void(TDropLookUp found)> Then, bool LeavingOrder = false);
    // Before anything moves money for a commit of an order whose last commit is in doubt (a card charged,
    // a strip card used): the order's state as the back end holds it now (ReadOrderState), NotKnown when
    // no answer tells. Nothing of the order or the doubt changes; the commit that follows within
    // kCommitLookUpFreshSecs decides on this same answer, without asking again. No commit goes meanwhile.
    void LookUpCommitInDoubt(std::function<void(TOrderState found)> Then);
    static constexpr qint64 kCommitLookUpFreshSecs = 120;
    // Asks the cashier a question with "Ja" and "Nee"; `answer` gets true for "Ja" only. The main
    // window installs it.
    std::function<void(const QString& text, const QString& caption, std::function<void(bool yes)> answer)> AskCashier;
    // The longest answer text a commit log line keeps.
    static constexpr int CommitLogMaxChars = 20000;
    // The commit's log text of a parameter dump or an answer: secrets redacted, documents left out,
    // cut at CommitLogMaxChars.
    static QString CommitLogText(const QString& text);

    // ==== loading and changing the order's lines ======================================================
    // Loads an order by id into the order, visitor and payment tables; "Niets gevonden." when the back
    // end knows no such order. Only an answer that found an order replaces what is loaded: after one
    // that found nothing or failed, the open order stays as it was. TOrderIsLoaded goes out before the
    // callback.
    void OrderLoad(int OrderId, TRestCallback Callback = {});
    // The same for an order just found committed (by a look-up after a lost commit): an answer that does
    // not come or does not read is "not known", logged as such and said, never reported as a fault.
    void OrderReopenFoundCommitted(int OrderId, TRestCallback Callback = {});
    // The last OrderLoad's answer found an order (with lines or without, a table booking).
    bool OrderLoadFound() const { return fOrderLoadFound; }
    // DeskOrderState of an order the back end holds; NotKnown for one not made yet.
    TOrderState LoadedOrderState() const;
    // The back end holds the open order, and its state cannot be read: neither paid nor open. A screen
    // that decides by the order's state asks the cashier instead of taking it as either.
    bool OrderStateNotKnown() const;
    // Deletes one line (`OrderItemId` above 0) or the checked lines. The callback gets whether the whole
    // order was deleted and whether the delete was refused here (a discount line left out, or an order
    // whose commit is in doubt that LookUpOrderBeforeDrop did not find still open).
    void OrderDeleteItems(int OrderItemId, std::function<void(bool orderDeleted, bool refused)> Callback = {});
    // Deletes every line of a locked order; the callback gets whether the order went.
    void DeleteAllPendingLockedItems(std::function<void(bool orderDeleted)> Callback = {});
    // Sets the ticket state of the checked lines. The callback gets whether a request went out and its
    // result (an error result when nothing was checked).
    void UpdateTicketStatus(TTicketSetStatusType Status,
                            std::function<void(bool sent, const TServerResult& result)> Callback = {});
    void UpdateTicketTypeInOrder(int OrderId, int OrderItemId, int TicketTypeId, Currency SalePrice,
                                 Currency BookingPrice, TExternalType ExternalType, const QString& ExternalRef1,
                                 const QString& ExternalRef2, bool IsTicket, std::function<void()> Callback = {});
    void GetPaymenttypesForOrder(int OrderId, TRestCallback Callback = {});

    // ==== book back and rebook ========================================================================
    using TBookbackCallback = std::function<void(const TServerResult& result, int bookbackOrderId)>;
    // Books the checked lines back to a payment type at a till; `Forget` drops the order afterwards.
    // Refused at once (error result, id -1, nothing sent) without an order, without checked lines
    // (but for a reservation) and while a book back is under way. While the order's commit is under way
    // nothing goes; while it is in doubt the order is looked up first, and the book back goes only when
    // the back end has the order as the till shows it (otherwise the order is opened as it stands and the
    // cashier told). A paid order's lines are never removed as a reservation's (payment type -1): the
    // cashier reads that booking back refunds money. After a book back whose answer was
    // lost, the same lines are booked back only when the order's lines show they were not yet: when
    // they were, nothing is sent, the callback gets a result without error and id 0, and the order is
    // reloaded.
    void OrderBookback(int BookbackTilloraId, int PaymentTypeId, TBookbackCallback Callback, bool Forget);
    bool OrderBookbackIsBusy() const { return fBookbackInFlight; }
    bool BookbackOutcomeUnknown() const { return BookbackInDoubt(TableOrderId()).has_value(); }
    // Frees the order's hospitality tables, then books the whole reservation back to cash at this till.
    void OrderBookbackReservation(TRestCallback Callback = {});
    // Whether the checked lines may be rebooked; the reason the cashier reads when not. Only lines sold
    // (of a paid order) and not booked back, rebooked or a credit themselves may be.
    bool PrepareRebookIsValid(QString& Reason);
    // Why this line may not be rebooked; empty when it may.
    QString RebookRefusalOf(const TRecordView& Line);
    // The lines of the loaded order whose book back lost its answer and that are checked now (all its
    // checked lines when a book back of the whole order is in doubt): their credit waits for the look-up.
    QList<int> CheckedLinesWithBookbackInDoubt() const;
    // Before a rebook of lines whose book back is in doubt: the order is looked up once (GetOrderDetails,
    // the cart untouched) and the doubt settled by that answer. `Then` gets an empty text when none of the
    // lines was booked back (the rebook may go), otherwise the cashier's text of why nothing is rebooked:
    // lines found booked back (their rows then show it and are no longer checked), or the answer did not
    // tell (the doubt stays).
    void LookUpBookbackBeforeRebook(std::function<void(const QString& refused)> Then);
    // The loaded order has a sold line that no book back or rebook has taken yet.
    bool OrderHasLinesToRebook();
    // Copies the checked lines as credit lines and puts their credit among the payments.
    void PrepareRebook();
    // During a rebook: the payment row of the rebooked lines' credit (of the rebook payment type, fixed
    // at what they were paid), put in once; again when the cashier took it out.
    void PutRebookCreditInPayments();
    // Its row in TableOrderPaymentTypes; -1 when it is not in.
    int RebookCreditPaymentRow() const;
    // Why money cannot be paid back at the desk by this payment type (a card, PIN, a reservation); empty
    // when it can.
    QString WhyPaymentTypeCannotPayBack(int PaymentTypeId);
    // The name of one of the desk's payment types; empty when the desk does not offer it.
    QString PaymentTypeName(int PaymentTypeId) const;
    static bool PaymentNameIsPin(const QString& Name);
    // Puts the rebook lines (credit lines) into the order's lines; calling it again replaces them.
    void AddRebookTableToOrderDetail();
    bool OrderHasRebookPaymenttype();
    bool RebookIsForSoldOrder() const;
    bool CurrentGroupedOrderItemHasBookbackValue() const;
    void GetOrderIdFromOrderDetailId(int OrderDetailId, bool IsReversed, std::function<void(int orderId)> Callback);
    void GetOrderIdFromRebookOrderId(int OrderId, bool IsBookedBackOrder, std::function<void(int orderId)> Callback);


    // Whether the order as the back end has it now (ReadOrderState) shows the commit in doubt carried
    // out: committed is; still open is not; a reservation or waiting list is when the commit changed the
    // order's state (a reservation being paid off that is still one was not committed). Nothing when the
    // state is not known, or when it is a reservation or waiting list and the status at sending is not.
    // What a commit set out to do: pay the order (or pay off a reservation), reserve it (payment type 7),
    // or put it on the waiting list (payment type 10).
    enum class TCommitAim { Pay, Reserve, WaitingList };
    // What the payment rows on the till ask of a commit now.
    TCommitAim CommitAimOfPayments() const;
    // A commit whose answer was lost: the order's status when it went out and what it asked for (both
    // not known for a commit noted from an earlier run of the program).
    struct TCommitInDoubt
    {
        std::optional<int> StatusAtSending;
        std::optional<TCommitAim> Aim;
        // The payments it carried, as they travelled, cards' codes cut to their last four (as kept on disk).
        QString Payments;
        // The book's id of this doubt: a look-up answers only for the send it was taken for.
        QString Id;
    };
    // The commit of the order whose answer was lost (this run's or an earlier one's); none while one is on
    // its way in this run.
    std::optional<TCommitInDoubt> CommitInDoubt(int OrderId) const;
    static TCommitInDoubt CommitDoubtOf(const TDoubt& Doubt);
    // Keeps a commit's doubt in the book before it goes out (under way); returns its id, nothing when the
    // book's file could not be written (the commit must not go out then).
    std::optional<QString> KeepCommitSending(int OrderId, const TCommitInDoubt& Doubt);
    // An answer about the order (its own, a look-up's, the cashier's) settled its commit in doubt.
    void SettleCommitInDoubt(int OrderId);
    // The book's subject of an order of this member, and its doubt of Request not on its way in this run.
    TDoubtSubject OrderSubject(int OrderId) const;
    std::optional<TDoubt> OrderDoubt(const QString& Request, int OrderId) const;
    void SettleOrderDoubts(const QString& Request, int OrderId);
    void SettleDoubtsOf(const QString& Request, const TDoubtSubject& Subject);
    // Whether the commit in doubt was carried out: only when the order stands now as that commit would
    // have left it (paid, reserved, on the waiting list). An open order was not committed; a pay-off of a
    // reservation that is still one was not either. Nothing when the state is not known; nor, for a commit
    // whose aim is not known, when the order is a reservation or waiting list and its status at sending
    // is not known.
    static std::optional<bool> CommittedNow(const QJsonObject& Order, const TCommitInDoubt& Doubt);
    // The open order's state, one reading for every road: as the back end gave it when the order was
    // loaded (ReadOrderState: a status missing from the answer is not known, not a paid order), else its
    // row read by OrderStateOf (an order flagged paid is a paid order whatever its status). NotKnown
    // without an order.
    TOrderState DeskOrderState() const;
    // What confirms a commit: the order and the state the commit left it in.
    static TExchangeWords CommitWords();
    // What confirms a book back: the order the lines were booked back into.
    static TExchangeWords BookbackWords();
    // The result a book back gets whose answer settled nothing.
    static TServerResult BookbackNotConfirmed(const TServerResult& Answered);
protected:
    void DataModuleCreate() override;

private:
    // A visitor answer whose tables could not be filled (`errors`, one per table): detaches the visitor,
    // logs it as an unreadable answer, tells the cashier; the result the load's caller gets.
    TServerResult VisitorAnswerNotRead(const QStringList& errors);
    void CreateClientAndRequests();
    void CreateContextTables();
    void CreateShowTables();
    void CreateVisitorTables();
    void CreateOrderTables();
    void CreateAdapters();
    void CreateLocalSql();
    MemTable* NewTable(const QString& name);
    TZKRestFDMemTable* NewRestTable(const QString& name, const QString& resource, TRESTRequestMethod method,
                                    const QString& rootElement);
    TZKRestRequest* NewPlainRequest(const QString& name, const QString& resource, TRESTRequestMethod method);
    TZKRESTResponseDataSetAdapter* NewAdapter(const QString& name, TZKRestFDMemTable* source, MemTable* dataset,
                                              const QString& rootElement, bool automatic);

    void TableOrderPaymentTypesBeforePost(MemTable& table);
    void TableOrderPaymentTypesAfterPost(MemTable& table);
    bool TablePaymentTypesFilterRecord(const TRecordView& row) const;
    bool TableTicketTypesFilterRecord(const TRecordView& row) const;
    void GetTotals(int& lines, int& bookedBack, int& bookingBack, int& notTaken);

    // ---- adding items and commit
    // Refills `Adapter`'s table from its request's answer, whatever the result, but only when the
    // answer carries the table's element: a failed request (500, time-out) never empties what the
    // cashier sees.
    // KeepWhenMissing off: an answer without the element empties the table (an order without visitor).
    bool FillFromAnswer(TZKRESTResponseDataSetAdapter* Adapter, bool KeepWhenMissing = true);
    void OrderAddItemAnswer(const TServerResult& Result, const TOrderItem& Item, const TOrderAddItemCallback& Callback);
    // What one add carried, for the look-up should its answer be lost.
    struct TSentAdd
    {
        int OrderId = 0;           // the desk's order when it went out; 0: the add was to make one
        QSet<qint64> KnownLines;   // the order's lines the desk held then
        QDateTime SentAt;
        int TicketTypeId = 0;
        QString Ticketname;
        // A first add: the account's carts listed just before it went out (nothing: not read). None of
        // them is the cart it made.
        std::optional<QSet<int>> CartsBefore;
    };
    // The account's carts (orders under construction sold by the logged-in account) around a first add's
    // moment, read strictly from GetOrderHistory: each cart with the moment it was made (invalid when the
    // row does not say). Nothing when the answer holds no readable list.
    struct TCart
    {
        qint64 OrderId = 0;
        QDateTime Made;
    };
    void ReadAccountCarts(TZKRestFDMemTable*& Table, const QString& Name, const QDateTime& Around,
                          std::function<void(std::optional<QList<TCart>>)> Done);
    // How long an add's exchange can take at most: a cart made later is not the one it made.
    qint64 AddExchangeLimitSecs() const;
    // The carts of a first add whose read is still on its way: another add waits until it has gone.
    bool fReadingCartsBefore = false;
    TZKRestFDMemTable* ReqCartsBeforeAdd = nullptr;
    // Looks up what became of an add whose answer was lost: the order is reloaded (a new order is
    // sought among the desk's orders under construction) and the desk shows what the back end holds.
    void LookUpLostAdd(const TSentAdd& Sent, const std::function<void(TLookUpFound)>& Settle);
    void LookUpLostNewOrder(const TSentAdd& Sent, const std::function<void(TLookUpFound)>& Settle);
    // Says a lost first add's order is not known (why: what the look-up could not tell) and settles it so.
    void LostAddNotKnown(const QString& why, const std::function<void(TLookUpFound)>& Settle);
    void ReloadOrderAfterLostAdd(int OrderId, const TSentAdd& Sent, const std::function<void(TLookUpFound)>& Settle);
    // The end of one add: the callback, the announcement and the price-change offer.
    void OrderAddItemDone(const TServerResult& Result, const TOrderItem& Item, const TOrderAddItemCallback& Callback,
                          bool IsNewOrder, bool Added);
    std::unique_ptr<TDoubtBook> fDoubtBook;
    void DeclareRequests();
    std::unique_ptr<TGuardedRequest> fAddGuard;
    // The order of the add whose answer was lost (0: the add was to make one).
    // An order loaded again (by the cashier) settles an add of it in doubt: the desk shows what it holds.
    int fAddLoadSubscription = 0;
    // GetOrderHistory for the look-up of a new order whose add answer was lost (made when first needed).
    TZKRestFDMemTable* ReqLostAddOrders = nullptr;
    // The reservation fee's add is under way: it is offered again only once that add is refused.
    bool fReservationFeeUnderWay = false;
    bool fOrderLoadFound = false;
    void StartOrderLoad(int OrderId, TRestCallback Callback, bool FoundCommitted);
    // An order opened whose state the answer does not tell in a form this program reads: its commit is
    // held as in doubt (looked up, and the cashier asked, before anything goes) and the cashier is told
    // what the server gave.
    void OrderStateNotKnownAtLoad(int OrderId, const std::optional<QJsonObject>& Order);
    int fLoadedStateOrderId = 0;
    TOrderState fLoadedOrderState = TOrderState::NotKnown;
    // The one place a CommitOrder, DiscardOrder, DiscardOrderItems or BookbackOrderItems passes before it
    // goes out: nothing
    // goes for an order while a commit (or its look-up) is under way, nor for one whose commit is in
    // doubt; the roads look the order up and ask the cashier before they come here. Empty when the
    // request may go; otherwise the cashier's text of why not (the refusal is logged here).
    QString OrderChangeHeldBack(int OrderId, const QString& What);
    // The answer holds order lines ("orderDetails" not empty).
    static bool AnswerCarriesOrderLines(const TRESTResponse& Response);
    bool fCommitInFlight = false;
    // OrderCommit calls on the stack: a commit's road (the press that called it) still waits on its answer.
    int fOrderCommitDepth = 0;
    // The last LookUpCommitInDoubt's answer, for the commit that follows it.
    struct TCommitLookUp
    {
        int OrderId = 0;
        QString ForDoubt;
        QDateTime At;
        std::optional<QJsonObject> Order;
        TServerResult Checked;
    };
    std::optional<TCommitLookUp> fCommitLookUp;
    bool fCommitFoundDone = false;
    QString fCommitFoundText;
    QString fCommitFoundCaption;
    // The look-up of the commit in doubt found the order in `Found`: the doubt is settled, and the commit
    // asked for now goes out at that state, or nothing goes (the order already is as asked, or paid).
    // `Order` is the order as the look-up found it.
    void CommitAfterLookUp(int OrderId, const QJsonObject& Order, const TCommitInDoubt& Doubt, TOrderState Found,
                           bool LostOneDone, bool NeedHardcopy, bool NeedAddressHardCopy, bool SendMail,
                           bool IsTestOrder, const TRestCallback& Callback, std::optional<TOrderState> CheckedAt);
    // What the cashier reads of an order the look-up found paid: whether the payments on the till went
    // with it, and else, named one by one, the payments of the order this till did not send and those on
    // the till that are not the order's (to settle with the customer).
    QString CommittedFoundText(int OrderId, const QJsonObject& Order, const TCommitInDoubt& Doubt, bool LostOneDone,
                               TCommitAim AimNow);
    // An order's state in the cashier's words ("gereserveerd, niet betaald").
    static QString OrderStateText(TOrderState State);
    // The look-up before a book back of an order whose commit is in doubt.
    void LookUpOrderBeforeBookback(int OrderId, std::function<void(std::optional<TOrderState> found)> Then);
    bool fCommitNeedsCashier = false;
    bool fBookbackInFlight = false;
    // Book backs whose answer settled nothing, per order, kept until a look-up of the order settles
    // them: the lines sent, and whether a whole reservation went (sent without lines).
    struct TLostBookback
    {
        QSet<int> Lines;
        bool WholeOrder = false;
    };
    // The lines of the order's book backs in doubt (this run's and an earlier one's, kept in the book of
    // doubts), together; none while nothing of it is in doubt or the only send is on its way.
    std::optional<TLostBookback> BookbackInDoubt(int OrderId) const;
    // Where BookedBackNow says whether the whole reservation was booked back.
    static constexpr int WholeOrderKey = -1;
    // Whether each line in doubt (and the whole reservation) is booked back now, read strictly from the
    // order's look-up; nothing when the answer leaves any of them unsaid.
    static std::optional<QHash<int, bool>> BookedBackNow(const QJsonObject& Order, const TLostBookback& Lost);
    // What a look-up found of a book back in doubt, in the cashier's words: the lines found booked back
    // (with their ticket type and price, as the look-up names them), those not, and the reservation.
    static QString BookbackFoundText(const QJsonObject& Order, const QHash<int, bool>& Now);
    // A load of an order with a book back in doubt settles it when its answer tells (BookedBackNow): the
    // cashier reads what was found and the log keeps it.
    void SettleLostBookbackByLoad(int OrderId);
    // A load of an order asked at AskedAt (the desk's clock, UTC) settles each commit of it in doubt that
    // was sent before: judged as the commit's look-up judges, when its state tells. A paid order opened
    // from the history leaves no doubt behind.
    void SettleCommitByLoad(int OrderId, const std::optional<QJsonObject>& Order, const QDateTime& AskedAt);
    // Loads the order's state (GetOrderDetails, without touching the cart) after a lost answer; done
    // gets the order as the back end has it, read strictly: nothing when the answer was not the back
    // end's own for that order.
    void CheckOrderAfterLostAnswer(int OrderId,
                                   std::function<void(const std::optional<QJsonObject>& order, const TServerResult& result)> Done);
    // Looks up a book back in doubt of `OrderId` (no book back nor commit of it goes out meanwhile): Done
    // gets the order as found, what was in doubt, whether each of it is booked back now (nothing when the
    // look-up could not tell) and the look-up's result.
    using TLostBookbackFound = std::function<void(const std::optional<QJsonObject>& Order, const TLostBookback& Lost,
                                                  const std::optional<QHash<int, bool>>& Now, const TServerResult& Checked)>;
    void LookUpLostBookback(int OrderId, TLostBookbackFound Done);
    // The error result when that check got no answer: "Het is nog niet bekend of <question>: ...".
    static TServerResult OutcomeStillUnknown(const QString& question, const TServerResult& checked);
    // The error result for an answer without error that did not confirm the commit.
    static TServerResult CommitNotConfirmed(const TServerResult& Answered);
    // The look-up before a drop has settled the commit in doubt of `OrderId` (committed or not).
    void DropLookUpSettled(int OrderId, bool Committed, const std::function<void(TDropLookUp)>& Then,
                           TOrderState Found = TOrderState::Committed, bool LeavingOrder = false);

    bool fHasAlreadyAutomaticallyAddedReservationCosts = false;
    int fHotRankId = 0;
    int fHotTicketCategoryId = 0;
    int fHotPaymentTypeId = NoHotPaymentTypeId;

    void ApplyBaseUrl(const QString& url, const QString& peerVerifyName);
    void FinishAddressChoice();
    bool fAddressChoicePending = false;
    int fAddressChoiceGeneration = 0;
    QList<std::function<void()>> fAfterAddressChoice;
};

extern TdmMain* dmMain;

// The back end's host name without scheme (possibly with ":port"). Empty until the first address
// choice, which starts it at the production host; a marker file then replaces it for the rest of the run.
extern QString InitalRestBaseURL;

// The block describing the session that goes with an error report (member, user, desk, order, show,
// product, horeca mode, e-mail culture), one "label value;" entry per line.
QString GetTilloraGlobalVars();
