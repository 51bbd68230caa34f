/*
 * Builds and refreshes the order panel: a scroll area whose content stack holds two message bars,
 * the order number and status, rebook links, an optional tables frame, a nested stack of per-show
 * ticket blocks and a payments block. Bind rebuilds the whole view from dmMain's tables on every
 * call and bumps a generation counter, so late ticket-type answers can tell that their label has
 * gone. Relayout sizes everything from the frame's size and runs after each change of content or
 * size. Message bus subscriptions made in the constructor drive ticket type changes, product picks
 * for discounts or revenue types, and rebinding.
 */
#include "orders/uFrameOrderItems.h"

#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"
#include "orders/uFrameOrderItemProductDetail.h"
#include "orders/uFrameOrderItemTicket.h"
#include "orders/uFrameOrderItemTicketDetail.h"
#include "orders/uFrameOrderPaymentType.h"
#include "orders/uFrameOrderPaymentTypes.h"
#include "orders/uFrameOrderTables.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/uFormBase.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSequentialAnimationGroup>
#include <QTimer>
#include <QToolButton>

// Global pointer to a panel; the destructor clears it only when it still points at the panel being
// destroyed.
TFrameOrderItems* frameOrderItems = nullptr;

namespace {

// The caller picks the object name, so each bar's close button can be found by its own name.
QToolButton* CrossButton(QWidget* parent, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    button->setToolTip(QStringLiteral("Sluiten"));
    TStyles::BindIcon(button, QStringLiteral("close"));
    return button;
}

// A one-row bar: the label fills it, the close button sits at the right.
class TMessageBar : public QFrame
{
public:
    // The label and close button are handed back through the reference parameters, so the caller's
    // fields get filled while the bar keeps its own copies for layout.
    TMessageBar(QWidget* parent, QLabel*& label, QToolButton*& close, const char* closeName) : QFrame(parent)
    {
        label = new QLabel(this);
        label->setWordWrap(true);
        close = CrossButton(this, closeName);
        fLabel = label;
        fClose = close;
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        // The close button is 30×30, 4 px from the right edge and centred vertically. The label
        // runs from x=10 to 38 px short of the right edge. For a 300×50 bar the button goes to
        // (266,10) and the label is 252 wide. qMax keeps the label width non-negative on very
        // narrow bars.
        fClose->setGeometry(width() - 34, (height() - 30) / 2, 30, 30);
        fLabel->setGeometry(10, 0, qMax(0, width() - 48), height());
    }

private:
    QLabel* fLabel;
    QToolButton* fClose;
};

// The two rebook links side by side.
class TActionsRow : public QWidget
{
public:
    using QWidget::QWidget;
    // Laid out left to right in list order.
    QList<QPushButton*> Buttons;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        int x = 0;
        for (QPushButton* b : Buttons) {
            // Hidden buttons take no room, so a single visible link starts at x=0.
            if (b->isHidden())
                continue;
            // Each button is as wide as its text plus 30 px and is inset 4 px top and bottom, with
            // 10 px between buttons.
            const int w = b->fontMetrics().horizontalAdvance(b->text()) + 30;
            b->setGeometry(x, 4, w, height() - 8);
            x += w + 10;
        }
    }
};

} // namespace

// --------------------------------------------------------------------------- change box

void TTicketTypeComboBox::showPopup()
{
    // The flag makes hidePopup emit PopupClosed only once per opened popup, so a hidePopup with no
    // popup open never triggers the change handler.
    fPopupOpen = true;
    QComboBox::showPopup();
}

void TTicketTypeComboBox::hidePopup()
{
    QComboBox::hidePopup();
    if (fPopupOpen) {
        fPopupOpen = false;
        emit PopupClosed();
    }
}

// --------------------------------------------------------------------------------- panel

TFrameOrderItems::TFrameOrderItems(QObject* owner, QWidget* parent) : TframeBase(owner, parent)
{
    setObjectName(QStringLiteral("frameOrderItems"));
    LayoutContent = new QWidget(this);
    LayoutContent->setObjectName(QStringLiteral("LayoutContent"));

    // A faint ticket picture at 10% opacity fills the content area behind the empty-order text. It
    // ignores the mouse, so it never takes clicks from what lies under it.
    SVG2LinkedImageZK = new QLabel(LayoutContent);
    SVG2LinkedImageZK->setObjectName(QStringLiteral("SVG2LinkedImageZK"));
    SVG2LinkedImageZK->setAlignment(Qt::AlignCenter);
    SVG2LinkedImageZK->setAttribute(Qt::WA_TransparentForMouseEvents);
    SVG2LinkedImageZK->setPixmap(TStyles::TintedIcon(QStringLiteral("ticket"), QSize(160, 160)).pixmap(160, 160));
    auto* faint = new QGraphicsOpacityEffect(SVG2LinkedImageZK);
    faint->setOpacity(0.1);
    SVG2LinkedImageZK->setGraphicsEffect(faint);
    SVG2LinkedImageZK->hide();

    scrollboxOrderDetail = new QScrollArea(LayoutContent);
    scrollboxOrderDetail->setObjectName(QStringLiteral("scrollboxOrderDetail"));
    scrollboxOrderDetail->setFrameShape(QFrame::StyledPanel);
    scrollboxOrderDetail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area does not size its content; Relayout sets fContent's width to the viewport
    // width.
    scrollboxOrderDetail->setWidgetResizable(false);
    fContent = new TOrderStack();
    fContent->setObjectName(QStringLiteral("OrderDetailContent"));
    scrollboxOrderDetail->setWidget(fContent);
    // Watching the viewport catches width changes, such as a vertical scroll bar appearing, so the
    // content can be resized to match.
    scrollboxOrderDetail->viewport()->installEventFilter(this);

    // Widgets parented to fContent are only placed once Bind lists them in fContent->Items.
    pnlRebook = new TMessageBar(fContent, lblRebook, btnClearRebook, "btnClearRebook");
    pnlRebook->setObjectName(QStringLiteral("pnlRebook"));
    pnlRebook->setFixedHeight(50);
    OrderLines::SetStyle(pnlRebook, QStringLiteral("_panelRoundstyleAccent"));
    TQLayout::SetMargins(pnlRebook, QMargins(10, 10, 10, 0));
    lblRebook->setObjectName(QStringLiteral("lblRebook"));
    lblRebook->setText(QStringLiteral("Omboeken is actief. Voeg nu de nieuwe kaarten of producten toe."));
    // Clearing the rebook closes any active rebook and then asks over the message bus for the
    // order items to be reloaded.
    connect(btnClearRebook, &QToolButton::clicked, this, [] {
        if (dmMain)
            dmMain->CloseRebookIfAny();
        TMsg::Send(TReloadOrderItems{});
    });

    pnlProductSelectMessage = new TMessageBar(fContent, lblProductSelectionMessage, btnCloseProductDiscount,
                                              "btnCloseProductDiscount");
    pnlProductSelectMessage->setObjectName(QStringLiteral("pnlProductSelectMessage"));
    pnlProductSelectMessage->setFixedHeight(44);
    TQLayout::SetMargins(pnlProductSelectMessage, QMargins(10, 10, 10, 0));
    lblProductSelectionMessage->setObjectName(QStringLiteral("lblProductSelectionMessage"));
    lblProductSelectionMessage->setText(QStringLiteral("Kies een product voor uw korting."));
    OrderLines::SetStyle(lblProductSelectionMessage, QStringLiteral("_labelsignalstyle"));
    connect(btnCloseProductDiscount, &QToolButton::clicked, this, [this] { EndProductPick(); });

    tbOrderNr = new QLineEdit(fContent);
    tbOrderNr->setObjectName(QStringLiteral("tbOrderNr"));
    tbOrderNr->setReadOnly(true);
    tbOrderNr->setAlignment(Qt::AlignCenter);
    tbOrderNr->setFrame(false);
    OrderLines::SetStyle(tbOrderNr, QStringLiteral("_transparentedit"));
    tbOrderNr->setFixedHeight(30);
    TQLayout::SetMargins(tbOrderNr, QMargins(10, 4, 10, 0));

    lblStatusOrderText = new QLabel(fContent);
    lblStatusOrderText->setObjectName(QStringLiteral("lblStatusOrderText"));
    lblStatusOrderText->setAlignment(Qt::AlignCenter);
    lblStatusOrderText->setWordWrap(true);
    TQLayout::SetMargins(lblStatusOrderText, QMargins(10, 0, 10, 0));

    auto* actions = new TActionsRow(fContent);
    LayoutActions = actions;
    LayoutActions->setObjectName(QStringLiteral("LayoutActions"));
    LayoutActions->setFixedHeight(40);
    TQLayout::SetMargins(LayoutActions, QMargins(10, 4, 10, 0));
    btnRebookBy = new QPushButton(QStringLiteral("Omgeboekt naar"), LayoutActions);
    btnRebookBy->setObjectName(QStringLiteral("btnRebookBy"));
    btnOriginalRebookOrder = new QPushButton(QStringLiteral("Omboeking van"), LayoutActions);
    btnOriginalRebookOrder->setObjectName(QStringLiteral("btnOriginalRebookOrder"));
    actions->Buttons = {btnRebookBy, btnOriginalRebookOrder};
    // Both lambdas read their tag when clicked, so each click sends the order id stored by the
    // most recent Bind.
    connect(btnRebookBy, &QPushButton::clicked, this, [this] { TMsg::Send(TOrderIdMessage{fRebookByTag}); });
    connect(btnOriginalRebookOrder, &QPushButton::clicked, this,
            [this] { TMsg::Send(TOrderIdRebookedByMessage{false, fOriginalRebookOrderTag}); });

    // A nested stack inside fContent: the ticket blocks of the order, followed by the
    // drop-reservation button.
    LayoutScrollArea = new TOrderStack(fContent);
    LayoutScrollArea->setObjectName(QStringLiteral("LayoutScrollArea"));
    btnDropReservation = new TTQButton(LayoutScrollArea);
    btnDropReservation->setObjectName(QStringLiteral("btnDropReservation"));
    btnDropReservation->SetTQButtonType(TTQButtonType::tqPlainType);
    btnDropReservation->setText(QStringLiteral("Annuleer deze lege tafel boeking"));
    btnDropReservation->setFixedHeight(40);
    TQLayout::SetMargins(btnDropReservation, QMargins(10, 10, 10, 0));
    // The button is enabled only for users with the Terugboeken role, which Bind checks on every
    // rebuild.
    connect(btnDropReservation, &QToolButton::clicked, this, [] { TMsg::Send(TBookbackEmptyReservationMessage{}); });

    lblNoItems = new QLabel(QStringLiteral("Sla een kaart of een product aan."), LayoutContent);
    lblNoItems->setObjectName(QStringLiteral("lblNoItems"));
    lblNoItems->setAlignment(Qt::AlignCenter);
    lblNoItems->setWordWrap(true);   // a narrow order column shows it on more lines, whole
    lblNoItems->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The ticket type combo is parked on the frame while idle. ChangeTicketType moves it onto the
    // clicked label, and GiveComboBack brings it back.
    cmbChangeTicketType = new TTicketTypeComboBox(this);
    cmbChangeTicketType->setObjectName(QStringLiteral("cmbChangeTicketType"));
    connect(cmbChangeTicketType, &TTicketTypeComboBox::PopupClosed, this, [this] { cmbChangeTicketTypeClosePopup(); });

    // The state of a new panel.
    pnlRebook->hide();
    pnlProductSelectMessage->hide();
    btnDropReservation->hide();
    LayoutActions->hide();
    tbOrderNr->hide();
    lblStatusOrderText->hide();
    lblNoItems->hide();
    cmbChangeTicketType->hide();
    unExpandedRowHeight = uCommon::Row_Height + 52;
    OrderItemDetailTickets.clear();
    OrderItemDetailProducts.clear();

    // Each subscription id is kept for the destructor. The handlers capture this, so they must be
    // unsubscribed before the panel goes.
    fSubscriberIdChangeTicketTypeMessage = TMsg::Subscribe<TChangeTicketTypeMessage>(
        [this](const TChangeTicketTypeMessage& m) { ChangeTicketType(m); });
    fSubscriberIdRequestUserSelectedProductForDiscountMessage =
        TMsg::Subscribe<TRequestUserSelectedProductForDiscountMessage>(
            [this](const TRequestUserSelectedProductForDiscountMessage&) { StartDiscountPick(); });
    fSubscriberIdRevenueTypeSelectTypeMessage = TMsg::Subscribe<TRevenueTypeSelectTypeMessage>(
        [this](const TRevenueTypeSelectTypeMessage& m) { StartRevenuePick(m); });
    // Bind(-1) rebuilds without fading the lines stack, because a negative id matches neither fade
    // branch in Bind.
    fBindCardMessage = TMsg::Subscribe<TBindCardMessage>([this](const TBindCardMessage&) { Bind(-1); });
    // Gives the widgets their first geometry before any bind.
    Relayout();
}

TFrameOrderItems::~TFrameOrderItems()
{
    // Unsubscribing comes first, so no message reaches a panel that is being torn down.
    TMsg::UnSubscribe<TChangeTicketTypeMessage>(fSubscriberIdChangeTicketTypeMessage);
    TMsg::UnSubscribe<TRequestUserSelectedProductForDiscountMessage>(
        fSubscriberIdRequestUserSelectedProductForDiscountMessage);
    TMsg::UnSubscribe<TRevenueTypeSelectTypeMessage>(fSubscriberIdRevenueTypeSelectTypeMessage);
    TMsg::UnSubscribe<TBindCardMessage>(fBindCardMessage);
    // The combo may sit on a label inside a ticket block. Reparenting it before the blocks are
    // deleted keeps it from being deleted along with them.
    GiveComboBack();
    OrderItemDetailTickets.clear();
    OrderItemDetailProducts.clear();
    qDeleteAll(fOrderItemList);
    fOrderItemList.clear();
    if (frameOrderItems == this)
        frameOrderItems = nullptr;
}

// The owning form decides when the owner is a TFormBase; otherwise dmMain decides. Without either,
// the answer is false.
bool TFrameOrderItems::UserHasRole(TRolls role) const
{
    if (auto* form = qobject_cast<TFormBase*>(Owner()))
        return form->IsInRole(role);
    return dmMain && dmMain->IsInRole(role);
}

void TFrameOrderItems::GiveComboBack()
{
    cmbChangeTicketType->hide();
    if (cmbChangeTicketType->parentWidget() != this)
        cmbChangeTicketType->setParent(this);
    // Clearing fComboLabel makes any pending ticket-type answer return without showing the combo.
    fComboLabel.clear();
}

void TFrameOrderItems::ClearOrderView()
{
    // The box first, then the line lists: nothing may point into the blocks that go now.
    GiveComboBack();
    OrderItemDetailTickets.clear();
    OrderItemDetailProducts.clear();
    // Blocks are hidden at once but deleted on a later event loop pass via deleteLater.
    for (TFrameOrderItemTicket* block : fOrderItemList) {
        block->hide();
        block->deleteLater();
    }
    fOrderItemList.clear();
    SetNoItemsVisible(false);
    for (QWidget* w : std::initializer_list<QWidget*>{FrameOrderPaymentTypes, frmOrderTables}) {
        if (w) {
            w->hide();
            w->deleteLater();
        }
    }
    // Both fields are reset so later code can test them for null to see whether this bind created
    // a frame.
    FrameOrderPaymentTypes = nullptr;
    frmOrderTables = nullptr;
}

// OrderItemId selects the fade: above 0 fades only the ticket lines with that id, 0 fades the
// whole lines stack, and a negative value fades no lines. The payments block fades whenever one is
// built.
void TFrameOrderItems::Bind(int OrderItemId)
{
    // Any ticket-type answer requested before this point compares its saved generation with this
    // one and is dropped.
    ++fBindGeneration;
    // 1. The panel's own controls.
    pnlRebook->hide();
    btnDropReservation->hide();
    btnDropReservation->setEnabled(UserHasRole(TRolls::Terugboeken));
    LayoutActions->hide();
    btnRebookBy->hide();
    btnOriginalRebookOrder->hide();
    // 2. Away with the previous rebuild (a fade of the list it started included).
    ClearOrderView();
    OrderLines::StopFade(LayoutScrollArea);
    // 3.
    EndProductPick();
    // Without dmMain the panel stays cleared and only the panel's own controls are reset.
    if (!dmMain)
        return;
    if (HasRow(dmMain->TableOrderDetails)) {
        // Controls are disabled while the grouped view is refreshed, so bound views do not follow
        // each intermediate change.
        dmMain->vqOrderDetailsGrouped->DisableControls();
        dmMain->RefreshOrderDetailsGrouped();
        dmMain->vqOrderDetailsGrouped->EnableControls();
    }
    // 4. Order number and status.
    tbOrderNr->setText(OrderNrText);
    tbOrderNr->setVisible(!OrderNrText.isEmpty());
    lblStatusOrderText->setText(StatusText);
    lblStatusOrderText->setVisible(!StatusText.isEmpty());
    // 5. Rebook links.
    MemTable* details = dmMain->TableOrderDetails;
    // At most one link shows. A positive RebookOrderId on the current detail row wins. Otherwise,
    // a rebook payment type shows the other link, tagged with the detail row's OrderId, or with
    // TableOrderId() when that is 0 or there is no row.
    const int rebookOrderId = HasRow(details) ? details->Current().AsInteger(QStringLiteral("RebookOrderId")) : 0;
    if (rebookOrderId > 0) {
        LayoutActions->show();
        btnRebookBy->show();
        fRebookByTag = rebookOrderId;
    } else if (dmMain->OrderHasRebookPaymenttype()) {
        LayoutActions->show();
        btnOriginalRebookOrder->show();
        const int orderId = HasRow(details) ? details->Current().AsInteger(QStringLiteral("OrderId")) : 0;
        fOriginalRebookOrderTag = orderId > 0 ? orderId : dmMain->TableOrderId();
    }
    // 6. Tables.
    const bool barRegister = MemberFlag(QStringLiteral("HasBarRegisterModule"));
    if (barRegister && HasRow(dmMain->tblHorecaTablesInOrder)) {
        frmOrderTables = new TfrmOrderTables(this, fContent);
        TQLayout::SetMargins(frmOrderTables, QMargins(0, 0, 0, 0));
        frmOrderTables->Bind();
        frmOrderTables->show();
        if (!HasRow(details))
            btnDropReservation->show();
    }
    // The list order is the top-to-bottom order. It is rebuilt from scratch each time, so widgets
    // from the previous bind drop out.
    fContent->Items = {pnlRebook, pnlProductSelectMessage, tbOrderNr, lblStatusOrderText};
    if (frmOrderTables)
        fContent->Items << frmOrderTables;
    fContent->Items << LayoutActions << LayoutScrollArea;
    LayoutScrollArea->Items = {};

    // 7. No lines.
    if (!HasRow(details)) {
        // For an empty order the stack holds only the drop key, the empty text shows, the view
        // scrolls to the top, and any saved position is discarded.
        LayoutScrollArea->Items << btnDropReservation;
        SetNoItemsVisible(true);
        Relayout();
        scrollboxOrderDetail->verticalScrollBar()->setValue(0);
        fInMemViewportPos = QPoint();
        return;
    }
    // 8.
    SetNoItemsVisible(false);
    if (dmMain->IsRebookActive())
        pnlRebook->show();
    // 9.
    const int orderStatus = HasRow(dmMain->TableOrder) ? dmMain->TableOrder->Current().AsInteger(QStringLiteral("Status")) : 0;
    const bool canEditTicketType =
        UserHasRole(TRolls::CanEditTicketTypeAndPriceDirectlyTillora) && (orderStatus & 0xFF) != 0;
    // 10. One block per run of rows of a show, in the order of the grouped view.
    fContent->setUpdatesEnabled(false);
    MemTable* view = dmMain->vqOrderDetailsGrouped;
    view->DisableControls();
    if (view->Active())
        view->First();
    while (view->Active() && !view->Eof()) {
        auto* block = new TFrameOrderItemTicket(LayoutScrollArea);
        block->ShowId = view->Current().AsInteger(QStringLiteral("ShowId"));
        block->CanEditTicketType = canEditTicketType;
        fOrderItemList << block;
        // The record number before the bind shows whether the block moved the cursor. Without that
        // check, a block that took no row would make the loop build blocks for the same row
        // forever.
        const int before = view->RecNo();
        block->Bind(*view);
        if (view->RecNo() == before && !view->Eof())
            view->Next();   // a block always takes at least its first row
        // A block whose height changes triggers a relayout of the whole panel.
        block->OnHeightChanged = [this] { Relayout(); };
        LayoutScrollArea->Items << block;
    }
    // The grouped view is left on its first row after the walk.
    if (view->Active())
        view->First();
    view->EnableControls();
    LayoutScrollArea->Items << btnDropReservation;
    // 11. Payments.
    int dummy = 0;
    // BuildPayments ignores its argument; it only sets FrameOrderPaymentTypes when it builds a
    // block.
    BuildPayments(dummy);
    if (FrameOrderPaymentTypes)
        fContent->Items << FrameOrderPaymentTypes;
    // 12.
    ApplyExpandState();
    for (TFrameOrderItemTicket* block : fOrderItemList)
        block->show();
    fContent->setUpdatesEnabled(true);
    Relayout();
    // 13. Scroll position.
    const int target = fInMemViewportPos.y() > 0 ? fInMemViewportPos.y() : 0;
    scrollboxOrderDetail->verticalScrollBar()->setValue(target);
    if (target > 0 && scrollboxOrderDetail->verticalScrollBar()->value() != target) {
        QPointer<QScrollArea> area = scrollboxOrderDetail;
        QTimer::singleShot(0, this, [area, target] {
            if (area)
                area->verticalScrollBar()->setValue(target);
        });
    }
    // Cleared, so the next rebuild starts at the top unless a position is saved again.
    fInMemViewportPos = QPoint();
    // 14. Fades.
    if (OrderItemId > 0) {
        for (TFrameOrderItemTicketDetail* line : OrderItemDetailTickets)
            if (line->OrderItemId == OrderItemId)
                OrderLines::FadeIn(line, OrderPanelTimings.FadeMs, OrderPanelTimings.FadeDelayMs);
    } else if (OrderItemId == 0) {
        OrderLines::FadeIn(LayoutScrollArea, OrderPanelTimings.FadeMs, OrderPanelTimings.FadeDelayMs);
    }
    if (FrameOrderPaymentTypes)
        OrderLines::FadeIn(FrameOrderPaymentTypes, OrderPanelTimings.FadeMs, OrderPanelTimings.FadeDelayMs);
    // 15.
    for (TFrameOrderItemTicketDetail* line : OrderItemDetailTickets)
        line->SetIsChecked(line->IsChecked());
    for (TFrameOrderItemProductDetail* line : OrderItemDetailProducts)
        line->SetIsChecked(line->IsChecked());
}

void TFrameOrderItems::BuildPayments(int&)
{
    MemTable* done = dmMain->TableOrderPaymenttypesDone;
    MemTable* entered = dmMain->TableOrderPaymentTypes;
    const bool committed = HasRow(done);
    // The committed payments win. Entered payments are used only when no committed rows exist;
    // otherwise there is no source.
    MemTable* source = committed ? done : HasRow(entered) ? entered : nullptr;
    // A committed order without payments (a reservation, a waiting list) still names the desk that
    // made it: the block then holds the desk only, without title and total. The order's info must be
    // that of the order on screen (the last order loaded).
    const int status = dmMain->OrderStatus();
    const bool committedOrder = status != 3 && status != 255;
    // The desk-only case needs no payment source, a status other than those two values, a
    // done-info row, and a ReqOrderDetails row for the order currently loaded.
    const bool deskOnly = !source && committedOrder && HasRow(dmMain->TableOrderDoneInfo)
                          && HasRow(dmMain->ReqOrderDetails)
                          && dmMain->ReqOrderDetails->Current().AsInteger(QStringLiteral("orderId")) == dmMain->TableOrderId();
    if (!source && !deskOnly)
        return;
    auto* block = new TFrameOrderPaymentTypes(fContent);
    block->setUpdatesEnabled(false);
    // Lines are stacked from just under the title, and position accumulates their heights.
    int position = TFrameOrderPaymentTypes::TitleHeight;
    Currency total;
    block->lblPaymentTitle->show();
    block->lblTimeDateStamp->show();
    const QDateTime stamp = committed ? done->Current().AsDateTime(QStringLiteral("timeDateStamp")) : QDateTime();
    // Title and time stamp show only for a paid, committed order with a valid stamp in 1901 or
    // later. Otherwise the desk name comes from TableTilloras instead of the done info.
    if (!dmMain->OrderIsPayed() || !committed || !stamp.isValid() || stamp.date().year() < 1901) {
        block->lblPaymentTitle->hide();
        block->lblTimeDateStamp->hide();
        block->lblTilloraName->setText(
            HasRow(dmMain->TableTilloras) ? dmMain->TableTilloras->Current().AsString(QStringLiteral("Name")) : QString());
    } else {
        block->lblTimeDateStamp->setText(OrderLines::DateText(QStringLiteral("ddd ddddd t"), stamp));
        block->lblTilloraName->setText(HasRow(dmMain->TableOrderDoneInfo)
                                           ? dmMain->TableOrderDoneInfo->Current().AsString(QStringLiteral("tilloraName"))
                                           : QString());
    }
    if (deskOnly) {
        // The desk-only block takes its name from the done info, drops the total, and is only the
        // title height plus twice the padding and twice the margin high.
        block->lblTilloraName->setText(dmMain->TableOrderDoneInfo->Current().AsString(QStringLiteral("tilloraName")));
        block->lblTotal->hide();
        block->setFixedHeight(position + 2 * TFrameOrderPaymentTypes::Padding + 2 * TFrameOrderPaymentTypes::Margin);
        block->setUpdatesEnabled(true);
        block->show();
        FrameOrderPaymentTypes = block;
        return;
    }
    // A clone walks the rows, so the table keeps its own current row.
    std::unique_ptr<MemTable> clone = source->CloneCursor();
    for (clone->First(); !clone->Eof(); clone->Next()) {
        const TRecordView row = clone->Current();
        const int paymentTypeId = row.AsInteger(QStringLiteral("PaymentTypeId"));
        QString name;
        // Committed rows carry their own name. Entered rows only carry an id, which is looked up
        // in TablePaymentTypes; the name stays empty if the id is not found.
        if (committed) {
            name = row.AsString(QStringLiteral("Name"));
        } else {
            MemTable* types = dmMain->TablePaymentTypes;
            uDataHelper::OperateDataSet(*types, [&] {
                if (types->Locate(QStringLiteral("id"), paymentTypeId))
                    name = types->Current().AsString(QStringLiteral("name"));
            });
        }
        const Currency amount = row.AsCurrency(QStringLiteral("Amount"));
        total += amount;
        auto* line = new TFrameOrderPaymentType(block);
        line->SetPayment(paymentTypeId, name, amount, row.AsInteger(QStringLiteral("ExternalTypeId")),
                         row.AsString(QStringLiteral("ExternalRef1")), row.AsString(QStringLiteral("ExternalRef2")),
                         row.AsString(QStringLiteral("ExtraInfo")));
        line->Bind();
        block->AddLine(line, position);
        position += line->height();
    }
    block->lblTotal->setText(OrderLines::MoneyText(total));
    // For example, two lines of 40 px give a block height of TitleHeight + 80 + 2·Padding +
    // 2·Margin.
    block->setFixedHeight(position + 2 * TFrameOrderPaymentTypes::Padding + 2 * TFrameOrderPaymentTypes::Margin);
    block->setUpdatesEnabled(true);
    block->show();
    FrameOrderPaymentTypes = block;
}

void TFrameOrderItems::ApplyExpandState()
{
    for (TFrameOrderItemTicket* block : fOrderItemList) {
        if (fIsExpanded) {
            block->Expand();
            // Expanding also removes any graphics effect left on the block's ticket layout.
            block->LayoutTickets->setGraphicsEffect(nullptr);
        } else {
            block->Shrink();
        }
    }
}

void TFrameOrderItems::SwitchExpand()
{
    fIsExpanded = !fIsExpanded;
    ApplyExpandState();
    // Expanding or shrinking changes block heights, so the stacks must be placed again.
    Relayout();
}

// The steps run outside in. The frame size sets the content area and the scroll area. The viewport
// width then sets fContent's width. The inner stack is restacked before the outer one so the outer
// sees its final height. Overlays come last because they use fContent's height.
void TFrameOrderItems::Relayout()
{
    LayoutContent->setGeometry(0, 0, width(), height());
    scrollboxOrderDetail->setGeometry(0, 0, LayoutContent->width(), LayoutContent->height());
    const int viewportWidth = scrollboxOrderDetail->viewport()->width();
    if (fContent->width() != viewportWidth)
        fContent->resize(viewportWidth, fContent->height());
    LayoutScrollArea->Restack();
    if (!lblStatusOrderText->isHidden()) {
        // Text is measured at the viewport width less 20 px, but never below 50 px. The label then
        // gets the wrapped text height plus 8 px.
        const int w = qMax(50, viewportWidth - 20);
        const QRect text = lblStatusOrderText->fontMetrics().boundingRect(QRect(0, 0, w, 10000), Qt::TextWordWrap,
                                                                         lblStatusOrderText->text());
        lblStatusOrderText->setFixedHeight(text.height() + 8);
    }
    fContent->Restack();
    PlaceOverlays();
}

void TFrameOrderItems::PlaceOverlays()
{
    const QRect area = LayoutContent->rect();
    SVG2LinkedImageZK->setGeometry(area);
    // The label's height is taken for the full area width, plus 10 px.
    const int h = lblNoItems->heightForWidth(area.width()) + 10;
    // Centred, unless what the order shows above it (its tables and the key that drops an empty table
    // booking) reaches down there on a short column: then under that.
    int top = (area.height() - h) / 2;
    if (!lblNoItems->isHidden() && fContent->height() > 0) {
        const int below = fContent->mapTo(LayoutContent, QPoint(0, fContent->height())).y() + 4;
        // For example, an area 600 high with h=60 centres at top=270. If the content ends at 400,
        // below is 404 and top becomes max(270, min(404, 540)) = 404.
        top = qMax(top, qMin(below, area.height() - h));
    }
    lblNoItems->setGeometry(0, top, area.width(), h);
    lblNoItems->raise();
    // The combo is raised only while it is parked on the frame; on a label it lies inside the
    // scroll content.
    if (cmbChangeTicketType->parentWidget() == this)
        cmbChangeTicketType->raise();
}

void TFrameOrderItems::SetNoItemsVisible(bool visible)
{
    const bool wasHidden = lblNoItems->isHidden();
    lblNoItems->setVisible(visible);
    SVG2LinkedImageZK->setVisible(visible);
    // The fade runs only on a switch from hidden to shown, so rebinding an empty order does not
    // fade the text again.
    if (visible && wasHidden)
        OrderLines::FadeIn(lblNoItems, OrderPanelTimings.NoItemsFadeMs, 0);
}

void TFrameOrderItems::resizeEvent(QResizeEvent* event)
{
    TframeBase::resizeEvent(event);
    Relayout();
}

bool TFrameOrderItems::eventFilter(QObject* watched, QEvent* event)
{
    // The relayout is deferred to the next event loop pass, after the scroll area has finished
    // handling its own resize. The event itself is still passed on.
    if (watched == scrollboxOrderDetail->viewport() && event->type() == QEvent::Resize
        && fContent->width() != scrollboxOrderDetail->viewport()->width())
        QTimer::singleShot(0, this, [this] { Relayout(); });
    return TframeBase::eventFilter(watched, event);
}

bool TFrameOrderItems::BlinkRunning() const
{
    return faProductSelectMessage && faProductSelectMessage->state() == QAbstractAnimation::Running;
}

// ------------------------------------------------------------------------------ ticket type

void TFrameOrderItems::ChangeTicketType(const TChangeTicketTypeMessage& message)
{
    // Only a QLabel sender can host the combo. The combo covers the label and extends 5 px further
    // to the left, and Tag remembers which order line it changes.
    auto* label = qobject_cast<QLabel*>(message.Control);
    if (!label || !dmMain)
        return;
    cmbChangeTicketType->hide();
    cmbChangeTicketType->setParent(label);
    cmbChangeTicketType->setGeometry(label->rect().adjusted(-5, 0, 0, 0));
    cmbChangeTicketType->Tag = message.OrderItemId;
    fComboLabel = label;
    const int generation = fBindGeneration;
    QPointer<TFrameOrderItems> self = this;
    // The ticket types arrive asynchronously. The answer captures the generation and label so it
    // can check they are still current.
    dmMain->GetTicketTypesOnly(message.ShowId, message.TicketTypeId, message.RankId, [self, generation, label] {
        // The answer may come after a rebuild: the label it was meant for is gone then.
        if (!self || self->fBindGeneration != generation || !self->fComboLabel || self->fComboLabel != label
            || self->cmbChangeTicketType->parentWidget() != label)
            return;
        MemTable* types = dmMain->TableTicketTypesOnly;
        // Signals are blocked while the list is filled, so clearing and adding items do not reach
        // any handler.
        QSignalBlocker block(self->cmbChangeTicketType);
        self->cmbChangeTicketType->clear();
        if (types->Active())
            for (int i = 0; i < types->RecordCount(); ++i)
                self->cmbChangeTicketType->addItem(types->Record(i).AsString(QStringLiteral("Name")));
        // The combo's rows were added in record order, so the current record number is also the
        // matching combo index.
        self->cmbChangeTicketType->setCurrentIndex(types->Active() ? types->RecNo() : -1);
        self->cmbChangeTicketType->show();
        self->cmbChangeTicketType->raise();
        self->cmbChangeTicketType->showPopup();
    });
}

void TFrameOrderItems::cmbChangeTicketTypeClosePopup()
{
    // The scroll position is saved before any early return, so the next Bind restores it.
    fInMemViewportPos = QPoint(0, scrollboxOrderDetail->verticalScrollBar()->value());
    if (!dmMain || !HasRow(dmMain->TableOrder) || !HasRow(dmMain->TableTicketTypesOnly))
        return;
    MemTable* types = dmMain->TableTicketTypesOnly;
    const int index = cmbChangeTicketType->currentIndex();
    // The combo index maps straight to a record, because the combo was filled in record order.
    if (index < 0 || index >= types->RecordCount())
        return;
    types->SetRecNo(index);
    const TRecordView chosen = types->Current();
    const int chosenType = chosen.AsInteger(QStringLiteral("TicketTypeId"));
    bool found = false;
    int lineType = 0;
    uDataHelper::OperateDataSet(*dmMain->TableOrderDetails, [&] {
        if (dmMain->TableOrderDetails->Locate(QStringLiteral("OrderItemId"), cmbChangeTicketType->Tag)) {
            found = true;
            lineType = dmMain->TableOrderDetails->Current().AsInteger(QStringLiteral("TicketTypeId"));
        }
    });
    // Nothing is sent when the line is no longer in the order or the chosen type equals its
    // current one.
    if (!found || lineType == chosenType)
        return;
    dmMain->UpdateTicketTypeInOrder(dmMain->TableOrder->Current().AsInteger(QStringLiteral("Id")), cmbChangeTicketType->Tag,
                                    chosenType, chosen.AsCurrency(QStringLiteral("SalePrice")),
                                    chosen.AsCurrency(QStringLiteral("BookingPrice")), TExternalType::NoExternal, QString(),
                                    QString(), true, {});
}

// ----------------------------------------------------------------------------- product picks

void TFrameOrderItems::ShowPickPanel(const QString& text)
{
    lblProductSelectionMessage->setText(text);
    // The bar fades in only when it was hidden, so a second pick request just swaps the text.
    const bool wasHidden = pnlProductSelectMessage->isHidden();
    pnlProductSelectMessage->show();
    if (wasHidden)
        OrderLines::FadeIn(pnlProductSelectMessage, OrderPanelTimings.PickPanelFadeMs, 0);
    SelectProductForProcessingModus = true;
    // The blink is built once and owned by the label. It runs opacity 1.0 to 0.2 and back, looping
    // forever, and is restarted on every call.
    if (!faProductSelectMessage) {
        auto* effect = new QGraphicsOpacityEffect(lblProductSelectionMessage);
        lblProductSelectionMessage->setGraphicsEffect(effect);
        auto* group = new QSequentialAnimationGroup(lblProductSelectionMessage);
        for (const auto& [from, to] : {std::pair{1.0, 0.2}, std::pair{0.2, 1.0}}) {
            auto* step = new QPropertyAnimation(effect, "opacity", group);
            step->setStartValue(from);
            step->setEndValue(to);
            step->setDuration(OrderPanelTimings.BlinkMs);
            group->addAnimation(step);
        }
        group->setLoopCount(-1);
        faProductSelectMessage = group;
    }
    faProductSelectMessage->start();
    Relayout();
}

void TFrameOrderItems::StartDiscountPick()
{
    ShowPickPanel(QStringLiteral("Kies een product voor uw korting."));
    const bool accept = !pnlProductSelectMessage->isHidden();
    // Only shop products with a positive amount take discount clicks.
    for (TFrameOrderItemProductDetail* line : OrderItemDetailProducts)
        if (line->IsShopProduct() && line->Amount > Currency())
            line->SetAcceptProductDiscountClick(accept);
}

void TFrameOrderItems::StartRevenuePick(const TRevenueTypeSelectTypeMessage& message)
{
    ShowPickPanel(QStringLiteral("Kies een product voor uw ") + message.MarkText.toLower() + u'.');
    // The stored message gives RevenueClick the mark text and revenue type.
    fCurrentRevenueTypeSelectTypeMessage = message;
    const bool accept = !pnlProductSelectMessage->isHidden();
    for (TFrameOrderItemProductDetail* line : OrderItemDetailProducts) {
        if (!line->IsShopProduct() || !(line->Amount > Currency()))
            continue;
        line->SetAcceptProductRevenueClick(accept);
        // Each eligible line reports its order item id to RevenueClick.
        line->OnRevenueClick = [this](int id) { RevenueClick(id); };
    }
}

void TFrameOrderItems::EndProductPick()
{
    const bool wasShown = !pnlProductSelectMessage->isHidden();
    pnlProductSelectMessage->hide();
    SelectProductForProcessingModus = false;
    if (faProductSelectMessage)
        faProductSelectMessage->stop();
    for (TFrameOrderItemProductDetail* line : OrderItemDetailProducts) {
        // Both click modes are switched off on the same shop lines the picks switched on.
        if (line->IsShopProduct() && line->Amount > Currency()) {
            line->SetAcceptProductDiscountClick(false);
            line->SetAcceptProductRevenueClick(false);
        }
    }
    // A relayout is needed only when hiding the bar removed a visible row from the stack.
    if (wasShown)
        Relayout();
}

// Reads the current detail row. A non-shop row or no row gives no item. The rank, priority, count
// and sort order are fixed values rather than read from the row.
std::optional<TOrderItem> TFrameOrderItems::CurrentShopOrderDetailToOrderItem() const
{
    if (!dmMain || !HasRow(dmMain->TableOrderDetails))
        return std::nullopt;
    const TRecordView row = dmMain->TableOrderDetails->Current();
    if (!row.AsBoolean(QStringLiteral("IsShopProduct")))
        return std::nullopt;
    TOrderItem item;
    item.RankId = 0;
    item.Prio = 5;
    item.Count = 1;
    item.SortOrder = 0;
    item.ExtraInfo.clear();
    item.OrgOrderDetailId = row.AsInteger(QStringLiteral("OrderItemId"));
    item.ShowId = row.AsInteger(QStringLiteral("ShowId"));
    item.ShowTitle = row.AsString(QStringLiteral("ShowTitle"));
    item.SalePrice = row.AsCurrency(QStringLiteral("SalePrice"));
    item.BookPrice = row.AsCurrency(QStringLiteral("BookingPrice"));
    item.BTW = row.AsCurrency(QStringLiteral("VAT"));
    item.CapacityIsUnlimited = true;
    item.TicketTypeId = row.AsInteger(QStringLiteral("TicketTypeId"));
    item.Ticketname = row.AsString(QStringLiteral("TicketTypeName"));
    item.IsShopProduct = true;
    return item;
}

void TFrameOrderItems::RevenueClick(int OrderItemId)
{
    if (!dmMain)
        return;
    MemTable* details = dmMain->TableOrderDetails;
    bool found = false;
    bool unlimited = false;
    std::optional<TOrderItem> item;
    // The item is built inside OperateDataSet while Locate has positioned the row, because
    // CurrentShopOrderDetailToOrderItem reads the current row.
    uDataHelper::OperateDataSet(*details, [&] {
        if (!details->Locate(QStringLiteral("OrderItemId"), OrderItemId))
            return;
        found = true;
        unlimited = details->Current().AsBoolean(QStringLiteral("CapacityIsUnlimited"));
        if (!unlimited)
            item = CurrentShopOrderDetailToOrderItem();
    });
    if (!found)
        return;
    // Products with unlimited capacity are refused with a message, shown by the owning form or,
    // without one, as a notification.
    if (unlimited) {
        const QString text = QStringLiteral("Dit kan alleen met producten met een voorraad.");
        if (auto* form = qobject_cast<TFormBase*>(Owner()))
            form->ShowSimpleMessage(text);
        else
            Helpers::PushStandardNotification(text, TNotificationType::InformationPopUp);
        return;
    }
    if (!item)
        return;
    // The item becomes a zero-priced update of the existing line. For example, a name of Cola with
    // mark text Promo becomes "Cola (Promo)".
    item->SalePrice = Currency();
    item->BookPrice = Currency();
    item->BTW = Currency();
    item->Ticketname += QStringLiteral(" (") + fCurrentRevenueTypeSelectTypeMessage.MarkText + u')';
    item->DoUpdateExisting = true;
    item->RevenueType = fCurrentRevenueTypeSelectTypeMessage.RevenueType;
    item->CapacityIsUnlimited = false;
    // With no OnOrderItemUpdate handler set, the built item is dropped.
    if (OnOrderItemUpdate)
        OnOrderItemUpdate(*item);
}
