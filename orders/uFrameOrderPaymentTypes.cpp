/*
 * Draws the order's payments block: a rounded frame holding a title row (title, time stamp and
 * total) and a till row, with payment lines below it. The panel places those lines through
 * AddLine, and each line keeps the y it was given. Arrange runs on each resize. It lays out both
 * rows from measured text widths and stretches every payment line to the inner width.
 */
#include "orders/uFrameOrderPaymentTypes.h"

#include "orders/OrderLinesCommon.h"
#include "orders/uFrameOrderPaymentType.h"
#include "ui/ElidedLabel.h"

#include <QLabel>

TFrameOrderPaymentTypes::TFrameOrderPaymentTypes(QWidget* parent) : QWidget(parent)
{
    PanelWrap = new QFrame(this);
    PanelWrap->setObjectName(QStringLiteral("PanelWrap"));
    OrderLines::SetStyle(PanelWrap, QStringLiteral("_panelRoundstyleAccent"));
    LayoutPayment = new QWidget(PanelWrap);
    LayoutPayment->setObjectName(QStringLiteral("LayoutPayment"));
    lblPaymentTitle = new QLabel(QStringLiteral("Betaling op:"), LayoutPayment);
    lblPaymentTitle->setObjectName(QStringLiteral("lblPaymentTitle"));
    // One bold font is shared by the title, the total and the till caption.
    QFont bold = lblPaymentTitle->font();
    bold.setBold(true);
    lblPaymentTitle->setFont(bold);
    lblTimeDateStamp = new QLabel(LayoutPayment);
    lblTimeDateStamp->setObjectName(QStringLiteral("lblTimeDateStamp"));
    lblTotal = new QLabel(LayoutPayment);
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    lblTotal->setFont(bold);
    lblTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LayoutTilloraName = new QWidget(LayoutPayment);
    LayoutTilloraName->setObjectName(QStringLiteral("LayoutTilloraName"));
    LblTillora = new QLabel(QStringLiteral("Kassa:"), LayoutTilloraName);
    LblTillora->setObjectName(QStringLiteral("LblTillora"));
    LblTillora->setFont(bold);
    lblTilloraName = new TElidedLabel(LayoutTilloraName);
    lblTilloraName->setObjectName(QStringLiteral("lblTilloraName"));
}

void TFrameOrderPaymentTypes::AddLine(TFrameOrderPaymentType* line, int y)
{
    // The block takes the line over as a Qt child and lists it; adding the same line twice is not
    // checked. AddLine does not call Arrange, so the line gets its width at the next resize.
    line->setParent(LayoutPayment);
    line->move(0, y);
    Lines << line;
}

void TFrameOrderPaymentTypes::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Arrange();
}

void TFrameOrderPaymentTypes::Arrange()
{
    // The texts are measured in the style book's font: a block laid out before it is shown is not polished yet.
    ensurePolished();
    // Margin surrounds the frame and Padding is inside it: a block 340 pixels wide leaves an inner
    // width of 340 - 20 - 20 = 300.
    PanelWrap->setGeometry(Margin, Margin, qMax(0, width() - 2 * Margin), qMax(0, height() - 2 * Margin));
    const int inner = qMax(0, PanelWrap->width() - 2 * Padding);
    LayoutPayment->setGeometry(Padding, Padding, inner, qMax(0, PanelWrap->height() - 2 * Padding));
    // The title row and the till row each get half of TitleHeight, 30 pixels.
    const int rowH = TitleHeight / 2;
    int x = 0;
    if (!lblPaymentTitle->isHidden()) {
        const int w = lblPaymentTitle->fontMetrics().horizontalAdvance(lblPaymentTitle->text()) + 8;
        lblPaymentTitle->setGeometry(0, 0, w, rowH);
        x = w;
    }
    const int totalWidth = lblTotal->fontMetrics().horizontalAdvance(lblTotal->text()) + 12;
    const int dateWidth = lblTimeDateStamp->isHidden()
                              ? 0
                              : lblTimeDateStamp->fontMetrics().horizontalAdvance(lblTimeDateStamp->text()) + 8;
    // The total moves down beside the desk's name where the date would not show whole beside it.
    const bool totalBelow = x + dateWidth + totalWidth > inner;
    lblTotal->setGeometry(inner - totalWidth, totalBelow ? rowH : 0, totalWidth, rowH);
    if (!lblTimeDateStamp->isHidden())
        lblTimeDateStamp->setGeometry(x, 0, qMax(0, inner - (totalBelow ? 0 : totalWidth) - x), rowH);
    const int tillRoom = qMax(0, inner - (totalBelow ? totalWidth : 0));
    LayoutTilloraName->setGeometry(0, rowH, tillRoom, rowH);
    const int tillWidth = LblTillora->fontMetrics().horizontalAdvance(LblTillora->text()) + 8;
    LblTillora->setGeometry(0, 0, tillWidth, rowH);
    lblTilloraName->setGeometry(tillWidth, 0, qMax(0, tillRoom - tillWidth), rowH);
    // Each line keeps its own y and height; only its width follows the block.
    for (TFrameOrderPaymentType* line : Lines)
        line->setGeometry(0, line->y(), inner, line->height());
}
