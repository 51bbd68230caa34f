#pragma once
// The horeca and retail work areas as the main window uses them: the shop and its right-hand panel
// (created once, at the first session start whose venue has the bar register), and its dialogs.
#include "shell/workareas/WorkAreaIface.h"

class QLineEdit;

// TFrameHorecaRetail: the shop.
class IFrameHorecaRetail : public IWorkArea
{
public:
    // The saved display mode, the revenue shows, then the shop products.
    virtual void Bind() = 0;
    // Closes the horeca tables and destroys the product matrix.
    virtual void Reset() = 0;
    // Adds the product whose barcode is the trimmed text of the barcode box, and clears the box.
    virtual void AddOrderWhenBarcode() = 0;
    // The shop's barcode box (tbSearchEdit).
    virtual QLineEdit* SearchEdit() = 0;
};

// TFrameHorecaRetailRight: the shop's right-hand panel.
class IFrameHorecaRetailRight : public IWorkArea
{
public:
    virtual void Bind() = 0;
    virtual void Reset() = 0;
};

// TfrmHorecaRetailReserveTable: table booking.
class IfrmHorecaRetailReserveTable : public IWorkAreaDialog
{
public:
    virtual void CustomShowViaTableId(int tableId) = 0;
};

// TFormHorecaRetailChecks: "Openstaande tafel rekeningen".
class IFormHorecaRetailChecks : public IWorkAreaDialog
{
};
