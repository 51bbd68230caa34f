/*
 * Finds the card payments and card-charged order lines that would be lost when the cashier drops
 * payments, lines, the order or the session, and asks before dropping them. CardPaymentsAtStake
 * and LineChargesAtStake build TCardPaymentAtStake entries from dmMain's order tables and dmCards'
 * charge records, marking each one charged or unconfirmed. The caption and text functions turn
 * these entries into a question whose wording depends on the TCardPaymentDrop road.
 * AskBeforeDroppingCardPaymentsThen logs, shows the question and, on yes, may first have dmMain
 * look up the order; after the drop, ForgetDroppedCardCharges removes the charge records of
 * charged entries that are gone. The last functions build refusal texts for card payments of zero
 * or less.
 */
#include "orders/uCardPaymentsAtStake.h"

#include "core/uDmMain.h"
#include "core/uMemberSwitches.h"
#include "ui/TQComponents.h"
#include "ui/uFormBase.h"
#include "visitors/CardAnswers.h"
#include "visitors/uDmCards.h"

#include <QLabel>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace {

// "kaart ***0011", "kaarten ***0011 en ***0022", "kaarten ***0011, ***0022 en ***0033".
QString CardsText(const QStringList& masked)
{
    // Callers here always pass a non-empty list. Two or more cards are joined with commas, except
    // for the last, which gets "en".
    if (masked.size() == 1)
        return QStringLiteral("kaart ") + masked.first();
    return QStringLiteral("kaarten ") + masked.mid(0, masked.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" en ")
           + masked.last();
}

// "Contant € 12,50 en PIN € 8,00".
QString ListText(const QStringList& items)
{
    // An empty list yields an empty string, and one item is returned as it is.
    if (items.size() <= 1)
        return items.join(QString());
    return items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" en ") + items.last();
}

// The open order's number, for a question that names no card.
int OpenOrderId(const std::vector<TCardPaymentAtStake>& atStake)
{
    // Falls back to dmMain's current order, and to 0 when dmMain is absent.
    if (!atStake.empty())
        return atStake.front().OrderId;
    return dmMain ? dmMain->TableOrderId() : 0;
}

} // namespace

// Lists each payment row of the open order whose Id is not the PaymentRowId of any entry in
// atStake, as name and amount, with a masked code for card rows.
QStringList OtherPaymentsLeaving(const std::vector<TCardPaymentAtStake>& atStake)
{
    QStringList out;
    if (!dmMain || !HasRow(dmMain->TableOrderPaymentTypes))
        return out;
    MemTable* payments = dmMain->TableOrderPaymentTypes;
    for (int i = 0; i < payments->RecordCount(); ++i) {
        const TRecordView row = payments->Record(i);
        const int id = row.AsInteger(QStringLiteral("Id"));
        if (std::any_of(atStake.begin(), atStake.end(), [id](const TCardPaymentAtStake& s) { return s.PaymentRowId == id; }))
            continue;
        QString name = row.AsString(QStringLiteral("PaymentName")).trimmed();
        // A row without a name is shown by its type id, for example "betaalwijze 3".
        if (name.isEmpty())
            name = QStringLiteral("betaalwijze %1").arg(row.AsInteger(QStringLiteral("PaymentTypeId")));
        QString text = name + u' ' + CardMoneyText(row.AsCurrency(QStringLiteral("Amount")));
        const QString code = row.AsString(QStringLiteral("ExternalRef1")).trimmed();
        if (row.AsInteger(QStringLiteral("ExternalTypeId")) > 0 && !code.isEmpty())
            text += QStringLiteral(" (kaart %1)").arg(TdmCards::MaskedCode(code));
        out << text;
    }
    return out;
}

// Takes the lines whose OrderItemId, written as decimal text, is in orderItemIds and that carry a
// card code; for example, "17" matches the line with OrderItemId 17.
std::vector<TCardPaymentAtStake> LineChargesAtStake(const QStringList& orderItemIds)
{
    std::vector<TCardPaymentAtStake> out;
    if (!dmMain || !dmCards || !dmMain->TableOrderDetails->Active())
        return out;
    const int orderId = dmMain->TableOrderId();
    const std::vector<TUnsettledCardCharge> charged = dmCards->ChargedOfOrder(orderId);
    // Working on an unfiltered clone means lines hidden by the current filter are checked too.
    const std::unique_ptr<MemTable> lines = dmMain->TableOrderDetails->CloneCursor();
    lines->SetFiltered(false);
    for (int i = 0; i < lines->RecordCount(); ++i) {
        const TRecordView line = lines->Record(i);
        const int id = line.AsInteger(QStringLiteral("OrderItemId"));
        const QString code = line.AsString(QStringLiteral("ExternalRef1")).trimmed();
        if (!orderItemIds.contains(QString::number(id)) || code.isEmpty())
            continue;
        TCardPaymentAtStake stake;
        stake.OrderId = orderId;
        stake.OrderItemId = id;
        stake.Code = code;
        const QString row = TUnsettledCardCharge::LineRow(id);
        const bool recorded = std::any_of(charged.begin(), charged.end(), [&](const TUnsettledCardCharge& c) { return c.Row == row; });
        // An open unsettled charge makes the line unconfirmed with that charge's amount. The
        // completion flag or a recorded charge makes it charged; any other line is skipped.
        if (const auto open = dmCards->UnsettledCharge(orderId, row, code)) {
            stake.Amount = open->Amount;
        } else if (line.AsBoolean(QStringLiteral("InternalCardIsComplete")) || recorded) {
            // Charged (a strip card), or redeemed with its record kept (a coupon, a museum card).
            stake.Charged = true;
            // The per-unit value is read as cents, so 250 gives 2.50. A recorded charge for the
            // line replaces it, and if several match, the last one wins.
            stake.Amount = Currency::FromCents(line.AsInteger(QStringLiteral("InternalCardAmountPerUnit")));
            for (const TUnsettledCardCharge& c : charged)
                if (c.Row == row)
                    stake.Amount = c.Amount;
        } else {
            continue;
        }
        out.push_back(stake);
    }
    return out;
}

// A paymentRowId above 0 limits the result to that row; 0 or less takes every card row of the open
// order.
std::vector<TCardPaymentAtStake> CardPaymentsAtStake(int paymentRowId)
{
    std::vector<TCardPaymentAtStake> out;
    if (!dmMain || !HasRow(dmMain->TableOrderPaymentTypes))
        return out;
    MemTable* payments = dmMain->TableOrderPaymentTypes;
    const int orderId = dmMain->TableOrderId();
    for (int i = 0; i < payments->RecordCount(); ++i) {
        const TRecordView row = payments->Record(i);
        const int id = row.AsInteger(QStringLiteral("Id"));
        const QString code = row.AsString(QStringLiteral("ExternalRef1")).trimmed();
        if ((paymentRowId > 0 && id != paymentRowId) || row.AsInteger(QStringLiteral("ExternalTypeId")) <= 0
            || code.isEmpty())
            continue;
        TCardPaymentAtStake stake;
        stake.OrderId = orderId;
        stake.PaymentRowId = id;
        stake.Code = code;
        // A completed row counts as charged with its own amount, and a row with an unsettled
        // charge record counts as unconfirmed. A row with neither is left out.
        if (row.AsBoolean(QStringLiteral("ExtenalIsComplete"))) {
            stake.Charged = true;
            stake.Amount = row.AsCurrency(QStringLiteral("Amount"));
        } else if (const std::optional<TUnsettledCardCharge> unsettled =
                       dmCards ? dmCards->UnsettledCharge(orderId, TUnsettledCardCharge::PaymentRow(id), code)
                               : std::nullopt) {
            stake.Amount = unsettled->Amount;
        } else {
            continue;
        }
        out.push_back(stake);
    }
    return out;
}

QString CardPaymentsAtStakeCaption(const std::vector<TCardPaymentAtStake>& atStake)
{
    // The singular or plural caption follows the number of all entries, not only the charged ones.
    if (atStake.empty())
        return QStringLiteral("Betalingen vervallen");
    bool charged = false;
    for (const TCardPaymentAtStake& s : atStake)
        charged = charged || s.Charged;
    if (!charged)
        return QStringLiteral("Afwaardering niet bevestigd");
    return atStake.size() == 1 ? QStringLiteral("Kaart al afgewaardeerd") : QStringLiteral("Kaarten al afgewaardeerd");
}

QString CardPaymentsAtStakeText(const std::vector<TCardPaymentAtStake>& atStake, TCardPaymentDrop road)
{
    // Opening another order: every payment entered for the open order leaves the desk with it, the
    // cash and PIN rows as much as a card's.
    const QStringList others = road == TCardPaymentDrop::OtherOrder ? OtherPaymentsLeaving(atStake) : QStringList();
    // An empty result tells the caller there is nothing to ask.
    if (atStake.empty() && others.isEmpty())
        return {};
    const int orderId = OpenOrderId(atStake);
    const QString keepOrder = QStringLiteral("Kiest u Nee, dan blijft bestelling %1 open.\n\nToch een andere bestelling openen?")
                                  .arg(orderId);
    // Leaving an order whose commit went out unanswered: the cashier reads that first, and what "Ja" does.
    const bool leaving = road == TCardPaymentDrop::OtherOrder || road == TCardPaymentDrop::Logout;
    // The in-doubt preface is added only on the two leaving roads, and only when the order named
    // is still dmMain's current order and its commit outcome is unknown.
    const QString inDoubt =
        leaving && dmMain && dmMain->TableOrderId() == orderId && dmMain->CommitOutcomeUnknown()
            ? QStringLiteral("Het is nog niet bekend of bestelling %1 al is afgerond: de afronding ging naar de server, "
                             "maar er kwam geen antwoord dat het zegt. Kiest u Ja, dan wordt eerst opgevraagd hoe "
                             "bestelling %1 er nu voor staat.\n\n")
                  .arg(orderId)
            : QString();
    // Only non-card payments are leaving, which is possible only on the OtherOrder road: the text
    // says they expire and must be entered again.
    if (atStake.empty())
        return inDoubt
               + QStringLiteral("Op bestelling %1 staan betalingen die nog niet zijn afgerond: %2.\n\nOpent u een andere "
                                "bestelling, dan vervallen ze: ze gaan niet mee met de andere bestelling en komen niet "
                                "vanzelf terug. Voer ze opnieuw in als u bestelling %1 weer opent.\n\n")
                     .arg(orderId)
                     .arg(ListText(others))
               + keepOrder;
    QStringList facts;
    QStringList unsettled;
    bool charged = false;
    // Each entry gives one fact line; unconfirmed cards are also collected for the advice about
    // checking the card afterwards.
    for (const TCardPaymentAtStake& s : atStake) {
        const QString card = TdmCards::MaskedCode(s.Code);
        if (s.Charged) {
            charged = true;
            facts << QStringLiteral("Van kaart %1 is %2 afgewaardeerd voor bestelling %3.")
                         .arg(card, CardMoneyText(s.Amount))
                         .arg(s.OrderId);
        } else {
            unsettled << card;
            facts << QStringLiteral("Het afwaarderen van %1 van kaart %2 voor bestelling %3 is niet bevestigd: de kaart kan "
                                    "al zijn afgewaardeerd.")
                         .arg(CardMoneyText(s.Amount), card)
                         .arg(s.OrderId);
        }
    }
    const bool many = atStake.size() > 1;
    // On these roads the order stays, so scanning the same card again is offered as a way to avoid
    // a double charge.
    const bool paymentsOnly = road == TCardPaymentDrop::Row || road == TCardPaymentDrop::AllPayments
                              || road == TCardPaymentDrop::Reservation;

    QString what;
    switch (road) {
    case TCardPaymentDrop::Row: what = QStringLiteral("Wist u deze betaling"); break;
    case TCardPaymentDrop::AllPayments: what = QStringLiteral("Wist u alle betalingen"); break;
    case TCardPaymentDrop::Order: what = QStringLiteral("Verwijdert u de transactie"); break;
    case TCardPaymentDrop::Reset: what = QStringLiteral("Reset u de kassa"); break;
    case TCardPaymentDrop::Lines: what = many ? QStringLiteral("Verwijdert u deze regels") : QStringLiteral("Verwijdert u deze regel"); break;
    case TCardPaymentDrop::Reservation: what = QStringLiteral("Maakt u er een reservering van (die heeft geen betalingen)"); break;
    case TCardPaymentDrop::OtherOrder:
    case TCardPaymentDrop::Logout: break;
    }
    // On the leaving roads, charged amounts stay with the order rather than being lost, so this
    // branch has its own wording and ending.
    if (road == TCardPaymentDrop::OtherOrder || road == TCardPaymentDrop::Logout) {
        const bool logout = road == TCardPaymentDrop::Logout;
        const QString stays =
            QStringLiteral("%1, dan blijft %2 bij bestelling %3: het komt terug zodra u bestelling %3 weer opent, en "
                           "gaat nooit mee met een andere bestelling.")
                .arg(logout ? QStringLiteral("Logt u uit") : QStringLiteral("Opent u een andere bestelling"),
                     many ? QStringLiteral("wat van de kaarten is afgewaardeerd") : QStringLiteral("wat van de kaart is afgewaardeerd"))
                .arg(orderId);
        const QString keep = logout ? QStringLiteral("Kiest u Nee, dan blijft u ingelogd en blijft bestelling %1 open.\n\nToch uitloggen?")
                                          .arg(orderId)
                                    : keepOrder;
        QString alsoLeaving;
        if (!others.isEmpty())
            alsoLeaving = QStringLiteral("Ook %1 van bestelling %2 %3: %4. Die gaan niet mee met de andere bestelling en "
                                         "komen niet vanzelf terug; voer ze opnieuw in als u bestelling %2 weer opent.\n\n")
                              .arg(others.size() == 1 ? QStringLiteral("deze betaling") : QStringLiteral("deze betalingen"))
                              .arg(orderId)
                              .arg(others.size() == 1 ? QStringLiteral("vervalt") : QStringLiteral("vervallen"))
                              .arg(ListText(others));
        // Parts are joined in this order: in-doubt preface, facts, what stays, other payments
        // leaving, closing question.
        return inDoubt + facts.join(u'\n') + QStringLiteral("\n\n") + stays + QStringLiteral("\n\n") + alsoLeaving + keep;
    }
    QString then = what
                   + QStringLiteral(", dan blijft wat al van de %1 is afgewaardeerd afgeschreven tot het in Zelkora wordt "
                                    "teruggeboekt.")
                         .arg(many ? QStringLiteral("kaarten") : QStringLiteral("kaart"));
    // Added whenever at least one entry is charged.
    if (charged)
        then += QStringLiteral(" Een afgewaardeerde kaart die u opnieuw toevoegt, wordt nog een keer afgewaardeerd.");
    if (!unsettled.isEmpty()) {
        const QString cards = CardsText(unsettled);
        const QString verb = unsettled.size() == 1 ? QStringLiteral("is") : QStringLiteral("zijn");
        if (paymentsOnly)
            then += QStringLiteral(" Scant u %1 opnieuw voor deze bestelling, dan wordt eerst het saldo opgevraagd en wordt "
                                   "er niet dubbel afgewaardeerd. Betaalt u op een andere manier, controleer dan in "
                                   "Zelkora of %1 voor bestelling %2 al %3 afgewaardeerd.")
                        .arg(cards)
                        .arg(orderId)
                        .arg(verb);
        else
            then += QStringLiteral(" Controleer in Zelkora of %1 voor bestelling %2 al %3 afgewaardeerd.")
                        .arg(cards)
                        .arg(orderId)
                        .arg(verb);
    }

    QString keep;
    QString ask;
    switch (road) {
    case TCardPaymentDrop::Row:
        keep = QStringLiteral("Kiest u Nee, dan blijft de betaling staan en gaat ze bij het afronden van de bestelling "
                              "mee, zonder dubbel af te waarderen.");
        ask = QStringLiteral("Deze betaling toch wissen?");
        break;
    case TCardPaymentDrop::AllPayments:
        keep = QStringLiteral("Kiest u Nee, dan blijven de betalingen staan en gaan ze bij het afronden van de "
                              "bestelling mee, zonder dubbel af te waarderen.");
        ask = QStringLiteral("Alle betalingen toch wissen?");
        break;
    case TCardPaymentDrop::Lines:
        keep = QStringLiteral("Kiest u Nee, dan blijft de regel staan.");
        ask = many ? QStringLiteral("De regels toch verwijderen?") : QStringLiteral("De regel toch verwijderen?");
        break;
    case TCardPaymentDrop::Reservation:
        keep = QStringLiteral("Kiest u Nee, dan blijven de betalingen staan en gaan ze bij het afronden van de "
                              "bestelling mee, zonder dubbel af te waarderen.");
        ask = QStringLiteral("Toch reserveren?");
        break;
    case TCardPaymentDrop::OtherOrder:
    case TCardPaymentDrop::Logout: break;
    case TCardPaymentDrop::Order:
    case TCardPaymentDrop::Reset:
        keep = QStringLiteral("Kiest u Nee, dan blijft de transactie met haar betalingen staan en gaan die bij het "
                              "afronden van de bestelling mee, zonder dubbel af te waarderen.");
        ask = road == TCardPaymentDrop::Order ? QStringLiteral("De transactie toch verwijderen?")
                                              : QStringLiteral("De kassa toch resetten?");
        break;
    }
    // Facts, consequences, what "Nee" keeps and the question are separated by blank lines.
    return facts.join(u'\n') + QStringLiteral("\n\n") + then + QStringLiteral("\n\n") + keep + QStringLiteral("\n\n") + ask;
}

void DropCardPaymentsAfterAsking(TFormBase* owner, TCardPaymentDrop road, int paymentRowId, std::function<void()> drop,
                                 std::function<void()> keep)
{
    // Collects the card payment rows (one row, or all when paymentRowId is 0 or less) and asks
    // about them.
    AskBeforeDroppingCardPayments(owner, road, CardPaymentsAtStake(paymentRowId), std::move(drop), std::move(keep));
}

void AskBeforeDroppingCardPayments(TFormBase* owner, TCardPaymentDrop road, std::vector<TCardPaymentAtStake> atStake,
                                   std::function<void()> drop, std::function<void()> keep)
{
    // Adapts a plain drop to the continuation form: the drop runs first, then the continuation
    // that may forget charge records.
    AskBeforeDroppingCardPaymentsThen(
        owner, road, std::move(atStake),
        [drop](std::function<void()> dropped) {
            if (drop)
                drop();
            dropped();
        },
        std::move(keep));
}

void AskBeforeDroppingCardPaymentsThen(TFormBase* owner, TCardPaymentDrop road, std::vector<TCardPaymentAtStake> atStake,
                                       TCardDropThen drop, std::function<void()> keep)
{
    const QStringList others = road == TCardPaymentDrop::OtherOrder ? OtherPaymentsLeaving(atStake) : QStringList();
    // With nothing at stake, or no owner to ask through, the drop runs at once with an empty
    // continuation: no question is shown and no record is forgotten.
    if ((atStake.empty() && others.isEmpty()) || !owner) {
        if (drop)
            drop([] {});
        return;
    }
    QStringList cards;
    for (const TCardPaymentAtStake& s : atStake)
        cards << QStringLiteral("%1 %2 (%3)")
                     .arg(TdmCards::MaskedCode(s.Code), CardMoneyText(s.Amount),
                          s.Charged ? QStringLiteral("afgewaardeerd") : QStringLiteral("niet bevestigd"));
    QString summary = QStringLiteral("bestelling %1").arg(OpenOrderId(atStake));
    if (!cards.isEmpty())
        summary += QStringLiteral(", kaart ") + cards.join(QStringLiteral(", "));
    if (!others.isEmpty())
        summary += QStringLiteral(", ook ") + others.join(QStringLiteral(", "));
    // The log names what would go: a card payment, or (opening another order) only other payments.
    const bool card = !cards.isEmpty();
    owner->WriteLog((card ? QStringLiteral("Kaartbetaling zou vervallen; de kassier wordt gevraagd: ")
                          : QStringLiteral("Betalingen zouden vervallen; de kassier wordt gevraagd: "))
                        + summary,
                    TLogType::Warning);

    // The guarded pointer protects only the log calls; the callbacks still run after the owner is
    // gone.
    QPointer<TFormBase> log(owner);
    owner->ShowQuestion(
        CardPaymentsAtStakeText(atStake, road), CardPaymentsAtStakeCaption(atStake),
        [log, summary, card, drop, keep, road, atStake] {
            if (log)
                log->WriteLog((card ? QStringLiteral("Kaartbetaling toch laten vervallen: ")
                                    : QStringLiteral("Betalingen toch laten vervallen: "))
                                  + summary,
                              TLogType::Warning);
            // A charged payment that goes takes its record with it, once it has gone: the cashier was
            // told it stays charged. One whose outcome is not known stays kept: the next scan of its
            // card looks it up. Until the drop is done the record stays, so a drop refused loses nothing.
            const bool staysWithItsOrder = road == TCardPaymentDrop::OtherOrder || road == TCardPaymentDrop::Logout;
            // On the leaving roads, charge records are kept, because the charged amount stays with
            // its order.
            const auto dropped = [atStake, staysWithItsOrder] {
                if (!staysWithItsOrder)
                    ForgetDroppedCardCharges(atStake);
            };
            // Without a drop callback, "Ja" only writes the log; keep is not called.
            if (!drop)
                return;
            // With the order's commit in doubt the back end is asked first: an order it committed is paid,
            // nothing of it is dropped (its load settles the records) and the road ends as after "Nee".
            if (!dmMain)
                return drop(dropped);
            // Only StillOpen leads to the drop; any other answer runs keep, just as "Nee" would.
            dmMain->LookUpOrderBeforeDrop(
                [drop, dropped, keep](TdmMain::TDropLookUp found) {
                    if (found == TdmMain::TDropLookUp::StillOpen)
                        drop(dropped);
                    else if (keep)
                        keep();
                },
                staysWithItsOrder);
        },
        [log, summary, card, keep] {
            if (log)
                log->WriteLog((card ? QStringLiteral("Kaartbetaling blijft staan: ") : QStringLiteral("Betalingen blijven staan: "))
                                  + summary,
                              TLogType::Info);
            if (keep)
                keep();
        });
}

void ForgetDroppedCardCharges(const std::vector<TCardPaymentAtStake>& dropped)
{
    if (!dmCards || !dmMain)
        return;
    // An entry counts as still there only if its order is dmMain's current order and its line or
    // payment Id is found in an active table. Line entries, which have an OrderItemId above 0, are
    // looked up in the details table and the others in the payments table.
    const auto stillThere = [](const TCardPaymentAtStake& s) {
        if (dmMain->TableOrderId() != s.OrderId)
            return false;
        MemTable* table = s.OrderItemId > 0 ? dmMain->TableOrderDetails : dmMain->TableOrderPaymentTypes;
        if (!table->Active())
            return false;
        const std::unique_ptr<MemTable> rows = table->CloneCursor();
        rows->SetFiltered(false);
        const QString idField = s.OrderItemId > 0 ? QStringLiteral("OrderItemId") : QStringLiteral("Id");
        const int id = s.OrderItemId > 0 ? s.OrderItemId : s.PaymentRowId;
        for (int i = 0; i < rows->RecordCount(); ++i)
            if (rows->Record(i).AsInteger(idField) == id)
                return true;
        return false;
    };
    for (const TCardPaymentAtStake& s : dropped) {
        // Unconfirmed entries keep their records, so the next scan of the card can look them up.
        if (!s.Charged || stillThere(s))
            continue;
        const QString row = s.OrderItemId > 0 ? TUnsettledCardCharge::LineRow(s.OrderItemId)
                                              : TUnsettledCardCharge::PaymentRow(s.PaymentRowId);
        // Every charge record of that order with the same row key is forgotten.
        for (const TUnsettledCardCharge& c : dmCards->ChargedOfOrder(s.OrderId))
            if (c.Row == row)
                dmCards->ForgetUnsettledCharge(c.OrderId, c.Row);
    }
}

int AppendChargedPayment(const TUnsettledCardCharge& charge, const QString& code, const Currency& balanceNow)
{
    // Without dmCards nothing is appended and 0 is returned; RestoreChargedPayments below does the
    // same.
    return dmCards ? dmCards->AppendChargedPayment(charge, code, balanceNow) : 0;
}

int RestoreChargedPayments()
{
    return dmCards ? dmCards->RestoreChargedPayments() : 0;
}

// Names the card rows that are not complete and have an amount of zero or less; the result is
// empty when there are none.
QString CardPaymentsWithoutAmountText()
{
    if (!dmMain || !HasRow(dmMain->TableOrderPaymentTypes))
        return {};
    MemTable* t = dmMain->TableOrderPaymentTypes;
    QStringList cards;
    for (int i = 0; i < t->RecordCount(); ++i) {
        const TRecordView r = t->Record(i);
        const QString code = r.AsString(QStringLiteral("ExternalRef1")).trimmed();
        if (r.AsInteger(QStringLiteral("ExternalTypeId")) > 0 && !code.isEmpty()
            && !r.AsBoolean(QStringLiteral("ExtenalIsComplete")) && r.AsCurrency(QStringLiteral("Amount")) <= Currency())
            cards << TdmCards::MaskedCode(code);
    }
    if (cards.isEmpty())
        return {};
    return QStringLiteral("De betaling met %1 is %2: van de kaart wordt niets afgewaardeerd. Wis die betaling of geef een "
                          "bedrag op.")
        .arg(CardsText(cards), CardMoneyText(Currency()));
}

QString CardPaymentWithoutAmountRefusal(const QString& code, const Currency& amount, const Currency& balance)
{
    // The balance is checked first. A balance of 0 with an amount of 5 gives the balance refusal;
    // a balance of 3 with an amount of 0 gives the nothing-open refusal; when both are positive
    // the result is empty, meaning no refusal.
    if (balance <= Currency())
        return QStringLiteral("Het saldo op kaart %1 is %2: de kaart wordt niet als betaling toegevoegd.")
            .arg(TdmCards::MaskedCode(code), CardMoneyText(balance));
    if (amount <= Currency())
        return QStringLiteral("Er staat niets meer open: een betaling van %1 met kaart %2 wordt niet toegevoegd.")
            .arg(CardMoneyText(Currency()), TdmCards::MaskedCode(code));
    return {};
}
