#pragma once
// The names of the main form's money edits in the order the data file and the clearing walk them. The same
// edits, with EAcoesAnoCand3Orcamento, are the TV_MAIN_MONEY_EDITS family of TTabbedForm.h (in the order the
// handlers are declared).
#include <QStringList>

namespace mainform {

// The 57 money edits of the supports and of the three years' budgets (the year-1 equipment included; no totals,
// no EAcoesAnoCand3Orcamento): the eight supports and last year's balance, then for each year its revenues and
// expenses.
const QStringList &budgetMoneyEdits();

// The seven total edits: the supports' total, then each year's revenue and expense totals.
const QStringList &moneyTotalEdits();

} // namespace mainform
