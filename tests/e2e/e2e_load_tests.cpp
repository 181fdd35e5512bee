// Twenty clients, each a thread with its own proxies, submit whole applications to one server at the same time,
// then read them back; the back office then lists them all.
#include "e2e_fixture.h"

#include <QDir>
#include <atomic>
#include <thread>
#include <vector>

namespace e2e {
namespace {

using Load = E2ETest;

// Twenty entities are created first; then all twenty threads submit and read back at once, and the
// back office lists them only after every thread has joined.
TEST_F(Load, TwentyClientsSubmitFullApplicationsAtOnce)
{
    constexpr int kClients = 20;
    std::vector<QString> nifs;
    std::vector<Application> apps(kClients);
    for (int i = 0; i < kClients; ++i) {
        // Serials start at 3000 and step by 11, so each client gets its own serial; makeNif turns
        // each into a valid tax number.
        nifs.push_back(makeNif(3000 + i * 11));
        Application &a = apps[size_t(i)];
        // The fields vary with i so that the clients differ. For example, i = 5 gives kind E,
        // modality P (index 5 of "MDETAPCO"), 3 years, 2 rows and 2 T002 documents. The mark
        // carries markup characters.
        a.kind = i % 2 ? u'E' : u'N';
        a.modality = u"MDETAPCO"_s.at(i % 8);
        a.years = 1 + i % 3;
        a.rows = 1 + i % 4;
        a.multiFiles = i % 3;
        a.mark = u"cliente %1 <&>"_s.arg(i);
        server().createEntity(nifs.back(), u"Associação %1"_s.arg(i), u"c%1@exemplo.pt"_s.arg(i), QString(a.kind),
                              kEntityPwd);
    }

    // This acts as a start barrier: each thread counts itself in, then yields until all twenty
    // have arrived.
    std::atomic<int> ready{0};
    std::vector<QString> closings(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            const QString folder = workFolder() + u"/c%1"_s.arg(i);
            QDir().mkpath(folder);
            // Start together, so the submissions overlap.
            ++ready;
            while (ready.load() < kClients)
                std::this_thread::yield();
            // An exception that escaped a std::thread would end the process. Here it becomes a
            // test failure named after its client.
            try {
                signIn(nifs[size_t(i)], kEntityPwd, 1);
                closings[size_t(i)] = sendApplication(nifs[size_t(i)], apps[size_t(i)], folder);
                expectApplication(nifs[size_t(i)], apps[size_t(i)], folder);
            } catch (const std::exception &e) {
                ADD_FAILURE() << "client " << i << ": " << e.what();
            }
        });
    }
    for (auto &t : clients)
        t.join();

    for (int i = 0; i < kClients; ++i) {
        // A closing answer is 33 characters and begins with the entity's nine-digit tax number.
        EXPECT_EQ(closings[size_t(i)].size(), 33) << i << ": " << closings[size_t(i)].toStdString();
        EXPECT_EQ(closings[size_t(i)].left(9), nifs[size_t(i)]);
    }

    // Every submission shows in the entity list, each entity once and in order.
    signIn(kOffice, kOfficePwd, 2);
    QStringList listed;
    QString cursor;
    // The guard stops the loop if the empty answer never comes. Twenty-two entities are expected.
    for (int guard = 0; guard < 100; ++guard) {
        // The cursor starts empty and then holds the last tax number read, so each call answers
        // the entity after it.
        const QString answer = tv::GetIKZQData()->LeEntidadeSeq(cursor, currentYear());
        if (answer.isEmpty())
            break;
        const auto r = record(answer);
        cursor = r.text(u"nif");
        listed << cursor;
        const auto at = std::find(nifs.begin(), nifs.end(), cursor);
        if (at != nifs.end()) {
            // The list's last submission must equal the closing text from position 14 on.
            EXPECT_EQ(r.text(u"ultima_submissao"), closings[size_t(at - nifs.begin())].mid(14)) << cursor.toStdString();
        }
    }
    // The two seeded entities are listed with the twenty, and the sort checks that the list is in
    // ascending order.
    QStringList expected(nifs.begin(), nifs.end());
    expected << kNifN << kNifE;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}

} // namespace
} // namespace e2e
