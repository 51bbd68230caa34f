#pragma once
// TTQHeader: a horizontal bar of column-header buttons closed on the right by a filler item.
// Items sort their column in a three-state cycle (several at once with Ctrl held), resize by their
// edge strips, reorder by dragging and may carry a filter button. The header turns the sort state
// of its items into a sort string ("A;B DESC;") for whoever shows the data.
#include <QAbstractButton>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <functional>

class QLabel;
class QPainter;
class QToolButton;
class TTQHeader;
class TTQHeaderItem;

enum class THeaderSortOrder { sohNone, sohAscending, sohDescending };

// A grip strip on an item's edge; the right one resizes its item, the left one the item before it.
class TTQHeaderGrip : public QWidget
{
    Q_OBJECT
public:
    TTQHeaderGrip(TTQHeaderItem* item, bool leftEdge);
    bool IsPressed() const { return fPressed; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TTQHeaderItem* ResizedItem() const;
    TTQHeaderItem* fItem;
    bool fLeftEdge;
    bool fPressed = false;
};

class TTQHeaderItem : public QAbstractButton
{
    Q_OBJECT
public:
    // With a TTQHeader as parent the item joins that header's row (before the closing item).
    explicit TTQHeaderItem(QWidget* parent = nullptr);
    ~TTQHeaderItem() override;

    // Width a resize never goes below.
    float MinimalWidth = 50;
    QString AssociatedControlFieldName;   // field name written into the sort string
    bool ControlKeyIsDown = false;        // Ctrl was held at the last mouse-down
    QList<QWidget*> AssociatedControlList;

    TTQHeader* Header() const { return FHeader; }

    QWidget* AssociatedControl() const { return fAssociatedControl; }
    void SetAssociatedControl(QWidget* control);

    bool ColumnSortEnabled() const { return fColumnSortEnabled; }
    void SetColumnSortEnabled(bool value) { fColumnSortEnabled = value; }

    THeaderSortOrder ColumnSort() const { return fColumnSort; }
    void SetHeaderSortOrder(THeaderSortOrder value);

    bool FilterEnabled() const { return fColumnFilterEnabled; }
    void SetColumnFilterEnabled(bool value);

    void setVisible(bool visible) override;

    TTQHeaderItem* GetPredItem() const;
    bool AllowDrag() const;
    bool IsDragging() const { return FDragging; }
    // Drop targets: whether `source` may be dropped here, and the drop itself.
    bool DragOver(TTQHeaderItem* source) const;
    void DragDrop(TTQHeaderItem* source);
    void DragEnd() { FDragging = false; }

    // The sort image index shown (-1: none); the image list is the header's.
    int SortImageIndex() const { return fSortImageIndex; }
    QToolButton* FilterButton() const { return fFilterButton; }
    QLabel* SortOrderGlyph() const { return fSortOrderGlyph; }
    TTQHeaderGrip* RightGrip() const { return FSplitter; }
    TTQHeaderGrip* LeftGrip() const { return FLeftSplitter; }
    int TextRightMargin() const;

    // Corner rounding and drawn sides, set by the header's layout.
    Qt::Edges Sides() const { return fSides; }
    bool RoundedTopLeft() const { return fRoundTopLeft; }
    bool RoundedTopRight() const { return fRoundTopRight; }

    void UpdateSplitter();
    void SetImages(const QList<QIcon>* images);
    // Resize to a pointer position (global): the right-strip step.
    void ResizeToPointer(const QPoint& globalPos);
    virtual void DrawItem(QPainter& painter, const QRect& rect);
    virtual void Resizing() {}
    virtual void Resized();

protected:
    void Click();
    void UpdateSorting();
    void SetSortImage();
    void UpdateFiltering();
    void FilterClick() {}
    void RepositionAssociatedControl();

    bool event(QEvent* e) override;
    void nextCheckState() override {}   // the pressed look follows the sort state only
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    friend class TTQHeader;
    void ParentChanged();
    void LayoutChildren();

    QLabel* fSortOrderGlyph = nullptr;
    QToolButton* fFilterButton = nullptr;
    QPointer<QWidget> fAssociatedControl;
    TTQHeaderGrip* FSplitter = nullptr;
    TTQHeaderGrip* FLeftSplitter = nullptr;
    bool FDragging = false;
    QPointF FDownPos;
    TTQHeader* FHeader = nullptr;
    THeaderSortOrder fColumnSort = THeaderSortOrder::sohNone;
    bool fColumnSortEnabled = true;
    bool fColumnFilterEnabled = true;
    bool fWasDownBeforePress = false;
    int fSortImageIndex = -1;
    int fFilterMargin = 30;
    const QList<QIcon>* fImages = nullptr;
    Qt::Edges fSides = Qt::TopEdge | Qt::LeftEdge | Qt::BottomEdge | Qt::RightEdge;
    bool fRoundTopLeft = false;
    bool fRoundTopRight = false;
};

// The filler at the right end of a header. Only its header frees it.
class TLastItem : public TTQHeaderItem
{
    Q_OBJECT
public:
    explicit TLastItem(TTQHeader* header);
    QString GetDefaultStyleLookupName() const { return QStringLiteral("headeritemstyle"); }

private:
    friend class TTQHeader;
    ~TLastItem() override;
    bool FIsCanFree = false;
};

class TTQHeader : public QWidget
{
    Q_OBJECT
public:
    explicit TTQHeader(QWidget* parent = nullptr);
    ~TTQHeader() override;

    using TOnRealignItemEvent = std::function<void(QObject* sender, int oldIndex, int newIndex)>;
    using TOnResizeItemEvent = std::function<void(QObject* sender, float& newSize)>;
    using THeaderItemClick = std::function<void(TTQHeaderItem* item)>;
    using TOnHeaderItemResized = std::function<void(TTQHeaderItem* item)>;
    using TDrawHeaderItemEvent = std::function<void(QObject* sender, QPainter& canvas, TTQHeaderItem* item, const QRectF& bounds)>;
    using THeaderSortClick = std::function<void(const QString& sortString)>;

    TOnRealignItemEvent OnRealignItem;
    TOnResizeItemEvent OnResizeItem;
    THeaderItemClick OnItemClick;
    TOnHeaderItemResized OnHeaderItemResized;
    TDrawHeaderItemEvent OnDrawItem;
    THeaderSortClick OnHeaderSortUpdate;

    // Items, the closing item included, in row order.
    int GetCount() const { return int(fItems.size()); }
    TTQHeaderItem* GetHeaderItem(int index) const;
    int GetItemsCount() const { return GetCount(); }
    TTQHeaderItem* GetItem(int index) const { return GetHeaderItem(index); }
    int IndexOf(const TTQHeaderItem* item) const { return int(fItems.indexOf(const_cast<TTQHeaderItem*>(item))); }
    TLastItem* LastItem() const { return FLastItem; }

    // Adds a new item to the row, before the closing item.
    TTQHeaderItem* AddItem(const QString& text, const QString& fieldName = {});

    Qt::Edges Sides() const { return FSides; }
    void SetSides(Qt::Edges value);
    bool DragReorder() const { return FDragReorder; }
    void SetDragReorder(bool value) { FDragReorder = value; }
    bool Sizing() const { return FSizing; }
    void SetSizing(bool value);
    float Radius() const { return FRadius; }
    void SetRadius(float value);
    const QList<QIcon>& Images() const { return fSortImages; }
    void SetSortImageList(const QList<QIcon>& images);

    // While loading a stored layout, sort changes do not reach OnHeaderSortUpdate.
    void SetLoading(bool loading) { fLoading = loading; }
    bool IsLoading() const { return fLoading; }

    QString SortOrderString() const { return fSortOrderString; }
    const QList<TTQHeaderItem*>& SortedItems() const { return fTQSortedHeaderItems; }

    void AddSortColumn(TTQHeaderItem* item);
    void UpdateSortOrder();
    void DoItemClick(TTQHeaderItem* item);
    void DoRealign();
    void DoDrawHeader(QPainter& painter, TTQHeaderItem* item, const QRectF& bounds);
    void UpdateSplitters();
    // Moves an item to another row position (drag and drop).
    void MoveItem(TTQHeaderItem* item, int newIndex);

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    friend class TTQHeaderItem;
    void DoAddObject(TTQHeaderItem* item);
    void RemoveItem(TTQHeaderItem* item);

    QList<TTQHeaderItem*> fItems;
    QList<TTQHeaderItem*> fTQSortedHeaderItems;
    float FOffset = 0;
    TLastItem* FLastItem = nullptr;
    float FRadius = 0;
    Qt::Edges FSides = Qt::TopEdge | Qt::LeftEdge | Qt::BottomEdge | Qt::RightEdge;
    bool FDragReorder = true;
    bool FSizing = true;
    QString fSortOrderString;
    QList<QIcon> fSortImages;
    bool fLoading = false;
    bool fDestroying = false;
    bool fRealigning = false;
};
