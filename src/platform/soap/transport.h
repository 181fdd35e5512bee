#pragma once
// The client side of a SOAP call over HTTP with libcurl: blocking, redirects not followed, loopback never through a
// proxy, a connect time-out and a low-speed limit. Each thread keeps one libcurl handle for the program's life, so
// its calls share one connection (and one TLS handshake) to a server; a worker that runs calls for a waiting thread
// is handed that thread's (see SessionState). The connection's socket acknowledges what it receives at once, so a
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
// program drop, and the program's device token (kDeviceCookieName, see DeviceSignIn), which they leave. The
// cookies belong to the thread that made the calls (the program's user-interface thread).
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

// The connection a thread's calls go through: one libcurl handle and the connections it keeps.
struct Connection;

// The calling thread's session, and putting one in its place: a call waited for on a worker thread carries the
// cookies of the thread that waits and hands back what the answer set. The session holds the thread's connection
// too, so that the worker's calls go over the waiting thread's kept connection instead of opening their own; a call
// that the waiting thread makes meanwhile (from a timer) goes over a connection of its own.
struct SessionState
{
    CookieJar cookies;
    std::shared_ptr<Connection> connection; // none: the thread keeps the one it has

    // The session cookie ("name=value"), empty when none.
    QByteArray sessionCookie() const;
};
SessionState currentSession();
void setCurrentSession(const SessionState &session);

// Sends the call and reads the answer (see the failure list above).
CallResult call(const CallRequest &request, const HttpSettings &settings);

// The answer part of call(): maps an HTTP answer to a result or a SoapError (exposed for tests).
CallResult readAnswer(const HttpResponse &response, const QString &url, const QString &soapAction);

} // namespace tv::soap
