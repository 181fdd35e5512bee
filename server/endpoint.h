#pragma once
// The HTTP side: both services at both path families, POST only, SOAP 1.1 envelopes in and out.
#include "server/config.h"
#include "server/service.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace httplib {
class Server;
}

namespace kzq {

struct HttpReply
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
};

class Endpoint
{
public:
    Endpoint(const ServerConfig &config, Service &service);
    ~Endpoint();

    // Binds the listening socket; port 0 picks a free one. Throws std::runtime_error on failure.
    void bind(const QString &address, int port);
    int port() const { return m_port; }
    // Serves until stop(); call from one thread.
    void run();
    void stop();

    // One request as the HTTP layer hands it over (also used by tests without sockets).
    HttpReply handle(const QString &method, const QString &path, const QByteArray &host, const QByteArray &contentType,
                     const QByteArray &soapAction, const QByteArray &body, const CallContext &ctx);

private:
    HttpReply dispatch(const QString &path, const QByteArray &contentType, const QByteArray &soapAction,
                       const QByteArray &body, const CallContext &ctx);
    bool hostAllowed(const QByteArray &host) const;

    const ServerConfig &m_config;
    Service &m_service;
    std::unique_ptr<httplib::Server> m_http;
    int m_port = 0;
};

} // namespace kzq
