#pragma once
// TfrmHorecaRetailReserveTable: books one guest, or changes one booking, on one or more tables. The
// table page shows the areas as tabs and every table as a tile with its guests; choosing a table
// gives the guest one seat, the seat panel and the tile's minus change that. The name page takes the
// guest's name, organisation and a memo; OK saves the booking, makes its order the current table
// order and has the main window load it.
#include "horeca/tables/uHorecaTableRules.h"
#include "horeca/uDmHorecaRetail.h"
#include "ui/ElidedTabBar.h"
#include "ui/uFormDialogBase.h"

#include <QPointer>
#include <QSet>
#include <memory>
#include <optional>
#include <vector>

class QButtonGroup;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QToolButton;
class TFrameHorecaRetailCheck;
class TGuardedRequest;
class TframeHorecaTableCell;
class TframeHorecaTableDetail;

class TfrmHorecaRetailReserveTable : public TDialogBase
{
    Q_OBJECT
public:
    explicit TfrmHorecaRetailReserveTable(QWidget* parent = nullptr);
    ~TfrmHorecaRetailReserveTable() override;

    void CustomShow();
    void CustomShowViaTableId(int tableId);
    void LoadData() override;
    void DoOk() override;
    void DoCancel() override;

    // ---- what the cashier does (the widgets call these; tests too)
    void TableClick(TframeHorecaTableCell* tile);
    void ChooseTableDirectly(TframeHorecaTableCell* tile);
    void SeatButtonClick(int seats);
    void Minus(TframeHorecaTableCell* tile);
    void Info(TframeHorecaTableCell* tile);
    void SelectArea(int index);
    void SetPage(int page);   // 0 tables, 1 name
    int Page() const;

    const std::vector<TframeHorecaTableCell*>& Tiles() const { return fTableButtonList; }
    // The tiles of the chosen area, as the grid shows them.
    std::vector<TframeHorecaTableCell*> ShownTiles() const;
    TframeHorecaTableCell* TileOf(int tableId) const;
    HorecaTables::TTableSeatCounts& TableSeatCounts() { return fSeatCounts; }
    bool BookingWasEdit() const { return fBookingWasEdit; }
    int CurrentAreaId() const { return fCurrentAreaId; }
    QString Caption() const { return windowTitle(); }
    // The seat buttons now offered, by their numbers.
    QStringList SeatButtons() const;
    const std::vector<TFrameHorecaRetailCheck*>& PopupChecks() const { return fListChecks; }
    const std::vector<TframeHorecaTableDetail*>& DetailTiles() const { return fFrameHorecaTableDetailList; }

    QStackedWidget* TabControl;
    QWidget* TabItemSelectTables;
    QWidget* TabNameEntry;
    TElidedTabBar* TabControlArea;
    QScrollArea* sbTables;
    QLabel* lblNoTables;   // the grid's line when the chosen area (or the venue) has no tables
    QWidget* pnlSeats;
    QLabel* lblSelectedTable;
    QWidget* LayoutGuestCount;
    QToolButton* btnNumberOfGuestNone;
    QFrame* MultiViewDetail;
    QLabel* lblTableName;
    QScrollArea* sbDetails;
    QToolButton* btnCloseDetail;
    QToolButton* btnClearNames;
    QToolButton* btnBack;
    QLineEdit* tbFirstName;
    QLineEdit* tbInfix;
    QLineEdit* tbLastname;
    QLineEdit* tbOrganisation;
    QPlainTextEdit* MemoOrder;
    QLabel* lblStatus;
    QFrame* PopupChooseGuest;
    QLabel* lblPopupTitle;
    QToolButton* btnNewGuest;
    QToolButton* btnPopupCancel;
    QScrollArea* VertScrollBoxChecks;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void TakeVisitorAndOrder(bool names = true);
    void TakeOrderNote();
    void ClearGuest();
    void TakeBooking(const TRecordView& row);
    void SetCaption();
    void BuildAreaTabs();
    void BindTables();
    void PlaceTiles();
    void ShowAreaTiles();
    void BuildSeatPanel();
    void RefreshStatus();
    void ShowChoice();
    void OpenGuestPopup();
    void CloseGuestPopup(bool releaseHot);
    void Save();
    // Sends the booking through the save's guard; `known`: the bookings there before it.
    void Send(const TSaveHorecaTable& record, const QSet<int>& known);
    // A lost save was found stored, but what is asked now differs: the cashier chooses.
    void AskEditOfFound(const QString& named, const THorecaFoundBooking& found, const TSaveHorecaTable& record,
                        const QSet<int>& known);
    void OpenBooking(int orderId);
    int SeatRule(int tableId, int seats, int maxSeats);
    std::vector<TframeHorecaTableCell*> PressedTiles() const;

    std::vector<TFrameHorecaRetailCheck*> fListChecks;
    int fCurrentTableId = 0;
    int fCurrentTransactionId = -1;
    int fCurrentVisitorId = 0;
    int fCurrentTableMaxNumberOfGuest = 0;
    int fCurrentTableNumberOfGuest = 0;
    int fCurrentAreaId = 0;
    int fViaTableId = 0;
    QPointer<TframeHorecaTableCell> fHotButtonFrame;
    std::vector<TframeHorecaTableCell*> fTableButtonList;
    std::vector<TframeHorecaTableDetail*> fFrameHorecaTableDetailList;
    std::vector<TframeHorecaTableCell*> fCurrentBookingTiles;
    QString fOrginalNextText;
    QString fOrginalOkText;
    QString fMutateBookingText;
    int fOrderSubcribeId = -1;
    bool fBookingWasEdit = false;
    int fBookingVisitorId = 0;                     // the visitor the loaded order's booking holds
    bool fBookingTaken = false;                    // the loaded booking's tables have joined the choice
    std::unique_ptr<TGuardedRequest> fSaveGuard;   // the booking's save: a lost answer is looked up first
    std::optional<TDoubtSubject> fSentBooking;     // what this dialog's last save was about
    bool fFilled = false;
    HorecaTables::TTableSeatCounts fSeatCounts;
    QWidget* fGridHost;
    QWidget* fPopupList;
    QWidget* fDetailList;
    QButtonGroup* fSeatGroup;
    QGridLayout* fSeatGrid;
    std::vector<QToolButton*> fSeatButtons;
};
