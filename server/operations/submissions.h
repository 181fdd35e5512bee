#pragma once
// The applications as stored: the draft a program's session opened (InicioSubmissao) and writes into, the closed
// submission of each entity and year that the reads answer from, their removal with their files, and the
// application periods.
#include "server/endpoint/values.h"
#include "server/store/db.h"
#include "server/store/storage.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace kzq {

class Submissions
{
public:
    Submissions(Database &db, FileStore &files) : m_db(db), m_files(files) {}

    // The key of the drafts of the calling program's session (a digest of its cookie, never the cookie itself).
    static QString draftOwner(const CallContext &ctx);
    // The open draft of (nif, ano) that this session opened; Refusal when there is none.
    qint64 draftSid(const QString &nif, int ano, const CallContext &ctx);
    std::optional<qint64> closedSid(const QString &nif, int ano);
    // Removes the submission's rows; answers the keys of its files, to remove after the commit.
    QStringList deleteSubmission(qint64 sid);
    void removeFiles(const QStringList &keys);
    // The number after the highest of that column among the submission's rows (1 for none).
    int nextRowNumber(const char *table, const char *column, qint64 sid);
    // Whether the period of that entity kind and year is open at now; *exists tells whether there is one.
    bool periodOpen(const QString &tipo, int ano, qint64 now, bool *exists);

private:
    Database &m_db;
    FileStore &m_files;
};

} // namespace kzq
