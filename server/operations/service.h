#pragma once
// The dispatcher of both services' operations. Service::call finds the operation's row in the operation table
// (service/operations.h: its parameters, its answer and its access level), checks the caller's session (the
// program's cookie) against that level, runs the handler the operation's group bound to it, and turns what the
// handler throws into the answer or the fault the client reads; refused calls are audited. The groups own their
// operations and the state of those: accounts (ops_accounts.h), entities (ops_entity.h), the application
// (ops_application.h), the documents and their files (ops_files.h), the administration (ops_admin.h), the query
// console (ops_console.h) and the database copy (ops_backup.h).
#include "server/operations/ops_accounts.h"
#include "server/operations/ops_admin.h"
#include "server/operations/ops_application.h"
#include "server/operations/ops_backup.h"
#include "server/operations/ops_console.h"
#include "server/operations/ops_entity.h"
#include "server/operations/ops_files.h"
#include "server/security/sessions.h"

#include <functional>

namespace kzq {

extern const char *const kRefusedText; // "Operação não autorizada: ..."

class Service
{
public:
    Service(const ServerConfig &config, Database &db, FileStore &files, Outbox &outbox);
    ~Service(); // writes the count of the refusals not audited one by one

    // Runs one operation. Throws Fault for what the client must see as a SOAP fault.
    Answer call(const QString &operation, const Params &params, const CallContext &ctx);

    // Whether the operation is served (the never-called ones are not).
    static bool isServed(const QString &operation);

    // Accounts made outside the wire (command line, tests). The password is given unscrambled.
    // Throws Refusal when the name is taken or invalid.
    void createAccount(const QString &user, const QString &nif, int flag, const QString &password,
                       bool temporary = false)
    {
        m_accounts.createAccount(user, nif, flag, password, temporary);
    }

    // Fixtures for the command line and tests, written straight to the database.
    void putEntity(const QString &nif, const QString &nome, const QString &email, const QString &tipo)
    {
        m_entities.putEntity(nif, nome, email, tipo);
    }
    // A session of the account at its stored level, as a sign-in with its own password opens one (the demo's
    // application is sent under it); answers the session's cookie value. Throws Refusal for an unknown account.
    QString openFixtureSession(const QString &user) { return m_accounts.openFixtureSession(user); }
    void setPeriod(const QString &tipo, int year, qint64 startUtc, qint64 endUtc)
    {
        m_admin.setPeriod(tipo, year, startUtc, endUtc);
    }

    void setLogger(std::function<void(const QString &)> log) { m_log.set(std::move(log)); }
    void log(const QString &line) const { m_log.write(line); }

    // Removes ended sessions, the drafts they left (and drafts older than a day), expired backup copies...
    void purge();
    // Removes partial uploads and stored files that no record names, except those a request still works on;
    // answers how many. Runs at start and with every purge.
    int removeOrphanFiles();
    qsizetype sessionCount() { return m_sessions.size(); }
    // Ends the long work in progress (the query console) when the server stops.
    void interrupt() { m_console.interrupt(); }

private:
    // The caller's session when it has the operation's level; else the refusal is audited and thrown as a Fault.
    Session authorize(const tv::service::OperationDef &op, const QString &name, const Params &p,
                      const CallContext &ctx);
    void audit(const CallContext &ctx, const QString &user, const QString &op, const QString &nif,
               const QString &detail, qsizetype detailLength = kAuditDetailLength)
    {
        m_audit.write(ctx, user, op, nif, detail, detailLength);
    }
    GroupContext groupContext();

    const ServerConfig m_config;
    Database &m_db;
    FileStore &m_files;
    Outbox &m_outbox;
    LogSink m_log;
    Audit m_audit;
    SessionStore m_sessions;
    Submissions m_submissions;

    // The groups, and the handler of every served operation.
    AccountOps m_accounts;
    EntityOps m_entities;
    ApplicationOps m_application;
    FileOps m_documents;
    AdminOps m_admin;
    ConsoleOps m_console;
    BackupOps m_backup;
    Routes m_routes;
};

} // namespace kzq
