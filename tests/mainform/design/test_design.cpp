// The main form's design as a whole: one pass over the component list checks the rules that validation, the
// error navigation, the state files and the printing rely on.
#include "mainform/TTabbedForm.h"
#include <QSet>
#include <gtest/gtest.h>
#include <map>

// Readable QStrings in failure messages.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QSet<QString> names(std::initializer_list<const char *> list)
{
    QSet<QString> out;
    for (const char *n : list)
        out.insert(q(n));
    return out;
}

// The Var fields as the form declares them: supports, balance, three years of nineteen, the action budget.
QStringList expectedVarFields()
{
    QStringList out = {
        q("VarEAdministracaoCentral"), q("VarEOCamarasExRS"),   q("VarEOCamarasRS"), q("VarEJFreguesias"),
        q("VarEMecenatoPatrocinios"),  q("VarEFundosEuropeus"), q("VarEOutros"),     q("VarETotal"),
        q("VarESld_AnoAnterior")};
    const char *const year[] = {"ERec_Quotizacoes",
                                "ERec_IniciativasRealizadas",
                                "ERec_ArrendamentoInstalacoes",
                                "ERec_ExploracaoBaresSimilares",
                                "ERec_Subsidios",
                                "ERec_PatrociniosDonativos",
                                "EDes_Publicidade",
                                "ERec_OutrasReceitas",
                                "ERec_Total",
                                "EDes_FiliacaoOutrasOrganizacoes",
                                "EDes_SalariosTempoInteiro",
                                "EDes_SalariosTempoParcial",
                                "EDes_Equipamento",
                                "EDes_TransportesDeslocacoes",
                                "EDes_ArrendamentoInstalacoes",
                                "EDes_ManutencaoInstalacoes",
                                "EDes_Atividades",
                                "EDes_OutrasDespesas",
                                "EDes_Total"};
    for (int y = 1; y <= 3; ++y) {
        QStringList block;
        for (const char *item : year)
            block << q("Var") + q(item) + QString::number(y);
        if (y == 3)
            block.move(block.indexOf(q("VarERec_Total3")), 0);
        out += block;
    }
    out << q("VarEAcoesAnoCand3Orcamento");
    return out;
}

const QSet<QString> kInputClasses =
    names({"TEdit", "TMemo", "TNumberBox", "TDateEdit", "TRadioButton", "TCheckBox", "TComboBox", "TListBox", "TGrid"});

QString ownText(const tv::Component &c)
{
    if (auto *cb = dynamic_cast<const tv::CheckBox *>(&c))
        return cb->text();
    return {};
}

} // namespace

TEST(MainFormDesign, ComponentListInvariants)
{
    TTabbedForm form;
    const auto &all = form.components();
    auto index = [&](const char *name) {
        const tv::Component *c = form.find(q(name));
        EXPECT_NE(c, nullptr) << name;
        return c ? c->index() : -1;
    };

    // Size and names. The original resource counts some decoration we do not reproduce, hence the band.
    EXPECT_GE(form.componentCount(), 1050);
    EXPECT_LE(form.componentCount(), 1105);
    QSet<QString> seen;
    for (const tv::Component *c : all) {
        EXPECT_FALSE(c->name().isEmpty());
        EXPECT_FALSE(seen.contains(c->name())) << c->name().toStdString();
        seen.insert(c->name());
    }

    // Pages: the sub tab items in the form's page order, each holding exactly one scroll box.
    std::map<const tv::Component *, int> pageOrder;
    const auto &tc1 = form.get<tv::TabControl>(q("TC1"));
    ASSERT_EQ(tc1.tabs().size(), 4);
    for (const tv::TabItem *top : tc1.tabs()) {
        ASSERT_EQ(top->children().size(), 1);
        auto *sub = dynamic_cast<const tv::TabControl *>(top->children().front());
        ASSERT_NE(sub, nullptr);
        for (const tv::TabItem *page : sub->tabs()) {
            ASSERT_EQ(page->children().size(), 1) << page->name().toStdString();
            ASSERT_EQ(page->children().front()->className(), q("TScrollBox"));
            pageOrder[page->children().front()] = int(pageOrder.size());
        }
    }
    EXPECT_EQ(pageOrder.size(), 21u);

    // Every input sits directly in its page's scroll box, five parents below TC1, and the inputs follow the pages
    // in component order.
    const QSet<QString> offPage = names({"ETipoEntidade", "ListBox15", "ListBox16", "ListBox17"});
    std::map<QString, int> tagged;
    QSet<QString> starDisagrees, taggedWithoutHint;
    int lastPage = 0;
    for (const tv::Component *c : all) {
        const QString name = c->name();
        if (!kInputClasses.contains(c->className())) {
            EXPECT_EQ(c->tag(), 0) << name.toStdString();
            continue;
        }
        if (offPage.contains(name))
            continue;
        const tv::Component *p = c->parent();
        const char *const chain[] = {"TScrollBox", "TTabItem", "TTabControl", "TTabItem", "TTabControl"};
        for (int level = 0; level < 5; ++level) {
            ASSERT_NE(p, nullptr) << name.toStdString();
            EXPECT_EQ(p->className(), q(chain[level])) << name.toStdString();
            if (level == 4) {
                EXPECT_EQ(p->name(), q("TC1")) << name.toStdString();
            }
            p = p->parent();
        }
        EXPECT_EQ(p, nullptr) << name.toStdString();
        const int page = pageOrder.at(c->parent());
        EXPECT_GE(page, lastPage) << name.toStdString();
        lastPage = page;

        if (c->tag() == 1) {
            ++tagged[c->className()];
            if (c->hint().isEmpty())
                taggedWithoutHint.insert(name);
        }
        const tv::Label *caption = form.captionOf(*c);
        if (c->tag() == 1) {
            EXPECT_TRUE(caption) << name.toStdString();
        }
        const QString text = caption ? caption->text() : ownText(*c);
        if (!text.isEmpty() && text.endsWith(q(" *")) != (c->tag() == 1))
            starDisagrees.insert(name);
    }

    const std::map<QString, int> expectedTagged = {{q("TRadioButton"), 285}, {q("TEdit"), 82},    {q("TMemo"), 62},
                                                   {q("TNumberBox"), 50},    {q("TListBox"), 13}, {q("TDateEdit"), 3},
                                                   {q("TGrid"), 3},          {q("TComboBox"), 1}};
    EXPECT_EQ(tagged, expectedTagged);

    // The star in the caption and the tag agree except for the row editors (required when a row is added),
    // the lent-space check boxes, the untitled amounts and totals, and the activities grid.
    EXPECT_EQ(starDisagrees, names({"MEvento1",
                                    "DData1",
                                    "MLocal1",
                                    "MEvento2",
                                    "DData2",
                                    "MLocal2",
                                    "DAcoesAnoCand3Ano",
                                    "MAcoesAnoCand3Acoes",
                                    "MAcoesAnoCand3Caracteriz",
                                    "MAcoesAnoCand3Objetivos",
                                    "MAcoesAnoCand3Prazos",
                                    "MAcoesAnoCand3Meios",
                                    "EAcoesAnoCand3Orcamento",
                                    "MAcoesAnoCand3Publicos",
                                    "MAcoesAnoCand3Parcerias",
                                    "MEntidadesOutros4",
                                    "MTipoOutros4",
                                    "ECedidoCamara1",
                                    "ECedidoCamara2",
                                    "ECedidoCamara3",
                                    "ECedidoCamara4",
                                    "EOutros",
                                    "ETotal",
                                    "ERec_Total1",
                                    "ERec_Total2",
                                    "ERec_Total3",
                                    "EDes_Total1",
                                    "EDes_Total2",
                                    "EDes_Total3",
                                    "GDesenvAnoAnt1"}));

    // Every tagged input has its field title but the grids and the values 1 to 20 of criteria a to d.
    QSet<QString> expectedWithoutHint = names({"GDesenvAnoAnt1", "GParticipaPromovCM2", "GAcoesAnoCand3"});
    for (char x : {'a', 'b', 'c', 'd'})
        for (int v = 1; v <= 20; ++v)
            expectedWithoutHint.insert(QStringLiteral("EValor%1%2").arg(QLatin1Char(x)).arg(v));
    EXPECT_EQ(taggedWithoutHint, expectedWithoutHint);

    // Money edits and totals, found through their parsed amounts.
    const QStringList vars = TTabbedForm::varFieldNames();
    EXPECT_EQ(vars, expectedVarFields());
    const double *previous = nullptr;
    int money = 0, totals = 0, firstAmount = form.componentCount();
    for (const QString &var : vars) {
        const double *field = form.varField(var);
        ASSERT_NE(field, nullptr) << var.toStdString();
        EXPECT_EQ(*field, 0.0);
        EXPECT_TRUE(!previous || field > previous) << var.toStdString() << " out of declaration order";
        previous = field;
        const QString editName = var.mid(3);
        auto *e = form.findAs<tv::Edit>(editName);
        if (editName == q("EDes_Equipamento2") || editName == q("EDes_Equipamento3")) {
            EXPECT_EQ(e, nullptr);
            continue;
        }
        ASSERT_NE(e, nullptr) << editName.toStdString();
        firstAmount = std::min(firstAmount, e->index());
        EXPECT_EQ(e->text(), q("0,00")) << editName.toStdString();
        if (!e->enabled()) {
            ++totals;
            EXPECT_EQ(e->tag(), 1);
            EXPECT_TRUE(e->filterChar().isEmpty());
        } else {
            ++money;
            EXPECT_EQ(e->maxLength(), 14);
            // Besides the digits, separators, blank and euro sign, the no-break and narrow no-break spaces that
            // Portuguese formatting writes between the groups and before the euro sign.
            EXPECT_EQ(e->filterChar(), q("0123456789., €\u00A0\u202F"));
            EXPECT_EQ(e->tag(), editName == q("EAcoesAnoCand3Orcamento") ? 0 : 1) << editName.toStdString();
        }
    }
    EXPECT_EQ(money, 58);
    EXPECT_EQ(totals, 7);
    EXPECT_EQ(form.varField(q("VarENIF")), nullptr);

    // Restoring a state file sets values in component order: the years and the modality come before the amounts
    // and the indicators, the description of other financing after its amount and total, the datasets last.
    int firstIndicator = form.componentCount();
    for (const tv::Component *c : all) {
        const QString n = c->name();
        const bool indicatorMemo = n.startsWith(q("EJustificacao")) && n.size() > 13 && n.back().isDigit();
        const bool question = n.startsWith(q("EIniciativas")) || n.startsWith(q("EFolclor")) ||
                              n.startsWith(q("Einiciat")) || n.startsWith(q("EMuseu"));
        const bool count = n.startsWith(q("ECodigo")) && c->className() == q("TNumberBox");
        if (count || indicatorMemo || question)
            firstIndicator = std::min(firstIndicator, c->index());
    }
    int lastChoice = 0;
    for (const char *n : {"EAnosCandidatura1", "EAnosCandidatura2", "EAnosCandidatura3", "RB1", "RB2", "RB3", "RB4",
                          "RB5", "RB6", "RB7", "RB8"})
        lastChoice = std::max(lastChoice, index(n));
    EXPECT_LT(lastChoice, firstAmount);
    EXPECT_LT(lastChoice, firstIndicator);
    EXPECT_GT(index("EDescricaoOutros"), index("EOutros"));
    EXPECT_GT(index("EDescricaoOutros"), index("ETotal"));
    const int count = form.componentCount();
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(all[i]->className() == q("TClientDataSet"), i >= count - 5) << all[i]->name().toStdString();

    // The four grids show their datasets, key column hidden.
    const std::pair<const char *, const char *> grids[] = {{"GDesenvAnoAnt1", "DSDesenvAnoAnt1"},
                                                           {"GParticipaPromovCM2", "DSParticipaPromovCM2"},
                                                           {"GAcoesAnoCand3", "DSAcoesAnoCand3"},
                                                           {"GOutros4", "DSOutros4"}};
    for (const auto &[g, ds] : grids) {
        const auto &grid = form.get<tv::Grid>(q(g));
        EXPECT_EQ(grid.dataSet(), &form.get<tv::DataSetComponent>(q(ds)).dataSet()) << g;
        ASSERT_FALSE(grid.columns().isEmpty());
        EXPECT_FALSE(grid.columns().front().visible) << g;
        EXPECT_EQ(grid.columns().front().header, q(g == grids[3].first ? "Linha" : "Número")) << g;
        EXPECT_TRUE(grid.readOnly()) << g;
    }
}
