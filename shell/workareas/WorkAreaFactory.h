#pragma once
// Where the main window gets its work areas, the login form, the printer set-up and the update check.
// Each entry creates one piece; the program's factory holds the real frames and dialogs. Tests replace
// single entries, or the whole factory with recording stand-ins of their own.
#include "shell/workareas/HorecaIface.h"
#include "shell/workareas/OrdersIface.h"
#include "shell/workareas/ProgrammeIface.h"
#include "shell/workareas/VisitorsIface.h"

#include "core/Logging.h"

#include <QString>
#include <functional>

class TFormBase;

struct TWorkAreaFactory
{
    // Frames: created with the main window as owner and docked into `parent`.
    template <class I>
    using TFrameMaker = std::function<I*(TFormBase* owner, QWidget* parent)>;
    // Dialogs: created as children of `owner` over its modal mask; the caller shows them.
    template <class I>
    using TDialogMaker = std::function<I*(TFormBase* owner)>;

    // ---- programme and seating
    TFrameMaker<IFrameProgramListClassic> FrameProgramListClassic;
    TFrameMaker<IframeOneDay> FrameOneDay;
    TFrameMaker<IFrameRoommap> FrameRoommap;
    TFrameMaker<IFrameTicketTypes> FrameTicketTypes;
    TFrameMaker<IFrameProducts> FrameProducts;
    TFrameMaker<IFramePromoCodes> FramePromoCodes;
    TDialogMaker<IFrmEventInfo> FrmEventInfo;
    TDialogMaker<IfrmEditCapacity> FrmEditCapacity;

    // ---- orders, payments and cash book
    TFrameMaker<IFrameOrderItems> FrameOrderItems;
    TFrameMaker<IframeOrderDetailActions> FrameOrderDetailActions;
    TFrameMaker<IframeOrderHistory> FrameOrderHistory;
    TDialogMaker<IfrmPaymentTypes> FrmPaymentTypes;
    TDialogMaker<IfrmBookback> FrmBookback;
    TDialogMaker<IfrmOrderNote> FrmOrderNote;
    TDialogMaker<IfrmSearchVisitorsAndOpenOrders> FrmSearchVisitorsAndOpenOrders;
    TDialogMaker<IfrmCashBooks> FrmCashBooks;
    TDialogMaker<IFrmPinTerminal> FrmPinTerminal;

    // ---- visitors, cards and access control
    TFrameMaker<IFrameVisitor> FrameVisitor;
    TFrameMaker<IfrmVisitorSummary> FrmVisitorSummary;
    TFrameMaker<IframeCollecting> FrameCollecting;
    TDialogMaker<IfrmScanUnitCards> FrmScanUnitCards;
    TDialogMaker<IfrmGiftcardAutoCharge> FrmGiftcardAutoCharge;
    TDialogMaker<IfrmGiftCardBuy> FrmGiftCardBuy;
    TDialogMaker<IfrmUpdatePass> FrmUpdatePass;
    TDialogMaker<IPassPrinting> PassPrinting;
    TDialogMaker<IfrmScanning> FrmScanning;

    // ---- horeca and retail
    TFrameMaker<IFrameHorecaRetail> FrameHorecaRetail;
    TFrameMaker<IFrameHorecaRetailRight> FrameHorecaRetailRight;
    TDialogMaker<IfrmHorecaRetailReserveTable> FrmHorecaRetailReserveTable;
    TDialogMaker<IFormHorecaRetailChecks> FormHorecaRetailChecks;

    // ---- the shell's own dialogs
    // The login form (TformLogin): opened as a child of the main window and shown.
    std::function<void(TFormBase* owner)> ShowLoginForm;
    // The printer set-up (TfrmPrinterConfig): opened as a child of the main window and shown.
    std::function<void(TFormBase* owner)> ShowPrinterConfig;
    // The update check while the login form is open (TUpdater::CheckAtLogin): announces itself with
    // TUpdateMessage, runs off the window's thread, writes its lines through log and, after an
    // installed update and the cashier's OK, calls terminate; does nothing while terminating() is true.
    std::function<void(TFormBase* owner, std::function<void(const QString& text, TLogType level)> log,
                       std::function<void()> terminate, std::function<bool()> terminating)>
        CheckForUpdate;

    // The factory the main window uses: the real pieces.
    static TWorkAreaFactory& Current();
    // Every entry back on its real piece (tests).
    static void ResetToDefaults();
};

// Puts the real pieces into the factory (RealWorkAreas.cpp).
void InstallRealWorkAreas(TWorkAreaFactory& factory);
// The card scan and the automatic charge at the commit.
void InstallCardDialogs(TWorkAreaFactory& factory);
// The shop and its right-hand panel.
void InstallRealShop(TWorkAreaFactory& factory);
// Door scanning and the pick-up frame (ScanningAreas.cpp).
void InstallScanningAndPickUp(TWorkAreaFactory& factory);
// The visitor editor and summary (RealVisitorAreas.cpp); part of InstallRealWorkAreas.
void InstallRealVisitorAreas(TWorkAreaFactory& factory);
