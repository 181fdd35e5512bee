#pragma once
// Numbers of the evaluation grid form as its boxes show them: read and written with the locale's decimal
// separator (no thousands separator), written in the general format, and shown through the display masks.
#include <QString>

namespace eval {

// A decimal number with the locale's separator, blanks around it ignored; tv::ConversionError otherwise.
double parseNumber(const QString &text);
// A whole number (optional sign, digits, blanks around); tv::ConversionError otherwise.
int parseInteger(const QString &text);
// The general format: at most 15 significant digits, no trailing zeros, the locale's separator (10/3 gives
// "3,33333333333333", 12 gives "12").
QString generalText(double v);
// A fixed number of decimals, rounded half away from zero on the value's 18-significant-digit decimal expansion
// (0.25 gives "0,3", 1.15 gives "1,1"), with the locale's separator and no thousands separator.
QString fixedText(double v, int decimals);

} // namespace eval
