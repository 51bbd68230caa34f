#pragma once
// The seat model behind the room map: one TSeat per cell of the room's seat plan, drawn as a small
// square, and the TSeatmap that holds them. The map decides which seats are selected, colours each
// seat by its status (or by how it was paid) with its rank's colour as border, highlights the seats
// of the order under the pointer and lists the ids of the selected seats. It knows nothing of the
// back end or of widgets: the room map creates the seats, hands in pointer positions in the seat
// container's unscaled coordinates and paints what the seats say.
#include <QDateTime>
#include <QHash>
#include <QPoint>
#include <QRectF>
#include <QRgb>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

enum class TSeatColorType { Status, PaymentType, CapacityGroup };

inline constexpr int SEAT_WIDTH = 15;
inline constexpr int SEAT_HEIGHT = 15;

// The colouring view in force; set by the map's constructor and by the room map's view picker.
inline TSeatColorType SeatmapColorType = TSeatColorType::Status;
// The order being worked on while the room map lays out seats (-1: none); its locked seats get a
// colour of their own.
inline int CurrentSeatmapOrderId = -1;
// Rank id -> border colour for the ranks of the loaded show; refilled by TSeatmap::ClearSeatmap.
inline QHash<int, QRgb> RankColors;

// What only the hover texts show of a seat (and its capacity group), read from its record when the
// pointer first comes over it: a layout of thousands of seats then reads and keeps only what the
// squares and labels show.
struct TSeatDetails
{
    int CapacityGroupId = 0;
    int BasResult = 0;
    QDateTime DateTimeLocked;
    QString RowLabel;
    QString ColumnLabel;
    QString SectionName;
    QString Organisation;
    QString LastName;
    QString AccountName;
};

class TSeat
{
public:
    TSeat();
    virtual ~TSeat() = default;

    quint32 id = 0;
    int RankId = 0;
    int OrderId = 0;
    int X = 0;
    int Y = 0;
    QString Status;
    // Read for sold and scanned seats, the ones the payment view colours by it.
    QString PaymentIds;

    // The seat-list record the room map made this seat from (-1: none), and its hover texts once read.
    int RecordIndex = -1;
    std::unique_ptr<TSeatDetails> Details;

    // What the square shows.
    QRgb Fill;
    QRgb BorderColor;
    QRectF Bounds() const { return QRectF(X, Y, SEAT_WIDTH, SEAT_HEIGHT); }

    bool HotStatus() const { return fHotStatus; }
    void SetHotStatus(bool hot);
    void SetColor();
    QRgb GetColorViaPaymentTypeIds() const;

private:
    bool fHotStatus = false;
};

class TSeatmap
{
public:
    explicit TSeatmap(TSeatColorType colorType);
    ~TSeatmap();

    // In creation order (row by row); the map owns them.
    std::vector<std::unique_ptr<TSeat>> Seats;

    std::function<void(TSeat*)> OnHoverSeat;
    std::function<void(TSeat*)> OnClickSeat;
    std::function<void(int)> SelectedSeatCountChanged;

    // Frees every seat and assigns the rank colours again from dmMain's rank table, in its order.
    void ClearSeatmap();
    // Takes a new seat, placed and coloured by the caller; a seat keeps its place once added.
    TSeat* AddSeat(std::unique_ptr<TSeat> seat);

    void MapSelect(const QRectF& rect, bool additive);
    void OnClick(double x, double y);
    // The pointer at (x, y): the seats of the order under it take the same-order colours, the others
    // their own; on a seat of no order the marked order stays, on an aisle it takes its own again.
    void OnMouseOver(double x, double y);
    // The pointer left the map: no order is marked any more.
    void ClearOrderHover();
    QString GetHotSeatIdsCsv() const;
    int HotSeatCount() const;

    // The first seat, in list order, whose square holds the point; -1 for none.
    int SeatIndexAt(double x, double y) const;
    // The rectangle all squares cover (empty without seats).
    QRectF SeatsRect() const;

private:
    void BuildLookup() const;
    // Takes the places from the seats again when seats came into the list past AddSeat.
    void SyncPlaces() const;
    void AddPlace(const QPoint& place) const;
    bool PlaceHolds(int index, double x, double y) const;

    int fHoverOrderId = 0;   // the order whose seats show the same-order colours, 0 for none
    double _oldDeltaX = 0;
    double _oldDeltaY = 0;
    // The top left corner of every square, in list order, side by side in memory: the look-up and
    // the bounds read these instead of walking the seats; the bounds are the squares' outer edges.
    mutable std::vector<QPoint> fPlaces;
    mutable int fLeft = 0, fTop = 0, fRight = 0, fBottom = 0;
    // Point look-up: the squares by the cells of an 18-unit grid they touch, as one flat table: the
    // seats of cell c are fCellSeats[fCellStart[c] .. fCellStart[c + 1]), in list order.
    static constexpr int kCell = 18;
    mutable bool fLookupValid = false;
    mutable int fGridX = 0, fGridY = 0, fGridColumns = 0, fGridRows = 0;
    mutable std::vector<int> fCellStart;
    mutable std::vector<int> fCellSeats;
};
