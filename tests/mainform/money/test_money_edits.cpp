// The amount edits: edit start and commit rules, failures, the key filter and the totals they feed.
#include "../fieldfixture.h"
#include "mainform/money/boxes.h"
#include "mainform/money/budget.h"
#include "mainform/money/money.h"
#include "mainform/money/moneyfields.h"
#include "platform/text/conversion.h"
#include <vector>

namespace {

// The separator to put in the environment before typing, the typed text, the display text after
// the commit, and the stored amount.
struct TypedCase
{
    QChar decimal;
    const char *typed;
    const char *shown; // display text after leaving the edit
    double value;
};

} // namespace

TEST_F(FieldEditingTest, TypedAmountsCommitUnderBothSeparators)
{
    // Under "," a typed point is read as the separator too ("12.5" gives 12.5), and an empty text
    // or a lone "," commits 0.
    const TypedCase cases[] = {
        {QLatin1Char(','), "", "  0,00 €", 0},
        {QLatin1Char(','), "12.5", "  12,50 €", 12.5},
        {QLatin1Char(','), "12,5", "  12,50 €", 12.5},
        {QLatin1Char(','), "1234,5", " 1 234,50 €", 1234.5},
        {QLatin1Char(','), "1,005", "  1,01 €", 1.005}, // stored in full, shown rounded half away from zero
        {QLatin1Char(','), ",", "  0,00 €", 0},
        {QLatin1Char('.'), "12.5", "  12.50 €", 12.5},
        {QLatin1Char('.'), "1234.567", " 1 234.57 €", 1234.567},
        {QLatin1Char('.'), "", "  0.00 €", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        tv::env().setDecimalSeparator(c.decimal);
        // Cleared first so each case types into an empty edit rather than after the previous
        // amount.
        edit("ERec_Quotizacoes2").setText(QString());
        ASSERT_TRUE(typeInto("ERec_Quotizacoes2", c.typed));
        EXPECT_EQ(edit("ERec_Quotizacoes2").text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(var("ERec_Quotizacoes2"), c.value);
        // No other year-2 receipt is typed in this test, so the total equals the one amount.
        EXPECT_EQ(var("ERec_Total2"), c.value);
    }
    // No case may raise the error box.
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(FieldEditingTest, EnteringAndLeavingKeepsTheAmount)
{
    for (QChar d : {QLatin1Char(','), QLatin1Char('.')}) {
        tv::env().setDecimalSeparator(d);
        // Amounts whose display text is longer than what can be typed must survive as well.
        for (const char *typed : {"1234,5", "99999999999999", "12345678,9"}) {
            // The sample texts are written with ","; here it is swapped for the current separator,
            // so "12345678,9" becomes "12345678.9" under ".".
            QString t = QString::fromLatin1(typed).replace(QLatin1Char(','), d);
            SCOPED_TRACE(t.toStdString());
            auto &e = edit("EDes_Atividades1");
            e.setText(QString());
            ASSERT_TRUE(typeInto("EDes_Atividades1", t));
            const double value = var("EDes_Atividades1");
            const QString shown = e.text();
            EXPECT_EQ(shown, tv::money::displayText(value));
            // Entering shows the edit form and leaving shows the display form again; neither step
            // may change the stored amount.
            form->focusComponent(&e);
            EXPECT_EQ(e.text(), tv::money::editText(value));
            form->focusComponent(nullptr);
            EXPECT_EQ(e.text(), shown);
            EXPECT_EQ(var("EDes_Atividades1"), value);
        }
    }
    tv::env().setDecimalSeparator(QLatin1Char(','));
    // Set directly and committed by Exit, the fourteen-digit amount shows only its last two
    // thousands groups split off, as "99999999 999 999,00 €".
    edit("EDes_Atividades1").setText(QStringLiteral("99999999999999"));
    form->money().Exit(QStringLiteral("EDes_Atividades1"));
    EXPECT_EQ(edit("EDes_Atividades1").text(), QStringLiteral("99999999 999 999,00 €"));
}

TEST_F(FieldEditingTest, EditStartRule)
{
    auto &e = edit("EOCamarasRS");
    e.setText(QString());
    // An empty text starts the edit as "0,00".
    form->money().Enter(QStringLiteral("EOCamarasRS"));
    EXPECT_EQ(e.text(), QStringLiteral("0,00"));
    // The display form is read back into the edit form without its blanks and "€".
    e.setText(QStringLiteral(" 1 234,50 €"));
    form->money().Enter(QStringLiteral("EOCamarasRS"));
    EXPECT_EQ(e.text(), QStringLiteral("1234,50"));
    EXPECT_EQ(var("EOCamarasRS"), 0); // only the commit stores the amount
    // The start rule does not swap separators: under "," a point is a bad number, and the text keeps step 3.
    e.setText(QStringLiteral("1.5 €"));
    // Enter raises ConversionError and leaves the text cleaned of "€" and blanks.
    EXPECT_THROW(form->money().Enter(QStringLiteral("EOCamarasRS")), tv::ConversionError);
    EXPECT_EQ(e.text(), QStringLiteral("1.5"));
}

TEST_F(FieldEditingTest, BadNumbersShowTheErrorBoxOrAbortSilently)
{
    struct Case
    {
        const char *edit;
        const char *total;
        bool box;
    };
    // Edits with box set raise ConversionError from their commit, which shows the box; the others
    // abort without one. ESld_AnoAnterior has no total to check.
    const Case cases[] = {
        {"EAdministracaoCentral", "ETotal", true},
        {"EFundosEuropeus", "ETotal", false},
        {"EDes_TransportesDeslocacoes1", "EDes_Total1", true},
        {"EDes_Publicidade1", "EDes_Total1", false},
        {"ERec_Subsidios3", "ERec_Total3", true},
        {"ESld_AnoAnterior", nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edit);
        dialogs.clear();
        // A good amount first, so the failed commit can be checked against a known amount and
        // total.
        ASSERT_TRUE(typeInto(c.edit, "40"));
        const double total = c.total ? var(c.total) : 0;
        // typeInto reports the failed commit as false.
        EXPECT_FALSE(typeInto(c.edit, "1.2,3"));
        // The text keeps the point swap of step 2; the amount and its total stay.
        EXPECT_EQ(edit(c.edit).text(), QStringLiteral("1,2,3"));
        EXPECT_EQ(var(c.edit), 40);
        if (c.total) {
            EXPECT_EQ(var(c.total), total);
        }
        if (c.box) {
            ASSERT_EQ(dialogs.shown.size(), 1u);
            // The box shows the ConversionError message with a period added.
            EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("'1,2,3' is not a valid floating point value."));
        } else {
            EXPECT_TRUE(dialogs.shown.empty());
        }
    }
    // Called directly, the commit raises into its caller.
    edit("EOutros").setText(QStringLiteral("1,2,3"));
    // EOutros raises SilentAbort and EAdministracaoCentral raises ConversionError, the same split
    // as the box flag above.
    EXPECT_THROW(form->money().Exit(QStringLiteral("EOutros")), tv::SilentAbort);
    edit("EAdministracaoCentral").setText(QStringLiteral("1,2,3"));
    EXPECT_THROW(form->money().Exit(QStringLiteral("EAdministracaoCentral")), tv::ConversionError);
}

// A blank or " €" enters an amount only by a paste (an amount copied as this form or a spreadsheet shows it): both
// the edit-start and the commit rule read the amount without them, and the total counts it at once.
TEST_F(FieldEditingTest, PastedBlankInsideAnAmountIsReadByBothRules)
{
    auto &e = edit("ERec_OutrasReceitas1");
    for (const char *pasted : {"1 234,50", " 1 234,50 €", "1 234.5"}) {
        SCOPED_TRACE(pasted);
        e.setText(QString::fromUtf8(pasted));
        form->money().Exit(QStringLiteral("ERec_OutrasReceitas1"));
        EXPECT_EQ(var("ERec_OutrasReceitas1"), 1234.5);
        EXPECT_EQ(e.text(), QStringLiteral(" 1 234,50 €"));
        EXPECT_EQ(edit("ERec_Total1").text(), QStringLiteral(" 1 234,50 €"));
        // Committing the display text again must read back the same amount, and entering then
        // gives the edit form.
        form->money().Exit(QStringLiteral("ERec_OutrasReceitas1"));
        form->money().Enter(QStringLiteral("ERec_OutrasReceitas1"));
        EXPECT_EQ(e.text(), QStringLiteral("1234,50"));
        // Back to 0 so each pasted case starts from an empty amount and total.
        e.setText(QStringLiteral("0"));
        form->money().Exit(QStringLiteral("ERec_OutrasReceitas1"));
    }
    // Blanks anywhere are dropped: "1 2 3,4 5 €" reads as "123,45", that is 123.45.
    e.setText(QStringLiteral("1 2 3,4 5 €"));
    form->money().Exit(QStringLiteral("ERec_OutrasReceitas1"));
    EXPECT_EQ(var("ERec_OutrasReceitas1"), 123.45);
}

// A total is exact to the cent at the largest amounts the edits take: beyond 15 digits a double sum shows wrong
// cents (99 999 999 999 999 and 0,01 made 100 000 000 000 000,00).
TEST_F(FieldEditingTest, TotalsOfTheLargestAmountsAreExactToTheCent)
{
    struct Case
    {
        std::vector<const char *> typed; // into the total's items in order, the others 0
        const char *total;
    };
    const Case cases[] = {
        {{"99999999999999", "0,01"}, "99999999 999 999,01 €"},
        {{"12345678901234", "0,05", "0,05"}, "12345678 901 234,10 €"},
        {{"99999999999999", "99999999999999", "99999999999999", "99999999999999", "99999999999999", "99999999999999",
          "99999999999999"},
         "699999999 999 993,00 €"},
        {{"99999999999999", "99999999999,99", "99999999999,99", "99999999999,99", "0,01", "0,02", "0,03"},
         "100299999 999 999,03 €"},
        {{"10000000000000", "0,1", "0,2"}, "10000000 000 000,30 €"},
    };
    // ETotal takes the supports list; the two year-1 totals take their items from the year-1
    // edits.
    const struct
    {
        const char *total;
        QStringList items;
    } totals[] = {{"ERec_Total1", {}}, {"EDes_Total1", {}}, {"ETotal", mainform::supportMoneyEdits()}};
    for (const auto &t : totals) {
        QStringList items = t.items;
        if (items.isEmpty())
            for (const QString &n : mainform::budgetYearEdits(1))
                if (n.startsWith(QLatin1String(t.total).left(5)))
                    items << n;
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(t.total) + " " + c.total);
            // Every item is typed, those past the case's list as "0", so amounts from the previous
            // case do not carry over.
            for (qsizetype i = 0; i < items.size(); ++i) {
                const QByteArray name = items[i].toUtf8();
                ASSERT_TRUE(typeInto(name.constData(), size_t(i) < c.typed.size() ? c.typed[size_t(i)] : "0"));
            }
            EXPECT_EQ(edit(t.total).text(), QString::fromUtf8(c.total));
            // The value is the nearest double to the sum shown.
            EXPECT_EQ(var(t.total), tv::money::parseShown(edit(t.total).text()));
        }
    }
}

TEST_F(FieldEditingTest, TypingIsLimitedToFourteenCharacters)
{
    auto &e = edit("EJFreguesias");
    form->focusComponent(&e);
    // Of the 19 digits only the first fourteen are kept.
    e.userTyped(QStringLiteral("1234567890123456789"));
    EXPECT_EQ(e.text(), QStringLiteral("12345678901234"));
    form->focusComponent(nullptr);
    EXPECT_EQ(var("EJFreguesias"), 12345678901234.0);
    EXPECT_EQ(e.text(), QStringLiteral("12345678 901 234,00 €"));
}

TEST_F(FieldEditingTest, KeyFilter)
{
    struct Case
    {
        QChar key;
        bool passes;
    };
    // The filter is stricter than the parser: "e", "+" and "-" are refused as keys although the
    // parser accepts them. A null character passes.
    const Case cases[] = {{QLatin1Char('0'), true},  {QLatin1Char('9'), true},  {QLatin1Char(','), true},
                          {QLatin1Char('.'), true},  {QChar(), true},           {QLatin1Char(' '), false},
                          {QChar(0x20AC), false},    {QLatin1Char('-'), false}, {QLatin1Char('a'), false},
                          {QLatin1Char('e'), false}, {QLatin1Char('+'), false}};
    for (const auto &c : cases) {
        // The key code is 0, so only the character decides.
        int key = 0;
        QChar ch = c.key;
        if (c.passes)
            EXPECT_NO_THROW(form->EValidacarateresKeyDown(nullptr, key, ch, Qt::NoModifier)) << int(ch.unicode());
        else
            EXPECT_THROW(form->EValidacarateresKeyDown(nullptr, key, ch, Qt::NoModifier), tv::SilentAbort)
                << int(ch.unicode());
    }
}

TEST_F(FieldEditingTest, TotalsAddTheirItemsOnEveryCommit)
{
    ASSERT_TRUE(typeInto("ERec_Quotizacoes1", "100"));
    ASSERT_TRUE(typeInto("ERec_Subsidios1", "50,5"));
    EXPECT_EQ(edit("ERec_Total1").text(), QStringLiteral("  150,50 €"));
    EXPECT_EQ(var("ERec_Total1"), 150.5);

    // Advertising is an expense; the balance and the action's budget count nowhere.
    ASSERT_TRUE(typeInto("EDes_Publicidade2", "7"));
    ASSERT_TRUE(typeInto("EDes_OutrasDespesas2", "0,25"));
    EXPECT_EQ(var("EDes_Total2"), 7.25);
    EXPECT_EQ(var("ERec_Total2"), 0);
    EXPECT_EQ(edit("EDes_Total2").text(), QStringLiteral("  7,25 €"));
    // Both are typed as 999, so no total may come to exactly 999.
    ASSERT_TRUE(typeInto("ESld_AnoAnterior", "999"));
    ASSERT_TRUE(typeInto("EAcoesAnoCand3Orcamento", "999"));
    for (const char *total :
         {"ETotal", "ERec_Total1", "EDes_Total1", "ERec_Total2", "EDes_Total2", "ERec_Total3", "EDes_Total3"})
        EXPECT_NE(var(total), 999) << total;
    EXPECT_EQ(var("ERec_Total1"), 150.5);

    // Expenses of year 1 include the equipment; the supports total adds all seven in its order.
    const char *expenses1[] = {"EDes_FiliacaoOutrasOrganizacoes1",
                               "EDes_SalariosTempoInteiro1",
                               "EDes_SalariosTempoParcial1",
                               "EDes_Equipamento1",
                               "EDes_TransportesDeslocacoes1",
                               "EDes_ArrendamentoInstalacoes1",
                               "EDes_ManutencaoInstalacoes1",
                               "EDes_Atividades1",
                               "EDes_Publicidade1",
                               "EDes_OutrasDespesas1"};
    // The amounts run 0.1, 1.2, 2.3 and so on by 1.1, ten in all, about 50.5. They are summed in
    // the same order as the edits, and the total must equal this double sum exactly.
    double expected = 0;
    double amount = 0.1;
    for (const char *e : expenses1) {
        ASSERT_TRUE(typeInto(e, QString::number(amount).replace(QLatin1Char('.'), QLatin1Char(','))));
        expected += amount;
        amount += 1.1;
    }
    EXPECT_EQ(var("EDes_Total1"), expected);
    EXPECT_EQ(edit("EDes_Total1").text(), tv::money::displayText(expected));

    const char *supports[] = {"EAdministracaoCentral", "EOCamarasRS",     "EOCamarasExRS", "EJFreguesias",
                              "EMecenatoPatrocinios",  "EFundosEuropeus", "EOutros"};
    expected = 0;
    amount = 1000000.01;
    for (const char *s : supports) {
        // The expected total adds each stored amount from var, not the typed double, so the
        // two-decimal rounding of the typed text does not matter.
        ASSERT_TRUE(typeInto(s, QString::number(amount, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','))));
        expected += var(s);
        amount *= 1.5;
    }
    EXPECT_EQ(var("ETotal"), expected);
    EXPECT_EQ(edit("ETotal").text(), tv::money::displayText(expected));
}

TEST_F(FieldEditingTest, RecomputingTheTotalsFollowsTheParsedValues)
{
    ASSERT_TRUE(typeInto("ERec_Quotizacoes3", "10"));
    ASSERT_TRUE(typeInto("EOutros", "5"));
    // The totals' texts are overwritten with "0"; recalculateTotals must rebuild them from the
    // stored amounts, not read these texts.
    edit("ERec_Total3").setText(QStringLiteral("0"));
    edit("ETotal").setText(QStringLiteral("0"));
    form->budget().recalculateTotals();
    EXPECT_EQ(edit("ERec_Total3").text(), QStringLiteral("  10,00 €"));
    EXPECT_EQ(edit("ETotal").text(), QStringLiteral("  5,00 €"));
}

// No amount takes a minus sign (the balance of the previous year neither): the key is dropped, and a pasted
// negative amount is refused whole rather than kept as its absolute value.
TEST_F(FieldEditingTest, NegativeAmountsAreRefusedNotTurnedPositive)
{
    for (const char *name : {"ESld_AnoAnterior", "EAdministracaoCentral", "ERec_Quotizacoes1", "EDes_Atividades3",
                             "EAcoesAnoCand3Orcamento"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(typeInto(name, "25,5"));
        ASSERT_EQ(var(name), 25.5);
        // Each negative form is refused, yet typeInto still succeeds; the amount and its display
        // stay at 25.5.
        for (const char *pasted : {"-150,00", "-150", "150-", "- 1 500,00 €"}) {
            SCOPED_TRACE(pasted);
            ASSERT_TRUE(typeInto(name, pasted));
            EXPECT_EQ(var(name), 25.5);
            EXPECT_EQ(edit(name).text(), tv::money::displayText(25.5));
        }
        // A positive amount afterwards shows the edit still commits normally.
        ASSERT_TRUE(typeInto(name, "1500"));
        EXPECT_EQ(var(name), 1500);
    }
    int key = 0;
    QChar minus = QLatin1Char('-');
    // The filter also drops "-" when it is called with a real edit as the sender.
    EXPECT_THROW(form->EValidacarateresKeyDown(&edit("ESld_AnoAnterior"), key, minus, Qt::NoModifier), tv::SilentAbort);
}
