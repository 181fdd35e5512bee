// Supports pages: the grounds of the application, the financing received and the non-financial supports, and the
// budget of the application years.
#include "mainform/TTabbedForm.h"
#include "mainform/design/design.h"
#include <QHash>

using namespace design;

namespace {

struct MoneyHandlers
{
    void (TTabbedForm::*enter)(tv::Component *) = nullptr;
    void (TTabbedForm::*exit)(tv::Component *) = nullptr;
};

const MoneyHandlers &moneyHandlers(const QString &name)
{
    static const QHash<QString, MoneyHandlers> table = [] {
        QHash<QString, MoneyHandlers> t;
#define TV_MONEY_ENTRY(n) t.insert(QStringLiteral(#n), {&TTabbedForm::n##Enter, &TTabbedForm::n##Exit});
        TV_MAIN_MONEY_EDITS(TV_MONEY_ENTRY)
#undef TV_MONEY_ENTRY
        return t;
    }();
    auto it = table.constFind(name);
    if (it == table.cend())
        throw std::logic_error("no money handlers for " + name.toStdString());
    return *it;
}

struct Support
{
    const char *edit;
    const char *caption;
    const char *captionText;
    const char *hint;
    int y; // of the edit; its caption 3 lower
};

const char *const kFinanciamentos = "Financiamentos recebidos no ano anterior ao da candidatura de ";

// Top to bottom; the positions of the general kind, with the parish councils' row.
const Support kSupports[] = {
    {"EFundosEuropeus", "Label59", "Fundos Europeus, resultantes de projetos aprovados no quadro comunitário vigente *",
     "particulares", 77},
    {"EAdministracaoCentral", "Label54", "Administração Central *", "Administração Central", 109},
    {"EOCamarasRS", "Label56", "Outras Câmaras Municipais da Região de Selvora *",
     "outras Câmaras Municipais da Região de Selvora", 141},
    {"EOCamarasExRS", "Label57", "Outras Câmaras Municipais do país, exceto da Região de Selvora *",
     "outras Câmaras Municipais do país, exceto da Região de Selvora", 173},
    {"EJFreguesias", "Label67", "Junta(s) de Freguesia *", nullptr, 205},
    {"EMecenatoPatrocinios", "Label58", "Mecenato e patrocínios *", "mecenato e patrocínios", 237},
    {"EOutros", "Label61", "Outro(s)", "outro(s)", 269},
};

struct BudgetRow
{
    const char *item;        // edit name without the year digit
    const char *captionText; // "Total" for the column's total
    const char *hintSuffix;  // nullptr for a total
    const char *labels[3];   // caption label of years 1, 2 and 3 (nullptr: no edit that year)
};

const char *const kOrcamento = "Orçamento para o(s) ano(s) a que se refere a candidatura";

const BudgetRow kRevenues[] = {
    {"ERec_Quotizacoes", "Quotizações *", "quotizações", {"Label113", "Label92", "Label188"}},
    {"ERec_IniciativasRealizadas",
     "Atividades a realizar *",
     "atividades a realizar",
     {"Label115", "Label94", "Label190"}},
    {"ERec_ArrendamentoInstalacoes",
     "Arrendamento de instalações *",
     "arrendamento de instalações ",
     {"Label116", "Label136", "Label191"}},
    {"ERec_ExploracaoBaresSimilares",
     "Exploração de bares e similares *",
     "exploração de bares e similares",
     {"Label117", "Label143", "Label192"}},
    {"ERec_Subsidios", "Subsídios *", "subsídios", {"Label118", "Label155", "Label193"}},
    {"ERec_PatrociniosDonativos",
     "Patrocínios/donativos *",
     "patrocínios/ donativos",
     {"Label119", "Label156", "Label194"}},
    {"ERec_OutrasReceitas", "Outras receitas *", "outras receitas", {"Label131", "Label168", "Label206"}},
    {"ERec_Total", "Total", nullptr, {"Label120", "Label157", "Label195"}},
};

const BudgetRow kExpenses[] = {
    {"EDes_FiliacaoOutrasOrganizacoes",
     "Filiação em outras organizações *",
     "filiação em outras organizações",
     {"Label132", "Label169", "Label207"}},
    {"EDes_SalariosTempoInteiro",
     "Salários trabalhadores a tempo inteiro *",
     "salários trabalhadores a tempo inteiro",
     {"Label134", "Label171", "Label209"}},
    {"EDes_SalariosTempoParcial",
     "Salários trabalhadores a tempo parcial *",
     "salários trabalhadores a tempo parcial",
     {"Label135", "Label172", "Label210"}},
    {"EDes_Equipamento", "Equipamento *", "equipamento", {"Label50", nullptr, nullptr}},
    {"EDes_TransportesDeslocacoes",
     "Transportes/deslocações *",
     "transportes/ deslocações",
     {"Label137", "Label173", "Label211"}},
    {"EDes_ArrendamentoInstalacoes",
     "Arrendamento de instalações *",
     "arrendamento de instalações",
     {"Label138", "Label174", "Label212"}},
    {"EDes_ManutencaoInstalacoes",
     "Manutenção de instalações *",
     "manutenção de instalações",
     {"Label237", "Label183", "Label221"}},
    {"EDes_Atividades", "Atividades a realizar *", "atividades a realizar", {"Label239", "Label185", "Label223"}},
    {"EDes_Publicidade", "Publicidade *", "publicidade", {"Label129", "Label66", "Label204"}},
    {"EDes_OutrasDespesas", "Outras despesas *", "outras despesas", {"Label240", "Label186", "Label224"}},
    {"EDes_Total", "Total", nullptr, {"Label139", "Label175", "Label213"}},
};

struct BudgetYear
{
    const char *panel;
    const char *yearLabel;
    const char *yearText;
    const char *revenueHeading;
    const char *expenseHeading;
    int top; // of the year's header panel
    void (TTabbedForm::*revenueTotal)(tv::Component *);
    void (TTabbedForm::*expenseTotal)(tv::Component *);
};

const BudgetYear kYears[] = {
    {"Panel1", "EAno1", "2017", "Label114", "Label133", 100, &TTabbedForm::ERec_Total1Change,
     &TTabbedForm::EDes_Total1Change},
    {"Panel3", "EAno2", "2018", "Label93", "Label170", 540, &TTabbedForm::ERec_Total2Change,
     &TTabbedForm::EDes_Total2Change},
    {"Panel4", "EAno3", "2019", "Label189", "Label208", 980, &TTabbedForm::ERec_Total3Change,
     &TTabbedForm::EDes_Total3Change},
};

constexpr int kRowStep = 32;

// The financing page: the captions (the longest, the European funds, on one line), the amounts beside them, the
// description of other financing to their right.
constexpr int kSupportCaptionWidth = 540;
constexpr int kSupportLeft = 566;
// How much wider than an amount's box a total's is, to the left.
constexpr int kTotalExtra = 30;
constexpr int kDescriptionLeft = 746;

} // namespace

void TTabbedForm::designGrounds()
{
    auto &box = get<tv::ScrollBox>(QStringLiteral("ScrollBox3"));
    auto &caption =
        label(*this, &box, QStringLiteral("Label51"), s("Justificação da candidatura *"), {16, 16, 600, 21});
    wrappedLabel(*this, &box, QStringLiteral("Label52"),
                 s("Justificação do interesse público municipal das atividades a desenvolver e o seu contributo para "
                   "o desenvolvimento artístico-cultural do Município"),
                 {16, 40, 1100, 40});
    auto &justificacao = memo(*this, &box, QStringLiteral("EJustificacao"), {16, 84, 1100, 360}, 5000);
    mandatory(justificacao, s("Justificação da candidatura"));
    justificacao.OnChangeTracking = on(&TTabbedForm::EJustificacaoChangeTracking);
    justificacao.OnEnter = on(&TTabbedForm::EJustificacaoChangeTracking);
    justificacao.OnExit = on(&TTabbedForm::EJustificacaoExit);
    linkCaption(justificacao, caption);
    label(*this, &box, QStringLiteral("Label53"), s("Máx. 5000 carateres"), {16, 450, 160, 21});
    label(*this, &box, QStringLiteral("LJustificacao"), QString(), {190, 450, 240, 21});
}

void TTabbedForm::designSupports()
{
    auto &box = get<tv::ScrollBox>(QStringLiteral("ScrollBox2"));
    label(*this, &box, QStringLiteral("Label103"), QStringLiteral("Indique os apoios solicitados a outros organismos"),
          {16, 16, 800, 21})
        .setBold(true);
    label(*this, &box, QStringLiteral("Label55"),
          QStringLiteral("Financiamentos recebidos no ano anterior ao da candidatura"), {16, 48, 800, 21});

    for (const Support &sp : kSupports) {
        auto &caption = label(*this, &box, s(sp.caption), s(sp.captionText), {16, sp.y + 3, kSupportCaptionWidth, 21});
        auto &e = moneyEdit(*this, &box, s(sp.edit), {kSupportLeft, sp.y, 150, 22});
        mandatory(e, sp.hint ? s(kFinanciamentos) + s(sp.hint) : titleOf(caption.text()));
        const MoneyHandlers &h = moneyHandlers(e.name());
        e.OnEnter = on(h.enter);
        e.OnExit = on(h.exit);
        e.OnChange = on(&TTabbedForm::ETotalChange);
        linkCaption(e, caption);
    }
    auto &totalCaption =
        label(*this, &box, QStringLiteral("Label62"), QStringLiteral("Total"), {16, 304, kSupportCaptionWidth, 21});
    auto &total =
        totalEdit(*this, &box, QStringLiteral("ETotal"), {kSupportLeft - kTotalExtra, 301, 150 + kTotalExtra, 22});
    mandatory(total, QStringLiteral("Total"));
    total.OnChange = on(&TTabbedForm::ETotalChange);
    linkCaption(total, totalCaption);

    // Describes the financing counted in EOutros; shown while that amount is not zero.
    auto &descCaption = label(*this, &box, QStringLiteral("Label63"),
                              QStringLiteral("Outros financiamentos recebidos *"), {kDescriptionLeft, 128, 560, 16});
    auto &desc = memo(*this, &box, QStringLiteral("EDescricaoOutros"), {kDescriptionLeft, 144, 560, 150}, 500);
    mandatory(desc, QStringLiteral("Outros financiamentos recebidos"));
    desc.OnChangeTracking = on(&TTabbedForm::EDescricaoOutrosChangeTracking);
    desc.OnEnter = on(&TTabbedForm::EDescricaoOutrosChangeTracking);
    desc.OnExit = on(&TTabbedForm::EDescricaoOutrosExit);
    linkCaption(desc, descCaption);

    // Non-financial supports: the question and the list of the supports received.
    auto &question =
        label(*this, &box, QStringLiteral("Label64"),
              s("Apoios não financeiros recebidos no ano anterior ao da candidatura *"), {16, 324, 560, 21});
    const char *const answers[][2] = {{"EOutrosS", "Sim"}, {"EOutrosN", "Não"}};
    int x = 580;
    for (const auto &a : answers) {
        auto &r = radio(*this, &box, s(a[0]), s(a[1]), QStringLiteral("GrpOutrosApoios"), {x, 324, 64, 22});
        mandatory(r, QStringLiteral("Outros apoios recebidos no ano anterior ao da candidatura"));
        r.OnChange = on(&TTabbedForm::EOutrosSNChange);
        linkCaption(r, question);
        x += 70;
    }
    auto &g = grid(*this, &box, QStringLiteral("GOutros4"), {16, 460, 1054, 180},
                   {
                       {QStringLiteral("ELinha"), QStringLiteral("Linha"), 64, false, tv::GridColumn::Text},
                       {QStringLiteral("EEntidade"), QStringLiteral("Entidade"), 400, true, tv::GridColumn::Text},
                       {QStringLiteral("ETipoApoio"), QStringLiteral("Tipo de apoio"), 772, true, tv::GridColumn::Text},
                   });
    g.OnSelChanged = on(&TTabbedForm::GOutros4SelChanged);
    label(*this, &box, QStringLiteral("Label65"), s("Máx. 5 registos"), {1090, 360, 150, 17});
    const std::tuple<const char *, const char *, const char *, int, QRect> editors[] = {
        {"MEntidadesOutros4", "LEntidadesOutros4", "Entidade (Máx. 100 carateres) *", 100, {16, 377, 400, 75}},
        {"MTipoOutros4", "LTipoOutros4", "Tipo de apoio (Máx. 200 carateres) *", 200, {430, 377, 640, 75}},
    };
    for (const auto &[name, captionName, captionText, limit, r] : editors) {
        auto &caption = label(*this, &box, s(captionName), s(captionText), {r.left(), 360, r.width(), 17});
        auto &m = memo(*this, &box, s(name), r, limit);
        linkCaption(m, caption);
    }
    auto &entidades = get<tv::Memo>(QStringLiteral("MEntidadesOutros4"));
    entidades.OnChangeTracking = on(&TTabbedForm::MEntidadesOutros4ChangeTracking);
    entidades.OnEnter = on(&TTabbedForm::MEntidadesOutros4ChangeTracking);
    entidades.OnExit = on(&TTabbedForm::MEntidadesOutros4Exit);
    auto &tipo = get<tv::Memo>(QStringLiteral("MTipoOutros4"));
    tipo.OnChangeTracking = on(&TTabbedForm::MTipoOutros4ChangeTracking);
    tipo.OnEnter = on(&TTabbedForm::MTipoOutros4ChangeTracking);
    tipo.OnExit = on(&TTabbedForm::MTipoOutros4Exit);

    button(*this, &box, QStringLiteral("BtAOutros4"), QStringLiteral("Adicionar linha"), {1090, 377, 140, 33}).OnClick =
        on(&TTabbedForm::BtAOutros4Click);
    auto &u =
        button(*this, &box, QStringLiteral("BtUOutros4"), QStringLiteral("Atualizar linha"), {1090, 418, 140, 33});
    u.OnClick = on(&TTabbedForm::BtUOutros4Click);
    u.setEnabled(false);
    auto &r = button(*this, &box, QStringLiteral("BtROutros4"), QStringLiteral("Remover linha"), {1090, 460, 140, 33});
    r.OnClick = on(&TTabbedForm::BtROutros4Click);
    r.setEnabled(false);
}

void TTabbedForm::designBudget()
{
    auto &box = get<tv::ScrollBox>(QStringLiteral("ScrollBox11"));
    const QString prefix = s(kOrcamento);
    label(*this, &box, QStringLiteral("Label49"), s("Orçamento para o(s) ano(s) a que se refere a candidatura:"),
          {16, 16, 800, 21})
        .setBold(true);
    auto &saldoCaption =
        label(*this, &box, QStringLiteral("Label74"), QStringLiteral("Saldo do ano anterior *"), {16, 51, 300, 21});
    auto &saldo = moneyEdit(*this, &box, QStringLiteral("ESld_AnoAnterior"), {320, 48, 150, 22});
    mandatory(saldo, prefix + QStringLiteral(" de saldo do ano anterior"));
    saldo.OnEnter = on(&TTabbedForm::ESld_AnoAnteriorEnter);
    saldo.OnExit = on(&TTabbedForm::ESld_AnoAnteriorExit);
    linkCaption(saldo, saldoCaption);

    for (int year = 1; year <= 3; ++year) {
        const BudgetYear &by = kYears[year - 1];
        auto &header = panel(*this, &box, QStringLiteral("TPanel"), s(by.panel), {16, by.top, 980, 30});
        label(*this, &header, s(by.yearLabel), s(by.yearText), {8, 4, 200, 22}).setBold(true);

        auto column = [&](const BudgetRow *begin, const BudgetRow *end, const char *heading, const char *headingText,
                          int left, Method totalHandler) {
            label(*this, &box, s(heading), s(headingText), {left, by.top + 43, 300, 21}).setBold(true);
            int y = by.top + 72;
            for (const BudgetRow *row = begin; row != end; ++row) {
                if (!row->labels[year - 1])
                    continue;
                const QString name = s(row->item) + QString::number(year);
                auto &caption =
                    label(*this, &box, s(row->labels[year - 1]), s(row->captionText), {left, y + 3, 300, 21});
                const QRect r(left + 310, y, 150, 22);
                tv::Edit *e = nullptr;
                if (!row->hintSuffix) {
                    // A total of the largest amounts has fifteen digits: its box reaches further left than the
                    // amounts' so that it shows whole with its "€".
                    e = &totalEdit(*this, &box, name, r.adjusted(-kTotalExtra, 0, 0, 0));
                    mandatory(*e, prefix + QStringLiteral(" total"));
                } else {
                    e = &moneyEdit(*this, &box, name, r);
                    // Year 3's part-time salaries carry the bare title.
                    const bool bare = name == QStringLiteral("EDes_SalariosTempoParcial3");
                    mandatory(*e, bare ? prefix : prefix + QStringLiteral(" de ") + s(row->hintSuffix));
                    const MoneyHandlers &h = moneyHandlers(name);
                    e->OnEnter = on(h.enter);
                    e->OnExit = on(h.exit);
                }
                e->OnChange = on(totalHandler);
                linkCaption(*e, caption);
                y += kRowStep;
            }
        };
        column(std::begin(kRevenues), std::end(kRevenues), by.revenueHeading, "Receitas", 16, by.revenueTotal);
        column(std::begin(kExpenses), std::end(kExpenses), by.expenseHeading, "Despesas", 500, by.expenseTotal);
    }
}
