#pragma once
// The print preview of prepared report pages: zoom, page navigation, page setup, print (to any printer) and
// "Gravar PDF" (save as a PDF file through the dialog service) and the exports to XML, RTF and CSV; each proposes
// the pages' file name (or the title).
#include "platform/report/prepared.h"

class QWidget;
class QPrinter;
class QPrintPreviewDialog;

namespace tv {

// A preview window for the pages (not shown; the caller shows or runs it). The printer and the pages must
// outlive it.
QPrintPreviewDialog *createReportPreview(const report::PreparedReport &report, QPrinter &printer, const QString &title,
                                         QWidget *parent);
// Runs the preview modally.
void runReportPreview(const report::PreparedReport &report, const QString &title, QWidget *parent);

} // namespace tv
