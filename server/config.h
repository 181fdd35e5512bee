#pragma once
// server.ini in the data folder. No secrets live here (the device tokens' key is a file of its own, device.key).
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
    int sessionIdleSeconds = 0;     // when set, the idle limit in seconds instead (short limits for trials and tests)
    qint64 maxFileBytes = 12582912; // the client's own per-file limit
    QStringList allowedHosts = {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")};
    // Reverse proxies whose X-Forwarded-For names the client, as addresses and networks (AddressNetwork); from any
    // other peer the header is ignored.
    QStringList trustedProxies;
    // Connections and deadlines of the HTTP side.
    int maxConnections = 512;
    int maxConnectionsPerPeer = 64; // by socket peer: raise it for a reverse proxy
    int headerSeconds = 10;         // to send the request line and the headers
    int requestSeconds = 30;        // to send the whole request, plus one second per 16 KiB of its body
    // An open connection's wait for the next request: above the upstream idle time of nginx (60 s) and HAProxy (its
    // idle connections go within a few 5 s purges), so a proxy in front always ends an idle connection first and
    // never sends a call on one the server is closing. A fraction of a second is taken too (short waits for tests).
    double keepAliveSeconds = 75;
    int idleSeconds = 30;  // silence allowed while a request is read or its answer is taken
    int writeSeconds = 60; // for the client to take the whole answer, plus one second per 16 KiB of it
    // Password hashes (Argon2id): memory in KiB and passes. Older hashes still verify and are redone at the next
    // sign-in with these.
    int argon2MemoryKib = 19456;
    int argon2Iterations = 2;
    int hashThreads = 0; // hashes computed at once; 0: the processor count, at most 8
    // Failed sign-ins before a sign-in is held back for loginLockoutSeconds: of one user from one address, and of any
    // user from one address (the programs that hold a device token of their account are not held by the latter).
    int loginFailuresPerUser = 5;
    int loginFailuresPerAddress = 20;
    int loginLockoutSeconds = 15 * 60;
    // Audit rows older than this many days are removed.
    int auditRetentionDays = 90;
    // The query console's time limit per statement.
    int queryConsoleSeconds = 5;

    // Reads DIR/server.ini; writes it with the defaults when it does not exist yet. Throws std::runtime_error,
    // with unreadableTrustedProxy's text, for an entry of trusted_proxies that is no address or network.
    static ServerConfig load(const QString &dataDir);
    static QString unreadableTrustedProxy(const QString &iniPath, const QString &entry);
    // Writes DIR/server.ini whole, or throws and leaves the earlier file.
    void save() const;

    qint64 sessionIdle() const { return sessionIdleSeconds > 0 ? sessionIdleSeconds : qint64(sessionIdleHours) * 3600; }

    QString iniPath() const { return dataDir + QStringLiteral("/server.ini"); }
    QString databasePath() const { return dataDir + QStringLiteral("/kzq.sqlite"); }
    QString filesDir() const { return dataDir + QStringLiteral("/files"); }
    QString outboxDir() const { return dataDir + QStringLiteral("/outbox"); }
    QString backupsDir() const { return dataDir + QStringLiteral("/backups"); }
    QString deviceKeyPath() const { return dataDir + QStringLiteral("/device.key"); }
};

} // namespace kzq
