#include "filereason.h"
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace tv {

QString writeFailureReason(const QString &fileName, QFileDevice::FileError error)
{
    if (fileName.isEmpty())
        return QStringLiteral("Não foi indicado o nome do ficheiro.");
    const QFileInfo file(fileName);
    const QString folder = QDir::toNativeSeparators(file.absolutePath());
    if (!QFileInfo(file.absolutePath()).isDir())
        return QStringLiteral("A pasta \"%1\" não existe.").arg(folder);
    if (file.isDir())
        return QStringLiteral("Já existe uma pasta com este nome.");
    if (file.exists() && !file.isWritable())
        return QStringLiteral("O ficheiro existente está protegido contra a escrita.");
    // A folder's own flags do not tell everywhere whether a file can be made in it: trying does.
    if (QTemporaryFile probe(QDir(file.absolutePath()).filePath(QStringLiteral("XXXXXX.tmp"))); !probe.open())
        return QStringLiteral("Não tem permissão para escrever na pasta \"%1\".").arg(folder);
    if (error == QFileDevice::WriteError || error == QFileDevice::ResizeError)
        return QStringLiteral("Não foi possível escrever o ficheiro; o disco pode estar cheio.");
    return QStringLiteral("O ficheiro não pôde ser criado nem substituído; pode estar aberto noutro programa.");
}

} // namespace tv
