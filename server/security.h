#pragma once
// Password hashes, random tokens, soft sessions per peer and throttles.
#include <QHash>
#include <QString>
#include <mutex>
#include <vector>

namespace kzq {

// Argon2id (libsodium) of the scrambled text. Hashing is memory-hard; a few at a time.
QString hashPassword(const QString &scrambled);
bool verifyPassword(const QString &storedHash, const QString &scrambled);
// Spends the time of one verification, so unknown users answer as slowly as known ones.
void burnVerification(const QString &scrambled);

QString randomToken(int bytes = 16);        // hex
QString temporaryPassword(int length = 10); // unambiguous letters and digits
QString sha256Hex(const QByteArray &data);

qint64 nowSeconds();

struct Session
{
    QString user;
    int flag = 0; // as the login answered it: 0 temporary password, 1 entity, 2 back office, 3 administrator
    QString nif;
    qint64 signedInAt = 0;
    qint64 lastSeen = 0;
};

// Successful logins per peer address; the wire itself carries no session.
class SessionStore
{
public:
    explicit SessionStore(qint64 idleSeconds) : m_idle(idleSeconds) {}
    void record(const QString &peer, const Session &s);
    std::vector<Session> active(const QString &peer, qint64 now);
    void touch(const QString &peer, const QString &user, qint64 now);
    void forget(const QString &peer, const QString &user);
    void prune(qint64 now);

private:
    qint64 m_idle;
    std::mutex m_mutex;
    QHash<QString, std::vector<Session>> m_byPeer;
};

// Counts failures per key; blocks the key for a while after too many.
class Throttle
{
public:
    Throttle(int maxFailures, qint64 windowSeconds) : m_max(maxFailures), m_window(windowSeconds) {}
    bool blocked(const QString &key, qint64 now);
    void failure(const QString &key, qint64 now);
    void reset(const QString &key);
    void prune(qint64 now);

private:
    struct Entry
    {
        int failures = 0;
        qint64 first = 0;
        qint64 blockedUntil = 0;
    };
    int m_max;
    qint64 m_window;
    std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
};

} // namespace kzq
