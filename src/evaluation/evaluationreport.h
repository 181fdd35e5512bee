#pragma once
// The evaluation report's template (24 A4 pages: 22 of the grids, the dance grid, the final classification; objects
// named "M_" + the form control they print) and the choice of the pages an evaluation prints.
#include <QList>
#include <QString>

namespace tv::report {
class Report;
}

namespace eval {

// Fills an empty report with the template.
void buildEvaluationReport(tv::report::Report &report);
// The template pages printed for a modality letter and an entity kind ("E" manages a municipal facility).
QList<int> evaluationPages(const QString &modalityLetter, const QString &entityKind);

} // namespace eval
