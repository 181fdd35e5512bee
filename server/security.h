#pragma once
// Password hashes, random tokens, sessions by cookie and throttles.
#include "server/db.h"

#include <QHash>
#include <QString>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kzq {

// Argon2id (libsodium) of the scrambled text, at the parameters set by configureHashing (memory-hard: few at a
// time). Hashes run in a bounded pool that serves the waiting peers in turn; a peer with too many hashes waiting,
// or a full pool, gets HashingBusy at once instead of a worker held waiting.
struct HashParameters
{
    int memoryKib = 19456;
    int iterations = 2;
};
class HashingBusy : public std::runtime_error
{
public:
    HashingBusy() : std::runtime_error("password hashing busy") {}
};
// slots 0: the processor count, at most 8.
void configureHashing(const HashParameters &params, int slots);
QString hashPassword(const QString &scrambled, const QString &peer = QString());
bool verifyPassword(const QString &storedHash, const QString &scrambled, const QString &peer = QString());
// Hashes running or waiting in the pool now (for tests and figures).
int hashesInPool();
// Whether a stored hash was made with other parameters than the current ones (it is redone at the next sign-in).
bool hashNeedsUpgrade(const QString &storedHash);
// Spends the time of one verification, so unknown users answer as slowly as known ones.
void burnVerification(const QString &scrambled, const QString &peer = QString());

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

// The key under which a session and its drafts are kept: a digest of the cookie, never the cookie itself.
QString sessionKey(const QString &token);

// The sign-ins, one per program: each successful login opens a session under a new random token, which the
// program sends back as its cookie. Nothing else grants a level. The sessions live in the database (table
// sessao, keyed by sessionKey), so a restart signs nobody out; each lasts while it is used within its idle limit.
class SessionStore
{
public:
    SessionStore(Database &db, qint64 idleSeconds) : m_db(db), m_idle(idleSeconds) {}
    QString open(const Session &s); // answers the token
    // The session of that token when it is still active (its idle time starts again).
    std::optional<Session> find(const QString &token, qint64 now);
    void close(const QString &token);
    void closeUser(const QString &user); // every session of the account
    void prune(qint64 now);
    qsizetype size();

private:
    Database &m_db;
    qint64 m_idle;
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
