#pragma once
// TfrmEditCapacity ("Capaciteiten wijzigen"): the capacity schema of the current show, one row per
// rank and capacity group with its places in total and for internet sale. The cashier inserts,
// deletes, edits, posts and cancels rows; OK sends the whole schema and closes once the back end
// has taken it, after which the main window reloads the show's status. A schema that did not load
// whole cannot be saved; a save whose answer was lost is looked up (the schema loaded again and
// compared with what was sent) before anything goes out again.
#include "programme/uCapacitySchema.h"
#include "ui/uFormDialogBase.h"

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QSpinBox;
class QTableWidget;
class MemTable;
class TGuardedRequest;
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
    // Closing with a save in doubt tells the planner that it is kept and looked up first.
    void DoCancel() override;
    // The footers "Totaal: n" under "Aantal" and "Aantal Internet".
    void UpdateFooter();
    // The schema as the back end takes it: every row in table order, 0 for an empty value.
    QByteArray CapacitiesJson();
    // The rows of the table as they would be sent.
    TCapacitySchema CapacitiesInTable() const;
    // The schema loaded whole: only then can OK save it.
    bool SchemaLoaded() const { return fLoaded.has_value(); }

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
    // Why the schema cannot be saved, or what became of the last save.
    QLabel* lblMessage;

    // The editors of a grid row (column 0 "Rang" .. 3 "Aantal Internet").
    QComboBox* RankEditor(int row) const;
    QComboBox* CapGroupEditor(int row) const;
    QSpinBox* CountEditor(int row, bool internet) const;

private:
    void LoadAnswered();
    // The schema the back end holds goes into the table and counts as loaded.
    void TakeSchema(const TCapacitySchema& Schema);
    void SaveAnswered();
    void SaveNotSent(TNotSent Why, const TLookUpFind& Find);
    void ShowMessage(const QString& Text);
    void RebuildGrid();
    // An editor of `row` changed `field`: the row goes into edit with the new value.
    void EditCell(int row, const QString& field, const QVariant& value);
    bool fRebuilding = false;
    // Loads under way that disabled the controls of the main data module's TableRanks.
    int fRanksDisabled = 0;
    void GiveRanksBack();
    // The schema as the back end held it at the last load (or look-up); none after a failed load.
    std::optional<TCapacitySchema> fLoaded;
    // What the last look-up of a lost save found, when it could read the schema.
    std::optional<TCapacityFind> fFound;
    std::unique_ptr<TGuardedRequest> fSave;
};
