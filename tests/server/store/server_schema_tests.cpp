// The database's schema version: a database of the first version, holding a submitted application, upgrades in
// place with every row whole and works as a new one; a database of a newer version is refused and left untouched.
#include "server/store/db.h"
#include "tests/server/fixture.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <sqlite3.h>

using namespace srvtest;

namespace {

// A connection of the test's own, apart from the server's.
class Raw
{
public:
    explicit Raw(const QString &path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path.toStdString() << ": " << sqlite3_errmsg(m_db);
    }
    ~Raw() { sqlite3_close(m_db); }
    Raw(const Raw &) = delete;
    Raw &operator=(const Raw &) = delete;

    void exec(const QByteArray &sql)
    {
        char *err = nullptr;
        if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &err) != SQLITE_OK)
            ADD_FAILURE() << sql.left(200).toStdString() << ": " << (err ? err : "?");
        sqlite3_free(err);
    }
    // Every row of the statement, each value tagged with its type, one text per row.
    QStringList rows(const QByteArray &sql, const QString &bound = QString())
    {
        QStringList out;
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &s, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql.toStdString() << ": " << sqlite3_errmsg(m_db);
            return out;
        }
        const QByteArray b = bound.toUtf8();
        if (!bound.isNull())
            sqlite3_bind_text(s, 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList values;
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                const auto *p = static_cast<const char *>(sqlite3_column_blob(s, c));
                const QByteArray v(p ? p : "", sqlite3_column_bytes(s, c));
                values << QString::number(sqlite3_column_type(s, c)) + QLatin1Char(':') +
                              QString::fromLatin1(v.toHex());
            }
            out << values.join(QLatin1Char('|'));
        }
        sqlite3_finalize(s);
        return out;
    }
    QString value(const QByteArray &sql)
    {
        sqlite3_stmt *s = nullptr;
        QString v;
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
            v = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return v;
    }
    QStringList tables() { return names("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"); }
    QStringList columns(const QString &table)
    {
        return names("SELECT name FROM pragma_table_info(?) ORDER BY cid", table);
    }

private:
    QStringList names(const QByteArray &sql, const QString &bound = QString())
    {
        QStringList out;
        for (const QString &row : rows(sql, bound))
            out << QString::fromUtf8(QByteArray::fromHex(row.section(QLatin1Char(':'), 1).toLatin1()));
        return out;
    }
    sqlite3 *m_db = nullptr;
};

// The tables of a database with their columns.
using Layout = QList<QPair<QString, QStringList>>;

Layout layoutOf(const QString &path)
{
    Raw db(path, SQLITE_OPEN_READONLY);
    Layout out;
    for (const QString &t : db.tables())
        out.append({t, db.columns(t)});
    return out;
}

// The whole content of the given tables and columns, table by table in row order.
QStringList dump(const QString &path, const Layout &layout)
{
    Raw db(path, SQLITE_OPEN_READONLY);
    QStringList out;
    for (const auto &[table, columns] : layout) {
        out << QStringLiteral("== ") + table;
        out << db.rows("SELECT \"" + columns.join(QStringLiteral("\",\"")).toUtf8() + "\" FROM \"" + table.toUtf8() +
                       "\" ORDER BY rowid");
    }
    return out;
}

// Rebuilds the database at `path` as a database of the first schema version, made by that version's own
// statements, holding the rows its tables had.
void rebuildAsVersion1(const QString &path)
{
    const QString source = path + QStringLiteral(".fonte");
    ASSERT_TRUE(QFile::rename(path, source));
    {
        Raw db(path);
        db.exec("BEGIN");
        db.exec(kzq::schemaUpgrade(1));
        db.exec("PRAGMA user_version = 1");
        db.exec("ATTACH DATABASE '" + QFile::encodeName(source).replace('\'', "''") + "' AS fonte");
        for (const QString &t : db.tables()) {
            const QByteArray cols = "\"" + db.columns(t).join(QStringLiteral("\",\"")).toUtf8() + "\"";
            db.exec("DELETE FROM main.\"" + t.toUtf8() + "\"");
            db.exec("INSERT INTO main.\"" + t.toUtf8() + "\" (" + cols + ") SELECT " + cols + " FROM fonte.\"" +
                    t.toUtf8() + "\" ORDER BY rowid");
        }
        db.exec("COMMIT");
        db.exec("DETACH DATABASE fonte");
    }
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(source + QString::fromLatin1(suffix));
}

class SchemaTest : public ServerTest
{
protected:
    QString databasePath() const { return dataDir() + QStringLiteral("/kzq.sqlite"); }
};

} // namespace

TEST_F(SchemaTest, Version1DatabaseUpgradesWithItsRowsWhole)
{
    // A submitted application with its documents, accounts, entities and periods, in a database of version 1.
    const Application first{QLatin1Char('T'), 2, 2, 2, QStringLiteral("A")};
    ASSERT_EQ(sendApplication(entity(), kNif, first).size(), 33);
    m_server.reset();
    rebuildAsVersion1(databasePath());
    {
        Raw db(databasePath(), SQLITE_OPEN_READONLY);
        ASSERT_EQ(db.value("PRAGMA user_version"), QStringLiteral("1"));
        ASSERT_FALSE(db.tables().contains(QStringLiteral("entidade_rascunho")));
        for (const char *t : {"submissao", "documentos", "ficheiro", "orcam_apoio_financeiro", "conta", "entidade"})
            EXPECT_NE(db.value("SELECT count(*) FROM " + QByteArray(t)), QStringLiteral("0")) << t;
    }
    const Layout v1 = layoutOf(databasePath());
    const QStringList before = dump(databasePath(), v1);

    m_server = std::make_unique<kzq::TestServer>(dataDir());

    // Every row of version 1 is there as it was, in the columns version 1 had; the later versions' additions
    // are there.
    EXPECT_EQ(dump(databasePath(), v1), before);
    {
        Raw db(databasePath(), SQLITE_OPEN_READONLY);
        EXPECT_EQ(db.value("PRAGMA user_version"), QString::number(kzq::kSchemaVersion));
        EXPECT_EQ(db.value("PRAGMA integrity_check"), QStringLiteral("ok"));
        EXPECT_TRUE(db.tables().contains(QStringLiteral("entidade_rascunho")));
        EXPECT_TRUE(db.tables().contains(QStringLiteral("sessao")));
        EXPECT_EQ(db.tables().size(), v1.size() + 2);
    }

    // The old submission reads back whole, documents included, and the accounts sign in as before.
    expectApplication(office(), kNif, first);
    // A new submission goes through the later versions' staging of the entity and replaces the old one.
    const Wire w = entity();
    const Application second{QLatin1Char('M'), 3, 3, 3, QStringLiteral("B")};
    ASSERT_EQ(sendApplication(w, kNif, second).size(), 33);
    expectApplication(office(), kNif, second);
    EXPECT_EQ(record(w.call("LeEntidade", {{"NIF", kNif}}).text).value(QStringLiteral("nomeentidade")),
              QStringLiteral("Associação B"));
    Raw db(databasePath(), SQLITE_OPEN_READONLY);
    EXPECT_EQ(db.value("SELECT count(*) FROM entidade_rascunho"), QStringLiteral("0"));
    EXPECT_EQ(db.value("SELECT count(*) FROM submissao"), QStringLiteral("1"));
}

TEST_F(SchemaTest, NewerDatabaseIsRefusedUntouched)
{
    ASSERT_EQ(sendApplication(entity(), kNif, Application{}).size(), 33);
    m_server.reset();
    {
        Raw db(databasePath());
        db.exec("PRAGMA journal_mode = DELETE");
        db.exec("PRAGMA user_version = " + QByteArray::number(kzq::kSchemaVersion + 1));
    }
    auto bytes = [&] {
        QFile f(databasePath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    };
    const QByteArray before = bytes();
    const QStringList files = QDir(dataDir()).entryList(QDir::Files | QDir::Hidden);

    try {
        kzq::TestServer refused(dataDir());
        ADD_FAILURE() << "a database of a newer version was opened";
    } catch (const kzq::DbError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("a base de dados \"%1\" tem a versão %2 do esquema, mais recente do que a versão %3 "
                                 "que este servidor conhece; não foi alterada. Use a versão do servidor que a criou.")
                      .arg(databasePath())
                      .arg(kzq::kSchemaVersion + 1)
                      .arg(kzq::kSchemaVersion));
    }
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(QDir(dataDir()).entryList(QDir::Files | QDir::Hidden), files);
    Raw db(databasePath(), SQLITE_OPEN_READONLY);
    EXPECT_EQ(db.value("PRAGMA journal_mode"), QStringLiteral("delete"));
    EXPECT_EQ(db.value("SELECT count(*) FROM submissao"), QStringLiteral("1"));
}
