#pragma once
// TFrameTicketTypes: the ticket-type panel of the sales screen. A tool bar with the category, rank,
// capacity-group and count buttons, and one row per ticket type of the current show: clicking a
// row asks the main window to add that type (as many as the count box says), its minus button to
// delete one order line of the type. The panel reads and positions the show tables of dmMain and
// never talks to the back end itself.
#include <QFrame>
#include <QPointer>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

class QButtonGroup;
class QLabel;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QVBoxLayout;
class QWidget;
class TFrameButtonList;
class TFrameTicketType;
class TPopupPanel;
class TRealignHook;
class TTQButton;
class TTQGrid;
class TTQToolbar;

// How ticket categories are offered; stored as its ordinal in the settings (0 read as the left grid).
enum class TCategoryMode { TCatModeNone, TCatModeLeft, TCatModePopUp };

class TFrameTicketTypes : public QFrame
{
    Q_OBJECT
public:
    explicit TFrameTicketTypes(QWidget* owner = nullptr);
    ~TFrameTicketTypes() override;

    // ---- callbacks of the main window
    // dmMain.TableTicketTypes stands on the chosen type when this runs.
    std::function<void()> OnAddTicketType;
    std::function<void(int OrderItemId)> OnDeleteTicketType;
    // The current category changed: the main window refilters the ticket types and rebinds.
    std::function<void()> OnCategoryClick;

    // Set by the main window from the sales mode: without it no row shows its minus button.
    static constexpr bool kHasDeleteButtonByDefault = true;
    bool HasDeleteButton = kHasDeleteButtonByDefault;
    // The order's item limit, the count box's maximum; unset: 300 with room maps, else 500.
    std::function<int()> OrderMaxItems;

    // ---- operations
    void BindTicketTypes();
    // Empties the keys; with resetRank the first rank is chosen again (no rank key without ranks).
    void Reset(bool resetRank);
    void InitCategoryMode(bool useStoredMode);
    void HideTicketsCategory();
    // Changes nothing that shows: the display follows InitCategoryMode after each show-status load.
    void ShowTicketsCategory();
    void SetAmountTickets(int n);
    void AddAmountTickets(int n);
    void SetCategoryOfTicketTypeId(int ticketTypeId);
    void SetCategoryMode(TCategoryMode mode);
    TCategoryMode CategoryMode() const { return fCategoryMode; }
    int CurrentRankId() const { return fCurrentRankId; }

    // ---- event handlers (public for the main window's keys and for tests)
    void DoBindTicketTypes();
    void BindRanksView();
    void BindCapacityGroupsView();
    void btnAddTicketTypesClick(QToolButton* button);
    void btnDeleteTicketTypesClick(QToolButton* button);
    void btnRanksClick();
    void BtnCapacityGroupClick();
    void BtnCategoryClick();
    void btnCountClick();
    void btnOkClick();
    void GridTicketTypeCategoriesCellClick(int column, int row);
    void RankSelect(int id);
    void CapacityGroupSelect(int id);

    // ---- controls
    TTQToolbar* toolbarTickets;
    TTQButton* BtnCategory;
    TTQButton* btnRanks;
    TTQButton* BtnCapacityGroup;
    TTQButton* btnCount;
    QScrollArea* ScrollBoxTicketTypes;
    TPopupPanel* PopupRanks;
    QFrame* PanelRanks;
    TPopupPanel* PopupCapScheme;
    QFrame* PanelPopupCapSchema;
    TPopupPanel* PopupCategories;
    QFrame* PanelPopupCategory;
    QWidget* LayoutGridTicketTypeCategories;
    TTQGrid* GridTicketTypeCategories;
    TPopupPanel* PopupCountOrderItems;
    QLabel* lblCountTitle;
    QSpinBox* spUserAmount;
    QToolButton* btnDown;
    QToolButton* btnUp;
    QToolButton* btnOk;

    // How many pixels the keys are short of showing every name whole (badge and price under the name
    // where needed); 0 or less where they do, and nothing without keys.
    std::optional<int> KeysShortBy() const;
    // How much wider the panel must be for every key to show its price whole and its name's start
    // before "…" (0 or less where it is wide enough, nothing without keys).
    std::optional<int> ShortOfLeastKeys() const;
    // The keys were bound again (their names may need another width).
    std::function<void()> OnKeysBound;
    // The keys' room became too narrow for their names.
    std::function<void()> OnKeysShort;

    // The rows in list order.
    const std::vector<TFrameTicketType*>& TicketTypeRows() const { return fTicketTypeList; }
    TFrameButtonList* RankList() const { return fFrameRanks; }
    TFrameButtonList* CapacityGroupList() const { return fFrameCapacityGroups; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BindRows();   // the rows of the filtered ticket types
    void ClearTicketTypes();
    void SetCountCaption();
    void ScrollTo(int y);
    void Realign();
    void FitToolbar();
    int CategoryColumnWidth() const;
    int CategoryColumnWidthAt(int panelWidth) const;
    int MaxItems() const;

    TFrameButtonList* fFrameRanks;
    TFrameButtonList* fFrameCapacityGroups;
    std::vector<TFrameTicketType*> fTicketTypeList;   // owned: clearing frees the rows
    QWidget* fRowsHost;
    QVBoxLayout* fRowsLayout;
    QButtonGroup* fRowGroup;
    TRealignHook* fHook;
    int fLastPrioId = 0;
    int fLastTicketTypeIdSelected = 0;
    int fLastScrollPosition = 0;
    int fCurrentRankId = 0;
    TCategoryMode fCategoryMode = TCategoryMode::TCatModeNone;
};

extern QPointer<TFrameTicketTypes> FrameTicketTypes;
