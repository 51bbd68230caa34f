#include "programme/sale/uFrameTicketType.h"

#include "core/uCommon.h"
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kDeleteMargin = 5;
}

TFrameTicketType::TFrameTicketType(QWidget* owner) : QFrame(owner)
{
    auto* rowLayout = new QVBoxLayout(this);
    rowLayout->setContentsMargins(0, 2, 0, 2);
    rowLayout->setSpacing(0);

    btnAddTicketTypes = new QToolButton(this);
    btnAddTicketTypes->setObjectName(QStringLiteral("btnAddTicketTypes"));
    btnAddTicketTypes->setCheckable(true);
    btnAddTicketTypes->setProperty("GroupName", QStringLiteral("tickettypegroup"));
    btnAddTicketTypes->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    btnAddTicketTypes->setFixedHeight(uCommon::Row_Height);
    btnAddTicketTypes->setText(QString());
    TStyles::SetStyleLookup(btnAddTicketTypes, QStringLiteral("buttonstyle"));
    rowLayout->addWidget(btnAddTicketTypes);

    auto* inside = new QHBoxLayout(btnAddTicketTypes);
    inside->setContentsMargins(0, 0, 8, 0);
    inside->setSpacing(0);

    btnDeleteTicketType = new QToolButton(btnAddTicketTypes);
    btnDeleteTicketType->setObjectName(QStringLiteral("btnDeleteTicketType"));
    btnDeleteTicketType->setFixedSize(uCommon::Row_Height - 2 * kDeleteMargin, uCommon::Row_Height - 2 * kDeleteMargin);
    btnDeleteTicketType->setIconSize(QSize(18, 18));
    btnDeleteTicketType->setFocusPolicy(Qt::NoFocus);
    TStyles::SetStyleLookup(btnDeleteTicketType, QStringLiteral("listitembutton"));
    TStyles::BindIcon(btnDeleteTicketType, QStringLiteral("minus"));
    inside->addSpacing(kDeleteMargin);
    inside->addWidget(btnDeleteTicketType);
    inside->addSpacing(kDeleteMargin);

    lblTitle = new TElidedLabel(btnAddTicketTypes);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(lblTitle, 1);

    PanelPrice = new QFrame(btnAddTicketTypes);
    PanelPrice->setObjectName(QStringLiteral("PanelPrice"));
    PanelPrice->setAttribute(Qt::WA_TransparentForMouseEvents);
    TStyles::SetStyleLookup(PanelPrice, QStringLiteral("_badgeLightstyle"));
    auto* badge = new QHBoxLayout(PanelPrice);
    badge->setContentsMargins(6, 0, 6, 0);
    lblCount = new QLabel(PanelPrice);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblCount->setAlignment(Qt::AlignCenter);
    badge->addWidget(lblCount);
    PanelPrice->setMinimumWidth(28);
    PanelPrice->setFixedHeight(22);
    inside->addWidget(PanelPrice, 0, Qt::AlignVCenter);
    inside->addSpacing(4);

    lblCurrency = new QLabel(btnAddTicketTypes);
    lblCurrency->setObjectName(QStringLiteral("lblCurrency"));
    lblCurrency->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblCurrency->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(lblCurrency);

    PanelPrice->hide();
}

void TFrameTicketType::SetTags(int ticketTypeId, int prio)
{
    for (QToolButton* b : {btnAddTicketTypes, btnDeleteTicketType}) {
        b->setProperty("Tag", ticketTypeId);
        b->setProperty("TagFloat", prio);
    }
}

int TFrameTicketType::Tag(const QObject* button)
{
    return button ? button->property("Tag").toInt() : 0;
}

int TFrameTicketType::TagFloat(const QObject* button)
{
    return button ? button->property("TagFloat").toInt() : 0;
}

void TFrameTicketType::HideDeleteButtonKeepTitleInLine()
{
    btnDeleteTicketType->hide();
    lblTitle->setContentsMargins(btnDeleteTicketType->width(), 0, 0, 0);
}
