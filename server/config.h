#pragma once
// server.ini in the data folder. No secrets live here.
#include <QString>
#include <QStringList>

namespace kzq {

struct ServerConfig
{
    QString dataDir;
    QString bind = QStringLiteral("127.0.0.1");
    int port = 8080;
    QString superAdminNif;          // the administrator account named like this is the super-administrator
    qint64 scrambleMultiplier = 13; // must match the client's settings
    qint64 scrambleAddend = 100003;
    bool enableQueryConsole = false; // QryDados
    bool enableBackup = false;       // CpBD and the backup download
    int sessionIdleHours = 8;
    qint64 maxFileBytes = 12582912; // the client's own per-file limit
    QStringList allowedHosts = {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")};

    // Reads DIR/server.ini; writes it with the defaults when it does not exist yet.
    static ServerConfig load(const QString &dataDir);
    void save() const;

    QString iniPath() const { return dataDir + QStringLiteral("/server.ini"); }
    QString databasePath() const { return dataDir + QStringLiteral("/kzq.sqlite"); }
    QString filesDir() const { return dataDir + QStringLiteral("/files"); }
    QString outboxDir() const { return dataDir + QStringLiteral("/outbox"); }
    QString backupsDir() const { return dataDir + QStringLiteral("/backups"); }
};

} // namespace kzq
