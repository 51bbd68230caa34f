#pragma once
// TFrameOrderItemProductDetail: one product line of the current-order panel. Equal shop rows of a
// show (same type, name and price) are merged into one line with their count and total; selecting
// the line selects every row merged into it. While the panel waits for a product pick, the name
// answers a discount pick or reports a revenue marking.
#include "core/Currency.h"
#include "core/MemTable.h"
#include "orders/OrderLinesCommon.h"

#include <QList>
#include <QWidget>
#include <functional>

class QPushButton;
class QToolButton;

class TFrameOrderItemProductDetail : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameOrderItemProductDetail(QWidget* parent = nullptr);

    // Shows the row the line was started on; the fields below and the name and unit price are set
    // by the show block first.
    void Bind(const TRecordView& row);
    void SetIsChecked(bool value);
    bool IsChecked() const { return fIsCheck; }
    void SetAcceptProductDiscountClick(bool value);
    void SetAcceptProductRevenueClick(bool value);
    bool AcceptProductRevenueClick() const { return fAcceptProductRevenueClick; }
    QString GetExtraInfoText() const { return fExtraInfoText; }
    bool IsShopProduct() const { return fIsShopProduct; }
    void SetIsShopProduct(bool value) { fIsShopProduct = value; }

    bool fAcceptProductDiscountClick = false;
    int OrderItemId = 0;
    int RebookOrderId = 0;
    int BookedbackInDetailId = 0;
    int ShowId = 0;
    int RankId = 0;
    int TicketTypeId = 0;
    int Count = 0;
    Currency Total;    // of the merged rows
    Currency Amount;   // the unit price
    // Every order row merged into this line, the first (OrderItemId) included.
    QList<int> MergedOrderItemIds;
    std::function<void(int orderItemId)> OnRevenueClick;

    QWidget* LayoutTicketDetailTitle;
    QToolButton* btnSelect;
    QLabel* lblCount;
    TClickLabel* lblProductName;
    QLabel* lblPrice;
    QLabel* lblPriceTotal;
    QLabel* lblExtraInfo;
    QWidget* LayoutOrderItemAction;
    QPushButton* btnBookedBackIn;
    QPushButton* btnRebookBy;
    QPushButton* btnBookbackBy;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void btnSelectClick();
    void lblProductNameClick();
    void Arrange();

    int fCustomRowHeight;
    bool fIsShopProduct = false;
    bool fIsCheck = false;
    bool fAcceptProductRevenueClick = false;
    QString fExtraInfoText;
};
