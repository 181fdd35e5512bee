// The address groups and the hashing pool's admission, played step by step without a clock or a server.
#include "server/security/address_group.h"
#include "server/security/admission.h"

#include <QHash>
#include <QString>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

using namespace kzq;

namespace {

TEST(ServerAddresses, IPv6CountsByItsNetwork)
{
    const struct
    {
        const char *address, *group;
    } cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:DB8:1:2::ffff", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"fe80::1%eth0", "fe80::1%eth0"}, // no address inet_pton reads: its own group
        {"not an address", "not an address"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(addressGroup(QString::fromLatin1(c.address)), QString::fromLatin1(c.group)) << c.address;
}

// The pool's admission played step by step: a hash finishes every few arrivals, with no clock running.
struct PoolPlay
{
    HashAdmission pool{1};
    QHash<HashAdmission::Ticket, QString> waiting, running;
    qint64 now = 0;
    QString known;     // the group whose passwords are right: its hashes weigh kKnownPasswordCost, the others' 1
    QString confirmed; // the group whose passwords are confirmed: its hashes weigh kConfirmedPasswordCost

    HashAdmission::Ticket enter(const QString &group)
    {
        HashAdmission::Ticket evicted = 0;
        const HashAdmission::Ticket t = pool.enter(group, now, &evicted);
        if (evicted) {
            EXPECT_TRUE(waiting.remove(evicted)) << "an evicted ticket was not waiting";
        }
        if (t)
            waiting.insert(t, group);
        lastEvicted = evicted;
        grant();
        return t;
    }
    // The running hash ends; answers the tickets granted after it.
    std::vector<HashAdmission::Ticket> finish()
    {
        if (!running.isEmpty()) {
            const auto it = running.begin();
            pool.done(*it, now,
                      *it == known       ? HashAdmission::kKnownPasswordCost
                      : *it == confirmed ? HashAdmission::kConfirmedPasswordCost
                                         : 1);
            running.erase(it);
        }
        return grant();
    }
    std::vector<HashAdmission::Ticket> grant()
    {
        const auto granted = pool.grant(now);
        for (const auto t : granted)
            running.insert(t, waiting.take(t));
        return granted;
    }
    HashAdmission::Ticket lastEvicted = 0;
};

// However many addresses a flood of failing sign-ins spreads over, and whether or not each moves to a new address
// before its throttle, five sign-ins in a row from an address whose password is right each come in, are never the
// one that gives way, and run before the flood's next few hashes.
TEST(ServerHashing, ASignInFromAnotherAddressGetsItsTurnDuringAFlood)
{
    for (const int addresses : {20, 50, 100})
        for (const bool moving : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 addresses%2").arg(addresses).arg(moving ? ", moving" : "").toStdString());
            PoolPlay p;
            p.known = QStringLiteral("192.0.2.1");
            int step = 0;
            auto floodStep = [&] {
                // Each flooding source takes a new address after 15 sign-ins when it moves.
                const int source = step % addresses;
                const int generation = moving ? (step / addresses + source) / 15 : 0;
                p.enter(QStringLiteral("10.%1.%2.1").arg(generation).arg(source));
                if (++step % 3 == 0)
                    p.finish();
            };
            while (step < 2000)
                floodStep();
            EXPECT_EQ(p.pool.inPool(), HashAdmission::kHardCap);
            for (int signIn = 0; signIn < 5; ++signIn) {
                SCOPED_TRACE(signIn);
                const HashAdmission::Ticket clerk = p.enter(p.known);
                ASSERT_NE(clerk, 0u);
                int finished = 0;
                while (!p.running.contains(clerk) && finished < 40) {
                    floodStep();
                    EXPECT_NE(p.lastEvicted, clerk);
                    finished += step % 3 == 0 ? 1 : 0;
                }
                ASSERT_TRUE(p.running.contains(clerk));
                EXPECT_LE(finished, 3) << "the sign-in waited behind the flood";
                while (p.running.contains(clerk))
                    floodStep();
            }
        }
}

// Twenty programs that never signed in sign in at once from one office address during a flood of failing sign-ins
// spread over many addresses that move on (a hundred arrivals a second, a hash finishing every third), each trying
// again every second while it is told busy: each of the office's right passwords makes the address lighter, so all
// twenty are in within ten seconds, none told busy more than six times (without it, the last waited fifteen seconds
// and was told busy twelve times). What an address's confirmed passwords weigh has a
// floor, fades as the rest does, and is kept while other addresses are forgotten.
TEST(ServerHashing, AnAddressWhoseSignInsSucceedGetsItsNewcomersInDuringAFlood)
{
    const QString office = QStringLiteral("192.0.2.1");
    for (const int addresses : {50, 100}) {
        SCOPED_TRACE(addresses);
        PoolPlay p;
        p.confirmed = office;
        int step = 0;
        auto floodStep = [&] {
            const int source = step % addresses;
            const int generation = (step / addresses + source) / 15;
            p.enter(QStringLiteral("10.%1.%2.1").arg(generation).arg(source));
            if (++step % 3 == 0)
                p.finish();
            p.now += 10;
        };
        while (step < 2000)
            floodStep();
        ASSERT_EQ(p.pool.inPool(), HashAdmission::kHardCap);
        const qint64 startMs = p.now;
        constexpr int kNewcomers = 20;
        std::vector<HashAdmission::Ticket> ticket(kNewcomers, 0);
        std::vector<int> busy(kNewcomers, 0);
        std::vector<bool> ran(kNewcomers, false);
        auto look = [&] {
            for (int i = 0; i < kNewcomers; ++i) {
                if (ticket[i] && p.running.contains(ticket[i]))
                    ran[i] = true, ticket[i] = 0;
                if (ticket[i] && p.lastEvicted == ticket[i])
                    ticket[i] = 0, ++busy[i];
            }
        };
        for (int second = 0; second < 30 && std::count(ran.begin(), ran.end(), false) > 0; ++second) {
            for (int i = 0; i < kNewcomers; ++i)
                if (!ran[i] && !ticket[i]) {
                    ticket[i] = p.enter(office);
                    busy[i] += ticket[i] ? 0 : 1;
                    look();
                }
            for (int i = 0; i < 100; ++i) {
                floodStep();
                look();
            }
        }
        EXPECT_EQ(std::count(ran.begin(), ran.end(), true), kNewcomers);
        EXPECT_LE(*std::max_element(busy.begin(), busy.end()), 6);
        EXPECT_LE(p.now - startMs, 10'000) << "the last newcomer came in after that many milliseconds";
    }

    PoolPlay p;
    p.confirmed = office;
    for (int i = 0; i < 20; ++i) {
        p.enter(office);
        p.finish();
    }
    EXPECT_DOUBLE_EQ(p.pool.load(office, 0), HashAdmission::kLightest);
    EXPECT_DOUBLE_EQ(p.pool.load(office, HashAdmission::kHalfLifeMs), HashAdmission::kLightest / 2);
    for (int i = 0; i < 10000; ++i) { // addresses enough for the pool to forget those that have faded
        p.enter(QStringLiteral("10.%1.%2.1").arg(i / 250).arg(i % 250));
        p.finish();
    }
    EXPECT_DOUBLE_EQ(p.pool.load(office, 0), HashAdmission::kLightest) << "the office's sign-ins were forgotten";

    // A full pool of such addresses' waiters, every one of them lighter than nothing: a lighter newcomer still takes
    // the place of the heaviest's newest waiter.
    PoolPlay full;
    auto credited = [&](int i) {
        const QString group = QStringLiteral("192.0.2.%1").arg(10 + i);
        full.confirmed = group;
        for (int k = 0; k < 8; ++k) {
            full.enter(group);
            full.finish();
        }
        return group;
    };
    std::vector<QString> offices;
    for (int i = 0; i < 9; ++i)
        offices.push_back(credited(i));
    full.confirmed.clear();
    for (int i = 0; full.pool.inPool() < HashAdmission::kHardCap; ++i)
        ASSERT_NE(full.enter(offices[size_t(i % 8)]), 0u);
    ASSERT_LT(full.pool.load(offices[0], 0), -1);
    EXPECT_NE(full.enter(offices[8]), 0u);
    EXPECT_NE(full.lastEvicted, 0u);
}

TEST(ServerHashing, AdmissionOfAFullPool)
{
    const QString heavy = QStringLiteral("10.0.0.1"), light = QStringLiteral("10.0.0.2"),
                  fresh = QStringLiteral("10.0.0.3");
    // One group past kPerGroup comes in only while fewer than kSoftCap are in.
    {
        PoolPlay p;
        for (int i = 0; i < HashAdmission::kPerGroup; ++i)
            ASSERT_NE(p.enter(heavy), 0u);
        EXPECT_NE(p.enter(heavy), 0u) << "a quiet pool takes more from one address";
        for (int i = p.pool.inPool(); i < HashAdmission::kSoftCap; ++i)
            ASSERT_NE(p.enter(QStringLiteral("10.1.0.%1").arg(i)), 0u);
        EXPECT_EQ(p.enter(heavy), 0u);
        EXPECT_NE(p.enter(fresh), 0u);
    }
    // When kHardCap are in, a lighter newcomer takes the place of the heaviest group's newest waiter; one as heavy
    // as every waiter is refused, and nothing gives way for it.
    {
        PoolPlay p;
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(p.enter(light), 0u);
        for (int i = 0; i < HashAdmission::kPerGroup - 1; ++i)
            ASSERT_NE(p.enter(heavy), 0u);
        while (p.pool.inPool() < HashAdmission::kHardCap)
            ASSERT_NE(p.enter(QStringLiteral("10.2.0.%1").arg(p.pool.inPool())), 0u);
        ASSERT_GT(p.pool.load(heavy, 0), p.pool.load(light, 0));
        HashAdmission::Ticket newestOfHeavy = 0;
        for (auto it = p.waiting.cbegin(); it != p.waiting.cend(); ++it)
            if (*it == heavy)
                newestOfHeavy = std::max(newestOfHeavy, it.key());
        EXPECT_NE(p.enter(fresh), 0u);
        EXPECT_EQ(p.lastEvicted, newestOfHeavy);
        EXPECT_EQ(p.pool.inPool(), HashAdmission::kHardCap);
        EXPECT_EQ(p.enter(heavy), 0u);
        EXPECT_EQ(p.lastEvicted, 0u);
        EXPECT_EQ(p.pool.inPool(), HashAdmission::kHardCap);
    }
}

// Waiters run lightest group first, oldest first among equals; what a group ran fades by half every kHalfLifeMs.
TEST(ServerHashing, TheLightestGroupRunsFirstAndWeightsFade)
{
    PoolPlay p;
    const QString a = QStringLiteral("10.0.0.1"), b = QStringLiteral("10.0.0.2"), c = QStringLiteral("10.0.0.3");
    const auto first = p.enter(a); // runs at once
    const auto a2 = p.enter(a), a3 = p.enter(a), b1 = p.enter(b), b2 = p.enter(b), c1 = p.enter(c);
    ASSERT_TRUE(p.running.contains(first));
    std::vector<HashAdmission::Ticket> order;
    while (!p.waiting.isEmpty()) {
        const auto g = p.finish();
        order.insert(order.end(), g.begin(), g.end());
    }
    p.finish();
    EXPECT_EQ(order, (std::vector<HashAdmission::Ticket>{c1, b1, b2, a2, a3}));
    EXPECT_DOUBLE_EQ(p.pool.load(a, 0), 3);
    EXPECT_DOUBLE_EQ(p.pool.load(a, HashAdmission::kHalfLifeMs), 1.5);
    EXPECT_DOUBLE_EQ(p.pool.load(QStringLiteral("10.9.9.9"), 0), 0);
    // Hashes of a password that was right weigh less: what they ran, and nothing left waiting.
    p.known = QStringLiteral("10.0.0.4");
    p.enter(p.known);
    p.enter(p.known);
    EXPECT_DOUBLE_EQ(p.pool.load(p.known, 0), 1); // one running, one waiting
    p.finish();
    p.finish();
    EXPECT_DOUBLE_EQ(p.pool.load(p.known, 0), 2 * HashAdmission::kKnownPasswordCost);
}

} // namespace
