/*
 * Compares texts and version strings, with every result brought by sign to -1, 0 or 1. Version
 * comparison splits on dots and compares each pair of parts either as numbers, through
 * compareNumberParts, which works on digit strings of any length, or ordinally.
 */
#include "compare.h"

#include <QStringList>

namespace tv {

static int sign(int v)
{
    // Maps any negative to -1 and any positive to 1.
    return (v > 0) - (v < 0);
}

int compareOrdinal(const QString &a, const QString &b)
{
    return sign(QString::compare(a, b, Qt::CaseSensitive));
}

int compareText(const QString &a, const QString &b)
{
    return sign(QString::compare(a, b, Qt::CaseInsensitive));
}

bool sameText(const QString &a, const QString &b)
{
    return compareText(a, b) == 0;
}

bool containsText(const QString &haystack, const QString &needle)
{
    return !needle.isEmpty() && haystack.contains(needle, Qt::CaseInsensitive);
}

static bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Digits-only parts of any length compare without overflow: drop leading zeros, then the longer is larger.
static int compareNumberParts(QStringView a, QStringView b)
{
    // A lone zero is kept, so "000" and "0" compare equal, as do "0012" and "12".
    while (a.size() > 1 && a.front() == QLatin1Char('0'))
        a = a.mid(1);
    while (b.size() > 1 && b.front() == QLatin1Char('0'))
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return sign(a.compare(b));
}

int compareVersions(const QString &a, const QString &b)
{
    // A text without dots is one part; an empty text is one empty part, which compares as text.
    const QStringList pa = a.trimmed().split(QLatin1Char('.'));
    const QStringList pb = b.trimmed().split(QLatin1Char('.'));
    const qsizetype n = qMax(pa.size(), pb.size());
    const QString zero = QStringLiteral("0");
    for (qsizetype i = 0; i < n; ++i) {
        const QString &x = i < pa.size() ? pa.at(i) : zero;
        const QString &y = i < pb.size() ? pb.at(i) : zero;
        // Both parts must be digits only to compare as numbers: "1.0a" against "1.0" compares "0a"
        // with "0" ordinally, so it is greater.
        const int c = allDigits(x) && allDigits(y) ? compareNumberParts(x, y) : compareOrdinal(x, y);
        if (c != 0)
            return c;
    }
    return 0;
}

} // namespace tv
