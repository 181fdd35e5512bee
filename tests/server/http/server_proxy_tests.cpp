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
        c.loginFailuresPerAddress = 5;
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
        {"the second proxy, listed as IPv4 in IPv6", "198.51.100.10", QStringLiteral("127.0.0.78"), "198.51.100.10"},
        {"empty elements before the client", "203.0.113.1,, 198.51.100.11", kProxy, "198.51.100.11"},
        {"with a port", "198.51.100.13:4711", kProxy, "198.51.100.13"},
        {"IPv6 in brackets with a port", "[2001:db8::5]:4711", kProxy, "2001:db8::5"},
        {"IPv6 in brackets", "203.0.113.1, [2001:db8::6]", kProxy, "2001:db8::6"},
        {"a trusted proxy with a port", "198.51.100.14, 127.0.0.77:80", kProxy, "198.51.100.14"},
        {"an IPv6 client, in its one form", "2001:DB8:0:0::1", kProxy, "2001:db8::1"},
        {"an IPv4 client in IPv6 form", "::ffff:198.51.100.12", kProxy, "198.51.100.12"},
        // What is no address ends the walk as a client nobody knows: never the proxy, never a text of the client's
        // choosing.
        {"a loopback client the proxy saw, with its port", "198.51.100.7\n127.0.0.1:8080", kProxy, "127.0.0.1"},
        {"a word", "unknown", kProxy, "unknown"},
        {"an obfuscated name", "127.0.0.1, _hidden", kProxy, "unknown"},
        {"loopback-looking text", "127.evil", kProxy, "unknown"},
        {"an empty element last", "127.0.0.1, 198.51.100.11 ,\n", kProxy, "unknown"},
        {"garbage among many lines", "127.0.0.1\n198.51.100.1\n198.51.100.2, 1.2.3.4.5\n127.0.0.77", kProxy, "unknown"},
        {"garbage before the client is never read", "127.0.0.1\n1.2.3.4.5\n198.51.100.2, 127.0.0.77", kProxy,
         "198.51.100.2"},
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
          QByteArray("127.0.0.1\n198.51.100.7, 127.0.0.77"), QByteArray("127.0.0.1:80, 198.51.100.7:4711"),
          QByteArray("[::1]:443\n[2001:db8::7]:4711"), QByteArray("127.0.0.1, unknown"),
          QByteArray("127.0.0.1, _hidden"), QByteArray("::1, 127.evil"), QByteArray("127.0.0.1\n"),
          QByteArray("127.0.0.1, unknown, 127.0.0.77:80")}) {
        w.setForwardedFor(forged);
        EXPECT_EQ(w.call("QryDados", {{"Qry", "SELECT 1 AS um"}, {"TpQry", "0"}}).faultText, refusal)
            << forged.constData();
        EXPECT_EQ(w.call("CpBD", {{"Tp", "0"}}).faultText, refusal) << forged.constData();
    }
    EXPECT_TRUE(QDir(dataDir() + QStringLiteral("/backups")).entryList(QDir::Files).isEmpty());
    // The same program, seen by the proxy on this machine's loopback: served, with the port it wrote or without.
    for (const QByteArray &local :
         {QByteArray("198.51.100.7\n127.0.0.1"), QByteArray("198.51.100.7, 127.0.0.1:5000")}) {
        w.setForwardedFor(local);
        EXPECT_EQ(w.call("QryDados", {{"Qry", "SELECT 1 AS um"}, {"TpQry", "0"}}).text, QStringLiteral("um\n1\n"))
            << local.constData();
        EXPECT_TRUE(w.call("CpBD", {{"Tp", "0"}}).ok()) << local.constData();
    }
}

// Clients whose forwarded address cannot be read share one throttle of their own, whatever text stands for them:
// new garbage does not give a fresh address, and it holds back neither the proxy nor the clients it names.
TEST_F(ServerProxy, UnreadableForwardedAddressesShareOneThrottleOfTheirOwn)
{
    const QByteArray garbage[] = {
        "unknown", "_hidden",      "_a1",          "127.evil",          "x",   "",   "1.2.3.4.5",
        "_b2",     "unknown, _c3", "[2001:db8::1", "203.0.113.5:99999", "_d4", "_e5"};
    auto wrongSignIn = [&](const Wire &w, int i) {
        return w.call("login", {{"Utilizador", QStringLiteral("ninguem%1").arg(i)}, {"Password", scramble("x")}});
    };
    const int limit = server().server().config().loginFailuresPerAddress;
    ASSERT_LT(limit, int(std::size(garbage)));
    int heldBackAt = -1;
    for (int i = 0; i < int(std::size(garbage)) && heldBackAt < 0; ++i)
        if (wrongSignIn(through(QByteArray("198.51.100.30, ") + garbage[i]), i).faultCode ==
            QLatin1String("SOAP-ENV:Client.HeldBack"))
            heldBackAt = i;
    EXPECT_EQ(heldBackAt, limit);
    // Another garbage text is the same unknown client, still held back; the proxy and a client it names are not.
    EXPECT_EQ(wrongSignIn(through("_zz"), 100).faultCode, QLatin1String("SOAP-ENV:Client.HeldBack"));
    EXPECT_EQ(through("198.51.100.30").login(QStringLiteral("admin"), QStringLiteral("admin123")), 3);
    EXPECT_EQ(Wire(server().port(), kProxy).login(QStringLiteral("admin"), QStringLiteral("admin123")), 3);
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
        return "POST " + w.dataPath().toUtf8() + " HTTP/1.1\r\n" + host + type + "Transfer-Encoding: chunked\r\n\r\n" +
               QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n" + trailer + "\r\n";
    };
    for (const auto &[trailer, expected] :
         {std::pair{QByteArray("X-Sum: 1\r\n"), 200}, std::pair{QByteArray("X-Sum: 1\r\n 2\r\n"), 400},
          std::pair{QByteArray("X-Sum : 1\r\n"), 400}}) {
        Socket s(server().port(), QStringLiteral("127.0.0.9"));
        s.send(chunked(trailer));
        EXPECT_EQ(status(s.readAnswer(5000)), expected) << trailer.constData();
    }
}

} // namespace
