// TdmMain: what became of a request whose answer was lost. A commit or a book back may have been
// carried out by the back end although its answer never arrived (or arrived in words that are not the
// back end's); before it is sent again, the order is loaded to see.
#include "core/uDmMain.h"

#include "core/ExchangeOutcome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

void TdmMain::CheckOrderAfterLostAnswer(int OrderId,
                                        std::function<void(bool answered, const TServerResult& result)> Done)
{
    // Only the request's own row and answer are read: the cart and its lines stay as they are.
    ReqOrderDetails->RestRequestParams().ParameterByName(QStringLiteral("orderId")).Value = QString::number(OrderId);
    ReqOrderDetails->RestRequestExecuteAsync([this, OrderId, Done](const TServerResult& result) {
        const bool answered = !result.HasError() && HasRow(ReqOrderDetails)
                              && ReqOrderDetails->Current().AsInteger(QStringLiteral("orderId")) == OrderId;
        if (Done)
            Done(answered, result);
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

bool TdmMain::CommitAnswerSettles(const TServerResult& Result, const TRESTResponse& Response)
{
    // The result read from the same answer must agree: a refusal is an error, a confirmation is none.
    switch (JudgeExchange(Response, CommitWords())) {
    case TExchangeOutcome::NotSent:
        return true;
    case TExchangeOutcome::Refused:
        return Result.HasError();
    case TExchangeOutcome::Confirmed:
        return !Result.HasError();
    case TExchangeOutcome::Unknown:
        break;
    }
    return false;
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
