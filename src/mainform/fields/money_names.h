#pragma once
// The names of the main form's money edits in the order the data file and the clearing walk them. The same
// edits, with EAcoesAnoCand3Orcamento, are the TV_MAIN_MONEY_EDITS family of TTabbedForm.h (in the order the
// handlers are declared).
#include <QStringList>

namespace mainform {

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
// no EAcoesAnoCand3Orcamento) in the order of the data file and the clearing: the seven supports and last
// year's balance, then each year's revenues and expenses with publicity after the sponsorships.
const QStringList &budgetMoneyEdits();

// The seven total edits: the supports' total, then each year's revenue and expense totals.
const QStringList &moneyTotalEdits();

} // namespace mainform
