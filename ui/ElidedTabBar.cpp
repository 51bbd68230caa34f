/*
 * Keeps one TPart per tab in fParts, parallel to the tabs: the name, the kept tail, the text shown
 * and the fitted width. Adding a tab or changing the bar's width runs Fit. Fit asks
 * TQLayout::SharedWidths to share the bar between each tab's wanted and least widths. It then cuts
 * each name to the room left beside its kept tail and stores the width that tabSizeHint returns. A
 * tab added through plain addTab becomes a part whose name is its shown caption and whose kept
 * part is empty.
 */
#include "ui/ElidedTabBar.h"

#include "ui/OutsideCaption.h"
#include "ui/TQComponents.h"

#include <QResizeEvent>

TElidedTabBar::TElidedTabBar(QWidget* parent) : QTabBar(parent)
{
    // The bar cuts the names itself, so Qt's own cut (which would take the kept part too) never runs.
    setElideMode(Qt::ElideNone);
    setUsesScrollButtons(false);
    setExpanding(false);
}

int TElidedTabBar::AddTab(const QString& name, const QString& kept)
{
    // tabInserted runs inside addTab and takes this part. It is reset afterwards so that a later
    // plain insertTab is not mistaken for it.
    fAdding = TPart{name, kept, name + kept, 0};
    const int index = addTab(OutsideCaption::Text(name + kept));
    fAdding = TPart();
    Fit();
    return index;
}

QString TElidedTabBar::WholeText(int index) const
{
    return index >= 0 && index < fParts.size() ? fParts[index].Name + fParts[index].Kept : QString();
}

QString TElidedTabBar::ShownText(int index) const
{
    return index >= 0 && index < fParts.size() ? fParts[index].Shown : QString();
}

QString TElidedTabBar::CutWholeOf(QPoint pos) const
{
    const int index = tabAt(pos);
    if (index < 0 || index >= fParts.size() || !tabToolTip(index).isEmpty())
        return {};
    return ShownText(index) != WholeText(index) ? WholeText(index) : QString();
}

int TElidedTabBar::Padding(int index) const
{
    // Calls the base hint, not the override, so a stored fitted width never feeds back into the
    // padding.
    return QTabBar::tabSizeHint(index).width() - fontMetrics().horizontalAdvance(OutsideCaption::Shown(tabText(index)));
}

QSize TElidedTabBar::tabSizeHint(int index) const
{
    QSize size = QTabBar::tabSizeHint(index);
    if (index >= 0 && index < fParts.size() && fParts[index].Width > 0)
        size.setWidth(fParts[index].Width);
    return size;
}

QSize TElidedTabBar::minimumTabSizeHint(int index) const
{
    return tabSizeHint(index);
}

void TElidedTabBar::resizeEvent(QResizeEvent* event)
{
    QTabBar::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        Fit();
}

void TElidedTabBar::tabInserted(int index)
{
    fParts.insert(index, fAdding.Name.isEmpty() ? TPart{OutsideCaption::Shown(tabText(index)), {}, {}, 0} : fAdding);
    QTabBar::tabInserted(index);
}

void TElidedTabBar::tabRemoved(int index)
{
    if (index >= 0 && index < fParts.size())
        fParts.removeAt(index);
    QTabBar::tabRemoved(index);
}

void TElidedTabBar::Fit()
{
    // Guards against Fit being entered again while setTabText changes tabs inside the loop.
    if (fFitting || fParts.isEmpty())
        return;
    fFitting = true;
    const QFontMetrics fm = fontMetrics();
    QList<int> wanted, least, padding;
    for (int i = 0; i < fParts.size(); ++i) {
        fParts[i].Width = 0;
        const int pad = qMax(0, Padding(i));
        padding << pad;
        wanted << pad + fm.horizontalAdvance(fParts[i].Name + fParts[i].Kept);
        least << pad + fm.horizontalAdvance(QStringLiteral("…") + fParts[i].Kept);
    }
    // A bar not yet sized (width 0) shares a very large width, so every tab gets its wanted width.
    const QList<int> widths = TQLayout::SharedWidths(wanted, least, width() > 0 ? width() : 1 << 20);
    for (int i = 0; i < fParts.size(); ++i) {
        TPart& p = fParts[i];
        const int room = widths[i] - padding[i] - fm.horizontalAdvance(p.Kept);
        // A name that fits its room stays whole. A negative room is asked as 0.
        const QString name = fm.horizontalAdvance(p.Name) <= room ? p.Name : fm.elidedText(p.Name, Qt::ElideRight, qMax(0, room));
        p.Shown = name + p.Kept;
        p.Width = widths[i];
        if (tabText(i) != OutsideCaption::Text(p.Shown))
            setTabText(i, OutsideCaption::Text(p.Shown));
    }
    fFitting = false;
    updateGeometry();
    update();
}
