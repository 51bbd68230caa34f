/*
 * Draws one product line of an order block: a checkable select key carrying the merged count, then
 * the name, the unit price and the total on a title row, an optional extra-info row, and a row of
 * link keys. The show block fills the public fields and the name and price labels first, then
 * calls Bind, which sets the texts, the visibility and the fixed height. Arrange places every
 * child by hand, after each Bind and each resize. The select key writes the check flag through
 * dmMain for every merged row; a click on the name either sends a discount-pick answer or calls
 * OnRevenueClick.
 */
#include "orders/uFrameOrderItemProductDetail.h"

#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uCommon.h"
#include "core/uDmMain.h"
#include "orders/uFrameOrderItemTicketDetail.h"

#include <QPushButton>
#include <QToolButton>
#include <type_traits>

namespace {

using OrderLines::TextWidth;

// Gap left of the select key and right of the total; the indent of the name column is the row
// height plus twice this.
constexpr int kSelectMargin = 5;
// Height of the link row, added to the line's height only while at least one link key shows.
constexpr int kActionRowHeight = 26;

} // namespace

TFrameOrderItemProductDetail::TFrameOrderItemProductDetail(QWidget* parent)
    : QWidget(parent), fCustomRowHeight(uCommon::Row_Height)
{
    LayoutTicketDetailTitle = new QWidget(this);
    LayoutTicketDetailTitle->setObjectName(QStringLiteral("LayoutTicketDetailTitle"));
    btnSelect = new QToolButton(LayoutTicketDetailTitle);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setCheckable(true);
    OrderLines::SetStyle(btnSelect, QStringLiteral("listitembutton"));
    connect(btnSelect, &QToolButton::clicked, this, [this] { btnSelectClick(); });
    lblCount = new QLabel(btnSelect);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblCount->setAlignment(Qt::AlignCenter);
    // The count sits on the select key, and letting mouse events pass through it means a click on
    // the number still toggles the key.
    lblCount->setAttribute(Qt::WA_TransparentForMouseEvents);

    lblProductName = new TClickLabel(LayoutTicketDetailTitle);
    lblProductName->setObjectName(QStringLiteral("lblProductName"));
    OrderLines::SetStyle(lblProductName, QStringLiteral("_labelTicketTitlestyle"));
    lblProductName->OnClick = [this] { lblProductNameClick(); };
    // The name takes no clicks until SetAcceptProductDiscountClick or SetAcceptProductRevenueClick
    // turns them on.
    lblProductName->SetHitTest(false);
    lblPrice = new QLabel(LayoutTicketDetailTitle);
    lblPrice->setObjectName(QStringLiteral("lblPrice"));
    lblPrice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPriceTotal = new QLabel(LayoutTicketDetailTitle);
    lblPriceTotal->setObjectName(QStringLiteral("lblPriceTotal"));
    lblPriceTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    lblExtraInfo = new TElidedLabel(this);   // a long card code or note ends in "…", whole as tooltip
    lblExtraInfo->setObjectName(QStringLiteral("lblExtraInfo"));
    OrderLines::SetStyle(lblExtraInfo, QStringLiteral("_labelnoticestyle"));

    const OrderLines::TLinkRow links = OrderLines::NewLinkRow(this, BookedbackInDetailId, RebookOrderId, OrderItemId);
    LayoutOrderItemAction = links.Row;
    btnBookedBackIn = links.BookedBackIn;
    btnRebookBy = links.RebookBy;
    btnBookbackBy = links.BookbackBy;
}

void TFrameOrderItemProductDetail::Bind(const TRecordView& row)
{
    // Count and Total come from the fields the block summed before Bind, not from the row.
    SetIsChecked(row.AsBoolean(QStringLiteral("IsChecked")));
    lblCount->setText(QString::number(Count));
    lblPriceTotal->setText(OrderLines::MoneyText(Total));

    const int bookedBackIn = row.AsInteger(QStringLiteral("BookedBackIn"));
    const bool isRebook = row.AsBoolean(QStringLiteral("IsRebook"));
    // The row's own Count is used here, not the merged one: a negative count (a book-back), a row
    // booked back elsewhere, or a rebook row cannot be selected.
    btnSelect->setEnabled(!(row.AsInteger(QStringLiteral("Count")) < 0 || bookedBackIn != 0 || isRebook));

    // The height grows from one row: with both extra rows shown it is rowH + font height + 4 + 26.
    int height = fCustomRowHeight;
    fExtraInfoText.clear();
    const QString ref1 = row.AsString(QStringLiteral("ExternalRef1"));
    if (ref1.isEmpty() && row.AsString(QStringLiteral("ExtraInfo")).isEmpty()) {
        lblExtraInfo->hide();
    } else {
        const int type = row.AsInteger(QStringLiteral("ExternalType"));
        // For ExternalType 1, 2 or 10 the label shows ExternalRef1; for any other type it shows
        // the trimmed ExtraInfo.
        fExtraInfoText = type == 2 || type == 1 || type == 10 ? ref1 : row.AsString(QStringLiteral("ExtraInfo")).trimmed();
        lblExtraInfo->setText(fExtraInfoText);
        lblExtraInfo->show();
        height += lblExtraInfo->fontMetrics().height() + 4;
    }

    btnBookedBackIn->setVisible(BookedbackInDetailId > 0);
    btnRebookBy->setVisible(RebookOrderId > 0);
    btnBookbackBy->setVisible(Count < 0);
    // Same three tests as the keys above, so the row shows exactly when one of its keys does.
    const bool anyLink = BookedbackInDetailId > 0 || RebookOrderId > 0 || Count < 0;
    LayoutOrderItemAction->setVisible(anyLink);
    if (anyLink)
        height += kActionRowHeight;
    setFixedHeight(height);

    QString style;
    // Booked-back or rebook styling wins over taken; with neither, no style is set and the labels
    // keep the one they have.
    if (bookedBackIn != 0 || isRebook)
        style = QStringLiteral("_labelBookedBackStyle");
    else if (row.AsBoolean(QStringLiteral("TicketTaken")))
        style = QStringLiteral("_labelstyleTaken");
    if (!style.isEmpty())
        for (QWidget* label : std::initializer_list<QWidget*>{lblProductName, lblPrice, lblPriceTotal})
            OrderLines::SetStyle(label, style);
    Arrange();
}

void TFrameOrderItemProductDetail::SetIsChecked(bool value)
{
    fIsCheck = value;
    btnSelect->setChecked(value);
}

void TFrameOrderItemProductDetail::SetAcceptProductDiscountClick(bool value)
{
    fAcceptProductDiscountClick = value;
    // Both setters write the same hit-test flag, so whichever is called last decides whether the
    // name takes clicks.
    lblProductName->SetHitTest(value);
}

void TFrameOrderItemProductDetail::SetAcceptProductRevenueClick(bool value)
{
    fAcceptProductRevenueClick = value;
    lblProductName->SetHitTest(value);
}

void TFrameOrderItemProductDetail::btnSelectClick()
{
    // Every row merged into the line follows the choice the cashier sees.
    const bool value = btnSelect->isChecked();
    // True once any merged row accepted the flag; if none did, the key falls back to the previous
    // fIsCheck.
    bool found = false;
    if (dmMain) {
        // A line with no merged list stands for its own OrderItemId alone.
        const QList<int> ids = MergedOrderItemIds.isEmpty() ? QList<int>{OrderItemId} : MergedOrderItemIds;
        for (int id : ids)
            found = dmMain->SetIsCheckedFlag(id, value) || found;
    }
    fIsCheck = found ? value : fIsCheck;
    btnSelect->setChecked(fIsCheck);
}

void TFrameOrderItemProductDetail::lblProductNameClick()
{
    // While a discount pick is awaited it takes precedence over a revenue marking.
    if (fAcceptProductDiscountClick) {
        TResponseUserSelectedProductForDiscountMessage answer;
        answer.OrderItemId = OrderItemId;
        answer.TicketTypeId = TicketTypeId;
        answer.productName = lblProductName->text();
        answer.Amount = Amount;
        TMsg::Send(answer);
    } else if (OnRevenueClick) {
        OnRevenueClick(OrderItemId);
    }
}

void TFrameOrderItemProductDetail::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Arrange();
}

void TFrameOrderItemProductDetail::Arrange()
{
    const int w = width();
    const int rowH = fCustomRowHeight;
    const int indent = rowH + 2 * kSelectMargin;
    LayoutTicketDetailTitle->setGeometry(0, 0, w, rowH);
    btnSelect->setGeometry(kSelectMargin, 2, rowH - 4, rowH - 4);
    lblCount->setGeometry(0, 0, btnSelect->width(), btnSelect->height());
    int right = w - kSelectMargin;
    // Amounts are laid right to left: the total at the right edge, then the unit price left of it.
    const int totalWidth = TextWidth(lblPriceTotal, lblPriceTotal->text());
    lblPriceTotal->setGeometry(right - totalWidth, 0, totalWidth, rowH);
    right -= totalWidth;
    // Amounts are never cut. The unit price gives way (the total and the count on the select key stay)
    // where beside it the name would not keep its start.
    const int priceWidth = TextWidth(lblPrice, lblPrice->text());
    // Example: w = 300 gives right = 295; a total 60 wide leaves 235; with price 50 and indent 40
    // the name would keep 145, which must reach OrderLineNameLeast, else the price hides and the
    // name gets 195.
    const bool unitPrice = right - priceWidth - indent >= OrderLineNameLeast(lblProductName);
    lblPrice->setVisible(unitPrice);
    if (unitPrice) {
        lblPrice->setGeometry(right - priceWidth, 0, priceWidth, rowH);
        right -= priceWidth;
    }
    // qMax keeps the width from going negative on a very narrow line.
    lblProductName->setGeometry(indent, 0, qMax(0, right - indent), rowH);
    int y = rowH;
    // isHidden tests only the explicit hide from Bind, so this works before the line itself is
    // shown.
    if (!lblExtraInfo->isHidden()) {
        const int h = lblExtraInfo->fontMetrics().height() + 4;
        lblExtraInfo->setGeometry(indent, y, qMax(0, w - indent - kSelectMargin), h);
        y += h;
    }
    if (!LayoutOrderItemAction->isHidden()) {
        LayoutOrderItemAction->setGeometry(indent, y, qMax(0, w - indent - kSelectMargin), kActionRowHeight);
        int x = 0;
        // Shown link keys are packed left to right, each its text width plus 8, with 6 px between
        // them.
        for (QPushButton* b : {btnBookedBackIn, btnRebookBy, btnBookbackBy}) {
            if (b->isHidden())
                continue;
            const int bw = TextWidth(b, b->text()) + 8;
            b->setGeometry(x, 1, bw, kActionRowHeight - 2);
            x += bw + 6;
        }
    }
}
