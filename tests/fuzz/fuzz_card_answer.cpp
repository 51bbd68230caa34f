// The back end's answer to a card charge: whatever the body, the reader gives a verdict without a
// crash or an overflow. A charge counts only on a body that confirms exactly the amount asked; every
// other verdict carries a text for the cashier, and an error status never counts as a charge. The
// balances it reports are shown in strips of any price without overflow.
#include "FuzzSupport.h"

#include "visitors/CardAnswers.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const Currency asked = Currency::FromCents(1500);
    for (const int status : {200, 500}) {
        const TChargeResult r = TChargeResult::FromReply(body, status, asked);
        if (r.Verdict == TChargeVerdict::Charged) {
            FUZZ_CHECK(status < 400);
            FUZZ_CHECK(!r.hasError);
            FUZZ_CHECK(r.chargeAmount == asked);
        } else {
            FUZZ_CHECK(r.hasError);
            FUZZ_CHECK(!r.message.trimmed().isEmpty());
        }
        // The strip prices a card type can have: from one cent to the largest whole number.
        for (const int cents : {1, 3, 250, 2147483647}) {
            const QString before = StripCountText(r.prevBalance, cents, u',', u'.');
            const QString after = StripCountText(r.currentBalance, cents, u',', u'.');
            FUZZ_CHECK(!before.isEmpty() && !after.isEmpty());
            FUZZ_CHECK(!before.contains(QChar()) && !after.contains(QChar()));
        }
    }
    return 0;
}
