#include "orders/uCardPaymentsAtStake.h"

#include "core/uDmMain.h"
#include "ui/uFormSimpleTextDialog.h"
#include "ui/TQComponents.h"
#include "visitors/CardAnswers.h"
#include "visitors/uDmCards.h"

#include <QLabel>
#include <QPointer>

namespace {

// The question: "Ja" drops, "Nee" keeps; Enter, Escape and the close key all keep.
class TCardPaymentQuestion : public TSimpleTextDialog
{
public:
    using TSimpleTextDialog::TSimpleTextDialog;

protected:
    QWidget* FirstFocus() const override { return btnNo; }
};

// "kaart ***0011", "kaarten ***0011 en ***0022", "kaarten ***0011, ***0022 en ***0033".
QString CardsText(const QStringList& masked)
{
    if (masked.size() == 1)
        return QStringLiteral("kaart ") + masked.first();
    return QStringLiteral("kaarten ") + masked.mid(0, masked.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" en ")
           + masked.last();
}

} // namespace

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
    bool charged = false;
    for (const TCardPaymentAtStake& s : atStake)
        charged = charged || s.Charged;
    if (!charged)
        return QStringLiteral("Afwaardering niet bevestigd");
    return atStake.size() == 1 ? QStringLiteral("Kaart al afgewaardeerd") : QStringLiteral("Kaarten al afgewaardeerd");
}

QString CardPaymentsAtStakeText(const std::vector<TCardPaymentAtStake>& atStake, TCardPaymentDrop road)
{
    if (atStake.empty())
        return {};
    const int orderId = atStake.front().OrderId;
    QStringList facts;
    QStringList unsettled;
    bool charged = false;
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
    const bool paymentsOnly = road == TCardPaymentDrop::Row || road == TCardPaymentDrop::AllPayments;

    QString what;
    switch (road) {
    case TCardPaymentDrop::Row: what = QStringLiteral("Wist u deze betaling"); break;
    case TCardPaymentDrop::AllPayments: what = QStringLiteral("Wist u alle betalingen"); break;
    case TCardPaymentDrop::Order: what = QStringLiteral("Verwijdert u de transactie"); break;
    case TCardPaymentDrop::Reset: what = QStringLiteral("Reset u de kassa"); break;
    }
    QString then = what
                   + QStringLiteral(", dan blijft wat al van de %1 is afgewaardeerd afgeschreven tot het in Zelkora wordt "
                                    "teruggeboekt.")
                         .arg(many ? QStringLiteral("kaarten") : QStringLiteral("kaart"));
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
    case TCardPaymentDrop::Order:
    case TCardPaymentDrop::Reset:
        keep = QStringLiteral("Kiest u Nee, dan blijft de transactie met haar betalingen staan en gaan die bij het "
                              "afronden van de bestelling mee, zonder dubbel af te waarderen.");
        ask = road == TCardPaymentDrop::Order ? QStringLiteral("De transactie toch verwijderen?")
                                              : QStringLiteral("De kassa toch resetten?");
        break;
    }
    return facts.join(u'\n') + QStringLiteral("\n\n") + then + QStringLiteral("\n\n") + keep + QStringLiteral("\n\n") + ask;
}

void DropCardPaymentsAfterAsking(TFormBase* owner, TCardPaymentDrop road, int paymentRowId, std::function<void()> drop,
                                 std::function<void()> keep)
{
    const std::vector<TCardPaymentAtStake> atStake = CardPaymentsAtStake(paymentRowId);
    if (atStake.empty() || !owner) {
        if (drop)
            drop();
        return;
    }
    QStringList cards;
    for (const TCardPaymentAtStake& s : atStake)
        cards << QStringLiteral("%1 %2 (%3)")
                     .arg(TdmCards::MaskedCode(s.Code), CardMoneyText(s.Amount),
                          s.Charged ? QStringLiteral("afgewaardeerd") : QStringLiteral("niet bevestigd"));
    const QString summary = QStringLiteral("bestelling %1, kaart %2").arg(atStake.front().OrderId).arg(cards.join(QStringLiteral(", ")));
    owner->WriteLog(QStringLiteral("Kaartbetaling zou vervallen; de kassier wordt gevraagd: ") + summary, TLogType::Warning);

    auto* question = TFormBase::ChildForm<TCardPaymentQuestion>(owner);
    question->setWindowTitle(CardPaymentsAtStakeCaption(atStake));
    question->SetMemoText(CardPaymentsAtStakeText(atStake, road));
    question->SVG2LinkedImage1->setVisible(true);
    question->btnYes->setText(QStringLiteral("Ja"));
    question->btnNo->setText(QStringLiteral("Nee"));
    question->btnNo->show();
    QPointer<TFormBase> log(owner);
    question->OnOk = [log, summary, drop] {
        if (log)
            log->WriteLog(QStringLiteral("Kaartbetaling toch laten vervallen: ") + summary, TLogType::Warning);
        if (drop)
            drop();
    };
    question->OnCancel = [log, summary, keep] {
        if (log)
            log->WriteLog(QStringLiteral("Kaartbetaling blijft staan: ") + summary, TLogType::Info);
        if (keep)
            keep();
    };
    question->show();
}
