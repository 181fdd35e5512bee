/*
 * Cleans a form's texts: square brackets become parentheses, both ends lose blanks and control
 * characters, and a memo also drops its blank lines.
 */
#include "trim.h"

namespace tv {

QString trimControl(const QString &text)
{
    qsizetype b = 0;
    qsizetype e = text.size();
    // Any code unit at or below U+0020 counts as blank, so " \t x\n" gives "x" and an all-blank
    // text gives an empty one.
    while (b < e && text.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 0x20)
        --e;
    return text.mid(b, e - b);
}

namespace {

QString parentheses(QString t)
{
    t.replace(QLatin1Char('['), QLatin1Char('('));
    t.replace(QLatin1Char(']'), QLatin1Char(')'));
    return t;
}

} // namespace

QString cleanedLine(const QString &text)
{
    return trimControl(parentheses(text));
}

QString cleanedMemo(const QString &text)
{
    QString t = parentheses(text);
    // CR LF is replaced first, so it becomes one line break rather than two with an empty line
    // between them.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList kept;
    for (const QString &line : t.split(QLatin1Char('\n')))
        if (!trimControl(line).isEmpty())
            kept << line;
    return trimControl(kept.join(QStringLiteral("\r\n")));
}

} // namespace tv
