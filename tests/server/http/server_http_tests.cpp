// The HTTP framing of requests: chunked bodies on both services (limits and early refusals on the decoded bytes),
// connections kept open between requests, and answers that wait for slow readers without holding a worker.
#include "tests/server/fixture.h"

#include "platform/soap/envelope.h"
#include "server/http/reader.h"

#include <atomic>
#include <chrono>
#include <malloc.h>
#include <sys/socket.h>
#include <thread>

using namespace srvtest;

namespace {

class ServerHttp : public ServerTest
{
protected:
    void configure(kzq::ServerConfig &c) override { c.keepAliveSeconds = 1; }

    QByteArray head(const QString &path, const QByteArray &type, const QByteArray &framing,
                    const QByteArray &version = "HTTP/1.1") const
    {
        return "POST " + path.toUtf8() + ' ' + version + "\r\nHost: 127.0.0.1\r\nContent-Type: " + type + "\r\n" +
               framing + "\r\n";
    }
    static QByteArray settingsCall()
    {
        return tv::soap::writeRequest(u"urn:UKZQData-IKZQData", u"leConfiguracoes", QList<tv::soap::Param>{});
    }
    static QByteArray chunked(const QByteArray &body, qsizetype piece)
    {
        QByteArray out;
        for (qsizetype i = 0; i < body.size(); i += piece) {
            const QByteArray part = body.mid(i, piece);
            out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
        }
        return out + "0\r\n\r\n";
    }
    static int status(const QByteArray &answer) { return answer.mid(9, 3).toInt(); }
};

TEST_F(ServerHttp, ChunkedBodiesCarryAWholeSubmissionWithItsFiles)
{
    // Small chunks: sizes, data and line ends fall across the reads.
    Wire w = entity();
    w.setChunked(333);
    Application a;
    a.mark = QStringLiteral("chunked");
    EXPECT_EQ(sendApplication(w, kNif, a).left(9), kNif);
    expectApplication(w, kNif, a);

    // Extensions and trailer fields are read past, whatever their case and blanks.
    const QByteArray body = settingsCall();
    const QByteArray half = body.left(100), rest = body.mid(100);
    const QByteArray framed = QByteArray::number(half.size(), 16).toUpper() + " ;name=\"v\";x\r\n" + half + "\r\n" +
                              QByteArray::number(rest.size(), 16) + ";e\r\n" + rest + "\r\n" +
                              "000\r\nX-Checksum: 1\r\nX-Other: 2\r\n\r\n";
    Socket s(server().port(), QStringLiteral("127.0.0.9"));
    s.send(head(w.dataPath(), "text/xml", "Transfer-Encoding: Chunked\r\n") + framed);
    const QByteArray answer = s.readAnswer(5000);
    EXPECT_EQ(status(answer), 200) << answer.left(200).constData();
    EXPECT_TRUE(answer.contains("<return")) << answer.left(400).constData();
}

TEST_F(ServerHttp, MalformedOrOversizedChunkedBodiesAreRefusedEarly)
{
    const Wire w = anonymous();
    const QByteArray xml = "text/xml; charset=utf-8";
    const QByteArray te = "Transfer-Encoding: chunked\r\n";
    const QByteArray body = settingsCall();
    const QByteArray mib(1024 * 1024, 'x');
    const struct
    {
        const char *what;
        QByteArray request;
        int status;
    } cases[] = {
        {"not hexadecimal", head(w.dataPath(), xml, te) + "zz\r\n", 400},
        {"negative size", head(w.dataPath(), xml, te) + "-1\r\nx\r\n0\r\n\r\n", 400},
        {"size past 64 bits", head(w.dataPath(), xml, te) + "10000000000000000\r\nx", 400},
        {"junk after the size", head(w.dataPath(), xml, te) + "10 x\r\n", 400},
        {"size line without end", head(w.dataPath(), xml, te) + "1;" + QByteArray(5000, 'e'), 400},
        {"no CRLF after the data", head(w.dataPath(), xml, te) + "3\r\nabcd\r\n0\r\n\r\n", 400},
        {"trailer without a colon", head(w.dataPath(), xml, te) + chunked(body, 64).chopped(2) + "junk\r\n\r\n", 400},
        {"trailer too long",
         head(w.dataPath(), xml, te) + chunked(body, 64).chopped(2) + "X: " + QByteArray(20000, 'y'), 431},
        // The limit of text/xml (1 MiB): one chunk that passes it, refused from its size line alone...
        {"one chunk over the limit", head(w.dataPath(), xml, te) + "100001\r\n", 413},
        // ...and chunks that pass it together.
        {"chunks over the limit",
         head(w.dataPath(), xml, te) + "80000\r\n" + mib.left(0x80000) + "\r\n80000\r\n" + mib.left(0x80000) +
             "\r\n1\r\n",
         413},
        {"an upload over its limit", head(w.transferPath(), "multipart/related; boundary=b", te) + "1000000\r\n", 413},
        // Two framings: request smuggling.
        {"chunked and Content-Length", head(w.dataPath(), xml, te + "Content-Length: 5\r\n") + chunked(body, 99), 400},
        {"chunked in HTTP/1.0", head(w.dataPath(), xml, te, "HTTP/1.0") + chunked(body, 99), 400},
        {"another coding", head(w.dataPath(), xml, "Transfer-Encoding: gzip, chunked\r\n") + "0\r\n\r\n", 501},
        {"chunked twice", head(w.dataPath(), xml, te + te) + "0\r\n\r\n", 501},
        // The header checks come first, as with a Content-Length.
        {"unsupported type", head(w.dataPath(), "application/json", te) + chunked(body, 99), 415},
        {"upload to the data service", head(w.dataPath(), "multipart/related; boundary=b", te) + "0\r\n\r\n", 415},
    };
    for (const auto &k : cases) {
        Socket s(server().port(), QStringLiteral("127.0.0.9"));
        s.send(k.request);
        const QByteArray answer = s.read(3000);
        EXPECT_EQ(status(answer), k.status) << k.what << ": " << answer.left(120).constData();
        EXPECT_TRUE(answer.contains("Connection: close")) << k.what;
    }
    // An upload's chunk past the per-file limit is refused as a Content-Length past it is: with the limit as the
    // reason the client shows.
    {
        Socket s(server().port(), QStringLiteral("127.0.0.9"));
        s.send(head(w.transferPath(), "multipart/related; boundary=b", te) + "1000000\r\n");
        const QByteArray answer = s.read(3000);
        EXPECT_TRUE(answer.contains("Content-Type: text/xml")) << answer.left(200).constData();
        EXPECT_TRUE(answer.contains("<faultstring>O ficheiro excede o limite de 12 MB.</faultstring>"))
            << answer.constData();
    }
    // An empty chunked body is read (and refused by the envelope reader, as an empty Content-Length body is).
    Socket s(server().port(), QStringLiteral("127.0.0.9"));
    s.send(head(w.dataPath(), xml, te) + "0\r\n\r\n");
    EXPECT_EQ(status(s.readAnswer(3000)), 500);
}

TEST_F(ServerHttp, ConnectionsStayOpenBetweenRequestsUntilTheyHaveReasonToClose)
{
    const Wire w = anonymous();
    const auto &counters = server().server().endpoint().counters();
    const QByteArray body = settingsCall();
    const QByteArray call =
        head(w.dataPath(), "text/xml", "Content-Length: " + QByteArray::number(body.size()) + "\r\n") + body;
    const qint64 accepted = counters.accepted, requests = counters.requests;
    {
        // One after the other, then two sent together, and a chunked one: one connection.
        Socket s(server().port(), QStringLiteral("127.0.0.9"));
        for (int i = 0; i < 3; ++i) {
            s.send(call);
            const QByteArray a = s.readAnswer(5000);
            EXPECT_EQ(status(a), 200);
            EXPECT_FALSE(a.contains("Connection: close"));
        }
        s.send(call + head(w.dataPath(), "text/xml", "Transfer-Encoding: chunked\r\n") + chunked(body, 50));
        EXPECT_EQ(status(s.readAnswer(5000)), 200);
        EXPECT_EQ(status(s.readAnswer(5000)), 200);
        // A SOAP fault is an answer like any other.
        const QByteArray unknown =
            tv::soap::writeRequest(u"urn:UKZQData-IKZQData", u"NaoExiste", QList<tv::soap::Param>{});
        s.send(head(w.dataPath(), "text/xml", "Content-Length: " + QByteArray::number(unknown.size()) + "\r\n") +
               unknown);
        EXPECT_EQ(status(s.readAnswer(5000)), 500);
        s.send(call);
        EXPECT_EQ(status(s.readAnswer(5000)), 200);
        EXPECT_EQ(counters.accepted - accepted, 1);
        EXPECT_EQ(counters.requests - requests, 7);
        // Idle past keep_alive_seconds (1 s here): closed without a word.
        EXPECT_TRUE(s.closedWithin(10000));
    }
    // What closes a connection after its answer.
    const QByteArray length = "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    const struct
    {
        const char *what;
        QByteArray request;
        int status;
        bool kept;
    } cases[] = {
        {"HTTP/1.0", head(w.dataPath(), "text/xml", length, "HTTP/1.0") + body, 200, false},
        {"HTTP/1.0 keep-alive",
         head(w.dataPath(), "text/xml", length + "Connection: Keep-Alive\r\n", "HTTP/1.0") + body, 200, true},
        {"Connection: close", head(w.dataPath(), "text/xml", length + "Connection: close\r\n") + body, 200, false},
        {"Connection: close in a list", head(w.dataPath(), "text/xml", length + "Connection: foo, Close\r\n") + body,
         200, false},
        {"not found", head(QStringLiteral("/nada"), "text/xml", length) + body, 404, false},
        {"unsupported type", head(w.dataPath(), "text/plain", length) + body, 415, false},
        {"bad framing", head(w.dataPath(), "text/xml", "Content-Length: x\r\n") + body, 400, false},
    };
    for (const auto &k : cases) {
        Socket s(server().port(), QStringLiteral("127.0.0.9"));
        s.send(k.request);
        const QByteArray a = s.readAnswer(5000);
        EXPECT_EQ(status(a), k.status) << k.what;
        EXPECT_EQ(a.contains("Connection: close"), !k.kept) << k.what;
        if (k.kept) {
            EXPECT_TRUE(a.contains("Connection: keep-alive")) << k.what;
            s.send(k.request);
            EXPECT_EQ(status(s.readAnswer(5000)), k.status) << k.what;
        } else {
            EXPECT_TRUE(s.closedWithin(2000)) << k.what;
        }
    }
    // The server's stop closes the connections that wait.
    Socket s(server().port(), QStringLiteral("127.0.0.9"));
    s.send(call);
    EXPECT_EQ(status(s.readAnswer(5000)), 200);
    server().stop();
    EXPECT_TRUE(s.closedWithin(2000));
}

TEST_F(ServerHttp, AProgramKeepsOneConnectionForItsCalls)
{
    const auto &counters = server().server().endpoint().counters();
    const qint64 accepted = counters.accepted;
    Wire w = entityWire();
    w.setKeepAlive(true);
    ASSERT_EQ(w.login(kNif, kEntityPwd), 1);
    Application a;
    a.rows = 1;
    a.years = 1;
    EXPECT_EQ(sendApplication(w, kNif, a).left(9), kNif);
    EXPECT_EQ(counters.accepted - accepted, 1);
}

} // namespace

TEST_F(ServerHttp, AbsoluteFormTargetsAndHttp10Expectations)
{
    const Wire w = anonymous();
    const QByteArray body = settingsCall();
    const QByteArray port = QByteArray::number(server().port());
    auto request = [&](const QByteArray &target, const QByteArray &version, const QByteArray &extra) {
        return "POST " + target + ' ' + version + "\r\nHost: 127.0.0.1:" + port +
               "\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extra +
               "\r\n" + body;
    };
    const QByteArray path = w.dataPath().toUtf8();
    const struct
    {
        const char *what;
        QByteArray request;
        int status;
    } cases[] = {
        {"absolute form", request("http://127.0.0.1:" + port + path, "HTTP/1.1", {}), 200},
        {"absolute form, scheme in capitals", request("HTTP://127.0.0.1:" + port + path, "HTTP/1.1", {}), 200},
        {"absolute form in HTTP/1.0", request("http://127.0.0.1:" + port + path, "HTTP/1.0", {}), 200},
        // The target's authority stands for the Host header, and is checked as it is.
        {"absolute form naming another host", request("http://outro.example" + path, "HTTP/1.1", {}), 403},
        {"absolute form of another path", request("http://127.0.0.1:" + port + "/outro", "HTTP/1.1", {}), 404},
        // An HTTP/1.0 client gets no interim answer: the first thing it reads is the answer itself.
        {"HTTP/1.0 expecting 100-continue", request(path, "HTTP/1.0", "Expect: 100-continue\r\n"), 200},
        {"HTTP/1.1 expecting 100-continue", request(path, "HTTP/1.1", "Expect: 100-continue\r\n"), 100},
    };
    for (const auto &c : cases) {
        Socket s(server().port(), QStringLiteral("127.0.0.9"));
        s.send(c.request);
        const QByteArray answer = s.readAnswer(5000);
        EXPECT_EQ(status(answer), c.status) << c.what << ": " << answer.left(200).constData();
        if (c.status == 200) {
            EXPECT_TRUE(answer.contains("leConfiguracoesResponse")) << c.what;
        }
        if (c.status == 100) {
            EXPECT_EQ(status(s.readAnswer(5000)), 200) << c.what;
        }
    }
}

// RFC 9110 and 9112 refuse a signed or blank-split Content-Length, a control character other than HTAB in a field
// value, a method that is no token, blanks and control characters in the target and any version but HTTP/1.0 and
// HTTP/1.x: each is the 400 of a malformed request, and the connection closes. They ask a server to take a later
// HTTP/1 minor version as HTTP/1.1, and to ignore an empty line before the request line (a few of them here).
TEST_F(ServerHttp, RequestLinesAndFieldValuesOutsideTheGrammarAre400)
{
    const Wire w = anonymous();
    const QByteArray body = settingsCall();
    const QByteArray length = QByteArray::number(body.size());
    const QByteArray path = w.dataPath().toUtf8();
    auto request = [&](const QByteArray &line, const QByteArray &lengthValue, const QByteArray &extra = {}) {
        return line + "\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: " + lengthValue + "\r\n" +
               extra + "\r\n" + body;
    };
    const QByteArray post = "POST " + path + " HTTP/1.1";
    const struct
    {
        const char *what;
        QByteArray request;
        int status;
    } cases[] = {
        {"leading zeros in the length", request(post, "000" + length), 200},
        {"a tab and bytes past ASCII in a value", request(post, length, "X-Nome: Jo\xc3\xa3o\tSilva\r\n"), 200},
        {"a minus zero length", request(post, "-0"), 400},
        {"a plus sign", request(post, "+" + length), 400},
        {"two numbers", request(post, "5 " + length), 400},
        {"a length past 64 bits", request(post, "99999999999999999999"), 400},
        {"an escape in a value", request(post, length, "X-Nome: a\x1b[2Jb\r\n"), 400},
        {"a vertical tab in a value",
         request(post, length,
                 "X-Nome: a\x0b"
                 "b\r\n"),
         400},
        {"a DEL in a value", request(post, length, "X-Nome: a\x7f\r\n"), 400},
        {"a method that is no token", request("PO(ST " + path + " HTTP/1.1", length), 400},
        {"a control character in the method", request("PO\x01ST " + path + " HTTP/1.1", length), 400},
        {"a blank in the target", request("POST " + path + " x HTTP/1.1", length), 400},
        {"two blanks before the target", request("POST  " + path + " HTTP/1.1", length), 400},
        {"a tab in the target", request("POST " + path + "\tx HTTP/1.1", length), 400},
        {"a DEL in the target", request("POST " + path + "\x7f HTTP/1.1", length), 400},
        {"a version with more after it", request("POST " + path + " HTTP/1.1x", length), 400},
        {"HTTP/1.2, read as HTTP/1.1", request("POST " + path + " HTTP/1.2", length), 200},
        {"HTTP/1.9, read as HTTP/1.1", request("POST " + path + " HTTP/1.9", length), 200},
        {"HTTP/1.10", request("POST " + path + " HTTP/1.10", length), 400},
        {"HTTP/2.0", request("POST " + path + " HTTP/2.0", length), 400},
        {"HTTP/0.9", request("POST " + path + " HTTP/0.9", length), 400},
        {"HTTP/3", request("POST " + path + " HTTP/3", length), 400},
        {"HTTP/1.x", request("POST " + path + " HTTP/1.x", length), 400},
        {"an empty line before the request line", "\r\n" + request(post, length), 200},
        {"eight empty lines before the request line", QByteArray("\r\n").repeated(8) + request(post, length), 200},
        {"nine empty lines before the request line", QByteArray("\r\n").repeated(9) + request(post, length), 400},
        {"a bare LF before the request line", "\n" + request(post, length), 400},
        {"a blank line of a space before the request line", " \r\n" + request(post, length), 400},
        {"a CR alone before the request line", "\r" + request(post, length), 400},
        {"a version in lower case", request("POST " + path + " http/1.1", length), 400},
        {"a version cut short", request("POST " + path + " HTTP/1.", length), 400},
    };
    for (const auto &c : cases) {
        Socket s(server().port(), QStringLiteral("127.0.0.9"));
        s.send(c.request);
        const QByteArray answer = s.readAnswer(5000);
        EXPECT_EQ(status(answer), c.status) << c.what << ": " << answer.left(120).constData();
        if (c.status == 400) {
            EXPECT_TRUE(s.closedWithin(5000)) << c.what;
        } else {
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 ")) << c.what;
            EXPECT_TRUE(answer.contains("leConfiguracoesResponse")) << c.what;
        }
    }
}

// An empty line after a body (RFC 9112 section 2.2) is no request: the next request on the connection is answered,
// and a connection left with one waits for its next request as any kept connection does, closing without a word at
// keep_alive_seconds (1 s here, well before the 10 s a request's head is given).
TEST_F(ServerHttp, AnEmptyLineAfterABodyLeavesTheConnectionWaitingForTheNextRequest)
{
    const Wire w = anonymous();
    const QByteArray body = settingsCall();
    const QByteArray call =
        head(w.dataPath(), "text/xml", "Content-Length: " + QByteArray::number(body.size()) + "\r\n") + body;
    Socket s(server().port(), QStringLiteral("127.0.0.9"));
    s.send(call + "\r\n");
    EXPECT_EQ(status(s.readAnswer(5000)), 200);
    s.send(call + "\r\n\r\n");
    EXPECT_EQ(status(s.readAnswer(5000)), 200);
    // The empty lines arrive after the answer went out, on their own.
    s.send("\r\n");
    s.send(call);
    EXPECT_EQ(status(s.readAnswer(5000)), 200);
    s.send("\r\n");
    EXPECT_EQ(QString::fromLatin1(s.read(15000)), QString());
    EXPECT_TRUE(s.closedWithin(1000));
}

// A body kept in memory takes room as its bytes arrive: silent clients that each announce a megabyte and send
// nothing after their heads hold no megabyte each. (The heap figures read nothing under the sanitizers.)
TEST(HttpLayer, AnnouncedLengthsTakeNoMemoryBeforeTheirBytesArrive)
{
    constexpr int kClients = 48;
    std::atomic<int> admitted{0};
    kzq::HttpServer http(
        kzq::HttpLimits{},
        [&](const kzq::HttpRequest &) {
            kzq::Admission a;
            a.maxBody = 1024 * 1024;
            ++admitted;
            return a;
        },
        [](kzq::HttpRequest &) {
            return kzq::HttpReply{200, "text/plain", "ok", {}};
        },
        [] { return QString(); }, [](const QString &) {});
    http.bind(QStringLiteral("127.0.0.1"), 0);
    std::thread loop([&] { http.run(); });
    const auto heap = [] {
        const struct mallinfo2 m = mallinfo2();
        return qint64(m.uordblks + m.hblkhd);
    };
    const qint64 before = heap();
    std::vector<std::unique_ptr<Socket>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<Socket>(http.port(), QStringLiteral("127.0.0.1")));
        ASSERT_TRUE(clients.back()->send("POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n\r\n<"));
    }
    for (int i = 0; i < 2000 && admitted < kClients; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(admitted, kClients);
    EXPECT_LT(heap() - before, qint64(kClients) * 1000000 / 8);
    // And the bodies still arrive whole.
    for (auto &c : clients)
        ASSERT_TRUE(c->send(QByteArray(999999, 'x')));
    for (auto &c : clients)
        EXPECT_TRUE(c->readAnswer(10000).endsWith("\r\n\r\nok"));
    http.stop();
    loop.join();
}

// What the reader makes of a connection's bytes: the events up to the first refusal, the bodies read whole.
QByteArray readAll(const QByteArray &bytes, qsizetype piece)
{
    using Event = kzq::RequestReader::Event;
    kzq::RequestReader r(256);
    r.beginRequest(QStringLiteral("192.0.2.1"));
    QByteArray log;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        r.append(bytes.constData() + at, qMin(piece, bytes.size() - at));
        for (Event e = r.next(); e != Event::More; e = r.next()) {
            if (e == Event::Head)
                r.admit(1024, true);
            if (e == Event::Done) {
                log += "body " + r.request().body + '\n';
                r.beginRequest(QStringLiteral("192.0.2.1"));
            }
            if (e == Event::Refused)
                return log + QByteArray::number(r.refusalStatus());
        }
    }
    return log;
}

// A head, a chunk's size line or a trailer field that ends right at its limit is taken (and one a byte longer
// refused) however its bytes arrive: whole, or a byte at a time.
TEST(HttpReader, LinesEndingAtTheirLimitReadTheSameHoweverTheyArrive)
{
    const QByteArray line = "POST /x HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\nX-Pad: ";
    const QByteArray chunks = "1\r\na\r\n0\r\n\r\n";
    auto head = [&](qsizetype size) { return line + QByteArray(size - line.size(), 'p') + "\r\n\r\n"; };
    auto sizeLine = [&](qsizetype size) { return "1;" + QByteArray(size - 2, 'e') + "\r\na\r\n0\r\n\r\n"; };
    auto trailer = [&](qsizetype size) { return "1\r\na\r\n0\r\nX-T: " + QByteArray(size - 5, 't') + "\r\n\r\n"; };
    const qsizetype chunkLine = kzq::RequestReader::kMaxChunkLine;
    const struct
    {
        const char *what;
        QByteArray bytes;
        QByteArray read;
    } cases[] = {
        {"a head of the limit", head(256) + chunks, "body a\n"},
        {"a head past the limit", head(257) + chunks, "431"},
        {"a size line of the limit", head(100) + sizeLine(chunkLine), "body a\n"},
        {"a size line past the limit", head(100) + sizeLine(chunkLine + 1), "400"},
        // The trailer's limit counts its lines with their line ends.
        {"a trailer of the limit", head(100) + trailer(254), "body a\n"},
        {"a trailer past the limit", head(100) + trailer(255), "431"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(readAll(c.bytes, c.bytes.size()), c.read) << c.what;
        EXPECT_EQ(readAll(c.bytes, 1), c.read) << c.what << ", a byte at a time";
    }
}

// The HTTP layer alone, with one worker: an answer its reader is slow to take waits in the I/O thread, so the
// worker answers the next client meanwhile; a reader that takes nothing for the stall limit, or takes too long
// for the whole, loses the answer and its connection is closed.
TEST(HttpLayer, AnAnswerItsReaderIsSlowToTakeHoldsNoWorkerAndEndsAtItsDeadline)
{
    const struct
    {
        const char *what;
        int idleSeconds;
        int writeSeconds;
        int readEveryMs; // 0: reads nothing
    } cases[] = {{"a reader that takes nothing", 1, 60, 0}, {"a reader that takes a trickle", 30, 1, 50}};
    const QByteArray big(8 * 1024 * 1024, 'z');
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        kzq::HttpLimits limits;
        limits.workers = 1;
        limits.idleSeconds = k.idleSeconds;
        limits.writeSeconds = k.writeSeconds;
        limits.minBodyBytesPerSecond = qint64(1) << 40; // no allowance for the size
        kzq::HttpServer http(
            limits,
            [](const kzq::HttpRequest &) {
                kzq::Admission a;
                a.maxBody = 1024;
                return a;
            },
            [&](kzq::HttpRequest &r) {
                return kzq::HttpReply{200, "text/plain", r.path == "/big" ? big : QByteArray("small"), {}};
            },
            [] { return QString(); }, [](const QString &) {});
        http.bind(QStringLiteral("127.0.0.1"), 0);
        std::thread loop([&] { http.run(); });
        const auto request = [](const char *path) {
            return "POST " + QByteArray(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
        };
        const auto &counters = http.counters();
        Socket slow(http.port(), QStringLiteral("127.0.0.1"), 16 * 1024);
        ASSERT_TRUE(slow.send(request("/big")));
        for (int i = 0; i < 1000 && counters.sending == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(counters.sending, 1);
        Socket next(http.port(), QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(next.send(request("/small")));
        EXPECT_TRUE(next.readAnswer(10000).endsWith("\r\n\r\nsmall"));
        qint64 taken = 0;
        // The count of dropped answers goes up before the connection is closed: both are waited for.
        for (int i = 0; i < 200 && (counters.sendTimedOut == 0 || counters.sending != 0); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(k.readEveryMs ? k.readEveryMs : 50));
            char buf[4096];
            if (k.readEveryMs)
                taken += qMax<qint64>(0, ::recv(slow.fd, buf, sizeof buf, MSG_DONTWAIT));
        }
        EXPECT_EQ(counters.sendTimedOut, 1);
        EXPECT_EQ(counters.sending, 0);
        EXPECT_TRUE(slow.closedWithin(3000));
        EXPECT_EQ(taken > 0, k.readEveryMs > 0);
        http.stop();
        loop.join();
    }
}
