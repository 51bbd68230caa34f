#pragma once
// TfrmSearchVisitorsAndOpenOrders: "Zoeken". Looks a text up in the back end and lists the open order
// lines still to be collected and the visitors found. Choosing a line asks the main window to load its
// order, choosing a visitor to load that visitor into the sale, "Nieuwe bezoeker" to start a new one.
// The main window opens it from its search flow and hands the cashier's text to CustomShow.
#include "ui/uFormDialogBase.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class MemTable;
class TTQButton;
class TTQGrid;
class TTQToolbar;
class TZKRESTResponseDataSetAdapter;
class TZKRestFDMemTable;

class TfrmSearchVisitorsAndOpenOrders : public TDialogBase
{
    Q_OBJECT
public:
    explicit TfrmSearchVisitorsAndOpenOrders(QWidget* parent = nullptr);

    // Puts the text into the search box and shows the dialog, which starts the search; returns at once.
    void CustomShow(const QString& text);
    void LoadData() override;

    // ---- event handlers
    void btnSearchClick();
    void btnNewVisitorClick();
    void btnClearSearchClick();
    void GridOrdersCellClick(int column, int row);
    void GridVisitorsCellClick(int column, int row);

    // ---- data
    TZKRestFDMemTable* TableSearchVisitorsAndOrders;
    MemTable* TableOrderDetails;
    MemTable* TableVisitors;
    TZKRESTResponseDataSetAdapter* daOrderDetails;
    TZKRESTResponseDataSetAdapter* daVisitors;

    // ---- components
    TTQToolbar* ToolbarSearch;
    QLineEdit* tbSearchEdit;
    TTQButton* btnClearSearch;
    TTQButton* btnSearch;
    TTQButton* btnNewVisitor;
    QCheckBox* cbActual;
    QLabel* lblTicketsToBeTaken;
    QLabel* lblTicketsToBeTakenNotFound;
    TTQGrid* GridOrders;
    QLabel* lblVisitorsFound;
    QLabel* lblVisitorNotFound2;
    TTQGrid* GridVisitors;

    static const QString VisitorRefusedText;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateTables();
    void CreateComponents();
    void ShowResults();
    void FocusAfterLoad();
};
