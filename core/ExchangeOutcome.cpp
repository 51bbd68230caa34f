/*
 * Implements the judging rule and the strict readers declared alongside it; the functions keep no
 * state of their own. JudgeExchange sorts out transport failures first and hands any answer to
 * JudgeAnswer, which needs a JSON object, checks refusals before the HTTP status, and lets the
 * exchange's Confirms decide last. The strict readers give nothing, rather than a default, for a
 * member that is there but unreadable. ResultOfOutcome and NoBackendAnswerCause turn an outcome
 * into text for the cashier, and ReadOrderState feeds OrderStateOf to map an order's status and
 * paid flag to one TOrderState.
 */
#include "core/ExchangeOutcome.h"

#include "core/ServerResult.h"
#include "core/ZelkoraRest.h"

#include <QJsonDocument>
#include <QJsonParseError>

bool RefusesInItsOwnWords(const QJsonObject& answer)
{
    // Read as the project reads every flag and number: a bool, a number, or the text of either.
    const std::optional<qint64> notification = StrictWholeNumber(answer, u"notification");
    // Only the low byte of the number is taken as the notification type, so 258 (0x102) is read as
    // type 2.
    if (notification && IsErrorNotificationType(static_cast<TNotificationType>(*notification & 0xFF)))
        return true;
    return StrictFlag(answer, u"hasError").value_or(false);
}

std::optional<bool> StrictFlag(const QJsonObject& object, QStringView name)
{
    const QJsonValue value = JsonMember(object, name);
    // Bools and numbers go to JsonBool as they are; null, arrays, objects and a missing member
    // give nothing.
    if (value.isBool() || value.isDouble())
        return JsonBool(object, name);
    if (!value.isString())
        return std::nullopt;
    // Text is read twice with opposite defaults: if both reads agree, the text itself decided and
    // is a flag; if they differ, only the default decided, so the text is no flag and nothing is
    // returned.
    const bool set = JsonBool(object, name, true);
    return set == JsonBool(object, name, false) ? std::optional<bool>(set) : std::nullopt;
}

bool IsWholeNumber(const QJsonValue& value)
{
    // A number counts only when converting it to an integer loses nothing: 3.0 passes, 3.5 does
    // not.
    if (value.isDouble())
        return value.toDouble() == double(value.toInteger());
    if (!value.isString())
        return false;
    bool ok = false;
    // Text must be a whole decimal integer once trimmed: "12" passes, "12.0" and "" fail.
    value.toString().trimmed().toLongLong(&ok);
    return ok;
}

std::optional<qint64> StrictWholeNumber(const QJsonObject& object, QStringView name)
{
    const QJsonValue value = JsonMember(object, name);
    if (!IsWholeNumber(value))
        return std::nullopt;
    // The text is parsed again here; IsWholeNumber has already shown that this succeeds.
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
    // A malformed or empty body, an array or a bare scalar all give nothing.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

TExchangeWords BackendNoticeWords()
{
    TExchangeWords words;
    // A refusal is read before: what is left of a notice or a flag here confirms.
    words.Confirms = [](const QJsonObject& answer) {
        // Any readable notification or flag confirms, whatever its value, because JudgeAnswer has
        // already turned refusing values into Refused; `{}` confirms nothing.
        return StrictWholeNumber(answer, u"notification").has_value() || StrictFlag(answer, u"hasError").has_value();
    };
    return words;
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
    // Refusal is tested before the status, so a 500 carrying `"hasError":true` is Refused, not
    // Unknown.
    if (RefusesInItsOwnWords(*answer) || (words.Refuses && words.Refuses(*answer)))
        return TExchangeOutcome::Refused;
    // A non-2xx answer that refuses nothing stays unknown even when Confirms would accept it.
    if (httpStatus < 200 || httpStatus >= 300)
        return TExchangeOutcome::Unknown;
    // An exchange with no Confirms is never confirmed by its answer.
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
    // No transport error and no status: nothing went out.
    if (response.StatusCode == 0)
        return TExchangeOutcome::NotSent;
    return JudgeAnswer(response.RawBytes, response.StatusCode, words);
}

std::optional<QString> NoBackendAnswerCause(const TRESTResponse& response)
{
    // No words of its own to confirm: only a refusal settles it here.
    if (JudgeExchange(response, TExchangeWords{}) == TExchangeOutcome::Refused)
        return std::nullopt;
    // A transport failure names itself in its own error text.
    if (!response.ErrorMessage.isEmpty())
        return response.ErrorMessage;
    const int status = response.StatusCode;
    if (status == 0)
        return QStringLiteral("Het verzoek is afgebroken voordat de server antwoordde.");
    // 401 is the back end's own answer, so no cause is given.
    if (status == 401)
        return std::nullopt;
    if (status == 502 || status == 503 || status == 504)
        return QStringLiteral("De server is niet bereikbaar; een tussenliggende server antwoordde met HTTP %1.").arg(status);
    // Only a body that is a JSON object is taken as the back end's; a proxy's HTML page lands here
    // with its status.
    if (!JsonObjectOf(response.RawBytes))
        return QStringLiteral("Het antwoord (HTTP %1) kwam niet van de Zelkora server.").arg(status);
    // A 500 with `{}` gives "storing (HTTP 500)"; a 2xx JSON object that neither refused nor was
    // judged confirmable falls through to the unreadable-answer text.
    if (status < 200 || status >= 300)
        return QStringLiteral("De server meldde een storing (HTTP %1).").arg(status);
    return QStringLiteral("Het antwoord van de server kon niet worden gelezen.");
}

std::optional<QJsonArray> StrictArray(const QJsonObject& object, QStringView name)
{
    const QJsonValue value = JsonMember(object, name);
    return value.isArray() ? std::optional<QJsonArray>(value.toArray()) : std::nullopt;
}

std::optional<QJsonObject> LookupAnswer(const TRESTResponse& response)
{
    if (!response.ErrorMessage.isEmpty() || response.StatusCode < 200 || response.StatusCode >= 300)
        return std::nullopt;
    std::optional<QJsonObject> answer = JsonObjectOf(response.RawBytes);
    if (!answer || RefusesInItsOwnWords(*answer))
        return std::nullopt;
    return answer;
}

TServerResult ResultOfOutcome(TExchangeOutcome outcome, const TRESTResponse& response)
{
    TServerResult r;
    r.StatusCode = response.StatusCode;
    // The body is parsed again on its own, whatever the outcome; text() gives an empty string for
    // a missing or non-string member.
    const std::optional<QJsonObject> answer = JsonObjectOf(response.RawBytes);
    const auto text = [&](QStringView name) {
        const QJsonValue v = answer ? JsonMember(*answer, name) : QJsonValue();
        return v.isString() ? v.toString() : QString();
    };
    const std::optional<qint64> notification =
        answer ? StrictWholeNumber(*answer, u"notification") : std::optional<qint64>();
    const auto named = notification ? std::optional<TNotificationType>(TNotificationType(*notification & 0xFF))
                                     : std::optional<TNotificationType>();
    switch (outcome) {
    case TExchangeOutcome::Confirmed:
        // The answer's own kind stays (a museum card's warning asks for a retry later); never an error.
        r.SetNotificationType(named && !IsErrorNotificationType(*named) ? *named : TNotificationType::Information);
        r.Message = text(u"message");
        r.ConfirmationMessage = text(u"confirmationMessage");
        break;
    case TExchangeOutcome::Refused:
        // A refusal keeps the answer's notification type only when it is an error type; otherwise
        // it becomes Error.
        r.SetNotificationType(named && IsErrorNotificationType(*named) ? *named : TNotificationType::Error);
        r.Message = text(u"message").trimmed();
        // A blank or whitespace-only message gets the default refusal sentence.
        if (r.Message.isEmpty())
            r.Message = QStringLiteral("De server heeft het verzoek geweigerd.");
        break;
    case TExchangeOutcome::Unknown:
        r.SetNotificationType(TNotificationType::Error);
        // The transport error text is preferred when there is one.
        r.Message = !response.ErrorMessage.isEmpty()
                        ? response.ErrorMessage
                        : QStringLiteral("De server heeft het verzoek niet bevestigd; het kan toch zijn uitgevoerd.");
        break;
    case TExchangeOutcome::NotSent:
        r.SetNotificationType(TNotificationType::Error);
        r.Message = response.ErrorMessage.isEmpty() ? QStringLiteral("Het verzoek is niet verstuurd.") : response.ErrorMessage;
        break;
    }
    return r;
}

TOrderState OrderStateOf(std::optional<qint64> status, std::optional<bool> paid)
{
    if (paid.value_or(false))
        return status && (*status < 0 || *status > 4) ? TOrderState::NotKnown : TOrderState::Committed;
    // Not paid, or no flag, and no status: nothing to go on.
    if (!status)
        return TOrderState::NotKnown;
    switch (*status) {
    case 0:
    case 1: return TOrderState::Committed;
    case 2: return TOrderState::Reservation;
    case 3: return TOrderState::Open;
    case 4: return TOrderState::WaitingList;
    default: return TOrderState::NotKnown;
    }
}

TOrderState ReadOrderState(const std::optional<QJsonObject>& order)
{
    if (!order)
        return TOrderState::NotKnown;
    // A member that is there must read as what it is; only a missing one is left out.
    const QJsonValue status = JsonMember(*order, u"orderStatus");
    const QJsonValue paid = JsonMember(*order, u"OrderIsPayed");
    std::optional<qint64> statusNow;
    std::optional<bool> paidNow;
    // A present member that reads as nothing, such as `"orderStatus":"abc"` or null, ends the
    // reading at once as NotKnown instead of being treated as missing.
    if (!status.isUndefined()) {
        statusNow = StrictWholeNumber(*order, u"orderStatus");
        if (!statusNow)
            return TOrderState::NotKnown;
    }
    if (!paid.isUndefined()) {
        paidNow = StrictFlag(*order, u"OrderIsPayed");
        if (!paidNow)
            return TOrderState::NotKnown;
    }
    return OrderStateOf(statusNow, paidNow);
}

int StatusOfOrderState(TOrderState state)
{
    // The reverse of OrderStateOf for 2, 3 and 4; Committed comes from two statuses (0 or 1, or
    // the flag), so it has no single one.
    switch (state) {
    case TOrderState::Reservation: return 2;
    case TOrderState::Open: return 3;
    case TOrderState::WaitingList: return 4;
    case TOrderState::Committed:
    case TOrderState::NotKnown: return -1;
    }
    // Reached only for a value outside the enumerators.
    return -1;
}
