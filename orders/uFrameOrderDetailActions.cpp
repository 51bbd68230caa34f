#include "orders/uFrameOrderDetailActions.h"

#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

TTQButton* NewActionButton(QWidget* parent, const char* name, const QString& text, TTQButtonType type)
{
    auto* b = new TTQButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->SetTQButtonType(type);
    return b;
}

} // namespace

TframeOrderDetailActions::TframeOrderDetailActions(QObject* owner, QWidget* parent) : TframeBase(owner, parent)
{
    setObjectName(QStringLiteral("frameOrderDetailActions"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // No fill of its own: the pop-up's panel of the theme shows through (a palette fill is light in
    // the dark theme too, and its text would vanish on it).
    outer->addWidget(Panel1);
    outer->addStretch(1);

    auto* column = new QVBoxLayout(Panel1);
    column->setContentsMargins(8, 0, 8, 8);

    // The count row is made first: the pop-up gives the keys to its first control, and the count is
    // what the cashier types. The close key above it comes last in the Tab order.
    auto* Layout1 = new QWidget(Panel1);
    Layout1->setObjectName(QStringLiteral("Layout1"));
    auto* row = new QHBoxLayout(Layout1);
    row->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(QStringLiteral("Selecteer aantal kaarten:"), Layout1);
    Label1->setObjectName(QStringLiteral("Label1"));
    nbCountTickets = new QSpinBox(Layout1);
    nbCountTickets->setObjectName(QStringLiteral("nbCountTickets"));
    nbCountTickets->setRange(1, 500);
    nbCountTickets->setSingleStep(1);
    nbCountTickets->setValue(1);
    btnDoSelectNumberInDetail =
        NewActionButton(Layout1, "btnDoSelectNumberInDetail", QStringLiteral("Selecteer"), TTQButtonType::btNormalButton);
    row->addWidget(Label1);
    row->addWidget(nbCountTickets);
    row->addWidget(btnDoSelectNumberInDetail);
    row->addStretch(1);

    TQToolbar1 = new TTQToolbar(Panel1);
    TQToolbar1->setObjectName(QStringLiteral("TQToolbar1"));
    TQToolbar1->setFixedHeight(44);
    btnClose = NewActionButton(TQToolbar1, "btnClose", QString(), TTQButtonType::btToolButtonSmall);
    TStyles::BindIcon(btnClose, QStringLiteral("close"));
    TQLayout::SetAlign(btnClose, TAlignLayout::MostRight);
    column->addWidget(TQToolbar1);
    column->addWidget(Layout1);

    const auto wide = [&](const char* name, const QString& text) {
        TTQButton* b = NewActionButton(Panel1, name, text, TTQButtonType::tqPlainType);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(b);
        return b;
    };
    btnSetTicketsScanned = wide("btnSetTicketsScanned", QStringLiteral("Zet geselecteerde kaarten op gescand"));
    btnSetTicketsNotScanned =
        wide("btnSetTicketsNotScanned", QStringLiteral("Geselecteerde kaarten weer scanbaar maken"));
    btnActionSetTicketsNotTaken =
        wide("btnActionSetTicketsNotTaken", QStringLiteral("Zet geselecteerde kaarten weer op af te halen"));
    btnRebook = wide("btnRebook", QStringLiteral("Geselecteerde kaarten omboeken"));

    QWidget* const order[] = {nbCountTickets, btnDoSelectNumberInDetail, btnSetTicketsScanned, btnSetTicketsNotScanned,
                              btnActionSetTicketsNotTaken, btnRebook, btnClose};
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    connect(btnClose, &QToolButton::clicked, this, [this] { Call(DoClose); });
    connect(btnDoSelectNumberInDetail, &QToolButton::clicked, this, [this] { btnDoSelectNumberInDetailClick(); });
    connect(btnSetTicketsScanned, &QToolButton::clicked, this,
            [this] { SetStatus(TTicketSetStatusType::SetScannedStatus); });
    connect(btnSetTicketsNotScanned, &QToolButton::clicked, this,
            [this] { SetStatus(TTicketSetStatusType::ClearScannedStatus); });
    connect(btnActionSetTicketsNotTaken, &QToolButton::clicked, this,
            [this] { SetStatus(TTicketSetStatusType::ClearTakenStatus); });
    connect(btnRebook, &QToolButton::clicked, this, [this] { btnRebookClick(); });
}

void TframeOrderDetailActions::Init()
{
    nbCountTickets->setValue(1);
    btnRebook->setVisible(false);
    if (!dmMain)
        return;
    const bool venueRebooks = MemberInt(QStringLiteral("RebookPaymenttypeId")) > 0;
    btnRebook->setVisible(venueRebooks && dmMain->IsInRole(TRolls::Terugboeken));
    // Only sold lines that no book back or rebook took yet can be rebooked: a book-back order, or one
    // booked back whole, offers nothing to rebook.
    const bool linesToRebook = dmMain->OrderHasLinesToRebook();
    btnRebook->setEnabled(!dmMain->OrderIsReservation() && linesToRebook);
    btnRebook->setToolTip(linesToRebook ? QString()
                                        : QStringLiteral("Deze bestelling heeft geen verkochte kaarten die nog kunnen "
                                                         "worden omgeboekt."));
}

void TframeOrderDetailActions::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the action key that has the focus; in the count it selects that many lines.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        TframeBase::keyPressEvent(event);
        return;
    }
    event->accept();
    QWidget* focus = QApplication::focusWidget();
    if (auto* key = qobject_cast<QAbstractButton*>(focus); key && isAncestorOf(key)) {
        if (key->isEnabled() && key->isVisible())
            key->click();
        return;
    }
    if (focus && (focus == nbCountTickets || nbCountTickets->isAncestorOf(focus)))
        btnDoSelectNumberInDetail->click();
}

void TframeOrderDetailActions::btnDoSelectNumberInDetailClick()
{
    if (!dmMain)
        return;
    dmMain->OrderSelectAllItems(true, nbCountTickets->text().toInt());
    Call(DoUpdateOrderDetailSelection);
}

void TframeOrderDetailActions::btnRebookClick()
{
    TMsg::Send(TAddRebook{});
    Call(DoClose);
}

void TframeOrderDetailActions::SetStatus(TTicketSetStatusType status)
{
    if (!dmMain)
        return;
    QPointer<TframeOrderDetailActions> self(this);
    // Nothing selected: no request and no message. After an error the pop-up stays; the request
    // layer shows the error.
    dmMain->UpdateTicketStatus(status, [self](bool sent, const TServerResult& result) {
        if (!sent || result.HasError())
            return;
        Helpers::PushStandardNotification(QStringLiteral("Mutatie uitgevoerd."), TNotificationType::Information);
        if (!self)
            return;
        self->Call(self->DoAfterMutate);
        if (self)
            self->Call(self->DoClose);
    });
}
