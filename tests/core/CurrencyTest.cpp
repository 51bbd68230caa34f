/*
 * Checks the fixed-point Currency type: parsing with a chosen decimal separator into a raw count
 * of ten-thousandths, rounding half to even at the fifth decimal, and fixed, JSON, Dutch and
 * grouped text. Ten sums of 0.10 must give exactly one unit, and products, quotients and rounding
 * to cents must keep exact raw values.
 */
#include "core/Currency.h"

#include <gtest/gtest.h>

TEST(Currency, ParsesAndFormatsExactly)
{
    struct Case { const char* text; QChar sep; int64_t raw; const char* fixed2; const char* json; };
    // Raw counts ten-thousandths: 12.5 gives 125000; "1.234,56" with ',' as separator gives
    // 12345600; 0.00015 is 1.5 ten-thousandths and rounds to the even 2.
    const Case cases[] = {
        {"12.5", u'.', 125000, "12.50", "12.5"},
        {"1234,50", u',', 12345000, "1234.50", "1234.5"},
        {"1.234,56", u',', 12345600, "1234.56", "1234.56"},
        {"-0.25", u'.', -2500, "-0.25", "-0.25"},
        {"0.00005", u'.', 0, "0.00", "0"},          // half to even: 0.0000|5 -> 0.0000
        {"0.00015", u'.', 2, "0.00", "0.0002"},
        {"3", u'.', 30000, "3.00", "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = Currency::Parse(QString::fromUtf8(c.text), c.sep);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(v->Raw(), c.raw);
        EXPECT_EQ(v->ToFixed(2), QString::fromUtf8(c.fixed2));
        EXPECT_EQ(v->ToJsonNumber(), QString::fromUtf8(c.json));
    }
    EXPECT_FALSE(Currency::Parse(u"12a").has_value());
    EXPECT_FALSE(Currency::Parse(u"").has_value());
    // A second separator makes the text invalid.
    EXPECT_FALSE(Currency::Parse(u"1.2.3", u'.').has_value());
}

TEST(Currency, ArithmeticStaysExact)
{
    const Currency a = *Currency::Parse(u"0.10");
    Currency sum;
    for (int i = 0; i < 10; ++i)
        sum += a;
    EXPECT_EQ(sum, Currency::FromUnits(1));
    EXPECT_EQ((*Currency::Parse(u"19.99") * 3).ToFixed(2), QStringLiteral("59.97"));
    // 10/3 is kept at four decimals: raw 33333, i.e. 3.3333.
    EXPECT_EQ((*Currency::Parse(u"10") / 3).Raw(), 33333);
    // 1.2345 rounds to 1.23; -1.2355 rounds to -1.24.
    EXPECT_EQ(Currency::FromRaw(12345).RoundToCents().Raw(), 12300);
    EXPECT_EQ(Currency::FromRaw(-12355).RoundToCents().Raw(), -12400);
    // 1234.5678 in Dutch form: euro sign, '.' groups thousands, ',' before the cents, rounded to
    // 1.234,57.
    EXPECT_EQ(Currency::FromRaw(12345678).ToDutch(true), QStringLiteral("€ 1.234,57"));
    EXPECT_EQ(Currency::FromRaw(-12345678910).ToGrouped(2, u',', u'.'), QStringLiteral("-1.234.567,89"));
    EXPECT_EQ(Currency::FromRaw(-12345678910).ToGrouped(0, u'.', u','), QStringLiteral("-1,234,568"));
    // -0.0040 rounds to 0,00, and the sign is dropped.
    EXPECT_EQ(Currency::FromRaw(-40).ToGrouped(2, u',', u'.'), QStringLiteral("0,00")) << "no minus before a zero";
}
