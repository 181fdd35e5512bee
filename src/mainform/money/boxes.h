#pragma once
// The table of the main form's money amounts (boxes.cpp): every money box, every total and the two amounts
// without a box, one row each, in component order. The design makes the supports' and the budget's boxes from it,
// MoneyFields binds every box's handlers from it and keeps one parsed amount per row, and the orders the other
// concerns walk the amounts in are read from it. A new money box is one new row.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace mainform {

enum class MoneyRole {
    Support,       // a financing of the previous year (supports page); feeds ETotal
    SupportsTotal, // ETotal
    Balance,       // the previous year's balance (budget page); feeds no total
    Revenue,       // a revenue of a budget year; feeds ERec_Total<year>
    RevenueTotal,  // ERec_Total<year>
    Expense,       // an expense of a budget year; feeds EDes_Total<year>
    ExpenseTotal,  // EDes_Total<year>
    NoBox,         // a parsed amount without a box of its own: it stays 0
    ActionBudget,  // the budget of the action in the actions list's row editor (made by that editor's design)
};

// What the commit rule does with a text that is not an amount.
enum class BadAmount {
    ErrorBox,    // the conversion error reaches the error box
    SilentAbort, // the rule ends with the silent abort
};

struct MoneyBox
{
    const char *name; // the box; its parsed amount is "Var" + name
    MoneyRole role;
    int year;                // the budget year (1 to 3) of a revenue, an expense or a year's total; else 0
    BadAmount badAmount;     // the commit rule's failure (boxes only)
    const char *caption;     // the caption label on its page
    const char *captionText; // with the mandatory mark
    // The field title after its page's prefix ("Financiamentos recebidos no ano anterior ao da candidatura de ",
    // "Orçamento para o(s) ano(s) a que se refere a candidatura"); nullptr: the caption without its mark.
    const char *hint;
    int declared; // position of its parsed amount among the form's parsed amounts (the Var fields)
    int walk;     // position in the walk of the data file and the clearing; -1 when not walked
};

// Every row, in component order.
const std::vector<MoneyBox> &moneyBoxes();
// The row of a box, a total or an amount by its name; nullptr for any other name.
const MoneyBox *moneyBox(QStringView name);
// The position of a row in moneyBoxes(); -1 for any other name.
int moneyBoxIndex(QStringView name);

// Whether the row is a box the user edits (every row but the totals and the amounts without a box).
bool isInputBox(const MoneyBox &box);
// Whether the key filter EValidacarateresKeyDown guards the box: every input box but the action's budget.
bool hasKeyFilter(const MoneyBox &box);
// The total a box's change recomputes (its own for a total); empty for none.
QString totalFedBy(const MoneyBox &box);
// The box's field title (its hint).
QString fieldTitleOf(const MoneyBox &box);

// The seven supports in the order of the data file, the clearing and the validation (last year's balance is not
// one of them).
const QStringList &supportMoneyEdits();
// The budget edits of one year, revenues then expenses, in the order of the totals and of the validation (the
// equipment in year 1 only).
QStringList budgetYearEdits(int year);
// The 57 amounts the validation re-reads, in its order: the supports, last year's balance, then the three years'
// budgets.
const QStringList &validatedMoneyEdits();
// The 57 money edits of the supports and of the three years' budgets (the year-1 equipment included; no totals,
// no EAcoesAnoCand3Orcamento) in the order of the data file and the clearing.
const QStringList &budgetMoneyEdits();
// The seven total edits: the supports' total, then each year's revenue and expense totals.
const QStringList &moneyTotalEdits();
// Names of the parsed amounts ("VarEOutros", ...) in declaration order.
const QStringList &varFieldNames();

} // namespace mainform
