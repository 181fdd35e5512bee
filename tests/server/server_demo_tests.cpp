// The demo's own steps (scripts/lib/demo.sh) run as scripts/demo runs them, against the KZQAppServer program: what a
// person reads when the server cannot start, and the accounts file after a password is changed.
#include "wire.h"

#include "tests/support/loopback.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

using namespace srvtest;

namespace {

// Path of the built server binary passed to every demo step.
QString server()
{
    return tvtest::binaryPath(QStringLiteral("server/KZQAppServer"));
}

// The exit code stays -1 unless the process reports one.
struct Ran
{
    int code = -1;
    QString out, err;
};

// Commands of the demo's functions with their arguments ("$@"), in bash as the demo runs them.
Ran demoStep(const QString &commands, const QStringList &args)
{
    // bash runs with the library path as $0 and the remaining arguments as $1 onward, so "$@" in
    // the commands expands to exactly the args given here.
    QProcess p;
    p.start(QStringLiteral("bash"),
            QStringList{QStringLiteral("-c"), QStringLiteral("set -euo pipefail; . \"$0\"; ") + commands,
                        QStringLiteral(TV_SOURCE_DIR "/scripts/lib/demo.sh")} +
                args);
    // Sixty seconds allows for a server start and stop inside one step.
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

TEST(DemoScript, AServerThatCannotStartIsToldInPortuguese)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/demo-data");
    ASSERT_TRUE(QDir().mkpath(data));
    // The listener holds the chosen port so the demo's start finds it in use; it is closed before
    // the start on a free port.
    int taken = 0; // another program on the demo's port
    const int listener = tvtest::listenOnLoopback(4, taken);
    const QString port = QString::number(taken);
    // Three failures: a busy port, text that is not a number, and a number above 65535. Each must
    // end with code 1, the Portuguese message on stderr and nothing on stdout.
    const struct
    {
        QString port;
        QString said;
    } cases[] = {
        {port, QStringLiteral("erro: a porta %1 já está a ser usada por outro programa; o servidor de demonstração "
                              "não arrancou\nEscolha outra porta com DEMO_PORT=<porta> scripts/demo.\n")
                   .arg(port)},
        {QStringLiteral("80a"),
         QStringLiteral("erro: DEMO_PORT tem de ser um número de porta, de 1 a 65535 (recebido: \"80a\")\n")},
        {QStringLiteral("70000"),
         QStringLiteral("erro: DEMO_PORT tem de ser um número de porta, de 1 a 65535 (recebido: \"70000\")\n")},
    };
    for (const auto &c : cases) {
        const Ran r = demoStep(QStringLiteral("demo_start_server \"$@\""), {server(), data, c.port});
        EXPECT_EQ(r.code, 1) << c.port.toStdString();
        EXPECT_EQ(r.err, c.said) << c.port.toStdString();
        EXPECT_EQ(r.out, QString());
    }
    // The server's own line stays in its log, for whoever runs it.
    QFile log(data + QStringLiteral("/server.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The server's own English bind error goes only to server.log, not to the person's terminal.
    EXPECT_TRUE(log.readAll().contains("cannot bind 127.0.0.1:" + port.toUtf8()));

    // On a free port the server comes up, and the demo stops it.
    ::close(listener);
    // The && runs the stop only if the start succeeded; a clean start and stop give code 0 and an
    // empty stderr.
    const Ran started =
        demoStep(QStringLiteral("demo_start_server \"$@\" && demo_stop_server"), {server(), data, port});
    EXPECT_EQ(started.code, 0) << started.err.toStdString();
    EXPECT_EQ(started.err, QString());
}

struct Account
{
    QString role, user, password;
};

// Parses lines of the form "role: utilizador user  senha rest". The password takes the rest of the
// line, so a note with spaces fits: "x: utilizador u senha p q" gives password "p q".
QList<Account> accountsIn(const QString &text)
{
    QList<Account> list;
    static const QRegularExpression line(QStringLiteral("^\\s*(\\S+): utilizador (\\S+)\\s+senha (.+)$"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        list.append({m.captured(1), m.captured(2), m.captured(3)});
    }
    return list;
}

// An unreadable file yields an empty string, which later comparisons then fail on.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Starts the server on port 0 and takes the digits after the last colon of its first line; the
// destructor sends SIGTERM, so the server is down when the scope ends.
struct Serving
{
    QProcess process;
    int port = 0;
    explicit Serving(const QString &data)
    {
        process.start(server(), {QStringLiteral("--data"), data, QStringLiteral("--port"), QStringLiteral("0")});
        EXPECT_TRUE(process.waitForStarted());
        EXPECT_TRUE(process.waitForReadyRead(10000));
        // Without a match, the capture is empty and the port becomes 0.
        const auto m =
            QRegularExpression(QStringLiteral(":(\\d+)$")).match(QString::fromUtf8(process.readLine()).trimmed());
        port = m.captured(1).toInt();
    }
    ~Serving()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished(10000);
    }
};

// What happened to the listed passwords since the seed, and what the file says instead of each changed one.
TEST(DemoScript, TheAccountsFileNeverListsAPasswordThatNoLongerWorks)
{
    enum class Change { FirstAccess, Recovery, Expiry };
    const struct
    {
        Change change;
        QString entityNote; // what follows "senha " on the association's line
    } cases[] = {
        {Change::FirstAccess, QStringLiteral("temporária alterada no primeiro acesso; use a que escolheu")},
        {Change::Recovery, QStringLiteral("temporária substituída por outra, pedida em \"Recuperar senha\" "
                                          "(enviada para a pasta outbox)")},
        {Change::Expiry, QStringLiteral("temporária expirada; peça outra em \"Recuperar senha\"")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entityNote.toStdString());
        // Each case seeds its own temporary directory, so earlier cases leave no changes behind.
        QTemporaryDir dir;
        const QString data = dir.path() + QStringLiteral("/demo-data");
        const QString file = data + QStringLiteral("/accounts.txt");
        const Ran seeded = demoStep(QStringLiteral("demo_seed \"$@\""), {server(), data});
        ASSERT_EQ(seeded.code, 0) << seeded.err.toStdString();
        const QString before = readAll(file);
        // Seeding prints exactly what it writes to the accounts file.
        EXPECT_EQ(seeded.out, before);
        const QList<Account> listed = accountsIn(before);
        // Three accounts: the entity first, then the back office (its sign-in returns 2), then a
        // third that no case changes.
        ASSERT_EQ(listed.size(), 3) << before.toStdString();
        ASSERT_EQ(listed[0].role, QStringLiteral("entidade"));
        const Account entity = listed[0];
        // Nothing changed yet: the file stays as seeded.
        ASSERT_EQ(demoStep(QStringLiteral("demo_note_passwords \"$@\""), {server(), data}).code, 0);
        EXPECT_EQ(readAll(file), before);

        const QString chosen = QStringLiteral("escolhida123");
        {
            Serving srv(data);
            const Wire w(srv.port);
            // The seeded temporary password signs in with result 0; after the first-access change
            // the chosen one returns 1.
            ASSERT_EQ(w.login(entity.user, entity.password), 0);
            if (c.change == Change::FirstAccess) {
                EXPECT_EQ(w.call("Alteralogin", {{"Utilizador", entity.user},
                                                 {"Password", scramble(entity.password)},
                                                 {"NovaPassord", scramble(chosen)}})
                              .text,
                          QString());
                // The back office changes its own too.
                const Wire clerk(srv.port);
                ASSERT_EQ(clerk.login(listed[1].user, listed[1].password), 2);
                EXPECT_EQ(clerk
                              .call("Alteralogin", {{"Utilizador", listed[1].user},
                                                    {"Password", scramble(listed[1].password)},
                                                    {"NovaPassord", scramble(chosen)}})
                              .text,
                          QString());
            } else if (c.change == Change::Recovery) {
                // Recovery writes a mail to the outbox instead of sending it; lastMailTo finds it
                // there.
                EXPECT_TRUE(w.call("EnviamailPwd", {{"NIF", entity.user}, {"Email", "demo@exemplo.pt"}}).ok());
                EXPECT_FALSE(lastMailTo(data, QStringLiteral("demo@exemplo.pt")).isEmpty());
            }
        }
        // Expiry is forced directly in the database for accounts with flag 1. This runs after the
        // Serving block has ended, so the server is stopped.
        if (c.change == Change::Expiry) {
            sqlite3 *db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(data + QStringLiteral("/kzq.sqlite")).constData(), &db),
                      SQLITE_OK);
            EXPECT_EQ(
                sqlite3_exec(db, "UPDATE conta SET pwd_temp_expira = 1 WHERE flag = 1", nullptr, nullptr, nullptr),
                SQLITE_OK);
            sqlite3_close(db);
        }
        // The noting step must succeed silently after each kind of change.
        const Ran noted = demoStep(QStringLiteral("demo_note_passwords \"$@\""), {server(), data});
        EXPECT_EQ(noted.code, 0) << noted.err.toStdString();
        EXPECT_EQ(noted.err, QString());
        const QString after = readAll(file);
        const QList<Account> now = accountsIn(after);
        ASSERT_EQ(now.size(), 3) << after.toStdString();
        EXPECT_EQ(now[0].user, entity.user);
        // The entity's line shows the case's note instead of any password, and the old temporary
        // password appears nowhere in the file.
        EXPECT_EQ(now[0].password, c.entityNote);
        EXPECT_FALSE(after.contains(entity.password));
        // The back office line changes only in the first-access case, where it also changed its
        // password.
        EXPECT_EQ(now[1].password, c.change == Change::FirstAccess ? QStringLiteral("alterada; use a que escolheu")
                                                                   : listed[1].password);
        EXPECT_EQ(now[2].password, listed[2].password);
        // The first line of the file is kept as seeded.
        EXPECT_EQ(after.section(QLatin1Char('\n'), 0, 0), before.section(QLatin1Char('\n'), 0, 0));
        // No group or other bit may be set: only the owner may read the file.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeOther;
        EXPECT_EQ(QFile::permissions(file) & others, QFile::Permissions()); // readable by its owner alone
        EXPECT_TRUE(QFile::permissions(file) & QFile::ReadOwner);
        // The listed password does not work any more; the chosen one does.
        Serving srv(data);
        EXPECT_EQ(Wire(srv.port).login(entity.user, entity.password), -1);
        if (c.change == Change::FirstAccess) {
            EXPECT_EQ(Wire(srv.port).login(entity.user, chosen), 1);
        }
    }
}

} // namespace
