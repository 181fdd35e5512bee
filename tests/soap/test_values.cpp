// Wire texts of the encoded values: locale-free numbers, day numbers, date-times with the local offset.
#include "platform/soap/values.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <ctime>
#include <limits>

using namespace tv::soap;

namespace {

// Runs the block with the process time zone set to tz (POSIX), restoring it afterwards.
class ScopedTimeZone
{
public:
    // qgetenv returns an empty array both for an unset TZ and for an empty one, so m_had records
    // whether the variable existed at all, and the destructor can then remove it rather than leave
    // it set.
    explicit ScopedTimeZone(const char *tz) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        // tzset makes the C library reread TZ; without it, local-time conversions inside the block
        // could still use the zone read earlier.
        tzset();
    }
    ~ScopedTimeZone()
    {
        // Restores the exact prior state, so later tests run under the zone the process started
        // with and not under the last one a test chose.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        // Rereads TZ once more so that the restored zone takes effect before the next test.
        tzset();
    }

private:
    // The TZ value before the block, which is used only when m_had is true.
    QByteArray m_old;
    bool m_had;
};

} // namespace

TEST(SoapValues, NumbersAreWrittenWithoutLocale)
{
    // A comma locale must not leak into machine texts.
    const QLocale previous;
    // The default locale is process-wide and affects every QLocale() built afterwards, which is
    // why it is put back at the end.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Portugal));
    struct Case
    {
        double value;
        const char *text;
    } cases[] = {
        {1234.5, "1234.5"},
        {0.1, "0.1"},
        {-2.25, "-2.25"},
        {0, "0"},
        {1500.75, "1500.75"},
        {1e20, "1e+20"},
        {1.5e-7, "1.5e-07"},
        {0.1 + 0.2, "0.30000000000000004"}, // not 0.3, which is another double
        {123456789012345.0, "123456789012345"},
        {12345678905370.25, "12345678905370.25"}, // a total past 15 digits keeps its cents
        {123456789012344.67, "123456789012344.67"},
        {99999999999999.99, "99999999999999.98"}, // the double nearest to it, read back exactly
        {1e16, "10000000000000000"},
        {1e17, "1e+17"},
        {0.0001, "0.0001"},
        {1e-5, "1e-05"},
        {-0.0, "-0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatDouble(c.value), QString::fromLatin1(c.text)) << c.text;
    EXPECT_EQ(formatInt(-12), QStringLiteral("-12"));
    EXPECT_EQ(formatInt(2147483647), QStringLiteral("2147483647"));
    // Without this restore, later tests in the same process would run under the Portuguese locale.
    QLocale::setDefault(previous);
}

// parseInt trims spaces and accepts a leading plus, but it refuses 2147483648 (one past the int
// maximum), hexadecimal, fractions and digits of another script. parseDouble refuses a comma and
// lowercase inf or nan, and accepts only the spellings formatDouble writes.
TEST(SoapValues, NumbersAreRead)
{
    EXPECT_EQ(parseInt(u"43101"), 43101);
    EXPECT_EQ(parseInt(u"-7"), -7);
    EXPECT_EQ(parseInt(u" 5 "), 5);
    EXPECT_EQ(parseInt(u"+5"), 5);
    for (const char16_t *bad : {u"", u"-", u"1.0", u"12a", u"2147483648", u"0x10", u"١٢"})
        EXPECT_FALSE(parseInt(bad).has_value()) << QString::fromUtf16(bad).toStdString();

    EXPECT_DOUBLE_EQ(*parseDouble(u"1234.5"), 1234.5);
    EXPECT_DOUBLE_EQ(*parseDouble(u"1e3"), 1000);
    EXPECT_DOUBLE_EQ(*parseDouble(u"-0.5"), -0.5);
    // NaN never compares equal to itself, so it is checked with isnan, while the infinities can
    // use EXPECT_EQ.
    EXPECT_TRUE(std::isnan(*parseDouble(u"NaN")));
    EXPECT_EQ(*parseDouble(u"INF"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(*parseDouble(u"-INF"), -std::numeric_limits<double>::infinity());
    for (const char16_t *bad : {u"", u"1,5", u"abc", u"inf", u"nan", u"1.2.3", u"--1"})
        EXPECT_FALSE(parseDouble(bad).has_value()) << QString::fromUtf16(bad).toStdString();

    // Every written double reads back as the very same value, whatever its digits.
    for (double v : {1234.5, 0.1, -2.25, 1e20, 1.5e-7, 99999999.99, 12345678905370.25, 123456789012345.67, 0.1 + 0.2,
                     1.0 / 3, 2.0 / 3 * 1e14, std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::denorm_min(), std::nextafter(1e15, 2e15)})
        EXPECT_EQ(*parseDouble(formatDouble(v)), v) << formatDouble(v).toStdString();
}

// Dates are written as day counts with 1899-12-30 as day 0, so 2018-01-01 is 43101 and 1899-12-29
// is -1. An invalid QDate is written as 0, the same as that first day.
TEST(SoapValues, DatesTravelAsDayNumbers)
{
    EXPECT_EQ(formatDate(QDate(2018, 1, 1)), QStringLiteral("43101"));
    EXPECT_EQ(formatDate(QDate(2019, 3, 6)), QStringLiteral("43530"));
    EXPECT_EQ(formatDate(QDate(1899, 12, 30)), QStringLiteral("0"));
    EXPECT_EQ(formatDate(QDate(1899, 12, 29)), QStringLiteral("-1"));
    EXPECT_EQ(formatDate(QDate()), QStringLiteral("0"));

    EXPECT_EQ(parseDate(u"43101"), QDate(2018, 1, 1));
    EXPECT_EQ(parseDate(u"43530"), QDate(2019, 3, 6));
    // A fraction (a time of day) is dropped: the day is the floor.
    EXPECT_EQ(parseDate(u"45000.73"), QDate(2023, 3, 15));
    // The day is the floor and not a truncation: -0.5 floors to -1, which is 1899-12-29, whereas
    // truncating would give day 0, 1899-12-30.
    EXPECT_EQ(parseDate(u"-0.5"), QDate(1899, 12, 29));
    for (const char16_t *bad : {u"", u"2018-01-01", u"NaN", u"INF", u"1e300"})
        EXPECT_FALSE(parseDate(bad).has_value());
}

// In Lisbon the July offset is +01:00, and the January offset of zero is written as Z. A time
// given in UTC is converted to local time first, so 09:00 UTC becomes 10:00+01:00. Milliseconds
// always take three digits. St_Johns shows a negative offset that has minutes.
TEST(SoapValues, DateTimesCarryTheLocalOffset)
{
    {
        ScopedTimeZone tz("Europe/Lisbon");
        // Summer: one hour ahead of UTC; winter: UTC itself, written "Z".
        EXPECT_EQ(formatDateTime(QDateTime(QDate(2024, 7, 1), QTime(10, 20, 30, 45))),
                  QStringLiteral("2024-07-01T10:20:30.045+01:00"));
        EXPECT_EQ(formatDateTime(QDateTime(QDate(2024, 1, 15), QTime(8, 0))),
                  QStringLiteral("2024-01-15T08:00:00.000Z"));
        // A moment given in UTC is written in local time.
        EXPECT_EQ(formatDateTime(QDateTime(QDate(2024, 7, 1), QTime(9, 0), Qt::UTC)),
                  QStringLiteral("2024-07-01T10:00:00.000+01:00"));
    }
    {
        ScopedTimeZone tz("America/St_Johns"); // a negative offset with minutes
        EXPECT_EQ(formatDateTime(QDateTime(QDate(2024, 1, 15), QTime(8, 0))),
                  QStringLiteral("2024-01-15T08:00:00.000-03:30"));
    }
}

// An explicit offset is kept as offsetFromUtc in seconds (3600 for +01:00), Z gives 0, and no zone
// gives Qt::LocalTime. A single fractional digit, .5, reads as 500 ms. The rejected texts are a
// date alone, day-first order, 30 February, hour 25, a one-digit offset, a dot with no digits and
// a space instead of T.
TEST(SoapValues, DateTimesAreRead)
{
    const auto withOffset = parseDateTime(u"2024-07-01T10:20:30.045+01:00");
    ASSERT_TRUE(withOffset);
    EXPECT_EQ(withOffset->offsetFromUtc(), 3600);
    EXPECT_EQ(withOffset->toUTC(), QDateTime(QDate(2024, 7, 1), QTime(9, 20, 30, 45), Qt::UTC));

    const auto zulu = parseDateTime(u"2024-01-15T08:00:00Z");
    ASSERT_TRUE(zulu);
    EXPECT_EQ(zulu->offsetFromUtc(), 0);
    EXPECT_EQ(zulu->toUTC(), QDateTime(QDate(2024, 1, 15), QTime(8, 0), Qt::UTC));

    const auto local = parseDateTime(u"2024-01-15T08:00:00");
    ASSERT_TRUE(local);
    EXPECT_EQ(local->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(local->time(), QTime(8, 0));

    const auto negative = parseDateTime(u"2024-01-15T08:00:00.5-03:30");
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->offsetFromUtc(), -(3 * 3600 + 30 * 60));
    EXPECT_EQ(negative->time().msec(), 500);

    for (const char16_t *bad :
         {u"", u"2024-01-15", u"15-01-2024T08:00:00", u"2024-02-30T08:00:00", u"2024-01-15T25:00:00",
          u"2024-01-15T08:00:00+1", u"2024-01-15T08:00:00.Z", u"2024-01-15 08:00:00"})
        EXPECT_FALSE(parseDateTime(bad).has_value()) << QString::fromUtf16(bad).toStdString();

    // What the writer produces reads back as the same moment.
    const QDateTime now = QDateTime(QDate(2023, 11, 5), QTime(23, 59, 58, 999));
    // The round trip is compared in UTC because the written text carries the local offset and not
    // the original time spec.
    EXPECT_EQ(parseDateTime(formatDateTime(now))->toUTC(), now.toUTC());
}

// parseBool accepts true, false, 1 and 0, but it is case-sensitive, so True is refused, and an
// empty text is refused as well.
TEST(SoapValues, Booleans)
{
    EXPECT_EQ(formatBool(true), QStringLiteral("true"));
    EXPECT_EQ(formatBool(false), QStringLiteral("false"));
    EXPECT_EQ(parseBool(u"true"), true);
    EXPECT_EQ(parseBool(u"1"), true);
    EXPECT_EQ(parseBool(u"false"), false);
    EXPECT_EQ(parseBool(u"0"), false);
    EXPECT_FALSE(parseBool(u"True").has_value());
    EXPECT_FALSE(parseBool(u"").has_value());
}
