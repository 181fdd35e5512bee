#pragma once
// One running KZQAppServer: configuration, database, files, outbox, operations and the HTTP endpoint.
#include "server/config.h"
#include "server/endpoint/endpoint.h"
#include "server/operations/service.h"
#include "server/store/db.h"
#include "server/store/storage.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kzq {

class AppServer
{
public:
    // Holds the data folder (DataFolderLock, before anything of it is read), then opens it, creating what it needs.
    // Throws DataFolderLock::InUse when another holds the folder, std::runtime_error when it cannot be used.
    explicit AppServer(const QString &dataDir, bool logToStderr = false);
    // The same over a folder already held.
    explicit AppServer(DataFolderLock lock, bool logToStderr = false);
    ~AppServer();
    AppServer(const AppServer &) = delete;
    AppServer &operator=(const AppServer &) = delete;

    const ServerConfig &config() const { return m_config; }
    Service &service() { return *m_service; }
    Database &database() { return m_db; }
    Endpoint &endpoint() { return *m_endpoint; }

    void bind(const QString &address, int port); // port 0: a free port
    int port() const { return m_endpoint->port(); }
    void run();   // serves on the calling thread until stop()
    void start(); // serves on a thread of its own
    void stop();

private:
    DataFolderLock m_lock; // first: taken before, and dropped after, everything else of the folder
    ServerConfig m_config;
    Database m_db;
    std::unique_ptr<FileStore> m_files;
    std::unique_ptr<Outbox> m_outbox;
    std::unique_ptr<Service> m_service;
    std::unique_ptr<Endpoint> m_endpoint;
    std::thread m_thread;
    std::thread m_purger;
    std::mutex m_stopMutex;
    std::condition_variable m_stopCv;
    bool m_stopping = false;
};

// One entry of the server's log as one line: the local time to the second in ISO 8601, a blank, the text and the
// line end. Whatever in the text could end or disguise a line is escaped, so that an entry stays one line whatever a
// request put into it: a backslash as "\\", line feed, carriage return and tab as "\n", "\r" and "\t", another
// control character of ASCII as "\x" and two hexadecimal digits, one of the C1 set and the line and paragraph
// separators as "\u" and four.
QByteArray logLine(const QDateTime &when, const QString &text);
// Writes an entry with the time now to standard error whole: the whole line in one write(2), the writers of every
// thread one after another, so that entries of concurrent calls never run together or break apart.
void writeLog(const QString &text);

struct DemoAccount
{
    QString role; // "entidade", "serviços", "administrador", "super-administrador"
    QString user;
    QString password; // shown once; the entity's is a temporary one
};

// The demo data: settings, open periods of the current year for both kinds, a demo entity with its account,
// a back-office account and an administrator (and the super-administrator when server.ini names one).
std::vector<DemoAccount> seedDemo(const QString &dataDir);

// An account made outside the wire (command line, tests); the password is given unscrambled.
// Throws Refusal (a std::runtime_error) when the name is taken or invalid.
void createAccount(const QString &dataDir, const QString &user, const QString &nif, int flag, const QString &password,
                   bool temporary = false);
// The same in a folder already held.
void createAccount(DataFolderLock lock, const QString &user, const QString &nif, int flag, const QString &password,
                   bool temporary = false);

} // namespace kzq
