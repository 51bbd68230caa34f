#pragma once
// TformGetBarcode: the small dialog in which the cashier scans or types the barcode of a card offered
// as a means of payment. It only collects the code and hands it to its caller, which looks the card
// up, writes any problem into lblMessage and closes the dialog.
#include "core/uCommon.h"
#include "ui/uFormDialogBase.h"

#include <functional>

class QLabel;
class QLineEdit;

class TformGetBarcode : public TDialogBase
{
    Q_OBJECT
public:
    explicit TformGetBarcode(QWidget* parent = nullptr);

    // Appends ": " and the card name to the caption; called once before showing.
    void SetTitle(const QString& cardname);

    TGiftCardKind GiftCardKind = TGiftCardKind::None;
    std::function<void(const QString&)> OnGetBarcode;

    QLineEdit* EditBarcode;
    QLabel* lblMessage;

    // Enter in the edit box: a "ZK" prefix of a wallet card is dropped before the code is handed on.
    void EditBarcodeEnter();
    void btnYesClick();

protected:
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
