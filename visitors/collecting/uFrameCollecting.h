#pragma once
// TframeCollecting: the pick-up tab for the current show. The show's order lines in three lists:
// tickets still to be collected, tickets already collected and the waiting list. A click opens the
// line's order in the sale (OnOrderSelected). With the right role the cashier drops, in one request
// each, all uncollected reservations, the waiting list or the uncollected Cineville orders of the
// show; afterwards the lists reload and OnOrderDropped tells the main window its programme is stale.
#include "ui/uFrameBase.h"

#include <functional>

class MemTable;
class QLabel;
class QVBoxLayout;
class TTQButton;
class TTQGrid;
class TTQToolbar;
class TZKRESTResponseDataSetAdapter;
class TZKRestFDMemTable;
class TZKRestRequest;

class TframeCollecting : public TframeBase
{
    Q_OBJECT
public:
    explicit TframeCollecting(QObject* owner = nullptr, QWidget* parent = nullptr);

    std::function<void(int orderId)> OnOrderSelected;
    std::function<void()> OnOrderDropped;

    // Reloads the three lists for the current show.
    void GetOrderDetailsForShow();
    // List sizes and the drop buttons the venue's switches and the account's role allow.
    void DoSecurityInits();

    void btnDropReservationsClick();
    void btnDropWaitingListClick();
    void btnDropCinevilleordersClick();
    void GridCellClick(TTQGrid* grid, int row);

    // ---- components
    TZKRestFDMemTable* TableCollecting;
    TZKRESTResponseDataSetAdapter* DSOrderDetails;
    MemTable* TableOrderDetails;
    MemTable* TableTicketsToBeTaken;
    MemTable* TableTicketsTaken;
    MemTable* TableTicketsWaitingList;
    TZKRestRequest* reqDropReservationsOrWaitingList;
    TZKRestRequest* ReqRemoveCinevilleFromShow;

    TTQToolbar* ToolbarCollecting;
    TTQButton* btnDropReservations;
    TTQButton* btnDropWaitingList;
    TTQButton* btnDropCinevilleorders;
    TTQButton* ZKButtonRefresh;
    QWidget* LayoutToBeTaken;
    QWidget* LayoutTaken;
    QWidget* LayoutWaitingList;
    TTQGrid* GridTicketToBeTaken;
    TTQGrid* GridTicketTaken;
    TTQGrid* GridWaitingList;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateTables();
    void ArrangeToolbar();
    void CreateComponents();
    void AnswerReceived();
    void BindGrids();
    void ClearLists();
    // `what` names the lapse to the cashier ("de reserveringen").
    void AskAndDrop(const QString& question, TZKRestRequest* request, const QString& isReservation, const QString& what);

    QVBoxLayout* fListsLayout = nullptr;
};

// The pick-up frame of the main window; set by it.
extern TframeCollecting* frameCollecting;
