#pragma once
// TFrameOrderPaymentType: one payment of the order: name and amount, and for a wallet or cinema
// voucher the card's barcode with its references.
#include "core/Currency.h"
#include "core/ZKClasses.h"

#include <QWidget>

class QLabel;

class TFrameOrderPaymentType : public QWidget
{
    Q_OBJECT
public:
    explicit TFrameOrderPaymentType(QWidget* parent = nullptr);

    // The panel fills the payment before binding.
    void SetPayment(int paymentTypeId, const QString& name, Currency amount, int externalRefTypeId,
                    const QString& externalRef1, const QString& externalRef2, const QString& extraInfo);
    void Bind();
    Currency PaymentAmount() const { return fAmount; }

    QWidget* LayoutPaymenTypeTitle;
    QLabel* lblPaymenTypeName;
    QLabel* lblPrice;
    QWidget* LayoutPaymentTypeDetail;
    QLabel* lblExtraInfo;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange();

    QString fPaymentTypeName;
    Currency fAmount;
    QString fExtraInfo;
    QString fExternalRef1;
    QString fExternalRef2;
    int fPaymentTypeId = 0;
    int fExternalRefTypeId = 0;
    TExternalType ExternalType = TExternalType::NoExternal;
};
