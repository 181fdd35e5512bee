/*
 * Runs Argon2id hashing and verification through one process-wide pool whose admission and order
 * HashAdmission decides. Each finished hash is weighed by its outcome. run picks the caller's
 * group: the lowercased account when a device token names one, or else the address group. It
 * enters that group under the mutex and waits until its ticket appears in m_granted or m_refused.
 * Release then reports the cost that fn set and grants the next waiters.
 */
#include "server/security/hashing.h"
#include "server/security/address_group.h"
#include "server/security/admission.h"
#include "server/security/sodium_init.h"
#include "server/security/tokens.h"

#include <atomic>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sodium.h>
#include <thread>
#include <unordered_set>

namespace kzq {

namespace {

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
        // Lowercasing makes differently cased spellings of an account share one group.
        const QString group = trusted ? account.toLower() : addressGroup(peer);
        {
            std::unique_lock lock(m_mutex);
            HashAdmission::Ticket evicted = 0;
            const HashAdmission::Ticket t = m_admission.enter(group, nowMs(), &evicted, trusted);
            if (evicted) {
                assert(!m_granted.count(evicted)); // only a waiter gives way
                // The evicted waiter's ticket is recorded before the notifications below, so that
                // thread wakes to find it and throw.
                m_refused.insert(evicted);
            }
            if (!t) {
                m_cv.notify_all();
                throw HashingBusy();
            }
            grant();
            m_cv.wait(lock, [&] { return m_granted.count(t) || m_refused.count(t); });
            // Each waiter erases its own ticket, so both sets hold only tickets that are still to
            // be picked up.
            if (m_refused.erase(t))
                throw HashingBusy();
            m_granted.erase(t);
        }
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
        // fn receives cost by reference; Release reads it in its destructor once fn has returned
        // or thrown.
        return fn(release.cost);
    }

private:
    // A steady clock keeps the fading and ageing in admission from jumping when the wall clock is
    // changed.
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
    std::unordered_set<HashAdmission::Ticket> m_granted, m_refused;
};

HashPool &pool()
{
    static HashPool p;
    return p;
}

std::atomic<int> g_memoryKib{19456};
std::atomic<int> g_iterations{2};

} // namespace

void configureHashing(const HashParameters &params, int slots)
{
    g_memoryKib = qMax(8, params.memoryKib);
    g_iterations = qMax(1, params.iterations);
    if (slots <= 0)
        slots = qBound(1, int(std::thread::hardware_concurrency()), 8);
    pool().setSlots(slots);
}

QString hashPassword(const QString &scrambled, const QString &peer, const QString &account)
{
    ensureSodium();
    const QByteArray p = scrambled.toUtf8();
    const unsigned long long ops = unsigned(g_iterations.load());
    const size_t mem = size_t(g_memoryKib.load()) * 1024;
    return pool().run(peer, account, [&](double &cost) {
        char out[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str_alg(out, p.constData(), quint64(p.size()), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
            throw std::runtime_error("out of memory while hashing");
        // Setting a password weighs 0.25, a quarter of a failed check.
        cost = HashAdmission::kKnownPasswordCost; // a password set
        return QString::fromLatin1(out);
    });
}

bool verifyPassword(const QString &storedHash, const QString &scrambled, const QString &peer, const QString &account)
{
    ensureSodium();
    if (storedHash.isEmpty())
        return false;
    const QByteArray h = storedHash.toLatin1();
    const QByteArray p = scrambled.toUtf8();
    return pool().run(peer, account, [&](double &cost) {
        const bool ok = crypto_pwhash_str_verify(h.constData(), p.constData(), quint64(p.size())) == 0;
        // A confirmed password weighs -1 and lightens the group. Example: two failures and one
        // success add up to about 1 before fading.
        cost = ok ? HashAdmission::kConfirmedPasswordCost : 1;
        return ok;
    });
}

int hashesInPool()
{
    return pool().inPool();
}

void runInHashPool(const QString &peer, const std::function<void()> &fn)
{
    // Runs fn as an anonymous turn of the peer's group, at the default cost of 1.
    pool().run(peer, QString(), [&](double &) { fn(); });
}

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
        const int key = g_memoryKib.load() * 64 + g_iterations.load();
        if (dummy.isEmpty() || madeFor != key) {
            // Made without an account, so it enters as an anonymous hash under its own group name.
            dummy = hashPassword(randomToken(), QStringLiteral("\x01dummy"));
            madeFor = key;
        }
        h = dummy;
    }
    // The caller's account is passed on, so a trusted sign-in spends its time in its account's
    // group.
    verifyPassword(h, scrambled, peer, account);
}

} // namespace kzq
