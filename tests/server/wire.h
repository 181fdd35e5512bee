#pragma once
// Raw SOAP over HTTP against a running server, built from the shared operation table, from a chosen loopback
// source address (each address is its own peer for the server's sessions).
#include "platform/soap/envelope.h"
#include "service/operations.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <memory>
#include <ostream>
#include <vector>

// Readable QString values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace httplib {
class Client;
}

namespace srvtest {

using Args = QList<QPair<QString, QString>>; // wire name -> value as text (dates "yyyy-MM-dd", date-times ISO)

struct Reply
{
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    bool isFault = false;
    QString faultCode;
    QString faultText;
    QString text;    // the "return" text of a normal answer
    QByteArray file; // the attachment of a download
    bool ok() const { return status == 200 && !isFault; }
};

QString scramble(const QString &plain); // the client's scrambler with the default constants

// One program talking to the server: copies share its session cookie (set by a sign-in, sent with every call).
class Wire
{
public:
    explicit Wire(int port, const QString &source = QStringLiteral("127.0.0.1"), bool production = false);

    // Another program on the same address, with no session of its own yet (nor a device token).
    Wire otherProgram() const { return Wire(m_port, m_source, m_production); }
    // The program forgets its session cookie (as the client does at sign-out); it keeps its device token.
    void signOut() const { m_cookie->clear(); }
    QByteArray cookie() const { return *m_cookie; }
    void setCookie(const QByteArray &c) const { *m_cookie = c; }
    // The device token's cookie a sign-in gave this program ("KZQDEVICE=..."), sent with its later calls.
    QByteArray device() const { return *m_device; }
    void setDevice(const QByteArray &c) const { *m_device = c; }
    // Sent in place of the program's own cookies: each line of the text as a Cookie line of its own (empty: the
    // program's own cookies, on one line).
    void setCookieLines(const QByteArray &v) { m_cookieLines = v; }
    // Sent as X-Forwarded-For (a reverse proxy's header); each line of the text as a header line of its own.
    void setForwardedFor(const QByteArray &v) { m_forwardedFor = v; }
    // Every call's time in milliseconds (and whether it succeeded) goes into this list from now on.
    struct Timing
    {
        double ms;
        bool ok;
    };
    void recordInto(std::vector<Timing> *list) { m_timings = list; }
    // The server's address (default 127.0.0.1).
    void setTarget(const QString &address)
    {
        m_target = address;
        if (m_client)
            m_client = client(true);
    }
    // Bodies sent with Transfer-Encoding: chunked, in chunks of this many bytes (0: with a Content-Length).
    void setChunked(int chunkBytes) { m_chunkBytes = chunkBytes; }
    // One connection kept open for this program's calls (and its copies'), instead of one per call; the default
    // of every Wire made from now on.
    void setKeepAlive(bool on);
    static inline bool keepAliveByDefault = false;

    // Arguments are matched to the operation's declared parameters by wire name; one left out is not sent.
    Reply call(const char *op, const Args &args, const QByteArray *attachment = nullptr) const;
    Reply raw(const QString &path, const QByteArray &contentType, const QByteArray &body,
              const QByteArray &soapAction = QByteArray(), const char *method = "POST",
              const QByteArray &host = QByteArray()) const;

    QString dataPath() const;
    QString transferPath() const;

    // login with the unscrambled password; answers the flag, or -1 when refused.
    int login(const QString &user, const QString &password) const;

    int port() const { return m_port; }

private:
    int m_port;
    QString m_source;
    bool m_production;
    QString m_target = QStringLiteral("127.0.0.1");
    std::vector<Timing> *m_timings = nullptr;
    QByteArray m_forwardedFor;
    QByteArray m_cookieLines;
    int m_chunkBytes = 0;
    std::shared_ptr<QByteArray> m_cookie = std::make_shared<QByteArray>();
    std::shared_ptr<QByteArray> m_device = std::make_shared<QByteArray>();
    std::shared_ptr<httplib::Client> m_client; // the kept connection's client, when keep-alive is on
    std::shared_ptr<httplib::Client> client(bool keepAlive) const;
};

// A raw TCP connection from a chosen loopback address, for what no well-behaved client sends.
struct Socket
{
    int fd = -1;
    // receiveBuffer: the socket's receive buffer in bytes (0: the system's), for a reader that takes little.
    Socket(int port, const QString &source, int receiveBuffer = 0);
    ~Socket();
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    bool send(const QByteArray &b) const;
    // What the server answered within the time (empty when nothing, or the connection closed).
    QByteArray read(int ms) const;
    // One whole answer (head and Content-Length body) within the time; empty when none came.
    QByteArray readAnswer(int ms) const;
    // Whether the server closed the connection (within the time).
    bool closedWithin(int ms) const;

private:
    mutable QByteArray m_pending; // read past the answer that readAnswer returned
};

// The children of a record answer, by element name (fails the test when the text is not one record).
QMap<QString, QString> record(const QString &xml);

// The last mail in the outbox of a data folder that was sent to this address, and the temporary password in it.
QString lastMailTo(const QString &dataDir, const QString &to);
QString temporaryPasswordIn(const QString &mail);

} // namespace srvtest
