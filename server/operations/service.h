#pragma once
// The operations of both services as plain functions over decoded parameters, with the access levels
// of the program's session (its cookie). The HTTP endpoint decodes the envelope and calls Service::call.
#include "server/config.h"
#include "server/endpoint/values.h"
#include "server/security/security.h"
#include "server/store/db.h"
#include "server/store/storage.h"

#include <QHash>
#include <atomic>
#include <functional>
#include <mutex>

namespace kzq {

// A business refusal: answered as an error text ("Erro: ...") or, for Boolean operations, as false.
class Refusal : public std::runtime_error
{
public:
    explicit Refusal(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// Open drafts one entity may have of one year (programs sending at once); the bytes of all its open drafts stay
// within this many times the settings' total limit of a submission.
constexpr int kMaxOpenDrafts = 2;

enum class Level { Public, Read, Write, BackOffice, Admin, SuperAdmin };

// Audit details are cut to this length (a refused call never stores what its caller chose to send); the query
// console's statements are audited whole, within their own limit.
constexpr qsizetype kAuditDetailLength = 1000;
constexpr qsizetype kConsoleStatementLength = 8000;
// Refused calls audited one row each in a period: per address group, and from all addresses together; the rest
// are counted in one row of the period.
constexpr int kAuditPeriodSeconds = 10 * 60;
constexpr int kAuditRefusalsPerGroup = 200;
constexpr int kAuditRefusalsTotal = 1000;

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
                       bool temporary = false);

    // Fixtures for the command line and tests, written straight to the database.
    void putEntity(const QString &nif, const QString &nome, const QString &email, const QString &tipo);
    // A session of the account at its stored level, as a sign-in with its own password opens one (the demo's
    // application is sent under it); answers the session's cookie value. Throws Refusal for an unknown account.
    QString openFixtureSession(const QString &user);
    void setPeriod(const QString &tipo, int year, qint64 startUtc, qint64 endUtc);

    void setLogger(std::function<void(const QString &)> log) { m_log = std::move(log); }
    void log(const QString &line) const;

    // Removes ended sessions, the drafts they left (and drafts older than a day), expired backup copies...
    void purge();
    // Removes partial uploads and stored files that no record names, except those a request still works on;
    // answers how many. Runs at start and with every purge.
    int removeOrphanFiles();
    qsizetype sessionCount() { return m_sessions.size(); }
    // Ends the long work in progress (the query console) when the server stops.
    void interrupt() { m_stopping = true; }

    struct OpInfo;

private:
    using Handler = Answer (Service::*)(const Params &, const CallContext &, const Session &);
    static const QHash<QString, OpInfo> &table();

    // A sign-in's (or password change's) user and password that are refused before any hashing, as a wrong
    // password: empty or too long.
    static bool unusable(const QString &user, const QString &password);
    // The account of the caller's device token when it names this user and its own failures with tokens have not
    // reached the per-user limit: its sign-in is known (admitted as trusted, past the per-address throttle).
    QString knownAccount(const QString &user, const CallContext &ctx, qint64 now);
    // Throws the held-back fault, naming when to try again, when the user at that address, or (for an unknown
    // program) the address, has failed too often lately.
    void holdBack(const QString &user, bool known, const CallContext &ctx, qint64 now);
    void loginFailed(const QString &user, bool known, const CallContext &ctx, qint64 now);
    Session authorize(const OpInfo &info, const QString &op, const Params &p, const CallContext &ctx);
    void audit(const CallContext &ctx, const QString &user, const QString &op, const QString &nif,
               const QString &detail, qsizetype detailLength = kAuditDetailLength);
    // A refused call: a row of its own within the bounds per address group and in total of the period, else
    // counted in the period's one row of the rest.
    void auditRefusal(const CallContext &ctx, const QString &user, const QString &op, const QString &nif,
                      const QString &detail);
    void writeUnauditedRefusals(); // under m_refusalsMutex

    // parameter helpers
    QString text(const Params &p, const char *name, int maxLength) const;
    qint64 money(const Params &p, const char *name, bool nonNegative) const;
    // The key of the drafts of the calling program's session (a digest of its cookie, never the cookie itself).
    static QString draftOwner(const CallContext &ctx);
    // The open draft of (nif, ano) that this session opened; Refusal when there is none.
    qint64 draftSid(const QString &nif, int ano, const CallContext &ctx);
    std::optional<qint64> closedSid(const QString &nif, int ano);
    QStringList deleteSubmission(qint64 sid); // answers the file keys to remove after commit
    void removeFiles(const QStringList &keys);
    bool periodOpen(const QString &tipo, int ano, qint64 now, bool *exists);
    QString scrambled(const QString &plain) const;
    int nextRowNumber(const char *table, const char *column, qint64 sid);

    // settings and periods
    Answer leConfiguracoes(const Params &, const CallContext &, const Session &);
    Answer InserirConfiguracoes(const Params &, const CallContext &, const Session &);
    Answer lePrazos(const Params &, const CallContext &, const Session &);
    Answer InserirPrazos(const Params &, const CallContext &, const Session &);
    Answer ValidaPrazos(const Params &, const CallContext &, const Session &);
    // accounts
    Answer login(const Params &, const CallContext &, const Session &);
    Answer InserirUtilizacao(const Params &, const CallContext &, const Session &);
    Answer VerificaUser(const Params &, const CallContext &, const Session &);
    Answer Alteralogin(const Params &, const CallContext &, const Session &);
    Answer Crialogin(const Params &, const CallContext &, const Session &);
    Answer EnviamailPwd(const Params &, const CallContext &, const Session &);
    // entities
    Answer InserirEntidadeNova(const Params &, const CallContext &, const Session &);
    Answer InserirEntidade(const Params &, const CallContext &, const Session &);
    Answer LeEntidade(const Params &, const CallContext &, const Session &);
    Answer LeEntidadeSeq(const Params &, const CallContext &, const Session &);
    Answer LeEntidadeHistorial(const Params &, const CallContext &, const Session &);
    Answer AlteraTipoEntidade(const Params &, const CallContext &, const Session &);
    Answer AlteraEMailEntidade(const Params &, const CallContext &, const Session &);
    // submission lifecycle and content
    Answer InicioSubmissao(const Params &, const CallContext &, const Session &);
    Answer Submeter(const Params &, const CallContext &, const Session &);
    Answer leSubmissoes(const Params &, const CallContext &, const Session &);
    Answer InserirModalidade_Candidatura(const Params &, const CallContext &, const Session &);
    Answer LeModalidade_Candidatura(const Params &, const CallContext &, const Session &);
    Answer InserirEspacos_Trabalho(const Params &, const CallContext &, const Session &);
    Answer LeEspacos_Trabalho(const Params &, const CallContext &, const Session &);
    Answer InserirAtividades_Ano_Anterior(const Params &, const CallContext &, const Session &);
    Answer LeAtividades_Ano_Anterior(const Params &, const CallContext &, const Session &);
    Answer InserirParticipacoes_Eventos_Camara(const Params &, const CallContext &, const Session &);
    Answer LeParticipacoes_Eventos_Camara(const Params &, const CallContext &, const Session &);
    Answer InserirAtividades_A_Desenvolver(const Params &, const CallContext &, const Session &);
    Answer LeAtividades_A_Desenvolver(const Params &, const CallContext &, const Session &);
    Answer InserirJustificacao_Candidatura(const Params &, const CallContext &, const Session &);
    Answer LeJustificacao_Candidatura(const Params &, const CallContext &, const Session &);
    Answer InserirApoio_Ano_Anterior(const Params &, const CallContext &, const Session &);
    Answer LeApoio_Ano_Anterior(const Params &, const CallContext &, const Session &);
    Answer InserirApoio_Ano_Anterior_Outros(const Params &, const CallContext &, const Session &);
    Answer LeApoio_Ano_Anterior_Outros(const Params &, const CallContext &, const Session &);
    Answer InserirOrcam_Apoio_Financeiro(const Params &, const CallContext &, const Session &);
    Answer LeOrcam_Apoio_Financeiro(const Params &, const CallContext &, const Session &);
    Answer InserirAuto_Avaliacao(const Params &, const CallContext &, const Session &);
    Answer LeAuto_Avaliacao(const Params &, const CallContext &, const Session &);
    Answer InserirApoio_Financeiro(const Params &, const CallContext &, const Session &);
    Answer LeApoio_Financeiro(const Params &, const CallContext &, const Session &);
    // documents and files
    Answer InserirDocumentos(const Params &, const CallContext &, const Session &);
    Answer LeDocumentos(const Params &, const CallContext &, const Session &);
    Answer UploadFile(const Params &, const CallContext &, const Session &);
    Answer DownloadFile(const Params &, const CallContext &, const Session &);
    // evaluation
    Answer LeGrelhas_Avaliacao(const Params &, const CallContext &, const Session &);
    Answer InserirGrelhas_Avaliacao(const Params &, const CallContext &, const Session &);
    Answer LeConfig_Grelhas_Avaliacao(const Params &, const CallContext &, const Session &);
    Answer AtualizaConfig_Grelhas_Avaliacao(const Params &, const CallContext &, const Session &);
    // statement-carrying operations and the backup
    Answer AtualizaJustificacoes(const Params &, const CallContext &, const Session &);
    Answer QryDados(const Params &, const CallContext &, const Session &);
    Answer CpBD(const Params &, const CallContext &, const Session &);

    Answer insertEventRow(const char *table, const Params &p, const CallContext &ctx);
    Answer readEventRow(const char *table, const char *operation, const Params &p);
    Answer writeEntity(const Params &p, const CallContext &ctx, const Session &who, bool create);
    // The entity columns a submission stages with its draft, and their move into the entity at the closing call.
    static QByteArray stagedEntityColumns();
    void applyStagedEntity(qint64 sid, const QString &nif);

    const ServerConfig m_config;
    Database &m_db;
    FileStore &m_files;
    Outbox &m_outbox;
    SessionStore m_sessions;
    Throttle m_loginThrottle; // per address and user
    Throttle m_peerThrottle;  // per address
    DeviceTokens m_devices;
    Throttle m_deviceThrottle; // failures of known sign-ins per account
    Throttle m_auditThrottle; // refusals audited per address group
    struct UnauditedRefusals
    {
        qint64 period = 0;  // start of the period (a multiple of kAuditPeriodSeconds)
        int rows = 0;       // refusals audited one by one in it
        qint64 counted = 0; // refusals only counted
        qint64 written = 0; // the count as the database last got it
        qint64 writtenAt = 0;
    };
    std::mutex m_refusalsMutex;
    UnauditedRefusals m_refusals;
    Throttle m_mailThrottle;
    std::function<void(const QString &)> m_log;
    std::atomic<bool> m_stopping{false};

    struct BackupCopy
    {
        QString path;
        qint64 expires = 0;
    };
    std::mutex m_backupMutex;
    QHash<QString, BackupCopy> m_backups; // server file name -> copy
};

struct Service::OpInfo
{
    Level level;
    Handler handler;
    bool boolean; // refusals answer false
};

} // namespace kzq
