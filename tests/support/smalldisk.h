#pragma once
// A small file system of a test's own (tmpfs, mounted over an empty folder), filled up to a room left: the limit
// of a full disk made real. Mounting needs Linux and the right to mount (root); where there is none, mounted()
// is false and why() says so, for GTEST_SKIP.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>
#endif

namespace tvtest {

// Every file under `folder` (hidden ones too, a small disk's filler aside) by its path below it, with its bytes:
// what a failed write must leave as it was.
inline QMap<QString, QByteArray> filesUnder(const QString &folder)
{
    QMap<QString, QByteArray> out;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString name = it.next().mid(folder.size() + (folder.endsWith(QLatin1Char('/')) ? 0 : 1));
        QFile f(it.filePath());
        if (name != QLatin1String(".filler") && f.open(QIODevice::ReadOnly))
            out.insert(name, f.readAll());
    }
    return out;
}

class SmallDisk
{
public:
    // Mounted over `folder` (made when missing), or over a temporary folder of its own when empty.
    explicit SmallDisk(qint64 bytes = qint64(2) * 1024 * 1024, const QString &folder = {})
    {
        if (folder.isEmpty()) {
            m_own = std::make_unique<QTemporaryDir>();
            m_path = m_own->path();
        } else {
            m_path = QDir(folder).absolutePath();
            QDir().mkpath(m_path);
        }
#ifdef Q_OS_LINUX
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        if (::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData()) == 0)
            m_mounted = true;
        else
            m_why = QStringLiteral("a small file system cannot be mounted here: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
#else
        Q_UNUSED(bytes);
        m_why = QStringLiteral("a small file system is mounted on Linux only");
#endif
    }
    ~SmallDisk()
    {
#ifdef Q_OS_LINUX
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
#endif
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const
    {
        return m_mounted;
    }
    std::string why() const
    {
        return m_why.toStdString();
    }
    QString path() const
    {
        return m_path;
    }
    QString filePath(const QString &name) const
    {
        return m_path + QLatin1Char('/') + name;
    }

    // Bytes a new file can still take.
    qint64 room() const
    {
#ifdef Q_OS_LINUX
        struct statvfs s;
        if (::statvfs(QFile::encodeName(m_path).constData(), &s) == 0)
            return qint64(s.f_bavail) * qint64(s.f_frsize);
#endif
        return -1;
    }

    // Fills the disk with a file of its own until `left` bytes (a multiple of the page size) are left.
    bool leaveRoom(qint64 left)
    {
        const qint64 fill = room() - left;
        if (fill < 0)
            return false;
        QFile filler(filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray block(64 * 1024, 'x');
        for (qint64 done = 0; done < fill;) {
            const qint64 n = std::min<qint64>(block.size(), fill - done);
            if (filler.write(block.constData(), n) != n)
                return false;
            done += n;
        }
        return filler.flush() && room() == left;
    }
    // Gives the room back.
    void freeRoom()
    {
        QFile::remove(filePath(QStringLiteral(".filler")));
    }

    // The names in the folder besides the filler: what a failed write must not leave behind.
    QStringList entries() const
    {
        QStringList names =
            QDir(m_path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        names.removeAll(QStringLiteral(".filler"));
        return names;
    }

private:
    std::unique_ptr<QTemporaryDir> m_own;
    QString m_path;
    bool m_mounted = false;
    QString m_why;
};

} // namespace tvtest
