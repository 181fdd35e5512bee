#pragma once
// The evaluation report's template (24 A4 pages: 22 of the grids, the dance grid, the final classification; objects
// named "M_" + the form control they print) and the choice of the pages an evaluation prints.
#include <QByteArray>
#include <QList>
#include <QString>

namespace tv::report {
class Report;
}

namespace eval {

// Fills an empty report with the template.
void buildEvaluationReport(tv::report::Report &report);
// The band of item `letter` on a template page.
QString itemBandName(int page, QChar letter);
// The logo the report prints: "Logo.png" beside the program when there is one, else the program's own.
QByteArray logoPng();
// The template pages printed for a modality letter and an entity kind ("E" manages a municipal facility).
QList<int> evaluationPages(const QString &modalityLetter, const QString &entityKind);

} // namespace eval
