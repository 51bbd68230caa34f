#pragma once
// TFormPinExternal ("Pin transactie"): has the card payment of the current order made on the cloud
// payment terminal, shows that it runs, and marks the order's terminal payment done or shows why it
// failed and offers to try again. The opener sets IsCompleted and calls StartPinTerminal.
#include "orders/terminal/TerminalContext.h"
#include "orders/terminal/uAdyenTerminalPayment.h"
#include "ui/uFormDialogBase.h"

#include <functional>

class QLabel;

class TFormPinExternal : public TDialogBase
{
    Q_OBJECT
public:
    explicit TFormPinExternal(QWidget* parent = nullptr);

    // Starts (or restarts) the payment.
    void StartPinTerminal();
    std::function<void(bool)> IsCompleted;

    int Attempt() const { return fAttempt; }
    bool PaymentRunning() const { return fRunning; }
    TAdyenTerminalPayment* TerminalClient() const { return fAdyenTerminalPayment; }

    QLabel* lblStatus;
    QLabel* lblReason;
    TTQButton* btnRetryPayment;
    // Shown when the outcome of a payment is unknown: the cashier has checked the terminal's receipt
    // and found no payment. Only then does "Opnieuw" start a new one.
    TTQButton* btnReceiptChecked;
    bool OutcomeUnknown() const { return fOutcomeUnknown; }

    void DoCancel() override;
    void btnCloseClick() override;

private:
    void PaymentFinished(const TTerminalOrderStatus& status);
    int FindOpenTerminalPayment() const;   // the row's Id field value; -1 when none

    int fAttempt = 0;
    TAdyenTerminalPayment* fAdyenTerminalPayment;
    TTerminalContext fContext;
    int fPaymentRowId = -1;
    bool fRunning = false;
    bool fOutcomeUnknown = false;
};
