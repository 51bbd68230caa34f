#include "core/Currency.h"

#include <QLocale>
#include <cmath>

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

std::optional<Currency> Currency::Parse(QStringView text, QChar decimalSeparator)
{
    QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool neg = false;
    if (t.front() == u'-' || t.front() == u'+') {
        neg = t.front() == u'-';
        t = t.mid(1).trimmed();
    }
    const QChar thousands = decimalSeparator == u',' ? u'.' : u',';
    __int128 whole = 0;
    __int128 frac = 0;
    int fracDigits = 0;
    bool seenSep = false, seenDigit = false;
    int extraRound = 0;  // digits beyond four: first dropped digit and whether any more are non-zero
    bool extraNonZero = false;
    for (QChar ch : t) {
        if (ch == decimalSeparator) {
            if (seenSep)
                return std::nullopt;
            seenSep = true;
            continue;
        }
        if (ch == thousands && !seenSep)
            continue;
        if (ch == u' ' || ch == QChar(0x00A0) || ch == u'€')
            continue;
        if (!ch.isDigit() || ch.unicode() > '9')
            return std::nullopt;
        seenDigit = true;
        int d = ch.unicode() - '0';
        if (!seenSep) {
            whole = whole * 10 + d;
            if (whole > __int128(INT64_MAX / Scale))
                return std::nullopt;
        } else if (fracDigits < 4) {
            frac = frac * 10 + d;
            ++fracDigits;
        } else if (fracDigits == 4) {
            extraRound = d;
            ++fracDigits;
        } else if (d != 0) {
            extraNonZero = true;
        }
    }
    if (!seenDigit)
        return std::nullopt;
    int shown = fracDigits > 4 ? 4 : fracDigits;
    for (int i = shown; i < 4; ++i)
        frac *= 10;
    __int128 raw = whole * Scale + frac;
    if (fracDigits > 4) {
        if (extraRound > 5 || (extraRound == 5 && (extraNonZero || raw % 2 != 0)))
            raw += 1;
    }
    return FromRaw(int64_t(neg ? -raw : raw));
}

std::optional<Currency> Currency::FromJsonNumberText(QStringView text)
{
    const qsizetype e = text.indexOf(u'e', 0, Qt::CaseInsensitive);
    if (e < 0)
        return Parse(text, u'.');
    bool ok = false;
    const double v = text.toString().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return FromDouble(v);
}

Currency Currency::FromDouble(double value)
{
    // Go through the shortest decimal text so 12.34 stays 12.34 rather than 12.3399999.
    const QString s = QString::number(value, 'f', 6);
    auto c = Parse(s, u'.');
    return c ? *c : Currency();
}

QString Currency::ToFixed(int decimals) const
{
    if (decimals < 0) decimals = 0;
    if (decimals > 4) decimals = 4;
    int64_t div = 1;
    for (int i = decimals; i < 4; ++i)
        div *= 10;
    // Round half away from zero to the shown decimals.
    int64_t a = fRaw < 0 ? -fRaw : fRaw;
    int64_t scaled = (a + div / 2) / div;
    int64_t p = 1;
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

QString Currency::ToDutch(bool withSymbol, int decimals) const
{
    QString fixed = ToFixed(decimals);
    bool neg = fixed.startsWith(u'-');
    if (neg)
        fixed.remove(0, 1);
    QString intPart = fixed.section(u'.', 0, 0);
    QString fracPart = fixed.section(u'.', 1, 1);
    QString grouped;
    for (int i = 0; i < intPart.size(); ++i) {
        if (i > 0 && (intPart.size() - i) % 3 == 0)
            grouped += u'.';
        grouped += intPart[i];
    }
    QString s = grouped;
    if (!fracPart.isEmpty())
        s += u',' + fracPart;
    if (neg)
        s.prepend(u'-');
    if (withSymbol)
        s.prepend(QStringLiteral("€ "));
    return s;
}

Currency Currency::RoundToCents() const
{
    int64_t a = fRaw < 0 ? -fRaw : fRaw;
    int64_t r = (a + 50) / 100 * 100;
    return FromRaw(fRaw < 0 ? -r : r);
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
