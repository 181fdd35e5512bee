#include "filereason.h"
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTemporaryFile>

namespace tv {

namespace {

const QString kDiskFull = QStringLiteral("Não foi possível escrever o ficheiro; o disco pode estar cheio.");

} // namespace

bool lacksRoom(const QString &folder, qint64 needed)
{
    if (needed < 0)
        return false;
    const QStorageInfo disk(folder);
    return disk.isValid() && disk.isReady() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < needed;
}

QString writeFailureReason(const QString &fileName, QFileDevice::FileError error, qint64 needed)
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
    // A disk without room takes no write (the system names it a resource error), or takes it only in part, with
    // no error at all: the room left tells it then.
    if (error == QFileDevice::ResourceError || error == QFileDevice::WriteError || error == QFileDevice::ResizeError ||
        lacksRoom(file.absolutePath(), needed))
        return kDiskFull;
    return QStringLiteral("O ficheiro não pôde ser criado nem substituído; pode estar aberto noutro programa.");
}

QString readFailureReason(const QString &fileName, QFileDevice::FileError error)
{
    if (fileName.isEmpty())
        return QStringLiteral("Não foi indicado o nome do ficheiro.");
    const QFileInfo file(fileName);
    if (!file.exists())
        return QStringLiteral("O ficheiro não existe.");
    if (file.isDir())
        return QStringLiteral("Existe uma pasta com este nome, não um ficheiro.");
    if (!file.isReadable())
        return QStringLiteral("Não tem permissão para ler o ficheiro.");
    if (error == QFileDevice::ReadError)
        return QStringLiteral("Não foi possível ler o ficheiro do disco até ao fim.");
    return QStringLiteral("O ficheiro não pôde ser lido; pode estar aberto noutro programa.");
}

QString reasonPhrase(const QString &sentence)
{
    QString phrase = sentence;
    if (phrase.endsWith(QLatin1Char('.')))
        phrase.chop(1);
    if (!phrase.isEmpty())
        phrase[0] = phrase[0].toLower();
    return phrase;
}

bool wroteWhole(QFileDevice &file, qint64 expected)
{
    return file.flush() && file.error() == QFileDevice::NoError && file.size() == expected;
}

bool writeWholeFile(const QString &fileName, const QByteArray &bytes, QString *reason,
                    QFileDevice::Permissions permissions)
{
    QSaveFile file(fileName);
    // The mode is set on the temporary file, which the commit renames: never open to others on the way.
    const bool written = file.open(QIODevice::WriteOnly) && (!permissions || file.setPermissions(permissions)) &&
                         file.write(bytes) == bytes.size() && wroteWhole(file, bytes.size());
    QFileDevice::FileError error = file.error();
    if (written) {
        if (file.commit())
            return true;
        error = file.error();
    }
    file.cancelWriting();
    if (reason)
        *reason = writeFailureReason(fileName, error, bytes.size());
    return false;
}

} // namespace tv
