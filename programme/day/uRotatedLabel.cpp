#include "programme/day/uRotatedLabel.h"

#include "ui/ElidedLabel.h"

#include <QPainter>

void TRotatedLabel::SetText(const QString& text)
{
    fText = text;
    setToolTip(text);
    update();
}

void TRotatedLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.translate(0, height());
    p.rotate(-90);
    const QRect r(0, 0, height(), width());
    // A name a little longer than the row is written a little smaller, down to three quarters of the
    // size; only a longer one ends in "…" (the tooltip holds it whole).
    const int room = r.width() - 4;
    QFont font = p.font();
    const qreal points = font.pointSizeF();
    const int pixels = font.pixelSize();
    for (qreal scale = 0.95; scale >= 0.74 && p.fontMetrics().horizontalAdvance(fText) > room; scale -= 0.05) {
        if (points > 0)
            font.setPointSizeF(points * scale);
        else if (pixels > 0)
            font.setPixelSize(qMax(1, qRound(pixels * scale)));
        else
            break;
        p.setFont(font);
    }
    p.drawText(r, Qt::AlignCenter, p.fontMetrics().elidedText(fText, Qt::ElideRight, room));
}
