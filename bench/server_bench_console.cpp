// The query console, whose every statement runs in a process of its own: what a statement costs for that (a console
// round trip of "SELECT 1" through KZQAppServer's own program, p50_ms and p99_ms), how long after its start a
// statement that would run far longer ends when the console's limit is 1 s (worst_ms; past_limit_ms over the limit),
// and how long the server's stop takes while such a statement runs (worst_stop_ms).
#include "server/operations/console_functions.h"
#include "server/testserver.h"
#ifdef KZQ_BENCH_WIRE
#include "tests/server/wire.h"
#endif

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

namespace {

#ifdef KZQ_BENCH_WIRE

const QString kPassword = QStringLiteral("superior1");

// Every console server gets the same super admin, "admin", and a console limit in seconds; the
// limit is what the fault text checked below quotes.
void configureConsole(kzq::ServerConfig &c, int seconds)
{
    c.superAdminNif = QStringLiteral("admin");
    c.enableQueryConsole = true;
    c.queryConsoleSeconds = seconds;
}

// Builds the data folder under dir, so dir must outlive the server: callers declare dir first, so
// it is destroyed after the server. The account is made at level 3, the value each benchmark
// expects login() to return.
std::unique_ptr<kzq::TestServer> consoleServer(const QTemporaryDir &dir, int seconds)
{
    auto srv = std::make_unique<kzq::TestServer>(dir.path() + QStringLiteral("/d"),
                                                 [seconds](kzq::ServerConfig &c) { configureConsole(c, seconds); });
    srv->createAccount(QStringLiteral("admin"), QStringLiteral("admin"), 3, kPassword);
    return srv;
}

// One console statement as a QryDados call with TpQry "0"; the reply's faultText carries the
// console's errors.
srvtest::Reply console(const srvtest::Wire &w, const QString &sql)
{
    return w.call("QryDados", {{QStringLiteral("Qry"), sql}, {QStringLiteral("TpQry"), QStringLiteral("0")}});
}

// Takes v by value, sorts the copy and picks index floor(p * n), clamped to the last element. With
// 200 samples, p = 0.5 gives index 100 and p = 0.99 gives index 198. An empty vector gives 0.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// "SELECT 1" and a read of a table, through KZQAppServer as its own process: each statement starts that program
// again in its console mode.
void BM_ConsoleRoundTrip(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/d");
    {
        // The in-process server only prepares the account, and its scope ends before the separate
        // program opens the same data folder.
        kzq::TestServer setup(data, [](kzq::ServerConfig &c) { configureConsole(c, 5); });
        setup.createAccount(QStringLiteral("admin"), QStringLiteral("admin"), 3, kPassword);
    }
    QProcess p;
    p.start(QStringLiteral(KZQ_SERVER_BINARY),
            {QStringLiteral("--data"), data, QStringLiteral("--port"), QStringLiteral("0")});
    p.waitForReadyRead(20000);
    // With port 0 the program picks its own port and reports it at the end of its first output
    // line. For example, a line ending in ":41234" gives port 41234.
    const auto m = QRegularExpression(QStringLiteral(":(\\d+)\\s*$")).match(QString::fromUtf8(p.readLine()));
    const srvtest::Wire su(m.captured(1).toInt());
    if (su.login(QStringLiteral("admin"), kPassword) != 3) {
        state.SkipWithError("no sign-in");
        return;
    }
    const QString sql = state.range(0) == 0 ? QStringLiteral("SELECT 1 AS um")
                                            : QStringLiteral("SELECT utilizador, nif, flag FROM conta");
    state.SetLabel(sql.toStdString());
    std::vector<double> ms;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // Only this call is inside the timer, so each sample is one full round trip through the
        // separate program.
        const srvtest::Reply r = console(su, sql);
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!r.ok())
            state.SkipWithError(("no answer: " + r.faultText).toStdString().c_str());
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    ::kill(pid_t(p.processId()), SIGTERM);
    p.waitForFinished(10000);
}
// Argument 0 is "SELECT 1", and 1 is the table read. 200 iterations make p99 the 199th sorted
// sample.
BENCHMARK(BM_ConsoleRoundTrip)->Arg(0)->Arg(1)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

// Hex of 500000 zero bytes is 1,000,000 '0' characters, all turned to 'a'.
const QString kLongText = QStringLiteral("replace(hex(zeroblob(500000)), '0', 'a')");
// The pattern is the one-character wildcard, then 2 × ((kConsolePatternLength − 2) / 2) 'a's, then
// 'b'. For an even length that adds up to exactly kConsolePatternLength. Because of the final 'b'
// it never matches the all-'a' text, so matching must keep trying.
QString nearMissSql(const char *any)
{
    return QStringLiteral("'%1' || replace(hex(zeroblob(%2)), '0', 'a') || 'b'")
        .arg(QLatin1String(any))
        .arg((kzq::kConsolePatternLength - 2) / 2);
}
// A recursive CTE with no LIMIT, so c yields rows without end.
const QString kEndless = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c)");
// v is 1,000,000 '0's, and w is 98 '0's followed by '1'. w never occurs in v, so each row of c
// makes instr scan all of v.
const QString kRows =
    kEndless + QStringLiteral(", t(v, w) AS (SELECT hex(zeroblob(500000)), hex(zeroblob(49)) || '1') ");

struct Statement
{
    const char *name;
    QString sql;
};
// Indexed by the benchmark's range argument. Each statement would run far past a one-second limit.
const Statement kStatements[] = {
    {"recursive", kEndless + QStringLiteral(" SELECT count(*) FROM c")},
    {"json_patch 2 x 60,000 members",
     QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 60000), "
                    "t(a, b) AS (SELECT json_group_object('a' || x, x), json_group_object('b' || x, x) FROM c) "
                    "SELECT length(json_patch(a, b)) FROM t")},
    {"json_set over a 900 KB array, row after row",
     kEndless + QStringLiteral(", d(v) AS (SELECT json_group_array(x) FROM (SELECT x FROM c LIMIT 130000)) "
                               "SELECT sum(length(json_set(v, '$[0]', x))) FROM c, d")},
    {"LIKE", QStringLiteral("SELECT %1 LIKE %2").arg(kLongText, nearMissSql("%"))},
    {"GLOB", QStringLiteral("SELECT %1 GLOB %2").arg(kLongText, nearMissSql("*"))},
    {"instr over and over", kRows + QStringLiteral("SELECT sum(instr(v, w)) FROM c, t")},
    {"one trim of 100 KB by 50 KB",
     QStringLiteral("SELECT length(trim(hex(zeroblob(50000)), replace(hex(zeroblob(25000)), '0', '1') || '0'))")},
};

void BM_ConsoleLongStatementToItsTimeLimit(benchmark::State &state)
{
    const Statement &s = kStatements[state.range(0)];
    state.SetLabel(s.name);
    QTemporaryDir dir;
    const auto srv = consoleServer(dir, 1);
    const srvtest::Wire su(srv->port());
    if (su.login(QStringLiteral("admin"), kPassword) != 3) {
        state.SkipWithError("no sign-in");
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const srvtest::Reply r = console(su, s.sql);
        // Only the slowest of the iterations is kept, so a single slow ending shows up in
        // worst_ms.
        worst = std::max(worst, double(clock.nsecsElapsed()) / 1e6);
        // The reply must be exactly the limit's fault. Any other answer, success included, marks
        // the run as failed.
        if (r.faultText != QStringLiteral("Erro na consulta: excedeu o tempo limite de 1 s."))
            state.SkipWithError(("not ended at its time: " + r.faultText).toStdString().c_str());
    }
    state.counters["worst_ms"] = worst;
    // The time past the 1 s limit (1000 ms) that the statement took to end.
    state.counters["past_limit_ms"] = worst - 1000;
}
// One run per entry of kStatements.
BENCHMARK(BM_ConsoleLongStatementToItsTimeLimit)
    ->DenseRange(0, int(std::size(kStatements)) - 1)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The server's stop while such a statement runs (its limit 120 s): the stop's own time.
void BM_ConsoleStopDuringALongStatement(benchmark::State &state)
{
    const Statement &s = kStatements[state.range(0)];
    state.SetLabel(s.name);
    double worst = 0;
    for (auto _ : state) {
        // Making the server, signing in and starting the statement are left out of the time. Only
        // the span around stop() is measured.
        state.PauseTiming();
        QTemporaryDir dir;
        auto srv = consoleServer(dir, 120);
        const srvtest::Wire su(srv->port());
        if (su.login(QStringLiteral("admin"), kPassword) != 3) {
            state.SkipWithError("no sign-in");
            return;
        }
        srvtest::Reply r;
        // The console call blocks this thread until it ends, so it runs on its own thread. r is
        // read only after join().
        std::thread call([&] { r = console(su, s.sql); });
        // The statement has run 500 ms of its 120 s limit when the stop begins.
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // well inside the statement
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        srv->stop();
        worst = std::max(worst, double(clock.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        call.join();
        // The statement must have ended because of the stop, not because of its limit or an error.
        if (!r.faultText.contains(QStringLiteral("servidor está a parar")))
            state.SkipWithError(("not ended by the stop: " + r.faultText).toStdString().c_str());
        // The server is destroyed here, while timing is paused and before dir goes out of scope.
        srv.reset();
        state.ResumeTiming();
    }
    state.counters["worst_stop_ms"] = worst;
}
BENCHMARK(BM_ConsoleStopDuringALongStatement)
    ->DenseRange(0, int(std::size(kStatements)) - 1)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

#endif

} // namespace
