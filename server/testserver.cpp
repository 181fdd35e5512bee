#include "server/testserver.h"
#include "server/security/security.h"

#include <QDate>
#include <QDir>

namespace kzq {

TestServer::TestServer(const QString &dataDir, const std::function<void(ServerConfig &)> &configure)
    : m_dataDir(QDir(dataDir).absolutePath())
{
    if (configure) {
        ServerConfig c = ServerConfig::load(m_dataDir);
        configure(c);
        c.save();
    }
    m_server = std::make_unique<AppServer>(m_dataDir, qEnvironmentVariableIsSet("KZQ_SERVER_LOG"));
    m_server->bind(QStringLiteral("127.0.0.1"), 0);
    m_server->start();
}

TestServer::~TestServer()
{
    stop();
}

void TestServer::stop()
{
    if (m_server)
        m_server->stop();
}

void TestServer::restart()
{
    const int samePort = port();
    stop();
    m_server.reset();
    m_server = std::make_unique<AppServer>(m_dataDir, qEnvironmentVariableIsSet("KZQ_SERVER_LOG"));
    m_server->bind(QStringLiteral("127.0.0.1"), samePort);
    m_server->start();
}

void TestServer::expireSessions()
{
    Database &db = m_server->database();
    auto g = db.lock();
    db.exec("UPDATE sessao SET expira_em = ?", nowSeconds() - 1);
}

void TestServer::cleanUp()
{
    m_server->service().purge();
}

int TestServer::port() const
{
    return m_server->port();
}

QString TestServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString TestServer::dataUrl() const
{
    return baseUrl() + QStringLiteral("/KZQ/KZQAppServer.dll/soap/IKZQData");
}

QString TestServer::transferUrl() const
{
    return baseUrl() + QStringLiteral("/KZQ/KZQAppServer.dll/soap/IKZQTransfData");
}

void TestServer::createAccount(const QString &user, const QString &nif, int flag, const QString &password,
                               bool temporary)
{
    m_server->service().createAccount(user, nif, flag, password, temporary);
}

void TestServer::createEntity(const QString &nif, const QString &nome, const QString &email, const QString &tipo,
                              const QString &password)
{
    m_server->service().putEntity(nif, nome, email, tipo);
    m_server->service().createAccount(nif, nif, 1, password, false);
}

void TestServer::openPeriods(int year)
{
    if (year == 0)
        year = QDate::currentDate().year();
    const qint64 now = nowSeconds();
    m_server->service().setPeriod(QStringLiteral("E"), year, now - 3600, now + 30 * 86400);
    m_server->service().setPeriod(QStringLiteral("N"), year, now - 3600, now + 30 * 86400);
}

void TestServer::closePeriods(int year)
{
    if (year == 0)
        year = QDate::currentDate().year();
    const qint64 now = nowSeconds();
    m_server->service().setPeriod(QStringLiteral("E"), year, now - 30 * 86400, now - 3600);
    m_server->service().setPeriod(QStringLiteral("N"), year, now - 30 * 86400, now - 3600);
}

} // namespace kzq
