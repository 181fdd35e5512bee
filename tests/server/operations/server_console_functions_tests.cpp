// The console's LIKE and GLOB answer as the server's SQLite does, over text, BLOB, number and NULL operands, with
// and without ESCAPE; the functions that read or register addresses of the server's memory are refused.
#include "server/testserver.h"
#include "tests/server/wire.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sqlite3.h>

namespace {

const QString kPassword = QStringLiteral("superior1");

// An operand as the statement writes it.
struct Operand
{
    enum Kind { Text, Blob, Number, Null } kind = Text;
    QByteArray bytes; // the text's or the blob's bytes (UTF-8 or not), or the number's digits

    QString sql() const
    {
        switch (kind) {
        case Blob:
            return QStringLiteral("X'%1'").arg(QString::fromLatin1(bytes.toHex()));
        case Number:
            return QString::fromLatin1(bytes);
        case Null:
            return QStringLiteral("NULL");
        default:
            return QStringLiteral("CAST(X'%1' AS TEXT)").arg(QString::fromLatin1(bytes.toHex()));
        }
    }
    std::string shown() const
    {
        switch (kind) {
        case Blob:
            return "x'" + bytes.toHex().toStdString() + "'";
        case Null:
            return "NULL";
        case Number:
            return bytes.toStdString();
        default:
            return "'" + bytes.toStdString() + "'";
        }
    }
};
Operand text(const char *t)
{
    return {Operand::Text, t};
}
Operand blob(const char *t)
{
    return {Operand::Blob, t};
}
Operand number(const char *t)
{
    return {Operand::Number, t};
}
const Operand kNull{Operand::Null, {}};

struct Case
{
    Operand pattern, value, escape = kNull; // an escape of one character (NULL: LIKE without ESCAPE)
};

// The statement that answers every form of both operators for a batch of cases, one row each.
QString batchSql(const QList<Case> &cases)
{
    QStringList rows;
    for (qsizetype i = 0; i < cases.size(); ++i)
        rows << QStringLiteral("(%1, %2, %3, %4)")
                    .arg(i)
                    .arg(cases[i].pattern.sql(), cases[i].value.sql(), cases[i].escape.sql());
    return QStringLiteral("WITH c(i, p, t, e) AS (VALUES ") + rows.join(QLatin1Char(',')) +
           QStringLiteral(") SELECT i, t LIKE p AS l, t NOT LIKE p AS nl, like(p, t) AS fl, t GLOB p AS g, "
                          "glob(p, t) AS fg, t LIKE p ESCAPE e AS le, like(p, t, e) AS fle FROM c ORDER BY i");
}

// The answer of SQLite's own on a connection of this test, written as the console writes it; a fault as the
// console words it.
QString sqliteAnswer(const QString &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_limit(db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 10'000);
    const QByteArray s = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, s.constData(), int(s.size()), &stmt, nullptr) != SQLITE_OK) {
        out = QStringLiteral("Erro na consulta: ") + QString::fromUtf8(sqlite3_errmsg(db));
    } else {
        QStringList header;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            header << QString::fromUtf8(sqlite3_column_name(stmt, c));
        out = header.join(QLatin1Char('\t')) + QLatin1Char('\n');
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)));
            out += row.join(QLatin1Char('\t')) + QLatin1Char('\n');
        }
        if (rc != SQLITE_DONE)
            out = QStringLiteral("Erro na consulta: ") + QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

class ServerConsoleFunctions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<kzq::TestServer>(m_dir.path() + QStringLiteral("/d"), [](kzq::ServerConfig &c) {
            c.superAdminNif = QStringLiteral("admin");
            c.enableQueryConsole = true;
            c.queryConsoleSeconds = 60;
        });
        m_server->createAccount(QStringLiteral("admin"), QStringLiteral("admin"), 3, kPassword);
        m_su = std::make_unique<srvtest::Wire>(m_server->port());
        ASSERT_EQ(m_su->login(QStringLiteral("admin"), kPassword), 3);
    }

    // The console's answer, or its fault's text.
    QString console(const QString &sql) const
    {
        const srvtest::Reply r = m_su->call("QryDados", {{"Qry", sql}, {"TpQry", "0"}});
        return r.isFault ? r.faultText : r.text;
    }

    // Every case through the console, in batches within the console's statement length, against SQLite's own.
    void expectAsSqlite(const QList<Case> &cases) const
    {
        for (qsizetype from = 0; from < cases.size();) {
            QList<Case> batch;
            while (from < cases.size()) {
                batch << cases[from];
                if (batchSql(batch).size() > 7900 && batch.size() > 1) {
                    batch.removeLast();
                    break;
                }
                ++from;
            }
            const QString sql = batchSql(batch);
            const QStringList ours = console(sql).split(QLatin1Char('\n'));
            const QStringList own = sqliteAnswer(sql).split(QLatin1Char('\n'));
            ASSERT_EQ(ours.size(), own.size())
                << ours.value(0).toStdString() << " against " << own.value(0).toStdString();
            for (qsizetype i = 0; i < ours.size(); ++i) {
                const Case *c = i >= 1 && i <= batch.size() ? &batch[i - 1] : nullptr;
                EXPECT_EQ(ours[i], own[i])
                    << (c ? c->value.shown() + " LIKE/GLOB " + c->pattern.shown() + " ESCAPE " + c->escape.shown()
                          : std::string("the header"));
            }
        }
    }

    QTemporaryDir m_dir;
    std::unique_ptr<kzq::TestServer> m_server;
    std::unique_ptr<srvtest::Wire> m_su;
};

TEST_F(ServerConsoleFunctions, LikeAndGlobAnswerAsSqlitesOwn)
{
    const QList<Case> cases = {
        // A BLOB on either side, a NULL on either side.
        {text("a"), blob("a")},
        {blob("a"), text("a")},
        {blob("a"), blob("a")},
        {text("%"), blob("abc")},
        {text("a%"), blob("abc"), text("\\")},
        {text("_"), blob("\xff")},
        {blob("%"), text("")},
        {text("a"), kNull},
        {kNull, text("a")},
        {text("a"), text("a"), blob("\\")},
        {text("a\\%"), text("a%"), blob("\\")},
        // Numbers, read as their text.
        {text("12%"), number("123")},
        {text("1_3"), number("123")},
        {number("123"), text("123")},
        {text("1.5%"), number("1.5")},
        // Text: wildcards, case folding (ASCII only), non-ASCII and what is no UTF-8.
        {text(""), text("")},
        {text(""), text("a")},
        {text("%"), text("")},
        {text("a%"), text("ABC")},
        {text("A*"), text("abc")},
        {text("%b%"), text("abc")},
        {text("a_c"), text("abc")},
        {text("a_c"), text("ac")},
        {text("%a%b%c"), text("xaybzc")},
        {text("%a%b%c"), text("xaybzcd")},
        {text("%%_%"), text("x")},
        {text("_%_"), text("x")},
        {text("%aa%aab"), text("aaaaaaaab")},
        {text("Ç%"), text("çá")},
        {text("ç%"), text("çá")},
        {text("_á"), text("çá")},
        {text("É"), text("é")},
        {text("\xff%"), text("\xff"
                             "a")},
        {text("\xc3%"), text("\xc3\xa1")},
        {text("\x80_"), text("\x80\x80")},
        {text("\xe2\x82\xac_"), text("\xe2\x82\xac\xe2\x82\xac")},
        // ESCAPE.
        {text("a\\%b"), text("a%b"), text("\\")},
        {text("a\\%b"), text("axb"), text("\\")},
        {text("a\\_b"), text("a_b"), text("\\")},
        {text("a\\\\b"), text("a\\b"), text("\\")},
        {text("abc\\"), text("abc"), text("\\")},
        {text("%\\"), text("abc"), text("\\")},
        {text("a%%b"), text("a%b"), text("%")},
        {text("a__b"), text("a_b"), text("_")},
        {text("aç%"), text("aÇx"), text("ç")},
        {text("a\xe2\x82\xac%"), text("a%"), text("\xe2\x82\xac")},
        // GLOB's sets and ranges.
        {text("*[^0-9]*"), text("123456789")},
        {text("*[^0-9]*"), text("12345678x")},
        {text("[a-c]x"), text("bx")},
        {text("[c-a]x"), text("cx")},
        {text("[c-a]x"), text("bx")},
        {text("[]]"), text("]")},
        {text("[^]]"), text("]")},
        {text("[]-a]"), text("-")},
        {text("[a-]"), text("-")},
        {text("[-a]"), text("-")},
        {text("[a-c-e]"), text("d")},
        {text("[a-c-e]"), text("-")},
        {text("[ç-ú]"), text("é")},
        {text("[abc"), text("a")},
        {text("*[abc"), text("xa")},
        {text("*[ab]"), text("xxb")},
        {text("*[ab]*"), text("xxx")},
        {text("[*]"), text("*")},
        {text("[?]?"), text("?x")},
        {text("*a*b"), text("aaab")},
        {text("*?"), text("")},
        {text("?*?"), text("ab")},
        {text("[^]"), text("x")},
        {text("["), text("")},
        {blob("[a]*"), blob("abc")},
    };
    expectAsSqlite(cases);

    // And many short operands made of the characters that mean something to either operator, of every kind.
    std::mt19937 random(20261217);
    const QList<QByteArray> parts = QByteArray("a A b % _ \\ * ? [ ] ^ - ç Ç \xe2\x82\xac \xff").split(' ');
    auto operand = [&](int most) {
        QByteArray t;
        for (int n = int(random() % (most + 1)); n > 0; --n)
            t += parts.at(int(random() % parts.size()));
        const unsigned kind = random() % 20;
        return Operand{kind < 15 ? Operand::Text : kind < 19 ? Operand::Blob : Operand::Null, t};
    };
    QList<Case> many;
    for (int i = 0; i < 400; ++i) {
        Case c{operand(6), operand(8)};
        if (i % 2)
            c.escape = i % 8 == 1 ? blob("\\") : text("\\");
        many << c;
    }
    expectAsSqlite(many);

    // An escape that is not one character is SQLite's own error.
    for (const char *escape : {"", "çç", "ab"}) {
        const QString sql = QStringLiteral("SELECT 'ab' LIKE 'ab' ESCAPE %1").arg(text(escape).sql());
        EXPECT_EQ(console(sql), sqliteAnswer(sql)) << escape;
        EXPECT_TRUE(console(sql).startsWith(QStringLiteral("Erro na consulta: ESCAPE"))) << escape;
    }
}

// fts3_tokenizer answers a tokenizer's address, and registers one from a blob; fts5 hands its interface by a
// pointer; load_extension runs a library's code. Each is refused before the statement runs, with the reason, in
// any spelling and wherever the statement calls it; other functions answer.
TEST_F(ServerConsoleFunctions, FunctionsThatHandAddressesAreRefused)
{
    const QString refused = QStringLiteral("Erro na consulta: instrução não permitida na consola: a função %1 não está "
                                           "disponível (lê ou regista endereços da memória do servidor)");
    const struct
    {
        const char *sql;
        const char *function;
    } cases[] = {
        {"SELECT hex(fts3_tokenizer('simple'))", "fts3_tokenizer"},
        {"SELECT FTS3_Tokenizer('simple')", "fts3_tokenizer"},
        {"SELECT fts3_tokenizer('meu', x'4141414141414141')", "fts3_tokenizer"},
        {"SELECT count(*) FROM conta WHERE fts3_tokenizer(utilizador) IS NOT NULL", "fts3_tokenizer"},
        {"WITH t(v) AS (SELECT fts3_tokenizer('porter')) SELECT length(v) FROM t", "fts3_tokenizer"},
        {"SELECT fts5(NULL)", "fts5"},
        {"SELECT load_extension('/nao/existe')", "load_extension"},
        {"SELECT load_extension('/nao/existe', 'entrada')", "load_extension"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(console(QString::fromUtf8(c.sql)), refused.arg(QLatin1String(c.function))) << c.sql;
    EXPECT_EQ(console(QStringLiteral("SELECT fts5_source_id() IS NOT NULL AS f, upper('ç') AS u")),
              QStringLiteral("f\tu\n1\tç\n"));
}

} // namespace
