#include "server/security.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <semaphore>
#include <sodium.h>
#include <stdexcept>

namespace kzq {

namespace {

std::counting_semaphore<4> &hashSlots()
{
    static std::counting_semaphore<4> slots(4);
    return slots;
}

struct SlotGuard
{
    SlotGuard() { hashSlots().acquire(); }
    ~SlotGuard() { hashSlots().release(); }
};

void ensureSodium()
{
    static const int rc = sodium_init();
    if (rc < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

} // namespace

QString hashPassword(const QString &scrambled)
{
    ensureSodium();
    const QByteArray p = scrambled.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    SlotGuard slot;
    if (crypto_pwhash_str(out, p.constData(), quint64(p.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing");
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString &storedHash, const QString &scrambled)
{
    ensureSodium();
    if (storedHash.isEmpty())
        return false;
    const QByteArray h = storedHash.toLatin1();
    const QByteArray p = scrambled.toUtf8();
    SlotGuard slot;
    return crypto_pwhash_str_verify(h.constData(), p.constData(), quint64(p.size())) == 0;
}

void burnVerification(const QString &scrambled)
{
    static const QString dummy = hashPassword(randomToken());
    verifyPassword(dummy, scrambled);
}

QString randomToken(int bytes)
{
    ensureSodium();
    QByteArray b(bytes, Qt::Uninitialized);
    randombytes_buf(b.data(), size_t(b.size()));
    return QString::fromLatin1(b.toHex());
}

QString temporaryPassword(int length)
{
    ensureSodium();
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";
    const quint32 n = sizeof(alphabet) - 1;
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[randombytes_uniform(n)]);
    return out;
}

QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

void SessionStore::record(const QString &peer, const Session &s)
{
    std::lock_guard g(m_mutex);
    auto &list = m_byPeer[peer];
    for (auto &existing : list)
        if (existing.user.compare(s.user, Qt::CaseInsensitive) == 0) {
            existing = s;
            return;
        }
    list.push_back(s);
}

std::vector<Session> SessionStore::active(const QString &peer, qint64 now)
{
    std::lock_guard g(m_mutex);
    auto it = m_byPeer.find(peer);
    if (it == m_byPeer.end())
        return {};
    auto &list = *it;
    std::erase_if(list, [&](const Session &s) { return now - s.lastSeen > m_idle; });
    return list;
}

void SessionStore::touch(const QString &peer, const QString &user, qint64 now)
{
    std::lock_guard g(m_mutex);
    auto it = m_byPeer.find(peer);
    if (it == m_byPeer.end())
        return;
    for (auto &s : *it)
        if (s.user.compare(user, Qt::CaseInsensitive) == 0)
            s.lastSeen = now;
}

void SessionStore::forget(const QString &peer, const QString &user)
{
    std::lock_guard g(m_mutex);
    auto it = m_byPeer.find(peer);
    if (it != m_byPeer.end())
        std::erase_if(*it, [&](const Session &s) { return s.user.compare(user, Qt::CaseInsensitive) == 0; });
}

void SessionStore::prune(qint64 now)
{
    std::lock_guard g(m_mutex);
    for (auto it = m_byPeer.begin(); it != m_byPeer.end();) {
        std::erase_if(*it, [&](const Session &s) { return now - s.lastSeen > m_idle; });
        it = it->empty() ? m_byPeer.erase(it) : std::next(it);
    }
}

bool Throttle::blocked(const QString &key, qint64 now)
{
    std::lock_guard g(m_mutex);
    auto it = m_entries.find(key);
    return it != m_entries.end() && it->blockedUntil > now;
}

void Throttle::failure(const QString &key, qint64 now)
{
    std::lock_guard g(m_mutex);
    Entry &e = m_entries[key];
    if (now - e.first > m_window) {
        e.failures = 0;
        e.first = now;
    }
    if (++e.failures >= m_max) {
        e.blockedUntil = now + m_window;
        e.failures = 0;
        e.first = now;
    }
}

void Throttle::prune(qint64 now)
{
    std::lock_guard g(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = (it->blockedUntil <= now && now - it->first > m_window) ? m_entries.erase(it) : std::next(it);
}

void Throttle::reset(const QString &key)
{
    std::lock_guard g(m_mutex);
    m_entries.remove(key);
}

} // namespace kzq
