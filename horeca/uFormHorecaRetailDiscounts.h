#pragma once
// TFormDiscounts ("Kies uw korting"): the shop's discounts as one large button each. A tap applies
// that discount to the current order and closes the dialog, whatever the outcome.
#include "ui/uFormDialogBase.h"

#include <QList>

class QScrollArea;
class QToolButton;
class QVBoxLayout;

class TFormDiscounts : public TDialogBase
{
    Q_OBJECT
public:
    explicit TFormDiscounts(QWidget* parent = nullptr);

    // The discount buttons in sortOrder order.
    void Bind();
    QList<QToolButton*> DiscountButtons() const { return fButtons; }

    QScrollArea* VertScrollBox1 = nullptr;

protected:
    void FormShow() override;

private:
    void btnCategoryTemplateClick(QToolButton* sender);

    QVBoxLayout* fButtonsLayout = nullptr;
    QList<QToolButton*> fButtons;
};

extern TFormDiscounts* FormDiscounts;
