/*
 * Loads and saves server.ini in the data folder through QSettings in INI format, under the group
 * "server". load makes the folder path absolute and creates the folder. When the file is missing,
 * load writes the defaults and returns them unread. Otherwise each key falls back to the struct's
 * own default. Lists are trimmed and cleared of blanks, a number below its minimum keeps the
 * default, and every trusted proxy must parse as an address or a network. save writes every
 * setting except the folder itself, and throws when QSettings reports an error after sync.
 */
#include "server/config.h"
#include "server/endpoint/peers.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <stdexcept>

namespace kzq {

ServerConfig ServerConfig::load(const QString &dataDir)
{
    ServerConfig c;
    // An absolute path keeps iniPath, databasePath and the other derived paths valid even if the
    // working directory changes later.
    c.dataDir = QDir(dataDir).absolutePath();
    QDir().mkpath(c.dataDir);
    // On a first run the defaults are written out and returned, so the file then holds every key
    // with its value.
    if (!QFileInfo::exists(c.iniPath())) {
        c.save();
        return c;
    }
    QSettings s(c.iniPath(), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("server"));
    c.bind = s.value(QStringLiteral("bind"), c.bind).toString();
    c.port = s.value(QStringLiteral("port"), c.port).toInt();
    c.superAdminNif = s.value(QStringLiteral("super_admin_nif"), c.superAdminNif).toString().trimmed();
    c.scrambleMultiplier = s.value(QStringLiteral("scramble_multiplier"), c.scrambleMultiplier).toLongLong();
    c.scrambleAddend = s.value(QStringLiteral("scramble_addend"), c.scrambleAddend).toLongLong();
    c.enableQueryConsole = s.value(QStringLiteral("enable_query_console"), c.enableQueryConsole).toBool();
    c.enableBackup = s.value(QStringLiteral("enable_backup"), c.enableBackup).toBool();
    c.sessionIdleHours = s.value(QStringLiteral("session_idle_hours"), c.sessionIdleHours).toInt();
    c.maxFileBytes = s.value(QStringLiteral("max_file_bytes"), c.maxFileBytes).toLongLong();
    const QVariant hosts = s.value(QStringLiteral("allowed_hosts"));
    if (hosts.isValid())
        c.allowedHosts = hosts.toStringList();
    // An empty value reads back as one empty entry, and removing it leaves an empty list instead
    // of the defaults. A key that is absent keeps the default pair of hosts.
    c.allowedHosts.removeAll(QString());
    c.trustedProxies = s.value(QStringLiteral("trusted_proxies"), c.trustedProxies).toStringList();
    for (QString &t : c.trustedProxies)
        t = t.trimmed();
    c.trustedProxies.removeAll(QString());
    // A proxy the server would not know as one would make every client behind it look like the proxy.
    for (const QString &t : c.trustedProxies)
        if (!AddressNetwork::parse(t))
            throw std::runtime_error(unreadableTrustedProxy(c.iniPath(), t).toStdString());
    // A value below the minimum keeps the default, and so does unreadable text, since toInt gives
    // 0. For example, max_connections=0 stays 512 and argon2_memory_kib=4096 stays 19456. Where
    // the minimum is 0 (hash_threads, session_idle_seconds), -1 keeps the default, but unreadable
    // text becomes 0.
    auto positive = [&](const char *key, int &value, int minimum) {
        const int v = s.value(QLatin1String(key), value).toInt();
        value = v >= minimum ? v : value;
    };
    positive("max_connections", c.maxConnections, 1);
    positive("max_connections_per_peer", c.maxConnectionsPerPeer, 1);
    positive("header_seconds", c.headerSeconds, 1);
    positive("request_seconds", c.requestSeconds, 1);
    {
        bool ok = false;
        // Read as a double, so "0.5" is taken. Text that does not parse, 0, and anything above a
        // day all keep 75.
        const double v = s.value(QStringLiteral("keep_alive_seconds"), c.keepAliveSeconds).toDouble(&ok);
        c.keepAliveSeconds = ok && v >= 0.001 && v <= 86400 ? v : c.keepAliveSeconds;
    }
    positive("idle_seconds", c.idleSeconds, 1);
    positive("write_seconds", c.writeSeconds, 1);
    positive("argon2_memory_kib", c.argon2MemoryKib, 8192);
    positive("argon2_iterations", c.argon2Iterations, 1);
    positive("hash_threads", c.hashThreads, 0);
    positive("audit_retention_days", c.auditRetentionDays, 1);
    positive("query_console_seconds", c.queryConsoleSeconds, 1);
    positive("session_idle_seconds", c.sessionIdleSeconds, 0);
    positive("login_failures_per_user", c.loginFailuresPerUser, 1);
    positive("login_failures_per_address", c.loginFailuresPerAddress, 1);
    positive("login_lockout_seconds", c.loginLockoutSeconds, 1);
    s.endGroup();
    // These two are read without bounds, so they are checked here, and both are reset together. A
    // multiplier of 0 with an addend of 7 becomes 13 and 100003, not 13 and 7.
    if (c.scrambleMultiplier <= 0 || c.scrambleAddend < 0)
        c.scrambleMultiplier = 13, c.scrambleAddend = 100003;
    // Also read without the lambda, so zero or a negative number falls back to 8 here.
    if (c.sessionIdleHours <= 0)
        c.sessionIdleHours = 8;
    return c;
}

// Builds the Portuguese error text that names both the offending entry and the file, with examples
// of accepted forms. load throws it as the runtime_error message.
QString ServerConfig::unreadableTrustedProxy(const QString &iniPath, const QString &entry)
{
    return QStringLiteral("o valor \"%1\" de trusted_proxies em \"%2\" não é um endereço IP nem uma rede em notação "
                          "CIDR (por exemplo 10.0.0.1, 127.0.0.0/8, ::1 ou 2001:db8::/32).")
        .arg(entry, iniPath);
}

namespace {

// QSettings writes an empty list as "@Invalid()": an empty list is written as an empty value, which reads back as
// none.
QVariant listValue(const QStringList &list)
{
    return list.isEmpty() ? QVariant(QString()) : QVariant(list);
}

} // namespace

void ServerConfig::save() const
{
    // QSettings opens the existing file first, so keys this method does not set, in this group or
    // in others, are written back as they were read.
    QSettings s(iniPath(), QSettings::IniFormat);
    s.beginGroup(QStringLiteral("server"));
    s.setValue(QStringLiteral("bind"), bind);
    s.setValue(QStringLiteral("port"), port);
    s.setValue(QStringLiteral("super_admin_nif"), superAdminNif);
    s.setValue(QStringLiteral("scramble_multiplier"), scrambleMultiplier);
    s.setValue(QStringLiteral("scramble_addend"), scrambleAddend);
    s.setValue(QStringLiteral("enable_query_console"), enableQueryConsole);
    s.setValue(QStringLiteral("enable_backup"), enableBackup);
    s.setValue(QStringLiteral("session_idle_hours"), sessionIdleHours);
    s.setValue(QStringLiteral("session_idle_seconds"), sessionIdleSeconds);
    s.setValue(QStringLiteral("max_file_bytes"), maxFileBytes);
    s.setValue(QStringLiteral("allowed_hosts"), listValue(allowedHosts));
    s.setValue(QStringLiteral("trusted_proxies"), listValue(trustedProxies));
    s.setValue(QStringLiteral("max_connections"), maxConnections);
    s.setValue(QStringLiteral("max_connections_per_peer"), maxConnectionsPerPeer);
    s.setValue(QStringLiteral("header_seconds"), headerSeconds);
    s.setValue(QStringLiteral("request_seconds"), requestSeconds);
    s.setValue(QStringLiteral("keep_alive_seconds"), keepAliveSeconds);
    s.setValue(QStringLiteral("idle_seconds"), idleSeconds);
    s.setValue(QStringLiteral("write_seconds"), writeSeconds);
    s.setValue(QStringLiteral("argon2_memory_kib"), argon2MemoryKib);
    s.setValue(QStringLiteral("argon2_iterations"), argon2Iterations);
    s.setValue(QStringLiteral("hash_threads"), hashThreads);
    s.setValue(QStringLiteral("audit_retention_days"), auditRetentionDays);
    s.setValue(QStringLiteral("query_console_seconds"), queryConsoleSeconds);
    s.setValue(QStringLiteral("login_failures_per_user"), loginFailuresPerUser);
    s.setValue(QStringLiteral("login_failures_per_address"), loginFailuresPerAddress);
    s.setValue(QStringLiteral("login_lockout_seconds"), loginLockoutSeconds);
    s.endGroup();
    // Written whole under a temporary name and put in place, or not at all.
    s.sync();
    if (s.status() != QSettings::NoError)
        throw std::runtime_error("cannot write " + iniPath().toStdString());
}

} // namespace kzq
