/*
 * Reads the client's INI settings file from the program folder and turns it into service URLs and
 * HTTP settings. snapshot() keeps one parsed ClientSettings with its URLs built in advance; it
 * stats the file on every call and parses it again only when the file's stamp changes.
 * folderPaths() caches the settings and marker paths for each program folder. The endpoint is
 * chosen from the marker files on every call: a local marker gives Development, otherwise a demo
 * marker gives Test, otherwise Production. Both caches are function statics, each guarded by its
 * own mutex.
 */
#include "service/clientsettings.h"

#include "platform/text/environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace tv::service {

namespace {

// The value keeps its default when the key is missing, is not an integer after trimming, is below
// minimum or is above N's maximum. For example, a ConnectTimeout of "0" or "abc" leaves the
// default in place.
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

// A key that is present with an empty value does replace the default with "".
void readText(const QSettings &s, const char *key, QString &value)
{
    const QVariant v = s.value(QString::fromLatin1(key));
    if (v.isValid())
        value = v.toString().trimmed();
}

} // namespace

QString ClientSettings::baseAddress(EndpointKind kind) const
{
    // Production, and any value outside the two cases, return production.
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
    soap::HttpSettings http{settings.connectTimeout, settings.lowSpeedTimeout};
    http.caFile = settings.caFile;
    return http;
}

ClientSettings readClientSettings(const QString &path)
{
    ClientSettings c;
    // With no file, all defaults are returned and QSettings is never opened.
    if (!QFileInfo::exists(path))
        return c;
    QSettings s(path, QSettings::IniFormat);
    readText(s, "Services/Development", c.development);
    readText(s, "Services/Test", c.test);
    readText(s, "Services/Production", c.production);
    readText(s, "Services/CaFile", c.caFile);
    if (!c.caFile.isEmpty())
        c.caFile = QDir::cleanPath(QFileInfo(path).absoluteDir().absoluteFilePath(c.caFile));
    readText(s, "Program/DownloadPage", c.downloadPage);
    readText(s, "Program/SuperAdminNif", c.superAdminNif);
    readNumber<qint64>(s, "Passwords/Multiplier", c.multiplier, 1);
    readNumber<qint64>(s, "Passwords/Addend", c.addend, 0);
    readNumber<int>(s, "Http/ConnectTimeout", c.connectTimeout, 1);
    readNumber<int>(s, "Http/LowSpeedTimeout", c.lowSpeedTimeout, 1);
    readNumber<int>(s, "Program/AutoSaveInterval", c.autoSaveInterval, 1);
    return c;
}

namespace {

// What one stat tells of the settings file: enough to see that it was written, replaced or removed.
struct FileStamp
{
    bool exists = false;
    qint64 size = -1;
    qint64 modified = 0; // ns since the epoch
    qint64 changed = 0;  // status change time (where there is none, creation time)

    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const QString &path)
{
    FileStamp s;
#ifdef Q_OS_UNIX
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        s.exists = true;
        s.size = qint64(st.st_size);
        // Times are kept in nanoseconds, so two writes within the same second still give different
        // stamps.
        s.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        s.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    }
#else
    const QFileInfo info(path);
    s.exists = info.exists();
    if (s.exists) {
        s.size = info.size();
        // Only milliseconds are known here; they are scaled to the same nanosecond unit, and the
        // birth time fills the changed slot.
        s.modified = info.lastModified().toMSecsSinceEpoch() * 1000 * 1000;
        s.changed = info.birthTime().toMSecsSinceEpoch() * 1000 * 1000;
    }
#endif
    return s;
}

// The paths beside the program, built again only when the program folder changes.
struct FolderPaths
{
    QString folder;
    QString settings, demo, local;
};

FolderPaths folderPaths()
{
    static QMutex mutex;
    static FolderPaths cached;
    // The folder is read before the lock is taken. The cache is rebuilt when the folder differs
    // from the cached one, or on the first call, when settings is still empty.
    const QString folder = env().programFolder();
    QMutexLocker lock(&mutex);
    if (cached.settings.isEmpty() || folder != cached.folder) {
        const QDir dir(folder);
        cached = {folder, dir.filePath(QString::fromLatin1(kSettingsFileName)),
                  dir.filePath(QString::fromLatin1(kDemoMarker)), dir.filePath(QString::fromLatin1(kLocalMarker))};
    }
    // A copy is returned, so callers keep a consistent set of paths even if another call rebuilds
    // the cache.
    return cached;
}

constexpr EndpointKind kEndpointKinds[] = {EndpointKind::Development, EndpointKind::Test, EndpointKind::Production};
constexpr Interface kInterfaces[] = {Interface::Data, Interface::Transf};

QString joinedUrl(const ClientSettings &settings, EndpointKind kind, Interface iface)
{
    QString base = settings.baseAddress(kind);
    // Trailing slashes are removed, so a base with or without a final '/' joins servicePath's text
    // the same way.
    while (base.endsWith(u'/'))
        base.chop(1);
    return base + servicePath(kind, iface);
}

// The settings with the service URLs they give at each endpoint.
struct Snapshot
{
    ClientSettings settings;
    QString urls[std::size(kEndpointKinds)][std::size(kInterfaces)];

    // Every endpoint and interface URL is built once per parse, so url() is only a lookup.
    explicit Snapshot(ClientSettings s) : settings(std::move(s))
    {
        for (size_t k = 0; k < std::size(kEndpointKinds); ++k)
            for (size_t i = 0; i < std::size(kInterfaces); ++i)
                urls[k][i] = joinedUrl(settings, kEndpointKinds[k], kInterfaces[i]);
    }
    const QString &url(EndpointKind kind, Interface iface) const
    {
        size_t k = 0, i = 0;
        while (kEndpointKinds[k] != kind)
            ++k;
        while (kInterfaces[i] != iface)
            ++i;
        return urls[k][i];
    }
};

// Parsed again only when the file's size or times changed (one stat per call), so every call sees the file as
// it is now.
std::shared_ptr<const Snapshot> snapshot(const QString &path)
{
    static QMutex mutex;
    static QString cachedPath;
    static FileStamp cachedStamp;
    static std::shared_ptr<const Snapshot> cached;

    // The stat runs outside the lock; only the comparison and the parse are serialized.
    const FileStamp stamp = stampOf(path);
    QMutexLocker lock(&mutex);
    if (!cached || path != cachedPath || stamp != cachedStamp) {
        // A missing file gives default settings without parsing. Its stamp (exists false, size -1)
        // is cached too, so the file appearing later makes the next call parse it.
        cached = std::make_shared<const Snapshot>(stamp.exists ? readClientSettings(path) : ClientSettings());
        cachedPath = path;
        cachedStamp = stamp;
    }
    // Callers hold the shared_ptr, so a snapshot they already got stays valid while a later call
    // replaces the cached one.
    return cached;
}

EndpointKind endpointOf(const FolderPaths &paths)
{
    // The local marker wins when both markers are present.
    if (QFileInfo::exists(paths.local))
        return EndpointKind::Development;
    return QFileInfo::exists(paths.demo) ? EndpointKind::Test : EndpointKind::Production;
}

} // namespace

QString settingsFilePath()
{
    return folderPaths().settings;
}

ClientSettings clientSettings()
{
    return snapshot(settingsFilePath())->settings;
}

ServiceTarget serviceTarget(Interface iface)
{
    const FolderPaths paths = folderPaths();
    const std::shared_ptr<const Snapshot> s = snapshot(paths.settings);
    // The URL and the HTTP settings come from one snapshot, so they always belong to the same read
    // of the file.
    return {s->url(endpointOf(paths), iface), httpSettingsOf(s->settings)};
}

bool demoMarkerPresent()
{
    return QFileInfo::exists(folderPaths().demo);
}

bool localMarkerPresent()
{
    return QFileInfo::exists(folderPaths().local);
}

EndpointKind chosenEndpoint()
{
    return endpointOf(folderPaths());
}

QString serviceUrl(Interface iface)
{
    return serviceTarget(iface).url;
}

QString serviceUrl(const ClientSettings &settings, Interface iface)
{
    // The given settings supply the base address, but the endpoint is still chosen from the marker
    // files as they are now.
    return joinedUrl(settings, chosenEndpoint(), iface);
}

} // namespace tv::service
