// The fourteen lists of attached documents: picking a file into a list, removing an entry, opening the entity's
// documents folder. A list entry is the full local path of the file; nothing is copied.
#include "mainform/TTabbedForm.h"
#include "mainform/form/modalities.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include <QDir>
#include <QFileInfo>

qint64 TTabbedForm::FileSize(const QString &fileName)
{
    // The name is taken as it is (no wildcards); a folder is no file.
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.exists() || info.isDir())
        return -1;
    return info.size();
}

bool TTabbedForm::JaConstanaLista(tv::ListBox &LB, const QString &Texto)
{
    if (!LB.items().contains(Texto, Qt::CaseSensitive))
        return false;
    tv::dialogs().message(tv::MessageKind::Plain, QString::fromUtf8("Este ficheiro já se encontra na lista!"));
    return true;
}

void TTabbedForm::InsereFicheiroLista(tv::ListBox &LB, qint32 MaxItemLista)
{
    auto &dialog = get<tv::FileDialog>(QStringLiteral("ODSubmissao"));
    dialog.setFileName(QString());
    // A one-file list takes no second file: the user removes the entry first.
    if (MaxItemLista == 1 && LB.count() > 0)
        return;
    if (!dialog.execute() || dialog.fileName().isEmpty())
        return;
    const QString file = dialog.fileName();
    if (MaxItemLista != 1 && JaConstanaLista(LB, file))
        tv::abort();
    if (FileSize(file) > mainform::kMaxDocumentBytes) {
        tv::dialogs().message(tv::MessageKind::Plain, QStringLiteral("Ficheiro demasiado grande!"));
        tv::abort();
    }
    LB.addItem(file);
    LB.setItemIndex(LB.count() - 1);
}

void TTabbedForm::ApagaItemLista(tv::ListBox &LB)
{
    const int selected = LB.itemIndex();
    if (selected >= 0 && selected < LB.count())
        LB.deleteItem(selected);
    LB.setFocus();
    LB.setItemIndex(LB.count() - 1);
}

void TTabbedForm::AbrePastaFicheiros()
{
    // The path goes to the shell as one argument, never through a command line.
    tv::dialogs().openFolder(QDir::toNativeSeparators(PastaDocumentos()));
}

// Select (odd) and remove (even) handlers: list n has Button(2n+7) and Button(2n+8).
void TTabbedForm::documentButton(int button)
{
    const int list = (button - 7) / 2;
    auto &lb = get<tv::ListBox>(QStringLiteral("ListBox%1").arg(list));
    if (button % 2 == 0) {
        ApagaItemLista(lb);
        return;
    }
    qint32 max = 1;
    if (list == 2)
        max = 0;
    else if (list == 9)
        max = get<tv::RadioButton>(QStringLiteral("EAnosCandidatura1")).checked() ? 1 : 0;
    else if (list == 14)
        max = NumMaxAnexos;
    InsereFicheiroLista(lb, max);
}

#define TV_DOCUMENT_BUTTON_CLICK(n)                                                                                    \
    void TTabbedForm::Button##n##Click(tv::Component *)                                                                \
    {                                                                                                                  \
        documentButton(n);                                                                                             \
    }
TV_MAIN_DOCUMENT_BUTTONS(TV_DOCUMENT_BUTTON_CLICK)
#undef TV_DOCUMENT_BUTTON_CLICK
