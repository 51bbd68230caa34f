#pragma once
// TFrameOrderItemTicket: the rounded block of one show in the current-order panel: title, seat-map
// button and the line count, the start and hall, and the show's ticket and product lines. It takes
// the consecutive rows of its show from the grouped order view. A click on the block folds it or
// unfolds it.
#include "core/MemTable.h"
#include "orders/OrderLinesCommon.h"

#include <QFrame>
#include <QList>
#include <QWidget>
#include <functional>

class QToolButton;
class TFrameOrderItemTicketDetail;
class TFrameOrderItemProductDetail;

// Every ticket and product line currently shown (not owning; the panel empties them on a rebuild
// before the blocks go).
extern QList<TFrameOrderItemTicketDetail*> OrderItemDetailTickets;
extern QList<TFrameOrderItemProductDetail*> OrderItemDetailProducts;
// The height of a folded show block.
extern int unExpandedRowHeight;

// The block's rounded panel; reports clicks outside the lines.
class TOrderBlockPanel : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;
    std::function<void(QPoint)> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TFrameOrderItemTicket : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameOrderItemTicket(QWidget* parent = nullptr);

    // Builds the lines from the view's current row on, while the rows belong to ShowId; leaves the
    // view on the first row of another show (or at its end).
    void Bind(MemTable& view);
    void Expand();
    void Shrink();
    bool IsExpanded() const { return height() == OriginalHeight; }
    QString Location() const { return fLocation; }
    int LineCount() const { return fRowCount; }

    int ShowId = 0;
    bool CanEditTicketType = false;
    int OriginalHeight = 0;
    // Called when the block changed its own height (folded or unfolded by a click, or a line's height
    // followed its width).
    std::function<void()> OnHeightChanged;

    TOrderBlockPanel* PanelWrap;
    QWidget* LayoutTitleRow;
    QLabel* lblEventTitle;
    QToolButton* btnRoommap;
    QFrame* PanelPrice;
    QLabel* lblCount;
    QWidget* LayoutTimeRow;
    QLabel* lblShowTime;
    TOrderStack* LayoutTickets;
    QList<QWidget*> Lines;   // in creation order

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PanelWrapClick(QPoint pos);
    void Arrange();
    void SumLines(int linesHeight);
    void LineHeightChanged();

    QString fLocation;
    bool fLinesQueued = false;
    bool fBinding = false;
    bool fSumming = false;
    bool fSumAgain = false;
    int fRowCount = 0;
};
