// Twenty clients submitting whole applications at the same time; every row of every one is read back.
#include "fixture.h"

#include <thread>
#include <vector>

using namespace srvtest;

namespace {

// Adds nothing to ServerTest; it only gives these tests a fixture name of their own.
class ServerLoad : public ServerTest
{
};

TEST_F(ServerLoad, TwentyClientsSubmitAtOnce)
{
    constexpr int kClients = 20;
    std::vector<QString> nifs;
    for (int i = 0; i < kClients; ++i) {
        // Each client gets its own tax number from makeNif(1000 + i), and the entity type
        // alternates: odd clients are "E", even ones "N".
        nifs.push_back(makeNif(1000 + i));
        server().createEntity(nifs.back(), QStringLiteral("Associação %1").arg(i), QStringLiteral("um@exemplo.pt"),
                              i % 2 ? QStringLiteral("E") : QStringLiteral("N"), kEntityPwd);
    }
    std::vector<QString> answers(kClients);
    std::vector<std::thread> threads;
    // One program per client: it reads back with the session it submitted with.
    std::vector<Wire> wires;
    // All wires are built before any thread starts, so a later reallocation of the vector cannot
    // leave a thread's reference to its wire dangling.
    for (int i = 0; i < kClients; ++i)
        wires.emplace_back(server().port(), QStringLiteral("127.0.1.%1").arg(i + 1));
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            const Wire &w = wires[i];
            EXPECT_EQ(w.login(nifs[i], kEntityPwd), 1);
            Application a;
            // Client 10, for one, takes index 10 % 8 = 2, the letter 'E'.
            a.modality = QStringLiteral("MDETAPCO").at(i % 8);
            a.mark = QStringLiteral("c%1").arg(i);
            answers[i] = sendApplication(w, nifs[i], a);
        });
    }
    // Every thread is joined before any check, so all twenty submissions have finished when the
    // reads begin.
    for (auto &t : threads)
        t.join();
    for (int i = 0; i < kClients; ++i) {
        EXPECT_EQ(answers[i].left(9), nifs[i]);
        EXPECT_EQ(answers[i].size(), 33);
        const Wire &w = wires[i];
        Application a;
        a.modality = QStringLiteral("MDETAPCO").at(i % 8);
        a.mark = QStringLiteral("c%1").arg(i);
        expectApplication(w, nifs[i], a);
    }
}

} // namespace
