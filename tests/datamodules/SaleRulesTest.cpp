// The sale's rules without a window: the checks that stop a commit, each in its turn; the printing
// blockage around its limit; and what each order status of a commit answer means.
#include "core/Clock.h"
#include "core/MemTable.h"
#include "core/uSaleRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using K = TCommitCheckKind;
using D = TCommitCheckDialog;

// Every check holds: the first of them stops the commit.
struct TFacts
{
    // Facts about the order, read by the first group of checks.
    TCommitOrderFacts Order;
    // Facts about payment and cards; the checks can read them only through the lambda in Run.
    TCommitPaymentFacts Payment;

    // Sets every fact so that each check would stop on its own, e.g. 301 lines against a maximum
    // of 300 and 40 paid against a total of 50; each step's Resolve then clears exactly one of
    // them.
    TFacts()
    {
        Order.PickingProduct = true;
        Order.HasOrder = false;
        Order.HasOrderLines = false;
        Order.HasDeskPaymentTypes = false;
        Order.OrderLineCount = 301;
        Order.MaxItems = 300;
        Order.VisitorLoaded = false;
        Order.QuickVisitor = true;
        Order.PassProductInCart = true;
        Order.OnAccountPayment = true;
        Payment.PinPaymentToComplete = true;
        // A port of only blanks counts as no port; the matching step sets COM3.
        Payment.PinComPort = QStringLiteral("  ");
        Payment.OrderTotal = Currency::FromUnits(50);
        Payment.PaymentTotal = Currency::FromUnits(40);
        Payment.MayWithdrawExtraCash = true;
        Payment.PinConfirmed = false;
        Payment.PrintTicket = true;
        TCommitCardAnswers& c = Payment.Cards;
        c.ExternalToChargeOrToRegister = true;
        c.RebookValid = false;
        c.RebookReason = QStringLiteral("Deze kaarten staan op een kaart van een ander systeem.");
        // The chained assignments switch on all three card redeem checks at once.
        c.InterSolveCardsToRedeem = c.MuseaCardsToRedeem = c.BGLCardsToRedeem = true;
        c.CinevilleAndNeedsToCharge = c.WalletAndNeedsToValidateUnitCards = c.WalletAndNeedsToChargeUnitCards = true;
        c.DutchCinemaCardAndNeedsToChargeCard = c.WalletAndNeedsToChargeWallet = true;
    }

    // Hands over the order facts together with a lambda that returns a copy of Payment when
    // called; the optional counter counts those calls, so a test can see whether the payment facts
    // were asked for at all.
    TCommitCheck Run(int* quickPaymentCalls = nullptr) const
    {
        return FirstStoppingCommitCheck(Order, [this, quickPaymentCalls] {
            if (quickPaymentCalls)
                ++*quickPaymentCalls;
            return Payment;
        });
    }
};

struct TStep
{
    K Kind;                                // what stops while this check still holds
    // The kind of dialog or notification the stop is shown with.
    D Dialog;
    QString Text;                          // the dialog's or notification's text; the card dialog's caption
    std::function<void(TFacts&)> Resolve;  // makes this check pass, so the next one is reached
};

} // namespace

TEST(CommitPreChecks, EachCheckStopsTheCommitInItsTurnWithItsWordsAndDialog)
{
    // The steps are listed in the order the checks run, since each Resolve only lets the next Run
    // reach the following step.
    const std::vector<TStep> steps = {
        {K::PickProduct, D::Message,
         "Kies een product voor korting, breuk, promotie of eigen gebruik. Wil je dit niet? Verwijder dan de actie "
         "uit de transactie.",
         [](TFacts& f) { f.Order.PickingProduct = false; }},
        {K::NoOrder, D::None, "", [](TFacts& f) { f.Order.HasOrder = true; }},
        {K::NoOrderLines, D::None, "", [](TFacts& f) { f.Order.HasOrderLines = true; }},
        {K::NoDeskPaymentTypes, D::Message,
         "Er zijn geen betaalwijzen actief voor deze kassa. Koppel in de backoffice minimaal 1 betaalwijze aan deze "
         "kassa.",
         [](TFacts& f) { f.Order.HasDeskPaymentTypes = true; }},
        {K::TooManyLines, D::Notification, "Maximaal te bestellen is: 300", [](TFacts& f) { f.Order.OrderLineCount = 300; }},
        {K::PassNeedsVisitor, D::NotPossible, "Een pas kan alleen op naam worden verkocht.",
         [](TFacts& f) { f.Order.VisitorLoaded = true; }},
        {K::QuickVisitorOnAccount, D::NotPossible,
         "Het is voor een snelle bezoeker niet mogelijk om op rekening te kopen.",
         [](TFacts& f) { f.Order.OnAccountPayment = false; }},
        {K::QuickVisitorPass, D::NotPossible, "Het is voor een snelle bezoeker niet mogelijk een pas te kopen.",
         [](TFacts& f) { f.Order.PassProductInCart = false; }},
        {K::PinPortMissing, D::NotPossible,
         "Dit is een pinkassa maar de com poort is niet gekoppeld.\n\nKies een andere betaalwijze of stel de correcte "
         "com poort in.",
         [](TFacts& f) { f.Payment.PinComPort = QStringLiteral("COM3"); }},
        {K::RebookOnCards, D::NotPossible, "Deze kaarten staan op een kaart van een ander systeem.",
         [](TFacts& f) { f.Payment.Cards.RebookValid = true; }},
        {K::InterSolveCards, D::UnitCards, "InterSolve kaart(en) invullen.",
         [](TFacts& f) { f.Payment.Cards.InterSolveCardsToRedeem = false; }},
        {K::MuseaCards, D::UnitCards, "Museum kaart(en) invullen.",
         [](TFacts& f) { f.Payment.Cards.MuseaCardsToRedeem = false; }},
        {K::BGLCards, D::UnitCards, "BGL kaart(en) invullen.", [](TFacts& f) { f.Payment.Cards.BGLCardsToRedeem = false; }},
        {K::PaymentsDiffer, D::Notification, "Totaal bedrag klopt niet met meerdere betaalwijze",
         [](TFacts& f) { f.Payment.PaymentTotal = Currency::FromUnits(55); }},
        {K::ConfirmExtraCash, D::ExtraCash, "", [](TFacts& f) { f.Payment.PinConfirmed = true; }},
        {K::CinevilleCards, D::UnitCards, "Cineville kaart(en) invullen.",
         [](TFacts& f) { f.Payment.Cards.CinevilleAndNeedsToCharge = false; }},
        {K::StripCardsToValidate, D::UnitCards, "Strippenkaart(en) invullen.",
         [](TFacts& f) { f.Payment.Cards.WalletAndNeedsToValidateUnitCards = false; }},
        {K::StripCardsToCharge, D::AutoCharge, "Automatisch afwaarderen strippenkaarten.",
         [](TFacts& f) { f.Payment.Cards.WalletAndNeedsToChargeUnitCards = false; }},
        {K::DutchCinemaCardToCharge, D::AutoCharge, "Automatisch afwaarderen Digitale Bioscoopbon",
         [](TFacts& f) { f.Payment.Cards.DutchCinemaCardAndNeedsToChargeCard = false; }},
        {K::WalletToCharge, D::AutoCharge, "Automatisch afwaarderen cadeaubon",
         [](TFacts& f) { f.Payment.Cards.WalletAndNeedsToChargeWallet = false; }},
    };
    // One set of facts is carried through all steps, so at step i only the checks from step i on
    // still hold.
    TFacts facts;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const TStep& step = steps[i];
        SCOPED_TRACE(static_cast<int>(i));
        int quickPayments = 0;
        // The calls of the payment lambda are counted here; below, the declared order of K decides
        // from which kind on one call is expected.
        const TCommitCheck check = facts.Run(&quickPayments);
        EXPECT_EQ(check.Kind, step.Kind);
        EXPECT_EQ(check.Dialog, step.Dialog);
        // The unit-card and charge dialogs carry their text as caption; the extra cash dialog's
        // text holds an amount and is checked in the next test.
        const bool cardDialog = step.Dialog == D::UnitCards || step.Dialog == D::AutoCharge;
        if (cardDialog)
            EXPECT_EQ(check.Caption, step.Text);
        else if (step.Dialog != D::ExtraCash)
            EXPECT_EQ(check.Text, step.Text);
        // Every NotPossible stop carries the same caption, "Niet mogelijk".
        if (step.Dialog == D::NotPossible)
            EXPECT_EQ(check.Caption, "Niet mogelijk");
        // The quick payment row goes in only once the order's own checks have passed.
        EXPECT_EQ(quickPayments, check.Kind >= K::PinPortMissing ? 1 : 0);
        // Clears only this check's fact; e.g. paying 55 against 50 ends the shortfall, and the
        // next run stops to confirm 5 of extra cash.
        step.Resolve(facts);
    }
    // With every fact resolved nothing stops.
    EXPECT_FALSE(facts.Run().Stops());
}

TEST(CommitPreChecks, TheDialogsCarryWhatTheyNeed)
{
    TFacts f;
    f.Order = TCommitOrderFacts{true, true, true, true, 1, 500, true, false, false, false};
    f.Order.PickingProduct = false;
    // Default payment facts, then 25 paid against an order of 20: an overpayment the cashier may
    // pay out.
    f.Payment = TCommitPaymentFacts{};
    f.Payment.OrderTotal = Currency::FromUnits(20);
    f.Payment.PaymentTotal = Currency::FromUnits(25);
    f.Payment.MayWithdrawExtraCash = true;

    TCommitCheck check = f.Run();
    ASSERT_EQ(check.Kind, K::ConfirmExtraCash);
    EXPECT_EQ(check.Caption, "Bijpinnen");
    // The extra cash is what is paid minus the order total: 25 - 20 = 5.
    EXPECT_EQ(check.ExtraCash, Currency::FromUnits(5));
    EXPECT_TRUE(check.Text.startsWith("Het totaal bedrag van de betaalwijzen is anders dan het totaal bedrag van de "
                                      "kaarten. Is bijpinnen / contant geld uitgeven de bedoeling?\n\n\nUitgifte bedrag: "));
    // The amount ends the text, formatted with a euro sign and a decimal comma.
    EXPECT_TRUE(check.Text.endsWith(QStringLiteral("€ 5,00"))) << check.Text.toStdString();

    // Paying out needs the right to; a shortfall never passes, whatever the roles.
    f.Payment.MayWithdrawExtraCash = false;
    // Without the right to pay out, the same overpayment of 5 stops as a difference in totals,
    // shown as an error popup.
    check = f.Run();
    EXPECT_EQ(check.Kind, K::PaymentsDiffer);
    EXPECT_EQ(check.NotificationType, TNotificationType::ErrorPopup);
    f.Payment.MayWithdrawExtraCash = true;
    // 19,99 against 20 falls short by one cent and stops even with the right to pay out.
    f.Payment.PaymentTotal = Currency::FromCents(1999);
    EXPECT_EQ(f.Run().Kind, K::PaymentsDiffer);
    f.Payment.PaymentTotal = Currency::FromUnits(20);
    // Equal totals pass every check.
    EXPECT_FALSE(f.Run().Stops());

    // The unit-card and charging dialogs get their card kind and external type.
    f.Payment.Cards.WalletAndNeedsToChargeWallet = true;
    // A wallet to charge is reported with its card kind and external type.
    check = f.Run();
    EXPECT_EQ(check.CardKind, TGiftCardKind::ZelkopayAsWallet);
    EXPECT_EQ(check.ExternalType, TExternalType::Wallet);
    f.Payment.Cards.MuseaCardsToRedeem = true;
    // With museum cards also to redeem, that check runs before the wallet charge and is reported
    // first, with the museum card kind.
    check = f.Run();
    EXPECT_EQ(check.CardKind, TGiftCardKind::InterSolveGiftCardMusea);
    EXPECT_EQ(check.ExternalType, TExternalType::InterSolve);

    // Too many lines is an error notification.
    f.Order.OrderLineCount = 501;
    // 501 lines over a maximum of 500 stop with the maximum in the text, as a plain error rather
    // than a popup.
    check = f.Run();
    EXPECT_EQ(check.Kind, K::TooManyLines);
    EXPECT_EQ(check.Text, "Maximaal te bestellen is: 500");
    EXPECT_EQ(check.NotificationType, TNotificationType::Error);
}

TEST(CommitPreChecks, CinevilleWithoutPrintSaysToChooseAPrinterOnlyWhenPrintCannotBePressed)
{
    TFacts f;
    // The order's checks all pass, so only the pass card to charge, on the payment side, can stop.
    f.Order = TCommitOrderFacts{false, true, true, true, 1, 500, false, false, false, false};
    f.Payment = TCommitPaymentFacts{};
    f.Payment.Cards.CinevilleAndNeedsToCharge = true;
    const QString first = QStringLiteral("Een Cineville kaart kan alleen worden afgehaald en aangemeld als een printer "
                                         "is geselecteerd en Print aan staat.");
    // With Print off but a printer still selectable, the message is the first sentence alone.
    f.Payment.PrintTicket = false;
    f.Payment.PrintSelectable = true;
    TCommitCheck check = f.Run();
    EXPECT_EQ(check.Kind, K::CinevilleNeedsPrint);
    EXPECT_EQ(check.Dialog, D::Message);
    EXPECT_EQ(check.Text, first);
    // When no printer can be selected, the hint to choose one in the menu follows after a blank
    // line.
    f.Payment.PrintSelectable = false;
    EXPECT_EQ(f.Run().Text, first + "\n\nGa naar het Menu en kies een printer.");
}

TEST(PrintingBlockage, ATicketIsBlockedUntilItsMinutesBeforeTheShow)
{
    const QDateTime now(QDate(2025, 3, 5), QTime(18, 0));
    struct Case { const char* Name; int Minutes; QDateTime Start; bool Blocked; };
    // A ticket is blocked only when the start lies beyond the limit in whole minutes: 30 minutes
    // and 59 seconds counts as 30 and passes, 31 minutes is blocked; 0 minutes, a started show and
    // no start never block.
    const Case cases[] = {
        {"a minute beyond the limit", 30, now.addSecs(31 * 60), true},
        {"at the limit", 30, now.addSecs(30 * 60), false},
        {"part of a minute beyond the limit", 30, now.addSecs(30 * 60 + 59), false},
        {"a minute within the limit", 30, now.addSecs(29 * 60), false},
        {"two hours away", 30, now.addSecs(2 * 3600), true},
        {"no blockage", 0, now.addSecs(2 * 3600), false},
        {"the show has started", 30, now.addSecs(-60), false},
        {"no start", 30, QDateTime(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PrintingIsBlocked(c.Minutes, c.Start, now), c.Blocked);
    }
}

TEST(PrintingBlockage, TheMessageNamesEachCheckedBlockedLine)
{
    const QDateTime now(QDate(2025, 3, 5), QTime(18, 0));
    MemTable lines;
    lines.AddField(QStringLiteral("IsChecked"), TFieldKind::Boolean);
    lines.AddField(QStringLiteral("MinutesBlockagePrinting"), TFieldKind::Integer);
    lines.AddField(QStringLiteral("ShowDateTimeStart"), TFieldKind::DateTime);
    lines.AddField(QStringLiteral("TicketTypeName"), TFieldKind::String, 100);
    lines.AddField(QStringLiteral("OrderDetailGroupingTitle"), TFieldKind::String, 100);
    lines.Open();
    // Each added line is two hours before its show with a 30 minute blockage, so by time alone
    // every line is blocked.
    auto add = [&](bool checked, const char* type) {
        lines.AppendRecord({{QStringLiteral("IsChecked"), checked}, {QStringLiteral("MinutesBlockagePrinting"), 30},
                            {QStringLiteral("ShowDateTimeStart"), now.addSecs(2 * 3600)},
                            {QStringLiteral("TicketTypeName"), QString::fromLatin1(type)},
                            {QStringLiteral("OrderDetailGroupingTitle"), QStringLiteral("Hamlet 5-03 20:00")}});
    };
    add(false, "Volwassene");
    // An unchecked line is left out of the message even though it is blocked.
    EXPECT_TRUE(PrintingBlockageMessage(lines, now).isEmpty());
    add(true, "Kind");
    // The message names the checked line's ticket type, its grouping title and its minutes, and
    // ends with two carriage returns.
    EXPECT_EQ(PrintingBlockageMessage(lines, now),
              "Het is alleen mogelijk om kaartsoort 'Kind' voor 'Hamlet 5-03 20:00' 30 minuten voor aanvang af te halen. "
              "Deselecteer het kaartje om eventuele andere kaarten wel af te te halen.\r\r");
}

TEST(CommitAnswer, EachOrderStatusMeansItsOwnOutcome)
{
    struct Case {
        const char* Name;
        int Status;
        QString Message;
        bool PrintPressed, Invoice, Popup;
        QString Notification, NotPrinted, Reservation;
        bool Processed, Print;
    };
    // Status 0 and 1 mean processed and 2 a reservation; 3 and 4 give empty texts and neither
    // process nor print, whatever the other flags are.
    const Case cases[] = {
        {"paid, printed", 0, "", true, false, false, "De kaarten zijn verwerkt.", "", "", true, true},
        {"authorised, not printed", 1, "", false, false, false, "De kaarten zijn verwerkt.",
         "De kaarten zijn verwerkt. Niet geprint.", "", true, false},
        {"paid with a message", 0, "Bedankt.", false, false, false, "Kaarten verwerkt. Bedankt.",
         "Kaarten verwerkt. Bedankt. Niet geprint.", "", true, false},
        {"an invoice prints even with Print off", 1, "", false, true, false, "De kaarten zijn verwerkt.", "", "", true,
         true},
        {"reservation", 2, "", true, false, false, "Reservering gemaakt. ", "", "", false, false},
        {"reservation with its number", 2, "Tot ziens.", false, false, true, "Reservering gemaakt. Tot ziens.", "",
         "Reserveringsnummer: R5001", false, false},
        {"still being sold", 3, "x", true, true, true, "", "", "", false, false},
        {"waiting list", 4, "", true, false, false, "", "", "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The last argument, 5001, is the reservation number, shown as R5001 only for a
        // reservation with Popup set.
        const TCommitAnswerOutcome o = CommitAnswerOutcome(c.Status, c.Message, c.PrintPressed, c.Invoice, c.Popup, 5001);
        // A message from the back end turns "De kaarten zijn verwerkt." into "Kaarten verwerkt."
        // followed by it; NotPrinted repeats the notification with " Niet geprint." only when the
        // order is processed but not printed.
        EXPECT_EQ(o.Notification, c.Notification);
        EXPECT_EQ(o.NotPrinted, c.NotPrinted);
        EXPECT_EQ(o.ReservationNumber, c.Reservation);
        EXPECT_EQ(o.Processed, c.Processed);
        // For status 0 and 1, Print follows either Print being pressed or an invoice being asked
        // for.
        EXPECT_EQ(o.Print, c.Print);
    }
}
