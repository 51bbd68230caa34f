#pragma once
// TfrmCashBooks ("Kasboeken"): the venue's cash books of a chosen period, newest first. The cashier
// adds one, opens one (also by a double click) or deletes one; every editor opened from here reloads
// the list when it closes. A period always runs from 03:00 on its first day to 03:00 after its last.
#include "ui/uFormDialogBase.h"

#include <QDateTime>
#include <QPointer>

class QFrame;
class QLineEdit;
class TControlDateRange;
class TfrmCashBook;
class TTQButton;
class TTQGrid;
class TZKRestFDMemTable;
class TZKRestRequest;

class TfrmCashBooks : public TDialogBase
{
    Q_OBJECT
public:
    explicit TfrmCashBooks(QWidget* parent = nullptr);

    void LoadData() override;
    // Opens the editor on a new cash book, or on the selected one.
    void OpenDetail(bool isNew);
    void SetProperDateRange(const QDateTime& from, const QDateTime& to);
    void FormatDateRange();
    void DoShowDateRange();
    // The pop-up's OK: the chosen days become the period, and the list loads again.
    void DateRangeChosen(QDate from, QDate to);
    void btnDeleteClick();

    QDateTime DateFrom() const { return fDateFrom; }
    QDateTime DateTo() const { return fDateTo; }
    TfrmCashBook* CashBook() const { return fCashBook.data(); }

    TZKRestFDMemTable* TableCashbooks;
    TZKRestRequest* reqDeleteCashbook;
    TTQButton* btnAdd;
    TTQButton* btnEdit;
    TTQButton* btnDelete;
    TTQButton* btnInPast;
    QLineEdit* tbShowsRangeSelect;
    TTQButton* btnShowListRefresh;
    TTQGrid* GridCashBooks;

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BindList();
    void DeleteSelected();
    // Whether the book in this row has an id that was read; otherwise the cashier is told.
    bool BookIdReadable(int row);

    QDateTime fDateFrom;
    QDateTime fDateTo;
    TControlDateRange* fControlHistoryDateRange = nullptr;
    QFrame* fDateRangePopup = nullptr;
    QPointer<TfrmCashBook> fCashBook;
};
