// Who a request comes from: the session and device cookies, the client's address behind trusted proxies, and the
// device tokens. The address found is the socket's peer or an address in canonical form (or the unknown client of a
// hop that is no address), the peer itself whenever the peer is no trusted proxy; a cookie's value is what follows its
// name, within its length; a device token reads back as the account it was issued to, and no other text is a token.
#include "fuzz.h"
#include "support.h"

#include "server/endpoint/peers.h"
#include "server/security/device_tokens.h"

#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using tv::fuzz::check;

// The text of an address as the server writes it (IPv4 for a mapped IPv6 one); empty when it is none.
QString canonical(const QString &text)
{
    const QByteArray t = text.toLatin1().trimmed();
    char buf[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, t.constData(), &v4) == 1)
        inet_ntop(AF_INET, &v4, buf, sizeof buf);
    else if (inet_pton(AF_INET6, t.constData(), &v6) == 1)
        inet_ntop(IN6_IS_ADDR_V4MAPPED(&v6) ? AF_INET : AF_INET6,
                  IN6_IS_ADDR_V4MAPPED(&v6) ? &v6.s6_addr[12] : &v6.s6_addr[0], buf, sizeof buf);
    return QString::fromLatin1(buf);
}

const kzq::DeviceTokens &tokens()
{
    static QTemporaryDir dir;
    static const kzq::DeviceTokens t(dir.filePath(QStringLiteral("device.key")));
    return t;
}

constexpr qint64 kNow = 1765000000; // fixed, so each run reads the same

} // namespace

// [peer] \x01 [Cookie value] \x01 [X-Forwarded-For line] \x01 [another line]...
TV_FUZZ_TARGET(server_peers)
{
    const std::vector<QByteArray> pieces = tv::fuzz::split(data, size, '\x01');
    if (pieces.empty())
        return;
    kzq::HttpRequest request;
    request.peer = QString::fromLatin1(pieces.at(0));
    const QByteArray cookies = pieces.size() > 1 ? pieces.at(1) : QByteArray();
    request.headers.append({"cookie", cookies});
    for (size_t i = 2; i < pieces.size(); ++i)
        request.headers.append({"x-forwarded-for", pieces.at(i)});

    const QString client = fuzzsrv::server().endpoint().clientAddress(request);
    const QString peer = canonical(request.peer);
    if (!fuzzsrv::kTrustedProxies.contains(peer))
        check(client == request.peer);
    else // an address in canonical form, or the unknown client a hop that is no address leaves
        check(client == QLatin1String(kzq::kUnknownClient) || (!client.isEmpty() && canonical(client) == client));

    // The peer's text as an entry of trusted_proxies: a network read holds the address it was written with.
    if (const auto network = kzq::AddressNetwork::parse(request.peer)) {
        const QString address = request.peer.left(request.peer.indexOf(u'/'));
        check(network->contains(address) && !canonical(address).isEmpty());
    }

    for (const auto &[name, most] : {std::pair{kzq::kSessionCookie, qsizetype(128)},
                                     std::pair{kzq::kDeviceCookie, kzq::DeviceTokens::kMaxLength}}) {
        const QString value = kzq::cookieValue(cookies, name, most);
        // The value is one the header holds after the cookie's name (as sent, between blanks or quotes).
        const qsizetype named = cookies.indexOf(name);
        check(value.size() <= most &&
              (value.isEmpty() || (named >= 0 && cookies.indexOf(value.toLatin1(), named + qstrlen(name)) >= 0)));
    }

    // A device token: the input's own text as one, and a token issued to the input's text as an account.
    const kzq::DeviceTokens &t = tokens();
    const QString text = QString::fromLatin1(pieces.back());
    // Only what was issued (its text, under any writing of its MAC) names an account.
    if (const QString named = t.accountOf(text, kNow); !named.isEmpty()) {
        const QString issued = t.issue(named, kNow);
        check(text.left(text.lastIndexOf(u'.')) == issued.left(issued.lastIndexOf(u'.')));
    }
    const QString account = QString::fromUtf8(pieces.at(0));
    const QString token = t.issue(account, kNow);
    if (token.size() <= kzq::DeviceTokens::kMaxLength) {
        check(t.accountOf(token, kNow) == account && t.accountOf(token, kNow + 3600) == account);
        check(t.accountOf(token, kNow + kzq::DeviceTokens::kLifetimeSeconds + 1).isEmpty());
        QString forged = token;
        forged[forged.size() / 2] = forged.at(forged.size() / 2) == QLatin1Char('A') ? u'B' : u'A';
        check(t.accountOf(forged, kNow).isEmpty());
    }
}

TV_FUZZ_SEEDS(server_peers)
{
    const kzq::DeviceTokens &t = tokens();
    const QByteArray device = t.issue(QStringLiteral("ana.silva"), kNow).toLatin1();
    const QByteArray cookie = QByteArray(kzq::kSessionCookie) + "=abc123; " + kzq::kDeviceCookie + '=' + device;
    return {
        "127.0.0.1\x01" + cookie +
            "\x01"
            "203.0.113.7, 10.0.0.1\x01"
            "198.51.100.2",
        "::ffff:10.0.0.1\x01" + cookie +
            "\x01"
            "2001:db8::1\x01"
            "fd00::1, unknown",
        "192.0.2.10\x01" + cookie +
            "\x01"
            "127.0.0.1",
        "fd00::1\x01\x01"
        "203.0.113.9\x01" +
            device,
        "10.0.0.0/8\x01",
        "2001:db8::/32\x01",
        "::ffff:10.0.0.0/104\x01",
    };
}
