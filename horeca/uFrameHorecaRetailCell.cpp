/*
 * Paints one product tile: a rounded box coloured by availability, the bold name at the top, price
 * and stock on a line above the bottom band, and, when the product is already in the order, a
 * count badge with a minus key. Bind copies the row's values and refits the name. Every layout
 * rectangle is worked out from the current size on each call, so resizing moves the minus key and
 * refits the name. A tap calls OnTap and the minus key calls OnMinus, both with the row's
 * ticketTypeId.
 */
#include "horeca/uFrameHorecaRetailCell.h"

#include "core/MemTable.h"
#include "ui/ElidedLabel.h"
#include "ui/FittedText.h"
#include "ui/MemTableModel.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kMargin = 6;
constexpr int kRadius = 8;
// kBadge is the badge height; the bottom band and the minus key use kBadge + 8 = 34 pixels, capped
// at a third of the tile height.
constexpr int kBadge = 26;

} // namespace

TframeHorecaRetailCell::TframeHorecaRetailCell(QWidget* parent) : TframeBase(nullptr, parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(Qt::PointingHandCursor);
}

void TframeHorecaRetailCell::Bind(const TRecordView& row)
{
    BindOrderDetail(row.AsInteger(QStringLiteral("DetailCount")));
    fTitle = row.AsString(QStringLiteral("Name")).trimmed();
    fCapacity = row.AsString(QStringLiteral("FormattedCapacity"));
    fPrice = TGridFormat::MoneyText(row.AsCurrency(QStringLiteral("salePrice")));
    // A product counts as available with positive capacity or unlimited supply; otherwise it gets
    // the sold-out colour.
    const bool available = row.AsInteger(QStringLiteral("capacity")) > 0 || row.AsBoolean(QStringLiteral("capacityIsUnlimited"));
    fBackground = QColor::fromRgba(available ? AvailableColor : SoldOutColor);
    fTag = row.AsInteger(QStringLiteral("ticketTypeId"));
    FitTitle();
    update();
}

QFont TframeHorecaRetailCell::TitleFont() const
{
    QFont title = font();
    title.setBold(true);
    return title;
}

// Example: on a 112-pixel tile the inner bottom is 103 and the band is min(34, 37) = 34. With a
// 16-pixel line, the price line runs from 53 to 68.
QRect TframeHorecaRetailCell::PriceRect() const
{
    const QRect inner = rect().adjusted(kMargin + 4, kMargin + 2, -kMargin - 4, -kMargin - 2);
    const int bottomBand = std::min(kBadge + 8, height() / 3);
    const int lineHeight = QFontMetrics(font()).height();
    return QRect(inner.left(), inner.bottom() - bottomBand - lineHeight, inner.width(), lineHeight);
}

bool TframeHorecaRetailCell::CapacityBesidePrice() const
{
    const QFontMetrics fm(font());
    // Empty capacity always counts as fitting. Otherwise the price, two space widths and the
    // capacity together must fit the price line's width.
    return fCapacity.isEmpty()
           || fm.horizontalAdvance(fPrice) + fm.horizontalAdvance(u' ') * 2 + fm.horizontalAdvance(fCapacity) <= PriceRect().width();
}

QRect TframeHorecaRetailCell::CapacityRect() const
{
    const QRect price = PriceRect();
    if (CapacityBesidePrice())
        return price;
    // When capacity does not fit beside the price, it moves one line up.
    return price.translated(0, -price.height());
}

QString TframeHorecaRetailCell::ShownCapacity() const
{
    return QFontMetrics(font()).elidedText(fCapacity, Qt::ElideRight, CapacityRect().width());
}

QRect TframeHorecaRetailCell::TitleRect() const
{
    const QRect inner = rect().adjusted(kMargin + 4, kMargin + 2, -kMargin - 4, -kMargin - 2);
    const int above = CapacityBesidePrice() ? PriceRect().top() : CapacityRect().top();
    return QRect(inner.left(), inner.top(), inner.width(), qMax(0, above - 2 - inner.top()));
}

void TframeHorecaRetailCell::FitTitle()
{
    const QRect room = TitleRect();
    // The name gets as many whole lines as fit, and at least one: 45 pixels of room with a
    // 17-pixel spacing gives 2 lines.
    const int lines = qMax(1, room.height() / qMax(1, QFontMetrics(TitleFont()).lineSpacing()));
    bool cut = false;
    fShownTitle = FitLines(fTitle, TitleFont(), room.width(), lines, &cut);
    QStringList wholes;
    // The tooltip joins the full text of whatever was shortened, and is empty when nothing was.
    if (cut)
        wholes << fTitle;
    if (ShownCapacity() != fCapacity)
        wholes << fCapacity;
    SetCutWhole(this, wholes.join(u'\n'));
}

void TframeHorecaRetailCell::BindOrderDetail(int count)
{
    // A negative count leaves the badge and minus key as they were.
    if (count < 0)
        return;
    fBadgeVisible = count > 0;
    fCount = fBadgeVisible ? QString::number(count) : QString();
    // The minus key is created the first time the count is positive, and afterwards only shown or
    // hidden.
    if (fBadgeVisible && !btnMinus) {
        btnMinus = new TTQButton(this);
        btnMinus->setObjectName(QStringLiteral("btnMinus"));
        btnMinus->SetTQButtonType(TTQButtonType::btToolButtonSmall);
        TStyles::BindIcon(btnMinus, QStringLiteral("minus"));
        connect(btnMinus, &QAbstractButton::clicked, this, [this] {
            if (OnMinus)
                OnMinus(fTag);
        });
        PlaceMinus();
    }
    if (btnMinus)
        btnMinus->setVisible(fBadgeVisible);
    update();
}

void TframeHorecaRetailCell::PlaceMinus()
{
    if (!btnMinus)
        return;
    // Uses the same size formula as the bottom band in PriceRect, so the key sits inside that
    // band.
    const int side = std::min(kBadge + 8, height() / 3);
    btnMinus->setGeometry(kMargin + 2, height() - kMargin - side - 2, side, side);
    btnMinus->setIconSize(QSize(side - 8, side - 8));
}

void TframeHorecaRetailCell::resizeEvent(QResizeEvent* event)
{
    TframeBase::resizeEvent(event);
    PlaceMinus();
    FitTitle();
}

void TframeHorecaRetailCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    QColor fill = fBackground;
    if (fPressed)
        fill = fill.darker(115);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, kRadius, kRadius);

    const QColor text(0xF5, 0xF5, 0xF5);   // white smoke
    p.setPen(text);
    p.setFont(TitleFont());
    // The name keeps above the price line: it has been fitted to the lines there are room for.
    p.save();
    p.setClipRect(TitleRect());
    p.drawText(TitleRect(), Qt::AlignLeft | Qt::AlignTop, fShownTitle);
    p.restore();

    p.setFont(font());
    const QRect inner = rect().adjusted(kMargin + 4, kMargin + 2, -kMargin - 4, -kMargin - 2);
    const QRect priceRect = PriceRect();
    p.drawText(priceRect, Qt::AlignLeft | Qt::AlignVCenter, fPrice);
    p.drawText(CapacityRect(), Qt::AlignRight | Qt::AlignVCenter, ShownCapacity());

    if (fBadgeVisible) {
        // The badge is anchored at the inner rect's bottom-right and is 6 pixels wider than it is
        // tall.
        const QRectF badge(inner.right() - kBadge - 6, inner.bottom() - kBadge, kBadge + 6, kBadge);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF5, 0xF5, 0xF5));
        p.drawRoundedRect(badge, kBadge / 2.0, kBadge / 2.0);
        p.setPen(QColor(0x20, 0x20, 0x20));
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.drawText(badge, Qt::AlignCenter, fCount);
    }
}

void TframeHorecaRetailCell::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        fPressed = true;
        update();
    }
    TframeBase::mousePressEvent(event);
}

void TframeHorecaRetailCell::mouseReleaseEvent(QMouseEvent* event)
{
    // Counts as a tap only when the left button was pressed on the tile and released inside it;
    // dragging off cancels.
    const bool tapped = fPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    fPressed = false;
    update();
    if (tapped && OnTap)
        OnTap(fTag);
    TframeBase::mouseReleaseEvent(event);
}
