// SIGKILL at random points of 20 uploads: after each restart the database passes its integrity check, the
// acknowledged upload is recorded with its bytes, and the cleanup at start leaves no partial or orphan file.
#include "fixture.h"

#include "tests/support/testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <signal.h>
#include <sqlite3.h>
#include <thread>

using namespace srvtest;

namespace {

// Runs the real server binary on port 0 and learns the port the server picked from its first line
// of output, "listening on <address>:<port>".
struct Program
{
    QProcess process;
    int port = 0;

    explicit Program(const QString &dataDir)
    {
        process.start(tvtest::binaryPath(QStringLiteral("server/KZQAppServer")),
                      {QStringLiteral("--data"), dataDir, QStringLiteral("--port"), QStringLiteral("0")});
        EXPECT_TRUE(process.waitForStarted());
        EXPECT_TRUE(process.waitForReadyRead(20000));
        const QString first = QString::fromUtf8(process.readLine()).trimmed();
        const auto m = QRegularExpression(QStringLiteral("listening on [0-9.]+:(\\d+)$")).match(first);
        EXPECT_TRUE(m.hasMatch()) << first.toStdString();
        port = m.captured(1).toInt();
    }
    // SIGKILL gives the server no chance to clean up; that abrupt stop is the crash being tested.
    void kill()
    {
        ::kill(pid_t(process.processId()), SIGKILL);
        process.waitForFinished(10000);
    }
    // SIGTERM asks for an orderly stop; the test expects exit code 0 from it.
    int stop()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        EXPECT_TRUE(process.waitForFinished(10000));
        return process.exitCode();
    }
};

QString integrity(const QString &path)
{
    sqlite3 *db = nullptr;
    QString out = QStringLiteral("cannot open");
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

// The stored key and size of a file of the draft, by its name; empty when there is none.
QPair<QString, qint64> stored(const QString &path, const QString &name, QString *sha)
{
    sqlite3 *db = nullptr;
    QPair<QString, qint64> out;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        // Only the first row matching the name is read; the key is also the file's name in the
        // files directory.
        sqlite3_prepare_v2(db, "SELECT chave, tamanho, sha256 FROM ficheiro WHERE afilename=?", -1, &s, nullptr);
        const QByteArray n = name.toUtf8();
        sqlite3_bind_text(s, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(s) == SQLITE_ROW) {
            out.first = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
            out.second = sqlite3_column_int64(s, 1);
            *sha = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 2)));
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

// Every key in the file table; a file on disk whose name is not among them counts as an orphan.
QStringList recordedKeys(const QString &path)
{
    sqlite3 *db = nullptr;
    QStringList out;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(db, "SELECT chave FROM ficheiro", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return out;
}

TEST(ServerCrash, KilledDuringUploadsKeepsWhatItAcknowledgedAndLeavesNoDebris)
{
    // The in-process TestServer seeds the entity and opens the periods, and it is destroyed at the
    // closing brace, before the separate server program opens the same directory.
    QTemporaryDir dir;
    const QString data = dir.path() + QStringLiteral("/d");
    {
        // The server program reads its hash cost from server.ini: the cheapest one a real server takes, since every
        // restart signs in again.
        kzq::TestServer setup(data, [](kzq::ServerConfig &c) {
            c.argon2MemoryKib = 8192;
            c.argon2Iterations = 1;
        });
        setup.createEntity(kNif, QStringLiteral("Associação Um"), QStringLiteral("um@exemplo.pt"), QStringLiteral("N"),
                           kEntityPwd);
        setup.openPeriods();
    }
    const QString database = data + QStringLiteral("/kzq.sqlite");
    const QString files = data + QStringLiteral("/files");
    // The seed is printed so a failing sequence of sizes and kill times can be reproduced.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    std::printf("[crash] seed %u\n", seed);
    const QString ano = QString::number(QDate::currentDate().year());

    // Held in a unique_ptr so each round can replace the killed process with a fresh one on a new
    // port.
    auto server = std::make_unique<Program>(data);
    int acknowledged = 0, cut = 0, orphansBefore = 0;
    for (int i = 0; i < 20; ++i) {
        ASSERT_GT(server->port, 0);
        // A new Wire each round, since every restart gets a new port and a new session.
        const Wire w(server->port, QStringLiteral("127.0.0.4"));
        ASSERT_EQ(w.login(kNif, kEntityPwd), 1);
        ASSERT_TRUE(w.call("InicioSubmissao", {{"NIF", kNif}, {"ANO", ano}, {"Versao", "2.0.1.9"}}).ok());
        const QString name = QStringLiteral("Documento %1.pdf").arg(i);
        // Size from 512 KiB up to 6 MiB, rounded down to a multiple of 4 so that fillRange fills
        // whole 32-bit words; for example 1000003 becomes 1000000 bytes, filled as 250000 words.
        QByteArray bytes(int(rng.bounded(512 * 1024, 6 * 1024 * 1024)) & ~3, Qt::Uninitialized);
        rng.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        // A kill between 0 and 249 ms can land before, during or after the upload, so both
        // acknowledged and cut uploads occur.
        const int killAfterMs = int(rng.bounded(0, 250));
        // The killer captures by reference; it must be joined before the server pointer is
        // replaced.
        std::thread killer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
            server->kill();
        });
        const Reply r =
            w.call("UploadFile", {{"afilename", name}, {"NIF", kNif}, {"Tipo", "T004"}, {"ANO", ano}}, &bytes);
        // Only a successful reply whose text is "true" counts as acknowledged; only those are
        // checked for their bytes after the restart.
        const bool acked = r.ok() && r.text == QLatin1String("true");
        killer.join();
        acknowledged += acked;
        cut += !acked;
        // Debris left by the kill, before the restart cleans it.
        for (const QFileInfo &fi : QDir(files).entryInfoList(QDir::Files | QDir::Hidden))
            orphansBefore +=
                (fi.fileName().startsWith(QLatin1String(".tmp-")) || !recordedKeys(database).contains(fi.fileName()));

        // The restart runs the server's startup cleanup, which the checks that follow verify.
        server = std::make_unique<Program>(data);
        EXPECT_EQ(integrity(database), QStringLiteral("ok"));
        if (acked) {
            QString sha;
            const auto row = stored(database, name, &sha);
            EXPECT_EQ(row.second, bytes.size()) << name.toStdString();
            // The stored hash must be the lowercase hex SHA-256 of exactly the bytes that were
            // sent.
            EXPECT_EQ(sha, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
            EXPECT_EQ(QFileInfo(files + QLatin1Char('/') + row.first).size(), bytes.size());
        }
        // After each restart, no temporary file may remain and every file must have a row; rows
        // without a file are not checked here.
        const QStringList keys = recordedKeys(database);
        for (const QFileInfo &fi : QDir(files).entryInfoList(QDir::Files | QDir::Hidden)) {
            EXPECT_FALSE(fi.fileName().startsWith(QLatin1String(".tmp-"))) << fi.fileName().toStdString();
            EXPECT_TRUE(keys.contains(fi.fileName())) << "orphan " << fi.fileName().toStdString();
        }
    }
    // The debris count before the restarts is only reported, never asserted.
    EXPECT_EQ(server->stop(), 0);
    std::printf("[crash] 20 kills: %d uploads acknowledged (all kept), %d cut; %d partial or orphan files left by "
                "the kills, 0 after each restart\n",
                acknowledged, cut, orphansBefore);
}

} // namespace
