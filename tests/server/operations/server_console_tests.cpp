// The query console's bounds on a row, however it is built, and who reaches it: the server runs as a process of its
// own, so that what a statement costs it is its own memory, measured by the kernel (its peak resident size), and
// so that it can listen on an address other than loopback.
#include "tests/server/wire.h"

#include "tests/support/testenv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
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
        m_process.start(program, {QStringLiteral("--data"), m_data, QStringLiteral("--port"), QStringLiteral("0")});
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
    // The processor time the server has used so far, in milliseconds (user and system, from /proc/PID/stat): unlike
    // the time on a clock, what a statement costs in it does not grow with the machine's other load.
    qint64 processorMs() const
    {
        QFile f(QStringLiteral("/proc/%1/stat").arg(m_process.processId()));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray stat = f.readAll();
        // The fields after the command name, which is in parentheses and may hold blanks: state is the 3rd field,
        // utime the 14th and stime the 15th.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return -1;
        const long ticks = sysconf(_SC_CLK_TCK);
        return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000 / std::max(ticks, 1L);
    }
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

// A row of straight expressions runs no instruction SQLite looks at its progress at: the clock is looked at as the
// row is built. Its columns here are slow and small (a search through 1 MB that a near match holds up at every
// place, within the cost one call may have), so only the time can end it; it ends at its limit (1 s here), well
// before the row would have been whole. Both are measured in the server's processor time, which the machine's other
// load does not stretch: what one column costs is measured first on a server with no tight limit, and the row is
// given as many columns as take about four times the limit. A server that looked at the clock only once the row was
// whole would spend all of that; one that stops at the limit spends at most the limit's second of processor time.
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

// A statement the server's stop cuts short is told so, not as past its time, and the server still ends promptly.
TEST(ServerConsole, AStatementCutShortByAStopIsToldAsAStop)
{
    ConsoleServer srv(120);
    const Wire su = srv.superAdmin();
    const QString sql = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                                       "SELECT count(*) FROM c");
    Reply r;
    std::thread call([&] { r = console(su, sql); });
    QElapsedTimer waited;
    waited.start();
    while (!srv.audited(sql) && waited.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(srv.stop(20000));
    call.join();
    EXPECT_EQ(r.faultText, kStopping);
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

// Whatever the statement calls, it ends at its time limit (1 s here) or at a bound of its size, at once and told
// so, however long the call would have gone on; the server answers the next statement.
TEST(ServerConsole, CostlyCallsAtTheirBoundsEndAtTheTimeLimit)
{
    ConsoleServer srv(1);
    const Wire su = srv.superAdmin();
    const QString timeUp = QStringLiteral("Erro na consulta: excedeu o tempo limite de 1 s.");
    const QString tooBig = QStringLiteral("Erro na consulta: um valor excede o limite de 1 MiB da resposta.");
    // A value that grows in memory row by row ends at whichever bound it meets first, which the machine's speed
    // decides: the time or the statement's memory.
    const QString timeUpOrMemory =
        timeUp + QStringLiteral("|Erro na consulta: a instrução excede o limite de 32 MiB de memória da consola.");
    const QString rows = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c), "
                                        "t(v, w) AS (SELECT hex(zeroblob(500000)), hex(zeroblob(49)) || '1') ");
    const struct
    {
        const char *what;
        QString sql;
        QString fault;
    } cases[] = {
        {"LIKE", QStringLiteral("SELECT %1 LIKE %2").arg(kLongText, nearMiss("%", 10000)), timeUp},
        {"NOT LIKE with ESCAPE",
         QStringLiteral("SELECT %1 NOT LIKE %2 ESCAPE '!'").arg(kLongText, nearMiss("%", 10000)), timeUp},
        {"GLOB", QStringLiteral("SELECT %1 GLOB %2").arg(kLongText, nearMiss("*", 10000)), timeUp},
        {"like() in a WHERE",
         QStringLiteral("SELECT count(*) FROM (SELECT %1 AS v) WHERE like(%2, v)").arg(kLongText, nearMiss("%", 10000)),
         timeUp},
        {"a pattern past its bound", QStringLiteral("SELECT 'a' LIKE %1").arg(nearMiss("%", 10002)),
         QStringLiteral("Erro na consulta: LIKE or GLOB pattern too complex")},
        {"instr over and over", rows + QStringLiteral("SELECT sum(instr(v, w)) FROM c, t"), timeUp},
        {"replace over and over", rows + QStringLiteral("SELECT sum(length(replace(v, w, ''))) FROM c, t"), timeUp},
        {"trim over and over", rows + QStringLiteral("SELECT sum(length(trim(v, hex(zeroblob(49)) || 'x'))) FROM c, t"),
         timeUp},
        {"substr and upper over and over", rows + QStringLiteral("SELECT sum(length(upper(substr(v, 2)))) FROM c, t"),
         timeUp},
        {"json_each crossed with itself",
         QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 100000), "
                        "j(v) AS (SELECT json_group_array(x) FROM c) "
                        "SELECT count(*) FROM j, json_each(j.v) a, json_each(j.v) b"),
         timeUp},
        {"group_concat over endless rows, past the size of a value",
         QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                        "SELECT length(group_concat(x)) FROM c"),
         timeUp},
        {"json_group_array over endless rows, past the size of a value",
         QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                        "SELECT length(json_group_array(x)) FROM c"),
         timeUpOrMemory},
        {"zeroblob past the size of a value", QStringLiteral("SELECT length(zeroblob(2000000))"), tooBig},
        {"randomblob past the size of a value", QStringLiteral("SELECT length(randomblob(2000000))"), tooBig},
        {"hex past the size of a value", QStringLiteral("SELECT length(hex(randomblob(1000000)))"), tooBig},
        {"replace past the size of a value", QStringLiteral("SELECT length(replace(hex(zeroblob(500000)), '0', '00'))"),
         tooBig},
        {"printf with a huge width", QStringLiteral("SELECT length(printf('%.*c', 2000000000, 'x'))"),
         QStringLiteral("Erro na consulta: instrução não permitida na consola: as funções printf e format não estão "
                        "disponíveis")},
    };
    for (const auto &c : cases) {
        QElapsedTimer clock;
        clock.start();
        const Reply r = console(su, c.sql);
        EXPECT_TRUE(c.fault.split(u'|').contains(r.faultText)) << c.what << ": " << r.faultText.toStdString();
        EXPECT_LT(clock.elapsed(), 10'000) << c.what; // ten times the limit
        EXPECT_EQ(console(su, QStringLiteral("SELECT 1 AS um")).text, QStringLiteral("um\n1\n")) << c.what;
    }
}

// The server's stop ends a statement inside one such call, told as a stop, and the server ends promptly.
TEST(ServerConsole, AStopEndsALongMatchPromptly)
{
    for (const QString &sql : {QStringLiteral("SELECT %1 LIKE %2").arg(kLongText, nearMiss("%", 10000)),
                               QStringLiteral("SELECT %1 GLOB %2").arg(kLongText, nearMiss("*", 10000))}) {
        ConsoleServer srv(120);
        const Wire su = srv.superAdmin();
        Reply r;
        std::thread call([&] { r = console(su, sql); });
        QElapsedTimer waited;
        waited.start();
        while (!srv.audited(sql.left(40)) && waited.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // well inside the match
        EXPECT_TRUE(srv.stop(10'000)) << sql.left(40).toStdString(); // ten times what a stop is given
        call.join();
        EXPECT_EQ(r.faultText, kStopping) << sql.left(40).toStdString();
    }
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

// A function whose one call costs the product of its arguments' sizes would run, in that one call, for as long as
// they make it (a trim of 100 KB by a set of 50 KB characters: about 90 s): past a product of 100 million it is
// refused at once, and below it answers as SQLite does. A trim that ran would be ended by the console's limit
// (5 s here) and told as past its time, so the refusal's own text shows that it came before the call.
TEST(ServerConsole, AQuadraticCallIsRefusedAndOrdinaryOnesAnswerAsSqliteDoes)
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
    const Reply r = console(su, QStringLiteral("SELECT length(trim(hex(zeroblob(50000)), "
                                               "replace(hex(zeroblob(25000)), '0', '1') || '0'))"));
    EXPECT_EQ(r.faultText,
              QStringLiteral("Erro na consulta: a função trim não é aceite na consola com argumentos deste "
                             "tamanho (o produto dos seus tamanhos passa de 100000000)"));
}

} // namespace
