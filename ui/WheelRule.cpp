#include "ui/WheelRule.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

namespace {

class TWheelRule : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::Show:
            // Qt lets a wheel step give a drop-down or a spin box the focus before the step reaches it;
            // then the step would change it after all. Only a click or a key makes it the edited field.
            if (auto* field = qobject_cast<QWidget*>(watched); field && IsWheelValueField(field)
                                                                && field->focusPolicy() == Qt::WheelFocus)
                field->setFocusPolicy(Qt::StrongFocus);
            break;
        case QEvent::Wheel:
            if (QWidget* field = FieldOf(watched); field && !field->hasFocus()) {
                ScrollTheForm(field, static_cast<QWheelEvent*>(event));
                event->accept();
                return true;   // the field never sees the step
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The field the wheel is over: the widget itself, or the field whose own edit it is (a date's or a
    // number's text, an editable drop-down's), which would take the step without passing it on.
    static QWidget* FieldOf(QObject* watched)
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return nullptr;
        if (IsWheelValueField(widget))
            return widget;
        QWidget* parent = widget->parentWidget();
        return parent && !widget->isWindow() && IsWheelValueField(parent) ? parent : nullptr;
    }

    // The step goes to the scroll areas around the field, from the nearest out, until one moves.
    static void ScrollTheForm(QWidget* field, const QWheelEvent* wheel)
    {
        const QPointF global = wheel->globalPosition();
        for (QWidget* w = field->parentWidget(); w; w = w->parentWidget()) {
            auto* area = qobject_cast<QAbstractScrollArea*>(w);
            if (area && area->viewport() && area->viewport()->isAncestorOf(field)) {
                QWidget* viewport = area->viewport();
                QWheelEvent step(viewport->mapFromGlobal(global), global, wheel->pixelDelta(), wheel->angleDelta(),
                                 wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(),
                                 wheel->pointingDevice());
                step.setAccepted(false);
                QCoreApplication::sendEvent(viewport, &step);
                if (step.isAccepted())
                    return;
            }
            if (w->isWindow())
                return;
        }
    }
};

} // namespace

bool IsWheelValueField(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    return qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget);
}

void InstallWheelRule()
{
    static QPointer<QObject> rule;
    if (rule || !QCoreApplication::instance())
        return;
    rule = new TWheelRule(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(rule);
}
