// KZQAppServer throughput and latency, as ratios to a bare HTTP round trip measured in the same run on the same
// machine (the server's own HTTP layer answering a fixed text, reached through the client's transport): calls per
// second and p50/p99 for 1 and 20 concurrent clients, sign-ins per second, and the memory peak of the server
// process while it receives a 12 MB upload (aim: under 3 times the file size).
#include "platform/soap/envelope.h"
#include "platform/soap/mime.h"
#include "platform/soap/transport.h"
#include "server/http/http.h"
#include "server/testserver.h"
#include "service/operations.h"
#ifdef KZQ_BENCH_WIRE
#include "server_flood.h"
#endif

#include "platform/soap/soaperror.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const QString kNs = QStringLiteral("urn:UKZQData-IKZQData");
const QString kNif = QStringLiteral("123456789");
// The account the one-address flood names besides unknown ones: another entity's, since failures under a name at an
// address hold that name back there, and the benchmarks after the flood sign in as kNif from this program's address.
const QString kFloodedNif = QStringLiteral("503004642");
const QString kPwd = QStringLiteral("entidade1");

QString scramble(const QString &plain)
{
    QString out;
    for (QChar c : plain)
        out += QString::number(qint64(c.unicode()) * 13 + 100003);
    return out;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

struct Bare
{
    kzq::HttpServer http;
    std::thread thread;
    QString url;
    QByteArray answer;

    Bare()
        : http(
              kzq::HttpLimits{},
              [](const kzq::HttpRequest &) {
                  return kzq::Admission{std::nullopt, 1 << 20, false};
              },
              [this](kzq::HttpRequest &) {
                  return kzq::HttpReply{200, "text/xml; charset=utf-8", answer, {}};
              },
              [] { return QString(); }, [](const QString &) {})
    {
        answer = tv::soap::writeResponse(kNs, u"leConfiguracoes",
                                         tv::soap::Param::string(QStringLiteral("return"), QString()));
        http.bind(QStringLiteral("127.0.0.1"), 0);
        url = QStringLiteral("http://127.0.0.1:%1/bare").arg(http.port());
        thread = std::thread([this] { http.run(); });
    }
    ~Bare()
    {
        http.stop();
        thread.join();
    }
};

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<kzq::TestServer> server;
    std::unique_ptr<Bare> bare;
    QString dataUrl;
    double bareP50 = 0;

    Fixture()
    {
        // Sign-ins are measured at the hash cost a real server runs with.
        server = std::make_unique<kzq::TestServer>(dir.path() + QStringLiteral("/d"), [](kzq::ServerConfig &c) {
            const kzq::ServerConfig real;
            c.argon2MemoryKib = real.argon2MemoryKib;
            c.argon2Iterations = real.argon2Iterations;
        });
        server->createEntity(kNif, QStringLiteral("Associação Um"), QStringLiteral("um@exemplo.pt"),
                             QStringLiteral("N"), kPwd);
        server->createEntity(kFloodedNif, QStringLiteral("Associação Dois"), QStringLiteral("dois@exemplo.pt"),
                             QStringLiteral("N"), kPwd);
        server->openPeriods();
        dataUrl = server->dataUrl();
        bare = std::make_unique<Bare>();
        // The session every call below uses.
        tv::soap::call(loginRequest(), {});
        std::vector<double> ms;
        for (int i = 0; i < 300; ++i)
            ms.push_back(timed([&] { bareCall(); }));
        bareP50 = percentile(ms, 0.5);
        std::printf("bare HTTP round trip: p50 %.3f ms\n", bareP50);
    }

    tv::soap::CallRequest loginRequest() const
    {
        return {dataUrl,
                kNs,
                QStringLiteral("login"),
                {tv::soap::Param::string(QStringLiteral("Utilizador"), kNif),
                 tv::soap::Param::string(QStringLiteral("Password"), scramble(kPwd))},
                {}};
    }
    tv::soap::CallRequest readRequest() const
    {
        return {dataUrl, kNs, QStringLiteral("LeEntidade"), {tv::soap::Param::string(QStringLiteral("NIF"), kNif)}, {}};
    }
    void bareCall() const
    {
        static const QByteArray body = tv::soap::writeRequest(kNs, u"leConfiguracoes", QList<tv::soap::Param>{});
        tv::soap::httpPost(bare->url, kNs + QStringLiteral("#leConfiguracoes"), "text/xml; charset=utf-8", body, {});
    }
    template <class F> static double timed(F &&f)
    {
        QElapsedTimer t;
        t.start();
        f();
        return double(t.nsecsElapsed()) / 1e6;
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

template <class F> void measure(benchmark::State &state, F &&call)
{
    Fixture &f = fixture();
    std::vector<double> ms;
    for (auto _ : state)
        ms.push_back(Fixture::timed(call));
    state.SetItemsProcessed(state.iterations());
    const double p50 = percentile(ms, 0.5), p99 = percentile(ms, 0.99);
    state.counters["p50_ms"] = benchmark::Counter(p50, benchmark::Counter::kAvgThreads);
    state.counters["p99_ms"] = benchmark::Counter(p99, benchmark::Counter::kAvgThreads);
    state.counters["p50_x_bare"] = benchmark::Counter(p50 / f.bareP50, benchmark::Counter::kAvgThreads);
    state.counters["p99_x_bare"] = benchmark::Counter(p99 / f.bareP50, benchmark::Counter::kAvgThreads);
}

void BM_BareHttpRoundTrip(benchmark::State &state)
{
    measure(state, [] { fixture().bareCall(); });
}
BENCHMARK(BM_BareHttpRoundTrip)->Threads(1)->Threads(20)->UseRealTime();

// A read that needs the entity's session: envelope, dispatch, access level, query, record, answer.
void BM_ServiceCall(benchmark::State &state)
{
    // Each client thread is a program with its own session.
    thread_local bool signedIn = false;
    if (!signedIn) {
        tv::soap::call(fixture().loginRequest(), {});
        signedIn = true;
    }
    const tv::soap::CallRequest r = fixture().readRequest();
    measure(state, [&] { tv::soap::call(r, {}); });
}
BENCHMARK(BM_ServiceCall)->Threads(1)->Threads(20)->UseRealTime();

// A sign-in: one Argon2id verification at the configured parameters. Twenty at once fill the hashing pool, and the
// server answers the ones past it that it is busy, as it should: such a sign-in is tried again after a pause, as a
// person would, and the busy answers are counted (busy_answers).
void BM_Login(benchmark::State &state)
{
    const tv::soap::CallRequest r = fixture().loginRequest();
    long busy = 0;
    measure(state, [&] {
        for (;;) {
            try {
                const tv::soap::CallResult a = tv::soap::call(r, {});
                if (a.result.text.isEmpty())
                    std::abort();
                return;
            } catch (const tv::soap::SoapError &e) {
                if (e.faultCode() != QLatin1String(tv::service::kServerBusyFaultCode))
                    throw;
                ++busy;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    });
    state.counters["busy_answers"] = benchmark::Counter(double(busy), benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_Login)->Threads(1)->Threads(20)->UseRealTime();

// The entity's read on a quiet server (just signed in), then while the flood that start() makes runs: its latency
// as a ratio to the quiet one (aim: under 3).
template <class Start> void readDuringFlood(benchmark::State &state, Start &&start)
{
    Fixture &f = fixture();
    tv::soap::call(f.loginRequest(), {});
    const tv::soap::CallRequest read = f.readRequest();
    std::vector<double> quiet, ms;
    for (int i = 0; i < 50; ++i)
        quiet.push_back(Fixture::timed([&] { tv::soap::call(read, {}); }));
    {
        const auto flood = start();
        for (auto _ : state)
            ms.push_back(Fixture::timed([&] { tv::soap::call(read, {}); }));
    }
    const double q = percentile(quiet, 0.5), p50 = percentile(ms, 0.5);
    state.counters["quiet_p50_ms"] = q;
    state.counters["p50_ms"] = p50;
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["p50_x_quiet"] = q > 0 ? p50 / q : 0;
}

// 20 threads of this program's address keep sending bogus sign-ins (unknown users, wrong passwords).
struct OneAddressFlood
{
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    OneAddressFlood()
    {
        Fixture &f = fixture();
        for (int t = 0; t < 20; ++t)
            senders.emplace_back([&f, this, t] {
                for (int i = 0; !stop; ++i) {
                    tv::soap::CallRequest bogus = f.loginRequest();
                    bogus.params[0] =
                        tv::soap::Param::string(QStringLiteral("Utilizador"),
                                                i % 3 ? QStringLiteral("ninguem%1x%2").arg(t).arg(i) : kFloodedNif);
                    bogus.params[1] =
                        tv::soap::Param::string(QStringLiteral("Password"), scramble(QStringLiteral("errada")));
                    try {
                        tv::soap::call(bogus, {});
                    } catch (const std::exception &) {
                        // held back or busy: the flood goes on
                    }
                }
            });
    }
    ~OneAddressFlood()
    {
        stop = true;
        for (auto &t : senders)
            t.join();
    }
};

void BM_CallDuringLoginFlood(benchmark::State &state)
{
    readDuringFlood(state, [] { return std::make_unique<OneAddressFlood>(); });
}
BENCHMARK(BM_CallDuringLoginFlood)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);

#ifdef KZQ_BENCH_WIRE
// The same read during the spread flood.
void BM_CallDuringSpreadFlood(benchmark::State &state)
{
    readDuringFlood(state, [] { return std::make_unique<SpreadFlood>(fixture().server->port(), kNif); });
}
BENCHMARK(BM_CallDuringSpreadFlood)->Iterations(100)->UseRealTime()->Unit(benchmark::kMillisecond);

// The sign-in of a program that signed in before (it holds its device token) during the spread flood, at the
// server's default hash parameters (aim: within 60 ms), and the same sign-in on a quiet server.
void BM_KnownSignInDuringSpreadFlood(benchmark::State &state)
{
    Fixture &f = fixture();
    const tv::soap::CallRequest login = f.loginRequest();
    auto signIn = [&] {
        if (tv::soap::call(login, {}).result.text.isEmpty())
            std::abort();
    };
    signIn(); // the device token
    std::vector<double> quiet;
    for (int i = 0; i < 20; ++i)
        quiet.push_back(Fixture::timed(signIn));
    std::vector<double> ms;
    {
        const SpreadFlood flood(f.server->port(), kNif);
        for (auto _ : state)
            ms.push_back(Fixture::timed(signIn));
    }
    state.counters["quiet_p50_ms"] = percentile(quiet, 0.5);
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
}
BENCHMARK(BM_KnownSignInDuringSpreadFlood)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);

// A municipal office during the spread flood, at the server's default hash parameters: twenty clerks whose programs
// signed in there before (they hold their device tokens) sign in at once from the office's one address, a third of
// them mistyping once first, with a colleague whose program never signed in; each retries every second while the
// server answers that it is busy. Aims: every known clerk in within 10 s (slowest_known_ms), the colleague within
// 30 s (newcomer_ms).
void BM_OfficeSignInDuringSpreadFlood(benchmark::State &state)
{
    Fixture &f = fixture();
    constexpr int kClerks = 20;
    const QString office = QStringLiteral("127.0.0.3");
    auto clerk = [](int i) { return QStringLiteral("balcao%1").arg(i); };
    auto password = [](int i) { return QStringLiteral("senha-do-balcao-%1").arg(i); };
    static bool made = false;
    if (!made) {
        for (int i = 0; i <= kClerks; ++i)
            f.server->createAccount(clerk(i), clerk(i), 2, password(i));
        made = true;
    }
    std::vector<double> slowestKnown, newcomer;
    long busyAnswers = 0;
    for (auto _ : state) {
        std::vector<srvtest::Wire> programs;
        for (int i = 0; i < kClerks; ++i) {
            programs.emplace_back(f.server->port(), office);
            if (programs.back().login(clerk(i), password(i)) != 2)
                std::abort();
            programs.back().signOut();
        }
        const SpreadFlood flood(f.server->port(), kNif);
        std::vector<double> inAfter(kClerks + 1, -1);
        std::atomic<long> busy{0};
        QElapsedTimer clock;
        clock.start();
        // -1: refused as a wrong password or otherwise; the benchmark stops there.
        auto signIn = [&](const srvtest::Wire &w, int i, bool mistypes) {
            if (mistypes && w.login(clerk(i), QStringLiteral("erra")) >= 0)
                std::abort();
            for (;;) {
                const srvtest::Reply r =
                    w.call("login", {{"Utilizador", clerk(i)}, {"Password", scramble(password(i))}});
                if (r.isFault && r.faultCode == QLatin1String("SOAP-ENV:Server.Busy")) {
                    ++busy;
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                    continue;
                }
                if (!r.ok() || r.text.isEmpty())
                    std::abort();
                inAfter[size_t(i)] = double(clock.nsecsElapsed()) / 1e6;
                return;
            }
        };
        std::vector<std::thread> office_;
        for (int i = 0; i < kClerks; ++i)
            office_.emplace_back([&, i] { signIn(programs[size_t(i)], i, i % 3 == 0); });
        office_.emplace_back([&] { signIn(srvtest::Wire(f.server->port(), office), kClerks, false); });
        for (auto &t : office_)
            t.join();
        slowestKnown.push_back(*std::max_element(inAfter.begin(), inAfter.begin() + kClerks));
        newcomer.push_back(inAfter[kClerks]);
        busyAnswers += busy;
    }
    state.counters["slowest_known_ms"] = percentile(slowestKnown, 0.5);
    state.counters["newcomer_ms"] = percentile(newcomer, 0.5);
    state.counters["busy_answers"] = double(busyAnswers) / double(std::max<size_t>(1, newcomer.size()));
}
BENCHMARK(BM_OfficeSignInDuringSpreadFlood)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

// Twenty programs that never signed in (no device token) sign in at once during the spread flood, at the server's
// default hash parameters, each to its own account with its right password, from an office's one address (Arg 0)
// or each from an address of its own (Arg 1), addresses the server has not seen before (new ones each round); each
// retries every second while the server answers that it is busy, for 30 s. Figures: how many got in within the 30 s
// (in_within_30s, of 20), the slowest of those (slowest_in_ms), and the busy answers per program (busy_per_program).
void BM_NewcomersSignInDuringSpreadFlood(benchmark::State &state)
{
    Fixture &f = fixture();
    constexpr int kNewcomers = 20;
    constexpr qint64 kGiveUpMs = 30000;
    const bool ownAddresses = state.range(0) == 1;
    state.SetLabel(ownAddresses ? "an address each" : "one office address");
    auto user = [](int i) { return QStringLiteral("novo%1").arg(i); };
    auto password = [](int i) { return QStringLiteral("senha-do-novo-%1").arg(i); };
    static bool made = false;
    if (!made) {
        for (int i = 0; i < kNewcomers; ++i)
            f.server->createAccount(user(i), user(i), 2, password(i));
        made = true;
    }
    std::vector<double> inCounts, slowest;
    long busyAnswers = 0;
    static int round = 0;
    for (auto _ : state) {
        ++round;
        const SpreadFlood flood(f.server->port(), kNif);
        std::vector<double> inAfter(kNewcomers, -1);
        std::atomic<long> busy{0};
        QElapsedTimer clock;
        clock.start();
        std::vector<std::thread> programs;
        for (int i = 0; i < kNewcomers; ++i)
            programs.emplace_back([&, i] {
                const srvtest::Wire w(f.server->port(), ownAddresses
                                                            ? QStringLiteral("127.0.%1.%2").arg(10 + round).arg(i + 1)
                                                            : QStringLiteral("127.0.4.%1").arg(round));
                while (clock.elapsed() < kGiveUpMs) {
                    const srvtest::Reply r =
                        w.call("login", {{"Utilizador", user(i)}, {"Password", scramble(password(i))}});
                    if (r.isFault && r.faultCode == QLatin1String("SOAP-ENV:Server.Busy")) {
                        ++busy;
                        std::this_thread::sleep_for(std::chrono::seconds(1));
                        continue;
                    }
                    if (!r.ok() || r.text.isEmpty())
                        std::abort(); // a right password refused otherwise than as busy
                    inAfter[size_t(i)] = double(clock.nsecsElapsed()) / 1e6;
                    return;
                }
            });
        for (auto &t : programs)
            t.join();
        int in = 0;
        double slow = 0;
        for (double ms : inAfter)
            if (ms >= 0 && ms <= double(kGiveUpMs))
                ++in, slow = std::max(slow, ms);
        inCounts.push_back(in);
        slowest.push_back(slow);
        busyAnswers += busy;
    }
    state.counters["in_within_30s"] = percentile(inCounts, 0.5);
    state.counters["fewest_in_within_30s"] = *std::min_element(inCounts.begin(), inCounts.end());
    state.counters["slowest_in_ms"] = percentile(slowest, 0.5);
    state.counters["busy_per_program"] =
        double(busyAnswers) / double(kNewcomers * std::max<size_t>(1, inCounts.size()));
}
BENCHMARK(BM_NewcomersSignInDuringSpreadFlood)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
#endif

qint64 statusKib(qint64 pid, const char *field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The server as its own process, so that its memory is its own: the peak resident size while it receives and
// stores a 12 MB upload, over its resident size just before.
void BM_Upload12MBMemoryPeak(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/d");
    {
        kzq::TestServer setup(data);
        setup.createEntity(kNif, QStringLiteral("Associação Um"), QStringLiteral("um@exemplo.pt"), QStringLiteral("N"),
                           kPwd);
        setup.openPeriods();
    }
    QProcess p;
    p.start(QStringLiteral(KZQ_SERVER_BINARY),
            {QStringLiteral("--data"), data, QStringLiteral("--port"), QStringLiteral("0")});
    p.waitForReadyRead(20000);
    const auto m = QRegularExpression(QStringLiteral(":(\\d+)\\s*$")).match(QString::fromUtf8(p.readLine()));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(m.captured(1));
    const QString dataUrl =
        base + tv::service::servicePath(tv::service::EndpointKind::Development, tv::service::Interface::Data);
    const QString transfUrl =
        base + tv::service::servicePath(tv::service::EndpointKind::Development, tv::service::Interface::Transf);
    const QString ano = QString::number(QDate::currentDate().year());
    tv::soap::call({dataUrl,
                    kNs,
                    QStringLiteral("login"),
                    {tv::soap::Param::string(QStringLiteral("Utilizador"), kNif),
                     tv::soap::Param::string(QStringLiteral("Password"), scramble(kPwd))},
                    {}},
                   {});
    tv::soap::call({dataUrl,
                    kNs,
                    QStringLiteral("InicioSubmissao"),
                    {tv::soap::Param::string(QStringLiteral("NIF"), kNif),
                     tv::soap::Param::integer(QStringLiteral("ANO"), ano.toInt()),
                     tv::soap::Param::string(QStringLiteral("Versao"), QStringLiteral("2.0.1.9"))},
                    {}},
                   {});
    const QByteArray file(12 * 1000 * 1000, 'z');
    const qint64 pid = p.processId();
    double worst = 0, hwmMb = 0;
    for (auto _ : state) {
        const qint64 before = statusKib(pid, "VmRSS:");
        QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5"); // the peak starts again from the current size
        clear.close();
        const QByteArray cid = tv::soap::newContentId();
        const tv::soap::CallResult r = tv::soap::call(
            {transfUrl,
             QStringLiteral("urn:KZQTransfDataIntf-IKZQTransfData"),
             QStringLiteral("UploadFile"),
             {tv::soap::Param::string(QStringLiteral("afilename"), QStringLiteral("doc.pdf")), // replaced each time
              tv::soap::Param::string(QStringLiteral("NIF"), kNif),
              tv::soap::Param::string(QStringLiteral("Tipo"), QStringLiteral("T004")),
              tv::soap::Param::attachment(QStringLiteral("afile"), cid),
              tv::soap::Param::integer(QStringLiteral("ANO"), ano.toInt())},
             {tv::soap::MimePart::binary(cid, file)}},
            {});
        if (r.result.text != QLatin1String("true"))
            state.SkipWithError("upload refused");
        const qint64 peak = statusKib(pid, "VmHWM:");
        worst = std::max(worst, double(peak - before) / 1024.0);
        hwmMb = double(peak) / 1024.0;
    }
    state.counters["peak_over_rss_MB"] = worst;
    state.counters["peak_x_file"] = worst / (double(file.size()) / 1048576.0);
    state.counters["server_hwm_MB"] = hwmMb;
    ::kill(pid_t(pid), SIGTERM);
    p.waitForFinished(10000);
}
BENCHMARK(BM_Upload12MBMemoryPeak)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
