// How the server reads its caller from the headers: the cookies of every Cookie line, and the client's address
// among the hops a trusted proxy passed on.
#include "server/config.h"
#include "server/endpoint/peers.h"
#include "server/testserver.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// cookieValue searches every line in order. It returns the first well-formed, non-empty value of
// the exact name that is no longer than the limit, with its quotes removed, or empty text. For
// example, with a limit of 8, "123456789" has 9 characters and is passed over, so def wins.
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
    // Every case uses the name KZQSESSION with a limit of 8.
    for (const auto &c : cases)
        EXPECT_EQ(kzq::cookieValue(c.lines, "KZQSESSION", 8), QString::fromLatin1(c.value)) << c.what;
    // One line's text, as a single Cookie header.
    EXPECT_EQ(kzq::cookieValue(QByteArray("a=1; KZQDEVICE=\"tok\""), "KZQDEVICE", 8), QStringLiteral("tok"));
}

// A hop may carry surrounding blanks and a port up to 65535. IPv6 may be bracketed and comes back
// in lowercase compressed form; an IPv4-mapped address comes back as dotted IPv4. Identifiers
// beginning with an underscore, "unknown", zone ids, bracketed IPv4, a blank before the colon and
// 65536 all give no address.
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
    // The unknown marker does not pass isLoopback.
    EXPECT_FALSE(kzq::isLoopback(unknown));
}

// A new server.ini has empty lists where none is set, which read back as none.
TEST(ServerPeers, ANewSettingsFileWritesEmptyListsAsEmptyValues)
{
    // Loading from an empty directory writes a new server.ini. It must hold no @Invalid value,
    // QSettings' form for an invalid QVariant, and it must write trusted_proxies as an empty
    // value.
    QTemporaryDir dir;
    const kzq::ServerConfig first = kzq::ServerConfig::load(dir.path());
    QFile ini(first.iniPath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_FALSE(text.contains("@Invalid")) << text.constData();
    EXPECT_TRUE(text.contains("\ntrusted_proxies=\n")) << text.constData();
    ini.close();
    // A second load reads the empty value back as an empty list, and allowedHosts comes back
    // unchanged.
    const kzq::ServerConfig again = kzq::ServerConfig::load(dir.path());
    EXPECT_TRUE(again.trustedProxies.isEmpty());
    EXPECT_EQ(again.allowedHosts, first.allowedHosts);

    // A cleared allowedHosts and a single proxy are saved, and each is read back as written.
    kzq::ServerConfig none = again;
    none.allowedHosts.clear();
    none.trustedProxies = {QStringLiteral("10.0.0.2")};
    none.save();
    const kzq::ServerConfig read = kzq::ServerConfig::load(dir.path());
    EXPECT_TRUE(read.allowedHosts.isEmpty());
    EXPECT_EQ(read.trustedProxies, QStringList{QStringLiteral("10.0.0.2")});
}

TEST(ServerPeers, ATrustedProxyEntryIsAnAddressOrANetworkOfEitherFamily)
{
    const struct
    {
        const char *entry;
        const char *address;
        bool in;
    } cases[] = {
        // Hosts.
        {"10.0.0.1", "10.0.0.1", true},
        {"10.0.0.1", "10.0.0.2", false},
        {"10.0.0.1/32", "10.0.0.1", true},
        {"::1", "::1", true},
        {"::1", "::2", false},
        {"2001:DB8::1", "2001:db8:0:0::1", true},
        {"2001:db8::1/128", "2001:db8::1", true},
        {"2001:db8::1/128", "2001:db8::2", false},
        // IPv4 networks.
        {"127.0.0.0/8", "127.0.0.1", true},
        {"127.0.0.0/8", "127.255.255.254", true},
        {"127.0.0.0/8", "128.0.0.1", false},
        {"10.1.0.0/16", "10.1.200.3", true},
        {"10.1.0.0/16", "10.2.0.1", false},
        {"192.168.1.128/25", "192.168.1.200", true},
        {"192.168.1.128/25", "192.168.1.127", false},
        {"10.0.0.1/8", "10.9.9.9", true}, // the bits past the prefix are not looked at
        {"0.0.0.0/0", "203.0.113.5", true},
        {"0.0.0.0/0", "2001:db8::1", false},
        // IPv6 networks.
        {"2001:db8::/32", "2001:db8:ffff::1", true},
        {"2001:db8::/32", "2001:db9::1", false},
        {"fd00::/8", "fdab:cd::1", true},
        {"fd00::/8", "fe80::1", false},
        {"2001:db8:0:1::/64", "2001:db8:0:1:ffff::1", true},
        {"2001:db8:0:1::/64", "2001:db8:0:2::1", false},
        {"2001:db8::/33", "2001:db8:8000::1", false},
        {"::/0", "2001:db8::1", true},
        // An IPv4 address and its IPv4-mapped IPv6 form are one address on either side.
        {"10.0.0.0/8", "::ffff:10.1.2.3", true},
        {"10.0.0.0/8", "::ffff:11.1.2.3", false},
        {"127.0.0.1", "::ffff:127.0.0.1", true},
        {"::ffff:127.0.0.78", "127.0.0.78", true},
        {"::ffff:10.0.0.0/104", "10.200.0.1", true},
        {"::ffff:10.0.0.0/104", "11.0.0.1", false},
        {"::ffff:0:0/96", "198.51.100.1", true},
        {"::ffff:0:0/96", "2001:db8::1", false},
        // What is no address is in no network.
        {"0.0.0.0/0", "unknown", false},
        {"::/0", "", false},
        {"10.0.0.0/8", "10.0.0.0/8", false},
    };
    for (const auto &c : cases) {
        const auto n = kzq::AddressNetwork::parse(QString::fromLatin1(c.entry));
        ASSERT_TRUE(n) << c.entry;
        EXPECT_EQ(n->contains(QString::fromLatin1(c.address)), c.in) << c.entry << " holding " << c.address;
    }
}

// Among the entries are prefixes wider than the family (33, 129), hostnames, signs or blanks
// around the prefix, a leading-zero octet, a port, brackets, a zone id and wildcards.
const char *const kUnreadableProxies[] = {
    "10.0.0.0/33",  "2001:db8::/129", "foo",          "proxy.example.org", "10.0.0.1/",      "/8",
    "10.0.0.0/-1",  "10.0.0.0/+8",    "10.0.0.0/8/8", "10.0.0.0/ 8",       "10.0.0.0 /8",    "10.0.0.0/8a",
    "10.0.0.0/0x8", "10.0.0.0/1000",  "10.0.0",       "10.0.0.256",        "010.0.0.1",      "10.0.0.1:80",
    "[::1]",        "::1/",           "fe80::1%eth0", "2001:db8:::1",      "2001:db8::/3 2", "*",
    "10.0.0.*",
};

TEST(ServerPeers, AnEntryThatIsNoAddressOrNetworkStopsTheStartNamingIt)
{
    // Each entry is checked twice: parse refuses it, and a server started from a file that lists
    // it does not start.
    for (const char *entry : kUnreadableProxies) {
        EXPECT_FALSE(kzq::AddressNetwork::parse(QString::fromLatin1(entry))) << entry;
        // A fresh directory for each entry, so each start reads only its own server.ini.
        QTemporaryDir dir;
        {
            // The scope ends before the server starts, and QSettings writes its changes when it is
            // destroyed, so the file is on disk when the server reads it.
            QSettings ini(dir.filePath(QStringLiteral("server.ini")), QSettings::IniFormat);
            // A list: a good entry before the bad one, which alone is named.
            ini.setValue(QStringLiteral("server/trusted_proxies"),
                         QStringList{QStringLiteral("127.0.0.1"), QString::fromLatin1(entry)});
        }
        try {
            kzq::TestServer started(dir.path());
            // Reached only if the constructor did not throw.
            ADD_FAILURE() << "started with " << entry;
        } catch (const std::runtime_error &e) {
            // The message names the bad entry and the settings path, but not the good entry before
            // it.
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("o valor \"%1\" de trusted_proxies em \"%2\" não é um endereço IP nem uma rede "
                                     "em notação CIDR (por exemplo 10.0.0.1, 127.0.0.0/8, ::1 ou 2001:db8::/32).")
                          .arg(QString::fromLatin1(entry), dir.filePath(QStringLiteral("server.ini"))));
        }
        // Nothing past the settings was opened.
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("kzq.sqlite")))) << entry;
    }
}

// Networks in server.ini, as a deployment lists its proxies: the client behind any of them is the one they name.
TEST(ServerPeers, TheClientBehindAProxyOfAListedNetworkIsTheOneItNames)
{
    QTemporaryDir dir;
    // The configuration hook lists IPv4 and IPv6 networks as well as a single host.
    kzq::TestServer srv(dir.path(), [](kzq::ServerConfig &c) {
        c.trustedProxies = {QStringLiteral("127.0.0.0/8"), QStringLiteral("10.20.0.0/16"),
                            QStringLiteral("fd00:1::/32"), QStringLiteral("::1")};
    });
    const struct
    {
        const char *peer;
        QList<QByteArray> forwarded;
        const char *client;
    } cases[] = {
        {"127.0.0.1", {"203.0.113.5"}, "203.0.113.5"},
        {"127.9.8.7", {"203.0.113.5"}, "203.0.113.5"},
        {"::ffff:127.0.0.1", {"203.0.113.5"}, "203.0.113.5"},
        {"10.20.30.40", {"198.51.100.1, 10.20.0.9"}, "198.51.100.1"},
        {"fd00:1:2::3", {"2001:db8::7", "fd00:1:ffff::1"}, "2001:db8::7"},
        {"::1", {"198.51.100.2"}, "198.51.100.2"},
        // Outside every listed network the header is ignored.
        {"10.21.0.1", {"203.0.113.5"}, "10.21.0.1"},
        {"fd00:2::1", {"203.0.113.5"}, "fd00:2::1"},
        {"192.0.2.1", {"203.0.113.5"}, "192.0.2.1"},
    };
    for (const auto &c : cases) {
        kzq::HttpRequest request;
        request.peer = QString::fromLatin1(c.peer);
        for (const QByteArray &line : c.forwarded)
            request.headers.append({"x-forwarded-for", line});
        EXPECT_EQ(srv.server().endpoint().clientAddress(request), QString::fromLatin1(c.client)) << c.peer;
    }
}

} // namespace
