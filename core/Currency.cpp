#include "core/Currency.h"

#include <QLocale>
#include <cmath>
#include <string>

namespace {

// Divides with rounding half to even.
int64_t DivRoundEven(__int128 num, __int128 den)
{
    if (den < 0) { num = -num; den = -den; }
    __int128 q = num / den;
    __int128 r = num % den;
    if (r != 0) {
        __int128 twice = (r < 0 ? -r : r) * 2;
        bool neg = num < 0;
        if (twice > den || (twice == den && (q % 2 != 0)))
            q += neg ? -1 : 1;
    }
    return int64_t(q);
}

} // namespace

namespace {

template <typename Ch>
bool IsBlank(Ch c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0; }

template <typename Ch>
bool IsDigit(Ch c) { return c >= '0' && c <= '9'; }

// The reader behind both Parse overloads: [blanks] [-] int [dec frac] [blanks], where int is either
// plain digits or 1-3 digits followed by groups of "<group>ddd".
template <typename Ch>
std::optional<Currency> ParseAmount(const Ch* b, const Ch* e, Ch dec)
{
    // An empty text may come without any characters behind it (a null view): no pointer sums then.
    if ((dec != Ch(',') && dec != Ch('.')) || b == e)
        return std::nullopt;
    const Ch group = dec == Ch(',') ? Ch('.') : Ch(',');
    while (b < e && IsBlank(*b)) ++b;
    while (e > b && IsBlank(e[-1])) --e;
    bool neg = false;
    if (b < e && *b == Ch('-')) {
        neg = true;
        ++b;
    }
    constexpr __int128 limit = INT64_MAX;
    __int128 raw = 0;
    // Whole units.
    int lead = 0;
    while (b < e && IsDigit(*b)) {
        raw = raw * 10 + (*b - Ch('0'));
        if (raw * Currency::Scale > limit) return std::nullopt;
        ++b;
        ++lead;
    }
    if (lead == 0 && !(e - b > 1 && *b == dec && IsDigit(b[1])))   // ",5" is half a unit; "," is nothing
        return std::nullopt;
    if (b < e && *b == group) {
        if (lead > 3) return std::nullopt;
        while (b < e && *b == group) {
            ++b;
            for (int i = 0; i < 3; ++i, ++b) {
                if (b >= e || !IsDigit(*b)) return std::nullopt;
                raw = raw * 10 + (*b - Ch('0'));
            }
            if (raw * Currency::Scale > limit) return std::nullopt;
        }
        if (b < e && IsDigit(*b)) return std::nullopt;   // a group of four or more
    }
    raw *= Currency::Scale;
    if (b < e && *b == dec) {
        ++b;
        if (b >= e || !IsDigit(*b)) return std::nullopt;
        int64_t frac = 0;
        int digits = 0, roundDigit = 0;
        bool restNonZero = false;
        for (; b < e && IsDigit(*b); ++b) {
            const int d = int(*b - Ch('0'));
            if (digits < 4) frac = frac * 10 + d;
            else if (digits == 4) roundDigit = d;
            else if (d != 0) restNonZero = true;
            ++digits;
        }
        for (int i = digits; i < 4; ++i) frac *= 10;
        raw += frac;
        if (digits > 4 && (roundDigit > 5 || (roundDigit == 5 && (restNonZero || raw % 2 != 0))))
            ++raw;
        if (raw > limit) return std::nullopt;
    }
    if (b != e)
        return std::nullopt;
    return Currency::FromRaw(int64_t(neg ? -raw : raw));
}

// A JSON number, exponent included, rewritten as plain decimal text and read by ParseAmount.
template <typename Ch>
std::optional<Currency> ParseJsonNumber(const Ch* b, const Ch* e)
{
    while (b < e && IsBlank(*b)) ++b;
    while (e > b && IsBlank(e[-1])) --e;
    const Ch* x = b;
    while (x < e && *x != Ch('e') && *x != Ch('E')) ++x;
    if (x == e) {
        // Plain JSON numbers never group: "1,234" is no JSON number.
        for (const Ch* c = b; c < e; ++c)
            if (*c == Ch(',')) return std::nullopt;
        return ParseAmount(b, e, Ch('.'));
    }
    // Mantissa digits and the place of the point (JSON numbers are checked for their form by the caller).
    std::string digits;
    bool neg = false;
    const Ch* c = b;
    if (c < x && *c == Ch('-')) { neg = true; ++c; }
    int point = -1;
    for (; c < x; ++c) {
        if (IsDigit(*c)) digits += char(*c);
        else if (*c == Ch('.') && point < 0) point = int(digits.size());
        else return std::nullopt;
    }
    if (digits.empty()) return std::nullopt;
    if (point < 0) point = int(digits.size());
    c = x + 1;
    bool expNeg = false;
    if (c < e && (*c == Ch('+') || *c == Ch('-'))) { expNeg = *c == Ch('-'); ++c; }
    if (c >= e) return std::nullopt;
    int exp = 0;
    for (; c < e; ++c) {
        if (!IsDigit(*c)) return std::nullopt;
        if (exp < 100000) exp = exp * 10 + int(*c - Ch('0'));
    }
    const size_t firstNonZero = digits.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
        return Currency();
    point += expNeg ? -exp : exp;
    if (point > 40) return std::nullopt;   // far past the range
    if (point < -10) return Currency();    // far below a ten-thousandth
    std::string plain;
    if (neg) plain += '-';
    if (point <= 0) {
        plain += "0.";
        plain.append(size_t(-point), '0');
        plain += digits;
    } else if (size_t(point) >= digits.size()) {
        plain += digits;
        plain.append(size_t(point) - digits.size(), '0');
    } else {
        plain += digits.substr(0, size_t(point));
        plain += '.';
        plain += digits.substr(size_t(point));
    }
    return ParseAmount(plain.data(), plain.data() + plain.size(), '.');
}

} // namespace

std::optional<Currency> Currency::Parse(QStringView text, QChar decimalSeparator)
{
    if (text.isEmpty())
        return std::nullopt;
    const char16_t* b = text.utf16();
    return ParseAmount(b, b + text.size(), decimalSeparator.unicode());
}

std::optional<Currency> Currency::Parse(std::string_view text, char decimalSeparator)
{
    if (text.empty())
        return std::nullopt;
    return ParseAmount(text.data(), text.data() + text.size(), decimalSeparator);
}

std::optional<Currency> Currency::FromJsonNumberText(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    const char16_t* b = text.utf16();
    return ParseJsonNumber(b, b + text.size());
}

std::optional<Currency> Currency::FromJsonNumberText(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    return ParseJsonNumber(text.data(), text.data() + text.size());
}

std::optional<Currency> Currency::TryFromUnits(int64_t units)
{
    if (units > INT64_MAX / Scale || units < INT64_MIN / Scale)
        return std::nullopt;
    return FromRaw(units * Scale);
}

std::optional<Currency> Currency::TryFromDouble(double value)
{
    // 1e15 units lie past the range; checked first so no huge text is made for a huge value.
    if (!std::isfinite(value) || value >= 1e15 || value <= -1e15)
        return std::nullopt;
    // Go through the decimal text so 12.34 stays 12.34 rather than 12.3399999.
    return Parse(QString::number(value, 'f', 6), u'.');
}

Currency Currency::FromDouble(double value)
{
    return TryFromDouble(value).value_or(Currency());
}

QString Currency::ToFixed(int decimals) const
{
    if (decimals < 0) decimals = 0;
    if (decimals > 4) decimals = 4;
    int64_t div = 1;
    for (int i = decimals; i < 4; ++i)
        div *= 10;
    // Round half away from zero to the shown decimals. The magnitude is taken unsigned: the largest
    // amounts (and the most negative) round past the signed range without losing a digit.
    const uint64_t a = fRaw < 0 ? uint64_t(0) - uint64_t(fRaw) : uint64_t(fRaw);
    const uint64_t scaled = a / uint64_t(div) + (a % uint64_t(div) >= uint64_t(div / 2) && div > 1 ? 1 : 0);
    uint64_t p = 1;
    for (int i = 0; i < decimals; ++i)
        p *= 10;
    QString s = QString::number(scaled / p);
    if (decimals > 0)
        s += u'.' + QString::number(scaled % p).rightJustified(decimals, u'0');
    if (fRaw < 0 && scaled != 0)
        s.prepend(u'-');
    return s;
}

QString Currency::ToJsonNumber() const
{
    QString s = ToFixed(4);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    if (s == u"-0")
        s = QStringLiteral("0");
    return s;
}

QString Currency::ToGrouped(int decimals, QChar decimalSeparator, QChar thousandSeparator) const
{
    QString fixed = ToFixed(decimals);
    const bool neg = fixed.startsWith(u'-');
    if (neg)
        fixed.remove(0, 1);
    const QString intPart = fixed.section(u'.', 0, 0);
    const QString fracPart = fixed.section(u'.', 1, 1);
    QString s;
    for (int i = 0; i < intPart.size(); ++i) {
        if (i > 0 && (intPart.size() - i) % 3 == 0)
            s += thousandSeparator;
        s += intPart[i];
    }
    if (!fracPart.isEmpty())
        s += decimalSeparator + fracPart;
    if (neg)
        s.prepend(u'-');
    return s;
}

QString Currency::ToDutch(bool withSymbol, int decimals) const
{
    const QString s = ToGrouped(decimals, u',', u'.');
    return withSymbol ? QStringLiteral("€ ") + s : s;
}

Currency Currency::RoundToCents() const
{
    // The range ends in ...5807 and ...5808, which round inwards, so the result always fits.
    const __int128 a = fRaw < 0 ? -__int128(fRaw) : __int128(fRaw);
    const __int128 r = (a + 50) / 100 * 100;
    return FromRaw(int64_t(fRaw < 0 ? -r : r));
}

int64_t Currency::RoundToUnits() const
{
    const __int128 a = fRaw < 0 ? -__int128(fRaw) : __int128(fRaw);
    const __int128 r = (a + Scale / 2) / Scale;
    return int64_t(fRaw < 0 ? -r : r);
}

Currency Currency::operator*(Currency o) const
{
    return FromRaw(DivRoundEven(__int128(fRaw) * o.fRaw, Scale));
}

Currency Currency::operator/(int64_t n) const
{
    if (n == 0)
        return Currency();
    return FromRaw(DivRoundEven(fRaw, n));
}
