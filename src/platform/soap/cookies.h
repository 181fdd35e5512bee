#pragma once
// HTTP cookies as RFC 6265 keeps them: each cookie by name, domain and path, with its expiry (Max-Age before
// Expires), host-only unless its Domain matches the host that set it, Secure ones sent only over https. A
// Set-Cookie with a control character anywhere, a name that is not a token or a value that is not cookie octets
// (optionally in double quotes, kept as sent) is ignored whole. Pure: no I/O, the time is given, so the transport
// and the fuzz target drive the same code.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace tv::soap {

// What of a request's URL decides which cookies it gets and which a Set-Cookie of its answer may set.
struct CookieTarget
{
    bool secure = false; // https
    QByteArray host;     // canonical: lower case, IDNA in ASCII, an IPv6 address without brackets
    QByteArray path;     // the URL's path as sent, "/" when empty

    static CookieTarget fromUrl(const QString &url);
};

struct Cookie
{
    QByteArray name;
    QByteArray value;  // as sent, quotes included
    QByteArray domain; // the host that set it (host-only) or its Domain, lower case without a leading dot
    QByteArray path;
    qint64 expiry = 0; // seconds since the epoch (UTC); kSessionEnd for a cookie of this run only
    bool persistent = false;
    bool hostOnly = true;
    bool secure = false;
    bool httpOnly = false;
    quint64 created = 0;    // order of creation (a replaced cookie keeps its own)
    quint64 lastAccess = 0; // order of last use, for evicting the least used beyond the limits
};

// One Set-Cookie value, taken apart: its name, value and attributes.
struct ParsedSetCookie
{
    QByteArray name;
    QByteArray value;
    std::optional<qint64> maxAge;  // seconds, as given (<= 0: delete)
    std::optional<qint64> expires; // seconds since the epoch
    QByteArray domain;             // empty: none given
    std::optional<QByteArray> path;
    bool secure = false;
    bool httpOnly = false;
};

// One Set-Cookie header's value (without "Set-Cookie:"); nothing when it is to be ignored.
std::optional<ParsedSetCookie> parseSetCookie(QByteArrayView header);
// A cookie date (RFC 6265 5.1.1) as seconds since the epoch, UTC; nothing when it is no date.
std::optional<qint64> parseCookieDate(QByteArrayView text);
// A cookie's value per RFC 6265 4.1: cookie octets, or those in double quotes.
bool isCookieValue(QByteArrayView value);
// A token (RFC 9110): a cookie's name.
bool isCookieName(QByteArrayView name);

// Past its limits (per domain, in all) the jar evicts the least used cookies first; the program's own cookies (the
// names given), only once no other cookie is left to take, so that no stranger's cookies push them out.
class CookieJar
{
public:
    static constexpr qint64 kSessionEnd = Q_INT64_C(253402300799); // 9999-12-31 23:59:59 UTC
    static constexpr int kMaxPerDomain = 50;
    static constexpr int kMaxCookies = 300;
    static constexpr qsizetype kMaxCookieBytes = 4096; // name and value

    CookieJar() = default;
    explicit CookieJar(QList<QByteArray> ownNames) : m_ownNames(std::move(ownNames)) {}

    // Takes one Set-Cookie header of an answer to target; false when it was ignored. A cookie that is already
    // expired removes the one it names (same name, domain and path) and is not kept.
    bool setCookie(QByteArrayView header, const CookieTarget &target, qint64 now);
    // The cookies a request to target carries, "name=value; name2=value2" in RFC order (longer paths first, then
    // the oldest first); empty when none.
    QByteArray cookieHeader(const CookieTarget &target, qint64 now);

    // The cookie of that name a request to target would carry (the first in sending order).
    std::optional<Cookie> find(QByteArrayView name, const CookieTarget &target, qint64 now) const;
    // Puts a cookie in (replacing the one of the same name, domain and path), under the same limits; false, and
    // nothing changed, when its name or value would be refused in a Set-Cookie.
    bool insert(Cookie cookie, qint64 now);
    // Removes every cookie of that name, or only those a request to target would carry.
    void removeNamed(QByteArrayView name);
    void removeNamed(QByteArrayView name, const CookieTarget &target, qint64 now);
    void clear() { m_cookies.clear(); }

    const QList<Cookie> &cookies() const { return m_cookies; }

private:
    bool matches(const Cookie &c, const CookieTarget &target, qint64 now) const;
    QList<qsizetype> sendingOrder(QByteArrayView name, const CookieTarget &target, qint64 now) const;
    void removeExpired(qint64 now);
    void evict(const QByteArray &domain, qint64 now);

    QList<Cookie> m_cookies;
    QList<QByteArray> m_ownNames;
    quint64 m_clock = 0;
};

// Whether host domain-matches domain (RFC 6265 5.1.3).
bool domainMatches(QByteArrayView host, QByteArrayView domain);
// Whether a request path path-matches a cookie path (RFC 6265 5.1.4).
bool pathMatches(QByteArrayView requestPath, QByteArrayView cookiePath);
// The default path of a cookie set by a request to that path (RFC 6265 5.1.4).
QByteArray defaultCookiePath(QByteArrayView requestPath);

} // namespace tv::soap
