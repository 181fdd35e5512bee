/*
 * Builds, once per program run, the ordered name lists of the main form's money edits. Each
 * function keeps its list in a function-local static, so the first call fills it and every later
 * call returns that same list by reference.
 */
#include "form_money_edits.h"

namespace mainform {

const QStringList &budgetMoneyEdits()
{
    // The lambda runs only on the first call; the language initialises the static once, even when
    // several threads call at the same time.
    static const QStringList names = [] {
        QStringList n = {QStringLiteral("EAdministracaoCentral"),
                         QStringLiteral("EOCamarasRS"),
                         QStringLiteral("EOCamarasExRS"),
                         QStringLiteral("EJFreguesias"),
                         QStringLiteral("EMecenatoPatrocinios"),
                         QStringLiteral("EFundosEuropeus"),
                         QStringLiteral("EOutros"),
                         QStringLiteral("ESld_AnoAnterior")};
        // Each year adds its 17 field names with the year digit, so "EDes_Atividades" becomes
        // "EDes_Atividades2". Year 1 keeps all 17, and years 2 and 3 skip equipment, which gives 8
        // + 17 + 16 + 16 = 57 names.
        for (int y = 1; y <= 3; ++y) {
            const QString d = QString::number(y);
            for (const char *f : {"ERec_Quotizacoes", "ERec_IniciativasRealizadas", "ERec_ArrendamentoInstalacoes",
                                  "ERec_ExploracaoBaresSimilares", "ERec_Subsidios", "ERec_PatrociniosDonativos",
                                  "EDes_Publicidade", "ERec_OutrasReceitas", "EDes_FiliacaoOutrasOrganizacoes",
                                  "EDes_SalariosTempoInteiro", "EDes_SalariosTempoParcial", "EDes_Equipamento",
                                  "EDes_TransportesDeslocacoes", "EDes_ArrendamentoInstalacoes",
                                  "EDes_ManutencaoInstalacoes", "EDes_Atividades", "EDes_OutrasDespesas"}) {
                // Only the first year budgets equipment.
                if (y > 1 && qstrcmp(f, "EDes_Equipamento") == 0)
                    continue;
                n << QString::fromLatin1(f) + d;
            }
        }
        return n;
    }();
    return names;
}

const QStringList &moneyTotalEdits()
{
    static const QStringList names = {QStringLiteral("ETotal"),       QStringLiteral("ERec_Total1"),
                                      QStringLiteral("EDes_Total1"),  QStringLiteral("ERec_Total2"),
                                      QStringLiteral("EDes_Total2"),  QStringLiteral("ERec_Total3"),
                                      QStringLiteral("EDes_Total3")};
    return names;
}

} // namespace mainform
