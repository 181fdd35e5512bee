// Sign-in floods: the hashing pool and its admission keep a correct sign-in going.
#include "hostile.h"
#include "server/security/admission.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

using namespace srvtest;

namespace {

TEST_F(Hostile, LoginFloodCostsTheLegitimateClientLittle)
{
    const double quiet = quietMedian();
    underAttack("login flood", quiet, [&] {
        // 200 bogus logins from 20 addresses: unknown users, empty passwords, wrong passwords of a real account.
        std::atomic<int> accepted{0};
        QElapsedTimer c;
        c.start();
        std::vector<std::thread> ts;
        for (int a = 0; a < 20; ++a)
            ts.emplace_back([&, a] {
                const Wire w(server().port(), QStringLiteral("127.0.7.%1").arg(a + 1));
                for (int i = 0; i < 10; ++i) {
                    const QString user = i % 3 == 0 ? kNif2 : QStringLiteral("ninguem%1x%2").arg(a).arg(i);
                    const QString pwd = i % 5 == 4 ? QString() : QStringLiteral("errada%1").arg(i);
                    accepted += w.login(user, pwd) >= 0 ? 1 : 0;
                }
            });
        for (auto &t : ts)
            t.join();
        EXPECT_EQ(accepted, 0);
        return QStringLiteral("200 bogus logins from 20 addresses refused in %1 ms").arg(c.elapsed());
    });
}

// While bogus sign-ins from 20 addresses keep the hashing pool full, a correct sign-in from another address still
// gets its turn: a full pool refuses the newest waiter of its busiest address, never the only one of another.
TEST_F(LoginFlood, ACorrectSignInFromAnotherAddressSucceedsDuringTheFlood)
{
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    std::vector<std::thread> flood;
    for (int a = 0; a < 20; ++a)
        for (int k = 0; k < 6; ++k)
            flood.emplace_back([&, a, k] {
                const Wire w(server().port(), QStringLiteral("127.0.7.%1").arg(a + 1));
                for (int i = 0; !stop; ++i)
                    accepted +=
                        w.login(QStringLiteral("ninguem%1x%2x%3").arg(a).arg(k).arg(i), QStringLiteral("errada")) >= 0
                            ? 1
                            : 0;
            });
    const int inPool = waitForHashesInPool(40, 15000);
    int flag = -1;
    {
        const Wire legit(server().port(), QStringLiteral("127.0.9.1"));
        flag = legit.login(kNif, kEntityPwd);
    }
    stop = true;
    for (auto &t : flood)
        t.join();
    std::printf("[hostile] login flood from 20 addresses: %d hashes in the pool when the correct sign-in came\n",
                inPool);
    EXPECT_GE(inPool, 40) << "the flood never filled the pool";
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(accepted, 0);
}

// Sign-ins flood in from 20, 50 or 100 addresses at once, each moving to a new address before its throttles; the
// pool is full and refuses some of them as busy. Five correct sign-ins from another address all succeed.
class LoginFloodFrom : public LoginFlood, public ::testing::WithParamInterface<int>
{
};

TEST_P(LoginFloodFrom, ACorrectSignInFromAnotherAddressSucceeds)
{
    const int addresses = GetParam();
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0}, busy{0}, wrong{0}, other{0};
    std::vector<std::thread> flood;
    // A few more programs than the pool holds, so that it stays full and refuses some of them.
    const int perAddress = (kzq::HashAdmission::kHardCap + 4 + addresses - 1) / addresses;
    for (int a = 0; a < addresses; ++a)
        for (int k = 0; k < perAddress; ++k)
            flood.emplace_back([&, a, k] {
                for (int generation = 0; !stop; ++generation) {
                    // 15 failed sign-ins from one address (its throttle is at 20), then the next address.
                    const Wire w(server().port(),
                                 QStringLiteral("127.%1.%2.%3").arg(20 + generation % 200).arg(a).arg(k + 1));
                    for (int i = 0, failed = 0; failed < 15 && !stop; ++i) {
                        const Reply r = w.call("login", {{"Utilizador", QStringLiteral("ninguem%1x%2").arg(k).arg(i)},
                                                         {"Password", scramble(QStringLiteral("errada"))}});
                        if (r.isFault && r.faultCode == QLatin1String("SOAP-ENV:Server.Busy") &&
                            r.faultText == QStringLiteral("Servidor ocupado: tente de novo dentro de momentos."))
                            ++busy;
                        else if (r.ok() && r.text.isEmpty())
                            ++wrong, ++failed;
                        else if (r.ok())
                            ++accepted;
                        else
                            ++other;
                    }
                }
            });
    // The flood is under way: the pool is full and each flooding program has had a few sign-ins refused.
    const int inPool =
        waitForHashesInPool(kzq::HashAdmission::kHardCap, 30000, [&] { return wrong >= 3 * int(flood.size()); });
    int succeeded = 0;
    const Wire clerk(server().port(), QStringLiteral("127.0.10.%1").arg(addresses));
    for (int i = 0; i < 5; ++i) {
        const Reply r = clerk.call("login", {{"Utilizador", kNif}, {"Password", scramble(kEntityPwd)}});
        succeeded += r.ok() && !r.text.isEmpty() && record(r.text).value(QStringLiteral("flag")) == QLatin1String("1");
        if (!r.ok() || r.text.isEmpty())
            std::printf("[hostile] correct sign-in %d refused: %s\n", i,
                        r.isFault ? r.faultText.toUtf8().constData() : "as wrong");
    }
    stop = true;
    for (auto &t : flood)
        t.join();
    std::printf("[hostile] login flood from %d moving addresses: %d in the pool, %d correct sign-ins of 5; flood: %d "
                "refused as wrong, %d as busy\n",
                addresses, inPool, succeeded, wrong.load(), busy.load());
    EXPECT_EQ(inPool, kzq::HashAdmission::kHardCap) << "the flood never filled the pool";
    EXPECT_EQ(succeeded, 5);
    EXPECT_GT(busy, 0) << "the pool never refused anyone: no overload";
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(other, 0);
}

INSTANTIATE_TEST_SUITE_P(Addresses, LoginFloodFrom, ::testing::Values(20, 50, 100));

} // namespace
