// An office's clerks whose programs signed in yesterday and were started again this morning: each program knows
// the server only by the device token it kept in the user's application data. Twenty clerks sign in during the
// spread flood, a third of them mistyping first; reported: the time until all are in and the tries it took. Then,
// after twenty typos by four of them, how many of the sixteen others are held back: typos from their own (known)
// programs, and typos from programs without a token (anonymous, which do hold the address back for strangers).
#ifdef KZQ_BENCH_WIRE
#include "server_flood.h"

#include "platform/soap/transport.h"
#include "platform/text/environment.h"
#include "server/testserver.h"
#include "service/kzqdata.h"
#include "service/serviceerror.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kClerks = 20;
constexpr qint64 kGiveUpMs = 120000;

QString clerk(int i)
{
    return QStringLiteral("balcao%1").arg(i, 2, 10, QLatin1Char('0'));
}
QString password(int i)
{
    return QStringLiteral("senha%1x").arg(i);
}
QString scrambled(const QString &plain)
{
    QString out;
    for (QChar c : plain)
        out += QString::number(qint64(c.unicode()) * 13 + 100003);
    return out;
}

enum class Outcome { In, Wrong, HeldBack, Other };

// One sign-in as the program makes it (its device token for the account goes with it, the new one is kept).
Outcome signIn(const QString &url, const QString &user, const QString &pwd)
{
    try {
        return tv::IKZQData(url, tv::soap::HttpSettings{}).login(user, scrambled(pwd)).isEmpty() ? Outcome::Wrong
                                                                                                 : Outcome::In;
    } catch (const tv::ServiceError &e) {
        return e.message().startsWith(QStringLiteral("Demasiadas tentativas")) ? Outcome::HeldBack : Outcome::Other;
    }
}

// A program started afresh (nothing in memory) that signs in once.
Outcome freshProgramSignsIn(const QString &url, const QString &user, const QString &pwd)
{
    Outcome o = Outcome::Other;
    std::thread program([&] { o = signIn(url, user, pwd); });
    program.join();
    return o;
}

struct Office
{
    QTemporaryDir dir;
    std::unique_ptr<kzq::TestServer> server;
    QString url;

    Office()
    {
        server = std::make_unique<kzq::TestServer>(dir.path() + QStringLiteral("/d"));
        for (int i = 0; i < kClerks; ++i)
            server->createAccount(clerk(i), clerk(i), 2, password(i));
        server->createAccount(QStringLiteral("novo"), QStringLiteral("novo"), 2, password(99));
        url = server->dataUrl();
        // Yesterday: every clerk signed in from a program of their own, which ended afterwards.
        for (int i = 0; i < kClerks; ++i)
            if (freshProgramSignsIn(url, clerk(i), password(i)) != Outcome::In)
                std::abort();
    }
};

// The sixteen clerks who did not mistype sign in from restarted programs: how many are held back.
int othersHeldBack(const Office &o, int typists)
{
    int held = 0;
    for (int i = typists; i < kClerks; ++i)
        held += freshProgramSignsIn(o.url, clerk(i), password(i)) == Outcome::HeldBack ? 1 : 0;
    return held;
}

void BM_RestartedOfficeSignsInDuringSpreadFlood(benchmark::State &state)
{
    const QString savedAppData = tv::env().appDataFolder();
    QTemporaryDir appData;
    tv::env().setAppDataFolder(appData.path());
    double slowestMs = 0, tries = 0, notIn = 0, knownTyposHeld = 0, anonymousTyposHeld = 0, strangerHeld = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Office office;
        std::vector<double> inAfter(kClerks, -1);
        std::atomic<int> attempts{0};
        {
            const SpreadFlood flood(office.server->port(), clerk(0));
            state.ResumeTiming();
            QElapsedTimer clock;
            clock.start();
            std::vector<std::thread> programs;
            for (int i = 0; i < kClerks; ++i)
                programs.emplace_back([&, i] {
                    if (i % 3 == 0) {
                        ++attempts;
                        signIn(office.url, clerk(i), QStringLiteral("errada"));
                    }
                    while (clock.elapsed() < kGiveUpMs) {
                        ++attempts;
                        if (signIn(office.url, clerk(i), password(i)) == Outcome::In) {
                            inAfter[size_t(i)] = double(clock.elapsed());
                            return;
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    }
                });
            for (std::thread &p : programs)
                p.join();
            state.PauseTiming();
        }
        slowestMs = std::max(slowestMs, *std::max_element(inAfter.begin(), inAfter.end()));
        tries += attempts;
        notIn += double(std::count(inAfter.begin(), inAfter.end(), -1.0));

        // Twenty typos by four clerks from their own programs: those count for their accounts only.
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 5; ++k)
                freshProgramSignsIn(office.url, clerk(i), QStringLiteral("errada"));
        knownTyposHeld += othersHeldBack(office, 4);

        // The same typos from programs without a token hold the address back for strangers, not for the others.
        Office second;
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 5; ++k)
                srvtest::Wire(second.server->port(), QStringLiteral("127.0.0.1")).login(clerk(i), QStringLiteral("x"));
        anonymousTyposHeld += othersHeldBack(second, 4);
        strangerHeld += freshProgramSignsIn(second.url, QStringLiteral("novo"), password(99)) == Outcome::HeldBack;
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["slowest_clerk_in_ms"] = slowestMs;
    state.counters["sign_in_tries_per_run"] = tries / n;
    state.counters["clerks_not_in"] = notIn / n;
    state.counters["others_held_after_known_typos"] = knownTyposHeld / n;
    state.counters["others_held_after_anonymous_typos"] = anonymousTyposHeld / n;
    state.counters["stranger_held_after_anonymous_typos"] = strangerHeld / n;
    tv::env().setAppDataFolder(savedAppData);
}
BENCHMARK(BM_RestartedOfficeSignsInDuringSpreadFlood)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
#endif
