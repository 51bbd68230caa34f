#pragma once
// The programme list on the main window's list tab: the shows of dmShows in a grid, narrowed by genre,
// search words and a date range, groupable by a column dragged onto the group bar. Clicking a show
// makes it the sale's current show and tells the main window; its icons ask for the seat map or the
// memo on the bus.
#include "core/DoubtBook.h"
#include "ui/ElidedComboBox.h"
#include "ui/uFrameBase.h"

#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QIcon>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMimeData;
class QToolButton;
class TCalendarRangeSelect;
class TFramePackages;
class TGuardedRequest;
enum class TNotSent;
class TFrameSeries;
class TTQButton;
class TTQGrid;
class TTQToolbar;
struct TShowFilter;

struct TGroupInfo
{
    int Column = -1;   // grid column in the ungrouped layout; -1: not grouped
    QString Name;      // header text of that column
};

// The genre choice (a long genre ends in "…"); tells when its list closes, whether or not the choice
// changed, once the box holds the genre chosen.
class TGenreComboBox : public TElidedComboBox
{
public:
    using TElidedComboBox::TElidedComboBox;
    std::function<void()> OnClosePopup;
    void hidePopup() override;
};

// The bar above the grid that takes a column header dragged from the grid.
class TGroupBarPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TGroupBarPanel(QWidget* parent = nullptr);
    std::function<bool(const QMimeData*)> CanAccept;
    std::function<void(const QMimeData*)> OnDropColumn;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

class TFrameProgramListClassic : public TframeBase
{
    Q_OBJECT
public:
    explicit TFrameProgramListClassic(QObject* owner = nullptr, QWidget* parent = nullptr);
    ~TFrameProgramListClassic() override;

    // Assigned by the main window.
    std::function<void()> OnItemClick;
    std::function<void()> OnRoommapClick;          // kept for the main window; the frame itself never calls it
    std::function<void()> OnUpdateSerialDiscount;

    // After a login and at a full reset: the venue's buttons, no filters, no grouping, no shows loaded.
    void Restart();
    void Reset();
    void LoadAndBind();
    bool WasLoadedBefore() const;
    // Reloads the series offers for the current order when the series panel shows, then runs proc.
    void GetAvailableSerialsAndTotals(std::function<void()> proc);

    // ---- operations
    void DoPlainRefresh();
    void DoRefresh(const TShowFilter& filter);
    void DoFilterShows();
    void Bind(bool clearColumns);
    void SetCurrentShowVars(int showId);
    void AddGroup(const TGroupInfo& info);
    void DeleteGroup();
    void InitializeGrouping() { DeleteGroup(); }
    void ResetGrid();
    void ResetFilter();
    void ClearSearchEdit();
    // -1 while grouped by one of the first five columns (those to its right shift one place left).
    int GroupOffset() const;
    const TGroupInfo& LastGroupInfo() const { return lastGroupInfo; }

    // ---- event handlers
    void GridShowListCellClick(int column, int row);
    void GridShowListCellBitmapClick(int column, int row);
    void GridShowListApplyStyleLookup();
    void tbShowsRangeSelectClick();
    void btnCalendarOkClick();
    void btnCalendarCancelClick();
    void btnClearShowSelectionClick();
    void btnClearSearchGenreComboClick();
    void cmbGenreClosePopup();
    void Panel1DragOver(const QMimeData* data, bool& accept);
    void Panel1DragDrop(const QMimeData* data);
    // Series and packages.
    void btnSerialsClick();
    void btnPackagesClick();
    void btnSelectSerieClick();            // the series row the table stands on
    void btnApplySerialDiscountClick();    // the series row the table stands on
    void btnSelectPackageClick();          // the package row the table stands on
    void GridSerialUpdateColumnControl(const QString& column, int row, QToolButton* button);
    void GetPackages();
    bool SeriesPanelShown() const;
    bool PackagesPanelShown() const;

    // ---- components
    TTQToolbar* ToolbarTop;
    TGenreComboBox* cmbGenre;
    TTQButton* btnClearSearchGenreCombo;
    QLineEdit* tbSearchEdit;
    TTQButton* btnClearShowSearchEdit;
    QLineEdit* tbShowsRangeSelect;
    TTQButton* btnClearShowSelection;
    TTQButton* btnPackages;
    TTQButton* btnSerials;
    TTQButton* btnShowListRefresh;
    TGroupBarPanel* Panel1;
    QToolButton* btnGroup;
    TTQButton* btnClear;
    QLabel* lblGroupText;
    TTQButton* btnCollapsAll;
    QWidget* LayoutPackages;       // the packages panel (FramePackages)
    QWidget* LayoutSerial;         // the series panel (FrameSeries)
    TFramePackages* FramePackages;
    TFrameSeries* FrameSeries;
    TTQGrid* GridShowList;
    QFrame* PopupCalendarRange;
    QLabel* lblCalendarRange;
    TCalendarRangeSelect* CalendarDateRange;
    TTQButton* btnCalendarOk;
    TTQButton* btnCalendarCancel;

    QIcon RoomMapBitmap() const { return fRoomMapBitmap; }
    QIcon DocumentBitmap() const { return fDocumentBitmap; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateComponents();
    void ArrangeToolbarTop();
    void FitTitleColumn();
    static constexpr int kTitleColumn = 4;   // title and subtitle
    int fTitleBaseWidth = 0;                 // the title column's width as bound
    int fLocationBaseWidth = 0;              // the room column's width as bound
    int LocationColumn() const;
    void FillGenres();
    void DecorateRow(int row);

    TGroupInfo lastGroupInfo;
    QString fHotMemo;
    QIcon fRoomMapBitmap;
    QIcon fDocumentBitmap;
    int fRowToSelect = -1;       // table row of the current show found by the decoration
    int fLastDecoratedRow = -1;  // the grid asks once per cell; a row is decorated once per binding
    bool fFillingGenres = false;
    int fDiscountsPending = 0;   // series discount requests under way
    // A discount whose answer was lost is kept in the book of doubts for its order: that order is loaded
    // again before another discount for it goes out.
    std::unique_ptr<TGuardedRequest> fDiscountGuard;
    TDoubtSubject fDiscountSubject;   // the order of the discount under way
    void DiscountAnswered();
    void DiscountLookedUp(TLookUpFound Found);
    void DiscountNotSent(TNotSent Why, const TLookUpFind& Find);
    // The order's lines released, the mask down and the main window told, once per discount.
    void DiscountFinished();
    QDateTime fNow;              // the moment a binding decides which shows are past
};

// The programme list of the main window; set by it.
extern TFrameProgramListClassic* FrameProgramListClassic;
