#pragma once
// nginx or HAProxy in front of KZQAppServer, run with the deployment configuration the server's README gives
// (server/deploy/nginx.conf, server/deploy/haproxy.cfg), on a loopback port of its own, with TLS under a
// certificate of a CA made for the test, all of its files in a folder of the test's:
//
//     auto proxy = tvtest::ReverseProxy::make(tvtest::ReverseProxy::Kind::Nginx, dir.path() + "/nginx",
//                                             server.port());
//     if (!proxy->available()) GTEST_SKIP();
//     ASSERT_TRUE(proxy->start()) << proxy->diagnostics();
//     proxy->baseUrl();                                  // "https://127.0.0.1:<proxy port>"
//     proxy->caFile();                                   // the CA's certificate, for the client's CaFile
//
// The deployment's text is taken as it stands; the fixture changes only the ports, the certificate's files and
// what replace() names, each of which must occur in it once, and adds what belongs to the test alone: where the
// proxy writes (pid, logs, temporary bodies), a log line per request, and cookies of its own on the answers, as a
// load balancer sets them for sticky sessions: "LB=node2" and "LBROUTE" with an Expires date on the data service,
// while the file transfer service's answers delete "LB" ("LB=; Max-Age=0").
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace tvtest {

class ReverseProxy
{
public:
    enum class Kind { Nginx, HaProxy };

    // The cookies the proxy sets, as they travel.
    static constexpr const char *kStickyCookie = "LB=node2; Path=/";
    static constexpr const char *kRouteCookie = "LBROUTE=r7f3; Path=/; Expires=Fri, 31 Dec 2100 23:59:59 GMT";
    static constexpr const char *kStickyDeleted = "LB=; Path=/; Max-Age=0";

    static std::unique_ptr<ReverseProxy> make(Kind kind, const QString &folder, int upstreamPort);
    static const char *name(Kind kind);
    // The deployment configuration of the README, as the repository holds it.
    static QString deploymentFile(Kind kind);

    virtual ~ReverseProxy();
    ReverseProxy(const ReverseProxy &) = delete;
    ReverseProxy &operator=(const ReverseProxy &) = delete;

    Kind kind() const { return m_kind; }
    // The proxy's program, or empty when it is not installed.
    QString binary() const;
    bool available() const { return !binary().isEmpty(); }

    // Before start(): a text of the deployment's configuration replaced by another (a limit the test lowers).
    void replace(const QString &from, const QString &to) { m_replacements.emplace_back(from, to); }

    // Makes the certificates, writes the configuration and starts the proxy on a free loopback port (another one
    // when the port was taken meanwhile); true once the port answers. On false, diagnostics() says why.
    bool start();
    // Stops the proxy (all of its processes) and waits for it.
    void stop();
    bool running() const { return m_process.state() != QProcess::NotRunning; }

    int port() const { return m_port; }
    QString baseUrl() const;
    QString folder() const { return m_folder; }
    // The PEM file of the CA that signed the proxy's certificate.
    QString caFile() const { return m_folder + QStringLiteral("/ca.pem"); }
    // The configuration run, as written (for a failure message).
    QString configuration() const;
    // One line per request: "<method> <uri> <status> cookie=[<Cookie>] xff=[<address appended>]".
    QStringList accessLog() const;
    // What the proxy said and the fixture saw, for a failure message.
    QString diagnostics() const;

protected:
    ReverseProxy(Kind kind, const QString &folder, int upstreamPort);

    // The deployment's text with the fixture's replacements (each `from` once in it); empty, with a note, when one
    // is missing.
    QString layered(const QList<std::pair<QString, QString>> &ports);
    // Writes the configuration for the port and returns the program's arguments; empty on a failure.
    virtual QStringList prepare(int port) = 0;
    // The proxy writes its own errors and notices there.
    virtual QString errorLog() const = 0;
    virtual QString accessLogText() const = 0;
    // Whether the proxy holds its port now (not something else on it).
    virtual bool listening(int port) const;
    static bool write(const QString &path, const QString &text);
    static QString quoted(QString path);

    Kind m_kind;
    QString m_folder;
    int m_upstreamPort;
    int m_port = 0;
    QProcess m_process;
    QString m_notes;
    QList<std::pair<QString, QString>> m_replacements;

private:
    bool startOn(int port, bool *portTaken);
    bool makeCertificates();
};

} // namespace tvtest
