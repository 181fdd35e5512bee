#pragma once
// Password hashes, random tokens, sessions by cookie and throttles.
#include "server/store/db.h"

#include <QHash>
#include <QString>
#include <cmath>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kzq {

// The group an address counts in for the per-address caps and throttles: an IPv4 address is its own group, an IPv6
// address counts with its /64 network ("2001:db8:1:2::/64"), since one host or home is given a whole /64 and could
// otherwise take a new address for every call. An IPv4 address written as IPv6 ("::ffff:10.0.0.1") is that IPv4
// address; text that is no address is its own group.
QString addressGroup(const QString &address);

// Who comes into the hashing pool, who gives way when it is full, and who runs next, by the load of each address
// group: the hashes it ran lately, fading by half every kHalfLifeMs (a failed verification, an unknown user's
// included, counts 1; a password set kKnownPasswordCost; a password confirmed kConfirmedPasswordCost, less than
// nothing, so an office's own sign-ins make it lighter than a flood's fresh addresses, though never lighter than
// kLightest), and those it has waiting. The lightest group runs first (an anonymous waiter counting one less for
// each kAgeMs it has waited, so a stream of newcomers from fresh addresses cannot keep it waiting), so an address
// whose sign-ins fail waits behind one whose sign-ins succeed, however many addresses a flood spreads over. A group
// with kPerGroup or more in the pool comes in only while fewer than kSoftCap are in; when kHardCap are in, the
// newest waiter of the heaviest group gives way to a newcomer of a lighter one, and a newcomer no lighter than every
// waiter is refused. A known program's sign-in (one that holds a device token of
// its account, below) is trusted: its group is the account, it runs before every anonymous waiter (lightest
// account first), an anonymous waiter gives way to it when the pool is full, and it is refused only when its account
// already has kPerAccount in the pool or kHardCap trusted ones are in. Not thread-safe: the pool calls it under its
// own lock. Times are in milliseconds.
class HashAdmission
{
public:
    static constexpr int kPerGroup = 8;
    static constexpr int kSoftCap = 24;
    static constexpr int kHardCap = 40;
    static constexpr int kPerAccount = 2;
    static constexpr qint64 kHalfLifeMs = 60 * 1000;
    static constexpr double kKnownPasswordCost = 0.25;
    static constexpr double kConfirmedPasswordCost = -1;
    static constexpr double kLightest = -kPerGroup; // what a group's faded hashes weigh at least
    static constexpr qint64 kAgeMs = 1000;

    using Ticket = quint64; // 0: none

    explicit HashAdmission(int slots = 4) : m_slots(qMax(1, slots)) {}
    void setSlots(int n) { m_slots = qMax(1, n); }

    // A newcomer of the group (an account's when trusted): its ticket, or 0 when it is refused; *evicted is the
    // waiter that gave way (or 0).
    Ticket enter(const QString &group, qint64 nowMs, Ticket *evicted, bool trusted = false);
    // The waiters that may run now, lightest group first (oldest first among equals).
    std::vector<Ticket> grant(qint64 nowMs);
    // A granted ticket of the group has finished; its hash weighs cost in the group's load.
    void done(const QString &group, qint64 nowMs, double cost = 1, bool trusted = false);

    int inPool() const { return m_inPool; }
    int running() const { return m_running; }
    // The group's load at that time: what its hashes weighed lately, faded, and the hashes it has waiting.
    double load(const QString &group, qint64 nowMs) const;

private:
    struct Waiter
    {
        Ticket ticket;
        QString group;
        bool trusted = false;
        qint64 sinceMs = 0;
    };
    struct Use
    {
        double weight = 0;
        qint64 atMs = 0;
        double at(qint64 nowMs) const
        {
            return weight * std::exp2(-double(qMax<qint64>(0, nowMs - atMs)) / double(kHalfLifeMs));
        }
    };
    void stopWaiting(const QString &group);
    void leave(const QString &group, bool trusted);
    // The waiter to grant next: the lightest trusted one, else the lightest anonymous one (oldest among equals).
    size_t next(qint64 nowMs) const;
    void prune(qint64 nowMs);

    int m_slots;
    int m_running = 0;
    int m_inPool = 0;
    int m_trustedInPool = 0;
    Ticket m_next = 1;
    std::vector<Waiter> m_waiting;         // in order of arrival
    QHash<QString, int> m_perGroup;        // in the pool, waiting or running
    QHash<QString, int> m_waitingPerGroup; // waiting
    QHash<QString, Use> m_ran;             // hashes run lately
    qsizetype m_pruneAt = 4096;
};

// Argon2id (libsodium) of the scrambled text, at the parameters set by configureHashing (memory-hard: few at a
// time). Hashes run in a bounded pool admitted by HashAdmission over the caller's addressGroup; a caller refused
// there gets HashingBusy at once instead of a worker held waiting.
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
// peer: the caller's address; account: the account of the device token the caller holds (its hashes are admitted
// as trusted, by that account), or empty.
QString hashPassword(const QString &scrambled, const QString &peer = QString(), const QString &account = QString());
bool verifyPassword(const QString &storedHash, const QString &scrambled, const QString &peer = QString(),
                    const QString &account = QString());
// Hashes running or waiting in the pool now (for tests and figures).
int hashesInPool();
// Runs fn in one of the pool's slots on behalf of that address (HashingBusy when it is refused); for tests that
// need the pool held.
void runInHashPool(const QString &peer, const std::function<void()> &fn);
// Whether a stored hash was made with other parameters than the current ones (it is redone at the next sign-in).
bool hashNeedsUpgrade(const QString &storedHash);
// Spends the time of one verification, so unknown users answer as slowly as known ones.
void burnVerification(const QString &scrambled, const QString &peer = QString(), const QString &account = QString());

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

// The device tokens: a program that signed in as an account is given a token of that account (its cookie
// KZQDEVICE) and sends it at its next sign-ins, which are then known ones. A token is the account's name, the time
// it was given and a keyed MAC (HMAC-SHA-512/256) of both under the server's own key, a random key kept in the
// data folder (device.key, 0600; made at the first start), so only this server makes tokens it takes. A token
// grants nothing by itself (the password is checked as ever); it lasts kLifetimeSeconds, and each sign-in with it
// gives a new one.
class DeviceTokens
{
public:
    static constexpr qint64 kLifetimeSeconds = 90 * 24 * 3600;
    static constexpr qsizetype kMaxLength = 512; // longer cookie values are no token
    // Reads the key at that path, or makes it; throws std::runtime_error when it can be neither read nor made.
    explicit DeviceTokens(const QString &keyPath);
    QString issue(const QString &account, qint64 now) const;
    // The account the token names when its MAC holds and it is still in its lifetime; empty otherwise.
    QString accountOf(const QString &token, qint64 now) const;

private:
    QByteArray mac(const QByteArray &text) const;
    QByteArray m_key;
};

// Counts failures per key; blocks the key for a while after too many.
class Throttle
{
public:
    Throttle(int maxFailures, qint64 windowSeconds) : m_max(maxFailures), m_window(windowSeconds) {}
    bool blocked(const QString &key, qint64 now) { return blockedFor(key, now) > 0; }
    // The seconds the key stays blocked (0: not blocked).
    qint64 blockedFor(const QString &key, qint64 now);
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
