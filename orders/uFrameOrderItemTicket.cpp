/*
 * Draws one show block of the current-order panel: a rounded panel with a title row (room-map key
 * and line-count badge), an optional start-time row and a stack of order lines. Bind reads the
 * MemTable cursor for as long as ShowId matches, making a ticket-detail line per ticket row and
 * one product line per run of equal shop rows, and adds each line to the global lists, the stack
 * and Lines. OriginalHeight holds the expanded height; a click on the panel outside the lines
 * toggles between it and unExpandedRowHeight. Lines report height changes through
 * LineHeightChanged, which re-sums at once and leaves restacking and OnHeightChanged to the event
 * loop.
 */
#include "orders/uFrameOrderItemTicket.h"

#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uCommon.h"
#include "orders/uFrameOrderItemProductDetail.h"
#include "orders/uFrameOrderItemTicketDetail.h"
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"

#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

// Every line any block binds is appended to these lists; nothing here removes them.
QList<TFrameOrderItemTicketDetail*> OrderItemDetailTickets;
QList<TFrameOrderItemProductDetail*> OrderItemDetailProducts;
// Collapsed height of a block: one row plus 52 px.
int unExpandedRowHeight = uCommon::Row_Height + 52;

namespace {
constexpr int kMargin = 10;    // left, top and right of the rounded panel
constexpr int kPadding = 10;   // inside it
} // namespace

void TOrderBlockPanel::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes Qt deliver the matching release to this panel.
    event->accept();
}

void TOrderBlockPanel::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left release still inside the panel counts, so a press dragged off it does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        OnClick(event->position().toPoint());
}

TFrameOrderItemTicket::TFrameOrderItemTicket(QWidget* parent) : QWidget(parent)
{
    PanelWrap = new TOrderBlockPanel(this);
    PanelWrap->setObjectName(QStringLiteral("PanelWrap"));
    OrderLines::SetStyle(PanelWrap, QStringLiteral("_panelRoundstyle"));
    PanelWrap->OnClick = [this](QPoint pos) { PanelWrapClick(pos); };

    LayoutTitleRow = new QWidget(PanelWrap);
    LayoutTitleRow->setObjectName(QStringLiteral("LayoutTitleRow"));
    LayoutTitleRow->setFixedHeight(uCommon::Row_Height);
    lblEventTitle = new TElidedLabel(LayoutTitleRow);
    lblEventTitle->setObjectName(QStringLiteral("lblEventTitle"));
    QFont bold = lblEventTitle->font();
    bold.setBold(true);
    lblEventTitle->setFont(bold);
    btnRoommap = new QToolButton(LayoutTitleRow);
    btnRoommap->setObjectName(QStringLiteral("btnRoommap"));
    btnRoommap->setAutoRaise(true);
    btnRoommap->setToolTip(QStringLiteral("Zaalkaart"));
    TStyles::BindIcon(btnRoommap, QStringLiteral("seatmap"));
    connect(btnRoommap, &QToolButton::clicked, this, [this] {
        // The show and its location go into the shared uCommon fields before the message is sent.
        uCommon::CurrentShowId = ShowId;
        uCommon::CurrentShowLocation = fLocation;
        TMsg::Send(TShowRoommapMessage{0});
    });
    PanelPrice = new QFrame(LayoutTitleRow);
    PanelPrice->setObjectName(QStringLiteral("PanelPrice"));
    OrderLines::SetStyle(PanelPrice, QStringLiteral("_badgestyle"));
    PanelPrice->setFixedWidth(uCommon::Row_Height);
    lblCount = new QLabel(PanelPrice);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblCount->setAlignment(Qt::AlignCenter);

    LayoutTimeRow = new QWidget(PanelWrap);
    LayoutTimeRow->setObjectName(QStringLiteral("LayoutTimeRow"));
    // Two thirds of a row, truncated: a row of 30 gives 20.
    LayoutTimeRow->setFixedHeight(int(uCommon::Row_Height / 1.5));
    lblShowTime = new TElidedLabel(LayoutTimeRow);
    lblShowTime->setObjectName(QStringLiteral("lblShowTime"));

    LayoutTickets = new TOrderStack(PanelWrap);
    LayoutTickets->setObjectName(QStringLiteral("LayoutTickets"));
}

void TFrameOrderItemTicket::Bind(MemTable& view)
{
    // Painting stays off while the lines are created and is turned back on at the end.
    setUpdatesEnabled(false);
    // While set, height reports from new lines are ignored; Bind sums them itself at the end.
    fBinding = true;
    // The cursor must be on the block's first row; the header texts come from it.
    const TRecordView first = view.Current();
    fLocation = first.AsString(QStringLiteral("Location"));
    lblEventTitle->setText(first.AsString(QStringLiteral("ShowTitle")));
    const QDateTime start = first.AsDateTime(QStringLiteral("ShowDateTimeStart"));
    lblShowTime->setText(QStringLiteral("Start:  ") + OrderLines::DateText(QStringLiteral("ddd d-mmm h:nn"), start)
                         + QStringLiteral(" / ") + fLocation);
    btnRoommap->setVisible(first.AsBoolean(QStringLiteral("HasRoommap")));
    // The time row hides for a start year before 1920 or for a shop product.
    LayoutTimeRow->setVisible(!(start.date().year() < 1920 || first.AsBoolean(QStringLiteral("IsShopProduct"))));

    int running = 0;
    fRowCount = 0;
    const auto field = [&view](const char* name) { return view.FieldByName(QString::fromLatin1(name)); };
    // Rows are consumed while ShowId matches, leaving the cursor on the first row of another show
    // or at Eof.
    while (!view.Eof() && field("ShowId").AsInteger() == ShowId) {
        const TRecordView row = view.Current();
        // The name joins the OrderItemId with the number of rows counted so far.
        const QString name = QStringLiteral("fttd%1%2").arg(row.AsInteger(QStringLiteral("OrderItemId"))).arg(fRowCount);
        QWidget* line = nullptr;
        if (row.AsBoolean(QStringLiteral("IsShopProduct"))) {
            auto* product = new TFrameOrderItemProductDetail(LayoutTickets);
            product->setObjectName(name);
            OrderItemDetailProducts << product;
            product->SetIsShopProduct(true);
            product->OrderItemId = row.AsInteger(QStringLiteral("OrderItemId"));
            product->RebookOrderId = row.AsInteger(QStringLiteral("OrderItemRebookOrderId"));
            product->BookedbackInDetailId = row.AsInteger(QStringLiteral("BookedBackIn"));
            product->ShowId = ShowId;
            product->TicketTypeId = row.AsInteger(QStringLiteral("TicketTypeId"));
            product->RankId = 0;
            product->Amount = row.AsCurrency(QStringLiteral("SalePrice"));
            product->lblProductName->setText(row.AsString(QStringLiteral("TicketTypeName")));
            product->lblPrice->setText(OrderLines::MoneyText(product->Amount));
            const QString typeName = row.AsString(QStringLiteral("TicketTypeName"));
            // Equal rows that follow join the line.
            while (!view.Eof() && field("ShowId").AsInteger() == ShowId && field("IsShopProduct").AsBoolean()
                   && field("TicketTypeId").AsInteger() == product->TicketTypeId
                   && field("TicketTypeName").AsString() == typeName
                   && field("SalePrice").AsCurrency() == product->Amount) {
                // The starting row is still current, so it passes the test and is summed too.
                // Three equal rows at 2.50 with Count 1 each give Total 7.50, Count 3, three ids
                // and fRowCount up by 3.
                product->Total += field("SalePrice").AsCurrency();
                product->Count += field("Count").AsInteger();
                product->MergedOrderItemIds << field("OrderItemId").AsInteger();
                ++fRowCount;
                view.Next();
            }
            // Bind gets the row the line started on.
            product->Bind(row);
            line = product;
        } else {
            auto* ticket = new TFrameOrderItemTicketDetail(LayoutTickets);
            ticket->setObjectName(name);
            OrderItemDetailTickets << ticket;
            // A ticket row always counts once and moves the cursor one row.
            ++fRowCount;
            ticket->OrderItemId = row.AsInteger(QStringLiteral("OrderItemId"));
            ticket->RebookOrderId = row.AsInteger(QStringLiteral("OrderItemRebookOrderId"));
            ticket->BookedbackInDetailId = row.AsInteger(QStringLiteral("BookedBackIn"));
            ticket->ShowId = ShowId;
            ticket->TicketTypeId = row.AsInteger(QStringLiteral("TicketTypeId"));
            ticket->RankId = row.AsInteger(QStringLiteral("RankId"));
            ticket->Count = row.AsInteger(QStringLiteral("Count"));
            // The ticket name takes clicks only when CanEditTicketType is set.
            ticket->lblTicketName->SetHitTest(CanEditTicketType);
            ticket->OnHeightChanged = [this] { LineHeightChanged(); };
            ticket->Bind(row);
            view.Next();
            line = ticket;
        }
        LayoutTickets->Items << line;
        Lines << line;
        // Heights are taken as each line has them right after its own Bind.
        running += line->height();
    }
    lblCount->setText(QString::number(fRowCount));
    SumLines(running);
    fBinding = false;
    // A freshly bound block always opens expanded.
    setFixedHeight(OriginalHeight);
    Arrange();
    LayoutTickets->Restack();
    setUpdatesEnabled(true);
}

void TFrameOrderItemTicket::SumLines(int linesHeight)
{
    LayoutTickets->setFixedHeight(linesHeight);
    const int timeHeight = LayoutTimeRow->isHidden() ? 0 : LayoutTimeRow->height();
    OriginalHeight = LayoutTitleRow->height() + linesHeight + kMargin + 2 * kPadding + timeHeight;
}

void TFrameOrderItemTicket::LineHeightChanged()
{
    // A line's height follows its width, which it gets while the block is laid out: the block takes
    // the lines' new sum at once, and places them and has the panel follow on the next turn of the
    // event loop (once for all lines that changed).
    if (fBinding)
        return;   // the block sums its lines when it has them all
    // A report arriving during the sum is only noted; the loop below runs again for it.
    if (fSumming) {
        fSumAgain = true;   // (sizing the lines' stack resizes the lines that follow)
        return;
    }
    fSumming = true;
    do {
        fSumAgain = false;
        int running = 0;
        for (const QWidget* line : std::as_const(Lines))
            running += line->height();
        // Nothing changes when the sum still matches the stack, which ends the loop.
        if (running != LayoutTickets->height()) {
            const bool expanded = IsExpanded();
            SumLines(running);
            // A collapsed block keeps its collapsed height; the new OriginalHeight waits for the
            // next Expand.
            if (expanded)
                setFixedHeight(OriginalHeight);
        }
    } while (fSumAgain);
    fSumming = false;
    // One queued callback serves every line that changes before it runs.
    if (fLinesQueued)
        return;
    fLinesQueued = true;
    // With this as context, the callback is dropped if the block is destroyed first.
    QTimer::singleShot(0, this, [this] {
        fLinesQueued = false;
        LayoutTickets->Restack();
        Arrange();
        if (OnHeightChanged)
            OnHeightChanged();
    });
}

void TFrameOrderItemTicket::Expand()
{
    if (height() != OriginalHeight)
        setFixedHeight(OriginalHeight);
    LayoutTickets->show();
    Arrange();
}

void TFrameOrderItemTicket::Shrink()
{
    if (height() != unExpandedRowHeight)
        setFixedHeight(unExpandedRowHeight);
    LayoutTickets->hide();
    Arrange();
}

void TFrameOrderItemTicket::PanelWrapClick(QPoint pos)
{
    // A click inside the shown line stack is left to the lines.
    if (!LayoutTickets->isHidden() && LayoutTickets->geometry().contains(pos))
        return;   // a click on a line is the line's
    if (IsExpanded()) {
        Shrink();
    } else {
        Expand();
        // The fade plays only when opening.
        OrderLines::FadeIn(LayoutTickets, OrderPanelTimings.FadeMs, 0);
    }
    if (OnHeightChanged)
        OnHeightChanged();
}

void TFrameOrderItemTicket::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Arrange();
}

void TFrameOrderItemTicket::Arrange()
{
    // The panel is inset kMargin on the left, top and right, with no bottom margin.
    PanelWrap->setGeometry(kMargin, kMargin, qMax(0, width() - 2 * kMargin), qMax(0, height() - kMargin));
    const int inner = qMax(0, PanelWrap->width() - 2 * kPadding);
    int y = kPadding;
    LayoutTitleRow->setGeometry(kPadding, y, inner, LayoutTitleRow->height());
    const int rowH = LayoutTitleRow->height();
    // The badge sits at the right of the title row, 4 px in from top and bottom; the room-map key
    // and then the title fill leftward from it.
    PanelPrice->setGeometry(inner - PanelPrice->width(), 4, PanelPrice->width(), rowH - 8);
    lblCount->setGeometry(0, 0, PanelPrice->width(), PanelPrice->height());
    int right = PanelPrice->x() - 4;
    if (!btnRoommap->isHidden()) {
        btnRoommap->setGeometry(right - rowH, 0, rowH, rowH);
        right -= rowH + 4;
    }
    lblEventTitle->setGeometry(0, 0, qMax(0, right), rowH);
    y += rowH;
    if (!LayoutTimeRow->isHidden()) {
        LayoutTimeRow->setGeometry(kPadding, y, inner, LayoutTimeRow->height());
        lblShowTime->setGeometry(0, 0, inner, LayoutTimeRow->height());
        y += LayoutTimeRow->height();
    }
    if (!LayoutTickets->isHidden())
        LayoutTickets->setGeometry(kPadding, y, inner, LayoutTickets->height());
}
