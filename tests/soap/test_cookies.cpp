// The client's cookies: the jar's rules on their own (with the time given), the transport against a raw loopback
// server that sets cookies as a proxy in front of KZQAppServer does and records the Cookie lines that come back, and
// the device tokens kept between runs.
#include "platform/soap/cookies.h"
#include "platform/soap/devicetokens.h"
#include "platform/soap/transport.h"
#include "platform/text/environment.h"
#include "tests/support/loopback.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <arpa/inet.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tv::soap;

namespace {

// ---------------------------------------------------------------- the jar's rules

struct SetLine
{
    // The time, in seconds, at which the answer carrying this line arrived; Max-Age counts from
    // it.
    const char *url;
    QByteArray header;
    qint64 at = 1000;
};

struct JarCase
{
    const char *what;
    std::vector<SetLine> set;
    const char *askUrl;
    // The time at which the request is made, checked against each cookie's expiry.
    qint64 askAt;
    QByteArray expected;
};

TEST(CookieJar, WhatARequestCarriesAfterTheAnswersSetCookies)
{
    const QByteArray late = "Wed, 21 Oct 2015 07:28:00 GMT"; // 1445412480
    // Expiry is exclusive. Max-Age=10 set at 1000 is sent at 1009 and gone at 1010. With both
    // attributes Max-Age decides: Max-Age=5 set at 1445412470 ends at 1445412475, before the
    // Expires of 1445412480, so at 1445412477 nothing is sent, while Max-Age=100 keeps the cookie
    // past that Expires. A deletion only matches a cookie with the same name and path.
    const JarCase cases[] = {
        {"proxy cookie beside the session, in the order made",
         {{"http://h/soap", "KZQSESSION=s1; Path=/; HttpOnly"}, {"http://h/soap", "LB=node2; Path=/"}},
         "http://h/soap",
         1000,
         "KZQSESSION=s1; LB=node2"},
        {"the proxy's deletion removes only its own",
         {{"http://h/s", "KZQSESSION=s1; Path=/"},
          {"http://h/s", "LB=node2; Path=/"},
          {"http://h/s", "LB=; Max-Age=0"}},
         "http://h/s",
         1000,
         "KZQSESSION=s1"},
        {"a deletion on another path is another cookie",
         {{"http://h/s", "LB=a; Path=/"}, {"http://h/s", "LB=; Path=/x; Max-Age=0"}},
         "http://h/s",
         1000,
         "LB=a"},
        {"only its own name changes the session",
         {{"http://h/s", "KZQSESSION=s1; Path=/"},
          {"http://h/s", "LB=n3; Path=/; Expires=" + late},
          {"http://h/s", "KZQSESSION=s2; Path=/"}},
         "http://h/s",
         1000,
         "KZQSESSION=s2; LB=n3"},
        {"a replaced cookie keeps its place",
         {{"http://h/", "A=1"}, {"http://h/", "B=2"}, {"http://h/", "A=3"}},
         "http://h/",
         1000,
         "A=3; B=2"},
        {"longer paths first",
         {{"http://h/", "A=1; Path=/"}, {"http://h/", "B=2; Path=/soap"}},
         "http://h/soap/x",
         1000,
         "B=2; A=1"},
        {"a path is matched by its segments",
         {{"http://h/", "A=1; Path=/soap"}, {"http://h/", "B=2; Path=/so"}},
         "http://h/soapx",
         1000,
         ""},
        {"the default path is the request's folder", {{"http://h/a/b/c", "D=1"}}, "http://h/a/b/z", 1000, "D=1"},
        {"not outside the default path", {{"http://h/a/b/c", "D=1"}}, "http://h/a/x", 1000, ""},
        {"a path that is no path is the default", {{"http://h/a/b", "D=1; Path=x"}}, "http://h/b", 1000, ""},
        {"Max-Age counts from the answer", {{"http://h/", "A=1; Max-Age=10", 1000}}, "http://h/", 1009, "A=1"},
        {"past its Max-Age", {{"http://h/", "A=1; Max-Age=10", 1000}}, "http://h/", 1010, ""},
        {"Max-Age wins over Expires",
         {{"http://h/", "A=1; Max-Age=5; Expires=" + late, 1445412470}},
         "http://h/",
         1445412477,
         ""},
        {"Max-Age wins over Expires, either order",
         {{"http://h/", "A=1; Expires=" + late + "; Max-Age=100", 1445412470}},
         "http://h/",
         1445412485,
         "A=1"},
        {"Expires before its time", {{"http://h/", "A=1; Expires=" + late}}, "http://h/", 1445412479, "A=1"},
        {"Expires at its time", {{"http://h/", "A=1; Expires=" + late}}, "http://h/", 1445412480, ""},
        {"an Expires in the past deletes",
         {{"http://h/", "A=1"}, {"http://h/", "A=x; Expires=Thu, 01 Jan 1970 00:00:00 GMT"}},
         "http://h/",
         1000,
         ""},
        {"a Max-Age that is no number is ignored", {{"http://h/", "A=1; Max-Age=1x"}}, "http://h/", 999999999, "A=1"},
        {"negative Max-Age deletes", {{"http://h/", "A=1"}, {"http://h/", "A=1; Max-Age=-5"}}, "http://h/", 1000, ""},
        {"host-only", {{"http://a.example.org/", "A=1"}}, "http://b.example.org/", 1000, ""},
        {"host-only is not sent to a subdomain", {{"http://example.org/", "A=1"}}, "http://b.example.org/", 1000, ""},
        {"Domain covers its subdomains",
         {{"http://a.example.org/", "A=1; Domain=.Example.ORG"}},
         "http://b.example.org/",
         1000,
         "A=1"},
        {"and the domain itself",
         {{"http://a.example.org/", "A=1; Domain=example.org"}},
         "http://example.org/",
         1000,
         "A=1"},
        {"not a lookalike", {{"http://a.example.org/", "A=1; Domain=example.org"}}, "http://notexample.org/", 1000, ""},
        {"a Domain the host is not in sets nothing",
         {{"http://a.example.org/", "A=1; Domain=other.org"}},
         "http://a.example.org/",
         1000,
         ""},
        {"an address has no parent domain", {{"http://10.0.0.1/", "A=1; Domain=0.0.1"}}, "http://10.0.0.1/", 1000, ""},
        {"an address may name itself", {{"http://10.0.0.1/", "A=1; Domain=10.0.0.1"}}, "http://10.0.0.1/", 1000, "A=1"},
        {"Secure stays off plain HTTP",
         {{"https://h/", "S=1; Secure"}, {"https://h/", "P=2"}},
         "http://h/",
         1000,
         "P=2"},
        {"Secure goes over https", {{"https://h/", "S=1; Secure"}}, "https://h/", 1000, "S=1"},
        {"ports do not separate cookies", {{"http://h:81/", "A=1"}}, "http://h:82/", 1000, "A=1"},
        {"a quoted value is kept as sent", {{"http://h/", "Q=\"abc\""}}, "http://h/", 1000, "Q=\"abc\""},
        {"an empty value is a value", {{"http://h/", "E="}}, "http://h/", 1000, "E="},
        {"blanks around name and value", {{"http://h/", " A = 1 ; Path = / "}}, "http://h/x", 1000, "A=1"},
        {"attribute names in any case", {{"http://h/", "A=1; MAX-AGE=0"}}, "http://h/", 1000, ""},
    };
    // Each case uses a fresh jar. Its lines are set in order, each with its own time, and the
    // header is the cookies' pairs joined by "; ", empty when none match.
    for (const JarCase &c : cases) {
        CookieJar jar;
        for (const SetLine &s : c.set)
            jar.setCookie(s.header, CookieTarget::fromUrl(QString::fromLatin1(s.url)), s.at);
        EXPECT_EQ(jar.cookieHeader(CookieTarget::fromUrl(QString::fromLatin1(c.askUrl)), c.askAt), c.expected)
            << c.what;
    }
}

TEST(CookieJar, InvalidSetCookieLinesAreIgnoredWhole)
{
    const QByteArray bad[] = {
        QByteArray("C=a\0b", 5),
        "C=a\x01"
        "b",
        "C=ab\x7f",
        "C=a\tb",
        "C=ab; Path=/\x01",
        "C=ab\x0b",
        "C=a b",
        "C=a,b",
        "C=a\\b",
        "C=\"a b\"",
        "C=\"ab",
        "bad name=1",
        "=nameless",
        "noequals",
        "",
        "(C)=1",
        "C=\xc3\xa9",
        QByteArray("C=") + QByteArray(4096, 'x'),
    };
    for (const QByteArray &line : bad) {
        CookieJar jar;
        // A good session cookie is set first, so each case shows that a refused line neither adds
        // a cookie nor disturbs the one already there.
        jar.setCookie("KZQSESSION=s1", CookieTarget::fromUrl(QStringLiteral("http://h/")), 1000);
        // setCookie returns false for a line it refuses as a whole.
        EXPECT_FALSE(jar.setCookie(line, CookieTarget::fromUrl(QStringLiteral("http://h/")), 1000))
            << line.toHex().constData();
        EXPECT_EQ(jar.cookieHeader(CookieTarget::fromUrl(QStringLiteral("http://h/")), 1000), "KZQSESSION=s1")
            << line.toHex().constData();
    }
    // Nor is a cookie the program puts in itself (a token read from a file) taken with a line break in it.
    CookieJar jar;
    // insert applies the same value rules as setCookie: the CR LF in the value makes it refuse the
    // cookie, so the header stays empty.
    Cookie c;
    c.name = "KZQDEVICE";
    c.value = "t\r\nX-Injected: 1";
    c.domain = "h";
    c.path = "/";
    c.expiry = CookieJar::kSessionEnd;
    EXPECT_FALSE(jar.insert(c, 1000));
    EXPECT_EQ(jar.cookieHeader(CookieTarget::fromUrl(QStringLiteral("http://h/")), 1000), "");
}

TEST(CookieJar, CookieDates)
{
    const struct
    {
        const char *text;
        // The accepted forms include the two-digit year "94", read as 1994. Impossible dates (30
        // February, hour 24, minute 60, day 32), an unknown month, year 1600 and a date without a
        // time all give no date.
        qint64 expected; // -1: no date
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
        {"Sun Nov  6 08:49:37 1994", 784111777},
        {"6 nov 2069 8:49:37", 3150953377},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Sat, 31 Dec 9999 23:59:59 GMT", 253402300799},
        {"Mon, 29 Feb 2016 12:00:00 GMT", 1456747200},
        {"Tue, 30 Feb 2016 12:00:00 GMT", -1},
        {"Mon, 01 Jan 1600 00:00:00 GMT", -1},
        {"Mon, 01 Jan 2016 24:00:00 GMT", -1},
        {"Mon, 01 Jan 2016 12:60:00 GMT", -1},
        {"Mon, 32 Jan 2016 12:00:00 GMT", -1},
        {"Mon, 01 Foo 2016 12:00:00 GMT", -1},
        {"Mon, 01 Jan 2016", -1},
        {"", -1},
    };
    for (const auto &c : cases) {
        const std::optional<qint64> t = parseCookieDate(c.text);
        if (c.expected < 0)
            EXPECT_FALSE(t) << c.text;
        else
            EXPECT_EQ(t.value_or(-1), c.expected) << c.text;
    }
}

// A jar filled past its limits keeps the cookies used last: the session, sent with every call, survives a flood of
// a proxy's cookies, whose oldest go.
TEST(CookieJar, LimitsKeepTheCookiesInUse)
{
    CookieJar jar;
    // The session's path "/soap" is outside "/other", so the flood's cookies are never sent with
    // the call and the session's header stays the same throughout.
    const CookieTarget call = CookieTarget::fromUrl(QStringLiteral("http://h/soap/IKZQData"));
    const CookieTarget other = CookieTarget::fromUrl(QStringLiteral("http://h/other/x"));
    jar.setCookie("KZQSESSION=s; Path=/soap", call, 1000);
    for (int i = 0; i < CookieJar::kMaxPerDomain + 10; ++i) {
        jar.setCookie("C" + QByteArray::number(i) + "=v; Path=/other", other, 1000);
        // Sending the call's header each round uses the session cookie again, keeping it the most
        // recently used cookie of the host.
        EXPECT_EQ(jar.cookieHeader(call, 1000), "KZQSESSION=s") << i;
    }
    // The host ends holding kMaxPerDomain cookies. With the session plus kMaxPerDomain + 10 others
    // there are kMaxPerDomain + 11, so eleven go, the oldest ones: C0 to C10. That is why C10 is
    // gone and C11 is kept.
    EXPECT_EQ(jar.cookies().size(), CookieJar::kMaxPerDomain);
    EXPECT_FALSE(jar.find("C10", other, 1000));
    EXPECT_TRUE(jar.find("C11", other, 1000));
    // Twenty further hosts, each filled to its own limit, push the whole jar to its overall limit,
    // kMaxCookies.
    for (int d = 0; d < 20; ++d)
        for (int i = 0; i < CookieJar::kMaxPerDomain; ++i)
            jar.setCookie("D" + QByteArray::number(i) + "=v",
                          CookieTarget::fromUrl(QStringLiteral("http://d%1.example/").arg(d)), 1000);
    EXPECT_EQ(jar.cookies().size(), CookieJar::kMaxCookies);
}

// Past either limit the jar takes the least used of a stranger's cookies, never the program's own (the names it was
// given) while another cookie is left to take, however much less used they are.
TEST(CookieJar, TheProgramsOwnCookiesGoLast)
{
    const CookieTarget call = CookieTarget::fromUrl(QStringLiteral("http://h/soap/IKZQData"));
    const struct
    {
        const char *what;
        int hosts;    // of the strangers' cookies: "h" alone, or that many others besides
        int perHost;  // cookies of each
        int expected; // cookies kept in all
    } cases[] = {
        {"48 of the same host", 0, 48, CookieJar::kMaxPerDomain},
        {"49 of the same host", 0, 49, CookieJar::kMaxPerDomain},
        {"200 of the same host", 0, 200, CookieJar::kMaxPerDomain},
        {"50 of each of seven other hosts", 7, 50, CookieJar::kMaxCookies},
        {"200 of each of ten other hosts", 10, 200, CookieJar::kMaxCookies},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The jar is given the two names as its own; these are evicted only when no other cookie
        // is left to take.
        CookieJar jar({"KZQSESSION", "KZQDEVICE"});
        ASSERT_TRUE(jar.setCookie("KZQSESSION=s; Path=/", call, 1000));
        ASSERT_TRUE(jar.setCookie("KZQDEVICE=t; Path=/; Max-Age=7776000", call, 1000));
        // With hosts at 0 the loop runs once, filling host "h" itself; otherwise it fills that
        // many other hosts.
        for (int h = 0; h < std::max(c.hosts, 1); ++h) {
            const CookieTarget other =
                c.hosts == 0 ? call : CookieTarget::fromUrl(QStringLiteral("http://d%1.example/").arg(h));
            for (int i = 0; i < c.perHost; ++i) {
                ASSERT_TRUE(jar.setCookie("C" + QByteArray::number(i) + "=v; Path=/", other, 1000));
                // The strangers' cookies are used more than the program's own, which go unused meanwhile.
                jar.cookieHeader(other, 1000);
            }
        }
        EXPECT_EQ(jar.cookies().size(), c.expected);
        const QByteArray sent = jar.cookieHeader(call, 1000);
        // Both own cookies survive and lead the header: their paths are equally long, and they
        // come in the order they were made.
        EXPECT_TRUE(sent.startsWith("KZQSESSION=s; KZQDEVICE=t")) << sent.left(200).constData();
    }
    // A jar that was given no names of its own takes the least used whatever their names.
    CookieJar plain;
    plain.setCookie("KZQSESSION=s; Path=/", call, 1000);
    for (int i = 0; i < CookieJar::kMaxPerDomain; ++i)
        plain.setCookie("C" + QByteArray::number(i) + "=v; Path=/", call, 1000);
    // Without own names the session is the least used cookie once the host overflows by one, so it
    // is the cookie evicted.
    EXPECT_FALSE(plain.find("KZQSESSION", call, 1000));
}

// ---------------------------------------------------------------- over HTTP

// A server on a raw socket (so that its header lines can hold any byte): one connection at a time, each request
// answered with the Set-Cookie lines given, and the Cookie lines of each request recorded.
class CookieServer
{
public:
    CookieServer()
    {
        // The listening socket and port are ready before the thread starts, so url() can be called
        // as soon as the constructor returns.
        m_listen = tvtest::listenOnLoopback(8, m_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~CookieServer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    // Asking through "localhost" reaches the same server under another host name, which the cookie
    // rules treat as another host.
    QString url(const QString &path = QStringLiteral("/soap"), const QString &host = QStringLiteral("127.0.0.1")) const
    {
        return QStringLiteral("http://%1:%2%3").arg(host).arg(m_port).arg(path);
    }
    // The lines given apply to every later request until the next call; the mutex is needed
    // because the server thread reads them.
    void answerWith(std::vector<QByteArray> setCookies)
    {
        std::lock_guard g(m_mutex);
        m_setCookies = std::move(setCookies);
    }
    // The Cookie lines of the last request.
    std::vector<QByteArray> lastCookies()
    {
        std::lock_guard g(m_mutex);
        return m_lastCookies;
    }

private:
    void serve()
    {
        for (;;) {
            // accept fails once the destructor shuts the socket down, and that ends the loop.
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            answer(fd);
            ::close(fd);
        }
    }
    void answer(int fd)
    {
        QByteArray in;
        char buf[4096];
        for (;;) {
            const qsizetype end = in.indexOf("\r\n\r\n");
            if (end >= 0) {
                // Header lines are split on LF with a trailing CR dropped, so bare-LF lines are
                // read too.
                const QList<QByteArray> lines = in.left(end).split('\n');
                qsizetype length = 0;
                std::vector<QByteArray> cookies;
                for (const QByteArray &l : lines) {
                    const QByteArray line = l.endsWith('\r') ? l.chopped(1) : l;
                    // Names are matched in lower case; 15 is the length of "content-length:" and 7
                    // the length of "cookie:". Each Cookie line is kept separately, so a request
                    // sending two is seen as two.
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                    if (line.toLower().startsWith("cookie:"))
                        cookies.push_back(line.mid(7).trimmed());
                }
                // The body starts after the blank line, four bytes past end; the answer is sent
                // only once all Content-Length bytes have arrived.
                if (in.size() >= end + 4 + length) {
                    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 0\r\n"
                                      "Connection: close\r\n";
                    {
                        std::lock_guard g(m_mutex);
                        // The Cookie lines are recorded only for a request that was complete; a
                        // connection that closes early leaves the previous record in place.
                        m_lastCookies = cookies;
                        for (const QByteArray &c : m_setCookies)
                            head += "Set-Cookie: " + c + "\r\n";
                    }
                    head += "\r\n";
                    ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
                    return;
                }
            }
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // A closed connection or a receive error ends the request without an answer.
            if (n <= 0)
                return;
            in.append(buf, n);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<QByteArray> m_setCookies;
    std::vector<QByteArray> m_lastCookies;
};

// One POST through the client's transport; false when it failed.
bool post(const QString &url)
{
    try {
        // Any std::exception from the transport counts as a failed call.
        httpPost(url, QStringLiteral("urn:x#op"), "text/xml; charset=utf-8", "<x/>", {});
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QByteArray httpDate(qint64 secondsFromNow)
{
    // The C locale keeps day and month names in English whatever the system locale is. The date is
    // relative to the current time because the transport checks expiry against the clock.
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc().addSecs(secondsFromNow), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'")
        .toLatin1();
}

struct Answer
{
    const char *path;
    std::vector<QByteArray> setCookies;
};

struct WireCase
{
    const char *what;
    std::vector<Answer> answers;
    const char *askPath;
    const char *askHost;
    QByteArray expected; // the one Cookie line, or none when empty
};

// A single server serves every case; only the lines it answers with change between cases.
TEST(CookieTransport, CookiesOfEveryAnswerGoBackInOneLine)
{
    CookieServer server;
    const QByteArray future = httpDate(3600), past = httpDate(-3600);
    const WireCase cases[] = {
        {"a load balancer's sticky cookie beside the session",
         {{"/soap", {"KZQSESSION=s1; Path=/; HttpOnly; SameSite=Strict", "LB=node2; Path=/"}}},
         "/soap",
         "127.0.0.1",
         "KZQSESSION=s1; LB=node2"},
        {"one with Expires, answered later",
         {{"/soap", {"KZQSESSION=s1; Path=/"}}, {"/soap", {"LB=node2; Path=/; Expires=" + future}}},
         "/soap",
         "127.0.0.1",
         "KZQSESSION=s1; LB=node2"},
        {"the proxy deletes its own",
         {{"/soap", {"KZQSESSION=s1; Path=/", "LB=node2; Path=/"}}, {"/soap", {"LB=; Max-Age=0; Path=/"}}},
         "/soap",
         "127.0.0.1",
         "KZQSESSION=s1"},
        {"the proxy's cookie expires",
         {{"/soap", {"KZQSESSION=s1; Path=/", "LB=node2; Path=/"}}, {"/soap", {"LB=node2; Path=/; Expires=" + past}}},
         "/soap",
         "127.0.0.1",
         "KZQSESSION=s1"},
        {"a new session replaces the old",
         {{"/soap", {"KZQSESSION=s1; Path=/", "LB=a"}}, {"/soap", {"KZQSESSION=s2; Path=/"}}},
         "/soap",
         "127.0.0.1",
         "KZQSESSION=s2; LB=a"},
        {"control characters are never taken",
         {{"/soap", {"KZQSESSION=s1; Path=/", "C=a\x01z", "D=b\x7f", "E=c\x1f", "F=d\x0b"}}},
         "/soap",
         "127.0.0.1",
         "KZQSESSION=s1"},
        {"a quoted value goes back as sent", {{"/soap", {"Q=\"q1\"; Path=/"}}}, "/soap", "127.0.0.1", "Q=\"q1\""},
        {"paths: longer first, others not sent",
         {{"/soap/IKZQData", {"A=1; Path=/", "B=2; Path=/soap", "C=3; Path=/other"}}},
         "/soap/IKZQTransfData",
         "127.0.0.1",
         "B=2; A=1"},
        {"Secure stays off plain HTTP", {{"/soap", {"S=1; Secure", "P=2"}}}, "/soap", "127.0.0.1", "P=2"},
        {"another host gets none", {{"/soap", {"A=1; Path=/"}}}, "/soap", "localhost", ""},
        {"a Domain of another site sets nothing", {{"/soap", {"A=1; Domain=example.org"}}}, "/soap", "127.0.0.1", ""},
    };
    for (const WireCase &c : cases) {
        // Clearing the current session empties the cookies, so no case is sent another case's
        // cookies.
        setCurrentSession({});
        for (const Answer &a : c.answers) {
            server.answerWith(a.setCookies);
            ASSERT_TRUE(post(server.url(QString::fromLatin1(a.path)))) << c.what;
        }
        // The asking request sets nothing, so the Cookie line it carries reflects the earlier
        // answers alone.
        server.answerWith({});
        ASSERT_TRUE(post(server.url(QString::fromLatin1(c.askPath), QString::fromLatin1(c.askHost)))) << c.what;
        const std::vector<QByteArray> sent = server.lastCookies();
        // An empty expectation means no Cookie line at all, not an empty one.
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(sent.empty()) << c.what << ": " << (sent.empty() ? "" : sent.front().constData());
        } else {
            ASSERT_EQ(sent.size(), 1u) << c.what;
            EXPECT_EQ(sent.front(), c.expected) << c.what;
        }
    }
    // The state is cleared again, so the next test starts without these cookies.
    setCurrentSession({});
}

// The sign-out drops the session cookie only; a worker handed the jar brings back what its answer set.
TEST(CookieTransport, SignOutAndHandOverKeepTheOtherCookies)
{
    CookieServer server;
    setCurrentSession({});
    server.answerWith({"KZQSESSION=s1; Path=/", "LB=node2; Path=/", "KZQDEVICE=t1; Path=/; Max-Age=7776000"});
    ASSERT_TRUE(post(server.url()));
    // sessionCookie gives the session's pair alone, not the whole header.
    EXPECT_EQ(sessionCookie(), "KZQSESSION=s1");
    dropSessionCookie();
    EXPECT_EQ(sessionCookie(), "");
    // The other cookies are kept in the order they were set.
    EXPECT_EQ(keptCookies(), "LB=node2; KZQDEVICE=t1");
    server.answerWith({});
    ASSERT_TRUE(post(server.url()));
    ASSERT_EQ(server.lastCookies().size(), 1u);
    EXPECT_EQ(server.lastCookies().front(), "LB=node2; KZQDEVICE=t1");

    // The worker thread installs a copy of the state before its call and copies the state back
    // after, so the answer's new session and the deletion of LB reach this thread only through
    // session.
    SessionState session = currentSession();
    server.answerWith({"KZQSESSION=s2; Path=/", "LB=; Max-Age=0"});
    std::thread worker([&] {
        setCurrentSession(session);
        EXPECT_TRUE(post(server.url()));
        session = currentSession();
    });
    worker.join();
    setCurrentSession(session);
    EXPECT_EQ(session.sessionCookie(), "KZQSESSION=s2");
    server.answerWith({});
    ASSERT_TRUE(post(server.url()));
    ASSERT_EQ(server.lastCookies().size(), 1u);
    // LB is gone, and the new session, made after the device token, is sent after it.
    EXPECT_EQ(server.lastCookies().front(), "KZQDEVICE=t1; KZQSESSION=s2");
    setCurrentSession({});
}

// The program's own cookies outlive any number of a proxy's, set in one answer after the server's or across
// answers: past the jar's limit the proxy's least used go, never the session or the device token.
TEST(CookieTransport, TheSessionAndTheTokenOutliveAProxysCookies)
{
    CookieServer server;
    const struct
    {
        const char *what;
        int answers;
        int perAnswer; // the proxy's cookies in each
    } cases[] = {
        {"49 in one answer", 1, 49},       {"50 in one answer", 1, 50},        {"200 in one answer", 1, 200},
        {"50 across five answers", 5, 10}, {"200 across four answers", 4, 50},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        setCurrentSession({});
        int proxys = 0;
        for (int a = 0; a < c.answers; ++a) {
            std::vector<QByteArray> lines;
            // The session and the device token come only in the first answer, ahead of the proxy's
            // cookies.
            if (a == 0)
                lines = {"KZQSESSION=s1; Path=/", "KZQDEVICE=t1; Path=/; Max-Age=7776000"};
            for (int i = 0; i < c.perAnswer; ++i)
                lines.push_back("LB" + QByteArray::number(proxys++) + "=node; Path=/");
            server.answerWith(std::move(lines));
            ASSERT_TRUE(post(server.url()));
        }
        server.answerWith({});
        ASSERT_TRUE(post(server.url()));
        ASSERT_EQ(server.lastCookies().size(), 1u);
        const QList<QByteArray> sent = server.lastCookies().front().split(';');
        QList<QByteArray> names;
        // Each pair's name is the text before its "=", blanks trimmed.
        for (const QByteArray &pair : sent)
            names.append(pair.trimmed().left(pair.trimmed().indexOf('=')));
        EXPECT_TRUE(names.contains("KZQSESSION")) << server.lastCookies().front().left(200).constData();
        EXPECT_TRUE(names.contains("KZQDEVICE")) << server.lastCookies().front().left(200).constData();
        EXPECT_EQ(sessionCookie(), "KZQSESSION=s1");
        // The header holds the two own cookies plus the proxy's, capped at the host limit: with
        // 200 proxy cookies, min(202, kMaxPerDomain) = kMaxPerDomain.
        EXPECT_EQ(names.size(), std::min(2 + proxys, int(CookieJar::kMaxPerDomain)));
        EXPECT_TRUE(names.contains("LB" + QByteArray::number(proxys - 1))) << "the proxy's latest is kept";
    }
    setCurrentSession({});
}

} // namespace

// ---------------------------------------------------------------- the device token between runs

namespace {

TEST(DeviceTokens, DamagedFilesReadAsEmpty)
{
    // The file is a versioned head line and then one line per token: origin, account, expiry and
    // value, separated by single blanks and ended by a newline.
    const QByteArray head = "TessariaVavevide device tokens 1\n";
    const QByteArray good = "http://h:80 balcao 1900000000 tok\n";
    ASSERT_TRUE(parseDeviceTokens(head + good));
    // A file is refused whole for any damage: another version, a missing last newline, a missing
    // or extra field, a scheme other than http, an empty account, an expiry that is negative, too
    // large or not digits, a control byte or ";" in the value, "%FF" or a NUL in the account, one
    // token more than kMaxTokens, or a line longer than kMaxFileBytes.
    const QByteArray bad[] = {
        "",
        "TessariaVavevide device tokens 2\n" + good,
        head + "http://h:80 balcao 1900000000 tok", // cut short
        head + "http://h:80 balcao 1900000000\n",
        head + "http://h:80 balcao 1900000000 tok extra\n",
        head + "ftp://h:80 balcao 1900000000 tok\n",
        head + "http://h:80  1900000000 tok\n",
        head + "http://h:80 balcao -1 tok\n",
        head + "http://h:80 balcao 99999999999999999999 tok\n",
        head + "http://h:80 balcao 19x0 tok\n",
        head + "http://h:80 balcao 1900000000 to\x01k\n",
        head + "http://h:80 balcao 1900000000 to;k\n",
        head + "http://h:80 bal%FFcao 1900000000 tok\n",
        head + QByteArray("http://h:80 bal\0cao 1900000000 tok\n", 35),
        head + good.repeated(kMaxTokens + 1),
        head + "http://h:80 balcao 1900000000 " + QByteArray(kMaxFileBytes, 'x') + "\n",
    };
    for (const QByteArray &text : bad)
        EXPECT_FALSE(parseDeviceTokens(text)) << text.left(120).toHex().constData();
}

class DeviceTokenFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The app data folder's path has a blank in it, so the store is used under a path with a
        // space.
        tv::env().setAppDataFolder(m_dir.path() + QStringLiteral("/app data"));
        setCurrentSession({});
    }
    void TearDown() override { setCurrentSession({}); }
    static QByteArray fileText()
    {
        QFile f(DeviceTokenStore::path());
        // An unreadable or missing file reads as empty text.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    tv::ScopedEnvironment m_env;
    QTemporaryDir m_dir;
};

TEST_F(DeviceTokenFile, KeptPerAccountAndServerReadableByTheUserAlone)
{
    const qint64 now = 1700000000;
    // The first token is stored for "Balcao" and the last for "balcao" at the same origin; since
    // accounts match whatever their case, the last one replaces the first.
    ASSERT_TRUE(
        DeviceTokenStore::store({QStringLiteral("http://h:80"), QStringLiteral("Balcao"), "t1", now + 10}, now));
    ASSERT_TRUE(
        DeviceTokenStore::store({QStringLiteral("http://h:81"), QStringLiteral("balcao"), "t2", now + 10}, now));
    ASSERT_TRUE(DeviceTokenStore::store({QStringLiteral("http://h:80"), QStringLiteral("João"), "t3", now + 10}, now));
    ASSERT_TRUE(
        DeviceTokenStore::store({QStringLiteral("http://h:80"), QStringLiteral("balcao"), "t4", now + 10}, now));
    const struct
    {
        const char *origin;
        QString account;
        qint64 at;
        QByteArray expected;
    } cases[] = {
        {"http://h:80", QStringLiteral("BALCAO"), now, "t4"}, // replaced, whatever the case
        {"http://h:81", QStringLiteral("balcao"), now, "t2"}, // another port, another server
        {"https://h:80", QStringLiteral("balcao"), now, ""},
        {"http://h:80", QStringLiteral("João"), now, "t3"},
        {"http://h:80", QStringLiteral("ninguem"), now, ""},
        {"http://h:80", QStringLiteral("balcao"), now + 10, ""}, // expired
    };
    // A missing token reads as an empty value. A token whose expiry equals the time asked, now +
    // 10, counts as expired.
    for (const auto &c : cases)
        EXPECT_EQ(DeviceTokenStore::load(QString::fromLatin1(c.origin), c.account, c.at).value_or(DeviceToken{}).value,
                  c.expected)
            << c.origin << ' ' << c.account.toStdString();
    // Leaving out the current user's bits, what remains must be exactly owner read and write: no
    // group or other permission.
    EXPECT_EQ(QFile(DeviceTokenStore::path()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    // forget removes only the pair of that origin and account; the same account on port 81 keeps
    // its token.
    ASSERT_TRUE(DeviceTokenStore::forget(QStringLiteral("http://h:80"), QStringLiteral("balcao"), now));
    EXPECT_FALSE(DeviceTokenStore::load(QStringLiteral("http://h:80"), QStringLiteral("balcao"), now));
    EXPECT_TRUE(DeviceTokenStore::load(QStringLiteral("http://h:81"), QStringLiteral("balcao"), now));
}

// A sign-in carries the account's kept token and no other account's; what the answer sets is kept, what it
// deletes forgotten.
TEST_F(DeviceTokenFile, ASignInSendsTheAccountsTokenAndKeepsWhatTheAnswerSets)
{
    CookieServer server;
    const QString url = server.url();
    // Tokens are kept under the origin of the server URL, so the same origin is used below to look
    // them up.
    const QString origin = tokenOrigin(url);
    auto signIn = [&](const QString &account, std::vector<QByteArray> setCookies) {
        server.answerWith(std::move(setCookies));
        // The sign-in object lives through the post and the reading of its Cookie line, and goes
        // when the lambda returns.
        const DeviceSignIn device(url, account);
        EXPECT_TRUE(post(url));
        const std::vector<QByteArray> sent = server.lastCookies();
        return sent.empty() ? QByteArray() : sent.front();
    };
    // The first sign-in: nothing to send; the token set is kept in the file.
    EXPECT_EQ(signIn(QStringLiteral("a"), {"KZQSESSION=s1; Path=/", "KZQDEVICE=ta; Path=/; Max-Age=7776000"}), "");
    // The account is written between blanks on its token's line.
    EXPECT_TRUE(fileText().contains(" a ")) << fileText().constData();
    // The next start: the file's token goes with the sign-in of that account, not with another's.
    setCurrentSession({});
    // "A" receives a's token because accounts match whatever their case.
    EXPECT_EQ(signIn(QStringLiteral("A"), {"KZQSESSION=s2; Path=/"}), "KZQDEVICE=ta");
    // The session from the last answer is still sent, but a's device token is not sent with b's
    // sign-in.
    EXPECT_EQ(signIn(QStringLiteral("b"), {"KZQDEVICE=tb; Path=/; Max-Age=7776000"}), "KZQSESSION=s2");
    EXPECT_EQ(DeviceTokenStore::load(origin, QStringLiteral("a"), QDateTime::currentSecsSinceEpoch())->value, "ta");
    EXPECT_EQ(DeviceTokenStore::load(origin, QStringLiteral("b"), QDateTime::currentSecsSinceEpoch())->value, "tb");
    // The server deletes a's token: forgotten.
    EXPECT_EQ(signIn(QStringLiteral("a"), {"KZQDEVICE=; Path=/; Max-Age=0"}), "KZQSESSION=s2; KZQDEVICE=ta");
    EXPECT_FALSE(DeviceTokenStore::load(origin, QStringLiteral("a"), QDateTime::currentSecsSinceEpoch()));
    EXPECT_TRUE(DeviceTokenStore::load(origin, QStringLiteral("b"), QDateTime::currentSecsSinceEpoch()));
}

// A proxy's cookies by the hundred in the sign-in's answer, after the server's: the token set is kept in the file,
// and at the next start the token sent is neither evicted nor forgotten; both sign-ins' sessions go with the calls.
TEST_F(DeviceTokenFile, AProxysCookiesInTheSignInsAnswerLeaveTheTokenKept)
{
    CookieServer server;
    const QString url = server.url();
    const QString origin = tokenOrigin(url);
    // Each sign-in answer gets 200 proxy cookies after the server's own lines, more than one host
    // can hold.
    auto proxys = [](std::vector<QByteArray> lines) {
        for (int i = 0; i < 200; ++i)
            lines.push_back("LB" + QByteArray::number(i) + "=node; Path=/");
        return lines;
    };
    auto signIn = [&](std::vector<QByteArray> setCookies) {
        server.answerWith(std::move(setCookies));
        const DeviceSignIn device(url, QStringLiteral("a"));
        EXPECT_TRUE(post(url));
        const std::vector<QByteArray> sent = server.lastCookies();
        return sent.empty() ? QByteArray() : sent.front();
    };
    // At the first sign-in the token set amid the flood is still written to the file.
    signIn(proxys({"KZQSESSION=s1; Path=/", "KZQDEVICE=ta; Path=/; Max-Age=7776000"}));
    EXPECT_EQ(DeviceTokenStore::load(origin, QStringLiteral("a"), QDateTime::currentSecsSinceEpoch())
                  .value_or(DeviceToken{})
                  .value,
              "ta");
    EXPECT_EQ(sessionCookie(), "KZQSESSION=s1");

    setCurrentSession({}); // the next start
    // The new start's sign-in sends only the file's token; the session and the proxy's cookies
    // come in its answer.
    EXPECT_EQ(signIn(proxys({"KZQSESSION=s2; Path=/"})), "KZQDEVICE=ta");
    EXPECT_EQ(DeviceTokenStore::load(origin, QStringLiteral("a"), QDateTime::currentSecsSinceEpoch())
                  .value_or(DeviceToken{})
                  .value,
              "ta");
    EXPECT_EQ(sessionCookie(), "KZQSESSION=s2");
    server.answerWith({});
    ASSERT_TRUE(post(url));
    ASSERT_EQ(server.lastCookies().size(), 1u);
    // The next call carries the token first, then the new session, then the proxy's cookies that
    // survived.
    EXPECT_TRUE(server.lastCookies().front().startsWith("KZQDEVICE=ta; KZQSESSION=s2; "))
        << server.lastCookies().front().left(200).constData();
}

} // namespace
