/*
 * Counts failures per key in one hash guarded by one mutex. Reaching the maximum within the window
 * blocks the key for one window length and restarts its count.
 */
#include "server/security/throttle.h"

#include <cassert>

namespace kzq {

qint64 Throttle::blockedFor(const QString &key, qint64 now)
{
    std::lock_guard g(m_mutex);
    auto it = m_entries.find(key);
    return it != m_entries.end() && it->blockedUntil > now ? it->blockedUntil - now : 0;
}

void Throttle::failure(const QString &key, qint64 now)
{
    std::lock_guard g(m_mutex);
    Entry &e = m_entries[key];
    if (now - e.first > m_window) {
        e.failures = 0;
        e.first = now;
    }
    // With a maximum of 3 and a window of 60, failures at 0, 10 and 20 block the key until 80.
    if (++e.failures >= m_max) {
        e.blockedUntil = now + m_window;
        e.failures = 0;
        e.first = now;
    }
    // A key that reaches the limit is blocked and counts again from nothing.
    assert(e.failures >= 0 && e.failures < m_max);
}

void Throttle::prune(qint64 now)
{
    std::lock_guard g(m_mutex);
    // Drops only the entries that are neither blocked nor still inside their window.
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = (it->blockedUntil <= now && now - it->first > m_window) ? m_entries.erase(it) : std::next(it);
}

void Throttle::reset(const QString &key)
{
    std::lock_guard g(m_mutex);
    m_entries.remove(key);
}

} // namespace kzq
