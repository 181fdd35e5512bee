// The query console's bounds, whatever a statement calls, and who reaches it: the server runs as a process of its
// own, so that what a statement costs it is its own memory and processor time, measured by the kernel, that its
// stop is a real signal, and that it can listen on an address other than loopback.
#include "tests/server/wire.h"

#include "tests/support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

using namespace srvtest;

namespace {

const QString kPassword = QStringLiteral("superior1");
const QString kTooMuchMemory =
    QStringLiteral("Erro na consulta: a instrução excede o limite de 32 MiB de memória da consola.");
const QString kStopping =
    QStringLiteral("Erro na consulta: a instrução foi interrompida porque o servidor está a parar.");

// KZQAppServer over a folder of its own with its super-administrator, the console on, and the console's time
// limit the test gives.
class ConsoleServer
{
public:
    // settings: more of server.ini's [server] settings.
    explicit ConsoleServer(int consoleSeconds, const QVariantMap &settings = {})
    {
        const QString program = tvtest::binaryPath(QStringLiteral("server/KZQAppServer"));
        m_data = m_dir.path() + QStringLiteral("/d");
        QProcess user;
        user.start(program, {QStringLiteral("--data"), m_data, QStringLiteral("create-user"), QStringLiteral("--user"),
                             QStringLiteral("admin"), QStringLiteral("--nif"), QStringLiteral("admin"),
                             QStringLiteral("--flag"), QStringLiteral("3")});
        user.write((kPassword + QLatin1Char('\n') + kPassword + QLatin1Char('\n')).toUtf8());
        user.closeWriteChannel();
        EXPECT_TRUE(user.waitForFinished(30000));
        EXPECT_EQ(user.exitCode(), 0);
        {
            QSettings ini(m_data + QStringLiteral("/server.ini"), QSettings::IniFormat);
            ini.beginGroup(QStringLiteral("server"));
            ini.setValue(QStringLiteral("super_admin_nif"), QStringLiteral("admin"));
            ini.setValue(QStringLiteral("enable_query_console"), true);
            ini.setValue(QStringLiteral("query_console_seconds"), consoleSeconds);
            for (auto it = settings.begin(); it != settings.end(); ++it)
                ini.setValue(it.key(), it.value());
        }
        // Under AddressSanitizer freed memory waits in a quarantine before it is used again, which would count
        // in the resident size as if the server held it: the server's own figure is measured without it.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("quarantine_size_mb=0"));
        m_process.setProcessEnvironment(env);
        start();
    }
    // Starts the server (again, after a stop) over its data folder.
    void start()
    {
        m_process.start(tvtest::binaryPath(QStringLiteral("server/KZQAppServer")),
                        {QStringLiteral("--data"), m_data, QStringLiteral("--port"), QStringLiteral("0")});
        EXPECT_TRUE(m_process.waitForStarted());
        EXPECT_TRUE(m_process.waitForReadyRead(10000));
        const QString first = QString::fromUtf8(m_process.readLine()).trimmed();
        const auto m = QRegularExpression(QStringLiteral(":(\\d+)$")).match(first);
        EXPECT_TRUE(m.hasMatch()) << first.toStdString();
        m_port = m.captured(1).toInt();
    }
    ~ConsoleServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    int port() const { return m_port; }
    Wire superAdmin() const
    {
        Wire w(m_port);
        EXPECT_EQ(w.login(QStringLiteral("admin"), kPassword), 3);
        return w;
    }
    // A figure of /proc/PID/status in bytes: VmRSS (resident now) or VmHWM (its peak).
    qint64 memory(const char *field) const
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
        return -1;
    }
    // The processor time the server has used so far, its statements' processes included once they have ended, in
    // milliseconds (user and system, from /proc/PID/stat): unlike the time on a clock, what a statement costs in it
    // does not grow with the machine's other load.
    qint64 processorMs() const
    {
        QFile f(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray stat = f.readAll();
        // The fields after the command name, which is in parentheses and may hold blanks: state is the 3rd field,
        // utime the 14th, stime the 15th, and the ended children's cutime and cstime the 16th and 17th.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 15)
            return -1;
        const long ticks = sysconf(_SC_CLK_TCK);
        qint64 sum = 0;
        for (int i = 11; i <= 14; ++i)
            sum += fields.at(i).toLongLong();
        return sum * 1000 / std::max(ticks, 1L);
    }
    // The server's processes of its own (the console's statements) running now.
    QList<qint64> children() const
    {
        QList<qint64> out;
        for (const QString &task : QDir(QStringLiteral("/proc/%1/task").arg(m_process.processId()))
                                       .entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile f(QStringLiteral("/proc/%1/task/%2/children").arg(m_process.processId()).arg(task));
            if (f.open(QIODevice::ReadOnly))
                for (const QByteArray &pid : f.readAll().split(' '))
                    if (!pid.trimmed().isEmpty())
                        out << pid.trimmed().toLongLong();
        }
        return out;
    }
    qint64 pid() const { return m_process.processId(); }
    QString data() const { return m_data; }
    // Whether the console's statement that starts so has reached the server (it is audited before it runs).
    bool audited(const QString &start) const
    {
        sqlite3 *db = nullptr;
        const QByteArray path = QFile::encodeName(m_data + QStringLiteral("/kzq.sqlite"));
        bool found = false;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 1000);
            sqlite3_stmt *s = nullptr;
            if (sqlite3_prepare_v2(db, "SELECT 1 FROM auditoria WHERE operacao='QryDados' AND detalhe LIKE ?1 || '%'",
                                   -1, &s, nullptr) == SQLITE_OK) {
                const QByteArray t = start.toUtf8();
                sqlite3_bind_text(s, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                found = sqlite3_step(s) == SQLITE_ROW;
            }
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return found;
    }
    // SIGTERM; whether it ended within the time.
    bool stop(int ms)
    {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        return m_process.waitForFinished(ms);
    }
    // SIGKILL, and waits for its end.
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    QTemporaryDir m_dir;
    QString m_data;
    QProcess m_process;
    int m_port = 0;
};

Reply console(const Wire &w, const QString &sql)
{
    return w.call("QryDados", {{"Qry", sql}, {"TpQry", "0"}});
}

// One row of `columns` values, each the expression, after a one-row table t(v) of a 1 MB text.
QString wideRow(int columns, const QString &each)
{
    QStringList list;
    for (int i = 0; i < columns; ++i)
        list << each;
    return QStringLiteral("WITH t(v) AS (SELECT hex(zeroblob(500000))) SELECT ") + list.join(QLatin1Char(',')) +
           QStringLiteral(" FROM t");
}

// 1,320 columns of 1 MB each in one row, in a statement within the 8000 characters: SQLite would hold 1.3 GB for
// the row before handing it over. It is refused as it grows, at its memory bound, far within its time (5 s),
// and the server's peak memory stays within 64 MB of what it was.
TEST(ServerConsole, AWideRowIsRefusedWithinItsMemoryAndTime)
{
    ConsoleServer srv(5);
    const Wire su = srv.superAdmin();
    // A first statement, so that what every call needs is in place before the measure.
    EXPECT_EQ(console(su, QStringLiteral("SELECT 1 AS um")).text, QStringLiteral("um\n1\n"));
    const QString sql = wideRow(1320, QStringLiteral("v||''"));
    ASSERT_LE(sql.size(), 8000);
    const qint64 before = srv.memory("VmRSS:");
    ASSERT_GT(before, 0);
    const Reply r = console(su, sql);
    EXPECT_EQ(r.faultText, kTooMuchMemory);
    const qint64 peak = srv.memory("VmHWM:");
    EXPECT_LT(peak - before, 64 * 1024 * 1024) << "before " << before / 1024 << " KB, peak " << peak / 1024 << " KB";
    // The server goes on: rows that fit are answered, those that do not are cut as before.
    EXPECT_EQ(console(su, QStringLiteral("SELECT 2 AS dois")).text, QStringLiteral("dois\n2\n"));
    const Reply two = console(su, wideRow(2, QStringLiteral("v")));
    EXPECT_TRUE(two.ok()) << two.faultText.toStdString();
    EXPECT_EQ(two.text.trimmed().section(QLatin1Char('\n'), -1),
              QStringLiteral("(resultado limitado a 1 MiB: 0 linhas)"));
}

// One row of slow, small columns (a search through 1 MB that a near match holds up at every place) takes as long as
// its columns make it, inside one step of SQLite; it ends at its limit (1 s here), well before the row would have been
// whole. Both are measured in processor time (the server's and its statements' processes'), which the machine's
// other load does not stretch: what one column costs is measured first on a server with no tight limit, and the row
// is given as many columns as take about four times the limit. A server that ended the statement only once the row
// was whole would spend all of that; one that ends it at the limit spends at most the limit's second of processor
// time, and what its process takes to start.
TEST(ServerConsole, ARowOfSlowColumnsEndsAtItsTimeLimit)
{
    auto cost = [](const ConsoleServer &srv, const Wire &su, int columns, Reply *r) {
        const qint64 before = srv.processorMs();
        *r = console(su, QStringLiteral("WITH t(v, w) AS (SELECT hex(zeroblob(500000)), hex(zeroblob(49)) || '1') "
                                        "SELECT ") +
                             QStringList(columns, QStringLiteral("instr(v,w)||1")).join(QLatin1Char(',')) +
                             QStringLiteral(" FROM t"));
        return srv.processorMs() - before;
    };
    const int partColumns = 10;
    qint64 partMs = 0;
    {
        ConsoleServer probe(120);
        const Wire su = probe.superAdmin();
        ASSERT_GE(probe.processorMs(), 0);
        Reply part;
        for (int i = 0; i < 3; ++i) {
            const qint64 ms = cost(probe, su, partColumns, &part);
            ASSERT_TRUE(part.ok()) << part.faultText.toStdString();
            partMs = i == 0 ? ms : qMin(partMs, ms);
        }
    }
    const int maxColumns = 550; // within the 8000 characters
    const int columns =
        int(std::clamp<qint64>(4000 * partColumns / std::max<qint64>(partMs, 1), partColumns, maxColumns));
    const qint64 wholeMs = partMs * columns / partColumns;
    if (wholeMs < 2500)
        GTEST_SKIP() << "the whole row takes " << wholeMs << " ms here: too little past the 1 s limit to tell";
    ConsoleServer srv(1);
    const Wire su = srv.superAdmin();
    Reply r;
    const qint64 ms = cost(srv, su, columns, &r);
    EXPECT_EQ(r.faultText, QStringLiteral("Erro na consulta: excedeu o tempo limite de 1 s."));
    EXPECT_LT(ms, (1000 + wholeMs) / 2) << "the whole row of " << columns << " columns costs about " << wholeMs
                                        << " ms of processor time";
}

// A text of a million "a" (within the 1 MiB a value may have) and a pattern of the longest length the console takes
// that nearly matches it at every place: SQLite's own LIKE and GLOB would take that one call for many seconds.
const QString kLongText = QStringLiteral("replace(hex(zeroblob(500000)), '0', 'a')");
QString nearMiss(const char *any, int length)
{
    return QStringLiteral("'%1' || replace(hex(zeroblob(%2)), '0', 'a') || 'b'")
        .arg(QLatin1String(any))
        .arg((length - 2) / 2);
}
const QString kEndless = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c)");
// A JSON array of 130,000 numbers (900 KB), beside the endless rows.
const QString kEndlessAndArray =
    kEndless + QStringLiteral(", d(v) AS (SELECT json_group_array(x) FROM (SELECT x FROM c LIMIT 130000))");

struct Statement
{
    const char *what;
    QString sql;
    bool writes = false; // holds the database's write lock while it runs, so every other write waits for it
};

// Statements that would run for far longer than any limit of the tests, each at the bounds of what it calls: in one
// call of a function (json_patch's members matched one by one, LIKE, GLOB, trim), or row after row.
const QList<Statement> &longStatements()
{
    static const QList<Statement> list = {
        {"a recursive query", kEndless + QStringLiteral(" SELECT count(*) FROM c")},
        {"an insert whose RETURNING runs on after its first row",
         QStringLiteral("INSERT INTO config_grelhas_avaliacao (tipo, desc_alinea) VALUES ('CGA_AM_SGE_C', 'tres'), "
                        "('CGA_AM_SGE_D', 'quatro') RETURNING (") +
             kEndless + QStringLiteral(" SELECT count(*) FROM c)"),
         true},
        {"json_patch of two objects of 60,000 members each (900 KB)",
         QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 60000), "
                        "t(a, b) AS (SELECT json_group_object('a' || x, x), json_group_object('b' || x, x) FROM c) "
                        "SELECT length(json_patch(a, b)) FROM t")},
        {"json_set, json_insert, json_replace and json_remove of a 900 KB array, row after row",
         kEndlessAndArray + QStringLiteral(" SELECT sum(length(json_set(v, '$[0]', x)) + length(json_insert(v, "
                                           "'$[#]', x)) + length(json_replace(v, '$[1]', x)) + "
                                           "length(json_remove(v, '$[2]'))) FROM c, d")},
        {"json_extract, json_type, json_valid and json_array_length of a 900 KB array, row after row",
         kEndlessAndArray + QStringLiteral(" SELECT sum(json_extract(v, '$[#-1]') + length(json_type(v, '$[7]')) + "
                                           "json_valid(v || '') + json_array_length(v)) FROM c, d")},
        {"json_tree of a 900 KB array, row after row",
         kEndlessAndArray + QStringLiteral(" SELECT count(*) FROM c, d, json_tree(d.v)")},
        {"json_each crossed with itself",
         QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 100000), "
                        "j(v) AS (SELECT json_group_array(x) FROM c) "
                        "SELECT count(*) FROM j, json_each(j.v) a, json_each(j.v) b")},
        {"json_object, json_array and json_quote row after row",
         kEndless + QStringLiteral(" SELECT sum(length(json_object('k', x, 'l', json_array(x, json_quote(x))))) "
                                   "FROM c")},
        {"LIKE", QStringLiteral("SELECT %1 LIKE %2").arg(kLongText, nearMiss("%", 10000))},
        {"NOT LIKE with ESCAPE",
         QStringLiteral("SELECT %1 NOT LIKE %2 ESCAPE '!'").arg(kLongText, nearMiss("%", 10000))},
        {"GLOB", QStringLiteral("SELECT %1 GLOB %2").arg(kLongText, nearMiss("*", 10000))},
        {"like() in a WHERE", QStringLiteral("SELECT count(*) FROM (SELECT %1 AS v) WHERE like(%2, v)")
                                  .arg(kLongText, nearMiss("%", 10000))},
        {"one trim of 100 KB by a set of 50 KB characters",
         QStringLiteral("SELECT length(trim(hex(zeroblob(50000)), replace(hex(zeroblob(25000)), '0', '1') || '0'))")},
    };
    return list;
}

// Each ends at its time limit (1 s here), never before it and within a second past it, told so, however long it
// would have gone on; they run at once, each in its process, and the server answers the next statement. Statements
// that meet a bound of their size first are told that bound.
TEST(ServerConsole, EveryStatementEndsAtItsTimeLimitWhateverItCalls)
{
    ConsoleServer srv(1);
    const Wire su = srv.superAdmin();
    const QString timeUp = QStringLiteral("Erro na consulta: excedeu o tempo limite de 1 s.");
    const QString rows = kEndless + QStringLiteral(", t(v, w) AS (SELECT hex(zeroblob(500000)), hex(zeroblob(49)) "
                                                   "|| '1') ");
    QList<Statement> timed = longStatements();
    timed << Statement{"instr over and over", rows + QStringLiteral("SELECT sum(instr(v, w)) FROM c, t")}
          << Statement{"replace over and over",
                       rows + QStringLiteral("SELECT sum(length(replace(v, w, ''))) FROM c, t")}
          << Statement{"trim over and over",
                       rows + QStringLiteral("SELECT sum(length(trim(v, hex(zeroblob(49)) || 'x'))) FROM c, t")}
          << Statement{"substr and upper over and over",
                       rows + QStringLiteral("SELECT sum(length(upper(substr(v, 2)))) FROM c, t")}
          << Statement{"group_concat over endless rows, past the size of a value",
                       kEndless + QStringLiteral(" SELECT length(group_concat(x)) FROM c")};
    std::vector<Reply> replies(size_t(timed.size()));
    std::vector<qint64> ms(size_t(timed.size()));
    auto run = [&](qsizetype i) {
        Wire w(srv.port()); // a connection of its own, in the same session
        w.setCookie(su.cookie());
        QElapsedTimer clock;
        clock.start();
        replies[size_t(i)] = console(w, timed[i].sql);
        ms[size_t(i)] = clock.elapsed();
    };
    // Those that only read all at once (the audit of each is a write), then those that write, one at a time.
    std::vector<std::thread> calls;
    for (qsizetype i = 0; i < timed.size(); ++i)
        if (!timed[i].writes)
            calls.emplace_back(run, i);
    for (auto &t : calls)
        t.join();
    for (qsizetype i = 0; i < timed.size(); ++i)
        if (timed[i].writes)
            run(i);
    for (qsizetype i = 0; i < timed.size(); ++i) {
        EXPECT_EQ(replies[size_t(i)].faultText, timeUp) << timed[i].what;
        EXPECT_GE(ms[size_t(i)], 1000) << timed[i].what;
        EXPECT_LT(ms[size_t(i)], 2000) << timed[i].what; // the limit and a second
    }
    EXPECT_TRUE(srv.children().isEmpty()) << "a statement's process outlived its answer";
    EXPECT_EQ(console(su, QStringLiteral("SELECT count(*) AS n FROM config_grelhas_avaliacao")).text,
              QStringLiteral("n\n0\n"));

    const QString tooBig = QStringLiteral("Erro na consulta: um valor excede o limite de 1 MiB da resposta.");
    // A value that grows in memory row by row ends at whichever bound it meets first, which the machine's speed
    // decides: the time or the statement's memory.
    const QString timeUpOrMemory = timeUp + QLatin1Char('|') + kTooMuchMemory;
    const struct
    {
        const char *what;
        QString sql;
        QString fault;
    } bounded[] = {
        {"a pattern past its bound", QStringLiteral("SELECT 'a' LIKE %1").arg(nearMiss("%", 10002)),
         QStringLiteral("Erro na consulta: LIKE or GLOB pattern too complex")},
        {"json_group_array over endless rows, past the size of a value",
         kEndless + QStringLiteral(" SELECT length(json_group_array(x)) FROM c"), timeUpOrMemory},
        {"json_group_object over endless rows, past the size of a value",
         kEndless + QStringLiteral(" SELECT length(json_group_object(x, x)) FROM c"), timeUpOrMemory},
        {"zeroblob past the size of a value", QStringLiteral("SELECT length(zeroblob(2000000))"), tooBig},
        {"randomblob past the size of a value", QStringLiteral("SELECT length(randomblob(2000000))"), tooBig},
        {"hex past the size of a value", QStringLiteral("SELECT length(hex(randomblob(1000000)))"), tooBig},
        {"replace past the size of a value", QStringLiteral("SELECT length(replace(hex(zeroblob(500000)), '0', '00'))"),
         tooBig},
        {"json_patch past the size of a value",
         QStringLiteral("SELECT length(json_patch(json_object('a', hex(zeroblob(300000))), "
                        "json_object('b', hex(zeroblob(300000)))))"),
         tooBig},
        {"printf with a huge width", QStringLiteral("SELECT length(printf('%.*c', 2000000000, 'x'))"),
         QStringLiteral("Erro na consulta: instrução não permitida na consola: as funções printf e format não estão "
                        "disponíveis")},
    };
    for (const auto &c : bounded) {
        QElapsedTimer clock;
        clock.start();
        const Reply r = console(su, c.sql);
        EXPECT_TRUE(c.fault.split(u'|').contains(r.faultText)) << c.what << ": " << r.faultText.toStdString();
        EXPECT_LT(clock.elapsed(), 2000) << c.what;
        EXPECT_EQ(console(su, QStringLiteral("SELECT 1 AS um")).text, QStringLiteral("um\n1\n")) << c.what;
    }
}

// The server's stop (SIGTERM) during each of those statements, given all the time it could want (120 s): the
// statement is told as cut short by the stop, and the server has ended, within a second of the signal; what they
// wrote is rolled back.
TEST(ServerConsole, AStopEndsEveryStatementWithinASecond)
{
    ConsoleServer srv(120);
    auto now = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    for (const Statement &s : longStatements()) {
        const Wire su = srv.superAdmin();
        Reply r;
        std::atomic<qint64> answeredAt{-1};
        std::thread call([&] {
            r = console(su, s.sql);
            answeredAt = now();
        });
        QElapsedTimer waited;
        waited.start();
        while ((!srv.audited(s.sql.left(60)) || srv.children().isEmpty()) && waited.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // inside what it calls
        const qint64 stopAt = now();
        const bool ended = srv.stop(1000);
        const qint64 stopMs = now() - stopAt;
        if (!ended)
            srv.kill();
        call.join();
        EXPECT_TRUE(ended) << s.what << ": the server had not ended " << stopMs << " ms after the stop";
        EXPECT_EQ(r.faultText, kStopping) << s.what;
        EXPECT_LT(answeredAt - stopAt, 1000) << s.what;
        srv.start();
    }
    EXPECT_EQ(console(srv.superAdmin(), QStringLiteral("SELECT count(*) AS n FROM config_grelhas_avaliacao")).text,
              QStringLiteral("n\n0\n"));
}

// A statement the server ends, by its time or by a stop, changes nothing: what it had written is rolled back by
// SQLite as after any process that ends in the middle of a write, no lock is left behind, and the process is gone.
// The same statement that ends by itself commits whole. A server killed outright takes the process with it.
TEST(ServerConsole, AStatementEndedBeforeItsEndChangesNothing)
{
    ConsoleServer srv(1);
    Wire su = srv.superAdmin();
    const QString kInsert = QStringLiteral("INSERT INTO config_grelhas_avaliacao (tipo, desc_alinea) "
                                           "VALUES ('CGA_AM_SGE_A', 'um'), ('CGA_AM_SGE_B', 'dois') ");
    const QString count = QStringLiteral("SELECT count(*) AS n FROM config_grelhas_avaliacao");
    // Each row's RETURNING runs after the row is written: the first row is in, then an endless count.
    EXPECT_EQ(console(su, kInsert + QStringLiteral("RETURNING (") + kEndless +
                              QStringLiteral(" SELECT count(*) FROM "
                                             "c) AS n"))
                  .faultText,
              QStringLiteral("Erro na consulta: excedeu o tempo limite de 1 s."));
    EXPECT_EQ(console(su, count).text, QStringLiteral("n\n0\n"));
    EXPECT_TRUE(srv.children().isEmpty());
    EXPECT_EQ(console(su, kInsert).text, QStringLiteral("2 linha(s) alterada(s)"));
    EXPECT_EQ(console(su, QStringLiteral("DELETE FROM config_grelhas_avaliacao RETURNING (") + kEndless +
                              QStringLiteral(" SELECT count(*) FROM c)"))
                  .faultText,
              QStringLiteral("Erro na consulta: excedeu o tempo limite de 1 s."));
    EXPECT_EQ(console(su, count).text, QStringLiteral("n\n2\n"));

    // The server killed outright in the middle of a statement: its process ends with it.
    Reply r;
    std::thread call([&] { r = console(su, kEndless + QStringLiteral(" SELECT count(*) FROM c")); });
    QElapsedTimer waited;
    waited.start();
    QList<qint64> running;
    while ((running = srv.children()).isEmpty() && waited.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(running.size(), 1);
    // Named as what it is in the process list, once it has begun.
    auto name = [&] {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(running.first()));
        return comm.open(QIODevice::ReadOnly) ? comm.readAll() : QByteArray();
    };
    waited.restart();
    while (name() != "kzq-console\n" && waited.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(name(), "kzq-console\n");
    srv.kill();
    call.join();
    auto gone = [](qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray s = stat.readAll();
        return s.mid(s.lastIndexOf(')') + 2, 1) == "Z"; // ended, not yet waited for by its new parent
    };
    waited.restart();
    while (!gone(running.first()) && waited.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(gone(running.first()));

    // The database is whole, and its next server writes.
    {
        sqlite3 *db = nullptr;
        const QByteArray path = QFile::encodeName(srv.data() + QStringLiteral("/kzq.sqlite"));
        ASSERT_EQ(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt *s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)), "ok");
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    srv.start();
    su = srv.superAdmin();
    EXPECT_EQ(console(su, QStringLiteral("DELETE FROM config_grelhas_avaliacao")).text,
              QStringLiteral("2 linha(s) alterada(s)"));
}

// This machine's first address other than loopback; empty when it has none.
QString outsideAddress()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    QString found;
    for (ifaddrs *i = list; i && found.isEmpty(); i = i->ifa_next)
        if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET && (i->ifa_flags & IFF_UP) &&
            !(i->ifa_flags & IFF_LOOPBACK)) {
            char buf[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr, buf, sizeof buf);
            found = QString::fromLatin1(buf);
        }
    freeifaddrs(list);
    return found;
}

// The console and the copy are for this machine: a trusted proxy elsewhere that names a loopback client (its own
// loopback, or what a client wrote and it passed on) does not make that client local. The same account from this
// machine's loopback is served.
TEST(ServerConsole, AProxyOnAnotherMachineNamingLoopbackReachesNeitherTheConsoleNorTheBackup)
{
    const QString outside = outsideAddress();
    if (outside.isEmpty())
        GTEST_SKIP() << "this machine has no address but loopback to stand for a proxy on another machine";
    ConsoleServer srv(5, {{QStringLiteral("bind"), QStringLiteral("0.0.0.0")},
                          {QStringLiteral("allowed_hosts"), QStringList{QStringLiteral("127.0.0.1"), outside}},
                          {QStringLiteral("trusted_proxies"), outside},
                          {QStringLiteral("enable_backup"), true}});
    Wire proxied(srv.port(), outside);
    proxied.setTarget(outside);
    for (const QByteArray &lines :
         {QByteArray("127.0.0.1"), QByteArray("198.51.100.7\n127.0.0.1"), QByteArray("::1")}) {
        proxied.setForwardedFor(lines);
        ASSERT_EQ(proxied.login(QStringLiteral("admin"), kPassword), 3);
        const QString refusal = QStringLiteral("Operação não autorizada: inicie sessão com um utilizador autorizado.");
        EXPECT_EQ(console(proxied, QStringLiteral("SELECT 1 AS um")).faultText, refusal) << lines.constData();
        EXPECT_EQ(proxied.call("CpBD", {{"Tp", "0"}}).faultText, refusal) << lines.constData();
    }
    const Wire local = srv.superAdmin();
    EXPECT_EQ(console(local, QStringLiteral("SELECT 1 AS um")).text, QStringLiteral("um\n1\n"));
    EXPECT_TRUE(local.call("CpBD", {{"Tp", "0"}}).ok());
}

// The functions whose one call costs the product of their arguments' sizes (instr, replace, the trims) answer as
// SQLite's own do; a call of them that would run long ends at the time limit as every other statement does.
TEST(ServerConsole, QuadraticFunctionsAnswerAsSqliteDoes)
{
    ConsoleServer srv(5);
    const Wire su = srv.superAdmin();
    const struct
    {
        const char *sql;
        const char *answer;
    } cases[] = {
        {"SELECT instr('abcabc', 'ca') AS r", "r\n3\n"},
        {"SELECT instr('abção', 'ção') AS r", "r\n3\n"},
        {"SELECT instr(x'00010203', x'0203') AS r", "r\n3\n"},
        {"SELECT instr(12345, 34) AS r", "r\n3\n"},
        {"SELECT instr(NULL, 'a') IS NULL AS r", "r\n1\n"},
        {"SELECT replace('aXbXc', 'X', '--') AS r", "r\na--b--c\n"},
        {"SELECT replace('abc', '', 'z') AS r", "r\nabc\n"},
        {"SELECT typeof(replace(12, 1, 3)) || replace(12, 1, 3) AS r", "r\ntext32\n"},
        {"SELECT trim('xyabcyx', 'xy') || '|' || ltrim('xxa', 'x') || '|' || rtrim('axx', 'x') AS r", "r\nabc|a|a\n"},
        {"SELECT trim('  a  ') || '|' AS r", "r\na|\n"},
        {"SELECT count(*) AS r FROM (SELECT replace(hex(zeroblob(500000)), '00', '1') AS v) WHERE length(v) = 500000",
         "r\n1\n"},
    };
    for (const auto &c : cases) {
        const Reply r = console(su, QString::fromUtf8(c.sql));
        EXPECT_EQ(r.text, QString::fromUtf8(c.answer)) << c.sql << " " << r.faultText.toStdString();
    }
}

} // namespace
