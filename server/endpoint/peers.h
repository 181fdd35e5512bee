#pragma once
// What the server reads about the caller from a request's headers: its cookies and, behind a trusted reverse
// proxy, its address. Small pure functions of their text, so that they can be tested and fuzzed on their own.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <functional>

namespace kzq {

// The address a client whose forwarded address could not be read counts as: never loopback, never a trusted
// proxy, and one group of its own for the per-address throttles.
inline constexpr const char kUnknownClient[] = "unknown";

// An IP address in the one form the socket's peer is written in (an IPv4 client of a dual-stack socket as IPv4);
// empty when the text is no address.
QString canonicalAddress(QByteArrayView text);

// Whether an address in its canonical form is this machine's loopback.
bool isLoopback(const QString &address);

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
