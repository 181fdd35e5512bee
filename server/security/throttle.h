#pragma once
// Failures counted per key (an account, an address group), and the key blocked for a while after too many.
#include <QHash>
#include <QString>
#include <cassert>
#include <mutex>

namespace kzq {

class Throttle
{
public:
    // Both at least 1 (the configuration's reader keeps them so).
    Throttle(int maxFailures, qint64 windowSeconds) : m_max(maxFailures), m_window(windowSeconds)
    {
        assert(maxFailures >= 1 && windowSeconds >= 1);
    }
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
