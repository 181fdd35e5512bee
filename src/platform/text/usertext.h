#pragma once
// Text that the user types or pastes, as the program keeps it from the edit on (and so saves, prints and sends):
// a vertical tab, a form feed or a next-line (the line breaks a word processor or an old text file puts on the
// clipboard) becomes a line break, and every other control character but tab, CR and LF goes, DEL and the C1
// controls (U+007F to U+009F) included. A single-line input holds no line break: there each one
// (CR LF, CR, LF, a vertical tab, a form feed, the Unicode line and paragraph separators) becomes a blank, so that
// the words on either side stay apart.
#include <QString>

namespace tv {

QString userText(const QString &text, bool multiLine);

} // namespace tv
