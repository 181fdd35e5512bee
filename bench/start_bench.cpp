// The program's start as a user meets it, with the service unreachable: from launching the real binary to its main
// window shown (the first show makes the running marker right after the window appears), on an X server of the
// benchmark's own (Xvfb; the offscreen platform where it is missing, as the label says). A bare Qt window
// (bare_window: one line of text, so the font setup every window with text pays) is launched beside it by the same
// launcher, and the same window empty, the three alternated run by run so that all meet the same machine; each gets
// the median of its runs. "ratio" is the program's median over the bare window's, "ratio_empty" over the empty
// window's; "cpu_ratio" compares the processor time each had by then, which a busy machine changes less.
#include "bench_main.h"
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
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

// The processor time the process has had so far, all its threads still running, in seconds (Linux's per-thread
// scheduler statistics); negative where the system keeps none. Unlike the time to the window, it does not grow with
// what else the machine runs.
double processorSeconds(qint64 pid)
{
    double total = -1;
    QDirIterator it(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        QFile stat(it.next() + QStringLiteral("/schedstat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        total = std::max(total, 0.0) + stat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return total;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The display the runs show their windows on: an X server of their own (Xvfb on a free display), as a desktop's
// X server serves the program, or, where Xvfb is missing, Qt's offscreen platform.
class Display
{
public:
    Display()
    {
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1366x768x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        if (!m_server.waitForStarted(5000))
            return;
        // The display's number comes once the server takes clients.
        QByteArray said;
        while (!said.contains('\n') && m_server.waitForReadyRead(10000))
            said += m_server.readAllStandardOutput();
        bool ok = false;
        const int number = said.trimmed().toInt(&ok);
        if (ok)
            m_name = QStringLiteral(":%1").arg(number);
    }
    ~Display()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    // Empty: the offscreen platform.
    const QString &name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

// One binary copied into a folder of its own (the program finds its settings beside it), each run with a fresh
// home, so that no run finds the marker of the one before.
class Launcher
{
public:
    Launcher(const QTemporaryDir &root, const Display &display, const QString &name, const QString &binary,
             const QStringList &args = {})
        : m_root(root), m_display(display), m_name(name), m_args(args)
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

    struct Times
    {
        double seconds = -1;   // from the launch to the marker; negative when the window did not appear
        double processor = -1; // the processor time it had by then
    };
    Times run()
    {
        const QString home = m_root.filePath(QStringLiteral("%1-home%2").arg(m_name).arg(m_run++));
        QDir().mkpath(home);
        // Also the runtime folder, which Qt wants the user's alone.
        QFile::setPermissions(home, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        if (m_display.name().isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            env.insert(QStringLiteral("DISPLAY"), m_display.name());
        }
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer clock;
        clock.start();
        p.start(m_exe, m_args);
        bool shown = false;
        while (!(shown = markerExists(home)) && clock.elapsed() < 20000 && p.state() != QProcess::NotRunning)
            QThread::usleep(500);
        Times t;
        t.seconds = shown ? double(clock.nsecsElapsed()) / 1e9 : -1;
        t.processor = processorSeconds(p.processId());
        // The program now asks whether to sign in; the run ends here.
        p.kill();
        p.waitForFinished();
        return t;
    }

private:
    const QTemporaryDir &m_root;
    const Display &m_display;
    QString m_name;
    QString m_exe;
    QStringList m_args;
    int m_run = 0;
    bool m_ok = false;
};

void BM_StartToMainWindowShown(benchmark::State &state)
{
    QTemporaryDir root;
    const Display display;
    state.SetLabel(display.name().isEmpty() ? "offscreen" : "Xvfb");
    Launcher program(root, display, QStringLiteral("prog"), QStringLiteral(TV_PROGRAM));
    Launcher bare(root, display, QStringLiteral("bare"), QStringLiteral(TV_BARE_WINDOW));
    Launcher empty(root, display, QStringLiteral("empty"), QStringLiteral(TV_BARE_WINDOW), {QStringLiteral("--empty")});
    if (!program.ok() || !bare.ok() || !empty.ok()) {
        state.SkipWithError("the program or the bare window is not built");
        return;
    }
    for (auto _ : state) {
        // Each round launches the three in turn, starting one further on each round, so that each goes first,
        // second and last as often.
        Launcher *order[] = {&program, &bare, &empty};
        std::vector<double> times[3], processor[3];
        for (int i = 0; i < kRuns; ++i) {
            for (int k = 0; k < 3; ++k) {
                const int which = (i + k) % 3;
                const Launcher::Times t = order[which]->run();
                if (t.seconds < 0) {
                    state.SkipWithError(which == 0 ? "the main window did not appear"
                                                   : "the bare window did not appear");
                    return;
                }
                times[which].push_back(t.seconds);
                processor[which].push_back(t.processor);
            }
        }
        const double p = median(times[0]), b = median(times[1]), e = median(times[2]);
        state.SetIterationTime(p);
        state.counters["bare_ms"] = b * 1000;
        state.counters["empty_ms"] = e * 1000;
        state.counters["ratio"] = p / b;
        state.counters["ratio_empty"] = p / e;
        if (median(processor[0]) > 0 && median(processor[1]) > 0) {
            state.counters["cpu_ms"] = median(processor[0]) * 1000;
            state.counters["bare_cpu_ms"] = median(processor[1]) * 1000;
            state.counters["cpu_ratio"] = median(processor[0]) / median(processor[1]);
        }
    }
}

BENCHMARK(BM_StartToMainWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QCoreApplication>(argc, argv);
}
