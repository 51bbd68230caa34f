#pragma once
// TfrmEditCapacity ("Capaciteiten wijzigen"): the capacity schema of the current show, one row per
// rank and capacity group with its places in total and for internet sale. The cashier inserts,
// deletes, edits, posts and cancels rows; OK sends the whole schema and closes once the back end
// has taken it, after which the main window reloads the show's status.
#include "ui/uFormDialogBase.h"

class QComboBox;
class QLabel;
class QSpinBox;
class QTableWidget;
class MemTable;
class TTQButton;
class TZKRestFDMemTable;

class TfrmEditCapacity : public TDialogBase
{
    Q_OBJECT
public:
    explicit TfrmEditCapacity(QWidget* parent = nullptr);
    // Closed while the schema loads: the main data module's ranks get their controls back.
    ~TfrmEditCapacity() override;

    void LoadData() override;
    void DoOk() override;
    // The footers "Totaal: n" under "Aantal" and "Aantal Internet".
    void UpdateFooter();
    // The schema as the back end takes it: every row in table order, 0 for an empty value.
    QByteArray CapacitiesJson();

    // ---- the navigator
    void btnInsertClick();
    void btnDeleteClick();
    void btnPostClick();
    void btnCancelClick();

    TZKRestFDMemTable* TableGetCapacities;
    TZKRestFDMemTable* TableSetCapacities;
    MemTable* TableRanks;
    MemTable* TableCapacityGroups;
    bool vCapIsLoading = false;

    TTQButton* btnInsert;
    TTQButton* btnDelete;
    TTQButton* btnPost;
    TTQButton* btnCancel;
    QTableWidget* wwGridCapacities;
    QLabel* lblTotalCount;
    QLabel* lblTotalCountInternet;

    // The editors of a grid row (column 0 "Rang" .. 3 "Aantal Internet").
    QComboBox* RankEditor(int row) const;
    QComboBox* CapGroupEditor(int row) const;
    QSpinBox* CountEditor(int row, bool internet) const;

private:
    void RebuildGrid();
    // An editor of `row` changed `field`: the row goes into edit with the new value.
    void EditCell(int row, const QString& field, const QVariant& value);
    bool fRebuilding = false;
    // Loads under way that disabled the controls of the main data module's TableRanks.
    int fRanksDisabled = 0;
    void GiveRanksBack();
};
