/*
 * Converts the grid form's numbers between text and double, using the locale's decimal separator.
 * The two parsers check the whole trimmed text against a pattern before converting, and any other
 * text throws tv::ConversionError. The two printers write through std::to_chars, which ignores the
 * process locale, and then withSeparator turns the '.' into the separator.
 */
#include "numbers.h"

#include "platform/text/conversion.h"
#include "platform/text/environment.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

namespace eval {

namespace {

// The printers always write '.', so each '.' becomes the locale's separator; with ',' the text
// "3.5" becomes "3,5".
QString withSeparator(QString s)
{
    const QChar sep = tv::env().decimalSeparator();
    if (sep != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), sep);
    return s;
}

// printf's conversions in the "C" locale, whatever locale the process runs under.
std::string printed(double v, std::chars_format format, int precision)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, format, precision);
    // A failed conversion prints as "0".
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

} // namespace

double parseNumber(const QString &text)
{
    const QString t = text.trimmed();
    const QChar sep = tv::env().decimalSeparator();
    // The pattern takes an optional sign, then digits with an optional fraction or a leading
    // point, then an optional exponent: "5." and ".5" pass, while "" and "1e" fail.
    static const QRegularExpression shape(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    QString plain = t;
    // Under a ',' separator a '.' is rejected rather than read, so "1.5" throws. The separator is
    // then turned into '.', so "1,5" becomes "1.5" for the pattern and for from_chars.
    if (sep != QLatin1Char('.')) {
        if (plain.contains(QLatin1Char('.')))
            throw tv::ConversionError::notAFloat(text);
        plain.replace(sep, QLatin1Char('.'));
    }
    if (!shape.match(plain).hasMatch())
        throw tv::ConversionError::notAFloat(text);
    const QByteArray digits = plain.toLatin1();
    const char *first = digits.constData();
    const char *last = first + digits.size();
    if (first != last && *first == '+') // from_chars takes no plus sign
        ++first;
    double v = 0;
    const auto r = std::from_chars(first, last, v, std::chars_format::general);
    // Out-of-range text such as "1e999" throws; the ptr check also rejects any text from_chars did
    // not use up.
    if (r.ec == std::errc::result_out_of_range || r.ptr != last)
        throw tv::ConversionError::notAFloat(text);
    return v;
}

int parseInteger(const QString &text)
{
    // At most nine digits, so toInt cannot overflow; "1234567890" throws.
    static const QRegularExpression shape(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    const QString t = text.trimmed();
    if (!shape.match(t).hasMatch())
        throw tv::ConversionError::notAnInteger(text);
    return t.toInt();
}

QString generalText(double v)
{
    QString s = QString::fromStdString(printed(v, std::chars_format::general, 15));
    // Negative zero prints as "-0" and is shown as "0".
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return withSeparator(s);
}

QString fixedText(double v, int decimals)
{
    // The 18 significant digits of the value, then decimal rounding of that digit string.
    std::string s = printed(v, std::chars_format::scientific, 17);
    // The digit work is done on the magnitude. The sign comes back only for a non-zero result, so
    // -0.01 at one decimal gives "0.0" rather than "-0.0".
    const bool negative = s[0] == '-';
    if (negative)
        s.erase(0, 1);
    const auto e = s.find('e');
    // Infinity and NaN have no exponent and are returned as to_chars spells them.
    if (e == std::string::npos) // not finite
        return withSeparator(QString::fromStdString(s));
    int exponent = 0;
    const char *exp = s.c_str() + e + 1;
    if (*exp == '+')
        ++exp;
    std::from_chars(exp, s.c_str() + s.size(), exponent);
    // With 0.25 the text is "2.50000000000000000e-01": exponent -1, intDigits 0, digits "25000…".
    // At 1 decimal keep is 1, kept is "2", and the next digit '5' rounds it up to "0.3".
    std::string digits = s.substr(0, 1) + s.substr(2, e - 2); // 18 digits, the first one before the point
    // The value is 0.d1d2d3... x 10^(exponent + 1); keep the digits up to the wanted decimal.
    int intDigits = exponent + 1;
    if (intDigits < 0) {
        // Below 0.1, zeros go in front so the digit index counts from the decimal point: 0.05 has
        // exponent -2 and becomes "05000…" with intDigits 0.
        digits.insert(0, std::size_t(-intDigits), '0');
        intDigits = 0;
    }
    const int keep = intDigits + decimals;
    std::string kept = digits.substr(0, std::size_t(std::max(0, std::min<int>(keep, int(digits.size())))));
    // When more digits are asked for than the 18 available, for example 123.0 at 17 decimals with
    // keep 20, the rest is filled with zeros.
    while (int(kept.size()) < keep)
        kept.push_back('0');
    // Rounding reads only the decimal expansion. 1.15 is stored as 1.1499…, so it gives "1.1".
    const bool roundUp = keep < int(digits.size()) && digits[std::size_t(keep)] >= '5';
    if (roundUp) {
        int i = int(kept.size()) - 1;
        // The carry turns trailing nines into zeros. If every digit is 9, a "1" goes in front and
        // the integer part grows: 9.96 at 1 decimal gives "99", then "100", then "10.0".
        while (i >= 0 && kept[std::size_t(i)] == '9') {
            kept[std::size_t(i)] = '0';
            --i;
        }
        if (i >= 0)
            ++kept[std::size_t(i)];
        else {
            kept.insert(0, 1, '1');
            ++intDigits;
        }
    }
    std::string intPart = kept.substr(0, std::size_t(intDigits));
    std::string fracPart = kept.substr(std::size_t(intDigits));
    while (intPart.size() > 1 && intPart[0] == '0')
        intPart.erase(0, 1);
    // An integer part with no digits, for values below 1, prints as "0".
    if (intPart.empty())
        intPart = "0";
    bool zero = true;
    for (char c : intPart + fracPart)
        if (c != '0')
            zero = false;
    std::string out = (negative && !zero ? "-" : "") + intPart;
    if (decimals > 0)
        out += "." + fracPart;
    return withSeparator(QString::fromLatin1(out.c_str()));
}

} // namespace eval
