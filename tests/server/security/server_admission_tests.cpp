// The sign-in of a municipal office (many clerks behind one address) while others flood it or mistype: a program
// that signed in before as an account holds its device token, comes into the hashing pool ahead of anonymous
// sign-ins and past other people's failures at its address; a sign-in held back is told so, with when to try again,
// never as a wrong password.
//
// The fixture keeps the test server's cheap hashes on two hashing slots: the pool still fills, and the floods cost
// little processor time. How long the office waits during a flood is measured by bench/server_bench
// (BM_OfficeSignInDuringSpreadFlood); here every wait ends with its event.
#include "server/security/admission.h"
#include "server/security/clock.h"
#include "server/security/device_tokens.h"
#include "tests/server/fixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

using namespace srvtest;

namespace {

enum class Outcome { In, Wrong, Busy, HeldBack, Other };

Outcome outcome(const Reply &r)
{
    if (r.ok())
        return r.text.isEmpty() ? Outcome::Wrong : Outcome::In;
    if (r.isFault && r.faultCode == QLatin1String("SOAP-ENV:Server.Busy") &&
        r.faultText == QStringLiteral("Servidor ocupado: tente de novo dentro de momentos."))
        return Outcome::Busy;
    if (r.isFault && r.faultCode == QLatin1String("SOAP-ENV:Client.HeldBack"))
        return Outcome::HeldBack;
    return Outcome::Other;
}

const QString kHeldBackUser =
    QStringLiteral("Demasiadas tentativas falhadas com este utilizador: tente de novo dentro de 15 minutos.");
const QString kHeldBackAddress =
    QStringLiteral("Demasiadas tentativas falhadas a partir deste endereço: tente de novo dentro de 15 minutos.");

class Office : public ServerTest
{
protected:
    static constexpr int kClerks = 20;
    // A few more senders than the pool holds, so that it stays full and refuses some of them.
    static constexpr int kSenders = kzq::HashAdmission::kHardCap + 4;
    void configure(kzq::ServerConfig &c) override { c.hashThreads = 2; }
    void SetUp() override
    {
        ServerTest::SetUp();
        for (int i = 0; i <= kClerks; ++i)
            server().createAccount(clerk(i), clerk(i), 2, password(i));
    }
    static QString clerk(int i) { return QStringLiteral("balcao%1").arg(i); }
    static QString password(int i) { return QStringLiteral("senha-do-balcao-%1").arg(i); }
    Reply signIn(const Wire &w, int i, bool right = true) const
    {
        return w.call("login",
                      {{"Utilizador", clerk(i)}, {"Password", scramble(right ? password(i) : QStringLiteral("erra"))}});
    }
    // Clerk i's program at that address, signed in once and signed out: it holds its device token.
    Wire knownProgram(const QString &address, int i) const
    {
        const Wire w(server().port(), address);
        EXPECT_EQ(outcome(signIn(w, i)), Outcome::In) << clerk(i).toStdString();
        EXPECT_TRUE(w.device().startsWith("KZQDEVICE=")) << clerk(i).toStdString();
        w.signOut();
        return w;
    }
    kzq::TestServer &server() const { return *m_server; }
};

// Senders enough to overfill the hashing pool flood the sign-in with wrong passwords (the clerks' names and unknown
// ones), each moving to a new address every 19 calls. Twenty clerks of the office, who signed in there before, sign
// in at once, a third of them mistyping once first: all get in without once being told the server is busy, and none
// is told a right password is wrong. A colleague whose program never signed in gets in too. No
// sign-in of the flood is accepted.
TEST_F(Office, KnownClerksSignInThroughAFloodSpreadOverManyAddresses)
{
    const QString office = QStringLiteral("127.0.0.3");
    std::vector<Wire> programs;
    for (int i = 0; i < kClerks; ++i)
        programs.push_back(knownProgram(office, i));

    std::atomic<bool> stop{false};
    std::atomic<int> floodIn{0}, floodBusy{0}, floodOther{0}, floodCalls{0};
    std::vector<std::thread> flood;
    for (int t = 0; t < kSenders; ++t)
        flood.emplace_back([&, t] {
            for (int generation = 0; !stop; ++generation) {
                const Wire w(
                    server().port(),
                    QStringLiteral("127.%1.%2.%3").arg(100 + t).arg(generation / 250 % 250).arg(generation % 250 + 1));
                for (int i = 0; i < 19 && !stop; ++i) {
                    const QString user =
                        i % 2 ? clerk((t + i) % kClerks) : QStringLiteral("ninguem%1x%2").arg(t).arg(i);
                    const Reply r =
                        w.call("login", {{"Utilizador", user}, {"Password", scramble(QStringLiteral("x"))}});
                    ++floodCalls;
                    switch (outcome(r)) {
                    case Outcome::In:
                        ++floodIn;
                        break;
                    case Outcome::Busy:
                        ++floodBusy;
                        break;
                    case Outcome::Wrong:
                        break;
                    default:
                        ++floodOther;
                    }
                }
            }
        });
    // The flood is under way: the pool is full and refuses some of it.
    const int inPool = waitForHashesInPool(kzq::HashAdmission::kHardCap, 60000, [&] { return floodBusy >= kSenders; });

    struct Result
    {
        bool in = false;
        int busy = 0;
        QStringList unexpected;
    };
    std::vector<Result> results(kClerks + 1);
    // Signs in (after one mistyped attempt when asked), retrying every second while the server is busy; only the
    // suite's time-out ends a sign-in that never gets in.
    auto clerkSignsIn = [&](const Wire &w, int i, bool mistypes, Result &out) {
        for (;;) {
            const Reply r = signIn(w, i, !mistypes);
            const Outcome o = outcome(r);
            if (o == Outcome::Busy) {
                ++out.busy;
                std::this_thread::sleep_for(std::chrono::seconds(1));
                continue;
            }
            if (mistypes && o == Outcome::Wrong) {
                mistypes = false;
                continue;
            }
            if (!mistypes && o == Outcome::In)
                out.in = true;
            else
                out.unexpected << (r.isFault ? r.faultText : QStringLiteral("wrong password"));
            return;
        }
    };
    std::vector<std::thread> office_;
    for (int i = 0; i < kClerks; ++i)
        office_.emplace_back([&, i] { clerkSignsIn(programs[size_t(i)], i, i % 3 == 0, results[size_t(i)]); });
    office_.emplace_back(
        [&] { clerkSignsIn(Wire(server().port(), office), kClerks, false, results[size_t(kClerks)]); });
    for (auto &t : office_)
        t.join();
    stop = true;
    for (auto &t : flood)
        t.join();

    int knownBusy = 0;
    for (int i = 0; i < kClerks; ++i) {
        SCOPED_TRACE(clerk(i).toStdString());
        const Result &r = results[size_t(i)];
        EXPECT_TRUE(r.unexpected.isEmpty()) << r.unexpected.join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(r.in);
        // A known program comes in ahead of the flood: a full pool of anonymous sign-ins never turns it away.
        EXPECT_EQ(r.busy, 0);
        knownBusy += r.busy;
    }
    const Result &newcomer = results[size_t(kClerks)];
    EXPECT_TRUE(newcomer.unexpected.isEmpty()) << newcomer.unexpected.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(newcomer.in);
    std::printf("[admission] flood of %d senders moving every 19 calls (%d calls, %d busy), %d in the pool: "
                "20 known clerks in (%d busy answers), a newcomer in (%d busy)\n",
                kSenders, floodCalls.load(), floodBusy.load(), inPool, knownBusy, newcomer.busy);
    EXPECT_EQ(inPool, kzq::HashAdmission::kHardCap) << "the flood never filled the pool";
    EXPECT_EQ(floodIn, 0);
    EXPECT_EQ(floodOther, 0);
}

// Twenty typos at the office's address (four clerks mistyping five times each), from programs that never signed in
// there or from the clerks' own: every other clerk whose program signed in there before gets in with the right
// password; the four are told to wait, with when, also with the right password; a program that never signed in is
// held back only by typos of unknown programs, and told so. Nobody with the right password is told it is wrong.
TEST_F(Office, TyposAtOneAddressHoldBackOnlyTheirOwn)
{
    const struct
    {
        const char *address;
        bool typosOfKnownPrograms;
    } cases[] = {{"127.0.0.3", false}, {"127.0.0.6", true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.typosOfKnownPrograms ? "typos of the clerks' own programs" : "typos of unknown programs");
        const QString address = QString::fromLatin1(k.address);
        std::vector<Wire> programs;
        for (int i = 0; i < 8; ++i)
            programs.push_back(knownProgram(address, i));
        for (int i = 0; i < 4; ++i) {
            const Wire typist = k.typosOfKnownPrograms ? programs[size_t(i)] : Wire(server().port(), address);
            for (int typo = 0; typo < 5; ++typo)
                EXPECT_EQ(outcome(signIn(typist, i, false)), Outcome::Wrong) << i << " " << typo;
        }
        for (int i = 4; i < 8; ++i)
            EXPECT_EQ(outcome(signIn(programs[size_t(i)], i)), Outcome::In) << clerk(i).toStdString();
        for (int i = 0; i < 4; ++i) {
            const Reply r = signIn(programs[size_t(i)], i);
            EXPECT_EQ(outcome(r), Outcome::HeldBack) << clerk(i).toStdString();
            EXPECT_EQ(r.faultText, kHeldBackUser);
        }
        const Reply newcomer = signIn(Wire(server().port(), address), 8);
        if (k.typosOfKnownPrograms) {
            EXPECT_EQ(outcome(newcomer), Outcome::In);
        } else {
            EXPECT_EQ(outcome(newcomer), Outcome::HeldBack);
            EXPECT_EQ(newcomer.faultText, kHeldBackAddress);
        }
    }
}

// Only a token this server gave, for the account signing in, passes an address held back: not another account's,
// not one changed by a character, not one made under another key. The key outlives a restart, in a file only the
// server's owner reads; a token past its lifetime names nobody.
TEST_F(Office, OnlyAValidTokenOfTheAccountPassesAnAddressHeldBack)
{
    const QString address = QStringLiteral("127.0.0.3");
    const Wire mine = knownProgram(address, 0);
    const Wire theirs = knownProgram(address, 1);
    const Wire typist(server().port(), address);
    for (int typo = 0; typo < 20; ++typo)
        ASSERT_EQ(outcome(typist.call("login", {{"Utilizador", QStringLiteral("ninguem%1").arg(typo)},
                                                {"Password", scramble(QStringLiteral("x"))}})),
                  Outcome::Wrong);

    QTemporaryDir elsewhere;
    const kzq::DeviceTokens otherServer(elsewhere.path() + QStringLiteral("/device.key"));
    QByteArray changed = mine.device();
    changed[changed.size() - 2] = changed.at(changed.size() - 2) == 'A' ? 'B' : 'A';
    const QByteArray ownToken = mine.device().mid(mine.device().indexOf('=') + 1);
    const struct
    {
        const char *name;
        QByteArray device;
        bool passes;
        QByteArray lines = {}; // sent as these Cookie lines instead, when set
    } cases[] = {
        {"its own", mine.device(), true},
        {"another account's", theirs.device(), false},
        {"changed", changed, false},
        {"under another key", "KZQDEVICE=" + otherServer.issue(clerk(0), kzq::nowSeconds()).toLatin1(), false},
        {"its own, quoted", "KZQDEVICE=\"" + ownToken + '"', true},
        {"its own on a later Cookie line", {}, true, "tema=claro\nidioma=pt; KZQDEVICE=" + ownToken},
        {"its own, quoted, past a malformed pair", {}, true, "KZQDEVICE=\"x; KZQDEVICE=\"" + ownToken + '"'},
        {"its own with a lone quote", {}, false, "KZQDEVICE=\"" + ownToken},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Wire w(server().port(), address);
        w.setDevice(c.device);
        w.setCookieLines(c.lines);
        const Reply r = signIn(w, 0);
        EXPECT_EQ(outcome(r), c.passes ? Outcome::In : Outcome::HeldBack);
        if (!c.passes) {
            EXPECT_EQ(r.faultText, kHeldBackAddress);
        }
    }

    server().restart();
    EXPECT_EQ(outcome(signIn(mine, 0)), Outcome::In);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(dataDir() + QStringLiteral("/device.key")) & others, QFileDevice::Permissions());

    const kzq::DeviceTokens tokens(dataDir() + QStringLiteral("/device.key"));
    const qint64 now = kzq::nowSeconds();
    const QString token = tokens.issue(clerk(0), now);
    EXPECT_EQ(tokens.accountOf(token, now + kzq::DeviceTokens::kLifetimeSeconds), clerk(0));
    EXPECT_EQ(tokens.accountOf(token, now + kzq::DeviceTokens::kLifetimeSeconds + 1), QString());
}

class ShortLockout : public Office
{
protected:
    void configure(kzq::ServerConfig &c) override
    {
        Office::configure(c);
        c.loginLockoutSeconds = 2;
    }
};

// The wait a held-back sign-in is told is the one it has: past it, the same sign-in gets in.
TEST_F(ShortLockout, AHeldBackSignInGetsInOnceItsWaitIsOver)
{
    const Wire w(server().port(), QStringLiteral("127.0.0.3"));
    for (int typo = 0; typo < 5; ++typo)
        ASSERT_EQ(outcome(signIn(w, 0, false)), Outcome::Wrong);
    const Reply held = signIn(w, 0);
    EXPECT_EQ(held.faultText,
              QStringLiteral("Demasiadas tentativas falhadas com este utilizador: tente de novo dentro de 1 minuto."));
    std::this_thread::sleep_for(std::chrono::milliseconds(3100));
    EXPECT_EQ(outcome(signIn(w, 0)), Outcome::In);
}

} // namespace
