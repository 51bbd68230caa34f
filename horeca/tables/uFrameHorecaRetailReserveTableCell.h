#pragma once
// TframeHorecaTableCell: one table of the booking grid: its name, its guests, "Geblokkeerd", a badge
// with the seats taken, a minus button and an info button. Each booking on the table is a TGuest.
#include "ui/uFrameBase.h"

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QToolButton;

struct TGuest
{
    int fId = 0;   // the booking's place on its tile, from 0
    QString fLastName;
    QString fOrganisation;
    QString fMemo;
    int fTransactionId = 0;
    int fTableId = 0;
    int fSeatCount = 0;
    int fVisitorId = 0;
};

class TframeHorecaTableCell : public TframeBase
{
    Q_OBJECT
public:
    explicit TframeHorecaTableCell(QObject* owner = nullptr, QWidget* parent = nullptr);

    void Bind();
    void AddGuest(const TGuest& guest);
    bool HasGuest() const { return !GuestsOnTable.empty(); }
    void SetIsBlocked(bool value);
    bool IsBlocked() const { return fIsBlocked; }
    void SetPlusSeatCount(int value);
    int PlusSeatCount() const { return fPlusSeatCount; }
    // The seats of the other bookings on the table.
    void SetOriginalSeatCount();
    // The seats the badge shows: the other bookings' plus this booking's.
    int BadgeSeatCount() const;

    std::function<void(TframeHorecaTableCell*)> OnMinus;
    std::function<void(TframeHorecaTableCell*)> OnInfo;
    std::vector<std::unique_ptr<TGuest>> GuestsOnTable;
    int TransactionId = 0;
    int TotalTransactions = 0;
    int TotalSeatCountNotInOrder = 0;
    int SeatCountMax = 0;
    int TableId = 0;
    int AreaId = 0;   // the hospitality area the table stands in
    QString TableText;
    QString OrganisationAndPersonName;
    bool TableHasAlreadyAnOrder = false;

    QToolButton* btnTable;
    QLabel* lblText;
    QLabel* lblStatus;
    QLabel* lblPersons;
    QWidget* pnlSeatCount;
    QLabel* lblSeatCount;
    QToolButton* btnMinus;
    QToolButton* btnInfo;

private:
    bool fIsBlocked = false;
    int fPlusSeatCount = 0;
};
