#pragma once
// Thin SQLite layer: one connection per database, serialised by a mutex; prepared statements only.
#include <QByteArray>
#include <QString>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace kzq {

// The schema version this server reads and writes (PRAGMA user_version).
constexpr int kSchemaVersion = 4;

// The statements that take a database from version `version` - 1 to `version` (1: the first tables, from an empty
// file); nullptr for a version this server does not know.
const char *schemaUpgrade(int version);

class DbError : public std::runtime_error
{
public:
    explicit DbError(const std::string &what, int code = 0) : std::runtime_error(what), m_code(code) {}
    int code() const { return m_code; }
    bool isConstraint() const;
    // The database's disk had no room for the write (it was rolled back whole).
    bool isFull() const;

private:
    int m_code;
};

class Stmt
{
public:
    Stmt(sqlite3 *db, const char *sql);
    ~Stmt();
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    Stmt(Stmt &&other) noexcept;

    Stmt &bind(int index, const QString &value);
    Stmt &bind(int index, const char *value) { return bind(index, QString::fromUtf8(value)); }
    Stmt &bind(int index, qint64 value);
    Stmt &bind(int index, int value) { return bind(index, qint64(value)); }
    Stmt &bind(int index, std::nullptr_t);
    Stmt &bind(int index, const std::optional<QString> &value);
    Stmt &bind(int index, const std::optional<qint64> &value);
    Stmt &bindBlob(int index, const QByteArray &value);

    template <class... A> Stmt &bindAll(A &&...args)
    {
        int i = 1;
        (bind(i++, std::forward<A>(args)), ...);
        return *this;
    }

    // True while a row is available.
    bool next();
    // Runs to completion; answers the number of rows changed.
    int run();

    QString text(int col) const;
    qint64 integer(int col) const;
    bool isNull(int col) const;
    QByteArray blob(int col) const;
    int columnCount() const;
    QString columnName(int col) const;

    sqlite3_stmt *handle() const { return m_stmt; }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

class Database
{
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens (creating when missing) and brings the schema up to date. A database of a newer schema than
    // kSchemaVersion is refused before anything is written to it.
    void open(const QString &path);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }

    std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock<std::recursive_mutex>(m_mutex); }

    template <class... A> Stmt query(const char *sql, A &&...args)
    {
        Stmt s(m_db, sql);
        s.bindAll(std::forward<A>(args)...);
        return s;
    }
    template <class... A> int exec(const char *sql, A &&...args) { return query(sql, std::forward<A>(args)...).run(); }

    qint64 lastInsertId() const;
    sqlite3 *handle() const { return m_db; }

    // Consistent copy of the whole database into a new file (online backup API).
    void backupTo(const QString &target);

private:
    qint64 schemaVersion() const;
    void migrate();

    sqlite3 *m_db = nullptr;
    QString m_path;
    std::recursive_mutex m_mutex;
};

// Holds the database lock and an immediate transaction; rolls back unless committed.
class WriteTransaction
{
public:
    explicit WriteTransaction(Database &db);
    ~WriteTransaction();
    void commit();

private:
    Database &m_db;
    std::unique_lock<std::recursive_mutex> m_lock;
    bool m_done = false;
};

} // namespace kzq
