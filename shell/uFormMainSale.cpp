// The sale side of the main window: the order view and its totals, adding and deleting lines, loading
// an order or a visitor, the show status with its capacity grid and seat map, the quick payment
// buttons with the pay captions, the default payment row, and the handlers that serve them (price
// change, book-back answer, linked orders, releasing an empty table booking, rebook).
#include "shell/uFormMain.h"

#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"
#include "core/uOrderDelete.h"
#include "core/uTranslatorHelp.h"
#include "horeca/uDmHorecaRetail.h"
#include "orders/uCardPaymentsAtStake.h"
#include "shell/uCommitOutput.h"
#include "ui/TQComponents.h"
#include "ui/Styles.h"
#include "ui/TQGrids.h"
#include "ui/uFormEditNumber.h"
#include "ui/OutsideCaption.h"
#include "visitors/CardAnswers.h"
#include "visitors/uDmCards.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <memory>
#include <utility>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVariantAnimation>

#include <cmath>

namespace {

int Tag(const QWidget* w)
{
    return w->property("Tag").toInt();
}

// " € 25,00": a blank and the amount in the program's currency format.
QString Amount(const Currency& value)
{
    const TFormatSettings& fs = Helpers::ProgramFormatSettings();
    return QStringLiteral(" ")
           + Helpers::AddCurrencySymbol(value.ToGrouped(2, fs.DecimalSeparator, fs.ThousandSeparator),
                                        fs.CurrencyString, fs.CurrencyFormat);
}

// A payment row of that type and amount, which becomes the hot payment type.
void AppendPaymentRow(int type, const Currency& amount)
{
    MemTable* payments = dmMain->TableOrderPaymentTypes;
    if (!payments->Active())
        payments->Open();
    payments->Append();
    payments->FieldByName(QStringLiteral("PaymentTypeId")).SetAsInteger(type);
    payments->FieldByName(QStringLiteral("Amount")).SetAsCurrency(amount);
    payments->Post();
    dmMain->SetHotPaymentTypeId(type);
}

// A count badge in the top right corner of a button, above its caption's line: a caption with its
// amount takes nearly the button's width, and the badge must not cover its end.
QLabel* NewBadge(QWidget* button, const char* name)
{
    auto* badge = new QLabel(button);
    badge->setObjectName(QLatin1String(name));
    badge->setAlignment(Qt::AlignCenter);
    badge->setMinimumWidth(16);
    badge->setFixedHeight(11);
    badge->setStyleSheet(QStringLiteral(
        "QLabel { background: #E53935; color: white; border-radius: 5px; padding: 0 3px; font-size: 9px; font-weight: bold; }"));
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge->hide();
    return badge;
}

// Closes a modal pop-up on a click on the mask beside it or on Escape inside it.
class TPopupCloser : public QObject
{
public:
    TPopupCloser(QObject* parent, QWidget* popup, QWidget* mask, std::function<void()> close)
        : QObject(parent), fPopup(popup), fMask(mask), fClose(std::move(close))
    {
        popup->installEventFilter(this);
        mask->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (fPopup->isHidden())
            return false;
        if (watched == fMask && event->type() == QEvent::MouseButtonPress) {
            fClose();
            return true;
        }
        if (watched == fPopup && event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            fClose();
            return true;
        }
        return false;
    }

private:
    QWidget* fPopup;
    QWidget* fMask;
    std::function<void()> fClose;
};

void PlaceBadge(QLabel* badge)
{
    badge->adjustSize();
    QWidget* button = badge->parentWidget();
    badge->move(qMax(0, button->width() - badge->width() - 2), 0);
    badge->raise();
}

} // namespace

// ---------------------------------------------------------------- construction

void TfrmMain::CreateSale()
{

    BtnOrderNote = new TTQButton(LayoutCartToolbar);
    BtnOrderNote->setObjectName(QStringLiteral("BtnOrderNote"));
    BtnOrderNote->SetTQButtonType(TTQButtonType::btToolButtonSmall);
    // "Memo" does not fit a small tool key: the memo icon, the word in the tooltip.
    TStyles::BindIcon(BtnOrderNote, QStringLiteral("memo"));
    BtnOrderNote->setToolTip(QStringLiteral("Memo voor deze transactie"));
    BtnOrderNote->setEnabled(false);
    TQLayout::SetAlign(BtnOrderNote, TAlignLayout::Right);
    btnRefresh = new TTQButton(LayoutCartToolbar);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnRefresh->SetTQButtonType(TTQButtonType::btToolButtonSmall);
    TStyles::BindIcon(btnRefresh, QStringLiteral("refresh"));
    btnRefresh->setToolTip(QStringLiteral("Reset de tillora"));
    TQLayout::SetAlign(btnRefresh, TAlignLayout::Right);
    btnDeleteOrderItems->setToolTip(QStringLiteral("Verwijder de selectie"));
    btnSelectAll->setToolTip(QStringLiteral("(De)selecteer alles"));
    btnOrderDetailActions->setToolTip(QStringLiteral("Actie menu"));
    btnInfo->setToolTip(QStringLiteral("Meer informatie over dit event"));
    btnEditCapacity->setToolTip(QStringLiteral("Verander capaciteitenschema"));
    btnSwitchCapviewMode->setToolTip(QStringLiteral("Maximaliseer/Minimaliseer"));

    btnRefreshCapactity = new TTQButton(btnInfo->parentWidget());
    btnRefreshCapactity->setObjectName(QStringLiteral("btnRefreshCapactity"));
    btnRefreshCapactity->SetTQButtonType(TTQButtonType::btToolButtonSmall);
    TStyles::BindIcon(btnRefreshCapactity, QStringLiteral("refresh"));
    btnRefreshCapactity->setToolTip(QStringLiteral("Ververs de capaciteiten en de kaartsoorten"));
    if (auto* row = qobject_cast<QHBoxLayout*>(btnInfo->parentWidget()->layout()))
        row->insertWidget(row->indexOf(btnSwitchCapviewMode), btnRefreshCapactity);

    lblCount = NewBadge(btnCommitOrder, "lblCount");
    lblBookbackCount = NewBadge(btnBookBackOrderItems, "lblBookbackCount");
    lblPartialOrder = NewBadge(btnDoTakePartialOrder, "lblPartialOrder");

    faCapacityHeight = new QVariantAnimation(this);
    faCapacityHeight->setDuration(200);
    connect(faCapacityHeight, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        LayoutSummaryAndCapacity->resize(LayoutSummaryAndCapacity->width(), v.toInt());
        if (QWidget* parent = LayoutSummaryAndCapacity->parentWidget())
            TQLayout::ArrangeChildren(parent);
    });
    // The capacity area's height is the ticket keys' as well: a list that now scrolls has narrower keys,
    // and the order column gives way again before a price is cut.
    connect(faCapacityHeight, &QVariantAnimation::finished, this, [this] {
        if (!LayoutCart || uCommon::HorecaMode || fCartDragging || !FrameTicketTypes || LayoutTicketTypeAndPayments->isHidden())
            return;
        if (const std::optional<int> grow = FrameTicketTypes->ShortOfLeastKeys(); grow && *grow > 0)
            SetSplitterSizes();
    });

    btnPayment1->setProperty("Tag", 0);
    btnPayment2->setProperty("Tag", 0);
    btnPaymentMore->setProperty("Tag", 0);
    connect(btnPayment1, &QAbstractButton::clicked, this, [this] { btnPayment1Click(btnPayment1); });
    connect(btnPayment2, &QAbstractButton::clicked, this, [this] { btnPayment1Click(btnPayment2); });
    connect(btnPaymentMore, &QAbstractButton::clicked, this, [this] { btnPaymentMoreClick(btnPaymentMore); });
    connect(btnDeleteOrderItems, &QAbstractButton::clicked, this, [this] { btnDeleteOrderItemsClick(); });
    connect(btnSelectAll, &QAbstractButton::clicked, this, [this] { btnSelectAllClick(); });
    connect(btnOrderDetailActions, &QAbstractButton::clicked, this, [this] { btnOrderDetailActionsClick(); });
    connect(btnExpandCard, &QAbstractButton::clicked, this, [this] { frameOrderItems->SwitchExpand(); });
    connect(BtnOrderNote, &QAbstractButton::clicked, this, [this] { BtnOrderNoteClick(); });
    connect(btnBookBackOrderItems, &QAbstractButton::clicked, this, [this] { btnBookBackOrderItemsClick(); });
    connect(btnEditCapacity, &QAbstractButton::clicked, this, [this] { btnEditCapacityClick(); });
    connect(btnSwitchCapviewMode, &QAbstractButton::clicked, this, [this] { btnSwitchCapviewModeClick(); });
    connect(btnPeekActionCodes, &QAbstractButton::clicked, this, [this] { btnPeekActionCodesClick(); });
    // The current show's descriptive details, as a child form over the window.
    connect(btnInfo, &QAbstractButton::clicked, this,
            [this] { TWorkAreaFactory::Current().FrmEventInfo(this)->Dialog()->show(); });
    connect(btnRefreshCapactity, &QAbstractButton::clicked, this, [this] { btnRefreshCapactityClick(); });
    connect(btnRefresh, &QAbstractButton::clicked, this, [this] { btnRefreshClick(); });
    connect(btnCommitOrder, &QAbstractButton::clicked, this, [this] { btnCommitOrderClick(); });
    connect(btnDoTakePartialOrder, &QAbstractButton::clicked, this, [this] { btnDoTakePartialOrderClick(); });
    connect(cbPrint, &QAbstractButton::clicked, this, [this] { cbPrintClick(); });
    connect(cbSendMail, &QAbstractButton::clicked, this, [this] { cbSendMailClick(); });
    connect(btnLangETicket, &QAbstractButton::clicked, this, [this] { btnLangETicketClick(); });
    EnableDisableOrderDetailActionButtons();
}

// ---------------------------------------------------------------- order view

void TfrmMain::AddOptionalRebookOrderDetailsToOrder()
{
    if (HasRow(dmMain->vtRebook))
        dmMain->AddRebookTableToOrderDetail();
}

void TfrmMain::BindOrderDetailView(int orderItemId)
{
    AddOptionalRebookOrderDetailsToOrder();
    BindTotalsView();
    SetGuiElementsVisibility(false);
    EnableDisableOrderDetailActionButtons();
    frameOrderItems->Bind(orderItemId);
}

void TfrmMain::BindTotalsView()
{
    dmMain->OrderCalcTotals();
    // "Alles" reads the selection after every load and every choice: pressed exactly when the lines
    // chosen are those it chooses. Without lines it keeps its state (pressed after the reset).
    if (HasRow(dmMain->TableOrderDetails))
        btnSelectAll->setChecked(dmMain->AllOrderItemsSelected());
    EnableOrderNote();
    SetPaymentButtonsTexts();
    EnableDisableOrderDetailActionButtons();
}

void TfrmMain::BindTicketTypeView()
{
    dmMain->TicketTypeSetFilter();
    FrameTicketTypes->BindTicketTypes();
}

void TfrmMain::ReloadOrderItems()
{
    if (!HasRow(dmMain->TableOrder))
        BindOrderDetailView(0);
    else
        LoadOrderItems(dmMain->TableOrderId(), nullptr);
}

void TfrmMain::EnableOrderNote()
{
    if (!BtnOrderNote)
        return;
    BtnOrderNote->setEnabled(false);
    BtnOrderNote->setProperty("Tint", 0u);
    BtnOrderNote->setStyleSheet(QString());
    if (!dmMain->OrderIsBusy())
        return;
    BtnOrderNote->setEnabled(true);
    const QString note = dmMain->TableOrder->Current().AsString(QStringLiteral("Note"));
    if (!note.trimmed().isEmpty()) {
        BtnOrderNote->setProperty("Tint", 0xFF6EEB83u);
        BtnOrderNote->setStyleSheet(QStringLiteral("QToolButton { background-color: #6EEB83; }"));
    }
}

void TfrmMain::EnableDisableOrderDetailActionButtons()
{
    const int n = dmMain->CurrentCountSelectedOrderDetails;
    btnBookBackOrderItems->setEnabled(n >= 1 && UserIsAllowdToBookback());
    btnDoTakePartialOrder->setEnabled(n >= 1);
    // No second press while a commit is under way.
    btnCommitOrder->setEnabled(n >= 1 && !dmMain->OrderCommitIsBusy());
    btnDeleteOrderItems->setEnabled(n >= 1);
}

void TfrmMain::SetTextCountOrderItem(int count)
{
    FrameTicketTypes->SetAmountTickets(count == 0 ? 1 : count);
}

void TfrmMain::SetStartOfNewOrderDetail()
{
    SetTextCountOrderItem(0);
}

void TfrmMain::SelectAllOrderItems(bool state)
{
    dmMain->OrderSelectAllItems(state, 0);
}

void TfrmMain::btnSelectAllClick()
{
    dmMain->OrderSelectAllItems(btnSelectAll->isChecked(), 0);
    frameOrderItems->Bind(-1);
    BindTotalsView();
}

// ---------------------------------------------------------------- adding and deleting

void TfrmMain::OrderAddItem(const TOrderItem* item, bool refreshSerials)
{
    ShowBusyMask(false, QString());
    const QString hotSeats = MemberFlag("HasRoommap") && frameRoommap ? frameRoommap->GetHotSeatIdsCsv() : QString();
    const int count = qMax(1, FrameTicketTypes->UserAmount());
    frameOrderItems->LastAddedItemShowId = uCommon::CurrentShowId;
    std::optional<TOrderItem> given;
    if (item)
        given = *item;
    QPointer<TfrmMain> self(this);
    // An answer before OrderAddItem returned is a refusal decided there: nothing went to the back end.
    auto underway = std::make_shared<bool>(true);
    dmMain->OrderAddItem(
        count, hotSeats,
        [self, hotSeats, refreshSerials, underway](const TServerResult& result, int orderItemId, bool) {
            if (self)
                self->OrderAddItemAnswer(result, orderItemId, hotSeats, refreshSerials, *underway);
        },
        given);
    *underway = false;
}

void TfrmMain::OrderAddItemAnswer(const TServerResult& result, int orderItemId, const QString& hotSeats,
                                  bool refreshSerials, bool refusedHere)
{
    HideBusyMask();
    // A refusal decided here (item limit, day closure) never went to the back end, so nothing else
    // shows it.
    if (result.HasError() && refusedHere && !result.Message.isEmpty())
        Helpers::PushStandardNotification(result.Message, result.NotificationType());
    SetPaymentToNonReservationIfNecassary();
    SetLastOrderLabel(dmMain->TableOrderId());
    const TNotificationType type = result.NotificationType();
    if (type != TNotificationType::Error && type != TNotificationType::ErrorPopup)
        SetStartOfNewOrderDetail();
    BindOrderDetailView(orderItemId);
    if (ActiveLeftTab() == TabItemRoommap && frameRoommap)
        frameRoommap->DetermineVisibilitySeatLockButton();
    BindCapacityGrid();
    FrameTicketTypes->BindTicketTypes();
    // A refusal decided here changed nothing at the back end: the seats stay chosen on the map, so the
    // cashier can put the count or the seats right and tap again.
    if (refreshSerials && !refusedHere) {
        QPointer<TfrmMain> self(this);
        FrameProgramListClassic->GetAvailableSerialsAndTotals([self, hotSeats] {
            if (self && !hotSeats.isEmpty())
                self->RefeshSeatMap();
        });
    }
    AddAutomaticProductCostForReservationIfNecessary();
}

void TfrmMain::AddAutomaticProductCostForReservationIfNecessary()
{
    if (const std::optional<TOrderItem> fee = dmMain->AddAutomaticProductCostForReservationIfNecessary())
        OrderAddItem(&*fee, false);
}

void TfrmMain::DoDeleteOrderItems(int orderItemId, bool refreshSerials)
{
    QPointer<TfrmMain> self(this);
    const auto deleteLines = [self, orderItemId, refreshSerials](std::function<void()> dropped) {
        if (!self)
            return;
        self->ShowBusyMask(false, QString());
        dmMain->TableOrderDetails->DisableControls();
        dmMain->OrderDeleteItems(orderItemId, [self, refreshSerials, dropped](bool orderDeleted, bool refused) {
            if (!self)
                return;
            self->HideBusyMask();
            dmMain->TableOrderDetails->EnableControls();
            if (refused)
                return;
            if (orderDeleted) {
                dmMain->OrderRemoveAllOrderInfo(false);
                self->SetLastOrderLabel(0);
                self->SetTextCountOrderItem(0);
            }
            // What the back end took away is gone from the tables now; what it refused is still there.
            dropped();
            self->BindOrderDetailView(-1);
            self->BindCapacityGrid();
            self->FrameTicketTypes->BindTicketTypes();
            if (refreshSerials)
                self->FrameProgramListClassic->GetAvailableSerialsAndTotals([self] {
                    if (self)
                        self->RefeshSeatMap();
                });
        });
    };
    // A line charged on a card, or whose charge was not confirmed, goes only after the cashier has been
    // told; throwing the whole order away takes its payments with it, asked in the same question.
    const QStringList ids =
        orderItemId > 0 ? QStringList{QString::number(orderItemId)} : dmMain->GetSelectedOrderItemIds();
    std::vector<TCardPaymentAtStake> atStake = LineChargesAtStake(ids);
    const bool wholeOrder = OrderDeleteDiscardsOrder(*dmMain, orderItemId);
    if (wholeOrder)
        for (const TCardPaymentAtStake& p : CardPaymentsAtStake())
            atStake.push_back(p);
    AskBeforeDroppingCardPaymentsThen(this, wholeOrder ? TCardPaymentDrop::Order : TCardPaymentDrop::Lines, atStake,
                                      deleteLines);
}

void TfrmMain::btnDeleteOrderItemsClick()
{
    DoDeleteOrderItems(0, true);
}

void TfrmMain::btnAddOrderItemClick()
{
    OrderAddItem(nullptr, true);
}

void TfrmMain::btnRefreshClick()
{
    // The reset drops the order's payments; a charged card, or one whose charge was not confirmed, only
    // after the cashier has been told.
    QPointer<TfrmMain> self(this);
    AskBeforeDroppingCardPaymentsThen(this, TCardPaymentDrop::Reset, CardPaymentsAtStake(), [self](std::function<void()> dropped) {
        if (!self)
            return;
        dmMain->DeleteAllPendingLockedItems([self, dropped](bool deleted) {
            if (!self)
                return;
            QWidget* tab = self->ActiveLeftTab();
            const bool programTab =
                tab == self->TabItemList || tab == self->TabItemMatrix || tab == self->TabItemSchedule;
            self->ShowRightStartTab();
            self->ResetTillora(false, true, false, false);
            // The till is emptied either way; a charge's record goes only with an order the back end
            // threw away. An order it kept still holds the payment, which comes back when it is opened.
            if (deleted)
                dropped();
            self->SetLastOrderLabel(0);
            self->FrameVisitor->SetActiveTabToFirst();
            if (deleted)
                Helpers::PushStandardNotification(QStringLiteral("Transactie verwijderd"), TNotificationType::Information);
            if (programTab)
                self->LoadShows(true, false);
        });
    });
}

// ---------------------------------------------------------------- loading an order or a visitor

void TfrmMain::LoadOrderItems(int orderId, std::function<void()> after, std::function<void()> kept)
{
    // A payment belongs to its order: opening another one asks first when payments were entered, and
    // they leave the desk with their order (a charged card's record brings it back when that order is
    // opened again; the load empties the desk's payments for the next order).
    const int open = dmMain->TableOrderId();
    if (open > 0 && orderId != open) {
        QPointer<TfrmMain> self(this);
        AskBeforeDroppingCardPayments(
            this, TCardPaymentDrop::OtherOrder, CardPaymentsAtStake(),
            [self, orderId, after] {
                if (self)
                    self->LoadOrderAfterAsking(orderId, after);
            },
            kept);
        return;
    }
    LoadOrderAfterAsking(orderId, after);
}

void TfrmMain::LoadOrderAfterAsking(int orderId, std::function<void()> after, bool foundCommitted)
{
    ShowBusyMask(false, QString());
    fUserPushedEmailButton = false;
    QPointer<TfrmMain> self(this);
    const auto loaded = [self, after, foundCommitted](const TServerResult& result) {
        if (!self)
            return;
        self->HideBusyMask();
        if (!HasRow(dmMain->TableOrderDetails) && !HasRow(dmMain->tblHorecaTablesInOrder)) {
            // The data module already said so for an answer without order, and why a committed order
            // could not be opened again; once is enough.
            const bool alreadySaid = (!result.HasError() && dmMain->TableOrderId() == 0) || (foundCommitted && result.HasError());
            if (!alreadySaid)
                Helpers::PushStandardNotification(QStringLiteral("Niets gevonden."), TNotificationType::Information);
        }
        // The card charges confirmed for this order came back with the load (the card module does that
        // for every road); a payment that shows only its card's last four asks for the card now.
        self->ShowRightTicketTab();
        self->BindOrderDetailView(0);
        self->BindPaymentType();
        self->DockVisitorSummary(false);
        self->FrameVisitor->Bind();
        if (after)
            after();
        if (!self->btnCommitOrder->isHidden())
            self->btnCommitOrder->setFocus();
        else if (!self->btnDoTakePartialOrder->isHidden())
            self->btnDoTakePartialOrder->setFocus();
        self->ScanRestoredCardPayments(nullptr);
    };
    if (foundCommitted)
        dmMain->OrderReopenFoundCommitted(orderId, loaded);
    else
        dmMain->OrderLoad(orderId, loaded);
}

void TfrmMain::VisitorLeftSale()
{
    BindPaymentType();
    VisitorCloseSummary();
    SetGuiElementsVisibility(true);
    FrameVisitor->Bind();
}

void TfrmMain::VisitorLoad(int visitorId)
{
    ShowBusyMask(false, QString());
    QPointer<TfrmMain> self(this);
    const bool hadVisitor = dmMain->VisitorIsLoaded();
    dmMain->VisitorLoad(visitorId, [self, hadVisitor](const TServerResult& result) {
        if (!self)
            return;
        self->HideBusyMask();
        if (result.HasError()) {
            // An answer that could not be read took the visitor off the sale: the window follows.
            if (hadVisitor && !dmMain->VisitorIsLoaded())
                self->VisitorLeftSale();
            return;
        }
        self->DockVisitorSummary(false);
        self->BindPaymentType();
        self->SetPaymentToNonReservationIfNecassary();
        self->SetPaymentButtonsTexts();
        self->SetGuiElementsVisibility(true);
        self->FrameVisitor->Bind();
        self->ReloadShowStatus(nullptr);
    });
}

// ---------------------------------------------------------------- show status, capacities, seat map

void TfrmMain::LoadShowStatus(bool isTicket, std::function<void()> after)
{
    if (uCommon::CurrentShowId == 0) {
        btnEditCapacity->setEnabled(false);
        if (after)
            after();
        return;
    }
    if (isTicket) {
        fLastTicketShowId = uCommon::CurrentShowId;
        btnInfo->show();
    } else {
        btnInfo->hide();
    }
    fLastStatusWasTicket = isTicket;
    ShowBusyMask(false, QString());
    QPointer<TfrmMain> self(this);
    dmMain->ShowLoadStatus(uCommon::CurrentShowId, isTicket, [self, isTicket, after](const TServerResult& result) {
        if (!self)
            return;
        if (result.HasError()) {
            self->HideBusyMask();
            if (after)
                after();
            return;
        }
        self->BindCapacityGrid();
        self->SetShowTitle(isTicket);
        self->ShowRightTicketTab();
        self->FrameTicketTypes->BindTicketTypes();
        self->FrameTicketTypes->InitCategoryMode(isTicket);
        self->HideBusyMask();
        if (after)
            after();
    });
}

void TfrmMain::ReloadShowStatus(std::function<void()> after)
{
    LoadShowStatus(fLastStatusWasTicket, std::move(after));
}

void TfrmMain::ShowPlacesChanged(const std::function<void()>& then, QWidget* reloadedItself)
{
    // Marked before anything can switch tabs: the tab switched to loads its view anew.
    fShowListIsDirty = reloadedItself != TabItemList;
    fStalePlacesTabs = {TabItemMatrix, TabItemSchedule, TabItemCollectors, TabItemRoommap};
    fStalePlacesTabs.remove(reloadedItself);
    if (then)
        then();
    // The shop sells no show; leaving it asks for the status it finds missing.
    if (uCommon::CurrentShowId != 0 && !uCommon::HorecaMode)
        ReloadShowStatus(nullptr);
    RefreshShownPlacesView();
}

bool TfrmMain::PlacesViewIsStale(QWidget* tab) const
{
    return tab == TabItemList ? fShowListIsDirty : fStalePlacesTabs.contains(tab);
}

void TfrmMain::RefreshShownPlacesView()
{
    QWidget* tab = ActiveLeftTab();
    if (!PlacesViewIsStale(tab))
        return;
    if (tab == TabItemList || tab == TabItemMatrix || tab == TabItemSchedule) {
        LoadShows(false, false);
    } else if (tab == TabItemCollectors) {
        fStalePlacesTabs.remove(tab);
        frameCollecting->GetOrderDetailsForShow();
    } else if (tab == TabItemRoommap) {
        fStalePlacesTabs.remove(tab);
        RefeshSeatMap();
    }
}

bool TfrmMain::ShowStatusStands() const
{
    TZKRestFDMemTable* status = dmMain->RestShowStatus;
    if (!status || !status->Active() || status->IsEmpty())
        return false;
    const TRESTRequestParameter* show = status->RestRequestParams().Find(QStringLiteral("ShowId"));
    return show && show->Value == QString::number(uCommon::CurrentShowId);
}

void TfrmMain::btnRefreshCapactityClick()
{
    ReloadShowStatus(nullptr);
}

void TfrmMain::BindCapacityGrid()
{
    BuildLateFrames();
    btnEditCapacity->setEnabled(true);
    MemTable* view = dmMain->TableCapacitiesView;
    QWidget* top = btnInfo->parentWidget();   // the show's row above the grid
    const auto growTo = [this](int height) { GrowCapacityArea(height); };
    if (!HasRow(view)) {
        // Nothing to count (no show, or a card or product sold without one): no empty grid with a bare
        // header under the title; the area keeps the title's row.
        GridCapacities->BindGrid(nullptr, {}, {}, {}, true, 100, true);
        GridCapacities->hide();
        btnEditCapacity->setEnabled(false);
        growTo(top->height());
        return;
    }
    GridCapacities->show();
    GridCapacities->SetFilterDropDown(false);
    GridCapacities->SetHeaderSorting(false);
    GridCapacities->BindGrid(view, dmHelper ? dmHelper->LoadAppSettings : TLoadAppSettings(),
                             dmHelper ? dmHelper->SaveAppSettings : TSaveAppSettings(), {}, true, 100, true, {}, 200);
    if (GridCapacities->ColumnCount() > 0)
        GridCapacities->SetColumnMinWidth(GridCapacities->ColumnCount() - 1, 150);
    GridCapacities->setFocusPolicy(Qt::NoFocus);
    fCapacityColumnsFit = FitCapacityColumns();
    growTo(top->height() + CapacityGridHeight());
}

int TfrmMain::CapacityGridHeight() const
{
    // The rows, the header and the grid's frame: without the frame the last row's foot hides and an
    // upright scroll bar shows.
    int h = uCommon::Row_Height * dmMain->TableCapacitiesView->RecordCount() + uCommon::Row_Height
            + 2 * GridCapacities->frameWidth();
    if (h <= 77)
        h = 77;
    // The sideways scroll bar shows once the grid is laid out: where the columns do not fit, its room is
    // kept now, so no row hides under it.
    QScrollBar* bar = GridCapacities->horizontalScrollBar();
    if (!fCapacityColumnsFit || bar->isVisible())
        h += int(std::ceil(double(bar->isVisible() ? bar->height() : bar->sizeHint().height()))) + 1;
    return h;
}

void TfrmMain::CapacityGridResized()
{
    // A window made narrower may leave the columns more than the grid holds (or wider, room again): the
    // area grows or shrinks for the sideways scroll bar.
    const bool fit = FitCapacityColumns();
    if (fit == fCapacityColumnsFit || !HasRow(dmMain->TableCapacitiesView) || GridCapacities->isHidden())
        return;
    fCapacityColumnsFit = fit;
    GrowCapacityArea(btnInfo->parentWidget()->height() + CapacityGridHeight());
}

void TfrmMain::GrowCapacityArea(int height)
{
    fCapacityTargetHeight = height;
    faCapacityHeight->stop();
    faCapacityHeight->setStartValue(LayoutSummaryAndCapacity->height());
    faCapacityHeight->setEndValue(height);
    faCapacityHeight->start();
}

bool TfrmMain::FitCapacityColumns()
{
    TTQGrid* grid = GridCapacities;
    if (!grid || !HasRow(dmMain->TableCapacitiesView) || grid->ColumnCount() == 0)
        return true;
    constexpr int kRankLeast = 60, kTotalLeast = 150;
    const int last = grid->ColumnCount() - 1;
    QList<int> widths;
    int first = -1, sum = 0;
    for (int c = 0; c <= last; ++c) {
        const int width = grid->isColumnHidden(c) ? 0 : qMax(c == last ? kTotalLeast : 0, grid->ContentWidth(c));
        if (width > 0 && first < 0)
            first = c;
        widths << width;
        sum += width;
    }
    // The room without an upright scroll bar: the area's height makes room for every row, and one shown
    // while it grows goes again.
    const int room = grid->maximumViewportSize().width();
    if (sum > room && first >= 0 && first < last) {
        const int less = qMin(sum - room, qMax(0, widths[first] - kRankLeast));
        widths[first] -= less;
        sum -= less;
    }
    for (int c = 0; c < last; ++c)
        if (widths[c] > 0)
            grid->SetColumnWidth(c, widths[c]);
    // The stretched last column takes the room left, and never less than its counts.
    grid->SetColumnMinWidth(last, widths[last]);
    QHeaderView* header = grid->horizontalHeader();
    header->setStretchLastSection(false);
    grid->SetColumnWidth(last, widths[last]);
    header->setStretchLastSection(true);
    return sum <= room;
}

void TfrmMain::ShowSeatmap()
{
    QPointer<TfrmMain> self(this);
    LoadShowStatus(true, [self] {
        if (!self)
            return;
        if (self->ActiveLeftTab() == self->TabItemRoommap)
            self->DoLoadSeatMap();
        else
            self->SetActiveLeftTab(self->TabItemRoommap);
    });
}

void TfrmMain::DoLoadSeatMap()
{
    if (!frameRoommap)
        return;
    frameRoommap->InitSeatMap();
    frameRoommap->LoadSeatmap(nullptr);
}

void TfrmMain::RefeshSeatMap()
{
    if (MemberFlag("HasRoommap") && frameRoommap && ActiveLeftTab() == TabItemRoommap)
        frameRoommap->LoadSeatmap(nullptr);
}

void TfrmMain::btnEditCapacityClick()
{
    TWorkAreaFactory::Current().FrmEditCapacity(this)->Dialog()->show();
}

// ---------------------------------------------------------------- quick payment buttons

bool TfrmMain::HasVisitorLoaded() const
{
    return HasRow(dmMain->TableVisitor);
}

bool TfrmMain::PaymentTypeIsInvoice() const
{
    return dmMain->HotPaymentTypeId() == uCommon::INVOICE_ID;
}

bool TfrmMain::PaymentTypeIsReservation() const
{
    return dmMain->HotPaymentTypeId() == uCommon::RESERVATION_ID;
}

bool TfrmMain::UserIsAllowdToBookback() const
{
    return IsInRole(TRolls::Terugboeken);
}

void TfrmMain::SetReservationButton(TTQButton* button)
{
    button->setText(QStringLiteral("Reserveren"));
    button->setProperty("Tag", uCommon::RESERVATION_ID);
}

void TfrmMain::BindPaymentType()
{
    btnPayment1->hide();
    btnPayment2->hide();
    btnPayment1->setProperty("Tag", 0);
    btnPayment2->setProperty("Tag", 0);
    const bool reservationRule = HasVisitorLoaded() && MemberFlag("HasReservations")
                                 && IsInRole(TRolls::Reserveren) && !dmMain->IsRebookActive();
    MemTable* types = dmMain->TablePaymentTypes;
    if (!HasRow(types)) {
        if (!reservationRule)
            return;
        SetReservationButton(btnPayment1);
        // A reservation carries no payments: a card payment at stake is never dropped unasked.
        if (CardPaymentsAtStake().empty())
            dmMain->SetHotPaymentTypeId(uCommon::RESERVATION_ID);
    } else {
        types->DisableControls();
        try {
            types->Refresh();
            types->First();
            if (dmMain->HotPaymentTypeId() == TdmMain::NoHotPaymentTypeId && HasRow(types))
                dmMain->SetHotPaymentTypeId(types->Current().AsInteger(QStringLiteral("id")));
            int slot = 0;
            for (int row = 0; row < types->RecordCount() && slot < 3;) {
                const TRecordView type = types->Record(row);
                const int id = type.AsInteger(QStringLiteral("id"));
                if (id == uCommon::RESERVATION_ID) {
                    ++row;
                    continue;
                }
                if (reservationRule && slot == 0) {
                    SetReservationButton(btnPayment1);
                    slot = 1;
                    continue;   // the same row lands on the second button
                }
                TTQButton* button = slot == 0 ? btnPayment1 : slot == 1 ? btnPayment2 : nullptr;
                if (button) {
                    OutsideCaption::Set(button, type.AsString(QStringLiteral("name")));
                    button->setProperty("Tag", id);
                }
                ++slot;
                ++row;
            }
        } catch (...) {
            types->EnableControls();
            throw;
        }
        types->EnableControls();
    }
    const int hot = dmMain->HotPaymentTypeId();
    for (TTQButton* b : {btnPayment1, btnPayment2})
        b->setVisible(Tag(b) > 0);
    if (Tag(btnPayment1) == hot)
        btnPayment1->setChecked(true);
    else if (Tag(btnPayment2) == hot)
        btnPayment2->setChecked(true);
    SetPaymentButtonsTexts();
}

void TfrmMain::btnPayment1Click(TTQButton* sender)
{
    const int id = Tag(sender);
    // The reservation key empties the payments: a card payment among them goes only after asking.
    if (id == uCommon::RESERVATION_ID && dmMain->HotPaymentTypeId() != id) {
        const int before = dmMain->HotPaymentTypeId();
        QPointer<TfrmMain> self(this);
        DropCardPaymentsAfterAsking(
            this, TCardPaymentDrop::Reservation, 0, [id] { dmMain->SetHotPaymentTypeId(id); },
            [self, before] {
                if (!self)
                    return;
                for (TTQButton* b : {self->btnPayment1, self->btnPayment2})
                    if (Tag(b) == before)
                        b->setChecked(true);
                if (Tag(self->btnPayment1) != before && Tag(self->btnPayment2) != before)
                    for (TTQButton* b : {self->btnPayment1, self->btnPayment2})
                        b->setChecked(false);
            });
        return;
    }
    dmMain->SetHotPaymentTypeId(id);
    if (dmMain->PaymenTypeIsOfWalletType(id) || (id != 0 && id == MemberInt("CardCinemaPaymentTypeId")))
        DoShowMorePaymentTypes(id, OutsideCaption::Shown(sender->text()));
}

void TfrmMain::btnPaymentMoreClick(TTQButton* sender)
{
    if (!HasRow(dmMain->TablePaymentTypes)) {
        ShowSimpleMessage(QStringLiteral("Er zijn geen betaalwijzen actief voor deze kassa. Koppel in de backoffice "
                                         "minimaal 1 betaalwijze aan deze kassa."));
        return;
    }
    if (!HasRow(dmMain->TableOrderDetails)) {
        // A card charge of an order committed without it is closed here, also from an empty desk.
        if (dmMain->TableOrderId() <= 0 && dmCards && !dmCards->CommittedWithoutPayment().empty()) {
            DoShowMorePaymentTypes(0, QString());
            return;
        }
        ShowSimpleMessage(QStringLiteral("Sla eerst uw kaart/product aan en kies dan uw betaalwijze."));
        return;
    }
    DoShowMorePaymentTypes(Tag(sender), OutsideCaption::Shown(sender->text()));
}

void TfrmMain::DoShowMorePaymentTypes(int paymentTypeId, const QString& caption)
{
    TWorkAreaFactory::Current().FrmPaymentTypes(this)->CustomShow(paymentTypeId, caption);
}

void TfrmMain::SetPaymentButtonsTexts()
{
    const QString amount = Amount(dmMain->CurrentSumSelectedOrderDetails);
    const int count = dmMain->CurrentCountSelectedOrderDetails;
    // The rebook's difference is read on the key: it is wider while it says one.
    bool saysDifference = false;
    if (PaymentTypeIsReservation()) {
        btnCommitOrder->setText(QStringLiteral("Reserveren") + amount);
    } else if (dmMain->IsRebookActive()) {
        const Currency r = dmMain->CurrentSumRebookOrderDetails + dmMain->CurrentSumSelectedOrderDetails;
        saysDifference = !r.IsZero() && count >= 1;
        if (saysDifference)
            btnCommitOrder->setText(QStringLiteral("Boek om + betaal") + Amount(r));
        else
            btnCommitOrder->setText(QStringLiteral("Omboeken"));
    } else {
        btnCommitOrder->setText(QStringLiteral("Betaal") + amount);
    }
    const TTQButtonType commitKey = saysDifference ? TTQButtonType::btExtraLargeButton : TTQButtonType::btLargeButton;
    if (btnCommitOrder->TQButtonType() != commitKey)
        btnCommitOrder->SetTQButtonType(commitKey);
    for (QLabel* badge : {lblCount, lblBookbackCount, lblPartialOrder}) {
        if (!badge)
            continue;
        badge->setText(QString::number(count));
        badge->setVisible(count >= 1);
        PlaceBadge(badge);
    }
    btnBookBackOrderItems->setText(QStringLiteral("Terugboeken") + amount);
    btnDoTakePartialOrder->setText(QStringLiteral("Afhalen") + amount);
}

void TfrmMain::AddPaymentTypeIfNone()
{
    MemTable* payments = dmMain->TableOrderPaymentTypes;
    if (dmMain->IsRebookActive()) {
        AddRebookPaymentIfNone();
        return;
    }
    if (HasRow(payments)) {
        // Card payments already charged (fixed at what was charged, as one restored for its order) leave
        // the rest to the quick key's payment type, as payment selection would.
        Currency charged;
        for (int i = 0; i < payments->RecordCount(); ++i) {
            const TRecordView row = payments->Record(i);
            if (!row.AsBoolean(QStringLiteral("ExtenalIsComplete")) || row.AsInteger(QStringLiteral("ExternalTypeId")) <= 0)
                return;
            charged += row.AsCurrency(QStringLiteral("Amount"));
        }
        const Currency rest = dmMain->CurrentSumSelectedOrderDetails - charged;
        const int type = QuickPaymentTypeId();
        if (rest <= Currency() || type == uCommon::RESERVATION_ID)
            return;
        AppendPaymentRow(type, rest);
        return;
    }
    if (!payments->Active())
        payments->Open();
    // A PIN row goes to the desk's terminal by itself: the table derives IsForPinTerminal from it.
    AppendPaymentRow(QuickPaymentTypeId(), dmMain->CurrentSumSelectedOrderDetails);
}

// The payment type of the pressed quick key (the first when "Meer" released them).
int TfrmMain::QuickPaymentTypeId() const
{
    return btnPayment2->isChecked() ? Tag(btnPayment2) : Tag(btnPayment1);
}

// The payment rows besides a rebook's credit: what the cashier (or the pay key) settled the difference with.
int TfrmMain::RebookDifferenceRows() const
{
    const MemTable* payments = dmMain->TableOrderPaymentTypes;
    const int credit = dmMain->RebookCreditPaymentRow();
    int rows = 0;
    for (int i = 0; HasRow(payments) && i < payments->RecordCount(); ++i)
        rows += i != credit ? 1 : 0;
    return rows;
}

void TfrmMain::AddRebookPaymentIfNone()
{
    // The credit of the rebooked lines pays the new sale (put in again when it was taken out).
    dmMain->PutRebookCreditInPayments();
    if (RebookDifferenceRows() > 0)
        return;   // the cashier settled the difference in payment selection
    // More to pay: the quick key's type pays it. Less: the refund was chosen and confirmed before the
    // checks (RebookRefundHoldsCommit) and is among the rows already.
    const Currency x = dmMain->CurrentSumRebookOrderDetails + dmMain->CurrentSumSelectedOrderDetails;
    if (x <= Currency())
        return;
    AppendPaymentRow(QuickPaymentTypeId(), x);
}

bool TfrmMain::RebookRefundHoldsCommit(const std::function<void()>& again)
{
    if (!dmMain->IsRebookActive() || !HasRow(dmMain->TableOrderDetails))
        return false;
    dmMain->OrderCalcTotals();
    dmMain->PutRebookCreditInPayments();
    MemTable* payments = dmMain->TableOrderPaymentTypes;
    // A refund row of a type that pays nothing back at the desk (added in payment selection) is refused
    // with what to do instead.
    const int credit = dmMain->RebookCreditPaymentRow();
    for (int i = 0; i < payments->RecordCount(); ++i) {
        const TRecordView row = payments->Record(i);
        if (i == credit || row.AsCurrency(QStringLiteral("Amount")) >= Currency())
            continue;
        const QString why = dmMain->WhyPaymentTypeCannotPayBack(row.AsInteger(QStringLiteral("PaymentTypeId")));
        if (!why.isEmpty()) {
            ShowTextMessage(why + QStringLiteral("\n\nHaal die terugbetaling weg in \"Meer\" en kies een andere "
                                                 "betaalwijze, bijvoorbeeld Contant."),
                            QStringLiteral("Opgelet"), false, true, true, nullptr, nullptr, QString());
            return true;
        }
    }
    const Currency x = dmMain->CurrentSumRebookOrderDetails + dmMain->CurrentSumSelectedOrderDetails;
    if (RebookDifferenceRows() > 0 || x >= Currency())
        return false;
    // Less to pay than the rebooked lines were: the visitor gets the difference back, by the quick key's
    // type (or one chosen in "Meer"), shown and confirmed before anything goes out.
    const Currency refund = -x;
    const int type = QuickPaymentTypeId();
    const QString name = dmMain->PaymentTypeName(type);
    const QString why = dmMain->WhyPaymentTypeCannotPayBack(type);
    if (type <= 0 || type == uCommon::RESERVATION_ID || !why.isEmpty()) {
        ShowTextMessage(QStringLiteral("De bezoeker krijgt%1 terug. ").arg(Amount(refund))
                            + (why.isEmpty() ? QString() : why + u' ')
                            + QStringLiteral("Kies een andere betaalwijze voor de terugbetaling, bijvoorbeeld Contant, "
                                             "of kies hem via \"Meer\"."),
                        QStringLiteral("Opgelet"), false, true, true, nullptr, nullptr, QString());
        return true;
    }
    QPointer<TfrmMain> self(this);
    // Money goes out: a reflex Enter takes the answer that keeps things as they are.
    ShowQuestion(QStringLiteral("De nieuwe kaarten kosten%1 minder dan de omgeboekte kaarten.\n\n"
                                "Terug te betalen aan de bezoeker:%1 (%2).\n\nTerugbetalen en omboeken?")
                     .arg(Amount(refund), name),
                 QStringLiteral("Omboeken en terugbetalen"),
                 [self, type, x, again] {
                     if (!self || !dmMain->IsRebookActive())
                         return;
                     if (self->RebookDifferenceRows() == 0)
                         AppendPaymentRow(type, x);
                     again();
                 },
                 [] {});
    return true;
}

void TfrmMain::SetPaymentToNonReservationIfNecassary()
{
    if (Tag(btnPayment1) == uCommon::RESERVATION_ID && dmMain->HasPassProductInCart()) {
        btnPayment2->setChecked(true);
        dmMain->SetHotPaymentTypeId(Tag(btnPayment2));
    }
}

// ---------------------------------------------------------------- dialogs of the sale page

void TfrmMain::btnBookBackOrderItemsClick()
{
    TWorkAreaFactory::Current().FrmBookback(this)->Dialog()->show();
}

void TfrmMain::BtnOrderNoteClick()
{
    TWorkAreaFactory::Current().FrmOrderNote(this)->Dialog()->show();
}

void TfrmMain::btnSwitchCapviewModeClick()
{
    SaveAndSetCapacityViewSize();
}

void TfrmMain::btnPeekActionCodesClick()
{
    // Under the button, kept inside the window.
    const QPoint below = btnPeekActionCodes->mapTo(this, QPoint(0, btnPeekActionCodes->height()));
    const int x = qBound(0, below.x() + btnPeekActionCodes->width() - PopupActionCodes->width(),
                         qMax(0, width() - PopupActionCodes->width()));
    PopupActionCodes->move(x, below.y());
    PopupActionCodes->raise();
    PopupActionCodes->show();
}

void TfrmMain::btnOrderDetailActionsClick()
{
    frameOrderDetailActions->Init();
    // Modal: over a see-through mask, so the window behind takes no click and no key while the actions
    // are up; a click beside them or Escape closes them.
    if (!fOrderDetailActionsModal) {
        fOrderDetailActionsModal = new TPopupCloser(this, PopupOrderDetailActions, Mask,
                                                    [this] { CloseOrderDetailActions(); });
    }
    ShowFormModalMask(TModalMaskOpacityMode::mmNone);
    // Under the key, kept inside the window.
    const QPoint at = btnOrderDetailActions->mapTo(this, QPoint(0, btnOrderDetailActions->height()));
    PopupOrderDetailActions->move(qBound(0, at.x(), qMax(0, width() - PopupOrderDetailActions->width())),
                                  qBound(0, at.y(), qMax(0, height() - PopupOrderDetailActions->height())));
    PopupOrderDetailActions->raise();
    PopupOrderDetailActions->show();
    // The keys go to the actions: their first control that takes the focus, else the pop-up itself.
    QWidget* first = PopupOrderDetailActions;
    for (QWidget* c : PopupOrderDetailActions->findChildren<QWidget*>())
        if ((c->focusPolicy() & Qt::TabFocus) && c->isEnabled() && c->isVisibleTo(PopupOrderDetailActions)) {
            first = c;
            break;
        }
    first->setFocus(Qt::PopupFocusReason);
}

void TfrmMain::CloseOrderDetailActions()
{
    if (PopupOrderDetailActions->isHidden())
        return;
    PopupOrderDetailActions->hide();
    // A dialog opened from the actions (a message) keeps the mask it stands on.
    if (!OpenChildDialog())
        HideFormModalMask();
    if (btnOrderDetailActions->isVisible() && btnOrderDetailActions->isEnabled())
        btnOrderDetailActions->setFocus(Qt::PopupFocusReason);
}

// ---------------------------------------------------------------- handlers

void TfrmMain::HandleOrderDetailId(const TOrderDetailIdMessage& message)
{
    QPointer<TfrmMain> self(this);
    dmMain->GetOrderIdFromOrderDetailId(message.OrderDetailId, message.IsReversed, [self](int orderId) {
        // A failed look-up (shown by the central result display) leaves the current sale on screen.
        if (self && orderId > 0)
            self->LoadOrderItems(orderId, nullptr);
    });
}

void TfrmMain::HandleOrderIdRebookedBy(const TOrderIdRebookedByMessage& message)
{
    QPointer<TfrmMain> self(this);
    dmMain->GetOrderIdFromRebookOrderId(message.OrderId, message.GetBookbackedOrderId, [self](int orderId) {
        if (self && orderId > 0)
            self->LoadOrderItems(orderId, nullptr);
    });
}

void TfrmMain::HandlePriceChange(const TRequestPriceChangeOptionMessage& message)
{
    auto* dialog = new TfrmEditNumber(this);
    ShowFormModalMask(TModalMaskOpacityMode::mmNormal);
    QPointer<TfrmMain> self(this);
    dialog->OnBeforeClose = [self] {
        if (self)
            self->HideFormModalMask();
    };
    const TOrderItem original = message.OrderItem;
    dialog->OnCommitAmount = [self, original](Currency v) {
        if (!self)
            return;
        Currency bookPrice = v;
        bool useEntered = false;
        MemTable* lines = dmMain->TableOrderDetails;
        if (HasRow(lines)) {
            uDataHelper::OperateDataSet(*lines, [&] {
                if (!lines->Locate(QStringLiteral("TicketTypeId;IsProduct"), {original.TicketTypeId, true}))
                    return;
                useEntered = true;
                bookPrice = lines->Current().AsCurrency(QStringLiteral("BookingPrice"));
                std::optional<bool> flag;
                if (ShopVariablePriceAsBookPrice)
                    flag = ShopVariablePriceAsBookPrice(original.TicketTypeId);
                else if (dmHorecaAndRetail)
                    flag = dmHorecaAndRetail->VariablePriceAsBookPrice(original.TicketTypeId);
                if (flag)
                    useEntered = *flag;
            });
        }
        if (useEntered)
            bookPrice = v;
        TOrderItem item = original;
        item.SalePrice = v;
        item.BookPrice = bookPrice;
        item.DoUpdateExisting = true;
        self->OrderAddItem(&item, false);
    };
    dialog->InitCurrencyInput(original.Ticketname, original.SalePrice);
    dialog->setWindowTitle(QStringLiteral("Verander prijs van dit product."));
    dialog->show();
}

void TfrmMain::HandleBookback(const TBookbackMessage& message)
{
    // The places booked back are free again: every view of them says so (the reset kept the show).
    // The room map on screen reloads with the views.
    ShowPlacesChanged([this, forceReload = message.ForceReload] {
        if ((dmMain->OrderIsReservation() && uCommon::HorecaMode) || forceReload)
            ReloadOrderItems();
        else
            ResetTillora(false, false, false, false);
        if (!LayoutTicketTypeAndPayments->isHidden())
            FrameTicketTypes->BindTicketTypes();
    });
    ShowBookbackInvoiceIfAny();
}

void TfrmMain::HandleBookbackEmptyReservation()
{
    QPointer<TfrmMain> self(this);
    ShowTextMessage(QStringLiteral("Weet u zeker dat u deze tafel boeking wilt verwijderen?"),
                    TLangHelper::DoGetText(TLangRes::AreYouSure), true, false, true,
                    [self] {
                        if (!self)
                            return;
                        self->ShowBusyMask(false, QString());
                        dmMain->OrderBookbackReservation([self](const TServerResult&) {
                            if (self)
                                self->HideBusyMask();
                        });
                    },
                    [] {}, QString());
}

// ---------------------------------------------------------------- rebook

void TfrmMain::PrepareRebook()
{
    // A book back of one of these lines lost its answer: the money may have gone back already. The
    // order is asked first; only lines it shows not booked back are credited.
    if (!dmMain->CheckedLinesWithBookbackInDoubt().isEmpty()) {
        ShowBusyMask(false, QStringLiteral("Controleren of de regels al zijn teruggeboekt..."));
        QPointer<TfrmMain> self(this);
        const int orderId = dmMain->TableOrderId();
        dmMain->LookUpBookbackBeforeRebook([self, orderId](const QString& refused) {
            if (!self)
                return;
            self->HideBusyMask();
            if (!refused.isEmpty()) {
                self->BindOrderDetailView(-1);
                self->ShowTextMessage(refused, QStringLiteral("Opgelet"), false, true, true, nullptr, nullptr, QString());
                return;
            }
            // Settled: the rebook goes on, for the order still on the desk.
            if (dmMain->TableOrderId() == orderId)
                self->PrepareRebook();
        });
        return;
    }
    QString reason;
    if (!dmMain->PrepareRebookIsValid(reason)) {
        ShowTextMessage(reason, QStringLiteral("Opgelet"), false, true, true, nullptr, nullptr, QString());
        return;
    }
    dmMain->PrepareRebook();
    ResetTillora(false, true, false, true);
    QString promoList;
    MemTable* rebook = dmMain->vtRebook;
    if (rebook->Active())
        for (int i = 0; i < rebook->RecordCount(); ++i) {
            const TRecordView line = rebook->Record(i);
            const int external = line.AsInteger(QStringLiteral("ExternalType"));
            if (external == 60 || external == 61)
                promoList += line.AsString(QStringLiteral("ExternalRef1")) + u',';
        }
    if (promoList.isEmpty())
        return;
    QPointer<TfrmMain> self(this);
    dmMain->FetchCollectionOfActionCodes(promoList, [self] {
        if (!self)
            return;
        self->btnPeekActionCodes->show();
        self->ReloadShowStatus(nullptr);
    });
}
