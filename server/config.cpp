#include "server/config.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace kzq {

ServerConfig ServerConfig::load(const QString &dataDir)
{
    ServerConfig c;
    c.dataDir = QDir(dataDir).absolutePath();
    QDir().mkpath(c.dataDir);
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
    s.endGroup();
    if (c.scrambleMultiplier <= 0 || c.scrambleAddend < 0)
        c.scrambleMultiplier = 13, c.scrambleAddend = 100003;
    if (c.sessionIdleHours <= 0)
        c.sessionIdleHours = 8;
    return c;
}

void ServerConfig::save() const
{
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
    s.setValue(QStringLiteral("max_file_bytes"), maxFileBytes);
    s.setValue(QStringLiteral("allowed_hosts"), allowedHosts);
    s.endGroup();
    s.sync();
}

} // namespace kzq
