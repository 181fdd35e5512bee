// Concern: the import of a submitted application back into the form, section by section.
// Calls: form/ (modalities, clearing), identification/ (work spaces), money/, the data and transfer services.
// Import sections 9 and 10: the budget of the three budget years and the self-evaluation of the twelve criteria.
#include "service/budget.h"
#include "mainform/import/import.h"
#include "mainform/money/moneyfields.h"
#include "platform/ui/guard.h"
#include "service/kzqdata.h"
#include "service/records.h"

namespace {

using tv::service::BudgetField;
using tv::service::BudgetRole;

// The box of a budget field: "E" + the field + the year digit; the balance has one box without a digit.
QString editOf(const BudgetField &f, int year)
{
    if (f.role == BudgetRole::Balance)
        return QLatin1Char('E') + QString(f.param());
    return QLatin1Char('E') + QString(f.param()) + QString::number(year);
}

} // namespace

bool mainform::Import::importBudgets()
{
    bool found = false;
    const QChar decimal = SimboloDecimal().at(0);
    for (int k = 0; k < 3; ++k) {
        const int year = k + 1;
        // The first year is the key of all three; only the reference year moves.
        const auto rec = tv::service::RecordReader::parse(
            "LeOrcam_Apoio_Financeiro",
            tv::GetIKZQData()->LeOrcam_Apoio_Financeiro(get<tv::Edit>(QStringLiteral("ENIF")).text(), fields().vAno,
                                                        fields().vAno + k));
        if (rec) {
            found = true;
            for (const BudgetField &f : tv::service::kBudgetFields) {
                if ((year > 1 && !f.everyYear) || f.role == BudgetRole::Total)
                    continue;
                get<tv::Edit>(editOf(f, year)).setText(rec->amountText(QString(f.qelement()), decimal));
            }
        }
        // Every amount of the year is committed, with or without a record; the totals follow.
        for (const BudgetField &f : tv::service::kBudgetFields) {
            if ((year > 1 && !f.everyYear) || f.isTotal())
                continue;
            // A year without a record keeps its amounts; the commit reads plain numbers, so a shown amount goes
            // back to its plain form first.
            if (!rec)
                money().Enter(editOf(f, year));
            money().Exit(editOf(f, year));
        }
    }
    advanceProgress();
    return found;
}

bool mainform::Import::importSelfEvaluation()
{
    bool found = false;
    for (QChar id : QStringLiteral("abcdefghijkl")) {
        // Criteria j to l belong to the facility kind only: no call while the form has the general kind's shape.
        if (id >= QLatin1Char('j') && !get<tv::RadioButton>(QStringLiteral("EValor") + id + QLatin1Char('0')).visible())
            continue;
        const auto rec = tv::service::RecordReader::parse(
            "LeAuto_Avaliacao", tv::GetIKZQData()->LeAuto_Avaliacao(get<tv::Edit>(QStringLiteral("ENIF")).text(),
                                                                    QString(id), fields().vAno));
        if (rec) {
            found = true;
            const qint32 valor = rec->integer(u"valor");
            auto *radio = form().findAs<tv::RadioButton>(QStringLiteral("EValor%1%2").arg(id).arg(valor));
            if (!radio)
                throw tv::Error(QStringLiteral("'%1' não é uma pontuação de 0 a 20 do critério %2")
                                    .arg(rec->text(u"valor"), QString(id)));
            radio->setChecked(true);
            get<tv::Memo>(QStringLiteral("EJustificacao") + id).setText(rec->text(u"justificacao"));
        }
        if (id == QLatin1Char('a') || rec)
            advanceProgress();
    }
    return found;
}
