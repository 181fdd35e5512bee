/*
 * Runs the server over a locked data folder: the constructor loads the folder's configuration,
 * opens the database, builds the file store, outbox, service and endpoint in that order, purges,
 * then removes orphan files. run() starts a purger thread that purges every five minutes and then
 * runs the endpoint on the calling thread; start() does the same on a thread of its own, and
 * stop() sets the shared stop flag, wakes the purger, interrupts the service, stops the endpoint
 * and joins both threads. Log lines go to standard error as single escaped lines. seedDemo and
 * createAccount open a server on the folder only to use its service.
 */
#include "server/appserver.h"
#include "server/demo_application.h"
#include "server/endpoint/formats.h"
#include "server/security/tokens.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace kzq {

QByteArray logLine(const QDateTime &when, const QString &text)
{
    QString line = when.toString(Qt::ISODate);
    // Room for the separator, the newline and a few escapes, avoiding regrowth in the common case.
    line.reserve(line.size() + 1 + text.size() + 16);
    line += QLatin1Char(' ');
    static const char hex[] = "0123456789abcdef";
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        switch (u) {
        case u'\\':
            line += QLatin1String("\\\\");
            break;
        case u'\n':
            line += QLatin1String("\\n");
            break;
        case u'\r':
            line += QLatin1String("\\r");
            break;
        case u'\t':
            line += QLatin1String("\\t");
            break;
        default:
            // C0 controls and DEL take two hex digits; u is below 0x80 here, so u >> 4 stays
            // within the table.
            if (u < 0x20 || u == 0x7f) {
                line += QLatin1String("\\x");
                line += QLatin1Char(hex[u >> 4]);
                line += QLatin1Char(hex[u & 0xf]);
            } else if ((u >= 0x80 && u <= 0x9f) || u == 0x2028 || u == 0x2029) {
                line += QLatin1String("\\u");
                // C1 controls and the Unicode line and paragraph separators take four hex digits,
                // since some readers break lines on them.
                for (int shift = 12; shift >= 0; shift -= 4)
                    line += QLatin1Char(hex[(u >> shift) & 0xf]);
            } else {
                line += ch;
            }
        }
    }
    line += QLatin1Char('\n');
    return line.toUtf8();
}

void writeLog(const QString &text)
{
    const QByteArray line = logLine(QDateTime::currentDateTime(), text);
    // One mutex for all callers, so lines from different threads never interleave.
    static std::mutex m;
    std::lock_guard g(m);
    // One write takes a line of any length that a pipe or file has room for; what a full pipe leaves is written
    // next, still under the lock.
    for (qsizetype done = 0; done < line.size();) {
        const ssize_t n = ::write(STDERR_FILENO, line.constData() + done, size_t(line.size() - done));
        // A write cut short by a signal is retried from the same offset.
        if (n < 0 && errno == EINTR)
            continue;
        // Any other failure, or a write of nothing, drops the rest of the line without reporting.
        if (n <= 0)
            return;
        done += n;
    }
}

// Takes the lock on the folder, then builds the server as the other constructor does.
AppServer::AppServer(const QString &dataDir, bool logToStderr) : AppServer(DataFolderLock(dataDir), logToStderr) {}

AppServer::AppServer(DataFolderLock lock, bool logToStderr)
    : m_lock(std::move(lock)), m_config(ServerConfig::load(m_lock.dir()))
{
    // Permissions are set after the open, which may be what creates the file.
    m_db.open(m_config.databasePath());
    // The database holds password hashes and personal data: owner only.
    QFile::setPermissions(m_config.databasePath(), QFile::ReadOwner | QFile::WriteOwner);
    m_files = std::make_unique<FileStore>(m_config.filesDir());
    m_outbox = std::make_unique<Outbox>(m_config.outboxDir());
    m_service = std::make_unique<Service>(m_config, m_db, *m_files, *m_outbox);
    if (logToStderr)
        m_service->setLogger(writeLog);
    // Expired data and files no record refers to are cleared once before the endpoint exists, and
    // the purger then repeats the purge while the server runs.
    m_service->purge();
    m_service->removeOrphanFiles();
    m_endpoint = std::make_unique<Endpoint>(m_config, *m_service, *m_files);
}

AppServer::~AppServer()
{
    // Safe after an explicit stop(): the threads are joined only while joinable and the parts only
    // touched when built.
    stop();
}

void AppServer::bind(const QString &address, int port)
{
    m_endpoint->bind(address, port);
}

void AppServer::run()
{
    m_purger = std::thread([this] {
        // The lock is held only while waiting; wait_for returns true, ending the loop, once
        // m_stopping is set, and otherwise times out every five minutes.
        std::unique_lock lock(m_stopMutex);
        while (!m_stopCv.wait_for(lock, std::chrono::minutes(5), [this] { return m_stopping; })) {
            // Released during the purge so stop() can take the mutex and set the flag without
            // waiting for a long purge; interrupt() can then cut the purge short.
            lock.unlock();
            try {
                m_service->purge();
            } catch (const std::exception &e) {
                // A failed purge is logged and the loop carries on to the next period.
                m_service->log(QStringLiteral("purge failed: ") + QString::fromUtf8(e.what()));
            }
            lock.lock();
        }
    });
    m_endpoint->run();
}

void AppServer::start()
{
    m_thread = std::thread([this] { run(); });
}

void AppServer::stop()
{
    {
        // Setting the flag under the mutex means the purger either sees it in its predicate or is
        // already waiting and gets the notify.
        std::lock_guard g(m_stopMutex);
        m_stopping = true;
    }
    m_stopCv.notify_all();
    if (m_service)
        m_service->interrupt();
    if (m_endpoint)
        m_endpoint->stop();
    // The run thread is joined only after the endpoint is stopped, so endpoint's run can return.
    if (m_thread.joinable())
        m_thread.join();
    if (m_purger.joinable())
        m_purger.join();
}

std::vector<DemoAccount> seedDemo(const QString &dataDir)
{
    DataFolderLock lock(dataDir);
    // The demo serves the query console and the backup copy to the super-administrator on loopback: its
    // administrator, unless server.ini already names another account.
    {
        // The configuration is saved while the lock is held and before the server below loads it,
        // so the server starts with these settings.
        ServerConfig c = ServerConfig::load(lock.dir());
        c.enableQueryConsole = true;
        c.enableBackup = true;
        if (c.superAdminNif.isEmpty())
            c.superAdminNif = QStringLiteral("admin");
        c.save();
    }
    AppServer app(std::move(lock));
    Service &s = app.service();
    const int year = QDate::currentDate().year();
    // Both periods span the current local year, from 00:00:00 on 1 January to 23:59:59 on 31
    // December.
    const qint64 start = QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
    const qint64 end = QDateTime(QDate(year, 12, 31), QTime(23, 59, 59), Qt::LocalTime).toSecsSinceEpoch();
    s.setPeriod(QStringLiteral("E"), year, start, end);
    s.setPeriod(QStringLiteral("N"), year, start, end);

    std::vector<DemoAccount> out;
    // Each account gets a fresh 10-character temporary password, returned to the caller only when
    // the account was created.
    auto add = [&](const QString &role, const QString &user, const QString &nif, int flag, bool temporary) {
        const QString password = temporaryPassword(10);
        try {
            s.createAccount(user, nif, flag, password, temporary);
            out.push_back({role, user, password});
        } catch (const Refusal &) {
            out.push_back({role, user, QString()}); // kept as it was: a second seed changes no password
        }
    };
    const QString demoNif = QStringLiteral("503004642");
    s.putEntity(demoNif, QStringLiteral("Associação Cultural de Demonstração"), QStringLiteral("demo@exemplo.pt"),
                QStringLiteral("N"));
    // The entity signs in first with a temporary password and must change it (login answers flag 0).
    add(QStringLiteral("entidade"), demoNif, demoNif, 1, true);
    add(QStringLiteral("serviços"), QStringLiteral("servicos"), QStringLiteral("servicos"), 2, false);
    add(QStringLiteral("administrador"), QStringLiteral("admin"), QStringLiteral("admin"), 3, false);
    const QString super = app.config().superAdminNif;
    // Skipped when the super-administrator is the admin account already added, compared without
    // case.
    if (!super.isEmpty() && super.compare(QStringLiteral("admin"), Qt::CaseInsensitive) != 0)
        add(QStringLiteral("super-administrador"), super, super, 3, false);
    // One submitted application of the association, with its documents, and the evaluation grids of its kind, for
    // the back office to import and evaluate; sent once per data folder.
    const QString marker = QDir(dataDir).filePath(QStringLiteral(".seeded-submission"));
    // The marker is written only after both sends succeed, so an exception leaves it missing and
    // the next seed sends again.
    if (!QFileInfo::exists(marker)) {
        sendDemoGrids(s, app.endpoint(), QStringLiteral("admin"));
        sendDemoApplication(s, app.endpoint(), demoNif, year);
        QFile f(marker);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write " + marker.toStdString());
    }
    return out;
}

void createAccount(const QString &dataDir, const QString &user, const QString &nif, int flag, const QString &password,
                   bool temporary)
{
    createAccount(DataFolderLock(dataDir), user, nif, flag, password, temporary);
}

// Builds a whole server on the folder, with its startup purge, to create one account; exceptions
// from the service reach the caller and the lock is released when the server is destroyed on
// return.
void createAccount(DataFolderLock lock, const QString &user, const QString &nif, int flag, const QString &password,
                   bool temporary)
{
    AppServer app(std::move(lock));
    app.service().createAccount(user, nif, flag, password, temporary);
}

} // namespace kzq
