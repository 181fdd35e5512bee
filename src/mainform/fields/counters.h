#pragma once
// Remaining-characters counters of the long memos of the main form.
#include <QString>

namespace fields2 {

// "Restam " + (max minus the length of text in UTF-16 code units) + " carateres".
QString restam(int max, const QString &text);

} // namespace fields2
