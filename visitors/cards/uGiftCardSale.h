#pragma once
// The rules of a card sale that need no window: which rows of the card sale dialog each card kind
// shows, the amount check against the card's limits, the order line a sale adds, and the reference
// a voucher or museum sale carries.
#include "core/Currency.h"
#include "core/MemTable.h"
#include "core/ZKClasses.h"
#include "core/uCommon.h"

#include <QDateTime>
#include <QString>
#include <vector>

// The information rows of the card sale dialog (and the product drop-down beside the amount).
enum class TCardSaleRow {
    Units, CurrentBalance, DoActivate, IsActivated, IsUsable, MinActivation, MaxActivation, IsReloadable,
    MinReload, MaxReload, ValidUntil, Status, UpdateCard, Products
};

// What the dialog does per kind when it (re)initialises its controls.
struct TCardSaleKindRows
{
    TGiftCardKind Kind;
    const char* ConnectingText;          // the busy mask's text during requests
    TExternalType ExternalType;          // on the order line
    std::vector<TCardSaleRow> Shown;
    std::vector<TCardSaleRow> Hidden;
    bool AmountEnabled;                  // the amount edit may be typed in
    bool IsWallet;                       // activation and validity may change with DeActivateWallet
};

// The rows of a kind the dialog sells; none for the other kinds (they leave the controls as they are).
const TCardSaleKindRows* CardSaleKindRows(TGiftCardKind kind);

namespace CardSale {
// "5,00": two decimals, the program's decimal separator, no grouping and no symbol.
QString FixedAmount(const Currency& amount);
// "€ 1.234,50": the program's currency format with two decimals.
QString MoneyAmount(const Currency& amount);

// The outcome of checking an amount against the card.
struct TAmountCheck
{
    bool Ok = false;
    QString Message;             // empty when Ok (and for a missing card)
    bool ResetAmount = false;    // the amount edit goes back to the minimal activation amount
};
// Checks the typed amount against the looked-up card. `card` is null without a card row.
TAmountCheck Validate(TGiftCardKind kind, const TRecordView* card, const QString& cardNumber, const QString& amountText);

// The milliseconds from 30 December 1899 00:00 to `now` (local time as the clock gives it), in decimal.
QString MillisecondReference(const QDateTime& now);

// The product line of a card sale as the main window adds it to the order.
struct TCardLine
{
    int ProductId = 0;
    Currency SalesPrice;
    Currency BookingPrice;
    QString Name;
    QString ExtraInfo;
    int ShowId = 0;
    TExternalType ExternalType = TExternalType::NoExternal;
    QString ExternalRef1;
    QString ExternalRef2;
    Currency Vat;
};
TOrderItem OrderItem(const TCardLine& line);
} // namespace CardSale
