#include "tests/shell/StandIns.h"

#include "core/MessageBus.h"
#include "core/Messages.h"
#include "core/uTranslatorHelp.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/uFormBase.h"

#include <QCoreApplication>

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

// ---------------------------------------------------------------- bases

TStandInFrame::TStandInFrame(const QString& caption, TFormBase* owner, QWidget* parent)
    : TframeBase(owner, parent)
{
    // The object name is the caption with its spaces removed, so "Actie codes" becomes
    // "StandInActiecodes". Both visitor frames share the caption "Bezoeker", so both are named
    // "StandInBezoeker".
    setObjectName(QStringLiteral("StandIn") + QString(caption).remove(u' '));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    fCaption = new QLabel(caption, this);
    fCaption->setAlignment(Qt::AlignCenter);
    fCaption->setWordWrap(true);
    fCaption->setEnabled(false);   // greyed: a place holder, not a control
    layout->addWidget(fCaption);
}

TStandInDialog::TStandInDialog(const QString& caption, QWidget* parent) : TDialogBase(parent)
{
    setWindowTitle(caption);
    resize(420, 220);
    // The label goes into LayoutContent, and client alignment lets it fill the dialog's content
    // area.
    auto* label = new QLabel(caption, LayoutContent);
    label->setAlignment(Qt::AlignCenter);
    TQLayout::SetAlign(label, TAlignLayout::Client);
}

// ---------------------------------------------------------------- programme

TStandInProgramListClassic::TStandInProgramListClassic(TFormBase* owner, QWidget* parent)
    : TStandInFrame(QStringLiteral("Programmalijst"), owner, parent)
{
}

// fLoaded is what WasLoadedBefore reports: true after this call, false again after Restart.
void TStandInProgramListClassic::LoadAndBind()
{
    Record(QStringLiteral("LoadAndBind"));
    fLoaded = true;
}

void TStandInProgramListClassic::Restart()
{
    Record(QStringLiteral("Restart"));
    fLoaded = false;
}

// proc runs synchronously before this returns, so a caller that waits for it continues at once.
void TStandInProgramListClassic::GetAvailableSerialsAndTotals(std::function<void()> proc)
{
    Record(QStringLiteral("GetAvailableSerialsAndTotals"));
    if (proc)
        proc();
}

TStandInOneDay::TStandInOneDay(TFormBase* owner, QWidget* parent)
    : TStandInFrame(QStringLiteral("Dagoverzicht"), owner, parent)
{
}

// As with the programme list, the callback runs before Load returns and nothing is loaded.
void TStandInOneDay::Load(std::function<void()> proc)
{
    Record(QStringLiteral("Load"));
    if (proc)
        proc();
}

// Only odtMatrix gets its own text; every other kind is recorded as "Bind(odtSchedule)".
void TStandInOneDay::Bind(TOneDayType kind)
{
    Record(kind == TOneDayType::odtMatrix ? QStringLiteral("Bind(odtMatrix)") : QStringLiteral("Bind(odtSchedule)"));
}

TStandInRoommap::TStandInRoommap(TFormBase* owner, QWidget* parent)
    : TStandInFrame(QStringLiteral("Zaalplattegrond"), owner, parent)
{
}

// The callback always receives false, immediately, and no seat map is read.
void TStandInRoommap::LoadSeatmap(std::function<void(bool)> callback)
{
    Record(QStringLiteral("LoadSeatmap"));
    if (callback)
        callback(false);
}

TStandInTicketTypes::TStandInTicketTypes(TFormBase* owner, QWidget* parent)
    : TStandInFrame(QStringLiteral("Tickettypes"), owner, parent)
{
}

void TStandInTicketTypes::Reset(bool alsoRank)
{
    Record(QStringLiteral("Reset(%1)").arg(alsoRank ? QStringLiteral("true") : QStringLiteral("false")));
}

void TStandInTicketTypes::SetAmountTickets(int n)
{
    Record(QStringLiteral("SetAmountTickets(%1)").arg(n));
    fAmount = n;
}

void TStandInTicketTypes::AddAmountTickets(int n)
{
    Record(QStringLiteral("AddAmountTickets(%1)").arg(n));
    // The amount never drops below 1. From 2, adding -5 gives qMax(1, -3) = 1.
    fAmount = qMax(1, fAmount + n);
}

void TStandInTicketTypes::InitCategoryMode(bool enabled)
{
    Record(QStringLiteral("InitCategoryMode(%1)").arg(enabled ? QStringLiteral("true") : QStringLiteral("false")));
}

void TStandInTicketTypes::SetCategoryOfTicketTypeId(int ticketTypeId)
{
    Record(QStringLiteral("SetCategoryOfTicketTypeId(%1)").arg(ticketTypeId));
}

void TStandInTicketTypes::SetToolbarVisible(bool visible)
{
    Record(QStringLiteral("SetToolbarVisible(%1)").arg(visible ? QStringLiteral("true") : QStringLiteral("false")));
}

TStandInProducts::TStandInProducts(TFormBase* owner, QWidget* parent)
    : TStandInFrame(QStringLiteral("Producten"), owner, parent)
{
}

TStandInPromoCodes::TStandInPromoCodes(TFormBase* owner, QWidget* parent)
    : TStandInFrame(QStringLiteral("Actie codes"), owner, parent)
{
}

// ---------------------------------------------------------------- orders

TStandInOrderItems::TStandInOrderItems(TFormBase* owner, QWidget* parent)
    : TStandInFrame(QStringLiteral("Bestelling"), owner, parent)
{
}

void TStandInOrderItems::Bind(int orderItemId)
{
    Record(QStringLiteral("Bind(%1)").arg(orderItemId));
}

TStandInOrderDetailActions::TStandInOrderDetailActions(TFormBase* owner, QWidget* parent)
    : TStandInFrame(QStringLiteral("Acties"), owner, parent)
{
    resize(300, 240);
}

TStandInOrderHistory::TStandInOrderHistory(TFormBase* owner, QWidget* parent)
    : TStandInFrame(QStringLiteral("Kassa geschiedenis"), owner, parent)
{
}

// ---------------------------------------------------------------- visitors

TStandInVisitor::TStandInVisitor(TFormBase* owner, QWidget* parent)
    : TStandInFrame(QStringLiteral("Bezoeker"), owner, parent)
{
}

TStandInVisitorSummary::TStandInVisitorSummary(TFormBase* owner, QWidget* parent)
    : TStandInFrame(QStringLiteral("Bezoeker"), owner, parent)
{
}

void TStandInVisitorSummary::SetVisitorSummaryModus(TVisitorSummaryModus mode)
{
    // names is indexed by the enum's ordinal, so its order must follow vsmNone, vsmDocked,
    // vsmFull. A mode beyond these three has no entry.
    static const char* const names[] = {"vsmNone", "vsmDocked", "vsmFull"};
    Record(QStringLiteral("SetVisitorSummaryModus(%1)").arg(QLatin1String(names[int(mode)])));
    fModus = mode;
    fCaption->setVisible(mode != TVisitorSummaryModus::vsmNone);   // closed: an empty strip
}

// ---------------------------------------------------------------- dialogs

namespace {

template <class I>
class TStandInDialogOf : public TStandInDialog, public I
{
public:
    explicit TStandInDialogOf(const QString& caption) : TStandInDialog(caption) {}
    TDialogBase* Dialog() override { return this; }
};

class TStandInPaymentTypes : public TStandInDialogOf<IfrmPaymentTypes>
{
public:
    TStandInPaymentTypes() : TStandInDialogOf(QStringLiteral("Betaalwijzen")) {}
    // Records the arguments in order, for example id 3 and name "Pin" as "CustomShow(3,Pin)", then
    // shows the dialog without blocking.
    void CustomShow(int id, const QString& name) override
    {
        Calls.append(QStringLiteral("CustomShow(%1,%2)").arg(id).arg(name));
        show();
    }
};

class TStandInSearch : public TStandInDialogOf<IfrmSearchVisitorsAndOpenOrders>
{
public:
    TStandInSearch() : TStandInDialogOf(QStringLiteral("Zoeken")) {}
    void CustomShow(const QString& text) override
    {
        Calls.append(QStringLiteral("CustomShow(%1)").arg(text));
        show();
    }
};

// A stand-in dialog placed over its owner as TFormBase::ChildForm places a dialog.
template <class T>
T* PlaceChild(TFormBase* owner, T* dialog)
{
    // With a null owner the dialog stays without a parent and no mask is shown.
    if (owner) {
        dialog->setParent(owner);
        owner->ShowFormModalMask(TModalMaskOpacityMode::mmNormal);
    }
    return dialog;
}

template <class I>
TWorkAreaFactory::TDialogMaker<I> PlainDialog(const QString& caption)
{
    // The caption is captured by value, and each call of the maker creates a new dialog.
    return [caption](TFormBase* owner) -> I* { return PlaceChild(owner, new TStandInDialogOf<I>(caption)); };
}

template <class D, class I>
TWorkAreaFactory::TDialogMaker<I> Dialog()
{
    return [](TFormBase* owner) -> I* { return PlaceChild(owner, new D()); };
}

template <class F, class I>
TWorkAreaFactory::TFrameMaker<I> Frame()
{
    // Frames skip PlaceChild: the caller supplies the parent, and no modal mask is raised.
    return [](TFormBase* owner, QWidget* parent) -> I* { return new F(owner, parent); };
}

TWorkAreaFactory StandInFactory()
{
    // A fresh factory is built on each call. Entries not set here keep the factory's default
    // values.
    TWorkAreaFactory f;
    f.FrameProgramListClassic = Frame<TStandInProgramListClassic, IFrameProgramListClassic>();
    f.FrameOneDay = Frame<TStandInOneDay, IframeOneDay>();
    f.FrameRoommap = Frame<TStandInRoommap, IFrameRoommap>();
    f.FrameTicketTypes = Frame<TStandInTicketTypes, IFrameTicketTypes>();
    f.FrameProducts = Frame<TStandInProducts, IFrameProducts>();
    f.FramePromoCodes = Frame<TStandInPromoCodes, IFramePromoCodes>();
    f.FrmEventInfo = PlainDialog<IFrmEventInfo>(QStringLiteral("Algemene informatie"));
    f.FrmEditCapacity = PlainDialog<IfrmEditCapacity>(QStringLiteral("Capaciteiten wijzigen"));

    f.FrameOrderItems = Frame<TStandInOrderItems, IFrameOrderItems>();
    f.FrameOrderDetailActions = Frame<TStandInOrderDetailActions, IframeOrderDetailActions>();
    f.FrameOrderHistory = Frame<TStandInOrderHistory, IframeOrderHistory>();
    f.FrmPaymentTypes = Dialog<TStandInPaymentTypes, IfrmPaymentTypes>();
    f.FrmBookback = PlainDialog<IfrmBookback>(QStringLiteral("Terugboeken"));
    f.FrmOrderNote = PlainDialog<IfrmOrderNote>(QStringLiteral("Notitie"));
    f.FrmSearchVisitorsAndOpenOrders = Dialog<TStandInSearch, IfrmSearchVisitorsAndOpenOrders>();
    f.FrmCashBooks = PlainDialog<IfrmCashBooks>(QStringLiteral("Kasboeken"));
    f.FrmPinTerminal = PlainDialog<IFrmPinTerminal>(QStringLiteral("Pin terminal configuratie"));

    f.FrameVisitor = Frame<TStandInVisitor, IFrameVisitor>();
    // The visitor summary is made with the frame helper, not as a dialog, because its maker takes
    // an owner and a parent.
    f.FrmVisitorSummary = Frame<TStandInVisitorSummary, IfrmVisitorSummary>();
    // The card scan, the charge at the commit and the card sale have no stand-ins: the real dialogs.
    InstallCardDialogs(f);
    f.FrmUpdatePass = PlainDialog<IfrmUpdatePass>(QStringLiteral("Pas wijzigen"));
    f.PassPrinting = PlainDialog<IPassPrinting>(QStringLiteral("Pas printen"));

    InstallRealShop(f);

    // Both shell dialogs are placed and shown at once. Nothing is returned to the caller.
    f.ShowLoginForm = [](TFormBase* owner) { PlaceChild(owner, new TStandInLoginDialog())->show(); };
    f.ShowPrinterConfig = [](TFormBase* owner) { PlaceChild(owner, new TStandInPrinterConfigDialog())->show(); };
    f.CheckForUpdate = StandInCheckForUpdate;
    InstallScanningAndPickUp(f);
    return f;
}

} // namespace

// The whole current factory is replaced, so any entry a test set earlier is overwritten.
void ResetToStandIns()
{
    // The card dialogs, door scanning, the pick-up frame and the shop have no stand-ins: the
    // stand-in factory holds the real ones.
    TWorkAreaFactory::Current() = StandInFactory();
}

// ---------------------------------------------------------------- shell pieces

TStandInLoginDialog::TStandInLoginDialog(QWidget* parent) : TStandInDialog(QStringLiteral("Inloggen"), parent)
{
    setObjectName(QStringLiteral("StandInLogin"));
}

TStandInPrinterConfigDialog::TStandInPrinterConfigDialog(QWidget* parent)
    : TStandInDialog(QStringLiteral("Printer instellingen"), parent)
{
    setObjectName(QStringLiteral("StandInPrinterConfig"));
}

void TStandInPrinterConfigDialog::DoOk()
{
    // The print-setting message is sent before the base OK handling runs.
    TMsg::Send(TUpdatePrintSetting{});
    TStandInDialog::DoOk();
}

void StandInCheckForUpdate(TFormBase* owner, std::function<void(const QString& text, TLogType level)> log,
                           std::function<void()> terminate, std::function<bool()> terminating)
{
    Q_UNUSED(owner);
    Q_UNUSED(terminate);
    // The "check" message is always sent first, and synchronously, even when terminating is
    // already true.
    TMsg::Send(TUpdateMessage{true, TLangHelper::DoGetText(TLangRes::CheckUpdate)});
    // If shutdown is under way, the check stops here: nothing is logged and no answer is queued.
    if (terminating && terminating())
        return;
    if (log)
        log(QStringLiteral("Update check: no updater in this build"), TLogType::Info);
    // Answers later, as the real check does from its own thread.
    QTimer::singleShot(0, qApp, [terminating] {
        if (terminating && terminating())
            return;
        TMsg::Send(TUpdateMessage{true, TLangHelper::DoGetText(TLangRes::NoNewVersion)});
    });
}
