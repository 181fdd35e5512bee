// The table of the main form's money amounts. Rows in component order; `declared` numbers the parsed amounts in
// the form's declaration order, `walk` the boxes the data file and the clearing walk.
#include "mainform/money/boxes.h"
#include "mainform/design/design.h"
#include <QHash>
#include <algorithm>

namespace mainform {

namespace {

using R = MoneyRole;
// Short aliases for the `bad` column of the table below; every row takes one of these two values,
// just as R shortens the role names.
constexpr BadAmount Box = BadAmount::ErrorBox;
constexpr BadAmount Silent = BadAmount::SilentAbort;

// clang-format off
const std::vector<MoneyBox> kBoxes = {
    // name                               role              year bad     caption     caption text                                    hint                                       decl walk
    // The row editor of the actions list (its design places it).
    {"EAcoesAnoCand3Orcamento",           R::ActionBudget,  0, Box,    "LAcoesAnoCand3Orcamento", "Orçamento *", nullptr,                                                      66, -1},
    // Supports page, top to bottom.
    {"EFundosEuropeus",                   R::Support,       0, Silent, "Label59",  "Fundos Europeus, resultantes de projetos aprovados no quadro comunitário vigente *", "particulares", 5, 5},
    {"EAdministracaoCentral",             R::Support,       0, Box,    "Label54",  "Administração Central *",                        "Administração Central",                    0,  0},
    {"EOCamarasRS",                       R::Support,       0, Silent, "Label56",  "Outras Câmaras Municipais da Região de Selvora *", "outras Câmaras Municipais da Região de Selvora", 2, 1},
    {"EOCamarasExRS",                     R::Support,       0, Silent, "Label57",  "Outras Câmaras Municipais do país, exceto da Região de Selvora *", "outras Câmaras Municipais do país, exceto da Região de Selvora", 1, 2},
    {"EJFreguesias",                      R::Support,       0, Silent, "Label67",  "Junta(s) de Freguesia *",                        nullptr,                                    3,  3},
    {"EMecenatoPatrocinios",              R::Support,       0, Silent, "Label58",  "Mecenato e patrocínios *",                       "mecenato e patrocínios",                   4,  4},
    {"EOutros",                           R::Support,       0, Silent, "Label61",  "Outro(s)",                                       "outro(s)",                                 6,  6},
    {"ETotal",                            R::SupportsTotal, 0, Box,    "Label62",  "Total",                                          nullptr,                                    7, -1},
    // Budget page: the previous year's balance, then each year's revenues and expenses with their totals.
    {"ESld_AnoAnterior",                  R::Balance,       0, Silent, "Label74",  "Saldo do ano anterior *",                        " de saldo do ano anterior",                8,  7},
    {"ERec_Quotizacoes1",                 R::Revenue,       1, Silent, "Label113", "Quotizações *",                                  " de quotizações",                          9,  8},
    {"ERec_IniciativasRealizadas1",       R::Revenue,       1, Silent, "Label115", "Atividades a realizar *",                        " de atividades a realizar",               10,  9},
    {"ERec_ArrendamentoInstalacoes1",     R::Revenue,       1, Silent, "Label116", "Arrendamento de instalações *",                  " de arrendamento de instalações ",        11, 10},
    {"ERec_ExploracaoBaresSimilares1",    R::Revenue,       1, Silent, "Label117", "Exploração de bares e similares *",              " de exploração de bares e similares",     12, 11},
    {"ERec_Subsidios1",                   R::Revenue,       1, Silent, "Label118", "Subsídios *",                                    " de subsídios",                           13, 12},
    {"ERec_PatrociniosDonativos1",        R::Revenue,       1, Silent, "Label119", "Patrocínios/donativos *",                        " de patrocínios/ donativos",              14, 13},
    {"ERec_OutrasReceitas1",              R::Revenue,       1, Silent, "Label131", "Outras receitas *",                              " de outras receitas",                     16, 15},
    {"ERec_Total1",                       R::RevenueTotal,  1, Box,    "Label120", "Total",                                          " total",                                  17, -1},
    {"EDes_FiliacaoOutrasOrganizacoes1",  R::Expense,       1, Silent, "Label132", "Filiação em outras organizações *",              " de filiação em outras organizações",     18, 16},
    {"EDes_SalariosTempoInteiro1",        R::Expense,       1, Silent, "Label134", "Salários trabalhadores a tempo inteiro *",       " de salários trabalhadores a tempo inteiro", 19, 17},
    {"EDes_SalariosTempoParcial1",        R::Expense,       1, Silent, "Label135", "Salários trabalhadores a tempo parcial *",       " de salários trabalhadores a tempo parcial", 20, 18},
    {"EDes_Equipamento1",                 R::Expense,       1, Silent, "Label50",  "Equipamento *",                                  " de equipamento",                         21, 19},
    {"EDes_TransportesDeslocacoes1",      R::Expense,       1, Box,    "Label137", "Transportes/deslocações *",                      " de transportes/ deslocações",            22, 20},
    {"EDes_ArrendamentoInstalacoes1",     R::Expense,       1, Box,    "Label138", "Arrendamento de instalações *",                  " de arrendamento de instalações",         23, 21},
    {"EDes_ManutencaoInstalacoes1",       R::Expense,       1, Box,    "Label237", "Manutenção de instalações *",                    " de manutenção de instalações",           24, 22},
    {"EDes_Atividades1",                  R::Expense,       1, Box,    "Label239", "Atividades a realizar *",                        " de atividades a realizar",               25, 23},
    {"EDes_Publicidade1",                 R::Expense,       1, Silent, "Label129", "Publicidade *",                                  " de publicidade",                         15, 14},
    {"EDes_OutrasDespesas1",              R::Expense,       1, Box,    "Label240", "Outras despesas *",                              " de outras despesas",                     26, 24},
    {"EDes_Total1",                       R::ExpenseTotal,  1, Box,    "Label139", "Total",                                          " total",                                  27, -1},
    {"ERec_Quotizacoes2",                 R::Revenue,       2, Box,    "Label92",  "Quotizações *",                                  " de quotizações",                         28, 25},
    {"ERec_IniciativasRealizadas2",       R::Revenue,       2, Box,    "Label94",  "Atividades a realizar *",                        " de atividades a realizar",               29, 26},
    {"ERec_ArrendamentoInstalacoes2",     R::Revenue,       2, Box,    "Label136", "Arrendamento de instalações *",                  " de arrendamento de instalações ",        30, 27},
    {"ERec_ExploracaoBaresSimilares2",    R::Revenue,       2, Box,    "Label143", "Exploração de bares e similares *",              " de exploração de bares e similares",     31, 28},
    {"ERec_Subsidios2",                   R::Revenue,       2, Box,    "Label155", "Subsídios *",                                    " de subsídios",                           32, 29},
    {"ERec_PatrociniosDonativos2",        R::Revenue,       2, Box,    "Label156", "Patrocínios/donativos *",                        " de patrocínios/ donativos",              33, 30},
    {"ERec_OutrasReceitas2",              R::Revenue,       2, Box,    "Label168", "Outras receitas *",                              " de outras receitas",                     35, 32},
    {"ERec_Total2",                       R::RevenueTotal,  2, Box,    "Label157", "Total",                                          " total",                                  36, -1},
    {"EDes_FiliacaoOutrasOrganizacoes2",  R::Expense,       2, Box,    "Label169", "Filiação em outras organizações *",              " de filiação em outras organizações",     37, 33},
    {"EDes_SalariosTempoInteiro2",        R::Expense,       2, Box,    "Label171", "Salários trabalhadores a tempo inteiro *",       " de salários trabalhadores a tempo inteiro", 38, 34},
    {"EDes_SalariosTempoParcial2",        R::Expense,       2, Box,    "Label172", "Salários trabalhadores a tempo parcial *",       " de salários trabalhadores a tempo parcial", 39, 35},
    {"EDes_Equipamento2",                 R::NoBox,         2, Box,    nullptr,    nullptr,                                          nullptr,                                   40, -1},
    {"EDes_TransportesDeslocacoes2",      R::Expense,       2, Box,    "Label173", "Transportes/deslocações *",                      " de transportes/ deslocações",            41, 36},
    {"EDes_ArrendamentoInstalacoes2",     R::Expense,       2, Box,    "Label174", "Arrendamento de instalações *",                  " de arrendamento de instalações",         42, 37},
    {"EDes_ManutencaoInstalacoes2",       R::Expense,       2, Box,    "Label183", "Manutenção de instalações *",                    " de manutenção de instalações",           43, 38},
    {"EDes_Atividades2",                  R::Expense,       2, Box,    "Label185", "Atividades a realizar *",                        " de atividades a realizar",               44, 39},
    {"EDes_Publicidade2",                 R::Expense,       2, Box,    "Label66",  "Publicidade *",                                  " de publicidade",                         34, 31},
    {"EDes_OutrasDespesas2",              R::Expense,       2, Box,    "Label186", "Outras despesas *",                              " de outras despesas",                     45, 40},
    {"EDes_Total2",                       R::ExpenseTotal,  2, Box,    "Label175", "Total",                                          " total",                                  46, -1},
    {"ERec_Quotizacoes3",                 R::Revenue,       3, Box,    "Label188", "Quotizações *",                                  " de quotizações",                         48, 41},
    {"ERec_IniciativasRealizadas3",       R::Revenue,       3, Box,    "Label190", "Atividades a realizar *",                        " de atividades a realizar",               49, 42},
    {"ERec_ArrendamentoInstalacoes3",     R::Revenue,       3, Box,    "Label191", "Arrendamento de instalações *",                  " de arrendamento de instalações ",        50, 43},
    {"ERec_ExploracaoBaresSimilares3",    R::Revenue,       3, Box,    "Label192", "Exploração de bares e similares *",              " de exploração de bares e similares",     51, 44},
    {"ERec_Subsidios3",                   R::Revenue,       3, Box,    "Label193", "Subsídios *",                                    " de subsídios",                           52, 45},
    {"ERec_PatrociniosDonativos3",        R::Revenue,       3, Box,    "Label194", "Patrocínios/donativos *",                        " de patrocínios/ donativos",              53, 46},
    {"ERec_OutrasReceitas3",              R::Revenue,       3, Box,    "Label206", "Outras receitas *",                              " de outras receitas",                     55, 48},
    {"ERec_Total3",                       R::RevenueTotal,  3, Box,    "Label195", "Total",                                          " total",                                  47, -1},
    {"EDes_FiliacaoOutrasOrganizacoes3",  R::Expense,       3, Box,    "Label207", "Filiação em outras organizações *",              " de filiação em outras organizações",     56, 49},
    {"EDes_SalariosTempoInteiro3",        R::Expense,       3, Box,    "Label209", "Salários trabalhadores a tempo inteiro *",       " de salários trabalhadores a tempo inteiro", 57, 50},
    // Year 3's part-time salaries carry the bare title.
    {"EDes_SalariosTempoParcial3",        R::Expense,       3, Box,    "Label210", "Salários trabalhadores a tempo parcial *",       "",                                        58, 51},
    {"EDes_Equipamento3",                 R::NoBox,         3, Box,    nullptr,    nullptr,                                          nullptr,                                   59, -1},
    {"EDes_TransportesDeslocacoes3",      R::Expense,       3, Box,    "Label211", "Transportes/deslocações *",                      " de transportes/ deslocações",            60, 52},
    {"EDes_ArrendamentoInstalacoes3",     R::Expense,       3, Box,    "Label212", "Arrendamento de instalações *",                  " de arrendamento de instalações",         61, 53},
    {"EDes_ManutencaoInstalacoes3",       R::Expense,       3, Box,    "Label221", "Manutenção de instalações *",                    " de manutenção de instalações",           62, 54},
    {"EDes_Atividades3",                  R::Expense,       3, Box,    "Label223", "Atividades a realizar *",                        " de atividades a realizar",               63, 55},
    {"EDes_Publicidade3",                 R::Expense,       3, Box,    "Label204", "Publicidade *",                                  " de publicidade",                         54, 47},
    {"EDes_OutrasDespesas3",              R::Expense,       3, Box,    "Label224", "Outras despesas *",                              " de outras despesas",                     64, 56},
    {"EDes_Total3",                       R::ExpenseTotal,  3, Box,    "Label213", "Total",                                          " total",                                  65, -1},
};
// clang-format on

const char *const kFinanciamentos = "Financiamentos recebidos no ano anterior ao da candidatura de ";
// The two prefixes fieldTitleOf puts before a row's hint: Support rows take kFinanciamentos, and
// every other row with a hint takes this one. For example, EFundosEuropeus with hint
// "particulares" becomes kFinanciamentos followed by "particulares", and ERec_Quotizacoes1 becomes
// this prefix followed by " de quotizações", whose leading space separates the words.
const char *const kOrcamento = "Orçamento para o(s) ano(s) a que se refere a candidatura";

// Each position of `declared` and of `walk` is taken by exactly one row: the orders below are permutations.
bool numberedOnce(int MoneyBox::*position, int count)
{
    // One counter for each position from 0 to count-1; a counter never passes 1, because the
    // second hit on a position returns at once.
    std::vector<int> seen(size_t(count), 0);
    for (const MoneyBox &b : kBoxes) {
        const int p = b.*position;
        // Rows left out of an order carry a negative position, such as the -1 that totals and
        // NoBox rows have in `walk`, and take no slot.
        if (p < 0)
            continue;
        // A position past the end, or one already taken, fails at once: with count 3, positions 2,
        // 0, 1 pass, while 2, 0, 2 fails on the second 2.
        if (p >= count || seen[size_t(p)]++)
            return false;
    }
    // This catches gaps: with count 3 and only positions 0 and 1 used, just two counters are 1 and
    // the answer is false.
    return std::count(seen.begin(), seen.end(), 1) == count;
}

// Names of the rows that have a place in the given order (declared or walk), sorted by that place;
// rows with a negative place are left out.
QStringList namesBy(int MoneyBox::*position)
{
    std::vector<const MoneyBox *> rows;
    for (const MoneyBox &b : kBoxes)
        if (b.*position >= 0)
            rows.push_back(&b);
    // std::sort is not stable, so equal positions would come out in no set order; the permutation
    // checks keep positions distinct. For `walk` the result starts EAdministracaoCentral (0),
    // EOCamarasRS (1), EOCamarasExRS (2), and EDes_Publicidade1 (14) falls between
    // ERec_PatrociniosDonativos1 (13) and ERec_OutrasReceitas1 (15), unlike its place in the
    // table.
    std::sort(rows.begin(), rows.end(),
              [position](const MoneyBox *a, const MoneyBox *b) { return a->*position < b->*position; });
    QStringList names;
    for (const MoneyBox *b : rows)
        names << QString::fromLatin1(b->name);
    return names;
}

} // namespace

// The table in component order; the indices moneyBoxIndex answers are positions in this vector.
const std::vector<MoneyBox> &moneyBoxes()
{
    return kBoxes;
}

int moneyBoxIndex(QStringView name)
{
    // Built once, on the first lookup, and kept for the rest of the run; the language runs this
    // initialisation only once even when first calls come from several threads at the same time.
    static const QHash<QString, int> index = [] {
        QHash<QString, int> t;
        for (size_t i = 0; i < kBoxes.size(); ++i)
            t.insert(QString::fromLatin1(kBoxes[i].name), int(i));
        // QHash::insert replaces an existing key, so a name in two rows leaves fewer keys than
        // rows, keeping the later row's index. Both checks run only where Q_ASSERT_X is compiled
        // in, which leaves out builds with QT_NO_DEBUG.
        Q_ASSERT_X(t.size() == int(kBoxes.size()), "moneyBoxes", "a name stands in two rows");
        Q_ASSERT_X(numberedOnce(&MoneyBox::declared, int(kBoxes.size())), "moneyBoxes",
                   "`declared` is not a permutation of the rows");
        return t;
    }();
    // An unknown name gives -1; each lookup first converts the view to a QString.
    return index.value(name.toString(), -1);
}

// The table row for a name, or nullptr when no row has it; the pointer stays valid for the run
// because the table is a constant that is never resized.
const MoneyBox *moneyBox(QStringView name)
{
    const int i = moneyBoxIndex(name);
    return i < 0 ? nullptr : &kBoxes[size_t(i)];
}

// True for supports, the previous year's balance, revenues, expenses and the action budget; the
// three total roles and NoBox answer false.
bool isInputBox(const MoneyBox &box)
{
    switch (box.role) {
    case MoneyRole::Support:
    case MoneyRole::Balance:
    case MoneyRole::Revenue:
    case MoneyRole::Expense:
    case MoneyRole::ActionBudget:
        return true;
    case MoneyRole::SupportsTotal:
    case MoneyRole::RevenueTotal:
    case MoneyRole::ExpenseTotal:
    case MoneyRole::NoBox:
        return false;
    }
    // Reached only for a role value the switch does not name.
    return false;
}

// Every role isInputBox accepts except ActionBudget, so the budget editor of the actions list
// answers false while every other input amount answers true.
bool hasKeyFilter(const MoneyBox &box)
{
    return isInputBox(box) && box.role != MoneyRole::ActionBudget;
}

// Name of the total a row adds into, built from its role and year: ERec_Subsidios2 (Revenue, year
// 2) gives "ERec_Total2", EDes_Publicidade1 gives "EDes_Total1", and every Support row (year 0)
// gives "ETotal". A total names itself, so EDes_Total3 gives "EDes_Total3".
QString totalFedBy(const MoneyBox &box)
{
    switch (box.role) {
    case MoneyRole::Support:
    case MoneyRole::SupportsTotal:
        return QStringLiteral("ETotal");
    case MoneyRole::Revenue:
    case MoneyRole::RevenueTotal:
        return QStringLiteral("ERec_Total%1").arg(box.year);
    case MoneyRole::Expense:
    case MoneyRole::ExpenseTotal:
        return QStringLiteral("EDes_Total%1").arg(box.year);
    case MoneyRole::Balance:
    case MoneyRole::NoBox:
    case MoneyRole::ActionBudget:
        // The balance, the action budget and the NoBox rows feed no total, so EDes_Equipamento2
        // answers empty although it has a year.
        return {};
    }
    return {};
}

// A row with no hint takes its title from its caption text through design::titleOf; a row with a
// hint gets a prefix followed by the hint.
QString fieldTitleOf(const MoneyBox &box)
{
    // The rows with a null hint are EAcoesAnoCand3Orcamento, EJFreguesias, ETotal and the two
    // NoBox rows, whose caption text is null as well. Only a null pointer goes this way: the empty
    // hint of EDes_SalariosTempoParcial3 still takes the prefix path and yields kOrcamento alone.
    if (!box.hint)
        return design::titleOf(QString::fromUtf8(box.captionText));
    // The balance, the revenues, the expenses and their totals all take kOrcamento; for example,
    // ERec_Total1 with hint " total" becomes kOrcamento followed by " total".
    const char *prefix = box.role == MoneyRole::Support ? kFinanciamentos : kOrcamento;
    return QString::fromUtf8(prefix) + QString::fromUtf8(box.hint);
}

// The Support rows in walk order, not in table order: EAdministracaoCentral, EOCamarasRS,
// EOCamarasExRS, EJFreguesias, EMecenatoPatrocinios, EFundosEuropeus, EOutros. The list is built
// once, on the first call.
const QStringList &supportMoneyEdits()
{
    static const QStringList names = [] {
        QStringList n;
        // Every name here comes from the table, so moneyBox never returns nullptr; if
        // budgetMoneyEdits has not built its list yet, it does so now.
        for (const QString &name : budgetMoneyEdits())
            if (moneyBox(name)->role == MoneyRole::Support)
                n << name;
        return n;
    }();
    return names;
}

// Not cached, so each call builds the list again. The year's revenues come first and its expenses
// after them, each group in table order; totals and NoBox rows are left out.
QStringList budgetYearEdits(int year)
{
    QStringList out;
    // Grouping by role gives year 1 seven revenues and then ten expenses, with EDes_Publicidade1
    // between EDes_Atividades1 and EDes_OutrasDespesas1. Years 2 and 3 have nine expenses each,
    // because their Equipamento rows are NoBox. A year with no rows, such as 0 or 4, gives an
    // empty list.
    for (const MoneyRole role : {MoneyRole::Revenue, MoneyRole::Expense})
        for (const MoneyBox &b : kBoxes)
            if (b.role == role && b.year == year)
                out << QString::fromLatin1(b.name);
    return out;
}

// The supports in walk order, the previous year's balance, and then years 1 to 3 as
// budgetYearEdits gives them: 7 + 1 + 17 + 16 + 16 = 57 names. These are the same rows as
// budgetMoneyEdits, but each year's revenues are grouped before its expenses. Totals, NoBox rows
// and the action budget are not included. The list is built once.
const QStringList &validatedMoneyEdits()
{
    static const QStringList names = [] {
        QStringList n = supportMoneyEdits();
        n << QStringLiteral("ESld_AnoAnterior");
        for (int y = 1; y <= 3; ++y)
            n << budgetYearEdits(y);
        return n;
    }();
    return names;
}

// Every row with a walk position, in walk order: the seven supports, the balance, then each year's
// boxes. Totals, NoBox rows and the action budget have -1 and are left out.
const QStringList &budgetMoneyEdits()
{
    static const QStringList names = [] {
        // The count passed is the number of walked rows, so the positions must be exactly 0 up to
        // that count minus 1; a gap or a repeat fails the assertion once, on the first call.
        Q_ASSERT_X(numberedOnce(&MoneyBox::walk, int(std::count_if(kBoxes.begin(), kBoxes.end(),
                                                                   [](const MoneyBox &b) { return b.walk >= 0; }))),
                   "moneyBoxes", "`walk` is not a permutation of the walked rows");
        return namesBy(&MoneyBox::walk);
    }();
    return names;
}

// The seven totals in table order: ETotal, then ERec_Total and EDes_Total for years 1, 2 and 3.
const QStringList &moneyTotalEdits()
{
    static const QStringList names = [] {
        QStringList n;
        for (const MoneyBox &b : kBoxes)
            if (b.role == MoneyRole::SupportsTotal || b.role == MoneyRole::RevenueTotal ||
                b.role == MoneyRole::ExpenseTotal)
                n << QString::fromLatin1(b.name);
        return n;
    }();
    return names;
}

// One field name per row, made by putting "Var" before the box name, in declared order. Every row
// is included, totals and NoBox rows too, from VarEAdministracaoCentral (declared 0) to
// VarEAcoesAnoCand3Orcamento, whose declared position is the last.
const QStringList &varFieldNames()
{
    static const QStringList names = [] {
        QStringList n;
        // declared is checked as a permutation of all rows only during moneyBoxIndex's one-time
        // build, so calling this function alone does not check it.
        for (const QString &name : namesBy(&MoneyBox::declared))
            n << QStringLiteral("Var") + name;
        return n;
    }();
    return names;
}

} // namespace mainform
