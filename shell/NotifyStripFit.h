#pragma once
// The title bar's message strip shows its message whole: on one line where that fits, else on two.
// A message too long for two lines does not go in the strip but in a message of its own (Whole tells);
// should the strip narrow under a message it showed, that one ends in "…", whole as the strip's tooltip.
#include <QFontMetrics>
#include <QLabel>
#include <QTextLayout>
#include <QVariant>
#include <QtMath>

namespace NotifyStrip {

// The width of the widest line of `text` broken at spaces into lines no wider than `room`, and the
// number of lines.
inline QSize WrappedSize(const QFont& font, const QString& text, int room)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal widest = 0;
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        widest = qMax(widest, line.naturalTextWidth());
        ++lines;
    }
    layout.endLayout();
    return QSize(qCeil(widest), lines);
}

// Whether `text` shows whole in the strip at its current size, in the label's font: on one line, or
// wrapped on two within the strip's height (as Fit lays it out). True while the bar is not laid out yet.
inline bool Whole(const QWidget* strip, const QLabel* label, const QString& text)
{
    const QMargins padding = strip->contentsMargins();
    const int room = strip->width() - padding.left() - padding.right();
    const QFontMetrics fm(label->font());
    if (room <= fm.horizontalAdvance(QStringLiteral("…")) || fm.horizontalAdvance(text) + 2 <= room)
        return true;
    const QSize lines = WrappedSize(label->font(), text, room);
    QLabel probe;
    // Outside text is plain text, never markup that loads anything.
    probe.setTextFormat(Qt::PlainText);
    probe.setFont(label->font());
    probe.setWordWrap(true);
    probe.setText(text);
    return lines.height() <= 2 && probe.heightForWidth(qMin(room, lines.width() + 4)) <= strip->height();
}

// Sets the label's text, wrapping and size for the strip's current size; returns the label's left
// edge at rest, right-aligned in the strip. The message is the label's text, or, where the label still
// shows what an earlier fit made of it, the message that fit was given.
inline int Fit(QWidget* strip, QLabel* label)
{
    QString text = label->text();
    if (!text.isEmpty() && label->property("notifyShownText").toString() == text)
        text = label->property("notifyWholeText").toString();
    const QMargins padding = strip->contentsMargins();
    const int room = strip->width() - padding.left() - padding.right();
    const QFontMetrics fm(label->font());
    if (room <= fm.horizontalAdvance(QStringLiteral("…"))) {
        // The bar is not laid out yet: the message stays as it is until it is.
        label->setText(text);
        label->setWordWrap(false);
        label->adjustSize();
        return strip->width() - padding.right() - label->width();
    }

    QString shown = text;
    QSize size(fm.horizontalAdvance(text) + 2, fm.height());
    bool whole = size.width() <= room;
    label->setText(text);
    label->setWordWrap(!whole);
    if (!whole) {
        const QSize lines = WrappedSize(label->font(), text, room);
        const int width = qMin(room, lines.width() + 4);
        size = QSize(width, label->heightForWidth(width));
        whole = lines.height() <= 2 && size.height() <= strip->height();
        if (!whole) {
            // Too long for two lines: one line ending in "…".
            label->setWordWrap(false);
            shown = fm.elidedText(text, Qt::ElideRight, room);
            size = QSize(room, fm.height());
        }
    }
    label->setText(shown);
    label->setProperty("notifyShownText", shown);
    label->setProperty("notifyWholeText", text);
    strip->setToolTip(whole ? QString() : text);
    label->resize(size);
    return strip->width() - padding.right() - size.width();
}

} // namespace NotifyStrip
