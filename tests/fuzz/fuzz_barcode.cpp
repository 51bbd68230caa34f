// The scan service's answer at the door: any body gives a status or a Dutch error text, never a crash.
#include "FuzzSupport.h"

#include "core/BarcodeStatus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const auto status = TBarcodeStatus::Parse(body, &error);
    if (status) {
        FUZZ_CHECK(error.isEmpty());
        (void)status->TicketInfo.Act.Name.size();
    } else {
        FUZZ_CHECK(!error.isEmpty());
    }
    return 0;
}
