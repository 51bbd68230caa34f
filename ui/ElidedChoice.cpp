#include "ui/ElidedChoice.h"

#include "ui/OutsideCaption.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStylePainter>

namespace ElidedChoice {

QString ShownCaption(const QString& text, const QFontMetrics& fm, int room)
{
    const QString shown = OutsideCaption::Shown(text);
    if (fm.horizontalAdvance(shown) <= room)
        return shown;
    return fm.elidedText(shown, Qt::ElideRight, qMax(0, room));
}

} // namespace ElidedChoice

namespace {

// What a check box or radio key shows of its caption, where the style puts it beside the mark.
// The room is what the box has beyond what its style asks for besides the caption (the mark, the gap,
// an icon and the margins), so a caption cut to it never runs past the box's edge.
template <class Box>
QString BoxShownText(const Box* box)
{
    const QFontMetrics fm = box->fontMetrics();
    const int besides = box->sizeHint().width() - fm.horizontalAdvance(OutsideCaption::Shown(box->text()));
    return ElidedChoice::ShownCaption(box->text(), fm, box->width() - besides);
}

// The least a box can do with: its mark and "…".
template <class Box>
QSize BoxLeast(const Box* box, QSize whole)
{
    const QFontMetrics fm = box->fontMetrics();
    const int text = fm.horizontalAdvance(OutsideCaption::Shown(box->text()));
    const int least = whole.width() - text + fm.horizontalAdvance(QStringLiteral("…"));
    return {qMin(whole.width(), least), whole.height()};
}

// The caption to paint: the box's own where it shows whole (a mnemonic of the program's own caption
// stays), else the cut text as a caption.
QString PaintedCaption(const QString& text, const QString& shown)
{
    return shown == OutsideCaption::Shown(text) ? text : OutsideCaption::Text(shown);
}

} // namespace

// ---------------------------------------------------------------- check box and radio key

template <class Box, QStyle::ControlElement Element>
TElidedBox<Box, Element>::TElidedBox(QWidget* parent) : Box(parent)
{
}

template <class Box, QStyle::ControlElement Element>
TElidedBox<Box, Element>::TElidedBox(const QString& text, QWidget* parent) : Box(text, parent)
{
}

template <class Box, QStyle::ControlElement Element>
QString TElidedBox<Box, Element>::ShownText() const
{
    return BoxShownText(this);
}

template <class Box, QStyle::ControlElement Element>
bool TElidedBox<Box, Element>::IsElided() const
{
    return ShownText() != OutsideCaption::Shown(this->text());
}

template <class Box, QStyle::ControlElement Element>
QSize TElidedBox<Box, Element>::minimumSizeHint() const
{
    return BoxLeast(this, this->sizeHint());
}

template <class Box, QStyle::ControlElement Element>
QString TElidedBox<Box, Element>::CutWhole() const
{
    return IsElided() ? OutsideCaption::Shown(this->text()) : QString();
}

template <class Box, QStyle::ControlElement Element>
void TElidedBox<Box, Element>::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionButton opt;
    this->initStyleOption(&opt);
    opt.text = PaintedCaption(this->text(), BoxShownText(this));
    p.drawControl(Element, opt);
}

template class TElidedBox<QCheckBox, QStyle::CE_CheckBox>;
template class TElidedBox<QRadioButton, QStyle::CE_RadioButton>;

// ---------------------------------------------------------------- edit

TElidedLineEdit::TElidedLineEdit(QWidget* parent) : QLineEdit(parent)
{
    // A text set while the cashier is elsewhere (a record loaded, or the same text set again, which
    // changes no text) shows from its start: setText puts the cursor at the end, which scrolls the start
    // out of sight, and the edit may be out of sight itself, so its next paint would come too late.
    connect(this, &QLineEdit::cursorPositionChanged, this, [this](int, int now) {
        if (now != 0 && !Editing() && !QApplication::activePopupWidget())
            setCursorPosition(0);
    });
}

bool TElidedLineEdit::Editing() const
{
    // The focus of its window counts too: typing reaches the edit that holds it while the window is
    // not the active one for a moment, and must not land at the start.
    return hasFocus() || (window() && window()->focusWidget() == this);
}

QRect TElidedLineEdit::TextRoom() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    r = r.marginsRemoved(textMargins());
    return r.adjusted(2, 1, -2, -1);   // the edit's own margin around its text
}

QString TElidedLineEdit::ShownText() const
{
    if (echoMode() != QLineEdit::Normal)
        return displayText();
    return fontMetrics().elidedText(text(), Qt::ElideRight, qMax(0, TextRoom().width()));
}

bool TElidedLineEdit::IsElided() const
{
    return echoMode() == QLineEdit::Normal && !text().isEmpty() && fontMetrics().horizontalAdvance(text()) > TextRoom().width();
}

QString TElidedLineEdit::CutWhole() const
{
    return !Editing() && IsElided() ? text() : QString();
}

void TElidedLineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Left for another control: the start shows again (not for its own context menu).
    if (event->reason() != Qt::PopupFocusReason) {
        deselect();
        setCursorPosition(0);
    }
}

void TElidedLineEdit::paintEvent(QPaintEvent* event)
{
    // A text set with the edit's signals blocked (a form filling its fields) left the cursor at its
    // end: without the focus the start shows.
    // Its own context menu keeps the selection it acts on.
    const bool menuOpen = QApplication::activePopupWidget() != nullptr;
    if (!Editing() && !menuOpen && cursorPosition() != 0)
        setCursorPosition(0);
    if (Editing() || menuOpen || !IsElided()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter p(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
    const QRect room = TextRoom();
    p.setClipRect(room);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    p.setFont(font());
    p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ShownText());
}
