#pragma once
// TdmSeating: the requests of the room map, without a widget. It loads a show's seats (of one rank and
// section, -1 for all) and holds, frees, unreserves, blocks and unblocks seats; the answers of the seat
// actions carry the show's seats and the order's lines, which fill the seat table and the given order
// lines table. The room map frame shows the seats and asks it.
#include "core/ServerResult.h"

#include <QObject>
#include <QString>
#include <functional>

class MemTable;
class TRESTClient;
class TZKRestFDMemTable;

class TdmSeating : public QObject
{
    Q_OBJECT
public:
    // `orderLines`: the current order's lines, refilled by the seat actions' answers (may be null).
    TdmSeating(TRESTClient* client, MemTable* orderLines, QObject* parent = nullptr);

    TZKRestFDMemTable* TableSeats;
    TZKRestFDMemTable* TableLockSeats;
    TZKRestFDMemTable* TableUnlockSeats;
    TZKRestFDMemTable* TableUnreserveSeats;
    TZKRestFDMemTable* TableBlockSeats;

    using TDone = std::function<void(const TServerResult&)>;
    // Each request disables and enables the controls of the tables it fills.
    void LoadSeats(int showId, int rankId, int sectionId, TDone done);
    void LockSeats(int showId, int rankId, const QString& orderId, const QString& seatIdsCsv, TDone done);
    void UnlockSeats(int showId, int rankId, const QString& orderId, TDone done);
    void UnreserveSeats(int showId, const QString& orderId, TDone done);
    // Blocks the free seats of the list, or frees the blocked ones when `unblock`.
    void BlockSeats(int showId, int rankId, int capacityGroupId, bool unblock, const QString& seatIdsCsv, TDone done);

private:
    void CreateSeatRequests(TRESTClient* client, MemTable* orderLines);
};
