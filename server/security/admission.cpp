#include "server/security/admission.h"

#include <cassert>
#include <limits>

namespace kzq {

double HashAdmission::load(const QString &group, qint64 nowMs) const
{
    const auto it = m_ran.constFind(group);
    const double l = (it == m_ran.constEnd() ? 0 : it->at(nowMs)) + m_waitingPerGroup.value(group);
    // done() keeps every weight at kLightest or above, and fading only brings it nearer 0.
    assert(l >= kLightest);
    return l;
}

HashAdmission::Ticket HashAdmission::enter(const QString &group, qint64 nowMs, Ticket *evicted, bool trusted)
{
    assert(evicted);
    *evicted = 0;
    if (trusted ? (m_perGroup.value(group) >= kPerAccount || m_trustedInPool >= kHardCap)
                : (m_perGroup.value(group) >= kPerGroup && m_inPool >= kSoftCap))
        return 0;
    if (m_inPool >= kHardCap) {
        // The newest anonymous waiter of the heaviest group gives way, if the newcomer is trusted or of a lighter
        // group; a trusted newcomer with no anonymous waiter to take the place of comes in all the same.
        size_t victim = m_waiting.size();
        double heaviest = -std::numeric_limits<double>::infinity(); // loads go below 0
        for (size_t i = m_waiting.size(); i-- > 0;)
            if (!m_waiting[i].trusted)
                if (const double l = load(m_waiting[i].group, nowMs); l > heaviest)
                    heaviest = l, victim = i;
        if (!trusted && (victim == m_waiting.size() || load(group, nowMs) >= heaviest))
            return 0;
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
    assert(m_inPool == m_running + int(m_waiting.size()));
    assert(m_trustedInPool <= kHardCap);
    return t;
}

size_t HashAdmission::next(qint64 nowMs) const
{
    size_t best = m_waiting.size();
    double lightest = 0;
    for (size_t i = 0; i < m_waiting.size(); ++i) {
        const Waiter &w = m_waiting[i];
        if (best < m_waiting.size() && m_waiting[best].trusted && !w.trusted)
            continue;
        const double l = load(w.group, nowMs) - (w.trusted ? 0 : double(nowMs - w.sinceMs) / double(kAgeMs));
        if (best == m_waiting.size() || (w.trusted && !m_waiting[best].trusted) || l < lightest)
            lightest = l, best = i;
    }
    return best;
}

std::vector<HashAdmission::Ticket> HashAdmission::grant(qint64 nowMs)
{
    std::vector<Ticket> out;
    while (m_running < m_slots && !m_waiting.empty()) {
        const size_t best = next(nowMs);
        assert(best < m_waiting.size()); // some waiter is always the next one
        const Waiter w = m_waiting[best];
        m_waiting.erase(m_waiting.begin() + qsizetype(best));
        stopWaiting(w.group);
        out.push_back(w.ticket);
        ++m_running;
    }
    assert(m_inPool == m_running + int(m_waiting.size()));
    return out;
}

void HashAdmission::done(const QString &group, qint64 nowMs, double cost, bool trusted)
{
    // Only a granted ticket finishes, once.
    assert(m_running > 0);
    --m_running;
    leave(group, trusted);
    assert(m_inPool == m_running + int(m_waiting.size()));
    Use &u = m_ran[group];
    u.weight = qMax(kLightest, u.at(nowMs) + cost);
    u.atMs = nowMs;
    if (m_ran.size() > m_pruneAt)
        prune(nowMs);
}

void HashAdmission::stopWaiting(const QString &group)
{
    assert(m_waitingPerGroup.value(group) > 0);
    if (--m_waitingPerGroup[group] <= 0)
        m_waitingPerGroup.remove(group);
}

void HashAdmission::leave(const QString &group, bool trusted)
{
    assert(m_inPool > 0 && m_perGroup.value(group) > 0);
    assert(!trusted || m_trustedInPool > 0);
    --m_inPool;
    m_trustedInPool -= trusted ? 1 : 0;
    if (--m_perGroup[group] <= 0)
        m_perGroup.remove(group);
}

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
    m_pruneAt = qMax<qsizetype>(4096, m_ran.size() * 2);
}

} // namespace kzq
