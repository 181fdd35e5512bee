// The fourteen lists of attached documents: picking a file into a list, removing an entry, opening the entity's
// documents folder. A list entry is the full local path of the file; nothing is copied.
#include "mainform/form/documents.h"
#include "mainform/form/entity.h"
#include "mainform/form/modalities.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include <QDir>
#include <QFileInfo>

qint64 mainform::DocumentLists::FileSize(const QString &fileName)
{
    // The name is taken as it is (no wildcards); a folder is no file.
    const QFileInfo info(fileName);
    if (fileName.isEmpty() || !info.exists() || info.isDir())
        return -1;
    return info.size();
}

bool mainform::DocumentLists::JaConstanaLista(tv::ListBox &LB, const QString &Texto)
{
    if (!LB.items().contains(Texto, Qt::CaseSensitive))
        return false;
    tv::dialogs().message(tv::MessageKind::Plain, QString::fromUtf8("Este ficheiro já se encontra na lista!"));
    return true;
}

void mainform::DocumentLists::InsereFicheiroLista(tv::ListBox &LB, qint32 MaxItemLista)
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

void mainform::DocumentLists::ApagaItemLista(tv::ListBox &LB)
{
    const int selected = LB.itemIndex();
    if (selected >= 0 && selected < LB.count())
        LB.deleteItem(selected);
    LB.setFocus();
    LB.setItemIndex(LB.count() - 1);
}

void mainform::DocumentLists::AbrePastaFicheiros()
{
    // The path goes to the shell as one argument, never through a command line.
    tv::dialogs().openFolder(QDir::toNativeSeparators(entity().documentsFolder()));
}

// Select (odd) and remove (even) handlers: list n has Button(2n+7) and Button(2n+8).
namespace {

// The fourteen lists: list n (1 to 14) is ListBox<n>, with the select button Button(2n+7) and the remove button
// Button(2n+8).
constexpr int kDocumentLists = 14;

int selectButton(int list)
{
    return 2 * list + 7;
}

} // namespace

void mainform::DocumentLists::bind()
{
    for (int list = 1; list <= kDocumentLists; ++list) {
        for (const int button : {selectButton(list), selectButton(list) + 1}) {
            const QString name = QStringLiteral("Button%1").arg(button);
            Q_ASSERT_X(form().find(name), "DocumentLists::bind", "a document list's button is not in the form");
            get<tv::Button>(name).OnClick = [this, button](tv::Component &) { documentButton(button); };
        }
    }
}

void mainform::DocumentLists::documentButton(int button)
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
        max = fields().NumMaxAnexos;
    InsereFicheiroLista(lb, max);
}
