// TdmMain: what became of a request whose answer was lost. A commit or a book back may have been
// carried out by the back end although its answer never arrived (or arrived in words that are not the
// back end's); before it is sent again, the order is loaded to see.
#include "core/uDmMain.h"

#include "core/ExchangeOutcome.h"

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

std::optional<bool> TdmMain::CommittedNow(const QJsonObject& Order, std::optional<int> StatusAtSending)
{
    const TOrderState now = ReadOrderState(Order);
    switch (now) {
    case TOrderState::Committed: return true;
    case TOrderState::Open: return false;
    case TOrderState::NotKnown: return std::nullopt;
    case TOrderState::Reservation:
    case TOrderState::WaitingList:
        // A commit can leave an open order reserved or on the waiting list; a reservation being paid off
        // that is still one was not committed. Without the state at sending this tells nothing.
        if (!StatusAtSending)
            return std::nullopt;
        return StatusOfOrderState(now) != *StatusAtSending;
    }
    return std::nullopt;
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
