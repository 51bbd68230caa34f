#pragma once
// TFrameOrderPaymentTypes: the payments block of the current-order panel: title with the time of
// payment and the total, the till, and the payment lines (which the panel adds).
#include "ui/ElidedLabel.h"

#include <QFrame>
#include <QList>
#include <QWidget>

class QLabel;
class TFrameOrderPaymentType;

class TFrameOrderPaymentTypes : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameOrderPaymentTypes(QWidget* parent = nullptr);

    // Puts a payment line at the vertical position within LayoutPayment.
    void AddLine(TFrameOrderPaymentType* line, int y);

    QFrame* PanelWrap;
    QWidget* LayoutPayment;
    QLabel* lblPaymentTitle;
    QLabel* lblTimeDateStamp;
    QLabel* lblTotal;
    QWidget* LayoutTilloraName;
    QLabel* LblTillora;
    TElidedLabel* lblTilloraName;   // the desk's name comes from the back end
    QList<TFrameOrderPaymentType*> Lines;

    static constexpr int Margin = 10;
    static constexpr int Padding = 10;
    static constexpr int TitleHeight = 60;   // title row and till row

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange();
};
