#include "server/store/db.h"

#include <QFile>
#include <cassert>
#include <sqlite3.h>

namespace kzq {

namespace {

// Prefixes SQLite's latest message on the connection with the step that failed; a null handle
// gives a fixed text.
std::string errorText(sqlite3 *db, const char *where)
{
    return std::string(where) + ": " + (db ? sqlite3_errmsg(db) : "no database");
}

// Version 1 of the schema. Per-application rows hang on a submission generation (sid).
const char *const kSchemaV1 = R"SQL(
CREATE TABLE configuracoes (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  mail_notificacao TEXT NOT NULL DEFAULT '', mail_admin TEXT NOT NULL DEFAULT '',
  tipo_ficheiros TEXT NOT NULL DEFAULT '', ultima_versao TEXT NOT NULL DEFAULT '',
  versao_para_submissao TEXT NOT NULL DEFAULT '', entid_excep TEXT NOT NULL DEFAULT '',
  tamanho_maximo_ficheiros_mb INTEGER NOT NULL DEFAULT 50 CHECK (tamanho_maximo_ficheiros_mb >= 0),
  numero_max_anexos INTEGER NOT NULL DEFAULT 5 CHECK (numero_max_anexos >= 0),
  escala_avaliacao INTEGER NOT NULL DEFAULT 5 CHECK (escala_avaliacao >= 1));
INSERT INTO configuracoes (id, tipo_ficheiros)
  VALUES (1, 'Documentos|*.pdf;*.jpg;*.jpeg;*.png;*.doc;*.docx');

CREATE TABLE prazos (
  tipo TEXT NOT NULL CHECK (tipo IN ('E','N')), ano INTEGER NOT NULL,
  inicio_utc INTEGER NOT NULL, inicio_offset INTEGER NOT NULL,
  fim_utc INTEGER NOT NULL, fim_offset INTEGER NOT NULL,
  PRIMARY KEY (tipo, ano), CHECK (fim_utc > inicio_utc));

CREATE TABLE entidade (
  nif TEXT PRIMARY KEY CHECK (length(nif) = 9 AND nif NOT GLOB '*[^0-9]*'),
  nomeentidade TEXT NOT NULL, naturazajuridica TEXT NOT NULL DEFAULT '', niss TEXT NOT NULL DEFAULT '',
  iban TEXT NOT NULL DEFAULT '', banco TEXT NOT NULL DEFAULT '', diariorepublica TEXT NOT NULL DEFAULT '',
  representantelegal TEXT NOT NULL DEFAULT '', cargoocupado TEXT NOT NULL DEFAULT '', site TEXT NOT NULL DEFAULT '',
  utilidadepublicadiariorep TEXT NOT NULL DEFAULT '', merito_diariorep TEXT NOT NULL DEFAULT '',
  outrasreferencias TEXT NOT NULL DEFAULT '', morada TEXT NOT NULL DEFAULT '',
  codigopostal TEXT NOT NULL DEFAULT '', descricaocodigopostal TEXT NOT NULL DEFAULT '',
  freguesia TEXT NOT NULL DEFAULT '', email TEXT NOT NULL, nomecontacto TEXT NOT NULL DEFAULT '',
  cargoocupadocontacto TEXT NOT NULL DEFAULT '', outroscontactos TEXT NOT NULL DEFAULT '',
  tipoentidade TEXT NOT NULL CHECK (tipoentidade IN ('E','N')),
  dataultimacontagem TEXT, dataconstituicao TEXT, datapublicacaoestatutos TEXT,
  telefone1 INTEGER NOT NULL DEFAULT 0, telefone2 INTEGER NOT NULL DEFAULT 0, nosocios INTEGER NOT NULL DEFAULT 0,
  notrabassaltempointeiro INTEGER NOT NULL DEFAULT 0, notrabassaltempoparcial INTEGER NOT NULL DEFAULT 0,
  historial TEXT NOT NULL DEFAULT '', criada_em INTEGER NOT NULL, alterada_em INTEGER);

CREATE TABLE conta (
  utilizador TEXT PRIMARY KEY COLLATE NOCASE,
  nif TEXT NOT NULL,
  flag INTEGER NOT NULL CHECK (flag IN (1,2,3)),
  deve_alterar INTEGER NOT NULL DEFAULT 0,
  pwd_hash TEXT, pwd_temp_hash TEXT, pwd_temp_expira INTEGER,
  criada_em INTEGER NOT NULL, alterada_em INTEGER);
CREATE INDEX conta_nif ON conta(nif);

CREATE TABLE utilizacao (utilizador TEXT NOT NULL COLLATE NOCASE, quando INTEGER NOT NULL);
CREATE INDEX utilizacao_u ON utilizacao(utilizador, quando);

CREATE TABLE submissao (
  id INTEGER PRIMARY KEY, nif TEXT NOT NULL REFERENCES entidade(nif), ano INTEGER NOT NULL,
  estado TEXT NOT NULL CHECK (estado IN ('aberta','fechada')),
  versao TEXT NOT NULL, peer TEXT NOT NULL,
  aberta_em INTEGER NOT NULL, fechada_em INTEGER, utilizador TEXT);
CREATE UNIQUE INDEX submissao_aberta ON submissao(nif, ano) WHERE estado = 'aberta';
CREATE UNIQUE INDEX submissao_fechada ON submissao(nif, ano) WHERE estado = 'fechada';

CREATE TABLE modalidade_candidatura (sid INTEGER PRIMARY KEY REFERENCES submissao(id) ON DELETE CASCADE,
  anoscandidatura INTEGER NOT NULL, tipocandidatura TEXT NOT NULL, numeroparticipacoes INTEGER NOT NULL);
CREATE TABLE espacos_trabalho (sid INTEGER NOT NULL REFERENCES submissao(id) ON DELETE CASCADE,
  linha INTEGER NOT NULL, tipo TEXT NOT NULL, tipoocupacao TEXT NOT NULL, cedidocamara TEXT NOT NULL,
  morada TEXT NOT NULL, PRIMARY KEY (sid, linha));
CREATE TABLE atividades_ano_anterior (sid INTEGER NOT NULL REFERENCES submissao(id) ON DELETE CASCADE,
  numero INTEGER NOT NULL, evento TEXT NOT NULL, local TEXT NOT NULL, data TEXT,
  outrasinformacoes TEXT NOT NULL, PRIMARY KEY (sid, numero));
CREATE TABLE participacoes_eventos_camara (sid INTEGER NOT NULL REFERENCES submissao(id) ON DELETE CASCADE,
  numero INTEGER NOT NULL, evento TEXT NOT NULL, local TEXT NOT NULL, data TEXT,
  outrasinformacoes TEXT NOT NULL, PRIMARY KEY (sid, numero));
CREATE TABLE atividades_a_desenvolver (sid INTEGER NOT NULL REFERENCES submissao(id) ON DELETE CASCADE,
  numero INTEGER NOT NULL, acoesdesenvolver TEXT NOT NULL, prazosfasesexecucao TEXT NOT NULL,
  meiosdivulgacaopromocao TEXT NOT NULL, parceriasintercambios TEXT NOT NULL, publicosdestinatarios TEXT NOT NULL,
  outroselementosrelevantes TEXT NOT NULL, caracterizacao TEXT NOT NULL, objetivos TEXT NOT NULL,
  ano_atividade INTEGER NOT NULL, orcamento_cent INTEGER NOT NULL, PRIMARY KEY (sid, numero));
CREATE TABLE justificacao_candidatura (sid INTEGER PRIMARY KEY REFERENCES submissao(id) ON DELETE CASCADE,
  justificacao TEXT NOT NULL);
CREATE TABLE apoio_ano_anterior (sid INTEGER PRIMARY KEY REFERENCES submissao(id) ON DELETE CASCADE,
  fundoseuropeus INTEGER NOT NULL, administracaocentral INTEGER NOT NULL, ocamarasrs INTEGER NOT NULL,
  ocamarasexrs INTEGER NOT NULL, jfreguesias INTEGER NOT NULL, mecenatopatrocinios INTEGER NOT NULL,
  outros INTEGER NOT NULL, total INTEGER NOT NULL, descricaooutros TEXT NOT NULL);
CREATE TABLE apoio_ano_anterior_outros (sid INTEGER NOT NULL REFERENCES submissao(id) ON DELETE CASCADE,
  linha INTEGER NOT NULL, entidade TEXT NOT NULL, tipoapoio TEXT NOT NULL, PRIMARY KEY (sid, linha));
CREATE TABLE orcam_apoio_financeiro (sid INTEGER NOT NULL REFERENCES submissao(id) ON DELETE CASCADE,
  anoreferencia INTEGER NOT NULL,
  sld_anoanterior INTEGER NOT NULL, rec_quotizacoes INTEGER NOT NULL, rec_iniciativasrealizadas INTEGER NOT NULL,
  rec_arrendamentoinstalacoes INTEGER NOT NULL, rec_exploracaobaressimilares INTEGER NOT NULL,
  rec_subsidios INTEGER NOT NULL, rec_patrociniosdonativos INTEGER NOT NULL, rec_outrasreceitas INTEGER NOT NULL,
  rec_total INTEGER NOT NULL, des_filiacaooutrasorganizacoes INTEGER NOT NULL,
  des_salariostempointeiro INTEGER NOT NULL, des_salariostempoparcial INTEGER NOT NULL,
  des_equipamento INTEGER NOT NULL, des_transportesdeslocacoes INTEGER NOT NULL,
  des_arrendamentoinstalacoes INTEGER NOT NULL, des_manutencaoinstalacoes INTEGER NOT NULL,
  des_atividades INTEGER NOT NULL, des_publicidade INTEGER NOT NULL, des_outrasdespesas INTEGER NOT NULL,
  des_total INTEGER NOT NULL, total INTEGER NOT NULL, PRIMARY KEY (sid, anoreferencia));
CREATE TABLE auto_avaliacao (sid INTEGER NOT NULL REFERENCES submissao(id) ON DELETE CASCADE,
  id TEXT NOT NULL, valor INTEGER NOT NULL, justificacao TEXT NOT NULL, PRIMARY KEY (sid, id));
CREATE TABLE apoio_financeiro (sid INTEGER NOT NULL REFERENCES submissao(id) ON DELETE CASCADE,
  tipoentidade TEXT NOT NULL, codigo TEXT NOT NULL, questao TEXT NOT NULL, numero INTEGER NOT NULL,
  justificacao TEXT NOT NULL, PRIMARY KEY (sid, codigo));
-- chave: the server-made name of the stored file under files/; never derived from client text
CREATE TABLE ficheiro (id INTEGER PRIMARY KEY, sid INTEGER NOT NULL REFERENCES submissao(id) ON DELETE CASCADE,
  tipo TEXT NOT NULL, afilename TEXT NOT NULL, tamanho INTEGER NOT NULL, sha256 TEXT NOT NULL,
  chave TEXT NOT NULL UNIQUE, recebido_em INTEGER NOT NULL, UNIQUE (sid, tipo, afilename));
CREATE TABLE documentos (sid INTEGER NOT NULL REFERENCES submissao(id) ON DELETE CASCADE,
  id TEXT NOT NULL, contador INTEGER NOT NULL, nomeficheiro TEXT NOT NULL,
  localizacao TEXT NOT NULL DEFAULT '',
  ficheiro_id INTEGER NOT NULL REFERENCES ficheiro(id) ON DELETE CASCADE,
  PRIMARY KEY (sid, id, contador));

CREATE TABLE config_grelhas_avaliacao (tipo TEXT PRIMARY KEY,
  desc_alinea TEXT NOT NULL DEFAULT '', fator_ponderacao INTEGER NOT NULL DEFAULT 0, legenda TEXT NOT NULL DEFAULT '');
CREATE TABLE grelhas_avaliacao (nif TEXT NOT NULL, ano INTEGER NOT NULL, tipo TEXT NOT NULL,
  escala_avaliacao TEXT NOT NULL, desc_alinea TEXT NOT NULL, fator_ponderacao INTEGER NOT NULL,
  pont_atrib INTEGER NOT NULL, legenda TEXT NOT NULL, gravado_em INTEGER NOT NULL,
  PRIMARY KEY (nif, ano, tipo));

CREATE TABLE auditoria (id INTEGER PRIMARY KEY, quando INTEGER NOT NULL, peer TEXT NOT NULL,
  utilizador TEXT, operacao TEXT NOT NULL, nif TEXT, detalhe TEXT);
)SQL";

// Version 2: the entity's identification sent during a submission waits with the draft until the closing call.
const char kSchemaV2[] = R"SQL(
CREATE TABLE entidade_rascunho (sid INTEGER PRIMARY KEY REFERENCES submissao(id) ON DELETE CASCADE,
  nomeentidade TEXT NOT NULL, naturazajuridica TEXT NOT NULL, niss TEXT NOT NULL, iban TEXT NOT NULL,
  banco TEXT NOT NULL, diariorepublica TEXT NOT NULL, representantelegal TEXT NOT NULL, cargoocupado TEXT NOT NULL,
  site TEXT NOT NULL, utilidadepublicadiariorep TEXT NOT NULL, merito_diariorep TEXT NOT NULL,
  outrasreferencias TEXT NOT NULL, morada TEXT NOT NULL, codigopostal TEXT NOT NULL,
  descricaocodigopostal TEXT NOT NULL, freguesia TEXT NOT NULL, email TEXT NOT NULL, nomecontacto TEXT NOT NULL,
  cargoocupadocontacto TEXT NOT NULL, outroscontactos TEXT NOT NULL, historial TEXT NOT NULL,
  dataultimacontagem TEXT, dataconstituicao TEXT, datapublicacaoestatutos TEXT,
  telefone1 INTEGER NOT NULL, telefone2 INTEGER NOT NULL, nosocios INTEGER NOT NULL,
  notrabassaltempointeiro INTEGER NOT NULL, notrabassaltempoparcial INTEGER NOT NULL);
)SQL";

// Version 3: a draft belongs to the program's session that opened it, not to its address, so two programs behind
// one address keep their drafts apart. Drafts made before this version belong to no session and are dropped (the
// sessions they were made in did not outlive the restart either); their files go with the orphans.
const char kSchemaV3[] = R"SQL(
DELETE FROM submissao WHERE estado = 'aberta';
ALTER TABLE submissao ADD COLUMN sessao TEXT;
DROP INDEX submissao_aberta;
CREATE UNIQUE INDEX submissao_aberta ON submissao(nif, ano, sessao) WHERE estado = 'aberta';
)SQL";

// Version 4: the sessions live in the database, so a restart signs nobody out. A session is kept under a digest of
// its cookie (the cookie itself is never stored) and lasts while it is used before expira_em.
const char kSchemaV4[] = R"SQL(
CREATE TABLE sessao (chave TEXT PRIMARY KEY, utilizador TEXT NOT NULL COLLATE NOCASE,
  flag INTEGER NOT NULL, nif TEXT NOT NULL, iniciada_em INTEGER NOT NULL, usada_em INTEGER NOT NULL,
  expira_em INTEGER NOT NULL);
CREATE INDEX sessao_utilizador ON sessao(utilizador);
)SQL";

} // namespace

// migrate concatenates the scripts of every version above the file's own, so each version from 1
// to kSchemaVersion has a case here. Version 3 deletes every open submission, and with foreign
// keys on, its dependent rows go with it through ON DELETE CASCADE.
const char *schemaUpgrade(int version)
{
    switch (version) {
    case 1:
        return kSchemaV1;
    case 2:
        return kSchemaV2;
    case 3:
        return kSchemaV3;
    case 4:
        return kSchemaV4;
    default:
        return nullptr;
    }
}

bool DbError::isConstraint() const
{
    // SQLite keeps the primary result code in the low 8 bits of an extended code, so a
    // SQLITE_CONSTRAINT_UNIQUE from next() also counts as a constraint failure.
    return (m_code & 0xff) == SQLITE_CONSTRAINT;
}

bool DbError::isFull() const
{
    return (m_code & 0xff) == SQLITE_FULL;
}

Stmt::Stmt(sqlite3 *db, const char *sql) : m_db(db)
{
    const char *tail = nullptr;
    // Only the first statement in sql is compiled and the rest, pointed to by tail, is ignored;
    // multi-statement scripts go through sqlite3_exec, as in migrate.
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, &tail) != SQLITE_OK)
        throw DbError(errorText(db, "prepare"), sqlite3_errcode(db));
}

Stmt::~Stmt()
{
    // m_stmt is null after a move, and SQLite also leaves it null for text that holds no
    // statement.
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

Stmt::Stmt(Stmt &&other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt)
{
    // Taking the pointer from other keeps its destructor from finalizing the statement a second
    // time.
    other.m_stmt = nullptr;
}

Stmt &Stmt::bind(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the local utf8 buffer may die when this
    // returns; indexes count from 1.
    if (sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        throw DbError(errorText(m_db, "bind"), sqlite3_errcode(m_db));
    return *this;
}

Stmt &Stmt::bind(int index, qint64 value)
{
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        throw DbError(errorText(m_db, "bind"), sqlite3_errcode(m_db));
    return *this;
}

Stmt &Stmt::bind(int index, std::nullptr_t)
{
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

Stmt &Stmt::bind(int index, const std::optional<QString> &value)
{
    // An empty optional binds SQL NULL, and a filled one binds its value.
    return value ? bind(index, *value) : bind(index, nullptr);
}

Stmt &Stmt::bind(int index, const std::optional<qint64> &value)
{
    return value ? bind(index, *value) : bind(index, nullptr);
}

Stmt &Stmt::bindBlob(int index, const QByteArray &value)
{
    // The 64-bit variant takes the size as sqlite3_uint64; SQLITE_TRANSIENT copies the bytes as
    // for text.
    if (sqlite3_bind_blob64(m_stmt, index, value.constData(), sqlite3_uint64(value.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        throw DbError(errorText(m_db, "bind"), sqlite3_errcode(m_db));
    return *this;
}

bool Stmt::next()
{
    // On SQLITE_ROW the current row's columns can be read through text, integer and the other
    // readers until the next call.
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Any other result, such as SQLITE_BUSY once the busy timeout has run out or a constraint
    // failure, throws with the extended code.
    throw DbError(errorText(m_db, "step"), sqlite3_extended_errcode(m_db));
}

int Stmt::run()
{
    // Steps past every row until SQLITE_DONE; the rows of a SELECT are thrown away.
    while (next()) {
    }
    // sqlite3_changes counts the rows of the connection's most recent completed INSERT, UPDATE or
    // DELETE, so the answer belongs to this statement only when it is one of those.
    return sqlite3_changes(m_db);
}

QString Stmt::text(int col) const
{
    // The pointer is fetched before the byte count, the order SQLite needs for the count to match
    // the UTF-8 form; a NULL column gives a null QString.
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, col));
    const int n = sqlite3_column_bytes(m_stmt, col);
    return p ? QString::fromUtf8(p, n) : QString();
}

qint64 Stmt::integer(int col) const
{
    // A NULL column reads as 0, and isNull tells the two apart.
    return sqlite3_column_int64(m_stmt, col);
}

bool Stmt::isNull(int col) const
{
    return sqlite3_column_type(m_stmt, col) == SQLITE_NULL;
}

QByteArray Stmt::blob(int col) const
{
    // A NULL or zero-length blob gives a null pointer and so an empty QByteArray.
    const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, col));
    const int n = sqlite3_column_bytes(m_stmt, col);
    return p ? QByteArray(p, n) : QByteArray();
}

int Stmt::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Stmt::columnName(int col) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, col));
}

Database::~Database()
{
    close();
}

void Database::open(const QString &path)
{
    // Opening again first releases any earlier connection.
    close();
    const QByteArray p = QFile::encodeName(path);
    // FULLMUTEX also puts the connection in serialised mode, so SQLite itself guards each call on
    // the shared handle.
    if (sqlite3_open_v2(p.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, so the message is read from
        // it before it is closed.
        const std::string err = errorText(m_db, "open");
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DbError(err);
    }
    m_path = path;
    // A locked database makes a statement wait up to 10000 ms before it fails with SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 10000);
    // No extension loading and no attached databases: the query console can reach no other file (VACUUM, which
    // attaches its target internally, fails as well).
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // A limit of zero attached databases makes every ATTACH fail.
    sqlite3_limit(m_db, SQLITE_LIMIT_ATTACHED, 0);
    // A newer server's database is left exactly as it is (switching the journal mode already writes to it).
    const qint64 version = schemaVersion();
    if (version > kSchemaVersion) {
        // Closed before the throw, so no handle to that file stays open.
        close();
        throw DbError(QStringLiteral("a base de dados \"%1\" tem a versão %2 do esquema, mais recente do que a versão "
                                     "%3 que este servidor conhece; não foi alterada. Use a versão do servidor que a "
                                     "criou.")
                          .arg(path)
                          .arg(version)
                          .arg(kSchemaVersion)
                          .toStdString());
    }
    // WAL lets readers go on while a write is in progress, and the setting is stored in the file.
    Stmt(m_db, "PRAGMA journal_mode = WAL").run();
    Stmt(m_db, "PRAGMA foreign_keys = ON").run();
    // NORMAL syncs less often than FULL; in WAL mode the file stays consistent, but the latest
    // commits may be lost on power failure.
    Stmt(m_db, "PRAGMA synchronous = NORMAL").run();
    migrate();
}

void Database::close()
{
    if (m_db) {
        // close_v2 lets the handle be freed later if statements are still unfinalized, instead of
        // failing.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

qint64 Database::schemaVersion() const
{
    Stmt v(m_db, "PRAGMA user_version");
    v.next();
    return v.integer(0);
}

void Database::migrate()
{
    const qint64 version = schemaVersion();
    std::string script;
    // From version 2 the loop gathers the scripts for 3 and 4; from 0 it gathers all four.
    for (qint64 v = version + 1; v <= kSchemaVersion; ++v)
        script += schemaUpgrade(int(v));
    if (script.empty())
        return;
    char *err = nullptr;
    // The new user_version is set inside the same immediate transaction, so a file is either fully
    // upgraded with its version raised or left as it was.
    script = "BEGIN IMMEDIATE;" + script + "PRAGMA user_version = " + std::to_string(kSchemaVersion) + "; COMMIT;";
    if (sqlite3_exec(m_db, script.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = std::string("schema: ") + (err ? err : "?");
        sqlite3_free(err);
        // sqlite3_exec stops at the first failing statement with the transaction still open, so it
        // is rolled back explicitly.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw DbError(msg);
    }
}

// The rowid of the connection's last successful INSERT from any thread; it belongs to the caller's
// insert only while the caller holds the lock across both steps.
qint64 Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

void Database::backupTo(const QString &target)
{
    sqlite3 *dest = nullptr;
    const QByteArray p = QFile::encodeName(target);
    // The target is opened or created as a separate connection; on failure its handle, if any, is
    // closed.
    if (sqlite3_open_v2(p.constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(dest);
        throw DbError("backup: cannot create the copy");
    }
    // Copies this connection's main database into the target's main database, replacing whatever
    // the target held.
    sqlite3_backup *b = sqlite3_backup_init(dest, "main", m_db, "main");
    // Stays SQLITE_ERROR when the backup cannot start, so the throw below covers that case as
    // well.
    int rc = SQLITE_ERROR;
    if (b) {
        // A count of -1 copies all remaining pages in one step, and SQLITE_DONE means the copy is
        // complete.
        rc = sqlite3_backup_step(b, -1);
        sqlite3_backup_finish(b);
    }
    sqlite3_close(dest);
    if (rc != SQLITE_DONE)
        throw DbError("backup: copy failed", rc);
}

// m_db is declared before m_lock, so the lock is taken before BEGIN runs. The mutex is recursive,
// so this thread may take Database::lock again inside the transaction.
WriteTransaction::WriteTransaction(Database &db) : m_db(db), m_lock(db.lock())
{
    assert(db.isOpen());
    // IMMEDIATE takes SQLite's write lock at once, so a later write in the transaction cannot fail
    // because another connection holds it; a busy database waits out the busy timeout here
    // instead.
    db.exec("BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction()
{
    // This calls sqlite3_exec directly rather than exec, so the destructor cannot throw. m_lock is
    // released only after this body, so the rollback still runs under the lock.
    if (!m_done)
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::commit()
{
    assert(!m_done); // committed once
    // A COMMIT that throws leaves m_done false, so the destructor still rolls back.
    m_db.exec("COMMIT");
    m_done = true;
}

} // namespace kzq
