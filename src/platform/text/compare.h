#pragma once
// Text comparisons as the program uses them: ordinal (by UTF-16 code unit), case-free, and versions.
#include <QString>

namespace tv {

// Negative, zero or positive, by UTF-16 code units.
int compareOrdinal(const QString &a, const QString &b);
// As compareOrdinal, ignoring letter case.
int compareText(const QString &a, const QString &b);
bool sameText(const QString &a, const QString &b);
// Case-free substring search; an empty needle is never found.
bool containsText(const QString &haystack, const QString &needle);

// Compares two dot-separated versions part by part: parts made only of digits compare as numbers, any other
// part compares as text (ordinal), a missing part counts as 0. Blanks around the whole text are ignored.
// "2.0.1.10" is newer than "2.0.1.9"; "2.1" equals "2.1.0.0".
int compareVersions(const QString &a, const QString &b);
// True when candidate is a later version than current.
inline bool isNewerVersion(const QString &candidate, const QString &current)
{
    return compareVersions(candidate, current) > 0;
}

} // namespace tv
