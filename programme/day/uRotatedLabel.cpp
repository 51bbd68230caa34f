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
    p.drawText(r, Qt::AlignCenter, p.fontMetrics().elidedText(fText, Qt::ElideRight, r.width() - 4));
}
