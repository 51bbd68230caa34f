#pragma once
// The order, payment and cash-book work areas as the main window uses them: the current-order panel,
// the actions on selected lines, the till's order history, and the dialogs the main window opens.
#include "core/ZKClasses.h"
#include "shell/workareas/WorkAreaIface.h"

#include <QString>
#include <functional>

// TFrameOrderItems: the current-order panel.
class IFrameOrderItems : public IWorkArea
{
public:
    std::function<void(const TOrderItem&)> OnOrderItemUpdate;   // a line's revenue type was changed
    int LastAddedItemShowId = 0;
    bool SelectProductForProcessingModus = false;
    QString StatusText;
    QString OrderNrText;

    // Rebuilds the panel from the order tables: -1 keeps the position, 0 none, a line id shows that line.
    virtual void Bind(int orderItemId) = 0;
    virtual void SwitchExpand() = 0;
    // True while the panel waits for the cashier to pick a product line; no commit meanwhile. A panel
    // that starts and ends the pick itself answers from its own state.
    virtual bool PickingProduct() const { return SelectProductForProcessingModus; }
};

// TframeOrderDetailActions: actions on the selected lines, in a pop-up of the main window.
class IframeOrderDetailActions : public IWorkArea
{
public:
    std::function<void()> DoClose;
    std::function<void()> DoUpdateOrderDetailSelection;
    std::function<void()> DoAfterMutate;

    // Count 1, rebook button by the venue and role; called before the pop-up opens.
    virtual void Init() = 0;
};

// TframeOrderHistory: the till's order history.
class IframeOrderHistory : public IWorkArea
{
public:
    std::function<void(int)> OnOrderSelected;

    // Range today, fetch the history.
    virtual void Init() = 0;
    // Closes the history table.
    virtual void Reset() = 0;
};

// TfrmPaymentTypes: payment selection.
class IfrmPaymentTypes : public IWorkAreaDialog
{
public:
    virtual void CustomShow(int paymentTypeId, const QString& paymentTypeName) = 0;
};

// TfrmBookback: "Terugboeken".
class IfrmBookback : public IWorkAreaDialog
{
};

// TfrmOrderNote: sends TEditOrderNoteMessage on OK and on cancel.
class IfrmOrderNote : public IWorkAreaDialog
{
};

// TfrmSearchVisitorsAndOpenOrders: "Zoeken".
class IfrmSearchVisitorsAndOpenOrders : public IWorkAreaDialog
{
public:
    // Puts the text in the search box, shows the dialog and starts the search; returns at once.
    virtual void CustomShow(const QString& text) = 0;
};

// TfrmCashBooks: "Kasboeken".
class IfrmCashBooks : public IWorkAreaDialog
{
};

// TFrmPinTerminal: "Pin terminal configuratie".
class IFrmPinTerminal : public IWorkAreaDialog
{
};
