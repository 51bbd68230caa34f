/*
 * Helpers shared by the order panel's line widgets. Money and date texts come from the program's
 * formatters, and style changes re-polish a widget that is already polished. The fade-in runs a
 * temporary opacity effect marked by a dynamic property; StopFade and the fade's end clear both
 * the flag and the effect. TClickLabel runs OnClick on a left-button release inside itself.
 * TOrderStack places its items top-down by their heights and margins. Link rows send bus messages
 * when clicked.
 */
#include "orders/OrderLinesCommon.h"

#include <QPushButton>

#include "core/MessageBus.h"
#include "core/Messages.h"
#include "ui/MemTableModel.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QStyle>

namespace {
// Marks a widget whose graphics effect belongs to FadeIn, so StopFade never removes an effect that
// other code set.
const char* const kFadeProperty = "orderLinesFade";
}

QString OrderLines::MoneyText(Currency value)
{
    return value.ToDutch(true, 2);
}

QString OrderLines::DateText(const QString& format, const QDateTime& value)
{
    return TGridFormat::FormatDateTime(format, value);
}

void OrderLines::SetStyle(QWidget* widget, const QString& styleLookup)
{
    // An unchanged lookup returns early, so the widget is not re-polished for nothing.
    if (!widget || TStyles::StyleLookup(widget) == styleLookup)
        return;
    // Only a widget already polished needs an unpolish and polish to take the new style; an
    // unpolished one picks it up at its first polish.
    const bool polished = widget->testAttribute(Qt::WA_WState_Polished);
    TStyles::SetStyleLookup(widget, styleLookup);
    if (polished) {
        widget->style()->unpolish(widget);
        widget->style()->polish(widget);
        widget->update();
    }
}

QString OrderLines::Style(const QWidget* widget)
{
    return TStyles::StyleLookup(widget);
}

void OrderLines::FadeIn(QWidget* widget, int durationMs, int delayMs)
{
    if (!widget)
        return;
    // The effect is parented to the widget and the animation group to the effect, so replacing or
    // removing the effect frees the animations as well.
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.0);
    widget->setGraphicsEffect(effect);   // replaces (and frees) an earlier fade
    auto* group = new QSequentialAnimationGroup(effect);
    if (delayMs > 0)
        group->addPause(delayMs);
    auto* fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // A negative duration clamps to 0, which jumps straight to fully shown.
    fade->setDuration(qMax(0, durationMs));
    group->addAnimation(fade);
    widget->setProperty(kFadeProperty, true);
    QPointer<QWidget> target = widget;
    QPointer<QGraphicsOpacityEffect> done = effect;
    // An opacity effect renders the whole widget off screen; it goes once the fade is done. Queued:
    // removing the effect frees the animation that is still reporting its end.
    QObject::connect(
        group, &QAbstractAnimation::finished, widget,
        [target, done] {
            // The effect must still be this fade's own: after a later FadeIn or StopFade has
            // replaced it, this handler leaves the newer effect alone.
            if (target && done && target->graphicsEffect() == done.data()) {
                target->setProperty(kFadeProperty, false);
                target->setGraphicsEffect(nullptr);
            }
        },
        Qt::QueuedConnection);
    group->start();
}

void OrderLines::StopFade(QWidget* widget)
{
    if (widget && widget->property(kFadeProperty).toBool()) {
        widget->setProperty(kFadeProperty, false);
        widget->setGraphicsEffect(nullptr);
    }
}

bool OrderLines::IsFading(const QWidget* widget)
{
    // A fade counts as running only while the flag is set and an effect is present.
    return widget && widget->property(kFadeProperty).toBool() && widget->graphicsEffect();
}

// ----------------------------------------------------------------------------- click label

TClickLabel::TClickLabel(QWidget* parent) : TElidedLabel(parent) {}

void TClickLabel::SetHitTest(bool on)
{
    fHitTest = on;
    // Without hit-testing, the label lets mouse events through to the widgets beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents, !on);
    // The pointing hand shows only when a click will act. An OnClick set after this call keeps the
    // arrow until SetHitTest runs again.
    setCursor(on && OnClick ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // The release has to land inside the label, so pressing and dragging out cancels the click.
    if (fHitTest && OnClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OnClick();
}

// ----------------------------------------------------------------------------------- stack

TOrderStack::TOrderStack(QWidget* parent) : QWidget(parent) {}

void TOrderStack::Add(QWidget* widget)
{
    // Items holds QPointers, so a child deleted later becomes null and is skipped by the placing
    // loops.
    widget->setParent(this);
    Items << widget;
}

int TOrderStack::Restack()
{
    // Example: two visible children of heights 30 and 40, each with top margin 2 and bottom margin
    // 3. The first goes at y 2, the second at 2 + 30 + 3 + 2 = 37, and the total is 37 + 40 + 3 =
    // 80.
    int y = 0;
    for (const QPointer<QWidget>& w : Items) {
        // Hidden, deleted or re-parented items take no space.
        if (!w || w->isHidden() || w->parentWidget() != this)
            continue;
        const QMargins m = TQLayout::Margins(w);
        y += m.top();
        w->setGeometry(m.left(), y, qMax(0, width() - m.left() - m.right()), w->height());
        y += w->height() + m.bottom();
    }
    if (height() != y)
        setFixedHeight(y);
    return y;
}

void TOrderStack::PlaceWidths()
{
    for (const QPointer<QWidget>& w : Items) {
        if (!w || w->isHidden() || w->parentWidget() != this)
            continue;
        const QMargins m = TQLayout::Margins(w);
        // Keeps each child's y and follows only the width, so a resize needs no Restack.
        w->setGeometry(m.left(), w->y(), qMax(0, width() - m.left() - m.right()), w->height());
    }
}

void TOrderStack::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceWidths();
}

QPushButton* OrderLines::LinkButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    SetStyle(button, QStringLiteral("_linkbuttonstyle"));
    return button;
}

OrderLines::TLinkRow OrderLines::NewLinkRow(QWidget* parent, const int& bookedbackInDetailId, const int& rebookOrderId,
                                            const int& orderItemId)
{
    TLinkRow r;
    r.Row = new QWidget(parent);
    r.Row->setObjectName(QStringLiteral("LayoutOrderItemAction"));
    r.BookedBackIn = LinkButton(r.Row, "btnBookedBackIn", QStringLiteral("Teruggeboekt in"));
    r.RebookBy = LinkButton(r.Row, "btnRebookBy", QStringLiteral("Omgeboekt naar"));
    r.BookbackBy = LinkButton(r.Row, "btnBookbackBy", QStringLiteral("Terugboeking van"));
    // The lambdas capture the ids by reference, so a click sends the value held at that moment;
    // the referenced ints must outlive the row.
    QObject::connect(r.BookedBackIn, &QPushButton::clicked, r.Row,
                     [&bookedbackInDetailId] { TMsg::Send(TOrderDetailIdMessage{false, bookedbackInDetailId}); });
    QObject::connect(r.RebookBy, &QPushButton::clicked, r.Row, [&rebookOrderId] { TMsg::Send(TOrderIdMessage{rebookOrderId}); });
    QObject::connect(r.BookbackBy, &QPushButton::clicked, r.Row,
                     [&orderItemId] { TMsg::Send(TOrderDetailIdMessage{true, orderItemId}); });
    r.Row->hide();
    return r;
}

int OrderLines::TextWidth(const QWidget* w, const QString& text)
{
    // Adds 12 pixels to the measured advance of the text.
    return w->fontMetrics().horizontalAdvance(text) + 12;
}
