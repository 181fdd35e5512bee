// The money edits' name list against the form's money edit family.
#include "mainform/TTabbedForm.h"
#include "mainform/fields/money_names.h"
#include <QSet>
#include <gtest/gtest.h>

TEST(MoneyEditsTest, BudgetListAndTheHandlerFamilyNameTheSameEdits)
{
    QStringList family;
#define TV_TEST_MONEY_NAME(n) family << QStringLiteral(#n);
    TV_MAIN_MONEY_EDITS(TV_TEST_MONEY_NAME)
#undef TV_TEST_MONEY_NAME
    const QStringList &budget = mainform::budgetMoneyEdits();
    // The budget list has 57 names, and the set comparison after it rules out duplicates among
    // them.
    EXPECT_EQ(budget.size(), 57);
    EXPECT_EQ(QSet<QString>(budget.begin(), budget.end()).size(), budget.size());
    QStringList expected = budget;
    // The family holds one edit more than the budget list, so it is added before both lists are
    // sorted and compared.
    expected << QStringLiteral("EAcoesAnoCand3Orcamento");
    expected.sort();
    family.sort();
    EXPECT_EQ(expected, family);
    for (const QString &total : mainform::moneyTotalEdits())
        EXPECT_FALSE(family.contains(total)) << total.toStdString();
}
