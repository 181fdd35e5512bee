// Entities: creation by the back office, the entity's own identification, reads and the two changes.
#include "server/operations/ops_entity.h"
#include "server/endpoint/formats.h"
#include "server/security/clock.h"
#include "server/security/hashing.h"
#include "server/security/tokens.h"

#include <QDateTime>

namespace kzq {

namespace {

// One text parameter of the entity block: the request parameter read, the entidade column written
// and the length passed to text().
struct TextField
{
    const char *param;
    const char *column;
    int maxLength;
};

// Parameters 1-22 and 31 of the entity block with their columns (the merit reference keeps a neutral column).
const TextField kEntTexts[] = {
    {"NIF", "nif", 9},
    {"NomeEntidade", "nomeentidade", 200},
    {"NaturazaJuridica", "naturazajuridica", 1000},
    {"NISS", "niss", 1000},
    {"IBAN", "iban", 1000},
    {"Banco", "banco", 1000},
    {"DiarioRepublica", "diariorepublica", 1000},
    {"RepresentanteLegal", "representantelegal", 1000},
    {"CargoOcupado", "cargoocupado", 1000},
    {"Site", "site", 1000},
    {"UtilidadePublicaDiarioRep", "utilidadepublicadiariorep", 1000},
    {"MeritoVavevideDiarioRep", "merito_diariorep", 1000},
    {"OutrasReferencias", "outrasreferencias", 1000},
    {"Morada", "morada", 1000},
    {"CodigoPostal", "codigopostal", 1000},
    {"DescricaoCodigoPostal", "descricaocodigopostal", 1000},
    {"Freguesia", "freguesia", 1000},
    {"Email", "email", 50},
    {"NomeContacto", "nomecontacto", 1000},
    {"CargoOcupadoContacto", "cargoocupadocontacto", 1000},
    {"OutrosContactos", "outroscontactos", 200},
    {"TipoEntidade", "tipoentidade", 1},
    {"Historial", "historial", 5000},
};
// The kind is the back office's to change: a submission never writes it.
constexpr size_t kTipoEntidadeIndex = 21;
// Date parameters and their columns; they are only staged with a draft, and account creation
// leaves them unset.
const char *const kEntDates[][2] = {{"DataUltimaContagem", "dataultimacontagem"},
                                    {"DataConstituicao", "dataconstituicao"},
                                    {"DataPublicacaoEstatutos", "datapublicacaoestatutos"}};
// Integer parameters and their columns; writeEntity refuses a negative value in any of them.
const char *const kEntInts[][2] = {{"Telefone1", "telefone1"},
                                   {"Telefone2", "telefone2"},
                                   {"NoSocios", "nosocios"},
                                   {"NoTrabAssalTempoInteiro", "notrabassaltempointeiro"},
                                   {"NoTrabAssalTempoParcial", "notrabassaltempoparcial"}};

// Midnight on 1 January of that year in local time, in epoch seconds; yearStart(ano) and
// yearStart(ano + 1) bound one calendar year as a half-open range.
qint64 yearStart(int year)
{
    return QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::LocalTime).toSecsSinceEpoch();
}

} // namespace

void EntityOps::addRoutes(Routes &r)
{
    r.add("InserirEntidadeNova", this, &EntityOps::InserirEntidadeNova);
    r.add("InserirEntidade", this, &EntityOps::InserirEntidade);
    r.add("LeEntidade", this, &EntityOps::LeEntidade);
    r.add("LeEntidadeSeq", this, &EntityOps::LeEntidadeSeq);
    r.add("LeEntidadeHistorial", this, &EntityOps::LeEntidadeHistorial);
    r.add("AlteraTipoEntidade", this, &EntityOps::AlteraTipoEntidade);
    r.add("AlteraEMailEntidade", this, &EntityOps::AlteraEMailEntidade);
}

// Inserts the entity or, when the NIF already exists, overwrites only name, e-mail and kind,
// leaving its other columns and its creation time as they were; no account is made, and only NIF
// and kind are checked, not the e-mail.
void EntityOps::putEntity(const QString &nif, const QString &nome, const QString &email, const QString &tipo)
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

// Every parameter is read and checked before any write: texts through text() with their length
// limits, dates through storedDate, integers refused when negative. create picks between making a
// new entity with its account and staging the identification with the caller's open draft.
Answer EntityOps::writeEntity(const Params &p, const CallContext &ctx, const Session &who, bool create)
{
    QList<QString> texts;
    for (const TextField &f : kEntTexts)
        texts << text(p, f.param, f.maxLength);
    QList<QString> dates;
    for (const auto &d : kEntDates)
        dates << storedDate(p.date(d[0]));
    QList<qint64> ints;
    for (const auto &i : kEntInts) {
        const qint32 v = p.integer(i[0]);
        if (v < 0)
            throw Refusal(QStringLiteral("Erro: o campo %1 não pode ser negativo.").arg(QString::fromLatin1(i[0])));
        ints << v;
    }
    // These indices follow the order of kEntTexts (0 NIF, 1 name, 17 e-mail, 21 kind), so
    // reordering the table means changing them here and at kTipoEntidadeIndex.
    const QString nif = texts[0];
    const QString nome = texts[1].trimmed();
    const QString email = texts[17].trimmed();
    const QString tipo = texts[21];
    // The trimmed name and e-mail are put back into texts, so both the insert and the staged row
    // store them trimmed.
    texts[1] = nome;
    texts[17] = email;
    if (tipo != QLatin1String("E") && tipo != QLatin1String("N"))
        throw Refusal(QStringLiteral("Erro: tipo de entidade inválido (E ou N)."));
    if (nome.isEmpty())
        throw Refusal(QStringLiteral("Erro: o nome da entidade está vazio."));

    if (create) {
        if (!validaNif(nif))
            throw Refusal(QStringLiteral("Erro: NIF inválido."));
        if (email.isEmpty() || !validaEmail(email))
            throw Refusal(QStringLiteral("Erro: e-mail inválido."));
        // Only the hash of the scrambled temporary password is stored; the plain one leaves the
        // server in the e-mail sent below.
        const QString temp = temporaryPassword();
        const QString hash = hashPassword(scrambled(temp));
        const qint64 now = nowSeconds();
        {
            WriteTransaction tx(m_db);
            // Both duplicate checks run inside the write transaction, so no other write can slip
            // between the check and the insert.
            if (m_db.query("SELECT 1 FROM entidade WHERE nif=?", nif).next())
                throw Refusal(QStringLiteral("Erro: já existe uma entidade com este NIF."));
            if (m_db.query("SELECT 1 FROM conta WHERE utilizador=?", nif).next())
                throw Refusal(QStringLiteral("Erro: já existe um utilizador com este nome (NIF)."));
            // The column list and the placeholders are built from the same tables the binding loop
            // walks, so they stay in step: 23 texts fill places 1 to 23, the 5 integers 24 to 28
            // and the creation time place 29, after the 28 "?," and the final "?".
            QByteArray cols, marks;
            for (const TextField &f : kEntTexts)
                cols += QByteArray(f.column) + ",", marks += "?,";
            for (const auto &i : kEntInts)
                cols += QByteArray(i[1]) + ",", marks += "?,";
            const QByteArray sql = "INSERT INTO entidade (" + cols + "criada_em) VALUES (" + marks + "?)";
            Stmt s(m_db.handle(), sql.constData());
            int k = 1;
            for (const QString &t : texts)
                s.bind(k++, t);
            for (qint64 v : ints)
                s.bind(k++, v);
            s.bind(k, now);
            s.run();
            // The placeholder dates of the creation form are not stored: the entity fills them in itself.
            m_db.exec("INSERT INTO conta (utilizador, nif, flag, deve_alterar, pwd_temp_hash, pwd_temp_expira,"
                      " criada_em) VALUES (?,?,1,1,?,?,?)",
                      nif, nif, hash, now + 72 * 3600, now);
            tx.commit();
        }
        // Audit and e-mail come after the commit, so a refused or failed creation sends nothing.
        audit(ctx, who.user, QStringLiteral("InserirEntidadeNova"), nif, QStringLiteral("tipo=%1").arg(tipo));
        m_outbox.send(email, QStringLiteral("Registo da entidade"),
                      QStringLiteral("Entidade: %1 (%2)\n\nFoi criado o acesso da entidade à candidatura.\n"
                                     "Utilizador: %2\nSenha temporária: %3\n\n"
                                     "A senha temporária é válida durante 72 horas e terá de ser alterada no "
                                     "primeiro acesso.\n")
                          .arg(nome, nif, temp));
        return Answer::ok();
    }

    // The identification waits with the draft and becomes the entity's at the closing call, so that a run that
    // fails leaves the entity as the last complete submission left it.
    WriteTransaction tx(m_db);
    // The most recent open draft of this NIF owned by the caller's session, the latest id breaking
    // a tie of opening times.
    auto d = m_db.query("SELECT id FROM submissao WHERE nif=? AND estado='aberta' AND sessao=?"
                        " ORDER BY aberta_em DESC, id DESC LIMIT 1",
                        nif, Submissions::draftOwner(ctx));
    if (!d.next())
        throw Refusal(QStringLiteral("Erro: não existe submissão aberta para este NIF."));
    const qint64 sid = d.integer(0);
    auto cur = m_db.query("SELECT tipoentidade FROM entidade WHERE nif=?", nif);
    if (!cur.next())
        throw Refusal(QStringLiteral("Erro: entidade inexistente."));
    // The kind sent must match the stored one: once the back office has changed it, a submission
    // made with the old kind is refused until the entity signs in again.
    if (cur.text(0) != tipo)
        throw Refusal(
            QStringLiteral("Erro: o tipo de entidade foi alterado pelos serviços; termine e inicie sessão novamente."));
    // One placeholder for sid plus one per staged column: 29 columns have 28 commas, so the loop
    // adds 29 to the first "?" for 30 in all, matching sid, 21 texts, 3 dates and 5 integers bound
    // below.
    const QByteArray columns = stagedEntityColumns();
    QByteArray marks = "?";
    for (int i = 0; i < columns.count(',') + 1; ++i)
        marks += ",?";
    // OR REPLACE turns a repeated identification for the same draft into a replacement of the
    // conflicting row instead of an error.
    const QByteArray sql = "INSERT OR REPLACE INTO entidade_rascunho (sid," + columns + ") VALUES (" + marks + ")";
    Stmt s(m_db.handle(), sql.constData());
    int k = 1;
    s.bind(k++, sid);
    // NIF (index 0) and the kind are skipped here exactly as stagedEntityColumns skips them, so
    // every value lands in its own column.
    for (size_t i = 1; i < std::size(kEntTexts); ++i)
        if (i != kTipoEntidadeIndex)
            s.bind(k++, texts[qsizetype(i)]);
    for (const QString &dt : dates)
        s.bind(k++, dt.isEmpty() ? std::optional<QString>() : std::optional<QString>(dt));
    for (qint64 v : ints)
        s.bind(k++, v);
    s.run();
    tx.commit();
    return Answer::ok();
}

// Builds the staged columns in the order writeEntity binds them: texts without NIF and kind, then
// dates, then integers, with the trailing comma chopped off.
QByteArray EntityOps::stagedEntityColumns()
{
    QByteArray cols;
    for (size_t i = 1; i < std::size(kEntTexts); ++i)
        if (i != kTipoEntidadeIndex)
            cols += QByteArray(kEntTexts[i].column) + ",";
    for (const auto &dt : kEntDates)
        cols += QByteArray(dt[1]) + ",";
    for (const auto &in : kEntInts)
        cols += QByteArray(in[1]) + ",";
    cols.chop(1);
    return cols;
}

// The row-value UPDATE copies every staged column at once; the EXISTS guard leaves the entity
// untouched when the draft has no staged row, where the subquery alone would set every column to
// NULL. The staged row is then deleted, and both statements run in the caller's transaction.
void EntityOps::applyStagedEntity(qint64 sid, const QString &nif)
{
    const QByteArray cols = stagedEntityColumns();
    const QByteArray sql = "UPDATE entidade SET (" + cols + ") = (SELECT " + cols +
                           " FROM entidade_rascunho WHERE sid=?), alterada_em=? WHERE nif=? AND EXISTS"
                           " (SELECT 1 FROM entidade_rascunho WHERE sid=?)";
    m_db.exec(sql.constData(), sid, nowSeconds(), nif, sid);
    m_db.exec("DELETE FROM entidade_rascunho WHERE sid=?", sid);
}

Answer EntityOps::InserirEntidadeNova(const Params &p, const CallContext &ctx, const Session &who)
{
    return writeEntity(p, ctx, who, true);
}

Answer EntityOps::InserirEntidade(const Params &p, const CallContext &ctx, const Session &who)
{
    return writeEntity(p, ctx, who, false);
}

// An empty NIF or an unknown one gives an empty answer rather than a fault.
Answer EntityOps::LeEntidade(const Params &p, const CallContext &, const Session &)
{
    const QString nif = p.str("NIF");
    if (nif.isEmpty())
        return Answer::ok();
    auto g = m_db.lock();
    auto q = m_db.query(
        "SELECT nif, nomeentidade, naturazajuridica, niss, iban, banco, diariorepublica, representantelegal,"
        " cargoocupado, site, utilidadepublicadiariorep, merito_diariorep, outrasreferencias, morada, codigopostal,"
        " descricaocodigopostal, freguesia, email, nomecontacto, cargoocupadocontacto, outroscontactos, tipoentidade,"
        " dataultimacontagem, dataconstituicao, datapublicacaoestatutos, telefone1, telefone2, nosocios,"
        " notrabassaltempointeiro, notrabassaltempoparcial FROM entidade WHERE nif=?",
        nif);
    if (!q.next())
        return Answer::ok();
    static const char *const names[] = {"nif",
                                        "nomeentidade",
                                        "naturazajuridica",
                                        "niss",
                                        "iban",
                                        "banco",
                                        "diariorepublica",
                                        "representantelegal",
                                        "cargoocupado",
                                        "site",
                                        "utilidadepublicadiariorep",
                                        "meritoculturaldiariorep",
                                        "outrasreferencias",
                                        "morada",
                                        "codigopostal",
                                        "descricaocodigopostal",
                                        "freguesia",
                                        "email",
                                        "nomecontacto",
                                        "cargoocupadocontacto",
                                        "outroscontactos",
                                        "tipoentidade"};
    Record r("LeEntidade");
    // The first 22 columns are returned as text under the names listed above, in SELECT order;
    // column 11 is merito_diariorep.
    for (int i = 0; i < 22; ++i)
        r.add(names[i], q.text(i));
    r.add("meritovavevidediariorep", q.text(11)); // also under the write parameter's name
    // Columns 22 to 24 are the stored dates, formatted for the answer, and 25 to 29 the integers.
    r.add("dataultimacontagem", formatDate(q.text(22)))
        .add("dataconstituicao", formatDate(q.text(23)))
        .add("datapublicacaoestatutos", formatDate(q.text(24)))
        .add("telefone1", q.integer(25))
        .add("telefone2", q.integer(26))
        .add("nosocios", q.integer(27))
        .add("notrabassaltempointeiro", q.integer(28))
        .add("notrabassaltempoparcial", q.integer(29));
    return Answer::ofText(r.xml());
}

// Walks the entities in NIF order one per call: each answer's NIF, sent back as the cursor, gives
// the next entity, and an empty answer means none is left.
Answer EntityOps::LeEntidadeSeq(const Params &p, const CallContext &, const Session &)
{
    const QString cursor = p.str("NIF");
    const qint32 ano = p.integer("ANO");
    auto g = m_db.lock();
    auto q =
        m_db.query("SELECT nif, nomeentidade, tipoentidade FROM entidade WHERE nif > ? ORDER BY nif LIMIT 1", cursor);
    if (!q.next())
        return Answer::ok();
    const QString nif = q.text(0);
    QString ultimaSub, ultimaUso;
    auto s =
        m_db.query("SELECT fechada_em FROM submissao WHERE nif=? AND ano=? AND estado='fechada'", nif, qint64(ano));
    if (s.next() && !s.isNull(0))
        ultimaSub = formatDateTimeLocal(s.integer(0));
    // The last use within the chosen calendar year: "no access" then means "not signed in for this call".
    auto u = m_db.query("SELECT MAX(u.quando) FROM utilizacao u JOIN conta c ON c.utilizador = u.utilizador"
                        " WHERE c.nif=? AND u.quando >= ? AND u.quando < ?",
                        nif, yearStart(ano), yearStart(ano + 1));
    // No use within the year, or no account for the NIF, leaves ultima_utilizacao empty.
    if (u.next() && !u.isNull(0))
        ultimaUso = formatDateTimeLocal(u.integer(0));
    Record r("LeEntidadeSeq");
    r.add("nif", nif)
        .add("nomeentidade", q.text(1))
        .add("ultima_utilizacao", ultimaUso)
        .add("ultima_submissao", ultimaSub)
        .add("tipoentidade", q.text(2));
    return Answer::ofText(r.xml());
}

Answer EntityOps::LeEntidadeHistorial(const Params &p, const CallContext &, const Session &)
{
    auto g = m_db.lock();
    auto q = m_db.query("SELECT historial FROM entidade WHERE nif=?", p.str("NIF"));
    // An unknown NIF gives empty text.
    return Answer::ofText(q.next() ? q.text(0) : QString());
}

Answer EntityOps::AlteraTipoEntidade(const Params &p, const CallContext &ctx, const Session &who)
{
    const QString nif = p.str("NIF");
    const QString tipo = p.str("Tipo");
    if (tipo != QLatin1String("E") && tipo != QLatin1String("N"))
        throw Refusal(QStringLiteral("Erro: tipo de entidade inválido (E ou N)."));
    // The old kind is read in the same transaction as the update, so the audit records the value
    // that was actually replaced.
    QString old;
    {
        WriteTransaction tx(m_db);
        auto q = m_db.query("SELECT tipoentidade FROM entidade WHERE nif=?", nif);
        if (!q.next())
            throw Refusal(QStringLiteral("Erro: entidade inexistente."));
        old = q.text(0);
        m_db.exec("UPDATE entidade SET tipoentidade=?, alterada_em=? WHERE nif=?", tipo, nowSeconds(), nif);
        tx.commit();
    }
    audit(ctx, who.user, QStringLiteral("AlteraTipoEntidade"), nif, QStringLiteral("%1 -> %2").arg(old, tipo));
    return Answer::ok();
}

Answer EntityOps::AlteraEMailEntidade(const Params &p, const CallContext &ctx, const Session &who)
{
    const QString nif = p.str("NIF");
    // Up to 200 characters are read so that a longer address is refused with its own message
    // below, not cut to the 50 the column takes.
    const QString email = text(p, "Email", 200).trimmed();
    if (email.isEmpty() || !validaEmail(email))
        throw Refusal(QStringLiteral("Erro: e-mail inválido."));
    if (email.size() > 50)
        throw Refusal(QStringLiteral("Erro: o e-mail excede 50 carateres."));
    QString old;
    {
        WriteTransaction tx(m_db);
        auto q = m_db.query("SELECT email FROM entidade WHERE nif=?", nif);
        if (!q.next())
            throw Refusal(QStringLiteral("Erro: entidade inexistente."));
        old = q.text(0);
        m_db.exec("UPDATE entidade SET email=?, alterada_em=? WHERE nif=?", email, nowSeconds(), nif);
        tx.commit();
    }
    audit(ctx, who.user, QStringLiteral("AlteraEMailEntidade"), nif, QStringLiteral("%1 -> %2").arg(old, email));
    return Answer::ok();
}

} // namespace kzq
