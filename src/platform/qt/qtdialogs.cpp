/*
 * Implements the dialog service with Qt message boxes and file dialogs, all run through runModal.
 * There an ended session rejects the dialog and comes out as SessionEnded. Boxes take activeParent
 * as their parent, the captions and icons follow the MessageKind, and texts get plain LF line
 * breaks. Filters in pipe form are turned into Qt's form. installPortuguese sets the default
 * locale and loads Qt's own translations from the resources.
 */
#include "platform/ui/guard.h"
#include "qtviews.h"
#include "reportpreview.h"
#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QUrl>

namespace tv {

namespace {

QWidget *activeParent()
{
    // The modal widget in front comes first; with no active window either, the result is null and
    // the dialog has no parent.
    QWidget *w = QApplication::activeModalWidget();
    return w ? w : QApplication::activeWindow();
}

QString captionFor(MessageKind kind)
{
    // Fatal shares Error's caption and icon; Plain gets the fixed caption below and no icon.
    switch (kind) {
    case MessageKind::Information:
        return QStringLiteral("Informação");
    case MessageKind::Warning:
        return QStringLiteral("Aviso");
    case MessageKind::Error:
    case MessageKind::Fatal:
        return QStringLiteral("Erro");
    case MessageKind::Plain:
        break;
    }
    return QStringLiteral("Tessaria Vavevide");
}

QMessageBox::Icon iconFor(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
    case MessageKind::Fatal:
        return QMessageBox::Critical;
    case MessageKind::Plain:
        break;
    }
    return QMessageBox::NoIcon;
}

QString plain(const QString &t)
{
    QString s = t;
    // Only CR LF pairs become LF; a lone CR is kept.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

// "Data|*.dat|Todos|*.*" -> "Data (*.dat);;Todos (*.*)"
QString qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts go in pairs of description and pattern, and an unpaired last part is dropped.
    // "Data|*.dat;*.txt" gives "Data (*.dat *.txt)", as Qt separates patterns by blanks; an empty
    // filter gives an empty string.
    for (int i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                   QLatin1Char(')');
    return out.join(QStringLiteral(";;"));
}

} // namespace

int runModal(QDialog &dialog)
{
    bool ended = false;
    int result = 0;
    {
        // The callback marks the run as ended and rejects the dialog so that exec returns.
        const ModalLoopLevel level([&] {
            ended = true;
            dialog.reject();
        });
        result = dialog.exec();
    }
    // The level's scope has closed by now, so SessionEnded is thrown outside it.
    if (ended)
        throw SessionEnded(true);
    return result;
}

void QtDialogService::message(MessageKind kind, const QString &text)
{
    QMessageBox box(iconFor(kind), captionFor(kind), plain(text), QMessageBox::Ok, activeParent());
    // A fatal message blocks every window of the program, not only its parent.
    if (kind == MessageKind::Fatal)
        box.setWindowModality(Qt::ApplicationModal);
    runModal(box);
}

bool QtDialogService::question(const QString &text, const QuestionStyle &style)
{
    QMessageBox box(iconFor(style.icon), captionFor(style.icon), plain(text), QMessageBox::NoButton, activeParent());
    QPushButton *yes = box.addButton(QStringLiteral("Sim"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("Não"), QMessageBox::NoRole);
    // The default button also starts with the focus; Enter then presses whichever button has the focus.
    box.setDefaultButton(style.defaultButton == QuestionStyle::Yes ? yes : no);
    // Escape answers No, and any way of closing other than the Yes button returns false.
    box.setEscapeButton(no);
    runModal(box);
    return box.clickedButton() == yes;
}

std::optional<QString> QtDialogService::fileDialog(const FileDialogRequest &r)
{
    QFileDialog dlg(activeParent(), r.title, r.initialDir, qtFilter(r.filter));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The overwrite prompt is switched off unless the request asks for it.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !r.overwritePrompt);
    QString ext = r.defaultExt;
    // setDefaultSuffix takes the ending without its dot, so ".pdf" becomes "pdf".
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    if (!ext.isEmpty())
        dlg.setDefaultSuffix(ext);
    if (!r.fileName.isEmpty())
        dlg.selectFile(r.fileName);
    // A cancel, or no file selected, gives nullopt; otherwise the first selected file is returned.
    if (runModal(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return std::nullopt;
    return dlg.selectedFiles().front();
}

void QtDialogService::openFolder(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void QtDialogService::openUrl(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}

void QtDialogService::previewReport(const report::PreparedReport &report, const QString &title)
{
    runReportPreview(report, title, activeParent());
}

void installPortuguese()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Portugal));
    // The translator is static because installTranslator keeps only its address; it is installed
    // only when the file loads.
    static QTranslator ours;
    if (ours.load(QStringLiteral(":/i18n/qtbase_pt_PT.qm")))
        QCoreApplication::installTranslator(&ours);
}

} // namespace tv
