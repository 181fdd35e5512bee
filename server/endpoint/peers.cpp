#include "server/endpoint/peers.h"

#include "platform/soap/cookies.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <optional>

namespace kzq {

QString canonicalAddress(QByteArrayView text)
{
    const QByteArray t = text.trimmed().toByteArray();
    char buf[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, t.constData(), &v4) == 1)
        inet_ntop(AF_INET, &v4, buf, sizeof buf);
    else if (inet_pton(AF_INET6, t.constData(), &v6) == 1 && IN6_IS_ADDR_V4MAPPED(&v6))
        inet_ntop(AF_INET, &v6.s6_addr[12], buf, sizeof buf);
    else if (inet_pton(AF_INET6, t.constData(), &v6) == 1)
        inet_ntop(AF_INET6, &v6, buf, sizeof buf);
    return QString::fromLatin1(buf);
}

bool isLoopback(const QString &address)
{
    return address.startsWith(QLatin1String("127.")) || address == QLatin1String("::1");
}

std::optional<AddressNetwork::Bytes> AddressNetwork::bytesOf(QStringView address)
{
    // Longer than any IPv6 text, or past Latin-1: no address.
    if (address.size() > INET6_ADDRSTRLEN)
        return std::nullopt;
    for (const QChar ch : address)
        if (ch.unicode() > 0x7f)
            return std::nullopt;
    const QByteArray t = address.toLatin1();
    Bytes out{};
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, t.constData(), &v4) == 1) {
        out[10] = out[11] = 0xff;
        std::memcpy(out.data() + 12, &v4, 4);
    } else if (inet_pton(AF_INET6, t.constData(), &v6) == 1) {
        std::memcpy(out.data(), &v6, 16);
    } else {
        return std::nullopt;
    }
    return out;
}

AddressNetwork::AddressNetwork(const Bytes &bytes, int prefix) : m_bytes(bytes), m_prefix(prefix)
{
    for (int bit = prefix; bit < 128; ++bit)
        m_bytes[size_t(bit / 8)] &= ~(0x80u >> (bit % 8));
}

std::optional<AddressNetwork> AddressNetwork::parse(QStringView text)
{
    const qsizetype slash = text.indexOf(u'/');
    const QStringView address = slash < 0 ? text : text.first(slash);
    const std::optional<Bytes> bytes = bytesOf(address);
    if (!bytes)
        return std::nullopt;
    const bool v4 = !address.contains(u':');
    const int bits = v4 ? 32 : 128;
    int prefix = bits;
    if (slash >= 0) {
        const QStringView digits = text.sliced(slash + 1);
        if (digits.isEmpty() || digits.size() > 3)
            return std::nullopt;
        prefix = 0;
        for (const QChar ch : digits) {
            if (ch < u'0' || ch > u'9')
                return std::nullopt;
            prefix = prefix * 10 + (ch.unicode() - u'0');
        }
        if (prefix > bits)
            return std::nullopt;
    }
    return AddressNetwork(*bytes, v4 ? prefix + 96 : prefix);
}

bool AddressNetwork::contains(QStringView address) const
{
    const std::optional<Bytes> bytes = bytesOf(address.trimmed());
    if (!bytes)
        return false;
    return AddressNetwork(*bytes, m_prefix).m_bytes == m_bytes;
}

namespace {

// A port as a proxy writes it after an address: 1 to 5 digits, at most 65535.
bool isPort(QByteArrayView p)
{
    if (p.isEmpty() || p.size() > 5)
        return false;
    int v = 0;
    for (char c : p) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    return v <= 65535;
}

bool isIPv4(QByteArrayView t)
{
    in_addr v4{};
    return inet_pton(AF_INET, t.toByteArray().constData(), &v4) == 1;
}

} // namespace

QString forwardedHopAddress(QByteArrayView hop)
{
    const QByteArrayView t = hop.trimmed();
    // An address longer than any IPv6 text with its brackets and port is none.
    if (t.isEmpty() || t.size() > INET6_ADDRSTRLEN + 8)
        return {};
    if (t.startsWith('[')) {
        const qsizetype end = t.indexOf(']');
        if (end < 0)
            return {};
        const QByteArrayView rest = t.sliced(end + 1);
        if (!rest.isEmpty() && !(rest.startsWith(':') && isPort(rest.sliced(1))))
            return {};
        const QByteArrayView inside = t.sliced(1, end - 1);
        // Only IPv6 is written in brackets.
        if (!inside.contains(':'))
            return {};
        return canonicalAddress(inside);
    }
    // One colon: an IPv4 address and its port. More: an IPv6 address without brackets, which cannot carry one.
    const qsizetype colon = t.indexOf(':');
    if (colon >= 0 && t.lastIndexOf(':') == colon) {
        const QByteArrayView host = t.first(colon);
        if (!isIPv4(host) || !isPort(t.sliced(colon + 1)))
            return {};
        return canonicalAddress(host);
    }
    return canonicalAddress(t);
}

QString forwardedClient(const QString &proxy, const QList<QByteArray> &lines,
                        const std::function<bool(const QString &)> &trusted)
{
    QString client = proxy;
    // Each proxy appends the address it took the request from, after the list it was given or on a line of its own
    // after the others. Read from the end, past the trusted proxies; what comes before the client's address was
    // written by the client and proves nothing. An empty element where an address should be is no address either:
    // skipping it would reach into the client's own text.
    for (qsizetype l = lines.size() - 1; l >= 0; --l) {
        const QList<QByteArray> hops = lines.at(l).split(',');
        for (qsizetype i = hops.size() - 1; i >= 0; --i) {
            const QString hop = forwardedHopAddress(hops.at(i));
            if (hop.isEmpty())
                return QString::fromLatin1(kUnknownClient);
            client = hop;
            if (!trusted(hop))
                return client;
        }
    }
    return client;
}

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimBlanks(QByteArrayView v)
{
    while (!v.isEmpty() && isBlank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && isBlank(v.back()))
        v.chop(1);
    return v;
}

// The value of one "name=value" pair when its name is that one and it is well formed; nullopt otherwise.
std::optional<QByteArrayView> pairValue(QByteArrayView pair, QByteArrayView name)
{
    const qsizetype eq = pair.indexOf('=');
    if (eq <= 0)
        return std::nullopt;
    const QByteArrayView n = trimBlanks(pair.first(eq));
    QByteArrayView v = trimBlanks(pair.sliced(eq + 1));
    // RFC 6265 section 4.1.1, as the client's jar reads it.
    if (n != name || !tv::soap::isCookieName(n) || !tv::soap::isCookieValue(v))
        return std::nullopt;
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.sliced(1, v.size() - 2);
    return v;
}

} // namespace

QString cookieValue(const QByteArray &header, QByteArrayView name, qsizetype maxLength)
{
    QByteArrayView rest(header);
    while (!rest.isEmpty()) {
        const qsizetype semi = rest.indexOf(';');
        const QByteArrayView pair = semi < 0 ? rest : rest.first(semi);
        rest = semi < 0 ? QByteArrayView() : rest.sliced(semi + 1);
        if (const auto v = pairValue(pair, name); v && !v->isEmpty() && v->size() <= maxLength)
            return QString::fromLatin1(*v);
    }
    return {};
}

QString cookieValue(const QList<QByteArray> &lines, QByteArrayView name, qsizetype maxLength)
{
    for (const QByteArray &line : lines)
        if (QString v = cookieValue(line, name, maxLength); !v.isEmpty())
            return v;
    return {};
}

} // namespace kzq
