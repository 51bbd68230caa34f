// The real pieces the main window gets from the factory in place of their stand-ins: the login form,
// the printer set-up, the update check, the PIN-terminal choice, the programme and sale frames (the
// day view, the programme list, the ticket-type and products panels, the promotion codes, the room
// map), the current-order panel with its actions on selected lines, payment selection, the order
// note, the book back, event information, the capacity editor, the order history, the visitor and
// open-order search and the cash books.
// Frames whose class lives outside the shell are wrapped in a small adapter that implements the
// main window's interface and forwards to the frame; the adapter is a child of the frame and goes
// with it.
#include "shell/workareas/StandIns.h"

#include "core/uDmMain.h"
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

#include <QSpinBox>
#include <cmath>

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

// The programme list: its callbacks reach the main window through the interface's fields.
class TProgramListArea : public QObject, public IFrameProgramListClassic
{
public:
    explicit TProgramListArea(TFrameProgramListClassic* frame) : QObject(frame), fFrame(frame)
    {
        frame->OnItemClick = [this] {
            if (OnItemClick)
                OnItemClick();
        };
        frame->OnUpdateSerialDiscount = [this] {
            if (OnUpdateSerialDiscount)
                OnUpdateSerialDiscount();
        };
    }
    QWidget* Widget() override { return fFrame; }
    void LoadAndBind() override { fFrame->LoadAndBind(); }
    void Restart() override { fFrame->Restart(); }
    bool WasLoadedBefore() const override { return fFrame->WasLoadedBefore(); }
    void GetAvailableSerialsAndTotals(std::function<void()> proc) override
    {
        fFrame->GetAvailableSerialsAndTotals(std::move(proc));
    }

private:
    TFrameProgramListClassic* fFrame;
};

// The ticket-type panel. The main window sets HasDeleteButton on the interface; the panel reads its own
// field when it binds, so the value is handed on before every call.
class TTicketTypesArea : public QObject, public IFrameTicketTypes
{
public:
    explicit TTicketTypesArea(TFrameTicketTypes* frame) : QObject(frame), fFrame(frame)
    {
        HasDeleteButton = frame->HasDeleteButton;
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
        frame->OrderMaxItems = [] { return dmMain ? dmMain->OrderMaxItems() : 500; };
    }
    QWidget* Widget() override { return fFrame; }
    void BindTicketTypes() override { Sync()->BindTicketTypes(); }
    void Reset(bool alsoRank) override { Sync()->Reset(alsoRank); }
    void SetAmountTickets(int n) override { Sync()->SetAmountTickets(n); }
    void AddAmountTickets(int n) override { Sync()->AddAmountTickets(n); }
    int UserAmount() const override { return int(std::lround(fFrame->spUserAmount->value())); }
    void InitCategoryMode(bool enabled) override { Sync()->InitCategoryMode(enabled); }
    void ShowTicketsCategory() override { Sync()->ShowTicketsCategory(); }
    void HideTicketsCategory() override { Sync()->HideTicketsCategory(); }
    void SetCategoryOfTicketTypeId(int ticketTypeId) override { Sync()->SetCategoryOfTicketTypeId(ticketTypeId); }
    void SetToolbarVisible(bool visible) override { fFrame->toolbarTickets->setVisible(visible); }

private:
    TFrameTicketTypes* Sync()
    {
        fFrame->HasDeleteButton = HasDeleteButton;
        return fFrame;
    }
    TFrameTicketTypes* fFrame;
};

class TProductsArea : public QObject, public IFrameProducts
{
public:
    explicit TProductsArea(TFrameProducts* frame) : QObject(frame), fFrame(frame)
    {
        frame->OnSelectProduct = [this] {
            if (OnSelectProduct)
                OnSelectProduct();
        };
    }
    QWidget* Widget() override { return fFrame; }
    void Start() override { fFrame->Start(); }
    void Init() override { fFrame->Init(); }

private:
    TFrameProducts* fFrame;
};

class TPromoCodesArea : public QObject, public IFramePromoCodes
{
public:
    explicit TPromoCodesArea(TFramePromoCodes* frame) : QObject(frame), fFrame(frame)
    {
        frame->CustomDoClose = [this] {
            if (CustomDoClose)
                CustomDoClose();
        };
    }
    QWidget* Widget() override { return fFrame; }

private:
    TFramePromoCodes* fFrame;
};

// The current-order panel. The main window writes the status, the order number and the last show
// on the interface; the panel reads its own fields when it rebuilds, so they are handed on first.
class TOrderItemsArea : public QObject, public IFrameOrderItems
{
public:
    explicit TOrderItemsArea(TFrameOrderItems* frame) : QObject(frame), fFrame(frame)
    {
        frame->OnOrderItemUpdate = [this](const TOrderItem& item) {
            if (OnOrderItemUpdate)
                OnOrderItemUpdate(item);
        };
    }
    QWidget* Widget() override { return fFrame; }
    void Bind(int orderItemId) override
    {
        fFrame->StatusText = StatusText;
        fFrame->OrderNrText = OrderNrText;
        fFrame->LastAddedItemShowId = LastAddedItemShowId;
        fFrame->Bind(orderItemId);
    }
    void SwitchExpand() override { fFrame->SwitchExpand(); }
    // The panel starts and ends a product pick itself.
    bool PickingProduct() const override { return fFrame->SelectProductForProcessingModus; }

private:
    TFrameOrderItems* fFrame;
};

class TOrderHistoryArea : public QObject, public IframeOrderHistory
{
public:
    explicit TOrderHistoryArea(TframeOrderHistory* frame) : QObject(frame), fFrame(frame)
    {
        frame->OnOrderSelected = [this](int orderId) {
            if (OnOrderSelected)
                OnOrderSelected(orderId);
        };
    }
    QWidget* Widget() override { return fFrame; }
    void Init() override { fFrame->Init(); }
    void Reset() override { fFrame->Reset(); }

private:
    TframeOrderHistory* fFrame;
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

// The actions on the selected lines: the frame's callbacks carry the interface's names, so it is
// wrapped; the main window sets the interface's and the frame calls them through here.
class TOrderDetailActionsArea : public QObject, public IframeOrderDetailActions
{
public:
    explicit TOrderDetailActionsArea(TframeOrderDetailActions* frame) : QObject(frame), fFrame(frame)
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
    QWidget* Widget() override { return fFrame; }
    void Init() override { fFrame->Init(); }

private:
    TframeOrderDetailActions* fFrame;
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

void InstallRealWorkAreas(TWorkAreaFactory& f)
{
    f.ShowLoginForm = [](TFormBase* owner) { TFormBase::ChildForm<TformLogin>(owner)->show(); };
    f.ShowPrinterConfig = [](TFormBase* owner) { TFormBase::ChildForm<TfrmPrinterConfig>(owner)->show(); };
    f.CheckForUpdate = [](TFormBase* owner, std::function<void(const QString&, TLogType)> log,
                          std::function<void()> terminate, std::function<bool()> terminating) {
        TUpdater::CheckAtLogin(owner, std::move(log), std::move(terminate), std::move(terminating));
    };
    // The frames' own globals name the frames the main window docks.
    f.FrameProgramListClassic = [](TFormBase* owner, QWidget* parent) -> IFrameProgramListClassic* {
        auto* frame = new TFrameProgramListClassic(owner, parent);
        FrameProgramListClassic = frame;
        QObject::connect(frame, &QObject::destroyed, [frame] {
            if (FrameProgramListClassic == frame)
                FrameProgramListClassic = nullptr;
        });
        return new TProgramListArea(frame);
    };
    f.FrameTicketTypes = [](TFormBase*, QWidget* parent) -> IFrameTicketTypes* {
        auto* frame = new TFrameTicketTypes(parent);
        FrameTicketTypes = frame;
        return new TTicketTypesArea(frame);
    };
    f.FrameProducts = [](TFormBase*, QWidget* parent) -> IFrameProducts* {
        auto* frame = new TFrameProducts(parent);
        FrameProducts = frame;
        return new TProductsArea(frame);
    };
    f.FramePromoCodes = [](TFormBase*, QWidget* parent) -> IFramePromoCodes* {
        return new TPromoCodesArea(new TFramePromoCodes(parent));
    };
    f.FrameOrderItems = [](TFormBase* owner, QWidget* parent) -> IFrameOrderItems* {
        auto* frame = new TFrameOrderItems(owner, parent);
        NameByGlobal(frame, frameOrderItems);
        return new TOrderItemsArea(frame);
    };
    f.FrameOrderHistory = [](TFormBase* owner, QWidget* parent) -> IframeOrderHistory* {
        auto* frame = new TframeOrderHistory(owner, parent);
        NameByGlobal(frame, frameOrderHistory);
        return new TOrderHistoryArea(frame);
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
        return new TOrderDetailActionsArea(new TframeOrderDetailActions(owner, parent));
    };
    f.FrmPinTerminal = [](TFormBase* owner) -> IFrmPinTerminal* {
        auto* dialog = TFormBase::ChildForm<TFrmPinTerminal>(owner);
        return new TPinTerminalArea(dialog);
    };
}
