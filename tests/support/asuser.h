#pragma once
// Runs a piece of a test as an ordinary account ("nobody"), so that a file's own permissions stop a read as they
// stop a user's: the administrator the tests run as reads everything. Linux only; where the process cannot change
// its account (not root), active() is false and why() says so, for GTEST_SKIP.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tvtest {

class AsUser
{
public:
    AsUser()
    {
#ifdef Q_OS_LINUX
        // The saved account stays the administrator's, so the test can come back to it.
        if (::geteuid() == 0 && ::setresgid(65534, 65534, 0) == 0 && ::setresuid(65534, 65534, 0) == 0)
            m_active = true;
        else
            m_why = std::string("the test cannot act as another account: ") + std::strerror(errno);
#else
        m_why = "the test acts as another account on Linux only";
#endif
    }
    ~AsUser()
    {
#ifdef Q_OS_LINUX
        if (m_active) {
            [[maybe_unused]] const int u = ::setresuid(0, 0, 0);
            [[maybe_unused]] const int g = ::setresgid(0, 0, 0);
        }
#endif
    }
    AsUser(const AsUser &) = delete;
    AsUser &operator=(const AsUser &) = delete;

    bool active() const
    {
        return m_active;
    }
    const std::string &why() const
    {
        return m_why;
    }

    // Lets every account through the folders down to `path` (temporary folders are their owner's only).
    static void openTheWay(const QString &path, const QString &below)
    {
#ifdef Q_OS_LINUX
        for (QString p = path; p.startsWith(below) && p.size() >= below.size(); p = p.left(p.lastIndexOf(u'/')))
            ::chmod(QFile::encodeName(p).constData(), 0755);
#else
        Q_UNUSED(path);
        Q_UNUSED(below);
#endif
    }

    // Makes `path` the ordinary account's own. False where it cannot.
    static bool giveAway(const QString &path)
    {
#ifdef Q_OS_LINUX
        return ::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0;
#else
        Q_UNUSED(path);
        return false;
#endif
    }

private:
    bool m_active = false;
    std::string m_why;
};

} // namespace tvtest
