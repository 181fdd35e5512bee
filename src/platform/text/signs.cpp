/*
 * Builds, on the first call only, the set of characters that mark a number as negative, and hands
 * every later caller that same string.
 */
#include "signs.h"

namespace tv {

const QString &negativeMarks()
{
    static const QString marks = [] {
        QString m;
        for (char32_t c = 0; c <= 0xFFFF; ++c)
            if (QChar::category(c) == QChar::Punctuation_Dash)
                m += QChar(char16_t(c));
        // A character is added only when the dash scan did not already add it, so no character
        // appears twice.
        for (const char16_t c : {u'\u2212', u'\u207B', u'\u208B', u'\u2796', u'\u02D7', u'(', u')', u'\uFF08',
                                 u'\uFF09', u'\uFE59', u'\uFE5A', u'\u207D', u'\u207E', u'\u208D', u'\u208E'})
            if (!m.contains(QChar(c)))
                m += QChar(c);
        return m;
    }();
    return marks;
}

} // namespace tv
