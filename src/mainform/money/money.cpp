/*
 * Formats and reads euro amounts as decimal digit strings rather than doubles. A double goes
 * through its 15 significant digits (significantDigits), its integer and fraction digits
 * (decimalParts) and cents rounded half away from zero (roundToCents). displayOf then groups those
 * digits and adds the decimal and the euro suffix. Sum keeps an exact signed decimal, digits
 * m_digits scaled by m_scale, so adding amounts loses no cent; value(), displayText() and
 * wireText() read it back. tryParse reads a sign, digits with one caller-given separator and an
 * optional exponent. The overloads without a separator take it from env(), and the Shown ones
 * strip the euro suffix and blanks first.
 */
#include "mainform/money/money.h"
#include "platform/text/conversion.h"
#include "platform/text/environment.h"
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace tv::money {

namespace {

const QString kEuroSuffix = QStringLiteral(" \u20AC");

// The amount as its 15 significant decimal digits: digits d0 d1 ... d14 with value d0.d1...d14 x 10^exponent.
bool significantDigits(double v, std::string &digits, int &exponent)
{
    // Infinity and NaN have no digits: the formatting functions then treat the amount as 0, and
    // Sum::add skips it.
    if (!std::isfinite(v))
        return false;
    // The sign is dropped here; each caller decides it from the double itself.
    v = std::fabs(v);
    if (v == 0) {
        digits = "0";
        exponent = 0;
        return true;
    }
    char buf[64];
    // Precision 14 in scientific form gives one digit before the point and 14 after, so 1234.5
    // becomes "1.23450000000000e+03".
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    if (res.ec != std::errc())
        return false;
    const std::string s(buf, res.ptr);
    const auto e = s.find('e');
    if (e == std::string::npos)
        return false;
    digits.clear();
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.')
            digits.push_back(s[i]);
    const char *exp = s.c_str() + e + 1;
    if (*exp == '+')
        ++exp;
    // The '+' is skipped above because from_chars does not take a leading plus sign.
    return std::from_chars(exp, s.c_str() + s.size(), exponent).ec == std::errc();
}

// Integer and fraction digits of the 15-digit decimal value (fraction without trailing zeros).
bool decimalParts(double v, std::string &integer, std::string &fraction)
{
    std::string digits;
    int exp = 0;
    if (!significantDigits(v, digits, exp))
        return false;
    if (exp >= 0) {
        // With 1234.5 (digits "123450000000000", exponent 3) the integer is "1234" and the
        // fraction "50000000000", trimmed below to "5". With 1e20 the 15 digits are padded with
        // six zeros.
        if (size_t(exp) + 1 >= digits.size()) {
            integer = digits + std::string(size_t(exp) + 1 - digits.size(), '0');
            fraction.clear();
        } else {
            integer = digits.substr(0, size_t(exp) + 1);
            fraction = digits.substr(size_t(exp) + 1);
        }
    } else {
        integer = "0";
        fraction = std::string(size_t(-exp - 1), '0') + digits;
    }
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    return true;
}

// Decimal digits without their leading zeros ("0" for zero).
std::string withoutLeadingZeros(const std::string &digits)
{
    const auto nz = digits.find_first_not_of('0');
    return nz == std::string::npos ? "0" : digits.substr(nz);
}

// A decimal value given as integer and fraction digits rounded to cents, half away from zero: integer digits (at
// least "0") and the two decimals.
void roundToCents(std::string &integer, std::string frac, std::string &decimals)
{
    // At least three fraction digits, so that frac[2] exists; an empty fraction becomes "000".
    frac.resize(std::max<size_t>(frac.size(), 3), '0');
    std::string all = integer + frac.substr(0, 2);
    // Only the third decimal decides the rounding. The carry runs left through nines: integer "9"
    // with fraction "995" gives "999", then "1000", so integer "10" and decimals "00".
    if (frac[2] >= '5') {
        int i = int(all.size()) - 1;
        for (; i >= 0; --i) {
            if (all[size_t(i)] == '9') {
                all[size_t(i)] = '0';
            } else {
                ++all[size_t(i)];
                break;
            }
        }
        if (i < 0)
            all.insert(all.begin(), '1');
    }
    integer = all.substr(0, all.size() - 2);
    decimals = all.substr(all.size() - 2);
    // The integer part can keep leading zeros after the split (Sum pads it so), and they are
    // removed here.
    integer = withoutLeadingZeros(integer);
}

// The amount rounded to cents, half away from zero on its decimal value: integer digits (at least "0") and the
// two decimals. False for an amount that is not finite.
bool cents(double v, std::string &integer, std::string &decimals)
{
    std::string frac;
    if (!decimalParts(v, integer, frac))
        return false;
    roundToCents(integer, frac, decimals);
    return true;
}

bool negativeShown(double v, const std::string &integer, const std::string &decimals)
{
    // A minus sign is shown only when the rounded amount is not zero, so -0.004 shows as 0,00.
    return v < 0 && (integer != "0" || decimals != "00");
}

// Decimal digit strings without leading zeros ("0" for zero): their sum, and the difference of a >= b.
std::string addDigits(const std::string &a, const std::string &b)
{
    std::string out;
    int carry = 0;
    // The loop runs one step further while a carry remains, which is how 99 + 1 reaches three
    // digits.
    for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        const int d =
            carry + (i < a.size() ? a[a.size() - 1 - i] - '0' : 0) + (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
        out.push_back(char('0' + d % 10));
        carry = d / 10;
    }
    return {out.rbegin(), out.rend()};
}

std::string subtractDigits(const std::string &a, const std::string &b)
{
    std::string out;
    int borrow = 0;
    // Requires a >= b as numbers, so no borrow remains after the last digit.
    for (size_t i = 0; i < a.size(); ++i) {
        int d = (a[a.size() - 1 - i] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
        borrow = d < 0;
        out.push_back(char('0' + d + 10 * borrow));
    }
    return withoutLeadingZeros({out.rbegin(), out.rend()});
}

bool lessDigits(const std::string &a, const std::string &b)
{
    // Without leading zeros the longer string is the larger number; strings of equal length
    // compare as text.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The display text of an amount given as its integer digits and its two decimals.
QString displayOf(bool negative, const std::string &integer, const std::string &decimals, QChar decimal)
{
    // Seven places "P PPP PPP", right-aligned; empty places left out, both blanks kept.
    QString digits = QString::fromLatin1(integer.data(), qsizetype(integer.size()));
    QString pattern;
    // Beyond seven digits the first group takes the extra digits: "123456789" gives "123 456 789".
    if (digits.size() > 7) {
        const qsizetype extra = digits.size() - 7;
        pattern = digits.left(extra + 1) + QLatin1Char(' ') + digits.mid(extra + 1, 3) + QLatin1Char(' ') +
                  digits.mid(extra + 4);
    } else {
        // "1234" pads to "###1234" and gives " 1 234". "5" gives "  5": empty places vanish but
        // both blanks remain.
        const QString padded = QString(7 - digits.size(), QLatin1Char('#')) + digits;
        auto places = [&](qsizetype from, qsizetype n) {
            QString p = padded.mid(from, n);
            p.remove(QLatin1Char('#'));
            return p;
        };
        pattern = places(0, 1) + QLatin1Char(' ') + places(1, 3) + QLatin1Char(' ') + places(4, 3);
    }
    QString out;
    if (negative)
        out += QLatin1Char('-');
    out += pattern + decimal + QString::fromLatin1(decimals.data(), 2) + kEuroSuffix;
    return out;
}

} // namespace

QString displayText(double amount, QChar decimal)
{
    std::string integer, decimals;
    // An amount that is not finite shows as zero.
    if (!cents(amount, integer, decimals))
        return displayText(0, decimal);
    return displayOf(negativeShown(amount, integer, decimals), integer, decimals, decimal);
}

void Sum::add(double amount)
{
    std::string integer, fraction;
    if (!decimalParts(amount, integer, fraction))
        return; // an amount that is not finite shows as 0 and counts as 0
    // Both at the finer of the two scales.
    const size_t scale = std::max(m_scale, fraction.size());
    // A zero sum stays "0" rather than "00", because the tests below compare with "0".
    if (m_digits != "0")
        m_digits += std::string(scale - m_scale, '0');
    m_scale = scale;
    const std::string digits = withoutLeadingZeros(integer + fraction + std::string(scale - fraction.size(), '0'));
    const bool negative = amount < 0;
    if (digits == "0")
        return;
    // For the same signs, or an empty sum, the magnitudes add. Otherwise the larger magnitude is
    // reduced by the smaller and gives its sign.
    if (m_digits == "0" || negative == m_negative) {
        m_negative = negative;
        m_digits = addDigits(m_digits, digits);
    } else if (lessDigits(m_digits, digits)) {
        m_negative = negative;
        m_digits = subtractDigits(digits, m_digits);
    } else {
        m_digits = subtractDigits(m_digits, digits);
    }
    // A zero result is never negative.
    if (m_digits == "0")
        m_negative = false;
}

double Sum::value() const
{
    // Digits "175" at scale 2 read as "175e-2", the nearest double to 1.75.
    const std::string text = m_digits + "e-" + std::to_string(m_scale);
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    return m_negative ? -v : v;
}

bool Sum::roundedCents(std::string &integer, std::string &decimals) const
{
    // Zeros are padded in front so that at least one integer digit remains: digits "5" at scale 2
    // give "005", so integer "0" and fraction "05".
    const std::string padded =
        std::string(m_digits.size() <= m_scale ? m_scale + 1 - m_digits.size() : 0, '0') + m_digits;
    integer = padded.substr(0, padded.size() - m_scale);
    roundToCents(integer, padded.substr(padded.size() - m_scale), decimals);
    // True when a minus sign should be shown, that is for a negative sum that does not round to
    // zero.
    return m_negative && (integer != "0" || decimals != "00");
}

QString Sum::displayText(QChar decimal) const
{
    std::string integer, decimals;
    const bool negative = roundedCents(integer, decimals);
    return displayOf(negative, integer, decimals, decimal);
}

QString Sum::wireText() const
{
    std::string integer, decimals;
    // Always a point and no grouping or euro sign; trailing zero decimals go, so 1.50 gives "1.5"
    // and 2.00 gives "2".
    std::string out = roundedCents(integer, decimals) ? "-" : "";
    out += integer;
    while (!decimals.empty() && decimals.back() == '0')
        decimals.pop_back();
    if (!decimals.empty())
        out += "." + decimals;
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString Sum::displayText() const
{
    return displayText(env().decimalSeparator());
}

QString editText(double amount, QChar decimal)
{
    // Unlike displayText, without grouping or euro sign, but always with two decimals.
    std::string integer, decimals;
    if (!cents(amount, integer, decimals))
        return editText(0, decimal);
    QString out;
    if (negativeShown(amount, integer, decimals))
        out += QLatin1Char('-');
    out += QString::fromLatin1(integer.data(), qsizetype(integer.size())) + decimal +
           QString::fromLatin1(decimals.data(), 2);
    return out;
}

QString plainText(double amount, QChar decimal)
{
    // Up to the 15 significant digits, with no rounding to cents.
    std::string integer, fraction;
    if (!decimalParts(amount, integer, fraction))
        return QStringLiteral("0");
    QString out;
    if (amount < 0)
        out += QLatin1Char('-');
    out += QString::fromLatin1(integer.data(), qsizetype(integer.size()));
    if (!fraction.empty())
        out += decimal + QString::fromLatin1(fraction.data(), qsizetype(fraction.size()));
    return out;
}

std::optional<double> tryParse(const QString &text, QChar decimal)
{
    // Blanks (control characters included) around the text are skipped, as the run-time library does.
    qsizetype b = 0, e = text.size();
    // Every character up to U+0020 counts as a blank here.
    while (b < e && text.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 0x20)
        --e;
    std::string num;
    qsizetype i = b;
    bool negative = false;
    if (i < e && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    bool sawSeparator = false;
    bool sawMantissa = false;
    std::string mantissa;
    // The mantissa takes digits and at most one separator. Any other character ends it and must
    // start an exponent or be the end, so "1,2,3" does not read.
    for (; i < e; ++i) {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            mantissa.push_back(char(c.unicode()));
        } else if (c == decimal && !sawSeparator) {
            sawSeparator = true;
            mantissa.push_back('.');
        } else {
            break;
        }
        sawMantissa = true;
    }
    // A text with no digit or separator, such as "" or "-", is not an amount.
    if (!sawMantissa)
        return std::nullopt;
    std::string exponent;
    if (i < e && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < e && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
            if (text.at(i) == QLatin1Char('-'))
                exponent.push_back('-');
            ++i;
        }
        bool digits = false;
        for (; i < e && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
            exponent.push_back(char(text.at(i).unicode()));
            digits = true;
        }
        if (!digits)
            return std::nullopt;
    }
    if (i != e)
        return std::nullopt;
    // A separator at either end gets a zero beside it, so ",5" reads as 0.5 and "5," as 5.
    if (mantissa.front() == '.')
        mantissa.insert(mantissa.begin(), '0');
    if (mantissa.back() == '.')
        mantissa.push_back('0');
    num = mantissa;
    if (!exponent.empty())
        num += "e" + exponent;
    double v = 0;
    auto res = std::from_chars(num.data(), num.data() + num.size(), v, std::chars_format::general);
    // An exponent too large, as in "1e400", is rejected rather than read as infinity.
    if (res.ec != std::errc() || res.ptr != num.data() + num.size() || !std::isfinite(v))
        return std::nullopt;
    // The sign applies after conversion, so "-0" gives a negative zero.
    return negative ? -v : v;
}

double parse(const QString &text, QChar decimal)
{
    if (auto v = tryParse(text, decimal))
        return *v;
    // Any text tryParse rejects raises ConversionError instead.
    throw ConversionError::notAFloat(text);
}

QString displayText(double amount)
{
    return displayText(amount, env().decimalSeparator());
}

QString editText(double amount)
{
    return editText(amount, env().decimalSeparator());
}

QString plainText(double amount)
{
    return plainText(amount, env().decimalSeparator());
}

std::optional<double> tryParse(const QString &text)
{
    return tryParse(text, env().decimalSeparator());
}

double parse(const QString &text)
{
    return parse(text, env().decimalSeparator());
}

std::optional<double> tryParseShown(const QString &text)
{
    // The euro sign goes first, while its blank is still there: "1 234,50 €" becomes "1 234,50",
    // then "1234,50", then 1234.5 when the separator is a comma.
    return tryParse(withoutBlanks(withoutEuro(text)));
}

double parseShown(const QString &text)
{
    return parse(withoutBlanks(withoutEuro(text)));
}

namespace {

// The blanks Portuguese formatting writes in an amount: a space, a no-break space, a narrow no-break space.
bool isAmountBlank(QChar c)
{
    // A space, a no-break space and a narrow no-break space.
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F);
}

} // namespace

QString withoutEuro(const QString &text)
{
    // A euro sign goes with the blank before it, of any kind ("12 €", "12\u00A0€"); one written against the digits
    // ("12€") stays, and the amount does not read.
    const QChar euro(0x20AC);
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Only a blank directly before the euro sign goes with it; other blanks stay for
        // withoutBlanks.
        if (isAmountBlank(c) && i + 1 < text.size() && text.at(i + 1) == euro) {
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

QString withoutBlanks(const QString &text)
{
    QString out = text;
    out.removeIf(isAmountBlank);
    return out;
}

QString pointToComma(const QString &text)
{
    // Replaces every point, not only the first.
    return QString(text).replace(QLatin1Char('.'), QLatin1Char(','));
}

} // namespace tv::money
