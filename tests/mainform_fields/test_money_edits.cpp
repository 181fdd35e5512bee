/*
 * Typing 100 into a money edit shows it formatted as currency.
 */
#include "fixture.h"
TEST_F(FieldEditingTest, Smoke)
{
    EXPECT_TRUE(typeInto("ERec_Quotizacoes1", "100"));
    EXPECT_EQ(edit("ERec_Quotizacoes1").text(), QStringLiteral("  100,00 €"));
}
