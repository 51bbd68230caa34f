#pragma once
// Card payments of the open order that dropping their row would lose: a wallet or voucher card that
// was charged for the order (ExtenalIsComplete), or whose charge went out without an answer that
// settles it. Every road that drops payment rows (wiping one in payment selection, wiping them all,
// throwing the order away, resetting the till) asks here first: the cashier is told which card, how
// much and for which order, and that the amount stays charged unless it is returned in Zelkora.
// "Nee" keeps the payment; a kept charged payment goes with the next commit without a new charge.
#include "core/Currency.h"

#include <QString>
#include <functional>
#include <vector>

class TFormBase;

// What the road would drop, as the question names it.
enum class TCardPaymentDrop {
    Row,           // "Wissen" on one payment row
    AllPayments,   // wiping every payment of the order
    Order,         // throwing the order away
    Reset,         // resetting the till
};

struct TCardPaymentAtStake
{
    int OrderId = 0;
    int PaymentRowId = 0;   // Id of the row in TableOrderPaymentTypes
    QString Code;           // the card code, trimmed
    Currency Amount;        // charged: the row's amount; unsettled: the amount asked
    bool Charged = false;   // false: the outcome of its charge is not known
};

// The payment rows of the open order at stake; with paymentRowId above 0 only that row.
std::vector<TCardPaymentAtStake> CardPaymentsAtStake(int paymentRowId = 0);

// The question's caption and text for these payments and this road (exposed for the tests).
QString CardPaymentsAtStakeCaption(const std::vector<TCardPaymentAtStake>& atStake);
QString CardPaymentsAtStakeText(const std::vector<TCardPaymentAtStake>& atStake, TCardPaymentDrop road);

// Runs drop at once when the road loses no card payment; otherwise asks over owner (not modal) and
// runs drop after "Ja", keep (when given) after "Nee" or closing. "Nee" is the key Enter presses.
void DropCardPaymentsAfterAsking(TFormBase* owner, TCardPaymentDrop road, int paymentRowId,
                                 std::function<void()> drop, std::function<void()> keep = {});
