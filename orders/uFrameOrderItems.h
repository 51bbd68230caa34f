#pragma once
// TFrameOrderItems: the current-order panel of the sales screen. It holds no order data of its own:
// every rebuild (Bind) reads the order tables of the main data module and builds the show blocks,
// their ticket and product lines, the tables block and the payments block. The cashier selects
// lines here, changes a line's ticket type, follows the links of book-back and rebook lines, and
// picks the product line a shop discount or revenue marking applies to.
#include "core/Messages.h"
#include "core/ZKClasses.h"
#include "orders/OrderLinesCommon.h"
#include "ui/uFrameBase.h"

#include <QComboBox>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <functional>
#include <optional>

class QAbstractAnimation;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QPushButton;
class TTQButton;
class TFrameOrderItemTicket;
class TFrameOrderPaymentTypes;
class TfrmOrderTables;

// The change-ticket-type box: reports when its drop-down closes.
class TTicketTypeComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
    void hidePopup() override;
    bool PopupOpen() const { return fPopupOpen; }
    int Tag = 0;   // the order line whose type is being changed

signals:
    void PopupClosed();

private:
    bool fPopupOpen = false;
};

class TFrameOrderItems : public TframeBase
{
    Q_OBJECT
public:
    explicit TFrameOrderItems(QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TFrameOrderItems() override;

    // Rebuilds the panel from the order tables. The argument steers the fade-in: the id of a line
    // just added (its ticket lines fade in), 0 after an order was loaded (the whole list fades in),
    // -1 for any other rebuild.
    void Bind(int OrderItemId);
    // Folds or unfolds every show block.
    void SwitchExpand();
    // The current row of the order lines as a new item, when it is a shop product.
    std::optional<TOrderItem> CurrentShopOrderDetailToOrderItem() const;
    // Ends a product pick (discount or revenue marking).
    void EndProductPick();

    // Written by the main window; shown by the next rebuild.
    QString StatusText;
    QString OrderNrText;
    // True while the panel waits for the cashier to pick a product line; no commit meanwhile.
    bool SelectProductForProcessingModus = false;
    bool fIsExpanded = true;
    // Set by the main window just before each add request (kept for it; the panel does not read it).
    int LastAddedItemShowId = 0;
    // Adds the item to the order (the main window's add); called after a revenue marking.
    std::function<void(const TOrderItem&)> OnOrderItemUpdate;

    TFrameOrderPaymentTypes* FrameOrderPaymentTypes = nullptr;
    TfrmOrderTables* frmOrderTables = nullptr;
    const QList<TFrameOrderItemTicket*>& Blocks() const { return fOrderItemList; }
    bool BlinkRunning() const;

    int fSubscriberIdChangeTicketTypeMessage = 0;
    int fSubscriberIdRequestUserSelectedProductForDiscountMessage = 0;
    int fSubscriberIdRevenueTypeSelectTypeMessage = 0;
    int fBindCardMessage = 0;

    QWidget* LayoutContent;
    QScrollArea* scrollboxOrderDetail;
    TTicketTypeComboBox* cmbChangeTicketType;
    QLabel* SVG2LinkedImageZK;
    QFrame* pnlRebook;
    QLabel* lblRebook;
    QToolButton* btnClearRebook;
    QFrame* pnlProductSelectMessage;
    QLabel* lblProductSelectionMessage;
    QToolButton* btnCloseProductDiscount;
    QLineEdit* tbOrderNr;
    QLabel* lblStatusOrderText;
    QWidget* LayoutActions;
    QPushButton* btnRebookBy;
    QPushButton* btnOriginalRebookOrder;
    TOrderStack* LayoutScrollArea;
    TTQButton* btnDropReservation;
    QLabel* lblNoItems;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ClearOrderView();
    void GiveComboBack();
    void ApplyExpandState();
    void Relayout();
    void PlaceOverlays();
    void SetNoItemsVisible(bool visible);
    void ShowPickPanel(const QString& text);
    void ChangeTicketType(const TChangeTicketTypeMessage& message);
    void cmbChangeTicketTypeClosePopup();
    void StartDiscountPick();
    void StartRevenuePick(const TRevenueTypeSelectTypeMessage& message);
    void RevenueClick(int OrderItemId);
    void BuildPayments(int& position);
    bool UserHasRole(TRolls role) const;

    QList<TFrameOrderItemTicket*> fOrderItemList;
    QPoint fInMemViewportPos;
    TRevenueTypeSelectTypeMessage fCurrentRevenueTypeSelectTypeMessage;
    TOrderStack* fContent;
    QPointer<QLabel> fComboLabel;
    int fBindGeneration = 0;
    int fRebookByTag = 0;
    int fOriginalRebookOrderTag = 0;
    QPointer<QAbstractAnimation> faProductSelectMessage;
};

extern TFrameOrderItems* frameOrderItems;
