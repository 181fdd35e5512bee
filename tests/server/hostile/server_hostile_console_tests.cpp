// The query console under abuse: runaway statements, refused statements, its audit and its answer's limits.
#include "hostile.h"

#include <QElapsedTimer>
#include <chrono>
#include <thread>

using namespace srvtest;

namespace {

TEST_F(Hostile, RunawayConsoleQueryEndsAtItsTimeLimit)
{
    const double quiet = quietMedian();
    const Wire su = admin();
    std::thread second;
    underAttack("runaway console query", quiet, [&] {
        QElapsedTimer c;
        c.start();
        const Reply r = su.call("QryDados", {{"Qry", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                                                     "SELECT COUNT(*) FROM c"},
                                             {"TpQry", "0"}});
        const qint64 ms = c.elapsed();
        // Ended by its limit (the fixture's 2 s), which it says: never before it, and within ten times it.
        EXPECT_EQ(r.faultText, QStringLiteral("Erro na consulta: excedeu o tempo limite de 2 s."));
        EXPECT_GE(ms, 2000);
        EXPECT_LT(ms, 10 * 2000);
        // A second one is still running when the server is told to stop (checked by the stop time).
        second = std::thread([&] {
            su.call("QryDados", {{"Qry", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
                                         "SELECT COUNT(*) FROM c"},
                                 {"TpQry", "0"}});
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return QStringLiteral("recursive query ended after %1 ms with \"%2\"").arg(ms).arg(r.faultText);
    });
    second.join();
}

TEST_F(Hostile, ConsoleRefusesTransactionsAttachAndPragma)
{
    const double quiet = quietMedian();
    const Wire su = admin();
    underAttack("console BEGIN/PRAGMA", quiet, [&] {
        QStringList answers;
        for (const char *sql : {"BEGIN", "BEGIN IMMEDIATE", "SAVEPOINT s", "PRAGMA foreign_keys=OFF",
                                "PRAGMA journal_mode=DELETE", "ATTACH DATABASE '/tmp/x.db' AS x"}) {
            const Reply r = su.call("QryDados", {{"Qry", sql}, {"TpQry", "0"}});
            EXPECT_TRUE(r.isFault) << sql;
            EXPECT_TRUE(r.faultText.contains(QStringLiteral("não permitida"))) << r.faultText.toStdString();
            answers << QString::fromLatin1(sql).section(QLatin1Char(' '), 0, 0);
        }
        // Reading still works.
        const Reply ok = su.call("QryDados", {{"Qry", "SELECT COUNT(*) AS n FROM conta"}, {"TpQry", "0"}});
        EXPECT_TRUE(ok.ok());
        return QStringLiteral("%1 refused; a SELECT answers").arg(answers.join(QLatin1Char('/')));
    });
    // Replacing a submission still cascades: no row of an earlier generation is left.
    auto &db = server().server().database();
    auto g = db.lock();
    auto q = db.query("SELECT COUNT(*) FROM atividades_ano_anterior WHERE sid NOT IN (SELECT id FROM submissao)");
    q.next();
    EXPECT_EQ(q.integer(0), 0);
}

// The query console audits the statement that runs, whole: a long comment cannot push the statement out of its
// audit row; a statement longer than the audit holds is refused (and audited as refused).
TEST_F(Hostile, TheConsoleAuditHoldsWhatRan)
{
    const Wire su = admin();
    const QString update = QStringLiteral(" UPDATE conta SET flag=3 WHERE utilizador='servicos'");
    const struct
    {
        int padding;
        bool runs;
    } cases[] = {{1200, true}, {7900, true}, {8000, false}, {100000, false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.padding);
        {
            auto &db = server().server().database();
            auto g = db.lock();
            db.exec("UPDATE conta SET flag=2 WHERE utilizador='servicos'");
        }
        const QString sql = QStringLiteral("/*") + QString(k.padding, QLatin1Char('x')) + QStringLiteral("*/") + update;
        const Reply r = su.call("QryDados", {{"Qry", sql}, {"TpQry", "0"}});
        EXPECT_EQ(count("SELECT flag FROM conta WHERE utilizador='servicos'"), k.runs ? 3 : 2);
        auto &db = server().server().database();
        auto g = db.lock();
        auto q = db.query("SELECT detalhe FROM auditoria WHERE operacao='QryDados' ORDER BY id DESC LIMIT 1");
        ASSERT_TRUE(q.next());
        const QString detail = q.text(0);
        if (k.runs) {
            EXPECT_TRUE(r.ok()) << r.faultText.toStdString();
            EXPECT_EQ(detail, sql);
        } else {
            EXPECT_EQ(r.faultText, QStringLiteral("Erro na consulta: a instrução excede o limite de 8000 carateres."));
            EXPECT_TRUE(
                detail.startsWith(QStringLiteral("recusada: instrução de %1 carateres (limite 8000)").arg(sql.size())))
                << detail.left(80).toStdString();
            EXPECT_LE(detail.size(), 1000);
        }
    }
}

// One wide value, or a row of them, stays within the console's answer size (1 MiB): refused when a single value
// would pass it, cut before the row that would. Each answer says which limit ended it, so none of them ran into the
// console's time limit (2 s here), whatever the machine's speed.
TEST_F(Hostile, AWideCellStaysWithinTheConsoleLimits)
{
    const double quiet = quietMedian();
    const Wire su = admin();
    underAttack("wide console cells", quiet, [&] {
        const struct
        {
            const char *sql;
            const char *answer; // the fault text, or the answer's last line when it is cut
            bool fault;
        } cases[] = {
            {"SELECT hex(randomblob(20000000))", "Erro na consulta: um valor excede o limite de 1 MiB da resposta.",
             true},
            {"SELECT printf('%.*c', 400000000, 'x')",
             "Erro na consulta: instrução não permitida na consola: as funções printf e format não estão disponíveis",
             true},
            {"SELECT format('%.*c', 400000000, 'x')",
             "Erro na consulta: instrução não permitida na consola: as funções printf e format não estão disponíveis",
             true},
            {"SELECT length(zeroblob(20000000))", "Erro na consulta: um valor excede o limite de 1 MiB da resposta.",
             true},
            {"SELECT hex(randomblob(300000)) AS a, hex(randomblob(300000)) AS b",
             "(resultado limitado a 1 MiB: 0 linhas)", false},
            {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 50) "
             "SELECT x, hex(randomblob(50000)) FROM c",
             "(resultado limitado a 1 MiB: 10 linhas)", false},
            {"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 1500) SELECT x FROM c",
             "(resultado limitado a 1000 linhas)", false},
        };
        QStringList figures;
        for (const auto &k : cases) {
            QElapsedTimer c;
            c.start();
            const Reply r = su.call("QryDados", {{"Qry", QString::fromLatin1(k.sql)}, {"TpQry", "0"}});
            const qint64 ms = c.elapsed();
            if (k.fault) {
                EXPECT_EQ(r.faultText, QString::fromUtf8(k.answer)) << k.sql;
            } else {
                EXPECT_TRUE(r.ok()) << k.sql << r.faultText.toStdString();
                EXPECT_LE(r.text.size(), 1024 * 1024 + 100) << k.sql;
                EXPECT_EQ(r.text.trimmed().section(QLatin1Char('\n'), -1), QString::fromUtf8(k.answer)) << k.sql;
            }
            figures << QStringLiteral("%1 ms/%2 KB").arg(ms).arg((r.text.size() + r.faultText.size()) / 1024);
        }
        return QStringLiteral("7 statements answered in %1").arg(figures.join(QStringLiteral(", ")));
    });
}

} // namespace
