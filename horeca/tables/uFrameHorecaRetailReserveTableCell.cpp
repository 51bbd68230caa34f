/*
 * Builds one table tile as a checkable button that holds the table name, the guest line, a hidden
 * blocked status, a seat badge and the minus and info buttons. The tile owns its bookings as
 * TGuest copies. Bind turns the public fields (TableText, OrganisationAndPersonName,
 * TotalTransactions, TransactionId, GuestsOnTable) into the labels, the style and the badge, so
 * these must be set before Bind or SetPlusSeatCount is called. SetPlusSeatCount stores this
 * booking's own seats and binds again. Clicks on minus and info go out through OnMinus and OnInfo.
 */
#include "horeca/tables/uFrameHorecaRetailReserveTableCell.h"

#include "ui/ElidedLabel.h"
#include "ui/Styles.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

TframeHorecaTableCell::TframeHorecaTableCell(QObject* owner, QWidget* parent) : TframeBase(owner, parent)
{
    setObjectName(QString());
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    btnTable = new QToolButton(this);
    btnTable->setObjectName(QStringLiteral("btnTable"));
    // Because the button is checkable, each click toggles its checked state, and the button keeps
    // that state until it changes again.
    btnTable->setCheckable(true);
    TStyles::SetStyleLookup(btnTable, QStringLiteral("buttonstyle"));
    btnTable->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    outer->addWidget(btnTable, 0, 0);

    auto* g = new QGridLayout(btnTable);
    g->setContentsMargins(10, 6, 6, 6);
    // The table's and guests' names end in "…" where the tile has no room, whole as tooltip.
    auto label = [this](const char* name) {
        auto* l = new TElidedLabel(btnTable);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextFormat(Qt::PlainText);   // table and guest names as the back end has them, never markup
        // Transparent labels let a press anywhere on the tile's text reach btnTable.
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
        return l;
    };
    lblText = label("lblText");
    QFont big = lblText->font();
    big.setPointSizeF(big.pointSizeF() + 4);
    big.setBold(true);
    lblText->setFont(big);
    lblStatus = label("lblStatus");
    lblStatus->setText(QStringLiteral("Geblokkeerd"));
    lblStatus->setVisible(false);
    lblPersons = label("lblPersons");
    pnlSeatCount = new QWidget(btnTable);
    pnlSeatCount->setObjectName(QStringLiteral("pnlSeatCount"));
    // The badge panel also passes presses through. The minus and info buttons are not transparent
    // and take their own clicks.
    pnlSeatCount->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* badge = new QHBoxLayout(pnlSeatCount);
    badge->setContentsMargins(6, 0, 6, 0);
    lblSeatCount = new QLabel(pnlSeatCount);
    lblSeatCount->setObjectName(QStringLiteral("lblSeatCount"));
    lblSeatCount->setTextFormat(Qt::PlainText);
    badge->addWidget(lblSeatCount);
    btnMinus = new QToolButton(btnTable);
    btnMinus->setObjectName(QStringLiteral("btnMinus"));
    btnMinus->setText(QStringLiteral("−"));
    btnMinus->setVisible(false);
    btnInfo = new QToolButton(btnTable);
    btnInfo->setObjectName(QStringLiteral("btnInfo"));
    btnInfo->setText(QStringLiteral("i"));
    btnInfo->setVisible(false);
    g->addWidget(lblText, 0, 0);
    g->addWidget(pnlSeatCount, 0, 1, Qt::AlignRight);
    g->addWidget(btnMinus, 0, 2);
    g->addWidget(lblPersons, 1, 0, 1, 2);
    g->addWidget(btnInfo, 1, 2);
    g->addWidget(lblStatus, 2, 0);
    g->setColumnStretch(0, 1);
    connect(btnMinus, &QToolButton::clicked, this, [this] {
        if (OnMinus)
            OnMinus(this);
    });
    connect(btnInfo, &QToolButton::clicked, this, [this] {
        if (OnInfo)
            OnInfo(this);
    });
}

void TframeHorecaTableCell::AddGuest(const TGuest& guest)
{
    // The tile owns a heap copy of the guest. Duplicates are not checked, so adding the same
    // booking twice counts its seats twice in SetOriginalSeatCount.
    GuestsOnTable.push_back(std::make_unique<TGuest>(guest));
}

void TframeHorecaTableCell::SetIsBlocked(bool value)
{
    fIsBlocked = value;
    lblStatus->setVisible(value);
    // Qt disables a widget's children along with it, so a blocked tile also disables its minus and
    // info buttons, which sit inside btnTable.
    btnTable->setEnabled(!value);
}

void TframeHorecaTableCell::SetOriginalSeatCount()
{
    // Only bookings of other orders are summed, since this order's seats come from fPlusSeatCount.
    // Example: guests of order 7 with 2 seats and order 9 with 3 seats, with TransactionId 9, give
    // 2.
    int sum = 0;
    for (const auto& g : GuestsOnTable)
        if (g->fTransactionId != TransactionId)
            sum += g->fSeatCount;
    TotalSeatCountNotInOrder = sum;
}

int TframeHorecaTableCell::BadgeSeatCount() const
{
    // A negative plus count is clamped to 0, so -1 adds nothing. With 2 seats from other bookings,
    // plus -1 gives a badge of 2 and plus 3 gives 5.
    return TotalSeatCountNotInOrder + qMax(0, fPlusSeatCount);
}

void TframeHorecaTableCell::Bind()
{
    lblText->setText(TableText);
    lblPersons->setText(OrganisationAndPersonName);
    lblPersons->setVisible(!OrganisationAndPersonName.isEmpty());
    // A table with any transaction gets the sold-out style and shows the info button.
    TableHasAlreadyAnOrder = TotalTransactions > 0;
    TStyles::SetStyleLookup(btnTable, TableHasAlreadyAnOrder ? QStringLiteral("SoldOutWithReservationsSpeedbuttonstyle")
                                                                : QStringLiteral("buttonstyle"));
    btnInfo->setVisible(TableHasAlreadyAnOrder);
    SetOriginalSeatCount();
    const int seats = BadgeSeatCount();
    lblSeatCount->setText(QString::number(seats));
    // The badge hides when it would show 0.
    pnlSeatCount->setVisible(seats > 0);
}

void TframeHorecaTableCell::SetPlusSeatCount(int value)
{
    fPlusSeatCount = value;
    // Bind runs first, so the badge already counts the new plus value.
    Bind();
    // Only -1 hides the minus button; 0 and every other value show it.
    btnMinus->setVisible(value != -1);
    // Bind never touches lblStatus. At 0 this puts the status back to the blocked state; other
    // values leave it as it was.
    if (value == 0)
        lblStatus->setVisible(fIsBlocked);
}
