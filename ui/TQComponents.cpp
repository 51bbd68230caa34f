/*
 * Lays out and sizes widgets without Qt layouts. Each widget's alignment and margins are kept in a
 * shared table, and ArrangeChildren docks a container's children by them: to the edges, to fill,
 * or centred. Setting either one sends the widget a dynamic-property-change event. A TRealignHook
 * on the container turns such events from its children into one queued realign, while a resize of
 * the container realigns at once. TTQButton keeps the fixed width of its type, fades in after an
 * animated width change and shortens its caption to the room it has. TTQToolbar picks its buttons'
 * type from the width it has; when its children no longer fit, it moves them into a pop-up list
 * opened by a single key, and puts them back once the bar is wide enough again.
 */
#include "ui/TQComponents.h"

#include "ui/ElidedLabel.h"
#include "ui/OutsideCaption.h"
#include "ui/Styles.h"

#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

// ---------------------------------------------------------------- alignment of children

namespace TQLayout {

namespace {

// What SetAlign and SetMargins gave a widget. The Set flags make the first call announce itself
// even when it gives the default (None, zero margins); later calls with an unchanged value send
// nothing.
struct TPlacement
{
    TAlignLayout Align = TAlignLayout::None;
    QMargins Margins;
    bool AlignSet = false, MarginsSet = false;
};

// Each placed widget's alignment and margins, kept beside the widget: a container reads them for every
// child whenever it arranges its children, and a property would be looked up by name through all of
// the widget's classes first. Never freed, so a widget that goes after the program's statics finds it.
QHash<const QObject*, TPlacement>& Placements()
{
    static auto* placements = new QHash<const QObject*, TPlacement>;
    return *placements;
}

// Finds or creates the widget's entry. On creation it also ties the entry's removal to the
// widget's destruction, so a later widget at the same address starts without the old values; the
// connection is made once per entry.
TPlacement& PlacementOf(QWidget* widget)
{
    QHash<const QObject*, TPlacement>& all = Placements();
    auto it = all.find(widget);
    if (it == all.end()) {
        it = all.insert(widget, TPlacement());
        QObject::connect(widget, &QObject::destroyed, [](QObject* gone) { Placements().remove(gone); });
    }
    return *it;
}

// Looks up without creating. A null widget or one never placed gives null, which Align and Margins
// read as None and zero margins.
const TPlacement* FindPlacement(const QWidget* widget)
{
    const QHash<const QObject*, TPlacement>& all = Placements();
    const auto it = widget ? all.constFind(widget) : all.constEnd();
    return it == all.constEnd() ? nullptr : &*it;
}

// A change is announced to the widget as the change of a property would be: its container's realign
// hook arranges the children again.
void Announce(QWidget* widget, const char* name)
{
    // A TRealignHook on the container also watches its children and queues a realign for this
    // event type; without a hook the value is only stored.
    QDynamicPropertyChangeEvent change(name);
    QCoreApplication::sendEvent(widget, &change);
}

} // namespace

void SetAlign(QWidget* widget, TAlignLayout align)
{
    if (!widget)
        return;
    TPlacement& p = PlacementOf(widget);
    // An unchanged value after a first set sends no event, so it causes no realign.
    if (p.AlignSet && p.Align == align)
        return;
    p.Align = align;
    p.AlignSet = true;
    Announce(widget, "tqAlign");
}

TAlignLayout Align(const QWidget* widget)
{
    const TPlacement* p = FindPlacement(widget);
    return p ? p->Align : TAlignLayout::None;
}

void SetMargins(QWidget* widget, const QMargins& margins)
{
    if (!widget)
        return;
    TPlacement& p = PlacementOf(widget);
    if (p.MarginsSet && p.Margins == margins)
        return;
    p.Margins = margins;
    p.MarginsSet = true;
    Announce(widget, "tqMargins");
}

QMargins Margins(const QWidget* widget)
{
    const TPlacement* p = FindPlacement(widget);
    return p ? p->Margins : QMargins();
}

// Only visible, non-window children take part; a hidden child keeps its entry but is neither
// placed nor counted.
static bool IsPlacedChild(const QWidget* w)
{
    return w && !w->isWindow() && !w->isHidden();
}

// A child keeps the size it was given; one never sized takes its size hint.
static int ChildWidth(const QWidget* w)
{
    // Example: a child never resized, whose size hint is 200 wide and whose maximum width is 150,
    // is given 150.
    const int width = w->testAttribute(Qt::WA_Resized) ? w->width() : w->sizeHint().width();
    return qBound(w->minimumWidth(), width, w->maximumWidth());
}

static int ChildHeight(const QWidget* w)
{
    const int height = w->testAttribute(Qt::WA_Resized) ? w->height() : w->sizeHint().height();
    return qBound(w->minimumHeight(), height, w->maximumHeight());
}

// Docks the host's aligned children inside its contents rectangle r; each pass cuts its children's
// extent, margins included, off r. The order is fixed: the Most* edges, then the plain edges, then
// Client, Contents and Center. So a MostTop bar spans the full width, while a Left panel only gets
// the height left between the top and bottom bars. Children with the same alignment are placed in
// their order among the host's children.
void ArrangeChildren(QWidget* host)
{
    if (!host)
        return;
    // Each child's alignment and margins are read once: they are dynamic properties, looked up by name.
    struct TKid
    {
        QWidget* Widget;
        TAlignLayout Align;
        QMargins Margins;
    };
    std::vector<TKid> kids;
    for (QObject* o : host->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!IsPlacedChild(w))
            continue;
        if (const TAlignLayout a = Align(w); a != TAlignLayout::None)
            kids.push_back({w, a, Margins(w)});
    }
    // With nothing aligned, every child keeps the geometry it has.
    if (kids.empty())
        return;
    QRect r = host->contentsRect();
    auto each = [&](TAlignLayout a, auto&& place) {
        for (const TKid& k : kids)
            if (k.Align == a)
                place(k.Widget, k.Margins);
    };
    // Example: with a contents rect of (0,0,300,200), a 50-high child with margins of 10 on every
    // side lands at (10,10) sized 280 by 50, and r's top moves to 70.
    auto top = [&](QWidget* w, QMargins m) {
        const int h = ChildHeight(w);
        w->setGeometry(r.left() + m.left(), r.top() + m.top(), qMax(0, r.width() - m.left() - m.right()), h);
        r.setTop(r.top() + h + m.top() + m.bottom());
    };
    auto bottom = [&](QWidget* w, QMargins m) {
        const int h = ChildHeight(w);
        // A QRect's bottom is top + height - 1, hence the +1. With r's bottom at 199, a 60-high
        // child with no margins starts at y 140, and r then ends at 139.
        const int y = r.bottom() + 1 - m.bottom() - h;
        w->setGeometry(r.left() + m.left(), y, qMax(0, r.width() - m.left() - m.right()), h);
        r.setBottom(y - m.top() - 1);
    };
    auto left = [&](QWidget* w, QMargins m) {
        const int wd = ChildWidth(w);
        w->setGeometry(r.left() + m.left(), r.top() + m.top(), wd, qMax(0, r.height() - m.top() - m.bottom()));
        r.setLeft(r.left() + m.left() + wd + m.right());
    };
    auto right = [&](QWidget* w, QMargins m) {
        const int wd = ChildWidth(w);
        const int x = r.right() + 1 - m.right() - wd;
        w->setGeometry(x, r.top() + m.top(), wd, qMax(0, r.height() - m.top() - m.bottom()));
        r.setRight(x - m.left() - 1);
    };
    each(TAlignLayout::MostTop, top);
    each(TAlignLayout::MostBottom, bottom);
    each(TAlignLayout::MostLeft, left);
    each(TAlignLayout::MostRight, right);
    each(TAlignLayout::Top, top);
    each(TAlignLayout::Bottom, bottom);
    each(TAlignLayout::Left, left);
    each(TAlignLayout::Right, right);
    // Client takes whatever r has left; every Client child gets that same rectangle.
    each(TAlignLayout::Client, [&](QWidget* w, QMargins m) { w->setGeometry(r.marginsRemoved(m)); });
    // Contents ignores the other children and the host's contents margins: it covers the whole
    // host, less its own margins.
    each(TAlignLayout::Contents, [&](QWidget* w, QMargins m) { w->setGeometry(host->rect().marginsRemoved(m)); });
    // A centred child keeps its own clamped size and is not stretched to what is left.
    each(TAlignLayout::Center, [&](QWidget* w, QMargins) {
        const QSize s(ChildWidth(w), ChildHeight(w));
        w->setGeometry(QRect(r.center() - QPoint(s.width() / 2, s.height() / 2), s));
    });
}

// Bounds of everything the host's own size must hold. Each placed child's geometry counts, widened
// by its own children where they reach past it and by its margins. Client and Contents children
// are left out, since they take their size from the host. With no child counted, the result is a
// null rect, 0 by 0.
QRect GetChildrenOnlyRect(const QWidget* host)
{
    QRect result;
    if (!host)
        return result;
    for (QObject* o : host->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!IsPlacedChild(w))
            continue;
        const TAlignLayout a = Align(w);
        if (a == TAlignLayout::Client || a == TAlignLayout::Contents)
            continue;
        QRect rect = w->geometry();
        const QRect inner = w->childrenRect();
        if (!inner.isEmpty())
            rect = rect.united(inner.translated(w->pos()));
        const QMargins m = Margins(w);
        rect.adjust(-m.left(), -m.top(), m.right(), m.bottom());
        result = result.isNull() ? rect : result.united(rect);
    }
    return result;
}

// Fixes the host to the size of its children plus its contents margins. Example: children spanning
// x 10 to 119 (110 wide), with margins of 10 on each side, give a fixed width of 130.
void ElasticRealign(QWidget* host)
{
    if (!host)
        return;
    const QMargins pad = host->contentsMargins();
    const QRect rect = GetChildrenOnlyRect(host);
    const int width = rect.width() + pad.left() + pad.right();
    const int height = rect.height() + pad.top() + pad.bottom();
    const TAlignLayout a = Align(host);
    // A bar docked top or bottom gets its width from its container, so only its height follows its
    // children; a side bar has only its width follow them.
    const bool horizontalBar = a == TAlignLayout::Top || a == TAlignLayout::Bottom || a == TAlignLayout::MostTop
                               || a == TAlignLayout::MostBottom;
    const bool verticalBar = a == TAlignLayout::Left || a == TAlignLayout::Right || a == TAlignLayout::MostLeft
                             || a == TAlignLayout::MostRight;
    if (!horizontalBar && host->width() != width)
        host->setFixedWidth(width);
    if (!verticalBar && host->height() != height)
        host->setFixedHeight(height);
}

// Example: wanted {100, 100, 10}, no leasts, room 151. All that is wanted needs 210, which is too
// much. The total 2 times level plus 10 fits up to level 70 (150), giving {70, 70, 10} with one
// pixel left. That pixel goes to the second key, the last of the two widest: {70, 71, 10}.
QList<int> SharedWidths(const QList<int>& wanted, const QList<int>& least, int room)
{
    // Every key gets the same width (the level), held between its least and what it wants; the level
    // is the highest at which they all fit, so a wide key's least is kept back for it before the others
    // take their share.
    const qsizetype n = wanted.size();
    // A key's width at a level is what it wants, capped by the level but never below its least;
    // least.value gives 0 for a key with no least.
    const auto widthAt = [&](qsizetype k, int level) { return qMax(least.value(k), qMin(wanted[k], level)); };
    const auto totalAt = [&](int level) {
        qint64 total = 0;
        for (qsizetype k = 0; k < n; ++k)
            total += widthAt(k, level);
        return total;
    };
    int low = 0, high = 0;
    for (const int w : wanted)
        high = qMax(high, w);
    // When all fit at their wanted widths, they get exactly those; an empty list returns here when
    // room is not negative.
    if (totalAt(high) <= room)
        return wanted.isEmpty() ? QList<int>() : QList<int>(wanted.begin(), wanted.end());
    while (low < high) {   // the highest level that fits (0 where even the leasts do not)
        // Rounding mid up keeps the loop moving when high is low + 1. totalAt never falls as the
        // level rises, so halving finds the highest level that fits.
        const int mid = low + (high - low + 1) / 2;
        if (totalAt(mid) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    QList<int> widths(n);
    for (qsizetype k = 0; k < n; ++k)
        widths[k] = widthAt(k, low);
    // What the level leaves over (less than one pixel a key) goes to the widest keys at the level.
    qint64 left = room - totalAt(low);
    QList<qsizetype> order(n);
    std::iota(order.rbegin(), order.rend(), 0);   // of equal keys, the last first
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return wanted[a] > wanted[b]; });
    for (const qsizetype k : order) {
        if (left <= 0)
            break;
        // Only keys held at the level itself take a pixel, one each at most; keys at their wanted
        // width or propped up by a larger least do not. So no key goes past what it wants.
        if (widths[k] == low && widths[k] < wanted[k] && widths[k] >= least.value(k)) {
            ++widths[k];
            --left;
        }
    }
    return widths;
}

} // namespace TQLayout

// ---------------------------------------------------------------- combo box list made when shown

TListWhenShown::TListWhenShown(QComboBox* box) : QObject(box)
{
    // The filter is a child of the box, so it is deleted with the box if the box is never shown.
    box->installEventFilter(this);
}

void TListWhenShown::Install(QComboBox* box)
{
    // Only a hidden box that has no such filter yet gets one; a box already on screen has nothing
    // to defer.
    if (box && !box->isVisible() && !box->findChild<TListWhenShown*>(QString(), Qt::FindDirectChildrenOnly))
        new TListWhenShown(box);
}

bool TListWhenShown::eventFilter(QObject* watched, QEvent* event)
{
    // While the box is hidden, its font changes are swallowed and only remembered, however many
    // come.
    if (event->type() == QEvent::FontChange) {
        fFontChangeKept = true;
        return true;
    }
    if (event->type() == QEvent::Show) {
        // The filter removes itself before resending, so the one FontChange sent below reaches the
        // box's own handler; the Show event itself is let through.
        watched->removeEventFilter(this);
        deleteLater();
        if (fFontChangeKept) {
            QEvent change(QEvent::FontChange);
            QCoreApplication::sendEvent(watched, &change);
        }
    }
    return false;
}

// ---------------------------------------------------------------- realign hook

TRealignHook::TRealignHook(QWidget* host, std::function<void()> realign)
    : QObject(host), fHost(host), fRealign(std::move(realign))
{
    // Watches the host and each child it has now; children added later are picked up from
    // ChildAdded.
    host->installEventFilter(this);
    for (QObject* child : host->children())
        Watch(child);
}

// Makes a hook that only runs its step, queued, after the page is resized. The filters the
// constructor put on the page's children are taken off again. The flag makes eventFilter ignore
// everything else, including children added later.
TRealignHook* TRealignHook::AfterResize(QWidget* page, std::function<void()> step)
{
    auto* hook = new TRealignHook(page, std::move(step));
    hook->fAfterResizeOnly = true;
    for (QObject* child : page->children())
        if (child != hook && child->isWidgetType())
            child->removeEventFilter(hook);
    return hook;
}

void TRealignHook::Watch(QObject* child)
{
    if (child != this && child->isWidgetType())
        child->installEventFilter(this);
}

void TRealignHook::Schedule()
{
    // Any number of changes before the event loop runs give one realign. The flag is cleared
    // before the call, so a change made by fRealign itself queues another.
    if (fScheduled)
        return;
    fScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            fScheduled = false;
            fRealign();
        },
        Qt::QueuedConnection);
}

bool TRealignHook::eventFilter(QObject* watched, QEvent* event)
{
    if (fAfterResizeOnly) {
        if (watched == fHost && event->type() == QEvent::Resize)
            Schedule();
        return false;
    }
    if (watched == fHost) {
        switch (event->type()) {
        case QEvent::Resize:
            // A resize of the host realigns at once, not queued, so the children follow the new
            // size within the same resize.
            fRealign();
            break;
        case QEvent::ChildAdded:
            // The new child is watched at once, and the realign is queued, so it runs after the
            // code adding the child has finished setting it up.
            Watch(static_cast<QChildEvent*>(event)->child());
            Schedule();
            break;
        case QEvent::ChildRemoved:
        case QEvent::LayoutRequest:
        case QEvent::Show:
            Schedule();
            break;
        default:
            break;
        }
    } else if (watched->parent() == fHost) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Resize:
        case QEvent::DynamicPropertyChange:
            Schedule();
            break;
        default:
            break;
        }
    }
    return false;
}

// ---------------------------------------------------------------- TTQButton

TTQButton::TTQButton(QWidget* parent) : QToolButton(parent)
{
    // Starts as a normal button, 120 wide and, through Resize, 40 high.
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setFixedWidth(120);
    fNewButtonWidth = 120;
    fTQButtonType = TTQButtonType::btNormalButton;
    fUseAnimation = false;
    Resize();
}

// The width and height a type fixes; -1 leaves that side free for the container. Tool-button types
// fix only the width, and tqPlainType fixes neither.
QSize TTQButton::TargetSize(TTQButtonType type)
{
    switch (type) {
    case TTQButtonType::btNormalButton: return {120, 40};
    case TTQButtonType::btLargeButton: return {180, 40};
    case TTQButtonType::btExtraLargeButton: return {240, 40};
    case TTQButtonType::btToolButtonSmall: return {btToolButtonSmallFixedWidthButton, -1};
    case TTQButtonType::btToolButtonMedium: return {btToolButtonMediumFixedWidthButton, -1};
    case TTQButtonType::btToolButtonLarge: return {btToolButtonLargeFixedWidthButton, -1};
    case TTQButtonType::btToolButtonExtraLarge: return {btToolButtonExtraLargeFixedWidthButton, -1};
    case TTQButtonType::btToolButtonXExtraLarge: return {btToolButtonXExtraLargeFixedWidthButton, -1};
    case TTQButtonType::tqPlainType: return {-1, -1};
    case TTQButtonType::tqImageAboveNormal: return {-1, 75};
    }
    return {120, 40};
}

void TTQButton::SetTQButtonType(TTQButtonType type)
{
    fTQButtonType = type;
    if (type == TTQButtonType::tqImageAboveNormal) {
        // The image-above type also takes its own style lookup and puts the caption under the
        // icon; a later switch to another type keeps both.
        TStyles::SetStyleLookup(this, QStringLiteral("_buttonImagestyle"));
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    }
    Resize();
}

double TTQButton::Opacity() const
{
    return fOpacity ? fOpacity->opacity() : 1.0;
}

void TTQButton::Resize()
{
    // setFixedWidth and setFixedHeight resize the button, and resizeEvent calls back into Resize;
    // the flag stops that second run.
    if (fInResize)
        return;
    fInResize = true;
    const QSize target = TargetSize(fTQButtonType);
    if (target.height() >= 0) {
        // The height is fixed again even when only the limits differ, as after a type with a free
        // height released them.
        if (height() != target.height() || minimumHeight() != maximumHeight())
            setFixedHeight(target.height());
    } else {
        // The height stays what it is; the container may change it.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
    if (target.width() >= 0) {
        // A button not on screen yet (still being built) is sized without the fade.
        if (fUseAnimation && isVisible() && width() != target.width()) {
            fNewButtonWidth = target.width();
            if (!fOpacity) {
                fOpacity = new QGraphicsOpacityEffect(this);
                setGraphicsEffect(fOpacity);
            }
            if (fFade)
                fFade->stop();
            // The new width is set at once while the button is transparent, and then it fades in
            // over TQTimings.ButtonFadeInMs. Any fade still running is stopped first, and an
            // existing effect is reused.
            fOpacity->setOpacity(0);
            setFixedWidth(target.width());
            fFade = new QPropertyAnimation(fOpacity, "opacity", this);
            fFade->setStartValue(0.0);
            fFade->setEndValue(1.0);
            fFade->setDuration(TQTimings.ButtonFadeInMs);
            fFade->setEasingCurve(QEasingCurve::Linear);
            // finished is emitted only when a fade reaches its end; a fade stopped by a newer one
            // leaves the effect in place for that one to reuse.
            connect(fFade, &QPropertyAnimation::finished, this, [this] {
                // An effect costs a render pass on every paint: drop it once faded in.
                setGraphicsEffect(nullptr);
                fOpacity = nullptr;
            });
            fFade->start(QAbstractAnimation::DeleteWhenStopped);
        } else {
            setFixedWidth(target.width());
            fNewButtonWidth = target.width();
        }
    } else {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
    fInResize = false;
}

void TTQButton::resizeEvent(QResizeEvent* event)
{
    QToolButton::resizeEvent(event);
    const QSize target = TargetSize(fTQButtonType);
    // A width forced on the button from outside, such as a container stretching a 120-wide normal
    // button to 150, is put back to the type's width; types with a free width accept any.
    if (!fInResize && target.width() >= 0 && width() != target.width())
        Resize();
}

QString TTQButton::Caption() const
{
    return OutsideCaption::Shown(text());
}

void TTQButton::WidenToCaption(TTQButtonType least)
{
    // The style sheet's font decides the caption's width.
    ensurePolished();
    // Tries normal, large and extra large in turn, starting at least, and stops at the first type
    // whose caption is not elided. If none fits, the button stays extra large; a least outside
    // these three changes nothing.
    const TTQButtonType order[] = {TTQButtonType::btNormalButton, TTQButtonType::btLargeButton,
                                   TTQButtonType::btExtraLargeButton};
    bool reached = false;
    for (TTQButtonType type : order) {
        reached = reached || type == least;
        if (!reached)
            continue;
        SetTQButtonType(type);
        if (!IsElided())
            return;
    }
}

QString TTQButton::ShownText() const
{
    const QString caption = Caption();
    if (caption.isEmpty() || toolButtonStyle() == Qt::ToolButtonIconOnly)
        return caption;
    // The caption sits inside the key's border and padding (1 + 6 on each side in both style books),
    // beside its icon when it has one.
    const bool beside = !icon().isNull() && toolButtonStyle() == Qt::ToolButtonTextBesideIcon;
    // Example: a 120-wide key with a 24-wide icon beside its caption leaves 120 - 14 - 28 = 78
    // pixels for the text.
    const int room = width() - 14 - (beside ? iconSize().width() + 4 : 0);
    return fontMetrics().elidedText(caption, Qt::ElideRight, qMax(0, room));
}

void TTQButton::paintEvent(QPaintEvent* event)
{
    const QString shown = ShownText();
    // A caption that was not cut is painted by QToolButton as usual; only a cut one is drawn here,
    // from the same style option with the shorter text.
    if (shown == Caption()) {
        QToolButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.text = OutsideCaption::Text(shown);
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

// ---------------------------------------------------------------- TTQButtonBottomBar

TTQButtonBottomBar::TTQButtonBottomBar(QWidget* parent) : QFrame(parent)
{
    // A 60-high bar docked at the very bottom of its container; the hook realigns its children
    // whenever they or the bar change.
    setFixedHeight(60);
    TQLayout::SetAlign(this, TAlignLayout::MostBottom);
    setContentsMargins(10, 10, 10, 10);
    TStyles::SetStyleLookup(this, QStringLiteral("bottombarstyle"));
    fHook = new TRealignHook(this, [this] { DoRealign(); });
}

// ---------------------------------------------------------------- TTQToolbar

TTQToolbar::TTQToolbar(QWidget* parent) : QFrame(parent)
{
    setFixedHeight(50);
    TQLayout::SetAlign(this, TAlignLayout::MostTop);
    setContentsMargins(10, 10, 10, 10);
    // The left bound of the controls moved to the pop-up. It starts at the bar's width, and
    // AddToResponsiveControls lowers it to the leftmost control.
    fResponsiveMaxLeft = width();
    fHook = new TRealignHook(this, [this] { DoRealign(); });
}

TTQToolbar::~TTQToolbar()
{
    // The pop-up lives in the bar's parent: it goes with the bar.
    delete fPopup.data();
}

bool TTQToolbar::IsBarChild(const QWidget* w) const
{
    return w && w->parentWidget() == this && !w->isWindow() && !w->isHidden();
}

void TTQToolbar::SetUseResponsive(bool value)
{
    if (fUseResponsive == value)
        return;
    fUseResponsive = value;
    // Turning responsiveness off brings any controls back from the pop-up before the realign.
    if (!value)
        SetTTQToolbarMode(TTQToolbarMode::TTQToolbarModeNormal);
    DoRealign();
}

void TTQToolbar::SetIsElastic(bool value)
{
    fIsElastic = value;
    DoRealign();
}

void TTQToolbar::SetAutoSelectButtonType(bool value)
{
    fAutoSelectButtonType = value;
    DoRealign();
}

void TTQToolbar::SetMinimalButtonType(TTQButtonType value)
{
    fMinimalButtonType = value;
    DoRealign();
}

void TTQToolbar::SetMaximalButtonType(TTQButtonType value)
{
    fMaximalButtonType = value;
    DoRealign();
}

void TTQToolbar::SetTTQToolbarMode(TTQToolbarMode mode)
{
    if (fToolbarMode == mode)
        return;
    fToolbarMode = mode;
    DoSetToolbarMode();
}

void TTQToolbar::DoRealign()
{
    // Children are arranged first, so the widths measured below are current.
    TQLayout::ArrangeChildren(this);
    if (fIsElastic)
        TQLayout::ElasticRealign(this);
    // The part below sets button types and switches modes, which resize or add children. The flag
    // stops a realign started meanwhile from running this part again; ElasticRealign resizing the
    // bar is one such start, since its resize runs DoRealign at once through the hook.
    if (children().isEmpty() || fCustomRealigning)
        return;
    fCustomRealigning = true;

    const int available = width() - contentsMargins().left() - contentsMargins().right();
    if (fAutoSelectButtonType) {
        // For each tool-button class, the total that the visible buttons would need at that width,
        // margins included.
        int sum60 = 0, sum80 = 0, sum100 = 0, sum160 = 0;
        std::vector<TTQButton*> buttons;
        for (QObject* o : children()) {
            auto* b = qobject_cast<TTQButton*>(o);
            if (!b)
                continue;
            buttons.push_back(b);
            if (b->isHidden())
                continue;
            const QMargins m = TQLayout::Margins(b);
            const int margins = m.left() + m.right();
            sum60 += margins + btToolButtonMediumFixedWidthButton;
            sum80 += margins + btToolButtonLargeFixedWidthButton;
            sum100 += margins + btToolButtonExtraLargeFixedWidthButton;
            sum160 += margins + btToolButtonXExtraLargeFixedWidthButton;
        }
        // The widest class whose total is strictly below the room wins, then is clamped between
        // the minimal and maximal types in the enum's order. Hidden buttons are given the type
        // too, so they match when shown.
        TTQButtonType type = TTQButtonType::btToolButtonSmall;
        if (available > sum60)
            type = TTQButtonType::btToolButtonMedium;
        if (available > sum80)
            type = TTQButtonType::btToolButtonLarge;
        if (available > sum100)
            type = TTQButtonType::btToolButtonExtraLarge;
        if (available > sum160)
            type = TTQButtonType::btToolButtonXExtraLarge;
        if (type < fMinimalButtonType)
            type = fMinimalButtonType;
        if (type > fMaximalButtonType)
            type = fMaximalButtonType;
        for (TTQButton* b : buttons) {
            b->SetUseAnimation(fUseAnimation);
            if (b->TQButtonType() != type)
                b->SetTQButtonType(type);
        }
    }

    if (fUseResponsive) {
        // Example: needing 520 pixels with 480 available switches to responsive and remembers 520.
        // The moved controls then need less, but the bar returns to normal only once it has more
        // than 520 available.
        int needed = 0;
        for (QObject* o : children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!IsBarChild(w))
                continue;
            const QMargins m = TQLayout::Margins(w);
            needed += w->width() + m.left() + m.right();
        }
        if (needed > available && fToolbarMode != TTQToolbarMode::TTQToolbarModeResponsive) {
            fResponsiveTriggerWidth = needed;
            SetTTQToolbarMode(TTQToolbarMode::TTQToolbarModeResponsive);
        } else if (available > fResponsiveTriggerWidth) {
            fResponsiveTriggerWidth = 0;
            SetTTQToolbarMode(TTQToolbarMode::TTQToolbarModeNormal);
        }
    }

    // The children are arranged again, since the types and the mode may have changed their widths
    // or which children the bar has.
    TQLayout::ArrangeChildren(this);
    if (fIsElastic)
        TQLayout::ElasticRealign(this);
    fCustomRealigning = false;
}

// Records, for each visible control given, where and how it sat in the bar, so DoSetToolbarMode
// can put it back. The widest control sets the pop-up's width, and the leftmost x sets the mode
// key's position. The record is replaced, not added to.
void TTQToolbar::AddToResponsiveControls(const std::vector<QWidget*>& controls)
{
    fResponsiveMaxWidth = 0;
    fResponsiveMaxLeft = width();
    fResponsiveControlListToMove.clear();
    for (QWidget* c : controls) {
        if (!c || c->isHidden())
            continue;
        const QMargins m = TQLayout::Margins(c);
        TResponsiveOriginal org;
        org.Control = c;
        org.OrgWidth = c->width();
        org.OrgX = c->x();
        org.OrgMarginLeft = m.left();
        org.OrgMarginRight = m.right();
        org.OrgMarginTop = m.top();
        org.OrgMarginBottom = m.bottom();
        org.OrgAlign = TQLayout::Align(c);
        fResponsiveControlListToMove.push_back(org);
        fResponsiveMaxWidth = qMax(fResponsiveMaxWidth, c->width());
        fResponsiveMaxLeft = qMin(fResponsiveMaxLeft, c->x());
    }
}

void TTQToolbar::DoSetToolbarMode()
{
    if (fToolbarMode == TTQToolbarMode::TTQToolbarModeResponsive) {
        // Without a list given beforehand, every visible child of the bar moves; the mode key is
        // made afterwards, so it is never among them.
        if (fResponsiveControlListToMove.empty()) {
            std::vector<QWidget*> controls;
            for (QObject* o : children())
                if (auto* w = qobject_cast<QWidget*>(o); IsBarChild(w))
                    controls.push_back(w);
            AddToResponsiveControls(controls);
        }
        fResponsiveModeButton = new QPushButton(ResponsiveModeText, this);
        TQLayout::SetAlign(fResponsiveModeButton, TAlignLayout::Left);
        TQLayout::SetMargins(fResponsiveModeButton, QMargins(ResponsiveButtonMarginLeft, 0, 0, 0));
        fResponsiveModeButton->setFixedWidth(75);
        fResponsiveModeButton->move(fResponsiveMaxLeft, fResponsiveModeButton->y());
        connect(fResponsiveModeButton, &QPushButton::clicked, this, &TTQToolbar::ButtonClickShowResponsivePanel);
        fResponsiveModeButton->show();

        // The pop-up is a sibling of the bar when the bar has a parent, so it can reach below the
        // bar's 50 pixels; the bar's destructor deletes it.
        QWidget* popupParent = parentWidget() ? parentWidget() : this;
        fPopup = new QFrame(popupParent);
        fPopup->hide();
        TStyles::SetStyleLookup(fPopup, QStringLiteral("_panelBackgroundstyle"));
        fPopup->setFixedWidth(qMax(fResponsiveMaxWidth, fResponsiveModeButton->width()));
        auto* popupLayout = new QVBoxLayout(fPopup);
        popupLayout->setContentsMargins(0, 0, 0, 0);
        popupLayout->setSpacing(0);

        // Updates stay off while the controls move, so the bar does not repaint between the steps;
        // each branch turns them back on at its end.
        setUpdatesEnabled(false);

        fPopupHeader = new QFrame(fPopup);
        fPopupHeader->setFixedHeight(44);
        fPopupHeader->installEventFilter(this);
        auto* headerLayout = new QHBoxLayout(fPopupHeader);
        headerLayout->setContentsMargins(10, 5, 5, 5);
        auto* headerLabel = new QLabel(QStringLiteral("Sluiten"), fPopupHeader);
        QFont bold = headerLabel->font();
        bold.setBold(true);
        headerLabel->setFont(bold);
        headerLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* closeButton = new QToolButton(fPopupHeader);
        TStyles::SetStyleLookup(closeButton, QStringLiteral("stoptoolbutton"));
        TStyles::BindIcon(closeButton, QStringLiteral("close"));
        closeButton->setFixedWidth(40);
        connect(closeButton, &QToolButton::clicked, this, &TTQToolbar::ButtonCloseClick);
        headerLayout->addWidget(headerLabel);
        headerLayout->addStretch();
        headerLayout->addWidget(closeButton);
        popupLayout->addWidget(fPopupHeader);

        fListBox = new QListWidget(fPopup);
        popupLayout->addWidget(fListBox);
        connect(fListBox, &QListWidget::itemSelectionChanged, this, &TTQToolbar::ResponsiveListBoxChange);

        // Up to 10 rows of 40 pixels show without scroll bars; more rows keep the height of 10 and
        // scroll. Example: 4 controls give 204 pixels and 15 give 444.
        int count = int(fResponsiveControlListToMove.size());
        if (count <= 10) {
            fListBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            fListBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        } else {
            count = 10;
        }
        fPopup->setFixedHeight(count * 40 + 44);

        const int last = int(fResponsiveControlListToMove.size()) - 1;
        for (int i = 0; i <= last; ++i) {
            QWidget* control = fResponsiveControlListToMove[size_t(i)].Control;
            if (!control)
                continue;
            auto* item = new QListWidgetItem(fListBox);
            item->setSizeHint(QSize(fPopup->width(), 40));
            // The row keeps its control for ResponsiveListBoxChange.
            item->setData(Qt::UserRole, QVariant::fromValue<QObject*>(control));
            auto* holder = new QWidget;
            auto* holderLayout = new QVBoxLayout(holder);
            // Adding the control to the holder's layout reparents it into the holder, out of the
            // bar. The 3-pixel bottom margin separates the rows, except under the last.
            holderLayout->setContentsMargins(0, 0, 0, i < last ? 3 : 0);
            control->setMinimumWidth(0);
            control->setMaximumWidth(QWIDGETSIZE_MAX);
            holderLayout->addWidget(control);
            TQLayout::SetMargins(control, QMargins());
            control->show();
            fListBox->setItemWidget(item, holder);
        }
        setUpdatesEnabled(true);
    } else {
        setUpdatesEnabled(false);
        if (fPopup) {
            // Each control is taken out of its holder before the pop-up is deleted, otherwise it
            // would be deleted with it. setParent hides a widget, hence the show.
            for (const TResponsiveOriginal& org : fResponsiveControlListToMove) {
                QWidget* c = org.Control;
                if (!c)
                    continue;
                c->setParent(this);
                TQLayout::SetAlign(c, org.OrgAlign);
                c->move(org.OrgX, c->y());
                // A TTQButton takes its width from its type again rather than from the recorded
                // width.
                if (auto* b = qobject_cast<TTQButton*>(c))
                    b->Resize();
                else
                    c->resize(org.OrgWidth, c->height());
                TQLayout::SetMargins(c, QMargins(org.OrgMarginLeft, org.OrgMarginTop, org.OrgMarginRight,
                                                 org.OrgMarginBottom));
                c->show();
            }
            // The record list is kept, so a later switch to responsive moves the same controls and
            // restores the same originals.
            delete fPopup.data();
        }
        if (fResponsiveModeButton) {
            disconnect(fResponsiveModeButton, nullptr, this, nullptr);
            delete fResponsiveModeButton.data();
        }
        setUpdatesEnabled(true);
    }
}

void TTQToolbar::ButtonClickShowResponsivePanel()
{
    if (!fPopup || !fResponsiveModeButton)
        return;
    const QPoint at = fResponsiveModeButton->mapTo(
        this, QPoint(0, fResponsiveModeButton->height()));
    // The point below the mode key's lower-left corner, in bar coordinates, is mapped into the
    // pop-up's parent when the pop-up lives there.
    const QPoint inParent = fPopup->parentWidget() == this ? at : mapToParent(at);
    fPopup->move(inParent);
    fPopup->show();
    fPopup->raise();
}

void TTQToolbar::CloseResponsivePopUp()
{
    if (fPopup)
        fPopup->hide();
}

void TTQToolbar::ResponsiveListBoxChange()
{
    if (!fListBox)
        return;
    const QList<QListWidgetItem*> selected = fListBox->selectedItems();
    if (selected.isEmpty())
        return;
    auto* control = qobject_cast<QWidget*>(selected.first()->data(Qt::UserRole).value<QObject*>());
    // Picking a push button closes the pop-up. Clearing the selection lets the same row be picked
    // again, and the selection signal this raises stops at the empty check.
    if (qobject_cast<QPushButton*>(control)) {
        CloseResponsivePopUp();
        fListBox->clearSelection();
    }
}

bool TTQToolbar::eventFilter(QObject* watched, QEvent* event)
{
    // Test the event type first: while a child is being destroyed it is no QFrame any more.
    if (event->type() == QEvent::MouseButtonPress && watched == fPopupHeader) {
        // A press anywhere on the header closes the pop-up and is consumed; the label passes its
        // mouse events through to the header.
        CloseResponsivePopUp();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// Puts a 24-pixel close key at the right end of the edit, 3 pixels from its edge, through a layout
// set on the edit. The 26-pixel right text margin keeps typed text from running under it. The key
// takes no focus, and what it clears is left to the caller.
TTQButton* AddEditClearButton(QLineEdit* edit, const QString& name)
{
    auto* button = new TTQButton(edit);
    button->setObjectName(name);
    // The plain type fixes neither side, so the setFixedSize below holds.
    button->SetTQButtonType(TTQButtonType::tqPlainType);
    button->setCursor(Qt::ArrowCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(14, 14));
    TStyles::BindIcon(button, QStringLiteral("close"));
    auto* layout = new QHBoxLayout(edit);
    layout->setContentsMargins(0, 0, 3, 0);
    layout->addStretch(1);
    layout->addWidget(button);
    edit->setTextMargins(0, 0, 26, 0);
    return button;
}
