#pragma once
// TframeOrderHistory: the till's transaction history on the main window's history tab. The order
// lines sold in a period (whole play days), newest first, searchable by text, with quick choices for
// today and yesterday and a date-range pop-up (at most 31 days) for the past. Clicking a line hands
// its order id to OnOrderSelected; the main window loads that order.
#include "ui/uFrameBase.h"

#include <QDateTime>
#include <functional>

class QFrame;
class QLineEdit;
class QRadioButton;
class TControlDateRange;
class TRESTClient;
class TTQButton;
class TTQGrid;
class TTQToolbar;
class TZKRestFDMemTable;

class TframeOrderHistory : public TframeBase
{
    Q_OBJECT
public:
    explicit TframeOrderHistory(QObject* owner = nullptr, QWidget* parent = nullptr);

    // Set by the main window: called with the order id of a clicked row.
    std::function<void(int orderId)> OnOrderSelected;

    // Today's history: "Vandaag" pressed, search and range boxes empty, today's play day fetched.
    void Init();
    // Closes the history table (the grid empties).
    void Reset();

    void DoFetchOrderHistory();
    // From the start of play day `first` to the end of play day `last`.
    void SetProperDateStartAndEnd(const QDate& first, const QDate& last);
    void OpenPastSearch();

    // The period the next fetch asks for.
    QDateTime FromDate() const { return fFromDate; }
    QDateTime ToDate() const { return fToDate; }

    // ---- event handlers
    void btnTodayClick();
    void btnYesterdayClick();
    void btnInPastClick();
    void btnRefreshClick();
    void btnClearSearchClick();
    void TQGridHistoryCellClick(int column, int row);

    // ---- components
    TZKRestFDMemTable* TableOrderHistory;
    TTQToolbar* ToolbarHistory;
    QLineEdit* tbSearchEdit;
    TTQButton* btnClearSearch;
    QLineEdit* tbShowsRangeSelect;
    QRadioButton* btnToday;
    QRadioButton* btnYesterday;
    QRadioButton* btnInPast;
    TTQButton* btnRefresh;
    TTQGrid* TQGridHistory;
    QFrame* PopupDateRange;
    TControlDateRange* fControlHistoryDateRange;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateComponents();
    void CreateTable();
    void BindHistory();

    QDateTime fFromDate;
    QDateTime fToDate;
    // The choice whose list shows; a cancelled past range gives it back its mark.
    QRadioButton* fShownChoice = nullptr;
};

// The till's order history of the main window; set by it.
extern TframeOrderHistory* frameOrderHistory;
