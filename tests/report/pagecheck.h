#pragma once
// Checks on prepared pages as they are drawn (not on the text they carry): every text fits its box, nothing is
// drawn outside its box or the printable area, no two texts are drawn over each other, no frame, shape outline or
// line runs through a text or a check box, nothing is cut.
#include "platform/report/prepared.h"
#include <QStringList>

namespace pagecheck {

// One line per fault found ("page 3, ENomeEntidade: ..."); empty when the pages are sound. Pictures and shapes
// may lie under texts and frames around them; texts may not lie over texts, nor strokes run through texts or
// check boxes. `margins` is the page's printable area.
QStringList faults(const tv::report::PreparedReport &report, double margin = 10);
// Every line printed for an object, over all pages, in page order.
QStringList printedLines(const tv::report::PreparedReport &report, const QString &objectName);
// Text without any blank or line break (a wrapped text compares to its source this way).
QString squeezed(const QString &text);

} // namespace pagecheck
