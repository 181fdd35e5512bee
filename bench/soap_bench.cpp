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
#include <chrono>
#include <cstdio>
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

    Fixture()
    {
        const QString record = QStringLiteral("<login><utilizador>501234567</utilizador><password>123456123456"
                                              "</password><flag>1</flag><nif>501234567</nif></login>");
        const QByteArray a =
            tv::soap::writeResponse(kNs, u"login", tv::soap::Param::string(QStringLiteral("return"), record));
        answer.assign(a.constData(), size_t(a.size()));
        server.Post(".*", [this](const httplib::Request &, httplib::Response &res) {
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

// The same proxy call made as a wait (a worker sends it while this thread runs its event loop) and blocking, in
// place, as every call once was; alternating one by one, so both see the same machine load. Goal: the median of the
// wait at most 5 % over the median of the blocking call.
void BM_CallAsWaitOverBlocking(benchmark::State &state)
{
    fixture();
    const int n = int(state.range(0));
    std::vector<double> waited, blocking;
    QElapsedTimer t;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            tv::app().setWaitsInPlace(false);
            t.start();
            proxyCall();
            waited.push_back(double(t.nsecsElapsed()));
            tv::app().setWaitsInPlace(true);
            t.start();
            proxyCall();
            blocking.push_back(double(t.nsecsElapsed()));
        }
    }
    tv::app().setWaitsInPlace(false);
    state.counters["wait_us"] = median(waited) / 1000.0;
    state.counters["blocking_us"] = median(blocking) / 1000.0;
    state.counters["ratio"] = median(waited) / median(blocking);
}
BENCHMARK(BM_CallAsWaitOverBlocking)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(3);

// The hand-off alone: a wait for work that does nothing, the cost every call made as a wait adds.
void BM_WaitHandOff(benchmark::State &state)
{
    tv::app().setWaitsInPlace(false);
    int n = 0;
    for (auto _ : state)
        tv::app().waitFor([&n] { benchmark::DoNotOptimize(++n); });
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
