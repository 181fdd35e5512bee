// Hostile connections: slow senders, idle and chunked connections, slow readers of a download, a stopped server.
#include "hostile.h"

#include "platform/soap/mime.h"
#include "platform/soap/soaperror.h"

#include <QDate>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <chrono>
#include <memory>
#include <poll.h>
#include <thread>
#include <vector>

using namespace srvtest;

namespace {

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
        const QByteArray refused = extra.read(10000);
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
            closed += s->closedWithin(10000) ? 1 : 0;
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
        // 64 connections from one address, each answered once and left open: they fill the address's cap. The
        // calls go out together and are answered together, so the cap is full long before the first of them has
        // waited its keep_alive_seconds.
        std::vector<std::unique_ptr<Socket>> idle;
        for (int i = 0; i < 64; ++i) {
            idle.push_back(std::make_unique<Socket>(port, QStringLiteral("127.0.6.2")));
            idle.back()->send(call);
        }
        int answered = 0;
        for (auto &s : idle) {
            const QByteArray a = s->readAnswer(10000);
            answered += a.startsWith("HTTP/1.1 200") && !a.contains("Connection: close");
        }
        EXPECT_EQ(answered, 64);
        Socket extra(port, QStringLiteral("127.0.6.2"));
        const QByteArray refused = extra.read(10000);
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
            closed += s->closedWithin(10000) ? 1 : 0;
        EXPECT_EQ(closed, 64);
        Socket again(port, QStringLiteral("127.0.6.2"));
        again.send(call);
        EXPECT_TRUE(again.readAnswer(10000).startsWith("HTTP/1.1 200"));
        return QStringLiteral("64 idle connections fill their address (65th -> 503), closed when idle; 32 slow "
                              "chunked bodies cut (408) after %1 ms")
            .arg(c.elapsed());
    });
}

// Readers that take nothing for as long as the case needs: the server's stall and answer limits are the
// fixture's, far past the case's own length, so only what the server holds decides it.
class SlowReaders : public Hostile
{
protected:
    void configure(kzq::ServerConfig &c) override
    {
        Hostile::configure(c);
        c.idleSeconds = 600;
        c.writeSeconds = 600;
    }
};

TEST_F(SlowReaders, OfADownloadHoldNoWorkerAndNoCopyOfTheFile)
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
    const auto uploaded = owner.call(
        "UploadFile", {{"afilename", "Grande.pdf"}, {"NIF", kNif2}, {"Tipo", "T004"}, {"ANO", ano}}, &document);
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
        // Every reader has the start of its answer, which is far more than its socket and the server's can hold:
        // all 64 are being sent by the server, and besides them at most the legitimate program's answer of the
        // moment.
        const auto allStarted = [&] {
            for (const auto &s : slow) {
                pollfd p{s->fd, POLLIN, 0};
                if (::poll(&p, 1, 0) <= 0)
                    return false;
            }
            return true;
        };
        QElapsedTimer c;
        c.start();
        while ((!allStarted() || counters.sending - sendingBefore < 64) && c.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const qint64 waiting = counters.sending - sendingBefore;
        EXPECT_TRUE(allStarted()) << "the answers never all reached their readers' sockets";
        EXPECT_GE(waiting, 64);
        EXPECT_LE(waiting, 65);
        const qint64 grown = residentBytes() - before;
        // Another address is answered while they wait (the bound only ends a wait for an answer that never comes).
        c.restart();
        const QByteArray settings =
            tv::soap::writeRequest(u"urn:UKZQData-IKZQData", u"leConfiguracoes", QList<tv::soap::Param>{});
        Socket other(port, QStringLiteral("127.0.10.2"));
        other.send(requestHead(owner.dataPath(), "text/xml", settings.size(), port) + settings);
        const QByteArray answered = other.readAnswer(10000);
        const qint64 otherMs = c.elapsed();
        EXPECT_TRUE(answered.startsWith("HTTP/1.1 200") && answered.contains("<return")) << answered.left(80).data();
        // A copy of the file per connection would be 384 MiB.
        EXPECT_LT(grown, 64 * 1024 * 1024);
        // Read at last, all at once, each answer is the whole document.
        std::vector<QByteArray> answers(slow.size());
        {
            std::vector<std::thread> readers;
            for (size_t i = 0; i < slow.size(); ++i)
                readers.emplace_back([&, i] { answers[i] = slow[i]->readAnswer(30000); });
            for (auto &t : readers)
                t.join();
        }
        int whole = 0;
        for (const QByteArray &a : answers) {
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

// A stopped server lets go of its port: a connection it was reading is closed and a new one is refused, so a
// client finds out at once instead of waiting in the backlog for its own time-out.
TEST_F(Hostile, AStoppedServerClosesItsConnectionsAndRefusesNewOnes)
{
    const Socket open(server().port(), QStringLiteral("127.0.0.9"));
    ASSERT_GE(open.fd, 0);
    server().stop();
    EXPECT_TRUE(open.closedWithin(10000));
    EXPECT_LT(Socket(server().port(), QStringLiteral("127.0.0.9")).fd, 0);
}

} // namespace
