// TdmMain: what became of a request whose answer was lost. A commit or a book back may have been
// carried out by the back end although its answer never arrived (or arrived in words that are not the
// back end's); before it is sent again, the order is loaded to see.
#include "core/uDmMain.h"

#include "core/ExchangeOutcome.h"
#include "core/Logging.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

void TdmMain::CheckOrderAfterLostAnswer(
    int OrderId, std::function<void(const std::optional<QJsonObject>& order, const TServerResult& result)> Done)
{
    // Only the request's own row and answer are read: the cart and its lines stay as they are.
    ReqOrderDetails->RestRequestParams().ParameterByName(QStringLiteral("orderId")).Value = QString::number(OrderId);
    ReqOrderDetails->RestRequestLookUpAsync([this, OrderId, Done](const TServerResult& result) {
        std::optional<QJsonObject> order = LookupAnswer(ReqOrderDetails->RestResponse());
        if (order && StrictWholeNumber(*order, u"orderId") != std::optional<qint64>(OrderId))
            order.reset();
        TServerResult why = result;
        if (!order && !why.HasError()) {
            why.SetNotificationType(TNotificationType::Error);
            why.Message = QStringLiteral("het antwoord van de server noemt de stand van de bestelling niet.");
        }
        if (Done)
            Done(order, why);
    });
}

TServerResult TdmMain::OutcomeStillUnknown(const QString& question, const TServerResult& checked)
{
    TServerResult unknown;
    unknown.SetNotificationType(TNotificationType::Error);
    unknown.Message = QStringLiteral("Het is nog niet bekend of ") + question + QStringLiteral(": ")
                      + (checked.Message.isEmpty() ? QStringLiteral("de server gaf geen antwoord.") : checked.Message)
                      + QStringLiteral(" Probeer het opnieuw.");
    return unknown;
}

TExchangeWords TdmMain::CommitWords()
{
    TExchangeWords words;
    // A confirmation names the order and the state the commit left it in.
    words.Confirms = [](const QJsonObject& answer) {
        return IsWholeNumber(JsonMember(answer, u"OrderId"))
               && IsWholeNumber(JsonMember(answer, u"TransactieStatus"));
    };
    return words;
}

std::optional<bool> TdmMain::CommittedNow(const QJsonObject& Order, const TCommitInDoubt& Doubt)
{
    const TOrderState now = ReadOrderState(Order);
    if (now == TOrderState::NotKnown)
        return std::nullopt;
    if (now == TOrderState::Open)
        return false;
    // The commit was carried out only when the order stands as it would have left it: a reservation made
    // is no payment, and a pay-off of a reservation that is still one was not carried out.
    if (Doubt.Aim) {
        switch (*Doubt.Aim) {
        case TCommitAim::Pay: return now == TOrderState::Committed;
        case TCommitAim::Reserve: return now == TOrderState::Reservation;
        case TCommitAim::WaitingList: return now == TOrderState::WaitingList;
        }
    }
    // What it asked for is not known (a commit noted from an earlier run): a paid order is taken as
    // committed; a reservation or waiting list tells only against the status the order had then.
    if (now == TOrderState::Committed)
        return true;
    if (!Doubt.StatusAtSending)
        return std::nullopt;
    return StatusOfOrderState(now) != *Doubt.StatusAtSending;
}

TdmMain::TCommitAim TdmMain::CommitAimOfPayments() const
{
    if (HasRow(TableOrderPaymentTypes))
        for (int i = 0; i < TableOrderPaymentTypes->RecordCount(); ++i) {
            const int type = TableOrderPaymentTypes->Record(i).AsInteger(QStringLiteral("PaymentTypeId"));
            if (type == uCommon::RESERVATION_ID)
                return TCommitAim::Reserve;
            if (type == uCommon::WAITINGLIST_ID)
                return TCommitAim::WaitingList;
        }
    return TCommitAim::Pay;
}

TServerResult TdmMain::CommitNotConfirmed(const TServerResult& Answered)
{
    TServerResult unknown;
    unknown.StatusCode = Answered.StatusCode;
    unknown.SetNotificationType(TNotificationType::Error);
    unknown.Message = QStringLiteral("Het is niet bekend of de bestelling is afgerond: de server heeft de afronding "
                                     "niet bevestigd.");
    return unknown;
}

QString TdmMain::OrderStateText(TOrderState State)
{
    switch (State) {
    case TOrderState::Committed: return QStringLiteral("afgerond en betaald");
    case TOrderState::Reservation: return QStringLiteral("gereserveerd, niet betaald");
    case TOrderState::Open: return QStringLiteral("open");
    case TOrderState::WaitingList: return QStringLiteral("op de wachtlijst, niet betaald");
    case TOrderState::NotKnown: break;
    }
    return QStringLiteral("onbekend");
}

void TdmMain::SettleCommitByLoad(int OrderId, const std::optional<QJsonObject>& Order, const QDateTime& AskedAt)
{
    if (OrderId <= 0 || !Order || StrictWholeNumber(*Order, u"orderId") != std::optional<qint64>(OrderId))
        return;
    const QString key = OrderSubject(OrderId).Key();
    for (const TDoubt& d : Doubts().Doubts()) {
        // A send on its way is settled by its own answer; one sent after the load was asked is not told of
        // by it; a damaged entry waits for the cashier.
        if (d.Request != QLatin1String("CommitOrder") || d.Subject.Key() != key || Doubts().OnItsWay(d.Id)
            || !d.Damage.isEmpty() || !d.SentAt.isValid() || d.SentAt > AskedAt)
            continue;
        const std::optional<bool> done = CommittedNow(*Order, CommitDoubtOf(d));
        if (!done)
            continue;
        WriteLog(QStringLiteral("Bestelling %1 opgevraagd na een onbevestigde afronding: ze is %2, de afronding is %3.")
                     .arg(OrderId)
                     .arg(OrderStateText(ReadOrderState(*Order)),
                          *done ? QStringLiteral("uitgevoerd") : QStringLiteral("niet uitgevoerd")),
                 TLogType::Info);
        Doubts().Settle(d.Id);
    }
}
