// Import section 11, the fifty modality indicators of all eight modalities, and the refresh of the form's
// dependent states that the values set by the run did not trigger.
#include "mainform/indicators/indicators.h"
#include "mainform/counters/counters.h"
#include "mainform/form/modalities.h"
#include "mainform/import/import.h"
#include "mainform/lists/lists.h"
#include "service/kzqdata.h"
#include "service/records.h"

namespace {

QString l1(const char *s)
{
    return QString::fromLatin1(s);
}

} // namespace

bool mainform::Import::importIndicators()
{
    bool found = false;
    for (const mainform::Modality *m = mainform::modalitiesBegin(); m != mainform::modalitiesEnd(); ++m) {
        const QString letter = l1(m->letter);
        int number = 0;
        for (const mainform::IndicatorRow &ind : m->indicators) {
            // The code keeps the modality's letter ("E3"), the components its suffix (ECodigoET3).
            const QString code = letter + QString::number(++number);
            const auto rec = tv::service::RecordReader::parse(
                "LeApoio_Financeiro", tv::GetIKZQData()->LeApoio_Financeiro(
                                          get<tv::Edit>(QStringLiteral("ENIF")).text(), letter, code, fields().vAno));
            if (!rec)
                continue;
            found = true;
            if (ind.yesNo()) {
                // Exactly "S" is yes; anything else, the empty text included, is no.
                if (rec->text(u"questao") == QLatin1String("S"))
                    get<tv::RadioButton>(l1(ind.input)).setChecked(true);
                else
                    get<tv::RadioButton>(l1(ind.no)).setChecked(true);
            } else {
                get<tv::NumberBox>(l1(ind.input)).setValue(rec->integer(u"numero"));
            }
            get<tv::Memo>(l1(ind.memo)).setText(rec->text(u"justificacao"));
        }
        advanceProgress();
    }
    return found;
}

void mainform::Import::applyRulesAfterSections()
{
    // Justifications shown with their counts and answers (a count of 0 drops its justification), tab notices.
    indicators().applyIndicatorRules();
    lists().TrataNumParticip(1);
    lists().LimpaCamposDesenvAnoAnt1();
    lists().LimpaCamposParticipaPromovCM2();
    lists().LimpaCamposOutros4();
    lists().LimpaCamposAcoesAnoCand3();
    lists().TrataBtGrelhas();
    counters().TrataAutoavaliacao();

    // Only a list at exactly its limit closes its add button; the participations follow their count both ways.
    lists().closeAddAtLimit(1);
    lists().ENumeroParticipacoesExit();
    lists().closeAddAtLimit(3);
    lists().closeAddAtLimit(4);

    for (const char *grid : {"GDesenvAnoAnt1", "GParticipaPromovCM2", "GAcoesAnoCand3", "GOutros4"})
        get<tv::Grid>(l1(grid)).setReadOnly(true);
    advanceProgress();
}
