// Concern: the form as a whole (kinds, clearing and read-only, the entity load, data files, document lists,
// modalities). Calls: money/ for money texts, the concerns whose rules it reapplies, the data service.
// Clearing the whole application form (LimpaTudo), the money texts of 0 (FormataCamposValores) and the read-only
// mode of the back office (SoLeitura).
#include "mainform/form/clearing.h"
#include "mainform/lists/lists.h"
#include "mainform/money/boxes.h"
#include "mainform/money/budget.h"
#include "mainform/money/money.h"
#include "mainform/money/moneyfields.h"
#include "platform/text/environment.h"
#include "platform/ui/datasetcomponent.h"
#include "platform/ui/guard.h"
#include "service/kzqdata.h"
#include "service/records.h"

namespace {

// The 65 money and total edits that show the amount 0 after a clear, in their order.
const QStringList &formattedMoneyEdits()
{
    static const QStringList names = mainform::budgetMoneyEdits() + mainform::moneyTotalEdits() +
                                     QStringList{QStringLiteral("EAcoesAnoCand3Orcamento")};
    return names;
}

} // namespace

void mainform::Clearing::FormataCamposValores()
{
    const QString zero = tv::money::displayText(0);
    for (const QString &name : formattedMoneyEdits())
        get<tv::Edit>(name).setText(zero);
}

void mainform::Clearing::LimpaTudo()
{
    if (fields().TipoUser > 1)
        SoLeitura(false);

    const QDate today = tv::env().today();
    for (tv::Component *c : form().components()) {
        if (auto *e = dynamic_cast<tv::Edit *>(c)) {
            e->setText(QString());
        } else if (auto *n = dynamic_cast<tv::NumberBox *>(c)) {
            n->setText(QStringLiteral("0"));
        } else if (auto *d = dynamic_cast<tv::DateEdit *>(c)) {
            d->setDate(today);
            d->setText(QString());
        } else if (auto *r = dynamic_cast<tv::RadioButton *>(c)) {
            r->setChecked(false);
        } else if (auto *m = dynamic_cast<tv::Memo *>(c)) {
            m->setText(QString());
        } else if (auto *l = dynamic_cast<tv::ListBox *>(c)) {
            l->clear();
        } else if (auto *cb = dynamic_cast<tv::ComboBox *>(c)) {
            cb->setItemIndex(-1);
        } else if (auto *ds = dynamic_cast<tv::DataSetComponent *>(c)) {
            auto &set = ds->dataSet();
            set.first();
            while (!set.isEmpty())
                set.deleteRecord();
        }
    }

    // The parsed amounts of every money edit (the totals follow from them just below).
    money().clearInputValues();
    FormataCamposValores();
    budget().recalculateTotals();

    lists().LimpaCamposDesenvAnoAnt1();
    lists().LimpaCamposParticipaPromovCM2();
    lists().LimpaCamposOutros4();
    lists().LimpaCamposAcoesAnoCand3();
    // An emptied form shows no "!" mark, as after a reset: emptying a field that held a valid text is no error of
    // the person's, and the count is 0 with its list empty.
    for (const char *mark :
         {"ErroENIF", "ErroENISS", "ErroEIBAN", "ErroEEmail", "ErroECodigoPostal", "ErroENumeroParticipacoes"})
        get<tv::Label>(QString::fromLatin1(mark)).setVisible(false);

    get<tv::Label>(QStringLiteral("LOutrosContactos")).setText(QString());
    get<tv::Label>(QStringLiteral("LHistorial")).setText(QString());
    get<tv::Label>(QStringLiteral("LInfo")).setText(QString());
    for (char x = 'a'; x <= 'l'; ++x)
        get<tv::Label>(QStringLiteral("LJustAutoAval") + QLatin1Char(x)).setText(QString());

    // The attachment settings. Nothing of this read is reported: what could be set before a failure stays.
    try {
        const QString answer = tv::GetIKZQData()->leConfiguracoes();
        if (const auto rec = tv::service::RecordReader::parse("leConfiguracoes", answer)) {
            const QString types = rec->text(u"tipo_ficheiros").trimmed();
            get<tv::FileDialog>(QStringLiteral("ODSubmissao")).setFilter(types);
            get<tv::Label>(QStringLiteral("Ltm"))
                .setText(QStringLiteral("Tamanho total conjunto dos ficheiros a enviar: ") +
                         rec->text(u"tamanho_maximo_ficheiros_mb") + QStringLiteral(" Mb"));
            get<tv::Label>(QStringLiteral("Ltf")).setText(types);
            if (const auto mb = tv::xml::parseRecordInteger(rec->text(u"tamanho_maximo_ficheiros_mb").trimmed()))
                fields().TamanhoMaxAnexosMb = *mb;
            fields().NumMaxAnexos = rec->integer(u"numero_max_anexos");
        }
    } catch (const tv::SessionEnded &) {
        // The reset also puts work back while an ended session's commands end: it finishes without the settings.
    } catch (const std::exception &) {
    }

    // The lists are empty now: every add button is offered again.
    lists().updateAddButtons();
    if (fields().TipoUser > 1)
        SoLeitura(true);
}

void mainform::Clearing::SoLeitura(bool Sim)
{
    for (tv::Component *c : form().components()) {
        if (dynamic_cast<tv::Edit *>(c) || dynamic_cast<tv::NumberBox *>(c) || dynamic_cast<tv::DateEdit *>(c) ||
            dynamic_cast<tv::Memo *>(c)) {
            c->setReadOnly(Sim);
        } else if (dynamic_cast<tv::Grid *>(c)) {
            // The list grids stay read-only when unlocked: their rows change only through the row editors.
            if (Sim)
                c->setReadOnly(true);
        } else if (dynamic_cast<tv::RadioButton *>(c) || dynamic_cast<tv::ListBox *>(c) ||
                   dynamic_cast<tv::ComboBox *>(c)) {
            c->setEnabled(!Sim);
        } else if (dynamic_cast<tv::Button *>(c)) {
            // "Atualiza Servidor" follows the import, not the lock (importAvailable).
            if (c->name() != QLatin1String("BInicioSessao") && c->name() != QLatin1String("BFechaPainelLog") &&
                c->name() != QLatin1String("BAtJust"))
                c->setEnabled(!Sim);
        }
    }
    m_soLeitura = Sim;
    // Unlocking enabled every add button: a full list keeps its add disabled.
    if (!Sim)
        lists().updateAddButtons();
}
