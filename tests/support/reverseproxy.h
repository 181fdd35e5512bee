#pragma once
// nginx as a deployment puts it in front of KZQAppServer, on a loopback port of its own, all of its files (prefix,
// configuration, pid, logs, temporary bodies) in a folder of the test's:
//
//     tvtest::ReverseProxy proxy(dir.path() + "/nginx", server.port());
//     if (!tvtest::ReverseProxy::available()) GTEST_SKIP();
//     ASSERT_TRUE(proxy.start()) << proxy.diagnostics();
//     proxy.baseUrl();                                   // "http://127.0.0.1:<proxy port>"
//
// It passes X-Forwarded-For ($proxy_add_x_forwarded_for), X-Real-IP and X-Forwarded-Proto as nginx's documentation
// recommends, keeps its upstream connections alive, buffers the bodies both ways, and sets cookies of its own on
// every answer, as a load balancer does for sticky sessions: "LB=node2" and "LBROUTE" with an Expires date on the
// data service, while the file transfer service's answers delete "LB" ("LB=; Max-Age=0"). Its access log names
// every request with the cookies it came with.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace tvtest {

class ReverseProxy
{
public:
    // The cookies the proxy sets, as they travel.
    static constexpr const char *kStickyCookie = "LB=node2; Path=/";
    static constexpr const char *kRouteCookie = "LBROUTE=r7f3; Path=/; Expires=Fri, 31 Dec 2100 23:59:59 GMT";
    static constexpr const char *kStickyDeleted = "LB=; Path=/; Max-Age=0";

    ReverseProxy(const QString &folder, int upstreamPort);
    ~ReverseProxy();
    ReverseProxy(const ReverseProxy &) = delete;
    ReverseProxy &operator=(const ReverseProxy &) = delete;

    // The nginx program, or empty when it is not installed.
    static QString binary();
    static bool available() { return !binary().isEmpty(); }

    // Writes the configuration and starts nginx on a free loopback port, another one when the port was taken
    // meanwhile; true once the port answers. On false, diagnostics() says why.
    bool start();
    // Stops nginx (its master and workers) and waits for it.
    void stop();
    bool running() const { return m_process.state() != QProcess::NotRunning; }

    int port() const { return m_port; }
    QString baseUrl() const;
    QString folder() const { return m_folder; }
    // One line per request: "<method> <uri> <status> cookie=[<Cookie lines, joined>] xff=[<X-Forwarded-For>]".
    QStringList accessLog() const;
    // nginx's standard error and its error log, with what the fixture saw, for a failure message.
    QString diagnostics() const;

private:
    bool startOn(int port, bool *portTaken);
    QString configuration(int port) const;

    QString m_folder;
    int m_upstreamPort;
    int m_port = 0;
    QProcess m_process;
    QString m_notes;
};

} // namespace tvtest
