// KZQAppServer under hostile load on loopback. In every case a legitimate entity keeps signing in and submitting
// from its own program while the attack runs: its calls must succeed, the database grows by less than a few MB
// and the server stops within 5 s. Every case prints its figures, the legitimate latency beside the quiet one; how
// much an attack slows the legitimate client is measured by bench/server_bench (BM_CallDuringLoginFlood), not here,
// since a ratio of two timings on a loaded machine is no pass or fail.
#include "fixture.h"

#include "platform/soap/attachment.h"
#include "platform/soap/mime.h"
#include "platform/soap/soaperror.h"
#include "service/kzqdata.h"
#include "service/serviceerror.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace srvtest;

namespace {

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QByteArray requestHead(const QString &path, const QByteArray &contentType, qint64 length, int port)
{
    return "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
           "\r\nContent-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

QByteArray envelopeWith(const QByteArray &inside)
{
    return "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<SOAP-ENV:Body><NS1:leConfiguracoes xmlns:NS1=\"urn:UKZQData-IKZQData\">" +
           inside + "</NS1:leConfiguracoes></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// The process's resident memory (the server runs inside it).
qint64 residentBytes()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

class Hostile : public ServerTest
{
protected:
    // Every program here, legitimate or not, keeps its connection open between calls.
    void SetUp() override
    {
        Wire::keepAliveByDefault = true;
        ServerTest::SetUp();
    }
    void configure(kzq::ServerConfig &c) override
    {
        c.keepAliveSeconds = 2;
        c.superAdminNif = QStringLiteral("admin");
        c.enableQueryConsole = true;
        c.queryConsoleSeconds = 2;
        c.headerSeconds = 2;
        c.requestSeconds = 4;
        c.trustedProxies = {QStringLiteral("127.0.0.77")};
    }

    qint64 count(const char *sql)
    {
        auto &db = server().server().database();
        auto g = db.lock();
        auto q = db.query(sql);
        q.next();
        return q.integer(0);
    }

    // The legitimate program: signs in, submits a small application, again and again.
    struct Legit
    {
        std::vector<Wire::Timing> timings;
        int cycles = 0;
    };
    void legitCycle(Legit &l)
    {
        Wire w = entityWire();
        w.recordInto(&l.timings);
        EXPECT_EQ(w.login(kNif, kEntityPwd), 1);
        Application a;
        a.rows = 1;
        a.years = 1;
        a.multiFiles = 1;
        a.mark = QStringLiteral("L%1").arg(l.cycles);
        EXPECT_EQ(sendApplication(w, kNif, a).left(9), kNif);
        ++l.cycles;
    }

    double quietMedian()
    {
        Legit quiet;
        for (int i = 0; i < 3; ++i)
            legitCycle(quiet);
        std::vector<double> ms;
        for (const auto &t : quiet.timings)
            ms.push_back(t.ms);
        return median(ms);
    }

    qint64 databaseBytes()
    {
        auto &db = server().server().database();
        {
            auto g = db.lock();
            db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        return QFileInfo(db.path()).size();
    }

    // Runs the attack on threads of its own while the legitimate program goes on (at least two cycles, and until
    // the attack ends); then checks and prints the figures.
    void underAttack(const char *name, double quiet, const std::function<QString()> &attack)
    {
        const qint64 before = databaseBytes();
        std::atomic<bool> done{false};
        QString figure;
        QElapsedTimer clock;
        clock.start();
        std::thread t([&] {
            figure = attack();
            done = true;
        });
        Legit l;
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
        const qint64 growth = databaseBytes() - before;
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
        EXPECT_LT(growth, 3 * 1024 * 1024) << name;
        EXPECT_LT(stopMs, 5000) << name;
    }
};

TEST_F(Hostile, AttributeBombIsRefusedBeforeAnyWork)
{
    const double quiet = quietMedian();
    underAttack("attribute bomb", quiet, [&] {
        // 60,000 attributes in one element (about 0.8 MB), 32 at once; and 120,000 (past the 1 MiB cap).
        QByteArray attrs;
        for (int i = 0; i < 60000; ++i)
            attrs += " a" + QByteArray::number(i) + "=\"1\"";
        const QByteArray bomb = envelopeWith("<p" + attrs + "/>");
        std::atomic<int> faults{0};
        std::atomic<qint64> worst{0};
        std::vector<std::thread> ts;
        for (int i = 0; i < 32; ++i)
            ts.emplace_back([&, i] {
                const Wire w(server().port(), QStringLiteral("127.0.3.%1").arg(i + 1));
                QElapsedTimer c;
                c.start();
                const Reply r = w.raw(w.dataPath(), "text/xml; charset=utf-8", bomb);
                worst = std::max<qint64>(worst, c.elapsed());
                if (r.isFault && r.faultText.contains(QStringLiteral("demasiados atributos")))
                    ++faults;
            });
        for (auto &t : ts)
            t.join();
        EXPECT_EQ(faults, 32);
        QByteArray more;
        for (int i = 0; i < 120000; ++i)
            more += " a" + QByteArray::number(i) + "=\"1\"";
        const Reply big = anonymous().raw(anonymous().dataPath(), "text/xml", envelopeWith("<p" + more + "/>"));
        EXPECT_EQ(big.status, 413);
        return QStringLiteral("32 x %1 KB refused as faults, slowest %2 ms; %3 KB -> HTTP %4")
            .arg(bomb.size() / 1024)
            .arg(worst.load())
            .arg(envelopeWith("<p" + more + "/>").size() / 1024)
            .arg(big.status);
    });
}

TEST_F(Hostile, NestedAndWideXmlAreRefused)
{
    const double quiet = quietMedian();
    underAttack("nested and wide xml", quiet, [&] {
        // Deep inside the Header, which the reader skips, so only the depth limit stops it.
        const QByteArray deep = "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                                "<SOAP-ENV:Header>" +
                                QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000) +
                                "</SOAP-ENV:Header><SOAP-ENV:Body/></SOAP-ENV:Envelope>";
        const QByteArray wide = envelopeWith(QByteArray("<p/>").repeated(200000));
        const QByteArray text = envelopeWith("<p>" + QByteArray(900 * 1024, 'x') + "</p>");
        QElapsedTimer c;
        c.start();
        int refused = 0;
        for (int i = 0; i < 16; ++i) {
            const Wire w(server().port(), QStringLiteral("127.0.4.%1").arg(i + 1));
            const Reply d = w.raw(w.dataPath(), "text/xml", deep);
            const Reply v = w.raw(w.dataPath(), "text/xml", wide);
            refused += (d.isFault && d.faultText.contains(QStringLiteral("níveis"))) +
                       (v.isFault && v.faultText.contains(QStringLiteral("elementos")));
            // A long text is no attack: it is read once and answered.
            EXPECT_TRUE(w.raw(w.dataPath(), "text/xml", text).ok());
        }
        EXPECT_EQ(refused, 32);
        return QStringLiteral("16 x (%1 KB deep + %2 KB wide) refused, 16 x %3 KB text read; %4 ms")
            .arg(deep.size() / 1024)
            .arg(wide.size() / 1024)
            .arg(text.size() / 1024)
            .arg(c.elapsed());
    });
}

TEST_F(Hostile, OversizedBodiesOnBothPathsAreRefusedFromTheirHeaders)
{
    const double quiet = quietMedian();
    underAttack("oversized bodies", quiet, [&] {
        const int port = server().port();
        const Wire w = anonymous();
        QStringList seen;
        QElapsedTimer c;
        c.start();
        // Only the headers go: the answer comes without waiting for a byte of the body.
        const struct
        {
            QString path;
            QByteArray type;
            qint64 length;
            int status;
        } cases[] = {
            {w.dataPath(), "text/xml", 2 * 1024 * 1024, 413},
            {w.transferPath(), "text/xml", 2 * 1024 * 1024, 413},
            {w.dataPath(), "multipart/related; boundary=x", 13 * 1024 * 1024, 415},
            {w.transferPath(), "multipart/related; boundary=x", 14 * 1024 * 1024, 413},
            {w.dataPath(), "application/octet-stream", 10, 415},
        };
        for (const auto &k : cases) {
            for (int i = 0; i < 8; ++i) {
                Socket s(port, QStringLiteral("127.0.5.%1").arg(i + 1));
                s.send(requestHead(k.path, k.type, k.length, port));
                const QByteArray answer = s.read(3000);
                EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + QByteArray::number(k.status))) << answer.left(60).constData();
            }
            seen << QString::number(k.status);
        }
        // A multipart upload whose XML part alone is past the text/xml cap.
        const QByteArray bigXml = envelopeWith("<p>" + QByteArray(1100 * 1024, 'x') + "</p>");
        const auto m = tv::soap::writeMultipartRelated(tv::soap::MimePart::envelope(bigXml), QList<tv::soap::MimePart>{});
        const Reply r = w.raw(w.transferPath(), m.contentType, m.body);
        EXPECT_EQ(r.status, 413);
        seen << QString::number(r.status);
        return QStringLiteral("40 requests answered %1 from their headers, XML part of %2 KB -> %3; %4 ms")
            .arg(seen.mid(0, 5).join(QLatin1Char('/')))
            .arg(bigXml.size() / 1024)
            .arg(r.status)
            .arg(c.elapsed());
    });
}

TEST_F(Hostile, SlowConnectionsHoldNoWorker)
{
    const double quiet = quietMedian();
    underAttack("64 slow connections", quiet, [&] {
        const int port = server().port();
        // 64 connections from one address (its cap), each sending its request a byte at a time.
        std::vector<std::unique_ptr<Socket>> slow;
        for (int i = 0; i < 64; ++i)
            slow.push_back(std::make_unique<Socket>(port, QStringLiteral("127.0.6.1")));
        // One more from a full address is refused at once.
        Socket extra(port, QStringLiteral("127.0.6.1"));
        const QByteArray refused = extra.read(2000);
        EXPECT_TRUE(refused.startsWith("HTTP/1.1 503")) << refused.left(40).constData();
        const QByteArray head = requestHead(anonymous().dataPath(), "text/xml", 400, port);
        QElapsedTimer c;
        c.start();
        int closed = 0;
        // Headers a byte at a time: cut by the header deadline; bodies a byte at a time: by the request deadline.
        for (int step = 0; step < 12 && closed < 64; ++step) {
            for (size_t i = 0; i < slow.size(); ++i) {
                const QByteArray piece = i % 2 ? head.mid(step, 1) : (step == 0 ? head : QByteArray("x"));
                slow[i]->send(piece);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        for (auto &s : slow)
            closed += s->closedWithin(3000) ? 1 : 0;
        EXPECT_EQ(closed, 64);
        return QStringLiteral("65th from a full address -> 503; 64 cut by their deadlines after %1 ms")
            .arg(c.elapsed());
    });
}

TEST_F(Hostile, IdleAndChunkedConnectionsStayWithinTheirLimits)
{
    const double quiet = quietMedian();
    underAttack("idle and slow chunked", quiet, [&] {
        const int port = server().port();
        const QByteArray body = envelopeWith({});
        const QByteArray call = requestHead(anonymous().dataPath(), "text/xml", body.size(), port) + body;
        // 64 connections from one address, each answered once and left open: they fill the address's cap.
        std::vector<std::unique_ptr<Socket>> idle;
        int answered = 0;
        for (int i = 0; i < 64; ++i) {
            idle.push_back(std::make_unique<Socket>(port, QStringLiteral("127.0.6.2")));
            idle.back()->send(call);
            const QByteArray a = idle.back()->readAnswer(5000);
            answered += a.startsWith("HTTP/1.1 200") && !a.contains("Connection: close");
        }
        EXPECT_EQ(answered, 64);
        Socket extra(port, QStringLiteral("127.0.6.2"));
        const QByteArray refused = extra.read(2000);
        EXPECT_TRUE(refused.startsWith("HTTP/1.1 503")) << refused.left(40).constData();
        // 32 chunked bodies a byte a chunk: their allowance grows with the decoded bytes only, so the request
        // deadline cuts them.
        QElapsedTimer c;
        c.start();
        std::vector<std::unique_ptr<Socket>> slow;
        for (int i = 0; i < 32; ++i) {
            slow.push_back(std::make_unique<Socket>(port, QStringLiteral("127.0.6.3")));
            slow.back()->send("POST " + anonymous().dataPath().toUtf8() +
                              " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n");
        }
        int cut = 0;
        for (int step = 0; step < 14 && cut < 32; ++step) {
            cut = 0;
            for (auto &s : slow)
                cut += s->send("1;x=y\r\n<\r\n") ? 0 : 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        int timedOut = 0;
        for (auto &s : slow)
            timedOut += s->read(3000).contains("HTTP/1.1 408") ? 1 : 0;
        EXPECT_EQ(timedOut, 32);
        // The idle ones were closed after keep_alive_seconds, which frees the address.
        int closed = 0;
        for (auto &s : idle)
            closed += s->closedWithin(3000) ? 1 : 0;
        EXPECT_EQ(closed, 64);
        Socket again(port, QStringLiteral("127.0.6.2"));
        again.send(call);
        EXPECT_TRUE(again.readAnswer(5000).startsWith("HTTP/1.1 200"));
        return QStringLiteral("64 idle connections fill their address (65th -> 503), closed when idle; 32 slow "
                              "chunked bodies cut (408) after %1 ms")
            .arg(c.elapsed());
    });
}

TEST_F(Hostile, SlowReadersOfADownloadHoldNoWorkerAndNoCopyOfTheFile)
{
    constexpr qsizetype kFile = 6 * 1024 * 1024;
    QByteArray document;
    for (qsizetype i = 0; document.size() < kFile; ++i)
        document.append(char(i * 7 + i / 256));
    const QString ano = QString::number(QDate::currentDate().year());
    const Wire owner = entity2();
    Application app;
    app.rows = 1;
    app.years = 1;
    app.multiFiles = 1;
    app.submit = false;
    sendApplication(owner, kNif2, app);
    const auto uploaded =
        owner.call("UploadFile", {{"afilename", "Grande.pdf"}, {"NIF", kNif2}, {"Tipo", "T004"}, {"ANO", ano}}, &document);
    ASSERT_EQ(uploaded.text, QStringLiteral("true")) << uploaded.faultText.toStdString();
    ASSERT_TRUE(owner
                    .call("InserirDocumentos", {{"NIF", kNif2},
                                                {"id", "T004"},
                                                {"NomeFicheiro", "Grande.pdf"},
                                                {"Localizacao", "C:\\x\\"},
                                                {"ANO", ano},
                                                {"Contador", "0"}})
                    .ok());
    ASSERT_EQ(owner.call("Submeter", {{"Utilizador", kNif2}, {"NIF", kNif2}, {"ANO", ano}}).text.left(9), kNif2);

    const double quiet = quietMedian();
    underAttack("64 slow download readers", quiet, [&] {
        const int port = server().port();
        const QByteArray envelope = tv::soap::writeRequest(
            u"urn:KZQTransfDataIntf-IKZQTransfData", u"DownloadFile",
            QList<tv::soap::Param>{tv::soap::Param::string(QStringLiteral("afilename"), QStringLiteral("Grande.pdf")),
                                   tv::soap::Param::string(QStringLiteral("NIF"), kNif2),
                                   tv::soap::Param::string(QStringLiteral("Tipo"), QStringLiteral("T004")),
                                   tv::soap::Param::integer(QStringLiteral("ANO"), ano.toInt())});
        QByteArray request = requestHead(owner.transferPath(), "text/xml; charset=utf-8", envelope.size(), port);
        request.insert(request.size() - 2, "Cookie: " + owner.cookie() + "\r\n");
        request += envelope;
        const auto &counters = server().server().endpoint().counters();
        const qint64 sendingBefore = counters.sending;
        const qint64 before = residentBytes();
        // The entity's own document on 64 connections of one address (its cap), each of which reads nothing.
        std::vector<std::unique_ptr<Socket>> slow;
        for (int i = 0; i < 64; ++i) {
            slow.push_back(std::make_unique<Socket>(port, QStringLiteral("127.0.10.1"), 16 * 1024));
            EXPECT_TRUE(slow.back()->send(request));
        }
        QElapsedTimer c;
        c.start();
        while (counters.sending - sendingBefore < 64 && c.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const qint64 waiting = counters.sending - sendingBefore;
        EXPECT_EQ(waiting, 64) << "the answers never all reached their readers' sockets";
        const qint64 grown = residentBytes() - before;
        // Another address is answered at once while they wait.
        c.restart();
        const QByteArray settings =
            tv::soap::writeRequest(u"urn:UKZQData-IKZQData", u"leConfiguracoes", QList<tv::soap::Param>{});
        Socket other(port, QStringLiteral("127.0.10.2"));
        other.send(requestHead(owner.dataPath(), "text/xml", settings.size(), port) + settings);
        const QByteArray answered = other.readAnswer(2000);
        const qint64 otherMs = c.elapsed();
        EXPECT_TRUE(answered.startsWith("HTTP/1.1 200") && answered.contains("<return")) << answered.left(80).data();
        // A copy of the file per connection would be 384 MiB.
        EXPECT_LT(grown, 64 * 1024 * 1024);
        // Read at last, each answer is the whole document.
        int whole = 0;
        for (auto &s : slow) {
            const QByteArray a = s->readAnswer(20000);
            const qsizetype end = a.indexOf("\r\n\r\n");
            const QByteArray type = QRegularExpression(QStringLiteral("\r\nContent-Type: ([^\r]*)"))
                                        .match(QString::fromLatin1(a.left(end)))
                                        .captured(1)
                                        .toLatin1();
            if (end < 0 || !tv::soap::isMultipartRelated(type))
                continue;
            try {
                const tv::soap::MultipartParts parts = tv::soap::parseMultipartRelated(type, a.mid(end + 4));
                whole += parts.parts.size() == 2 && parts.parts.at(1).body == document;
            } catch (const tv::soap::SoapError &e) {
                ADD_FAILURE() << e.message().toStdString();
            }
        }
        EXPECT_EQ(whole, 64);
        return QStringLiteral("64 x %1 MiB answers waiting (server memory %2 MB more), another address answered in "
                              "%3 ms; then %4 read whole")
            .arg(kFile / (1024 * 1024))
            .arg(grown / 1000000)
            .arg(otherMs)
            .arg(whole);
    });
}

// A per-file limit of 1 MiB, so that files of three times it are quick to send.
class FileLimit : public Hostile
{
protected:
    void configure(kzq::ServerConfig &c) override
    {
        Hostile::configure(c);
        c.maxFileBytes = 1024 * 1024;
    }
};

// Files of three times the per-file limit, sent through the client's own proxies from 8 threads at once, are
// refused from their headers with the limit as the reason the client reads; nothing of them is kept. A file a
// little over the limit is refused with its name too, and one at the limit is taken.
TEST_F(FileLimit, FilesOfThreeTimesTheLimitAreRefusedWithTheirReason)
{
    const qint32 ano = QDate::currentDate().year();
    const tv::IKZQData data(server().dataUrl());
    ASSERT_EQ(record(data.login(kNif, scramble(kEntityPwd))).value("flag"), QStringLiteral("1"));
    auto upload = [&](qint64 size) -> QString {
        try {
            return tv::IKZQTransfData(server().transferUrl())
                           .UploadFile(QStringLiteral("Ata.pdf"), kNif, QStringLiteral("T002"),
                                       tv::soap::Attachment::fromData(QByteArray(qsizetype(size), 'a')), ano)
                       ? QStringLiteral("true")
                       : QStringLiteral("false");
        } catch (const tv::ServiceError &e) {
            return e.message();
        }
    };
    const double quiet = quietMedian();
    underAttack("files of 3x the limit", quiet, [&] {
        std::atomic<int> refused{0};
        QString other;
        QElapsedTimer c;
        c.start();
        std::vector<std::thread> ts;
        for (int t = 0; t < 8; ++t)
            ts.emplace_back([&] {
                for (int i = 0; i < 4; ++i) {
                    const QString answer = upload(3 * 1024 * 1024);
                    if (answer == QStringLiteral("O ficheiro excede o limite de 1 MB."))
                        ++refused;
                    else
                        other = answer;
                }
            });
        for (auto &t : ts)
            t.join();
        EXPECT_EQ(refused, 32) << other.toStdString();
        return QStringLiteral("32 uploads of 3 MiB refused from their headers in %1 ms").arg(c.elapsed());
    });
    server().restart();
    ASSERT_EQ(data.InicioSubmissao(kNif, ano, QStringLiteral("2.0.1.9")), QString());
    EXPECT_EQ(upload(1024 * 1024 + 1), QStringLiteral("O ficheiro \"Ata.pdf\" excede o limite de 1 MB."));
    EXPECT_EQ(upload(1024 * 1024), QStringLiteral("true"));
    // Besides the legitimate program's small documents, the store holds the one file taken: nothing of the refused
    // bodies is left behind, not even a temporary file.
    int atTheLimit = 0;
    for (const QFileInfo &f : QDir(dataDir() + QStringLiteral("/files")).entryInfoList(QDir::Files | QDir::Hidden)) {
        EXPECT_FALSE(f.fileName().startsWith(QLatin1Char('.'))) << f.fileName().toStdString();
        EXPECT_LE(f.size(), 1024 * 1024) << f.fileName().toStdString();
        atTheLimit += f.size() == 1024 * 1024;
    }
    EXPECT_EQ(atTheLimit, 1);
}

// A stopped server lets go of its port: a connection it was reading is closed and a new one is refused, so a
// client finds out at once instead of waiting in the backlog for its own time-out.
TEST_F(Hostile, AStoppedServerClosesItsConnectionsAndRefusesNewOnes)
{
    const Socket open(server().port(), QStringLiteral("127.0.0.9"));
    ASSERT_GE(open.fd, 0);
    server().stop();
    EXPECT_TRUE(open.closedWithin(2000));
    EXPECT_LT(Socket(server().port(), QStringLiteral("127.0.0.9")).fd, 0);
}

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

// Cheap hashes on two slots, so a flood of 20 addresses fills the pool for a while and then ends at its throttles.
class LoginFlood : public Hostile
{
protected:
    void configure(kzq::ServerConfig &c) override
    {
        Hostile::configure(c);
        c.hashThreads = 2;
        c.argon2MemoryKib = 8192;
        c.argon2Iterations = 1;
    }
};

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
                    accepted += w.login(QStringLiteral("ninguem%1x%2x%3").arg(a).arg(k).arg(i),
                                        QStringLiteral("errada")) >= 0
                                    ? 1
                                    : 0;
            });
    QElapsedTimer c;
    c.start();
    while (kzq::hashesInPool() < 40 && c.elapsed() < 15000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int inPool = kzq::hashesInPool();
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

TEST_F(Hostile, AuditFloodKeepsTheDatabaseSmall)
{
    const double quiet = quietMedian();
    underAttack("audit flood", quiet, [&] {
        // 1,000 refused calls, each with a tax number of about a megabyte.
        const QString huge(900 * 1024, QLatin1Char('9'));
        // Built once: the figure is the server's.
        const QByteArray body = tv::soap::writeRequest(
            u"urn:UKZQData-IKZQData", u"LeEntidade",
            QList<tv::soap::Param>{tv::soap::Param::string(QStringLiteral("NIF"), huge)});
        std::atomic<int> refused{0};
        QElapsedTimer c;
        c.start();
        std::vector<std::thread> ts;
        for (int t = 0; t < 8; ++t)
            ts.emplace_back([&, t] {
                const Wire w(server().port(), QStringLiteral("127.0.8.%1").arg(t + 1));
                for (int i = t; i < 1000; i += 8) {
                    const Reply r = w.raw(w.dataPath(), "text/xml; charset=utf-8", body,
                                          "\"urn:UKZQData-IKZQData#LeEntidade\"");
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

TEST_F(Hostile, RunawayConsoleQueryEndsAtItsTimeLimit)
{
    const double quiet = quietMedian();
    const Wire su = admin();
    std::thread second;
    underAttack("runaway console query", quiet, [&] {
        QElapsedTimer c;
        c.start();
        const Reply r = su.call("QryDados", {{"Qry", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                                                    "SELECT COUNT(*) FROM c"},
                                             {"TpQry", "0"}});
        const qint64 ms = c.elapsed();
        EXPECT_TRUE(r.isFault);
        EXPECT_TRUE(r.faultText.contains(QStringLiteral("tempo limite"))) << r.faultText.toStdString();
        EXPECT_LT(ms, 4500);
        // A second one is still running when the server is told to stop (checked by the stop time).
        second = std::thread([&] {
            su.call("QryDados", {{"Qry", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                                         "SELECT COUNT(*) FROM c"},
                                 {"TpQry", "0"}});
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return QStringLiteral("recursive query ended after %1 ms with \"%2\"").arg(ms).arg(r.faultText);
    });
    second.join();
}

TEST_F(Hostile, ConsoleRefusesTransactionsAttachAndPragma)
{
    const double quiet = quietMedian();
    const Wire su = admin();
    underAttack("console BEGIN/PRAGMA", quiet, [&] {
        QStringList answers;
        for (const char *sql : {"BEGIN", "BEGIN IMMEDIATE", "SAVEPOINT s", "PRAGMA foreign_keys=OFF",
                                "PRAGMA journal_mode=DELETE", "ATTACH DATABASE '/tmp/x.db' AS x"}) {
            const Reply r = su.call("QryDados", {{"Qry", sql}, {"TpQry", "0"}});
            EXPECT_TRUE(r.isFault) << sql;
            EXPECT_TRUE(r.faultText.contains(QStringLiteral("não permitida"))) << r.faultText.toStdString();
            answers << QString::fromLatin1(sql).section(QLatin1Char(' '), 0, 0);
        }
        // Reading still works.
        const Reply ok = su.call("QryDados", {{"Qry", "SELECT COUNT(*) AS n FROM conta"}, {"TpQry", "0"}});
        EXPECT_TRUE(ok.ok());
        return QStringLiteral("%1 refused; a SELECT answers").arg(answers.join(QLatin1Char('/')));
    });
    // Replacing a submission still cascades: no row of an earlier generation is left.
    auto &db = server().server().database();
    auto g = db.lock();
    auto q = db.query("SELECT COUNT(*) FROM atividades_ano_anterior WHERE sid NOT IN (SELECT id FROM submissao)");
    q.next();
    EXPECT_EQ(q.integer(0), 0);
}

// An entity sends receipt after receipt of its closed submission, each under a new name: the submission keeps one
// (the latest, recorded and downloadable), the earlier ones leave the store, and none passes the per-file limit.
TEST_F(FileLimit, ReceiptsOfASubmissionLeaveOne)
{
    const double quiet = quietMedian();
    const Wire w = entity2();
    underAttack("six receipts", quiet, [&] {
        Application a;
        a.rows = 1;
        a.years = 1;
        a.multiFiles = 1;
        EXPECT_EQ(sendApplication(w, kNif2, a).left(9), kNif2);
        const QString ano = QString::number(QDate::currentDate().year());
        auto upload = [&](const QString &name, const QByteArray &bytes) {
            return w.call("UploadFile", {{"afilename", name}, {"NIF", kNif2}, {"Tipo", "T099"}, {"ANO", ano}}, &bytes);
        };
        QStringList keys;
        QByteArray last;
        for (int i = 0; i < 6; ++i) {
            const QString name = QStringLiteral("%1 - comprovativo %2.pdf").arg(kNif2).arg(i);
            last = QByteArray(900 * 1024, char('a' + i));
            EXPECT_EQ(upload(name, last).text, QStringLiteral("true")) << i;
            EXPECT_EQ(w.call("InserirDocumentos", {{"NIF", kNif2},
                                                   {"id", "T099"},
                                                   {"NomeFicheiro", name},
                                                   {"Localizacao", "C:\\"},
                                                   {"ANO", ano},
                                                   {"Contador", "0"}})
                          .text,
                      QString());
            auto &db = server().server().database();
            auto g = db.lock();
            auto q = db.query("SELECT chave FROM ficheiro WHERE tipo='T099' AND afilename=?", name);
            keys << (q.next() ? q.text(0) : QString());
        }
        // Past the per-file limit: refused with its reason, and the receipt in place stays.
        const Reply over = upload(QStringLiteral("grande.pdf"), QByteArray(1024 * 1024 + 1, 'z'));
        EXPECT_TRUE(over.isFault);
        EXPECT_EQ(over.faultText, QStringLiteral("O ficheiro \"grande.pdf\" excede o limite de 1 MB."));

        const QString lastName = QStringLiteral("%1 - comprovativo 5.pdf").arg(kNif2);
        EXPECT_EQ(count("SELECT COUNT(*) FROM ficheiro WHERE tipo='T099'"), 1);
        EXPECT_EQ(count("SELECT COALESCE(SUM(tamanho),0) FROM ficheiro WHERE tipo='T099'"), last.size());
        EXPECT_EQ(record(w.call("LeDocumentos", {{"NIF", kNif2}, {"id", "T099"}, {"ANO", ano}, {"Contador", "0"}}).text)
                      .value("nomeficheiro"),
                  lastName);
        const Wire office = this->office();
        EXPECT_EQ(
            office.call("DownloadFile", {{"afilename", lastName}, {"NIF", kNif2}, {"Tipo", "T099"}, {"ANO", ano}}).file,
            last);
        const Reply earlier =
            office.call("DownloadFile", {{"afilename", QStringLiteral("%1 - comprovativo 0.pdf").arg(kNif2)},
                                         {"NIF", kNif2},
                                         {"Tipo", "T099"},
                                         {"ANO", ano}});
        EXPECT_EQ(earlier.faultText, QStringLiteral("Ficheiro não encontrado."));
        int stored = 0;
        for (const QString &k : keys)
            stored += QFileInfo::exists(dataDir() + QStringLiteral("/files/") + k) ? 1 : 0;
        EXPECT_EQ(stored, 1);
        EXPECT_TRUE(QFileInfo::exists(dataDir() + QStringLiteral("/files/") + keys.last()));
        return QStringLiteral("6 receipts of 900 KB and one of 1 MB + 1 byte: %1 kept, %2 stored").arg(1).arg(stored);
    });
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
    const int perAddress = std::max(1, 120 / addresses);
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
    QElapsedTimer c;
    c.start();
    while ((kzq::hashesInPool() < kzq::HashAdmission::kHardCap || wrong < 3 * int(flood.size())) && c.elapsed() < 30000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int inPool = kzq::hashesInPool();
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

// The query console audits the statement that runs, whole: a long comment cannot push the statement out of its
// audit row; a statement longer than the audit holds is refused (and audited as refused).
TEST_F(Hostile, TheConsoleAuditHoldsWhatRan)
{
    const Wire su = admin();
    const QString update = QStringLiteral(" UPDATE conta SET flag=3 WHERE utilizador='servicos'");
    const struct
    {
        int padding;
        bool runs;
    } cases[] = {{1200, true}, {7900, true}, {8000, false}, {100000, false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.padding);
        {
            auto &db = server().server().database();
            auto g = db.lock();
            db.exec("UPDATE conta SET flag=2 WHERE utilizador='servicos'");
        }
        const QString sql = QStringLiteral("/*") + QString(k.padding, QLatin1Char('x')) + QStringLiteral("*/") + update;
        const Reply r = su.call("QryDados", {{"Qry", sql}, {"TpQry", "0"}});
        EXPECT_EQ(count("SELECT flag FROM conta WHERE utilizador='servicos'"), k.runs ? 3 : 2);
        auto &db = server().server().database();
        auto g = db.lock();
        auto q = db.query("SELECT detalhe FROM auditoria WHERE operacao='QryDados' ORDER BY id DESC LIMIT 1");
        ASSERT_TRUE(q.next());
        const QString detail = q.text(0);
        if (k.runs) {
            EXPECT_TRUE(r.ok()) << r.faultText.toStdString();
            EXPECT_EQ(detail, sql);
        } else {
            EXPECT_EQ(r.faultText, QStringLiteral("Erro na consulta: a instrução excede o limite de 8000 carateres."));
            EXPECT_TRUE(
                detail.startsWith(QStringLiteral("recusada: instrução de %1 carateres (limite 8000)").arg(sql.size())))
                << detail.left(80).toStdString();
            EXPECT_LE(detail.size(), 1000);
        }
    }
}

// One wide value, or a row of them, stays within the console's answer size (1 MiB) and time (2 s here): refused
// when a single value would pass it, cut before the row that would.
TEST_F(Hostile, AWideCellStaysWithinTheConsoleLimits)
{
    const double quiet = quietMedian();
    const Wire su = admin();
    underAttack("wide console cells", quiet, [&] {
        const struct
        {
            const char *sql;
            const char *answer; // the fault text, or the answer's last line when it is cut
            bool fault;
        } cases[] = {
            {"SELECT hex(randomblob(20000000))", "Erro na consulta: um valor excede o limite de 1 MiB da resposta.",
             true},
            {"SELECT printf('%.*c', 400000000, 'x')",
             "Erro na consulta: instrução não permitida na consola: as funções printf e format não estão disponíveis",
             true},
            {"SELECT format('%.*c', 400000000, 'x')",
             "Erro na consulta: instrução não permitida na consola: as funções printf e format não estão disponíveis",
             true},
            {"SELECT length(zeroblob(20000000))", "Erro na consulta: um valor excede o limite de 1 MiB da resposta.",
             true},
            {"SELECT hex(randomblob(300000)) AS a, hex(randomblob(300000)) AS b",
             "(resultado limitado a 1 MiB: 0 linhas)", false},
            {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 50) "
             "SELECT x, hex(randomblob(50000)) FROM c",
             "(resultado limitado a 1 MiB: 10 linhas)", false},
            {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 1500) SELECT x FROM c",
             "(resultado limitado a 1000 linhas)", false},
        };
        QStringList figures;
        for (const auto &k : cases) {
            QElapsedTimer c;
            c.start();
            const Reply r = su.call("QryDados", {{"Qry", QString::fromLatin1(k.sql)}, {"TpQry", "0"}});
            const qint64 ms = c.elapsed();
            EXPECT_LT(ms, 4000) << k.sql;
            if (k.fault) {
                EXPECT_EQ(r.faultText, QString::fromUtf8(k.answer)) << k.sql;
            } else {
                EXPECT_TRUE(r.ok()) << k.sql << r.faultText.toStdString();
                EXPECT_LE(r.text.size(), 1024 * 1024 + 100) << k.sql;
                EXPECT_EQ(r.text.trimmed().section(QLatin1Char('\n'), -1), QString::fromUtf8(k.answer)) << k.sql;
            }
            figures << QStringLiteral("%1 ms/%2 KB").arg(ms).arg((r.text.size() + r.faultText.size()) / 1024);
        }
        return QStringLiteral("7 statements answered in %1").arg(figures.join(QStringLiteral(", ")));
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
