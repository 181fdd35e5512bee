/*
 * Builds the ordered name lists of the main form's money edits. budgetYearEdits makes a fresh list
 * on each call by appending the year number to seventeen row stems. The other four functions each
 * build their list once, in a function-local static, and return a reference to it.
 * validatedMoneyEdits and budgetMoneyEdits both start from supportMoneyEdits plus ESld_AnoAnterior
 * and then append years 1 to 3, so a name added to the supports or to the row stems reaches both
 * lists.
 */
#include "mainform/fields/money_names.h"

namespace mainform {

const QStringList &supportMoneyEdits()
{
    static const QStringList names = {QStringLiteral("EAdministracaoCentral"),
                                      QStringLiteral("EOCamarasRS"),
                                      QStringLiteral("EOCamarasExRS"),
                                      QStringLiteral("EJFreguesias"),
                                      QStringLiteral("EMecenatoPatrocinios"),
                                      QStringLiteral("EFundosEuropeus"),
                                      QStringLiteral("EOutros")};
    return names;
}

QStringList budgetYearEdits(int year)
{
    static const char *const rows[] = {"ERec_Quotizacoes",
                                       "ERec_IniciativasRealizadas",
                                       "ERec_ArrendamentoInstalacoes",
                                       "ERec_ExploracaoBaresSimilares",
                                       "ERec_Subsidios",
                                       "ERec_PatrociniosDonativos",
                                       "ERec_OutrasReceitas",
                                       "EDes_FiliacaoOutrasOrganizacoes",
                                       "EDes_SalariosTempoInteiro",
                                       "EDes_SalariosTempoParcial",
                                       "EDes_Equipamento",
                                       "EDes_TransportesDeslocacoes",
                                       "EDes_ArrendamentoInstalacoes",
                                       "EDes_ManutencaoInstalacoes",
                                       "EDes_Atividades",
                                       "EDes_Publicidade",
                                       "EDes_OutrasDespesas"};
    QStringList out;
    const QString n = QString::number(year);
    for (const char *r : rows)
        if (year == 1 || qstrcmp(r, "EDes_Equipamento") != 0)
            out << QString::fromLatin1(r) + n;
    return out;
}

const QStringList &validatedMoneyEdits()
{
    // Seven supports, one balance and 17 + 16 + 16 budget names: 57 in all.
    static const QStringList names = [] {
        QStringList n = supportMoneyEdits();
        n << QStringLiteral("ESld_AnoAnterior");
        for (int y = 1; y <= 3; ++y)
            n << budgetYearEdits(y);
        return n;
    }();
    return names;
}

const QStringList &budgetMoneyEdits()
{
    static const QStringList names = [] {
        QStringList n = supportMoneyEdits();
        n << QStringLiteral("ESld_AnoAnterior");
        for (int y = 1; y <= 3; ++y) {
            // The data file walks publicity right after the sponsorships, among the revenues.
            QStringList year = budgetYearEdits(y);
            // Publicity sits at index 15 in year 1 and at index 14 in years 2 and 3. Its removal
            // leaves the sponsorships at index 5, so it is reinserted at 6, just before
            // ERec_OutrasReceitas of the same year.
            const QString publicity = QStringLiteral("EDes_Publicidade") + QString::number(y);
            year.removeOne(publicity);
            year.insert(year.indexOf(QStringLiteral("ERec_PatrociniosDonativos") + QString::number(y)) + 1, publicity);
            n << year;
        }
        return n;
    }();
    return names;
}

const QStringList &moneyTotalEdits()
{
    static const QStringList names = {QStringLiteral("ETotal"),      QStringLiteral("ERec_Total1"),
                                      QStringLiteral("EDes_Total1"), QStringLiteral("ERec_Total2"),
                                      QStringLiteral("EDes_Total2"), QStringLiteral("ERec_Total3"),
                                      QStringLiteral("EDes_Total3")};
    return names;
}

} // namespace mainform
