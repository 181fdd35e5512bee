#pragma once
// What the server reads about the caller from a request's headers: its cookies and, behind a trusted reverse
// proxy, its address. Small pure functions of their text, so that they can be tested and fuzzed on their own.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <functional>
#include <optional>

namespace kzq {

// The address a client whose forwarded address could not be read counts as: never loopback, never a trusted
// proxy, and one group of its own for the per-address throttles.
inline constexpr const char kUnknownClient[] = "unknown";

// An IP address in the one form the socket's peer is written in (an IPv4 client of a dual-stack socket as IPv4);
// empty when the text is no address.
QString canonicalAddress(QByteArrayView text);

// Whether an address in its canonical form is this machine's loopback.
bool isLoopback(const QString &address);

// An address or a network of addresses, as trusted_proxies lists them: an IPv4 or IPv6 address alone
// ("10.0.0.1", "::1"), or followed by "/" and its prefix length in bits, 0 to 32 or 0 to 128 ("127.0.0.0/8",
// "2001:db8::/32"); the bits past the prefix are not looked at ("10.0.0.1/8" is 10.0.0.0/8). An IPv4 address and
// its IPv4-mapped IPv6 form (::ffff:192.0.2.1) are one address on either side, so "::ffff:10.0.0.0/104" is
// 10.0.0.0/8, and an IPv4 network holds the mapped forms of its addresses.
class AddressNetwork
{
public:
    // nullopt for any other text: a host name, a prefix empty, signed or past the address's bits, a zone
    // ("fe80::1%eth0"), brackets, blanks.
    static std::optional<AddressNetwork> parse(QStringView text);
    // Whether the address (in any form canonicalAddress reads) lies in the network; false for one that is no address.
    bool contains(QStringView address) const;

private:
    using Bytes = std::array<unsigned char, 16>; // IPv6, IPv4 in its mapped form
    static std::optional<Bytes> bytesOf(QStringView address);
    AddressNetwork(const Bytes &bytes, int prefix);
    Bytes m_bytes{};
    int m_prefix = 128;
};

// One element of an X-Forwarded-For list read as an address: "203.0.113.5", "203.0.113.5:4711", "2001:db8::1",
// "[2001:db8::1]" or "[2001:db8::1]:4711" give the address in its canonical form; anything else (empty, "unknown",
// an obfuscated "_hidden" name, a port out of range, garbage) gives an empty text.
QString forwardedHopAddress(QByteArrayView hop);

// The client's address from a trusted proxy's peer address and the X-Forwarded-For lines it passed on, in their
// order: read from the end of every line together as one list, the first address no trusted proxy has is the
// client's. A hop that is no address ends the walk at kUnknownClient, since what lies before it was written by
// someone the proxies did not vouch for. With no line at all the proxy itself is the client.
QString forwardedClient(const QString &proxy, const QList<QByteArray> &lines,
                        const std::function<bool(const QString &)> &trusted);

// The value of the named cookie in one Cookie header's text ("a=1; b=\"2\""), without the double quotes a value
// may be written in, when it is at most maxLength long; pairs that are not name=value as RFC 6265 writes them are
// skipped. The first acceptable pair of that name wins. Empty when none.
QString cookieValue(const QByteArray &header, QByteArrayView name, qsizetype maxLength);
// The same across every Cookie line of a request, in order, as one list.
QString cookieValue(const QList<QByteArray> &lines, QByteArrayView name, qsizetype maxLength);

} // namespace kzq
