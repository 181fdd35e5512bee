// The program's start as a user meets it, with the service unreachable: from launching the real binary to its main
// window shown (the first show makes the running marker right after the window appears), median of the runs.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include "bench_main.h"

#include <benchmark/benchmark.h>

namespace {

bool markerExists(const QString &home)
{
    QDirIterator it(home, {QStringLiteral("0.rcv")}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext();
}

void BM_StartToMainWindowShown(benchmark::State &state)
{
    QTemporaryDir root;
    const QString prog = root.filePath(QStringLiteral("prog"));
    QDir().mkpath(prog);
    const QString exe = prog + QStringLiteral("/TessariaVavevide");
    if (!QFile::copy(QStringLiteral(TV_PROGRAM), exe)) {
        state.SkipWithError("the program is not built");
        return;
    }
    // No server answers on port 1 of the loopback.
    QFile ini(prog + QStringLiteral("/TessariaVavevide.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[Services]\nDevelopment=http://127.0.0.1:1\nTest=http://127.0.0.1:1\nProduction=http://127.0.0.1:1\n");
    ini.close();
    int run = 0;
    for (auto _ : state) {
        const QString home = root.filePath(QStringLiteral("home%1").arg(run++));
        QDir().mkpath(home);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        p.start(exe, {});
        bool shown = false;
        while (!(shown = markerExists(home)) && clock.elapsed() < 20000 && p.state() != QProcess::NotRunning)
            QThread::usleep(500);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // The program now asks whether to sign in; the run ends here.
        p.kill();
        p.waitForFinished();
        if (!shown) {
            state.SkipWithError("the main window did not appear");
            return;
        }
    }
}
BENCHMARK(BM_StartToMainWindowShown)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
