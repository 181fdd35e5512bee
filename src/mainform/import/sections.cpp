// Import sections 1 to 8: the modality with its years and participations, the four work spaces, the three
// activity lists, the justification, the supports of the previous year and the list of other supports.
#include "mainform/form/modalities.h"
#include "mainform/identification/workspaces.h"
#include "mainform/import/import.h"
#include "mainform/indicators/indicators.h"
#include "mainform/money/budget.h"
#include "mainform/money/moneyfields.h"
#include "platform/ui/application.h"
#include "platform/ui/datasetcomponent.h"
#include "service/kzqdata.h"
#include "service/records.h"
#include <string>

namespace {

QString l1(const char *s)
{
    return QString::fromLatin1(s);
}

using RowRead = QString (tv::IKZQData::*)(const QString &, qint32, qint32) const;

struct ListSection
{
    int section;
    const char *dataSet;
    RowRead read;
    const char *operation; // the read's row in the operation table
};
const ListSection kListSections[] = {
    {3, "DSDesenvAnoAnt1", &tv::IKZQData::LeAtividades_Ano_Anterior, "LeAtividades_Ano_Anterior"},
    {4, "DSParticipaPromovCM2", &tv::IKZQData::LeParticipacoes_Eventos_Camara, "LeParticipacoes_Eventos_Camara"},
    {5, "DSAcoesAnoCand3", &tv::IKZQData::LeAtividades_A_Desenvolver, "LeAtividades_A_Desenvolver"},
};

// Texts of an action row, in the order the fields are set.
const std::pair<const char16_t *, const char *> kActionTexts[] = {
    {u"acoesdesenvolver", "EAcoesDesenvolver"},
    {u"prazosfasesexecucao", "EPrazosFasesExecucao"},
    {u"meiosdivulgacaopromocao", "EMeiosDivulgacaoPromocao"},
    {u"parceriasintercambios", "EParceriasIntercambios"},
    {u"publicosdestinatarios", "EPublicosDestinatarios"},
    {u"outroselementosrelevantes", "EOutrosElementosRelevantes"},
    {u"caracterizacao", "ECaracterizacao"},
    {u"objetivos", "EObjetivos"},
};

// The supports of the previous year: element and edit, in the order they are written.
const std::pair<const char16_t *, const char *> kSupports[] = {
    {u"fundoseuropeus", "EFundosEuropeus"},
    {u"administracaocentral", "EAdministracaoCentral"},
    {u"ocamarasrs", "EOCamarasRS"},
    {u"ocamarasexrs", "EOCamarasExRS"},
    {u"jfreguesias", "EJFreguesias"},
    {u"mecenatopatrocinios", "EMecenatoPatrocinios"},
    {u"outros", "EOutros"},
    {u"total", "ETotal"},
};

void deleteRows(tv::ClientDataSet &ds)
{
    ds.first();
    while (!ds.isEmpty())
        ds.deleteRecord();
    // The rows read next are numbered from 1, as a fresh form's are, however many imports came before.
    ds.setFieldDefs(QList<tv::FieldDef>(ds.fieldDefs()));
}

// Adds one row at the end, so that the rows keep the server's order; a value the row refuses drops the row and
// ends the run.
template <class Fill> void addRow(tv::ClientDataSet &ds, Fill fill)
{
    ds.append();
    try {
        fill();
        ds.post();
    } catch (...) {
        ds.cancel();
        throw;
    }
}

} // namespace

bool mainform::Import::importModality()
{
    const auto rec = tv::service::RecordReader::parse(
        "LeModalidade_Candidatura",
        tv::GetIKZQData()->LeModalidade_Candidatura(get<tv::Edit>(QStringLiteral("ENIF")).text(), fields().vAno));
    if (!rec)
        return false;

    auto &pb = get<tv::ProgressBar>(QStringLiteral("PB"));
    pb.setMin(0);
    pb.setMax(44);
    pb.setValue(0);
    pb.setVisible(true);
    tv::app().processMessages();

    const int anos = rec->integer(u"anoscandidatura");
    if (anos >= 1 && anos <= 3)
        get<tv::RadioButton>(QStringLiteral("EAnosCandidatura%1").arg(anos)).setChecked(true);
    advanceProgress();

    // Every indicator of every modality back to nothing answered, tab by tab.
    for (const mainform::Modality *m = mainform::modalitiesBegin(); m != mainform::modalitiesEnd(); ++m) {
        for (const mainform::IndicatorRow &ind : m->indicators) {
            if (ind.yesNo()) {
                get<tv::RadioButton>(l1(ind.input)).setChecked(false);
                get<tv::RadioButton>(l1(ind.no)).setChecked(false);
            } else {
                get<tv::NumberBox>(l1(ind.input)).setValue(0);
            }
        }
    }

    // Exact letters only: anything else chooses no modality and leaves the tabs as they are.
    if (const mainform::Modality *chosen = mainform::modalityOf(rec->text(u"tipocandidatura").left(1)))
        indicators().showModality(*chosen);

    get<tv::NumberBox>(QStringLiteral("ENumeroParticipacoes")).setText(rec->text(u"numeroparticipacoes"));
    advanceProgress();
    return true;
}

bool mainform::Import::importWorkSpaces()
{
    bool found = false;
    for (const mainform::WorkSpaceRow &ws : mainform::kWorkSpaceRows) {
        const auto rec = tv::service::RecordReader::parse(
            "LeEspacos_Trabalho", tv::GetIKZQData()->LeEspacos_Trabalho(get<tv::Edit>(QStringLiteral("ENIF")).text(),
                                                                        l1(ws.tipo), fields().vAno, ws.linha));
        if (!rec)
            continue;
        found = true;
        mainform::showWorkSpace(form(), ws.linha, *rec);
    }
    advanceProgress();
    return found;
}

bool mainform::Import::importActivities(int section)
{
    const ListSection *list = nullptr;
    for (const ListSection &s : kListSections)
        if (s.section == section)
            list = &s;
    if (!list)
        throw std::logic_error("no list section " + std::to_string(section));

    tv::ClientDataSet &ds = get<tv::DataSetComponent>(l1(list->dataSet)).dataSet();
    deleteRows(ds);
    qint32 Cont = 1;
    advanceProgress();

    bool found = false;
    for (;;) {
        const auto rec = tv::service::RecordReader::parse(
            list->operation, (tv::GetIKZQData().get()->*(list->read))(get<tv::Edit>(QStringLiteral("ENIF")).text(),
                                                                      fields().vAno, Cont));
        if (!rec)
            break;
        found = true;
        addRow(ds, [&] {
            if (section == 5) {
                for (const auto &[element, field] : kActionTexts)
                    ds.setValue(l1(field), rec->text(element));
                // The field refuses a text that is no year of 2017 to 2100.
                ds.setValue(QStringLiteral("EAno"), rec->text(u"ano_atividade"));
                ds.setValue(QStringLiteral("EOrcamento"), rec->amount(u"orcamento"));
            } else {
                ds.setValue(QStringLiteral("EEvento"), rec->text(u"evento"));
                const QDate d = rec->date(u"data");
                if (d.isValid())
                    ds.setValue(QStringLiteral("EData"), d);
                ds.setValue(QStringLiteral("ELocal"), rec->text(u"local"));
                ds.setValue(QStringLiteral("EOutrasInformacoes"), rec->text(u"outrasinformacoes"));
            }
        });
        ++Cont;
    }
    return found;
}

bool mainform::Import::importJustification()
{
    const auto rec = tv::service::RecordReader::parse(
        "LeJustificacao_Candidatura",
        tv::GetIKZQData()->LeJustificacao_Candidatura(get<tv::Edit>(QStringLiteral("ENIF")).text(), fields().vAno));
    if (rec)
        get<tv::Memo>(QStringLiteral("EJustificacao")).setText(rec->text(u"justificacao"));
    advanceProgress();
    return rec.has_value();
}

bool mainform::Import::importPreviousYearSupport()
{
    const auto rec = tv::service::RecordReader::parse(
        "LeApoio_Ano_Anterior",
        tv::GetIKZQData()->LeApoio_Ano_Anterior(get<tv::Edit>(QStringLiteral("ENIF")).text(), fields().vAno));
    if (rec) {
        const QChar decimal = SimboloDecimal().at(0);
        for (const auto &[element, edit] : kSupports)
            get<tv::Edit>(l1(edit)).setText(rec->amountText(element, decimal));
        get<tv::Memo>(QStringLiteral("EDescricaoOutros")).setText(rec->text(u"descricaooutros"));
        budget().TrataOutros_x(get<tv::Edit>(QStringLiteral("EOutros")), get<tv::Label>(QStringLiteral("Label63")),
                               get<tv::Memo>(QStringLiteral("EDescricaoOutros")));
    } else {
        // The amounts stay; the commit below reads plain numbers, so a shown amount goes back to its plain form.
        money().Enter(QStringLiteral("EFundosEuropeus"));
        money().Enter(QStringLiteral("EAdministracaoCentral"));
        money().Enter(QStringLiteral("EOCamarasRS"));
        money().Enter(QStringLiteral("EOCamarasExRS"));
        money().Enter(QStringLiteral("EJFreguesias"));
        money().Enter(QStringLiteral("EMecenatoPatrocinios"));
        money().Enter(QStringLiteral("EOutros"));
    }
    // The total follows the seven amounts, whatever the record's total said.
    money().Exit(QStringLiteral("EFundosEuropeus"));
    money().Exit(QStringLiteral("EAdministracaoCentral"));
    money().Exit(QStringLiteral("EOCamarasRS"));
    money().Exit(QStringLiteral("EOCamarasExRS"));
    money().Exit(QStringLiteral("EJFreguesias"));
    money().Exit(QStringLiteral("EMecenatoPatrocinios"));
    money().Exit(QStringLiteral("EOutros"));
    return rec.has_value();
}

bool mainform::Import::importOtherSupports()
{
    tv::ClientDataSet &ds = get<tv::DataSetComponent>(QStringLiteral("DSOutros4")).dataSet();
    deleteRows(ds);
    qint32 Cont = 1;
    advanceProgress();
    get<tv::RadioButton>(QStringLiteral("EOutrosN")).setChecked(true);

    bool found = false;
    for (;;) {
        const auto rec = tv::service::RecordReader::parse(
            "LeApoio_Ano_Anterior_Outros", tv::GetIKZQData()->LeApoio_Ano_Anterior_Outros(
                                               get<tv::Edit>(QStringLiteral("ENIF")).text(), Cont, fields().vAno));
        if (!rec)
            break;
        found = true;
        addRow(ds, [&] {
            ds.setValue(QStringLiteral("EEntidade"), rec->text(u"entidade"));
            ds.setValue(QStringLiteral("ETipoApoio"), rec->text(u"tipoapoio"));
        });
        ++Cont;
        get<tv::RadioButton>(QStringLiteral("EOutrosS")).setChecked(true);
    }
    return found;
}
