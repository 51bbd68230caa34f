#include "visitors/CardAnswers.h"

#include "core/Helpers.h"
#include "core/ServerResult.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

QString CardMoneyText(const Currency& value)
{
    const TFormatSettings& fs = Helpers::ProgramFormatSettings();
    return Helpers::AddCurrencySymbol(value.ToGrouped(2, fs.DecimalSeparator, fs.ThousandSeparator),
                                      fs.CurrencyString, fs.CurrencyFormat);
}

namespace {

// A member by name, matched without regard to case as the back end's readers do.
QJsonValue Member(const QJsonObject& o, QLatin1StringView name)
{
    const auto exact = o.constFind(name);
    if (exact != o.constEnd())
        return *exact;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return *it;
    return QJsonValue(QJsonValue::Undefined);
}

std::optional<Currency> MoneyMember(const QJsonObject& o, QLatin1StringView name)
{
    const QJsonValue v = Member(o, name);
    if (v.isDouble())
        return Currency::TryFromDouble(v.toDouble());
    if (v.isString())
        return Currency::Parse(v.toString().trimmed(), u'.');
    return std::nullopt;
}

QString Grouped(quint64 whole, QChar thousandSeparator)
{
    const QString digits = QString::number(whole);
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0 && !thousandSeparator.isNull())
            out += thousandSeparator;
        out += digits[i];
    }
    return out;
}

bool Answered2xx(int httpStatus)
{
    return httpStatus >= 200 && httpStatus < 300;
}

QString StatusText(int httpStatus)
{
    return QStringLiteral("De server antwoordde met status %1.").arg(httpStatus);
}

// Why a body that is no JSON object settles nothing.
QString UnreadableText(int httpStatus)
{
    return Answered2xx(httpStatus) ? QStringLiteral("Het antwoord van de server is niet leesbaar.") : StatusText(httpStatus);
}

std::optional<QJsonObject> JsonObjectOf(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

bool HasErrorNotification(const QJsonObject& o)
{
    const QJsonValue notification = Member(o, QLatin1StringView("notification"));
    return notification.isDouble()
           && IsErrorNotificationType(static_cast<TNotificationType>(notification.toInteger() & 0xFF));
}

} // namespace

TChargeResult TChargeResult::FromReply(const QByteArray& body, int httpStatus, const Currency& asked)
{
    TChargeResult r;
    r.hasError = true;
    const std::optional<QJsonObject> answer = JsonObjectOf(body);
    if (!answer) {
        r.message = UnreadableText(httpStatus);
        return r;
    }
    const QJsonObject& o = *answer;
    r.chargeAmount = MoneyMember(o, QLatin1StringView("chargeAmount")).value_or(Currency());
    r.prevBalance = MoneyMember(o, QLatin1StringView("prevBalance")).value_or(Currency());
    r.currentBalance = MoneyMember(o, QLatin1StringView("currentBalance")).value_or(Currency());
    const QJsonValue errorFlag = Member(o, QLatin1StringView("hasError"));
    r.hasMessage = Member(o, QLatin1StringView("hasMessage")).toBool(false);
    r.message = Member(o, QLatin1StringView("message")).toString();

    // The back end's own refusal, whatever the status that carried it.
    if (errorFlag.toBool(false) || HasErrorNotification(o)) {
        r.Verdict = TChargeVerdict::Refused;
        if (r.message.trimmed().isEmpty())
            r.message = QStringLiteral("De kaart is niet afgewaardeerd.");
        return r;
    }
    if (!Answered2xx(httpStatus)) {
        r.message = StatusText(httpStatus);
        return r;
    }
    const std::optional<Currency> charged = MoneyMember(o, QLatin1StringView("chargeAmount"));
    if (!errorFlag.isBool() || !charged) {
        r.message = QStringLiteral("Het antwoord van de server bevestigt de afwaardering niet.");
        return r;
    }
    if (*charged != asked) {
        r.message = QStringLiteral("De server meldt een afwaardering van %1 in plaats van %2.")
                        .arg(CardMoneyText(*charged), CardMoneyText(asked));
        return r;
    }
    r.hasError = false;
    r.Verdict = TChargeVerdict::Charged;
    return r;
}

TRedemptionAnswer TRedemptionAnswer::FromReply(const QByteArray& body, int httpStatus, bool museum)
{
    TRedemptionAnswer r;
    const std::optional<QJsonObject> answer = JsonObjectOf(body);
    if (!answer) {
        r.Message = UnreadableText(httpStatus);
        return r;
    }
    const QJsonObject& o = *answer;
    const QString message = Member(o, QLatin1StringView("message")).toString();
    if (Member(o, QLatin1StringView("hasError")).toBool(false) || HasErrorNotification(o)) {
        r.Verdict = TChargeVerdict::Refused;
        r.Message = message.trimmed().isEmpty() ? QStringLiteral("De kaart is niet ingewisseld.") : message;
        return r;
    }
    const QJsonValue status = Member(o, QLatin1StringView("status"));
    const QJsonObject statusObject = status.toObject();
    const QJsonValue codeValue = Member(statusObject, QLatin1StringView("Code"));
    std::optional<qint64> code;
    if (codeValue.isDouble() && codeValue.toDouble() == double(codeValue.toInteger()))
        code = codeValue.toInteger();
    else if (codeValue.isString()) {
        bool ok = false;
        const qint64 n = codeValue.toString().trimmed().toLongLong(&ok);
        if (ok)
            code = n;
    }
    if (!status.isObject() || !code) {
        r.Message = Answered2xx(httpStatus) ? QStringLiteral("Het antwoord van de server bevestigt het inwisselen niet.")
                                            : StatusText(httpStatus);
        return r;
    }
    const bool confirming = *code == 0 || *code == 200;
    if (!confirming && !museum) {
        r.Verdict = TChargeVerdict::Refused;
        const QString description = Member(statusObject, QLatin1StringView("Description")).toString();
        r.Message = description.trimmed().isEmpty() ? QStringLiteral("De kaart is niet ingewisseld.") : description;
        return r;
    }
    if (!Answered2xx(httpStatus)) {
        r.Message = StatusText(httpStatus);
        return r;
    }
    r.Verdict = TChargeVerdict::Charged;
    return r;
}

TChargeOutcome WhatBecameOf(const TUnsettledCardCharge& charge, const std::optional<TCardSnapshot>& now,
                            const Currency& askedNow, const QString& voucherNow)
{
    const TChargeOutcome outcome = WhatBecameOf(charge, now);
    if (outcome == TChargeOutcome::Done && (charge.Amount != askedNow || charge.VoucherId != voucherNow))
        return TChargeOutcome::Unknown;
    return outcome;
}

TChargeOutcome WhatBecameOf(const TUnsettledCardCharge& charge, const std::optional<TCardSnapshot>& now)
{
    if (!charge.Before || !now)
        return TChargeOutcome::Unknown;
    const TCardSnapshot& before = *charge.Before;
    if (!charge.VoucherId.isEmpty() && before.Vouchers.value(charge.VoucherId, false)
        && !now->Vouchers.value(charge.VoucherId, false))
        return TChargeOutcome::Done;
    if (charge.Amount > Currency() && now->Balance == before.Balance - charge.Amount)
        return TChargeOutcome::Done;
    if (*now == before)
        return TChargeOutcome::NotDone;
    return TChargeOutcome::Unknown;
}

QString StripCountText(const Currency& balance, int centsPerStrip, QChar decimalSeparator, QChar thousandSeparator)
{
    if (centsPerStrip <= 0)
        return QStringLiteral("0");
    const bool negative = balance.Raw() < 0;
    // |raw| of the lowest int64 does not fit an int64; as unsigned it does.
    const quint64 raw = negative ? quint64(0) - quint64(balance.Raw()) : quint64(balance.Raw());
    const quint64 price = quint64(centsPerStrip) * 100;
    quint64 whole = raw / price;
    const quint64 rest = raw % price;
    QString text;
    if (rest == 0) {
        text = Grouped(whole, thousandSeparator);
    } else {
        // rest < price < 2^38, so rest * 100 fits; two decimals, half away from zero.
        quint64 hundredths = (rest * 100 + price / 2) / price;
        if (hundredths == 100) {
            ++whole;
            hundredths = 0;
        }
        text = Grouped(whole, thousandSeparator) + decimalSeparator
               + QStringLiteral("%1").arg(hundredths, 2, 10, QLatin1Char('0'));
    }
    return negative ? u'-' + text : text;
}
