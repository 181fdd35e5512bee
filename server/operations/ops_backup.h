#pragma once
// The database copy: CpBD makes a copy of the database under one of its two server file names, for the
// super-administrator to download through DownloadFile, and removes it once the download is done; a copy no one
// removes lasts ten minutes.
#include "server/operations/operation_group.h"

#include <QHash>
#include <functional>
#include <mutex>

namespace kzq {

class BackupOps : public OperationGroup
{
public:
    // purge: the server's clean-up, run before every copy.
    BackupOps(const GroupContext &c, std::function<void()> purge) : OperationGroup(c), m_purge(std::move(purge)) {}
    void addRoutes(Routes &r);

    // The path of the copy registered under that server file name, empty when there is none (or it expired).
    QString copyPath(const QString &name);
    // Removes the copies whose time is over.
    void removeExpired(qint64 now);

private:
    Answer CpBD(const Params &, const CallContext &, const Session &);

    struct Copy
    {
        QString path;
        qint64 expires = 0;
    };
    std::function<void()> m_purge;
    std::mutex m_mutex;
    QHash<QString, Copy> m_copies; // server file name -> copy
};

} // namespace kzq
