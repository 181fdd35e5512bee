// The settings and the application periods.
#include "server/endpoint/formats.h"
#include "server/operations/ops_admin.h"
#include "server/security/clock.h"

#include <QDateTime>
#include <QRegularExpression>

namespace kzq {

// Binds each wire name to its handler on this object. After every group has added its routes, the
// Service constructor calls checkComplete, so a name here that differs from the operation table
// shows up there.
void AdminOps::addRoutes(Routes &r)
{
    r.add("leConfiguracoes", this, &AdminOps::leConfiguracoes);
    r.add("InserirConfiguracoes", this, &AdminOps::InserirConfiguracoes);
    r.add("lePrazos", this, &AdminOps::lePrazos);
    r.add("InserirPrazos", this, &AdminOps::InserirPrazos);
    r.add("ValidaPrazos", this, &AdminOps::ValidaPrazos);
    r.add("LeGrelhas_Avaliacao", this, &AdminOps::LeGrelhas_Avaliacao);
    r.add("InserirGrelhas_Avaliacao", this, &AdminOps::InserirGrelhas_Avaliacao);
    r.add("LeConfig_Grelhas_Avaliacao", this, &AdminOps::LeConfig_Grelhas_Avaliacao);
    r.add("AtualizaConfig_Grelhas_Avaliacao", this, &AdminOps::AtualizaConfig_Grelhas_Avaliacao);
    r.add("AtualizaJustificacoes", this, &AdminOps::AtualizaJustificacoes);
}

// Reads the single settings row, id 1, under the database lock.
Answer AdminOps::leConfiguracoes(const Params &, const CallContext &, const Session &)
{
    auto g = m_db.lock();
    auto q = m_db.query("SELECT mail_notificacao, mail_admin, tipo_ficheiros, ultima_versao, versao_para_submissao,"
                        " entid_excep, tamanho_maximo_ficheiros_mb, numero_max_anexos, escala_avaliacao"
                        " FROM configuracoes WHERE id=1");
    // Before any settings have been saved there is no row, and the caller gets a plain ok rather
    // than a record, so clients must accept both answers.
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

// Validates every field before opening the transaction, so a Refusal leaves the stored settings
// untouched.
Answer AdminOps::InserirConfiguracoes(const Params &p, const CallContext &ctx, const Session &who)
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

    // The pattern also matches the empty text, so an empty version passes; "1.2.3" passes and
    // "1.2a" is refused.
    static const QRegularExpression version(QStringLiteral("^[0-9.]*$"));
    if (!version.match(ultima).hasMatch())
        throw Refusal(QStringLiteral("Erro: a versão atual (Ultima_Versao) só pode ter algarismos e pontos."));
    if (!version.match(paraSub).hasMatch())
        throw Refusal(
            QStringLiteral("Erro: a versão para submissão (Versao_Para_Submissao) só pode ter algarismos e pontos."));
    // The text is split on '|' and must give an even number of pieces, read as
    // description|patterns pairs. "Texto|*.txt" gives 2 and passes, "Texto|*.txt|PDF" gives 3 and
    // is refused, and an empty text skips the check.
    if (!tipos.isEmpty() && tipos.split(QLatin1Char('|')).size() % 2 != 0)
        throw Refusal(
            QStringLiteral("Erro: os tipos de ficheiros (Tipo_Ficheiros) têm de ser pares descrição|padrões."));
    // Zero is accepted here and for the number of attachments; only negatives are refused.
    if (tamanho < 0)
        throw Refusal(QStringLiteral(
            "Erro: o tamanho máximo dos ficheiros (Tamanho_Maximo_Ficheiros_MB) não pode ser negativo."));
    if (numMax < 0)
        throw Refusal(QStringLiteral("Erro: o número máximo de anexos (Numero_Max_Anexos) não pode ser negativo."));
    // The scale, unlike the two counts above, must be at least 1.
    if (escala < 1)
        throw Refusal(QStringLiteral("Erro: a escala de avaliação (Escala_Avaliacao) tem de ser pelo menos 1."));
    {
        // The upsert keeps exactly one row, id 1. The first call inserts it and later calls
        // overwrite every column, so a caller must send all fields each time.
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
    // The audit line is written only after the commit, so a failed write leaves none; it records
    // just the two versions and the scale.
    audit(ctx, who.user, QStringLiteral("InserirConfiguracoes"), QString(),
          QStringLiteral("ultima_versao=%1 versao_para_submissao=%2 escala=%3").arg(ultima, paraSub).arg(escala));
    return Answer::ok();
}

// Answers the start and end of the period for that entity kind and year. Each is formatted with
// the offset stored beside it, not the server's current one. With no row the answer is a plain ok.
Answer AdminOps::lePrazos(const Params &p, const CallContext &, const Session &)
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

Answer AdminOps::InserirPrazos(const Params &p, const CallContext &ctx, const Session &who)
{
    const QString tipo = p.str("Tipo");
    const qint32 ano = p.integer("ANO");
    const DateTimeValue inicio = p.dateTime("Data_Inicio");
    const DateTimeValue fim = p.dateTime("Data_Fim");
    // Only the kinds "E" and "N" are stored.
    if (tipo != QLatin1String("E") && tipo != QLatin1String("N"))
        throw Refusal(QStringLiteral("Erro: tipo de entidade inválido (E ou N)."));
    // Years 2017 to 2100 inclusive are accepted.
    if (ano < 2017 || ano > 2100)
        throw Refusal(QStringLiteral("Erro: ano inválido."));
    // The comparison uses UTC seconds, so times given with different offsets are still ordered
    // correctly; an end equal to the start is refused.
    if (fim.utc <= inicio.utc)
        throw Refusal(QStringLiteral("Erro: a data de fim tem de ser posterior à data de início"));
    {
        WriteTransaction tx(m_db);
        // There is one period per (tipo, ano): a second call for the same pair replaces the dates.
        // The offsets are kept so that reads show the times as they were entered.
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

// Answers "0" when the period is open now, "1" when it exists but is closed, and "2" when none is
// stored for that kind and year.
Answer AdminOps::ValidaPrazos(const Params &p, const CallContext &, const Session &)
{
    const QString tipo = p.str("TipoCand");
    const qint32 ano = p.integer("ANO");
    auto g = m_db.lock();
    bool exists = false;
    const bool open = m_submissions.periodOpen(tipo, ano, nowSeconds(), &exists);
    if (!exists)
        return Answer::ofText(QStringLiteral("2"));
    return Answer::ofText(open ? QStringLiteral("0") : QStringLiteral("1"));
}

// Writes a period directly, without the checks or the audit line that InserirPrazos makes.
void AdminOps::setPeriod(const QString &tipo, int year, qint64 startUtc, qint64 endUtc)
{
    // Each offset is the server's local UTC offset at that instant, in seconds divided by 60 (3600
    // becomes 60). A period that spans a daylight-saving change therefore stores two different
    // offsets.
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
