// One process per data folder: KZQAppServer started on a folder another process serves (to serve, to create an
// account or to seed the demo) refuses with a message that names the folder and leaves every file of it as it was,
// while the first goes on receiving uploads and loses none; a server killed outright leaves the folder free.
#include "tests/server/fixture.h"

#include "server/store/storage.h"
#include "tests/support/testenv.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <atomic>
#include <signal.h>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

using namespace srvtest;

namespace {

QString program()
{
    return tvtest::binaryPath(QStringLiteral("server/KZQAppServer"));
}

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// The SHA-256 of the document stored under that type and name, from the database; empty when there is none.
QString storedSha(const QString &database, const QString &tipo, const QString &name)
{
    sqlite3 *db = nullptr;
    QString out;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, "SELECT sha256 FROM ficheiro WHERE tipo=? AND afilename=?", -1, &s, nullptr);
        const QByteArray t = tipo.toUtf8(), n = name.toUtf8();
        sqlite3_bind_text(s, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

struct Outcome
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The program with those arguments and input; one that is still running after 30 s is killed (finished false).
Outcome runProgram(const QStringList &args, const QByteArray &input = {})
{
    QProcess p;
    p.start(program(), args);
    Outcome o;
    if (!p.waitForStarted(30000))
        return o;
    p.write(input);
    p.closeWriteChannel();
    o.finished = p.waitForFinished(30000);
    if (!o.finished) {
        p.kill();
        p.waitForFinished(10000);
    }
    o.exitCode = p.exitCode();
    o.out = p.readAllStandardOutput();
    o.err = p.readAllStandardError();
    return o;
}

class FolderLock : public ServerTest
{
};

TEST_F(FolderLock, ASecondProcessOnAServedFolderRefusesTouchesNothingAndNoUploadIsLost)
{
    const Wire w = entity();
    const QString ano = QString::number(QDate::currentDate().year());
    ASSERT_TRUE(w.call("InicioSubmissao", {{"NIF", kNif}, {"ANO", ano}, {"Versao", "2.0.1.9"}}).ok());
    const QString files = dataDir() + QStringLiteral("/files");
    // A request file the first server would keep until its own clean-up: a second server's start-up clean-up removes
    // it when it starts at all.
    const QString planted = files + QStringLiteral("/.tmp-req-") + QString(32, QLatin1Char('a'));
    {
        QFile f(planted);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("em curso");
    }
    const QString ini = dataDir() + QStringLiteral("/server.ini");
    const QString lockFile = kzq::DataFolderLock::lockPath(dataDir());
    const QByteArray iniBefore = contentOf(ini), lockBefore = contentOf(lockFile);
    const QStringList filesBefore =
        QDir(dataDir()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);

    // Three programs of the entity upload, each its own type of document under three names in turn, the bytes of
    // the last upload of each name remembered.
    constexpr int kUploaders = 3;
    std::atomic<bool> stop{false};
    std::atomic<int> acknowledged{0}, failed{0};
    QMap<QString, QString> lastSha[kUploaders];
    QStringList failures[kUploaders];
    std::vector<std::thread> uploaders;
    for (int u = 0; u < kUploaders; ++u)
        uploaders.emplace_back([&, u] {
            const Wire mine = w; // the same session, its own connection
            const QString tipo = QStringLiteral("T00%1").arg(4 + u);
            QRandomGenerator rng(quint32(1000 + u));
            for (int i = 0; !stop; ++i) {
                const QString name = QStringLiteral("Documento %1.pdf").arg(i % 3);
                QByteArray bytes(int(rng.bounded(256 * 1024, 1024 * 1024)) & ~3, Qt::Uninitialized);
                rng.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
                const Reply r =
                    mine.call("UploadFile", {{"afilename", name}, {"NIF", kNif}, {"Tipo", tipo}, {"ANO", ano}}, &bytes);
                if (r.ok() && r.text == QLatin1String("true")) {
                    ++acknowledged;
                    lastSha[u][name] =
                        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
                } else {
                    ++failed;
                    failures[u] << QStringLiteral("%1 %2: %3 %4").arg(tipo, name).arg(r.status).arg(r.faultText);
                }
            }
        });
    QElapsedTimer clock;
    clock.start();
    while (acknowledged < kUploaders && clock.elapsed() < 30000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    const QString expected = QStringLiteral("erro: a pasta de dados \"%1\" está em uso por outro processo do servidor "
                                            "(PID %2); nada foi alterado nela.\n")
                                 .arg(dataDir())
                                 .arg(qint64(::getpid()));
    const QStringList data{QStringLiteral("--data"), dataDir()};
    const struct
    {
        const char *what;
        QStringList args;
        QByteArray input;
    } commands[] = {
        {"serve", data + QStringList{QStringLiteral("--port"), QStringLiteral("0")}, {}},
        {"create-user",
         data + QStringList{QStringLiteral("create-user"), QStringLiteral("--user"), QStringLiteral("outro"),
                            QStringLiteral("--nif"), QStringLiteral("outro"), QStringLiteral("--flag"),
                            QStringLiteral("3")},
         "segredo123\nsegredo123\n"},
        {"seed-demo", data + QStringList{QStringLiteral("seed-demo")}, {}},
    };
    int starts = 0;
    for (int round = 0; round < 4; ++round)
        for (const auto &c : commands) {
            const Outcome o = runProgram(c.args, c.input);
            ++starts;
            EXPECT_TRUE(o.finished) << c.what << ": still running beside the first server";
            EXPECT_EQ(o.exitCode, 1) << c.what;
            EXPECT_EQ(QString::fromUtf8(o.err), expected) << c.what;
            EXPECT_EQ(QString::fromUtf8(o.out), QString()) << c.what;
        }
    stop = true;
    for (std::thread &t : uploaders)
        t.join();

    EXPECT_EQ(failed, 0) << failures[0].join(u'\n').toStdString() << failures[1].join(u'\n').toStdString()
                         << failures[2].join(u'\n').toStdString();
    EXPECT_GE(acknowledged, kUploaders);
    std::printf("[folder lock] %d refused starts beside %d acknowledged uploads, %d failed\n", starts,
                acknowledged.load(), failed.load());
    // Every file of the folder is as it was: the request file in flight, the settings, the lock's holder; no account
    // was made and no demo seeded.
    EXPECT_TRUE(QFile::exists(planted));
    EXPECT_EQ(contentOf(ini), iniBefore);
    EXPECT_EQ(contentOf(lockFile), lockBefore);
    EXPECT_EQ(lockBefore, QByteArray::number(qint64(::getpid())) + '\n');
    EXPECT_EQ(QDir(dataDir()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot), filesBefore);
    EXPECT_EQ(Wire(server().port()).login(QStringLiteral("outro"), QStringLiteral("segredo123")), -1);
    // What each upload answered true for is stored, with its bytes.
    const QString database = dataDir() + QStringLiteral("/kzq.sqlite");
    for (int u = 0; u < kUploaders; ++u)
        for (auto it = lastSha[u].cbegin(); it != lastSha[u].cend(); ++it)
            EXPECT_EQ(storedSha(database, QStringLiteral("T00%1").arg(4 + u), it.key()), it.value())
                << it.key().toStdString();
}

// Within one process too: a second server over the folder is refused, and once the first has gone the folder is
// free again.
TEST_F(FolderLock, ASecondServerInTheSameProcessIsRefusedUntilTheFirstHasGone)
{
    EXPECT_THROW(kzq::TestServer second(dataDir()), kzq::DataFolderLock::InUse);
    EXPECT_THROW(kzq::createAccount(dataDir(), QStringLiteral("outro"), QStringLiteral("outro"), 3,
                                    QStringLiteral("segredo123")),
                 kzq::DataFolderLock::InUse);
    m_server.reset();
    kzq::createAccount(dataDir(), QStringLiteral("outro"), QStringLiteral("outro"), 3, QStringLiteral("segredo123"));
    kzq::TestServer again(dataDir());
    EXPECT_EQ(Wire(again.port()).login(QStringLiteral("outro"), QStringLiteral("segredo123")), 3);
}

// The kernel drops a killed server's lock: the next one starts at once.
TEST(FolderLockProgram, AServerKilledOutrightLeavesTheFolderFree)
{
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/d");
    for (int i = 0; i < 2; ++i) {
        QProcess p;
        p.start(program(), {QStringLiteral("--data"), data, QStringLiteral("--port"), QStringLiteral("0")});
        ASSERT_TRUE(p.waitForStarted());
        ASSERT_TRUE(p.waitForReadyRead(20000));
        EXPECT_TRUE(p.readLine().startsWith("listening on ")) << p.readAllStandardError().constData();
        ::kill(pid_t(p.processId()), SIGKILL);
        ASSERT_TRUE(p.waitForFinished(10000));
    }
}

} // namespace
