#pragma once
// Exact money: an int64 count of ten-thousandths (four decimals), never a double.
#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

class Currency
{
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency FromRaw(int64_t tenThousandths) { Currency c; c.fRaw = tenThousandths; return c; }
    // For amounts known to fit (constants, counts): a whole number of units or cents.
    static constexpr Currency FromUnits(int64_t units) { return FromRaw(units * Scale); }
    static constexpr Currency FromCents(int64_t cents) { return FromRaw(cents * 100); }
    // For whole numbers from outside: no amount when the number of units lies past the money range.
    static std::optional<Currency> TryFromUnits(int64_t units);
    // The one reader of money text; every place that reads an amount from text calls it. Accepts a plain
    // amount: an optional minus, digits, at most one `decimalSeparator` (',' or '.') followed by digits
    // (",5" is half a unit), and before it optionally the other of the two marks as thousands grouping,
    // in groups of exactly three ("1.234.567,89" with ','). Blanks around the amount are allowed. Anything else (a currency
    // sign, a plus, "12.5" under a decimal comma, "1,2,3", an amount past the range) is no amount:
    // refused, never guessed at. More than four decimals round half to even.
    static std::optional<Currency> Parse(QStringView text, QChar decimalSeparator = u'.');
    static std::optional<Currency> Parse(std::string_view text, char decimalSeparator = '.');
    // For JSON numbers: the textual form of a JSON number (point decimal, optional exponent), exactly.
    static std::optional<Currency> FromJsonNumberText(QStringView text);
    static std::optional<Currency> FromJsonNumberText(std::string_view text);
    // Only for values that arrive as floating point from outside (JSON numbers); rounds half to even.
    // No amount for NaN, an infinity or a value past the money range.
    static std::optional<Currency> TryFromDouble(double value);
    // The same, with zero for a value that is no amount.
    static Currency FromDouble(double value);

    constexpr int64_t Raw() const { return fRaw; }
    double ToDouble() const { return double(fRaw) / Scale; }

    // Fixed notation with exactly `decimals` decimals (0..4), '.' as separator, no thousands separator.
    QString ToFixed(int decimals = 2) const;
    // Shortest exact form as a JSON number: 12.5, 3, -0.25.
    QString ToJsonNumber() const;
    // Grouped display: "1.234,50" with ',' and '.'; the one place that groups thousands.
    QString ToGrouped(int decimals, QChar decimalSeparator, QChar thousandSeparator) const;
    // Dutch display: "€ 1.234,50" style when withSymbol, else "1.234,50".
    QString ToDutch(bool withSymbol = false, int decimals = 2) const;

    Currency RoundToCents() const;  // half away from zero, as the till rounds money (always in range)
    // Whole units, half away from zero (always in range).
    int64_t RoundToUnits() const;
    bool IsZero() const { return fRaw == 0; }
    Currency Abs() const { return FromRaw(fRaw < 0 ? -fRaw : fRaw); }

    constexpr auto operator<=>(const Currency&) const = default;
    Currency operator-() const { return FromRaw(-fRaw); }
    Currency operator+(Currency o) const { return FromRaw(fRaw + o.fRaw); }
    Currency operator-(Currency o) const { return FromRaw(fRaw - o.fRaw); }
    Currency& operator+=(Currency o) { fRaw += o.fRaw; return *this; }
    Currency& operator-=(Currency o) { fRaw -= o.fRaw; return *this; }
    Currency operator*(int64_t n) const { return FromRaw(fRaw * n); }
    Currency operator*(Currency o) const;  // exact product rounded half to even to four decimals
    Currency operator/(int64_t n) const;   // rounded half to even

private:
    int64_t fRaw = 0;
};

inline Currency operator*(int64_t n, Currency c) { return c * n; }

#include <QMetaType>
Q_DECLARE_METATYPE(Currency)
