/*
 * Keeps device tokens, one per origin and account, in a text file in the app data folder, and in
 * memory for tokens that could not be written. Each DeviceTokenStore call holds one process-wide
 * mutex, reads the whole file, filters it and, when needed, rewrites it through writeFile.
 * writeFile replaces the file through QSaveFile with owner-only permissions. parseDeviceTokens and
 * writeDeviceTokens are the two sides of the format: a header line, then "origin account expiry
 * value" per token, each line ending with a line feed. A file that fails to parse counts as
 * damaged and is read as empty.
 */
#include "platform/soap/devicetokens.h"

#include "platform/soap/cookies.h"
#include "platform/text/environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <mutex>

namespace tv::soap {

namespace {

// The first line of a valid file must equal this exactly; alone, it is the whole file of an empty
// store.
constexpr QByteArrayView kFirstLine = "TessariaVavevide device tokens 1";

std::mutex &storeMutex()
{
    static std::mutex m;
    return m;
}

// Tokens that could not be written (a full disk, a folder the user cannot write): kept for this run, so that the
// account's next sign-in in it is still a known one.
QList<DeviceToken> &unsaved()
{
    static QList<DeviceToken> tokens;
    return tokens;
}

bool isOrigin(QByteArrayView s)
{
    // Accepts only an http or https prefix, at most 300 bytes, with no space or control byte, so
    // the origin stays a single field in the file.
    if (!(s.startsWith("http://") || s.startsWith("https://")) || s.size() > 300)
        return false;
    for (const char c : s)
        if (uchar(c) <= 0x20 || uchar(c) >= 0x7F)
            return false;
    return true;
}

bool sameAccount(const QString &a, const QString &b)
{
    // Accounts compare without regard to case, while origins elsewhere compare exactly.
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The tokens of the file; a missing file has none, a damaged one none either (and *damaged says so).
QList<DeviceToken> readFile(const QString &path, bool *damaged)
{
    *damaged = false;
    QFile f(path);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly)) {
        *damaged = true;
        return {};
    }
    // Reading one byte past the limit lets parseDeviceTokens see that the file is oversized and
    // reject it whole.
    const QByteArray text = f.read(kMaxFileBytes + 1);
    const auto tokens = parseDeviceTokens(text);
    if (!tokens) {
        *damaged = true;
        return {};
    }
    return *tokens;
}

bool writeFile(const QString &path, const QList<DeviceToken> &tokens)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        // The folder is the user's alone from its creation (on Windows the file inherits its access list).
        const QFileInfo info(folder);
        const QString parent = info.absolutePath();
        // mkpath makes the parents with default permissions, and only the last folder is made
        // owner-only. mkdir's result is not used; the existence check after it decides, which also
        // accepts a folder made meanwhile by another process.
        if (!QDir().mkpath(parent))
            return false;
        QDir(parent).mkdir(info.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!QFileInfo::exists(folder))
            return false;
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The temporary file is the user's alone before it holds a token; it is put in place with these permissions.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray text = writeDeviceTokens(tokens);
    if (f.write(text) != text.size())
        return false;
    if (!f.commit())
        return false;
    // The permissions are set once more on the final path after the commit.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

void removeFrom(QList<DeviceToken> &tokens, const QString &origin, const QString &account)
{
    tokens.removeIf([&](const DeviceToken &t) { return t.origin == origin && sameAccount(t.account, account); });
}

QList<DeviceToken> unexpired(QList<DeviceToken> tokens, qint64 now)
{
    tokens.removeIf([now](const DeviceToken &t) { return t.expiry <= now; });
    return tokens;
}

} // namespace

QString tokenOrigin(const QString &url)
{
    const QUrl u(url);
    const QString scheme = u.scheme().toLower();
    const int port = u.port(scheme == QLatin1String("https") ? 443 : 80);
    QString host = u.host(QUrl::FullyEncoded).toLower();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return scheme + QStringLiteral("://") + host + QLatin1Char(':') + QString::number(port);
}

std::optional<QList<DeviceToken>> parseDeviceTokens(QByteArrayView text)
{
    if (text.size() > kMaxFileBytes)
        return std::nullopt;
    QList<DeviceToken> out;
    qsizetype at = 0;
    bool first = true;
    while (at < text.size()) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            return std::nullopt; // every line ends with a line feed: a file cut short is damaged
        const QByteArrayView line = text.sliced(at, end - at);
        at = end + 1;
        if (first) {
            if (line != kFirstLine)
                return std::nullopt;
            first = false;
            continue;
        }
        QByteArrayView fields[4];
        qsizetype from = 0;
        for (int i = 0; i < 4; ++i) {
            // The first three fields end at a space. The fourth runs to the end of the line and is
            // then checked to hold no space.
            const qsizetype sp = i < 3 ? line.indexOf(' ', from) : line.size();
            if (sp < 0)
                return std::nullopt;
            fields[i] = line.sliced(from, sp - from);
            from = sp + 1;
        }
        if (fields[3].contains(' ') || !isOrigin(fields[0]) || fields[1].isEmpty() || fields[2].isEmpty() ||
            fields[2].size() > 18 || fields[3].isEmpty() || fields[3].size() > CookieJar::kMaxCookieBytes ||
            !isCookieValue(fields[3]))
            return std::nullopt;
        // Limiting the field to 18 digits keeps toLongLong from overflowing. The digit check also
        // refuses signs that toLongLong would accept.
        bool ok = false;
        const qint64 expiry = fields[2].toLongLong(&ok);
        if (!ok || expiry < 0 ||
            !std::all_of(fields[2].begin(), fields[2].end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        for (const char c : fields[1])
            if (uchar(c) <= 0x20 || uchar(c) >= 0x7F)
                return std::nullopt;
        // The account is stored as percent-encoded UTF-8. It must decode to a non-empty text that
        // encodes back to the same bytes, which rejects invalid UTF-8.
        const QByteArray accountBytes = QByteArray::fromPercentEncoding(fields[1].toByteArray());
        const QString account = QString::fromUtf8(accountBytes);
        if (account.isEmpty() || account.toUtf8() != accountBytes)
            return std::nullopt;
        // A line beyond kMaxTokens makes the whole file damaged rather than cut short.
        if (out.size() == kMaxTokens)
            return std::nullopt;
        out.append({QString::fromLatin1(fields[0]), account, fields[3].toByteArray(), expiry});
    }
    if (first)
        return std::nullopt; // not even the first line
    return out;
}

QByteArray writeDeviceTokens(const QList<DeviceToken> &tokens)
{
    QByteArray out = kFirstLine.toByteArray() + '\n';
    // Percent-encoding the account keeps any space or line feed in it from splitting fields or
    // lines.
    for (const DeviceToken &t : tokens)
        out += t.origin.toLatin1() + ' ' + t.account.toUtf8().toPercentEncoding() + ' ' + QByteArray::number(t.expiry) +
               ' ' + t.value + '\n';
    return out;
}

QString DeviceTokenStore::path()
{
    return tv::env().appDataFolder() + QStringLiteral("/device-tokens");
}

std::optional<DeviceToken> DeviceTokenStore::load(const QString &origin, const QString &account, qint64 now)
{
    std::lock_guard g(storeMutex());
    const QString file = path();
    bool damaged = false;
    const QList<DeviceToken> tokens = readFile(file, &damaged);
    // A damaged file is overwritten with the header alone, and the tokens it held are lost.
    if (damaged)
        writeFile(file, {});
    // The file's tokens are searched before those kept in memory, and only unexpired ones are
    // returned.
    for (const QList<DeviceToken> *list : {&tokens, static_cast<const QList<DeviceToken> *>(&unsaved())})
        for (const DeviceToken &t : *list)
            if (t.origin == origin && sameAccount(t.account, account) && t.expiry > now)
                return t;
    return std::nullopt;
}

bool DeviceTokenStore::store(const DeviceToken &token, qint64 now)
{
    // The checks on value and origin match those the reader applies to a line, and they run before
    // the lock is taken.
    if (token.value.isEmpty() || !isCookieValue(token.value) || token.value.size() > CookieJar::kMaxCookieBytes ||
        token.account.isEmpty() || !isOrigin(token.origin.toLatin1()))
        return false;
    std::lock_guard g(storeMutex());
    const QString file = path();
    bool damaged = false;
    // Expired tokens and any earlier token for the same origin and account are dropped from the
    // file list and from memory, so the new token replaces the old one.
    QList<DeviceToken> tokens = unexpired(readFile(file, &damaged), now);
    removeFrom(tokens, token.origin, token.account);
    removeFrom(unsaved(), token.origin, token.account);
    // After the append, trimming may erase the new token itself if its expiry is the smallest.
    tokens.append(token);
    // Past the limit, the tokens nearest their end go first.
    while (tokens.size() > kMaxTokens)
        tokens.erase(std::min_element(tokens.begin(), tokens.end(),
                                      [](const DeviceToken &a, const DeviceToken &b) { return a.expiry < b.expiry; }));
    if (writeFile(file, tokens))
        return true;
    // A failed write keeps the token in memory for this run, where load still finds it.
    unsaved().append(token);
    return false;
}

bool DeviceTokenStore::forget(const QString &origin, const QString &account, qint64 now)
{
    std::lock_guard g(storeMutex());
    const QString file = path();
    bool damaged = false;
    QList<DeviceToken> tokens = readFile(file, &damaged);
    const qsizetype before = tokens.size();
    tokens = unexpired(tokens, now);
    removeFrom(tokens, origin, account);
    removeFrom(unsaved(), origin, account);
    // When an undamaged file lost nothing, no write is needed, and a missing file also returns
    // here. A damaged file is rewritten as empty.
    if (!damaged && tokens.size() == before)
        return true;
    return writeFile(file, tokens);
}

} // namespace tv::soap
