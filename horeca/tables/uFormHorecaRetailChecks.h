#pragma once
// TFormHorecaRetailChecks: "Openstaande tafel rekeningen", the open bills of the tables as tiles that
// can be sorted, narrowed to the own account's bookings and searched; a tile loads its order into the
// main window and closes the dialog. While open it owns the index and the filter of the shared
// bookings table and gives both back when it goes.
#include "ui/uFormDialogBase.h"

#include <QPoint>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class TFrameHorecaRetailCheck;
class TTQButton;

class TFormHorecaRetailChecks : public TDialogBase
{
    Q_OBJECT
public:
    explicit TFormHorecaRetailChecks(QWidget* parent = nullptr);
    ~TFormHorecaRetailChecks() override;

    void LoadData() override;
    void Bind();
    void ApplyIndex();
    void ApplyFilter();
    void ClearTbSearch();

    QComboBox* cmbSorting;
    QLineEdit* tbSearchEdit;
    QToolButton* btnClearShowSearchEdit;
    TTQButton* btnDeleteEmptyOrderTable;
    QToolButton* btnOwnAccount;
    QToolButton* btnAllAccount;
    QToolButton* btnShowListRefresh;
    QScrollArea* VertScrollBoxChecks;
    QLabel* lblNothingFound;

    const std::vector<TFrameHorecaRetailCheck*>& Tiles() const { return fListChecks; }

private:
    void cmbSortingChange(int index);
    void AccountClick();
    void btnDeleteEmptyOrderTableClick();
    void OrderIsLoaded();
    void ClearTiles();

    QString fOrginalIndexFields;
    QPoint fLastViewportPosition;
    int TBookbackMessageId = -1;
    int TOrderIsLoadedId = -1;
    std::vector<TFrameHorecaRetailCheck*> fListChecks;
    QWidget* fTilesHost;
};
