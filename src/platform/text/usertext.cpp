#include "usertext.h"
#include <algorithm>

namespace tv {

namespace {

bool kept(char16_t c)
{
    return c >= 0x20 || c == u'\t' || c == u'\r' || c == u'\n';
}

} // namespace

QString userText(const QString &text, bool multiLine)
{
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return kept(c.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (kept(c))
            out += ch;
        else if (c == 0x0B || c == 0x0C)
            out += multiLine ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    return out;
}

} // namespace tv
