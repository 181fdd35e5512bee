// The program's start as a user meets it, with the service unreachable: from launching the real binary to its main
// window shown (the first show makes the running marker right after the window appears). A bare Qt window
// (bare_window) is launched beside it by the same launcher, the two alternated run by run, so that both meet the
// same machine; each gets the median of its runs, and the ratio of the two is the program's own cost.
#include "bench_main.h"
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRuns = 21;

bool markerExists(const QString &home)
{
    QDirIterator it(home, {QStringLiteral("0.rcv")}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One binary copied into a folder of its own (the program finds its settings beside it), each run with a fresh
// home, so that no run finds the marker of the one before.
class Launcher
{
public:
    Launcher(const QTemporaryDir &root, const QString &name, const QString &binary) : m_root(root), m_name(name)
    {
        const QString folder = root.filePath(name);
        QDir().mkpath(folder);
        m_exe = folder + QLatin1Char('/') + QFileInfo(binary).fileName();
        m_ok = QFile::copy(binary, m_exe);
        // No server answers on port 1 of the loopback.
        QFile ini(folder + QStringLiteral("/TessariaVavevide.ini"));
        m_ok = m_ok && ini.open(QIODevice::WriteOnly) &&
               ini.write("[Services]\nDevelopment=http://127.0.0.1:1\nTest=http://127.0.0.1:1\n"
                         "Production=http://127.0.0.1:1\n") > 0;
    }
    bool ok() const { return m_ok; }

    // Seconds from the launch to the marker; negative when the window did not appear.
    double run()
    {
        const QString home = m_root.filePath(QStringLiteral("%1-home%2").arg(m_name).arg(m_run++));
        QDir().mkpath(home);
        // Also the runtime folder, which Qt wants the user's alone.
        QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        p.start(m_exe, {});
        bool shown = false;
        while (!(shown = markerExists(home)) && clock.elapsed() < 20000 && p.state() != QProcess::NotRunning)
            QThread::usleep(500);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        // The program now asks whether to sign in; the run ends here.
        p.kill();
        p.waitForFinished();
        return shown ? seconds : -1;
    }

private:
    const QTemporaryDir &m_root;
    QString m_name;
    QString m_exe;
    int m_run = 0;
    bool m_ok = false;
};

void BM_StartToMainWindowShown(benchmark::State &state)
{
    QTemporaryDir root;
    Launcher program(root, QStringLiteral("prog"), QStringLiteral(TV_PROGRAM));
    Launcher bare(root, QStringLiteral("bare"), QStringLiteral(TV_BARE_WINDOW));
    if (!program.ok() || !bare.ok()) {
        state.SkipWithError("the program or the bare window is not built");
        return;
    }
    for (auto _ : state) {
        std::vector<double> programTimes, bareTimes;
        for (int i = 0; i < kRuns; ++i) {
            // Alternated, each going first every other time.
            double p = 0, b = 0;
            if (i % 2 == 0) {
                p = program.run();
                b = bare.run();
            } else {
                b = bare.run();
                p = program.run();
            }
            if (p < 0 || b < 0) {
                state.SkipWithError(p < 0 ? "the main window did not appear" : "the bare window did not appear");
                return;
            }
            programTimes.push_back(p);
            bareTimes.push_back(b);
        }
        const double p = median(programTimes), b = median(bareTimes);
        state.SetIterationTime(p);
        state.counters["bare_ms"] = b * 1000;
        state.counters["ratio"] = p / b;
    }
}
BENCHMARK(BM_StartToMainWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
