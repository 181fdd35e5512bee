// Import section 12: the fourteen document lists rebuilt from the documents recorded for the application, each
// document downloaded into the entity's documents folder.
#include "mainform/TTabbedForm.h"
#include "mainform/form/modalities.h"
#include "platform/ui/guard.h"
#include "platform/xml/record.h"
#include "service/kzqdata.h"
#include <QDir>
#include <QFile>
#include <optional>

namespace {

// The lists that hold several documents (positions 0, 1, 2, ... until the first position without one).
bool severalDocuments(int list)
{
    return list == 2 || list == 9 || list == 14;
}

} // namespace

bool TTabbedForm::importaDocumento(const QString &record, int list, const QString &folder)
{
    const auto rec = tv::xml::Record::parse(record);
    if (!rec)
        return false;
    const QString stored = rec->text(u"nomeficheiro");
    // The name comes from the server: one that is not a bare file name could write outside the entity's folder,
    // so it is neither listed nor downloaded.
    const QString name = mainform::bareFileName(stored);
    if (name.isEmpty())
        return true;
    const QString path = folder + QLatin1Char('/') + name;
    const QString type = mainform::documentTypeCode(list);
    // Listed before the download, so the entry stands even when the file does not come.
    get<tv::ListBox>(QStringLiteral("ListBox%1").arg(list)).addItem(path);

    std::optional<tv::soap::Attachment> file;
    try {
        file = tv::GetIKZQTransfData()->DownloadFile(stored, get<tv::Edit>(QStringLiteral("ENIF")).text(), type, vAno);
    } catch (const std::exception &) {
        // A document that cannot be fetched has no content; the others still come.
    }
    if (!QDir().mkpath(folder))
        throw tv::Error(QStringLiteral("Impossivel gravar ficheiro"));
    // An older copy goes also when the download failed; neither the delete nor the write is reported.
    if (QFile::exists(path))
        QFile::remove(path);
    if (file)
        file->saveToFile(path);
    return true;
}

bool TTabbedForm::importaDocumentos()
{
    const QString folder = PastaDocumentos();
    bool found = false;
    for (int list = 1; list <= 14; ++list) {
        const QString type = mainform::documentTypeCode(list);
        get<tv::ListBox>(QStringLiteral("ListBox%1").arg(list)).clear();
        for (qint32 Cont = 0;; ++Cont) {
            const QString answer =
                tv::GetIKZQData()->LeDocumentos(get<tv::Edit>(QStringLiteral("ENIF")).text(), type, vAno, Cont);
            const bool recorded = importaDocumento(answer, list, folder);
            found |= recorded;
            passoImportacao();
            // A list of one document reads position 0 only.
            if (!recorded || !severalDocuments(list))
                break;
        }
    }
    return found;
}
