#pragma once
// The characters that mark a number as negative where people write one: every dash and minus sign (Unicode's
// dash punctuation, among them the hyphen-minus, the hyphens and dashes U+2010 to U+2015, the small and full-width
// hyphen-minus U+FE63 and U+FF0D; the minus sign U+2212 with its superscript, subscript, heavy and modifier-letter
// forms) and the parentheses of an accountant's negative amount, with their full-width, small, superscript and
// subscript forms.
#include <QString>

namespace tv {

const QString &negativeMarks();

} // namespace tv
