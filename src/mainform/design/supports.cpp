// Supports pages: the grounds of the application, the financing received and the non-financial supports, and the
// budget of the application years.
#include "mainform/TTabbedForm.h"
#include "mainform/design/design.h"
#include "mainform/money/boxes.h"

using namespace design;

namespace {

using TotalHandler = void (TTabbedForm::*)(tv::Component *);

// The change handler of each total, which its boxes' changes run too.
TotalHandler totalHandler(const QString &total)
{
    static const std::pair<const char *, TotalHandler> handlers[] = {
        {"ETotal", &TTabbedForm::ETotalChange},           {"ERec_Total1", &TTabbedForm::ERec_Total1Change},
        {"EDes_Total1", &TTabbedForm::EDes_Total1Change}, {"ERec_Total2", &TTabbedForm::ERec_Total2Change},
        {"EDes_Total2", &TTabbedForm::EDes_Total2Change}, {"ERec_Total3", &TTabbedForm::ERec_Total3Change},
        {"EDes_Total3", &TTabbedForm::EDes_Total3Change},
    };
    for (const auto &[name, handler] : handlers)
        if (total == QLatin1String(name))
            return handler;
    throw std::logic_error("no change handler for the total " + total.toStdString());
}

// The header of a budget year's columns; its boxes are the year's rows of the money table.
struct BudgetYear
{
    const char *panel;
    const char *yearLabel;
    const char *yearText;
    const char *revenueHeading;
    const char *expenseHeading;
    int top; // of the year's header panel
};

const BudgetYear kYears[] = {
    {"Panel1", "EAno1", "2017", "Label114", "Label133", 100},
    {"Panel3", "EAno2", "2018", "Label93", "Label170", 540},
    {"Panel4", "EAno3", "2019", "Label189", "Label208", 980},
};

constexpr int kRowStep = 32;
// The supports page: the first amount's top; the others follow a row lower each.
constexpr int kFirstSupportTop = 77;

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

    // The amounts and their total, as the money table lists them.
    int y = kFirstSupportTop;
    for (const mainform::MoneyBox &row : mainform::moneyBoxes()) {
        if (row.role != mainform::MoneyRole::Support && row.role != mainform::MoneyRole::SupportsTotal)
            continue;
        const bool total = row.role == mainform::MoneyRole::SupportsTotal;
        auto &caption = label(*this, &box, s(row.caption), s(row.captionText), {16, y + 3, kSupportCaptionWidth, 21});
        auto &e = total ? totalEdit(*this, &box, s(row.name), {kSupportLeft - kTotalExtra, y, 150 + kTotalExtra, 22})
                        : moneyEdit(*this, &box, s(row.name), {kSupportLeft, y, 150, 22});
        mandatory(e, mainform::fieldTitleOf(row));
        e.OnChange = on(totalHandler(mainform::totalFedBy(row)));
        linkCaption(e, caption);
        y += kRowStep;
    }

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
    label(*this, &box, QStringLiteral("Label49"), s("Orçamento para o(s) ano(s) a que se refere a candidatura:"),
          {16, 16, 800, 21})
        .setBold(true);
    const mainform::MoneyBox &balance = *mainform::moneyBox(u"ESld_AnoAnterior");
    auto &saldoCaption = label(*this, &box, s(balance.caption), s(balance.captionText), {16, 51, 300, 21});
    auto &saldo = moneyEdit(*this, &box, s(balance.name), {320, 48, 150, 22});
    mandatory(saldo, mainform::fieldTitleOf(balance));
    linkCaption(saldo, saldoCaption);

    for (int year = 1; year <= 3; ++year) {
        const BudgetYear &by = kYears[year - 1];
        auto &header = panel(*this, &box, QStringLiteral("TPanel"), s(by.panel), {16, by.top, 980, 30});
        label(*this, &header, s(by.yearLabel), s(by.yearText), {8, 4, 200, 22}).setBold(true);

        // A column: its heading, then the year's rows of the money table of its two roles, the total last.
        auto column = [&](mainform::MoneyRole amounts, mainform::MoneyRole totalRole, const char *heading,
                          const char *headingText, int left) {
            label(*this, &box, s(heading), s(headingText), {left, by.top + 43, 300, 21}).setBold(true);
            int y = by.top + 72;
            for (const mainform::MoneyBox &row : mainform::moneyBoxes()) {
                if (row.year != year || (row.role != amounts && row.role != totalRole))
                    continue;
                auto &caption = label(*this, &box, s(row.caption), s(row.captionText), {left, y + 3, 300, 21});
                const QRect r(left + 310, y, 150, 22);
                // A total of the largest amounts has fifteen digits: its box reaches further left than the
                // amounts' so that it shows whole with its "€".
                auto &e = row.role == totalRole ? totalEdit(*this, &box, s(row.name), r.adjusted(-kTotalExtra, 0, 0, 0))
                                                : moneyEdit(*this, &box, s(row.name), r);
                mandatory(e, mainform::fieldTitleOf(row));
                e.OnChange = on(totalHandler(mainform::totalFedBy(row)));
                linkCaption(e, caption);
                y += kRowStep;
            }
        };
        column(mainform::MoneyRole::Revenue, mainform::MoneyRole::RevenueTotal, by.revenueHeading, "Receitas", 16);
        column(mainform::MoneyRole::Expense, mainform::MoneyRole::ExpenseTotal, by.expenseHeading, "Despesas", 500);
    }
}
