// Money text as a cashier or a file gives it, read with either decimal separator, and JSON number
// text. Whatever is read must come back exactly from its own text, keep its sign, and round to cents
// and to whole units the same way in the arithmetic and in the text the grid shows.
#include "FuzzSupport.h"

#include "core/Currency.h"

#include <QString>
#include <string_view>

namespace {

bool IsAscii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

void CheckAmount(std::string_view text, Currency c)
{
    // The sign is the one written: without a minus an amount is never negative.
    if (text.find('-') == std::string_view::npos)
        FUZZ_CHECK(c.Raw() >= 0);

    // Its own text reads back as itself.
    FUZZ_CHECK(Currency::Parse(c.ToJsonNumber(), u'.') == c);
    FUZZ_CHECK(Currency::FromJsonNumberText(c.ToJsonNumber()) == c);
    FUZZ_CHECK(Currency::Parse(c.ToFixed(4), u'.') == c);

    // Shown with two decimals it is the amount rounded to cents; with none, rounded to units
    // (which may lie just past the range for the very largest amounts, and is then no amount).
    const Currency cents = c.RoundToCents();
    FUZZ_CHECK(cents.Raw() % 100 == 0);
    FUZZ_CHECK(Currency::Parse(c.ToFixed(2), u'.') == cents);
    FUZZ_CHECK(Currency::Parse(c.ToGrouped(2, u',', u'.'), u',') == cents);
    FUZZ_CHECK(Currency::Parse(c.ToDutch(false, 2), u',') == cents);
    FUZZ_CHECK(Currency::Parse(c.ToFixed(0), u'.') == Currency::TryFromUnits(c.RoundToUnits()));
    for (int decimals = 0; decimals <= 4; ++decimals)
        FUZZ_CHECK(!c.ToFixed(decimals).isEmpty());

    // As a whole number of units and back.
    const int64_t units = c.RoundToUnits();
    if (const auto back = Currency::TryFromUnits(units))
        FUZZ_CHECK((*back - c).Abs() <= Currency::FromRaw(Currency::Scale / 2));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const QString qtext = QString::fromUtf8(text.data(), qsizetype(text.size()));
    for (const char sep : {'.', ','}) {
        const auto a = Currency::Parse(text, sep);
        const auto b = Currency::Parse(qtext, QChar(sep));
        if (IsAscii(text))
            FUZZ_CHECK(a == b);
        if (a) CheckAmount(text, *a);
        if (b) CheckAmount(text, *b);
    }
    const auto j = Currency::FromJsonNumberText(text);
    if (IsAscii(text))
        FUZZ_CHECK(j == Currency::FromJsonNumberText(qtext));
    if (j) CheckAmount(text, *j);
    return 0;
}
