/*
 * Holds, per gift card kind the dialog sells, which dialog rows show or hide and how the dialog
 * behaves. It also supplies the window-free steps of a card sale: formatting amounts, checking a
 * typed amount against the looked-up card's activation or reload limits, turning a date-time into
 * a decimal millisecond reference, and building an order item from a card line. Validate uses
 * FixedAmount and MoneyAmount for its messages, and the kind table is read only through
 * CardSaleKindRows.
 */
#include "visitors/cards/uGiftCardSale.h"

#include "core/Helpers.h"

namespace {

using R = TCardSaleRow;

// One entry per sold kind; any kind not listed gets nullptr from CardSaleKindRows. The last two
// flags are AmountEnabled then IsWallet. The two wallet kinds differ only in external type
// (StripCard or Wallet), in whether CurrentBalance or Units is hidden, and in whether the amount
// may be typed.
const TCardSaleKindRows kKindRows[] = {
    {TGiftCardKind::BioscoopBon, "Contact maken met de Bioscoopbon server", TExternalType::DutchCinemaCard,
     {R::MinActivation, R::MaxActivation, R::IsUsable, R::ValidUntil, R::CurrentBalance, R::IsActivated,
      R::IsReloadable, R::MinReload, R::MaxReload},
     {R::Status, R::Units, R::DoActivate, R::UpdateCard}, true, false},
    {TGiftCardKind::ZelkopayAsUnit, "Contact maken met de ZK Wallet server", TExternalType::StripCard,
     {R::Products},
     {R::Status, R::CurrentBalance, R::IsUsable, R::MinActivation, R::MaxActivation, R::MinReload}, false, true},
    {TGiftCardKind::ZelkopayAsWallet, "Contact maken met de ZK Wallet server", TExternalType::Wallet,
     {R::Products},
     {R::Status, R::Units, R::IsUsable, R::MinActivation, R::MaxActivation, R::MinReload}, true, true},
    {TGiftCardKind::InterSolveGiftCardMusea, "Contact maken met de Museumkaart server", TExternalType::InterSolve,
     {R::IsUsable, R::CurrentBalance, R::IsActivated},
     {R::Status, R::Units, R::MinActivation, R::MaxActivation, R::IsReloadable, R::MinReload, R::MaxReload,
      R::DoActivate, R::ValidUntil, R::UpdateCard},
     false, false},
};

} // namespace

const TCardSaleKindRows* CardSaleKindRows(TGiftCardKind kind)
{
    // A linear search in which the first entry with a matching kind wins, so a later duplicate of
    // a kind would never be returned.
    for (const auto& rows : kKindRows)
        if (rows.Kind == kind)
            return &rows;
    return nullptr;
}

namespace CardSale {

QString FixedAmount(const Currency& amount)
{
    // An empty QChar as thousands separator gives the ungrouped form: 1234.5 becomes 1234,50 when
    // the decimal separator is a comma.
    return amount.ToGrouped(2, Helpers::ProgramFormatSettings().DecimalSeparator, QChar());
}

QString MoneyAmount(const Currency& amount)
{
    const TFormatSettings& fs = Helpers::ProgramFormatSettings();
    // Grouped with the program's thousands separator first; AddCurrencySymbol then places the
    // symbol as CurrencyFormat says.
    return Helpers::AddCurrencySymbol(amount.ToGrouped(2, fs.DecimalSeparator, fs.ThousandSeparator), fs.CurrencyString,
                                      fs.CurrencyFormat);
}

TAmountCheck Validate(TGiftCardKind kind, const TRecordView* card, const QString& cardNumber, const QString& amountText)
{
    TAmountCheck check;
    // Without a card row the result is not Ok and has an empty message, which tells it apart from
    // a rejected amount.
    if (!card)
        return check;
    const bool museum = kind == TGiftCardKind::InterSolveGiftCardMusea;
    // Only the museum kind checks the barcode: after trimming it must be exactly 19 characters,
    // all digits, and any other input fails before the amount is read.
    if (museum) {
        const QString number = cardNumber.trimmed();
        if (number.size() != 19 || !Helpers::IsDigitOnly(number)) {
            check.Message = QStringLiteral("Het formaat van de Museum jaarkaart barcode is onjuist.");
            return check;
        }
    }
    // Text that is no amount counts as nothing, so it falls outside every limit.
    const Currency amount = Helpers::TryStToFl(amountText.trimmed()).value_or(Currency());
    // A card still needing activation is held to the activation limits and asks for the amount to
    // be reset; an activated card must be rechargeable and is held to the reload limits.
    if (card->AsBoolean(QStringLiteral("needsActivation"))) {
        const Currency min = card->AsCurrency(QStringLiteral("minActivationValue"));
        const Currency max = card->AsCurrency(QStringLiteral("maxActivationValue"));
        // Both bounds are inclusive: with min 5 and max 150, both 5 and 150 pass while 4.99 fails.
        // Unparseable text has become zero, so it fails whenever min is above zero.
        if (amount < min || amount > max) {
            check.ResetAmount = true;
            check.Message = QStringLiteral("Het activatie bedrag is minimaal ") + FixedAmount(min)
                            + QStringLiteral(" en maximaal ") + FixedAmount(max);
            return check;
        }
    } else {
        if (!card->AsBoolean(QStringLiteral("isRechargable"))) {
            // For the museum kind an activated card cannot be reloaded, so its message refuses the
            // sale of activated cards instead of speaking of reloading.
            check.Message = museum ? QStringLiteral("Kan geen geactiveerde kaarten verkopen.")
                                   : QStringLiteral("Deze kaart kan niet worden opgeladen");
            return check;
        }
        const Currency min = card->AsCurrency(QStringLiteral("minReloadValue"));
        const Currency max = card->AsCurrency(QStringLiteral("maxReloadValue"));
        // Unlike the activation branch, ResetAmount stays false here, and the limits are shown
        // with grouping and the currency symbol.
        if (amount < min || amount > max) {
            check.Message = QStringLiteral("Het opwaarderingsbedrag is minimaal ") + MoneyAmount(min)
                            + QStringLiteral(" en maximaal ") + MoneyAmount(max);
            return check;
        }
    }
    check.Ok = true;
    return check;
}

QString MillisecondReference(const QDateTime& now)
{
    // Counted on the wall clock, as the reference has always been made: no time-zone shift.
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), now.timeSpec());
    const qint64 days = epoch.date().daysTo(now.date());
    // Example: now at 31 December 1899 00:00:01.000 gives 1 day, so 86400000 + 1000 = 86401000.
    const qint64 ms = days * 86400000LL + now.time().msecsSinceStartOfDay();
    return QString::number(ms);
}

TOrderItem OrderItem(const TCardLine& line)
{
    TOrderItem item;
    // A card sale always adds one unit, with rank and sort order 0 and priority 3; the sales price
    // fills both ProductPrice and SalePrice.
    item.Count = 1;
    item.TicketTypeId = line.ProductId;
    item.RankId = 0;
    item.ProductPrice = line.SalesPrice;
    item.SalePrice = line.SalesPrice;
    item.BookPrice = line.BookingPrice;
    item.BTW = line.Vat;
    item.SortOrder = 0;
    item.Ticketname = line.Name;
    item.ShowTitle = line.Name;
    item.Prio = 3;
    item.ShowId = line.ShowId;
    item.ExtraInfo = line.ExtraInfo;
    // The external type is stored on the order item as its integer value.
    item.ExternalTypeId = int(line.ExternalType);
    item.ExternalRef1 = line.ExternalRef1;
    item.ExternalRef2 = line.ExternalRef2;
    return item;
}

} // namespace CardSale
