#pragma once
// TFrameRoommap: the room map of the current show. The seats come from the back end's seat list and
// are laid out as coloured squares with row labels at the left and seat labels above; the cashier
// selects seats with a rubber band or by clicking, reads the seat and order under the pointer,
// filters by rank and section, zooms, switches between occupancy and payment colours and opens the
// legend. Selecting reserves nothing: the main window sends GetHotSeatIdsCsv with the next ticket.
#include "programme/seating/uFrameSeatmap.h"
#include "ui/uFrameBase.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QScrollArea;
class QSlider;
class TServerResult;
class TTQButton;
class TTQToolbar;
class TZKRestFDMemTable;
class TdmSeating;
class MemTable;
class TFrameRoommap;
class TfrmLegend;

// A text the map draws beside the seats: a row label or a seat label.
struct TSeatLabel {
    QString Text;
    QRectF Rect;          // in the container's unscaled coordinates
    bool RowLabel = false;
};

// The seat container: paints labels, squares and the rubber band at the frame's zoom and turns
// pointer positions into its own unscaled coordinates for the frame.
class TSeatsContainer : public QWidget
{
    Q_OBJECT
public:
    explicit TSeatsContainer(TFrameRoommap* frame, QWidget* parent = nullptr);
    double Scale() const { return fScale; }
    void SetScale(double scale);
    // Size from the seats and labels at the current zoom.
    void RecalcSize();
    // A widget position to unscaled container coordinates.
    QPointF ToSeatCoordinates(const QPointF& widgetPos) const { return widgetPos / fScale; }
    // Draws everything into painter (already scaled); also used for a full repaint off screen.
    void PaintSeats(class QPainter& p, const QRectF& clip) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TFrameRoommap* fFrame;
    double fScale = 1.0;
    // The squares of one border and fill, drawn in one call; kept from paint to paint for their room.
    struct TSquareBatch {
        QRgb Border = 0, Fill = 0;
        std::vector<QRectF> Rects;
    };
    mutable std::vector<TSquareBatch> fBatches;
};

class TFrameRoommap : public TframeBase
{
    Q_OBJECT
public:
    explicit TFrameRoommap(QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TFrameRoommap() override;

    // ---- callbacks of the main window
    std::function<void()> FreeReservedSeatsInOrderInShow;
    std::function<void()> AfterLockSeats;
    std::function<void()> AfterUnlockSeats;
    std::function<void(int)> SelectedSeatCountChanged;
    std::function<void(int)> SelectOrder;
    std::function<void()> CapacitiesAreUpdated;

    bool fBusy = false;

    // ---- operations of the main window
    void InitSeatMap();
    void LoadSeatmap(std::function<void(bool)> Finished = {});
    void ClearSeatMap();
    QString GetHotSeatIdsCsv() const;
    void DetermineVisibilitySeatLockButton();
    // Prepares the blocking controls: shown with the right to edit contingents, over the show's groups.
    void LoadCapacities();

    // ---- the seat actions of the tool bars
    void btnSeatsLockClick();
    void btnSeatsUnlockClick();
    void btnSeatsRemoveReservationClick();
    void btnDoChangeCapacityGroupForSelectedSeatsClick();
    // The refusal of a blocking request for the current selection and target, empty when it may go.
    QString BlockRefusal() const;

    // ---- parts, public for the main window's keys, the tests and the benchmark
    void LoadSeatsInMemory();
    int GetRankId() const;
    int GetSectionId() const;
    void SetZoom(double scale);          // the track bar moved: zoom, store and save
    void SetSeatView(int index);         // "Bezetting" (0) or "Betaalwijze" (1): recolour, store and save
    void btnRefreshClick();
    TfrmLegend* btnLegendaClick();
    void DoMouseDown(const QPointF& p);
    void DoMouseMove(const QPointF& p, bool ctrl);
    void DoMouseUp(const QPointF& p);
    void DoMouseLeave();

    TSeatmap* SeatMap() const { return fSeatMap.get(); }
    const std::vector<TSeatLabel>& Labels() const { return fLabelCollection; }
    bool MouseDrawing() const { return bMouseDrawing; }
    QRectF SelRect() const { return fSelRect; }
    static constexpr int startX = 30;
    static constexpr int startY = 30;
    static constexpr int SeatPitch = 18;

    // ---- controls
    TTQToolbar* TQToolbar1;
    TTQButton* btnSeatsLock;
    TTQButton* btnSeatsUnlock;
    TTQButton* btnSeatsRemoveReservation;
    TTQButton* btnLegenda;
    TTQButton* btnRefresh;
    TTQToolbar* TQToolbar2;
    QComboBox* cmbSelectSection;
    QComboBox* cmbRanks;
    QComboBox* cmbSelectSeatView;
    QComboBox* cmbTargetCapacityGroup;
    TTQButton* btnDoChangeCapacityGroupForSelectedSeats;
    QLabel* lblOrderInfo;
    QLabel* lblSeat;
    QLabel* lblTotal;
    QSlider* TrackBarScaling;      // hundredths: 5 .. 200
    QScrollArea* pnlRoommap;
    QLabel* tbNoRoommapFound;
    QLabel* lblLocation;
    TSeatsContainer* SeatsContainer;

    TdmSeating* dmSeating;                       // the requests; the REST tables below are its own
    TZKRestFDMemTable* TableSeats;
    MemTable* TableRanksLocal;
    MemTable* TableSections;
    MemTable* TableCapacityGroups;
    TZKRestFDMemTable* TableLockSeats;
    TZKRestFDMemTable* TableUnlockSeats;
    TZKRestFDMemTable* TableUnreserveSeats;
    TZKRestFDMemTable* TableBlockSeats;

private:
    void HideControls();
    void ShowControls();
    void FillRanks();
    void FillSections();
    // The seat labels above the first line, each from the first real seat of its column.
    void AddColumnLabels(int seatLabelField);
    void AfterGetSeats(const TServerResult& result, std::function<void(bool)> Finished);
    void ApplyStoredZoom();
    void DoSelectedCountSelected(int n);
    // After a lock, unlock or release answer: the order lines update again and the map is laid out anew.
    void AfterSeatAnswer();
    // The answer to a lock, unlock or release, read by the one rule: a confirmed or refused answer lays
    // the map out (a refusal reaches the cashier as the back end's message); an answer that settles
    // nothing fetches the seats and the order's lines again and says so. `Then` follows in every case.
    void SeatActionAnswered(TZKRestFDMemTable* Request, const QString& What, const std::function<void()>& Then);
    void DoOnClickSeat(TSeat* seat);
    void DoOnHoverSeat(TSeat* seat);
    void RepaintBox(const QRectF& r);
    // The hover texts of a seat, read from its record on first need.
    const TSeatDetails& EnsureDetails(TSeat* seat) const;

    bool fIsLoadingRanks = false;
    double XStart = 0, YStart = 0;
    double xMin = 2147483648.0, xMax = -1.0, yMin = 2147483648.0, yMax = -1.0;
    QRectF fSelRect;
    bool bMouseDrawing = false;
    std::unique_ptr<TSeatmap> fSeatMap;
    std::vector<TSeatLabel> fLabelCollection;
    // What the seat table shows: the show, rank and section of its last good answer.
    int fLoadedShowId = 0, fLoadedRankId = 0, fLoadedSectionId = 0;
    bool fHasLoaded = false;
};

// Settings of the room map: the zoom and the colouring view, read with defaults when unset.
double StoredRoommapScaling();
int StoredRoommapTypeIndex();
// A seat's lock time as the hover text shows it: short date and long time ("5-3-2024 19:45:00").
QString LockTimeText(const QDateTime& dt);
