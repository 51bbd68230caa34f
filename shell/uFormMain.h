#pragma once
// The program's one main window: the work areas in two halves (left the programme, room map, shop,
// products, pick-up, visitor and history tabs; right the start page and the sale page), the title bar
// with search, notification strip and menu, the login mask, and the session run from it.
//
// The window is split over several files along its seams: uFormMain.cpp builds and wires it,
// uFormMainSession.cpp runs login, session start, reset and programme loading, uFormMainNotify.cpp
// shows notifications, uFormMainHandlers.cpp handles the messages of the bus, uFormMainWork.cpp holds
// the small work-area and sale-page operations the others call, uFormMainSale.cpp the order view,
// items, payment buttons and the sale's handlers, uFormMainCommit.cpp the commit with its checks.
#include "core/ExchangeOutcome.h"
#include "core/Messages.h"
#include "core/uCommon.h"
#include "core/uSaleRules.h"
#include "shell/workareas/WorkAreaFactory.h"
#include "ui/uFormBase.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>
#include <utility>

class TCommitOutput;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTimer;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;
class TCommitOutput;
class TElasticLayout;
class TTQButton;
class TTQGrid;
class TTQToolbar;

// Delays of the main window; tests shorten them.
struct TfrmMainTimings
{
    int NotifyHideMs = 8000;       // the notification strip slides out after this
    int NotifySlideMs = 400;       // one slide of the strip's text
};

class TfrmMain : public TFormBase
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    static inline TfrmMainTimings MainTimings;
    // The program sets this before it makes its window: the update check of the start-up then waits
    // for the window's first frame (it starts the network stack, which the login form does not need).
    static inline bool FirstUpdateCheckAfterFirstFrame = false;
    // The smallest window at which every amount shows whole and every text whole or ending in "…"
    // (narrower, the ranks' keys beside the visitor's summary lose their prices and the programme
    // list's keys lie over each other): the window cannot be made smaller.
    static constexpr QSize LeastSize{1024, 600};

    // ---- session (uFormMainSession.cpp)
    // Ends the session and shows the login. An order still being edited refuses it, unless
    // `leaveOrderWithItsCardPayments`: the cashier was asked and chose to leave it with its charged
    // card payments, which come back when it is opened again.
    void Login(bool leaveOrderWithItsCardPayments = false);
    void DoStartTillora();
    void SetSecurityInGUI();
    void ResetTillora(bool full, bool resetShowStatus, bool third, bool keepVisitor);
    void LoadShows(bool force, bool shop);
    void DoCheckForUpdate();
    void ShowPrintDialog();
    TTilloraStates TilloraState() const { return fTilloraState; }
    void SetTilloraStateForTests(TTilloraStates state) { fTilloraState = state; }
    bool ShowListIsDirty() const { return fShowListIsDirty; }
    void SetShowListIsDirty(bool dirty) { fShowListIsDirty = dirty; }

    // ---- notifications (uFormMainNotify.cpp)
    void ShowNotification(const TNotificationItem& item);
    void TimerNotifyTimer();
    void faNotifyLabelFinish();
    double NotifyLabelMargin() const { return fNotifyLabelMargin; }
    quint32 NotifyTextColor() const { return fNotifyTextColor; }   // ARGB of the strip's text
    quint32 NotifyBackColor() const { return fNotifyBackColor; }   // ARGB of the strip's fill

    // ---- results and reports (uFormMainHandlers.cpp)
    // Mails the report in the background; false when it is not mailed (see TErrorMail::Send).
    bool DoSendMailMessage(const TMailAlert& alert);

    // ---- work areas and sale page (uFormMainWork.cpp)
    void SafeTabChange(QWidget* tab);
    void SetTabOnLastOnLastProgramTab();
    void ShowRightStartTab();
    void ShowRightTicketTab();
    void TabControlMainLeftChange();
    void SetupAlignments();
    void SetCapacityViewSize();
    int CartWidth() const;   // the order column's width for the window's size
    bool CartWidthIsDragged() const;   // the stored width is the cashier's, not the start width
    int BesideWholeKeys(int width) const;   // narrower where the ticket keys need it
    void SetSplitterSizes();
    void DockVisitorSummary(bool forceDocked);
    void UndockVisitorSummary();
    void VisitorCloseSummary();
    void SetCaption();
    void SetLastOrderLabel(int orderId);
    void SetShowTitle(bool isShow);
    void SetOrderStatusText(const QString& status, const QString& orderNr);
    void SetPrinterCheckboxSecurity();
    void SetEmailCultureButton(int index);
    void SetGuiElementsVisibility(bool selectLines);
    void FormKeyDown(QWidget* sender, int& key, QChar& keyChar, Qt::KeyboardModifiers shift);
    bool IsLeftTabVisible(QWidget* tab) const;
    void SetLeftTabVisible(QWidget* tab, bool visible);
    QWidget* ActiveLeftTab() const;
    void SetActiveLeftTab(QWidget* tab);

    // ---- order view and items; the sale flow fills these in
    void BindOrderDetailView(int orderItemId);
    void BindTicketTypeView();
    void BindTotalsView();
    void BindPaymentType();
    void SetPaymentButtonsTexts();
    void AddAutomaticProductCostForReservationIfNecessary();
    void SetStartOfNewOrderDetail();
    void EnableOrderNote();
    void LoadShowStatus(bool isTicket, std::function<void()> after);
    void ReloadShowStatus(std::function<void()> after);
    // The places of a show changed behind the views that show them (a book back, a reservation removed,
    // the capacities changed; reservations, a waiting list or card orders lapsed). Every road that
    // changes them calls this one routine: it marks each view of places stale (the programme list, the
    // day views, the pick-up tab, the room map) and only then runs `then`, what the road does next to
    // the sale (a reset, the order loaded again), so that a tab it switches to loads its view anew; then
    // the show's status (capacities and ticket keys) is asked again and the view on screen, still
    // stale, reloads at once. `reloadedItself` is a tab whose view already reloads by itself.
    void ShowPlacesChanged(const std::function<void()>& then = {}, QWidget* reloadedItself = nullptr);
    // True while the view of that tab has not been loaded since the places changed.
    bool PlacesViewIsStale(QWidget* tab) const;
    // The status held is that of the current show.
    bool ShowStatusStands() const;
    void OrderAddItem(const TOrderItem* item, bool refreshSerials);
    void DoDeleteOrderItems(int orderItemId, bool refreshSerials);
    // Loads an order; when a card payment of the open order is at stake it asks first, and "Nee"
    // keeps the open order and calls `kept` instead of `after`.
    void LoadOrderItems(int orderId, std::function<void()> after, std::function<void()> kept = {});
    // foundCommitted: the order was just found committed (after a lost commit); an answer to its load
    // that does not come or does not read is "not known" (TdmMain::OrderReopenFoundCommitted).
    void LoadOrderAfterAsking(int orderId, std::function<void()> after, bool foundCommitted = false);
    void ReloadOrderItems();
    void VisitorLoad(int visitorId);
    // The window after the visitor left the sale (removed by the cashier, or a load that failed as a
    // whole): payment keys, summary and visitor frame show no visitor.
    void VisitorLeftSale();
    void SetTextCountOrderItem(int count);
    void ShowSeatmap();
    void DoLoadSeatMap();
    void RefeshSeatMap();
    void DoCommitWithPreChecksHelper();
    void PrepareRebook();

    // ==== work areas, hot keys, visibility rules; search and promo codes ==================
    // (uFormMainWorkAreas.cpp, uFormMainSearch.cpp)
    // Connects the work-area controls, the search box and the window's key preview; once, at construction.
    void WireWorkAreas();
    bool CurrentTabIsProgramTab() const;
    QWidget* LastProgramTab() const { return fLastProgramTab; }
    void SaveAndSetCapacityViewSize();
    void SplitterRightMouseUp();
    std::pair<int, int> CartDragRange() const;   // the order column's least and widest width for a drag
    void SetCheckboxPrint(bool visible, bool pressed);
    void SetCheckBoxEmail(bool visible);
    void SetCheckboxPrintAddressVisiblity(bool visible);
    void SetVisibilityTestPrintControlDependingOnAccountRol(TRolls role, bool visible);
    void SetTicketTypeViewCapacityViewOrderButtonsVisibility(bool visible);
    void SetOrderAmountPaymenttypeVisibility(bool visible);
    void btnEmailDutchClick(TTQButton* sender);
    void btnMenuZKPlugInScanClick();
    // The status lines of the loaded order in its sales mode (empty where the mode has none).
    static QStringList OrderStatusLines(TTilloraMode mode, int orderStatus, bool orderIsPayed, bool rebookPayment,
                                        int ticketsAlreadyTaken);
    // A key typed anywhere in this window, before the focused control gets it; true when it was used up.
    // Keys meant for a dialog open over the window never come here.
    bool PreviewKeyPress(QWidget* receiver, QKeyEvent* event);
    // The key code FormKeyDown works with (F1 112 ... F12 123, Return 13, keypad plus 107 and minus 109).
    static int KeyCodeOf(const QKeyEvent* event);

    void tbEditSearchKeyUp(QObject* sender, int& key, QChar& keyChar, Qt::KeyboardModifiers shift);
    void DoStandardSearchFlow(const QString& text, std::function<void()> done);
    void ShowStandardSearchFlow(const QString& text, std::function<void()> done);
    bool InputIsPasBarcode(const QString& text);
    static void FilterInputForTransactionBarcode(QString& text);
    void LoadPromoCode(const QString& searchValue);
    bool MainSearchingBusy() const { return fMainSearchingBusy; }
    // The first ticket type a promo code names ("[12,15]", "x;7"); 0 when it names none.
    static int FirstPromoTicketTypeId(const QString& ticketTypeIds);

    QFrame* SplitterRight = nullptr;   // between the cart and the rest of the sale page
    // ==== end of work areas and search ===========================================================
    // ==== the sale: order view, payment buttons, commit with its checks, rebook, and the handlers
    // ==== that serve them (uFormMainSale.cpp, uFormMainCommit.cpp)
    // Order view and items.
    void BindCapacityGrid();
    // Each capacity column as wide as its texts; the totals, last, are never narrower than their
    // counts, and the rank's name gives way first where the grid is narrow. False when the columns
    // still need more room than the grid has (it then scrolls sideways).
    bool FitCapacityColumns();
    // The capacity grid's height for its rows, and for the sideways scroll bar where the columns do not fit.
    int CapacityGridHeight() const;
    // The grid resized with the window: its columns fitted again, its area's height following.
    void CapacityGridResized();
    // The capacity area grows (or shrinks) to `height`, animated.
    void GrowCapacityArea(int height);
    void AddPaymentTypeIfNone();
    // A rebook: its credit among the payments, and the quick key's type for a difference to pay.
    void AddRebookPaymentIfNone();
    // A rebook onto a cheaper sale: the refund's type and amount shown for the cashier to confirm (OK
    // adds the refund row and runs `again`); true while that holds the commit.
    bool RebookRefundHoldsCommit(const std::function<void()>& again);
    int RebookDifferenceRows() const;
    int QuickPaymentTypeId() const;
    void SetPaymentToNonReservationIfNecassary();
    bool PaymentTypeIsInvoice() const;
    bool PaymentTypeIsReservation() const;
    bool HasVisitorLoaded() const;
    bool UserIsAllowdToBookback() const;
    void EnableDisableOrderDetailActionButtons();
    void SelectAllOrderItems(bool state);
    void DoShowMorePaymentTypes(int paymentTypeId, const QString& caption);
    int CapacityTargetHeight() const { return fCapacityTargetHeight; }   // height the capacity area grows to
    // Click handlers of the sale page.
    void btnPayment1Click(TTQButton* sender);
    void btnPaymentMoreClick(TTQButton* sender);
    void btnDeleteOrderItemsClick();
    void btnSelectAllClick();
    void btnOrderDetailActionsClick();
    void CloseOrderDetailActions();
    void BtnOrderNoteClick();
    void btnBookBackOrderItemsClick();
    void btnEditCapacityClick();
    void btnSwitchCapviewModeClick();
    void btnPeekActionCodesClick();
    void btnRefreshCapactityClick();
    void btnRefreshClick();
    void btnAddOrderItemClick();
    // The commit.
    void btnCommitOrderClick();
    // `samePress`: run again from within the chain of one press (after a card dialog, or by the commit),
    // which takes no second look-up of a commit in doubt.
    void DoCommitWithPreChecks(bool needAddressHardCopy, bool isTestTicket, bool sendMail, bool printTicket,
                               bool samePress = false);
    // The checks before a commit, some of which move money (a card charged, strip cards used).
    void CommitChecks(bool needAddressHardCopy, bool isTestTicket, bool sendMail, bool printTicket);
    bool TotalVsDifferentPaymentTypesIsNotEqual();
    // `checkedAt`: the order state the checks before it ran for on this press (after a lost answer, the
    // state its look-up found); none when they did not run.
    void DoCommit(bool needAddressHardCopy, bool isTestTicket, bool sendMail, bool printTicket, bool samePress = false,
                  std::optional<TOrderState> checkedAt = std::nullopt);
    // The sale is over (committed, or found committed): the till reset for the next customer, the header
    // naming the order, the show's status and the programme loaded again.
    void EndSaleAfterCommit(int committedId);
    // Card charges kept unsettled (uFormMainKeptCharges.cpp): said after the login; while the open order
    // has one (with paymentsOnly: a payment's that its row no longer carries) it is said and true is
    // returned: the commit waits.
    void ShowKeptCardCharges();
    bool KeptCardChargesHoldCommit(bool paymentsOnly);
    // A restored card payment shows only its card's last four: the cashier scans the card, one payment
    // after another, and `then` runs once each has its code (not when the cashier closes the scan).
    // False when none waits (then is not run).
    bool ScanRestoredCardPayments(std::function<void()> then);
    void btnDoTakePartialOrderClick();
    void ShowPassPrintingIfAny(int tempPassId);
    void StartPrinting();
    bool PrintTicket() const;
    bool NeedAddressHardCopy() const;
    bool SendMail() const;
    bool IsTestTicket() const;
    void cbPrintClick();
    void cbSendMailClick();
    void btnLangETicketClick();
    void FitEMailLangSelection();
    bool UserPushedEmailButton() const { return fUserPushedEmailButton; }
    bool UserUncheckPrintButton() const { return fUserUncheckPrintButton; }
    // Message handlers of the sale.
    void HandleOrderDetailId(const TOrderDetailIdMessage& message);
    void HandleOrderIdRebookedBy(const TOrderIdRebookedByMessage& message);
    void HandlePriceChange(const TRequestPriceChangeOptionMessage& message);
    void HandleBookback(const TBookbackMessage& message);
    void HandleBookbackEmptyReservation();
    // The questions the commit asks the card module. CardAnswers, when set, answers instead of the
    // module (nullopt: ask the module); ValidateRebook fills the reason.
    enum class TCardQuestion {
        ExternalToChargeOrToRegister, InterSolveCardsToRedeem, MuseaCardsToRedeem, BGLCardsToRedeem,
        CinevilleAndNeedsToCharge, WalletAndNeedsToValidateUnitCards, WalletAndNeedsToChargeUnitCards,
        DutchCinemaCardAndNeedsToChargeCard, WalletAndNeedsToChargeWallet, ValidateRebook
    };
    static inline std::function<std::optional<bool>(TCardQuestion, QString* reason)> CardAnswers;
    bool AskCards(TCardQuestion question, QString* reason = nullptr) const;
    // Every answer the commit's checks need of the card module.
    TCommitCardAnswers CommitCardAnswers() const;
    // The shop's own word on a product's booking price after a price change (variablePriceAsBookPrice
    // of its shop product); nullopt while no shop module knows the product. Unset: the shop's data
    // module is asked (tests put their own answer here).
    static inline std::function<std::optional<bool>(int ticketTypeId)> ShopVariablePriceAsBookPrice;
    // Routes a commit's output to the printers and the viewer; made with the window.
    // Sale-page controls made with the sale.
    TTQButton* BtnOrderNote = nullptr;
    TTQButton* btnRefreshCapactity = nullptr;
    TTQButton* btnRefresh = nullptr;       // drops a locked order and resets the sale
    QLabel* lblCount = nullptr;            // on btnCommitOrder (PanelPrice)
    QLabel* lblBookbackCount = nullptr;    // on btnBookBackOrderItems (PanelLblBookback)
    QLabel* lblPartialOrder = nullptr;     // on btnDoTakePartialOrder (PnlTakePartialOrderCount)
    // ==== end of the sale

    // ---- work-area frames (owned by the window)
    IframeOrderDetailActions* frameOrderDetailActions = nullptr;
    IFrameOrderItems* frameOrderItems = nullptr;
    IFrameProducts* FrameProducts = nullptr;
    IFrameTicketTypes* FrameTicketTypes = nullptr;
    IFrameProgramListClassic* FrameProgramListClassic = nullptr;
    IFrameVisitor* FrameVisitor = nullptr;
    IframeCollecting* frameCollecting = nullptr;
    IframeOrderHistory* frameOrderHistory = nullptr;
    IfrmVisitorSummary* frmVisitorSummary = nullptr;
    IFramePromoCodes* FramePromoCodes1 = nullptr;
    IframeOneDay* frameShowPerOneDay = nullptr;          // each session start that has a day view
    IFrameRoommap* frameRoommap = nullptr;               // once, at the first session with the room map
    IFrameHorecaRetail* FrameHorecaRetail = nullptr;     // once, at the first session with the shop
    IFrameHorecaRetailRight* FrameHorecaRetailRight = nullptr;

    // ---- components
    QWidget* LayoutContainer;
    QWidget* LayoutContentLeft;
    QWidget* LayoutContentRight;
    QTabWidget* TabControlMainLeft = nullptr;
    QWidget* TabItemMatrix;
    QWidget* TabItemList;
    QWidget* TabItemSchedule;
    QWidget* TabItemRoommap;
    QWidget* TabItemHorecaRetail;
    QWidget* TabItemProducts;
    QWidget* TabItemCollectors;
    QWidget* TabItemVisitor;
    QWidget* TabItemHistory;
    QTabWidget* TabControlMainRight;
    QWidget* TabItemRightStart;
    QWidget* TabItemRightTickets;
    QLabel* lblWelcome;
    QWidget* LayoutCart;
    TTQToolbar* LayoutCartToolbar;
    TTQButton* btnSelectAll;
    TTQButton* btnOrderDetailActions;
    TTQButton* btnDeleteOrderItems;
    TTQButton* btnExpandCard;   // folds or unfolds the order panel's blocks
    QWidget* LayoutOrderItems;
    QWidget* LayoutSummaryAndCapacity;
    QLabel* lblCurrentShow;
    TTQButton* btnInfo;
    TTQButton* btnEditCapacity;
    TTQButton* btnSwitchCapviewMode;
    TTQGrid* GridCapacities = nullptr;   // built late (BuildLateFrames)
    QLabel* lblCapacityHint;
    QWidget* LayoutTicketTypeAndPayments;
    QWidget* LayoutHorecaRight;
    QFrame* pnlGroupPaymentButtons;
    QWidget* LayoutPaymentButtons;
    TTQButton* btnPayment1;
    TTQButton* btnPayment2;
    TTQButton* btnPaymentMore;
    QWidget* LayoutOptionButtons;
    TTQButton* cbPrint;
    TTQButton* cbSendMail;
    QToolButton* btnLangETicket;
    TTQButton* cbTest;
    TTQButton* cbPrintAddress;
    QWidget* PanelButtonsPayment;
    TTQButton* btnBookBackOrderItems;
    TTQButton* btnCommitOrder;
    TTQButton* btnDoTakePartialOrder;
    QFrame* PopupEMailLangSelection;
    TElasticLayout* PopupEMailLangSelectionElasticLayout;
    TTQButton* btnEmailDutch;
    TTQButton* btnEmailEnglish;
    TTQButton* btnEmailGerman;
    TTQButton* btnEmailFrench;
    TTQButton* btnEmailSpanish;
    QFrame* PanelVisitorSummary;
    QFrame* PopupOrderDetailActions;
    QFrame* PopupActionCodes;
    QFrame* LoginMask;
    // title bar
    QToolButton* btnMenu;
    QLineEdit* tbSearch;
    QToolButton* btnPeekActionCodes;
    QToolButton* btnClearTopSearch;
    QLineEdit* lblLastOrder;
    QWidget* LayoutNotifyContainer;
    QFrame* RectNotifyTitleContainer;
    QLabel* lblNotifyTitle;
    QVariantAnimation* faNotifyLabel;
    QTimer* TimerNotify;
    // menu
    QFrame* MenuMainMultiView;
    TTQButton* btnMenuLogout;
    TTQButton* btnMenuPINTerminal;
    TTQButton* btnMenuDebug;
    TTQButton* btnMenuAboutZK;
    TTQButton* btnMenuDoubts = nullptr;   // the list of what the book of doubts keeps; for till management
    TTQButton* btnMenuAboutZKBatchOperation;
    TTQButton* btnMenuFinanceAdmin;
    TTQButton* btnMenuPrinters;
    TTQButton* btnMenuServerConnection;
    TTQButton* btnMenuZKPlugInScan;
    TTQButton* btnMenuHelp;
    TTQButton* btnProfile;
    int MenuStoredHeight = 0;   // the menu's height as measured, before the debug entry is taken out; 0 before

    // ---- menu entries and the pieces around the sale (uFormMainWiring.cpp)
    void ShowProfileConfig();
    void ShowPinTerminalConfig();
    void ShowHelp();
    void ShowServerConnection();
    void ShowDebugWindow();
    // The list of what the book of doubts keeps (and the card charges of orders of unreadable state).
    void ShowDoubtsList();
    // What the book of doubts could not read, or cannot look up, told at log-in; Then runs when the
    // cashier has closed it (at once when there is nothing to tell).
    void ShowDoubtBookNotices(std::function<void()> Then);
    // Routes the output of the commit that just answered (tickets, receipt, e-tickets, invoice) to
    // this workstation's printers and viewer; the commit's answer handling calls it.
    void PrintCommitOutput(std::function<void()> finished = {});
    // The answer of a book back: reload or reset the sale, rebind the ticket types, show the invoice.
    void ShowBookbackInvoiceIfAny();
    TCommitOutput* CommitOutput = nullptr;   // owned by the window

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void FormShow() override;

private:
    // uFormMain.cpp
    void FormCreate();
    void CreateTitleBar();
    void CreateLeftHalf();
    void CreateRightHalf();
    void CreatePopups();
    // The menu's height from its keys as styled: at construction, or, while the style book waits for
    // the session, when the session starts (and, should it open before, when it first opens).
    void MeasureMainMenu();
    void CreateFrames();
    void Subscribe();
    void LayoutContent();
    void LayoutTitleBar();
    void Loaded();
    template <class I>
    I* Dock(I* frame, QWidget* parent)
    {
        if (!frame->DocksItself())
            DockWidget(frame->Widget(), parent);
        return frame;
    }
    void DockWidget(QWidget* frame, QWidget* parent);
    void BuildLateFrames();
    // uFormMainWiring.cpp
    void CreateMenuEntries(QVBoxLayout* menuLayout);
    void CreateWiring();
    // uFormMainSession.cpp
    void FormCloseQuery(bool& canClose);
    void PreLoadAnswer();
    // uFormMainHandlers.cpp
    void HandleServerResult(const TServerResult& result);
    void HandleRestLog(const TRestLog& log);
    void HandleMailAlert(const TMailAlert& alert);
    void HandleLoginSuccess();
    void HandleUpdatePrintSetting();
    void MarkPrintWizardShown();
    // uFormMainSale.cpp
    void CreateSale();
    // The view of places on screen, where it is stale, loads anew.
    void RefreshShownPlacesView();
    void AddOptionalRebookOrderDetailsToOrder();
    void SetReservationButton(TTQButton* button);
    void OrderAddItemAnswer(const TServerResult& result, int orderItemId, const QString& hotSeats,
                            bool refreshSerials, bool refusedHere);
    QObject* fOrderDetailActionsModal = nullptr;   // closes the actions pop-up beside it or on Escape
    int fCapacityTargetHeight = 0;
    bool fCapacityColumnsFit = true;
    QVariantAnimation* faCapacityHeight = nullptr;

    TTilloraStates fTilloraState;
    QWidget* fLastProgramTab = nullptr;
    bool fLastStatusWasTicket = true;
    bool fMainSearchingBusy = false;
    bool fUserPushedEmailButton = false;
    bool fUserUncheckPrintButton = false;
    // What one pay press has learnt so far: the state its look-up found of a commit in doubt (one look-up
    // per press), and the automatic charges it ran (each once: a run that reports done while its check
    // still asks for it ends the press with a message, never a loop).
    struct TCommitPress
    {
        std::optional<TOrderState> Found;
        QSet<int> ChargesRun;
    };
    TCommitPress fCommitPress;
    int fLastTicketShowId = 0;
    bool fCartDragging = false;   // the cashier holds the order column's splitter
    bool fShowListIsDirty = false;
    // Tabs besides the programme list whose view of places is stale (they load on every switch to
    // them; the mark tells whether the one on screen must load now).
    QSet<QWidget*> fStalePlacesTabs;
    bool fStartUpdateCheckPlaced = false;   // the start-up check, once, after the first frame
    bool fTabChangeAttached = false;
    double fNotifyLabelMargin = 0;
    quint32 fNotifyTextColor = 0;
    quint32 fNotifyBackColor = 0;
    QList<std::function<void()>> fUnsubscribe;   // releases the subscriptions when the window goes
};
