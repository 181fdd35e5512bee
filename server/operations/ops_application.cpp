// The application: a submission is staged from InicioSubmissao and replaces the previous one only at Submeter.
#include "server/operations/ops_application.h"
#include "server/endpoint/formats.h"
#include "server/operations/ops_entity.h"
#include "server/security/clock.h"

#include "platform/text/compare.h"
#include "service/budget.h"

#include <QDate>
#include <QRegularExpression>

namespace kzq {

namespace {

using tv::service::BudgetField;
using tv::service::kBudgetFields;

// The eight amount parameters of the previous year's support, in the same order as the amount
// columns of apoio_ano_anterior. InserirApoio_Ano_Anterior binds entry i to placeholder 2+i, and
// LeApoio_Ano_Anterior reads column i under the lowercased name of entry i. Reordering this array
// without changing both SQL column lists would store and report amounts under the wrong headings.
const char *const kSupportFields[] = {"FundosEuropeus", "AdministracaoCentral", "OCamarasRS", "OCamarasExRS",
                                      "JFreguesias",    "MecenatoPatrocinios",  "Outros",     "Total"};

// Turns a parameter name into the element name of a read answer, e.g. "FundosEuropeus" becomes
// "fundoseuropeus".
QByteArray lower(const char *name)
{
    return QByteArray(name).toLower();
}

// Reads the local system date directly, not the clock behind nowSeconds. The year checks of
// InicioSubmissao therefore follow the server's calendar year.
int currentYear()
{
    return QDate::currentDate().year();
}

// Indicator codes per modality letter: the highest number of each range.
int lastIndicator(QChar modality)
{
    // M, E, T, A and P accept indicator numbers 1 to 7, while D, C and O accept 1 to 5. Any other
    // letter yields 0, and because the code pattern in InserirApoio_Financeiro only allows digits
    // 1 to 9, every code is then refused.
    switch (modality.unicode()) {
    case 'M':
    case 'E':
    case 'T':
    case 'A':
    case 'P':
        return 7;
    case 'D':
    case 'C':
    case 'O':
        return 5;
    default:
        return 0;
    }
}

// These four indicators take a yes/no answer in Questao ("S" or "N"). InserirApoio_Financeiro
// requires every other indicator to leave Questao empty.
bool isYesNoIndicator(const QString &code)
{
    return code == QLatin1String("M7") || code == QLatin1String("E5") || code == QLatin1String("E6") ||
           code == QLatin1String("E7");
}

// Accepts 1 through next inclusive. Lower numbers overwrite an existing row through INSERT OR
// REPLACE, and next itself appends. For example, with next = 4, rows 1 to 4 pass, but 0 or 5 is
// refused. The refusal throws inside the caller's transaction, so nothing is written.
void checkRowNumber(int numero, int next, const char *what)
{
    if (numero < 1 || numero > next)
        throw Refusal(QStringLiteral("Erro: número de linha inválido em %1 (esperado até %2).")
                          .arg(QString::fromLatin1(what))
                          .arg(next));
}

} // namespace

// Each string is the operation name the route is registered under, and it is bound to the member
// handling it. Renaming a method only needs this line changed, but changing a string changes the
// operation name itself.
void ApplicationOps::addRoutes(Routes &r)
{
    r.add("InicioSubmissao", this, &ApplicationOps::InicioSubmissao);
    r.add("Submeter", this, &ApplicationOps::Submeter);
    r.add("leSubmissoes", this, &ApplicationOps::leSubmissoes);
    r.add("InserirModalidade_Candidatura", this, &ApplicationOps::InserirModalidade_Candidatura);
    r.add("LeModalidade_Candidatura", this, &ApplicationOps::LeModalidade_Candidatura);
    r.add("InserirEspacos_Trabalho", this, &ApplicationOps::InserirEspacos_Trabalho);
    r.add("LeEspacos_Trabalho", this, &ApplicationOps::LeEspacos_Trabalho);
    r.add("InserirAtividades_Ano_Anterior", this, &ApplicationOps::InserirAtividades_Ano_Anterior);
    r.add("LeAtividades_Ano_Anterior", this, &ApplicationOps::LeAtividades_Ano_Anterior);
    r.add("InserirParticipacoes_Eventos_Camara", this, &ApplicationOps::InserirParticipacoes_Eventos_Camara);
    r.add("LeParticipacoes_Eventos_Camara", this, &ApplicationOps::LeParticipacoes_Eventos_Camara);
    r.add("InserirAtividades_A_Desenvolver", this, &ApplicationOps::InserirAtividades_A_Desenvolver);
    r.add("LeAtividades_A_Desenvolver", this, &ApplicationOps::LeAtividades_A_Desenvolver);
    r.add("InserirJustificacao_Candidatura", this, &ApplicationOps::InserirJustificacao_Candidatura);
    r.add("LeJustificacao_Candidatura", this, &ApplicationOps::LeJustificacao_Candidatura);
    r.add("InserirApoio_Ano_Anterior", this, &ApplicationOps::InserirApoio_Ano_Anterior);
    r.add("LeApoio_Ano_Anterior", this, &ApplicationOps::LeApoio_Ano_Anterior);
    r.add("InserirApoio_Ano_Anterior_Outros", this, &ApplicationOps::InserirApoio_Ano_Anterior_Outros);
    r.add("LeApoio_Ano_Anterior_Outros", this, &ApplicationOps::LeApoio_Ano_Anterior_Outros);
    r.add("InserirOrcam_Apoio_Financeiro", this, &ApplicationOps::InserirOrcam_Apoio_Financeiro);
    r.add("LeOrcam_Apoio_Financeiro", this, &ApplicationOps::LeOrcam_Apoio_Financeiro);
    r.add("InserirAuto_Avaliacao", this, &ApplicationOps::InserirAuto_Avaliacao);
    r.add("LeAuto_Avaliacao", this, &ApplicationOps::LeAuto_Avaliacao);
    r.add("InserirApoio_Financeiro", this, &ApplicationOps::InserirApoio_Financeiro);
    r.add("LeApoio_Financeiro", this, &ApplicationOps::LeApoio_Financeiro);
}

// ---------------------------------------------------------------- lifecycle

Answer ApplicationOps::InicioSubmissao(const Params &p, const CallContext &ctx, const Session &who)
{
    const QString nif = p.str("NIF");
    const qint32 ano = p.integer("ANO");
    // Versao is capped at 30 characters by text() and then trimmed, so surrounding spaces never
    // affect the version comparison below.
    const QString versao = text(p, "Versao", 30).trimmed();
    // The time is read once, so the period check, aberta_em and the stale-draft ordering all use
    // the same instant.
    const qint64 now = nowSeconds();
    // Collects the file paths of the drafts deleted below. They are removed only after commit, so
    // a refusal that rolls the transaction back never leaves surviving rows pointing at deleted
    // files.
    QStringList stale;
    {
        // The lookup, the draft count, the deletions and the insert run in one write transaction,
        // so two starts for the same entity cannot both see room under the draft limit.
        WriteTransaction tx(m_db);
        auto e = m_db.query("SELECT tipoentidade FROM entidade WHERE nif=?", nif);
        if (!e.next())
            throw Refusal(QStringLiteral("Erro: entidade inexistente."));
        const QString tipo = e.text(0);
        // The application year must fall between 2017 and the year after the current one. For
        // example, in 2025 the years 2017 to 2026 pass.
        if (ano < 2017 || ano > currentYear() + 1)
            throw Refusal(QStringLiteral("Erro: ano de candidatura inválido."));
        // The settings live in the single row with id 1. If that row is absent, excep and
        // minVersion stay empty, which means no exception list and no version floor.
        auto c = m_db.query("SELECT entid_excep, versao_para_submissao FROM configuracoes WHERE id=1");
        QString excep, minVersion;
        if (c.next())
            excep = c.text(0), minVersion = c.text(1);
        // The period is checked for the current calendar year and the entity's type, not for ano.
        // An entity whose NIF tv::containsText finds in entid_excep may start a draft even while
        // the period is closed.
        if (!m_submissions.periodOpen(tipo, currentYear(), now, nullptr) && !tv::containsText(excep, nif))
            throw Refusal(QStringLiteral("Erro: as candidaturas estão fechadas."));
        // An empty minimum version disables this check. Otherwise, any Versao that
        // tv::compareVersions ranks below the minimum is refused.
        if (!minVersion.isEmpty() && tv::compareVersions(versao, minVersion) < 0)
            throw Refusal(QStringLiteral("Erro: a versão do programa (%1) não permite submeter; instale a versão %2.")
                              .arg(versao, minVersion));
        // A new run of this program starts over; a draft another program (another session) is sending stays,
        // but an entity keeps at most kMaxOpenDrafts of one year: the oldest ends, its files with it.
        const QString owner = Submissions::draftOwner(ctx);
        // own collects the drafts to delete, starting with those of this caller's owner. others
        // collects open drafts belonging to other owners, oldest first.
        QList<qint64> own, others;
        {
            // "sessao IS ?" is used instead of "=" so that a NULL owner also matches NULL
            // sessions. The second column is 1 exactly for this owner's drafts. The ORDER BY puts
            // the oldest first, with id as tiebreak when two drafts opened in the same second.
            auto d = m_db.query("SELECT id, sessao IS ? FROM submissao WHERE nif=? AND ano=? AND estado='aberta'"
                                " ORDER BY aberta_em, id",
                                owner, nif, qint64(ano));
            while (d.next())
                (d.integer(1) ? own : others) << d.integer(0);
        }
        // Leaves room for the new draft. For example, with a limit of 3 and four foreign drafts
        // open, the two oldest move to own, leaving two plus the one inserted below.
        while (others.size() >= kMaxOpenDrafts)
            own << others.takeFirst();
        // deleteSubmission removes the draft's rows and returns its file paths, which are deleted
        // only after commit.
        for (qint64 sid : own)
            stale += m_submissions.deleteSubmission(sid);
        // The new draft is stored as estado 'aberta' with this owner in sessao. The later section
        // writes find it through draftSid.
        m_db.exec("INSERT INTO submissao (nif, ano, estado, versao, peer, sessao, aberta_em, utilizador)"
                  " VALUES (?,?,'aberta',?,?,?,?,?)",
                  nif, qint64(ano), versao, ctx.peer, owner, now, who.user);
        tx.commit();
    }
    // Runs only after a successful commit, because a refusal leaves the block by throwing.
    m_submissions.removeFiles(stale);
    return Answer::ok();
}

Answer ApplicationOps::Submeter(const Params &p, const CallContext &ctx, const Session &)
{
    const QString user = p.str("Utilizador");
    const QString nif = p.str("NIF");
    const qint32 ano = p.integer("ANO");
    // The submitting user must be the entity itself; a mismatch is refused before any database
    // work.
    if (user != nif)
        throw Refusal(QStringLiteral("Erro: o utilizador não corresponde ao NIF da candidatura."));
    const qint64 now = nowSeconds();
    QStringList replaced;
    QString email, nome;
    {
        WriteTransaction tx(m_db);
        // Resolves the open draft of this entity and year for the calling context. All
        // completeness checks below read that draft.
        const qint64 sid = m_submissions.draftSid(nif, ano, ctx);
        auto e = m_db.query("SELECT email, nomeentidade FROM entidade WHERE nif=?", nif);
        if (!e.next())
            throw Refusal(QStringLiteral("Erro: entidade inexistente."));
        email = e.text(0);
        nome = e.text(1);
        QStringList missing;
        // A draft without a modality row is incomplete.
        if (!m_db.query("SELECT 1 FROM modalidade_candidatura WHERE sid=?", sid).next())
            missing << QStringLiteral("modalidade");
        // Counts self-assessment criteria a to i. ids are single letters (see
        // InserirAuto_Avaliacao), so BETWEEN matches exactly those nine, and all nine are
        // required. Criteria j, k and l may be stored but are optional here.
        auto a = m_db.query("SELECT COUNT(*) FROM auto_avaliacao WHERE sid=? AND id BETWEEN 'a' AND 'i'", sid);
        a.next();
        if (a.integer(0) < 9)
            missing << QStringLiteral("autoavaliação");
        // All missing sections are reported together, e.g. "submissão incompleta (modalidade,
        // autoavaliação)".
        if (!missing.isEmpty())
            throw Refusal(QStringLiteral("Erro: submissão incompleta (%1).").arg(missing.join(QStringLiteral(", "))));
        // The previous closed submission of the same entity and year is deleted in the same
        // transaction that closes the new one. As a result, the reads switch from old to new at
        // commit and never see both.
        if (auto old = m_submissions.closedSid(nif, ano))
            replaced = m_submissions.deleteSubmission(*old);
        // Moves the identification staged with this draft into the entity, before the draft stops
        // being 'aberta'.
        m_entities.applyStagedEntity(sid, nif);
        // After this, closedSid returns this sid, and every Le* operation answers from it.
        m_db.exec("UPDATE submissao SET estado='fechada', fechada_em=?, utilizador=? WHERE id=?", now, user, sid);
        tx.commit();
    }
    // The replaced submission's files are deleted only once the switch is committed.
    m_submissions.removeFiles(replaced);
    const QString when = formatDateTimeLocal(now);
    // The confirmation is sent after commit and only when the entity has an address, so a failure
    // here cannot undo the submission.
    if (!email.isEmpty())
        m_outbox.send(email, QStringLiteral("Confirmação de submissão da candidatura %1").arg(ano),
                      QStringLiteral("Entidade: %1 (%2)\n\nA candidatura de %3 foi submetida em %4.\n")
                          .arg(nome, nif)
                          .arg(ano)
                          .arg(when));
    // The answer is the user cut or padded to exactly 14 characters, followed by the local time.
    // For example, a 9-character NIF gets 5 trailing spaces before the date.
    QString head = user.left(14);
    head = head.leftJustified(14, QLatin1Char(' '));
    return Answer::ofText(head + when);
}

Answer ApplicationOps::leSubmissoes(const Params &p, const CallContext &, const Session &)
{
    // Holds the database lock for the query. An empty answer means the entity has no closed
    // submission for that year.
    auto g = m_db.lock();
    auto q = m_db.query("SELECT fechada_em, utilizador FROM submissao WHERE nif=? AND ano=? AND estado='fechada'",
                        p.str("NIF"), qint64(p.integer("ANO")));
    if (!q.next())
        return Answer::ok();
    Record r("leSubmissoes");
    r.add("data", formatDateTimeLocal(q.integer(0))).add("utilizador", q.text(1));
    return Answer::ofText(r.xml());
}

// ---------------------------------------------------------------- content writes and reads

Answer ApplicationOps::InserirModalidade_Candidatura(const Params &p, const CallContext &ctx, const Session &)
{
    const qint32 anos = p.integer("AnosCandidatura");
    const QString tipo = p.str("TipoCandidatura");
    const qint32 part = p.integer("NumeroParticipacoes");
    // The duration must be 1 to 3 years.
    if (anos < 1 || anos > 3)
        throw Refusal(QStringLiteral("Erro: duração da candidatura inválida (1 a 3 anos)."));
    // The size check matters because contains would also accept substrings such as "MD" or an
    // empty string.
    if (tipo.size() != 1 || !QStringLiteral("MDETAPCO").contains(tipo))
        throw Refusal(QStringLiteral("Erro: modalidade da candidatura inválida."));
    if (part < 0 || part > 9999)
        throw Refusal(QStringLiteral("Erro: número de participações inválido."));
    WriteTransaction tx(m_db);
    const qint64 sid = m_submissions.draftSid(p.str("NIF"), p.integer("ANO"), ctx);
    // INSERT OR REPLACE lets a resent section overwrite the earlier row instead of failing on a
    // duplicate key.
    m_db.exec("INSERT OR REPLACE INTO modalidade_candidatura (sid, anoscandidatura, tipocandidatura,"
              " numeroparticipacoes) VALUES (?,?,?,?)",
              sid, qint64(anos), tipo, qint64(part));
    tx.commit();
    return Answer::ok();
}

Answer ApplicationOps::LeModalidade_Candidatura(const Params &p, const CallContext &, const Session &)
{
    auto g = m_db.lock();
    // Reads answer only from the closed submission, never from a draft, so a draft being written
    // stays invisible until Submeter.
    const auto sid = m_submissions.closedSid(p.str("NIF"), p.integer("ANO"));
    if (!sid)
        return Answer::ok();
    auto q = m_db.query("SELECT anoscandidatura, tipocandidatura, numeroparticipacoes FROM modalidade_candidatura"
                        " WHERE sid=?",
                        *sid);
    if (!q.next())
        return Answer::ok();
    Record r("LeModalidade_Candidatura");
    r.add("anoscandidatura", q.integer(0)).add("tipocandidatura", q.text(1)).add("numeroparticipacoes", q.integer(2));
    return Answer::ofText(r.xml());
}

Answer ApplicationOps::InserirEspacos_Trabalho(const Params &p, const CallContext &ctx, const Session &)
{
    const QString tipo = p.str("Tipo");
    const QString ocupacao = p.str("TipoOcupacao");
    const QString cedido = p.str("CedidoCamara");
    const QString morada = text(p, "Morada", 100);
    const qint32 linha = p.integer("Linha");
    // Each line has a fixed type: 1 is S, 2 is E, 3 is A and 4 is O. For example, Linha 3 requires
    // Tipo "A". The range test runs first, so at(linha - 1) is never out of range.
    if (linha < 1 || linha > 4 || tipo != QString(QLatin1String("SEAO").at(linha - 1)))
        throw Refusal(QStringLiteral("Erro: linha ou tipo de espaço de trabalho inválido."));
    // The occupation may be empty; otherwise it must be exactly one of A, C or P.
    if (!ocupacao.isEmpty() && (ocupacao.size() != 1 || !QStringLiteral("ACP").contains(ocupacao)))
        throw Refusal(QStringLiteral("Erro: tipo de ocupação inválido."));
    if (cedido != QLatin1String("S") && cedido != QLatin1String("N"))
        throw Refusal(QStringLiteral("Erro: indicação de cedência pela Câmara inválida."));
    WriteTransaction tx(m_db);
    const qint64 sid = m_submissions.draftSid(p.str("NIF"), p.integer("ANO"), ctx);
    m_db.exec("INSERT OR REPLACE INTO espacos_trabalho (sid, linha, tipo, tipoocupacao, cedidocamara, morada)"
              " VALUES (?,?,?,?,?,?)",
              sid, qint64(linha), tipo, ocupacao, cedido, morada);
    tx.commit();
    return Answer::ok();
}

Answer ApplicationOps::LeEspacos_Trabalho(const Params &p, const CallContext &, const Session &)
{
    const QString tipo = p.str("Tipo");
    const qint32 linha = p.integer("Linha");
    auto g = m_db.lock();
    const auto sid = m_submissions.closedSid(p.str("NIF"), p.integer("ANO"));
    if (!sid)
        return Answer::ok();
    auto q = m_db.query("SELECT morada, tipoocupacao, cedidocamara FROM espacos_trabalho WHERE sid=? AND linha=?"
                        " AND tipo=?",
                        *sid, qint64(linha), tipo);
    if (!q.next())
        return Answer::ok();
    Record r("LeEspacos_Trabalho");
    r.add("morada", q.text(0)).add("tipoocupacao", q.text(1)).add("cedidocamara", q.text(2));
    return Answer::ofText(r.xml());
}

// Shared by the two event tables, which have identical columns. The table name is concatenated
// into the SQL because placeholders cannot bind identifiers, and it only ever comes from the
// literal names passed below.
Answer ApplicationOps::insertEventRow(const char *table, const Params &p, const CallContext &ctx)
{
    const QString evento = text(p, "Evento", 100);
    const QString local = text(p, "Local", 100);
    // An empty stored date is written as NULL through an empty optional instead of an empty
    // string.
    const QString data = storedDate(p.date("Data"));
    const QString outras = text(p, "OutrasInformacoes", 500);
    const qint32 numero = p.integer("Numero");
    WriteTransaction tx(m_db);
    const qint64 sid = m_submissions.draftSid(p.str("NIF"), p.integer("ANO"), ctx);
    // Readers stop at the first missing number, so rows must come without gaps.
    checkRowNumber(numero, m_submissions.nextRowNumber(table, "numero", sid), table);
    const QByteArray sql = QByteArray("INSERT OR REPLACE INTO ") + table +
                           " (sid, numero, evento, local, data, outrasinformacoes) VALUES (?,?,?,?,?,?)";
    m_db.exec(sql.constData(), sid, qint64(numero), evento, local,
              data.isEmpty() ? std::optional<QString>() : std::optional<QString>(data), outras);
    tx.commit();
    return Answer::ok();
}

// operation becomes the record's root element name. The stored date is passed through formatDate
// on the way out.
Answer ApplicationOps::readEventRow(const char *table, const char *operation, const Params &p)
{
    auto g = m_db.lock();
    const auto sid = m_submissions.closedSid(p.str("NIF"), p.integer("ANO"));
    if (!sid)
        return Answer::ok();
    const QByteArray sql =
        QByteArray("SELECT evento, local, data, outrasinformacoes FROM ") + table + " WHERE sid=? AND numero=?";
    auto q = m_db.query(sql.constData(), *sid, qint64(p.integer("Numero")));
    if (!q.next())
        return Answer::ok();
    Record r(operation);
    r.add("evento", q.text(0))
        .add("local", q.text(1))
        .add("data", formatDate(q.text(2)))
        .add("outrasinformacoes", q.text(3));
    return Answer::ofText(r.xml());
}

Answer ApplicationOps::InserirAtividades_Ano_Anterior(const Params &p, const CallContext &ctx, const Session &)
{
    return insertEventRow("atividades_ano_anterior", p, ctx);
}

Answer ApplicationOps::LeAtividades_Ano_Anterior(const Params &p, const CallContext &, const Session &)
{
    return readEventRow("atividades_ano_anterior", "LeAtividades_Ano_Anterior", p);
}

Answer ApplicationOps::InserirParticipacoes_Eventos_Camara(const Params &p, const CallContext &ctx, const Session &)
{
    return insertEventRow("participacoes_eventos_camara", p, ctx);
}

Answer ApplicationOps::LeParticipacoes_Eventos_Camara(const Params &p, const CallContext &, const Session &)
{
    return readEventRow("participacoes_eventos_camara", "LeParticipacoes_Eventos_Camara", p);
}

namespace {
// The order of this table drives both directions. The insert binds entry i to placeholder 3+i, and
// the read takes column i under entry i's lowercased name. It must stay aligned with both column
// lists.
const struct
{
    const char *param;
    int maxLength;
} kActivityTexts[] = {{"AcoesDesenvolver", 100},        {"PrazosFasesExecucao", 200},
                      {"MeiosDivulgacaoPromocao", 250}, {"ParceriasIntercambios", 250},
                      {"PublicosDestinatarios", 500},   {"OutrosElementosRelevantes", 500},
                      {"Caracterizacao", 500},          {"Objetivos", 500}};
} // namespace

Answer ApplicationOps::InserirAtividades_A_Desenvolver(const Params &p, const CallContext &ctx, const Session &)
{
    QList<QString> texts;
    for (const auto &f : kActivityTexts)
        texts << text(p, f.param, f.maxLength);
    const qint32 numero = p.integer("Numero");
    const qint32 anoAtividade = p.integer("Ano_Atividade");
    const qint64 orcamento = money(p, "Orcamento", true);
    // The activity year must be between 2017 and 2100.
    if (anoAtividade < 2017 || anoAtividade > 2100)
        throw Refusal(QStringLiteral("Erro: ano da atividade inválido."));
    WriteTransaction tx(m_db);
    const qint64 sid = m_submissions.draftSid(p.str("NIF"), p.integer("ANO"), ctx);
    checkRowNumber(numero, m_submissions.nextRowNumber("atividades_a_desenvolver", "numero", sid),
                   "atividades_a_desenvolver");
    // Placeholders: 1 is sid, 2 is the row number, 3 to 10 are the eight texts in kActivityTexts
    // order, 11 is the activity year, and 12 is the budget in cents.
    Stmt s(m_db.handle(),
           "INSERT OR REPLACE INTO atividades_a_desenvolver (sid, numero, acoesdesenvolver, prazosfasesexecucao,"
           " meiosdivulgacaopromocao, parceriasintercambios, publicosdestinatarios, outroselementosrelevantes,"
           " caracterizacao, objetivos, ano_atividade, orcamento_cent) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
    s.bind(1, sid).bind(2, qint64(numero));
    for (int i = 0; i < texts.size(); ++i)
        s.bind(3 + i, texts[i]);
    s.bind(11, qint64(anoAtividade)).bind(12, orcamento);
    s.run();
    tx.commit();
    return Answer::ok();
}

Answer ApplicationOps::LeAtividades_A_Desenvolver(const Params &p, const CallContext &, const Session &)
{
    auto g = m_db.lock();
    const auto sid = m_submissions.closedSid(p.str("NIF"), p.integer("ANO"));
    if (!sid)
        return Answer::ok();
    auto q = m_db.query("SELECT acoesdesenvolver, prazosfasesexecucao, meiosdivulgacaopromocao, parceriasintercambios,"
                        " publicosdestinatarios, outroselementosrelevantes, caracterizacao, objetivos, ano_atividade,"
                        " orcamento_cent FROM atividades_a_desenvolver WHERE sid=? AND numero=?",
                        *sid, qint64(p.integer("Numero")));
    if (!q.next())
        return Answer::ok();
    Record r("LeAtividades_A_Desenvolver");
    // 8 is the number of entries in kActivityTexts, and select column i matches entry i.
    for (int i = 0; i < 8; ++i)
        r.add(lower(kActivityTexts[i].param).constData(), q.text(i));
    // The budget is stored in cents and turned back into a money string by formatCents.
    r.add("ano_atividade", q.integer(8)).add("orcamento", formatCents(q.integer(9)));
    return Answer::ofText(r.xml());
}

Answer ApplicationOps::InserirJustificacao_Candidatura(const Params &p, const CallContext &ctx, const Session &)
{
    const QString j = text(p, "Justificacao", 5000);
    WriteTransaction tx(m_db);
    const qint64 sid = m_submissions.draftSid(p.str("NIF"), p.integer("ANO"), ctx);
    m_db.exec("INSERT OR REPLACE INTO justificacao_candidatura (sid, justificacao) VALUES (?,?)", sid, j);
    tx.commit();
    return Answer::ok();
}

Answer ApplicationOps::LeJustificacao_Candidatura(const Params &p, const CallContext &, const Session &)
{
    auto g = m_db.lock();
    const auto sid = m_submissions.closedSid(p.str("NIF"), p.integer("ANO"));
    if (!sid)
        return Answer::ok();
    auto q = m_db.query("SELECT justificacao FROM justificacao_candidatura WHERE sid=?", *sid);
    if (!q.next())
        return Answer::ok();
    return Answer::ofText(Record("LeJustificacao_Candidatura").add("justificacao", q.text(0)).xml());
}

Answer ApplicationOps::InserirApoio_Ano_Anterior(const Params &p, const CallContext &ctx, const Session &)
{
    QList<qint64> amounts;
    // Every amount, Total included, is parsed and stored as sent. No amount is derived from the
    // others.
    for (const char *f : kSupportFields)
        amounts << money(p, f, true);
    const QString desc = text(p, "DescricaoOutros", 500);
    WriteTransaction tx(m_db);
    const qint64 sid = m_submissions.draftSid(p.str("NIF"), p.integer("ANO"), ctx);
    Stmt s(m_db.handle(), "INSERT OR REPLACE INTO apoio_ano_anterior (sid, fundoseuropeus, administracaocentral,"
                          " ocamarasrs, ocamarasexrs, jfreguesias, mecenatopatrocinios, outros, total, descricaooutros)"
                          " VALUES (?,?,?,?,?,?,?,?,?,?)");
    s.bind(1, sid);
    for (int i = 0; i < amounts.size(); ++i)
        s.bind(2 + i, amounts[i]);
    s.bind(10, desc);
    s.run();
    tx.commit();
    return Answer::ok();
}

Answer ApplicationOps::LeApoio_Ano_Anterior(const Params &p, const CallContext &, const Session &)
{
    auto g = m_db.lock();
    const auto sid = m_submissions.closedSid(p.str("NIF"), p.integer("ANO"));
    if (!sid)
        return Answer::ok();
    auto q = m_db.query("SELECT fundoseuropeus, administracaocentral, ocamarasrs, ocamarasexrs, jfreguesias,"
                        " mecenatopatrocinios, outros, total, descricaooutros FROM apoio_ano_anterior WHERE sid=?",
                        *sid);
    if (!q.next())
        return Answer::ok();
    Record r("LeApoio_Ano_Anterior");
    // The first eight columns are the amounts in kSupportFields order; column 8 is the
    // description.
    for (int i = 0; i < 8; ++i)
        r.add(lower(kSupportFields[i]).constData(), formatCents(q.integer(i)));
    r.add("descricaooutros", q.text(8));
    return Answer::ofText(r.xml());
}

Answer ApplicationOps::InserirApoio_Ano_Anterior_Outros(const Params &p, const CallContext &ctx, const Session &)
{
    const QString entidade = text(p, "Entidade", 100);
    const QString tipoApoio = text(p, "TipoApoio", 200);
    const qint32 linha = p.integer("Linha");
    WriteTransaction tx(m_db);
    const qint64 sid = m_submissions.draftSid(p.str("NIF"), p.integer("ANO"), ctx);
    // The same no-gap numbering applies, here on the linha column.
    checkRowNumber(linha, m_submissions.nextRowNumber("apoio_ano_anterior_outros", "linha", sid),
                   "apoio_ano_anterior_outros");
    m_db.exec("INSERT OR REPLACE INTO apoio_ano_anterior_outros (sid, linha, entidade, tipoapoio) VALUES (?,?,?,?)",
              sid, qint64(linha), entidade, tipoApoio);
    tx.commit();
    return Answer::ok();
}

Answer ApplicationOps::LeApoio_Ano_Anterior_Outros(const Params &p, const CallContext &, const Session &)
{
    auto g = m_db.lock();
    const auto sid = m_submissions.closedSid(p.str("NIF"), p.integer("ANO"));
    if (!sid)
        return Answer::ok();
    auto q = m_db.query("SELECT entidade, tipoapoio FROM apoio_ano_anterior_outros WHERE sid=? AND linha=?", *sid,
                        qint64(p.integer("Linha")));
    if (!q.next())
        return Answer::ok();
    Record r("LeApoio_Ano_Anterior_Outros");
    r.add("entidade", q.text(0)).add("tipoapoio", q.text(1));
    return Answer::ofText(r.xml());
}

Answer ApplicationOps::InserirOrcam_Apoio_Financeiro(const Params &p, const CallContext &ctx, const Session &)
{
    const qint32 ano = p.integer("ANO");
    const qint32 ref = p.integer("AnoReferencia");
    QList<qint64> amounts;
    // All amounts are parsed before the reference-year check, so a malformed amount is refused
    // first.
    for (const BudgetField &f : kBudgetFields)
        amounts << money(p, f.name.data(), false); // balances and totals may be negative
    // The reference year may be the application year or one of the two following years. For
    // example, ANO 2024 accepts 2024 to 2026, and each reference year keeps its own row.
    if (ref < ano || ref > ano + 2)
        throw Refusal(QStringLiteral("Erro: ano de referência do orçamento inválido."));
    WriteTransaction tx(m_db);
    const qint64 sid = m_submissions.draftSid(p.str("NIF"), ano, ctx);
    // The column and placeholder lists are both built from kBudgetFields, so each field adds
    // ",column" and ",?". The amounts are then bound from position 3 in the same order. A new
    // field there needs a matching column in the table.
    QByteArray cols, marks;
    for (const BudgetField &f : kBudgetFields)
        cols += "," + QByteArray(f.element.data()), marks += ",?";
    const QByteArray sql =
        "INSERT OR REPLACE INTO orcam_apoio_financeiro (sid, anoreferencia" + cols + ") VALUES (?,?" + marks + ")";
    Stmt s(m_db.handle(), sql.constData());
    s.bind(1, sid).bind(2, qint64(ref));
    for (int i = 0; i < amounts.size(); ++i)
        s.bind(3 + i, amounts[i]);
    s.run();
    tx.commit();
    return Answer::ok();
}

Answer ApplicationOps::LeOrcam_Apoio_Financeiro(const Params &p, const CallContext &, const Session &)
{
    auto g = m_db.lock();
    const auto sid = m_submissions.closedSid(p.str("NIF"), p.integer("ANO"));
    if (!sid)
        return Answer::ok();
    QByteArray cols;
    for (const BudgetField &f : kBudgetFields)
        cols += (cols.isEmpty() ? "" : ",") + QByteArray(f.element.data());
    const QByteArray sql = "SELECT " + cols + " FROM orcam_apoio_financeiro WHERE sid=? AND anoreferencia=?";
    auto q = m_db.query(sql.constData(), *sid, qint64(p.integer("AnoReferencia")));
    if (!q.next())
        return Answer::ok();
    Record r("LeOrcam_Apoio_Financeiro");
    int i = 0;
    for (const BudgetField &f : kBudgetFields)
        r.add(f.element, formatCents(q.integer(i++)));
    return Answer::ofText(r.xml());
}

Answer ApplicationOps::InserirAuto_Avaliacao(const Params &p, const CallContext &ctx, const Session &)
{
    const QString id = p.str("id");
    const qint32 valor = p.integer("Valor");
    const QString j = text(p, "Justificacao", 2000);
    // Criteria are single letters a to l. Submeter only requires a to i.
    if (id.size() != 1 || id.at(0) < QLatin1Char('a') || id.at(0) > QLatin1Char('l'))
        throw Refusal(QStringLiteral("Erro: critério de autoavaliação inválido (a a l)."));
    // The score must be between 0 and 20.
    if (valor < 0 || valor > 20)
        throw Refusal(QStringLiteral("Erro: valor de autoavaliação inválido (0 a 20)."));
    WriteTransaction tx(m_db);
    const qint64 sid = m_submissions.draftSid(p.str("NIF"), p.integer("ANO"), ctx);
    m_db.exec("INSERT OR REPLACE INTO auto_avaliacao (sid, id, valor, justificacao) VALUES (?,?,?,?)", sid, id,
              qint64(valor), j);
    tx.commit();
    return Answer::ok();
}

Answer ApplicationOps::LeAuto_Avaliacao(const Params &p, const CallContext &, const Session &)
{
    auto g = m_db.lock();
    const auto sid = m_submissions.closedSid(p.str("NIF"), p.integer("ANO"));
    if (!sid)
        return Answer::ok();
    // The id is not validated on read; an unknown id simply yields an empty answer.
    auto q = m_db.query("SELECT valor, justificacao FROM auto_avaliacao WHERE sid=? AND id=?", *sid, p.str("id"));
    if (!q.next())
        return Answer::ok();
    Record r("LeAuto_Avaliacao");
    r.add("valor", q.integer(0)).add("justificacao", q.text(1));
    return Answer::ofText(r.xml());
}

Answer ApplicationOps::InserirApoio_Financeiro(const Params &p, const CallContext &ctx, const Session &)
{
    const QString modalidade = p.str("TipoEntidade");
    const QString codigo = p.str("Codigo");
    const QString questao = p.str("Questao");
    const qint32 numero = p.integer("Numero");
    const QString j = text(p, "Justificacao", 2000);
    // The code is one modality letter followed by one digit from 1 to 9.
    static const QRegularExpression code(QStringLiteral("^([MDETAPCO])([1-9])$"));
    const auto m = code.match(codigo);
    // The code's letter must equal TipoEntidade, and its digit must not exceed that modality's
    // last indicator. For example, TipoEntidade "D" with Codigo "D6" is refused because D stops at
    // 5, while "M7" is accepted.
    if (modalidade.size() != 1 || !m.hasMatch() || m.captured(1) != modalidade ||
        m.captured(2).toInt() > lastIndicator(modalidade.at(0)))
        throw Refusal(QStringLiteral("Erro: código de indicador inválido para a modalidade."));
    // Yes/no indicators need Questao "S" or "N"; all others must send it empty.
    if (isYesNoIndicator(codigo) ? (questao != QLatin1String("S") && questao != QLatin1String("N"))
                                 : !questao.isEmpty())
        throw Refusal(QStringLiteral("Erro: resposta inválida no indicador %1.").arg(codigo));
    // The count must be between 0 and 9999.
    if (numero < 0 || numero > 9999)
        throw Refusal(QStringLiteral("Erro: número inválido no indicador %1.").arg(codigo));
    WriteTransaction tx(m_db);
    const qint64 sid = m_submissions.draftSid(p.str("NIF"), p.integer("ANO"), ctx);
    m_db.exec("INSERT OR REPLACE INTO apoio_financeiro (sid, tipoentidade, codigo, questao, numero, justificacao)"
              " VALUES (?,?,?,?,?,?)",
              sid, modalidade, codigo, questao, qint64(numero), j);
    tx.commit();
    return Answer::ok();
}

Answer ApplicationOps::LeApoio_Financeiro(const Params &p, const CallContext &, const Session &)
{
    auto g = m_db.lock();
    const auto sid = m_submissions.closedSid(p.str("NIF"), p.integer("ANO"));
    if (!sid)
        return Answer::ok();
    // The row is identified by both code and modality, matching the two values validated on
    // insert.
    auto q = m_db.query("SELECT numero, questao, justificacao FROM apoio_financeiro WHERE sid=? AND codigo=?"
                        " AND tipoentidade=?",
                        *sid, p.str("Codigo"), p.str("TipoEntidade"));
    if (!q.next())
        return Answer::ok();
    Record r("LeApoio_Financeiro");
    r.add("numero", q.integer(0)).add("questao", q.text(1)).add("justificacao", q.text(2));
    return Answer::ofText(r.xml());
}

} // namespace kzq
