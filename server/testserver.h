#pragma once
// KZQAppServer inside a test process, on a free loopback port, over a data folder of the test's own.
//
//     QTemporaryDir dir;
//     kzq::TestServer srv(dir.path());                       // serving on 127.0.0.1:<srv.port()>
//     srv.baseUrl();                                         // "http://127.0.0.1:<port>": the client's base address
//     srv.dataUrl();                                         // base + "/KZQ/KZQAppServer.dll/soap/IKZQData"
//     srv.createAccount("bo1", "bo1", 2, "segredo1");        // back office (3: administrator); unscrambled password
//     srv.createEntity("123456789", "Associação X", "x@exemplo.pt", "N", "senha123");  // entity + account (flag 1)
//     srv.openPeriods();                                     // both kinds open now, for the current year
//     srv.stop();                                            // also done by the destructor
//
// To change server.ini before the start (enable the query console, a super-administrator NIF...):
//     kzq::TestServer srv(dir.path(), [](kzq::ServerConfig &c) { c.superAdminNif = "123456789"; });
// The passwords are scrambled with the server's constants (default 13 and 100003, as the client's defaults).
// Password hashes cost kTestHashMemoryKib KiB and one pass unless configure sets other costs, so the many sign-ins
// of a suite take little processor time; the costs apply as set, also below the floor a real server.ini is held to.
// Accounts can also be made without a running server with kzq::createAccount(dataDir, ...) (appserver.h).
#include "server/appserver.h"

#include <functional>
#include <memory>

namespace kzq {

class TestServer
{
public:
    static constexpr int kTestHashMemoryKib = 1024;

    explicit TestServer(const QString &dataDir, const std::function<void(ServerConfig &)> &configure = {});
    ~TestServer();

    int port() const;
    QString baseUrl() const;
    QString dataUrl() const;     // development/test path of IKZQData
    QString transferUrl() const; // development/test path of IKZQTransfData
    QString dataDir() const { return m_dataDir; }

    void createAccount(const QString &user, const QString &nif, int flag, const QString &password,
                       bool temporary = false);
    // The entity record (other fields empty) and its account, named like the NIF, with this password.
    void createEntity(const QString &nif, const QString &nome, const QString &email, const QString &tipo,
                      const QString &password);
    // Both entity kinds open from an hour ago to the next 30 days, for the given year (0: the current one).
    void openPeriods(int year = 0);
    void closePeriods(int year = 0);

    // Every session open now is past its idle limit: the next call of each program is refused as after a long
    // pause (the limit itself is server.ini's session_idle_hours, or session_idle_seconds when set).
    void expireSessions();
    // Runs the periodic clean-up now (ended sessions and their drafts, old drafts, orphan files...).
    void cleanUp();

    AppServer &server() { return *m_server; }
    void stop();
    // Stops the server if it runs and starts it again over the same data folder on the same port, as after a crash
    // and a restart; the sessions, kept in the database, go on.
    void restart();

private:
    void startServer(int port);

    QString m_dataDir;
    int m_hashMemoryKib = kTestHashMemoryKib;
    int m_hashIterations = 1;
    std::unique_ptr<AppServer> m_server;
};

} // namespace kzq
