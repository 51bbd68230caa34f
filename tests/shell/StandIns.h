#pragma once
// Recording stand-ins for the work areas, the login form, the printer set-up and the update check, so
// a test runs the main window without the real pieces. A stand-in frame shows the area's name and
// keeps a list of the calls it received (tests read it); a stand-in dialog shows its title and closes
// on OK or cancel.
#include "shell/workareas/WorkAreaFactory.h"
#include "ui/uFormDialogBase.h"
#include "ui/uFrameBase.h"

#include <QStringList>

class QLabel;

class TStandInFrame : public TframeBase
{
    Q_OBJECT
public:
    TStandInFrame(const QString& caption, TFormBase* owner, QWidget* parent);
    QStringList Calls;   // "Name" or "Name(argument)" per call, in order

protected:
    void Record(const QString& call) { Calls.append(call); }
    QLabel* fCaption;
};

class TStandInDialog : public TDialogBase
{
    Q_OBJECT
public:
    TStandInDialog(const QString& caption, QWidget* parent = nullptr);
    QStringList Calls;
};

// ---- programme and seating

class TStandInProgramListClassic : public TStandInFrame, public IFrameProgramListClassic
{
    Q_OBJECT
public:
    TStandInProgramListClassic(TFormBase* owner, QWidget* parent);
    QWidget* Widget() override { return this; }
    void LoadAndBind() override;
    void Restart() override;
    bool WasLoadedBefore() const override { return fLoaded; }
    void GetAvailableSerialsAndTotals(std::function<void()> proc) override;

private:
    bool fLoaded = false;
};

class TStandInOneDay : public TStandInFrame, public IframeOneDay
{
    Q_OBJECT
public:
    TStandInOneDay(TFormBase* owner, QWidget* parent);
    QWidget* Widget() override { return this; }
    void Load(std::function<void()> proc) override;
    void Bind(TOneDayType kind) override;
    void Reset() override { Record(QStringLiteral("Reset")); }
};

class TStandInRoommap : public TStandInFrame, public IFrameRoommap
{
    Q_OBJECT
public:
    TStandInRoommap(TFormBase* owner, QWidget* parent);
    QWidget* Widget() override { return this; }
    QString GetHotSeatIdsCsv() override { return QString(); }
    void InitSeatMap() override { Record(QStringLiteral("InitSeatMap")); }
    void LoadSeatmap(std::function<void(bool)> callback) override;
    void ClearSeatMap() override { Record(QStringLiteral("ClearSeatMap")); }
    void DetermineVisibilitySeatLockButton() override { Record(QStringLiteral("DetermineVisibilitySeatLockButton")); }
};

class TStandInTicketTypes : public TStandInFrame, public IFrameTicketTypes
{
    Q_OBJECT
public:
    TStandInTicketTypes(TFormBase* owner, QWidget* parent);
    QWidget* Widget() override { return this; }
    void BindTicketTypes() override { Record(QStringLiteral("BindTicketTypes")); }
    void Reset(bool alsoRank) override;
    void SetAmountTickets(int n) override;
    void AddAmountTickets(int n) override;
    int UserAmount() const override { return fAmount; }
    void InitCategoryMode(bool enabled) override;
    void ShowTicketsCategory() override { Record(QStringLiteral("ShowTicketsCategory")); }
    void HideTicketsCategory() override { Record(QStringLiteral("HideTicketsCategory")); }
    void SetCategoryOfTicketTypeId(int ticketTypeId) override;
    void SetToolbarVisible(bool visible) override;

private:
    int fAmount = 1;
};

class TStandInProducts : public TStandInFrame, public IFrameProducts
{
    Q_OBJECT
public:
    TStandInProducts(TFormBase* owner, QWidget* parent);
    QWidget* Widget() override { return this; }
    void Start() override { Record(QStringLiteral("Start")); }
    void Init() override { Record(QStringLiteral("Init")); }
};

class TStandInPromoCodes : public TStandInFrame, public IFramePromoCodes
{
    Q_OBJECT
public:
    TStandInPromoCodes(TFormBase* owner, QWidget* parent);
    QWidget* Widget() override { return this; }
};

// ---- orders

class TStandInOrderItems : public TStandInFrame, public IFrameOrderItems
{
    Q_OBJECT
public:
    TStandInOrderItems(TFormBase* owner, QWidget* parent);
    QWidget* Widget() override { return this; }
    void Bind(int orderItemId) override;
    void SwitchExpand() override { Record(QStringLiteral("SwitchExpand")); }
};

class TStandInOrderDetailActions : public TStandInFrame, public IframeOrderDetailActions
{
    Q_OBJECT
public:
    TStandInOrderDetailActions(TFormBase* owner, QWidget* parent);
    QWidget* Widget() override { return this; }
    void Init() override { Record(QStringLiteral("Init")); }
};

class TStandInOrderHistory : public TStandInFrame, public IframeOrderHistory
{
    Q_OBJECT
public:
    TStandInOrderHistory(TFormBase* owner, QWidget* parent);
    QWidget* Widget() override { return this; }
    void Init() override { Record(QStringLiteral("Init")); }
    void Reset() override { Record(QStringLiteral("Reset")); }
};

// ---- visitors

class TStandInVisitor : public TStandInFrame, public IFrameVisitor
{
    Q_OBJECT
public:
    TStandInVisitor(TFormBase* owner, QWidget* parent);
    QWidget* Widget() override { return this; }
    void Bind() override { Record(QStringLiteral("Bind")); }
    void SetActiveTabToFirst() override { Record(QStringLiteral("SetActiveTabToFirst")); }
    void InitMember() override { Record(QStringLiteral("InitMember")); }
    void CloseCamera(bool) override { Record(QStringLiteral("CloseCamera")); }
    void VisitorUpdate() override { Record(QStringLiteral("VisitorUpdate")); }
};

class TStandInVisitorSummary : public TStandInFrame, public IfrmVisitorSummary
{
    Q_OBJECT
public:
    TStandInVisitorSummary(TFormBase* owner, QWidget* parent);
    QWidget* Widget() override { return this; }
    void SetVisitorSummaryModus(TVisitorSummaryModus mode) override;
    TVisitorSummaryModus Modus() const { return fModus; }

private:
    TVisitorSummaryModus fModus = TVisitorSummaryModus::vsmNone;
};

// ---- the shell's own pieces

// The login form until the real one comes: a dialog "Inloggen" that only closes.
class TStandInLoginDialog : public TStandInDialog
{
    Q_OBJECT
public:
    explicit TStandInLoginDialog(QWidget* parent = nullptr);
};

// The printer set-up until the real one comes; its OK records that it has been shown.
class TStandInPrinterConfigDialog : public TStandInDialog
{
    Q_OBJECT
public:
    explicit TStandInPrinterConfigDialog(QWidget* parent = nullptr);
    void DoOk() override;
};

// The update check without an update server: announces the check and reports "no update" on the
// next turn of the loop, as the real check does from its own thread.
void StandInCheckForUpdate(TFormBase* owner, std::function<void(const QString& text, TLogType level)> log,
                           std::function<void()> terminate, std::function<bool()> terminating);

// Every entry of the main window's factory on its stand-in, where one exists.
void ResetToStandIns();
