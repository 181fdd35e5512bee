// Import section 12: the fourteen document lists rebuilt from the documents recorded for the application, each
// document downloaded into the entity's documents folder.
#include "mainform/form/entity.h"
#include "mainform/form/modalities.h"
#include "mainform/import/import.h"
#include "platform/text/filereason.h"
#include "platform/ui/guard.h"
#include "service/kzqdata.h"
#include "service/records.h"
#include <QDir>
#include <optional>

namespace {

// The lists that hold several documents (positions 0, 1, 2, ... until the first position without one).
bool severalDocuments(int list)
{
    return list == 2 || list == 9 || list == 14;
}

} // namespace

bool mainform::Import::importDocument(const QString &record, int list, const QString &folder)
{
    const auto rec = tv::service::RecordReader::parse("LeDocumentos", record);
    if (!rec)
        return false;
    const QString stored = rec->text(u"nomeficheiro");
    const QString type = mainform::documentTypeCode(list);
    // The name comes from the server: one that is not a bare file name could write outside the entity's folder,
    // so it is neither listed nor downloaded.
    const QString name = mainform::bareFileName(stored);
    if (name.isEmpty()) {
        m_missingDocuments << (stored.isEmpty() ? QString::fromUtf8("(documento %1 sem nome)").arg(type) : stored);
        return true;
    }
    const QString path = folder + QLatin1Char('/') + name;

    std::optional<tv::soap::Attachment> file;
    try {
        file = tv::GetIKZQTransfData()->DownloadFile(stored, get<tv::Edit>(QStringLiteral("ENIF")).text(), type,
                                                     fields().vAno);
    } catch (const tv::SessionEnded &) {
        throw; // not a missing document: the run ends
    } catch (const std::exception &) {
        // A document that cannot be fetched has no content; the others still come.
    }
    if (!QDir().mkpath(folder))
        throw tv::Error(QStringLiteral("Impossivel gravar ficheiro"));
    // Listed only when its file is there: a failed download or write leaves an older copy of that name alone
    // (the write replaces it only once the new content is complete) and the document is named at the end.
    if (!file) {
        m_missingDocuments << name;
        return true;
    }
    // One that came but could not be written is named with the reason (a full disk stops every later one too).
    if (QString why; !file->saveToFile(path, &why)) {
        m_missingDocuments << name + QStringLiteral(" (") + tv::reasonPhrase(why) + QLatin1Char(')');
        return true;
    }
    get<tv::ListBox>(QStringLiteral("ListBox%1").arg(list)).addItem(path);
    return true;
}

bool mainform::Import::importDocuments()
{
    const QString folder = entity().documentsFolder();
    bool found = false;
    for (int list = 1; list <= 14; ++list) {
        const QString type = mainform::documentTypeCode(list);
        get<tv::ListBox>(QStringLiteral("ListBox%1").arg(list)).clear();
        for (qint32 Cont = 0;; ++Cont) {
            const QString answer = tv::GetIKZQData()->LeDocumentos(get<tv::Edit>(QStringLiteral("ENIF")).text(), type,
                                                                   fields().vAno, Cont);
            const bool recorded = importDocument(answer, list, folder);
            found |= recorded;
            advanceProgress();
            // A list of one document reads position 0 only.
            if (!recorded || !severalDocuments(list))
                break;
        }
    }
    return found;
}
