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

} // namespace

TChargeResult TChargeResult::FromReply(const QByteArray& body, int httpStatus, const Currency& asked)
{
    TChargeResult r;
    const auto statusText = [httpStatus] { return QStringLiteral("De server antwoordde met status %1.").arg(httpStatus); };
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        r.hasError = true;
        r.Verdict = httpStatus >= 400 ? TChargeVerdict::Refused : TChargeVerdict::Unconfirmed;
        r.message = httpStatus >= 400 ? statusText() : QStringLiteral("Het antwoord van de server is niet leesbaar.");
        return r;
    }
    const QJsonObject o = doc.object();
    r.chargeAmount = MoneyMember(o, QLatin1StringView("chargeAmount")).value_or(Currency());
    r.prevBalance = MoneyMember(o, QLatin1StringView("prevBalance")).value_or(Currency());
    r.currentBalance = MoneyMember(o, QLatin1StringView("currentBalance")).value_or(Currency());
    const QJsonValue errorFlag = Member(o, QLatin1StringView("hasError"));
    r.hasError = errorFlag.toBool(false);
    r.hasMessage = Member(o, QLatin1StringView("hasMessage")).toBool(false);
    r.message = Member(o, QLatin1StringView("message")).toString();
    const QJsonValue notification = Member(o, QLatin1StringView("notification"));
    const bool errorNotification =
        notification.isDouble()
        && IsErrorNotificationType(static_cast<TNotificationType>(notification.toInteger() & 0xFF));

    const auto refuse = [&r](const QString& fallback) {
        r.hasError = true;
        r.Verdict = TChargeVerdict::Refused;
        if (r.message.trimmed().isEmpty())
            r.message = fallback;
    };
    if (httpStatus >= 400) {
        refuse(statusText());
        return r;
    }
    if (r.hasError || errorNotification) {
        refuse(QStringLiteral("De kaart is niet afgewaardeerd."));
        return r;
    }
    const std::optional<Currency> charged = MoneyMember(o, QLatin1StringView("chargeAmount"));
    if (!errorFlag.isBool() || !charged) {
        r.hasError = true;
        r.Verdict = TChargeVerdict::Unconfirmed;
        r.message = QStringLiteral("Het antwoord van de server bevestigt de afwaardering niet.");
        return r;
    }
    if (*charged != asked) {
        r.hasError = true;
        r.Verdict = TChargeVerdict::Unconfirmed;
        r.message = QStringLiteral("De server meldt een afwaardering van %1 in plaats van %2.")
                        .arg(CardMoneyText(*charged), CardMoneyText(asked));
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
