/*
 * Builds a header bar from checkable button items laid side by side, with a closing item kept last
 * that fills the rest of the width. An item joins a header when it gets the header as its parent:
 * the ParentChange event calls DoAddObject, which inserts it into the ordered list fItems before
 * the closing item. DoRealign lays items out from that list. A grip strip on each edge of an item
 * resizes it, and the left strip resizes the item before it. Dragging an item onto another moves
 * it to the other's place in the list. Clicks cycle an item's sort order, and the header turns the
 * list of sorted items into a sort string that it reports through callback members.
 */
#include "ui/TQHeader.h"

#include <QApplication>
#include <QLabel>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QToolButton>

namespace {
constexpr int GripWidth = 3;
constexpr int FilterButtonWidth = 25;
// The filter button is 25 px wide and sits 2 px from the right edge, with 4 px above and below.
// TextRightMargin reserves 25 + 2 + 1 = 28 px for it.
constexpr int FilterMarginTop = 4, FilterMarginBottom = 4, FilterMarginRight = 2, FilterMarginLeft = 1;
constexpr qreal DragThreshold = 3;   // pointer travel (units) before a press becomes a drag
} // namespace

// ---------------------------------------------------------------------------- grip strips

TTQHeaderGrip::TTQHeaderGrip(TTQHeaderItem* item, bool leftEdge) : QWidget(item), fItem(item), fLeftEdge(leftEdge)
{
    setCursor(Qt::SizeHorCursor);
    // Without tracking, moves reach the strip only while a mouse button is held.
    setMouseTracking(false);
}

TTQHeaderItem* TTQHeaderGrip::ResizedItem() const
{
    // The left strip resizes the previous item. For the first item that is null, and the strip
    // does nothing.
    return fLeftEdge ? fItem->GetPredItem() : fItem;
}

void TTQHeaderGrip::mousePressEvent(QMouseEvent* e)
{
    // Only the left and right buttons start a resize. Any other press is ignored and not accepted.
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton)
        return;
    fPressed = true;
    if (auto* item = ResizedItem())
        item->Resizing();
    e->accept();
}

void TTQHeaderGrip::mouseMoveEvent(QMouseEvent* e)
{
    if (!fPressed)
        return;
    const QPoint global = e->globalPosition().toPoint();
    if (!fLeftEdge) {
        fItem->ResizeToPointer(global);
        return;
    }
    TTQHeaderItem* pred = fItem->GetPredItem();
    if (!pred)
        return;
    // The left strip drives the previous item's right strip for the duration of the move.
    TTQHeaderGrip* predGrip = pred->RightGrip();
    // The previous item's right strip is marked pressed only while it resizes that item, and its
    // earlier state is put back afterwards.
    const bool was = predGrip->fPressed;
    predGrip->fPressed = true;
    pred->ResizeToPointer(global);
    predGrip->fPressed = was;
}

void TTQHeaderGrip::mouseReleaseEvent(QMouseEvent* e)
{
    if (!fPressed)
        return;
    fPressed = false;
    // Resized fires the header's OnHeaderItemResized callback.
    if (auto* item = ResizedItem())
        item->Resized();
    e->accept();
}

// ---------------------------------------------------------------------------- item

TTQHeaderItem::TTQHeaderItem(QWidget* parent) : QAbstractButton(nullptr)
{
    setFocusPolicy(Qt::NoFocus);
    // A new item is 80×30 until the header lays it out. Its grips and filter button are placed by
    // LayoutChildren below.
    resize(80, 30);

    FSplitter = new TTQHeaderGrip(this, false);
    FLeftSplitter = new TTQHeaderGrip(this, true);
    setProperty("styleLookup", QStringLiteral("headeritemstyle"));
    setCheckable(true);   // stays pressed while its column sorts

    fSortOrderGlyph = new QLabel(this);
    fSortOrderGlyph->setGeometry(5, 5, 20, 20);
    fSortOrderGlyph->hide();
    // The glyph lets clicks through to the button underneath.
    fSortOrderGlyph->setAttribute(Qt::WA_TransparentForMouseEvents);

    fFilterButton = new QToolButton(this);
    fFilterButton->setProperty("styleLookup", QStringLiteral("speedbuttonstyle"));
    fFilterButton->setFocusPolicy(Qt::NoFocus);
    fFilterButton->setAutoRaise(true);
    connect(fFilterButton, &QToolButton::clicked, this, [this] { FilterClick(); });
    fColumnFilterEnabled = true;

    connect(this, &QAbstractButton::clicked, this, [this] { Click(); });
    LayoutChildren();

    // Joining the parent after construction lets a header see a complete item.
    if (parent)
        setParent(parent);
}

TTQHeaderItem::~TTQHeaderItem() = default;

bool TTQHeaderItem::event(QEvent* e)
{
    // A parent change, either here or from setParent elsewhere, registers the item with its new
    // header.
    if (e->type() == QEvent::ParentChange)
        ParentChanged();
    return QAbstractButton::event(e);
}

void TTQHeaderItem::ParentChanged()
{
    // If the new parent is not a TTQHeader, FHeader becomes null and the header-dependent methods
    // do nothing.
    FHeader = qobject_cast<TTQHeader*>(parentWidget());
    if (FHeader) {
        FHeader->DoAddObject(this);
        UpdateSplitter();
    }
}

void TTQHeaderItem::SetAssociatedControl(QWidget* control)
{
    fAssociatedControl = control;
    if (control)
        RepositionAssociatedControl();
}

void TTQHeaderItem::RepositionAssociatedControl()
{
    if (!fAssociatedControl)
        return;
    // The control gets a pointer back to this item through the "tagObject" property, and its width
    // is made to match the item's.
    fAssociatedControl->setProperty("tagObject", QVariant::fromValue<QObject*>(this));
    fAssociatedControl->resize(width(), fAssociatedControl->height());
}

void TTQHeaderItem::SetHeaderSortOrder(THeaderSortOrder value)
{
    fColumnSort = value;
    // The header is told even when the order becomes None. UpdateSortOrder later leaves such items
    // out of the string.
    if (FHeader)
        FHeader->AddSortColumn(this);
}

void TTQHeaderItem::SetColumnFilterEnabled(bool value)
{
    fColumnFilterEnabled = value;
    UpdateFiltering();
}

void TTQHeaderItem::UpdateFiltering()
{
    fFilterButton->setVisible(fColumnFilterEnabled);
    // Image 2 is the filter icon, and images 0 and 1 are the sort marks used by SetSortImage.
    if (fImages && fImages->size() > 2)
        fFilterButton->setIcon(fImages->at(2));
    LayoutChildren();
    update();
}

int TTQHeaderItem::TextRightMargin() const
{
    // With a filter button the text keeps 28 px clear at the right, otherwise 4 px.
    return fColumnFilterEnabled ? FilterButtonWidth + FilterMarginRight + FilterMarginLeft : 4;
}

void TTQHeaderItem::setVisible(bool visible)
{
    // This has to be computed before the base call changes isHidden. It is true when a hidden item
    // is shown or a shown item is hidden, and only then is the header laid out again.
    const bool changed = visible == isHidden();
    QAbstractButton::setVisible(visible);
    if (changed && FHeader)
        FHeader->DoRealign();
}

TTQHeaderItem* TTQHeaderItem::GetPredItem() const
{
    if (!FHeader)
        return nullptr;
    const int i = FHeader->IndexOf(this);
    // The neighbour comes from the header's list, whether it is hidden or not.
    return i > 0 ? FHeader->GetHeaderItem(i - 1) : nullptr;
}

bool TTQHeaderItem::AllowDrag() const
{
    // The closing item can never be dragged. Because DragOver uses this on the target, nothing can
    // be dropped on it either.
    return FHeader && FHeader->DragReorder() && this != FHeader->LastItem();
}

void TTQHeaderItem::UpdateSplitter()
{
    if (!FHeader)
        return;
    const bool on = FHeader->Sizing();
    // When sizing is off, the strips let the mouse through, so presses at the edges reach the
    // item.
    FSplitter->setAttribute(Qt::WA_TransparentForMouseEvents, !on);
    FLeftSplitter->setAttribute(Qt::WA_TransparentForMouseEvents, !on);
}

void TTQHeaderItem::SetImages(const QList<QIcon>* images)
{
    fImages = images;
    SetSortImage();
    if (fImages && fImages->size() > 2)
        fFilterButton->setIcon(fImages->at(2));
}

void TTQHeaderItem::Click()
{
    UpdateSorting();
    // The flag is cleared only after UpdateSorting, so AddSortColumn still sees the Ctrl state
    // recorded on press.
    ControlKeyIsDown = false;
    if (FHeader)
        FHeader->DoItemClick(this);
}

void TTQHeaderItem::UpdateSorting()
{
    // The closing item (kept last by the header's layout) and items that may not sort never press.
    if ((FHeader && FHeader->GetHeaderItem(FHeader->GetCount() - 1) == this) || !fColumnSortEnabled) {
        setChecked(false);
        return;
    }
    // Each click moves the order None → Ascending → Descending → None.
    switch (fColumnSort) {
    case THeaderSortOrder::sohNone: SetHeaderSortOrder(THeaderSortOrder::sohAscending); break;
    case THeaderSortOrder::sohAscending: SetHeaderSortOrder(THeaderSortOrder::sohDescending); break;
    case THeaderSortOrder::sohDescending: SetHeaderSortOrder(THeaderSortOrder::sohNone); break;
    }
    update();
    SetSortImage();
}

void TTQHeaderItem::SetSortImage()
{
    int index = -1;
    // Index 0 is ascending, 1 is descending, and −1 means unsorted or sorting disabled. The
    // checked state follows the index. A pixmap is set only if the image list is long enough.
    if (fColumnSortEnabled) {
        if (fColumnSort == THeaderSortOrder::sohAscending)
            index = 0;
        else if (fColumnSort == THeaderSortOrder::sohDescending)
            index = 1;
    }
    fSortImageIndex = index;
    fSortOrderGlyph->setVisible(index >= 0);
    setChecked(index >= 0);
    if (index >= 0 && fImages && index < fImages->size())
        fSortOrderGlyph->setPixmap(fImages->at(index).pixmap(20, 20));
    else
        fSortOrderGlyph->clear();
}

void TTQHeaderItem::ResizeToPointer(const QPoint& globalPos)
{
    // The pointer's x in item coordinates becomes the new width. Example: a pointer 140 px right
    // of the item's left edge gives a width of 140, or MinimalWidth if that is larger.
    float w = float(mapFromGlobal(globalPos).x());
    if (w < MinimalWidth)
        w = MinimalWidth;
    if (FHeader && FHeader->OnResizeItem)
        FHeader->OnResizeItem(FHeader, w);
    resize(qMax(0, qRound(w)), height());
    if (FHeader)
        FHeader->DoRealign();
}

void TTQHeaderItem::Resized()
{
    if (FHeader && FHeader->OnHeaderItemResized)
        FHeader->OnHeaderItemResized(this);
}

bool TTQHeaderItem::DragOver(TTQHeaderItem* source) const
{
    // A drop is allowed only from an item in the same header and onto an item that AllowDrag
    // permits.
    return source && FHeader && source->FHeader == FHeader && AllowDrag();
}

void TTQHeaderItem::DragDrop(TTQHeaderItem* source)
{
    if (!DragOver(source))
        return;
    // Both indices are read before the move, so OnRealignItem receives the old position and the
    // new one.
    const int oldIndex = FHeader->IndexOf(source);
    const int newIndex = FHeader->IndexOf(this);
    FHeader->MoveItem(source, newIndex);
    if (FHeader->OnRealignItem)
        FHeader->OnRealignItem(source, oldIndex, newIndex);
    source->FDragging = false;
}

void TTQHeaderItem::mousePressEvent(QMouseEvent* e)
{
    QAbstractButton::mousePressEvent(e);
    FDragging = false;
    // The press position is the start point for the drag threshold. The Ctrl state decides whether
    // a sort adds a column or replaces the sort.
    FDownPos = e->position();
    ControlKeyIsDown = e->modifiers().testFlag(Qt::ControlModifier);
}

void TTQHeaderItem::mouseMoveEvent(QMouseEvent* e)
{
    if (FDragging)
        return;
    // The distance is measured in a straight line. Example: a move from (0,0) to (2,2) is about
    // 2.83, which stays below 3 and does not start a drag.
    if (e->buttons().testFlag(Qt::LeftButton) && QLineF(FDownPos, e->position()).length() > DragThreshold && AllowDrag()) {
        FDragging = true;
        setDown(false);   // a drag is no click
        return;
    }
    QAbstractButton::mouseMoveEvent(e);
}

void TTQHeaderItem::mouseReleaseEvent(QMouseEvent* e)
{
    if (FDragging) {
        TTQHeaderItem* target = nullptr;
        if (FHeader) {
            // childAt can return a grip or the filter button, so the search climbs up the parents
            // until it reaches an item or the header.
            QWidget* w = FHeader->childAt(FHeader->mapFromGlobal(e->globalPosition().toPoint()));
            while (w && w != FHeader && !qobject_cast<TTQHeaderItem*>(w))
                w = w->parentWidget();
            target = qobject_cast<TTQHeaderItem*>(w);
        }
        if (target && target != this && target->DragOver(this))
            target->DragDrop(this);
        DragEnd();
        setDown(false);
    }
    QAbstractButton::mouseReleaseEvent(e);
}

void TTQHeaderItem::LayoutChildren()
{
    const int w = width(), h = height();
    // The grips cover the 3 px at each edge, and the filter button sits inside its margins at the
    // right.
    FSplitter->setGeometry(w - GripWidth, 0, GripWidth, h);
    FLeftSplitter->setGeometry(0, 0, GripWidth, h);
    fFilterButton->setGeometry(w - FilterMarginRight - FilterButtonWidth, FilterMarginTop, FilterButtonWidth,
                               qMax(0, h - FilterMarginTop - FilterMarginBottom));
    // Raising the grips keeps them above the filter button where the right grip and the button
    // overlap.
    FSplitter->raise();
    FLeftSplitter->raise();
}

void TTQHeaderItem::resizeEvent(QResizeEvent* e)
{
    QAbstractButton::resizeEvent(e);
    LayoutChildren();
    RepositionAssociatedControl();
}

void TTQHeaderItem::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The half-pixel inset puts 1 px lines on pixel centres so they are drawn sharp.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const float radius = FHeader ? FHeader->Radius() : 0;
    QPainterPath path;
    // The shape is a rounded rect with plain rects added to square off its corners: the left or
    // right top half when that corner is not rounded, and always the bottom half. WindingFill
    // fills the overlaps, and simplified() merges them into one outline. Example: the first item
    // rounds only its top-left corner.
    if (radius > 0 && (fRoundTopLeft || fRoundTopRight)) {
        path.addRoundedRect(r, radius, radius);
        if (!fRoundTopLeft)
            path.addRect(QRectF(r.left(), r.top(), r.width() / 2, r.height()));
        if (!fRoundTopRight)
            path.addRect(QRectF(r.center().x(), r.top(), r.width() / 2, r.height()));
        path.addRect(QRectF(r.left(), r.center().y(), r.width(), r.height() / 2));
        path.setFillRule(Qt::WindingFill);
    } else {
        path.addRect(r);
    }
    // A sorted (checked) or pressed item is filled with the mid colour.
    p.fillPath(path.simplified(), isChecked() || isDown() ? palette().mid() : palette().button());

    p.setPen(palette().color(QPalette::Mid));
    if (fSides.testFlag(Qt::TopEdge))
        p.drawLine(r.topLeft(), r.topRight());
    if (fSides.testFlag(Qt::BottomEdge))
        p.drawLine(r.bottomLeft(), r.bottomRight());
    if (fSides.testFlag(Qt::LeftEdge))
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (fSides.testFlag(Qt::RightEdge))
        p.drawLine(r.topRight(), r.bottomRight());

    p.setPen(palette().color(QPalette::ButtonText));
    // A 28 px left margin clears the sort glyph, which spans x 5 to 25.
    const int left = fSortOrderGlyph->isVisible() ? 28 : 6;
    p.drawText(rect().adjusted(left, 0, -TextRightMargin(), 0), Qt::AlignLeading | Qt::AlignVCenter, text());

    // The header's OnDrawItem callback draws after the item's own painting, so it draws on top.
    DrawItem(p, rect());
}

void TTQHeaderItem::DrawItem(QPainter& painter, const QRect& rect)
{
    if (FHeader)
        FHeader->DoDrawHeader(painter, this, QRectF(rect));
}

// ---------------------------------------------------------------------------- closing item

TLastItem::TLastItem(TTQHeader* header) : TTQHeaderItem(nullptr)
{
    resize(50, height());
    // The closing item has nothing to its right, so its right grip is hidden.
    RightGrip()->hide();
    setProperty("styleLookup", GetDefaultStyleLookupName());
    setParent(header);
}

TLastItem::~TLastItem()
{
    // Only the header's destructor sets this flag, so a closing item freed any other way gets a
    // warning.
    if (!FIsCanFree)
        qWarning("TLastItem freed outside its header's destruction");
}

// ---------------------------------------------------------------------------- header

TTQHeader::TTQHeader(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setMinimumHeight(24);
    resize(400, 30);
    // The closing item joins fItems through its own setParent. At that point FLastItem is still
    // null, so it is appended and DoRealign returns early. The DoRealign call below does the first
    // layout.
    auto* last = new TLastItem(this);
    FLastItem = last;
    FLastItem->show();
    DoRealign();
}

TTQHeader::~TTQHeader()
{
    // While this flag is set, DoRealign does nothing and ChildRemoved is ignored as the children
    // are destroyed.
    fDestroying = true;
    if (FLastItem)
        FLastItem->FIsCanFree = true;
    fTQSortedHeaderItems.clear();
}

TTQHeaderItem* TTQHeader::GetHeaderItem(int index) const
{
    return index >= 0 && index < fItems.size() ? fItems.at(index) : nullptr;
}

TTQHeaderItem* TTQHeader::AddItem(const QString& text, const QString& fieldName)
{
    // The item enters fItems through its ParentChange event, and the header owns it as its Qt
    // parent.
    auto* item = new TTQHeaderItem(this);
    item->setText(text);
    item->AssociatedControlFieldName = fieldName;
    return item;
}

void TTQHeader::DoAddObject(TTQHeaderItem* item)
{
    if (fItems.contains(item))
        return;
    // New items go just before the closing item so that it stays last.
    const int at = FLastItem ? int(fItems.indexOf(FLastItem)) : -1;
    if (at >= 0)
        fItems.insert(at, item);
    else
        fItems.append(item);
    item->SetImages(&fSortImages);
    // Items are shown unless they were explicitly hidden. The base setVisible is called directly
    // to skip the override's DoRealign, because DoRealign runs next.
    if (!(item->testAttribute(Qt::WA_WState_ExplicitShowHide) && item->isHidden()))
        item->QAbstractButton::setVisible(true);
    DoRealign();
}

void TTQHeader::RemoveItem(TTQHeaderItem* item)
{
    // Only pointers are compared: the item may be half destroyed.
    fItems.removeAll(item);
    fTQSortedHeaderItems.removeAll(item);
    if (item == FLastItem)
        FLastItem = nullptr;
    // No layout runs while loading or while the header is being destroyed.
    if (!fLoading && !fDestroying)
        DoRealign();
}

bool TTQHeader::event(QEvent* e)
{
    // An item leaves the list when it is deleted or moved to another parent.
    if (e->type() == QEvent::ChildRemoved && !fDestroying) {
        QObject* child = static_cast<QChildEvent*>(e)->child();
        for (TTQHeaderItem* item : std::as_const(fItems)) {
            if (static_cast<QObject*>(item) == child) {
                RemoveItem(item);
                break;
            }
        }
    }
    return QWidget::event(e);
}

void TTQHeader::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    DoRealign();
}

void TTQHeader::SetSides(Qt::Edges value)
{
    if (value == FSides)
        return;
    FSides = value;
    DoRealign();
}

void TTQHeader::SetRadius(float value)
{
    if (value == FRadius)
        return;
    FRadius = value;
    DoRealign();
}

void TTQHeader::SetSizing(bool value)
{
    if (value == FSizing)
        return;
    FSizing = value;
    UpdateSplitters();
}

void TTQHeader::UpdateSplitters()
{
    for (TTQHeaderItem* item : std::as_const(fItems))
        item->UpdateSplitter();
}

void TTQHeader::SetSortImageList(const QList<QIcon>& images)
{
    // Items keep a pointer to this member list, so it stays valid for as long as the header lives.
    fSortImages = images;
    for (TTQHeaderItem* item : std::as_const(fItems))
        item->SetImages(&fSortImages);
}

void TTQHeader::AddSortColumn(TTQHeaderItem* item)
{
    if (!item)
        return;
    // With Ctrl held, the item is added to the sort once, as an extra column. Without Ctrl, every
    // other sorted item is reset to None and the list holds only this item.
    if (item->ControlKeyIsDown) {
        if (!fTQSortedHeaderItems.contains(item))
            fTQSortedHeaderItems.append(item);
    } else {
        for (TTQHeaderItem* other : std::as_const(fTQSortedHeaderItems)) {
            if (other == item)
                continue;
            other->fColumnSort = THeaderSortOrder::sohNone;
            other->setChecked(false);
            other->SetSortImage();
        }
        fTQSortedHeaderItems.clear();
        fTQSortedHeaderItems.append(item);
    }
    UpdateSortOrder();
    // The callback is not called while loading.
    if (!fLoading && OnHeaderSortUpdate)
        OnHeaderSortUpdate(fSortOrderString);
}

void TTQHeader::UpdateSortOrder()
{
    // Example: A ascending and B descending, in that order, give "A;B DESC;". Unsorted items,
    // items that may not sort and items with no field name are left out.
    QString s;
    for (TTQHeaderItem* item : std::as_const(fTQSortedHeaderItems)) {
        if (!item->ColumnSortEnabled() || item->AssociatedControlFieldName.isEmpty())
            continue;
        if (item->ColumnSort() == THeaderSortOrder::sohAscending)
            s += item->AssociatedControlFieldName + u';';
        else if (item->ColumnSort() == THeaderSortOrder::sohDescending)
            s += item->AssociatedControlFieldName + QStringLiteral(" DESC;");
    }
    fSortOrderString = s;
}

void TTQHeader::DoItemClick(TTQHeaderItem* item)
{
    if (OnItemClick)
        OnItemClick(item);
}

void TTQHeader::DoDrawHeader(QPainter& painter, TTQHeaderItem* item, const QRectF& bounds)
{
    if (OnDrawItem)
        OnDrawItem(this, painter, item, bounds);
}

void TTQHeader::MoveItem(TTQHeaderItem* item, int newIndex)
{
    const int from = int(fItems.indexOf(item));
    // Unknown items, out-of-range indices and moves to the same place change nothing.
    if (from < 0 || newIndex < 0 || newIndex >= fItems.size() || from == newIndex)
        return;
    fItems.move(from, newIndex);
    DoRealign();
}

void TTQHeader::DoRealign()
{
    // fRealigning stops this from running again from inside itself, for example through the
    // setVisible override.
    if (fDestroying || fRealigning || fItems.isEmpty() || !FLastItem)
        return;
    fRealigning = true;

    // The closing item is moved to the end of the list.
    const int lastAt = int(fItems.indexOf(FLastItem));
    if (lastAt >= 0 && lastAt != fItems.size() - 1)
        fItems.move(lastAt, fItems.size() - 1);

    QRect r = contentsRect();
    r.setLeft(r.left() + qRound(FOffset));
    int x = r.left();
    for (int i = 0; i < fItems.size(); ++i) {
        TTQHeaderItem* item = fItems.at(i);
        if (item->isHidden())
            continue;
        // Each item keeps its width and takes the full content height. x does not advance past the
        // closing item.
        item->setGeometry(x, r.top(), item->width(), r.height());
        if (item != FLastItem)
            x += item->width();
        // The first item rounds its top-left corner and drops its right edge. The closing item
        // rounds its top-right corner and adds a left edge. Middle items add a left edge and drop
        // the right one, so neighbours share a single line.
        Qt::Edges sides = FSides;
        if (i == 0) {
            item->fRoundTopLeft = true;
            item->fRoundTopRight = false;
            sides &= ~Qt::Edges(Qt::RightEdge);
        } else if (item == FLastItem) {
            item->fRoundTopLeft = false;
            item->fRoundTopRight = true;
            sides |= Qt::LeftEdge;
        } else {
            item->fRoundTopLeft = false;
            item->fRoundTopRight = false;
            sides |= Qt::LeftEdge;
            sides &= ~Qt::Edges(Qt::RightEdge);
        }
        item->fSides = sides;
        item->update();
    }
    // Example: a content rect from x 0 to 399 with visible items 80 and 100 px wide leaves the
    // closing item 400 − 180 = 220 px at x 180.
    const int rest = r.right() + 1 - x;
    FLastItem->setGeometry(x, r.top(), qMax(0, rest), r.height());
    // Once loading is over, the closing item never shows a filter button.
    if (!fLoading && fItems.last() == FLastItem)
        FLastItem->fFilterButton->hide();

    fRealigning = false;
}
