// A whole submission and its import through the main form's own commands ("Submeter", "Importar") against
// KZQAppServer on loopback, for two shapes of application, each with five documents of 1 MB besides the small
// ones. Each run reports its time and, measured in the same run, the time of as many bare HTTP round trips (a
// fresh libcurl handle per POST of a small envelope to the same server) as the command made calls, and the ratio
// of the two. Goals: under 1 s, under 3x the bare round trips.
//
// The *OverNetwork variants run the sign-in (the header's button and its dialog) and then the same commands through a
// relay that plays a network of 30 ms round trip (see relay.h) and report the ratio of their time to (calls x round
// trip): a program that pays one round trip per call comes close to 1; one that opens a connection per call pays
// two. Goal: at most 1.1.
#include "tests/mainform/submission/fixture.h"

#include "accounts/ULogin.h"
#include "platform/qt/qtviews.h"
#include "platform/soap/envelope.h"
#include "platform/ui/application.h"
#include "platform/ui/guard.h"

#include "bench_main.h"
#include "relay.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

// The submission fixture outside GoogleTest: its server, form, recorder and application filler.
class Bench : public SubmissionTest
{
public:
    void TestBody() override {}
    void start() { SetUp(); }
    void finish() { TearDown(); }

    void prepare(int years)
    {
        subm::Shape shape;
        shape.years = years;
        shape.rows = years == 1 ? 2 : 6;
        shape.fourthSpace = years != 1;
        shape.facilityCriteria = years != 1;
        shape.muchText = years != 1;
        fill(shape);
        // Five documents of 1 MB.
        for (int l = 3; l <= 7; ++l) {
            const QString path = anexos() + u"grande%1.pdf"_s.arg(l);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(1024 * 1024, char('a' + l)));
            auto &lb = get<tv::ListBox>(u"ListBox%1"_s.arg(l));
            lb.clear();
            lb.addItem(path);
        }
    }
    // The form's calls go through a relay that plays a network of this round trip.
    void overNetwork(int roundTripMs)
    {
        m_relay = std::make_unique<Relay>(server().port(), roundTripMs);
        const QString direct = u":%1/"_s.arg(server().port());
        const QString relayed = u":%1/"_s.arg(m_relay->port());
        tv::service::setCallHandler([this, direct, relayed](const tv::service::ServiceCall &c) {
            calls.push_back(subm::Call{c.operation, c.params, 0});
            QString url = c.url;
            url.replace(direct, relayed);
            const tv::soap::CallRequest request{url, tv::service::interfaceNamespace(c.iface), c.operation, c.params,
                                                c.attachments};
            return tv::soap::call(request, tv::service::httpSettingsOf(tv::service::clientSettings()));
        });
        // The sign-in dialog, as the user fills it in, over the program's main form.
        TabbedForm = &f();
        m_login = std::make_unique<TFLogin>();
        FLogin = m_login.get();
        tv::app().setModalDriver([this, others = tv::app().modalDriver()](tv::Form &form) {
            if (&form != m_login.get())
                return others(form);
            m_login->EUser.setText(subm::kNif);
            m_login->EPwd.setText(subm::kPassword);
            m_login->BLoginOK.userClick();
        });
    }
    void finishNetwork()
    {
        FLogin = nullptr;
        m_login.reset();
        TabbedForm = nullptr;
        m_relay.reset();
    }
    // The sign-in through the header's button and its dialog (the session cookie belongs to the address signed in
    // at, the relay's), answering "Não" to filling in the entity's data.
    bool signIn()
    {
        f().cSessaoIniciada = false;
        tv::EndServiceSession();
        boxAnswers.clear();
        return tv::guard([this] { get<tv::Button>(u"BInicioSessao"_s).userClick(); }) && f().cSessaoIniciada;
    }
    bool runImport()
    {
        return tv::guard([this] { f().Image7Click(&get<tv::Component>(u"Image7"_s)); });
    }

    // Seconds taken by n bare round trips to the server's data service.
    double bareRoundTrips(size_t n)
    {
        const QByteArray body =
            tv::soap::writeRequest(u"urn:UKZQData-IKZQData"_s, u"leConfiguracoes", QList<tv::soap::Param>{});
        const QByteArray url = server().dataUrl().toUtf8();
        QElapsedTimer t;
        t.start();
        for (size_t i = 0; i < n; ++i) {
            CURL *c = curl_easy_init();
            curl_slist *headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
            headers = curl_slist_append(headers, "SOAPAction: \"urn:UKZQData-IKZQData#leConfiguracoes\"");
            std::string answer;
            curl_easy_setopt(c, CURLOPT_URL, url.constData());
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, long(body.size()));
            curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
            curl_easy_setopt(
                c, CURLOPT_WRITEFUNCTION, +[](char *p, size_t s, size_t k, void *u) {
                    static_cast<std::string *>(u)->append(p, s * k);
                    return s * k;
                });
            curl_easy_setopt(c, CURLOPT_WRITEDATA, &answer);
            curl_easy_perform(c);
            curl_slist_free_all(headers);
            curl_easy_cleanup(c);
        }
        return double(t.nsecsElapsed()) / 1e9;
    }

private:
    std::unique_ptr<Relay> m_relay;
    std::unique_ptr<TFLogin> m_login;
};

constexpr int kRoundTripMs = 30;

// Loopback: the time against as many bare round trips as the flow made calls. Over the network: against the calls
// times the relay's round trip.
void report(benchmark::State &state, Bench &b, double seconds, bool network)
{
    state.SetIterationTime(seconds);
    state.counters["calls"] = double(b.calls.size());
    if (network) {
        state.counters["ratio"] = seconds / (double(b.calls.size()) * kRoundTripMs / 1000);
        return;
    }
    const double bare = b.bareRoundTrips(b.calls.size());
    state.counters["bare_ms"] = bare * 1000;
    state.counters["ratio"] = seconds / bare;
}

void submission(benchmark::State &state, bool network)
{
    Bench b;
    b.start();
    b.prepare(int(state.range(0)));
    if (network)
        b.overNetwork(kRoundTripMs);
    for (auto _ : state) {
        b.calls.clear();
        b.dialogs.clear();
        QElapsedTimer t;
        t.start();
        if (network && !b.signIn()) {
            state.SkipWithError("the sign-in did not open a session");
            break;
        }
        b.boxAnswers = {true}; // replace the earlier run's submission
        const bool ok = b.clickSubmit();
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        if (!ok || b.label(u"LInfo"_s).text().isEmpty()) {
            state.SkipWithError("the submission did not go through");
            break;
        }
        report(state, b, seconds, network);
    }
    if (network)
        b.finishNetwork();
    b.finish();
}

void import(benchmark::State &state, bool network)
{
    Bench b;
    b.start();
    b.prepare(int(state.range(0)));
    if (!b.clickSubmit() || b.label(u"LInfo"_s).text().isEmpty()) {
        state.SkipWithError("the submission did not go through");
        b.finish();
        return;
    }
    if (network)
        b.overNetwork(kRoundTripMs);
    for (auto _ : state) {
        b.calls.clear();
        b.dialogs.clear();
        QElapsedTimer t;
        t.start();
        if (network && !b.signIn()) {
            state.SkipWithError("the sign-in did not open a session");
            break;
        }
        b.dialogs.clear();
        const bool ok = b.runImport();
        const double seconds = double(t.nsecsElapsed()) / 1e9;
        if (!ok || b.dialogs.texts() != QStringList{u"Importação concluída!"_s}) {
            state.SkipWithError("the import did not conclude");
            break;
        }
        report(state, b, seconds, network);
    }
    if (network)
        b.finishNetwork();
    b.finish();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The window thread's processor time used so far, in milliseconds.
double windowThreadMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The import with each of its calls made as a wait (a worker sends it while the window is drawn and blocked by the
// busy state, a window on screen as when the program runs) and with each call blocking in place; the two alternate
// run by run. Reports the median time of each and the window thread's processor time per run.
void BM_ImportAsWaitsAndBlocking(benchmark::State &state)
{
    Bench b;
    b.start();
    b.prepare(int(state.range(0)));
    if (!b.clickSubmit() || b.label(u"LInfo"_s).text().isEmpty()) {
        state.SkipWithError("the submission did not go through");
        b.finish();
        return;
    }
    tv::QtViewFactory views; // the windows' busy state
    QWidget window;
    window.resize(400, 300);
    window.show();
    QApplication::processEvents();
    std::vector<double> waited, blocking;
    double waitedCpuMs = 0, blockingCpuMs = 0;
    std::size_t calls = 0;
    for (auto _ : state) {
        for (const bool inPlace : {false, true}) {
            tv::app().setWaitsInPlace(inPlace);
            b.calls.clear();
            b.dialogs.clear();
            const double cpu = windowThreadMs();
            QElapsedTimer t;
            t.start();
            const bool ok = b.runImport();
            const double seconds = double(t.nsecsElapsed()) / 1e9;
            (inPlace ? blockingCpuMs : waitedCpuMs) += windowThreadMs() - cpu;
            if (!ok || b.dialogs.texts() != QStringList{u"Importação concluída!"_s}) {
                state.SkipWithError("the import did not conclude");
                break;
            }
            (inPlace ? blocking : waited).push_back(seconds);
            calls = b.calls.size();
        }
        state.SetIterationTime(waited.empty() ? 0 : waited.back());
    }
    tv::app().setWaitsInPlace(false);
    state.counters["calls"] = double(calls);
    state.counters["wait_ms"] = median(waited) * 1000;
    state.counters["blocking_ms"] = median(blocking) * 1000;
    state.counters["wait_thread_cpu_ms"] = waitedCpuMs / double(std::max<std::size_t>(1, waited.size()));
    state.counters["blocking_thread_cpu_ms"] = blockingCpuMs / double(std::max<std::size_t>(1, blocking.size()));
    b.finish();
}

void BM_Submission(benchmark::State &state)
{
    submission(state, false);
}
void BM_Import(benchmark::State &state)
{
    import(state, false);
}
void BM_SubmissionOverNetwork(benchmark::State &state)
{
    submission(state, true);
}
void BM_ImportOverNetwork(benchmark::State &state)
{
    import(state, true);
}

// Argument: the application's years (1: general kind, music, short texts; 3: three years, six rows per list,
// four work spaces, criteria j to l, long texts).
BENCHMARK(BM_Submission)->Arg(1)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_Import)->Arg(1)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_SubmissionOverNetwork)->Arg(1)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportOverNetwork)->Arg(1)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ImportAsWaitsAndBlocking)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(41);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarks<QApplication>(argc, argv);
}
