#pragma once
// Checks on prepared pages as they are drawn (not on the text they carry): every text fits its box, nothing is
// drawn outside its box or the printable area, no two texts are drawn over each other, no frame, shape outline or
// line runs through a text or a check box, nothing is cut.
#include "pdftools.h"
#include "platform/report/prepared.h"
#include <QStringList>

namespace pagecheck {

// One line per fault found ("page 3, ENomeEntidade: ..."); empty when the pages are sound. Pictures and shapes
// may lie under texts and frames around them; texts may not lie over texts, nor strokes run through texts or
// check boxes. `margins` is the page's printable area.
QStringList faults(const tv::report::PreparedReport &report, double margin = 10);
// Every line printed for an object, over all pages, in page order.
QStringList printedLines(const tv::report::PreparedReport &report, const QString &objectName);
// The words whose middle lies in the box (points from the page's top left corner), in reading order: line by line,
// left to right.
std::vector<pdftools::Word> wordsIn(const std::vector<pdftools::Word> &words, const QRectF &box);
// The words a PDF of the pages shows inside each text drawn on the given pages (0-based) whose object name starts
// with `prefix`, for texts with no word longer than their box: each word of the text is a word of its own (two
// words printed too close together read back as one), and each word after another on its line leaves at least a
// blank of the text's font before it. One line per fault.
QStringList wordFaults(const tv::report::PreparedReport &report, const QString &pdf, const std::vector<int> &pages,
                       const QString &prefix);
// Text without any blank or line break (a wrapped text compares to its source this way).
QString squeezed(const QString &text);

} // namespace pagecheck
