/*
 * Unit tests of the text helpers: fixed dd/MM/yyyy date and time formats and their strict parsing,
 * trimming of control characters, clean-up of text for printing, and normalising typed text for
 * memo or single-line controls. They also cover ordinal, case-free and version comparison, and the
 * injectable environment that ScopedEnvironment restores. The table-driven tests run every case
 * and tag each failure with its input.
 */
#include "platform/text/compare.h"
#include "platform/text/conversion.h"
#include "platform/text/dates.h"
#include "platform/text/environment.h"
#include "platform/text/trim.h"
#include "platform/text/usertext.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace tv;

namespace {

TEST(Dates, FormatsAreFixed)
{
    EXPECT_EQ(formatShortDate(QDate(2019, 3, 6)), QStringLiteral("06/03/2019"));
    // Years below 1000 are zero-padded to four digits.
    EXPECT_EQ(formatShortDate(QDate(987, 12, 31)), QStringLiteral("31/12/0987"));
    // An invalid date formats as an empty string rather than throwing.
    EXPECT_EQ(formatShortDate(QDate()), QString());
    EXPECT_EQ(formatLongTime(QTime(7, 5, 9)), QStringLiteral("07:05:09"));
    EXPECT_EQ(formatDateTime(QDateTime(QDate(2024, 1, 2), QTime(23, 59, 58))), QStringLiteral("02/01/2024 23:59:58"));
    EXPECT_EQ(formatDateTime(QDateTime()), QString());
}

TEST(Dates, ParseShortDate)
{
    struct Case
    {
        const char *text;
        // An invalid QDate marks a case that must parse to no value.
        QDate expected; // invalid: not a date
    };
    // Single-digit day and month and surrounding blanks are accepted. A leap day counts only in a
    // leap year, and 31 April, ISO order, two-digit years, three-digit days, month 13, day 0,
    // other separators and a trailing time are all refused.
    const Case cases[] = {
        {"06/03/2019", QDate(2019, 3, 6)},
        {"6/3/2019", QDate(2019, 3, 6)},
        {" 29/02/2024 ", QDate(2024, 2, 29)},
        {"29/02/2023", QDate()},
        {"31/04/2020", QDate()},
        {"2019-03-06", QDate()},
        {"06/03/19", QDate()},
        {"", QDate()},
        {"   ", QDate()},
        {"06.03.2019", QDate()},
        {"006/03/2019", QDate()},
        {"06/13/2019", QDate()},
        {"00/01/2019", QDate()},
        {"06/03/2019 10:00:00", QDate()},
    };
    for (const Case &c : cases) {
        const auto d = parseShortDate(QString::fromLatin1(c.text));
        if (c.expected.isValid()) {
            // ASSERT ends the test before the empty optional would be dereferenced.
            ASSERT_TRUE(d.has_value()) << c.text;
            EXPECT_EQ(*d, c.expected) << c.text;
        } else {
            EXPECT_FALSE(d.has_value()) << c.text;
        }
    }
}

TEST(Dates, StrToDateRaisesTheLibraryText)
{
    EXPECT_EQ(strToDate(QStringLiteral("01/12/2020")), QDate(2020, 12, 1));
    try {
        strToDate(QStringLiteral("32/01/2020"));
        FAIL() << "no error";
    } catch (const ConversionError &e) {
        // The message quotes the rejected text.
        EXPECT_EQ(e.message(), QStringLiteral("'32/01/2020' is not a valid date"));
    }
    EXPECT_THROW(strToDate(QString()), ConversionError);
}

TEST(Dates, ParseDateTimeAndTime)
{
    EXPECT_EQ(parseDateTime(QStringLiteral("02/01/2024 23:59:58")), QDateTime(QDate(2024, 1, 2), QTime(23, 59, 58)));
    // A date with no time parses as midnight of that day.
    EXPECT_EQ(parseDateTime(QStringLiteral("02/01/2024")), QDateTime(QDate(2024, 1, 2), QTime(0, 0)));
    EXPECT_FALSE(parseDateTime(QStringLiteral("02/01/2024 25:00:00")).has_value());
    EXPECT_FALSE(parseDateTime(QStringLiteral("02-01-2024 10:00:00")).has_value());
    // Seconds are optional and single-digit hours are accepted.
    EXPECT_EQ(parseLongTime(QStringLiteral("9:05")), QTime(9, 5, 0));
    EXPECT_FALSE(parseLongTime(QStringLiteral("12:60:00")).has_value());
}

TEST(Trim, ControlCharactersAndBlanksGoOtherSpacesStay)
{
    const QString inner = QStringLiteral("a ") + QChar(0x1F) + QStringLiteral(" b");
    // Only the ends are stripped: the 0x1F control between the words stays.
    EXPECT_EQ(trimControl(QStringLiteral(" \t\r\n") + QChar(0x01) + inner + QChar(0x1F) + QStringLiteral(" ")), inner);
    // DEL and the no-break space are not blanks to the library.
    const QString del = QString(QChar(0x7F)) + QStringLiteral("x") + QChar(0xA0);
    EXPECT_EQ(trimControl(QStringLiteral(" ") + del + QStringLiteral(" ")), del);
    EXPECT_EQ(trimControl(QStringLiteral("  ")), QString());
    EXPECT_EQ(trimControl(QString()), QString());
}

TEST(Trim, PrintingCleansBracketsEndsAndBlankLines)
{
    // Square brackets become parentheses and blanks at both ends go.
    EXPECT_EQ(cleanedLine(QStringLiteral("  [a] b\t ")), QStringLiteral("(a) b"));
    // Lines that are empty or hold only blanks are dropped, and the kept lines are joined with
    // CRLF. The blank that ends "nada " inside the text stays.
    EXPECT_EQ(cleanedMemo(QStringLiteral("  0 - nada \r\n\r\n \t\r\n5 - [muito]\n\r\n  ")),
              QStringLiteral("0 - nada \r\n5 - (muito)"));
    EXPECT_EQ(cleanedMemo(QStringLiteral(" \r\n ")), QString());
}

TEST(UserText, LineBreaksOfWordProcessorsBecomeLineBreaksOtherControlsGo)
{
    struct Case
    {
        QString typed;
        QString memo; // as a memo keeps it
        QString line; // as a single-line edit keeps it
    };
    // Built from QChar(0), because a NUL inside a string literal would end it.
    const QString nul(QChar(0));
    // Vertical tab, form feed and next-line become a line feed in a memo and a space in a line.
    // Tab stays in both. Each CR, LF or CRLF pair and each Unicode line or paragraph separator
    // stays in a memo and becomes one space in a line. Other C0 and C1 controls and DEL are
    // removed, so the escape sequence leaves "[0m".
    const Case cases[] = {
        {QStringLiteral("Sede\vEnsaios"), QStringLiteral("Sede\nEnsaios"), QStringLiteral("Sede Ensaios")},
        {QStringLiteral("a\fb"), QStringLiteral("a\nb"), QStringLiteral("a b")},
        {QStringLiteral("a\x01"
                        "b\x1B[0m\x7F") +
             nul,
         QStringLiteral("ab[0m"), QStringLiteral("ab[0m")},
        // A next-line is a line break; DEL and the other C1 controls go; the blank that does not break stays.
        {QStringLiteral("Sala\u0085Ensaios"), QStringLiteral("Sala\nEnsaios"), QStringLiteral("Sala Ensaios")},
        {QStringLiteral("a\u0080b\u009Fc\u0090\x7F\u00A0d\u0099"), QStringLiteral("abc\u00A0d"),
         QStringLiteral("abc\u00A0d")},
        {QStringLiteral("a\tb\r\nc"), QStringLiteral("a\tb\r\nc"), QStringLiteral("a\tb c")},
        {QStringLiteral("Rua A\nLote 3\rSelvora\r\n\r\n"), QStringLiteral("Rua A\nLote 3\rSelvora\r\n\r\n"),
         QStringLiteral("Rua A Lote 3 Selvora  ")},
        {QStringLiteral("a\u2028b\u2029c"), QStringLiteral("a\u2028b\u2029c"), QStringLiteral("a b c")},
        {QStringLiteral("Associação"), QStringLiteral("Associação"), QStringLiteral("Associação")},
    };
    for (const Case &c : cases) {
        // Each input is checked both as memo text and as single-line text.
        EXPECT_EQ(userText(c.typed, true), c.memo) << c.typed.toStdString();
        EXPECT_EQ(userText(c.typed, false), c.line) << c.typed.toStdString();
    }
}

TEST(Compare, OrdinalAndCaseFree)
{
    // Ordinal comparison compares code units: 'B' (0x42) comes before 'a' (0x61).
    EXPECT_LT(compareOrdinal(QStringLiteral("B"), QStringLiteral("a")), 0); // upper case sorts first
    EXPECT_EQ(compareOrdinal(QStringLiteral("abc"), QStringLiteral("abc")), 0);
    // Compared character by character, '9' is greater than '1', unlike compareVersions below.
    EXPECT_GT(compareOrdinal(QStringLiteral("2.0.1.9"), QStringLiteral("2.0.1.10")), 0);
    // Case is ignored for accented letters too.
    EXPECT_EQ(compareText(QStringLiteral("AÇÃO"), QStringLiteral("ação")), 0);
    EXPECT_TRUE(sameText(QStringLiteral("Lisboa"), QStringLiteral("LISBOA")));
    EXPECT_FALSE(sameText(QStringLiteral("Lisboa"), QStringLiteral("Lisbo")));
}

TEST(Compare, ContainsText)
{
    const QString list = QStringLiteral("501234567;ENTIDADE;508888888");
    EXPECT_TRUE(containsText(list, QStringLiteral("entidade")));
    EXPECT_TRUE(containsText(list, QStringLiteral("508888888")));
    EXPECT_FALSE(containsText(list, QStringLiteral("509999999")));
    // An empty needle never matches, even against an empty list.
    EXPECT_FALSE(containsText(list, QString()));
    EXPECT_FALSE(containsText(QString(), QString()));
    EXPECT_FALSE(containsText(QString(), QStringLiteral("x")));
}

TEST(Compare, Versions)
{
    struct Case
    {
        const char *a;
        const char *b;
        int expected;
    };
    // Numeric parts compare as numbers and missing trailing parts count as zero. Leading zeros and
    // surrounding blanks are ignored, and parts with letters compare as text. Parts too long for a
    // 64-bit integer still order by value, and the empty string is the lowest.
    const Case cases[] = {
        {"2.0.1.10", "2.0.1.9", 1},
        {"2.0.1.9", "2.0.1.10", -1},
        {"2.0.1.9", "2.0.1.9", 0},
        {"2.1", "2.1.0.0", 0},
        {"2.1.0.1", "2.1", 1},
        {"10.0", "9.9.9", 1},
        {"02.0", "2.0", 0},
        {" 2.0.1.9 ", "2.0.1.9", 0},
        {"2.0.b", "2.0.a", 1},
        {"2.0.1b", "2.0.10", 1}, // "1b" is text: compared as text with "10"
        {"99999999999999999999999.1", "99999999999999999999998.9", 1},
        {"", "0.0.0.1", -1},
    };
    for (const Case &c : cases) {
        const QString a = QString::fromLatin1(c.a), b = QString::fromLatin1(c.b);
        EXPECT_EQ(compareVersions(a, b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must negate the result.
        EXPECT_EQ(compareVersions(b, a), -c.expected) << c.b << " vs " << c.a;
    }
    EXPECT_TRUE(isNewerVersion(QStringLiteral("2.0.1.10"), QStringLiteral("2.0.1.9")));
    EXPECT_FALSE(isNewerVersion(QStringLiteral("2.0.1.9"), QStringLiteral("2.0.1.9")));
}

TEST(Environment, InjectedValuesAndRestore)
{
    // Recorded before the scope, to check afterwards that ScopedEnvironment put them back.
    const QString docsBefore = env().documentsFolder();
    const QChar sepBefore = env().decimalSeparator();
    {
        ScopedEnvironment scope;
        const QDateTime fixed(QDate(2023, 5, 17), QTime(10, 11, 12));
        env().setFixedNow(fixed);
        EXPECT_EQ(env().now(), fixed);
        EXPECT_EQ(env().today(), QDate(2023, 5, 17));
        env().setDecimalSeparator(QLatin1Char('.'));
        EXPECT_EQ(env().decimalSeparator(), QLatin1Char('.'));
        env().setDecimalSeparator(QLatin1Char(','));
        EXPECT_EQ(env().locale().decimalSeparator, QLatin1Char(','));
        env().setDocumentsFolder(QStringLiteral("/tmp/docs/"));
        // A trailing slash on the documents folder is dropped.
        EXPECT_EQ(env().documentsFolder(), QStringLiteral("/tmp/docs"));
        env().setProgramFolder(QStringLiteral("/opt/prog"));
        EXPECT_EQ(env().programFolder(), QStringLiteral("/opt/prog"));
        // An empty clock returns to the real time, checked to within five seconds.
        env().setClock({});
        EXPECT_LE(qAbs(env().now().secsTo(QDateTime::currentDateTime())), 5);
    }
    EXPECT_EQ(env().documentsFolder(), docsBefore);
    EXPECT_EQ(env().decimalSeparator(), sepBefore);
    EXPECT_FALSE(env().programFolder().isEmpty());
}

} // namespace
