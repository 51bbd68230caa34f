#pragma once
// Card payments of the open order that dropping their row would lose: a wallet or voucher card that
// was charged for the order (ExtenalIsComplete), or whose charge went out without an answer that
// settles it, and the same for card charges made for order lines. Every road that takes payments or
// charged lines away (wiping one in payment selection, wiping them all, deleting lines, throwing the
// order away, resetting the till, the reservation key, opening another order, logging out) asks here first, with
// one question: the cashier is told which card, how much and for which order, and that the amount
// stays charged unless it is returned in Zelkora. "Nee" keeps the payment; a kept charged payment goes
// with the next commit without a new charge.
//
// The record of each charge (TdmCards, on disk) is what the payments are restored from: a confirmed
// charge of the open order comes back as a fixed payment at the amount charged.
#include "core/Currency.h"

#include "visitors/CardAnswers.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TFormBase;

// What the road would drop, as the question names it.
enum class TCardPaymentDrop {
    Row,           // "Wissen" on one payment row
    AllPayments,   // wiping every payment of the order
    Order,         // throwing the order away
    Reset,         // resetting the till
    Lines,         // deleting order lines charged on a card
    Reservation,   // the reservation key: a reservation carries no payments
    OtherOrder,    // opening another order: the payment stays with its own order
    Logout,        // logging out: the payment stays with its order, as for another order
};

struct TCardPaymentAtStake
{
    int OrderId = 0;
    int PaymentRowId = 0;   // Id of the row in TableOrderPaymentTypes (0: an order line's charge)
    int OrderItemId = 0;    // an order line's charge: the line
    QString Code;           // the card code, trimmed
    Currency Amount;        // charged: the row's amount; unsettled: the amount asked
    bool Charged = false;   // false: the outcome of its charge is not known
};

// The payment rows of the open order at stake; with paymentRowId above 0 only that row.
std::vector<TCardPaymentAtStake> CardPaymentsAtStake(int paymentRowId = 0);

// The payment rows of the open order that are not among atStake (cash, PIN, a card not charged), each
// as the question names it: "Contant € 12,50", "Cadeaubon € 5,00 (kaart ***0011)".
QStringList OtherPaymentsLeaving(const std::vector<TCardPaymentAtStake>& atStake);

// The question's caption and text for these payments and this road (exposed for the tests). Opening
// another order names every payment that leaves the desk with the open order, so it is asked also
// when no card is at stake.
QString CardPaymentsAtStakeCaption(const std::vector<TCardPaymentAtStake>& atStake);
QString CardPaymentsAtStakeText(const std::vector<TCardPaymentAtStake>& atStake, TCardPaymentDrop road);

// The card charges made for these order lines (ids) whose outcome is not known or that were charged.
std::vector<TCardPaymentAtStake> LineChargesAtStake(const QStringList& orderItemIds);

// A drop that ends later (on the back end's answer): it calls `dropped` once it is done, and never
// when it was refused.
using TCardDropThen = std::function<void(std::function<void()> dropped)>;

// Runs drop at once when the road loses no card payment (opening another order: no payment at all);
// otherwise asks over owner (not modal) and
// runs drop after "Ja", keep (when given) after "Nee" or closing. "Nee" is the key Enter presses.
// The record of a charged payment goes only once its drop is done and its row is gone from the open
// order (a drop refused, by the back end or by a rule here, keeps it); never on OtherOrder or Logout:
// there the payment stays with its order and comes back when that order is opened again. After "Ja",
// an order whose commit is in doubt is looked up first (TdmMain::LookUpOrderBeforeDrop): the drop goes
// only when the back end has it still open, and otherwise the road ends as after "Nee". A plain
// `drop` is done when it returns; a TCardDropThen says so itself.
void DropCardPaymentsAfterAsking(TFormBase* owner, TCardPaymentDrop road, int paymentRowId,
                                 std::function<void()> drop, std::function<void()> keep = {});
void AskBeforeDroppingCardPayments(TFormBase* owner, TCardPaymentDrop road, std::vector<TCardPaymentAtStake> atStake,
                                   std::function<void()> drop, std::function<void()> keep = {});
void AskBeforeDroppingCardPaymentsThen(TFormBase* owner, TCardPaymentDrop road, std::vector<TCardPaymentAtStake> atStake,
                                       TCardDropThen drop, std::function<void()> keep = {});

// After a drop that is done: the records of the charged ones among these whose row is no longer on
// the open order go (a row still there, or an order still open with it, keeps its record).
void ForgetDroppedCardCharges(const std::vector<TCardPaymentAtStake>& dropped);

// The confirmed charges of the open order come back (TdmCards::RestoreChargedPayments, which every
// order load runs). Returns how many came back.
int RestoreChargedPayments();

// A card payment that moves no money (€ 0,00 or less, and not charged) is no payment: the payment
// selection does not add one, and the order is not committed with one. The text names the cards of
// such payments of the open order; empty when there is none.
QString CardPaymentsWithoutAmountText();
// Why a card payment of `amount` is not added for this card (balance as looked up); empty: it may be.
QString CardPaymentWithoutAmountRefusal(const QString& code, const Currency& amount, const Currency& balance);

// Appends a charged payment of this charge to the open order (TdmCards::AppendChargedPayment).
int AppendChargedPayment(const TUnsettledCardCharge& charge, const QString& code, const Currency& balanceNow);
