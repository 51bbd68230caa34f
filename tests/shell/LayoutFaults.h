#pragma once
// What in a window does not show as the cashier needs it: a control laid out to nothing, a control
// or its text lying under another control, a text cut off without "…", and a text cut off with "…"
// while the room beside it would hold it whole. Each fault is one line
//   "<kind> <where> \"<text>\" (<detail>)"
// where <where> names the control by the object names of its nearest named ancestors, so a fault
// reads the same at every size and in both themes up to its detail.
#include "tests/support/ToolTips.h"

#include "programme/day/uFrameCell.h"
#include "ui/ElidedChoice.h"
#include "ui/ElidedComboBox.h"
#include "ui/ElidedLabel.h"
#include "ui/FittedText.h"
#include "ui/TQComponents.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTableView>
#include "ui/TQGrids.h"
#include <QTextDocument>
#include <QToolTip>
#include <QtMath>
#include <QToolButton>

#include <algorithm>
#include <limits>
#include <vector>

namespace LayoutCheck {

inline const QString kEllipsis = QStringLiteral("…");

// "Parent/child" by object names; an unnamed control by its class.
inline QString Where(const QWidget* w)
{
    QStringList parts;
    parts << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
    for (const QWidget* p = w->parentWidget(); p && parts.size() < 3 && !p->isWindow(); p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QStringLiteral("qt_")))
            parts.prepend(p->objectName());
    return parts.join(u'/');
}

// The viewport a widget scrolls in, when its scroll area can bring what lies outside into view in
// that direction; else null.
inline bool ScrollsIn(const QWidget* viewport, Qt::Orientation o)
{
    auto* area = viewport ? qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
    if (!area || area->viewport() != viewport)
        return false;
    // A view scrolled by bars beside it rather than its own says so.
    if (Qt::Orientations(area->property("scrolledByOuterBars").toInt()) & o)
        return true;
    const Qt::ScrollBarPolicy policy =
        o == Qt::Horizontal ? area->horizontalScrollBarPolicy() : area->verticalScrollBarPolicy();
    return policy != Qt::ScrollBarAlwaysOff;
}

// The part of the widget that its parents let show, in its own coordinates. A scroll area that can
// scroll its content into view does not cut it off in that direction (nor do the scroll area's own
// parents: it is the area that brings the content in). With `now`, only what shows at this moment.
inline QRect ShownPart(const QWidget* widget, bool now = false)
{
    QRect shown = widget->rect();
    QPoint offset;
    bool freeX = false, freeY = false;
    for (const QWidget* w = widget; w->parentWidget() && !w->isWindow(); w = w->parentWidget()) {
        offset += w->pos();
        const QWidget* p = w->parentWidget();
        freeX = !now && (freeX || ScrollsIn(p, Qt::Horizontal));
        freeY = !now && (freeY || ScrollsIn(p, Qt::Vertical));
        QRect clip = p->rect().translated(-offset);
        if (freeX)
            clip.setLeft(-1000000), clip.setRight(1000000);
        if (freeY)
            clip.setTop(-1000000), clip.setBottom(1000000);
        shown &= clip;
    }
    return shown;
}

inline bool IsPlainLabel(const QLabel* l)
{
    return l->pixmap().isNull() && l->textFormat() != Qt::RichText
           && !(l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
}

inline int Widest(const QFontMetrics& fm, const QString& text)
{
    int need = 0;
    for (const QString& line : text.split(u'\n'))
        need = qMax(need, fm.horizontalAdvance(line));
    return need;
}

inline QString KeyText(const QAbstractButton* b)
{
    QString text = b->text();
    text.remove(u'&');
    return text;
}

// What the control shows as text, and whether it is one the cashier reads.
inline QString ShownText(const QWidget* w)
{
    if (auto* e = qobject_cast<const TElidedLabel*>(w))
        return IsPlainLabel(e) ? e->ShownText() : QString();
    if (auto* l = qobject_cast<const QLabel*>(w))
        return IsPlainLabel(l) ? l->text() : QString();
    // A key that shows only its icon shows no text (its caption is its tooltip).
    if (auto* tool = qobject_cast<const QToolButton*>(w); tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
        return {};
    if (auto* k = qobject_cast<const TTQButton*>(w))
        return qobject_cast<const QTabBar*>(w->parentWidget()) ? QString() : k->ShownText();
    // A check box or radio key that cuts its caption with "…" shows what it painted.
    if (auto* c = qobject_cast<const TElidedCheckBox*>(w))
        return c->ShownText();
    if (auto* r = qobject_cast<const TElidedRadioButton*>(w))
        return r->ShownText();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return qobject_cast<const QTabBar*>(w->parentWidget()) ? QString() : KeyText(b);
    if (auto* t = qobject_cast<const TCellText*>(w))
        return t->text();
    return {};
}

// The text the control stands for: a label's own text, or the whole text of one that was cut by
// hand with "…" and keeps the whole as its tooltip.
inline QString WholeText(const QWidget* w)
{
    QString text = ShownText(w);
    if (auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    if (auto* k = qobject_cast<const TTQButton*>(w); k && !text.isEmpty())
        text = KeyText(k);
    if (const QString cut = CutWhole(w); !cut.isEmpty() && text.contains(kEllipsis))
        return cut;
    if (text.contains(kEllipsis) && !w->toolTip().isEmpty()) {
        QTextDocument doc;   // a tooltip may be escaped markup
        doc.setHtml(w->toolTip());
        const QString tip = Qt::mightBeRichText(w->toolTip()) ? doc.toPlainText() : w->toolTip();
        if (tip.size() > text.size() - 1)
            return tip;
    }
    return text;
}

// Whether the whole of a cut text shows as the tooltip where the pointer rests on the text; where it
// does not, `seen` tells what the pointer rests on and what it shows.
inline bool WholeReachable(QWidget* w, const QRect& textRect, const QString& whole, const QString& shown, QString* seen = nullptr)
{
    // A text scrolled out of sight is scrolled in first, as the cashier would, and back afterwards.
    std::vector<std::pair<QScrollBar*, int>> scrolled;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(w)) {
            for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
                scrolled.emplace_back(bar, bar->value());
            area->ensureWidgetVisible(w, 0, 0);
        }
    const QRect on = textRect.intersected(w->rect()).intersected(ShownPart(w, true));
    QWidget* under = nullptr;
    const QString tip = on.isEmpty() ? QString() : ToolTipAt(w, on.center(), &under);
    for (auto it = scrolled.rbegin(); it != scrolled.rend(); ++it)
        it->first->setValue(it->second);
    if (on.isEmpty()) {
        if (seen)
            *seen = QStringLiteral("out of sight");
        return false;
    }
    const bool reached = whole != shown ? tip.contains(whole) : !tip.isEmpty() && tip != shown;
    if (!reached && seen)
        *seen = QStringLiteral("the pointer on %1 shows \"%2\"").arg(Where(under), tip);
    return reached;
}

inline bool IsControl(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w)
           || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractItemView*>(w)
           || qobject_cast<const TCellText*>(w) || (qobject_cast<const QLabel*>(w) && !ShownText(w).trimmed().isEmpty());
}

// Where the text is drawn, in the widget's coordinates (for a key: its text beside or under the icon).
inline QRect TextRect(const QWidget* w)
{
    const QFontMetrics fm = w->fontMetrics();
    const QString text = ShownText(w);
    const int lines = int(text.count(u'\n')) + 1;
    const QSize need(Widest(fm, text), lines * fm.height());
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        const QRect room = l->contentsRect().marginsRemoved(QMargins(l->margin(), l->margin(), l->margin(), l->margin()));
        if (l->wordWrap())
            return room;
        return QStyle::alignedRect(l->layoutDirection(), l->alignment(), need, room);
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        // A key's text sits inside its border and padding (1 + 6 on each side in both style books).
        const QRect inner = b->rect().adjusted(7, 2, -7, -2);
        auto* tool = qobject_cast<const QToolButton*>(b);
        const bool beside = !b->icon().isNull() && (!tool || tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon);
        const bool under = !b->icon().isNull() && tool && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon;
        if (under)
            return QRect(inner.center().x() - need.width() / 2, inner.bottom() - need.height(), need.width(), need.height());
        const int icon = beside ? b->iconSize().width() + 4 : 0;
        const QRect block = QStyle::alignedRect(b->layoutDirection(), Qt::AlignCenter, QSize(need.width() + icon, need.height()), inner);
        return block.adjusted(icon, 0, 0, 0);
    }
    return w->rect().adjusted(2, 2, -2, -2);
}

// The free width in the control's row: at each of its ancestors up to the window,
// the widest stretch of the ancestor at the control's height that no other child takes.
// A layout's margin or spacing beside a control is no room for its text. A tile's text has only
// its tile: the tile is as wide as its time slot or table, whatever is free beside it.
inline constexpr int kMarginAllowance = 12;

inline int RoomBeside(const QWidget* widget, int levels = std::numeric_limits<int>::max())
{
    int room = 0;
    for (const QWidget* w = widget; w->parentWidget() && !w->isWindow() && levels-- > 0; w = w->parentWidget()) {
        const QWidget* p = w->parentWidget();
        const QRect band = w->geometry();
        std::vector<std::pair<int, int>> taken;
        for (QObject* o : p->children()) {
            auto* c = qobject_cast<QWidget*>(o);
            if (!c || c->isWindow() || c->isHidden() || c->width() <= 0)
                continue;
            const QRect g = c->geometry();
            if (g.bottom() < band.top() || g.top() > band.bottom())
                continue;
            taken.emplace_back(g.left(), g.right() + 1);
        }
        std::sort(taken.begin(), taken.end());
        int x = 0, widest = 0;
        for (const auto& [from, to] : taken) {
            widest = qMax(widest, from - x);
            x = qMax(x, to);
        }
        widest = qMax(widest, p->width() - x);
        room += qMax(0, widest - kMarginAllowance);
    }
    return room;
}

// Whether `above` is painted after (over) `below`.
inline bool PaintedOver(const QWidget* above, const QWidget* below)
{
    if (below->isAncestorOf(above))
        return true;
    if (above->isAncestorOf(below))
        return false;
    // The children of their nearest common ancestor that lead to each: the later one is on top.
    std::vector<const QWidget*> chain;
    for (const QWidget* w = below; w; w = w->parentWidget())
        chain.push_back(w);
    const QWidget* a = above;
    while (a->parentWidget() && std::find(chain.begin(), chain.end(), a->parentWidget()) == chain.end())
        a = a->parentWidget();
    const QWidget* common = a->parentWidget();
    if (!common)
        return false;
    const QWidget* b = *std::find_if(chain.begin(), chain.end(), [&](const QWidget* w) { return w->parentWidget() == common; });
    const QObjectList& kids = common->children();
    return kids.indexOf(const_cast<QWidget*>(a)) > kids.indexOf(const_cast<QWidget*>(b));
}

// The part of a control that hides what lies under it, in the root's coordinates; empty where it is
// see-through.
inline QRect CoverRect(const QWidget* w, const QWidget* root)
{
    QRect own;
    if (qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w) || w->autoFillBackground()
        || w->styleSheet().contains(QStringLiteral("background")))
        own = w->rect();
    else if (qobject_cast<const QLabel*>(w) && !ShownText(w).trimmed().isEmpty())
        own = TextRect(w);
    else
        return {};
    own &= ShownPart(w, true);
    return own.isEmpty() ? QRect() : QRect(w->mapTo(root, own.topLeft()), own.size());
}

inline QString Fault(const char* kind, const QWidget* w, const QString& text, const QString& detail)
{
    return QStringLiteral("%1 %2 \"%3\" (%4)").arg(QString::fromLatin1(kind), Where(w), text, detail);
}

// The faults of every visible control in `root` (a work area, a dialog or a pop-up).
inline QStringList Faults(QWidget* root)
{
    QStringList faults;
    std::vector<QWidget*> controls;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != root->window() || !IsControl(w))
            continue;
        // The pieces Qt builds inside its own controls (a spin box's edit, a combo's view) are
        // looked at as part of the control.
        if (w->objectName().startsWith(QStringLiteral("qt_")) || qobject_cast<QAbstractSpinBox*>(w->parentWidget())
            || qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QTabBar*>(w->parentWidget()))
            continue;
        controls.push_back(w);
    }

    for (QWidget* w : controls) {
        // A text written upwards: its room is the label's height.
        if (w->property("upright").toBool()) {
            const QString text = ShownText(w);
            const int need = w->fontMetrics().horizontalAdvance(text);
            const QRect shown = ShownPart(w);
            const QString whole = CutWhole(w);
            if (shown.height() < w->height() - 1)
                faults << Fault("cut", w, text, QStringLiteral("%1 high, %2 shown").arg(w->height()).arg(shown.height()));
            if (need > w->height() + 1 && whole.isEmpty())
                faults << Fault("cut", w, text, QStringLiteral("%1 long > %2").arg(need).arg(w->height()));
            else if (!whole.isEmpty() && !WholeReachable(w, w->rect(), whole, QString()))
                faults << Fault("no-tooltip", w, whole, QStringLiteral("ends in \"…\", the whole text not shown where the pointer rests on it"));
            continue;
        }
        const QString text = ShownText(w);
        const QRect shown = ShownPart(w);
        if (w->width() <= 0 || w->height() <= 0 || shown.isEmpty()) {
            faults << Fault("zero", w, WholeText(w), QStringLiteral("%1x%2, %3x%4 shown").arg(w->width()).arg(w->height())
                                                          .arg(shown.width()).arg(shown.height()));
            continue;
        }
        const QFontMetrics fm = w->fontMetrics();
        const QString whole = WholeText(w);

        // ---- keys and fields: wholly inside what their parents show
        const bool isKey = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)
                           || qobject_cast<QAbstractSpinBox*>(w);
        if (isKey && shown.adjusted(-1, -1, 1, 1).contains(w->rect()) == false)
            faults << Fault("cut-off", w, whole, QStringLiteral("%1x%2 of %3x%4 shown").arg(shown.width()).arg(shown.height())
                                                     .arg(w->width()).arg(w->height()));

        // ---- texts: whole, or ending in "…" with the whole as tooltip and no room to spare
        if (!text.trimmed().isEmpty()) {
            const QRect textRect = TextRect(w);
            const int need = Widest(fm, text);
            const int lines = int(text.count(u'\n')) + 1;
            int room = textRect.width();
            int roomHeight = textRect.height();
            if (auto* l = qobject_cast<QLabel*>(w)) {
                const QRect c = l->contentsRect().marginsRemoved(QMargins(l->margin(), l->margin(), l->margin(), l->margin()));
                room = c.width();
                roomHeight = c.height();
                if (l->wordWrap()) {
                    if (l->heightForWidth(l->width()) > l->height() + 1)
                        faults << Fault("cut", w, whole, QStringLiteral("%1 high > %2").arg(l->heightForWidth(l->width())).arg(l->height()));
                    if (const int line = WidestWrappedLine(text, l->font(), room); line > room + 1)
                        faults << Fault("cut", w, whole, QStringLiteral("a word too long for a line: %1 wide > %2").arg(line).arg(room));
                    room = need;
                    roomHeight = lines * fm.height();
                }
            } else if (qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w)) {
                // The text beside the indicator: what the style asks for the whole is the need.
                room = w->width() - (w->sizeHint().width() - Widest(fm, whole));
                roomHeight = w->height();
            } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
                auto* tool = qobject_cast<QToolButton*>(b);
                const bool beside = !b->icon().isNull() && (!tool || tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon);
                room = b->width() - 14 - (beside ? b->iconSize().width() + 4 : 0);
                roomHeight = b->height() - 2;
            } else if (auto* t = qobject_cast<TCellText*>(w)) {
                room = t->width() + 1;
                roomHeight = t->height() + 1;
            }
            const bool elided = text != whole || text.endsWith(kEllipsis) || text.contains(kEllipsis + u' ')
                                || text.contains(kEllipsis + u'\n');
            const bool paintedCut = qobject_cast<TCellText*>(w) && need > room + 1;
            QString seen;
            const bool tipped = (!elided && !paintedCut) || WholeReachable(w, TextRect(w), whole, text, &seen);
            if (need > room + 1 && !qobject_cast<TCellText*>(w))
                faults << Fault("cut", w, whole, QStringLiteral("%1 wide > %2").arg(need).arg(room));
            else if (need > room + 1 && !tipped)
                faults << Fault("cut", w, whole, QStringLiteral("%1 wide > %2, no tooltip").arg(need).arg(room));
            if (fm.height() * lines > roomHeight + 2)
                faults << Fault("cut", w, whole, QStringLiteral("%1 high > %2").arg(fm.height() * lines).arg(roomHeight));
            const QRect inside = shown.adjusted(-1, -1, 1, 1);
            if (!isKey && !inside.contains(textRect.intersected(w->rect())))
                faults << Fault("cut", w, whole, QStringLiteral("text %1x%2 at %3,%4, parents show %5x%6 at %7,%8")
                                                     .arg(textRect.width()).arg(textRect.height()).arg(textRect.x()).arg(textRect.y())
                                                     .arg(shown.width()).arg(shown.height()).arg(shown.x()).arg(shown.y()));
            if (elided && !tipped)
                faults << Fault("no-tooltip", w, whole, QStringLiteral("ends in \"…\", the whole text not shown where the pointer rests on it; %1").arg(seen));
            // A cut text left with its "…" alone says nothing: it keeps at least its start.
            if (elided && whole.size() > 1 && text.trimmed() == kEllipsis)
                faults << Fault("vanished", w, whole, QStringLiteral("shown as \"…\" alone"));
            // A tile's text ends in "…" as it is painted.
            const bool paintedShort = qobject_cast<TCellText*>(w) && need > room + 1;
            if ((elided && whole != text) || paintedShort) {
                const int missing = paintedShort ? need - room : fm.horizontalAdvance(whole) - fm.horizontalAdvance(text);
                if (const int beside = qobject_cast<TCellText*>(w) ? RoomBeside(w, 1) : RoomBeside(w); beside >= missing + 4)
                    faults << Fault("elided", w, whole, QStringLiteral("shown as \"%1\", %2 px short, %3 px free beside it")
                                                            .arg(text).arg(missing).arg(beside));
            }
        }

        // ---- fields: their text inside the box
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            const QString t = e->text().isEmpty() ? e->placeholderText() : e->text();
            const QMargins m = e->textMargins();
            const int room = e->width() - m.left() - m.right() - (e->hasFrame() ? 8 : 4);
            auto* elided = qobject_cast<TElidedLineEdit*>(e);
            if (elided && !e->hasFocus() && elided->IsElided()) {
                // Cut with "…", its start kept, the whole under the pointer.
                if (!elided->ShownText().endsWith(kEllipsis) || elided->ShownText().trimmed() == kEllipsis)
                    faults << Fault("vanished", w, t, QStringLiteral("shown as \"%1\"").arg(elided->ShownText()));
                else if (QString seen; !WholeReachable(w, elided->TextRoom(), t, elided->ShownText(), &seen))
                    faults << Fault("no-tooltip", w, t, QStringLiteral("ends in \"…\", the whole text not shown where the pointer rests on it; %1").arg(seen));
                if (e->cursorPosition() != 0)
                    faults << Fault("start-hidden", w, t, QStringLiteral("cursor at %1 without the focus").arg(e->cursorPosition()));
            } else if (!t.isEmpty() && e->echoMode() == QLineEdit::Normal && !e->hasFocus() && fm.horizontalAdvance(t) > room)
                faults << Fault("cut", w, t, QStringLiteral("%1 wide > %2").arg(fm.horizontalAdvance(t)).arg(room));
            if (fm.height() > e->height() - 2)
                faults << Fault("cut", w, t, QStringLiteral("%1 high > %2").arg(fm.height()).arg(e->height() - 2));
        }
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            const int room = c->width() - 36;   // padding, border and the arrow
            // A box that cuts its text with "…" shows the whole as its tooltip.
            const auto* elided = dynamic_cast<TElidedComboBox*>(c);
            const QString shown = elided ? elided->ShownText() : c->currentText();
            if (elided && elided->IsElided() && shown.size() > 1) {
                if (!WholeReachable(w, w->rect(), c->currentText(), shown))
                    faults << Fault("no-tooltip", w, c->currentText(), QStringLiteral("ends in \"…\", the whole text not shown where the pointer rests on it"));
                if (const int beside = RoomBeside(w); beside >= fm.horizontalAdvance(c->currentText()) - fm.horizontalAdvance(shown) + 4)
                    faults << Fault("elided", w, c->currentText(), QStringLiteral("shown as \"%1\", %2 px free beside it").arg(shown).arg(beside));
            } else if (!c->currentText().isEmpty() && fm.horizontalAdvance(c->currentText()) > room)
                faults << Fault("cut", w, c->currentText(), QStringLiteral("%1 wide > %2").arg(fm.horizontalAdvance(c->currentText())).arg(room));
        }

        // ---- grids: a cut cell ends in "…" (the view's own elision); it is a fault where the grid
        // or the room beside it would hold the text
        if (auto* grid = qobject_cast<QTableView*>(w); grid && grid->model()) {
            const QAbstractItemModel* model = grid->model();
            int used = 0;
            for (int col = 0; col < model->columnCount(); ++col)
                used += grid->isColumnHidden(col) ? 0 : grid->columnWidth(col);
            const int free = qMax(0, grid->viewport()->width() - used - kMarginAllowance) + RoomBeside(grid);
            for (int col = 0; col < model->columnCount(); ++col) {
                if (grid->isColumnHidden(col))
                    continue;
                int widest = 0;
                QString cut;
                for (int row = 0; row < qMin(model->rowCount(), 200); ++row) {
                    const QModelIndex index = model->index(row, col);
                    const QString cell = index.data().toString();
                    const int icon = index.data(Qt::DecorationRole).isNull() ? 0 : grid->iconSize().width() + 4;
                    const int cellNeed = grid->fontMetrics().horizontalAdvance(cell) + 8 + icon;
                    if (cellNeed > grid->columnWidth(col) && cellNeed > widest)
                        widest = cellNeed, cut = cell;
                }
                // In a grid that cannot scroll sideways a column reaching past the view's edge is cut
                // there: the cell's text must end in "…" at the edge rather than be clipped mid-letter.
                const int inView = qMin(grid->columnWidth(col), grid->viewport()->width() - grid->columnViewportPosition(col));
                const bool scrolls = grid->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
                for (int row = 0; row < qMin(model->rowCount(), 200) && !scrolls && inView < grid->columnWidth(col); ++row) {
                    const QModelIndex index = model->index(row, col);
                    const QString cell = index.data().toString();
                    if (cell.isEmpty() || grid->fontMetrics().horizontalAdvance(cell) + 8 <= inView)
                        continue;
                    const bool elides = qobject_cast<TTQGridDelegate*>(grid->itemDelegate()) &&
                                        TTQGridDelegate::ShownText(grid, index).endsWith(QChar(0x2026));
                    if (!elides)
                        faults << Fault("cut", grid, cell, QStringLiteral("column %1 runs %2 px past the view's edge, cut without \"\u2026\"")
                                                                 .arg(col).arg(grid->columnWidth(col) - inView));
                }
                if (widest && widest - grid->columnWidth(col) + 4 <= free)
                    faults << Fault("elided", grid, cut, QStringLiteral("column %1: %2 px short, %3 px free beside the grid")
                                                             .arg(col).arg(widest - grid->columnWidth(col)).arg(free));
            }
        }
    }

    // ---- a list that scrolls shows all of its own view: what lies in a part its parents cut off
    // can never be scrolled into sight
    for (QWidget* w : root->findChildren<QWidget*>()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (!area || !area->isVisible() || area->window() != root->window() || area->objectName().startsWith(QStringLiteral("qt_")))
            continue;
        QWidget* view = area->viewport();
        if (view->width() <= 0 || view->height() <= 0)
            continue;
        const QRect seen = ShownPart(view);
        if (seen.adjusted(-1, -1, 1, 1).contains(view->rect()) == false)
            faults << Fault("cut-off", area, QString(), QStringLiteral("view %1x%2, %3x%4 shown").arg(view->width()).arg(view->height())
                                                           .arg(seen.width()).arg(seen.height()));
    }

    // ---- nothing lies over a control's text (or over a key without text)
    std::vector<std::pair<QWidget*, QRect>> covers;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (w->isVisible() && w->window() == root->window() && !w->objectName().startsWith(QStringLiteral("qt_")))
            if (const QRect r = CoverRect(w, root); !r.isEmpty())
                covers.emplace_back(w, r);
    for (QWidget* w : controls) {
        if (w->width() <= 0 || w->height() <= 0 || qobject_cast<QAbstractItemView*>(w))
            continue;
        const bool textless = ShownText(w).trimmed().isEmpty();
        auto* key = qobject_cast<QAbstractButton*>(w);
        // A key without text or icon is a panel to click on: what lies on it is its content. A
        // field's text keeps clear of what sits inside it by its margins.
        if (textless && (!key || key->icon().isNull()))
            continue;
        QRect own = textless ? QStyle::alignedRect(w->layoutDirection(), Qt::AlignCenter, key->iconSize(), w->rect()) : TextRect(w);
        own &= ShownPart(w, true);
        if (own.isEmpty())
            continue;
        const QRect mine(w->mapTo(root, own.topLeft()), own.size());
        for (const auto& [other, r] : covers) {
            if (other == w || !r.intersects(mine) || other->isAncestorOf(w) || (textless && w->isAncestorOf(other)))
                continue;
            // A key's own parts and a field's clear key belong to it.
            if (qobject_cast<QLineEdit*>(w) && w->isAncestorOf(other) && qobject_cast<QAbstractButton*>(other))
                continue;
            if (!PaintedOver(other, w))
                continue;
            const QRect overlap = r.intersected(mine);
            if (overlap.width() < 2 || overlap.height() < 2)
                continue;
            faults << Fault("covered", w, WholeText(w), QStringLiteral("under %1 \"%2\", %3x%4")
                                                          .arg(Where(other), WholeText(other)).arg(overlap.width()).arg(overlap.height()));
        }
    }
    faults.removeDuplicates();
    return faults;
}

// ---- what Faults does not see: a text painted by its control and cut by the edge of the view it
// scrolls in, and a grid cell cut in its column

// A tile's text (TCellText) half scrolled out of its view: what it paints ends in "…" inside the part
// that shows, rather than running on under the view's edge.
inline QStringList EdgeCutFaults(QWidget* root)
{
    QStringList faults;
    for (TCellText* t : root->findChildren<TCellText*>()) {
        if (!t->isVisible() || t->window() != root->window() || t->text().isEmpty())
            continue;
        const QRect now = ShownPart(t, true);
        if (now.isEmpty() || now.left() > 0)
            continue;
        const QString shown = t->ShownText();
        const int need = t->fontMetrics().horizontalAdvance(shown);
        if (need > now.width() + 1)
            faults << Fault("cut", t, t->text(), QStringLiteral("painted \"%1\" %2 wide, %3 px in view").arg(shown).arg(need).arg(now.width()));
    }
    return faults;
}

// Every grid cell (a QTableView's, a QTableWidget's) whose text does not fit its column where it shows:
// the whole text under the pointer on it. Only the rows in view are looked at.
inline QStringList CutCellFaults(QWidget* root)
{
    QStringList faults;
    for (QTableView* grid : root->findChildren<QTableView*>()) {
        if (!grid->isVisible() || grid->window() != root->window() || !grid->model())
            continue;
        const QAbstractItemModel* model = grid->model();
        QWidget* view = grid->viewport();
        const QRect inView = view->rect().intersected(ShownPart(view, true));
        for (int row = 0; row < qMin(model->rowCount(), 300); ++row) {
            if (grid->isRowHidden(row))
                continue;
            for (int col = 0; col < model->columnCount(); ++col) {
                if (grid->isColumnHidden(col) || grid->indexWidget(model->index(row, col)))
                    continue;
                const QModelIndex index = model->index(row, col);
                const QRect cell = grid->visualRect(index).intersected(inView);
                const QString text = index.data().toString();
                if (cell.width() < 4 || cell.height() < 4 || text.isEmpty() || text.contains(u'\n'))
                    continue;
                const int icon = index.data(Qt::DecorationRole).isNull() ? 0 : grid->iconSize().width() + 4;
                const QFontMetrics fm(index.data(Qt::FontRole).isNull() ? grid->font() : index.data(Qt::FontRole).value<QFont>());
                if (fm.horizontalAdvance(text) + 8 + icon <= cell.width())
                    continue;
                // A cell that wraps its words and has the lines for them shows whole.
                if (grid->wordWrap()
                    && fm.boundingRect(QRect(0, 0, cell.width() - 8 - icon, 100000), Qt::TextWordWrap, text).height() <= cell.height() - 2
                    && fm.boundingRect(QRect(0, 0, cell.width() - 8 - icon, 100000), Qt::TextWordWrap, text).width() <= cell.width() - 8 - icon)
                    continue;
                QWidget* under = nullptr;
                const QString tip = ToolTipAt(view, cell.center(), &under);
                if (!tip.contains(text))
                    faults << Fault("no-tooltip", grid, text, QStringLiteral("row %1 column %2 cut at %3 px; the pointer on %4 shows \"%5\"")
                                                             .arg(row).arg(col).arg(cell.width()).arg(under ? Where(under) : QString(), tip));
            }
        }
    }
    return faults;
}

// A field's own keys (a date's clear key) keep off its text, and a date or number field shows its
// text whole: what Faults does not look inside of.
inline QStringList FieldKeyFaults(QWidget* root)
{
    QStringList faults;
    for (QAbstractSpinBox* field : root->findChildren<QAbstractSpinBox*>()) {
        if (!field->isVisible() || field->window() != root->window())
            continue;
        auto* edit = field->findChild<QLineEdit*>();
        if (!edit || !edit->isVisible() || edit->displayText().trimmed().isEmpty())
            continue;
        const QFontMetrics fm = edit->fontMetrics();
        const QMargins m = edit->textMargins();
        const QRect room = edit->rect().adjusted(m.left() + 2, m.top(), -m.right() - 2, -m.bottom());
        const QString text = edit->displayText();
        const int need = fm.horizontalAdvance(text);
        if (need > room.width() + 1)
            faults << Fault("cut", field, text, QStringLiteral("%1 wide > %2").arg(need).arg(room.width()));
        const QRect textRect = QStyle::alignedRect(edit->layoutDirection(), edit->alignment() & Qt::AlignHorizontal_Mask,
                                                   QSize(qMin(need, room.width()), room.height()), room);
        const QRect onField(edit->mapTo(field, textRect.topLeft()), textRect.size());
        for (QAbstractButton* key : field->findChildren<QAbstractButton*>()) {
            if (!key->isVisible() || key->objectName().startsWith(QStringLiteral("qt_")))
                continue;
            const QRect keyRect(key->mapTo(field, QPoint(0, 0)), key->size());
            if (const QRect overlap = keyRect.intersected(onField); overlap.width() >= 2 && overlap.height() >= 2)
                faults << Fault("covered", field, text, QStringLiteral("under its own %1, %2x%3").arg(Where(key)).arg(overlap.width()).arg(overlap.height()));
        }
    }
    return faults;
}

// Every check above at once.
inline QStringList AllFaults(QWidget* root)
{
    return Faults(root) + EdgeCutFaults(root) + CutCellFaults(root) + FieldKeyFaults(root);
}

} // namespace LayoutCheck
