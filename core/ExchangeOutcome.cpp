#include "core/ExchangeOutcome.h"

#include "core/ServerResult.h"
#include "core/ZelkoraRest.h"

#include <QJsonDocument>
#include <QJsonParseError>

bool RefusesInItsOwnWords(const QJsonObject& answer)
{
    const QJsonValue notification = JsonMember(answer, u"notification");
    if (notification.isDouble()
        && IsErrorNotificationType(static_cast<TNotificationType>(notification.toInteger() & 0xFF)))
        return true;
    const QJsonValue flag = JsonMember(answer, u"hasError");
    return flag.toBool(false) || flag.toString().trimmed().compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0;
}

bool IsWholeNumber(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble() == double(value.toInteger());
    if (!value.isString())
        return false;
    bool ok = false;
    value.toString().trimmed().toLongLong(&ok);
    return ok;
}

std::optional<qint64> StrictWholeNumber(const QJsonObject& object, QStringView name)
{
    const QJsonValue value = JsonMember(object, name);
    if (!IsWholeNumber(value))
        return std::nullopt;
    return value.isDouble() ? value.toInteger() : value.toString().trimmed().toLongLong();
}

std::optional<Currency> StrictAmount(const QJsonObject& object, QStringView name)
{
    const QJsonValue value = JsonMember(object, name);
    if (value.isDouble())
        return Currency::TryFromDouble(value.toDouble());
    if (value.isString())
        return Currency::FromJsonNumberText(value.toString().trimmed());
    return std::nullopt;
}

std::optional<QJsonObject> JsonObjectOf(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

TExchangeOutcome JudgeAnswer(const QByteArray& body, int httpStatus, const TExchangeWords& words)
{
    // A redirect is the usual "done, look there" after a POST: it confirms nothing and refuses nothing.
    if (httpStatus >= 300 && httpStatus < 400)
        return TExchangeOutcome::Unknown;
    // A gateway or proxy in between answers in words of its own (an HTML page, nothing, a bare status).
    const std::optional<QJsonObject> answer = JsonObjectOf(body);
    if (!answer)
        return TExchangeOutcome::Unknown;
    if (RefusesInItsOwnWords(*answer) || (words.Refuses && words.Refuses(*answer)))
        return TExchangeOutcome::Refused;
    if (httpStatus < 200 || httpStatus >= 300)
        return TExchangeOutcome::Unknown;
    return words.Confirms && words.Confirms(*answer) ? TExchangeOutcome::Confirmed : TExchangeOutcome::Unknown;
}

TExchangeOutcome JudgeExchange(const TRESTResponse& response, const TExchangeWords& words)
{
    if (!response.ErrorMessage.isEmpty()) {
        // The connection was up (or an answer came): the other side may have carried it out.
        if (response.AnswerLost || response.StatusCode != 0)
            return TExchangeOutcome::Unknown;
        return TExchangeOutcome::NotSent;
    }
    if (response.StatusCode == 0)
        return TExchangeOutcome::NotSent;
    return JudgeAnswer(response.RawBytes, response.StatusCode, words);
}
