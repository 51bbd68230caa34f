// The main window's session: logging out into the login dialog, starting the session after a login,
// the work areas the venue and the account allow, the reset between customers, loading the programme
// views, the update check, and refusing to log out or quit while an order is being edited.
#include "shell/uFormMain.h"

#include "core/Helpers.h"
#include "core/MessageBus.h"
#include "core/OpenSslApi.h"
#include "core/uDmHelper.h"
#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"
#include "core/uTranslatorHelp.h"
#include "shell/uFormLogin.h"
#include "ui/QuitAfterFirstPaint.h"
#include "ui/Styles.h"
#include "ui/TQComponents.h"
#include "ui/TQGrids.h"
#include "visitors/uDmCards.h"

#include <QCoreApplication>
#include <QFrame>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPointer>
#include <QTabWidget>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>

namespace {

bool HasCurrentRow(const MemTable* table)
{
    return table && table->Active() && !table->IsEmpty();
}

QString CurrentText(MemTable* table, const char* field)
{
    return HasCurrentRow(table) ? table->Current().AsString(QLatin1String(field)) : QString();
}

int CurrentInt(MemTable* table, const char* field)
{
    return HasCurrentRow(table) ? table->Current().AsInteger(QLatin1String(field)) : 0;
}

} // namespace

// ---------------------------------------------------------------- log out, quit

void TfrmMain::Login(bool leaveOrderWithItsCardPayments)
{
    // An order still being edited keeps the session, unless the cashier chose to leave it open with its
    // card payments (asked before): the order stays at the back end and the payments' records bring
    // them back when it is opened again.
    if (dmMain->OrderIsBusyWithLockedStatus() && !leaveOrderWithItsCardPayments) {
        ShowTextMessage(QStringLiteral("Er is nog een transactie actief. Je kunt nog niet uitloggen. Wis eerst de "
                                       "transactie voordat je uitlogt."),
                        QString(), false, false, true, nullptr, nullptr, QString());
        return;
    }
    // Tab changes during reset and start load nothing.
    fTabChangeAttached = false;
    fTilloraState = {TTilloraState::tqsLogin};
    LoginMask->setGeometry(rect());
    LoginMask->raise();
    LoginMask->show();
    ShowRightStartTab();
    ResetTillora(true, true, false, false);
    SetLastOrderLabel(0);
    TWorkAreaFactory::Current().ShowLoginForm(this);
    if (FirstUpdateCheckAfterFirstFrame && !fStartUpdateCheckPlaced) {
        fStartUpdateCheckPlaced = true;
        QPointer<TfrmMain> self(this);
        TAfterFirstPaint::Run(this, [self] {
            if (!self || !self->isVisible())   // not for a window closed meanwhile
                return;
            // The check's first request takes the TLS library in (to read SSL_CERT_FILE): loaded on a
            // pool thread first, so that the login screen answers meanwhile.
            auto* loaded = new QFutureWatcher<void>(self);
            QObject::connect(loaded, &QFutureWatcherBase::finished, self, [self, loaded] {
                loaded->deleteLater();
                if (self->isVisible())
                    self->DoCheckForUpdate();
            });
            loaded->setFuture(QtConcurrent::run([] { TOpenSslApi::Load(); }));
        });
    } else {
        DoCheckForUpdate();
    }
}

void TfrmMain::FormCloseQuery(bool& canClose)
{
    if (dmMain && dmMain->OrderIsBusyWithLockedStatus()) {
        canClose = false;
        ShowTextMessage(QStringLiteral("Er is nog een transactie actief. Je kunt nog niet afsluiten. Wis eerst de "
                                       "transactie voordat je afsluit."),
                        QString(), false, false, true, nullptr, nullptr, QString());
    }
}

// ---------------------------------------------------------------- session start

void TfrmMain::DoStartTillora()
{
    // The whole window is seen from here on: the application takes the book (once, before the
    // late frames are built, so that they are styled once).
    const bool bookWasHeld = TStyles::Instance().HoldsApplicationBook();
    TStyles::Instance().ReleaseApplicationBook();
    if (bookWasHeld)
        MeasureMainMenu();
    BuildLateFrames();
    dmMain->UserIsLoggedOn = true;
    LoginMask->hide();
    LoginMask->lower();
    fTilloraState.Exclude(TTilloraState::tqsLogin);
    fTilloraState.Include(TTilloraState::tqsRestart);
    FrameProgramListClassic->Restart();
    DockVisitorSummary(false);
    GridCapacities->SetFilterDropDown(false);
    LayoutNotifyContainer->hide();
    btnMenuPINTerminal->setEnabled(dmMain->TilloraHasPinTerminal());
    SetCapacityViewSize();
    SetSplitterSizes();
    fLastProgramTab = nullptr;
    SetTabOnLastOnLastProgramTab();

    // "Kassa: <desk> - Gebruiker: <account>"
    lblTitle->setText(TLangHelper::DoGetText(TLangRes::Tillora) + QStringLiteral(": ")
                      + CurrentText(dmMain->TableTilloras, "name") + QStringLiteral(" - ")
                      + TLangHelper::DoGetText(TLangRes::User) + QStringLiteral(": ")
                      + CurrentText(dmMain->TableAccount, "name"));
    lblTitle->setVisible(true);
    LayoutTitleBar();

    // The capacity grid's hint.
    QString hint;
    if (MemberFlag("HasExitAndExternalScan"))
        hint = QStringLiteral("[") + TLangHelper::DoGetText(TLangRes::ToolTipScanExplain) + QStringLiteral("]\n\n");
    hint += TLangHelper::DoGetText(TLangRes::TooltipExplainTotalGeneric);
    if (MemberFlag("HasReservations"))
        hint += QStringLiteral(" (") + TLangHelper::DoGetText(TLangRes::TooltipReservations) + QStringLiteral(")");
    hint += QStringLiteral(" (") + TLangHelper::DoGetText(TLangRes::ToolTipBusyWithTransaction) + QStringLiteral(")");
    lblCapacityHint->setText(hint);
    GridCapacities->setToolTip(hint);

    SetSecurityInGUI();

    // Every later request names the account and the sales desk.
    dmMain->RESTClientMain->SetDefaultHeader(QStringLiteral("AccountId"),
                                             QString::number(CurrentInt(dmMain->TableAccount, "id")));
    dmMain->RESTClientMain->SetDefaultHeader(QStringLiteral("TilloraId"),
                                             QString::number(CurrentInt(dmMain->TableTilloras, "id")));

    ShowBusyMask(false, QString());
    fTilloraState.Exclude(TTilloraState::tqsRestart);
    fTilloraState.Include(TTilloraState::tqsPreLoading);
    ResetTillora(false, false, true, false);
    QPointer<TfrmMain> self(this);
    dmMain->PreLoad([self](const TServerResult&) {
        // A failed preload was shown by the central result handling; the session goes on.
        if (self)
            self->PreLoadAnswer();
    });
}

void TfrmMain::PreLoadAnswer()
{
    HideBusyMask();
    fTabChangeAttached = true;
    if (ActiveLeftTab() == TabItemHorecaRetail) {
        uCommon::HorecaMode = true;
        LayoutTicketTypeAndPayments->hide();
        if (FrameHorecaRetailRight)
            FrameHorecaRetailRight->Bind();
    }
    BindPaymentType();
    SetupAlignments();
    ShowRightStartTab();
    fTilloraState.Exclude(TTilloraState::tqsPreLoading);
    if (dmHelper && !dmHelper->TableSettings.FieldByName(QStringLiteral("HasShownPrintWizard")).AsBoolean())
        ShowPrintDialog();
    QPointer<TfrmMain> self(this);
    ShowDoubtBookNotices([self] {
        if (self)
            self->ShowKeptCardCharges();
    });
    LoadShows(false, true);
}

void TfrmMain::ShowPrintDialog()
{
    // Offered once: however the cashier closes it, it does not come back at the next login.
    MarkPrintWizardShown();
    TWorkAreaFactory::Current().ShowPrinterConfig(this);
}

// ---------------------------------------------------------------- work areas by venue and role

void TfrmMain::SetSecurityInGUI()
{
    TWorkAreaFactory& make = TWorkAreaFactory::Current();
    for (int i = 0; i < TabControlMainLeft->count(); ++i)
        TabControlMainLeft->setTabVisible(i, true);
    frameCollecting->DoSecurityInits();
    if (MemberFlag("HasTicketCategories"))
        FrameTicketTypes->ShowTicketsCategory();
    else
        FrameTicketTypes->HideTicketsCategory();
    cbSendMail->setEnabled(true);
    SetPrinterCheckboxSecurity();
    btnOrderDetailActions->setVisible(IsInRole(TRolls::OpnieuwAfhalen));
    // What the book of doubts keeps is for those who manage the till; the menu is measured again.
    if (btnMenuDoubts) {
        btnMenuDoubts->setVisible(IsInRole(TRolls::KassaManagement));
        MenuStoredHeight = 0;
    }
    // E-mail languages by the venue's switches; the e-ticket language button only for
    // languages besides Dutch.
    btnEmailDutch->setVisible(MemberFlag("dutchLanguage"));
    btnEmailEnglish->setVisible(MemberFlag("englishLanguage"));
    btnEmailGerman->setVisible(MemberFlag("germanLanguage"));
    btnEmailFrench->setVisible(MemberFlag("frenchLanguage"));
    btnEmailSpanish->setVisible(MemberFlag("spanishLanguage"));
    FitEMailLangSelection();
    btnLangETicket->setVisible(!btnEmailEnglish->isHidden() || !btnEmailGerman->isHidden()
                               || !btnEmailFrench->isHidden() || !btnEmailSpanish->isHidden());

    // A new day view at every session start that has one.
    const bool hasSchedule = MemberFlag("HasScheduleView");
    const bool hasMatrix = MemberFlag("HasMatrixInSaleScreen");
    if (hasSchedule || hasMatrix) {
        QWidget* parent = hasMatrix ? TabItemMatrix : TabItemSchedule;
        frameShowPerOneDay = Dock(make.FrameOneDay(this, parent), parent);
    }
    SetLeftTabVisible(TabItemSchedule, hasSchedule);
    SetLeftTabVisible(TabItemMatrix, hasMatrix);

    // The room map once, at the first session that has it.
    const bool hasRoommap = MemberFlag("HasRoommap");
    if (hasRoommap && !frameRoommap) {
        frameRoommap = Dock(make.FrameRoommap(this, TabItemRoommap), TabItemRoommap);
        frameRoommap->SelectedSeatCountChanged = [this](int count) { SetTextCountOrderItem(count); };
        frameRoommap->FreeReservedSeatsInOrderInShow = [this] {
            BindOrderDetailView(-1);
            Helpers::PushStandardNotification(QStringLiteral("Stoelen vrijgegeven."), TNotificationType::Information);
        };
        frameRoommap->AfterLockSeats = [this] { BindOrderDetailView(0); };
        frameRoommap->AfterUnlockSeats = [this] { BindOrderDetailView(-1); };
        frameRoommap->SelectOrder = [this](int orderId) { LoadOrderItems(orderId, nullptr); };
        frameRoommap->CapacitiesAreUpdated = [this] { LoadShowStatus(true, nullptr); };
    }
    SetLeftTabVisible(TabItemRoommap, hasRoommap);

    btnEditCapacity->hide();
    if (MemberFlag("HasContingenten") && IsInRole(TRolls::ContigentenInKassaAanpassen))
        btnEditCapacity->show();
    FrameVisitor->InitMember();

    // The shop once, at the first session that has the bar register; the desk's type
    // decides which tabs remain.
    SetLeftTabVisible(TabItemHorecaRetail, false);
    const bool hasShop = MemberFlag("HasBarRegisterModule");
    if (hasShop && !FrameHorecaRetail) {
        FrameHorecaRetail = Dock(make.FrameHorecaRetail(this, TabItemHorecaRetail), TabItemHorecaRetail);
        FrameHorecaRetailRight = Dock(make.FrameHorecaRetailRight(this, LayoutHorecaRight), LayoutHorecaRight);
    }
    if (hasShop) {
        const int type = CurrentInt(dmMain->TableTilloras, "tilloraType");
        if (type == int(TTilloraTypes::ExclusiveHoreca)) {
            for (int i = 0; i < TabControlMainLeft->count(); ++i)
                TabControlMainLeft->setTabVisible(i, false);
            SetLeftTabVisible(TabItemHistory, true);
            SetLeftTabVisible(TabItemHorecaRetail, true);
            SetActiveLeftTab(TabItemHorecaRetail);
        }
        SetLeftTabVisible(TabItemHorecaRetail, type == int(TTilloraTypes::ExclusiveHoreca)
                                                   || type == int(TTilloraTypes::MixedTilloraHoreca));
    }

    if (IsInRole(TRolls::UserCannotAccessVisitorData)) {
        SetLeftTabVisible(TabItemVisitor, false);
        SetLeftTabVisible(TabItemCollectors, false);
    }
}

// ---------------------------------------------------------------- reset between customers

void TfrmMain::ResetTillora(bool full, bool resetShowStatus, bool third, bool keepVisitor)
{
    Q_UNUSED(third);   // kept for the callers; it changes nothing
    fMainSearchingBusy = false;
    fTilloraState.Include(TTilloraState::tqsReset);
    fUserPushedEmailButton = false;
    fUserUncheckPrintButton = false;
    if (dmCards)
        dmCards->CloseAllTables(full);
    SetOrderStatusText(QString(), QString());
    PopupEMailLangSelection->hide();
    btnSelectAll->setChecked(true);
    btnPeekActionCodes->hide();
    PopupActionCodes->hide();
    MenuMainMultiView->hide();
    if (!keepVisitor)
        VisitorCloseSummary();
    tbSearch->clear();
    LayoutLoadingIndicator->hide();
    ProgressBarLoadingIndicator->setEnabled(false);
    SetEmailCultureButton(0);
    FrameTicketTypes->Reset(resetShowStatus);
    dmMain->ResetTillora(full, resetShowStatus, keepVisitor);
    // A full reset also starts the programme, the shop and the day view anew.
    if (full) {
        FrameProgramListClassic->Restart();
        if (FrameHorecaRetail) {
            FrameHorecaRetail->Reset();
            FrameHorecaRetailRight->Reset();
        }
        uCommon::HorecaMode = false;
        fLastTicketShowId = 0;
        if (frameShowPerOneDay) {
            QWidget* old = frameShowPerOneDay->Widget();
            frameShowPerOneDay = nullptr;
            old->hide();
            old->deleteLater();
        }
        // The show of the session before goes with its tables, its sale page too (capacity rows, rank
        // and capacity-group keys, title): a log-in at another desk starts without it.
        dmMain->TableCapacitiesView->Close();
        if (GridCapacities)
            BindCapacityGrid();
        FrameTicketTypes->Reset(true);
        lblCurrentShow->clear();
        btnInfo->hide();
    }
    btnPayment1->setChecked(true);
    frameOrderHistory->Reset();
    // Under the login mask nobody sees the order, its totals or the payment keys: the session's start
    // binds them (its own reset and the preload's answer).
    const bool underLoginMask = fTilloraState.Contains(TTilloraState::tqsLogin);
    if (!underLoginMask) {
        BindOrderDetailView(-1);
        BindPaymentType();
        SetStartOfNewOrderDetail();
    }
    if (frameShowPerOneDay)
        frameShowPerOneDay->Reset();
    if (MemberFlag(QStringLiteral("HasRoommap"))
        && frameRoommap)
        frameRoommap->ClearSeatMap();
    if (!underLoginMask)
        EnableOrderNote();
    SetTabOnLastOnLastProgramTab();
    if (ActiveLeftTab() == TabItemHorecaRetail)
        TabControlMainLeft->setFocus();
    else
        tbSearch->setFocus();
    if (uCommon::HorecaMode && FrameHorecaRetailRight)
        FrameHorecaRetailRight->Bind();
    TMsg::Send(TTilloraIsReset{});
    fTilloraState.Exclude(TTilloraState::tqsReset);
    // A programme list marked stale stays so until it loads: the reset may have landed on another tab.
}

// ---------------------------------------------------------------- programme views

void TfrmMain::LoadShows(bool force, bool shop)
{
    // Never while the login dialog is open, while the session is set up, or during the reset inside
    // the session start.
    const TTilloraStates s = fTilloraState;
    if (!(s == TTilloraStates() || s == TTilloraStates{TTilloraState::tqsPreLoading}
          || s == TTilloraStates{TTilloraState::tqsReset}))
        return;
    QWidget* tab = ActiveLeftTab();
    if (tab == TabItemMatrix || tab == TabItemSchedule) {
        const TOneDayType kind = tab == TabItemMatrix ? TOneDayType::odtMatrix : TOneDayType::odtSchedule;
        if (!frameShowPerOneDay)
            return;
        // One day view serves both tabs.
        fStalePlacesTabs.remove(TabItemMatrix);
        fStalePlacesTabs.remove(TabItemSchedule);
        QPointer<TfrmMain> self(this);
        frameShowPerOneDay->Load([self, kind] {
            if (self && self->frameShowPerOneDay)
                self->frameShowPerOneDay->Bind(kind);
        });
    } else if (tab == TabItemList) {
        if (force || fShowListIsDirty || !FrameProgramListClassic->WasLoadedBefore()) {
            FrameProgramListClassic->LoadAndBind();
            fShowListIsDirty = false;
        }
    } else if (tab == TabItemHorecaRetail) {
        if (shop && FrameHorecaRetail)
            FrameHorecaRetail->Bind();
    }
}

// ---------------------------------------------------------------- update check

void TfrmMain::DoCheckForUpdate()
{
    // The check announces itself to the login form and, after an installed update and the cashier's
    // OK, ends the program so that the next start runs the new build.
    QPointer<TfrmMain> self(this);
    TWorkAreaFactory::Current().CheckForUpdate(
        this,
        [self](const QString& text, TLogType level) {
            if (self)
                self->WriteLog(text, level);
        },
        [] { QCoreApplication::quit(); }, [] { return TformLogin::ApplicationTerminating(); });
}
