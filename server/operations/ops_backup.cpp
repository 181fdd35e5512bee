// The database copy.
#include "server/operations/ops_backup.h"
#include "server/security/clock.h"
#include "server/security/tokens.h"

#include <QDir>
#include <QFile>

namespace kzq {

void BackupOps::addRoutes(Routes &r)
{
    r.add("CpBD", this, &BackupOps::CpBD);
}

// Only an entry whose expiry is at or after now is served, so a copy is still found in its last
// second; an expired entry is not removed here and stays in the map until removeExpired drops it
// or a new copy under the same name replaces it.
QString BackupOps::copyPath(const QString &name)
{
    std::lock_guard g(m_mutex);
    const auto it = m_copies.constFind(name);
    return it != m_copies.constEnd() && it->expires >= nowSeconds() ? it->path : QString();
}

// Deletes the file and then the entry of each expired copy; erase returns the next entry, so the
// iterator advances only on the branch that keeps one.
void BackupOps::removeExpired(qint64 now)
{
    std::lock_guard g(m_mutex);
    for (auto it = m_copies.begin(); it != m_copies.end();) {
        if (it->expires < now) {
            QFile::remove(it->path);
            it = m_copies.erase(it);
        } else {
            ++it;
        }
    }
}

// Tp picks both the name and the action: 0 and 2 use the first server file name, 1 and 3 the
// second; 0 and 1 make a copy, 2 and 3 remove it, so Tp=3 deletes the copy held under the second
// name.
Answer BackupOps::CpBD(const Params &p, const CallContext &ctx, const Session &who)
{
    const qint32 tp = p.integer("Tp");
    // Both names stand for this server's one database.
    const QString name = (tp == 0 || tp == 2) ? QStringLiteral("_DfVAZozidid_.cfg") : QStringLiteral("_DfJQZDB_.cfg");
    if (tp < 0 || tp > 3)
        return Answer::ofText(QStringLiteral("Erro: código inválido."));
    m_purge();
    if (tp >= 2) {
        std::lock_guard g(m_mutex);
        const auto it = m_copies.find(name);
        if (it != m_copies.end()) {
            QFile::remove(it->path);
            m_copies.erase(it);
        }
        // The removal is audited even when no copy was registered under that name.
        audit(ctx, who.user, QStringLiteral("CpBD"), QString(), QStringLiteral("remover cópia %1").arg(name));
        return Answer::ok();
    }
    QDir().mkpath(m_config.backupsDir());
    QFile::setPermissions(m_config.backupsDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = m_config.backupsDir() + QStringLiteral("/copia-") + randomToken(8) + QStringLiteral(".sqlite");
    {
        // The database lock is held for the whole copy.
        auto g = m_db.lock();
        m_db.backupTo(path);
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    {
        std::lock_guard g(m_mutex);
        // A copy made again under the same name deletes the earlier file before its entry is
        // replaced, so no file is left without an entry; the new one lasts 10*60 = 600 seconds.
        if (const auto it = m_copies.find(name); it != m_copies.end())
            QFile::remove(it->path);
        m_copies.insert(name, Copy{path, nowSeconds() + 10 * 60});
    }
    audit(ctx, who.user, QStringLiteral("CpBD"), QString(), QStringLiteral("cópia %1").arg(name));
    return Answer::ok();
}

} // namespace kzq
