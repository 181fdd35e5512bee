#include "usertext.h"
#include <algorithm>

namespace tv {

namespace {

bool isLineBreak(char16_t c)
{
    return c == u'\r' || c == u'\n' || c == 0x2028 || c == 0x2029;
}

// Whether a character stays as it is.
bool kept(char16_t c, bool multiLine)
{
    if (isLineBreak(c))
        return multiLine;
    // DEL and the C1 controls (U+0080 to U+009F) are control characters as much as those below a blank.
    return (c >= 0x20 && c < 0x7F) || c > 0x9F || c == u'\t';
}

// A line break of a word processor or of an old text file: a vertical tab, a form feed, a next-line (NEL).
bool isForeignBreak(char16_t c)
{
    return c == 0x0B || c == 0x0C || c == 0x85;
}

} // namespace

QString userText(const QString &text, bool multiLine)
{
    if (std::all_of(text.begin(), text.end(), [=](QChar c) { return kept(c.unicode(), multiLine); }))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (kept(c, multiLine)) {
            out += text.at(i);
        } else if (isForeignBreak(c)) {
            out += multiLine ? QLatin1Char('\n') : QLatin1Char(' ');
        } else if (isLineBreak(c)) {
            // CR LF is one line break.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out += QLatin1Char(' ');
        }
    }
    return out;
}

} // namespace tv
