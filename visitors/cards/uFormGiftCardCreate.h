#pragma once
// TformGiftCardCreate: makes a new card of the venue's wallet product (a strip card or a money
// wallet). The cashier picks a card type, the dialog proposes a generated code, and OK creates the
// card and announces it with TNewZKWalletMessage, so the card sale dialog that opened this one looks
// it up at once. While open it narrows the shared card types to the kind; closing gives them back whole.
#include "core/uCommon.h"
#include "ui/uFormDialogBase.h"

class QComboBox;
class QLabel;
class QLineEdit;
class TTQButton;

class TformGiftCardCreate : public TDialogBase
{
    Q_OBJECT
public:
    explicit TformGiftCardCreate(QWidget* parent = nullptr);
    ~TformGiftCardCreate() override;

    void CustomShow(TGiftCardKind GiftcardKind);
    bool LengthCodeOk() const;
    void GenerateCode();
    void DoOk() override;

    QComboBox* cmbCardTypes;
    QLineEdit* tbCode;
    TTQButton* btnRefresh;
    QLabel* lblExplaination;

protected:
    void FormClose() override;

private:
    void FillCardTypes();
    void ReleaseCardTypes();
    TGiftCardKind fGiftcardKind = TGiftCardKind::None;
    bool fTypesRestricted = false;
};
