/*
 * Turns the text of a data-service answer into a Record and builds such text back. Record::parse
 * walks the XmlReader's tokens once: the depth-1 element is taken as the root, and each depth-2
 * element becomes a Field whose text collects the character tokens seen at that depth. The typed
 * getters look a field up by name and pass its text to the parseRecord* conversions, which return
 * std::nullopt on bad input instead of throwing. The formatRecord* functions write the date,
 * date-time and amount forms those conversions accept, and RecordWriter assembles a one-level
 * record as UTF-8 bytes for parse to read back.
 */
#include "platform/xml/record.h"

#include "platform/soap/envelope.h"
#include "platform/text/conversion.h"

#include "platform/xml/reader.h"
#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tv::xml {

namespace {

// Passed to the reader as its nesting limit, so a record nested deeper than this fails in the
// reader and reaches the caller as a RecordError.
constexpr int kMaxDepth = 32;

[[noreturn]] void fail(const QString &why)
{
    // Every failure of parse, including the reader's own errors, leaves through here with the same
    // prefix, so callers catch only RecordError.
    throw RecordError(QStringLiteral("Registo XML inválido: ") + why);
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Only the four ASCII blanks of isBlank are stripped; any other space character stays part of the
// text.
QStringView trimmed(QStringView s)
{
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.mid(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

// A piece of the text by position, converted as a decimal number of digits only.
bool number(QStringView s, qsizetype from, qsizetype count, int &value)
{
    // A piece that runs past the end reports false instead of reading beyond the text. For
    // example, "0503" read from 0 with count 2 gives 5.
    if (from + count > s.size())
        return false;
    value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = s.at(i);
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    return true;
}

void appendTwo(QString &s, int v)
{
    s.append(QChar(u'0' + v / 10)).append(QChar(u'0' + v % 10));
}

} // namespace

// ---- reading -------------------------------------------------------------------------------------------------

std::optional<Record> Record::parse(const QString &text)
{
    // The empty answer is the service's "no record" and is not an error, unlike any other text
    // that has no root.
    if (text.isEmpty())
        return std::nullopt;
    Record r;
    bool seenRoot = false;
    // Points into r.m_fields at the field now being read. It is taken right after each append and
    // replaced at the next one, so the list growing never leaves an old pointer in use.
    Field *current = nullptr;
    try {
        ReaderLimits limits;
        limits.maxDepth = kMaxDepth;
        XmlReader xml(text, limits);
        for (auto t = xml.next(); t != XmlReader::Token::EndDocument; t = xml.next()) {
            switch (t) {
            case XmlReader::Token::StartElement:
                // Depth 1 is taken as the root and depth 2 as a field; anything deeper only marks
                // the open field as holding elements.
                if (xml.depth() == 1) {
                    seenRoot = true;
                    r.m_root = xml.localName().toString();
                } else if (xml.depth() == 2) {
                    // A repeated name adds another Field, but find and every getter only ever see
                    // the first one.
                    r.m_fields.append(Field{xml.localName().toString(), QString(), false});
                    current = &r.m_fields.last();
                } else if (current) {
                    current->hasElements = true;
                }
                break;
            case XmlReader::Token::EndElement:
                if (xml.depth() == 1)
                    current = nullptr;
                break;
            case XmlReader::Token::Characters:
                // Text tokens at field depth are appended, not assigned, so a field's text split
                // into several tokens is joined.
                if (xml.depth() == 2 && current)
                    current->text += xml.text();
                break;
            case XmlReader::Token::EndDocument:
                break;
            }
        }
    } catch (const XmlError &e) {
        fail(e.message());
    }
    // A text with a declaration or comments but no element fails here; the empty text was already
    // handled above.
    if (!seenRoot)
        fail(QStringLiteral("sem elemento raiz"));
    // Fields that held child elements keep no text, so text(name) throws for them and fields()
    // shows "" rather than the loose text between their children.
    for (Field &f : r.m_fields)
        if (f.hasElements)
            f.text.clear();
    return r;
}

const Record::Field *Record::find(QStringView name) const
{
    // Linear search for the first field whose name matches exactly, letter case included.
    for (const Field &f : m_fields)
        if (f.name == name)
            return &f;
    return nullptr;
}

bool Record::has(QStringView name) const
{
    return find(name) != nullptr;
}

QString Record::text(QStringView name) const
{
    const Field *f = find(name);
    // A missing child and an empty one both read "", so has() is the only way to tell them apart.
    if (!f)
        return {};
    if (f->hasElements)
        throw RecordError(QStringLiteral("O campo %1 do registo contém elementos em vez de texto").arg(name));
    return f->text;
}

qint32 Record::integer(QStringView name) const
{
    // A missing field reads "" and so fails with ConversionError, as an empty one does.
    const QString t = text(name);
    if (auto v = parseRecordInteger(t))
        return *v;
    throw ConversionError::notAnInteger(t);
}

double Record::amount(QStringView name) const
{
    const QString t = text(name);
    if (auto v = parseRecordAmount(t))
        return *v;
    throw ConversionError::notAFloat(t);
}

QString Record::amountText(QStringView name, QChar decimalSeparator) const
{
    QString t = text(name);
    // Only commas are replaced, so a text already using '.' keeps it. For example, "1500,75" with
    // '.' gives "1500.75".
    t.replace(u',', decimalSeparator);
    return t;
}

QDate Record::date(QStringView name) const
{
    const QString t = text(name);
    // Checked before parsing, so an empty field and a missing one both give a null QDate instead
    // of an error.
    if (t.isEmpty())
        return {};
    if (auto d = parseRecordDate(t))
        return *d;
    throw ConversionError::notADate(t);
}

QDateTime Record::dateTime(QStringView name) const
{
    const QString t = text(name);
    if (t.isEmpty())
        return {};
    if (auto d = parseRecordDateTime(t))
        return *d;
    throw ConversionError(QStringLiteral("'%1' is not a valid date and time").arg(t));
}

// ---- conversions ---------------------------------------------------------------------------------------------

std::optional<qint32> parseRecordInteger(QStringView text)
{
    // Example: " -42 " trims to "-42", the sign sets negative, "42" accumulates to 42, and the
    // result is -42.
    QStringView s = trimmed(text);
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    if (s.isEmpty())
        return std::nullopt;
    qint64 v = 0;
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
        // Capping at 2^31 stops long digit runs before qint64 could overflow. 2^31 itself must
        // pass because "-2147483648" is the qint32 minimum; "2147483648" is then refused by the
        // range check below.
        if (v > qint64(1) << 31)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<qint32>::max() || v < std::numeric_limits<qint32>::min())
        return std::nullopt;
    return qint32(v);
}

std::optional<double> parseRecordAmount(QStringView text)
{
    QStringView s = trimmed(text);
    // from_chars accepts a leading '-' but not '+', so '+' is stripped here, while '-' is passed
    // on for from_chars to place.
    if (!s.isEmpty() && s.front() == u'+')
        s = s.mid(1);
    if (s.isEmpty())
        return std::nullopt;
    std::string a;
    a.reserve(size_t(s.size()));
    int separators = 0;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        // Both marks become '.', the only mark from_chars reads, so "1500,75" goes in as
        // "1500.75". A text such as "1.500,75" is refused by the count below, because both marks
        // are counted.
        if (u == u',' || u == u'.') {
            ++separators;
            a.push_back('.');
        } else if ((u >= u'0' && u <= u'9') || u == u'-' || u == u'e' || u == u'E') {
            a.push_back(char(u));
        } else {
            return std::nullopt;
        }
    }
    if (separators > 1)
        return std::nullopt;
    double v = 0;
    auto r = std::from_chars(a.data(), a.data() + a.size(), v, std::chars_format::general);
    // Text left over after the parse, such as "1-2" stopping after "1", fails the whole value
    // instead of giving a prefix.
    if (r.ec != std::errc() || r.ptr != a.data() + a.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<QDate> parseRecordDate(QStringView text)
{
    int d, m, y;
    // Positions are fixed and the separators are not examined. "05-03-2024" gives day 5, month 3,
    // year 2024. For "2024-03-05" this form reads day 20, then fails on "4-", so the year-first
    // form below takes it.
    if (number(text, 0, 2, d) && number(text, 3, 2, m) && number(text, 6, 4, y)) {
        const QDate date(y, m, d);
        // QDate rejects impossible dates such as 31-02-2024, which then also fail the year-first
        // try.
        if (date.isValid())
            return date;
    }
    if (number(text, 0, 4, y) && number(text, 5, 2, m) && number(text, 8, 2, d)) {
        const QDate date(y, m, d);
        if (date.isValid())
            return date;
    }
    return std::nullopt;
}

std::optional<QDateTime> parseRecordDateTime(QStringView text)
{
    const QStringView s = trimmed(text);
    // The date is always the first ten characters, so it must be written in full; "5-3-2024"
    // fails.
    if (s.size() < 10)
        return std::nullopt;
    const auto date = parseRecordDate(s.left(10));
    if (!date)
        return std::nullopt;
    QStringView rest = s.mid(10);
    if (rest.isEmpty())
        return QDateTime(*date, QTime(0, 0));
    if (rest.front() != u' ' && rest.front() != u'T')
        return std::nullopt;
    // Blanks after the separator are skipped, so "05-03-2024  09:15" reads the same as with one
    // space.
    rest = trimmed(rest.mid(1));
    // H:mm, H:mm:ss or H:mm:ss.zzz
    int h = 0, mi = 0, se = 0, ms = 0;
    qsizetype pos = 0;
    // Reads at most maxDigits digits from pos and advances pos; it is true when at least one digit
    // was read. So "9:05" gives hour 9, while "123:00" stops after "12" and then fails on the
    // missing colon.
    auto readNumber = [&](int maxDigits, int &out) {
        qsizetype start = pos;
        out = 0;
        while (pos < rest.size() && pos - start < maxDigits && rest.at(pos) >= u'0' && rest.at(pos) <= u'9')
            out = out * 10 + (rest.at(pos++).unicode() - u'0');
        return pos > start;
    };
    if (!readNumber(2, h) || pos >= rest.size() || rest.at(pos++) != u':' || !readNumber(2, mi))
        return std::nullopt;
    if (pos < rest.size() && rest.at(pos) == u':') {
        ++pos;
        if (!readNumber(2, se))
            return std::nullopt;
        if (pos < rest.size() && rest.at(pos) == u'.') {
            ++pos;
            const qsizetype start = pos;
            if (!readNumber(3, ms))
                return std::nullopt;
            // The fraction is scaled to milliseconds by its digit count: ".5" reads 5 and becomes
            // 500, and ".05" reads 5 and becomes 50.
            for (qsizetype i = pos - start; i < 3; ++i)
                ms *= 10;
        }
    }
    // Anything left after the time, such as a trailing "Z", fails the text.
    if (pos != rest.size())
        return std::nullopt;
    const QTime time(h, mi, se, ms);
    // QTime checks the ranges, so an hour of 24 or a minute of 60 fails here.
    if (!time.isValid())
        return std::nullopt;
    return QDateTime(*date, time);
}

// ---- writing -------------------------------------------------------------------------------------------------

QString formatRecordDate(const QDate &date)
{
    if (!date.isValid())
        return {};
    QString s;
    // Day and month are zero-padded to two digits, so 5 March 2024 gives "05-03-2024".
    appendTwo(s, date.day());
    s.append(u'-');
    appendTwo(s, date.month());
    s.append(u'-');
    const int y = date.year();
    // The year is written as four digits: thousands and hundreds here, the last two by appendTwo.
    // So 2024 gives '2', '0', then "24".
    s.append(QChar(u'0' + (y / 1000) % 10)).append(QChar(u'0' + (y / 100) % 10));
    appendTwo(s, y % 100);
    return s;
}

QString formatRecordDateTime(const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return {};
    // Seconds are always written and milliseconds dropped, so 09:15:30.250 gives "05-03-2024
    // 09:15:30".
    QString s = formatRecordDate(dateTime.date());
    const QTime t = dateTime.time();
    s.append(u' ');
    appendTwo(s, t.hour());
    s.append(u':');
    appendTwo(s, t.minute());
    s.append(u':');
    appendTwo(s, t.second());
    return s;
}

QString formatRecordAmount(double value)
{
    // NaN and infinities format as a zero amount rather than failing.
    if (!std::isfinite(value))
        return QStringLiteral("0,00");
    // The shortest decimal text of the value, rounded to cents half away from zero on its digits, so that
    // 1.005 gives "1,01" although its binary value lies just below.
    char buf[400];
    // std::to_chars in fixed form with no precision writes the shortest digits that read back as
    // the same double, never in exponent form.
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
    std::string digits(buf, r.ptr);
    std::string whole = digits, fraction;
    if (const auto dot = digits.find('.'); dot != std::string::npos) {
        whole = digits.substr(0, dot);
        fraction = digits.substr(dot + 1);
    }
    // Padding to at least three fraction digits makes fraction[2] exist. For example, 2.5 gives
    // fraction "500" and cents "250".
    fraction.resize(std::max<size_t>(fraction.size(), 3), '0');
    std::string cents = whole + fraction.substr(0, 2);
    // Only the third decimal decides, rounding up on 5 to 9, and the carry walks left over nines.
    // For example, 9.995 gives cents "999"; all the nines turn to "000", a '1' is put in front,
    // and the result is "10,00".
    if (fraction[2] >= '5') {
        int i = int(cents.size()) - 1;
        while (i >= 0 && cents[size_t(i)] == '9')
            cents[size_t(i--)] = '0';
        if (i < 0)
            cents.insert(cents.begin(), '1');
        else
            ++cents[size_t(i)];
    }
    while (cents.size() < 3)
        cents.insert(cents.begin(), '0');
    // A value that rounds to zero, such as -0.004, prints "0,00" with no minus sign.
    const bool zero = cents.find_first_not_of('0') == std::string::npos;
    QString s;
    if (value < 0 && !zero)
        s.append(u'-');
    // The last two digits are the cents and the rest is the whole part, so "150075" gives
    // "1500,75".
    s.append(QString::fromLatin1(cents.data(), qsizetype(cents.size() - 2)));
    s.append(u',');
    s.append(QString::fromLatin1(cents.data() + cents.size() - 2, 2));
    return s;
}

#ifndef NDEBUG
namespace {

// The names the code writes records with are names the reader takes back as they stand (its rule for a name):
// nothing in them needs escaping.
bool readsAsName(QStringView name)
{
    const auto start = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_' || u == u':' || u >= 0x80;
    };
    if (name.isEmpty() || !start(name.front()))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [&](QChar c) { return start(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.'; });
}

} // namespace
#endif

RecordWriter::RecordWriter(QStringView root) : m_root(root.toString())
{
    // Checked only in debug builds; in release builds the root is written as given.
    assert(readsAsName(root));
}

RecordWriter &RecordWriter::add(QStringView name, const QString &text)
{
    assert(readsAsName(name));
    const QByteArray n = name.toUtf8();
    m_body.append('<').append(n);
    // An empty text is written as a self-closing element, which parse reads back as a field with
    // an empty text.
    if (text.isEmpty()) {
        m_body.append("/>");
        return *this;
    }
    m_body.append('>');
    soap::appendEscaped(m_body, text, false);
    m_body.append("</").append(n).append('>');
    return *this;
}

RecordWriter &RecordWriter::add(QStringView name, qint64 value)
{
    return add(name, QString::number(value));
}

QString RecordWriter::text() const
{
    const QByteArray r = m_root.toUtf8();
    // The body is held as UTF-8 bytes and decoded once, here, after the root tags are put around
    // it. Since m_body is left unchanged, text() can be called repeatedly.
    return QString::fromUtf8("<" + r + ">" + m_body + "</" + r + ">");
}

} // namespace tv::xml
