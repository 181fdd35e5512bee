/*
 * Looks up and removes stored applications for the operation groups. A draft is found only by the
 * session that opened it, through a key derived from the session cookie, while a closed submission
 * is found by NIF and year alone. Removal hands back the file keys, so callers delete files only
 * after their transaction commits, as purge does.
 */
#include "server/operations/submissions.h"
#include "server/operations/operation_group.h"
#include "server/security/sessions.h"

namespace kzq {

QString Submissions::draftOwner(const CallContext &ctx)
{
    // Writes run only in a session, so the cookie is there; without one no draft is anybody's.
    if (ctx.sessionToken.isEmpty())
        throw Refusal(QStringLiteral("Erro: não existe submissão aberta para este NIF e ano."));
    return sessionKey(ctx.sessionToken);
}

qint64 Submissions::draftSid(const QString &nif, int ano, const CallContext &ctx)
{
    // Because the match includes sessao, another session's draft for the same NIF and year is
    // reported as absent.
    auto q = m_db.query("SELECT id FROM submissao WHERE nif=? AND ano=? AND estado='aberta' AND sessao=?", nif,
                        qint64(ano), draftOwner(ctx));
    if (!q.next())
        throw Refusal(QStringLiteral("Erro: não existe submissão aberta para este NIF e ano."));
    return q.integer(0);
}

std::optional<qint64> Submissions::closedSid(const QString &nif, int ano)
{
    auto q = m_db.query("SELECT id FROM submissao WHERE nif=? AND ano=? AND estado='fechada'", nif, qint64(ano));
    if (!q.next())
        return std::nullopt;
    return q.integer(0);
}

QStringList Submissions::deleteSubmission(qint64 sid)
{
    QStringList keys;
    auto q = m_db.query("SELECT chave FROM ficheiro WHERE sid=?", sid);
    while (q.next())
        keys << q.text(0);
    m_db.exec("DELETE FROM submissao WHERE id=?", sid); // rows and file records follow by cascade
    return keys;
}

void Submissions::removeFiles(const QStringList &keys)
{
    for (const QString &k : keys)
        m_files.remove(k);
}

int Submissions::nextRowNumber(const char *table, const char *column, qint64 sid)
{
    // For rows numbered 1, 2 and 5 this gives 6; with no rows COALESCE turns NULL into 0, giving
    // 1.
    const QByteArray sql = QByteArray("SELECT COALESCE(MAX(") + column + "), 0) + 1 FROM " + table + " WHERE sid=?";
    auto q = m_db.query(sql.constData(), sid);
    q.next();
    return int(q.integer(0));
}

bool Submissions::periodOpen(const QString &tipo, int ano, qint64 now, bool *exists)
{
    auto q = m_db.query("SELECT inicio_utc, fim_utc FROM prazos WHERE tipo=? AND ano=?", tipo, qint64(ano));
    if (!q.next()) {
        if (exists)
            *exists = false;
        return false;
    }
    if (exists)
        *exists = true;
    // Both ends are inclusive: a period ending at 1000 is still open when now is 1000.
    return q.integer(0) <= now && now <= q.integer(1);
}

} // namespace kzq
