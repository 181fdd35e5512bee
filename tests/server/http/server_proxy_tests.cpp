// Behind a trusted reverse proxy: the client's address is the last one the trusted proxies appended, read across
// every X-Forwarded-For line, so what a client writes there itself proves nothing; and the header lines a proxy in
// front could read otherwise than the server (folded, a blank before the colon, stray line ends) are refused.
#include "tests/server/fixture.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace srvtest;

namespace {

const QString kProxy = QStringLiteral("127.0.0.77");

class ServerProxy : public ServerTest
{
protected:
    void configure(kzq::ServerConfig &c) override
    {
        c.superAdminNif = QStringLiteral("admin");
        c.enableQueryConsole = true;
        c.enableBackup = true;
        c.trustedProxies = {kProxy, QStringLiteral("::ffff:127.0.0.78")};
    }

    // A program behind the proxy at that address, whose request reaches the server with these lines.
    Wire through(const QByteArray &lines, const QString &proxy = kProxy)
    {
        Wire w(server().port(), proxy);
        w.setForwardedFor(lines);
        return w;
    }
    // The address the server took a refused call for: the audit's row of it.
    QString refusedAs(const Wire &w)
    {
        EXPECT_TRUE(w.call("LeEntidade", {{"NIF", kNif}}).isFault);
        auto &db = server().server().database();
        auto g = db.lock();
        auto q = db.query("SELECT peer FROM auditoria WHERE operacao='LeEntidade' ORDER BY id DESC LIMIT 1");
        return q.next() ? q.text(0) : QString();
    }
    static int status(const QByteArray &answer) { return answer.mid(9, 3).toInt(); }
};

TEST_F(ServerProxy, TheClientIsTheLastAddressTheTrustedProxiesAppended)
{
    const struct
    {
        const char *what;
        QByteArray lines; // the X-Forwarded-For lines as they reach the server, one a line
        QString proxy;    // the socket's peer
        QString client;
    } cases[] = {
        {"the proxy's own line after a forged one", "203.0.113.1\n198.51.100.7", kProxy, "198.51.100.7"},
        {"a forged loopback line first", "127.0.0.1\n198.51.100.7", kProxy, "198.51.100.7"},
        {"appended to the client's list", "127.0.0.1, 203.0.113.1, 198.51.100.7", kProxy, "198.51.100.7"},
        {"two trusted proxies, across lines", "127.0.0.1\n198.51.100.8, 127.0.0.77", kProxy, "198.51.100.8"},
        {"a trusted proxy written in its IPv6 form", "198.51.100.9, ::ffff:127.0.0.77", kProxy, "198.51.100.9"},
        {"the second proxy, listed as IPv4 in IPv6", "198.51.100.10", QStringLiteral("127.0.0.78"),
         "198.51.100.10"},
        {"empty elements between", "203.0.113.1,, 198.51.100.11 ,\n", kProxy, "198.51.100.11"},
        {"an IPv6 client, in its one form", "2001:DB8:0:0::1", kProxy, "2001:db8::1"},
        {"an IPv4 client in IPv6 form", "::ffff:198.51.100.12", kProxy, "198.51.100.12"},
        // What is no address ends the walk at the proxy that passed it on: never a text of the client's choosing.
        {"no address where the proxy's should be", "198.51.100.7\n127.0.0.1:8080", kProxy, kProxy},
        {"a word", "unknown", kProxy, kProxy},
        {"loopback-looking text", "127.evil", kProxy, kProxy},
        // From any other peer the header is ignored.
        {"an untrusted peer", "198.51.100.7", QStringLiteral("127.0.0.9"), "127.0.0.9"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(refusedAs(through(c.lines, c.proxy)), c.client) << c.what;
}

// The console and the copy are for the super-administrator on this machine: through a proxy on this machine,
// only a client the proxy saw on loopback; a loopback address the client writes itself never.
TEST_F(ServerProxy, AClaimedLoopbackReachesNeitherTheConsoleNorTheBackup)
{
    Wire w = through("198.51.100.7");
    ASSERT_EQ(w.login(QStringLiteral("admin"), QStringLiteral("admin123")), 3);
    const QString refusal = QStringLiteral("Operação não autorizada: inicie sessão com um utilizador autorizado.");
    for (const QByteArray &forged :
         {QByteArray("127.0.0.1\n198.51.100.7"), QByteArray("127.0.0.1, 198.51.100.7"), QByteArray("::1\n198.51.100.7"),
          QByteArray("127.0.0.1\n198.51.100.7, 127.0.0.77")}) {
        w.setForwardedFor(forged);
        EXPECT_EQ(w.call("QryDados", {{"Qry", "SELECT 1 AS um"}, {"TpQry", "0"}}).faultText, refusal) << forged.constData();
        EXPECT_EQ(w.call("CpBD", {{"Tp", "0"}}).faultText, refusal) << forged.constData();
    }
    EXPECT_TRUE(QDir(dataDir() + QStringLiteral("/backups")).entryList(QDir::Files).isEmpty());
    // The same program, seen by the proxy on this machine's loopback: served.
    w.setForwardedFor("198.51.100.7\n127.0.0.1");
    EXPECT_EQ(w.call("QryDados", {{"Qry", "SELECT 1 AS um"}, {"TpQry", "0"}}).text, QStringLiteral("um\n1\n"));
    EXPECT_TRUE(w.call("CpBD", {{"Tp", "0"}}).ok());
}

// RFC 9112: a header line folded onto the one before, a blank between a name and its colon, a name that is not a
// token, a CR, LF or NUL inside a line, no Host or two are 400, and the connection closes; a second way to write
// the client's address among them.
TEST_F(ServerProxy, MalformedHeaderLinesAre400)
{
    const Wire w = anonymous();
    const QByteArray body =
        tv::soap::writeRequest(u"urn:UKZQData-IKZQData", u"leConfiguracoes", QList<tv::soap::Param>{});
    const QByteArray length = QByteArray::number(body.size());
    auto request = [&](const QByteArray &lines) {
        return "POST " + w.dataPath().toUtf8() + " HTTP/1.1\r\n" + lines + "\r\n" + body;
    };
    const QByteArray host = "Host: 127.0.0.1\r\n";
    const QByteArray type = "Content-Type: text/xml\r\n";
    const QByteArray framing = "Content-Length: " + length + "\r\n";
    const struct
    {
        const char *what;
        QByteArray request;
        int status;
    } cases[] = {
        {"well formed, blanks and tabs around the values",
         request("Host:127.0.0.1\r\nContent-Type: \t text/xml \t\r\nContent-Length:\t" + length + " \r\n"), 200},
        {"a folded line", request(host + type + framing + "X-Forwarded-For: 203.0.113.1,\r\n 127.0.0.1\r\n"), 400},
        {"a line folded with a tab", request(host + type + "Content-Length:\r\n\t" + length + "\r\n"), 400},
        {"a blank line start right after the request line", request(" " + host + type + framing), 400},
        {"a blank before the colon", request(host + type + "Content-Length : " + length + "\r\n"), 400},
        {"a tab before the colon", request(host + type + "Content-Length\t: " + length + "\r\n"), 400},
        {"a blank inside the name", request(host + type + framing + "X Forwarded-For: 127.0.0.1\r\n"), 400},
        {"a name that is not a token", request(host + type + framing + "X-Forwarded@For: 127.0.0.1\r\n"), 400},
        {"no name", request(host + type + framing + ": 127.0.0.1\r\n"), 400},
        {"no colon", request(host + type + framing + "X-Forwarded-For 127.0.0.1\r\n"), 400},
        {"a line feed alone", request(host + type + framing + "X-A: 1\nX-Forwarded-For: 127.0.0.1\r\n"), 400},
        {"a carriage return alone", request(host + type + framing + "X-A: 1\rX-B: 2\r\n"), 400},
        {"a NUL in a value", request(host + type + framing + QByteArray("X-A: 1\0002\r\n", 10)), 400},
        {"two Host lines", request(host + "Host: outro.example\r\n" + type + framing), 400},
        {"no Host in HTTP/1.1", request(type + framing), 400},
    };
    for (const auto &c : cases) {
        Socket s(server().port(), QStringLiteral("127.0.0.9"));
        s.send(c.request);
        const QByteArray answer = s.readAnswer(5000);
        EXPECT_EQ(status(answer), c.status) << c.what << ": " << answer.left(120).constData();
        if (c.status == 400) {
            EXPECT_TRUE(s.closedWithin(5000)) << c.what;
        }
    }

    // Trailer fields after a chunked body follow the same rules.
    auto chunked = [&](const QByteArray &trailer) {
        return "POST " + w.dataPath().toUtf8() + " HTTP/1.1\r\n" + host + type +
               "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(body.size(), 16) + "\r\n" + body +
               "\r\n0\r\n" + trailer + "\r\n";
    };
    for (const auto &[trailer, expected] : {std::pair{QByteArray("X-Sum: 1\r\n"), 200},
                                            std::pair{QByteArray("X-Sum: 1\r\n 2\r\n"), 400},
                                            std::pair{QByteArray("X-Sum : 1\r\n"), 400}}) {
        Socket s(server().port(), QStringLiteral("127.0.0.9"));
        s.send(chunked(trailer));
        EXPECT_EQ(status(s.readAnswer(5000)), expected) << trailer.constData();
    }
}

} // namespace
