// The query console's costly functions at their bounds: how long a LIKE and a GLOB of the longest pattern over the
// longest text would take whole (matched alone, with nothing to end them), how long after its start a statement
// that calls such a function ends when the console's limit is 1 s (time_ms; past_limit_ms over the limit), and how
// long the server's stop waits for a statement inside one such call.
#include "server/operations/console_functions.h"
#include "server/testserver.h"
#ifdef KZQ_BENCH_WIRE
#include "tests/server/wire.h"
#endif

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <memory>
#include <thread>

namespace {

// A million "a" and a pattern of the longest length the console takes that nearly matches it at every place.
const QByteArray kText(1'000'000, 'a');
QByteArray nearMiss(char any)
{
    return any + QByteArray(kzq::kConsolePatternLength - 2, 'a') + 'b';
}

void BM_ConsolePatternWholeAtTheBounds(benchmark::State &state)
{
    const bool glob = state.range(0) == 1;
    const QByteArray pattern = nearMiss(glob ? '*' : '%');
    state.SetLabel(glob ? "GLOB" : "LIKE");
    for (auto _ : state) {
        const kzq::PatternMatch m = glob ? kzq::globMatch(pattern.constData(), kText.constData(), {})
                                         : kzq::likeMatch(pattern.constData(), kText.constData(), 0, {});
        if (m != kzq::PatternMatch::NoMatch)
            state.SkipWithError("the near miss matched");
    }
}
BENCHMARK(BM_ConsolePatternWholeAtTheBounds)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

#ifdef KZQ_BENCH_WIRE

const QString kPassword = QStringLiteral("superior1");

std::unique_ptr<kzq::TestServer> consoleServer(const QTemporaryDir &dir, int seconds)
{
    auto srv = std::make_unique<kzq::TestServer>(dir.path() + QStringLiteral("/d"), [seconds](kzq::ServerConfig &c) {
        c.superAdminNif = QStringLiteral("admin");
        c.enableQueryConsole = true;
        c.queryConsoleSeconds = seconds;
    });
    srv->createAccount(QStringLiteral("admin"), QStringLiteral("admin"), 3, kPassword);
    return srv;
}

srvtest::Reply console(const srvtest::Wire &w, const QString &sql)
{
    return w.call("QryDados", {{QStringLiteral("Qry"), sql}, {QStringLiteral("TpQry"), QStringLiteral("0")}});
}

const QString kLongText = QStringLiteral("replace(hex(zeroblob(500000)), '0', 'a')");
QString nearMissSql(const char *any)
{
    return QStringLiteral("'%1' || replace(hex(zeroblob(%2)), '0', 'a') || 'b'")
        .arg(QLatin1String(any))
        .arg((kzq::kConsolePatternLength - 2) / 2);
}
const QString kRows = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c), "
                                     "t(v, w) AS (SELECT hex(zeroblob(500000)), hex(zeroblob(49)) || '1') ");

struct Statement
{
    const char *name;
    QString sql;
};
const Statement kStatements[] = {
    {"LIKE", QStringLiteral("SELECT %1 LIKE %2").arg(kLongText, nearMissSql("%"))},
    {"GLOB", QStringLiteral("SELECT %1 GLOB %2").arg(kLongText, nearMissSql("*"))},
    {"instr over and over", kRows + QStringLiteral("SELECT sum(instr(v, w)) FROM c, t")},
    {"replace over and over", kRows + QStringLiteral("SELECT sum(length(replace(v, w, ''))) FROM c, t")},
    {"trim over and over", kRows + QStringLiteral("SELECT sum(length(trim(v, hex(zeroblob(49)) || 'x'))) FROM c, t")},
};

void BM_ConsoleCostlyCallToItsTimeLimit(benchmark::State &state)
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
        worst = std::max(worst, double(clock.nsecsElapsed()) / 1e6);
        if (r.faultText != QStringLiteral("Erro na consulta: excedeu o tempo limite de 1 s."))
            state.SkipWithError(("not ended at its time: " + r.faultText).toStdString().c_str());
    }
    state.counters["worst_ms"] = worst;
    state.counters["past_limit_ms"] = worst - 1000;
}
BENCHMARK(BM_ConsoleCostlyCallToItsTimeLimit)
    ->DenseRange(0, int(std::size(kStatements)) - 1)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The server's stop while a statement is inside a LIKE or GLOB at the bounds: the stop's own time.
void BM_ConsoleStopDuringALongMatch(benchmark::State &state)
{
    const Statement &s = kStatements[state.range(0)];
    state.SetLabel(s.name);
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto srv = consoleServer(dir, 120);
        const srvtest::Wire su(srv->port());
        if (su.login(QStringLiteral("admin"), kPassword) != 3) {
            state.SkipWithError("no sign-in");
            return;
        }
        srvtest::Reply r;
        std::thread call([&] { r = console(su, s.sql); });
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // well inside the match
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        srv->stop();
        worst = std::max(worst, double(clock.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        call.join();
        srv.reset();
        state.ResumeTiming();
    }
    state.counters["worst_stop_ms"] = worst;
}
BENCHMARK(BM_ConsoleStopDuringALongMatch)->Arg(0)->Arg(1)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

#endif

} // namespace
