/*
 * One ticket type as a checkable row key in a button group, with a minus key, name, count badge
 * and price as children laid out by hand. SetTags stores the ticket type id and priority on both
 * keys, and Tag and TagFloat read them back. Parts measures each piece; the width methods let an
 * owner size the row, and Arrange places the pieces on one line or two. The event filter re-runs
 * Arrange whenever the key or a watched piece changes size, visibility, style or font.
 */
#include "programme/sale/uFrameTicketType.h"

#include "core/uCommon.h"
#include "ui/ElidedLabel.h"
#include "ui/Styles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <initializer_list>

namespace {
constexpr int kDeleteMargin = 5;   // left and right of the minus key
constexpr int kRightMargin = 8;
constexpr int kGap = 4;            // between badge and price
// A badge is at least this wide, even for a one-digit count.
constexpr int kLeastBadge = 28;
constexpr int kBadgeHeight = 22, kBadgeHeightUnder = 16;
constexpr int kLineTop = 2;        // the first of two lines starts here
} // namespace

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

    // Name, badge and price are placed by Arrange, on one line or two.
    btnDeleteTicketType = new QToolButton(btnAddTicketTypes);
    btnDeleteTicketType->setObjectName(QStringLiteral("btnDeleteTicketType"));
    btnDeleteTicketType->setFixedSize(uCommon::Row_Height - 2 * kDeleteMargin, uCommon::Row_Height - 2 * kDeleteMargin);
    btnDeleteTicketType->setIconSize(QSize(18, 18));
    btnDeleteTicketType->setFocusPolicy(Qt::NoFocus);
    TStyles::SetStyleLookup(btnDeleteTicketType, QStringLiteral("listitembutton"));
    TStyles::BindIcon(btnDeleteTicketType, QStringLiteral("minus"));

    lblTitle = new TElidedLabel(btnAddTicketTypes);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    // Name, badge and price pass mouse events through, so a click on them presses the row key.
    lblTitle->setAttribute(Qt::WA_TransparentForMouseEvents);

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

    lblCurrency = new QLabel(btnAddTicketTypes);
    lblCurrency->setObjectName(QStringLiteral("lblCurrency"));
    lblCurrency->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblCurrency->setAttribute(Qt::WA_TransparentForMouseEvents);

    for (QWidget* w : std::initializer_list<QWidget*>{btnAddTicketTypes, btnDeleteTicketType, PanelPrice, lblTitle})
        w->installEventFilter(this);
    // The badge starts hidden, and a hidden badge adds no width in Parts.
    PanelPrice->hide();
}

void TFrameTicketType::SetTags(int ticketTypeId, int prio)
{
    for (QToolButton* b : {btnAddTicketTypes, btnDeleteTicketType}) {
        b->setProperty("Tag", ticketTypeId);
        // The priority is stored as an int under TagFloat, and TagFloat reads it back as an int.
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
    // The minus key's width becomes the name's left indent, so the name starts where it would if
    // the key were shown.
    lblTitle->setContentsMargins(btnDeleteTicketType->width(), 0, 0, 0);
    Arrange();
}

TFrameTicketType::TParts TFrameTicketType::Parts() const
{
    lblTitle->ensurePolished();
    lblCurrency->ensurePolished();
    lblCount->ensurePolished();
    TParts p{};
    p.Left = 2 * kDeleteMargin + (btnDeleteTicketType->isHidden() ? 0 : btnDeleteTicketType->width());
    const QMargins indent = lblTitle->contentsMargins();
    p.Title = lblTitle->fontMetrics().horizontalAdvance(lblTitle->text()) + indent.left() + indent.right() + 2;
    p.Price = lblCurrency->fontMetrics().horizontalAdvance(lblCurrency->text()) + 2;
    if (!PanelPrice->isHidden()) {
        const QMargins m = PanelPrice->layout()->contentsMargins();
        // Example: a count "3" of 7 pixels gives 7 + 6 + 6 + 2 = 21, so the badge takes the least
        // width, 28.
        p.Badge = qMax(kLeastBadge, lblCount->fontMetrics().horizontalAdvance(lblCount->text()) + m.left() + m.right() + 2);
    }
    return p;
}

int TFrameTicketType::TParts::OneLine() const
{
    // Example: Left 34, Title 80, Badge 28, Price 50 give 34 + 80 + 28 + 4 + 50 + 8 = 204. Without
    // a badge, the gap is left out too.
    return Left + Title + (Badge ? Badge + kGap : 0) + Price + kRightMargin;
}

int TFrameTicketType::TParts::TwoLines() const
{
    // The same parts on two lines: 34 + max(80, 28 + 4 + 50) + 8 = 124.
    return Left + qMax(Title, (Badge ? Badge + kGap : 0) + Price) + kRightMargin;
}

int TFrameTicketType::OneLineWidth() const
{
    return Parts().OneLine();
}

int TFrameTicketType::TwoLineWidth() const
{
    return Parts().TwoLines();
}

int TFrameTicketType::LeastWidth() const
{
    const TParts p = Parts();
    const QMargins indent = lblTitle->contentsMargins();
    // The name's first letter plus an ellipsis is the least a squeezed name shows.
    const int nameStart = lblTitle->fontMetrics().horizontalAdvance(lblTitle->text().left(1) + QStringLiteral("…"))
                          + indent.left() + indent.right() + 2;
    // Two lines: the name's start on the first, badge and price whole under it (the badge never goes
    // up into the name's row).
    return p.Left + qMax(nameStart, (p.Badge ? p.Badge + kGap : 0) + p.Price) + kRightMargin;
}

void TFrameTicketType::Arrange()
{
    const TParts p = Parts();
    const int width = btnAddTicketTypes->width();
    const int height = btnAddTicketTypes->height();
    const int right = width - kRightMargin;
    btnDeleteTicketType->move(kDeleteMargin, (height - btnDeleteTicketType->height()) / 2);
    // The row uses two lines whenever the key is narrower than its one-line width; for example, a
    // 200-wide key against a need of 204.
    fTwoLines = width < p.OneLine();
    const QString badgeStyle = fTwoLines ? QStringLiteral("_badgeLightsmallstyle") : QStringLiteral("_badgeLightstyle");
    if (TStyles::StyleLookup(PanelPrice) != badgeStyle)
        TStyles::SetStyleLookup(PanelPrice, badgeStyle);   // a lower badge, rounded to its height
    if (!fTwoLines) {
        const int priceX = right - p.Price;
        // One line: the price sits at the right edge and the badge to its left. The name gets
        // whatever is left, down to zero width.
        const int badgeX = priceX - (p.Badge ? p.Badge + kGap : 0);
        lblTitle->setGeometry(p.Left, 0, qMax(0, badgeX - p.Left), height);
        lblCurrency->setGeometry(priceX, 0, p.Price, height);
        PanelPrice->setGeometry(badgeX, (height - kBadgeHeight) / 2, p.Badge, kBadgeHeight);
    } else {
        // The name on the first line, the key's whole width; badge and price right-aligned under it.
        // Where the second line has no room for both, the badge goes up beside the name (which ends
        // in "…" before it), so it never lies over the price.
        const int line = (height - 2 * kLineTop) / 2;
        // Example: if right minus Left is 70 and badge 28 + gap 4 + price 50 = 82, the second line
        // has no room, so the badge goes up.
        const bool badgeUp = p.Badge && right - p.Left < p.Badge + kGap + p.Price;
        const int priceX = qMax(p.Left, right - p.Price);
        lblCurrency->setGeometry(priceX, kLineTop + line, right - priceX, line);
        if (badgeUp) {
            const int badgeX = qMax(p.Left, right - p.Badge);
            lblTitle->setGeometry(p.Left, kLineTop, qMax(0, badgeX - kGap - p.Left), line);
            PanelPrice->setGeometry(badgeX, kLineTop + (line - kBadgeHeightUnder) / 2, p.Badge, kBadgeHeightUnder);
        } else {
            lblTitle->setGeometry(p.Left, kLineTop, qMax(0, right - p.Left), line);
            const int badgeX = qMax(p.Left, priceX - kGap - p.Badge);
            PanelPrice->setGeometry(badgeX, kLineTop + line + (line - kBadgeHeightUnder) / 2, p.Badge, kBadgeHeightUnder);
        }
    }
}

bool TFrameTicketType::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        // Only a resize of the row key itself re-arranges. The pieces' resizes come from Arrange's
        // own setGeometry calls and are skipped.
        if (watched == btnAddTicketTypes)
            Arrange();
        break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::StyleChange:
    case QEvent::FontChange:
        // Showing or hiding the minus key or badge, or a style or font change, alters the widths
        // Parts measures, so the layout is redone.
        Arrange();
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}
