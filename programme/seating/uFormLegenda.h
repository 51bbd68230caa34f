#pragma once
// TfrmLegend: "Legenda betaalwijzen", the colours of the room map: the fixed colours of the seat
// states and the colour of every payment type used in the payment view. Changes nothing.
#include "ui/uFormDialogBase.h"

#include <QFrame>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

class TfrmLegend : public TDialogBase
{
    Q_OBJECT
public:
    explicit TfrmLegend(QWidget* parent = nullptr);
    ~TfrmLegend() override;

    QFrame* RectangleSelfLocked;
    QFrame* RectangleOther;
    QFrame* RectangleBusy;
    QFrame* RectScanned;
    QFrame* RectSelected;
    QFrame* RectangleBlocked;
    QFrame* RectangleSameOrder;
    QScrollArea* VertScrollBoxPaymentTypes;
    QWidget* LayoutTemplate;
    QLabel* LblTemplateName;
    QFrame* rectTemplateColor;

    // The payment rows, in the order of the payment types.
    const std::vector<QWidget*>& PaymentRows() const { return fPaymenTypeList; }
    // The colour a square shows.
    static QRgb SquareColor(const QFrame* square);

protected:
    void FormShow() override;

private:
    std::vector<QWidget*> fPaymenTypeList;   // owned by the scroll box's content
    QWidget* fPaymentHost;
    QVBoxLayout* fPaymentLayout;
};
