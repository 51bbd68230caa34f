#pragma once
// TfrmBookback ("Terugboeken"): books the selected lines of the loaded order back. The cashier picks the
// payment type the money goes back to (the order's payments shown, the one that paid most of those the
// desk can pay back pressed; cards and PIN are not offered) and the till that books the
// refund (the logged-in till, changeable only with the right to book back at another till). For a
// reservation there is nothing to refund: the dialog only asks whether the items are to be removed.
#include "ui/uFormDialogBase.h"

class QButtonGroup;
class QLabel;
class QScrollArea;
class QToolButton;

class TfrmBookback : public TDialogBase
{
    Q_OBJECT
public:
    explicit TfrmBookback(QWidget* parent = nullptr);

    int BookbackTilloraId = 0;        // the till that books the refund; 0 until the till list is built
    int BookbackPaymentTypeId = -1;   // the payment type of the refund; -1 none chosen
    int OrginalBookedBackId = -1;     // the payment type the order was paid with (its first payment); -1 none found
    int PreselectedPaymentTypeId = -1;   // of the order's payment types the desk can pay back, the one that paid most

    void LoadData() override;
    void DoOk() override;
    // Reads the order's payments: what it was paid with (shown) and the type preselected for the refund.
    void ReadOrderPayments();
    void BuildAvailablePaymentTypesGrid();
    void BuildTilloraGrid();
    void ButtonPaymentTypeTemplateClick(QToolButton* button);
    void ButtonTilloraTemplateClick(QToolButton* button);

    QWidget* GridPanelLayout1;
    QWidget* LayoutPaymentTypes;
    QLabel* lblPaymentTypes;
    QLabel* lblPaidWith;
    QScrollArea* VertScrollBoxPaymentTypes;
    QWidget* LayoutTilloras;
    QLabel* lblTilloras;
    QScrollArea* VertScrollBoxTillora;

    QList<QToolButton*> PaymentTypeButtons() const;
    QList<QToolButton*> TilloraButtons() const;

protected:
    void FormShow() override;

private:
    QToolButton* AddListButton(QScrollArea* box, QButtonGroup* group, const QString& caption, int id);
    void PressAtTop(QScrollArea* box, QToolButton* button);
    QButtonGroup* fPaymentGroup;
    QButtonGroup* fTilloraGroup;
    bool fBooking = false;
};
