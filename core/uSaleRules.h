#pragma once
// The rules of the sale that the main window asks before and after a commit, without a widget: the
// checks that may stop a commit (in their fixed order, each with its words and the dialog it needs),
// the printing blockage of tickets that may be collected only shortly before their show, and what the
// order status of a commit answer means for the cashier.
#include "core/Currency.h"
#include "core/ServerResult.h"
#include "core/ZKClasses.h"
#include "core/uCommon.h"

#include <QDateTime>
#include <QString>

#include <functional>

class MemTable;

// ---------------------------------------------------------------- the checks before a commit

// What the card module answers at the commit. The defaults are those of a venue without cards.
struct TCommitCardAnswers
{
    bool ExternalToChargeOrToRegister = false;
    bool RebookValid = true;     // rebooked tickets on cards may be rebooked
    QString RebookReason;        // why not, when RebookValid is false
    bool InterSolveCardsToRedeem = false;
    bool MuseaCardsToRedeem = false;
    bool BGLCardsToRedeem = false;
    bool CinevilleAndNeedsToCharge = false;
    bool WalletAndNeedsToValidateUnitCards = false;
    bool WalletAndNeedsToChargeUnitCards = false;
    bool DutchCinemaCardAndNeedsToChargeCard = false;
    bool WalletAndNeedsToChargeWallet = false;
};

// The order as the checks before the quick payment row see it.
struct TCommitOrderFacts
{
    bool PickingProduct = false;        // the order panel waits for a product to pick for an action
    bool HasOrder = false;
    bool HasOrderLines = false;
    bool HasDeskPaymentTypes = false;
    int OrderLineCount = 0;             // every line, unfiltered
    int MaxItems = 500;
    bool VisitorLoaded = false;
    bool QuickVisitor = false;          // the loaded visitor is a quick visitor without full details
    bool PassProductInCart = false;
    bool OnAccountPayment = false;      // a payment row of the invoice type
};

// The payments and the cards, as they stand once the quick payment row is in.
struct TCommitPaymentFacts
{
    bool PinPaymentToComplete = false;  // a PIN payment row on a PIN desk, and the order is not paid yet
    QString PinComPort;
    Currency OrderTotal;                // the checked lines
    Currency PaymentTotal;
    bool MayWithdrawExtraCash = false;
    bool PinConfirmed = false;          // the cashier already agreed to pay out the difference
    bool PrintTicket = false;           // Print was on when the checks started
    bool PrintSelectable = true;        // the Print toggle can be pressed (a printer is chosen)
    TCommitCardAnswers Cards;
};

enum class TCommitCheckKind : uint8_t {
    Passed,                  // nothing stops the commit
    PickProduct, NoOrder, NoOrderLines, NoDeskPaymentTypes, TooManyLines,
    PassNeedsVisitor, QuickVisitorOnAccount, QuickVisitorPass,
    PinPortMissing, RebookOnCards,
    InterSolveCards, MuseaCards, BGLCards,
    PaymentsDiffer,          // the payments fall short, or exceed without the right to pay out
    ConfirmExtraCash,        // the payments exceed the order: ask before paying out the difference
    CinevilleCards, CinevilleNeedsPrint,
    StripCardsToValidate, StripCardsToCharge, DutchCinemaCardToCharge, WalletToCharge
};

// How the window shows a stopping check.
enum class TCommitCheckDialog : uint8_t {
    None,          // silently (also: the check passed)
    Message,       // a plain message
    NotPossible,   // a "Niet mogelijk" dialog
    Notification,  // a notification of NotificationType
    UnitCards,     // the unit-card dialog; it runs the checks again when done
    AutoCharge,    // the charging dialog; it runs the checks again when charged
    ExtraCash      // the "Bijpinnen" question; OK pays out ExtraCash and runs the checks again
};

struct TCommitCheck
{
    TCommitCheckKind Kind = TCommitCheckKind::Passed;
    TCommitCheckDialog Dialog = TCommitCheckDialog::None;
    QString Text;
    QString Caption;
    TNotificationType NotificationType = TNotificationType::Error;
    TGiftCardKind CardKind = TGiftCardKind::None;   // for the card dialogs
    TExternalType ExternalType = TExternalType::NoExternal;
    Currency ExtraCash;                              // payments minus order total

    bool Stops() const { return Kind != TCommitCheckKind::Passed; }
};

// The first check that stops the commit, in the fixed order; Passed when none does. Once the order's
// checks pass, `addQuickPayment` is called (it adds the quick payment row when the order has none and
// gives the payment facts as they then stand).
TCommitCheck FirstStoppingCommitCheck(const TCommitOrderFacts& order,
                                      const std::function<TCommitPaymentFacts()>& addQuickPayment);

// ---------------------------------------------------------------- the printing blockage

// A ticket type with a blockage of `minutes` may be printed only from that many minutes before its
// show: true while the show is further away.
bool PrintingIsBlocked(int minutes, const QDateTime& showStart, const QDateTime& now);

// The message for the checked order lines whose printing is still blocked; empty when none is.
QString PrintingBlockageMessage(const MemTable& orderLines, const QDateTime& now);

// ---------------------------------------------------------------- the commit answer

// What a commit answer without error means, by the order status it gives (`TransactieStatus`).
struct TCommitAnswerOutcome
{
    QString Notification;           // an information notification; empty for none
    bool Processed = false;         // paid or authorised: print, or say it was not printed; pass printing
    bool Print = false;             // start printing (Print on, or an invoice in the answer)
    QString NotPrinted;             // the second notification when nothing is printed
    QString ReservationNumber;      // a message with the reservation number; empty for none
};

TCommitAnswerOutcome CommitAnswerOutcome(int transactieStatus, const QString& resultMessage, bool printPressed,
                                         bool hasInvoice, bool reservationPopup, int reservationId);
