#include "server/endpoint/formats.h"

#include <QDateTime>
#include "platform/xml/record.h"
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
