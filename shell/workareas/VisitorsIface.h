#pragma once
// The visitor, card and access-control work areas as the main window uses them: the visitor frame and
// its summary, the pick-up frame, and the card, pass and scanning dialogs.
#include "core/ZKClasses.h"
#include "core/uCommon.h"
#include "shell/workareas/WorkAreaIface.h"
#include "visitors/VisitorSummaryModus.h"

#include <QString>
#include <functional>

class TFormBase;


// TFrameVisitor
class IFrameVisitor : public IWorkArea
{
public:
    std::function<void(int)> VisitorUpdated;   // visitor id, after the visitor was saved

    virtual void Bind() = 0;
    virtual void SetActiveTabToFirst() = 0;
    // The venue's visitor input settings; at every session start.
    virtual void InitMember() = 0;
    virtual void CloseCamera(bool flag) = 0;
    virtual void VisitorUpdate() = 0;
};

// TfrmVisitorSummary, docked into PanelVisitorSummary.
class IfrmVisitorSummary : public IWorkArea
{
public:
    TFormBase* OwnerForm = nullptr;
    std::function<void()> OnRemoveVisitor;
    std::function<void()> OnDockVisitor;
    std::function<void()> OnUndockVisitor;

    virtual void SetVisitorSummaryModus(TVisitorSummaryModus mode) = 0;
};

// TframeCollecting: pick-up of paid tickets.
class IframeCollecting : public IWorkArea
{
public:
    std::function<void(int)> OnOrderSelected;
    std::function<void()> OnOrderDropped;

    // Grids and expiry buttons by the venue switches and roles; at every session start.
    virtual void DoSecurityInits() = 0;
    virtual void GetOrderDetailsForShow() = 0;
};

// TfrmScanUnitCards: the unit-card check of the order lines of one card kind.
class IfrmScanUnitCards : public IWorkAreaDialog
{
public:
    virtual void CustomShow(TGiftCardKind kind, TExternalType externalType, const QString& caption) = 0;
};

// TfrmGiftcardAutoCharge: charging the open card payments or strip-card lines.
class IfrmGiftcardAutoCharge : public IWorkAreaDialog
{
public:
    virtual void CustomShow(TExternalType externalType, TGiftCardKind kind, const QString& caption) = 0;
};

// What the unit-card dialog calls when the cashier confirms it, and what the charging dialog calls
// with true after charging without error (false after a failed charge). Set by whoever opens the
// dialog; the last one set stays until it is replaced.
inline std::function<void()> TfrmScanUnitCardsIsCompleted;
inline std::function<void(bool)> GiftcardAutoChargeIsCompleted;

// TfrmGiftCardBuy: the card sale.
class IfrmGiftCardBuy : public IWorkAreaDialog
{
public:
    virtual void CustomShow(TGiftCardKind kind, int showId, const QString& title, const QString& barcode) = 0;
};

// TfrmUpdatePass: the pass editor.
class IfrmUpdatePass : public IWorkAreaDialog
{
public:
    int PassId = 0;
};

// TPassPrinting: built directly by the main window and parented into it.
class IPassPrinting : public IWorkAreaDialog
{
public:
    int TempPassId = 0;
};

// TfrmScanning: door scanning "USB Scannen".
class IfrmScanning : public IWorkAreaDialog
{
};
