/*
 * Builds a print preview dialog for a prepared report and runs it modally. createReportPreview
 * sets the printer up from the first page's paper size and routes the preview's painting to the
 * report's own printing. It also adds one toolbar action per output format; each asks for a file
 * through the dialog service and writes the report there. runReportPreview sizes the dialog to the
 * screen, maximises it and owns it for the modal run.
 */
#include "reportpreview.h"
#include "busy.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "qtviews.h"
#include <QAction>
#include <QGuiApplication>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>
#include <QWindow>
#include <memory>

namespace tv {

// The printer and the report are used by pointer and reference from the dialog and its actions, so
// both must outlive it.
QPrintPreviewDialog *createReportPreview(const report::PreparedReport &report, QPrinter &printer, const QString &title,
                                         QWidget *parent)
{
    printer.setFullPage(true);
    printer.setDocName(title);
    // With no pages the printer keeps whatever orientation and page size it had.
    if (!report.pages().empty()) {
        const QSizeF mm = report.pages().front().paperSize;
        // Only the first page decides, and the page size is A4 whatever the paper size: 297 × 210
        // mm gives Landscape, 210 × 297 mm gives Portrait.
        printer.setPageOrientation(mm.width() > mm.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
    auto *dlg = new QPrintPreviewDialog(&printer, parent);
    dlg->setWindowTitle(title.isEmpty() ? QStringLiteral("Pré-visualização") : title);
    // Every repaint of the preview prints the whole report again onto the preview's printer.
    QObject::connect(dlg, &QPrintPreviewDialog::paintRequested, dlg, [&report](QPrinter *p) { report.print(*p); });
    // Opens at 100 %, as the report's own preview does.
    if (auto *view = dlg->findChild<QPrintPreviewWidget *>())
        view->setZoomFactor(1.0);
    // Without a toolbar the dialog shows the preview with no export actions.
    if (auto *bar = dlg->findChild<QToolBar *>()) {
        bar->addSeparator();
        struct Output
        {
            report::PreparedReport::Format format;
            const char *objectName;
            const char *caption;
            const char *toolTip;
            const char *extension;
            bool overwritePrompt; // the export filters write without asking, as the report's own do
        };
        using F = report::PreparedReport::Format;
        const Output outputs[] = {
            {F::Pdf, "GravarPDF", "Gravar PDF", "Gravar o documento em PDF", "pdf", true},
            {F::Xml, "ExportarXML", "Exportar XML", "Exportar o documento para uma folha de cálculo (XML)", "xml",
             false},
            {F::Rtf, "ExportarRTF", "Exportar RTF", "Exportar o documento para um processador de texto (RTF)", "rtf",
             false},
            {F::Csv, "ExportarCSV", "Exportar CSV", "Exportar o documento em texto separado por ponto e vírgula (CSV)",
             "csv", false},
        };
        // The suggested name is the report's own file name, falling back to the dialog title.
        const QString fileName = report.fileName.isEmpty() ? title : report.fileName;
        for (const Output &o : outputs) {
            QAction *action = bar->addAction(QString::fromUtf8(o.caption));
            action->setObjectName(QString::fromLatin1(o.objectName));
            action->setToolTip(QString::fromUtf8(o.toolTip));
            // The row is captured by value, so each action keeps its own format after the loop
            // ends.
            QObject::connect(action, &QAction::triggered, dlg, [dlg, &report, fileName, o] {
                if (inputRefused(dlg))
                    return;
                // The export runs under the guard, as other user input does.
                guard([&] {
                    const QString ext = QString::fromLatin1(o.extension);
                    FileDialogRequest r;
                    r.save = true;
                    r.title = QString::fromUtf8(o.caption);
                    // For "pdf" the filter is "pdf|*.pdf" and the default extension ".pdf".
                    r.filter = ext + QLatin1Char('|') + QStringLiteral("*.") + ext;
                    r.defaultExt = QLatin1Char('.') + ext;
                    r.fileName = fileName;
                    r.overwritePrompt = o.overwritePrompt;
                    const auto file = dialogs().fileDialog(r);
                    // A cancelled dialog or an empty name writes nothing and shows no message.
                    if (!file || file->isEmpty())
                        return;
                    QString error;
                    if (report.write(o.format, *file, &error))
                        dialogs().message(MessageKind::Information, QStringLiteral("Criação do documento efetuada."));
                    else
                        dialogs().message(
                            MessageKind::Error,
                            QStringLiteral("Não foi possível gravar o documento \"%1\".\r\n%2").arg(*file, error));
                });
            });
        }
    }
    return dlg;
}

void runReportPreview(const report::PreparedReport &report, const QString &title, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog *dlg = createReportPreview(report, printer, title, parent);
    // Maximised; where no window manager does that, the window still takes the screen's room rather than its own
    // small size, so that the pages and every output's button show.
    QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        dlg->winId(); // the platform knows the frame of a window that exists
        const QMargins frame = dlg->windowHandle() ? dlg->windowHandle()->frameMargins() : QMargins();
        // The available room less the frame, so the frame itself stays on screen.
        dlg->setGeometry(screen->availableGeometry().marginsRemoved(frame));
    }
    dlg->setWindowState(dlg->windowState() | Qt::WindowMaximized);
    // Declared after the printer, so the dialog is deleted first, whether runModal returns or
    // throws.
    const std::unique_ptr<QPrintPreviewDialog> owned(dlg);
    runModal(*dlg);
}

} // namespace tv
