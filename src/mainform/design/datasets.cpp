/*
 * Builds the main form's dataset schemas: each entry pairs a dataset with the grid that shows it,
 * or with no grid, and lists its fields. Two event lists share one field list, and there is also
 * an action list, a list of other supports and a grid-less set of two wide memos. mainFormDataSets
 * builds the table on its first call and returns that same vector on every later call.
 */
#include "datasets.h"
#include "platform/ui/datasetcomponent.h"

namespace design {

namespace {

// Decodes a UTF-8 literal so that accented captions survive.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

std::vector<DataSetSchema> make()
{
    using tv::FieldDef;
    // Shared by both event lists; the names match eventColumns, and the string lengths (100, 100,
    // 500) match the limits of the event memos.
    const QList<FieldDef> events = {
        FieldDef::autoInc(QStringLiteral("ENumero"), s("Número")),
        FieldDef::string(QStringLiteral("EEvento"), 100, QStringLiteral("Evento")),
        FieldDef::date(QStringLiteral("EData"), QStringLiteral("Data")),
        FieldDef::string(QStringLiteral("ELocal"), 100, QStringLiteral("Local")),
        FieldDef::string(QStringLiteral("EOutrasInformacoes"), 500, s("Outras informações")),
    };
    // The year accepts only values from 2017 to 2100.
    const QList<FieldDef> actions = {
        FieldDef::autoInc(QStringLiteral("ENumero"), s("Número")),
        FieldDef::smallInt(QStringLiteral("EAno"), QStringLiteral("Ano"), 2017, 2100),
        FieldDef::string(QStringLiteral("EAcoesDesenvolver"), 100, s("Ações a desenvolver")),
        FieldDef::string(QStringLiteral("ECaracterizacao"), 500, s("Caracterização")),
        FieldDef::string(QStringLiteral("EObjetivos"), 500, QStringLiteral("Objetivos")),
        FieldDef::string(QStringLiteral("EPrazosFasesExecucao"), 200, s("Prazos e fases de execução")),
        FieldDef::string(QStringLiteral("EMeiosDivulgacaoPromocao"), 250, s("Meios de divulgação e promoção")),
        FieldDef::currency(QStringLiteral("EOrcamento"), s("Orçamento")),
        FieldDef::string(QStringLiteral("EPublicosDestinatarios"), 500, s("Públicos destinatários")),
        FieldDef::string(QStringLiteral("EParceriasIntercambios"), 250, s("Parcerias e intercâmbios")),
        FieldDef::string(QStringLiteral("EOutrosElementosRelevantes"), 500,
                         QStringLiteral("Outros elementos relevantes")),
    };
    const QList<FieldDef> others = {
        FieldDef::autoInc(QStringLiteral("ELinha"), QStringLiteral("Linha")),
        FieldDef::string(QStringLiteral("EEntidade"), 100, QStringLiteral("Entidade")),
        FieldDef::string(QStringLiteral("ETipoApoio"), 200, QStringLiteral("Tipo de apoio")),
    };
    // These fields have no grid.
    const QList<FieldDef> memos = {
        FieldDef::wideMemo(QStringLiteral("EHistorial")),
        FieldDef::wideMemo(QStringLiteral("EJustificacao")),
    };
    // The lists' keys are numbered for the program, not shown.
    auto hideKeys = [](QList<FieldDef> fields) {
        for (FieldDef &f : fields)
            if (f.type == tv::FieldType::AutoInc)
                f.visible = false;
        return fields;
    };
    // DSCamposMemos skips hideKeys; its memo fields are not AutoInc, so nothing would be hidden
    // anyway.
    return {
        {"DSDesenvAnoAnt1", "GDesenvAnoAnt1", hideKeys(events)},
        {"DSParticipaPromovCM2", "GParticipaPromovCM2", hideKeys(events)},
        {"DSAcoesAnoCand3", "GAcoesAnoCand3", hideKeys(actions)},
        {"DSOutros4", "GOutros4", hideKeys(others)},
        {"DSCamposMemos", nullptr, memos},
    };
}

} // namespace

const std::vector<DataSetSchema> &mainFormDataSets()
{
    // A function-local static is built once, on the first call, and that construction is
    // thread-safe in C++11.
    static const std::vector<DataSetSchema> all = make();
    return all;
}

} // namespace design
