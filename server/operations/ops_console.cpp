// The query console.
#include "server/operations/ops_console.h"
#include "server/operations/console_functions.h"

namespace kzq {

void ConsoleOps::addRoutes(Routes &r)
{
    r.add("QryDados", this, &ConsoleOps::QryDados);
}

Answer ConsoleOps::QryDados(const Params &p, const CallContext &ctx, const Session &who)
{
    const QString qry = p.str("Qry");
    if (p.integer("TpQry") != 0)
        throw Fault(QStringLiteral("Tipo de consulta não suportado."));
    // The audit holds the statement that runs, whole: a longer one is refused (and audited as such).
    if (qry.size() > kConsoleStatementLength) {
        audit(ctx, who.user, QStringLiteral("QryDados"), QString(),
              QStringLiteral("recusada: instrução de %1 carateres (limite %2): %3")
                  .arg(qry.size())
                  .arg(kConsoleStatementLength)
                  .arg(qry));
        throw Fault(QStringLiteral("Erro na consulta: a instrução excede o limite de %1 carateres.")
                        .arg(kConsoleStatementLength));
    }
    m_audit.write(ctx, who.user, QStringLiteral("QryDados"), QString(), qry, kConsoleStatementLength);
    if (qry.trimmed().isEmpty())
        return Answer::ok();
    // In a process of its own, ended at its time limit or at once when the server stops.
    const ConsoleResult r = runConsoleStatement(m_db.path(), qry, m_config.queryConsoleSeconds, m_stopping);
    if (r.fault)
        throw Fault(r.text);
    return Answer::ofText(r.text);
}

} // namespace kzq
