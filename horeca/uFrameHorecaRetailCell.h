#pragma once
// TframeHorecaRetailCell: one product tile of the shop's matrix. It paints its name, price and
// capacity on a green (can be sold) or red (sold out) rounded background, with a count badge and a
// minus button while the product is in the order. Tapping the tile adds a unit, the minus removes
// one. Painted rather than built from labels: a category holds up to a hundred tiles, and they are
// only rebound after they are built.
#include "ui/uFrameBase.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <functional>

class TRecordView;
class TTQButton;

class TframeHorecaRetailCell : public TframeBase
{
    Q_OBJECT
public:
    static constexpr QRgb AvailableColor = 0xFF2BB910;
    static constexpr QRgb SoldOutColor = 0xFFFF2D2D;

    explicit TframeHorecaRetailCell(QWidget* parent = nullptr);

    int TicketTypeId = 0;
    // The tap and the minus; both carry the tile's ticket type id (the Tag below).
    std::function<void(int ticketTypeId)> OnTap;
    std::function<void(int ticketTypeId)> OnMinus;

    // Fills the tile from a row of TableShopTotals.
    void Bind(const TRecordView& row);
    // The badge: 0 hides it with the minus, above 0 shows the count, below 0 leaves it as it is.
    void BindOrderDetail(int count);

    // What the tile shows (the texts of its labels, the fill of its background).
    QString Title() const { return fTitle; }
    // The name as the tile draws it: over the lines above the price that fit, cut with "…" only
    // where they are too few; then the whole name is the tile's tooltip.
    QString ShownTitle() const { return fShownTitle; }
    // Where the name and the price line are drawn.
    QRect TitleRect() const;
    QRect PriceRect() const;
    // Where the stock is drawn: at the right of the price line where both fit there whole, else on a
    // line of its own above the price (the price is never cut; the stock ends in "…" only where even
    // a line of its own is too short, and then shows whole as the tile's tooltip).
    QRect CapacityRect() const;
    QString ShownCapacity() const;
    QString PriceText() const { return fPrice; }
    QString CapacityText() const { return fCapacity; }
    QString CountText() const { return fCount; }
    bool BadgeVisible() const { return fBadgeVisible; }
    QColor Background() const { return fBackground; }
    int Tag() const { return fTag; }
    TTQButton* MinusButton() const { return btnMinus; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceMinus();
    void FitTitle();
    bool CapacityBesidePrice() const;
    QFont TitleFont() const;

    QString fTitle, fShownTitle, fPrice, fCapacity, fCount;
    bool fBadgeVisible = false;
    bool fPressed = false;
    QColor fBackground = QColor::fromRgba(AvailableColor);
    int fTag = 0;
    TTQButton* btnMinus = nullptr;   // made the first time the badge shows
};
