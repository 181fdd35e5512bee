// "Atualiza Servidor" on the self-evaluation tab: rewrites on the server the twelve justification texts of the
// entity's self-evaluation for the application year, as they stand in the form. It is enabled only while the form
// holds the application just imported for the entity in the header.
#include "mainform/backoffice/justificacoes.h"
#include "mainform/backoffice/backoffice.h"

#include "common/UCaixaConfirma.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "service/kzqdata.h"

#include <stdexcept>

namespace backoffice {

QString sqlLiteral(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

QString justificationUpdate(const QString &justificacao, const QString &nif, QChar criterio, int ano)
{
    return QStringLiteral("UPDATE dbo.Auto_Avaliacao SET Justificacao = ") + sqlLiteral(justificacao) +
           QStringLiteral(" WHERE NIF = ") + sqlLiteral(nif) + QStringLiteral(" AND id = ") +
           sqlLiteral(QString(criterio)) + QStringLiteral(" AND Ano = ") + QString::number(ano);
}

} // namespace backoffice

void mainform::BackOffice::importAvailable(bool sim)
{
    get<tv::Component>(QStringLiteral("Image3a")).setEnabled(sim);
    // For an entity user Label1 is the caption of "Novo", which stays as it is.
    if (fields().TipoUser >= 2)
        get<tv::Component>(QStringLiteral("Label1")).setEnabled(sim);
    // Without an imported application the memos hold nothing the server should get instead of what it keeps.
    get<tv::Component>(QStringLiteral("BAtJust")).setEnabled(sim);
}

void mainform::BackOffice::BAtJustClick()
{
    // One click rewrites every justification of the entity on the server, empty memos included: ask first.
    if (!FCaixaConfirma)
        throw std::logic_error("the yes/no box does not exist");
    if (!FCaixaConfirma->Ask(QString::fromUtf8("Confirma que pretende atualizar as justificações no servidor?")))
        return;
    try {
        const QString nif = get<tv::Edit>(QStringLiteral("ENIF")).text();
        // All twelve criteria for both kinds of entity; a record the server does not hold is left to its answer.
        for (QChar x : QStringLiteral("abcdefghijkl")) {
            const QString texto = get<tv::Memo>(QStringLiteral("EJustificacao") + x).text();
            const QString erro =
                tv::GetIKZQData()->AtualizaJustificacoes(backoffice::justificationUpdate(texto, nif, x, fields().vAno));
            if (!erro.isEmpty())
                throw tv::Error(erro);
        }
        tv::dialogs().message(tv::MessageKind::Plain, QString::fromUtf8("Justificações atualizadas no servidor!"));
    } catch (const tv::SilentAbort &) {
        throw;
    } catch (const tv::SessionEnded &) {
        throw;
    } catch (const std::exception &e) {
        tv::dialogs().message(tv::MessageKind::Plain,
                              QStringLiteral("Ocorreu um erro ao atualizar: ") + tv::messageOf(e));
    }
}
