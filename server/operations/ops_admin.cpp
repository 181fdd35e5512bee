// Evaluation grids, the justification rewrite, the query console and the database copy.
#include "server/endpoint/formats.h"
#include "server/operations/console_functions.h"
#include "server/operations/justificacoes.h"
#include "server/operations/service.h"

#include "platform/soap/values.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <atomic>
#include <iterator>
#include <sqlite3.h>

namespace kzq {

namespace {

bool isGridKey(const QString &key)
{
    static const QRegularExpression re(QStringLiteral("^(CGA|CEA)_(AM|AD|EF|AT|CA|PV|CR|OA)_(SGE|CGE)_[A-L]$"));
    return re.match(key).hasMatch();
}

QString cellText(sqlite3_stmt *s, int col)
{
    switch (sqlite3_column_type(s, col)) {
    case SQLITE_NULL:
        return QString();
    case SQLITE_BLOB:
        return QStringLiteral("<blob %1 bytes>").arg(sqlite3_column_bytes(s, col));
    default:
        break;
    }
    // The text first, then its length in bytes (the order SQLite asks for); no text when it could not be made.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
    if (!text)
        return QString();
    QString t = QString::fromUtf8(text, sqlite3_column_bytes(s, col));
    for (QChar &c : t)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
        else if (c.unicode() < 0x20 || c.unicode() == 0xFFFE || c.unicode() == 0xFFFF || c.isSurrogate())
            c = QChar(0xFFFD);
    return t;
}

// What the console's authorizer refused first, for the refusal's text.
enum class ConsoleRefusal { None, Control, Schema, Audit, Function };

int consoleAuthorizer(void *user, int action, const char *arg1, const char *arg2, const char *, const char *)
{
    auto *refused = static_cast<ConsoleRefusal *>(user);
    auto deny = [&](ConsoleRefusal why) {
        if (*refused == ConsoleRefusal::None)
            *refused = why;
        return SQLITE_DENY;
    };
    switch (action) {
    // This database only (no attaching other files), one statement at a time (no transaction left open behind
    // it) and the server's settings (no PRAGMA).
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
    case SQLITE_PRAGMA:
        return deny(ConsoleRefusal::Control);
    // The schema is the server's: a trigger or a dropped table would outlive the call and silence the audit.
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_INDEX:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_INDEX:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_TEMP_TRIGGER:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ALTER_TABLE:
        return deny(ConsoleRefusal::Schema);
    // printf and format repeat a character as many times as a precision asks, one at a time, inside one call where
    // neither the time limit nor the size of a value is looked at.
    case SQLITE_FUNCTION:
        return arg2 && (sqlite3_stricmp(arg2, "printf") == 0 || sqlite3_stricmp(arg2, "format") == 0)
                   ? deny(ConsoleRefusal::Function)
                   : SQLITE_OK;
    // The audit is read, never written, from here.
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        return arg1 && sqlite3_stricmp(arg1, "auditoria") == 0 ? deny(ConsoleRefusal::Audit) : SQLITE_OK;
    default:
        return SQLITE_OK;
    }
}

QString consoleRefusalText(ConsoleRefusal why)
{
    switch (why) {
    case ConsoleRefusal::Schema:
        return QStringLiteral("instrução não permitida na consola: a estrutura da base de dados (tabelas, índices, "
                              "vistas e gatilhos) não pode ser criada, alterada nem eliminada");
    case ConsoleRefusal::Audit:
        return QStringLiteral("instrução não permitida na consola: a tabela de auditoria só pode ser lida");
    case ConsoleRefusal::Function:
        return QStringLiteral("instrução não permitida na consola: as funções printf e format não estão disponíveis");
    default:
        return QStringLiteral("instrução não permitida na consola (transações, ATTACH e PRAGMA)");
    }
}

// An answer of the console holds at most this many rows and characters, and no value of more bytes than that.
constexpr int kConsoleRows = 1000;
constexpr qsizetype kConsoleAnswerSize = 1024 * 1024;
const QString kConsoleAnswerText = QStringLiteral("1 MiB");
// What SQLite may hold for one statement of the console while it runs: its rows as they are built, sorts, caches.
constexpr qint64 kConsoleMemory = 32 * 1024 * 1024;
const QString kConsoleMemoryText = QStringLiteral("32 MiB");

struct ConsoleClock
{
    QElapsedTimer clock;
    qint64 limitMs = 0;
    const std::atomic<bool> *stopping = nullptr;
};

// Why a statement was cut short: the server stops, its time is up, or its memory.
enum class ConsoleCut { None, Stop, Time, Memory };

ConsoleCut clockCut(const ConsoleClock &c)
{
    if (c.stopping->load())
        return ConsoleCut::Stop;
    return c.clock.elapsed() > c.limitMs ? ConsoleCut::Time : ConsoleCut::None;
}

int consoleProgress(void *user)
{
    return clockCut(*static_cast<const ConsoleClock *>(user)) != ConsoleCut::None ? 1 : 0;
}

// SQLite builds a row whole before it hands it over, and a row of straight expressions runs no instruction the
// progress handler is called at: one row of many wide values would take any amount of memory and time. So every
// allocation SQLite makes on the thread of a console statement is counted and looks at the clock; past the memory
// or the time (or when the server stops) it fails, and the statement ends at once with SQLITE_NOMEM, the reason
// kept here. Other threads, and this one outside a statement of the console, allocate as SQLite always does.
struct ConsoleBudget
{
    const ConsoleClock *clock = nullptr;
    qint64 held = 0; // bytes allocated since it began and not freed yet
    ConsoleCut cut = ConsoleCut::None;
};
thread_local ConsoleBudget *tBudget = nullptr;
sqlite3_mem_methods gSqliteMemory{}; // SQLite's own allocator, under the counting one

bool budgetRefuses(ConsoleBudget &b, qint64 more)
{
    if (b.cut == ConsoleCut::None)
        b.cut = clockCut(*b.clock);
    if (b.cut == ConsoleCut::None && b.held + more > kConsoleMemory)
        b.cut = ConsoleCut::Memory;
    return b.cut != ConsoleCut::None; // once cut, for good: the statement is over
}

void *budgetMalloc(int n)
{
    ConsoleBudget *b = tBudget;
    if (!b)
        return gSqliteMemory.xMalloc(n);
    if (budgetRefuses(*b, n))
        return nullptr;
    void *p = gSqliteMemory.xMalloc(n);
    if (p)
        b->held += gSqliteMemory.xSize(p);
    return p;
}

void budgetFree(void *p)
{
    if (ConsoleBudget *b = tBudget; b && p)
        b->held -= gSqliteMemory.xSize(p);
    gSqliteMemory.xFree(p);
}

void *budgetRealloc(void *p, int n)
{
    ConsoleBudget *b = tBudget;
    if (!b)
        return gSqliteMemory.xRealloc(p, n);
    const qint64 before = p ? gSqliteMemory.xSize(p) : 0;
    if (n > before && budgetRefuses(*b, n - before))
        return nullptr;
    void *q = gSqliteMemory.xRealloc(p, n);
    if (q)
        b->held += gSqliteMemory.xSize(q) - before;
    return q;
}

int budgetSize(void *p)
{
    return gSqliteMemory.xSize(p);
}
int budgetRoundup(int n)
{
    return gSqliteMemory.xRoundup(n);
}
int budgetInit(void *a)
{
    return gSqliteMemory.xInit(a);
}
void budgetShutdown(void *a)
{
    gSqliteMemory.xShutdown(a);
}

// Put in place before SQLite is first used (it takes its allocator only then): at the program's start.
const bool kBudgetInPlace = [] {
    if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &gSqliteMemory) != SQLITE_OK)
        return false;
    static const sqlite3_mem_methods counting{budgetMalloc, budgetFree,    budgetRealloc,  budgetSize,
                                              budgetRoundup, budgetInit, budgetShutdown, gSqliteMemory.pAppData};
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &counting) == SQLITE_OK;
}();

// The budget of the statement running on this thread, while it lives.
struct BudgetScope
{
    ConsoleBudget budget;
    explicit BudgetScope(const ConsoleClock &clock)
    {
        budget.clock = &clock;
        tBudget = &budget;
    }
    ~BudgetScope() { tBudget = nullptr; }
    BudgetScope(const BudgetScope &) = delete;
    BudgetScope &operator=(const BudgetScope &) = delete;
};

// The console's own connection, closed after each statement.
struct ConsoleConnection
{
    sqlite3 *db = nullptr;
    ~ConsoleConnection() { sqlite3_close_v2(db); }
};

} // namespace

// ---------------------------------------------------------------- evaluation grids

Answer AdminOps::LeGrelhas_Avaliacao(const Params &p, const CallContext &, const Session &)
{
    const QString key = p.str("Tipo");
    if (!isGridKey(key))
        return Answer::ok();
    auto g = m_db.lock();
    auto q = m_db.query("SELECT pont_atrib, desc_alinea, escala_avaliacao, fator_ponderacao, legenda"
                        " FROM grelhas_avaliacao WHERE nif=? AND ano=? AND tipo=?",
                        p.str("NIF"), qint64(p.integer("ANO")), key);
    if (!q.next())
        return Answer::ok();
    Record r("LeGrelhas_Avaliacao");
    r.add("pont_atrib", q.integer(0))
        .add("desc_alinea", q.text(1))
        .add("escala_avaliacao", q.text(2))
        .add("fator_ponderacao", q.integer(3))
        .add("legenda", q.text(4));
    return Answer::ofText(r.xml());
}

Answer AdminOps::InserirGrelhas_Avaliacao(const Params &p, const CallContext &ctx, const Session &who)
{
    const QString nif = p.str("NIF");
    const qint32 ano = p.integer("ANO");
    const QString key = p.str("Tipo");
    const QString escala = p.str("Escala_Avaliacao");
    const QString desc = text(p, "Desc_Alinea", 200);
    const qint32 fator = p.integer("Fator_Ponderacao");
    const qint32 pont = p.integer("Pont_Atrib");
    const QString legenda = text(p, "Legenda", 5000);
    if (!isGridKey(key))
        throw Refusal(QStringLiteral("Erro: item de grelha inválido."));
    static const QRegularExpression scale(QStringLiteral("^0-([1-9][0-9]{0,3})$"));
    const auto m = scale.match(escala);
    if (!m.hasMatch())
        throw Refusal(QStringLiteral("Erro: escala de avaliação inválida."));
    if (pont < 0 || pont > m.captured(1).toInt())
        throw Refusal(QStringLiteral("Erro: pontuação fora da escala 0-%1.").arg(m.captured(1)));
    if (fator < 0 || fator > 100)
        throw Refusal(QStringLiteral("Erro: fator de ponderação inválido (0 a 100)."));
    {
        WriteTransaction tx(m_db);
        if (!m_db.query("SELECT 1 FROM entidade WHERE nif=?", nif).next())
            throw Refusal(QStringLiteral("Erro: entidade inexistente."));
        m_db.exec("INSERT OR REPLACE INTO grelhas_avaliacao (nif, ano, tipo, escala_avaliacao, desc_alinea,"
                  " fator_ponderacao, pont_atrib, legenda, gravado_em) VALUES (?,?,?,?,?,?,?,?,?)",
                  nif, qint64(ano), key, escala, desc, qint64(fator), qint64(pont), legenda, nowSeconds());
        tx.commit();
    }
    audit(ctx, who.user, QStringLiteral("InserirGrelhas_Avaliacao"), nif,
          QStringLiteral("%1 %2 = %3").arg(key).arg(ano).arg(pont));
    return Answer::ok();
}

Answer AdminOps::LeConfig_Grelhas_Avaliacao(const Params &p, const CallContext &, const Session &)
{
    const QString key = p.str("Tipo");
    if (!isGridKey(key))
        return Answer::ok();
    auto g = m_db.lock();
    auto q =
        m_db.query("SELECT desc_alinea, fator_ponderacao, legenda FROM config_grelhas_avaliacao WHERE tipo=?", key);
    if (!q.next())
        return Answer::ok();
    Record r("LeConfig_Grelhas_Avaliacao");
    r.add("desc_alinea", q.text(0)).add("fator_ponderacao", q.integer(1)).add("legenda", q.text(2));
    return Answer::ofText(r.xml());
}

Answer AdminOps::AtualizaConfig_Grelhas_Avaliacao(const Params &p, const CallContext &ctx, const Session &who)
{
    const QString key = p.str("Tipo");
    const QString desc = text(p, "Desc_Alinea", 200);
    const QString fatorText = p.str("Fator_Ponderacao").trimmed();
    const QString legenda = text(p, "Legenda", 5000);
    if (!isGridKey(key))
        throw Refusal(QStringLiteral("Erro: item de grelha inválido."));
    // A decimal weight would make every later grid save fail its integer conversion on the client.
    const auto fator = tv::soap::parseInt(fatorText);
    if (!fator || *fator < 0 || *fator > 100)
        throw Refusal(QStringLiteral("Erro: o fator de ponderação tem de ser um número inteiro de 0 a 100."));
    {
        WriteTransaction tx(m_db);
        m_db.exec("INSERT OR REPLACE INTO config_grelhas_avaliacao (tipo, desc_alinea, fator_ponderacao, legenda)"
                  " VALUES (?,?,?,?)",
                  key, desc, qint64(*fator), legenda);
        tx.commit();
    }
    audit(ctx, who.user, QStringLiteral("AtualizaConfig_Grelhas_Avaliacao"), QString(),
          QStringLiteral("%1 fator=%2").arg(key).arg(*fator));
    return Answer::ok();
}

// ---------------------------------------------------------------- statement-carrying operations

Answer AdminOps::AtualizaJustificacoes(const Params &p, const CallContext &ctx, const Session &who)
{
    const auto u = parseJustificationUpdate(p.str("Act"));
    if (!u)
        throw Refusal(QStringLiteral("Erro: instrução não suportada."));
    if (u->id.size() != 1 || u->id.at(0) < QLatin1Char('a') || u->id.at(0) > QLatin1Char('l'))
        throw Refusal(QStringLiteral("Erro: critério de autoavaliação inválido (a a l)."));
    const QString j = u->justificacao;
    if (hasForbiddenXmlChars(j))
        throw Fault(QStringLiteral("Carateres inválidos na justificação"));
    if (j.size() > 2000)
        throw Refusal(QStringLiteral("Erro: a justificação excede 2000 carateres."));
    int changed = 0;
    {
        WriteTransaction tx(m_db);
        // Criteria the application never had (j to l of the general kind) change nothing and are no error.
        if (const auto sid = m_submissions.closedSid(u->nif, u->ano))
            changed = m_db.exec("UPDATE auto_avaliacao SET justificacao=? WHERE sid=? AND id=?", j, *sid, u->id);
        tx.commit();
    }
    audit(ctx, who.user, QStringLiteral("AtualizaJustificacoes"), u->nif,
          QStringLiteral("ano=%1 id=%2 linhas=%3").arg(u->ano).arg(u->id).arg(changed));
    return Answer::ok();
}

Answer Service::QryDados(const Params &p, const CallContext &ctx, const Session &who)
{
    const QString qry = p.str("Qry");
    if (p.integer("TpQry") != 0)
        throw Fault(QStringLiteral("Tipo de consulta não suportado."));
    // The audit holds the statement that runs, whole: a longer one is refused (and audited as such).
    if (qry.size() > kConsoleStatementLength) {
        audit(ctx, who.user, QStringLiteral("QryDados"), QString(),
              QStringLiteral("recusada: instrução de %1 carateres (limite %2): %3")
                  .arg(qry.size())
                  .arg(kConsoleStatementLength)
                  .arg(qry));
        throw Fault(QStringLiteral("Erro na consulta: a instrução excede o limite de %1 carateres.")
                        .arg(kConsoleStatementLength));
    }
    audit(ctx, who.user, QStringLiteral("QryDados"), QString(), qry, kConsoleStatementLength);
    const QString trimmed = qry.trimmed();
    if (trimmed.isEmpty())
        return Answer::ok();
    // Without its allocator the console could not bound a row while SQLite builds it.
    if (!kBudgetInPlace)
        throw Fault(QStringLiteral("Erro na consulta: a consola não está disponível neste servidor."));

    // Its own connection, so it never holds the lock of the shared one, and a time limit that also ends it when the
    // server stops; what it could change for a connection ends with the call.
    ConsoleConnection conn;
    const QByteArray path = QFile::encodeName(m_db.path());
    if (sqlite3_open_v2(path.constData(), &conn.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the console's connection");
    sqlite3 *db = conn.db;
    sqlite3_busy_timeout(db, 2000);
    // Every allocation through the allocator that counts and looks at the clock (below), the small ones too.
    sqlite3_db_config(db, SQLITE_DBCONFIG_LOOKASIDE, nullptr, 0, 0);
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    ConsoleClock clock;
    clock.limitMs = qint64(m_config.queryConsoleSeconds) * 1000;
    clock.stopping = &m_stopping;
    clock.clock.start();
    sqlite3_progress_handler(db, 1000, consoleProgress, &clock);
    // No value is made larger than the whole answer may be: one function call (a huge blob, a padded text) cannot
    // run past the time and size limits between two of the progress handler's looks.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, int(kConsoleAnswerSize));
    // The functions one call of which could run long between two of those looks look at the time themselves (or
    // are refused past a size); what cuts a statement short is kept for the fault.
    ConsoleFunctions costly([&clock] {
        const ConsoleCut why = clockCut(clock);
        if (why != ConsoleCut::None && tBudget && tBudget->cut == ConsoleCut::None)
            tBudget->cut = why;
        return why != ConsoleCut::None;
    });
    if (!costly.install(db))
        throw std::runtime_error("cannot set up the console's functions");
    const QByteArray sql = qry.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    ConsoleRefusal refused = ConsoleRefusal::None;
    sqlite3_set_authorizer(db, consoleAuthorizer, &refused);
    const int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, &tail);
    if (rc != SQLITE_OK) {
        const QString err = rc == SQLITE_AUTH || refused != ConsoleRefusal::None
                                ? consoleRefusalText(refused)
                                : QString::fromUtf8(sqlite3_errmsg(db));
        throw Fault(QStringLiteral("Erro na consulta: ") + err);
    }
    struct Finalizer
    {
        sqlite3_stmt *s;
        ~Finalizer() { sqlite3_finalize(s); }
    } fin{stmt};
    if (!stmt)
        return Answer::ok();
    if (tail && !QString::fromUtf8(tail).trimmed().isEmpty())
        throw Fault(QStringLiteral("Erro na consulta: só é aceite uma instrução de cada vez."));

    const int cols = sqlite3_column_count(stmt);
    QString out;
    if (cols > 0) {
        QStringList header;
        for (int c = 0; c < cols; ++c)
            header << QString::fromUtf8(sqlite3_column_name(stmt, c));
        out = header.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    // From here until the statement is done, what SQLite holds for it and its time are bounded as it works.
    BudgetScope scope(clock);
    const ConsoleBudget &budget = scope.budget;
    auto cutShort = [&](ConsoleCut why) {
        switch (why) {
        case ConsoleCut::Stop:
            return Fault(QStringLiteral("Erro na consulta: a instrução foi interrompida porque o servidor está a "
                                        "parar."));
        case ConsoleCut::Memory:
            return Fault(QStringLiteral("Erro na consulta: a instrução excede o limite de %1 de memória da consola.")
                             .arg(kConsoleMemoryText));
        default:
            return Fault(
                QStringLiteral("Erro na consulta: excedeu o tempo limite de %1 s.").arg(m_config.queryConsoleSeconds));
        }
    };
    int rows = 0;
    bool capped = false, cut = false;
    for (;;) {
        const int s = sqlite3_step(stmt);
        if (s == SQLITE_DONE)
            break;
        if (budget.cut != ConsoleCut::None)
            throw cutShort(budget.cut);
        if (s == SQLITE_INTERRUPT)
            throw cutShort(clockCut(clock) == ConsoleCut::Stop ? ConsoleCut::Stop : ConsoleCut::Time);
        if (s == SQLITE_TOOBIG)
            throw Fault(QStringLiteral("Erro na consulta: um valor excede o limite de %1 da resposta.")
                            .arg(kConsoleAnswerText));
        if (s != SQLITE_ROW)
            throw Fault(QStringLiteral("Erro na consulta: ") + (refused != ConsoleRefusal::None
                                                                     ? consoleRefusalText(refused)
                                                                     : QString::fromUtf8(sqlite3_errmsg(db))));
        if (rows >= kConsoleRows) {
            capped = true;
            break;
        }
        // The row goes in whole or not at all, and only while the answer stays within its size: each value is
        // looked at before it is taken (a text of N bytes is at least N / 3 characters), and the time with it.
        QString line;
        for (int c = 0; c < cols && !cut; ++c) {
            if (const ConsoleCut why = clockCut(clock); why != ConsoleCut::None)
                throw cutShort(why);
            const qsizetype room = kConsoleAnswerSize - out.size() - line.size() - 1;
            const bool text = sqlite3_column_type(stmt, c) == SQLITE_TEXT;
            if (text && sqlite3_column_bytes(stmt, c) / 3 > room) {
                cut = true;
                break;
            }
            if (c > 0)
                line += QLatin1Char('\t');
            line += cellText(stmt, c);
            if (budget.cut != ConsoleCut::None)
                throw cutShort(budget.cut); // the value could not be converted
            cut = out.size() + line.size() + 1 > kConsoleAnswerSize;
        }
        if (cut)
            break;
        out += line + QLatin1Char('\n');
        ++rows;
    }
    if (cols == 0) {
        const int changed = sqlite3_changes(db);
        return Answer::ofText(changed > 0 ? QStringLiteral("%1 linha(s) alterada(s)").arg(changed) : QString());
    }
    if (capped)
        out += QStringLiteral("(resultado limitado a %1 linhas)\n").arg(rows);
    else if (cut)
        out += QStringLiteral("(resultado limitado a %1: %2 linhas)\n").arg(kConsoleAnswerText).arg(rows);
    return Answer::ofText(out);
}

Answer Service::CpBD(const Params &p, const CallContext &ctx, const Session &who)
{
    const qint32 tp = p.integer("Tp");
    // Both names stand for this server's one database.
    const QString name = (tp == 0 || tp == 2) ? QStringLiteral("_DfVAZozidid_.cfg") : QStringLiteral("_DfJQZDB_.cfg");
    if (tp < 0 || tp > 3)
        return Answer::ofText(QStringLiteral("Erro: código inválido."));
    purge();
    if (tp >= 2) {
        std::lock_guard g(m_backupMutex);
        const auto it = m_backups.find(name);
        if (it != m_backups.end()) {
            QFile::remove(it->path);
            m_backups.erase(it);
        }
        audit(ctx, who.user, QStringLiteral("CpBD"), QString(), QStringLiteral("remover cópia %1").arg(name));
        return Answer::ok();
    }
    QDir().mkpath(m_config.backupsDir());
    QFile::setPermissions(m_config.backupsDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = m_config.backupsDir() + QStringLiteral("/copia-") + randomToken(8) + QStringLiteral(".sqlite");
    {
        auto g = m_db.lock();
        m_db.backupTo(path);
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    {
        std::lock_guard g(m_backupMutex);
        if (const auto it = m_backups.find(name); it != m_backups.end())
            QFile::remove(it->path);
        m_backups.insert(name, BackupCopy{path, nowSeconds() + 10 * 60});
    }
    audit(ctx, who.user, QStringLiteral("CpBD"), QString(), QStringLiteral("cópia %1").arg(name));
    return Answer::ok();
}

} // namespace kzq
