#pragma once
// TFrameHorecaRetailCheck: one open bill as a tile (table, area, guest, organisation, time, total,
// order number, account). Bind shows the current row of the bookings table; the tile's button
// reports the bill's order through GotoOrder.
#include "ui/uFrameBase.h"

#include <functional>

class QLabel;
class QToolButton;
class MemTable;
class TRecordView;

class TFrameHorecaRetailCheck : public TframeBase
{
    Q_OBJECT
public:
    explicit TFrameHorecaRetailCheck(QObject* owner = nullptr, QWidget* parent = nullptr);
    // The current row of `bookings` (the data module's bookings table when none is given).
    void Bind(MemTable* bookings = nullptr);
    void BindRow(const TRecordView& row);

    std::function<void(int)> GotoOrder;
    int TransactionId = 0;

    QToolButton* btnGotoOrder;
    QLabel* lblTable;
    QLabel* lblTableName;
    QLabel* lblTotalAmount;
    QLabel* lblName;
    QLabel* lblOrg;
    QLabel* lblDateTime;
    QLabel* lblTransaction;
    QLabel* lblAccount;

    void btnGotoOrderClick();
};
