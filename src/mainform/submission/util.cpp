/*
 * Small helpers for the submission steps, which turn form controls and texts into the values the
 * service calls take: trimming, strict whole numbers, surrogate-safe cutting, dates, and the
 * modality and duration chosen by radio buttons.
 */
#include "mainform/submission/util.h"
#include "platform/text/trim.h"

namespace submission {

QString trimmed(const QString &text)
{
    return tv::trimControl(text);
}

qint32 StrToInt(const QString &text)
{
    const QString t = trimmed(text);
    // An optional leading sign is skipped and every remaining character must be an ASCII digit, so
    // "", "+" and "1.5" leave ok false and throw; " -42 " gives -42, and a value beyond qint32
    // also fails in toInt and throws.
    int i = (!t.isEmpty() && (t.front() == QLatin1Char('+') || t.front() == QLatin1Char('-'))) ? 1 : 0;
    bool digits = i < t.size();
    for (; digits && i < t.size(); ++i)
        digits = t.at(i) >= QLatin1Char('0') && t.at(i) <= QLatin1Char('9');
    bool ok = false;
    const qint32 v = digits ? t.toInt(&ok, 10) : 0;
    if (!ok)
        throw tv::ConversionError::notAnInteger(text);
    return v;
}

QString cut(const QString &text, int n)
{
    if (text.size() <= n)
        return text;
    // A high surrogate at the end would leave half a character, which the wire cannot carry.
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

QDate dateOf(const tv::DateEdit &edit)
{
    return edit.isEmpty() ? QDate() : edit.date();
}

namespace {
struct Modality
{
    const char *radio;
    char letter;
};
// The first checked radio in this order wins, so RB8 is tested before RB2.
const Modality kModalities[] = {{"RB1", 'M'}, {"RB8", 'D'}, {"RB2", 'E'}, {"RB3", 'T'},
                                {"RB4", 'A'}, {"RB5", 'P'}, {"RB6", 'C'}, {"RB7", 'O'}};
} // namespace

QString modalityLetter(const tv::Form &form)
{
    for (const Modality &m : kModalities)
        if (form.get<tv::RadioButton>(QString::fromLatin1(m.radio)).checked())
            return QString(QLatin1Char(m.letter));
    return {};
}

qint32 applicationYears(const tv::Form &form)
{
    if (form.get<tv::RadioButton>(QStringLiteral("EAnosCandidatura2")).checked())
        return 2;
    if (form.get<tv::RadioButton>(QStringLiteral("EAnosCandidatura3")).checked())
        return 3;
    return 1;
}

QString failureText(const std::exception &e)
{
    // A silent abort yields "", so the error message shows only its prefix.
    if (dynamic_cast<const tv::SilentAbort *>(&e))
        return {};
    return tv::messageOf(e);
}

} // namespace submission
