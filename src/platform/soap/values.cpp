/*
 * Converts SOAP parameter and result values between Qt types and their wire text without using the
 * process locale. The parse functions trim blanks, give std::nullopt for any text they do not read
 * to its end, and read numbers with std::from_chars on an ASCII copy. Dates travel as day numbers
 * counted from kDayZero, so formatDate, parseDate and dateFromDayNumber all share dayNumber's
 * origin. Date-times are written in local time with an explicit offset, and read back either with
 * their offset or as local time. Decimal keeps an amount as its text and turns it into a double
 * through parseDouble only when asked.
 */
#include "platform/soap/values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace tv::soap {

namespace {

// Day 0 of every day number, so 31 December 1899 is day 1.
const QDate kDayZero(1899, 12, 30);

// Only space, tab, CR and LF count as blanks; other Unicode spaces stay and make a number fail to
// parse.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Narrows the view from both ends without copying; an all-blank text becomes empty, which every
// caller rejects.
QStringView trimmed(QStringView s)
{
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.mid(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

// The text as ASCII bytes; false when it holds anything else (no number contains other characters).
bool toAscii(QStringView s, std::string &out)
{
    out.clear();
    out.reserve(size_t(s.size()));
    for (QChar c : s) {
        if (c.unicode() > 0x7f)
            return false;
        out.push_back(char(c.unicode()));
    }
    return true;
}

QString fromAscii(const char *begin, const char *end)
{
    return QString::fromLatin1(begin, qsizetype(end - begin));
}

// Writes v as exactly two digits, so callers pass only 0 to 99: 7 becomes "07".
void appendTwo(QString &s, int v)
{
    s.append(QChar(u'0' + v / 10));
    s.append(QChar(u'0' + v % 10));
}

// Reads exactly n decimal digits at pos.
bool digits(QStringView s, qsizetype pos, int n, int &value)
{
    // Fails when fewer than n characters remain, which also guards the at() calls below; value
    // holds a partial number after a failure.
    if (pos + n > s.size())
        return false;
    value = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = s.at(pos + i);
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    return true;
}

} // namespace

// An invalid (null) date maps to 0, so it formats as day zero rather than failing.
qint64 dayNumber(const QDate &date)
{
    return date.isValid() ? kDayZero.daysTo(date) : 0;
}

QDate dateFromDayNumber(qint64 day)
{
    return kDayZero.addDays(day);
}

QString formatInt(qint32 value)
{
    // The widest qint32, "-2147483648", is eleven characters, so the buffer always has room.
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return fromAscii(buf, r.ptr);
}

QString formatDouble(double value)
{
    // NaN and the infinities get the spellings parseDouble accepts, since to_chars would write
    // "nan" and "inf".
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // The fewest digits that read back as this very value (a total of 12345678905370.25 keeps its cents), in plain
    // decimals unless the exponent is far out, as "%g" places it for 17 digits.
    char buf[64];
    // The shortest round-trip scientific form comes first, only to learn the decimal exponent:
    // 1234.5 gives "1.2345e+03", exponent 3.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const char *e = std::find(buf, r.ptr, 'e');
    int exponent = 0;
    // A '+' after the 'e' is skipped because from_chars for int does not take one; "e-05" reads as
    // -5.
    std::from_chars(e + 1 + (e + 1 < r.ptr && e[1] == '+'), r.ptr, exponent);
    // Outside -4..16 the scientific text is kept (0.00001 stays "1e-05"); inside, the shortest
    // fixed form replaces it, so 1234.5 becomes "1234.5".
    if (exponent < -4 || exponent >= 17)
        return fromAscii(buf, r.ptr);
    r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return fromAscii(buf, r.ptr);
}

std::optional<Decimal> Decimal::fromText(QStringView text)
{
    // A leading "-" is allowed but "+" is not, and no blanks are trimmed.
    qsizetype i = !text.isEmpty() && text.front() == u'-' ? 1 : 0;
    qsizetype digitsSeen = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        ++digitsSeen;
    if (i < text.size() && text[i] == u'.') {
        qsizetype fraction = 0;
        for (++i; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
            ++fraction;
        // A point needs at least one digit after it, so "5." fails; "-.5" fails below because no
        // digit comes before the point.
        if (fraction == 0)
            return std::nullopt;
    }
    if (digitsSeen == 0 || i != text.size())
        return std::nullopt;
    // The text is kept exactly as given, so "1.50" and "1.5" hold the same amount yet compare
    // unequal with operator==.
    return Decimal(text.toString(), true);
}

double Decimal::toDouble() const
{
    // A text parseDouble rejects, such as one past the double range, gives 0.
    return parseDouble(m_text).value_or(0);
}

QString formatDate(const QDate &date)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, dayNumber(date));
    return fromAscii(buf, r.ptr);
}

QString formatDateTime(const QDateTime &dateTime)
{
    // An invalid date-time is written as midnight of day zero in local time.
    const QDateTime local = dateTime.isValid() ? dateTime.toLocalTime() : QDateTime(kDayZero, QTime(0, 0));
    const QDate d = local.date();
    const QTime t = local.time();
    QString s;
    // 29 characters fit the longest form, "yyyy-mm-ddThh:nn:ss.zzz+hh:mm".
    s.reserve(29);
    const int y = d.year();
    // The year is written as four digits, the first two one at a time because appendTwo takes only
    // 0 to 99.
    s.append(QChar(u'0' + (y / 1000) % 10)).append(QChar(u'0' + (y / 100) % 10));
    appendTwo(s, y % 100);
    s.append(u'-');
    appendTwo(s, d.month());
    s.append(u'-');
    appendTwo(s, d.day());
    s.append(u'T');
    appendTwo(s, t.hour());
    s.append(u':');
    appendTwo(s, t.minute());
    s.append(u':');
    appendTwo(s, t.second());
    s.append(u'.');
    const int ms = t.msec();
    s.append(QChar(u'0' + ms / 100)).append(QChar(u'0' + (ms / 10) % 10)).append(QChar(u'0' + ms % 10));
    // Offset in seconds east of UTC; seconds below a whole minute are dropped: -12600 gives 210
    // minutes, written "-03:30".
    const int offset = local.offsetFromUtc();
    if (offset == 0) {
        s.append(u'Z');
    } else {
        const int minutes = std::abs(offset) / 60;
        s.append(offset < 0 ? u'-' : u'+');
        appendTwo(s, minutes / 60);
        s.append(u':');
        appendTwo(s, minutes % 60);
    }
    return s;
}

QString formatBool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

std::optional<qint32> parseInt(QStringView text)
{
    QStringView s = trimmed(text);
    // from_chars takes a leading "-" but not "+", so the plus is removed first.
    if (!s.isEmpty() && s.front() == u'+')
        s = s.mid(1);
    std::string a;
    if (s.isEmpty() || !toAscii(s, a))
        return std::nullopt;
    qint32 v = 0;
    auto r = std::from_chars(a.data(), a.data() + a.size(), v);
    // Text left over or a value outside 32 bits fails: "12a" and "2147483648" give no value.
    if (r.ec != std::errc() || r.ptr != a.data() + a.size())
        return std::nullopt;
    return v;
}

std::optional<double> parseDouble(QStringView text)
{
    QStringView s = trimmed(text);
    // The special spellings are matched exactly and case-sensitively, before the character filter
    // below would reject their letters.
    if (s == u"NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (s == u"INF" || s == u"+INF" || s == u"Infinity")
        return std::numeric_limits<double>::infinity();
    if (s == u"-INF" || s == u"-Infinity")
        return -std::numeric_limits<double>::infinity();
    if (!s.isEmpty() && s.front() == u'+')
        s = s.mid(1);
    std::string a;
    if (s.isEmpty() || !toAscii(s, a))
        return std::nullopt;
    // from_chars would also take "inf" and "nan" in any case; only the forms above are values here.
    for (char c : a)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+'))
            return std::nullopt;
    double v = 0;
    // general takes both plain and exponent forms: "1.5E3" is 1500.
    auto r = std::from_chars(a.data(), a.data() + a.size(), v, std::chars_format::general);
    // A value too large for a double, such as "1e400", reports out of range and gives no value.
    if (r.ec != std::errc() || r.ptr != a.data() + a.size())
        return std::nullopt;
    return v;
}

std::optional<QDate> parseDate(QStringView text)
{
    const auto v = parseDouble(text);
    if (!v || !std::isfinite(*v) || std::fabs(*v) > 3.0e6) // about 8000 years either side
        return std::nullopt;
    // floor moves fractions toward earlier days: "43101.75" is 1 January 2018, "-0.5" is 29
    // December 1899.
    return dateFromDayNumber(qint64(std::floor(*v)));
}

std::optional<QDateTime> parseDateTime(QStringView text)
{
    const QStringView s = trimmed(text);
    int y, mo, d, h, mi, se;
    // The size test after the first four digits guards every later at() call up to position 18.
    if (!digits(s, 0, 4, y) || s.size() < 19 || s.at(4) != u'-' || !digits(s, 5, 2, mo) || s.at(7) != u'-' ||
        !digits(s, 8, 2, d) || s.at(10) != u'T' || !digits(s, 11, 2, h) || s.at(13) != u':' || !digits(s, 14, 2, mi) ||
        s.at(16) != u':' || !digits(s, 17, 2, se))
        return std::nullopt;
    qsizetype pos = 19;
    int ms = 0;
    if (pos < s.size() && s.at(pos) == u'.') {
        ++pos;
        int n = 0;
        // Only the first three fraction digits count; later ones are read and dropped, so ".1234"
        // gives 123 ms.
        while (pos < s.size() && s.at(pos) >= u'0' && s.at(pos) <= u'9') {
            if (n < 3)
                ms = ms * 10 + (s.at(pos).unicode() - u'0');
            ++n;
            ++pos;
        }
        if (n == 0)
            return std::nullopt;
        // Short fractions are scaled to milliseconds: ".5" reads as 5, then becomes 500.
        for (int i = n; i < 3; ++i)
            ms *= 10;
    }
    const QDate date(y, mo, d);
    const QTime time(h, mi, se, ms);
    // QDate and QTime reject impossible parts such as month 13 or hour 24.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    if (pos == s.size())
        return QDateTime(date, time);
    if (s.at(pos) == u'Z' && pos + 1 == s.size())
        return QDateTime(date, time, Qt::OffsetFromUTC, 0);
    int oh, om;
    // Exactly "+hh:mm" or "-hh:mm" must end the text; "+05:30" gives 19800 seconds, "-03:00" gives
    // -10800.
    if ((s.at(pos) == u'+' || s.at(pos) == u'-') && pos + 6 == s.size() && digits(s, pos + 1, 2, oh) &&
        s.at(pos + 3) == u':' && digits(s, pos + 4, 2, om) && oh <= 14 && om < 60) {
        const int offset = (oh * 3600 + om * 60) * (s.at(pos) == u'-' ? -1 : 1);
        return QDateTime(date, time, Qt::OffsetFromUTC, offset);
    }
    return std::nullopt;
}

std::optional<bool> parseBool(QStringView text)
{
    const QStringView s = trimmed(text);
    // Only exact, case-sensitive matches count: "True" or "yes" gives no value.
    if (s == u"true" || s == u"1")
        return true;
    if (s == u"false" || s == u"0")
        return false;
    return std::nullopt;
}

} // namespace tv::soap
