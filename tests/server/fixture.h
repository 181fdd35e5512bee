#pragma once
// A server in a temporary folder with an administrator, a back-office user and one entity, each signing in
// from its own loopback address; and the client's full submission run, parameterised.
#include "server/security/hashing.h"
#include "server/testserver.h"
#include "wire.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace srvtest {

inline const QString kNif = QStringLiteral("123456789");
inline const QString kNif2 = QStringLiteral("500000000");
inline const QString kEntityPwd = QStringLiteral("entidade1");

// A valid tax number (mod 11) made from a serial number.
QString makeNif(int serial);

struct Application
{
    QChar modality = QLatin1Char('M');
    int years = 3;                      // budget years sent
    int rows = 3;                       // rows of each list
    int multiFiles = 3;                 // files of list T002
    QString mark = QStringLiteral("A"); // goes into every text, to tell submissions apart
    int ano = 0;                        // 0: the current year
    bool submit = true;                 // false: stop before Submeter (a run that failed)
};

Args entityArgs(const QString &nif, const QString &nome, const QString &email, const QString &tipo);

// Sends a whole application as the client's submission run does; answers the Submeter text (or "" when not
// submitted). Every step must succeed.
QString sendApplication(const Wire &w, const QString &nif, const Application &a);
// Checks what the import would read back for that application.
void expectApplication(const Wire &w, const QString &nif, const Application &a);

class ServerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    virtual void configure(kzq::ServerConfig &) {}

    QString dataDir() const { return m_root.path() + QStringLiteral("/data"); }
    QString rootDir() const { return m_root.path(); }
    kzq::TestServer &server() { return *m_server; }

    Wire anonymous() const { return Wire(m_server->port(), QStringLiteral("127.0.0.9")); }
    Wire adminWire() const { return Wire(m_server->port(), QStringLiteral("127.0.0.2")); }
    Wire officeWire() const { return Wire(m_server->port(), QStringLiteral("127.0.0.3")); }
    Wire entityWire() const { return Wire(m_server->port(), QStringLiteral("127.0.0.4")); }
    Wire entity2Wire() const { return Wire(m_server->port(), QStringLiteral("127.0.0.5")); }
    // Signed in (asserted) on their own addresses.
    Wire admin() const;
    Wire office() const;
    Wire entity() const;
    Wire entity2() const;

    QTemporaryDir m_root;
    std::unique_ptr<kzq::TestServer> m_server;
};

} // namespace srvtest

// Waits up to `boundMs` for the server's hashing pool to hold at least `count` hashes while `also` holds, and gives
// the pool's size read at that moment: a second read could already find one of them ended.
inline int waitForHashesInPool(int count, qint64 boundMs, const std::function<bool()> &also = {})
{
    QElapsedTimer clock;
    clock.start();
    int inPool = 0;
    while ((inPool = kzq::hashesInPool()) < count || (also && !also())) {
        if (clock.elapsed() >= boundMs)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return inPool;
}
