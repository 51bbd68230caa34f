// TdmMain: what became of a request whose answer was lost. A commit or a book back may have been
// carried out by the back end although its answer never arrived (or arrived in words that are not the
// back end's); before it is sent again, the order is loaded to see.
#include "core/uDmMain.h"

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

namespace {

// The member's value, its name compared without regard to case; undefined when absent.
QJsonValue Member(const QJsonObject& object, QLatin1StringView name)
{
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

// The back end refuses in its own words: an error notification or its error flag.
bool RefusesInItsOwnWords(const QJsonObject& answer)
{
    const QJsonValue notification = Member(answer, QLatin1StringView("notification"));
    if (notification.isDouble()
        && IsErrorNotificationType(static_cast<TNotificationType>(notification.toInt() & 0xFF)))
        return true;
    const QJsonValue flag = Member(answer, QLatin1StringView("hasError"));
    return flag.toBool() || flag.toString().compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0;
}

// A whole number, as a JSON number or as its text (back ends differ in how they write ids).
bool IsWholeNumber(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble() == double(value.toInteger());
    bool ok = false;
    value.toString().trimmed().toLongLong(&ok);
    return value.isString() && ok;
}

} // namespace

bool TdmMain::CommitAnswerSettles(const TServerResult& Result, const TRESTResponse& Response)
{
    // No answer at all: when nothing went out the order is as it was; else it may have been committed.
    if (!Response.ErrorMessage.isEmpty() || Response.StatusCode == 0)
        return !Response.AnswerLost && !Response.ErrorMessage.isEmpty();
    // A gateway or proxy in between answers in words of its own (an HTML page, nothing, a bare status).
    const QJsonDocument doc = Response.JSONValue();
    if (!doc.isObject())
        return false;
    const QJsonObject answer = doc.object();
    if (RefusesInItsOwnWords(answer))
        return Result.HasError();
    // A confirmation names the order and the state the commit left it in.
    return !Result.HasError() && Response.StatusCode >= 200 && Response.StatusCode < 300
           && IsWholeNumber(Member(answer, QLatin1StringView("OrderId")))
           && IsWholeNumber(Member(answer, QLatin1StringView("TransactieStatus")));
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
