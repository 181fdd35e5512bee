#include "server/endpoint/formats.h"

#include "platform/xml/record.h"
#include <QDateTime>
#include <charconv>
#include <cmath>
#include <string_view>

namespace kzq {

QString formatDate(const QString &storedIsoDate)
{
    const QDate d = QDate::fromString(storedIsoDate, QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? d.toString(QStringLiteral("dd-MM-yyyy")) : QString();
}

QString formatDateTimeLocal(qint64 utcSeconds)
{
    return QDateTime::fromSecsSinceEpoch(utcSeconds).toLocalTime().toString(QStringLiteral("dd-MM-yyyy HH:mm:ss"));
}

QString formatDateTimeAt(qint64 utcSeconds, int offsetMinutes)
{
    return QDateTime::fromSecsSinceEpoch(utcSeconds, Qt::OffsetFromUTC, offsetMinutes * 60)
        .toString(QStringLiteral("dd-MM-yyyy HH:mm:ss"));
}

QString formatCents(qint64 cents)
{
    const bool negative = cents < 0;
    const quint64 abs = negative ? quint64(-(cents + 1)) + 1 : quint64(cents);
    QString s =
        QString::number(abs / 100) + QLatin1Char(',') + QStringLiteral("%1").arg(abs % 100, 2, 10, QLatin1Char('0'));
    return negative ? QLatin1Char('-') + s : s;
}

QString storedDate(const DateValue &date)
{
    return date ? date->toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

std::optional<qint64> toCents(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e15)
        return std::nullopt;
    // Round half away from zero on the decimal value the client wrote ("1.005" is 1,01), not on the binary one.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    if (r.ec != std::errc())
        return std::nullopt;
    const std::string_view text(buf, size_t(r.ptr - buf));
    const size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view frac = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    qint64 cents = 0;
    for (char c : whole)
        cents = cents * 10 + (c - '0');
    for (size_t i = 0; i < 2; ++i)
        cents = cents * 10 + (i < frac.size() ? frac[i] - '0' : 0);
    if (frac.size() > 2 && frac[2] >= '5')
        ++cents;
    return value < 0 ? -cents : cents;
}

namespace {

// A decimal as 0.d1d2...dn times 10^intDigits: its significant digits (no leading or trailing zeros; none for 0).
struct DecimalDigits
{
    bool negative = false;
    std::string digits;
    qint64 intDigits = 0;
};

// Sign, digits with at most one point, and an optional exponent: the xsd:double lexical form of a finite number.
std::optional<DecimalDigits> readDecimal(QStringView text)
{
    DecimalDigits d;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        d.negative = text[i++] == u'-';
    bool any = false, point = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            any = true;
            if (d.digits.empty() && c == u'0') {
                if (point)
                    --d.intDigits; // a zero between the point and the first significant digit
                continue;
            }
            d.digits.push_back(char(c));
            if (!point)
                ++d.intDigits;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any)
        return std::nullopt;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            expNegative = text[i++] == u'-';
        if (i == text.size())
            return std::nullopt;
        qint64 exponent = 0;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
            exponent = std::min<qint64>(exponent * 10 + (text[i].unicode() - u'0'), 100000);
        d.intDigits += expNegative ? -exponent : exponent;
    }
    if (i != text.size())
        return std::nullopt;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d = DecimalDigits();
    return d;
}

// The digits of a double written by to_chars in scientific form (precision: digits after the first; none: the
// shortest that reads back).
DecimalDigits digitsOf(double v, std::optional<int> precision)
{
    char buf[64];
    const auto r = precision ? std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, *precision)
                             : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return readDecimal(QString::fromLatin1(buf, qsizetype(r.ptr - buf))).value_or(DecimalDigits());
}

// A text of 16 or 17 significant digits that is a double as "%.17g" writes it (gSOAP writes every double so:
// 2.675 travels as "2.6749999999999998") stands for that double's own shortest form when that has at most 15
// digits, as every amount a box holds has.
std::optional<DecimalDigits> printedDouble(const DecimalDigits &d)
{
    if (d.digits.size() < 16 || d.digits.size() > 17 || d.intDigits > 17 || d.intDigits < -17)
        return std::nullopt;
    const std::string text = "0." + d.digits + "e" + std::to_string(d.intDigits);
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v))
        return std::nullopt;
    for (int precision : {15, 16}) {
        const DecimalDigits printed = digitsOf(v, precision);
        if (printed.digits == d.digits && printed.intDigits == d.intDigits) {
            DecimalDigits shortest = digitsOf(v, std::nullopt);
            if (shortest.digits.size() > 15)
                return std::nullopt;
            shortest.negative = d.negative;
            return shortest;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<qint64> toCents(QStringView text)
{
    auto d = readDecimal(text);
    if (!d)
        return std::nullopt;
    if (auto shorter = printedDouble(*d))
        d = shorter;
    if (d->digits.empty())
        return 0;
    // Up to 10^15 the value has at most 16 integer digits.
    if (d->intDigits > 16)
        return std::nullopt;
    // The digit at each place from 10^15 down to 10^-3: integer cents and the digit that rounds them.
    auto digitAt = [&](qint64 place) { // place 0: the first digit after the point
        const qint64 index = d->intDigits + place;
        return index >= 0 && index < qint64(d->digits.size()) ? d->digits[size_t(index)] - '0' : 0;
    };
    quint64 cents = 0;
    for (qint64 place = -d->intDigits; place < 2; ++place)
        cents = cents * 10 + quint64(digitAt(place));
    if (digitAt(2) >= 5)
        ++cents;
    if (cents > quint64(100000000000000000)) // 10^15 in cents
        return std::nullopt;
    return d->negative ? -qint64(cents) : qint64(cents);
}

bool hasForbiddenXmlChars(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x20 && c != 0x9 && c != 0xA && c != 0xD)
            return true;
        if (c == 0xFFFE || c == 0xFFFF)
            return true;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text.at(i + 1).unicode()))
                return true;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return true;
        }
    }
    return false;
}

QString fileOverLimit(const QString &name, qint64 limitBytes)
{
    // A size in MiB as the settings give it: "12", or "0,5" for a part of one.
    constexpr qint64 kMiB = 1024 * 1024;
    const QString mb =
        limitBytes % kMiB == 0
            ? QString::number(limitBytes / kMiB)
            : QString::number(double(limitBytes) / double(kMiB), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
    const QString file = name.isEmpty() ? QString() : QLatin1String(" \"") + name + QLatin1Char('"');
    return QStringLiteral("O ficheiro%1 excede o limite de %2 MB.").arg(file, mb);
}

QString fileNotStored(const QString &name)
{
    const QString file = name.isEmpty() ? QString() : QLatin1String(" \"") + name + QLatin1Char('"');
    return QStringLiteral("O ficheiro%1 não foi aceite: o disco do servidor pode estar cheio.").arg(file);
}

bool validaNif(const QString &nif)
{
    if (nif.size() != 9)
        return false;
    for (QChar c : nif)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    if (!QStringLiteral("1256789").contains(nif.at(0)))
        return false;
    int sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += (nif.at(i).unicode() - '0') * (9 - i);
    int check = 11 - sum % 11;
    if (check >= 10)
        check = 0;
    return check == nif.at(8).unicode() - '0';
}

bool validaEmail(const QString &email)
{
    bool seenAt = false, dotAfterAt = false;
    for (QChar c : email) {
        if (c == QLatin1Char('@')) {
            if (seenAt)
                return false;
            seenAt = true;
        } else if (c == QLatin1Char('.') && seenAt) {
            dotAfterAt = true;
        } else {
            const char16_t u = c.unicode();
            const bool ok = u == '-' || u == '.' || u == '_' || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') ||
                            (u >= 'a' && u <= 'z');
            if (!ok)
                return false;
        }
    }
    return dotAfterAt && !email.endsWith(QLatin1Char('.'));
}

QString scramblePassword(const QString &password, qint64 multiplier, qint64 addend)
{
    QString out;
    for (QChar c : password)
        out += QString::number(qint64(c.unicode()) * multiplier + addend);
    return out;
}

int scrambledCharacters(const QString &scrambled, qint64 multiplier, qint64 addend)
{
    const qsizetype lo = QString::number(addend).size();
    const qsizetype hi = QString::number(qint64(0xFFFF) * multiplier + addend).size();
    if (lo != hi || lo == 0 || scrambled.size() % lo != 0)
        return -1;
    return int(scrambled.size() / lo);
}

} // namespace kzq
