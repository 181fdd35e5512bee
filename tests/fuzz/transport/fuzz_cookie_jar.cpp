// The client's cookie jar fed Set-Cookie lines and requests. The input is lines; each line's first byte picks what
// it is:
//   'S' <url index> <Set-Cookie value>   an answer from one of a few URLs sets a cookie
//   'R' <url index>                      a request to one of them: what it carries is checked
//   'T' <seconds>                        the clock moves on (digits)
//   anything else                        read as a cookie date
// The jar is the program's, with its own cookies' names. Invariants: no crash; a Cookie line never holds a control
// character, a line break or a pair that is not a token name and a cookie value; the jar keeps within its limits,
// in all and per domain.
#include "fuzz.h"

#include "platform/soap/cookies.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tv::soap;

namespace {

const char *const kUrls[] = {
    "http://127.0.0.1:8080/KZQ/KZQAppServer.dll/soap/IKZQData",
    "http://127.0.0.1:8080/KZQ/KZQAppServer.dll/soap/IKZQTransfData",
    "https://app.camara.example.pt/KZQAppServer.dll/soap/IKZQData",
    "http://a.b.example.pt/",
    "http://[::1]:81/x",
    "http://localhost/",
};
constexpr int kUrlCount = int(sizeof kUrls / sizeof kUrls[0]);

const CookieTarget &target(int i)
{
    static const auto targets = [] {
        std::vector<CookieTarget> t;
        for (const char *url : kUrls)
            t.push_back(CookieTarget::fromUrl(QString::fromLatin1(url)));
        return t;
    }();
    return targets[size_t(i)];
}

// An invariant broken: the line is told, then the fuzzer keeps the input.
void check(bool ok, const char *file = __builtin_FILE(), int line = __builtin_LINE())
{
    if (ok)
        return;
    std::fprintf(stderr, "invariant broken at %s:%d\n", file, line);
    std::abort();
}

void checkHeader(const QByteArray &header)
{
    if (header.isEmpty())
        return;
    for (const char c : header)
        check(uchar(c) >= 0x20 && uchar(c) != 0x7F);
    for (const QByteArray &pair : header.split(';')) {
        const QByteArray p = pair.startsWith(' ') ? pair.mid(1) : pair;
        const qsizetype eq = p.indexOf('=');
        check(eq > 0);
        check(isCookieName(p.left(eq)) && isCookieValue(p.mid(eq + 1)));
    }
}

} // namespace

TV_FUZZ_TARGET(cookie_jar)
{
    const QByteArray input = tv::fuzz::bytes(data, size);
    CookieJar jar({"KZQSESSION", "KZQDEVICE"});
    qint64 now = 1700000000;
    for (const QByteArray &line : input.split('\n')) {
        if (line.isEmpty())
            continue;
        const char kind = line.at(0);
        const int which = line.size() > 1 ? uchar(line.at(1)) % kUrlCount : 0;
        if (kind == 'S') {
            jar.setCookie(QByteArrayView(line).sliced(qMin<qsizetype>(2, line.size())), target(which), now);
        } else if (kind == 'R') {
            checkHeader(jar.cookieHeader(target(which), now));
        } else if (kind == 'T') {
            bool ok = false;
            const qint64 step = line.mid(1, 9).toLongLong(&ok);
            if (ok && step > 0)
                now += step;
        } else {
            parseCookieDate(line);
        }
        check(jar.cookies().size() <= CookieJar::kMaxCookies);
        QHash<QByteArray, int> perDomain;
        for (const Cookie &c : jar.cookies()) {
            check(isCookieName(c.name) && isCookieValue(c.value));
            check(c.name.size() + c.value.size() <= CookieJar::kMaxCookieBytes);
            check(++perDomain[c.domain] <= CookieJar::kMaxPerDomain);
        }
    }
    for (int i = 0; i < kUrlCount; ++i)
        checkHeader(jar.cookieHeader(target(i), now));
}

TV_FUZZ_SEEDS(cookie_jar)
{
    return {
        QByteArrayLiteral("S\0KZQSESSION=abc; Path=/; HttpOnly; SameSite=Strict\nS\0LB=node2; Path=/\nR\0\n"
                          "S\0LB=; Max-Age=0\nR\1\n"),
        QByteArrayLiteral("S\2KZQDEVICE=YWRt.1700000000.mac; Path=/; Max-Age=7776000; Secure\nR\2\nT7776001\nR\2\n"),
        QByteArrayLiteral("S\3A=1; Domain=.example.pt; Path=/\nS\3B=\"q\"; Expires=Wed, 21 Oct 2015 07:28:00 GMT\n"
                          "S\3C=a\1b\nSun, 06 Nov 1994 08:49:37 GMT\nR\3\n")};
}
