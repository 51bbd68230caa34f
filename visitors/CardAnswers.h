#pragma once
// What the back end's card answers mean for money. An exchange that went out is settled only by a
// readable answer that confirms it or refuses it in the back end's own words (an error flag, an error
// notification, a refusing status in a JSON body). Anything else (a dropped connection, a time-out, a
// gateway's status, a body that is not JSON or lacks the confirming members) leaves the outcome
// unknown: the card is looked up before anything is sent again. Widget-free: read by the charge
// dialog, the card module, the card scan and the fuzz target.
#include "core/Currency.h"
#include "core/ExchangeOutcome.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <optional>

// What one ChargeGiftCard or ValidateGiftCard answer says.
enum class TChargeVerdict {
    Charged,       // the answer confirms the charge of the amount asked (or the redemption)
    Refused,       // the answer says, in the back end's words, that nothing was charged or redeemed
    Unconfirmed,   // an answer that settles nothing: the card may or may not have been charged
};

// What confirms and refuses a charge of `asked` and a redemption, for the rule all exchanges share.
TExchangeWords ChargeWords(const Currency& asked);
TExchangeWords RedemptionWords(bool museum);

// The answer of one charge.
struct TChargeResult
{
    Currency chargeAmount;
    Currency prevBalance;
    Currency currentBalance;
    bool hasError = false;
    bool hasMessage = false;
    QString message;
    TChargeVerdict Verdict = TChargeVerdict::Unconfirmed;

    // Reads a reply for a charge of `asked`. Charged only with a status of 2xx, "hasError" present and
    // false, no error notification and "chargeAmount" equal to `asked`; Refused only on a JSON object
    // with "hasError" true or an error notification, whatever the status; otherwise `message` says why,
    // in the back end's words or in Dutch.
    static TChargeResult FromReply(const QByteArray& body, int httpStatus, const Currency& asked);
};

// What one ValidateGiftCard answer says of a redemption.
struct TRedemptionAnswer
{
    TChargeVerdict Verdict = TChargeVerdict::Unconfirmed;
    QString Message;   // refused: the back end's words; unconfirmed: why, in Dutch

    // Reads a reply. Refused on a JSON object with an error notification (or error flag), or whose
    // "status" carries a code other than 0 or 200 (the card's refusal, with its "Description"),
    // whatever the HTTP status. Confirmed only with an HTTP status of 2xx and a "status" whose code
    // is 0 or 200; a museum card's status is read by the card scan itself, so there any code confirms.
    static TRedemptionAnswer FromReply(const QByteArray& body, int httpStatus, bool museum);
};

// A card as a look-up showed it, for telling afterwards whether a charge or redemption took place.
struct TCardSnapshot
{
    Currency Balance;
    bool NeedsActivation = false;
    QMap<QString, bool> Vouchers;   // voucher id -> isValid

    bool operator==(const TCardSnapshot&) const = default;
};

// Where a kept card charge stands. Sent: its request went out and no answer is in yet (after a
// restart that is Unknown). Confirmed: the back end charged the card; the payment is money that moved
// and stays kept until the commit that carries it is confirmed. Unknown: the answer did not settle it.
// CommittedWithout: the card was charged, but the back end committed its order without this payment;
// kept until the cashier closes it once the money is settled in Zelkora.
enum class TKeptChargeState { Sent, Confirmed, Unknown, CommittedWithout };

// A card charge (or redemption) kept from the moment its request goes out: while its outcome is not
// known, by order, card and row until a look-up of the card has told what became of it; once
// confirmed, until its order's commit is confirmed.
struct TUnsettledCardCharge
{
    // Its own key, given when it is first written and kept with it; never a payment number.
    QString Id;
    int OrderId = 0;
    // The member whose order OrderId is (order numbers are each member's own): the session's member when
    // it was written. Empty only for a record of an earlier version not yet given its member
    // (TdmCards::LoadUnsettledCharges says which it gets).
    QString Member;
    // The payment or order line that carries it, e.g. "payment:3", "line:17"; one that no row carries
    // any more may bear a name no row can have ("payment:#" and its id).
    QString Row;
    QString Code;                          // the card code, trimmed; empty for one kept from an earlier run
    QString LastFour;                      // the card code's last four characters, for showing only
    int Kind = -1;                         // the card kind (TGiftCardKind's ordinal); -1: not known (older files)
    int PaymentTypeId = 0;                 // a payment: its payment type; 0 when not known
    QDateTime At;                          // when it went out; invalid when not known (older files)
    Currency Amount;                       // the amount asked
    QString VoucherId;                     // a coupon redemption: the voucher redeemed
    QString Reference;                     // the reference the redemption was made under
    std::optional<TCardSnapshot> Before;   // the card just before sending; none when it could not be looked up
    TKeptChargeState State = TKeptChargeState::Unknown;
    std::optional<Currency> After;         // confirmed: the card's balance after the charge, when known
    // What alone tells the card again (TdmCards::CodeMatchesCharge): a salted, slow hash of the whole
    // code (base64), with its salt. Empty in files of earlier versions: then no card tells it, and the
    // cashier settles it after checking in Zelkora.
    QString CodeSalt;
    QString CodeCheck;
    // Charged, and the last load of its order gave the order's state in a form this program cannot read:
    // nothing tells whether the order was committed with it. Named at log-in, closed by the cashier.
    bool OrderStateUnreadable = false;

    static QString PaymentRow(int paymentId) { return QStringLiteral("payment:%1").arg(paymentId); }
    static QString LineRow(int orderItemId) { return QStringLiteral("line:%1").arg(orderItemId); }
    bool IsPayment() const { return Row.startsWith(QLatin1String("payment:")); }
    // Not yet known to be charged: what a look-up of the card or the cashier has to settle.
    bool IsOpen() const { return State == TKeptChargeState::Sent || State == TKeptChargeState::Unknown; }
    // Charged, for an order still to be committed with it.
    bool IsCharged() const { return State == TKeptChargeState::Confirmed; }
    // Charged, and its order committed without it: the cashier closes it.
    bool IsCommittedWithout() const { return State == TKeptChargeState::CommittedWithout; }
};

enum class TChargeOutcome { Done, NotDone, Unknown };

// What became of an unsettled charge, judged from the card as it stands now (none: the look-up
// failed). Done: the voucher was used up, or the balance is lower by exactly the amount. NotDone: the
// card is exactly as before. Anything else cannot be told apart from a charge plus other use.
TChargeOutcome WhatBecameOf(const TUnsettledCardCharge& charge, const std::optional<TCardSnapshot>& now);

// The same for a new attempt on the row: a charge that took place settles it only when the attempt
// asks the same amount (and voucher); what was charged before a change of the row settles nothing.
TChargeOutcome WhatBecameOf(const TUnsettledCardCharge& charge, const std::optional<TCardSnapshot>& now,
                            const Currency& askedNow, const QString& voucherNow);

// An amount as the desk shows money: the program's separators and currency symbol.
QString CardMoneyText(const Currency& value);

// A strip-card balance in strips of the given price: a whole number when it divides, else with two
// decimals; thousands grouped. Exact for every balance (no overflow).
QString StripCountText(const Currency& balance, int centsPerStrip, QChar decimalSeparator, QChar thousandSeparator);
