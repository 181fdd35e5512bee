#include "service/clientsettings.h"

#include "platform/text/environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>

namespace tv::service {

namespace {

QString inFolder(const char *name)
{
    return QDir(env().programFolder()).filePath(QString::fromLatin1(name));
}

template <typename N> void readNumber(const QSettings &s, const char *key, N &value, N minimum)
{
    const QVariant v = s.value(QString::fromLatin1(key));
    if (!v.isValid())
        return;
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (ok && n >= minimum && n <= std::numeric_limits<N>::max())
        value = N(n);
}

void readText(const QSettings &s, const char *key, QString &value)
{
    const QVariant v = s.value(QString::fromLatin1(key));
    if (v.isValid())
        value = v.toString().trimmed();
}

} // namespace

QString ClientSettings::baseAddress(EndpointKind kind) const
{
    switch (kind) {
    case EndpointKind::Development:
        return development;
    case EndpointKind::Test:
        return test;
    case EndpointKind::Production:
        break;
    }
    return production;
}

soap::HttpSettings httpSettingsOf(const ClientSettings &settings)
{
    return {settings.connectTimeout, settings.lowSpeedTimeout};
}

QString settingsFilePath()
{
    return inFolder(kSettingsFileName);
}

ClientSettings readClientSettings(const QString &path)
{
    ClientSettings c;
    if (!QFileInfo::exists(path))
        return c;
    QSettings s(path, QSettings::IniFormat);
    readText(s, "Services/Development", c.development);
    readText(s, "Services/Test", c.test);
    readText(s, "Services/Production", c.production);
    readText(s, "Program/DownloadPage", c.downloadPage);
    readText(s, "Program/SuperAdminNif", c.superAdminNif);
    readNumber<qint64>(s, "Passwords/Multiplier", c.multiplier, 1);
    readNumber<qint64>(s, "Passwords/Addend", c.addend, 0);
    readNumber<int>(s, "Http/ConnectTimeout", c.connectTimeout, 1);
    readNumber<int>(s, "Http/LowSpeedTimeout", c.lowSpeedTimeout, 1);
    readNumber<int>(s, "Program/AutoSaveInterval", c.autoSaveInterval, 1);
    return c;
}

ClientSettings clientSettings()
{
    // Parsed again only when the file's content changed, so every call sees the file as it is now.
    static QMutex mutex;
    static QString cachedPath;
    static QByteArray cachedContent;
    static bool cachedExists = false;
    static bool valid = false;
    static ClientSettings cached;

    const QString path = settingsFilePath();
    QFile f(path);
    const bool exists = f.open(QIODevice::ReadOnly);
    const QByteArray content = exists ? f.readAll() : QByteArray();
    f.close();
    QMutexLocker lock(&mutex);
    if (!valid || path != cachedPath || exists != cachedExists || content != cachedContent) {
        cached = exists ? readClientSettings(path) : ClientSettings();
        cachedPath = path;
        cachedExists = exists;
        cachedContent = content;
        valid = true;
    }
    return cached;
}

bool demoMarkerPresent()
{
    return QFileInfo::exists(inFolder(kDemoMarker));
}

bool localMarkerPresent()
{
    return QFileInfo::exists(inFolder(kLocalMarker));
}

EndpointKind chosenEndpoint()
{
    if (localMarkerPresent())
        return EndpointKind::Development;
    return demoMarkerPresent() ? EndpointKind::Test : EndpointKind::Production;
}

QString serviceUrl(Interface iface)
{
    return serviceUrl(clientSettings(), iface);
}

QString serviceUrl(const ClientSettings &settings, Interface iface)
{
    const EndpointKind kind = chosenEndpoint();
    QString base = settings.baseAddress(kind);
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + servicePath(kind, iface);
}

} // namespace tv::service
