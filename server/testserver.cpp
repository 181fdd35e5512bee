#include "server/testserver.h"
#include "server/security/clock.h"
#include "server/security/hashing.h"

#include <QDate>
#include <QDir>

namespace kzq {

TestServer::TestServer(const QString &dataDir, const std::function<void(ServerConfig &)> &configure)
    : m_dataDir(QDir(dataDir).absolutePath())
{
    // The members' costs are put into the loaded config, so configure sees them and may change
    // them; whatever it leaves is kept and saved. Without configure, server.ini is not touched.
    if (configure) {
        ServerConfig c = ServerConfig::load(m_dataDir);
        c.argon2MemoryKib = m_hashMemoryKib;
        c.argon2Iterations = m_hashIterations;
        configure(c);
        m_hashMemoryKib = c.argon2MemoryKib;
        m_hashIterations = c.argon2Iterations;
        c.save();
    }
    // Port 0 lets the system pick a free port; port() then reads the one that was bound.
    startServer(0);
}

void TestServer::startServer(int port)
{
    m_server = std::make_unique<AppServer>(m_dataDir, qEnvironmentVariableIsSet("KZQ_SERVER_LOG"));
    // server.ini holds no cost below a real server's floor: the test's cost is set here, over what it read.
    configureHashing(HashParameters{m_hashMemoryKib, m_hashIterations}, m_server->config().hashThreads);
    m_server->bind(QStringLiteral("127.0.0.1"), port);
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
    // The port is read before the reset, since port() goes through m_server. Rebinding the same
    // number keeps the URLs already handed to clients valid.
    const int samePort = port();
    stop();
    m_server.reset();
    startServer(samePort);
}

void TestServer::expireSessions()
{
    Database &db = m_server->database();
    auto g = db.lock();
    // Under the database lock, every session's expiry is set to one second before now.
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
    // now - 3600 already lies in the window, so the periods count as open at once.
    m_server->service().setPeriod(QStringLiteral("E"), year, now - 3600, now + 30 * 86400);
    m_server->service().setPeriod(QStringLiteral("N"), year, now - 3600, now + 30 * 86400);
}

void TestServer::closePeriods(int year)
{
    if (year == 0)
        year = QDate::currentDate().year();
    const qint64 now = nowSeconds();
    // The window ended an hour ago, so a check made now finds both kinds closed.
    m_server->service().setPeriod(QStringLiteral("E"), year, now - 30 * 86400, now - 3600);
    m_server->service().setPeriod(QStringLiteral("N"), year, now - 30 * 86400, now - 3600);
}

} // namespace kzq
