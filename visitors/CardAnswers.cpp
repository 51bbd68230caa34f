/*
 * Turns the card back end's replies into verdicts and messages, and judges kept charges from card
 * look-ups. ChargeWords and RedemptionWords supply the Confirms and Refuses tests that JudgeAnswer
 * applies. FromReply then fills the result and, when the outcome stays unsettled, picks a Dutch
 * reason. That reason depends on whether the body is readable, on the HTTP status and on which
 * members are missing. WhatBecameOf compares the snapshot taken before sending with a fresh one,
 * and CardMoneyText and StripCountText format amounts for display.
 */
#include "visitors/CardAnswers.h"

#include "core/ExchangeOutcome.h"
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

std::optional<Currency> MoneyMember(const QJsonObject& o, QStringView name)
{
    const QJsonValue v = JsonMember(o, name);
    // A number goes through TryFromDouble, and a string is trimmed and parsed with '.' as the
    // decimal point. Any other JSON type, or a missing member, gives no amount.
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
        // A separator goes before each digit that starts a group of three counted from the right,
        // so 1234567 gives 1, 234, 567 joined by the separator. A null separator leaves the digits
        // ungrouped.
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
    // A 2xx status with an unreadable body is blamed on the body; any other status is named
    // itself.
    return Answered2xx(httpStatus) ? QStringLiteral("Het antwoord van de server is niet leesbaar.") : StatusText(httpStatus);
}

// The card's status code in a redemption answer ("status": {"Code": .., "Description": ..}).
std::optional<qint64> RedemptionCode(const QJsonObject& o)
{
    const QJsonValue status = JsonMember(o, u"status");
    if (!status.isObject())
        return std::nullopt;
    const QJsonValue codeValue = JsonMember(status.toObject(), u"Code");
    // A number counts only when it is whole: 200.0 gives 200, while 200.5 gives no code. A string
    // such as " 200 " is trimmed and read as a 64-bit integer.
    if (codeValue.isDouble() && codeValue.toDouble() == double(codeValue.toInteger()))
        return codeValue.toInteger();
    if (codeValue.isString()) {
        bool ok = false;
        const qint64 n = codeValue.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

bool RedemptionCodeConfirms(qint64 code)
{
    // Only 0 and 200 confirm; every other code refuses.
    return code == 0 || code == 200;
}

} // namespace

TExchangeWords ChargeWords(const Currency& asked)
{
    TExchangeWords words;
    // Every field that can say it: the error flag present and false, the amount the one asked.
    words.Confirms = [asked](const QJsonObject& o) {
        // A missing or non-boolean flag, a missing or unreadable amount, or any amount other than
        // the one asked leaves this false.
        const std::optional<Currency> charged = MoneyMember(o, u"chargeAmount");
        return StrictFlag(o, u"hasError") == false && charged && *charged == asked;
    };
    return words;
}

TExchangeWords RedemptionWords(bool museum)
{
    TExchangeWords words;
    // A museum card's status is read by the card scan itself: there any code confirms.
    words.Confirms = [museum](const QJsonObject& o) {
        const std::optional<qint64> code = RedemptionCode(o);
        return code && (museum || RedemptionCodeConfirms(*code));
    };
    words.Refuses = [museum](const QJsonObject& o) {
        const std::optional<qint64> code = RedemptionCode(o);
        // Refusing also needs a readable code, so a status without a code neither confirms nor
        // refuses; a museum card never refuses on its code.
        return !museum && code && !RedemptionCodeConfirms(*code);
    };
    return words;
}

TChargeResult TChargeResult::FromReply(const QByteArray& body, int httpStatus, const Currency& asked)
{
    TChargeResult r;
    // hasError starts true and only a confirmed answer clears it. The amounts and message are
    // copied from any JSON object, whatever the verdict.
    r.hasError = true;
    const std::optional<QJsonObject> answer = JsonObjectOf(body);
    if (answer) {
        const QJsonObject& o = *answer;
        r.chargeAmount = MoneyMember(o, u"chargeAmount").value_or(Currency());
        r.prevBalance = MoneyMember(o, u"prevBalance").value_or(Currency());
        r.currentBalance = MoneyMember(o, u"currentBalance").value_or(Currency());
        r.hasMessage = JsonMember(o, u"hasMessage").toBool(false);
        r.message = JsonMember(o, u"message").toString();
    }
    switch (JudgeAnswer(body, httpStatus, ChargeWords(asked))) {
    case TExchangeOutcome::Confirmed:
        r.hasError = false;
        r.Verdict = TChargeVerdict::Charged;
        return r;
    case TExchangeOutcome::Refused:
        r.Verdict = TChargeVerdict::Refused;
        // A blank message is replaced, so a refusal always carries a reason.
        if (r.message.trimmed().isEmpty())
            r.message = QStringLiteral("De kaart is niet afgewaardeerd.");
        return r;
    case TExchangeOutcome::NotSent:
    case TExchangeOutcome::Unknown:
        break;
    }
    // Unknown: say why.
    const std::optional<Currency> charged =
        answer ? MoneyMember(*answer, u"chargeAmount") : std::optional<Currency>();
    // The reasons are tried in order: an unreadable body, then a non-2xx status, then a missing
    // flag or amount. Otherwise the message sets the amount the server names beside the one asked.
    if (!answer)
        r.message = UnreadableText(httpStatus);
    else if (!Answered2xx(httpStatus))
        r.message = StatusText(httpStatus);
    else if (!StrictFlag(*answer, u"hasError").has_value() || !charged)
        r.message = QStringLiteral("Het antwoord van de server bevestigt de afwaardering niet.");
    else
        r.message = QStringLiteral("De server meldt een afwaardering van %1 in plaats van %2.")
                        .arg(CardMoneyText(*charged), CardMoneyText(asked));
    return r;
}

TRedemptionAnswer TRedemptionAnswer::FromReply(const QByteArray& body, int httpStatus, bool museum)
{
    TRedemptionAnswer r;
    const std::optional<QJsonObject> answer = JsonObjectOf(body);
    switch (JudgeAnswer(body, httpStatus, RedemptionWords(museum))) {
    case TExchangeOutcome::Confirmed:
        r.Verdict = TChargeVerdict::Charged;
        return r;
    case TExchangeOutcome::Refused: {
        r.Verdict = TChargeVerdict::Refused;
        // A missing status or Description yields an empty string, which falls back to the general
        // refusal text below.
        const QString message = JsonMember(*answer, u"message").toString();
        const QString description =
            JsonMember(JsonMember(*answer, u"status").toObject(), u"Description")
                .toString();
        // The back end's refusal in its words; for the card's refusing status, that status's description.
        const QString words = RefusesInItsOwnWords(*answer) ? message : description;
        r.Message = words.trimmed().isEmpty() ? QStringLiteral("De kaart is niet ingewisseld.") : words;
        return r;
    }
    case TExchangeOutcome::NotSent:
    case TExchangeOutcome::Unknown:
        break;
    }
    // Unlike a charge, an unconfirmed redemption with a 2xx status gets one general reason,
    // without naming any member.
    if (!answer)
        r.Message = UnreadableText(httpStatus);
    else if (Answered2xx(httpStatus))
        r.Message = QStringLiteral("Het antwoord van de server bevestigt het inwisselen niet.");
    else
        r.Message = StatusText(httpStatus);
    return r;
}

TChargeOutcome WhatBecameOf(const TUnsettledCardCharge& charge, const std::optional<TCardSnapshot>& now,
                            const Currency& askedNow, const QString& voucherNow)
{
    // The attempt's amount and voucher must match the kept charge. A charge of 10,00 kept for a
    // row now asking 12,00 turns Done into Unknown, while NotDone and Unknown pass through
    // unchanged.
    const TChargeOutcome outcome = WhatBecameOf(charge, now);
    if (outcome == TChargeOutcome::Done && (charge.Amount != askedNow || charge.VoucherId != voucherNow))
        return TChargeOutcome::Unknown;
    return outcome;
}

TChargeOutcome WhatBecameOf(const TUnsettledCardCharge& charge, const std::optional<TCardSnapshot>& now)
{
    // Without the snapshot from before sending, or without a current look-up, there is nothing to
    // compare.
    if (!charge.Before || !now)
        return TChargeOutcome::Unknown;
    const TCardSnapshot& before = *charge.Before;
    // A voucher valid before and invalid or absent now was used; value() with false treats an
    // absent voucher as invalid.
    if (!charge.VoucherId.isEmpty() && before.Vouchers.value(charge.VoucherId, false)
        && !now->Vouchers.value(charge.VoucherId, false))
        return TChargeOutcome::Done;
    // With a balance of 50,00 before and a charge of 20,00, a current balance of exactly 30,00
    // counts as done; a zero or negative amount never settles it this way.
    if (charge.Amount > Currency() && now->Balance == before.Balance - charge.Amount)
        return TChargeOutcome::Done;
    // Equality compares the balance, the activation flag and every voucher, so any other change
    // leaves the outcome Unknown.
    if (*now == before)
        return TChargeOutcome::NotDone;
    return TChargeOutcome::Unknown;
}

QString StripCountText(const Currency& balance, int centsPerStrip, QChar decimalSeparator, QChar thousandSeparator)
{
    // A strip price of zero or less gives "0" instead of dividing by it.
    if (centsPerStrip <= 0)
        return QStringLiteral("0");
    const bool negative = balance.Raw() < 0;
    // |raw| of the lowest int64 does not fit an int64; as unsigned it does.
    const quint64 raw = negative ? quint64(0) - quint64(balance.Raw()) : quint64(balance.Raw());
    // Take a price of 250: the divisor is 25000, and a raw value of 60000 gives 2 whole strips and
    // a rest of 10000.
    const quint64 price = quint64(centsPerStrip) * 100;
    quint64 whole = raw / price;
    const quint64 rest = raw % price;
    QString text;
    if (rest == 0) {
        text = Grouped(whole, thousandSeparator);
    } else {
        // rest < price < 2^38, so rest * 100 fits; two decimals, half away from zero.
        quint64 hundredths = (rest * 100 + price / 2) / price;
        // Rounding can reach 100 hundredths when the rest is within half a hundredth of a whole
        // strip; the carry moves into the whole count.
        if (hundredths == 100) {
            ++whole;
            hundredths = 0;
        }
        text = Grouped(whole, thousandSeparator) + decimalSeparator
               + QStringLiteral("%1").arg(hundredths, 2, 10, QLatin1Char('0'));
    }
    // The sign is added after formatting, so grouping and rounding work on the magnitude.
    return negative ? u'-' + text : text;
}
