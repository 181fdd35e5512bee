// The money table against the orders the other concerns walk it in and against the form the design builds from it.
#include "mainform/TTabbedForm.h"
#include "mainform/money/boxes.h"
#include "platform/ui/dialogs.h"
#include <QSet>
#include <gtest/gtest.h>

TEST(MoneyEditsTest, BudgetListAndTheHandlerFamilyNameTheSameEdits)
{
    QStringList family;
    for (const mainform::MoneyBox &box : mainform::moneyBoxes())
        if (mainform::isInputBox(box))
            family << QString::fromLatin1(box.name);
    const QStringList &budget = mainform::budgetMoneyEdits();
    EXPECT_EQ(budget.size(), 57);
    EXPECT_EQ(QSet<QString>(budget.begin(), budget.end()).size(), budget.size());
    QStringList expected = budget;
    expected << QStringLiteral("EAcoesAnoCand3Orcamento");
    expected.sort();
    family.sort();
    EXPECT_EQ(expected, family);
    for (const QString &total : mainform::moneyTotalEdits())
        EXPECT_FALSE(family.contains(total)) << total.toStdString();
}

// Every row with a box is an edit of the form, in the table's order, with the handlers the table gives it.
TEST(MoneyTableTest, EveryBoxIsAnEditOfTheFormInTheTablesOrderWithItsHandlers)
{
    tv::ScopedScriptedDialogs dialogs;
    TTabbedForm form;
    int previous = -1;
    int boxes = 0;
    for (const mainform::MoneyBox &row : mainform::moneyBoxes()) {
        const QString name = QString::fromLatin1(row.name);
        if (row.role == mainform::MoneyRole::NoBox) {
            EXPECT_EQ(form.find(name), nullptr) << row.name;
            continue;
        }
        const auto *e = form.findAs<tv::Edit>(name);
        ASSERT_NE(e, nullptr) << row.name;
        EXPECT_GT(e->index(), previous) << row.name;
        previous = e->index();
        EXPECT_EQ(bool(e->OnEnter), mainform::isInputBox(row)) << row.name;
        EXPECT_EQ(bool(e->OnExit), mainform::isInputBox(row)) << row.name;
        EXPECT_EQ(bool(e->OnKeyDown), mainform::hasKeyFilter(row)) << row.name;
        EXPECT_EQ(bool(e->OnChange), !mainform::totalFedBy(row).isEmpty()) << row.name;
        if (mainform::isInputBox(row))
            ++boxes;
    }
    EXPECT_EQ(boxes, 58);
    EXPECT_EQ(mainform::varFieldNames().size(), int(mainform::moneyBoxes().size()));
}
