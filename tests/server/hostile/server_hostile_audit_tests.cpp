// Floods of refused calls leave a bounded audit, by address and by IPv6 network.
#include "hostile.h"
#include "server/security/clock.h"

#include <QElapsedTimer>
#include <atomic>
#include <thread>
#include <vector>

using namespace srvtest;

namespace {

TEST_F(Hostile, AuditFloodKeepsTheDatabaseSmall)
{
    const double quiet = quietMedian();
    underAttack("audit flood", quiet, [&] {
        // 1,000 refused calls, each with a tax number of 64 KB: stored whole, they would grow the database by some
        // twenty times its bound.
        const QString huge(64 * 1024, QLatin1Char('9'));
        // Built once: the figure is the server's.
        const QByteArray body =
            tv::soap::writeRequest(u"urn:UKZQData-IKZQData", u"LeEntidade",
                                   QList<tv::soap::Param>{tv::soap::Param::string(QStringLiteral("NIF"), huge)});
        std::atomic<int> refused{0};
        QElapsedTimer c;
        c.start();
        std::vector<std::thread> ts;
        for (int t = 0; t < 8; ++t)
            ts.emplace_back([&, t] {
                const Wire w(server().port(), QStringLiteral("127.0.8.%1").arg(t + 1));
                for (int i = t; i < 1000; i += 8) {
                    const Reply r =
                        w.raw(w.dataPath(), "text/xml; charset=utf-8", body, "\"urn:UKZQData-IKZQData#LeEntidade\"");
                    refused += r.isFault ? 1 : 0;
                }
            });
        for (auto &t : ts)
            t.join();
        EXPECT_EQ(refused, 1000);
        auto &db = server().server().database();
        auto g = db.lock();
        auto q = db.query("SELECT COUNT(*), COALESCE(MAX(LENGTH(nif)), 0) FROM auditoria");
        q.next();
        EXPECT_LE(q.integer(1), 20);
        EXPECT_LE(q.integer(0), 8 * 200); // 8 addresses, each audited at most 200 times in 10 minutes
        return QStringLiteral("1000 refused calls of %1 KB in %2 ms; %3 audit rows, longest nif %4")
            .arg(huge.size() / 1024)
            .arg(c.elapsed())
            .arg(q.integer(0))
            .arg(q.integer(1));
    });
}

// Unauthenticated calls from thousands of addresses, one each: the audit keeps at most its total of refusal rows
// and counts the rest in one row of the period, so no refusal goes uncounted.
TEST_F(Hostile, ARefusalFloodFromThousandsOfAddressesLeavesABoundedAudit)
{
    const double quiet = quietMedian();
    const qint64 since = kzq::nowSeconds();
    underAttack("refusals from 3000 addresses", quiet, [&] {
        constexpr int kAddresses = 3000;
        std::atomic<int> refused{0};
        std::vector<std::thread> ts;
        for (int t = 0; t < 8; ++t)
            ts.emplace_back([&, t] {
                for (int i = t; i < kAddresses; i += 8) {
                    const Wire w(server().port(), QStringLiteral("127.50.%1.%2").arg(i / 250).arg(i % 250 + 1));
                    refused += w.call("LeEntidade", {{"NIF", kNif}}).isFault ? 1 : 0;
                }
            });
        for (auto &t : ts)
            t.join();
        EXPECT_EQ(refused, kAddresses);
        server().cleanUp(); // the count's row is up to date
        auto &db = server().server().database();
        auto g = db.lock();
        auto rows = db.query("SELECT COUNT(*) FROM auditoria WHERE quando >= ? AND detalhe LIKE 'recusada:%'", since);
        rows.next();
        const qint64 individual = rows.integer(0);
        qint64 counted = 0, countRows = 0;
        auto q = db.query("SELECT detalhe FROM auditoria WHERE operacao='(recusas sem registo)' AND quando >= ?",
                          since - kzq::kAuditPeriodSeconds);
        while (q.next()) {
            ++countRows;
            counted += q.text(0).section(QLatin1Char(' '), 0, 0).toLongLong();
        }
        // A period may end during the flood: then two of each.
        EXPECT_LE(individual, 2 * kzq::kAuditRefusalsTotal);
        EXPECT_GE(countRows, 1);
        EXPECT_LE(countRows, 2);
        EXPECT_EQ(individual + counted, kAddresses);
        return QStringLiteral("%1 refused calls from %1 addresses: %2 audit rows and %3 counted in %4 row(s)")
            .arg(kAddresses)
            .arg(individual)
            .arg(counted)
            .arg(countRows);
    });
}

// Behind a trusted proxy, the addresses of one IPv6 /64 share the throttles and the audit's bound of an address;
// another /64 is not held by them.
TEST_F(Hostile, TheBoundsOfAnAddressHoldAnIPv6Network)
{
    auto from = [&](const QString &address) {
        Wire w(server().port(), QStringLiteral("127.0.0.77"));
        w.setForwardedFor(address.toLatin1());
        return w;
    };
    // 20 failed sign-ins, each from another address of 2001:db8:7:7::/64, hold the whole network.
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(from(QStringLiteral("2001:db8:7:7::%1").arg(i, 0, 16))
                      .login(QStringLiteral("ninguem%1").arg(i), QStringLiteral("errada")),
                  -1);
    EXPECT_EQ(from(QStringLiteral("2001:db8:7:7:ffff::1")).login(kNif, kEntityPwd), -1);
    EXPECT_EQ(from(QStringLiteral("2001:db8:7:8::1")).login(kNif, kEntityPwd), 1);
    // 250 refused calls from as many addresses of one /64: 200 rows, the rest counted.
    const qint64 before = count("SELECT COUNT(*) FROM auditoria WHERE detalhe LIKE 'recusada:%'");
    for (int i = 1; i <= 250; ++i)
        EXPECT_TRUE(from(QStringLiteral("2001:db8:9:9::%1").arg(i, 0, 16)).call("LeEntidade", {{"NIF", kNif}}).isFault);
    EXPECT_EQ(count("SELECT COUNT(*) FROM auditoria WHERE detalhe LIKE 'recusada:%'") - before,
              kzq::kAuditRefusalsPerGroup);
    EXPECT_EQ(count("SELECT COUNT(*) FROM auditoria WHERE peer LIKE '2001:db8:9:9::%'"), kzq::kAuditRefusalsPerGroup);
    // The count of the rest is whole once the server has stopped.
    server().restart();
    auto &db = server().server().database();
    auto g = db.lock();
    auto q = db.query("SELECT detalhe FROM auditoria WHERE operacao='(recusas sem registo)'");
    qint64 counted = 0;
    while (q.next()) {
        EXPECT_TRUE(q.text(0).contains(QStringLiteral(" chamadas recusadas sem registo próprio entre ")))
            << q.text(0).toStdString();
        counted += q.text(0).section(QLatin1Char(' '), 0, 0).toLongLong(); // two rows when a period ended meanwhile
    }
    EXPECT_EQ(counted, 250 - kzq::kAuditRefusalsPerGroup);
}

} // namespace
