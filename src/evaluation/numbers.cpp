#include "numbers.h"

#include "platform/text/conversion.h"
#include "platform/text/environment.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace eval {

namespace {

QString withSeparator(QString s)
{
    const QChar sep = tv::env().decimalSeparator();
    if (sep != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), sep);
    return s;
}

} // namespace

double parseNumber(const QString &text)
{
    const QString t = text.trimmed();
    const QChar sep = tv::env().decimalSeparator();
    static const QRegularExpression shape(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    QString plain = t;
    if (sep != QLatin1Char('.')) {
        if (plain.contains(QLatin1Char('.')))
            throw tv::ConversionError::notAFloat(text);
        plain.replace(sep, QLatin1Char('.'));
    }
    if (!shape.match(plain).hasMatch())
        throw tv::ConversionError::notAFloat(text);
    return std::strtod(plain.toLatin1().constData(), nullptr);
}

int parseInteger(const QString &text)
{
    static const QRegularExpression shape(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    const QString t = text.trimmed();
    if (!shape.match(t).hasMatch())
        throw tv::ConversionError::notAnInteger(text);
    return t.toInt();
}

QString generalText(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    QString s = QString::fromLatin1(buf);
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return withSeparator(s);
}

QString fixedText(double v, int decimals)
{
    // The 18 significant digits of the value, then decimal rounding of that digit string.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17e", v);
    std::string s(buf);
    const bool negative = s[0] == '-';
    if (negative)
        s.erase(0, 1);
    const auto e = s.find('e');
    const int exponent = std::atoi(s.c_str() + e + 1);
    std::string digits = s.substr(0, 1) + s.substr(2, e - 2); // 18 digits, the first one before the point
    // The value is 0.d1d2d3... x 10^(exponent + 1); keep the digits up to the wanted decimal.
    int intDigits = exponent + 1;
    if (intDigits < 0) {
        digits.insert(0, std::size_t(-intDigits), '0');
        intDigits = 0;
    }
    const int keep = intDigits + decimals;
    std::string kept = digits.substr(0, std::size_t(std::max(0, std::min<int>(keep, int(digits.size())))));
    while (int(kept.size()) < keep)
        kept.push_back('0');
    const bool roundUp = keep < int(digits.size()) && digits[std::size_t(keep)] >= '5';
    if (roundUp) {
        int i = int(kept.size()) - 1;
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
