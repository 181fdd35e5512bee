// The number of application years, the budget layout, and the description of other financing.
#include "../fieldfixture.h"
#include "mainform/money/budget.h"
#include "mainform/money/money.h"

namespace {

// Checks the named radio button. Each test reads the form straight after this call, so the form's
// reaction to the check (layout, reset of amounts, action years) must finish inside setChecked.
void checkYears(TTabbedForm &f, const char *radio)
{
    f.get<tv::RadioButton>(QString::fromLatin1(radio)).setChecked(true);
}

// Appends one action record with its year and text. The post commits it, so the record counts in
// recordCount and goes through the later change of years.
void addAction(tv::ClientDataSet &ds, int year, const QString &what)
{
    ds.append();
    ds.setValue(QStringLiteral("EAno"), year);
    ds.setValue(QStringLiteral("EAcoesDesenvolver"), what);
    ds.post();
}

} // namespace

TEST_F(FieldEditingTest, YearLayout)
{
    // One expected layout per radio: the number of years, the height of ListBox9 and the top of
    // each of the five rows below it.
    struct Case
    {
        const char *radio;
        int years;
        int listBox9Height;
        int rowTops[5]; // document lists 10 to 14
    };
    // The three-year radio comes first and last, so the run goes 3, 2, 1, 3 and checks both
    // shrinking and growing back. Going from three years to one moves every row up 48 px (575 to
    // 527), the distance between two rows, and ListBox9 shrinks from 61 to 21.
    const Case cases[] = {
        {"EAnosCandidatura3", 3, 61, {575, 623, 671, 719, 767}},
        {"EAnosCandidatura2", 2, 61, {566, 614, 662, 710, 758}},
        {"EAnosCandidatura1", 1, 21, {527, 575, 623, 671, 719}},
        {"EAnosCandidatura3", 3, 61, {575, 623, 671, 719, 767}},
    };
    // Each case starts from the form the previous case left, so the order of the cases is part of
    // the test.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.radio);
        checkYears(*form, c.radio);
        EXPECT_EQ(budgetYears(), c.years);
        // Panel3 is shown from two years on and Panel4 only at three, matching the edits and
        // labels of years 2 and 3 checked below.
        EXPECT_EQ(get<tv::Component>("Panel3").visible(), c.years >= 2);
        EXPECT_EQ(get<tv::Component>("Panel4").visible(), c.years == 3);
        for (const char *n :
             {"ERec_Quotizacoes2", "EDes_Publicidade2", "ERec_Total2", "EDes_Total2", "Label66", "Label175"})
            EXPECT_EQ(get<tv::Component>(n).visible(), c.years >= 2) << n;
        for (const char *n : {"ERec_Quotizacoes3", "EDes_SalariosTempoParcial3", "EDes_Total3", "Label189", "Label213"})
            EXPECT_EQ(get<tv::Component>(n).visible(), c.years == 3) << n;
        // The top of ListBox9 is 479 in every case; only its height changes, and the rows under it
        // shift with it.
        EXPECT_EQ(get<tv::Component>("ListBox9").height(), c.listBox9Height);
        EXPECT_EQ(get<tv::Component>("ListBox9").top(), 479);
        const char *rows[5][4] = {{"Label336", "Button27", "ListBox10", "Button28"},
                                  {"Label337", "Button29", "ListBox11", "Button30"},
                                  {"Label339", "Button31", "ListBox12", "Button32"},
                                  {"Label340", "Button33", "ListBox13", "Button34"},
                                  {"Label341", "Button35", "ListBox14", "Button36"}};
        // The four components of a row must share one top, so a row moves as a whole.
        for (int r = 0; r < 5; ++r)
            for (const char *n : rows[r])
                EXPECT_EQ(get<tv::Component>(n).top(), c.rowTops[r]) << n;
        // The year of an action can be chosen only for several years.
        auto &years = get<tv::ComboBox>("DAcoesAnoCand3Ano");
        // One year per application year, counted from 2026: two years give "2026" and "2027".
        QStringList expected;
        for (int i = 0; i < c.years; ++i)
            expected << QString::number(2026 + i);
        EXPECT_EQ(years.items(), expected);
        // No year is preselected after the list is rebuilt.
        EXPECT_EQ(years.itemIndex(), -1);
        EXPECT_EQ(years.visible(), c.years > 1);
        EXPECT_EQ(get<tv::Component>("LAcoesAnoCand3Ano").visible(), c.years > 1);
        EXPECT_EQ(get<tv::Grid>("GAcoesAnoCand3").column(QStringLiteral("EAno"))->visible, c.years > 1);
    }
}

TEST_F(FieldEditingTest, ChangingTheYearsResetsEveryAmountInTextAndValue)
{
    checkYears(*form, "EAnosCandidatura3");
    auto &actions = dataSet("DSAcoesAnoCand3");
    // 2027 and 2028 do not exist in a one-year application, so the change of years must move these
    // actions.
    addAction(actions, 2027, QStringLiteral("a"));
    addAction(actions, 2028, QStringLiteral("b"));
    // Only EAdministracaoCentral and EOutros feed ETotal here (25 + 25 = 50); the balance and the
    // year edits go to other totals or to none.
    for (const char *e : {"ERec_Quotizacoes1", "EDes_Equipamento1", "ERec_Subsidios2", "EDes_Atividades3",
                          "ESld_AnoAnterior", "EAdministracaoCentral", "EOutros"})
        ASSERT_TRUE(typeInto(e, "25")) << e;
    // A description is set so the reset must also clear it along with the EOutros amount.
    memo("EDescricaoOutros").setText(QStringLiteral("Fundação"));
    ASSERT_EQ(var("ETotal"), 50);

    checkYears(*form, "EAnosCandidatura1");
    // Each var field name is its edit's name with three leading characters in front, which mid(3)
    // drops.
    for (const QString &n : TTabbedForm::varFieldNames()) {
        const QString editName = n.mid(3);
        EXPECT_EQ(*form->varField(n), 0) << n.toStdString();
        // Only visible edits have their text checked; the stored value of every field is checked
        // above.
        if (auto *e = form->findAs<tv::Edit>(editName); e && e->visible()) {
            EXPECT_EQ(e->text(), QStringLiteral("  0,00 €")) << n.toStdString();
        }
    }
    // No amount of "other" financing left: its description goes with it.
    EXPECT_FALSE(memo("EDescricaoOutros").visible());
    EXPECT_TRUE(memo("EDescricaoOutros").text().isEmpty());
    // Every action now belongs to the one year.
    actions.first();
    while (!actions.eof()) {
        EXPECT_EQ(actions.value(QStringLiteral("EAno")).toInt(), 2026);
        actions.next();
    }
    // The reset moves the actions to the one year; it deletes none.
    EXPECT_EQ(actions.recordCount(), 2);
}

TEST_F(FieldEditingTest, ApplyingTheSameYearsAgainKeepsTheAmounts)
{
    // The whole round runs under each separator; the last step leaves every amount at zero for the
    // next pass.
    for (QChar d : {QLatin1Char(','), QLatin1Char('.')}) {
        tv::env().setDecimalSeparator(d);
        checkYears(*form, "EAnosCandidatura2");
        // The typed text uses the current separator: "1234,567" under "," and "1234.567" under
        // ".".
        const QString typed = QStringLiteral("1234") + d + QStringLiteral("567");
        for (const char *e :
             {"ERec_Quotizacoes1", "EDes_Publicidade2", "EFundosEuropeus", "EOutros", "ESld_AnoAnterior"})
            ASSERT_TRUE(typeInto(e, typed)) << e;
        memo("EDescricaoOutros").setText(QStringLiteral("x"));

        // A sign-in applies the layout of the same years again.
        form->budget().TrataCompOrcamentos(2);
        for (const char *e :
             {"ERec_Quotizacoes1", "EDes_Publicidade2", "EFundosEuropeus", "EOutros", "ESld_AnoAnterior"}) {
            // The amount keeps all three decimals even though its display is rounded to cents.
            EXPECT_EQ(var(e), 1234.567) << e;
            EXPECT_EQ(edit(e).text(), tv::money::displayText(1234.567)) << e;
        }
        // EDes_Publicidade2 is the only year-2 expense typed, and EFundosEuropeus and EOutros both
        // feed ETotal, hence twice the amount.
        EXPECT_EQ(var("EDes_Total2"), 1234.567);
        EXPECT_EQ(var("ETotal"), 2 * 1234.567);
        EXPECT_EQ(edit("ETotal").text(), tv::money::displayText(2 * 1234.567));
        EXPECT_EQ(memo("EDescricaoOutros").text(), QStringLiteral("x"));
        // Leaving the radio that is already checked changes nothing either.
        checkYears(*form, "EAnosCandidatura2");
        EXPECT_EQ(var("ERec_Quotizacoes1"), 1234.567);
        // The next change of years resets them for the next round.
        checkYears(*form, "EAnosCandidatura1");
        EXPECT_EQ(var("ERec_Quotizacoes1"), 0);
    }
}

TEST_F(FieldEditingTest, OtherFinancingDescription)
{
    struct Case
    {
        const char *text; // text of EOutros when the rule runs
        const char *memo; // description before
        bool shown;
        const char *caption;
    };
    // Only the three zero texts listed hide and clear the description; "0" and the empty text
    // still show it, so the rule does not go by the parsed amount alone. The count is 500 minus
    // the length: "abc" leaves 497.
    const Case cases[] = {
        {"  0,00 €", "gone", false, nullptr},
        {"0,00", "gone", false, nullptr},
        {"0.00", "gone", false, nullptr},
        {"  0,01 €", "", true, "Outros financiamentos recebidos *"},
        {"0", "", true, "Outros financiamentos recebidos *"},
        {"", "", true, "Outros financiamentos recebidos *"},
        {"  10,00 €", "abc", true, "Outros financiamentos recebidos *    Restam 497 carateres"},
    };
    auto &outros = edit("EOutros");
    auto &caption = label("Label63");
    auto &desc = memo("EDescricaoOutros");
    // The memo is set before the amount text, so the rule sees both as the case gives them.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        desc.setText(QString::fromUtf8(c.memo));
        outros.setText(QString::fromUtf8(c.text));
        form->budget().TrataOutros_x(outros, caption, desc);
        EXPECT_EQ(caption.visible(), c.shown);
        EXPECT_EQ(desc.visible(), c.shown);
        if (c.shown) {
            EXPECT_EQ(caption.text(), QString::fromUtf8(c.caption));
            // When the description stays shown, its text is kept as it was.
            EXPECT_EQ(desc.text(), QString::fromUtf8(c.memo));
        } else {
            EXPECT_TRUE(desc.text().isEmpty());
        }
    }
}

TEST_F(FieldEditingTest, OtherFinancingFollowsTheCommitOfItsAmount)
{
    auto &desc = memo("EDescricaoOutros");
    // Typing commits the amount, and the commit runs the same rule that TrataOutros_x runs when
    // called directly.
    ASSERT_TRUE(typeInto("EOutros", "10"));
    EXPECT_TRUE(label("Label63").visible());
    EXPECT_TRUE(desc.visible());
    EXPECT_EQ(label("Label63").text(), QStringLiteral("Outros financiamentos recebidos *"));

    typeMemo("EDescricaoOutros", QStringLiteral("abc"));
    EXPECT_EQ(label("Label63").text(), QStringLiteral("Outros financiamentos recebidos *    Restam 497 carateres"));
    // A line break counts as two characters.
    desc.userTyped(QStringLiteral("ab\ncd"));
    EXPECT_EQ(label("Label63").text(), QStringLiteral("Outros financiamentos recebidos *    Restam 494 carateres"));
    desc.userTyped(QString());
    // Once the text is emptied and focus leaves, the caption loses the count.
    form->focusComponent(nullptr);
    EXPECT_EQ(label("Label63").text(), QStringLiteral("Outros financiamentos recebidos *"));

    // The text is set without typing, but the commit of 0 still hides and clears it.
    desc.setText(QStringLiteral("keep"));
    ASSERT_TRUE(typeInto("EOutros", "0"));
    EXPECT_FALSE(label("Label63").visible());
    EXPECT_FALSE(desc.visible());
    EXPECT_TRUE(desc.text().isEmpty());
}

TEST_F(FieldEditingTest, NewActionsOfAOneYearApplicationGetItsYear)
{
    checkYears(*form, "EAnosCandidatura1");
    auto &ds = dataSet("DSAcoesAnoCand3");
    // A new record in a one-year application gets 2026 at once; with two years EAno stays null
    // until a year is chosen.
    ds.append();
    EXPECT_EQ(ds.value(QStringLiteral("EAno")).toInt(), 2026);
    // Cancel drops the new record, so the data set is left as it was.
    ds.cancel();
    checkYears(*form, "EAnosCandidatura2");
    ds.append();
    EXPECT_TRUE(ds.isNull(QStringLiteral("EAno")));
    ds.cancel();
}
