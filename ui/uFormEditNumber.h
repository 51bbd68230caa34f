#pragma once
// TfrmEditNumber: the on-screen keypad with which the cashier types an amount on a touch screen.
// It checks the text, asks before accepting zero and hands the amount to OnCommitAmount.
#include "core/Currency.h"
#include "ui/uFormDialogBase.h"

#include <QPointer>
#include <functional>

class QLabel;
class QLineEdit;
#include <QMessageBox>
class QToolButton;

enum class TEditType { enCurrency, enNumber };

class TfrmEditNumber : public TDialogBase
{
    Q_OBJECT
public:
    // The largest amount accepted; the refusal message names the same figure.
    static inline const Currency cMaxAmount = Currency::FromUnits(10000);

    explicit TfrmEditNumber(QWidget* parent = nullptr);

    void InitCurrencyInput(const QString& name, Currency amount);
    void SetEditType(TEditType type);
    TEditType EditType() const { return fEditType; }
    void SetInitAmountInDisplay();
    void TrimValueToCurrency();
    void ClearEdit();
    void ReturnCurrencyResult();
    static QString MaxAmountMessage();

    std::function<void(Currency)> OnCommitAmount;

    // Handlers.
    void btnKeypadOKClick();   // the keypad's OK
    void btnKeypad0Click(int digit);
    void btnKeypadCommaSepClick();
    void btnBackspaceClick();
    void btnPlusMinClick();
    void btnKeypadFullClick() { SetInitAmountInDisplay(); }
    void btnClearEditClick() { ClearEdit(); }

    void LoadData() override;

    QLabel* lblProductName;
    QToolButton* btnPlusMin;
    QLineEdit* EditNumber;
    QLabel* lblCurrencySymbol;
    QToolButton* btnKeypad[10];
    QToolButton* btnBackspace;
    QToolButton* btnKeypadClear;
    QToolButton* btnKeypadFull;
    QToolButton* btnKeypadCommaSep;
    QToolButton* btnKeypadOK;
    QMessageBox* ZeroConfirmation() const { return fZeroConfirmation; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;   // EditNumberKeyDown

private:
    void ToggleSign(bool deleteSelectionFirst);
    void CommitAndClose(Currency value);

    TEditType fEditType = TEditType::enCurrency;
    QChar fDecimalSep = u',';
    Currency fInitAmout;
    QPointer<QMessageBox> fZeroConfirmation;
};
