#pragma once
// Stored documents under server-made names, and the mail outbox folder.
#include "server/endpoint/values.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <cassert>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

class QFile;
class QCryptographicHash;

namespace kzq {

// The data folder held by one process: an exclusive lock (flock) on its file server.lock, taken before anything
// else of the folder is read or written and held for the object's life. The kernel drops it when the process ends,
// however it ends, so a server that crashed never keeps the next one out. Another holder (another process, or
// another object of this one) makes the constructor throw InUse; the folder is then left as it was.
class DataFolderLock
{
public:
    struct InUse : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };
    // Makes the folder when it does not exist yet. Throws InUse, or std::runtime_error when the lock file cannot
    // be opened.
    explicit DataFolderLock(const QString &dataDir);
    ~DataFolderLock();
    DataFolderLock(DataFolderLock &&) noexcept;
    DataFolderLock &operator=(DataFolderLock &&) = delete;
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    // The folder's absolute path. Only a lock that holds its folder is asked (a moved-from one holds none, and
    // the folder it named is read or written only through the lock it was moved to).
    QString dir() const
    {
        assert(m_file);
        return m_dir;
    }
    static QString lockPath(const QString &dataDir);

private:
    QString m_dir;
    std::unique_ptr<QFile> m_file;
};

// Files live in one folder under random names; no client text ever becomes part of a path.
// A file is first written under a temporary name (".tmp-" and random hex) and then renamed to its key; every
// temporary file and every key not yet recorded in the database is registered as in flight, so the cleanup of
// orphans (at start and periodically) removes exactly what no request still works on.
class FileStore
{
public:
    explicit FileStore(const QString &dir);

    struct Stored
    {
        QString key;
        qint64 size = 0;
        QString sha256;
    };
    // A file the folder's disk had no room for.
    struct NoRoom : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };
    // Writes the bytes (or copies the slice of a request's file, a block at a time) and answers the new key, which
    // stays in flight until settle(). Nothing is kept of a file not written whole. Throws on an I/O failure,
    // NoRoom when the disk has less room left than the file needs.
    Stored put(const QByteArray &bytes);
    Stored put(const FileSlice &slice);
    // The key's record was committed, or the key was given up (then the file is removed).
    void settle(const QString &key);
    // The stored file, open for an answer to be sent from (it stays readable if the key is replaced meanwhile);
    // nullptr when there is none.
    std::shared_ptr<const OpenFile> open(const QString &key) const;
    void remove(const QString &key);
    QString dir() const { return m_dir; }

    // A temporary file for a request body, in flight until released (which removes it).
    QString newTempFile();
    void releaseTempFile(const QString &path);

    // Removes temporary files and keyed files that are neither known (recorded) nor in flight; answers how many.
    int removeOrphans(const std::function<QSet<QString>()> &knownKeys);

private:
    QString pathOf(const QString &key) const;
    Stored store(qint64 size, const std::function<void(QFile &, QCryptographicHash &)> &write);
    QString m_dir;
    mutable std::mutex m_mutex;
    QSet<QString> m_inFlight; // file names
};

// Mails are written as files (0600) into outbox/ (0700); an SMTP relay can pick them up.
class Outbox
{
public:
    explicit Outbox(const QString &dir);
    void send(const QString &to, const QString &subject, const QString &body);
    QString dir() const { return m_dir; }

private:
    QString m_dir;
};

} // namespace kzq
