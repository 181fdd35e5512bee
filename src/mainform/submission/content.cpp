// The content of the application in the submission run: the three activity lists, the previous year's financing
// with its other supports, the budget years, the self-evaluation and the indicators of the chosen modality. Each
// call goes through a fresh proxy and its error answer ends the run (Submeter's handler).
#include "mainform/money/budget.h"
#include "mainform/money/money.h"
#include "mainform/money/moneyfields.h"
#include "mainform/submission/submission.h"
#include "mainform/submission/util.h"

#include "platform/ui/datasetcomponent.h"
#include "service/kzqdata.h"

using namespace submission;

namespace {

QString textField(const tv::ClientDataSet &ds, const char *field, int size)
{
    return cut(ds.value(QString::fromLatin1(field)).toString(), size);
}

// One indicator group: the modality letter, the component suffix, the number of indicators, the yes/no
// indicators with their "Sim" radio, and the indicators sent only while their label is shown.
struct IndicatorGroup
{
    const char *radio;
    char letter;
    const char *suffix;
    int count;
    struct YesNo
    {
        int number;
        const char *yesRadio;
    };
    YesNo yesNo[3];
    struct Shown
    {
        int number;
        const char *label;
    };
    Shown shown[2];
};

const IndicatorGroup kIndicatorGroups[] = {
    {"RB1", 'M', "M", 7, {{7, "EIniciativasSM"}}, {{4, "LM4"}, {6, "LM6"}}},
    {"RB8", 'D', "D", 5, {}, {}},
    {"RB2", 'E', "ET", 7, {{5, "EFolclorSET"}, {6, "EiniciatSET"}, {7, "EMuseuSET"}}, {}},
    {"RB3", 'T', "T", 7, {}, {{4, "LT4"}, {7, "LT7"}}},
    {"RB4", 'A', "CA", 7, {}, {}},
    {"RB5", 'P', "APV", 7, {}, {{5, "LAPV5"}, {6, "LAPV6"}}},
    {"RB6", 'C', "CR", 5, {}, {}},
    {"RB7", 'O', "OA", 5, {}, {}},
};

// A sum as the exact decimal it travels as.
tv::soap::Decimal exact(const tv::money::Sum &sum)
{
    return *tv::soap::Decimal::fromText(sum.wireText());
}

} // namespace

void mainform::Submission::submitLists(qint32 ano)
{
    const QString nif = get<tv::Edit>(QStringLiteral("ENIF")).text();

    // 5 and 6: the activities of the previous year and the participations in the municipality's events.
    for (int list = 1; list <= 2; ++list) {
        auto &ds = get<tv::DataSetComponent>(list == 1 ? QStringLiteral("DSDesenvAnoAnt1")
                                                       : QStringLiteral("DSParticipaPromovCM2"))
                       .dataSet();
        qint32 numero = 0;
        for (ds.first(); !ds.eof(); ds.next()) {
            const QString evento = textField(ds, "EEvento", 100);
            const QString local = textField(ds, "ELocal", 100);
            const QDate data = ds.value(QStringLiteral("EData")).toDate();
            const QString outras = textField(ds, "EOutrasInformacoes", 500);
            ++numero;
            auto proxy = tv::GetIKZQData();
            written(list == 1
                        ? proxy->InserirAtividades_Ano_Anterior(nif, evento, local, data, outras, ano, numero)
                        : proxy->InserirParticipacoes_Eventos_Camara(nif, evento, local, data, outras, ano, numero));
        }
        submissionProgress();
    }

    // 7: the actions of the application years.
    auto &ds = get<tv::DataSetComponent>(QStringLiteral("DSAcoesAnoCand3")).dataSet();
    qint32 numero = 0;
    for (ds.first(); !ds.eof(); ds.next()) {
        ++numero;
        written(tv::GetIKZQData()->InserirAtividades_A_Desenvolver(
            nif, textField(ds, "EAcoesDesenvolver", 100), textField(ds, "EPrazosFasesExecucao", 200),
            textField(ds, "EMeiosDivulgacaoPromocao", 250), textField(ds, "EParceriasIntercambios", 250),
            textField(ds, "EPublicosDestinatarios", 500), textField(ds, "EOutrosElementosRelevantes", 500),
            textField(ds, "ECaracterizacao", 500), textField(ds, "EObjetivos", 500), ano, numero,
            ds.value(QStringLiteral("EAno")).toInt(), ds.value(QStringLiteral("EOrcamento")).toDouble()));
    }
    submissionProgress();
}

void mainform::Submission::submitSupports(qint32 ano)
{
    const QString nif = get<tv::Edit>(QStringLiteral("ENIF")).text();

    // 9: the financing of the previous year. A hidden parish amount is not part of the application; the total sent
    // is the sum of the amounts sent.
    if (!get<tv::Edit>(QStringLiteral("EJFreguesias")).visible())
        money().value(QStringLiteral("EJFreguesias")) = 0;
    budget().recalculateTotals();
    written(tv::GetIKZQData()->InserirApoio_Ano_Anterior(
        nif, ano, money().value(QStringLiteral("EFundosEuropeus")),
        money().value(QStringLiteral("EAdministracaoCentral")), money().value(QStringLiteral("EOCamarasRS")),
        money().value(QStringLiteral("EOCamarasExRS")), money().value(QStringLiteral("EJFreguesias")),
        money().value(QStringLiteral("EMecenatoPatrocinios")), money().value(QStringLiteral("EOutros")),
        exact(budget().supportsSum()), cut(get<tv::Memo>(QStringLiteral("EDescricaoOutros")).text(), 500)));
    submissionProgress();

    // 10: the other supports, only when the entity declared it received some.
    if (get<tv::RadioButton>(QStringLiteral("EOutrosS")).checked()) {
        auto &ds = get<tv::DataSetComponent>(QStringLiteral("DSOutros4")).dataSet();
        qint32 linha = 0;
        for (ds.first(); !ds.eof(); ds.next()) {
            ++linha;
            written(tv::GetIKZQData()->InserirApoio_Ano_Anterior_Outros(nif, textField(ds, "EEntidade", 100),
                                                                        textField(ds, "ETipoApoio", 200), ano, linha));
        }
    }
    submissionProgress();
}

void mainform::Submission::submitBudget(qint32 ano)
{
    const QString nif = get<tv::Edit>(QStringLiteral("ENIF")).text();
    auto amount = [this](const tv::service::BudgetField &f, int year) {
        return *money().varField(QStringLiteral("VarE%1%2").arg(f.param()).arg(year));
    };

    for (int year = 1; year <= 3; ++year) {
        if (year == 2 && !get<tv::Component>(QStringLiteral("Panel3")).visible())
            continue;
        if (year == 3 && !get<tv::Component>(QStringLiteral("Panel4")).visible())
            continue;
        tv::BudgetBlock b;
        for (const tv::service::BudgetField &f : tv::service::kBudgetFields)
            if (f.everyYear && !f.isTotal())
                b.*f.member = amount(f, year);
        // The balance and the equipment belong to the first year only.
        b.Sld_AnoAnterior = year == 1 ? money().value(QStringLiteral("ESld_AnoAnterior")) : 0;
        b.Des_Equipamento = year == 1 ? money().value(QStringLiteral("EDes_Equipamento1")) : 0;
        // The totals and the balance, summed from their rows as exactly as they are: past fifteen digits a double
        // would lose their cents.
        b.Rec_Total = exact(budget().yearSum(year, true));
        b.Des_Total = exact(budget().yearSum(year, false));
        b.Total = exact(budget().budgetBalance(year));
        const qint32 referencia = StrToInt(get<tv::Label>(QStringLiteral("EAno%1").arg(year)).text());
        written(tv::GetIKZQData()->InserirOrcam_Apoio_Financeiro(nif, ano, referencia, b));
        submissionProgress();
    }
}

void mainform::Submission::submitSelfEvaluation(qint32 ano)
{
    const QString nif = get<tv::Edit>(QStringLiteral("ENIF")).text();
    for (char c = 'a'; c <= 'l'; ++c) {
        const QString letter(QLatin1Char{c});
        if (c >= 'j' && !get<tv::Label>(QStringLiteral("Eid") + letter).visible())
            continue;
        qint32 valor = 0;
        for (int score = 0; score <= 20; ++score)
            if (get<tv::RadioButton>(QStringLiteral("EValor%1%2").arg(letter).arg(score)).checked()) {
                valor = score;
                break;
            }
        written(tv::GetIKZQData()->InserirAuto_Avaliacao(
            nif, letter, ano, valor, get<tv::Memo>(QStringLiteral("EJustificacao") + letter).text()));
        submissionProgress();
    }
}

void mainform::Submission::submitIndicators(qint32 ano)
{
    const QString nif = get<tv::Edit>(QStringLiteral("ENIF")).text();
    for (const IndicatorGroup &g : kIndicatorGroups) {
        if (!get<tv::RadioButton>(QString::fromLatin1(g.radio)).checked())
            continue;
        const QString letter(QLatin1Char{g.letter});
        const QString suffix = QString::fromLatin1(g.suffix);
        for (int n = 1; n <= g.count; ++n) {
            bool send = true;
            for (const auto &s : g.shown)
                if (s.label && s.number == n)
                    send = get<tv::Label>(QString::fromLatin1(s.label)).visible();
            if (!send)
                continue;
            const char *yesRadio = nullptr;
            for (const auto &yn : g.yesNo)
                if (yn.yesRadio && yn.number == n)
                    yesRadio = yn.yesRadio;
            QString questao;
            qint32 numero = 0;
            if (yesRadio)
                questao = get<tv::RadioButton>(QString::fromLatin1(yesRadio)).checked() ? QStringLiteral("S")
                                                                                        : QStringLiteral("N");
            else
                numero = qRound(get<tv::NumberBox>(QStringLiteral("ECodigo%1%2").arg(suffix).arg(n)).value());
            written(tv::GetIKZQData()->InserirApoio_Financeiro(
                nif, letter, letter + QString::number(n), questao, ano, numero,
                get<tv::Memo>(QStringLiteral("EJustificacao%1%2").arg(suffix).arg(n)).text()));
        }
        submissionProgress();
    }
}
