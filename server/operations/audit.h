#pragma once
// The audit: one row per audited write of the back office and the administrators, and the refused calls, within
// bounds a flood cannot pass. The rows live in the database (table auditoria); the purge keeps them for the
// settings' retention.
#include "server/endpoint/values.h"
#include "server/security/throttle.h"
#include "server/store/db.h"

#include <QString>
#include <mutex>

namespace kzq {

// Audit details are cut to this length (a refused call never stores what its caller chose to send); the query
// console's statements are audited whole, within their own limit.
constexpr qsizetype kAuditDetailLength = 1000;
constexpr qsizetype kConsoleStatementLength = 8000;
// Refused calls audited one row each in a period: per address group, and from all addresses together; the rest
// are counted in one row of the period.
constexpr int kAuditPeriodSeconds = 10 * 60;
constexpr int kAuditRefusalsPerGroup = 200;
constexpr int kAuditRefusalsTotal = 1000;

class Audit
{
public:
    explicit Audit(Database &db);

    void write(const CallContext &ctx, const QString &user, const QString &op, const QString &nif,
               const QString &detail, qsizetype detailLength = kAuditDetailLength);
    // A refused call: a row of its own within the bounds per address group and in total of the period, else
    // counted in the period's one row of the rest.
    void refusal(const CallContext &ctx, const QString &user, const QString &op, const QString &nif,
                 const QString &detail);
    // Writes the count of the refusals not audited one by one, as it stands (a purge and the stop).
    void writeUnaudited();
    void prune(qint64 now) { m_groupThrottle.prune(now); }

private:
    void writeUnauditedLocked(); // under m_refusalsMutex

    Database &m_db;
    Throttle m_groupThrottle; // refusals audited per address group
    struct UnauditedRefusals
    {
        qint64 period = 0;  // start of the period (a multiple of kAuditPeriodSeconds)
        int rows = 0;       // refusals audited one by one in it
        qint64 counted = 0; // refusals only counted
        qint64 written = 0; // the count as the database last got it
        qint64 writtenAt = 0;
    };
    std::mutex m_refusalsMutex;
    UnauditedRefusals m_refusals;
};

} // namespace kzq
