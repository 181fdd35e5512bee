#pragma once
// The client side of a SOAP call over HTTP with libcurl: blocking, redirects not followed, loopback never through a
// proxy, a connect time-out and a low-speed limit. A program keeps one libcurl handle for its life, so its calls
// share one connection (and one TLS handshake) to a server, whichever of its threads makes them (see
// SessionState). The connection's socket acknowledges what it receives at once, so a
// server that writes its answer in pieces is not held back by a delayed acknowledgement. A connection that the
// server closed while idle is found closed before the call goes out and replaced; one that breaks once the request has
// started going out is a failure, never a second sending of the call (the server may have acted on the first). HTTPS
// certificates are verified against the system's store and, when the settings name one, the certificates of a PEM
// file beside it (a municipality's own certificate authority); a file that cannot be read or holds no certificate
// fails the call with a text that names it.
//
// Failures (all SoapError):
//   connection or transfer failure (time-outs included): Transport, "<reason> - URL:<url> - SOAPAction:<action>"
//   network unreachable: NoNetwork (same text), which the service layer turns into the silent abort
//   HTTP 404, 405 or 410, or another status than 200 without a SOAP fault (a proxy's own error page): Http, told by
//   its status in Portuguese (413: too large for the server; 502, 503, 504: the server not available now; any other
//   with its number), "<text> - URL:<url> - SOAPAction:<action>"
//   a 200 answer of type text/plain or text/html: Http
//   a SOAP fault (any status but 404, 405 and 410): Fault, with the fault's text
//   a 200 answer that is not an envelope: Malformed
//   an answer with a header entry that must be understood, with two results, or whose result refers to no other
//   part of the message: Malformed
#include "platform/soap/attachment.h"
#include "platform/soap/cookies.h"
#include "platform/soap/envelope.h"
#include "platform/soap/mime.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tv::soap {

struct HttpSettings
{
    HttpSettings(int connectTimeout = 30, int lowSpeedTimeout = 60)
        : connectTimeoutSeconds(connectTimeout), lowSpeedTimeoutSeconds(lowSpeedTimeout)
    {
    }
    int connectTimeoutSeconds = 30;
    int lowSpeedTimeoutSeconds = 60; // abort when no byte has moved for this long
    // A PEM file of certificates that HTTPS servers are verified against besides the system's store; empty: none.
    QString caFile;
};

struct HttpResponse
{
    long status = 0;
    QByteArray contentType;
    QByteArray body;
};

// One POST with the headers Content-Type and SOAPAction (the action is sent in double quotes).
// Throws SoapError(Transport / NoNetwork) when no HTTP answer arrives.
HttpResponse httpPost(const QString &url, const QString &soapAction, const QByteArray &contentType,
                      const QByteArray &body, const HttpSettings &settings);

struct CallRequest
{
    QString url;
    QString ns;        // the interface's namespace
    QString operation; // the operation name; the SOAP action is ns + "#" + operation
    QList<Param> params;
    // Files sent with the call (as multipart/related); each one's Content-ID is the text of its Attachment param.
    QList<MimePart> attachments;

    QString soapAction() const { return ns + QLatin1Char('#') + operation; }
};

struct CallResult
{
    Element result; // the answer's "return" element (or its only element child)
    bool hasAttachment = false;
    QByteArray attachment; // the body part the result's href points at, when it has one
};

// The program's cookies: every cookie the server's answers set (and a proxy's or load balancer's in front of it) is
// kept in memory as RFC 6265 keeps them (see cookies.h) and sent back with the calls it matches. Two of them are
// the server's own: its session (kSessionCookieName, set at sign-in), which the sign-out and the end of the
// program drop, and the program's device token (kDeviceCookieName, see DeviceSignIn), which they leave; the jar keeps
// these two before any other when it must evict. The cookies are the session's (see SessionState).
inline constexpr char kSessionCookieName[] = "KZQSESSION";
inline constexpr char kDeviceCookieName[] = "KZQDEVICE";
void dropSessionCookie();
// The session cookie currently kept ("name=value"), empty when none (for tests).
QByteArray sessionCookie();
// The other cookies currently kept ("name=value; ..."), empty when none (for tests).
QByteArray keptCookies();

// Around a sign-in as an account: the device token the server gave this program for that account at that server
// (scheme, host and port), kept between runs in the user's application data (DeviceTokenStore), goes with the
// sign-in in place of any other account's; when the answer sets a new one it is kept for the next sign-in, and
// when it deletes the one sent it is forgotten.
//     const soap::DeviceSignIn device(url, user);
//     ... the login call ...
class DeviceSignIn
{
public:
    DeviceSignIn(const QString &url, const QString &account);
    ~DeviceSignIn();
    DeviceSignIn(const DeviceSignIn &) = delete;
    DeviceSignIn &operator=(const DeviceSignIn &) = delete;

private:
    QString m_origin;
    QString m_account;
    QByteArray m_sent;
    std::optional<CookieTarget> m_target; // none: no account, nothing to do
};

// The connection a program's calls go through: one libcurl handle and the connections it keeps.
struct Connection;
struct Session;

// The program's session with the server: its one cookie jar and its kept connection. Each thread has one of its own
// from its first call (so several simulated programs on threads of one process stay apart); a worker that makes a
// call for the thread that waits for it uses that thread's in place (SessionScope): what the answer sets, whether
// the call succeeds or fails, is in the one jar at once, and a call the waiting thread makes meanwhile (from a
// timer) goes through the same jar, under its lock, and over a connection of its own while the worker holds the
// kept one. A SessionState is a handle to a session, not a copy of it.
class SessionState
{
public:
    SessionState() = default; // none: put in place, it gives the thread a new, empty session

    // The session cookie ("name=value"), empty when none.
    QByteArray sessionCookie() const;

private:
    explicit SessionState(std::shared_ptr<Session> s) : m_session(std::move(s)) {}
    std::shared_ptr<Session> m_session;
    friend SessionState currentSession();
    friend void setCurrentSession(const SessionState &session);
    friend class SessionScope;
};
SessionState currentSession();
void setCurrentSession(const SessionState &session);

// For its life the calling thread's calls go through the session given, in place; then the thread's own again.
class SessionScope
{
public:
    explicit SessionScope(const SessionState &session);
    ~SessionScope();
    SessionScope(const SessionScope &) = delete;
    SessionScope &operator=(const SessionScope &) = delete;

private:
    std::shared_ptr<Session> m_before;
    std::shared_ptr<Session> m_in;
};

// Sends the call and reads the answer (see the failure list above).
CallResult call(const CallRequest &request, const HttpSettings &settings);

// The answer part of call(): maps an HTTP answer to a result or a SoapError (exposed for tests).
CallResult readAnswer(const HttpResponse &response, const QString &url, const QString &soapAction);

} // namespace tv::soap
