/*
 * Provides the shared helpers and the fixture for the hostile-load cases: the median of timings, a
 * bare POST head, a SOAP envelope around arbitrary content, and the process's resident memory read
 * from /proc. Hostile turns keep-alive on, tightens the server's deadlines, and times a baseline
 * with quietMedian. underAttack then runs the attack callable on its own thread while legitCycle
 * repeats on the calling thread. Afterwards it compares the checkpointed database size, stops the
 * server, prints the figures, and expects no legitimate failure and less than 3 MiB of growth.
 */
#include "hostile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace srvtest {

double median(std::vector<double> v)
{
    // An empty list gives 0, which the printed ratio in underAttack guards with quiet > 0.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // For even sizes this takes the upper middle, e.g. {4,1,3,2} sorts to {1,2,3,4} and index 2
    // gives 3; v is taken by value, so the caller's order is untouched.
    return v[v.size() / 2];
}

QByteArray requestHead(const QString &path, const QByteArray &contentType, qint64 length, int port)
{
    // Only the head is built, so the declared length need not match anything sent; the oversized
    // cases send this head alone and read the answer.
    return "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
           "\r\nContent-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

QByteArray envelopeWith(const QByteArray &inside)
{
    return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body><NS1:leConfiguracoes xmlns:NS1=\"urn:UKZQData-IKZQData\">" +
           inside + "</NS1:leConfiguracoes></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    // Where /proc is unreadable the figure is 0, so a difference of two readings is then 0.
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

void Hostile::SetUp()
{
    // Set before the base SetUp runs, so the default is already in force for anything that setup
    // does.
    Wire::keepAliveByDefault = true;
    ServerTest::SetUp();
}

void Hostile::configure(kzq::ServerConfig &c)
{
    // Far longer than filling an address with idle connections takes, and not much longer than the request deadline
    // that the slow bodies of the same case wait for.
    c.keepAliveSeconds = 5;
    c.superAdminNif = QStringLiteral("admin");
    c.enableQueryConsole = true;
    c.queryConsoleSeconds = 2;
    c.headerSeconds = 2;
    c.requestSeconds = 4;
    // The address the IPv6 audit case connects from while sending a forwarded-for address.
    c.trustedProxies = {QStringLiteral("127.0.0.77")};
}

qint64 Hostile::count(const char *sql)
{
    auto &db = server().server().database();
    // The guard holds the database lock until return, after the value is read.
    auto g = db.lock();
    auto q = db.query(sql);
    q.next();
    return q.integer(0);
}

void Hostile::legitCycle(Legit &l)
{
    // A fresh Wire each cycle, so every cycle pays its own sign-in and records its own timings
    // into l.
    Wire w = entityWire();
    w.recordInto(&l.timings);
    EXPECT_EQ(w.login(kNif, kEntityPwd), 1);
    Application a;
    a.rows = 1;
    a.years = 1;
    a.multiFiles = 1;
    // The mark carries the cycle number (L0, L1, ...) so successive applications differ.
    a.mark = QStringLiteral("L%1").arg(l.cycles);
    EXPECT_EQ(sendApplication(w, kNif, a).left(9), kNif);
    ++l.cycles;
}

double Hostile::quietMedian()
{
    // Three cycles before any attack, on an otherwise idle server, give the baseline printed
    // beside the loaded median.
    Legit quiet;
    for (int i = 0; i < 3; ++i)
        legitCycle(quiet);
    std::vector<double> ms;
    for (const auto &t : quiet.timings)
        ms.push_back(t.ms);
    return median(ms);
}

qint64 Hostile::databaseBytes()
{
    auto &db = server().server().database();
    {
        auto g = db.lock();
        // A TRUNCATE checkpoint moves the write-ahead log into the main file and empties it, so
        // the file's size counts everything written; the scope releases the lock before the size
        // is read.
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    return QFileInfo(db.path()).size();
}

void Hostile::underAttack(const char *name, double quiet, const std::function<QString()> &attack)
{
    const qint64 before = databaseBytes();
    std::atomic<bool> done{false};
    QString figure;
    QElapsedTimer clock;
    clock.start();
    // The attack captures by reference; figure is written only on that thread and read after join,
    // and done is atomic because the loop below polls it.
    std::thread t([&] {
        figure = attack();
        done = true;
    });
    Legit l;
    // At least two cycles run even when the attack ends at once, and cycles go on until it has
    // ended.
    while (!done || l.cycles < 2)
        legitCycle(l);
    t.join();
    const qint64 elapsed = clock.elapsed();
    std::vector<double> ms;
    int failed = 0;
    for (const auto &x : l.timings) {
        ms.push_back(x.ms);
        failed += x.ok ? 0 : 1;
    }
    const double loaded = median(ms);
    // Measured before the stop, while the server still holds its database.
    const qint64 growth = databaseBytes() - before;
    // The stop is waited for as long as it takes (a stop that hangs on an attacker's connection fails at the suite's
    // time-out); how long it took is a figure, not a bound.
    QElapsedTimer stopClock;
    stopClock.start();
    server().stop();
    const qint64 stopMs = stopClock.elapsed();
    std::printf("[hostile] %-22s %s | legit: %zu calls, %d failed, median %.1f ms (quiet %.1f ms, x%.2f) | "
                "database %+lld bytes | attack %lld ms | stop %lld ms\n",
                name, figure.toUtf8().constData(), ms.size(), failed, loaded, quiet, quiet > 0 ? loaded / quiet : 0,
                qlonglong(growth), qlonglong(elapsed), qlonglong(stopMs));
    std::fflush(stdout);
    EXPECT_EQ(failed, 0);
    // The bound on growth that each attack has to stay under.
    EXPECT_LT(growth, 3 * 1024 * 1024) << name;
}

void FileLimit::configure(kzq::ServerConfig &c)
{
    Hostile::configure(c);
    // With a 1 MiB limit, the 3 MiB files of FileLimit's cases are three times it.
    c.maxFileBytes = 1024 * 1024;
}

void LoginFlood::configure(kzq::ServerConfig &c)
{
    Hostile::configure(c);
    // Two hashing threads, so a login flood fills the pool quickly.
    c.hashThreads = 2;
}

} // namespace srvtest
