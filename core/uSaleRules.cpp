/*
 * Decides, without any widget, whether a commit may go ahead, whether collecting tickets is still
 * blocked, and what a commit answer's status means for the cashier. FirstStoppingCommitCheck runs
 * the order checks first. Only when they all pass does it ask the caller for the payment facts and
 * run the payment checks. Each check returns at the first rule that stops, so the order of the
 * if-statements is the order in which the cashier meets problems. Stop, NotPossible and CardDialog
 * fill a TCommitCheck, and MoneyText formats amounts with the program's format settings;
 * PrintingBlockageMessage runs the order lines through PrintingIsBlocked and joins one translated
 * text per blocked line.
 */
#include "core/uSaleRules.h"

#include "core/Helpers.h"
#include "core/MemTable.h"
#include "core/uTranslatorHelp.h"

namespace {

// Base builder for every stopping result: sets kind, dialog and text, leaving caption,
// notification type, card fields and ExtraCash at their defaults.
TCommitCheck Stop(TCommitCheckKind kind, TCommitCheckDialog dialog, const QString& text = {})
{
    TCommitCheck check;
    check.Kind = kind;
    check.Dialog = dialog;
    check.Text = text;
    return check;
}

// A check shown in the "Niet mogelijk" dialog, which carries that caption.
TCommitCheck NotPossible(TCommitCheckKind kind, const QString& text)
{
    TCommitCheck check = Stop(kind, TCommitCheckDialog::NotPossible, text);
    check.Caption = QStringLiteral("Niet mogelijk");
    return check;
}

// A check that opens a card dialog: no text, but the card kind and external type the dialog works
// on, and its caption.
TCommitCheck CardDialog(TCommitCheckKind kind, TCommitCheckDialog dialog, TGiftCardKind cardKind,
                        TExternalType externalType, const QString& caption)
{
    TCommitCheck check = Stop(kind, dialog);
    check.CardKind = cardKind;
    check.ExternalType = externalType;
    check.Caption = caption;
    return check;
}

// Two decimals with the program's decimal and thousand separators, then the currency symbol placed
// as the program's currency format says.
QString MoneyText(const Currency& value)
{
    const TFormatSettings& fs = Helpers::ProgramFormatSettings();
    return Helpers::AddCurrencySymbol(value.ToGrouped(2, fs.DecimalSeparator, fs.ThousandSeparator),
                                      fs.CurrencyString, fs.CurrencyFormat);
}

// 1 to 6: nothing to commit, nothing to commit with, too much, or passes and quick visitors.
TCommitCheck FirstOrderCheck(const TCommitOrderFacts& o)
{
    using K = TCommitCheckKind;
    // An action still waiting for a product stops first, before the presence of an order is even
    // looked at.
    if (o.PickingProduct)
        return Stop(K::PickProduct, TCommitCheckDialog::Message,
                    QStringLiteral("Kies een product voor korting, breuk, promotie of eigen gebruik. Wil je dit niet? "
                                   "Verwijder dan de actie uit de transactie."));
    // No order or no lines stop with dialog None, so the window shows nothing for them.
    if (!o.HasOrder)
        return Stop(K::NoOrder, TCommitCheckDialog::None);
    if (!o.HasOrderLines)
        return Stop(K::NoOrderLines, TCommitCheckDialog::None);
    if (!o.HasDeskPaymentTypes)
        return Stop(K::NoDeskPaymentTypes, TCommitCheckDialog::Message,
                    QStringLiteral("Er zijn geen betaalwijzen actief voor deze kassa. Koppel in de backoffice "
                                   "minimaal 1 betaalwijze aan deze kassa."));
    // Strictly greater: with the default MaxItems of 500, 500 lines pass and 501 stop.
    if (o.OrderLineCount > o.MaxItems) {
        TCommitCheck check = Stop(K::TooManyLines, TCommitCheckDialog::Notification,
                                  QStringLiteral("Maximaal te bestellen is: ") + QString::number(o.MaxItems));
        check.NotificationType = TNotificationType::Error;
        return check;
    }
    // A pass needs any loaded visitor, and a quick visitor may neither buy on account nor buy a
    // pass; a quick visitor doing both gets the on-account message, as that is checked first.
    if (!o.VisitorLoaded && o.PassProductInCart)
        return NotPossible(K::PassNeedsVisitor, QStringLiteral("Een pas kan alleen op naam worden verkocht."));
    if (o.VisitorLoaded && o.QuickVisitor && o.OnAccountPayment)
        return NotPossible(K::QuickVisitorOnAccount,
                           QStringLiteral("Het is voor een snelle bezoeker niet mogelijk om op rekening te kopen."));
    if (o.VisitorLoaded && o.QuickVisitor && o.PassProductInCart)
        return NotPossible(K::QuickVisitorPass,
                           QStringLiteral("Het is voor een snelle bezoeker niet mogelijk een pas te kopen."));
    return {};
}

// 8 to 18, once the quick payment row is in.
TCommitCheck FirstPaymentCheck(const TCommitPaymentFacts& p)
{
    using K = TCommitCheckKind;
    using D = TCommitCheckDialog;
    const TCommitCardAnswers& cards = p.Cards;
    // A port of only blanks counts as missing; this stops only when there is also an external card
    // to charge or register.
    if (p.PinPaymentToComplete && p.PinComPort.trimmed().isEmpty() && cards.ExternalToChargeOrToRegister)
        return NotPossible(K::PinPortMissing, QStringLiteral("Dit is een pinkassa maar de com poort is niet gekoppeld."
                                                             "\n\nKies een andere betaalwijze of stel de correcte com "
                                                             "poort in."));
    // The card module's own reason becomes the dialog text.
    if (!cards.RebookValid)
        return NotPossible(K::RebookOnCards, cards.RebookReason);
    if (cards.InterSolveCardsToRedeem)
        return CardDialog(K::InterSolveCards, D::UnitCards, TGiftCardKind::InterSolveCoupon, TExternalType::InterSolve,
                          QStringLiteral("InterSolve kaart(en) invullen."));
    if (cards.MuseaCardsToRedeem)
        return CardDialog(K::MuseaCards, D::UnitCards, TGiftCardKind::InterSolveGiftCardMusea,
                          TExternalType::InterSolve, QStringLiteral("Museum kaart(en) invullen."));
    if (cards.BGLCardsToRedeem)
        return CardDialog(K::BGLCards, D::UnitCards, TGiftCardKind::InterSolveBGL, TExternalType::InterSolve,
                          QStringLiteral("BGL kaart(en) invullen."));
    // 13: the payments against the order total.
    const Currency extra = p.PaymentTotal - p.OrderTotal;
    // Worked example with an order of 20.00: payments of 18.00 give -2.00 and always stop here;
    // payments of 25.00 give 5.00 and stop here only when paying out is not allowed.
    if (extra < Currency() || (extra > Currency() && !p.MayWithdrawExtraCash)) {
        TCommitCheck check = Stop(K::PaymentsDiffer, D::Notification,
                                  QStringLiteral("Totaal bedrag klopt niet met meerdere betaalwijze"));
        check.NotificationType = TNotificationType::ErrorPopup;
        return check;
    }
    // Continuing the example: when paying out is allowed, 5.00 asks the Bijpinnen question with
    // ExtraCash 5.00, unless PinConfirmed says the cashier already agreed. Exactly equal totals
    // skip both checks.
    if (extra > Currency() && !p.PinConfirmed) {
        TCommitCheck check = Stop(K::ConfirmExtraCash, D::ExtraCash,
                                  QStringLiteral("Het totaal bedrag van de betaalwijzen is anders dan het totaal "
                                                 "bedrag van de kaarten. Is bijpinnen / contant geld uitgeven de "
                                                 "bedoeling?\n\n\nUitgifte bedrag: ")
                                      + MoneyText(extra));
        check.Caption = QStringLiteral("Bijpinnen");
        check.ExtraCash = extra;
        return check;
    }
    // Cineville cards are handled only while Print is on; otherwise the commit stops with a
    // message, plus a hint to pick a printer from the menu when the Print toggle cannot be
    // pressed.
    if (cards.CinevilleAndNeedsToCharge) {
        if (p.PrintTicket)
            return CardDialog(K::CinevilleCards, D::UnitCards, TGiftCardKind::Cineville, TExternalType::Cineville,
                              QStringLiteral("Cineville kaart(en) invullen."));
        QString text = QStringLiteral("Een Cineville kaart kan alleen worden afgehaald en aangemeld als een printer "
                                      "is geselecteerd en Print aan staat.");
        if (!p.PrintSelectable)
            text += QStringLiteral("\n\nGa naar het Menu en kies een printer.");
        return Stop(K::CinevilleNeedsPrint, D::Message, text);
    }
    // The remaining card steps: strip cards to validate get the unit-card dialog, and the three
    // charging cases get the auto-charge dialog, in this fixed order.
    if (cards.WalletAndNeedsToValidateUnitCards)
        return CardDialog(K::StripCardsToValidate, D::UnitCards, TGiftCardKind::ZelkopayAsUnit,
                          TExternalType::StripCard, QStringLiteral("Strippenkaart(en) invullen."));
    if (cards.WalletAndNeedsToChargeUnitCards)
        return CardDialog(K::StripCardsToCharge, D::AutoCharge, TGiftCardKind::ZelkopayAsUnit,
                          TExternalType::StripCard, QStringLiteral("Automatisch afwaarderen strippenkaarten."));
    if (cards.DutchCinemaCardAndNeedsToChargeCard)
        return CardDialog(K::DutchCinemaCardToCharge, D::AutoCharge, TGiftCardKind::BioscoopBon,
                          TExternalType::DutchCinemaCard, QStringLiteral("Automatisch afwaarderen Digitale Bioscoopbon"));
    if (cards.WalletAndNeedsToChargeWallet)
        return CardDialog(K::WalletToCharge, D::AutoCharge, TGiftCardKind::ZelkopayAsWallet, TExternalType::Wallet,
                          QStringLiteral("Automatisch afwaarderen cadeaubon"));
    // A default TCommitCheck is Passed with dialog None.
    return {};
}

} // namespace

TCommitCheck FirstStoppingCommitCheck(const TCommitOrderFacts& order,
                                      const std::function<TCommitPaymentFacts()>& addQuickPayment)
{
    // When the order check stops, its result is returned as is, so addQuickPayment is never called
    // then.
    if (TCommitCheck check = FirstOrderCheck(order); check.Stops())
        return check;
    // Without a callback the payment checks see default facts, which pass them all: both totals
    // zero, no cards, rebooking valid, no PIN payment.
    return FirstPaymentCheck(addQuickPayment ? addQuickPayment() : TCommitPaymentFacts{});
}

// ---------------------------------------------------------------- the printing blockage

bool PrintingIsBlocked(int minutes, const QDateTime& showStart, const QDateTime& now)
{
    // Whole minutes between now and the start, as the back end counts them.
    return minutes > 0 && showStart.isValid() && showStart > now && now.secsTo(showStart) / 60 > minutes;
}

QString PrintingBlockageMessage(const MemTable& orderLines, const QDateTime& now)
{
    QString message;
    // An inactive table gives an empty message, the same as no blocked line.
    if (!orderLines.Active())
        return message;
    // Every record is visited; unchecked lines are skipped, and so are lines without a positive
    // blockage, without a valid start, or whose show is near enough.
    for (int i = 0; i < orderLines.RecordCount(); ++i) {
        const TRecordView line = orderLines.Record(i);
        if (!line.AsBoolean(QStringLiteral("IsChecked")))
            continue;
        const int minutes = line.AsInteger(QStringLiteral("MinutesBlockagePrinting"));
        // Whole minutes are counted by truncation: with a blockage of 30, a show 45 min 59 s away
        // gives 2759 / 60 = 45 > 30, so it is blocked; a show 30 min 59 s away gives 1859 / 60 =
        // 30, which is not more than 30, so it may be printed.
        if (!PrintingIsBlocked(minutes, line.AsDateTime(QStringLiteral("ShowDateTimeStart")), now))
            continue;
        // The translated text carries three %s markers, filled in order with the ticket type name,
        // the grouping title and the minutes; each replace takes the first marker still left.
        QString text = TLangHelper::DoGetText(TLangRes::BlockagePrintingInMinutes);
        for (const QString& arg : {line.AsString(QStringLiteral("TicketTypeName")),
                                   line.AsString(QStringLiteral("OrderDetailGroupingTitle")), QString::number(minutes)})
            text.replace(text.indexOf(QStringLiteral("%s")), 2, arg);
        // Each line's text ends with two carriage returns, the last one included.
        message += text + QStringLiteral("\r\r");
    }
    return message;
}

// ---------------------------------------------------------------- the commit answer

TCommitAnswerOutcome CommitAnswerOutcome(int transactieStatus, const QString& resultMessage, bool printPressed,
                                         bool hasInvoice, bool reservationPopup, int reservationId)
{
    TCommitAnswerOutcome outcome;
    // Statuses 0 and 1 count as processed and 2 as a reservation; any other status returns the
    // default outcome, with no notification and no printing.
    switch (transactieStatus) {
    case 0:   // paid
    case 1:   // authorised
        outcome.Processed = true;
        // An empty server message gives the fixed text; otherwise the message follows "Kaarten
        // verwerkt. ".
        outcome.Notification = resultMessage.isEmpty() ? QStringLiteral("De kaarten zijn verwerkt.")
                                                       : QStringLiteral("Kaarten verwerkt. ") + resultMessage;
        // Printing starts when Print was pressed or the answer has an invoice; otherwise
        // NotPrinted repeats the notification with " Niet geprint." added.
        outcome.Print = printPressed || hasInvoice;
        if (!outcome.Print)
            outcome.NotPrinted = outcome.Notification + QStringLiteral(" Niet geprint.");
        break;
    case 2:   // reservation
        // The server message is appended even when it is empty, leaving a trailing space.
        outcome.Notification = QStringLiteral("Reservering gemaakt. ") + resultMessage;
        // Example: reservationId 1234 gives "Reserveringsnummer: R1234"; without the popup
        // setting, ReservationNumber stays empty.
        if (reservationPopup)
            outcome.ReservationNumber = QStringLiteral("Reserveringsnummer: R") + QString::number(reservationId);
        break;
    default:
        break;
    }
    return outcome;
}
