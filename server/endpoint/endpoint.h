#pragma once
// The HTTP side: both services at both path families, POST only, SOAP 1.1 envelopes in and out, over the
// server's own HTTP layer (http.h). Requests are refused from their headers when they can be (path, method, Host,
// content type, size by content type and path); text/xml bodies stay in memory, upload bodies go to a temporary
// file and their document is never loaded.
#include "server/config.h"
#include "server/endpoint/peers.h"
#include "server/http/http.h"
#include "server/operations/service.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace kzq {

class FileStore;

// The session cookie's name.
inline constexpr const char kSessionCookie[] = "KZQSESSION";
// The device token's cookie: kept by the program across sign-outs (it lasts DeviceTokens::kLifetimeSeconds).
inline constexpr const char kDeviceCookie[] = "KZQDEVICE";

class Endpoint
{
public:
    Endpoint(const ServerConfig &config, Service &service, FileStore &files);
    ~Endpoint();

    // Binds the listening socket; port 0 picks a free one. Throws std::runtime_error on failure.
    void bind(const QString &address, int port);
    int port() const { return m_http->port(); }
    // Serves until stop(); call from one thread.
    void run();
    void stop();

    const HttpServer::Counters &counters() const { return m_http->counters(); }

    // The decisions taken from the headers alone (exposed for tests).
    Admission admit(const HttpRequest &head) const;
    // One complete request.
    HttpReply handle(HttpRequest &request);
    // The client's address: the socket's peer, or, from a trusted proxy, the last address the trusted proxies
    // appended, read across every X-Forwarded-For line (kUnknownClient when a hop there is no address).
    QString clientAddress(const HttpRequest &request) const;

private:
    bool trustedProxy(const QString &address) const;
    HttpReply dispatch(const HttpRequest &request, const CallContext &ctx);
    bool hostAllowed(const QByteArray &host) const;

    const ServerConfig &m_config;
    Service &m_service;
    FileStore &m_files;
    std::vector<AddressNetwork> m_trustedProxies;
    std::unique_ptr<HttpServer> m_http;
};

} // namespace kzq
