// The real pieces the main window gets from the factory: the login form, the printer set-up, the
// update check, the PIN-terminal choice, the programme and sale frames (the day view, the programme
// list, the ticket-type and products panels, the promotion codes, the room map), the current-order
// panel with its actions on selected lines, payment selection, the order note, the book back, event
// information, the capacity editor, the order history, the visitor and open-order search, the cash
// books, the card scan and automatic charge at the commit, door scanning and the pick-up frame, and
// the shop with its right-hand panel.
// Frames whose class lives outside the shell are wrapped in a small adapter that implements the
// main window's interface and forwards to the frame; the adapter is a child of the frame and goes
// with it. The heavy frames the cashier does not see at start (the programme list, the products, the
// promotion codes, the order history, the ticket types) are built late: the main window docks a light host, and the
// frame is built inside it the first time the host shows on screen or a call needs the frame; the
// adapter then lives on the host.
#include "shell/workareas/WorkAreaFactory.h"

#include "shell/workareas/LazyArea.h"

#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"
#include "horeca/uFrameHorecaRetail.h"
#include "horeca/uFrameHorecaRetailRight.h"
#include "horeca/tables/uFormHorecaRetailChecks.h"
#include "horeca/tables/uFormHorecaRetailReserveTable.h"
#include "orders/cashbook/uFormCashBook.h"
#include "orders/cashbook/uFormCashBooks.h"
#include "orders/history/uFormSearchVisitorsAndOpenOrders.h"
#include "orders/history/uFrameOrderHistory.h"
#include "orders/terminal/uFormPinTerminal.h"
#include "orders/bookback/uFormBookback.h"
#include "orders/uFormOrderNote.h"
#include "orders/uFormPaymentTypes.h"
#include "orders/uFrameOrderDetailActions.h"
#include "orders/uFrameOrderItems.h"
#include "programme/day/uFrameShowPerDay.h"
#include "programme/sale/uFrameProducts.h"
#include "programme/uFormEditCapacity.h"
#include "programme/uFormEventInfo.h"
#include "programme/sale/uFramePromocodes.h"
#include "programme/sale/uFrameTicketTypes.h"
#include "programme/seating/uFrameRoommap.h"
#include "programme/uFrameProgramListClassic.h"
#include "shell/uFormLogin.h"
#include "shell/uFormPrinterConfig.h"
#include "shell/uUpdater.h"
#include "ui/TQComponents.h"
#include "ui/uFormBase.h"
#include "visitors/cards/uFormGiftCardBuy.h"
#include "visitors/cards/uFormGiftCardAutoCharge.h"
#include "visitors/cards/uFormScanUnitcards.h"

#include <QLabel>
#include <QPointer>
#include <QSpinBox>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// TFrmPinTerminal as the main window's PIN-terminal dialog.
class TPinTerminalArea : public QObject, public IFrmPinTerminal
{
public:
    explicit TPinTerminalArea(TFrmPinTerminal* dialog) : QObject(dialog), fDialog(dialog) {}
    TDialogBase* Dialog() override { return fDialog; }

private:
    TFrmPinTerminal* fDialog;
};

// The programme list, built late: its callbacks reach the main window through the interface's
// fields. Before it is built the list has never loaded and shows no series panel; a restart asked
// for meanwhile is done when it is built (the shows module serves this list alone, so nothing else
// sees the difference).
class TProgramListArea : public TLazyArea<TFrameProgramListClassic>, public IFrameProgramListClassic
{
public:
    using TLazyArea::TLazyArea;
    QWidget* Widget() override { return Host(); }
    void LoadAndBind() override { Frame()->LoadAndBind(); }
    void Restart() override
    {
        if (Built())
            Frame()->Restart();
        else
            fRestartPending = true;
    }
    bool WasLoadedBefore() const override { return Built() && Frame()->WasLoadedBefore(); }
    void GetAvailableSerialsAndTotals(std::function<void()> proc) override
    {
        if (Built()) {
            Frame()->GetAvailableSerialsAndTotals(std::move(proc));
        } else if (proc) {
            proc();
        }
    }

protected:
    void Wire(TFrameProgramListClassic* frame) override
    {
        frame->OnItemClick = [this] {
            if (OnItemClick)
                OnItemClick();
        };
        frame->OnUpdateSerialDiscount = [this] {
            if (OnUpdateSerialDiscount)
                OnUpdateSerialDiscount();
        };
        if (fRestartPending) {
            fRestartPending = false;
            frame->Restart();
        }
    }

private:
    bool fRestartPending = false;
};

// The ticket-type panel, built late (it sits on the sale page, which shows once a session runs). The
// main window sets HasDeleteButton on the interface; the panel reads its own field when it binds, so
// the value is handed on before every call. Resets and ticket counts asked for before the panel exists
// touch the panel alone and are done, in their order, when it is built; a reset that also moves the
// venue's ranks builds the panel at once.
class TTicketTypesArea : public TLazyArea<TFrameTicketTypes>, public IFrameTicketTypes
{
public:
    TTicketTypesArea(QWidget* parent, const QString& frameName, TMake make)
        : TLazyArea(parent, frameName, std::move(make))
    {
        HasDeleteButton = TFrameTicketTypes::kHasDeleteButtonByDefault;   // the panel's own default
    }
    QWidget* Widget() override { return Host(); }
    void BindTicketTypes() override { Sync()->BindTicketTypes(); }
    void Reset(bool alsoRank) override
    {
        if (!Built() && !ResetMovesRanks()) {
            fPending.push_back([alsoRank](TFrameTicketTypes* frame) {
                // The ranks may have come meanwhile; a panel that was there at the reset had none to move.
                if (!ResetMovesRanks()) {
                    frame->Reset(alsoRank);
                    return;
                }
                const int before = frame->spUserAmount->value();
                frame->spUserAmount->setMaximum(frame->OrderMaxItems());
                if (frame->spUserAmount->value() != before)
                    frame->SetAmountTickets(frame->spUserAmount->value());
            });
            return;
        }
        Sync()->Reset(alsoRank);
    }
    void SetAmountTickets(int n) override
    {
        if (!Built()) {
            fPending.push_back([n](TFrameTicketTypes* frame) { frame->SetAmountTickets(n); });
            return;
        }
        Sync()->SetAmountTickets(n);
    }
    void AddAmountTickets(int n) override { Sync()->AddAmountTickets(n); }
    int UserAmount() const override { return int(std::lround(Frame()->spUserAmount->value())); }
    void InitCategoryMode(bool enabled) override { Sync()->InitCategoryMode(enabled); }
    void ShowTicketsCategory() override { Sync()->ShowTicketsCategory(); }
    void HideTicketsCategory() override { Sync()->HideTicketsCategory(); }
    void SetCategoryOfTicketTypeId(int ticketTypeId) override { Sync()->SetCategoryOfTicketTypeId(ticketTypeId); }
    void SetToolbarVisible(bool visible) override { Frame()->toolbarTickets->setVisible(visible); }
    std::optional<int> KeysShortBy() const override { return Built() ? Frame()->KeysShortBy() : std::nullopt; }
    std::optional<int> ShortOfLeastKeys() const override { return Built() ? Frame()->ShortOfLeastKeys() : std::nullopt; }

protected:
    void Wire(TFrameTicketTypes* frame) override
    {
        frame->OnAddTicketType = [this] {
            if (OnAddTicketType)
                OnAddTicketType();
        };
        frame->OnDeleteTicketType = [this](int orderItemId) {
            if (OnDeleteTicketType)
                OnDeleteTicketType(orderItemId);
        };
        frame->OnCategoryClick = [this] {
            if (OnCategoryClick)
                OnCategoryClick();
        };
        frame->OnKeysBound = [this] {
            if (OnKeysBound)
                OnKeysBound();
        };
        frame->OnKeysShort = [this] {
            if (OnKeysShort)
                OnKeysShort();
        };
        frame->OrderMaxItems = [] { return dmMain ? dmMain->OrderMaxItems() : 500; };
        frame->HasDeleteButton = HasDeleteButton;
        const auto pending = std::move(fPending);
        fPending.clear();
        for (const auto& apply : pending)
            apply(frame);
    }

private:
    // The panel's reset also moves to the first rank and filters the ticket types by it.
    static bool ResetMovesRanks()
    {
        return dmMain && MemberFlag(QStringLiteral("HasRanks")) && HasRow(dmMain->TableRanks);
    }
    TFrameTicketTypes* Sync()
    {
        TFrameTicketTypes* frame = Frame();
        frame->HasDeleteButton = HasDeleteButton;
        return frame;
    }
    std::vector<std::function<void(TFrameTicketTypes*)>> fPending;
};

// The products, built late.
class TProductsArea : public TLazyArea<TFrameProducts>, public IFrameProducts
{
public:
    using TLazyArea::TLazyArea;
    QWidget* Widget() override { return Host(); }
    void Start() override { Frame()->Start(); }
    void Init() override { Frame()->Init(); }

protected:
    void Wire(TFrameProducts* frame) override
    {
        frame->OnSelectProduct = [this] {
            if (OnSelectProduct)
                OnSelectProduct();
        };
    }
};

// The promotion codes, built when their pop-up first opens.
class TPromoCodesArea : public TLazyArea<TFramePromoCodes>, public IFramePromoCodes
{
public:
    using TLazyArea::TLazyArea;
    QWidget* Widget() override { return Host(); }

protected:
    void Wire(TFramePromoCodes* frame) override
    {
        frame->CustomDoClose = [this] {
            if (CustomDoClose)
                CustomDoClose();
        };
    }
};

// The current-order panel, built late: nothing of it shows before the first session, so it is made
// right after the window's first frame, at the first session or when its widget is asked for,
// whichever comes first. The main window writes the status, the order number and the last show on
// the interface; the panel reads its own fields when it rebuilds, so they are handed on first. A
// rebuild asked for before the panel exists is done when it is built.
class TOrderItemsArea : public TDockedLateArea<TFrameOrderItems>, public IFrameOrderItems
{
public:
    using TDockedLateArea::TDockedLateArea;
    QWidget* Widget() override { return Frame(); }
    bool DocksItself() const override { return !Built(); }
    void Bind(int orderItemId) override
    {
        if (!Built()) {
            // -1 keeps the position asked for before.
            if (orderItemId != -1 || !fPendingBind)
                fPendingBind = orderItemId;
            return;
        }
        BindBuilt(orderItemId);
    }
    void SwitchExpand() override { Frame()->SwitchExpand(); }
    // The panel starts and ends a product pick itself; one not yet built picks nothing.
    bool PickingProduct() const override
    {
        const TFrameOrderItems* frame = FrameIfBuilt();
        return frame && frame->SelectProductForProcessingModus;
    }

protected:
    void Wire(TFrameOrderItems* frame) override
    {
        frame->OnOrderItemUpdate = [this](const TOrderItem& item) {
            if (OnOrderItemUpdate)
                OnOrderItemUpdate(item);
        };
        if (const std::optional<int> pending = std::exchange(fPendingBind, std::nullopt))
            BindBuilt(*pending);
    }

private:
    void BindBuilt(int orderItemId)
    {
        TFrameOrderItems* frame = Frame();
        frame->StatusText = StatusText;
        frame->OrderNrText = OrderNrText;
        frame->LastAddedItemShowId = LastAddedItemShowId;
        frame->Bind(orderItemId);
    }
    std::optional<int> fPendingBind;
};

// The order history, built late. Its reset only closes its own table, which a frame not yet
// built has never opened.
class TOrderHistoryArea : public TLazyArea<TframeOrderHistory>, public IframeOrderHistory
{
public:
    using TLazyArea::TLazyArea;
    QWidget* Widget() override { return Host(); }
    void Init() override { Frame()->Init(); }
    void Reset() override
    {
        if (Built())
            Frame()->Reset();
    }

protected:
    void Wire(TframeOrderHistory* frame) override
    {
        frame->OnOrderSelected = [this](int orderId) {
            if (OnOrderSelected)
                OnOrderSelected(orderId);
        };
    }
};

// The room map: its callbacks carry the same names as the interface's, so it is wrapped.
class TRoommapArea : public QObject, public IFrameRoommap
{
public:
    explicit TRoommapArea(TFrameRoommap* frame) : QObject(frame), fFrame(frame)
    {
        frame->SelectedSeatCountChanged = [this](int count) {
            if (SelectedSeatCountChanged)
                SelectedSeatCountChanged(count);
        };
        frame->FreeReservedSeatsInOrderInShow = [this] {
            if (FreeReservedSeatsInOrderInShow)
                FreeReservedSeatsInOrderInShow();
        };
        frame->AfterLockSeats = [this] {
            if (AfterLockSeats)
                AfterLockSeats();
        };
        frame->AfterUnlockSeats = [this] {
            if (AfterUnlockSeats)
                AfterUnlockSeats();
        };
        frame->SelectOrder = [this](int orderId) {
            if (SelectOrder)
                SelectOrder(orderId);
        };
        frame->CapacitiesAreUpdated = [this] {
            if (CapacitiesAreUpdated)
                CapacitiesAreUpdated();
        };
    }
    QWidget* Widget() override { return fFrame; }
    QString GetHotSeatIdsCsv() override { return fFrame->GetHotSeatIdsCsv(); }
    void InitSeatMap() override { fFrame->InitSeatMap(); }
    void LoadSeatmap(std::function<void(bool)> callback) override { fFrame->LoadSeatmap(std::move(callback)); }
    void ClearSeatMap() override { fFrame->ClearSeatMap(); }
    void DetermineVisibilitySeatLockButton() override { fFrame->DetermineVisibilitySeatLockButton(); }

private:
    TFrameRoommap* fFrame;
};

class TSearchArea : public TfrmSearchVisitorsAndOpenOrders, public IfrmSearchVisitorsAndOpenOrders
{
public:
    TDialogBase* Dialog() override { return this; }
    void CustomShow(const QString& text) override { TfrmSearchVisitorsAndOpenOrders::CustomShow(text); }
};

class TCashBooksArea : public TfrmCashBooks, public IfrmCashBooks
{
public:
    TDialogBase* Dialog() override { return this; }
};

// The day view (matrix or schedule), with its own shows module.
class TOneDayArea : public QObject, public IframeOneDay
{
public:
    explicit TOneDayArea(TframeOneDay* frame) : QObject(frame), fFrame(frame) {}
    QWidget* Widget() override { return fFrame; }
    void Load(std::function<void()> proc) override { fFrame->Load(std::move(proc)); }
    void Bind(TOneDayType kind) override { fFrame->Bind(kind); }
    void Reset() override { fFrame->Reset(); }

private:
    TframeOneDay* fFrame;
};

class TPaymentTypesArea : public TfrmPaymentTypes, public IfrmPaymentTypes
{
public:
    TDialogBase* Dialog() override { return this; }
    void CustomShow(int paymentTypeId, const QString& paymentTypeName) override
    {
        TfrmPaymentTypes::CustomShow(paymentTypeId, paymentTypeName);
    }
};

class TEventInfoArea : public TFrmEventInfo, public IFrmEventInfo
{
public:
    TDialogBase* Dialog() override { return this; }
};

class TEditCapacityArea : public TfrmEditCapacity, public IfrmEditCapacity
{
public:
    TDialogBase* Dialog() override { return this; }
};

class TBookbackArea : public TfrmBookback, public IfrmBookback
{
public:
    TDialogBase* Dialog() override { return this; }
};

class TOrderNoteArea : public TfrmOrderNote, public IfrmOrderNote
{
public:
    TDialogBase* Dialog() override { return this; }
};

class TGiftCardBuyArea : public TfrmGiftCardBuy, public IfrmGiftCardBuy
{
public:
    TDialogBase* Dialog() override { return this; }
    void CustomShow(TGiftCardKind kind, int showId, const QString& title, const QString& barcode) override
    {
        TfrmGiftCardBuy::CustomShow(kind, showId, title, barcode);
    }
};

class TReserveTableArea : public TfrmHorecaRetailReserveTable, public IfrmHorecaRetailReserveTable
{
public:
    TDialogBase* Dialog() override { return this; }
    void CustomShowViaTableId(int tableId) override { TfrmHorecaRetailReserveTable::CustomShowViaTableId(tableId); }
};

class TTableChecksArea : public TFormHorecaRetailChecks, public IFormHorecaRetailChecks
{
public:
    TDialogBase* Dialog() override { return this; }
};

// The actions on the selected lines, built when their pop-up first opens: the frame's callbacks
// carry the interface's names, so it is wrapped; the main window sets the interface's and the frame
// calls them through here. The pop-up takes the frame's size, as for a frame docked at once.
class TOrderDetailActionsArea : public TDockedLateArea<TframeOrderDetailActions>, public IframeOrderDetailActions
{
public:
    using TDockedLateArea::TDockedLateArea;
    QWidget* Widget() override { return Frame(); }
    bool DocksItself() const override { return !Built(); }
    void Init() override
    {
        TframeOrderDetailActions* frame = Frame();
        frame->Init();
        // Its keys change with the rules and the theme with its fonts: fitted again before each opening.
        Fit(frame, frame->parentWidget());
    }

protected:
    void Placing(TframeOrderDetailActions* frame, QWidget* popup) override { Fit(frame, popup); }
    // A frame just made has never been laid out: its size is Qt's default, far too small for its
    // actions. The pop-up takes what the frame's content asks for, never less than its own size.
    static void Fit(TframeOrderDetailActions* frame, QWidget* popup)
    {
        if (!popup)
            return;
        frame->ensurePolished();
        popup->ensurePolished();
        // The theme's font can ask a pixel or two more than the label's own size hint allows for.
        QLabel* label = frame->Label1;
        const QMargins margins = label->contentsMargins();
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(label->text()) + margins.left() + margins.right()
                               + 2 * label->margin());
        const QSize border = popup->size() - popup->contentsRect().size();
        popup->resize((frame->sizeHint() + border).expandedTo(popup->size()));
    }
    void Wire(TframeOrderDetailActions* frame) override
    {
        frame->DoClose = [this] {
            if (DoClose)
                DoClose();
        };
        frame->DoUpdateOrderDetailSelection = [this] {
            if (DoUpdateOrderDetailSelection)
                DoUpdateOrderDetailSelection();
        };
        frame->DoAfterMutate = [this] {
            if (DoAfterMutate)
                DoAfterMutate();
        };
    }
};

// The card scan and the automatic charge at the commit: the dialogs call the main window's
// continuations, whichever it stored last.
class TScanUnitCardsArea : public TfrmScanUnitCards, public IfrmScanUnitCards
{
public:
    TDialogBase* Dialog() override { return this; }
    void CustomShow(TGiftCardKind kind, TExternalType externalType, const QString& caption) override
    {
        OnCompleted = [] {
            if (TfrmScanUnitCardsIsCompleted)
                TfrmScanUnitCardsIsCompleted();
        };
        TfrmScanUnitCards::CustomShow(kind, externalType, caption);
    }
};

class TGiftcardAutoChargeArea : public TfrmGiftcardAutoCharge, public IfrmGiftcardAutoCharge
{
public:
    TDialogBase* Dialog() override { return this; }
    void CustomShow(TExternalType externalType, TGiftCardKind kind, const QString& caption) override
    {
        OnCompleted = [](bool charged) {
            if (GiftcardAutoChargeIsCompleted)
                GiftcardAutoChargeIsCompleted(charged);
        };
        TfrmGiftcardAutoCharge::CustomShow(externalType, kind, caption);
    }
};

// The shop and its right-hand panel. The panel's table buttons open the table dialogs the factory
// gives (the table booking without a table chosen, the open table bills).
class TShopArea : public QObject, public IFrameHorecaRetail
{
public:
    explicit TShopArea(TFrameHorecaRetail* frame) : QObject(frame), fFrame(frame) {}
    QWidget* Widget() override { return fFrame; }
    void Bind() override { fFrame->Bind(); }
    void Reset() override { fFrame->Reset(); }
    void AddOrderWhenBarcode() override { fFrame->AddOrderWhenBarcode(); }
    QLineEdit* SearchEdit() override { return fFrame->tbSearchEdit; }

private:
    TFrameHorecaRetail* fFrame;
};

class TShopRightArea : public QObject, public IFrameHorecaRetailRight
{
public:
    TShopRightArea(TFrameHorecaRetailRight* frame, TFormBase* owner) : QObject(frame), fFrame(frame)
    {
        QPointer<TFormBase> form(owner);
        frame->OnShowTables = [form] {
            if (form)
                TWorkAreaFactory::Current().FrmHorecaRetailReserveTable(form)->Dialog()->show();
        };
        frame->OnShowChecks = [form] {
            if (form)
                TWorkAreaFactory::Current().FormHorecaRetailChecks(form)->Dialog()->show();
        };
    }
    QWidget* Widget() override { return fFrame; }
    void Bind() override { fFrame->Bind(); }
    void Reset() override { fFrame->Reset(); }

private:
    TFrameHorecaRetailRight* fFrame;
};

// Points a frame's global at the frame while it lives.
template <class F>
void NameByGlobal(F* frame, F*& global)
{
    global = frame;
    QObject::connect(frame, &QObject::destroyed, [frame, &global] {
        if (global == frame)
            global = nullptr;
    });
}

} // namespace

void InstallCardDialogs(TWorkAreaFactory& f)
{
    f.FrmScanUnitCards = [](TFormBase* owner) -> IfrmScanUnitCards* { return TFormBase::ChildForm<TScanUnitCardsArea>(owner); };
    f.FrmGiftcardAutoCharge = [](TFormBase* owner) -> IfrmGiftcardAutoCharge* {
        return TFormBase::ChildForm<TGiftcardAutoChargeArea>(owner);
    };
    f.FrmGiftCardBuy = [](TFormBase* owner) -> IfrmGiftCardBuy* { return TFormBase::ChildForm<TGiftCardBuyArea>(owner); };
}

void InstallRealWorkAreas(TWorkAreaFactory& f)
{
    InstallCardDialogs(f);
    f.ShowLoginForm = [](TFormBase* owner) { TFormBase::ChildForm<TformLogin>(owner)->show(); };
    f.ShowPrinterConfig = [](TFormBase* owner) { TFormBase::ChildForm<TfrmPrinterConfig>(owner)->show(); };
    f.CheckForUpdate = [](TFormBase* owner, std::function<void(const QString&, TLogType)> log,
                          std::function<void()> terminate, std::function<bool()> terminating) {
        TUpdater::CheckAtLogin(owner, std::move(log), std::move(terminate), std::move(terminating));
    };
    // The frames' own globals name the frames the main window docks.
    // The globals are set when a late-built frame is built.
    f.FrameProgramListClassic = [](TFormBase* owner, QWidget* parent) -> IFrameProgramListClassic* {
        return new TProgramListArea(parent, QStringLiteral("FrameProgramListClassic"), [owner](QWidget* host) {
            auto* frame = new TFrameProgramListClassic(owner, host);
            FrameProgramListClassic = frame;
            QObject::connect(frame, &QObject::destroyed, [frame] {
                if (FrameProgramListClassic == frame)
                    FrameProgramListClassic = nullptr;
            });
            return frame;
        });
    };
    f.FrameTicketTypes = [](TFormBase*, QWidget* parent) -> IFrameTicketTypes* {
        return new TTicketTypesArea(parent, QStringLiteral("FrameTicketTypes"), [](QWidget* host) {
            auto* frame = new TFrameTicketTypes(host);
            FrameTicketTypes = frame;
            return frame;
        });
    };
    f.FrameProducts = [](TFormBase*, QWidget* parent) -> IFrameProducts* {
        return new TProductsArea(parent, QStringLiteral("FrameProducts"), [](QWidget* host) {
            auto* frame = new TFrameProducts(host);
            FrameProducts = frame;
            return frame;
        });
    };
    f.FramePromoCodes = [](TFormBase*, QWidget* parent) -> IFramePromoCodes* {
        return new TPromoCodesArea(parent, QStringLiteral("FramePromoCodes1"),
                                   [](QWidget* host) { return new TFramePromoCodes(host); });
    };
    f.FrameOrderItems = [](TFormBase* owner, QWidget* parent) -> IFrameOrderItems* {
        return new TOrderItemsArea(parent, [owner](QWidget* parent) {
            auto* frame = new TFrameOrderItems(owner, parent);
            NameByGlobal(frame, frameOrderItems);
            return frame;
        });
    };
    f.FrameOrderHistory = [](TFormBase* owner, QWidget* parent) -> IframeOrderHistory* {
        return new TOrderHistoryArea(parent, QStringLiteral("frameOrderHistory"), [owner](QWidget* host) {
            auto* frame = new TframeOrderHistory(owner, host);
            NameByGlobal(frame, frameOrderHistory);
            return frame;
        });
    };
    f.FrameRoommap = [](TFormBase* owner, QWidget* parent) -> IFrameRoommap* {
        return new TRoommapArea(new TFrameRoommap(owner, parent));
    };
    f.FrmSearchVisitorsAndOpenOrders = [](TFormBase* owner) -> IfrmSearchVisitorsAndOpenOrders* {
        return TFormBase::ChildForm<TSearchArea>(owner);
    };
    f.FrmCashBooks = [](TFormBase* owner) -> IfrmCashBooks* { return TFormBase::ChildForm<TCashBooksArea>(owner); };
    f.FrmBookback = [](TFormBase* owner) -> IfrmBookback* { return TFormBase::ChildForm<TBookbackArea>(owner); };
    f.FrameOneDay = [](TFormBase* owner, QWidget* parent) -> IframeOneDay* {
        return new TOneDayArea(new TframeOneDay(owner, parent));
    };
    f.FrmPaymentTypes = [](TFormBase* owner) -> IfrmPaymentTypes* { return TFormBase::ChildForm<TPaymentTypesArea>(owner); };
    f.FrmEventInfo = [](TFormBase* owner) -> IFrmEventInfo* { return TFormBase::ChildForm<TEventInfoArea>(owner); };
    f.FrmEditCapacity = [](TFormBase* owner) -> IfrmEditCapacity* { return TFormBase::ChildForm<TEditCapacityArea>(owner); };
    f.FrmOrderNote = [](TFormBase* owner) -> IfrmOrderNote* { return TFormBase::ChildForm<TOrderNoteArea>(owner); };
    f.FrameOrderDetailActions = [](TFormBase* owner, QWidget* parent) -> IframeOrderDetailActions* {
        return new TOrderDetailActionsArea(parent, [owner](QWidget* parent) {
            return new TframeOrderDetailActions(owner, parent);
        });
    };
    InstallRealShop(f);
    f.FrmPinTerminal = [](TFormBase* owner) -> IFrmPinTerminal* {
        auto* dialog = TFormBase::ChildForm<TFrmPinTerminal>(owner);
        return new TPinTerminalArea(dialog);
    };
    InstallRealVisitorAreas(f);
    InstallScanningAndPickUp(f);
}

void InstallRealShop(TWorkAreaFactory& f)
{
    f.FrmHorecaRetailReserveTable = [](TFormBase* owner) -> IfrmHorecaRetailReserveTable* {
        return TFormBase::ChildForm<TReserveTableArea>(owner);
    };
    f.FormHorecaRetailChecks = [](TFormBase* owner) -> IFormHorecaRetailChecks* {
        return TFormBase::ChildForm<TTableChecksArea>(owner);
    };
    f.FrameHorecaRetail = [](TFormBase* owner, QWidget* parent) -> IFrameHorecaRetail* {
        auto* frame = new TFrameHorecaRetail(owner, parent);
        NameByGlobal(frame, FrameHorecaRetail);
        return new TShopArea(frame);
    };
    f.FrameHorecaRetailRight = [](TFormBase* owner, QWidget* parent) -> IFrameHorecaRetailRight* {
        auto* frame = new TFrameHorecaRetailRight(owner, parent);
        NameByGlobal(frame, FrameHorecaRetailRight);
        return new TShopRightArea(frame, owner);
    };
}
