/*
 * Wraps libsodium's Argon2id password hashing behind one shared, bounded pool, and adds random
 * tokens, temporary passwords, SHA-256 digests, database-backed sessions and per-key failure
 * throttles. hashPassword, verifyPassword and burnVerification each send their work through
 * pool().run. That call admits the caller by peer, blocks it until a slot is granted, and frees
 * the slot when the work returns or throws. The hash parameters live in two atomics that
 * configureHashing sets and each call reads, so a change applies to later hashes. SessionStore
 * keeps only a digest of each token and takes the database lock for every statement; Throttle
 * guards its map with its own mutex.
 */
#include "server/security.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <thread>
#include <sodium.h>
#include <stdexcept>

namespace kzq {

namespace {

// Initialises libsodium on the first call only, since the static's initialiser runs once. Its
// result is kept, so a failed initialisation throws on every later call as well.
void ensureSodium()
{
    static const int rc = sodium_init();
    if (rc < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

// Hashing slots shared by every request. Waiting peers are served in turn (one hash each per round), so a flood
// from some addresses delays another address by about one round, not by the whole flood. Admission is fair by
// address: one with nothing in the pool always gets a turn; one with kPerPeer or more waits only while fewer than
// kSoftCap are in the pool. When kHardCap are in, the busiest address's newest waiter gives way (the newcomer
// itself when its address is that busiest one) and is refused at once rather than holding a worker.
class HashPool
{
public:
    static constexpr int kPerPeer = 8;
    static constexpr int kSoftCap = 24;
    static constexpr int kHardCap = 40;

    // The floor of 1 leaves grant() at least one slot to hand out; 0 or a negative count becomes
    // 1.
    void setSlots(int n)
    {
        std::lock_guard g(m_mutex);
        m_slots = qMax(1, n);
    }

    int inPool()
    {
        std::lock_guard g(m_mutex);
        return m_inPool;
    }

    // Admits the caller under the lock and queues its ticket behind its peer's earlier waiters. It
    // then blocks until grant() marks the ticket granted or makeRoomFor() marks it refused, and
    // runs fn outside the lock. Example: a peer with 8 in the pool is refused while 24 or more are
    // in, but let in when 23 are in.
    template <class F> auto run(const QString &peer, F &&fn)
    {
        // Lives on this thread's stack; the queues hold only its address, and the thread stays in
        // the wait below until grant() or makeRoomFor() has taken it off its queue.
        Ticket t;
        {
            std::unique_lock lock(m_mutex);
            const int mine = m_perPeer.value(peer);
            if (mine >= kPerPeer && m_inPool >= kSoftCap)
                throw HashingBusy();
            if (m_inPool >= kHardCap && !makeRoomFor(mine))
                throw HashingBusy();
            ++m_inPool;
            m_perPeer[peer] = mine + 1;
            auto &queue = m_waiting[peer];
            // A peer joins the rotation only when it has no waiter yet, so it appears in m_turn at
            // most once.
            if (queue.empty())
                m_turn.push_back(peer);
            queue.push_back(&t);
            // A slot may already be free, so granting here can start this very ticket without any
            // wait.
            grant();
            m_cv.wait(lock, [&] { return t.granted || t.refused; });
            if (t.refused)
                throw HashingBusy();
        }
        // Destroyed when run returns or fn throws, so in both cases the slot and the peer's count
        // are given back and the next waiter is started.
        struct Release
        {
            HashPool &pool;
            const QString &peer;
            ~Release()
            {
                std::lock_guard g(pool.m_mutex);
                --pool.m_running;
                --pool.m_inPool;
                pool.leave(peer);
                pool.grant();
                pool.m_cv.notify_all();
            }
        } release{*this, peer};
        return fn();
    }

private:
    // Written under m_mutex by grant() or makeRoomFor(), and read by its own thread in the wait
    // predicate.
    struct Ticket
    {
        bool granted = false;
        bool refused = false;
    };

    // Removes the entry at zero, so m_perPeer holds only peers that have something in the pool.
    void leave(const QString &peer)
    {
        if (--m_perPeer[peer] <= 0)
            m_perPeer.remove(peer);
    }

    // The pool is full: refuses the newest waiter of the busiest address that has one waiting, unless the newcomer
    // (with `mine` in the pool) is of an address at least as busy. Answers whether the newcomer may come in.
    bool makeRoomFor(int mine)
    {
        QString busiest;
        int most = 0;
        // Only addresses with a waiter are weighed, because only a waiter can be refused; a
        // running hash cannot be taken back.
        for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it) {
            const int n = m_perPeer.value(it.key());
            if (n > most)
                busiest = it.key(), most = n;
        }
        // Ties go against the newcomer: with mine 3 and most 3 it is refused. A newcomer with
        // nothing in the pool (mine 0) passes this test.
        if (mine > 0 && mine >= most)
            return false;
        if (busiest.isEmpty())
            return true; // every hash in the pool is running: an address with nothing in it still gets its turn
        auto it = m_waiting.find(busiest);
        // The newest waiter of that address gives way, so its older waiters keep their place.
        Ticket *victim = it->back();
        it->pop_back();
        if (it->empty()) {
            m_waiting.erase(it);
            // An address with no waiter left also leaves the rotation, which keeps m_turn and the
            // keys of m_waiting the same set.
            m_turn.erase(std::find(m_turn.begin(), m_turn.end(), busiest));
        }
        victim->refused = true;
        // The refused waiter leaves the count here, so the newcomer's increment in run brings
        // m_inPool back to kHardCap.
        --m_inPool;
        leave(busiest);
        // Wakes the refused thread, which sees its flag and throws HashingBusy.
        m_cv.notify_all();
        return true;
    }

    // Hands out free slots one address at a time. Each turn takes the oldest ticket of the front
    // peer and, if that peer has more waiting, moves it to the back. Example: queues A:[a1,a2] and
    // B:[b1] with two free slots grant a1 and then b1, leaving a2 for the next free slot.
    void grant()
    {
        while (m_running < m_slots && !m_turn.empty()) {
            const QString peer = m_turn.front();
            m_turn.pop_front();
            auto it = m_waiting.find(peer);
            Ticket *t = it->front();
            it->pop_front();
            if (it->empty())
                m_waiting.erase(it);
            else
                m_turn.push_back(peer);
            t->granted = true;
            ++m_running;
        }
        // Notifies even when nothing was granted; each waiter rechecks its own ticket.
        m_cv.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_slots = 4;
    int m_running = 0;
    // Counts running and waiting hashes together; the counts in m_perPeer add up to it.
    int m_inPool = 0;
    QHash<QString, int> m_perPeer;
    QHash<QString, std::deque<Ticket *>> m_waiting;
    std::deque<QString> m_turn;
};

// A single pool for the process, built on first use.
HashPool &pool()
{
    static HashPool p;
    return p;
}

// Argon2id memory in KiB and pass count; each hash reads them afresh.
std::atomic<int> g_memoryKib{19456};
std::atomic<int> g_iterations{2};

} // namespace

void configureHashing(const HashParameters &params, int slots)
{
    // Floors of 8 KiB and one pass keep the parameters from dropping to zero or below.
    g_memoryKib = qMax(8, params.memoryKib);
    g_iterations = qMax(1, params.iterations);
    // A non-positive slot count takes the hardware thread count clamped to 1..8; a reported 0
    // becomes 1.
    if (slots <= 0)
        slots = qBound(1, int(std::thread::hardware_concurrency()), 8);
    pool().setSlots(slots);
}

// The parameters are read before queueing, so a reconfiguration while this call waits does not
// change this hash. libsodium's string output carries the salt and the parameters, so
// verifyPassword needs nothing else.
QString hashPassword(const QString &scrambled, const QString &peer)
{
    ensureSodium();
    const QByteArray p = scrambled.toUtf8();
    const unsigned long long ops = unsigned(g_iterations.load());
    // Example: the default 19456 KiB gives 19456 × 1024 = 19,922,944 bytes.
    const size_t mem = size_t(g_memoryKib.load()) * 1024;
    return pool().run(peer, [&] {
        char out[crypto_pwhash_STRBYTES];
        // The throw passes out through run, whose Release still frees the slot.
        if (crypto_pwhash_str_alg(out, p.constData(), quint64(p.size()), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
            throw std::runtime_error("out of memory while hashing");
        return QString::fromLatin1(out);
    });
}

bool verifyPassword(const QString &storedHash, const QString &scrambled, const QString &peer)
{
    ensureSodium();
    // An empty stored hash is refused before it takes a slot, so it costs no pool time.
    if (storedHash.isEmpty())
        return false;
    const QByteArray h = storedHash.toLatin1();
    const QByteArray p = scrambled.toUtf8();
    // The stored string supplies its own salt and parameters, so hashes made with older parameters
    // still verify.
    return pool().run(peer,
                      [&] { return crypto_pwhash_str_verify(h.constData(), p.constData(), quint64(p.size())) == 0; });
}

int hashesInPool()
{
    return pool().inPool();
}

// A stored hash counts as needing an upgrade whenever libsodium's check is non-zero, which
// includes a string it cannot parse.
bool hashNeedsUpgrade(const QString &storedHash)
{
    ensureSodium();
    const QByteArray h = storedHash.toLatin1();
    return crypto_pwhash_str_needs_rehash(h.constData(), unsigned(g_iterations.load()),
                                          size_t(g_memoryKib.load()) * 1024) != 0;
}

// Verifies against a throwaway hash so the caller spends one pool turn and the time of a real
// verification; the result is ignored.
void burnVerification(const QString &scrambled, const QString &peer)
{
    // A hash at the current parameters, made once per parameter set, so its verification costs what a real one does.
    static std::mutex m;
    static QString dummy;
    static int madeFor = 0;
    QString h;
    {
        std::lock_guard g(m);
        // Example with the defaults: 19456 × 64 + 2 = 1245186. A change of either parameter alone
        // gives a different key, so the hash is made again.
        const int key = g_memoryKib.load() * 64 + g_iterations.load();
        if (dummy.isEmpty() || madeFor != key) {
            // Made while m is held, so concurrent callers wait for one hash instead of each making
            // their own. It runs under its own peer name, not the caller's.
            dummy = hashPassword(randomToken(), QStringLiteral("\x01dummy"));
            madeFor = key;
        }
        // Copied out so that the verification runs after m is released.
        h = dummy;
    }
    verifyPassword(h, scrambled, peer);
}

// Hex doubles the length: 16 bytes give 32 characters.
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
    // The terminating NUL is left out of the count, so randombytes_uniform picks evenly among the
    // 56 symbols.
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

// Only this digest reaches the database, so a stored key does not give back the cookie.
QString sessionKey(const QString &token)
{
    return sha256Hex(token.toUtf8());
}

// Stores the row with expiry lastSeen + idle and returns the raw token, which is kept nowhere.
// Example: idle 1800 and lastSeen 1000 expire at 2800.
QString SessionStore::open(const Session &s)
{
    const QString token = randomToken(32);
    auto g = m_db.lock();
    m_db.exec("INSERT INTO sessao (chave, utilizador, flag, nif, iniciada_em, usada_em, expira_em)"
              " VALUES (?,?,?,?,?,?,?)",
              sessionKey(token), s.user, qint64(s.flag), s.nif, s.signedInAt, s.lastSeen, s.lastSeen + m_idle);
    return token;
}

std::optional<Session> SessionStore::find(const QString &token, qint64 now)
{
    if (token.isEmpty())
        return std::nullopt;
    const QString key = sessionKey(token);
    auto g = m_db.lock();
    Session s;
    qint64 expires = 0;
    {
        auto q =
            m_db.query("SELECT utilizador, flag, nif, iniciada_em, usada_em, expira_em FROM sessao WHERE chave=?", key);
        if (!q.next())
            return std::nullopt;
        s = Session{q.text(0), int(q.integer(1)), q.text(2), q.integer(3), q.integer(4)};
        expires = q.integer(5);
    }
    // Example: with an expiry of 2800, a lookup at 2800 still finds the session and one at 2801
    // deletes it.
    if (expires < now) {
        m_db.exec("DELETE FROM sessao WHERE chave=?", key);
        return std::nullopt;
    }
    // At most one write a second per session.
    if (s.lastSeen != now)
        m_db.exec("UPDATE sessao SET usada_em=?, expira_em=? WHERE chave=?", now, now + m_idle, key);
    s.lastSeen = now;
    return s;
}

void SessionStore::close(const QString &token)
{
    if (token.isEmpty())
        return;
    auto g = m_db.lock();
    m_db.exec("DELETE FROM sessao WHERE chave=?", sessionKey(token));
}

void SessionStore::closeUser(const QString &user)
{
    auto g = m_db.lock();
    m_db.exec("DELETE FROM sessao WHERE utilizador=?", user);
}

// Deletes every row whose expiry is already past; a row expiring exactly at now is kept.
void SessionStore::prune(qint64 now)
{
    auto g = m_db.lock();
    m_db.exec("DELETE FROM sessao WHERE expira_em < ?", now);
}

qsizetype SessionStore::size()
{
    auto g = m_db.lock();
    auto q = m_db.query("SELECT COUNT(*) FROM sessao");
    q.next();
    return q.integer(0);
}

bool Throttle::blocked(const QString &key, qint64 now)
{
    std::lock_guard g(m_mutex);
    auto it = m_entries.find(key);
    // A key with no entry is not blocked, and a block ends at blockedUntil itself.
    return it != m_entries.end() && it->blockedUntil > now;
}

void Throttle::failure(const QString &key, qint64 now)
{
    std::lock_guard g(m_mutex);
    Entry &e = m_entries[key];
    // A new entry has first 0, so for any now later than the window its count starts here with
    // first = now.
    if (now - e.first > m_window) {
        e.failures = 0;
        e.first = now;
    }
    // Reaching m_max blocks the key for one window and starts a fresh count. Example: max 5 and
    // window 300, with five failures between 0 and 100, block until 400.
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
