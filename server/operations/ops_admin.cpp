// Evaluation grids and the justification rewrite.
#include "server/operations/ops_admin.h"
#include "server/endpoint/formats.h"
#include "server/operations/justificacoes.h"
#include "server/security/clock.h"

#include "platform/soap/values.h"

#include <QRegularExpression>

namespace kzq {

namespace {

bool isGridKey(const QString &key)
{
    // A key is CGA or CEA, one of eight two-letter codes, SGE or CGE, then a letter A to L, as in
    // CGA_AM_SGE_A. The readers answer any other key as no grid; the writers refuse it.
    static const QRegularExpression re(QStringLiteral("^(CGA|CEA)_(AM|AD|EF|AT|CA|PV|CR|OA)_(SGE|CGE)_[A-L]$"));
    return re.match(key).hasMatch();
}

} // namespace

// ---------------------------------------------------------------- evaluation grids

Answer AdminOps::LeGrelhas_Avaliacao(const Params &p, const CallContext &, const Session &)
{
    const QString key = p.str("Tipo");
    // An invalid key answers empty, as a missing row does, not as an error.
    if (!isGridKey(key))
        return Answer::ok();
    auto g = m_db.lock();
    auto q = m_db.query("SELECT pont_atrib, desc_alinea, escala_avaliacao, fator_ponderacao, legenda"
                        " FROM grelhas_avaliacao WHERE nif=? AND ano=? AND tipo=?",
                        p.str("NIF"), qint64(p.integer("ANO")), key);
    // Only the first matching row is answered.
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
    // The scale must read 0-N with N from 1 to 9999 and no leading zero, and N bounds the score:
    // '0-20' accepts Pont_Atrib 0 to 20, while '0-020' is refused.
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
        // The entity check and the INSERT OR REPLACE share one transaction. A Refusal leaves it
        // uncommitted, and a row that conflicts on a unique key is overwritten.
        if (!m_db.query("SELECT 1 FROM entidade WHERE nif=?", nif).next())
            throw Refusal(QStringLiteral("Erro: entidade inexistente."));
        m_db.exec("INSERT OR REPLACE INTO grelhas_avaliacao (nif, ano, tipo, escala_avaliacao, desc_alinea,"
                  " fator_ponderacao, pont_atrib, legenda, gravado_em) VALUES (?,?,?,?,?,?,?,?,?)",
                  nif, qint64(ano), key, escala, desc, qint64(fator), qint64(pont), legenda, nowSeconds());
        tx.commit();
    }
    // Audited only after the commit; a refused write leaves no audit line.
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
    // No value when the text is not an integer: '12.5', '-1' and '101' are all refused, and '0' to
    // '100' are accepted.
    if (!fator || *fator < 0 || *fator > 100)
        throw Refusal(QStringLiteral("Erro: o fator de ponderação tem de ser um número inteiro de 0 a 100."));
    {
        WriteTransaction tx(m_db);
        m_db.exec("INSERT OR REPLACE INTO config_grelhas_avaliacao (tipo, desc_alinea, fator_ponderacao, legenda)"
                  " VALUES (?,?,?,?)",
                  key, desc, qint64(*fator), legenda);
        tx.commit();
    }
    // The configuration belongs to no entity, so the audit carries an empty tax number.
    audit(ctx, who.user, QStringLiteral("AtualizaConfig_Grelhas_Avaliacao"), QString(),
          QStringLiteral("%1 fator=%2").arg(key).arg(*fator));
    return Answer::ok();
}

// ---------------------------------------------------------------- statement-carrying operations

Answer AdminOps::AtualizaJustificacoes(const Params &p, const CallContext &ctx, const Session &who)
{
    // The Act text is parsed into a tax number, year, criterion and justification. Anything the
    // parser does not accept is refused.
    const auto u = parseJustificationUpdate(p.str("Act"));
    if (!u)
        throw Refusal(QStringLiteral("Erro: instrução não suportada."));
    // The criterion id must be a single lowercase letter from a to l.
    if (u->id.size() != 1 || u->id.at(0) < QLatin1Char('a') || u->id.at(0) > QLatin1Char('l'))
        throw Refusal(QStringLiteral("Erro: critério de autoavaliação inválido (a a l)."));
    const QString j = u->justificacao;
    // Forbidden characters are a Fault and are checked before the 2000-character cap, which is a
    // Refusal.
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
    // The audit records the rows changed, 0 included, so a no-op update is still traced.
    audit(ctx, who.user, QStringLiteral("AtualizaJustificacoes"), u->nif,
          QStringLiteral("ano=%1 id=%2 linhas=%3").arg(u->ano).arg(u->id).arg(changed));
    return Answer::ok();
}

} // namespace kzq
