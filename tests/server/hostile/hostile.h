#pragma once
// KZQAppServer under hostile load on loopback. In every case a legitimate entity keeps signing in and submitting
// from its own program while the attack runs: its calls must succeed, the database grows by less than a few MB
// and the server stops. Every case prints its figures, the legitimate latency beside the quiet one; how
// much an attack slows the legitimate client is measured by bench/server_bench (BM_CallDuringLoginFlood), not here,
// since a ratio of two timings on a loaded machine is no pass or fail.
#include "../fixture.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace srvtest {

double median(std::vector<double> v);
QByteArray requestHead(const QString &path, const QByteArray &contentType, qint64 length, int port);
// A leConfiguracoes call with this inside its operation element.
QByteArray envelopeWith(const QByteArray &inside);
// The process's resident memory (the server runs inside it).
qint64 residentBytes();

class Hostile : public ServerTest
{
protected:
    // Every program here, legitimate or not, keeps its connection open between calls.
    void SetUp() override;
    void configure(kzq::ServerConfig &c) override;

    qint64 count(const char *sql);

    // The legitimate program: signs in, submits a small application, again and again.
    struct Legit
    {
        std::vector<Wire::Timing> timings;
        int cycles = 0;
    };
    void legitCycle(Legit &l);
    double quietMedian();
    qint64 databaseBytes();

    // Runs the attack on threads of its own while the legitimate program goes on (at least two cycles, and until
    // the attack ends); then checks and prints the figures.
    void underAttack(const char *name, double quiet, const std::function<QString()> &attack);
};

// A per-file limit of 1 MiB, so that files of three times it are quick to send.
class FileLimit : public Hostile
{
protected:
    void configure(kzq::ServerConfig &c) override;
};

// The test server's cheap hashes on two slots: a flood of 20 addresses still fills the pool for a while, and then
// ends at its throttles.
class LoginFlood : public Hostile
{
protected:
    void configure(kzq::ServerConfig &c) override;
};

} // namespace srvtest
