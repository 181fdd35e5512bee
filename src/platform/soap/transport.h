#pragma once
// The client side of a SOAP call over HTTP with libcurl: blocking, redirects not followed, loopback never through a
// proxy, a connect time-out and a low-speed limit. Each thread keeps one libcurl handle for the program's life, so
// its calls share one connection (and one TLS handshake) to a server; a worker that runs calls for a waiting thread
// is handed that thread's (see SessionState). The connection's socket acknowledges what it receives at once, so a
// server that writes its answer in pieces is not held back by a delayed acknowledgement. A connection that the
// server closed while idle is found closed before the call goes out and replaced; one that breaks once the request has
// started going out is a failure, never a second sending of the call (the server may have acted on the first). HTTPS
// certificates are verified against the system's store.
//
// Failures (all SoapError):
//   connection or transfer failure (time-outs included): Transport, "<reason> - URL:<url> - SOAPAction:<action>"
//   network unreachable: NoNetwork (same text), which the service layer turns into the silent abort
//   HTTP 404, 405, 410, or a text/plain or text/html answer: Http
//   a SOAP fault (any status): Fault, with the fault's text
//   another status without a SOAP envelope, or an answer that is not an envelope: Http / Malformed
//   an answer with a header entry that must be understood, with two results, or whose result refers to no other
//   part of the message: Malformed
#include "platform/soap/attachment.h"
#include "platform/soap/envelope.h"
#include "platform/soap/mime.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>

namespace tv::soap {

struct HttpSettings
{
    HttpSettings(int connectTimeout = 30, int lowSpeedTimeout = 60)
        : connectTimeoutSeconds(connectTimeout), lowSpeedTimeoutSeconds(lowSpeedTimeout)
    {
    }
    int connectTimeoutSeconds = 30;
    int lowSpeedTimeoutSeconds = 60; // abort when no byte has moved for this long
    // A file of CA certificates to verify HTTPS servers against instead of the system's store (for tests).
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

// The program's session with the server: the cookie that the answer to a sign-in sets is kept in memory only and
// sent with every later call to the same server (scheme, host and port); nothing else is stored or sent.
// The sign-out and the end of the program drop it. The cookie belongs to the thread that made the sign-in (the
// program's user-interface thread). A cookie set with a Max-Age (the server's device token, which makes the
// program's next sign-ins known ones) is kept apart, also in memory only: the sign-out leaves it, so it is sent
// with the calls to that server until the program ends, the server replaces it or its Max-Age is 0.
void dropSessionCookie();
// The session cookie currently kept ("name=value"), empty when none (for tests).
QByteArray sessionCookie();
// The lasting cookies currently kept ("name=value; ..."), empty when none (for tests).
QByteArray keptCookies();

// The connection a thread's calls go through: one libcurl handle and the connections it keeps.
struct Connection;

// The calling thread's session, and putting one in its place: a call waited for on a worker thread carries the
// session of the thread that waits and hands back what the answer set. The session holds the thread's connection
// too, so that the worker's calls go over the waiting thread's kept connection instead of opening their own; a call
// that the waiting thread makes meanwhile (from a timer) goes over a connection of its own.
struct SessionState
{
    QString origin;
    QByteArray cookie;
    QString keptOrigin;
    QMap<QByteArray, QByteArray> kept;
    std::shared_ptr<Connection> connection; // none: the thread keeps the one it has
};
SessionState currentSession();
void setCurrentSession(const SessionState &session);

// Sends the call and reads the answer (see the failure list above).
CallResult call(const CallRequest &request, const HttpSettings &settings);

// The answer part of call(): maps an HTTP answer to a result or a SoapError (exposed for tests).
CallResult readAnswer(const HttpResponse &response, const QString &url, const QString &soapAction);

} // namespace tv::soap
