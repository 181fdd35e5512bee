// How the server reads its caller from the headers: the cookies of every Cookie line, and the client's address
// among the hops a trusted proxy passed on.
#include "server/config.h"
#include "server/endpoint/peers.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ServerPeers, ACookieIsReadFromEveryLineUnquotedAndPastMalformedPairs)
{
    const struct
    {
        const char *what;
        QList<QByteArray> lines;
        const char *value; // of KZQSESSION, at most 8 long
    } cases[] = {
        {"alone", {"KZQSESSION=abc"}, "abc"},
        {"among others, no blank after the semicolon", {"a=1;KZQSESSION=abc;b=2"}, "abc"},
        {"on a later line", {"a=1; b=2", "KZQSESSION=abc"}, "abc"},
        {"on the third line", {"a=1", "", "c=3; KZQSESSION=abc"}, "abc"},
        {"quoted", {"KZQSESSION=\"abc\""}, "abc"},
        {"quoted, on a later line", {"a=\"1\"", "KZQDEVICE=\"x\"; KZQSESSION=\"abc\""}, "abc"},
        {"blanks around the pair and the equals sign", {" a=1 ;\tKZQSESSION = abc "}, "abc"},
        {"the first of two wins", {"KZQSESSION=abc", "KZQSESSION=def"}, "abc"},
        {"an empty one gives way to the next", {"KZQSESSION=", "KZQSESSION=\"\"", "KZQSESSION=def"}, "def"},
        {"one too long gives way to the next", {"KZQSESSION=123456789; KZQSESSION=def"}, "def"},
        {"malformed pairs are skipped", {"junk; =x; ;; KZQSESSION; KZQSESSION=\"ab; KZQSESSION=def"}, "def"},
        {"a value with a blank inside is malformed", {"KZQSESSION=ab c; KZQSESSION=def"}, "def"},
        {"a lone quote is malformed", {"KZQSESSION=\"abc; KZQSESSION=abc\""}, ""},
        {"a comma or a backslash is malformed", {"KZQSESSION=a,b; KZQSESSION=a\\b"}, ""},
        {"another name that only begins the same", {"KZQSESSIONX=abc; XKZQSESSION=abc"}, ""},
        {"names are case-sensitive", {"kzqsession=abc"}, ""},
        {"none", {}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kzq::cookieValue(c.lines, "KZQSESSION", 8), QString::fromLatin1(c.value)) << c.what;
    // One line's text, as a single Cookie header.
    EXPECT_EQ(kzq::cookieValue(QByteArray("a=1; KZQDEVICE=\"tok\""), "KZQDEVICE", 8), QStringLiteral("tok"));
}

TEST(ServerPeers, AForwardedHopWithAPortIsItsAddressAndAnythingElseIsNone)
{
    const struct
    {
        const char *hop;
        const char *address; // "" when no address
    } cases[] = {
        {"203.0.113.5", "203.0.113.5"},
        {" 203.0.113.5:4711 ", "203.0.113.5"},
        {"203.0.113.5:65535", "203.0.113.5"},
        {"[2001:db8::1]:4711", "2001:db8::1"},
        {"[2001:DB8:0::1]", "2001:db8::1"},
        {"2001:db8::1", "2001:db8::1"},
        {"[::ffff:198.51.100.1]:80", "198.51.100.1"},
        {"::ffff:198.51.100.1", "198.51.100.1"},
        {"127.0.0.1:8080", "127.0.0.1"},
        {"[::1]:443", "::1"},
        // No address.
        {"", ""},
        {"   ", ""},
        {"unknown", ""},
        {"_hidden", ""},
        {"_ZmFrZQ", ""},
        {"127.evil", ""},
        {"203.0.113.5:", ""},
        {"203.0.113.5:65536", ""},
        {"203.0.113.5:47a1", ""},
        {"203.0.113.5:4711:1", ""},
        {"203.0.113.5 :4711", ""},
        {"[203.0.113.5]:4711", ""},
        {"[2001:db8::1", ""},
        {"[2001:db8::1]4711", ""},
        {"[2001:db8::1]:", ""},
        {"[]", ""},
        {"fe80::1%eth0", ""},
        {"unknown:4711", ""},
        {"1.2.3.4.5", ""},
        {"\"203.0.113.5\"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kzq::forwardedHopAddress(c.hop), QString::fromLatin1(c.address)) << '"' << c.hop << '"';
}

TEST(ServerPeers, TheClientIsTheFirstHopNoTrustedProxyHasAndAnUnreadableHopIsUnknown)
{
    const QString proxy = QStringLiteral("127.0.0.60");
    auto trusted = [](const QString &a) {
        return a == QLatin1String("127.0.0.60") || a == QLatin1String("10.0.0.2") || a == QLatin1String("2001:db8::2");
    };
    const QString unknown = QString::fromLatin1(kzq::kUnknownClient);
    const struct
    {
        const char *what;
        QList<QByteArray> lines;
        QString client;
    } cases[] = {
        {"no line: the proxy itself", {}, proxy},
        {"one client", {"203.0.113.5"}, "203.0.113.5"},
        {"with a port", {"203.0.113.5:4711"}, "203.0.113.5"},
        {"IPv6 with a port", {"[2001:db8::1]:4711"}, "2001:db8::1"},
        {"past two trusted proxies with ports", {"203.0.113.5:1, 10.0.0.2:2, [2001:db8::2]:3"}, "203.0.113.5"},
        {"across lines", {"198.51.100.1", "203.0.113.5", "10.0.0.2"}, "203.0.113.5"},
        {"the client's own text before it proves nothing", {"127.0.0.1, 203.0.113.5"}, "203.0.113.5"},
        {"empties before the client are never read", {"203.0.113.1,, 203.0.113.5"}, "203.0.113.5"},
        {"unknown", {"unknown"}, unknown},
        {"unknown after a forged loopback", {"127.0.0.1", "unknown"}, unknown},
        {"obfuscated, behind a trusted proxy", {"127.0.0.1, _hidden, 10.0.0.2"}, unknown},
        {"garbage", {"127.evil"}, unknown},
        {"an empty element where the proxy's should be", {"127.0.0.1,"}, unknown},
        {"an empty line last", {"127.0.0.1", ""}, unknown},
        {"only trusted proxies: the first of them", {"10.0.0.2, 10.0.0.2"}, "10.0.0.2"},
        {"a loopback client the proxy saw", {"198.51.100.7", "127.0.0.1:5000"}, "127.0.0.1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kzq::forwardedClient(proxy, c.lines, trusted), c.client) << c.what;
    EXPECT_FALSE(kzq::isLoopback(unknown));
}

// A new server.ini has empty lists where none is set, which read back as none.
TEST(ServerPeers, ANewSettingsFileWritesEmptyListsAsEmptyValues)
{
    QTemporaryDir dir;
    const kzq::ServerConfig first = kzq::ServerConfig::load(dir.path());
    QFile ini(first.iniPath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_FALSE(text.contains("@Invalid")) << text.constData();
    EXPECT_TRUE(text.contains("\ntrusted_proxies=\n")) << text.constData();
    ini.close();
    const kzq::ServerConfig again = kzq::ServerConfig::load(dir.path());
    EXPECT_TRUE(again.trustedProxies.isEmpty());
    EXPECT_EQ(again.allowedHosts, first.allowedHosts);

    kzq::ServerConfig none = again;
    none.allowedHosts.clear();
    none.trustedProxies = {QStringLiteral("10.0.0.2")};
    none.save();
    const kzq::ServerConfig read = kzq::ServerConfig::load(dir.path());
    EXPECT_TRUE(read.allowedHosts.isEmpty());
    EXPECT_EQ(read.trustedProxies, QStringList{QStringLiteral("10.0.0.2")});
}

} // namespace
