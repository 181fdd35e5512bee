#pragma once
// The hashing pool's admission: who comes in, who gives way when it is full, and who runs next.
#include <QHash>
#include <QString>
#include <cmath>
#include <vector>

namespace kzq {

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
// its account, device_tokens.h) is trusted: its group is the account, it runs before every anonymous waiter
// (lightest account first), an anonymous waiter gives way to it when the pool is full, and it is refused only when
// its account already has kPerAccount in the pool or kHardCap trusted ones are in. Not thread-safe: the pool calls it
// under its own lock. Times are in milliseconds.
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
    int m_inPool = 0; // always m_running plus the waiters
    int m_trustedInPool = 0;
    Ticket m_next = 1;
    std::vector<Waiter> m_waiting;         // in order of arrival
    QHash<QString, int> m_perGroup;        // in the pool, waiting or running
    QHash<QString, int> m_waitingPerGroup; // waiting
    QHash<QString, Use> m_ran;             // hashes run lately
    qsizetype m_pruneAt = 4096;
};

} // namespace kzq
