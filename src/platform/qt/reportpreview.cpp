#include "reportpreview.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include <QAction>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>

namespace tv {

QPrintPreviewDialog *createReportPreview(const report::PreparedReport &report, QPrinter &printer, const QString &title,
                                         QWidget *parent)
{
    printer.setFullPage(true);
    printer.setDocName(title);
    if (!report.pages().empty()) {
        const QSizeF mm = report.pages().front().paperSize;
        printer.setPageOrientation(mm.width() > mm.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
    auto *dlg = new QPrintPreviewDialog(&printer, parent);
    dlg->setWindowTitle(title.isEmpty() ? QStringLiteral("Pré-visualização") : title);
    QObject::connect(dlg, &QPrintPreviewDialog::paintRequested, dlg, [&report](QPrinter *p) { report.print(*p); });
    // Opens at 100 %, as the report's own preview does.
    if (auto *view = dlg->findChild<QPrintPreviewWidget *>())
        view->setZoomFactor(1.0);
    if (auto *bar = dlg->findChild<QToolBar *>()) {
        bar->addSeparator();
        QAction *save = bar->addAction(QStringLiteral("Gravar PDF"));
        save->setObjectName(QStringLiteral("GravarPDF"));
        save->setToolTip(QStringLiteral("Gravar o documento em PDF"));
        QObject::connect(save, &QAction::triggered, dlg, [&report, title] {
            guard([&] {
                FileDialogRequest r;
                r.save = true;
                r.title = QStringLiteral("Gravar PDF");
                r.filter = QStringLiteral("pdf|*.pdf");
                r.defaultExt = QStringLiteral(".pdf");
                r.fileName = title;
                r.overwritePrompt = true;
                const auto file = dialogs().fileDialog(r);
                if (!file || file->isEmpty())
                    return;
                QString error;
                if (report.writePdf(*file, &error))
                    dialogs().message(MessageKind::Information, QStringLiteral("Criação do documento efetuada."));
                else
                    dialogs().message(
                        MessageKind::Error,
                        QStringLiteral("Não foi possível gravar o documento \"%1\".\r\n%2").arg(*file, error));
            });
        });
    }
    return dlg;
}

void runReportPreview(const report::PreparedReport &report, const QString &title, QWidget *parent)
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog *dlg = createReportPreview(report, printer, title, parent);
    dlg->setWindowState(dlg->windowState() | Qt::WindowMaximized);
    dlg->exec();
    delete dlg;
}

} // namespace tv
