#include "ui/ElidedLabel.h"

#include "ui/TQComponents.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QAbstractScrollArea>
#include <QToolTip>

namespace {

const char* const kOwnMarkupToolTip = "ownMarkupToolTip";

// The label Qt shows every tooltip in (one at a time, made by QToolTip::showText and polished before
// it is given its first text).
bool IsToolTipLabel(const QWidget* widget)
{
    return widget->windowType() == Qt::ToolTip && qobject_cast<const QLabel*>(widget);
}

QLabel* ShownToolTipLabel()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (IsToolTipLabel(top) && top->isVisible())
            return static_cast<QLabel*>(top);
    return nullptr;
}

class TPlainLabels : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto* label = qobject_cast<QLabel*>(watched)) {
                if (IsToolTipLabel(label))
                    label->setTextFormat(fOwnMarkup ? Qt::RichText : Qt::PlainText);
                else if (label->textFormat() == Qt::AutoText && !QtsOwn(label))
                    label->setTextFormat(Qt::PlainText);
            }
        } else if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (HasOwnMarkupToolTip(widget) && !widget->toolTip().isEmpty())
                return ShowOwnMarkup(widget, static_cast<QHelpEvent*>(event));
            // A tooltip still up from the program's own markup takes the next text as plain text.
            if (QLabel* tip = ShownToolTipLabel(); tip && tip->textFormat() != Qt::PlainText)
                tip->setTextFormat(Qt::PlainText);
            // A cut text shows whole where the widget has no tooltip of its own.
            if (widget->toolTip().isEmpty()) {
                auto* help = static_cast<QHelpEvent*>(event);
                if (const QString whole = CutWholeAt(widget, help->pos()); !whole.isEmpty()) {
                    QToolTip::showText(help->globalPos(), whole, widget);
                    return true;
                }
            }
        }
        return false;
    }

private:
    // Qt's own labels (a message box's, a wizard's) keep their format.
    static bool QtsOwn(const QLabel* label)
    {
        const char* name = label->metaObject()->className();
        return (name[0] == 'Q' && label->metaObject() != &QLabel::staticMetaObject)
               || label->objectName().startsWith(QLatin1String("qt_"));
    }

    // As QWidget shows its tooltip, with the tooltip's label reading markup for this one text. A label
    // still up with outside text is emptied first: a change of format reads the text it holds again.
    bool ShowOwnMarkup(QWidget* widget, QHelpEvent* help)
    {
        if (QLabel* tip = ShownToolTipLabel()) {
            tip->clear();
            tip->setTextFormat(Qt::RichText);
        }
        fOwnMarkup = true;
        QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(), widget->toolTipDuration());
        fOwnMarkup = false;
        return true;
    }

    bool fOwnMarkup = false;
};

} // namespace

void SetOwnMarkupToolTip(QWidget* widget, const QString& html)
{
    widget->setProperty(kOwnMarkupToolTip, true);
    widget->setToolTip(html);
}

bool HasOwnMarkupToolTip(const QWidget* widget)
{
    return widget->property(kOwnMarkupToolTip).toBool();
}

void InstallPlainLabels()
{
    static QPointer<QObject> filter;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new TPlainLabels(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}
Q_COREAPP_STARTUP_FUNCTION(InstallPlainLabels)

TElidedLabel::TElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

TElidedLabel::TElidedLabel(const QString& text, QWidget* parent) : TElidedLabel(parent)
{
    setText(text);
}

QString TElidedLabel::ShownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, qMax(0, contentsRect().width()));
}

QSize TElidedLabel::minimumSizeHint() const
{
    const QSize hint = QLabel::minimumSizeHint();
    const QMargins m = contentsMargins();
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + 2 + m.left() + m.right(), hint.height()};
}

void TElidedLabel::paintEvent(QPaintEvent* event)
{
    if (textFormat() == Qt::RichText || !pixmap().isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(), QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

QString TElidedLabel::CutWhole() const
{
    if (textFormat() == Qt::RichText || !pixmap().isNull())
        return {};
    return IsElided() ? text() : QString();
}

// ---------------------------------------------------------------- the whole text of a cut one

namespace {
const char* const kCutWhole = "cutWholeText";
}

void SetCutWhole(QWidget* widget, const QString& whole)
{
    if (widget)
        widget->setProperty(kCutWhole, whole.isEmpty() ? QVariant() : QVariant(whole));
}

QString CutWhole(const QWidget* widget, std::optional<QPoint> pos)
{
    if (!widget)
        return {};
    if (auto* cut = dynamic_cast<const TCutText*>(widget))
        if (QString whole = pos ? cut->CutWholeOf(*pos) : cut->CutWhole(); !whole.isEmpty())
            return whole;
    // The pointer rests on a scrolling control's view (a grid's header): the control answers for it.
    if (auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget()); area && area->viewport() == widget)
        if (auto* cut = dynamic_cast<const TCutText*>(area))
            if (QString whole = pos ? cut->CutWholeOf(*pos) : cut->CutWhole(); !whole.isEmpty())
                return whole;
    if (auto* key = qobject_cast<const TTQButton*>(widget); key && key->IsElided())
        return key->Caption();
    return widget->property(kCutWhole).toString();
}

QString CutWholeAt(const QWidget* widget, QPoint pos)
{
    QStringList wholes;
    if (const QString own = CutWhole(widget, pos); !own.isEmpty())
        wholes << own;
    // What lies on the widget at the pointer and lets it through: the pointer rests on its text too.
    for (const QWidget* child : widget->findChildren<QWidget*>()) {
        if (!child->isVisible() || child->isWindow())
            continue;
        bool through = false;
        for (const QWidget* w = child; w && w != widget; w = w->parentWidget())
            through = through || w->testAttribute(Qt::WA_TransparentForMouseEvents);
        if (!through || !child->rect().contains(child->mapFrom(widget, pos)))
            continue;
        if (const QString whole = CutWhole(child, child->mapFrom(widget, pos)); !whole.isEmpty() && !wholes.contains(whole))
            wholes << whole;
    }
    return wholes.join(u'\n');
}
