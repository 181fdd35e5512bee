/*
 * Keeps signed-in sessions as rows of table sessao, keyed by a digest of the token, so the token
 * itself is never stored. open inserts a row and answers the token. find reads the row back,
 * deletes it once expired and otherwise moves its expiry forward. The other methods delete rows by
 * token, by account or by expiry, and each method holds the database lock for its whole work.
 */
#include "server/security/sessions.h"
#include "server/security/tokens.h"

#include <cassert>

namespace kzq {

QString sessionKey(const QString &token)
{
    // The same token always gives the same key, so find and close reach the row that open wrote.
    return sha256Hex(token.toUtf8());
}

QString SessionStore::open(const Session &s)
{
    // 32 random bytes, answered as 64 hex characters.
    const QString token = randomToken(32);
    auto g = m_db.lock();
    m_db.exec("INSERT INTO sessao (chave, utilizador, flag, nif, iniciada_em, usada_em, expira_em)"
              " VALUES (?,?,?,?,?,?,?)",
              sessionKey(token), s.user, qint64(s.flag), s.nif, s.signedInAt, s.lastSeen, s.lastSeen + m_idle);
    return token;
}

std::optional<Session> SessionStore::find(const QString &token, qint64 now)
{
    if (token.isEmpty())
        return std::nullopt;
    const QString key = sessionKey(token);
    auto g = m_db.lock();
    Session s;
    qint64 expires = 0;
    {
        auto q =
            m_db.query("SELECT utilizador, flag, nif, iniciada_em, usada_em, expira_em FROM sessao WHERE chave=?", key);
        if (!q.next())
            return std::nullopt;
        s = Session{q.text(0), int(q.integer(1)), q.text(2), q.integer(3), q.integer(4)};
        expires = q.integer(5);
    }
    // A session is still valid in its expiry second: with an idle limit of 1800 and expira_em
    // 2800, now 2800 passes and 2801 deletes the row.
    if (expires < now) {
        m_db.exec("DELETE FROM sessao WHERE chave=?", key);
        return std::nullopt;
    }
    // At most one write a second per session.
    if (s.lastSeen != now)
        m_db.exec("UPDATE sessao SET usada_em=?, expira_em=? WHERE chave=?", now, now + m_idle, key);
    s.lastSeen = now;
    return s;
}

void SessionStore::close(const QString &token)
{
    if (token.isEmpty())
        return;
    auto g = m_db.lock();
    m_db.exec("DELETE FROM sessao WHERE chave=?", sessionKey(token));
}

void SessionStore::closeUser(const QString &user)
{
    auto g = m_db.lock();
    m_db.exec("DELETE FROM sessao WHERE utilizador=?", user);
}

void SessionStore::prune(qint64 now)
{
    auto g = m_db.lock();
    m_db.exec("DELETE FROM sessao WHERE expira_em < ?", now);
}

qsizetype SessionStore::size()
{
    auto g = m_db.lock();
    auto q = m_db.query("SELECT COUNT(*) FROM sessao");
    [[maybe_unused]] const bool counted = q.next();
    assert(counted); // COUNT(*) answers one row
    return q.integer(0);
}

} // namespace kzq
