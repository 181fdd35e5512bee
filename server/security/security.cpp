/*
 * Salts and hashes passwords with Argon2id, verifies them, issues and checks device tokens, keeps
 * sessions in the database and counts failures per key. Every hash and verification goes through
 * one process-wide HashPool: the pool asks HashAdmission whether a caller enters, which waiters
 * run when slots free up, and what each finished hash weighed in its group's load. HashAdmission
 * itself holds no lock and is only called under the pool's mutex. The Argon2 parameters live in
 * atomics set by configureHashing and are read as each hash starts.
 */
#include "server/security/security.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <sodium.h>
#include <stdexcept>
#include <thread>
#include <unordered_set>

namespace kzq {

namespace {

// The function-local static runs sodium_init once, thread-safely; later calls reuse its result, so
// a failed initialisation throws on every call.
void ensureSodium()
{
    static const int rc = sodium_init();
    if (rc < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

// Hashing slots shared by every request, admitted by HashAdmission. A waiter blocks on its ticket until it is
// granted a slot or refused (given way to a lighter newcomer).
class HashPool
{
public:
    void setSlots(int n)
    {
        std::lock_guard g(m_mutex);
        m_admission.setSlots(n);
    }

    int inPool()
    {
        std::lock_guard g(m_mutex);
        return m_admission.inPool();
    }

    // account: the account of the caller's device token (its hashes come in as trusted, counted by the account),
    // or empty.
    template <class F> auto run(const QString &peer, const QString &account, F &&fn)
    {
        const bool trusted = !account.isEmpty();
        // Account names are lowercased so that case variants share one trusted group; anonymous
        // callers count by addressGroup, so a whole IPv6 /64 shares one load.
        const QString group = trusted ? account.toLower() : addressGroup(peer);
        {
            std::unique_lock lock(m_mutex);
            HashAdmission::Ticket evicted = 0;
            // A waiter pushed out to make room is put in m_refused; the notify in grant() wakes
            // its thread, which then throws HashingBusy.
            const HashAdmission::Ticket t = m_admission.enter(group, nowMs(), &evicted, trusted);
            if (evicted)
                m_refused.insert(evicted);
            // A refused newcomer throws at once and never waits on the condition variable.
            if (!t) {
                m_cv.notify_all();
                throw HashingBusy();
            }
            // The newcomer may get a free slot right away, since grant() may pick it over older
            // waiters.
            grant();
            m_cv.wait(lock, [&] { return m_granted.count(t) || m_refused.count(t); });
            // An evicted ticket was already taken out of the counts by enter(), so it throws
            // without calling done().
            if (m_refused.erase(t))
                throw HashingBusy();
            m_granted.erase(t);
        }
        // The destructor runs whether fn returns or throws, so the slot is always given back and
        // the next waiters are granted; a hash that throws before it sets cost weighs 1.
        struct Release
        {
            HashPool &pool;
            const QString &group;
            bool trusted;
            double cost = 1; // what fn sets; a hash that failed counts whole
            ~Release()
            {
                std::lock_guard g(pool.m_mutex);
                pool.m_admission.done(group, nowMs(), cost, trusted);
                pool.grant();
            }
        } release{*this, group, trusted};
        return fn(release.cost);
    }

private:
    // A steady clock is used, so wall-clock changes cannot make loads fade too fast or grow back.
    static qint64 nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void grant()
    {
        for (const HashAdmission::Ticket t : m_admission.grant(nowMs()))
            m_granted.insert(t);
        m_cv.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cv;
    HashAdmission m_admission;
    // Tickets handed out by grant() or refused by enter(), each kept until its waiting thread
    // erases it.
    std::unordered_set<HashAdmission::Ticket> m_granted, m_refused;
};

HashPool &pool()
{
    static HashPool p;
    return p;
}

// These are atomic, so hashes read the parameters without the pool's lock; a change applies to
// hashes begun after it.
std::atomic<int> g_memoryKib{19456};
std::atomic<int> g_iterations{2};

} // namespace

QString addressGroup(const QString &address)
{
    const QByteArray text = address.toLatin1();
    unsigned char a[16];
    // Text without a colon (IPv4 or no address) and text that does not parse as IPv6 are returned
    // unchanged.
    if (!address.contains(QLatin1Char(':')) || inet_pton(AF_INET6, text.constData(), a) != 1)
        return address;
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(mapped, mapped + 12, a)) {
        char v4[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, a + 12, v4, sizeof v4);
        return QString::fromLatin1(v4);
    }
    std::fill(a + 8, a + 16, 0);
    char v6[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, a, v6, sizeof v6);
    return QString::fromLatin1(v6) + QStringLiteral("/64");
}

// Faded weight plus waiters: a weight of 4 left 60 s ago with 3 waiting gives 4·½ + 3 = 5.
double HashAdmission::load(const QString &group, qint64 nowMs) const
{
    const auto it = m_ran.constFind(group);
    return (it == m_ran.constEnd() ? 0 : it->at(nowMs)) + m_waitingPerGroup.value(group);
}

HashAdmission::Ticket HashAdmission::enter(const QString &group, qint64 nowMs, Ticket *evicted, bool trusted)
{
    *evicted = 0;
    // A trusted newcomer is refused once its account has 2 in the pool or 40 trusted are in; an
    // anonymous one only when its group has 8 or more and the pool holds at least 24.
    if (trusted ? (m_perGroup.value(group) >= kPerAccount || m_trustedInPool >= kHardCap)
                : (m_perGroup.value(group) >= kPerGroup && m_inPool >= kSoftCap))
        return 0;
    // The scan runs from the newest waiter and keeps a strictly heavier load, so among equally
    // heavy groups the newest waiter is chosen.
    if (m_inPool >= kHardCap) {
        // The newest anonymous waiter of the heaviest group gives way, if the newcomer is trusted or of a lighter
        // group; a trusted newcomer with no anonymous waiter to take the place of comes in all the same.
        size_t victim = m_waiting.size();
        double heaviest = -std::numeric_limits<double>::infinity(); // loads go below 0
        for (size_t i = m_waiting.size(); i-- > 0;)
            if (!m_waiting[i].trusted)
                if (const double l = load(m_waiting[i].group, nowMs); l > heaviest)
                    heaviest = l, victim = i;
        // An anonymous newcomer gets in only by displacing a waiter of a strictly heavier group.
        if (!trusted && (victim == m_waiting.size() || load(group, nowMs) >= heaviest))
            return 0;
        // With no anonymous waiter to remove, a trusted newcomer still enters, so m_inPool can
        // exceed kHardCap.
        if (victim < m_waiting.size()) {
            const Waiter out = m_waiting[victim];
            m_waiting.erase(m_waiting.begin() + qsizetype(victim));
            stopWaiting(out.group);
            leave(out.group, false);
            *evicted = out.ticket;
        }
    }
    // A full pool whose hashes all run (more slots than its cap) still lets a newcomer in.
    const Ticket t = m_next++;
    m_waiting.push_back(Waiter{t, group, trusted, nowMs});
    ++m_inPool;
    m_trustedInPool += trusted ? 1 : 0;
    ++m_perGroup[group];
    ++m_waitingPerGroup[group];
    return t;
}

// Once a trusted waiter is chosen, anonymous ones are skipped; an earlier pick is replaced only by
// a trusted one over an anonymous one or by a strictly lower load, so ties go to the oldest.
size_t HashAdmission::next(qint64 nowMs) const
{
    size_t best = m_waiting.size();
    double lightest = 0;
    for (size_t i = 0; i < m_waiting.size(); ++i) {
        const Waiter &w = m_waiting[i];
        if (best < m_waiting.size() && m_waiting[best].trusted && !w.trusted)
            continue;
        // Anonymous ageing: a group of load 4 whose waiter has waited 3 s counts as 1, ahead of a
        // fresh waiter of load 2.
        const double l = load(w.group, nowMs) - (w.trusted ? 0 : double(nowMs - w.sinceMs) / double(kAgeMs));
        if (best == m_waiting.size() || (w.trusted && !m_waiting[best].trusted) || l < lightest)
            lightest = l, best = i;
    }
    return best;
}

// Granted tickets leave m_waiting but stay counted in m_inPool and m_perGroup until done().
std::vector<HashAdmission::Ticket> HashAdmission::grant(qint64 nowMs)
{
    std::vector<Ticket> out;
    while (m_running < m_slots && !m_waiting.empty()) {
        const size_t best = next(nowMs);
        const Waiter w = m_waiting[best];
        m_waiting.erase(m_waiting.begin() + qsizetype(best));
        stopWaiting(w.group);
        out.push_back(w.ticket);
        ++m_running;
    }
    return out;
}

void HashAdmission::done(const QString &group, qint64 nowMs, double cost, bool trusted)
{
    --m_running;
    leave(group, trusted);
    Use &u = m_ran[group];
    // Example: a fresh group that confirms a password goes from 0 to −1; further confirmations
    // lower it to at most −8 (kLightest).
    u.weight = qMax(kLightest, u.at(nowMs) + cost);
    u.atMs = nowMs;
    if (m_ran.size() > m_pruneAt)
        prune(nowMs);
}

void HashAdmission::stopWaiting(const QString &group)
{
    if (--m_waitingPerGroup[group] <= 0)
        m_waitingPerGroup.remove(group);
}

// Keys whose count drops to zero are removed, so m_perGroup holds only groups in the pool, which
// prune() relies on.
void HashAdmission::leave(const QString &group, bool trusted)
{
    --m_inPool;
    m_trustedInPool -= trusted ? 1 : 0;
    if (--m_perGroup[group] <= 0)
        m_perGroup.remove(group);
}

// The abs covers negative weights: a weight of 1 fades below 0.05 after about 4.3 half-lives, some
// four and a half minutes.
void HashAdmission::prune(qint64 nowMs)
{
    // Groups whose use has faded are forgotten; past a hard bound (a flood from more addresses than that in a few
    // minutes) every group not in the pool is.
    for (auto it = m_ran.begin(); it != m_ran.end();)
        it = (!m_perGroup.contains(it.key()) && std::abs(it->at(nowMs)) < 0.05) ? m_ran.erase(it) : std::next(it);
    constexpr qsizetype kMostGroups = 65536;
    if (m_ran.size() > kMostGroups)
        for (auto it = m_ran.begin(); it != m_ran.end();)
            it = m_perGroup.contains(it.key()) ? std::next(it) : m_ran.erase(it);
    // The next prune waits until the map doubles, with 4096 as the floor, so pruning is not
    // repeated on every done().
    m_pruneAt = qMax<qsizetype>(4096, m_ran.size() * 2);
}

void configureHashing(const HashParameters &params, int slots)
{
    g_memoryKib = qMax(8, params.memoryKib);
    g_iterations = qMax(1, params.iterations);
    // hardware_concurrency can answer 0, so the bound keeps at least one slot and at most 8.
    if (slots <= 0)
        slots = qBound(1, int(std::thread::hardware_concurrency()), 8);
    pool().setSlots(slots);
}

QString hashPassword(const QString &scrambled, const QString &peer, const QString &account)
{
    ensureSodium();
    const QByteArray p = scrambled.toUtf8();
    // The parameters are read before the caller enters the pool, so a hash that waits still uses
    // the values current at the call.
    const unsigned long long ops = unsigned(g_iterations.load());
    const size_t mem = size_t(g_memoryKib.load()) * 1024;
    return pool().run(peer, account, [&](double &cost) {
        char out[crypto_pwhash_STRBYTES];
        // libsodium writes a NUL-terminated ASCII string that holds the algorithm, parameters,
        // salt and hash, so verification needs nothing else.
        if (crypto_pwhash_str_alg(out, p.constData(), quint64(p.size()), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
            throw std::runtime_error("out of memory while hashing");
        cost = HashAdmission::kKnownPasswordCost; // a password set
        return QString::fromLatin1(out);
    });
}

bool verifyPassword(const QString &storedHash, const QString &scrambled, const QString &peer, const QString &account)
{
    ensureSodium();
    // An empty stored hash fails at once, with no time spent and nothing added to any group's
    // load.
    if (storedHash.isEmpty())
        return false;
    const QByteArray h = storedHash.toLatin1();
    const QByteArray p = scrambled.toUtf8();
    return pool().run(peer, account, [&](double &cost) {
        const bool ok = crypto_pwhash_str_verify(h.constData(), p.constData(), quint64(p.size())) == 0;
        // A confirmed password lowers the group's load by 1; a wrong one raises it by 1.
        cost = ok ? HashAdmission::kConfirmedPasswordCost : 1;
        return ok;
    });
}

int hashesInPool()
{
    return pool().inPool();
}

// Always admitted as anonymous, and its cost stays at the default 1.
void runInHashPool(const QString &peer, const std::function<void()> &fn)
{
    pool().run(peer, QString(), [&](double &) { fn(); });
}

// A nonzero answer covers both a hash made with other parameters and a string libsodium cannot
// read.
bool hashNeedsUpgrade(const QString &storedHash)
{
    ensureSodium();
    const QByteArray h = storedHash.toLatin1();
    return crypto_pwhash_str_needs_rehash(h.constData(), unsigned(g_iterations.load()),
                                          size_t(g_memoryKib.load()) * 1024) != 0;
}

void burnVerification(const QString &scrambled, const QString &peer, const QString &account)
{
    // A hash at the current parameters, made once per parameter set, so its verification costs what a real one does.
    static std::mutex m;
    static QString dummy;
    static int madeFor = 0;
    QString h;
    {
        std::lock_guard g(m);
        // The dummy is remade whenever this key changes, that is, after configureHashing changes
        // memory or iterations.
        const int key = g_memoryKib.load() * 64 + g_iterations.load();
        if (dummy.isEmpty() || madeFor != key) {
            // The dummy is hashed under its own fixed peer text, not the caller's group; a
            // HashingBusy thrown here leaves the old dummy in place.
            dummy = hashPassword(randomToken(), QStringLiteral("\x01dummy"));
            madeFor = key;
        }
        h = dummy;
    }
    // A random password never matches, so this counts as one failed verification against the
    // caller's group, as a real wrong password would; the result is dropped.
    verifyPassword(h, scrambled, peer, account);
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
    // The size without the terminating NUL; randombytes_uniform picks each index without modulo
    // bias.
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

DeviceTokens::DeviceTokens(const QString &keyPath)
{
    ensureSodium();
    QFile f(keyPath);
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("the device token key " + keyPath.toStdString() +
                                     " cannot be read: " + f.errorString().toStdString());
        m_key = f.readAll();
        // A file of the wrong size is not used and is replaced by a new key below, which makes
        // every token issued under the old key fail.
        if (m_key.size() == crypto_auth_KEYBYTES)
            return;
        f.close();
    }
    // Made whole in a file that only the owner can read from its creation on, then put in place.
    m_key = QByteArray(crypto_auth_KEYBYTES, Qt::Uninitialized);
    crypto_auth_keygen(reinterpret_cast<unsigned char *>(m_key.data()));
    const QString tmp = keyPath + QStringLiteral(".new");
    // Removing a leftover .new file first lets the NewOnly open succeed.
    QFile::remove(tmp);
    QFile out(tmp);
    const bool written =
        out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
        out.write(m_key) == m_key.size() && out.flush();
    const QString error = out.errorString();
    out.close();
    // QFile::rename does not overwrite, so the old key file is removed first; on any failure the
    // temporary file is deleted before throwing.
    if (!written || (QFile::exists(keyPath) && !QFile::remove(keyPath)) || !QFile::rename(tmp, keyPath)) {
        QFile::remove(tmp);
        throw std::runtime_error("the device token key " + keyPath.toStdString() +
                                 " cannot be written: " + error.toStdString());
    }
}

// crypto_auth gives a 32-byte tag under the 32-byte key.
QByteArray DeviceTokens::mac(const QByteArray &text) const
{
    QByteArray out(crypto_auth_BYTES, Qt::Uninitialized);
    crypto_auth(reinterpret_cast<unsigned char *>(out.data()), reinterpret_cast<const unsigned char *>(text.data()),
                quint64(text.size()), reinterpret_cast<const unsigned char *>(m_key.constData()));
    return out;
}

// For account "ana" at 1000: "YW5h.1000." followed by the 43-character base64url tag.
QString DeviceTokens::issue(const QString &account, qint64 now) const
{
    const QByteArray text = account.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals) +
                            '.' + QByteArray::number(now);
    return QString::fromLatin1(text + '.' +
                               mac(text).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString DeviceTokens::accountOf(const QString &token, qint64 now) const
{
    if (token.isEmpty() || token.size() > kMaxLength)
        return {};
    const QByteArray t = token.toLatin1();
    // The tag comes after the last dot; neither base64url nor a decimal time contains a dot.
    const qsizetype last = t.lastIndexOf('.');
    if (last <= 0)
        return {};
    const QByteArray text = t.left(last);
    const auto given = QByteArray::fromBase64Encoding(t.mid(last + 1), QByteArray::Base64UrlEncoding |
                                                                           QByteArray::AbortOnBase64DecodingErrors);
    // The tag's size is checked before crypto_verify_32, which compares exactly 32 bytes in
    // constant time.
    if (!given || given.decoded.size() != crypto_auth_BYTES ||
        crypto_verify_32(reinterpret_cast<const unsigned char *>(given.decoded.constData()),
                         reinterpret_cast<const unsigned char *>(mac(text).constData())) != 0)
        return {};
    const qsizetype dot = text.indexOf('.');
    bool ok = false;
    const qint64 issued = text.mid(dot + 1).toLongLong(&ok);
    // Tokens up to 60 s in the future are taken, to allow for clock skew; older than
    // kLifetimeSeconds they are rejected.
    if (dot <= 0 || !ok || issued > now + 60 || now - issued > kLifetimeSeconds)
        return {};
    return QString::fromUtf8(QByteArray::fromBase64(text.left(dot), QByteArray::Base64UrlEncoding));
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Only this digest is stored, so the database holds no usable cookie.
QString sessionKey(const QString &token)
{
    return sha256Hex(token.toUtf8());
}

// 32 random bytes give a 64-character hex cookie; the row expires m_idle seconds after lastSeen.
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
        // The query stays in its own scope, so it is finished before the row is deleted or updated
        // below.
        auto q =
            m_db.query("SELECT utilizador, flag, nif, iniciada_em, usada_em, expira_em FROM sessao WHERE chave=?", key);
        if (!q.next())
            return std::nullopt;
        s = Session{q.text(0), int(q.integer(1)), q.text(2), q.integer(3), q.integer(4)};
        expires = q.integer(5);
    }
    // An expired session is deleted as soon as it is looked up.
    if (expires < now) {
        m_db.exec("DELETE FROM sessao WHERE chave=?", key);
        return std::nullopt;
    }
    // At most one write a second per session.
    if (s.lastSeen != now)
        m_db.exec("UPDATE sessao SET usada_em=?, expira_em=? WHERE chave=?", now, now + m_idle, key);
    // Each use moves the expiry to now + m_idle.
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

// Deletes only rows that have already expired.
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

// For a key blocked until 400, at 150 this answers 250.
qint64 Throttle::blockedFor(const QString &key, qint64 now)
{
    std::lock_guard g(m_mutex);
    auto it = m_entries.find(key);
    return it != m_entries.end() && it->blockedUntil > now ? it->blockedUntil - now : 0;
}

// With m_max 5 and a window of 300 s, the fifth failure within 300 s of the first blocks the key
// for 300 s and starts a new count.
void Throttle::failure(const QString &key, qint64 now)
{
    std::lock_guard g(m_mutex);
    Entry &e = m_entries[key];
    // A failure after the window has passed starts a new count.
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

// An entry is dropped once it is unblocked and its window has passed, so only keys that count no
// more are forgotten.
void Throttle::prune(qint64 now)
{
    std::lock_guard g(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = (it->blockedUntil <= now && now - it->first > m_window) ? m_entries.erase(it) : std::next(it);
}

// Clears the key's count and any block, as after a success.
void Throttle::reset(const QString &key)
{
    std::lock_guard g(m_mutex);
    m_entries.remove(key);
}

} // namespace kzq
