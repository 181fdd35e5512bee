/*
 * Formats and reads the client's fixed date and time texts with Qt format strings and anchored
 * regular expressions, never through the system locale. Each parser trims the text, matches it
 * whole, then lets QDate or QTime reject impossible values. parseDateTime combines parseShortDate
 * and parseLongTime, and strToDate turns a missing value from parseShortDate into a
 * ConversionError.
 */
#include "dates.h"

#include "conversion.h"

#include <QRegularExpression>

namespace tv {

QString formatShortDate(const QDate &d)
{
    return d.isValid() ? d.toString(QLatin1String(kShortDateFormat)) : QString();
}

QString formatLongTime(const QTime &t)
{
    return t.isValid() ? t.toString(QLatin1String(kLongTimeFormat)) : QString();
}

QString formatDateTime(const QDateTime &dt)
{
    return dt.isValid() ? dt.toString(QLatin1String(kDateTimeFormat)) : QString();
}

namespace {

// The date of a match whose groups are the day, the month and the year; none for an impossible date.
std::optional<QDate> matchedDate(const QRegularExpressionMatch &m)
{
    if (!m.hasMatch())
        return std::nullopt;
    // Groups 1, 2 and 3 are day, month and year; an impossible date such as 31/04/2024 makes an
    // invalid QDate and so no value.
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid())
        return std::nullopt;
    return d;
}

} // namespace

std::optional<QDate> parseShortDate(const QString &text)
{
    // Built once on first call and reused; the anchors make "1/2/20245" fail instead of matching a
    // prefix.
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    return matchedDate(re.match(text.trimmed()));
}

std::optional<QDate> parseTypedDate(const QString &text)
{
    // Each separator is matched on its own, so mixed forms such as "15.03-2024" also pass.
    static const QRegularExpression separated(QStringLiteral("^(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{4})$"));
    // Without separators both day and month need two digits: "1532024" has seven digits and fails.
    static const QRegularExpression together(QStringLiteral("^(\\d{2})(\\d{2})(\\d{4})$"));
    const QString t = text.trimmed();
    const auto m = separated.match(t);
    return matchedDate(m.hasMatch() ? m : together.match(t));
}

std::optional<QTime> parseLongTime(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // An absent seconds group captures empty text and counts as 0; QTime rejects values such as
    // 24:00 or 12:60.
    const QTime t(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).isEmpty() ? 0 : m.captured(3).toInt());
    if (!t.isValid())
        return std::nullopt;
    return t;
}

std::optional<QDateTime> parseDateTime(const QString &text)
{
    const QString s = text.trimmed();
    // Only the first space splits date from time; further spaces before the time are removed by
    // parseLongTime's trim.
    const qsizetype blank = s.indexOf(QLatin1Char(' '));
    const auto date = parseShortDate(blank < 0 ? s : s.left(blank));
    if (!date)
        return std::nullopt;
    if (blank < 0)
        return QDateTime(*date, QTime(0, 0));
    const auto time = parseLongTime(s.mid(blank + 1));
    if (!time)
        return std::nullopt;
    return QDateTime(*date, *time);
}

QDate strToDate(const QString &text)
{
    const auto d = parseShortDate(text);
    if (!d)
        throw ConversionError::notADate(text);
    return *d;
}

} // namespace tv
