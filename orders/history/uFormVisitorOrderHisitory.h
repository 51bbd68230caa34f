#pragma once
// TFormVisitorOrderHistory: "Transactie geschiedenis", the orders of the visitor loaded in the sale
// over a date range (the last twelve months to start with), searchable by text. Clicking a row asks
// the main window to load that order; the history stays open. The visitor editor and the visitor
// summary open it through ShowVisitorOrderHistory.
#include "ui/uFormDialogBase.h"

#include <QDateTime>
#include <QPointer>

class QFrame;
class QLineEdit;
class TControlDateRange;
class TTQButton;
class TTQGrid;
class TTQToolbar;
class TframeBase;

class TFormVisitorOrderHistory : public TDialogBase
{
    Q_OBJECT
public:
    explicit TFormVisitorOrderHistory(QWidget* parent = nullptr);

    // The range back to its start: the last twelve months up to today, the range box empty.
    void InitDateControls();
    // Fetches the loaded visitor's orders in the period of the range calendars; without a loaded
    // visitor nothing happens.
    void DoFetchOrderHistory();
    // From the start of play day `first` to the end of play day `last`.
    void SetProperDateStartAndEnd(const QDate& first, const QDate& last);
    void OpenPastSearch();

    QDateTime FromDate() const { return fFromDate; }
    QDateTime ToDate() const { return fToDate; }

    // ---- event handlers
    void btnClearShowSelectionClick();
    void btnClearSearchClick();
    void GridHistoryCellClick(int column, int row);

    // ---- components
    TTQToolbar* ToolbarHistory;
    QLineEdit* tbSearchEdit;
    TTQButton* btnClearSearch;
    QLineEdit* tbShowsRangeSelect;
    TTQButton* btnClearShowSelection;
    TTQButton* btnRefresh;
    TTQGrid* GridHistory;
    QFrame* PopupDateRange;
    TControlDateRange* fControlHistoryDateRange;

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BindHistory();
    QDateTime fFromDate;
    QDateTime fToDate;
};

// The history opened last; empty once it has closed.
extern QPointer<TFormVisitorOrderHistory> FormVisitorOrderHistory;

// Opens the loaded visitor's order history over the form that owns `openingFrame`: that form's modal
// mask goes up and comes down when the history closes; the history closes with the frame.
TFormVisitorOrderHistory* ShowVisitorOrderHistory(TframeBase* openingFrame);
