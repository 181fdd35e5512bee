/*
 * Holds the server's data folder for one process through an exclusive flock on its lock file,
 * stores content files under random hex keys in one folder, and writes outgoing mail as files in
 * an outbox folder. FileStore writes each file under a ".tmp-" name, hashing it with SHA-256 as it
 * goes, then renames it to its key. Both names sit in m_inFlight, guarded by m_mutex, until the
 * caller settles or removes the key. removeOrphans deletes only files that are neither recorded
 * nor in flight, so work in progress is spared. Request-body temp files follow the same
 * registration.
 */
#include "server/store/storage.h"
#include "platform/text/filereason.h"
#include "server/http/http.h"
#include "server/security/tokens.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace kzq {

namespace {

// mkpath also succeeds on an existing folder, so the owner-only mode (0700) is applied to a folder
// made earlier as well.
void makePrivateDir(const QString &dir)
{
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Only names of exactly 32 lowercase hex digits pass, so a key can never carry a slash, a dot or
// other path text into pathOf; the pattern is compiled once and shared by all calls.
bool isKey(const QString &key)
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{32}$"));
    return re.match(key).hasMatch();
}

// NewOnly makes the open fail when the path already exists, so an existing file is never
// overwritten. A short write, or a failed wroteWhole check, removes the partial file before
// throwing.
void writeNewPrivateFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        throw std::runtime_error("cannot create " + path.toStdString());
    if (f.write(bytes) != bytes.size() || !tv::wroteWhole(f, bytes.size())) {
        f.close();
        QFile::remove(path);
        throw std::runtime_error("cannot write " + path.toStdString());
    }
    f.close();
}

} // namespace

// Static, so the lock file's path can be named for a folder without holding it.
QString DataFolderLock::lockPath(const QString &dataDir)
{
    return QDir(dataDir).absoluteFilePath(QStringLiteral("server.lock"));
}

// The path is made absolute first, so the messages and dir() name the same folder whatever the
// working directory is.
DataFolderLock::DataFolderLock(const QString &dataDir) : m_dir(QDir(dataDir).absolutePath())
{
    QDir().mkpath(m_dir);
    auto file = std::make_unique<QFile>(lockPath(m_dir));
    // Opened without truncating: the holder's process number stays readable to whoever finds the folder held.
    if (!file->open(QIODevice::ReadWrite, QFile::ReadOwner | QFile::WriteOwner))
        throw std::runtime_error(
            QStringLiteral("a pasta de dados \"%1\" não pode ser usada: %2")
                .arg(m_dir, tv::reasonPhrase(tv::writeFailureReason(file->fileName(), file->error())))
                .toStdString());
    // LOCK_NB fails at once instead of waiting. flock locks belong to the open file, so a second
    // DataFolderLock in this same process fails here too.
    if (::flock(file->handle(), LOCK_EX | LOCK_NB) != 0) {
        // The holder wrote its number and a line end once it held the lock; a number without its line end is one
        // still being written, and is not told.
        const QByteArray text = file->read(32);
        // Example: "4123\n" gives end 4 and PID 4123, while "41" with no line end gives end -1,
        // pid 0 and no PID in the message. end > 0 also refuses a text that starts with its line
        // end.
        const qsizetype end = text.indexOf('\n');
        bool ok = false;
        const qint64 pid = end > 0 ? text.left(end).toLongLong(&ok) : 0;
        const QString holder = ok && pid > 0 ? QStringLiteral(" (PID %1)").arg(pid) : QString();
        throw InUse(QStringLiteral("a pasta de dados \"%1\" está em uso por outro processo do servidor%2; nada foi "
                                   "alterado nela.")
                        .arg(m_dir, holder)
                        .toStdString());
    }
    // Nothing was read on this path, so the write starts at offset 0. The resize cuts off a longer
    // number left by an earlier holder: "123456\n" overwritten by "789\n" would otherwise leave
    // "789\n56\n". A failed write only skips the resize; the lock is still held.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (file->write(pid) == pid.size() && file->flush())
        file->resize(pid.size());
    // m_file is set only once the lock is held, which keeps dir()'s assert true for every lock
    // that was constructed and not moved from.
    m_file = std::move(file);
}

// m_file is null only in a moved-from object, which holds nothing to unlock.
DataFolderLock::~DataFolderLock()
{
    // Closing the file drops the lock; the file itself stays, for the next holder to lock.
    if (m_file)
        ::flock(m_file->handle(), LOCK_UN);
}

// The defaulted move takes m_file and leaves the source's pointer null, so the source's destructor
// does nothing.
DataFolderLock::DataFolderLock(DataFolderLock &&) noexcept = default;

FileStore::FileStore(const QString &dir) : m_dir(dir)
{
    makePrivateDir(dir);
}

// Throws rather than building a path from any text that is not key-shaped.
QString FileStore::pathOf(const QString &key) const
{
    if (!isKey(key))
        throw std::runtime_error("invalid file key");
    return m_dir + QLatin1Char('/') + key;
}

// write must put exactly size bytes into f and feed the same bytes to hash; wroteWhole then checks
// f against size. Both names are registered before the file exists, so a cleanup listing taken
// meanwhile cannot delete either one.
FileStore::Stored FileStore::store(qint64 size, const std::function<void(QFile &, QCryptographicHash &)> &write)
{
    const QString key = randomToken(16);
    const QString tmpName = QStringLiteral(".tmp-") + key;
    const QString tmp = m_dir + QLatin1Char('/') + tmpName;
    {
        std::lock_guard g(m_mutex);
        m_inFlight.insert(tmpName);
        m_inFlight.insert(key);
    }
    // The key is dropped as well: no file under it will be kept, because the rename is the last
    // step and the lambda runs only on failure.
    auto giveUp = [&] {
        QFile::remove(tmp);
        std::lock_guard g(m_mutex);
        m_inFlight.remove(tmpName);
        m_inFlight.remove(key);
    };
    Stored out;
    out.key = key;
    try {
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            throw std::runtime_error("cannot create " + tmp.toStdString());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        write(f, hash);
        if (!tv::wroteWhole(f, size))
            throw std::runtime_error("cannot write " + tmp.toStdString());
        out.size = size;
        f.close();
        out.sha256 = QString::fromLatin1(hash.result().toHex());
        // Until this rename succeeds, only the temporary name exists on disk.
        if (!QFile::rename(tmp, pathOf(key)))
            throw std::runtime_error("cannot store file");
    } catch (const std::exception &e) {
        giveUp();
        // Told apart once the partial file is gone: what is left then is what the disk has.
        if (tv::lacksRoom(m_dir, size))
            throw NoRoom(e.what());
        throw;
    }
    // On success only the temporary name leaves the set; the key stays in flight until settle or
    // remove, so cleanup keeps the file until its record is committed.
    std::lock_guard g(m_mutex);
    m_inFlight.remove(tmpName);
    return out;
}

FileStore::Stored FileStore::put(const QByteArray &bytes)
{
    return store(bytes.size(), [&](QFile &f, QCryptographicHash &hash) {
        hash.addData(bytes);
        if (f.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write a stored file");
    });
}

// Copies the slice in 256 KiB blocks, so memory use stays bounded whatever the slice length.
// Example: 600 KiB is read as 256, 256 and 88 KiB.
FileStore::Stored FileStore::put(const FileSlice &slice)
{
    return store(slice.length, [&](QFile &f, QCryptographicHash &hash) {
        QFile in(slice.path);
        if (!in.open(QIODevice::ReadOnly) || !in.seek(slice.offset))
            throw std::runtime_error("cannot read the request's file");
        QByteArray block(qsizetype(256 * 1024), Qt::Uninitialized);
        qint64 left = slice.length;
        while (left > 0) {
            const qint64 n = in.read(block.data(), qMin<qint64>(left, block.size()));
            // A read of 0 or -1 before length bytes have arrived means the source is shorter than
            // the slice claims; the throw lets store remove the partial copy.
            if (n <= 0)
                throw std::runtime_error("the request's file is short");
            hash.addData(QByteArrayView(block.constData(), n));
            if (f.write(block.constData(), n) != n)
                throw std::runtime_error("cannot write a stored file");
            left -= n;
        }
    });
}

// Drops only the registration; the file itself stays.
void FileStore::settle(const QString &key)
{
    std::lock_guard g(m_mutex);
    m_inFlight.remove(key);
}

// Checking isKey first turns a malformed key into nullptr instead of pathOf's exception.
std::shared_ptr<const OpenFile> FileStore::open(const QString &key) const
{
    return isKey(key) ? OpenFile::open(pathOf(key)) : nullptr;
}

// An invalid key skips the file removal but still clears any registration under that name.
void FileStore::remove(const QString &key)
{
    if (isKey(key))
        QFile::remove(pathOf(key));
    std::lock_guard g(m_mutex);
    m_inFlight.remove(key);
}

// The name is registered before the file is created, so cleanup cannot catch it unregistered.
QString FileStore::newTempFile()
{
    const QString name = QStringLiteral(".tmp-req-") + randomToken(16);
    {
        std::lock_guard g(m_mutex);
        m_inFlight.insert(name);
    }
    const QString path = m_dir + QLatin1Char('/') + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        f.close();
    return path;
}

void FileStore::releaseTempFile(const QString &path)
{
    QFile::remove(path);
    std::lock_guard g(m_mutex);
    // m_inFlight holds bare file names, so the path is reduced to its file name.
    m_inFlight.remove(QFileInfo(path).fileName());
}

int FileStore::removeOrphans(const std::function<QSet<QString>()> &knownKeys)
{
    // Order matters: the listing, then what is in flight, then what is recorded. A file settled after the
    // snapshot of what is in flight was committed before the records are read, so it is known.
    const QFileInfoList files = QDir(m_dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    QSet<QString> inFlight;
    {
        std::lock_guard g(m_mutex);
        inFlight = m_inFlight;
    }
    const QSet<QString> known = knownKeys();
    int removed = 0;
    for (const QFileInfo &fi : files) {
        const QString name = fi.fileName();
        if (known.contains(name) || inFlight.contains(name))
            continue;
        // Only successful removals are counted; a file already gone by now adds nothing.
        if (QFile::remove(fi.filePath()))
            ++removed;
    }
    return removed;
}

Outbox::Outbox(const QString &dir) : m_dir(dir)
{
    makePrivateDir(dir);
}

void Outbox::send(const QString &to, const QString &subject, const QString &body)
{
    // Header values lose CR and LF (each becomes a space), so a value cannot start a new header
    // line.
    auto oneLine = [](QString s) {
        return s.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    };
    QString text;
    text += QStringLiteral("To: ") + oneLine(to) + QStringLiteral("\r\n");
    text += QStringLiteral("Subject: ") + oneLine(subject) + QStringLiteral("\r\n");
    text += QStringLiteral("Date: ") + QDateTime::currentDateTime().toString(Qt::RFC2822Date) + QStringLiteral("\r\n");
    text += QStringLiteral("Content-Type: text/plain; charset=utf-8\r\n\r\n");
    QString b = body;
    // CRLF is first folded to LF, then every LF becomes CRLF, so mixed endings end up uniform
    // without doubling: "a\r\nb\nc" becomes "a\r\nb\r\nc".
    b.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    text += b + QStringLiteral("\r\n");
    // The UTC timestamp prefix makes names sort by creation time, and the random part separates
    // mails made in the same second; writeNewPrivateFile refuses a name that already exists.
    const QString name = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-")) + randomToken(6) +
                         QStringLiteral(".eml");
    writeNewPrivateFile(m_dir + QLatin1Char('/') + name, text.toUtf8());
}

} // namespace kzq
