#pragma once
// TframeSchedule: the shows of the chosen play day on a time axis, one row per hall that has shows,
// each show a cell whose left edge and width follow its start and length. A ruler runs along the
// top, thin lines mark the ticks, and a zoom bar sets the minutes per tick (kept in the settings).
#include "programme/day/LaterDelete.h"
#include "programme/day/uFrameCell.h"

#include <QDateTime>
#include <QScrollArea>
#include <QWidget>
#include <vector>

class QSlider;
class QLabel;
class TdmShows;
class TfrmCell;
class TRotatedLabel;

class TframeSchedule : public QWidget
{
    Q_OBJECT
public:
    static constexpr int TICK_SIZE = 50;
    static constexpr double LOCATION_COLUMN_HEIGHT = 92.0;
    static constexpr double LOCATION_COLUMN_WIDTH = 30.0;
    // The design top of the hall labels; a cell lies this much minus 65 below its row's label top.
    static constexpr int LOCATION_LABEL_TOP = 80;

    TframeSchedule(TdmShows* shows, QWidget* parent = nullptr);
    ~TframeSchedule() override;

    // The zoom from the settings.
    void Init();
    void Bind();
    // The left edge and width of the current show row.
    void CalculatePositionOfCell(double& left, double& width) const;
    // The ruler's left end for the earliest start of the day: 10 minutes earlier, back to a quarter.
    static QDateTime OriginFor(const QDateTime& earliestStart);

    int MinPerTickSize() const { return fMinPerTickSize; }
    QDateTime MinDateTimeStart() const { return fminDateTimeStart; }
    const std::vector<TLaterPtr<TfrmCell>>& Cells() const { return fListOfMatrixCells; }
    const std::vector<TLaterPtr<TRotatedLabel>>& LocationLabels() const { return fListOfLocationLabels; }
    TfrmCell* LastCellClicked() const { return fSelection.Last; }
    int RenderCount() const { return fRenderCount; }
    // Runs between the start of a rendering and its cells (checks of the render guard).
    std::function<void()> OnRendering;

    QWidget* LayoutMatrixContainer;
    QScrollArea* ScrollBoxSchedule;
    QScrollArea* VertScrollBox1;
    QWidget* ScrollBoxTime;
    QWidget* LayoutTrackbar;
    QLabel* lblMin;
    QSlider* TrackBar1;
    QLabel* lblMax;

private:
    void RenderPlanner();
    void TrackBarChange(int value);
    void CellMouseDown(TfrmCell* cell);
    void CellClick(TfrmCell* cell);
    void PaintRuler(QWidget* ruler);
    void PaintTicks(QWidget* canvas);
    friend class TScheduleCanvas;
    friend class TScheduleRuler;

    TdmShows* fShows;
    std::vector<TLaterPtr<TRotatedLabel>> fListOfLocationLabels;
    std::vector<TLaterPtr<TfrmCell>> fListOfMatrixCells;
    QDateTime fminDateTimeStart;
    int fMinPerTickSize = 30;
    bool fRenderingPlannerInProgress = false;
    TCellSelection fSelection;
    int fRenderCount = 0;
};
