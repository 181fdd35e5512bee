// Money texts: display, edit and plain forms under both decimal separators, rounding and parsing.
#include "mainform/money/money.h"
#include "platform/text/conversion.h"
#include "platform/text/environment.h"
#include <gtest/gtest.h>
#include <vector>

using namespace tv;

namespace {

struct FormatCase
{
    double amount;
    const char16_t *display; // with "," as separator
    const char16_t *edit;
    const char16_t *plain;
};

// Texts written with ","; the "." variants are derived by swapping the one separator.
const FormatCase kFormats[] = {
    {0, u"  0,00 €", u"0,00", u"0"},
    {0.5, u"  0,50 €", u"0,50", u"0,5"},
    {12.5, u"  12,50 €", u"12,50", u"12,5"},
    {999, u"  999,00 €", u"999,00", u"999"},
    {1234.5, u" 1 234,50 €", u"1234,50", u"1234,5"},
    {123456.78, u" 123 456,78 €", u"123456,78", u"123456,78"},
    {1234567.89, u"1 234 567,89 €", u"1234567,89", u"1234567,89"},
    {12345678.9, u"12 345 678,90 €", u"12345678,90", u"12345678,9"},
    {1000000000.05, u"1000 000 000,05 €", u"1000000000,05", u"1000000000,05"},
    {99999999999999.0, u"99999999 999 999,00 €", u"99999999999999,00", u"99999999999999"},
    // Half a cent rounds away from zero on the decimal value of the amount.
    {0.005, u"  0,01 €", u"0,01", u"0,005"},
    {1.005, u"  1,01 €", u"1,01", u"1,005"},
    {2.675, u"  2,68 €", u"2,68", u"2,675"},
    {1.004, u"  1,00 €", u"1,00", u"1,004"},
    {999.995, u" 1 000,00 €", u"1000,00", u"999,995"},
    {9999999.999, u"10 000 000,00 €", u"10000000,00", u"9999999,999"},
    {0.1 + 0.2, u"  0,30 €", u"0,30", u"0,3"},
    {0.00001, u"  0,00 €", u"0,00", u"0,00001"},
};

QString withPoint(const char16_t *s)
{
    return QString::fromUtf16(s).replace(QLatin1Char(','), QLatin1Char('.'));
}

} // namespace

TEST(MoneyText, FormsUnderBothSeparators)
{
    for (const auto &c : kFormats) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(money::displayText(c.amount, QLatin1Char(',')), QString::fromUtf16(c.display));
        EXPECT_EQ(money::editText(c.amount, QLatin1Char(',')), QString::fromUtf16(c.edit));
        EXPECT_EQ(money::plainText(c.amount, QLatin1Char(',')), QString::fromUtf16(c.plain));
        EXPECT_EQ(money::displayText(c.amount, QLatin1Char('.')), withPoint(c.display));
        EXPECT_EQ(money::editText(c.amount, QLatin1Char('.')), withPoint(c.edit));
        EXPECT_EQ(money::plainText(c.amount, QLatin1Char('.')), withPoint(c.plain));
    }
}

TEST(MoneyText, EverySeparatorFormReadsBackToItsRoundedAmount)
{
    // What the validation and the edit start rely on: display and edit texts parse back to the shown amount.
    for (QChar d : {QLatin1Char(','), QLatin1Char('.')}) {
        for (const auto &c : kFormats) {
            SCOPED_TRACE(c.amount);
            const double shown = money::parse(money::editText(c.amount, d), d);
            EXPECT_EQ(money::parse(money::withoutBlanks(money::withoutEuro(money::displayText(c.amount, d))), d),
                      shown);
            EXPECT_DOUBLE_EQ(money::parse(money::plainText(c.amount, d), d), c.amount);
        }
    }
}

TEST(MoneyText, UsesTheEnvironmentSeparator)
{
    ScopedEnvironment keep;
    env().setDecimalSeparator(QLatin1Char('.'));
    EXPECT_EQ(money::displayText(1234.5), QStringLiteral(" 1 234.50 €"));
    EXPECT_EQ(money::parse(QStringLiteral("12.5")), 12.5);
    env().setDecimalSeparator(QLatin1Char(','));
    EXPECT_EQ(money::displayText(1234.5), QStringLiteral(" 1 234,50 €"));
    EXPECT_FALSE(money::tryParse(QStringLiteral("12.5")));
}

TEST(MoneyParse, Grammar)
{
    struct Case
    {
        const char16_t *text;
        std::optional<double> comma; // under ","
        std::optional<double> point; // under "."
    };
    const Case cases[] = {
        {u"12,5", 12.5, std::nullopt},
        {u"12.5", std::nullopt, 12.5},
        {u"  12,5  ", 12.5, std::nullopt},
        {u",", 0.0, std::nullopt},
        {u".", std::nullopt, 0.0},
        {u",5", 0.5, std::nullopt},
        {u"5,", 5.0, std::nullopt},
        {u"+5", 5.0, 5.0},
        {u"-5", -5.0, -5.0},
        {u"1e3", 1000.0, 1000.0},
        {u"1,5E-1", 0.15, std::nullopt},
        {u"0", 0.0, 0.0},
        {u"", std::nullopt, std::nullopt},
        {u"   ", std::nullopt, std::nullopt},
        {u"-", std::nullopt, std::nullopt},
        {u"1,2,3", std::nullopt, std::nullopt},
        {u"1 234,50", std::nullopt, std::nullopt},
        {u"12€", std::nullopt, std::nullopt},
        {u"1e", std::nullopt, std::nullopt},
        {u"inf", std::nullopt, std::nullopt},
        {u"nan", std::nullopt, std::nullopt},
        {u"0x10", std::nullopt, std::nullopt},
        {u"1e400", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const QString t = QString::fromUtf16(c.text);
        SCOPED_TRACE(t.toStdString());
        EXPECT_EQ(money::tryParse(t, QLatin1Char(',')), c.comma);
        EXPECT_EQ(money::tryParse(t, QLatin1Char('.')), c.point);
    }
}

TEST(MoneyParse, FailureCarriesTheLibraryText)
{
    try {
        money::parse(QStringLiteral("1,2,3"), QLatin1Char(','));
        FAIL() << "no error";
    } catch (const ConversionError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("'1,2,3' is not a valid floating point value"));
    }
}

TEST(MoneyText, Helpers)
{
    EXPECT_EQ(money::withoutEuro(QStringLiteral(" 1 234,50 €")), QStringLiteral(" 1 234,50"));
    EXPECT_EQ(money::withoutBlanks(QStringLiteral(" 1 234,50")), QStringLiteral("1234,50"));
    EXPECT_EQ(money::pointToComma(QStringLiteral("1.234.5")), QStringLiteral("1,234,5"));
}

// A sum is exact to the cent however large its amounts: a double holds about 16 digits, too few for the cents of
// a sum of the largest amounts.
TEST(MoneySum, ExactToTheCentAtAnySize)
{
    struct Case
    {
        std::vector<double> amounts;
        const char16_t *display;
        bool wholeCents = true; // the sum has no more than two decimals
    };
    const Case cases[] = {
        {{}, u"  0,00 €"},
        {{100, 50.5}, u"  150,50 €"},
        {{0.1, 0.2}, u"  0,30 €"},
        // Seven of the largest amount that can be typed, and the same with cents on one of them.
        {std::vector<double>(7, 99999999999999.0), u"699999999 999 993,00 €"},
        {{99999999999999.0, 0.01}, u"99999999 999 999,01 €"},
        {{10000000000000.0, 0.05, 0.05}, u"10000000 000 000,10 €"},
        {{999999999999.99, 999999999999.99, 999999999999.99}, u"2999999 999 999,97 €"},
        {{12345678901.23, 98765432109.87, 0.01}, u"111111 111 011,11 €"},
        // The sum of the decimal values rounds as an amount does, half a cent away from zero.
        {{0.005, 0.005}, u"  0,01 €"},
        {{0.004, 0.001}, u"  0,01 €", false},
        {{1.005, 2.675}, u"  3,68 €"},
        {{0.1, 0.2, 0.3, 0.4, 1e-15}, u"  1,00 €", false},
        // Signs: what a data file may bring.
        {{-5, 2.5}, u"-  2,50 €"},
        {{99999999999999.0, -99999999999999.0, 0.01}, u"  0,01 €"},
        {{-0.001, 0.001}, u"  0,00 €"},
        // An amount far beyond the cents a 64-bit integer holds.
        {{1e30, 0.01}, u"1000000000000000000000000 000 000,01 €"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.display).toStdString());
        money::Sum sum;
        for (double a : c.amounts)
            sum.add(a);
        EXPECT_EQ(sum.displayText(QLatin1Char(',')), QString::fromUtf16(c.display));
        EXPECT_EQ(sum.displayText(QLatin1Char('.')), withPoint(c.display));
        // The value is the double nearest the sum.
        const double shown =
            money::parse(money::withoutBlanks(money::withoutEuro(withPoint(c.display))), QLatin1Char('.'));
        if (c.wholeCents)
            EXPECT_EQ(sum.value(), shown);
        else
            EXPECT_NEAR(sum.value(), shown, 0.005);
        // What it travels as: the shown digits exactly, with a point and no trailing zeros.
        QString wire = money::withoutBlanks(money::withoutEuro(withPoint(c.display)));
        while (wire.contains(QLatin1Char('.')) && (wire.endsWith(QLatin1Char('0')) || wire.endsWith(QLatin1Char('.'))))
            wire.chop(1);
        if (wire == QLatin1String("-0"))
            wire = QStringLiteral("0");
        EXPECT_EQ(sum.wireText(), wire);
    }
}
