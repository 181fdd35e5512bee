#pragma once
// Money texts of the main form's amount edits. An amount shows in one of three forms:
//  - display text, while the edit is not being edited: the integer digits laid into the pattern "P PPP PPP"
//    (both blanks always written, digits beyond seven in front), the decimal separator, two decimals and " €";
//  - edit text, while the edit has the focus: all integer digits, the separator and two decimals;
//  - plain text: the shortest decimal notation of at most 15 significant digits, no trailing zeros.
// Amounts round to cents half away from zero on their decimal value (1,005 shows 1,01).
// The decimal separator is the environment's unless one is passed.
#include <QChar>
#include <QString>
#include <optional>
#include <string>

namespace tv::money {

QString displayText(double amount);
QString displayText(double amount, QChar decimal);
QString editText(double amount);
QString editText(double amount, QChar decimal);
QString plainText(double amount);
QString plainText(double amount, QChar decimal);

// A sum of amounts exact at any magnitude: the decimal values of the amounts (as the texts above read them) are
// added digit by digit, and the sum rounds to cents as an amount does; a double holds about 16 digits, too few for
// the cents of a sum of the largest amounts.
class Sum
{
public:
    void add(double amount);
    // The nearest double to the sum.
    double value() const;
    QString displayText() const;
    QString displayText(QChar decimal) const;
    // The sum rounded to cents as the display shows it, in exact decimal digits with "." and without trailing
    // zeros ("599999999999995.99", "-321.5", "0"): the text the sum travels as.
    QString wireText() const;

private:
    // The sum rounded to cents: integer digits (at least "0") and the two decimals; whether it is negative.
    bool roundedCents(std::string &integer, std::string &decimals) const;

    bool m_negative = false;
    std::string m_digits = "0"; // the sum's magnitude times 10^m_scale
    size_t m_scale = 0;
};

// Reads an amount: blanks around the text skipped, then an optional sign, digits with at most one decimal
// separator (either side may be empty, a lone separator reads 0) and an optional exponent. No grouping character
// is accepted. No value for anything else (empty or all-blank text, a lone sign, out of range).
std::optional<double> tryParse(const QString &text);
std::optional<double> tryParse(const QString &text, QChar decimal);
// As tryParse; raises ConversionError ("'<text>' is not a valid floating point value") when it fails.
double parse(const QString &text);
double parse(const QString &text, QChar decimal);
// An amount as an edit shows it (display or edit text) or as Portuguese formatting writes it: the euro sign and
// every blank removed (withoutEuro, withoutBlanks), then read as above.
std::optional<double> tryParseShown(const QString &text);
double parseShown(const QString &text);

// The text with every " €" removed, the blank being a space, a no-break space (U+00A0) or a narrow no-break space
// (U+202F), and the euro sign that ends the amount removed with or without its blank.
QString withoutEuro(const QString &text);
// The text with every blank of those three kinds removed.
QString withoutBlanks(const QString &text);
// The text with every "." replaced by ",".
QString pointToComma(const QString &text);

} // namespace tv::money
