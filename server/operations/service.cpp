#include "server/operations/service.h"
#include "server/endpoint/formats.h"
#include "server/security/clock.h"
#include "server/security/hashing.h"
#include "service/operations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cassert>

namespace kzq {

using tv::service::AccessLevel;
using tv::service::OperationDef;
using tv::service::ResultKind;

const char *const kRefusedText = "Operação não autorizada: inicie sessão com um utilizador autorizado.";

Service::Service(const ServerConfig &config, Database &db, FileStore &files, Outbox &outbox)
    : m_config(config), m_db(db), m_files(files), m_outbox(outbox), m_audit(db), m_sessions(db, config.sessionIdle()),
      m_submissions(db, files), m_accounts(groupContext(), m_sessions), m_entities(groupContext()),
      m_application(groupContext(), m_entities),
      m_documents(groupContext(), [this](const QString &name) { return m_backup.copyPath(name); }),
      m_admin(groupContext()), m_console(groupContext()), m_backup(groupContext(), [this] { purge(); })
{
    configureHashing(HashParameters{config.argon2MemoryKib, config.argon2Iterations}, config.hashThreads);
    m_accounts.addRoutes(m_routes);
    m_entities.addRoutes(m_routes);
    m_application.addRoutes(m_routes);
    m_documents.addRoutes(m_routes);
    m_admin.addRoutes(m_routes);
    m_console.addRoutes(m_routes);
    m_backup.addRoutes(m_routes);
    // Every call below relies on it: a served operation without a handler or a level is a programming error.
    m_routes.checkComplete();
}

Service::~Service()
{
    try {
        m_audit.writeUnaudited();
    } catch (const std::exception &e) {
        log(QStringLiteral("audit: the count of unaudited refusals was not written: %1")
                .arg(QString::fromUtf8(e.what())));
    }
}

GroupContext Service::groupContext()
{
    return GroupContext{m_config, m_db, m_files, m_outbox, m_audit, m_submissions, m_log};
}

bool Service::isServed(const QString &operation)
{
    // The routes are complete (checked when a Service is made): an operation is served when its row says so.
    static const QSet<QString> served = [] {
        QSet<QString> names;
        for (const auto iface : {tv::service::Interface::Data, tv::service::Interface::Transf})
            for (const OperationDef &op : tv::service::operations(iface))
                if (!op.neverCalled)
                    names.insert(op.qname());
        return names;
    }();
    return served.contains(operation);
}

Answer Service::call(const QString &operation, const Params &params, const CallContext &ctx)
{
    const Routes::Route *route = m_routes.find(operation);
    if (!route)
        throw Fault(QStringLiteral("Operação não suportada."));
    const OperationDef &op = *route->op;
    assert(!op.neverCalled && op.access != AccessLevel::None);
    try {
        // Disabled features answer as such to everyone, before any level is looked at.
        if (operation == QLatin1String("QryDados") && !m_config.enableQueryConsole)
            throw Fault(QStringLiteral("Consola de consultas desativada no servidor."));
        if (operation == QLatin1String("CpBD") && !m_config.enableBackup)
            return Answer::ofText(QStringLiteral("Erro: cópia de segurança desativada no servidor."));
        const Session who = authorize(op, operation, params, ctx);
        return route->handler(params, ctx, who);
    } catch (const Refusal &r) {
        // A Boolean answer has no room for a text: its refusal is false.
        return op.kind == ResultKind::Boolean ? Answer::ofBool(false) : Answer::ofText(r.text());
    } catch (const HashingBusy &) {
        log(QStringLiteral("%1 %2 refused: hashing busy").arg(ctx.peer, operation));
        throw Fault(QString::fromUtf8(tv::service::kServerBusyText),
                    QString::fromLatin1(tv::service::kServerBusyFaultCode));
    } catch (const DbError &e) {
        log(QStringLiteral("%1 %2: database error: %3").arg(ctx.peer, operation, QString::fromUtf8(e.what())));
        if (e.isFull())
            throw Fault(QStringLiteral("Os dados não foram guardados: o disco do servidor pode estar cheio."));
        throw Fault(QStringLiteral("Erro interno do servidor."));
    } catch (const Fault &) {
        throw;
    } catch (const std::exception &e) {
        log(QStringLiteral("%1 %2: internal error: %3").arg(ctx.peer, operation, QString::fromUtf8(e.what())));
        throw Fault(QStringLiteral("Erro interno do servidor."));
    }
}

Session Service::authorize(const OperationDef &op, const QString &name, const Params &p, const CallContext &ctx)
{
    AccessLevel level = op.access;
    QString nif;
    if (level == AccessLevel::Read || level == AccessLevel::Write)
        nif = p.str("NIF");
    // The backup copies travel through DownloadFile under NIF "0" and Tipo "0".
    if (name == QLatin1String("DownloadFile") && nif == QLatin1String("0") && p.str("Tipo") == QLatin1String("0")) {
        if (!m_config.enableBackup)
            throw Fault(QStringLiteral("Ficheiro não encontrado."));
        level = AccessLevel::SuperAdmin;
    }
    if (level == AccessLevel::Public)
        return Session{};
    // Only the program's own session counts: a sign-in made by another program never grants anything here.
    const std::optional<Session> found = m_sessions.find(ctx.sessionToken, nowSeconds());
    bool ok = false;
    if (found) {
        const Session &s = *found;
        switch (level) {
        case AccessLevel::None: // not served: never routed
            assert(false);
            break;
        case AccessLevel::Public:
            ok = true;
            break;
        case AccessLevel::Read:
            ok = s.flag >= 2 || (s.nif == nif && !nif.isEmpty());
            break;
        case AccessLevel::Write:
            ok = s.flag == 1 && s.nif == nif && !nif.isEmpty();
            break;
        case AccessLevel::BackOffice:
            ok = s.flag >= 2;
            break;
        case AccessLevel::Admin:
            ok = s.flag == 3;
            break;
        case AccessLevel::SuperAdmin:
            ok = s.flag == 3 && ctx.loopback && !m_config.superAdminNif.isEmpty() &&
                 s.user.compare(m_config.superAdminNif, Qt::CaseInsensitive) == 0;
            break;
        }
        if (ok)
            return s;
    }
    const bool ended = !found && !ctx.sessionToken.isEmpty();
    m_audit.refusal(ctx, found ? found->user : QString(), name, nif,
                    ended ? QStringLiteral("recusada: sessão terminada") : QStringLiteral("recusada: nível de acesso"));
    log(QStringLiteral("%1 %2: refused (%3)")
            .arg(ctx.peer, name, ended ? QStringLiteral("session ended") : QStringLiteral("access level")));
    // The program sent a cookie the server no longer knows: it is told that its session ended, not that it lacks
    // a level, so that it can ask its user to sign in again.
    if (ended)
        throw Fault(QString::fromUtf8(tv::service::kSessionEndedText),
                    QString::fromLatin1(tv::service::kSessionEndedFaultCode));
    throw Fault(QString::fromUtf8(kRefusedText));
}

int Service::removeOrphanFiles()
{
    // Partial uploads and files whose transaction never came (a crash); those still in flight are kept.
    return m_files.removeOrphans([this] {
        QSet<QString> known;
        auto g = m_db.lock();
        auto q = m_db.query("SELECT chave FROM ficheiro");
        while (q.next())
            known.insert(q.text(0));
        return known;
    });
}

void Service::purge()
{
    const qint64 now = nowSeconds();
    QStringList keys;
    {
        WriteTransaction tx(m_db);
        QList<qint64> old;
        m_sessions.prune(now);
        // A draft lasts at most a day, and no longer than the session sending it (a run killed part-way).
        {
            auto q = m_db.query("SELECT id FROM submissao WHERE estado='aberta' AND (aberta_em < ? OR sessao IS NULL"
                                " OR sessao NOT IN (SELECT chave FROM sessao))",
                                now - 24 * 3600);
            while (q.next())
                old << q.integer(0);
        }
        for (qint64 sid : old)
            keys += m_submissions.deleteSubmission(sid);
        m_db.exec("UPDATE conta SET pwd_temp_hash=NULL, pwd_temp_expira=NULL WHERE pwd_temp_expira < ?", now);
        m_db.exec("DELETE FROM auditoria WHERE quando < ?", now - qint64(m_config.auditRetentionDays) * 86400);
        tx.commit();
    }
    m_submissions.removeFiles(keys);
    removeOrphanFiles();
    m_accounts.prune(now);
    m_audit.prune(now);
    m_audit.writeUnaudited();
    // Mails hold temporary passwords in clear: they do not stay longer than a week.
    for (const QFileInfo &fi : QDir(m_outbox.dir()).entryInfoList(QDir::Files))
        if (fi.lastModified().toSecsSinceEpoch() < now - 7 * 86400)
            QFile::remove(fi.filePath());
    m_backup.removeExpired(now);
}

} // namespace kzq
