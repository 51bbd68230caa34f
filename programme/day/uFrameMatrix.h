#pragma once
// TframeMatrix: the shows of the chosen play day as a grid of halls (rows) by time slots (columns),
// one show cell where a show's hall and slot meet. A header names the slots, a footer sums the places
// per slot and a column at the left names the halls; the two outer scroll bars drive all four.
#include <QHash>
#include <QList>
#include <QWidget>
#include <memory>
#include <vector>

#include "programme/day/LaterDelete.h"
#include "programme/day/uFrameCell.h"

class QScrollArea;
class QScrollBar;
class QLabel;
class TdmShows;
class TfrmCell;
class TRotatedLabel;

class TframeMatrix : public QWidget
{
    Q_OBJECT
public:
    static constexpr double SHOW_ROW_HEIGHT = 92.0;
    static constexpr double SHOW_COLUMN_WIDTH = 141.0;
    static constexpr double TIMESLOT_COLUMN_HEIGHT = 30.0;

    TframeMatrix(TdmShows* shows, QWidget* parent = nullptr);
    ~TframeMatrix() override;

    void Bind();

    // The rendering, for the day view and its checks.
    const std::vector<TLaterPtr<TfrmCell>>& Cells() const { return fListOfMatrixCells; }
    const std::vector<TLaterPtr<TRotatedLabel>>& LocationLabels() const { return fListOfLocationLabels; }
    QList<QLabel*> HeaderItems() const;
    QList<QLabel*> FooterItems() const;
    TfrmCell* LastCellClicked() const { return fSelection.Last; }

    QWidget* LayoutMatrixContainer;
    QScrollArea* ScrollBoxMatrix;
    QScrollArea* ScrollBoxTimeSlots;
    QScrollArea* HorzScrollBox1;
    QScrollArea* VertScrollBox1;
    QScrollBar* ScrollBarBottom;
    QScrollBar* ScrollBarRight;

    // The width the columns have now: SHOW_COLUMN_WIDTH or more.
    int ColumnWidth() const { return fColumnWidth; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void RenderMatrix();
    void PlaceColumns();
    // The nearest scroll position at which the view starts on a column's edge.
    int SnapToColumn(int value) const;
    void SetScrollbars();
    void SetVisibilityScrollBars();
    void CellMouseDown(TfrmCell* cell);
    void CellClick(TfrmCell* cell);

    TdmShows* fShows;
    std::vector<TLaterPtr<TfrmCell>> fListOfMatrixCells;
    std::vector<TLaterPtr<TRotatedLabel>> fListOfLocationLabels;
    QWidget* HeaderTimeSlots = nullptr;
    QWidget* fFooterSummary = nullptr;
    TCellSelection fSelection;
    bool fSyncing = false;
    int fColumnCount = 0;
    int fRowCount = 0;
    int fColumnWidth = int(SHOW_COLUMN_WIDTH);
};
