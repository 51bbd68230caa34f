// The back end's answers to a card charge and to a redemption: whatever the body and status, the
// readers give a verdict without a crash or an overflow. A charge or redemption counts only on a 2xx
// answer whose body confirms it (a charge: exactly the amount asked); it is refused only on a JSON
// object that says so in the back end's words (an error flag, an error notification, a refusing status
// code); everything else leaves it unknown, with a text for the cashier. The balances a charge answer
// reports are shown in strips of any price without overflow.
#include "FuzzSupport.h"

#include "core/ServerResult.h"
#include "visitors/CardAnswers.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace {

// Whether some member of that name, in any letter case, holds a value the test accepts (the readers
// take the exact name first, then any case).
bool AnyCase(const QJsonObject& o, const char* name, const std::function<bool(const QJsonValue&)>& test)
{
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0 && test(*it))
            return true;
    return false;
}

bool HasStatusObject(const QByteArray& body)
{
    return AnyCase(QJsonDocument::fromJson(body).object(), "status", [](const QJsonValue& v) { return v.isObject(); });
}

// The back end's own refusal: what alone may settle an answer as "not done".
bool SaysRefused(const QByteArray& body, bool redemption)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    if (AnyCase(o, "hasError", [](const QJsonValue& v) { return v.toBool(false); }))
        return true;
    if (AnyCase(o, "notification", [](const QJsonValue& n) {
            return n.isDouble() && IsErrorNotificationType(static_cast<TNotificationType>(n.toInteger() & 0xFF));
        }))
        return true;
    return redemption && HasStatusObject(body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const Currency asked = Currency::FromCents(1500);
    for (const int status : {200, 404, 502, 504}) {
        const bool ok = status >= 200 && status < 300;
        const TChargeResult r = TChargeResult::FromReply(body, status, asked);
        if (r.Verdict == TChargeVerdict::Charged) {
            FUZZ_CHECK(ok);
            FUZZ_CHECK(!r.hasError);
            FUZZ_CHECK(r.chargeAmount == asked);
        } else {
            FUZZ_CHECK(r.hasError);
            FUZZ_CHECK(!r.message.trimmed().isEmpty());
        }
        if (r.Verdict == TChargeVerdict::Refused)
            FUZZ_CHECK(SaysRefused(body, false));
        // The strip prices a card type can have: from one cent to the largest whole number.
        for (const int cents : {1, 3, 250, 2147483647}) {
            const QString before = StripCountText(r.prevBalance, cents, u',', u'.');
            const QString after = StripCountText(r.currentBalance, cents, u',', u'.');
            FUZZ_CHECK(!before.isEmpty() && !after.isEmpty());
            FUZZ_CHECK(!before.contains(QChar()) && !after.contains(QChar()));
        }

        for (const bool museum : {false, true}) {
            const TRedemptionAnswer a = TRedemptionAnswer::FromReply(body, status, museum);
            if (a.Verdict == TChargeVerdict::Charged)
                FUZZ_CHECK(ok && HasStatusObject(body));
            else
                FUZZ_CHECK(!a.Message.trimmed().isEmpty());
            if (a.Verdict == TChargeVerdict::Refused)
                FUZZ_CHECK(SaysRefused(body, !museum));
        }
    }
    return 0;
}
