#pragma once
// The budget of the application years, the previous year's financing and their seven totals; the layout for one,
// two or three years; the description of other financing with its counter.
#include "mainform/concern.h"
#include "mainform/money/money.h"

namespace mainform {

class Budget : public Concern
{
public:
    explicit Budget(Concerns &c) : Concern(c) {}

    // The supports' total (ETotalChange), then the other-funding rule.
    void ETotalChange();
    // A year's revenue or expense total (ERec_Total<year>Change, EDes_Total<year>Change): the sum of its rows.
    void yearTotal(int year, bool revenues);
    // The seven total handlers, in the reset's order (ETotal, then revenue and expense of years 1 to 3).
    void recalculateTotals();
    void TrataOutros_x(tv::Edit &LNomeControle, tv::Label &LNome, tv::Memo &MNome);
    void EDescricaoOutrosChangeTracking();
    void EDescricaoOutrosExit();
    // The layout of the budget for a number of years; a change of the number resets the amounts.
    void TrataCompOrcamentos(qint16 Anos);

    // A year's revenue or expense total, exact.
    tv::money::Sum yearSum(int year, bool revenues);
    // The previous year's financing total, exact.
    tv::money::Sum supportsSum();
    // A year's budget balance (year 1 with the previous year's balance): its revenue rows less its expense rows,
    // exact to the cent as the totals are.
    tv::money::Sum budgetBalance(int year);

    // Number of years of the budget layout last applied (0: none yet).
    int budgetYears() const { return m_budgetYears; }

private:
    // The exact sum of the parsed amounts of the given money edits, in their order.
    tv::money::Sum sumOf(const QStringList &items);
    // A total: the sum of the given money edits, kept (as its nearest double) in the total's parsed value and
    // shown in its edit.
    void showTotal(const QString &totalEdit, const QStringList &items);

    int m_budgetYears = 0;
};

} // namespace mainform
