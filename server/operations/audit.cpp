#include "server/operations/audit.h"
#include "server/endpoint/formats.h"
#include "server/security/address_group.h"
#include "server/security/clock.h"

#include <QDateTime>
#include <cassert>

namespace kzq {

namespace {

// Audit fields are cut to these lengths: a refused call never stores what its caller chose to send.
constexpr qsizetype kAuditPeer = 64, kAuditUser = 64, kAuditOp = 64, kAuditNif = 20;
// The operation column of the period's row of the refusals audited only by their count.
const QString kUnauditedOp = QStringLiteral("(recusas sem registo)");

QString localDateTime(qint64 utc)
{
    return formatDateTimeAt(utc, QDateTime::fromSecsSinceEpoch(utc).toLocalTime().offsetFromUtc() / 60);
}

QString cut(const QString &s, qsizetype n)
{
    return s.size() <= n ? s : s.left(n - 1) + QChar(0x2026);
}

} // namespace

Audit::Audit(Database &db) : m_db(db), m_groupThrottle(kAuditRefusalsPerGroup, kAuditPeriodSeconds) {}

void Audit::write(const CallContext &ctx, const QString &user, const QString &op, const QString &nif,
                  const QString &detail, qsizetype detailLength)
{
    auto g = m_db.lock();
    m_db.exec("INSERT INTO auditoria (quando, peer, utilizador, operacao, nif, detalhe) VALUES (?,?,?,?,?,?)",
              nowSeconds(), cut(ctx.peer, kAuditPeer), cut(user, kAuditUser), cut(op, kAuditOp), cut(nif, kAuditNif),
              cut(detail, detailLength));
}

void Audit::refusal(const CallContext &ctx, const QString &user, const QString &op, const QString &nif,
                    const QString &detail)
{
    // A flood from any number of addresses writes at most kAuditRefusalsTotal rows a period, and its count.
    const qint64 now = nowSeconds();
    const QString group = addressGroup(ctx.peer);
    std::unique_lock lock(m_refusalsMutex);
    const qint64 period = now - now % kAuditPeriodSeconds;
    if (period != m_refusals.period) {
        writeUnauditedLocked(); // the period that ended, whole
        m_refusals = UnauditedRefusals{period, 0, 0, 0, 0};
    }
    if (m_refusals.rows < kAuditRefusalsTotal && !m_groupThrottle.blocked(group, now)) {
        m_groupThrottle.failure(group, now);
        ++m_refusals.rows;
        lock.unlock();
        write(ctx, user, op, nif, detail);
        return;
    }
    ++m_refusals.counted;
    // The row follows the count at most once a second (and in full at the period's end, a purge and the stop).
    if (m_refusals.written == 0 || now != m_refusals.writtenAt)
        writeUnauditedLocked();
}

void Audit::writeUnaudited()
{
    std::lock_guard g(m_refusalsMutex);
    writeUnauditedLocked();
}

void Audit::writeUnauditedLocked()
{
    UnauditedRefusals &r = m_refusals;
    assert(r.rows <= kAuditRefusalsTotal && r.written <= r.counted);
    if (r.counted == r.written)
        return;
    const QString detail = QStringLiteral("%1 chamadas recusadas sem registo próprio entre %2 e %3 (limites: %4 por "
                                          "endereço e %5 no total por período)")
                               .arg(r.counted)
                               .arg(localDateTime(r.period), localDateTime(r.period + kAuditPeriodSeconds))
                               .arg(kAuditRefusalsPerGroup)
                               .arg(kAuditRefusalsTotal);
    auto g = m_db.lock();
    // Only the period's own row is updated: the first write of a period inserts it.
    if (r.written == 0 ||
        m_db.exec("UPDATE auditoria SET detalhe=? WHERE quando=? AND operacao=?", detail, r.period, kUnauditedOp) == 0)
        m_db.exec("INSERT INTO auditoria (quando, peer, utilizador, operacao, nif, detalhe) VALUES (?,?,NULL,?,'',?)",
                  r.period, QStringLiteral("*"), kUnauditedOp, detail);
    r.written = r.counted;
    r.writtenAt = nowSeconds();
}

} // namespace kzq
