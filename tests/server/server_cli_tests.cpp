// The KZQAppServer program itself: serving, stopping on SIGTERM, create-user and seed-demo.
#include "server/store/db.h"
#include "wire.h"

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

// Every test launches the same server binary, found through tvtest::binaryPath, so all commands
// below run against one build.
QString program()
{
    return tvtest::binaryPath(QStringLiteral("server/KZQAppServer"));
}

// Runs the server as a child process for the length of a test and learns its port from the first
// line it prints; port stays 0 when that line does not match, which is why callers assert it is
// above 0.
struct Running
{
    QProcess process;
    int port = 0;

    explicit Running(const QString &dataDir, const QStringList &extra = {})
    {
        // Port 0 lets the program pick any free port, and the real one is only known from the
        // banner; extra arguments such as --bind go after the fixed ones.
        process.start(program(),
                      QStringList{QStringLiteral("--data"), dataDir, QStringLiteral("--port"), QStringLiteral("0")} +
                          extra);
        EXPECT_TRUE(process.waitForStarted());
        // The banner must be the first line of output within 10 seconds; a warning printed before
        // it would make the match below fail.
        EXPECT_TRUE(process.waitForReadyRead(10000));
        const QString first = QString::fromUtf8(process.readLine()).trimmed();
        const auto m = QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.\\d+:(\\d+)$")).match(first);
        EXPECT_TRUE(m.hasMatch()) << first.toStdString();
        port = m.captured(1).toInt();
    }
    // Sends SIGTERM and waits up to 10 seconds; the tests expect exit code 0, so a clean shutdown
    // on that signal is part of what they check.
    int stop()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        EXPECT_TRUE(process.waitForFinished(10000));
        return process.exitCode();
    }
};

// Runs one command to completion and returns stdout followed by stderr in one string, so a message
// can be matched whichever stream it went to; the exit code is written only when a pointer is
// given.
QString run(const QStringList &args, const QByteArray &input = QByteArray(), int *exitCode = nullptr)
{
    QProcess p;
    p.start(program(), args);
    p.write(input);
    // Closing stdin gives a prompt that wants another line an end of input instead of a wait that
    // would run into the 30-second limit; the case with no confirmation line depends on this.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

TEST(ServerProgram, CreateUserServeAndStop)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/d");
    int rc = -1;
    // create-user reads the password and its confirmation from stdin, one per line; login below
    // returns 3 for this account, the same value as --flag.
    run({QStringLiteral("--data"), data, QStringLiteral("create-user"), QStringLiteral("--user"),
         QStringLiteral("chefe"), QStringLiteral("--nif"), QStringLiteral("chefe"), QStringLiteral("--flag"),
         QStringLiteral("3")},
        "segredo123\nsegredo123\n", &rc);
    EXPECT_EQ(rc, 0);
    // Reusing the name must fail, and the later sign-in with segredo123 shows the first password
    // was not replaced.
    run({QStringLiteral("--data"), data, QStringLiteral("create-user"), QStringLiteral("--user"),
         QStringLiteral("chefe"), QStringLiteral("--nif"), QStringLiteral("chefe"), QStringLiteral("--flag"),
         QStringLiteral("3")},
        "outra123\noutra123\n", &rc);
    EXPECT_NE(rc, 0); // the name is taken
    // A five-character password is refused, and the sign-in at the end returns -1, so no account
    // was written.
    run({QStringLiteral("--data"), data, QStringLiteral("create-user"), QStringLiteral("--user"),
         QStringLiteral("curto"), QStringLiteral("--flag"), QStringLiteral("2")},
        "12345\n12345\n", &rc);
    EXPECT_NE(rc, 0); // fewer than 6 characters
    // The confirmation differs (or is missing): nothing is created.
    for (const QByteArray &input : {QByteArray("segredo123\nsegredo124\n"), QByteArray("segredo123\n")}) {
        const QString out =
            run({QStringLiteral("--data"), data, QStringLiteral("create-user"), QStringLiteral("--user"),
                 QStringLiteral("outro"), QStringLiteral("--flag"), QStringLiteral("2")},
                input, &rc);
        EXPECT_NE(rc, 0);
        EXPECT_TRUE(out.contains(QStringLiteral("as senhas não coincidem"))) << out.toStdString();
    }
    // An unknown option exits with 2, apart from the 1 that refused starts give in later tests.
    run({QStringLiteral("--nonsense")}, QByteArray(), &rc);
    EXPECT_EQ(rc, 2);

    // The server opens the same data folder the commands wrote, so the accounts made above must be
    // visible to it.
    Running srv(data);
    ASSERT_GT(srv.port, 0);
    const Wire w(srv.port);
    EXPECT_EQ(w.login(QStringLiteral("chefe"), QStringLiteral("segredo123")), 3);
    EXPECT_EQ(w.login(QStringLiteral("curto"), QStringLiteral("12345")), -1);
    EXPECT_EQ(w.login(QStringLiteral("outro"), QStringLiteral("segredo123")), -1);
    EXPECT_EQ(srv.stop(), 0);
    // After the stop a raw request gets status -1, which the test takes as nothing answering on
    // the port.
    EXPECT_EQ(w.raw(w.dataPath(), "text/xml", "x").status, -1); // no longer listening
}

TEST(ServerProgram, SeedDemoPrintsWorkingAccounts)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/d");
    int rc = -1;
    const QString out = run({QStringLiteral("--data"), data, QStringLiteral("seed-demo")}, QByteArray(), &rc);
    ASSERT_EQ(rc, 0) << out.toStdString();
    QMap<QString, QPair<QString, QString>> accounts;
    // Parses lines like "  administrador: utilizador X  senha Y" into role, user and password;
    // MultilineOption makes ^ and $ match on each line of the output.
    const QRegularExpression line(QStringLiteral("^\\s*(\\S+): utilizador (\\S+)\\s+senha (\\S+)$"),
                                  QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        accounts.insert(m.captured(1), {m.captured(2), m.captured(3)});
    }
    // Exactly three roles are expected: administrador, serviços and entidade, looked up by name
    // below.
    ASSERT_EQ(accounts.size(), 3) << out.toStdString();
    Running srv(data);
    const Wire w(srv.port);
    EXPECT_EQ(w.login(accounts["administrador"].first, accounts["administrador"].second), 3);
    EXPECT_EQ(w.login(accounts["serviços"].first, accounts["serviços"].second), 2);
    EXPECT_EQ(w.login(accounts["entidade"].first, accounts["entidade"].second), 0); // must change it first
    const QString year = QString::number(QDate::currentDate().year());
    EXPECT_EQ(w.call("ValidaPrazos", {{"TipoCand", "E"}, {"ANO", year}}).text, QStringLiteral("0"));
    EXPECT_EQ(w.call("ValidaPrazos", {{"TipoCand", "N"}, {"ANO", year}}).text, QStringLiteral("0"));
    EXPECT_EQ(record(w.call("LeEntidade", {{"NIF", accounts["entidade"].first}}).text).value("tipoentidade"),
              QStringLiteral("N"));
    // The demo's administrator is its super-administrator: the console and the copy answer it on loopback.
    const Wire su(srv.port);
    ASSERT_EQ(su.login(accounts["administrador"].first, accounts["administrador"].second), 3);
    const Reply console = su.call("QryDados", {{"Qry", "SELECT 1 AS um"}, {"TpQry", "0"}});
    EXPECT_TRUE(console.ok()) << console.faultText.toStdString();
    // The console answers with a header line then one line per row, each ending in a newline.
    EXPECT_EQ(console.text, QStringLiteral("um\n1\n"));
    EXPECT_EQ(su.call("CpBD", {{"Tp", "1"}}).text, QString());
    // The association's application is submitted, with its documents, for the back office to import.
    const Wire clerk(srv.port);
    ASSERT_EQ(clerk.login(accounts["serviços"].first, accounts["serviços"].second), 2);
    const QString nif = accounts["entidade"].first;
    const Args nifYear{{"NIF", nif}, {"ANO", year}};
    // The submission's date is kept to compare with what the server reports after the second seed.
    const QString submitted = record(clerk.call("leSubmissoes", nifYear).text).value(QStringLiteral("data"));
    EXPECT_FALSE(submitted.isEmpty());
    EXPECT_EQ(record(clerk.call("LeModalidade_Candidatura", nifYear).text).value("tipocandidatura"),
              QStringLiteral("M"));
    const Reply documents =
        clerk.call("LeDocumentos", {{"NIF", nif}, {"id", "T002"}, {"ANO", year}, {"Contador", "0"}});
    const QString file = record(documents.text).value(QStringLiteral("nomeficheiro"));
    EXPECT_EQ(file, QStringLiteral("Estatutos.pdf")) << documents.text.toStdString();
    const Reply pdf = clerk.call("DownloadFile", {{"afilename", file}, {"NIF", nif}, {"Tipo", "T002"}, {"ANO", year}});
    // The download is checked only by the PDF header and end marker, with whitespace trimmed after
    // the marker.
    EXPECT_TRUE(pdf.file.startsWith("%PDF-") && pdf.file.trimmed().endsWith("%%EOF")) << pdf.faultText.toStdString();
    EXPECT_EQ(srv.stop(), 0);
    // A second seed keeps the accounts and their passwords.
    run({QStringLiteral("--data"), data, QStringLiteral("seed-demo")}, QByteArray(), &rc);
    EXPECT_EQ(rc, 0);
    Running again(data);
    EXPECT_EQ(Wire(again.port).login(accounts["administrador"].first, accounts["administrador"].second), 3);
    // ... and sends the application only once: the submission stays the one of the first seed.
    const Wire clerk2(again.port);
    ASSERT_EQ(clerk2.login(accounts["serviços"].first, accounts["serviços"].second), 2);
    // An unchanged date shows the second seed did not submit the application again.
    EXPECT_EQ(record(clerk2.call("leSubmissoes", nifYear).text).value(QStringLiteral("data")), submitted);
    again.stop();
}

} // namespace

// The Host check takes the address actually listened on: the command line's --bind, not server.ini's.
TEST(ServerProgram, BindFromTheCommandLineServesItsOwnHost)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/d");
    Running srv(data, {QStringLiteral("--bind"), QStringLiteral("127.0.0.7")});
    ASSERT_GT(srv.port, 0);
    Wire w(srv.port);
    w.setTarget(QStringLiteral("127.0.0.7"));
    // The Host header names the address and port actually listened on, so the request passes the
    // Host check.
    const QByteArray host = "127.0.0.7:" + QByteArray::number(srv.port);
    const Reply r =
        w.raw(w.dataPath(), "text/xml; charset=utf-8",
              tv::soap::writeRequest(u"urn:UKZQData-IKZQData", u"leConfiguracoes", QList<tv::soap::Param>{}),
              QByteArray(), "POST", host);
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    // Another name for the machine is still refused.
    EXPECT_EQ(w.raw(w.dataPath(), "text/xml; charset=utf-8", "<x/>", QByteArray(), "POST", "intruso.exemplo:80").status,
              403);
    EXPECT_EQ(srv.stop(), 0);
}

// A database left by a newer server: the program says why it does not start and leaves the database alone.
TEST(ServerProgram, NewerDatabaseStopsTheStartWithItsReason)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/d");
    ASSERT_TRUE(QDir().mkpath(data));
    const QString database = data + QStringLiteral("/kzq.sqlite");
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(database).constData(), &db), SQLITE_OK);
    // The test depends on 7 being above kzq::kSchemaVersion; user_version is where SQLite keeps
    // the number the server reads as the schema version.
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE t (x); PRAGMA user_version = 7;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file's bytes are kept so that any write by the refused start would show up as a
    // difference.
    const QByteArray before = file.readAll();
    file.close();

    int rc = -1;
    // run is used instead of Running because the program is expected to exit without serving.
    const QString out = run({QStringLiteral("--data"), data, QStringLiteral("--port"), QStringLiteral("0")}, {}, &rc);
    EXPECT_EQ(rc, 1);
    EXPECT_TRUE(out.contains(QStringLiteral("erro: a base de dados \"%1\" tem a versão 7 do esquema, mais recente do "
                                            "que a versão %2 que este servidor conhece; não foi alterada.")
                                 .arg(database)
                                 .arg(kzq::kSchemaVersion)))
        << out.toStdString();
    // No banner means the refusal came before the server started listening.
    EXPECT_FALSE(out.contains(QStringLiteral("listening")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// An entry of trusted_proxies the server cannot read stops the program's start, with the entry named, before the
// database is opened.
TEST(ServerProgram, AnUnreadableTrustedProxyStopsTheStartNamingIt)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/d");
    ASSERT_TRUE(QDir().mkpath(data));
    const QString ini = data + QStringLiteral("/server.ini");
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first entry is a valid network; the second has a /33 prefix, longer than an IPv4
        // address, so only it is named in the error.
        f.write("[server]\ntrusted_proxies=127.0.0.0/8, 10.0.0.0/33\n");
    }
    int rc = -1;
    const QString out = run({QStringLiteral("--data"), data, QStringLiteral("--port"), QStringLiteral("0")}, {}, &rc);
    EXPECT_EQ(rc, 1);
    // The whole output must be this one line, so nothing else is printed before the program stops.
    EXPECT_EQ(out,
              QStringLiteral("erro: o valor \"10.0.0.0/33\" de trusted_proxies em \"%1\" não é um endereço IP nem "
                             "uma rede em notação CIDR (por exemplo 10.0.0.1, 127.0.0.0/8, ::1 ou 2001:db8::/32).\n")
                  .arg(ini));
    // No kzq.sqlite in the folder shows the proxy list was checked before the database was opened
    // or created.
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("/kzq.sqlite")));
}
