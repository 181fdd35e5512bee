/*
 * Parses Set-Cookie headers and keeps the resulting cookies in a jar. setCookie runs
 * parseSetCookie, takes the expiry from Max-Age or Expires and the domain from Domain or the host,
 * then hands the cookie to insert. insert replaces any cookie with the same name, domain and path,
 * then calls evict to hold the limits. cookieHeader and find both go through sendingOrder, which
 * filters with matches and sorts by path length and creation. The counter m_clock stamps each
 * insertion and each sending, giving the creation and last-use order that sorting and eviction
 * rely on.
 */
#include "platform/soap/cookies.h"

#include <QDate>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace tv::soap {

namespace {

// Lies below any now, so a cookie given a Max-Age of zero or less counts as expired in insert and
// in matches.
constexpr qint64 kExpired = std::numeric_limits<qint64>::min();
// An attribute whose value is longer than this is skipped on its own, and the cookie itself is
// still taken.
constexpr qsizetype kMaxAttributeBytes = 1024;

bool isCtl(uchar c)
{
    return c < 0x20 || c == 0x7F;
}

bool isWsp(char c)
{
    return c == ' ' || c == '\t';
}

// Strips only spaces and tabs, from both ends.
QByteArrayView trimWsp(QByteArrayView s)
{
    while (!s.isEmpty() && isWsp(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isWsp(s.back()))
        s.chop(1);
    return s;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// Only the first argument is lowered, with ASCII rules whatever the locale, so the second must
// already be lower case.
bool equalsNoCase(QByteArrayView a, const char *b)
{
    const QByteArrayView bv(b);
    if (a.size() != bv.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (lower(a[i]) != bv[i])
            return false;
    return true;
}

QByteArray lowerAscii(QByteArrayView s)
{
    QByteArray out(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        out[i] = lower(s[i]);
    return out;
}

// An address, not a name: never matched by a suffix (RFC 6265 5.1.3).
bool isIpAddress(QByteArrayView host)
{
    if (host.contains(':'))
        return true;
    if (host.isEmpty() || !isDigit(host.back()))
        return false;
    return std::all_of(host.begin(), host.end(), [](char c) { return isDigit(c) || c == '.'; });
}

// A cookie date's delimiters (RFC 6265 5.1.1).
bool isDateDelimiter(uchar c)
{
    // ':' (0x3A) is not a delimiter, so a time such as 07:28:00 stays one token for parseTime.
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// 1*max DIGIT at the start of s, followed by the end or a non-digit: its value and length.
bool leadingNumber(QByteArrayView s, int minDigits, int maxDigits, int *value, qsizetype *length)
{
    qsizetype n = 0;
    int v = 0;
    // Reaching a digit past maxDigits fails the whole match, so with a maximum of 2 the token
    // "2015" is no day. Bytes after the digits are not checked, so "12th" gives 12.
    while (n < s.size() && isDigit(s[n])) {
        if (n == maxDigits)
            return false;
        v = v * 10 + (s[n] - '0');
        ++n;
    }
    if (n < minDigits)
        return false;
    *value = v;
    *length = n;
    return true;
}

bool parseTime(QByteArrayView token, int *h, int *m, int *s)
{
    // Hour, minute and second each take one or two digits, and the first two must be followed by
    // ':'. Anything after the seconds is left unchecked, so "07:28:00Z" is accepted.
    int *fields[] = {h, m, s};
    qsizetype at = 0;
    for (int i = 0; i < 3; ++i) {
        qsizetype n = 0;
        if (!leadingNumber(token.sliced(at), 1, 2, fields[i], &n))
            return false;
        at += n;
        if (i < 2) {
            if (at >= token.size() || token[at] != ':')
                return false;
            ++at;
        }
    }
    return true;
}

} // namespace

bool isCookieName(QByteArrayView name)
{
    if (name.isEmpty())
        return false;
    for (const char ch : name) {
        const uchar c = uchar(ch);
        if (c <= 0x20 || c >= 0x7F)
            return false;
        if (QByteArrayView("()<>@,;:\\\"/[]?={}").contains(ch))
            return false;
    }
    return true;
}

bool isCookieValue(QByteArrayView value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.sliced(1, value.size() - 2);
    for (const char ch : value) {
        const uchar c = uchar(ch);
        // cookie-octet: %x21 / %x23-2B / %x2D-3A / %x3C-5B / %x5D-7E
        if (c < 0x21 || c > 0x7E || c == '"' || c == ',' || c == ';' || c == '\\')
            return false;
    }
    return true;
}

std::optional<qint64> parseCookieDate(QByteArrayView text)
{
    static const char *const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    bool foundTime = false, foundDay = false, foundMonth = false, foundYear = false;
    int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
    qsizetype i = 0;
    // Each token fills the first field still unfound that it fits, tried as time, day, month, then
    // year. For "Wed, 21 Oct 2015 07:28:00 GMT": Wed and GMT fit nothing, 21 is the day, Oct the
    // month (only its first three letters count), 2015 the year because it has too many digits for
    // a day, and 07:28:00 the time.
    while (i < text.size()) {
        while (i < text.size() && isDateDelimiter(uchar(text[i])))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && !isDateDelimiter(uchar(text[i])))
            ++i;
        const QByteArrayView token = text.sliced(start, i - start);
        if (token.isEmpty())
            continue;
        int v = 0;
        qsizetype n = 0;
        if (!foundTime && parseTime(token, &hour, &minute, &second)) {
            foundTime = true;
        } else if (!foundDay && leadingNumber(token, 1, 2, &v, &n)) {
            foundDay = true;
            day = v;
        } else if (!foundMonth && token.size() >= 3 && [&] {
                       for (int m = 0; m < 12; ++m)
                           if (equalsNoCase(token.first(3), months[m])) {
                               month = m + 1;
                               return true;
                           }
                       return false;
                   }()) {
            foundMonth = true;
        } else if (!foundYear && leadingNumber(token, 2, 4, &v, &n)) {
            foundYear = true;
            year = v;
        }
    }
    // Two-digit years 70 to 99 become 19xx and 0 to 69 become 20xx, so 15 becomes 2015.
    if (foundYear && year >= 70 && year <= 99)
        year += 1900;
    else if (foundYear && year >= 0 && year <= 69)
        year += 2000;
    if (!foundTime || !foundDay || !foundMonth || !foundYear || day < 1 || day > 31 || year < 1601 || hour > 23 ||
        minute > 59 || second > 59)
        return std::nullopt;
    // QDate rejects days past the month's end, such as 31 Apr or 29 Feb outside a leap year, which
    // the 1 to 31 check lets through.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    // Julian day 2440588 is 1970-01-01. The difference in days times 86400, plus the time of day,
    // gives Unix seconds in UTC.
    constexpr qint64 kEpochJulianDay = 2440588;
    return (date.toJulianDay() - kEpochJulianDay) * 86400 + hour * 3600 + minute * 60 + second;
}

std::optional<ParsedSetCookie> parseSetCookie(QByteArrayView header)
{
    // A control character anywhere (a tab aside) makes the whole line suspect: nothing of it is taken.
    for (const char c : header)
        if (isCtl(uchar(c)) && c != '\t')
            return std::nullopt;
    // Only the first ';' ends the name-value pair. A pair without '=' makes the whole header
    // ignored.
    const qsizetype semicolon = header.indexOf(';');
    const QByteArrayView pair = semicolon < 0 ? header : header.first(semicolon);
    const qsizetype eq = pair.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    ParsedSetCookie out;
    // Name and value are trimmed before they are checked. An empty name fails isCookieName, while
    // an empty value passes isCookieValue.
    const QByteArrayView name = trimWsp(pair.first(eq));
    const QByteArrayView value = trimWsp(pair.sliced(eq + 1));
    if (!isCookieName(name) || !isCookieValue(value) || name.size() + value.size() > CookieJar::kMaxCookieBytes)
        return std::nullopt;
    out.name = name.toByteArray();
    out.value = value.toByteArray();

    QByteArrayView rest = semicolon < 0 ? QByteArrayView() : header.sliced(semicolon + 1);
    // Attributes are read in order, so a repeated one overrides the earlier one. Unknown
    // attributes are skipped.
    while (!rest.isEmpty()) {
        const qsizetype next = rest.indexOf(';');
        const QByteArrayView av = next < 0 ? rest : rest.first(next);
        rest = next < 0 ? QByteArrayView() : rest.sliced(next + 1);
        const qsizetype aeq = av.indexOf('=');
        const QByteArrayView attr = trimWsp(aeq < 0 ? av : av.first(aeq));
        const QByteArrayView val = aeq < 0 ? QByteArrayView() : trimWsp(av.sliced(aeq + 1));
        if (val.size() > kMaxAttributeBytes)
            continue;
        if (equalsNoCase(attr, "expires")) {
            if (const auto t = parseCookieDate(val))
                out.expires = *t;
        } else if (equalsNoCase(attr, "max-age")) {
            // Max-Age must be an optional '-' followed only by digits; anything else leaves the
            // attribute ignored.
            if (val.isEmpty() || !(isDigit(val.front()) || val.front() == '-'))
                continue;
            const bool negative = val.front() == '-';
            const QByteArrayView digits = negative ? val.sliced(1) : val;
            if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), isDigit))
                continue;
            qint64 delta = 0;
            for (const char c : digits) {
                delta = delta * 10 + (c - '0');
                // Clamping as soon as delta passes kSessionEnd stops the loop before delta * 10
                // could overflow. A value of forty nines becomes kSessionEnd.
                if (delta > CookieJar::kSessionEnd) { // a longer life than any date the jar keeps
                    delta = CookieJar::kSessionEnd;
                    break;
                }
            }
            out.maxAge = negative ? -delta : delta;
        } else if (equalsNoCase(attr, "domain")) {
            if (val.isEmpty())
                continue;
            // One leading dot is dropped, so ".Example.com" is stored as "example.com". An empty
            // Domain leaves any earlier Domain in place.
            out.domain = lowerAscii(val.front() == '.' ? val.sliced(1) : val);
        } else if (equalsNoCase(attr, "path")) {
            // A Path that is empty or does not start with '/' drops any earlier path, so setCookie
            // falls back to defaultCookiePath.
            if (val.isEmpty() || val.front() != '/')
                out.path.reset();
            else
                out.path = val.toByteArray();
        } else if (equalsNoCase(attr, "secure")) {
            out.secure = true;
        } else if (equalsNoCase(attr, "httponly")) {
            out.httpOnly = true;
        }
    }
    return out;
}

CookieTarget CookieTarget::fromUrl(const QString &url)
{
    const QUrl u(url);
    CookieTarget t;
    // Only the https scheme makes the target secure, compared without regard to case.
    t.secure = u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    t.host = lowerAscii(u.host(QUrl::FullyEncoded).toLatin1());
    t.path = u.path(QUrl::FullyEncoded).toLatin1();
    if (t.path.isEmpty())
        t.path = "/";
    return t;
}

bool domainMatches(QByteArrayView host, QByteArrayView domain)
{
    if (domain.isEmpty() || host.isEmpty())
        return false;
    if (host == domain)
        return true;
    return host.size() > domain.size() && host.endsWith(domain) && host[host.size() - domain.size() - 1] == '.' &&
           !isIpAddress(host);
}

bool pathMatches(QByteArrayView requestPath, QByteArrayView cookiePath)
{
    if (requestPath == cookiePath)
        return true;
    // A prefix matches only at a '/' boundary: cookie path /docs covers /docs/a but not /docsx.
    // Here requestPath is longer than cookiePath, so the index is in range.
    return requestPath.startsWith(cookiePath) && (cookiePath.endsWith('/') || requestPath[cookiePath.size()] == '/');
}

QByteArray defaultCookiePath(QByteArrayView requestPath)
{
    if (requestPath.isEmpty() || requestPath.front() != '/')
        return "/";
    // Drops the last segment: /a/b/c gives /a/b, while /a, whose only slash is its first
    // character, gives /.
    const qsizetype last = requestPath.lastIndexOf('/');
    if (last <= 0)
        return "/";
    return requestPath.first(last).toByteArray();
}

bool CookieJar::setCookie(QByteArrayView header, const CookieTarget &target, qint64 now)
{
    // A target without a host can take no cookie, whether host-only or not.
    if (target.host.isEmpty())
        return false;
    const std::optional<ParsedSetCookie> p = parseSetCookie(header);
    if (!p)
        return false;
    Cookie c;
    c.name = p->name;
    c.value = p->value;
    // Max-Age wins over Expires. Both kinds of expiry are capped at kSessionEnd: with now at 1000
    // and a Max-Age of 60, the expiry is 1060. A cookie with neither stays a session cookie, not
    // persistent.
    if (p->maxAge) {
        c.persistent = true;
        c.expiry = *p->maxAge <= 0 ? kExpired : std::min(kSessionEnd, now + *p->maxAge);
    } else if (p->expires) {
        c.persistent = true;
        c.expiry = std::min(kSessionEnd, *p->expires);
    } else {
        c.expiry = kSessionEnd;
    }
    if (!p->domain.isEmpty()) {
        // A Domain the host does not belong to (another site, a parent of an address) sets nothing.
        if (!domainMatches(target.host, p->domain))
            return false;
        c.hostOnly = false;
        c.domain = p->domain;
    } else {
        // Without a Domain the cookie stays host-only, bound to exactly the host that set it.
        c.domain = target.host;
    }
    // An empty optional means the Path was absent or rejected during parsing.
    c.path = p->path ? *p->path : defaultCookiePath(target.path);
    c.secure = p->secure;
    c.httpOnly = p->httpOnly;
    return insert(std::move(c), now);
}

bool CookieJar::insert(Cookie cookie, qint64 now)
{
    // The same checks as parseSetCookie apply here because insert is also called directly with
    // cookies the caller built.
    if (!isCookieName(cookie.name) || !isCookieValue(cookie.value) ||
        cookie.name.size() + cookie.value.size() > kMaxCookieBytes || cookie.domain.isEmpty())
        return false;
    const auto same = std::find_if(m_cookies.begin(), m_cookies.end(), [&](const Cookie &o) {
        return o.name == cookie.name && o.domain == cookie.domain && o.path == cookie.path;
    });
    // m_clock advances on every insertion, kept or not. A replacement inherits the old cookie's
    // creation stamp, so it keeps its place in sending order.
    cookie.lastAccess = ++m_clock;
    if (same != m_cookies.end()) {
        cookie.created = same->created;
        m_cookies.erase(same);
    } else {
        cookie.created = m_clock;
    }
    // An expired cookie is a deletion: the one it names is gone, and it is not kept.
    if (cookie.expiry <= now)
        return true;
    // Only a live cookie is added, and only an addition can pass a limit, so evict runs just here,
    // for this cookie's domain.
    const QByteArray domain = cookie.domain;
    m_cookies.append(std::move(cookie));
    evict(domain, now);
    return true;
}

bool CookieJar::matches(const Cookie &c, const CookieTarget &target, qint64 now) const
{
    if (c.expiry <= now || (c.secure && !target.secure))
        return false;
    if (c.hostOnly ? target.host != c.domain : !domainMatches(target.host, c.domain))
        return false;
    return pathMatches(target.path, c.path);
}

void CookieJar::removeExpired(qint64 now)
{
    m_cookies.removeIf([now](const Cookie &c) { return c.expiry <= now; });
}

void CookieJar::evict(const QByteArray &domain, qint64 now)
{
    // A jar holding at most kMaxPerDomain cookies in all can have no domain over its limit, so it
    // returns early. Otherwise expired cookies go first, before any live one is chosen.
    if (m_cookies.size() <= kMaxPerDomain && m_cookies.size() <= kMaxCookies)
        return;
    removeExpired(now);
    // Of the cookies pred takes, another's before the program's own, then the least used first.
    auto evictOne = [this](const auto &pred) {
        qsizetype victim = -1;
        bool victimOwn = false;
        for (qsizetype i = 0; i < m_cookies.size(); ++i) {
            const Cookie &c = m_cookies.at(i);
            if (!pred(c))
                continue;
            const bool own = m_ownNames.contains(c.name);
            // For example, another site's cookie last used at 40 is taken before an own one used
            // at 5. Between two of the same kind, the one used at 12 goes before the one used at
            // 30.
            if (victim < 0 || (victimOwn && !own) ||
                (own == victimOwn && c.lastAccess < m_cookies.at(victim).lastAccess)) {
                victim = i;
                victimOwn = own;
            }
        }
        if (victim >= 0)
            m_cookies.removeAt(victim);
    };
    auto ofDomain = [&](const Cookie &c) { return c.domain == domain; };
    // Only the domain just inserted into is checked per domain, since only it can have grown. The
    // total across all domains is then cut to kMaxCookies.
    while (std::count_if(m_cookies.cbegin(), m_cookies.cend(), ofDomain) > kMaxPerDomain)
        evictOne(ofDomain);
    while (m_cookies.size() > kMaxCookies)
        evictOne([](const Cookie &) { return true; });
}

// The indexes of the cookies of that name (any, when empty) a request to target carries, in sending order
// (RFC 6265 5.4: longer paths first, then the earlier made).
QList<qsizetype> CookieJar::sendingOrder(QByteArrayView name, const CookieTarget &target, qint64 now) const
{
    QList<qsizetype> list;
    for (qsizetype i = 0; i < m_cookies.size(); ++i)
        if ((name.isEmpty() || m_cookies.at(i).name == name) && matches(m_cookies.at(i), target, now))
            list.append(i);
    std::stable_sort(list.begin(), list.end(), [this](qsizetype ia, qsizetype ib) {
        const Cookie &a = m_cookies.at(ia);
        const Cookie &b = m_cookies.at(ib);
        // Ties in path length go to the earlier created. /a/b comes before /a, and of two cookies
        // with path /a, the one created at 3 comes before the one at 7.
        if (a.path.size() != b.path.size())
            return a.path.size() > b.path.size();
        return a.created < b.created;
    });
    return list;
}

QByteArray CookieJar::cookieHeader(const CookieTarget &target, qint64 now)
{
    // Dropping expired cookies first keeps the indexes from sendingOrder valid through the loop,
    // which itself removes nothing.
    removeExpired(now);
    QByteArray out;
    for (const qsizetype i : sendingOrder({}, target, now)) {
        Cookie &c = m_cookies[i];
        if (!out.isEmpty())
            out += "; ";
        out += c.name + '=' + c.value;
        // Each sent cookie gets a fresh lastAccess, so cookies in use outlast unused ones when the
        // jar evicts.
        c.lastAccess = ++m_clock;
    }
    return out;
}

std::optional<Cookie> CookieJar::find(QByteArrayView name, const CookieTarget &target, qint64 now) const
{
    // An empty name would make sendingOrder take cookies of any name, so it is refused here.
    if (name.isEmpty())
        return std::nullopt;
    const QList<qsizetype> list = sendingOrder(name, target, now);
    if (list.isEmpty())
        return std::nullopt;
    // Returns a copy and, unlike cookieHeader, leaves lastAccess and expired cookies as they are.
    return m_cookies.at(list.front());
}

void CookieJar::removeNamed(QByteArrayView name)
{
    // Ignores domain, path and expiry: every cookie of that name goes.
    m_cookies.removeIf([name](const Cookie &c) { return c.name == name; });
}

void CookieJar::removeNamed(QByteArrayView name, const CookieTarget &target, qint64 now)
{
    // Removes only the cookies of that name that matches would send to the target at now, so
    // expired ones are left.
    m_cookies.removeIf([&](const Cookie &c) { return c.name == name && matches(c, target, now); });
}

} // namespace tv::soap
