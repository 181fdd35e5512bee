#include "server/operations/service.h"
#include "server/endpoint/formats.h"
#include "service/operations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <iostream>

namespace kzq {

const char *const kRefusedText = "Operação não autorizada: inicie sessão com um utilizador autorizado.";

namespace {
constexpr qint64 kTempPasswordSeconds = 72 * 3600;
constexpr qint64 kUseAfterLoginSeconds = 5 * 60;
// Longest inputs a sign-in looks at: longer ones are refused before any hashing.
constexpr qsizetype kMaxUserLength = 50;
constexpr qsizetype kMaxScrambledLength = 64 * 7;

// Audit fields are cut to these lengths: a refused call never stores what its caller chose to send.
constexpr qsizetype kAuditPeer = 64, kAuditUser = 64, kAuditOp = 64, kAuditNif = 20;
// The operation column of the period's row of the refusals audited only by their count.
const QString kUnauditedOp = QStringLiteral("(recusas sem registo)");

QString localDateTime(qint64 utc)
{
    return formatDateTimeAt(utc, QDateTime::fromSecsSinceEpoch(utc).toLocalTime().offsetFromUtc() / 60);
}

QString cut(const QString &s, qsizetype n)
{
    return s.size() <= n ? s : s.left(n - 1) + QChar(0x2026);
}
} // namespace

Service::Service(const ServerConfig &config, Database &db, FileStore &files, Outbox &outbox)
    : m_config(config), m_db(db), m_files(files), m_outbox(outbox), m_sessions(db, config.sessionIdle()),
      m_loginThrottle(config.loginFailuresPerUser, config.loginLockoutSeconds),
      m_peerThrottle(config.loginFailuresPerAddress, config.loginLockoutSeconds), m_devices(config.deviceKeyPath()),
      m_deviceThrottle(config.loginFailuresPerUser, config.loginLockoutSeconds),
      m_auditThrottle(kAuditRefusalsPerGroup, kAuditPeriodSeconds), m_mailThrottle(1, 10 * 60)
{
    configureHashing(HashParameters{config.argon2MemoryKib, config.argon2Iterations}, config.hashThreads);
}

Service::~Service()
{
    try {
        std::lock_guard g(m_refusalsMutex);
        writeUnauditedRefusals();
    } catch (const std::exception &e) {
        log(QStringLiteral("audit: the count of unaudited refusals was not written: %1")
                .arg(QString::fromUtf8(e.what())));
    }
}

const QHash<QString, Service::OpInfo> &Service::table()
{
    using S = Service;
    static const QHash<QString, OpInfo> ops = {
        {QStringLiteral("leConfiguracoes"), {Level::Public, &S::leConfiguracoes, false}},
        {QStringLiteral("InserirConfiguracoes"), {Level::Admin, &S::InserirConfiguracoes, false}},
        {QStringLiteral("lePrazos"), {Level::Public, &S::lePrazos, false}},
        {QStringLiteral("InserirPrazos"), {Level::Admin, &S::InserirPrazos, false}},
        {QStringLiteral("ValidaPrazos"), {Level::Public, &S::ValidaPrazos, false}},
        {QStringLiteral("login"), {Level::Public, &S::login, false}},
        {QStringLiteral("InserirUtilizacao"), {Level::Public, &S::InserirUtilizacao, false}},
        {QStringLiteral("VerificaUser"), {Level::Admin, &S::VerificaUser, false}},
        {QStringLiteral("Alteralogin"), {Level::Public, &S::Alteralogin, false}},
        {QStringLiteral("Crialogin"), {Level::Admin, &S::Crialogin, false}},
        {QStringLiteral("EnviamailPwd"), {Level::Public, &S::EnviamailPwd, true}},
        {QStringLiteral("InserirEntidadeNova"), {Level::BackOffice, &S::InserirEntidadeNova, false}},
        {QStringLiteral("InserirEntidade"), {Level::Write, &S::InserirEntidade, false}},
        {QStringLiteral("LeEntidade"), {Level::Read, &S::LeEntidade, false}},
        {QStringLiteral("LeEntidadeSeq"), {Level::BackOffice, &S::LeEntidadeSeq, false}},
        {QStringLiteral("LeEntidadeHistorial"), {Level::Read, &S::LeEntidadeHistorial, false}},
        {QStringLiteral("AlteraTipoEntidade"), {Level::BackOffice, &S::AlteraTipoEntidade, false}},
        {QStringLiteral("AlteraEMailEntidade"), {Level::BackOffice, &S::AlteraEMailEntidade, false}},
        {QStringLiteral("InicioSubmissao"), {Level::Write, &S::InicioSubmissao, false}},
        {QStringLiteral("Submeter"), {Level::Write, &S::Submeter, false}},
        {QStringLiteral("leSubmissoes"), {Level::Read, &S::leSubmissoes, false}},
        {QStringLiteral("InserirModalidade_Candidatura"), {Level::Write, &S::InserirModalidade_Candidatura, false}},
        {QStringLiteral("LeModalidade_Candidatura"), {Level::Read, &S::LeModalidade_Candidatura, false}},
        {QStringLiteral("InserirEspacos_Trabalho"), {Level::Write, &S::InserirEspacos_Trabalho, false}},
        {QStringLiteral("LeEspacos_Trabalho"), {Level::Read, &S::LeEspacos_Trabalho, false}},
        {QStringLiteral("InserirAtividades_Ano_Anterior"), {Level::Write, &S::InserirAtividades_Ano_Anterior, false}},
        {QStringLiteral("LeAtividades_Ano_Anterior"), {Level::Read, &S::LeAtividades_Ano_Anterior, false}},
        {QStringLiteral("InserirParticipacoes_Eventos_Camara"),
         {Level::Write, &S::InserirParticipacoes_Eventos_Camara, false}},
        {QStringLiteral("LeParticipacoes_Eventos_Camara"), {Level::Read, &S::LeParticipacoes_Eventos_Camara, false}},
        {QStringLiteral("InserirAtividades_A_Desenvolver"), {Level::Write, &S::InserirAtividades_A_Desenvolver, false}},
        {QStringLiteral("LeAtividades_A_Desenvolver"), {Level::Read, &S::LeAtividades_A_Desenvolver, false}},
        {QStringLiteral("InserirJustificacao_Candidatura"), {Level::Write, &S::InserirJustificacao_Candidatura, false}},
        {QStringLiteral("LeJustificacao_Candidatura"), {Level::Read, &S::LeJustificacao_Candidatura, false}},
        {QStringLiteral("InserirApoio_Ano_Anterior"), {Level::Write, &S::InserirApoio_Ano_Anterior, false}},
        {QStringLiteral("LeApoio_Ano_Anterior"), {Level::Read, &S::LeApoio_Ano_Anterior, false}},
        {QStringLiteral("InserirApoio_Ano_Anterior_Outros"),
         {Level::Write, &S::InserirApoio_Ano_Anterior_Outros, false}},
        {QStringLiteral("LeApoio_Ano_Anterior_Outros"), {Level::Read, &S::LeApoio_Ano_Anterior_Outros, false}},
        {QStringLiteral("InserirOrcam_Apoio_Financeiro"), {Level::Write, &S::InserirOrcam_Apoio_Financeiro, false}},
        {QStringLiteral("LeOrcam_Apoio_Financeiro"), {Level::Read, &S::LeOrcam_Apoio_Financeiro, false}},
        {QStringLiteral("InserirAuto_Avaliacao"), {Level::Write, &S::InserirAuto_Avaliacao, false}},
        {QStringLiteral("LeAuto_Avaliacao"), {Level::Read, &S::LeAuto_Avaliacao, false}},
        {QStringLiteral("InserirApoio_Financeiro"), {Level::Write, &S::InserirApoio_Financeiro, false}},
        {QStringLiteral("LeApoio_Financeiro"), {Level::Read, &S::LeApoio_Financeiro, false}},
        {QStringLiteral("InserirDocumentos"), {Level::Write, &S::InserirDocumentos, false}},
        {QStringLiteral("LeDocumentos"), {Level::Read, &S::LeDocumentos, false}},
        {QStringLiteral("UploadFile"), {Level::Write, &S::UploadFile, true}},
        {QStringLiteral("DownloadFile"), {Level::Read, &S::DownloadFile, false}},
        {QStringLiteral("LeGrelhas_Avaliacao"), {Level::BackOffice, &S::LeGrelhas_Avaliacao, false}},
        {QStringLiteral("InserirGrelhas_Avaliacao"), {Level::BackOffice, &S::InserirGrelhas_Avaliacao, false}},
        {QStringLiteral("LeConfig_Grelhas_Avaliacao"), {Level::BackOffice, &S::LeConfig_Grelhas_Avaliacao, false}},
        {QStringLiteral("AtualizaConfig_Grelhas_Avaliacao"),
         {Level::BackOffice, &S::AtualizaConfig_Grelhas_Avaliacao, false}},
        {QStringLiteral("AtualizaJustificacoes"), {Level::BackOffice, &S::AtualizaJustificacoes, false}},
        {QStringLiteral("QryDados"), {Level::SuperAdmin, &S::QryDados, false}},
        {QStringLiteral("CpBD"), {Level::SuperAdmin, &S::CpBD, false}},
    };
    return ops;
}

bool Service::isServed(const QString &operation)
{
    return table().contains(operation);
}

void Service::log(const QString &line) const
{
    if (m_log)
        m_log(line);
}

Answer Service::call(const QString &operation, const Params &params, const CallContext &ctx)
{
    const auto it = table().constFind(operation);
    if (it == table().constEnd())
        throw Fault(QStringLiteral("Operação não suportada."));
    const OpInfo &info = *it;
    try {
        // Disabled features answer as such to everyone, before any level is looked at.
        if (operation == QLatin1String("QryDados") && !m_config.enableQueryConsole)
            throw Fault(QStringLiteral("Consola de consultas desativada no servidor."));
        if (operation == QLatin1String("CpBD") && !m_config.enableBackup)
            return Answer::ofText(QStringLiteral("Erro: cópia de segurança desativada no servidor."));
        const Session who = authorize(info, operation, params, ctx);
        return (this->*info.handler)(params, ctx, who);
    } catch (const Refusal &r) {
        return info.boolean ? Answer::ofBool(false) : Answer::ofText(r.text());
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

Session Service::authorize(const OpInfo &info, const QString &op, const Params &p, const CallContext &ctx)
{
    Level level = info.level;
    QString nif;
    if (level == Level::Read || level == Level::Write)
        nif = p.str("NIF");
    // The backup copies travel through DownloadFile under NIF "0" and Tipo "0".
    if (op == QLatin1String("DownloadFile") && nif == QLatin1String("0") && p.str("Tipo") == QLatin1String("0")) {
        if (!m_config.enableBackup)
            throw Fault(QStringLiteral("Ficheiro não encontrado."));
        level = Level::SuperAdmin;
    }
    if (level == Level::Public)
        return Session{};
    // Only the program's own session counts: a sign-in made by another program never grants anything here.
    const std::optional<Session> found = m_sessions.find(ctx.sessionToken, nowSeconds());
    bool ok = false;
    if (found) {
        const Session &s = *found;
        switch (level) {
        case Level::Public:
            ok = true;
            break;
        case Level::Read:
            ok = s.flag >= 2 || (s.nif == nif && !nif.isEmpty());
            break;
        case Level::Write:
            ok = s.flag == 1 && s.nif == nif && !nif.isEmpty();
            break;
        case Level::BackOffice:
            ok = s.flag >= 2;
            break;
        case Level::Admin:
            ok = s.flag == 3;
            break;
        case Level::SuperAdmin:
            ok = s.flag == 3 && ctx.loopback && !m_config.superAdminNif.isEmpty() &&
                 s.user.compare(m_config.superAdminNif, Qt::CaseInsensitive) == 0;
            break;
        }
        if (ok)
            return s;
    }
    const bool ended = !found && !ctx.sessionToken.isEmpty();
    auditRefusal(ctx, found ? found->user : QString(), op, nif,
                 ended ? QStringLiteral("recusada: sessão terminada") : QStringLiteral("recusada: nível de acesso"));
    log(QStringLiteral("%1 %2: refused (%3)").arg(ctx.peer, op, ended ? QStringLiteral("session ended") : QStringLiteral("access level")));
    // The program sent a cookie the server no longer knows: it is told that its session ended, not that it lacks
    // a level, so that it can ask its user to sign in again.
    if (ended)
        throw Fault(QString::fromUtf8(tv::service::kSessionEndedText),
                    QString::fromLatin1(tv::service::kSessionEndedFaultCode));
    throw Fault(QString::fromUtf8(kRefusedText));
}

void Service::audit(const CallContext &ctx, const QString &user, const QString &op, const QString &nif,
                    const QString &detail, qsizetype detailLength)
{
    auto g = m_db.lock();
    m_db.exec("INSERT INTO auditoria (quando, peer, utilizador, operacao, nif, detalhe) VALUES (?,?,?,?,?,?)",
              nowSeconds(), cut(ctx.peer, kAuditPeer), cut(user, kAuditUser), cut(op, kAuditOp), cut(nif, kAuditNif),
              cut(detail, detailLength));
}

void Service::auditRefusal(const CallContext &ctx, const QString &user, const QString &op, const QString &nif,
                           const QString &detail)
{
    // A flood from any number of addresses writes at most kAuditRefusalsTotal rows a period, and its count.
    const qint64 now = nowSeconds();
    const QString group = addressGroup(ctx.peer);
    std::unique_lock lock(m_refusalsMutex);
    const qint64 period = now - now % kAuditPeriodSeconds;
    if (period != m_refusals.period) {
        writeUnauditedRefusals(); // the period that ended, whole
        m_refusals = UnauditedRefusals{period, 0, 0, 0, 0};
    }
    if (m_refusals.rows < kAuditRefusalsTotal && !m_auditThrottle.blocked(group, now)) {
        m_auditThrottle.failure(group, now);
        ++m_refusals.rows;
        lock.unlock();
        audit(ctx, user, op, nif, detail);
        return;
    }
    ++m_refusals.counted;
    // The row follows the count at most once a second (and in full at the period's end, a purge and the stop).
    if (m_refusals.written == 0 || now != m_refusals.writtenAt)
        writeUnauditedRefusals();
}

void Service::writeUnauditedRefusals()
{
    UnauditedRefusals &r = m_refusals;
    if (r.counted == r.written)
        return;
    const QString detail = QStringLiteral("%1 chamadas recusadas sem registo próprio entre %2 e %3 (limites: %4 por "
                                          "endereço e %5 no total por período)")
                               .arg(r.counted)
                               .arg(localDateTime(r.period), localDateTime(r.period + kAuditPeriodSeconds))
                               .arg(kAuditRefusalsPerGroup)
                               .arg(kAuditRefusalsTotal);
    auto g = m_db.lock();
    if (r.written == 0 ||
        m_db.exec("UPDATE auditoria SET detalhe=? WHERE quando=? AND operacao=?", detail, r.period, kUnauditedOp) == 0)
        m_db.exec("INSERT INTO auditoria (quando, peer, utilizador, operacao, nif, detalhe) VALUES (?,?,NULL,?,'',?)",
                  r.period, QStringLiteral("*"), kUnauditedOp, detail);
    r.written = r.counted;
    r.writtenAt = nowSeconds();
}

QString Service::text(const Params &p, const char *name, int maxLength) const
{
    const QString t = p.str(name);
    if (hasForbiddenXmlChars(t))
        throw Fault(QStringLiteral("Carateres inválidos no parâmetro ") + QString::fromLatin1(name));
    if (maxLength >= 0 && t.size() > maxLength)
        throw Refusal(
            QStringLiteral("Erro: o campo %1 excede %2 carateres.").arg(QString::fromLatin1(name)).arg(maxLength));
    return t;
}

qint64 Service::money(const Params &p, const char *name, bool nonNegative) const
{
    // Read from the digits as written, never through a double: a total past fifteen digits keeps its cents.
    const auto cents = toCents(QStringView(p.realText(name)));
    if (!cents || (nonNegative && *cents < 0))
        throw Refusal(QStringLiteral("Erro: valor inválido no campo %1.").arg(QString::fromLatin1(name)));
    return *cents;
}

QString Service::draftOwner(const CallContext &ctx)
{
    // Writes run only in a session, so the cookie is there; without one no draft is anybody's.
    if (ctx.sessionToken.isEmpty())
        throw Refusal(QStringLiteral("Erro: não existe submissão aberta para este NIF e ano."));
    return sessionKey(ctx.sessionToken);
}

qint64 Service::draftSid(const QString &nif, int ano, const CallContext &ctx)
{
    auto q = m_db.query("SELECT id FROM submissao WHERE nif=? AND ano=? AND estado='aberta' AND sessao=?", nif,
                        qint64(ano), draftOwner(ctx));
    if (!q.next())
        throw Refusal(QStringLiteral("Erro: não existe submissão aberta para este NIF e ano."));
    return q.integer(0);
}

std::optional<qint64> Service::closedSid(const QString &nif, int ano)
{
    auto q = m_db.query("SELECT id FROM submissao WHERE nif=? AND ano=? AND estado='fechada'", nif, qint64(ano));
    if (!q.next())
        return std::nullopt;
    return q.integer(0);
}

QStringList Service::deleteSubmission(qint64 sid)
{
    QStringList keys;
    auto q = m_db.query("SELECT chave FROM ficheiro WHERE sid=?", sid);
    while (q.next())
        keys << q.text(0);
    m_db.exec("DELETE FROM submissao WHERE id=?", sid); // rows and file records follow by cascade
    return keys;
}

void Service::removeFiles(const QStringList &keys)
{
    for (const QString &k : keys)
        m_files.remove(k);
}

int Service::nextRowNumber(const char *table, const char *column, qint64 sid)
{
    const QByteArray sql = QByteArray("SELECT COALESCE(MAX(") + column + "), 0) + 1 FROM " + table + " WHERE sid=?";
    auto q = m_db.query(sql.constData(), sid);
    q.next();
    return int(q.integer(0));
}

QString Service::scrambled(const QString &plain) const
{
    return scramblePassword(plain, m_config.scrambleMultiplier, m_config.scrambleAddend);
}

bool Service::periodOpen(const QString &tipo, int ano, qint64 now, bool *exists)
{
    auto q = m_db.query("SELECT inicio_utc, fim_utc FROM prazos WHERE tipo=? AND ano=?", tipo, qint64(ano));
    if (!q.next()) {
        if (exists)
            *exists = false;
        return false;
    }
    if (exists)
        *exists = true;
    return q.integer(0) <= now && now <= q.integer(1);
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
            keys += deleteSubmission(sid);
        m_db.exec("UPDATE conta SET pwd_temp_hash=NULL, pwd_temp_expira=NULL WHERE pwd_temp_expira < ?", now);
        m_db.exec("DELETE FROM auditoria WHERE quando < ?", now - qint64(m_config.auditRetentionDays) * 86400);
        tx.commit();
    }
    removeFiles(keys);
    removeOrphanFiles();
    m_loginThrottle.prune(now);
    m_peerThrottle.prune(now);
    m_deviceThrottle.prune(now);
    m_auditThrottle.prune(now);
    m_mailThrottle.prune(now);
    {
        std::lock_guard g(m_refusalsMutex);
        writeUnauditedRefusals();
    }
    // Mails hold temporary passwords in clear: they do not stay longer than a week.
    for (const QFileInfo &fi : QDir(m_outbox.dir()).entryInfoList(QDir::Files))
        if (fi.lastModified().toSecsSinceEpoch() < now - 7 * 86400)
            QFile::remove(fi.filePath());
    std::lock_guard g(m_backupMutex);
    for (auto it = m_backups.begin(); it != m_backups.end();) {
        if (it->expires < now) {
            QFile::remove(it->path);
            it = m_backups.erase(it);
        } else {
            ++it;
        }
    }
}

// ---------------------------------------------------------------- settings and periods

Answer Service::leConfiguracoes(const Params &, const CallContext &, const Session &)
{
    auto g = m_db.lock();
    auto q = m_db.query("SELECT mail_notificacao, mail_admin, tipo_ficheiros, ultima_versao, versao_para_submissao,"
                        " entid_excep, tamanho_maximo_ficheiros_mb, numero_max_anexos, escala_avaliacao"
                        " FROM configuracoes WHERE id=1");
    if (!q.next())
        return Answer::ok();
    Record r("leConfiguracoes");
    r.add("mail_notificacao", q.text(0))
        .add("mail_admin", q.text(1))
        .add("tipo_ficheiros", q.text(2))
        .add("ultima_versao", q.text(3))
        .add("versao_para_submissao", q.text(4))
        .add("entid_excep", q.text(5))
        .add("tamanho_maximo_ficheiros_mb", q.integer(6))
        .add("numero_max_anexos", q.integer(7))
        .add("escala_avaliacao", q.integer(8));
    return Answer::ofText(r.xml());
}

Answer Service::InserirConfiguracoes(const Params &p, const CallContext &ctx, const Session &who)
{
    const QString mailNot = text(p, "Mail_Notificacao", 50).trimmed();
    const QString mailAdmin = text(p, "Mail_Admin", 50).trimmed();
    const QString tipos = text(p, "Tipo_Ficheiros", 200).trimmed();
    const QString ultima = text(p, "Ultima_Versao", 15).trimmed();
    const QString paraSub = text(p, "Versao_Para_Submissao", 15).trimmed();
    const QString excep = text(p, "Entid_Excep", 200).trimmed();
    const qint32 tamanho = p.integer("Tamanho_Maximo_Ficheiros_MB");
    const qint32 numMax = p.integer("Numero_Max_Anexos");
    const qint32 escala = p.integer("Escala_Avaliacao");

    static const QRegularExpression version(QStringLiteral("^[0-9.]*$"));
    if (!version.match(ultima).hasMatch())
        throw Refusal(QStringLiteral("Erro: a versão atual (Ultima_Versao) só pode ter algarismos e pontos."));
    if (!version.match(paraSub).hasMatch())
        throw Refusal(
            QStringLiteral("Erro: a versão para submissão (Versao_Para_Submissao) só pode ter algarismos e pontos."));
    if (!tipos.isEmpty() && tipos.split(QLatin1Char('|')).size() % 2 != 0)
        throw Refusal(
            QStringLiteral("Erro: os tipos de ficheiros (Tipo_Ficheiros) têm de ser pares descrição|padrões."));
    if (tamanho < 0)
        throw Refusal(QStringLiteral(
            "Erro: o tamanho máximo dos ficheiros (Tamanho_Maximo_Ficheiros_MB) não pode ser negativo."));
    if (numMax < 0)
        throw Refusal(QStringLiteral("Erro: o número máximo de anexos (Numero_Max_Anexos) não pode ser negativo."));
    if (escala < 1)
        throw Refusal(QStringLiteral("Erro: a escala de avaliação (Escala_Avaliacao) tem de ser pelo menos 1."));
    {
        WriteTransaction tx(m_db);
        m_db.exec("INSERT INTO configuracoes (id, mail_notificacao, mail_admin, tipo_ficheiros, ultima_versao,"
                  " versao_para_submissao, entid_excep, tamanho_maximo_ficheiros_mb, numero_max_anexos,"
                  " escala_avaliacao) VALUES (1,?,?,?,?,?,?,?,?,?)"
                  " ON CONFLICT(id) DO UPDATE SET mail_notificacao=excluded.mail_notificacao,"
                  " mail_admin=excluded.mail_admin, tipo_ficheiros=excluded.tipo_ficheiros,"
                  " ultima_versao=excluded.ultima_versao, versao_para_submissao=excluded.versao_para_submissao,"
                  " entid_excep=excluded.entid_excep,"
                  " tamanho_maximo_ficheiros_mb=excluded.tamanho_maximo_ficheiros_mb,"
                  " numero_max_anexos=excluded.numero_max_anexos, escala_avaliacao=excluded.escala_avaliacao",
                  mailNot, mailAdmin, tipos, ultima, paraSub, excep, qint64(tamanho), qint64(numMax), qint64(escala));
        tx.commit();
    }
    audit(ctx, who.user, QStringLiteral("InserirConfiguracoes"), QString(),
          QStringLiteral("ultima_versao=%1 versao_para_submissao=%2 escala=%3").arg(ultima, paraSub).arg(escala));
    return Answer::ok();
}

Answer Service::lePrazos(const Params &p, const CallContext &, const Session &)
{
    const qint32 ano = p.integer("ANO");
    const QString tipo = p.str("Tipo");
    auto g = m_db.lock();
    auto q = m_db.query("SELECT inicio_utc, inicio_offset, fim_utc, fim_offset FROM prazos WHERE tipo=? AND ano=?",
                        tipo, qint64(ano));
    if (!q.next())
        return Answer::ok();
    Record r("lePrazos");
    r.add("data_inicio", formatDateTimeAt(q.integer(0), int(q.integer(1))))
        .add("data_fim", formatDateTimeAt(q.integer(2), int(q.integer(3))));
    return Answer::ofText(r.xml());
}

Answer Service::InserirPrazos(const Params &p, const CallContext &ctx, const Session &who)
{
    const QString tipo = p.str("Tipo");
    const qint32 ano = p.integer("ANO");
    const DateTimeValue inicio = p.dateTime("Data_Inicio");
    const DateTimeValue fim = p.dateTime("Data_Fim");
    if (tipo != QLatin1String("E") && tipo != QLatin1String("N"))
        throw Refusal(QStringLiteral("Erro: tipo de entidade inválido (E ou N)."));
    if (ano < 2017 || ano > 2100)
        throw Refusal(QStringLiteral("Erro: ano inválido."));
    if (fim.utc <= inicio.utc)
        throw Refusal(QStringLiteral("Erro: a data de fim tem de ser posterior à data de início"));
    {
        WriteTransaction tx(m_db);
        m_db.exec("INSERT INTO prazos (tipo, ano, inicio_utc, inicio_offset, fim_utc, fim_offset) VALUES (?,?,?,?,?,?)"
                  " ON CONFLICT(tipo, ano) DO UPDATE SET inicio_utc=excluded.inicio_utc,"
                  " inicio_offset=excluded.inicio_offset, fim_utc=excluded.fim_utc, fim_offset=excluded.fim_offset",
                  tipo, qint64(ano), inicio.utc, qint64(inicio.offsetMinutes), fim.utc, qint64(fim.offsetMinutes));
        tx.commit();
    }
    audit(ctx, who.user, QStringLiteral("InserirPrazos"), QString(),
          QStringLiteral("%1 %2: %3 a %4")
              .arg(tipo)
              .arg(ano)
              .arg(formatDateTimeAt(inicio.utc, inicio.offsetMinutes), formatDateTimeAt(fim.utc, fim.offsetMinutes)));
    return Answer::ok();
}

Answer Service::ValidaPrazos(const Params &p, const CallContext &, const Session &)
{
    const QString tipo = p.str("TipoCand");
    const qint32 ano = p.integer("ANO");
    auto g = m_db.lock();
    bool exists = false;
    const bool open = periodOpen(tipo, ano, nowSeconds(), &exists);
    if (!exists)
        return Answer::ofText(QStringLiteral("2"));
    return Answer::ofText(open ? QStringLiteral("0") : QStringLiteral("1"));
}

// ---------------------------------------------------------------- accounts

bool Service::unusable(const QString &user, const QString &password)
{
    return user.isEmpty() || password.isEmpty() || user.size() > kMaxUserLength ||
           password.size() > kMaxScrambledLength;
}

QString Service::knownAccount(const QString &user, const CallContext &ctx, qint64 now)
{
    const QString account = m_devices.accountOf(ctx.deviceToken, now);
    if (account.isEmpty() || account.compare(user, Qt::CaseInsensitive) != 0 ||
        m_deviceThrottle.blocked(account.toLower(), now))
        return {};
    return account;
}

void Service::holdBack(const QString &user, bool known, const CallContext &ctx, qint64 now)
{
    const QString group = addressGroup(ctx.peer);
    const qint64 ofUser = m_loginThrottle.blockedFor(group + QLatin1Char('\n') + user.toLower(), now);
    const qint64 ofAddress = known ? 0 : m_peerThrottle.blockedFor(group, now);
    if (!ofUser && !ofAddress)
        return;
    const qint64 minutes = (qMax(ofUser, ofAddress) + 59) / 60;
    const QString when = minutes == 1 ? QStringLiteral("1 minuto") : QStringLiteral("%1 minutos").arg(minutes);
    log(QStringLiteral("%1 sign-in held back").arg(ctx.peer));
    throw Fault(ofUser ? QStringLiteral("Demasiadas tentativas falhadas com este utilizador: tente de novo dentro de %1.")
                             .arg(when)
                       : QStringLiteral("Demasiadas tentativas falhadas a partir deste endereço: tente de novo dentro "
                                        "de %1.")
                             .arg(when),
                QString::fromLatin1(tv::service::kHeldBackFaultCode));
}

void Service::loginFailed(const QString &user, bool known, const CallContext &ctx, qint64 now)
{
    const QString group = addressGroup(ctx.peer);
    m_loginThrottle.failure(group + QLatin1Char('\n') + user.toLower(), now);
    // A known program's failures are its account's own: they do not hold back the others at its address.
    if (known)
        m_deviceThrottle.failure(user.toLower(), now);
    else
        m_peerThrottle.failure(group, now);
}

Answer Service::login(const Params &p, const CallContext &ctx, const Session &)
{
    const QString user = p.str("Utilizador");
    const QString password = p.str("Password");
    const qint64 now = nowSeconds();
    if (unusable(user, password))
        return Answer::ok();
    const QString known = knownAccount(user, ctx, now);
    holdBack(user, !known.isEmpty(), ctx, now);
    QString storedUser, nif, hash, tempHash;
    int flag = 0;
    bool mustChange = false;
    qint64 tempExpires = 0;
    bool found = false;
    {
        auto g = m_db.lock();
        auto q = m_db.query("SELECT utilizador, nif, flag, deve_alterar, pwd_hash, pwd_temp_hash, pwd_temp_expira"
                            " FROM conta WHERE utilizador=?",
                            user);
        if (q.next()) {
            found = true;
            storedUser = q.text(0);
            nif = q.text(1);
            flag = int(q.integer(2));
            mustChange = q.integer(3) != 0;
            hash = q.text(4);
            tempHash = q.text(5);
            tempExpires = q.integer(6);
        }
    }
    bool ok = false, temporary = false;
    try {
        if (!found) {
            burnVerification(password, ctx.peer, known);
        } else {
            ok = verifyPassword(hash, password, ctx.peer, known);
            if (!ok && !tempHash.isEmpty() && tempExpires > now) {
                ok = verifyPassword(tempHash, password, ctx.peer, known);
                temporary = ok;
            }
        }
    } catch (const HashingBusy &) {
        // Told as such (the client says the server is busy), never as a wrong password.
        log(QStringLiteral("%1 login refused: hashing busy").arg(ctx.peer));
        throw Fault(QString::fromUtf8(tv::service::kServerBusyText),
                    QString::fromLatin1(tv::service::kServerBusyFaultCode));
    }
    if (!ok) {
        loginFailed(user, !known.isEmpty(), ctx, now);
        log(QStringLiteral("%1 login refused").arg(ctx.peer));
        return Answer::ok();
    }
    m_loginThrottle.reset(addressGroup(ctx.peer) + QLatin1Char('\n') + user.toLower());
    // A hash made with older parameters is redone with the current ones now that the password is known.
    const QString &used = temporary ? tempHash : hash;
    if (hashNeedsUpgrade(used)) {
        try {
            const QString upgraded = hashPassword(password, ctx.peer, known);
            WriteTransaction tx(m_db);
            m_db.exec(temporary ? "UPDATE conta SET pwd_temp_hash=? WHERE utilizador=? AND pwd_temp_hash=?"
                                : "UPDATE conta SET pwd_hash=? WHERE utilizador=? AND pwd_hash=?",
                      upgraded, storedUser, used);
            tx.commit();
        } catch (const HashingBusy &) {
            // The next sign-in upgrades it.
        }
    }
    const int answeredFlag = (temporary || mustChange) ? 0 : flag;
    // The program's earlier session, if any, ends: one program, one sign-in.
    m_sessions.close(ctx.sessionToken);
    Answer a;
    Record r("login");
    r.add("utilizador", storedUser).add("password", password).add("flag", answeredFlag).add("nif", nif);
    a.text = r.xml();
    a.session = m_sessions.open(Session{storedUser, answeredFlag, nif, now, now});
    // The program is known as this account from now on: its next sign-ins come in ahead of anonymous ones.
    a.device = m_devices.issue(storedUser, now);
    return a;
}

Answer Service::InserirUtilizacao(const Params &p, const CallContext &ctx, const Session &)
{
    const QString user = p.str("Utilizador");
    const qint64 now = nowSeconds();
    // Only a use right after this program's own sign-in as that user counts; nobody can forge "last access".
    if (const auto s = m_sessions.find(ctx.sessionToken, now);
        s && s->user.compare(user, Qt::CaseInsensitive) == 0 && s->flag != 0 &&
        now - s->signedInAt <= kUseAfterLoginSeconds) {
        WriteTransaction tx(m_db);
        m_db.exec("INSERT INTO utilizacao (utilizador, quando) VALUES (?,?)", s->user, now);
        tx.commit();
    }
    return Answer::ok();
}

Answer Service::VerificaUser(const Params &p, const CallContext &, const Session &)
{
    const QString user = p.str("Utilizador");
    if (user.isEmpty())
        return Answer::ok();
    auto g = m_db.lock();
    auto q =
        m_db.query("SELECT 1 FROM conta WHERE utilizador=? UNION ALL SELECT 1 FROM entidade WHERE nif=?", user, user);
    return Answer::ofText(q.next() ? QStringLiteral("existe") : QString());
}

Answer Service::Alteralogin(const Params &p, const CallContext &ctx, const Session &)
{
    const QString user = p.str("Utilizador");
    const QString old = p.str("Password");
    const QString nova = p.str("NovaPassord");
    const qint64 now = nowSeconds();
    if (unusable(user, old) || nova.size() > kMaxScrambledLength)
        return Answer::ofText(QStringLiteral("Erro: utilizador ou senha inválidos."));
    const QString known = knownAccount(user, ctx, now);
    holdBack(user, !known.isEmpty(), ctx, now);
    QString hash, tempHash;
    qint64 tempExpires = 0;
    bool found = false;
    {
        auto g = m_db.lock();
        auto q = m_db.query("SELECT pwd_hash, pwd_temp_hash, pwd_temp_expira FROM conta WHERE utilizador=?", user);
        if (q.next()) {
            found = true;
            hash = q.text(0);
            tempHash = q.text(1);
            tempExpires = q.integer(2);
        }
    }
    bool ok = false;
    if (found) {
        ok = verifyPassword(hash, old, ctx.peer, known) ||
             (!tempHash.isEmpty() && tempExpires > now && verifyPassword(tempHash, old, ctx.peer, known));
    } else {
        burnVerification(old, ctx.peer, known);
    }
    if (!ok) {
        loginFailed(user, !known.isEmpty(), ctx, now);
        return Answer::ofText(QStringLiteral("Erro: utilizador ou senha inválidos."));
    }
    if (nova.isEmpty())
        return Answer::ofText(QStringLiteral("Erro: a nova senha está vazia."));
    if (nova == old)
        return Answer::ofText(QStringLiteral("Erro: a nova senha tem de ser diferente da anterior."));
    const int chars = scrambledCharacters(nova, m_config.scrambleMultiplier, m_config.scrambleAddend);
    if (chars >= 0 && chars < 6)
        return Answer::ofText(QStringLiteral("Erro: a nova senha deve ter pelo menos 6 carateres."));
    if (hasForbiddenXmlChars(nova))
        throw Fault(QStringLiteral("Carateres inválidos no parâmetro NovaPassord"));
    const QString newHash = hashPassword(nova, ctx.peer, known);
    {
        WriteTransaction tx(m_db);
        m_db.exec("UPDATE conta SET pwd_hash=?, pwd_temp_hash=NULL, pwd_temp_expira=NULL, deve_alterar=0,"
                  " alterada_em=? WHERE utilizador=?",
                  newHash, now, user);
        tx.commit();
    }
    m_sessions.closeUser(user); // the old sign-ins no longer stand; the client signs in again
    return Answer::ok();
}

Answer Service::Crialogin(const Params &p, const CallContext &ctx, const Session &who)
{
    const QString nifParam = text(p, "NIF", 50);
    const QString user = text(p, "Utilizador", 50);
    const QString password = p.str("Password");
    const qint32 tipo = p.integer("Tipo");
    if (tipo != 2 && tipo != 3)
        throw Refusal(QStringLiteral("Erro: tipo de utilizador inválido (2 ou 3)."));
    if (user.trimmed().isEmpty())
        throw Refusal(QStringLiteral("Erro: o nome de utilizador está vazio."));
    if (user != user.trimmed())
        throw Refusal(QStringLiteral("Erro: o nome de utilizador não pode começar nem acabar em espaço."));
    const int chars = scrambledCharacters(password, m_config.scrambleMultiplier, m_config.scrambleAddend);
    if (password.isEmpty() || (chars >= 0 && chars < 6))
        throw Refusal(QStringLiteral("Erro: a senha deve ter pelo menos 6 carateres."));
    if (hasForbiddenXmlChars(password))
        throw Fault(QStringLiteral("Carateres inválidos no parâmetro Password"));
    if (password.size() > kMaxScrambledLength)
        throw Refusal(QStringLiteral("Erro: a senha é demasiado longa."));
    const QString hash = hashPassword(password, ctx.peer);
    const QString nif = nifParam.isEmpty() ? user : nifParam;
    {
        WriteTransaction tx(m_db);
        if (m_db.query("SELECT 1 FROM conta WHERE utilizador=?", user).next())
            throw Refusal(QStringLiteral("Erro: o utilizador já existe."));
        if (m_db.query("SELECT 1 FROM entidade WHERE nif=?", user).next())
            throw Refusal(QStringLiteral("Erro: o nome de utilizador é o NIF de uma entidade."));
        m_db.exec("INSERT INTO conta (utilizador, nif, flag, deve_alterar, pwd_hash, criada_em) VALUES (?,?,?,0,?,?)",
                  user, nif, qint64(tipo), hash, nowSeconds());
        tx.commit();
    }
    audit(ctx, who.user, QStringLiteral("Crialogin"), nif, QStringLiteral("utilizador=%1 tipo=%2").arg(user).arg(tipo));
    return Answer::ok();
}

void Service::createAccount(const QString &user, const QString &nif, int flag, const QString &password, bool temporary)
{
    if (user.trimmed().isEmpty() || user != user.trimmed() || user.size() > 50 || hasForbiddenXmlChars(user))
        throw Refusal(QStringLiteral("Erro: nome de utilizador inválido."));
    if (flag < 1 || flag > 3)
        throw Refusal(QStringLiteral("Erro: tipo de utilizador inválido (1, 2 ou 3)."));
    if (password.size() < 6)
        throw Refusal(QStringLiteral("Erro: a senha deve ter pelo menos 6 carateres."));
    const QString hash = hashPassword(scrambled(password));
    const qint64 now = nowSeconds();
    WriteTransaction tx(m_db);
    if (m_db.query("SELECT 1 FROM conta WHERE utilizador=?", user).next())
        throw Refusal(QStringLiteral("Erro: o utilizador já existe."));
    if (flag >= 2 && m_db.query("SELECT 1 FROM entidade WHERE nif=?", user).next())
        throw Refusal(QStringLiteral("Erro: o nome de utilizador é o NIF de uma entidade."));
    if (temporary)
        m_db.exec("INSERT INTO conta (utilizador, nif, flag, deve_alterar, pwd_temp_hash, pwd_temp_expira, criada_em)"
                  " VALUES (?,?,?,1,?,?,?)",
                  user, nif.isEmpty() ? user : nif, qint64(flag), hash, now + kTempPasswordSeconds, now);
    else
        m_db.exec("INSERT INTO conta (utilizador, nif, flag, deve_alterar, pwd_hash, criada_em) VALUES (?,?,?,0,?,?)",
                  user, nif.isEmpty() ? user : nif, qint64(flag), hash, now);
    tx.commit();
}

Answer Service::EnviamailPwd(const Params &p, const CallContext &ctx, const Session &)
{
    const QString nif = p.str("NIF").trimmed();
    const QString email = p.str("Email").trimmed();
    const qint64 now = nowSeconds();
    // Always "true": the answer must not tell which tax number and address belong together.
    if (nif.isEmpty() || m_mailThrottle.blocked(nif, now))
        return Answer::ofBool(true);
    QString stored, name;
    {
        auto g = m_db.lock();
        auto q = m_db.query("SELECT email, nomeentidade FROM entidade WHERE nif=?", nif);
        if (!q.next())
            return Answer::ofBool(true);
        stored = q.text(0).trimmed();
        name = q.text(1);
    }
    if (stored.isEmpty() || stored.compare(email, Qt::CaseInsensitive) != 0)
        return Answer::ofBool(true);
    m_mailThrottle.failure(nif, now);
    const QString temp = temporaryPassword();
    const QString hash = hashPassword(scrambled(temp), ctx.peer);
    {
        WriteTransaction tx(m_db);
        auto q = m_db.query("SELECT flag FROM conta WHERE utilizador=?", nif);
        if (q.next()) {
            if (q.integer(0) != 1)
                return Answer::ofBool(true);
            // The current password stays valid: a stranger who knows the pair cannot lock the entity out.
            m_db.exec("UPDATE conta SET pwd_temp_hash=?, pwd_temp_expira=?, alterada_em=? WHERE utilizador=?", hash,
                      now + kTempPasswordSeconds, now, nif);
        } else {
            m_db.exec("INSERT INTO conta (utilizador, nif, flag, deve_alterar, pwd_temp_hash, pwd_temp_expira,"
                      " criada_em) VALUES (?,?,1,1,?,?,?)",
                      nif, nif, hash, now + kTempPasswordSeconds, now);
        }
        tx.commit();
    }
    m_outbox.send(stored, QStringLiteral("Recuperação de senha"),
                  QStringLiteral("Entidade: %1 (%2)\n\nFoi pedida uma nova senha temporária.\n"
                                 "Utilizador: %2\nSenha temporária: %3\n\n"
                                 "A senha temporária é válida durante 72 horas e terá de ser alterada no primeiro "
                                 "acesso. Se não fez este pedido, ignore esta mensagem: a sua senha atual continua "
                                 "válida.\n")
                      .arg(name, nif, temp));
    log(QStringLiteral("%1 EnviamailPwd: temporary password sent").arg(ctx.peer));
    return Answer::ofBool(true);
}

} // namespace kzq

namespace kzq {

void Service::putEntity(const QString &nif, const QString &nome, const QString &email, const QString &tipo)
{
    if (!validaNif(nif) || (tipo != QLatin1String("E") && tipo != QLatin1String("N")))
        throw Refusal(QStringLiteral("Erro: NIF ou tipo de entidade inválido."));
    WriteTransaction tx(m_db);
    m_db.exec("INSERT INTO entidade (nif, nomeentidade, email, tipoentidade, criada_em) VALUES (?,?,?,?,?)"
              " ON CONFLICT(nif) DO UPDATE SET nomeentidade=excluded.nomeentidade, email=excluded.email,"
              " tipoentidade=excluded.tipoentidade",
              nif, nome, email, tipo, nowSeconds());
    tx.commit();
}

QString Service::openFixtureSession(const QString &user)
{
    QString storedUser, nif;
    int flag = 0;
    {
        auto g = m_db.lock();
        auto q = m_db.query("SELECT utilizador, nif, flag FROM conta WHERE utilizador=?", user);
        if (!q.next())
            throw Refusal(QStringLiteral("Erro: utilizador inexistente."));
        storedUser = q.text(0);
        nif = q.text(1);
        flag = int(q.integer(2));
    }
    const qint64 now = nowSeconds();
    return m_sessions.open(Session{storedUser, flag, nif, now, now});
}

void Service::setPeriod(const QString &tipo, int year, qint64 startUtc, qint64 endUtc)
{
    const int offset = QDateTime::fromSecsSinceEpoch(startUtc).toLocalTime().offsetFromUtc() / 60;
    const int offsetEnd = QDateTime::fromSecsSinceEpoch(endUtc).toLocalTime().offsetFromUtc() / 60;
    WriteTransaction tx(m_db);
    m_db.exec("INSERT INTO prazos (tipo, ano, inicio_utc, inicio_offset, fim_utc, fim_offset) VALUES (?,?,?,?,?,?)"
              " ON CONFLICT(tipo, ano) DO UPDATE SET inicio_utc=excluded.inicio_utc,"
              " inicio_offset=excluded.inicio_offset, fim_utc=excluded.fim_utc, fim_offset=excluded.fim_offset",
              tipo, qint64(year), startUtc, qint64(offset), endUtc, qint64(offsetEnd));
    tx.commit();
}

} // namespace kzq
