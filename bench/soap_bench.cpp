// Cost of a service call through the proxy (factory, endpoint choice, settings, envelope, libcurl, answer
// parsing) against a bare libcurl POST of the same bytes to the same in-process server, both over one kept
// connection. The server writes its headers and its body in two sends with Nagle's algorithm on, so a kept
// connection that delayed its acknowledgements would pay tens of milliseconds per call. Goal: ratio <= 1.5.
#include "platform/soap/envelope.h"
#include "platform/text/environment.h"
#include "platform/ui/application.h"
#include "service/kzqdata.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

const QString kNs = QStringLiteral("urn:UKZQData-IKZQData");

struct Fixture
{
    httplib::Server server;
    std::thread thread;
    int port = 0;
    QTemporaryDir dir;
    std::string answer;
    QByteArray request;
    QString url;
    std::atomic<int> answerAfterUs = 0; // the server's time per call

    Fixture()
    {
        const QString record = QStringLiteral("<login><utilizador>501234567</utilizador><password>123456123456"
                                              "</password><flag>1</flag><nif>501234567</nif></login>");
        const QByteArray a =
            tv::soap::writeResponse(kNs, u"login", tv::soap::Param::string(QStringLiteral("return"), record));
        answer.assign(a.constData(), size_t(a.size()));
        server.Post(".*", [this](const httplib::Request &, httplib::Response &res) {
            if (const int us = answerAfterUs.load())
                std::this_thread::sleep_for(std::chrono::microseconds(us));
            res.set_content(answer, "text/xml; charset=utf-8");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));

        tv::env().setProgramFolder(dir.path());
        QFile ini(QDir(dir.path()).filePath(QStringLiteral("TessariaVavevide.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[Services]\nDevelopment=http://127.0.0.1:%1\n").arg(port).toUtf8());
        ini.close();
        QFile marker(QDir(dir.path()).filePath(QStringLiteral("Local.cfg")));
        marker.open(QIODevice::WriteOnly);
        marker.close();

        url = tv::service::serviceUrl(tv::service::Interface::Data);
        request = tv::soap::writeRequest(
            kNs, u"login",
            {tv::soap::Param::string(QStringLiteral("Utilizador"), QStringLiteral("501234567")),
             tv::soap::Param::string(QStringLiteral("Password"), QStringLiteral("123456123456"))});
    }
    ~Fixture()
    {
        server.stop();
        thread.join();
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

size_t discard(char *, size_t size, size_t count, void *user)
{
    static_cast<std::string *>(user)->append(size * count, ' ');
    return size * count;
}

void proxyCall()
{
    const QString r = tv::GetIKZQData()->login(QStringLiteral("501234567"), QStringLiteral("123456123456"));
    benchmark::DoNotOptimize(r);
}

// The bare POST is measured as the proxy's calls are made: one handle kept for all of them, so one connection, whose
// socket acknowledges at once (the server writes its headers and its body in two sends with Nagle's algorithm on,
// and a delayed acknowledgement of the headers would hold the body back).
struct BareConnection
{
    CURL *h = curl_easy_init();
    curl_socket_t socket = CURL_SOCKET_BAD;
    curl_off_t sent = -1;
    ~BareConnection() { curl_easy_cleanup(h); }

    void quickAck() const
    {
        const int one = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }
    static int opened(void *user, curl_socket_t fd, curlsocktype)
    {
        auto *c = static_cast<BareConnection *>(user);
        c->socket = fd;
        c->quickAck();
        return CURL_SOCKOPT_OK;
    }
    // Linux leaves quick acknowledgement when the socket sends: set again once the request has gone out.
    static int progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow)
    {
        auto *c = static_cast<BareConnection *>(user);
        if (ulnow != c->sent) {
            c->sent = ulnow;
            c->quickAck();
        }
        return 0;
    }
};

void bareCall()
{
    Fixture &f = fixture();
    static BareConnection connection;
    CURL *const h = connection.h;
    const QByteArray url = f.url.toUtf8();
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
    headers = curl_slist_append(headers, "SOAPAction: \"urn:UKZQData-IKZQData#login\"");
    headers = curl_slist_append(headers, "Expect:");
    std::string body;
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, f.request.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(f.request.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, BareConnection::opened);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &connection);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, BareConnection::progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &connection);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    connection.sent = -1;
    curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    benchmark::DoNotOptimize(body);
}

void BM_ProxyLogin(benchmark::State &state)
{
    fixture();
    for (auto _ : state)
        proxyCall();
}
BENCHMARK(BM_ProxyLogin)->Unit(benchmark::kMicrosecond);

void BM_BareCurlPost(benchmark::State &state)
{
    fixture();
    for (auto _ : state)
        bareCall();
}
BENCHMARK(BM_BareCurlPost)->Unit(benchmark::kMicrosecond);

// The pieces of the proxy's own work, without the network.
void BM_FactoryOnly(benchmark::State &state)
{
    fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(tv::GetIKZQData());
}
BENCHMARK(BM_FactoryOnly)->Unit(benchmark::kMicrosecond);

void BM_EnvelopesOnly(benchmark::State &state)
{
    Fixture &f = fixture();
    const QByteArray answer(f.answer.data(), qsizetype(f.answer.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tv::soap::writeRequest(
            kNs, u"login",
            {tv::soap::Param::string(QStringLiteral("Utilizador"), QStringLiteral("501234567")),
             tv::soap::Param::string(QStringLiteral("Password"), QStringLiteral("123456123456"))}));
        benchmark::DoNotOptimize(tv::soap::readAnswer({200, "text/xml; charset=utf-8", answer}, f.url, QString()));
    }
}
BENCHMARK(BM_EnvelopesOnly)->Unit(benchmark::kMicrosecond);

void BM_TransportOnly(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(tv::soap::httpPost(f.url, QStringLiteral("urn:UKZQData-IKZQData#login"),
                                                    "text/xml; charset=utf-8", f.request, {}));
}
BENCHMARK(BM_TransportOnly)->Unit(benchmark::kMicrosecond);

// N calls of each, alternating one by one so both see the same machine load; reports the ratio.
void BM_ProxyOverBareRatio(benchmark::State &state)
{
    fixture();
    const int n = int(state.range(0));
    double proxyNs = 0, bareNs = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            t.start();
            proxyCall();
            proxyNs += double(t.nsecsElapsed());
            t.start();
            bareCall();
            bareNs += double(t.nsecsElapsed());
        }
    }
    const double calls = double(n) * double(state.iterations());
    state.counters["proxy_us"] = proxyNs / calls / 1000.0;
    state.counters["bare_us"] = bareNs / calls / 1000.0;
    state.counters["ratio"] = proxyNs / bareNs;
}
BENCHMARK(BM_ProxyOverBareRatio)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(5);

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Processor time used so far, in microseconds: by the calling thread (the window thread, which waits), and by the
// whole process (the worker, libcurl and the in-process server included).
double microseconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

struct Processor
{
    double thread = microseconds(CLOCK_THREAD_CPUTIME_ID);
    double process = microseconds(CLOCK_PROCESS_CPUTIME_ID);
};

// Time and processor time of calls of one kind, summed.
struct Calls
{
    std::vector<double> wallUs;
    double threadUs = 0, processUs = 0;

    template <typename Call> void measure(Call call)
    {
        const Processor before;
        const auto start = std::chrono::steady_clock::now();
        call();
        wallUs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        const Processor after;
        threadUs += after.thread - before.thread;
        processUs += after.process - before.process;
    }
    void report(benchmark::State &state, const char *name) const
    {
        const double n = double(std::max<std::size_t>(1, wallUs.size()));
        state.counters[std::string(name) + "_us"] = median(wallUs);
        state.counters[std::string(name) + "_thread_cpu_us"] = threadUs / n;
        state.counters[std::string(name) + "_process_cpu_us"] = processUs / n;
    }
};

// The same proxy call made as a wait (a worker sends it while this thread sleeps in its event loop) and blocking, in
// place; alternating one by one, so both see the same machine load. Reports the median time of each and their
// processor time per call: of this thread (what waiting costs the window thread) and of the whole process.
// Argument: the server's time per call in microseconds (0: it answers at once; 5000: a call as a busy server or a
// slow line answers it).
void BM_CallAsWaitAndBlocking(benchmark::State &state)
{
    Fixture &f = fixture();
    f.answerAfterUs = int(state.range(0));
    const int n = state.range(0) ? 100 : 500;
    Calls waited, blocking;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            tv::app().setWaitsInPlace(false);
            waited.measure(proxyCall);
            tv::app().setWaitsInPlace(true);
            blocking.measure(proxyCall);
        }
    }
    tv::app().setWaitsInPlace(false);
    f.answerAfterUs = 0;
    waited.report(state, "wait");
    blocking.report(state, "blocking");
}
BENCHMARK(BM_CallAsWaitAndBlocking)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The hand-off alone: a wait for work that does nothing, the cost every call made as a wait adds, in time and in
// processor time of this thread and of the process.
void BM_WaitHandOff(benchmark::State &state)
{
    tv::app().setWaitsInPlace(false);
    int n = 0;
    Calls waits;
    for (auto _ : state)
        waits.measure([&n] { tv::app().waitFor([&n] { benchmark::DoNotOptimize(++n); }); });
    waits.report(state, "wait");
}
BENCHMARK(BM_WaitHandOff)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
