#pragma once
// The sign-ins: the sessions the programs hold by their cookie, kept in the database.
#include "server/store/db.h"

#include <QString>
#include <optional>

namespace kzq {

struct Session
{
    QString user;
    int flag = 0; // as the login answered it: 0 temporary password, 1 entity, 2 back office, 3 administrator
    QString nif;
    qint64 signedInAt = 0;
    qint64 lastSeen = 0;
};

// The key under which a session and its drafts are kept: a digest of the cookie, never the cookie itself.
QString sessionKey(const QString &token);

// The sign-ins, one per program: each successful login opens a session under a new random token, which the
// program sends back as its cookie. Nothing else grants a level. The sessions live in the database (table
// sessao, keyed by sessionKey), so a restart signs nobody out; each lasts while it is used within its idle limit.
class SessionStore
{
public:
    SessionStore(Database &db, qint64 idleSeconds) : m_db(db), m_idle(idleSeconds) {}
    QString open(const Session &s); // answers the token
    // The session of that token when it is still active (its idle time starts again).
    std::optional<Session> find(const QString &token, qint64 now);
    void close(const QString &token);
    void closeUser(const QString &user); // every session of the account
    void prune(qint64 now);
    qsizetype size();

private:
    Database &m_db;
    qint64 m_idle;
};

} // namespace kzq
