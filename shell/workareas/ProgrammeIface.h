#pragma once
// The programme and seating work areas as the main window uses them: the classic programme list, the
// day view, the room map, the ticket types, the products, the promotion-code frame, and the show
// information and capacity dialogs.
#include "shell/workareas/WorkAreaIface.h"

#include <QString>
#include <functional>
#include <optional>

// How the day view shows the loaded day.
#include "programme/day/OneDayType.h"

// TFrameProgramListClassic
class IFrameProgramListClassic : public IWorkArea
{
public:
    std::function<void()> OnItemClick;              // a show row was clicked; the current-show globals are set
    std::function<void()> OnUpdateSerialDiscount;   // a serial discount was applied

    // Loads the shows for the list's current filter and binds them.
    virtual void LoadAndBind() = 0;
    // Empties filters and grid and closes the shows table, so the next load starts from nothing.
    virtual void Restart() = 0;
    // True once the list has been loaded since the last restart.
    virtual bool WasLoadedBefore() const = 0;
    // Reloads the series offers for the current order when its series panel shows, then runs proc.
    virtual void GetAvailableSerialsAndTotals(std::function<void()> proc) = 0;
};

// TframeOneDay: created at every session start that switches the matrix or schedule on.
class IframeOneDay : public IWorkArea
{
public:
    // Loads the shows of the chosen day with the owner's busy mask, then calls proc.
    virtual void Load(std::function<void()> proc) = 0;
    // Shows the loaded day as matrix or schedule (an empty-state panel without shows).
    virtual void Bind(TOneDayType kind) = 0;
    // The chosen day back to today.
    virtual void Reset() = 0;
};

// TFrameRoommap: created once, at the first session start whose venue has the room map.
class IFrameRoommap : public IWorkArea
{
public:
    std::function<void(int)> SelectedSeatCountChanged;
    std::function<void()> FreeReservedSeatsInOrderInShow;
    std::function<void()> AfterLockSeats;
    std::function<void()> AfterUnlockSeats;
    std::function<void(int)> SelectOrder;
    std::function<void()> CapacitiesAreUpdated;

    // The chosen seats' ids joined by "," (empty when none).
    virtual QString GetHotSeatIdsCsv() = 0;
    virtual void InitSeatMap() = 0;
    // (Re)loads the current show's seats, then callback(true); callback(false) at once when no show
    // status is loaded or a load runs.
    virtual void LoadSeatmap(std::function<void(bool)> callback) = 0;
    virtual void ClearSeatMap() = 0;
    virtual void DetermineVisibilitySeatLockButton() = 0;
};

// TFrameTicketTypes
class IFrameTicketTypes : public IWorkArea
{
public:
    std::function<void()> OnAddTicketType;          // the chosen type is the current row of TableTicketTypes
    std::function<void(int)> OnDeleteTicketType;    // order-item id of the line to delete
    std::function<void()> OnCategoryClick;
    std::function<void()> OnKeysBound;              // the keys were bound again
    std::function<void()> OnKeysShort;              // the keys' room became too narrow for their names
    bool HasDeleteButton = false;

    virtual void BindTicketTypes() = 0;
    virtual void Reset(bool alsoRank) = 0;
    virtual void SetAmountTickets(int n) = 0;
    virtual void AddAmountTickets(int n) = 0;
    // The ticket-count box (spUserAmount) rounded to a whole number.
    virtual int UserAmount() const = 0;
    virtual void InitCategoryMode(bool enabled) = 0;
    virtual void ShowTicketsCategory() = 0;
    virtual void HideTicketsCategory() = 0;
    virtual void SetCategoryOfTicketTypeId(int ticketTypeId) = 0;
    // The tool bar (toolbarTickets) and its buttons btnRanks and BtnCapacityGroup, shown by the main window.
    virtual void SetToolbarVisible(bool visible) = 0;
    // How many pixels the keys are short of showing every name whole; nothing without keys.
    virtual std::optional<int> KeysShortBy() const { return std::nullopt; }
    // How much wider the panel must be for every key to keep its price and its name's start.
    virtual std::optional<int> ShortOfLeastKeys() const { return std::nullopt; }
};

// TFrameProducts
class IFrameProducts : public IWorkArea
{
public:
    std::function<void()> OnSelectProduct;   // CurrentShowId and CurrentProductTitle are set

    // Copies the venue's products into the view and binds them.
    virtual void Start() = 0;
    // Re-initialises buttons and card types; after every programme load.
    virtual void Init() = 0;
};

// TFramePromoCodes, inside the main window's promotion-code pop-up.
class IFramePromoCodes : public IWorkArea
{
public:
    std::function<void()> CustomDoClose;
};

// TFrmEventInfo: "Algemene informatie" of the current show, from its own request.
class IFrmEventInfo : public IWorkAreaDialog
{
};

// TfrmEditCapacity: "Capaciteiten wijzigen"; sends TReloadShowStatus after saving.
class IfrmEditCapacity : public IWorkAreaDialog
{
};
