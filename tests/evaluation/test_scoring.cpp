// Names and keys of the grids, the number formats, and the scoring of the evaluation grid form (no server).
#include "evaluation/UAvaliacaoCandidaturas.h"
#include "evaluation/grids.h"
#include "evaluation/numbers.h"
#include "platform/text/conversion.h"
#include "platform/text/environment.h"
#include "platform/ui/guard.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Every expected text and component name goes through this helper, so literals with accented
// Portuguese characters reach QString as UTF-8.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

TEST(EvaluationNames, FollowTheGridTable)
{
    using namespace eval;
    const Grid &ga = generalGrid();
    const Grid *ef = specificGrid(u8("EF"), u8("SGE"));
    const Grid *pvc = specificGrid(u8("PV"), u8("CGE"));
    const Grid *crs = specificGrid(u8("CR"), u8("SGE"));
    const Grid *amc = specificGrid(u8("AM"), u8("CGE"));
    ASSERT_TRUE(ef && pvc && crs && amc);
    // Each name joins a stem for its kind of box, the grid's code pair when it has one, and the
    // item letter. The general grid has no pair (ECGPontAtrib_AlinieA), while a specific grid has
    // one (ECEA_AM_CGE_PontAtrib_AlinieA). The scale label stem also differs between the general
    // grid (EscAval) and the specific grids (EscVal).
    EXPECT_EQ(pointsName(ga, u'a'), u8("ECGPontAtrib_AlinieA"));
    EXPECT_EQ(descName(*ef, u'c'), u8("L_CEA_Desc_Alinea_c_EF_SGE"));
    EXPECT_EQ(weightName(*pvc, u'g'), u8("ECEA_PV_CGE_FatorPond_AlinieG"));
    EXPECT_EQ(scaleName(*crs, u'b'), u8("L_CEA_EscVal_b_CR_SGE"));
    EXPECT_EQ(scaleName(ga, u'b'), u8("L_CGA_EscAval_b"));
    EXPECT_EQ(legendName(*amc, u'a'), u8("M_CEA_Leg_Aline_a_AM_CGE"));
    EXPECT_EQ(descName(*amc, u'a'), u8("L_CEA_Desc_Alinea_a_AM_CGE"));
    EXPECT_EQ(pointsName(*amc, u'a'), u8("ECEA_AM_CGE_PontAtrib_AlinieA"));
    EXPECT_EQ(buttonName(*amc, u'a'), u8("B_CEA_Aline_a_AM_CGE"));
    EXPECT_EQ(groupBoxName(*amc, u'b'), u8("GBCEA_AM_CGE_B"));
    EXPECT_EQ(totalScoreName(*amc), u8("ECEA_AM_CGE_TOT_PONT_POND"));
    EXPECT_EQ(totalWeightName(ga), u8("ECGA_TOT_FT_POND"));
    EXPECT_EQ(headerPanelName(*pvc), u8("PCABE_PV_CGE"));
    // keyPrefix joins its three parts with underscores, and itemKey appends the letter in upper
    // case: ("CGA", "AT", "CGE") with 'k' gives CGA_AT_CGE_K.
    EXPECT_EQ(itemKey(keyPrefix(u8("CGA"), u8("AT"), u8("CGE")), u'k'), u8("CGA_AT_CGE_K"));
    // The pointer comparison shows that gridOfKey returns the same entry that specificGrid found.
    // A combination with no grid yields nullptr.
    EXPECT_EQ(gridOfKey(u8("CEA_PV_CGE_G")), pvc);
    EXPECT_EQ(gridOfKey(u8("CEA_EF_CGE_A")), nullptr); // no facility grid for folklore
    int items = 0;
    // 75 is also the count the form test expects for each kind of per-item box, so the grid table
    // and the form's boxes have to change together.
    for (const Grid &g : grids())
        items += g.items;
    EXPECT_EQ(items, 75);
}

TEST(EvaluationNames, FormHasEveryItemWithItsTag)
{
    TFAvaliacaoCandidaturas f;
    int points = 0, weights = 0, scores = 0, weightTotals = 0, scales = 0, images = 0, memos = 0;
    // The first cast that matches classifies each component. Edits are split by tag: 1 is an
    // item's weight, 2 is a grid's weight total, and anything else is a score box. The score count
    // 75 + 12 + 3 is therefore the 75 item scores plus as many score totals as there are weight
    // totals.
    for (tv::Component *c : f.components()) {
        if (dynamic_cast<TPointsBox *>(c) && c->tag() == 1)
            ++points;
        else if (auto *e = dynamic_cast<tv::Edit *>(c))
            (e->tag() == 1 ? weights : e->tag() == 2 ? weightTotals : scores)++;
        else if (dynamic_cast<tv::Label *>(c) && c->tag() == 1)
            ++scales;
        else if (dynamic_cast<tv::Image *>(c) && c->tag() == 1)
            ++images;
        else if (dynamic_cast<tv::Memo *>(c))
            ++memos;
    }
    EXPECT_EQ(points, 75);
    EXPECT_EQ(weights, 75);
    EXPECT_EQ(scores, 75 + 12 + 3);
    EXPECT_EQ(weightTotals, 12 + 3);
    EXPECT_EQ(scales, 75);
    EXPECT_EQ(images, 75);
    EXPECT_EQ(memos, 75);
    EXPECT_EQ(f.caption(), u8("Grelha de avaliação"));
    EXPECT_EQ(f.TabControl2.tabs().size(), 13);
    // In a fresh form, the legend memo of general item d can be edited, while the memo of item c
    // is read-only.
    EXPECT_FALSE(f.get<tv::Memo>(u8("M_CGA_Leg_Aline_d")).readOnly());
    EXPECT_TRUE(f.get<tv::Memo>(u8("M_CGA_Leg_Aline_c")).readOnly());
}

class EvaluationNumbers : public ::testing::TestWithParam<char>
{
protected:
    // Each instance runs with ',' or '.' as the decimal separator. loc rewrites the '.' of an
    // expected text to that separator, so one table checks both locales.
    void SetUp() override { tv::env().setDecimalSeparator(QLatin1Char(GetParam())); }
    QString loc(const char *s) const { return u8(s).replace(QLatin1Char('.'), QLatin1Char(GetParam())); }
    tv::ScopedEnvironment m_keep;
};

TEST_P(EvaluationNumbers, MasksRoundHalfAwayOnTheDecimalExpansion)
{
    // Rounding works on the decimal value the double actually holds. 0.25 and 0.75 are exact in
    // binary and round up to 0.3 and 0.8. 1.15 and 12.45 are stored just below their written
    // values and go down to 1.1 and 12.4. 99.95 carries into a new digit. -0.04 rounds to zero and
    // is printed without a sign.
    const struct
    {
        double v;
        const char *one;
    } cases[] = {{0.25, "0.3"}, {0.75, "0.8"},     {75.75, "75.8"}, {1.15, "1.1"},    {12.45, "12.4"},
                 {12, "12.0"},  {10.0 / 3, "3.3"}, {0, "0.0"},      {99.95, "100.0"}, {-0.04, "0.0"}};
    for (const auto &c : cases)
        EXPECT_EQ(eval::fixedText(c.v, 1), loc(c.one)) << c.v;
    // With no decimals no separator is written, so these expectations are the same in both locales
    // and skip loc. 2.5 rounds away from zero to 3.
    EXPECT_EQ(eval::fixedText(100, 0), u8("100"));
    EXPECT_EQ(eval::fixedText(2.5, 0), u8("3"));
    // generalText gives 15 significant digits for 10/3 and drops the fraction of a whole number,
    // which is why 12 has no separator.
    EXPECT_EQ(eval::generalText(10.0 / 3), loc("3.33333333333333"));
    EXPECT_EQ(eval::generalText(12), u8("12"));
    // parseNumber trims surrounding blanks and reads the locale's separator. Empty text and a
    // trailing percent sign throw ConversionError instead of giving 0. parseInteger refuses any
    // fractional part.
    EXPECT_DOUBLE_EQ(eval::parseNumber(loc(" 3.5 ")), 3.5);
    EXPECT_THROW(eval::parseNumber(u8("")), tv::ConversionError);
    EXPECT_THROW(eval::parseNumber(u8("20%")), tv::ConversionError);
    EXPECT_THROW(eval::parseInteger(loc("2.5")), tv::ConversionError);
}

INSTANTIATE_TEST_SUITE_P(BothSeparators, EvaluationNumbers, ::testing::Values(',', '.'));

// The form as an opening for music of the general kind leaves it, with weights and points typed in.
class EvaluationScoring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tv::env().setDecimalSeparator(QLatin1Char(','));
        f = std::make_unique<TFAvaliacaoCandidaturas>();
        // Only the specific tab TBCEA_AM_SGE stays visible, and general items j, k and l are
        // hidden. The totals therefore come from the remaining general items and from that one
        // grid.
        for (const eval::Grid &g : eval::grids())
            if (!g.general)
                f->get<tv::TabItem>(g.tab).setVisible(g.tab == u8("TBCEA_AM_SGE"));
        for (const char *gb : {"GBCGA_J", "GBCGA_K", "GBCGA_L"})
            f->get<tv::Component>(u8(gb)).setVisible(false);
        // With the scale N at 5, every points box gets 5 as its maximum, which the exit rule in
        // PointsRule depends on.
        f->vEscala = u8("5");
        for (tv::Component *c : f->components())
            if (auto *p = dynamic_cast<TPointsBox *>(c))
                p->setMax(5);
    }
    void weight(const char *name, const char *w) { f->get<tv::Edit>(u8(name)).setText(u8(w)); }
    TPointsBox &points(const char *name) { return f->get<TPointsBox>(u8(name)); }
    QString text(const char *name) { return f->get<tv::Edit>(u8(name)).text(); }
    // The user types into a points box and leaves it for another one.
    void type(const char *name, const char *typed)
    {
        auto &p = points(name);
        // The exit handler is set before typing, so moving focus to the AM item e box runs
        // ECGPontAtrib_AlinieExit on the typed box.
        p.OnExit = [this](tv::Component &s) { f->ECGPontAtrib_AlinieExit(&s); };
        p.setFocus();
        p.userTyped(u8(typed));
        f->get<tv::Component>(u8("ECEA_AM_PontAtrib_AlinieE")).setFocus();
    }

    // m_keep is declared before f, so the form is destroyed first.
    tv::ScopedEnvironment m_keep;
    std::unique_ptr<TFAvaliacaoCandidaturas> f;
};

TEST_F(EvaluationScoring, ScoresTotalsAndFinalClassification)
{
    // Each weighted score is weight × points / N. For the general grid, 20 × 3 / 5 = 12 and 10 × 5
    // / 5 = 10, giving 30 % and 22. For AM item a, 60 × 1 / 5 = 12. The final row adds the weights
    // to 90 % and the scores to 34.
    weight("ECGFatorPond_AlinieA", "20");
    points("ECGPontAtrib_AlinieA").setValue(3);
    weight("ECGFatorPond_AlinieB", "10");
    points("ECGPontAtrib_AlinieB").setValue(5);
    weight("ECEA_AM_FatorPond_AlinieA", "60");
    points("ECEA_AM_PontAtrib_AlinieA").setValue(1);
    f->ForcaCalculos();
    EXPECT_EQ(text("ECGPontPond_AlinieA"), u8("12,0"));
    EXPECT_EQ(text("ECGPontPond_AlinieB"), u8("10,0"));
    EXPECT_EQ(text("ECGA_TOT_FT_POND"), u8("30%"));
    EXPECT_EQ(text("ECGA_TOT_PONT_POND"), u8("22,0"));
    EXPECT_EQ(text("ECEA_AM_TOT_PONT_POND"), u8("12,0"));
    EXPECT_EQ(text("CF_TOT_CE_FT_POND"), u8("60%"));
    EXPECT_EQ(text("CF_TOTFINAL_CE_FT_POND"), u8("90%"));
    EXPECT_EQ(text("CF_TOTFINAL_CE_PONT_POND"), u8("34,0"));
    f->FormataCamposValores(); // formatting twice changes nothing
    EXPECT_EQ(text("CF_TOTFINAL_CE_FT_POND"), u8("90%"));
    EXPECT_EQ(text("ECGPontPond_AlinieA"), u8("12,0"));
}

TEST_F(EvaluationScoring, FinalClassificationAddsUnroundedTotalsWhateverGridChangedLast)
{
    // N 5: weight 31 at 1 point gives 6.2; weight 1 at 1 point 0.2 -> grid totals 1.24 would need N 25.
    f->vEscala = u8("25");
    for (tv::Component *c : f->components())
        if (auto *p = dynamic_cast<TPointsBox *>(c))
            p->setMax(25);
    weight("ECGFatorPond_AlinieA", "31");
    points("ECGPontAtrib_AlinieA").setValue(1); // 1.24
    weight("ECEA_AM_FatorPond_AlinieA", "31");
    points("ECEA_AM_PontAtrib_AlinieA").setValue(1); // 1.24
    f->ForcaCalculos();
    // The grid total 1.24 shows as 1,2, but the final row comes from 1.24 + 1.24 = 2.48 and shows
    // 2,5. Adding the two shown totals would give 2,4.
    EXPECT_EQ(text("ECGA_TOT_PONT_POND"), u8("1,2"));
    EXPECT_EQ(text("CF_TOTFINAL_CE_PONT_POND"), u8("2,5"));
    EXPECT_DOUBLE_EQ(f->finalScore(), 2.48);
    // Leaving a points box of one grid recomputes that grid alone: the final row still adds the numbers.
    type("ECGPontAtrib_AlinieA", "1");
    // Only the general grid was recomputed, yet the final row still adds 1.24 from the AM grid,
    // not its shown 1,2.
    EXPECT_EQ(text("CF_TOTFINAL_CE_PONT_POND"), u8("2,5"));
}

TEST_F(EvaluationScoring, PointsRule)
{
    weight("ECGFatorPond_AlinieA", "20");
    // With N 5 and weight 20, 5 points give 20 × 5 / 5 = 20,0.
    type("ECGPontAtrib_AlinieA", "5"); // equal to N: accepted, full weight
    EXPECT_EQ(points("ECGPontAtrib_AlinieA").text(), u8("5"));
    EXPECT_EQ(text("ECGPontPond_AlinieA"), u8("20,0"));
    EXPECT_EQ(text("CF_TOTFINAL_CE_PONT_POND"), u8("20,0"));
    type("ECGPontAtrib_AlinieA", "6"); // above N: 0, and the score follows at once
    EXPECT_EQ(points("ECGPontAtrib_AlinieA").text(), u8("0"));
    EXPECT_EQ(text("ECGPontPond_AlinieA"), u8("0,0"));
    EXPECT_EQ(text("ECGA_TOT_PONT_POND"), u8("0,0"));
    EXPECT_EQ(text("CF_TOTFINAL_CE_PONT_POND"), u8("0,0"));
    // 3 points give 20 × 3 / 5 = 12,0.
    type("ECGPontAtrib_AlinieA", "3");
    EXPECT_EQ(text("ECGPontPond_AlinieA"), u8("12,0"));
    type("ECGPontAtrib_AlinieA", ""); // emptied: 0 and recomputed
    EXPECT_EQ(points("ECGPontAtrib_AlinieA").text(), u8("0"));
    EXPECT_EQ(text("ECGPontPond_AlinieA"), u8("0,0"));
    // A read-only box keeps its value.
    points("ECGPontAtrib_AlinieA").setValue(4);
    points("ECGPontAtrib_AlinieA").setReadOnly(true);
    f->ECGPontAtrib_AlinieExit(&points("ECGPontAtrib_AlinieA"));
    EXPECT_EQ(points("ECGPontAtrib_AlinieA").text(), u8("4"));
}

TEST_F(EvaluationScoring, HiddenItemsAndOtherGridsAreNotCounted)
{
    // Only item a counts: 40 × 5 / 5 = 40. Hidden item j and the theatre tab, which SetUp hid, add
    // nothing, so the specific weight total is 0 %. Showing GBCGA_J brings j in, giving 40 + 30 =
    // 70 % and 70,0.
    weight("ECGFatorPond_AlinieA", "40");
    points("ECGPontAtrib_AlinieA").setValue(5);
    weight("ECGFatorPond_AlinieJ", "30"); // hidden for entities without a facility
    points("ECGPontAtrib_AlinieJ").setValue(5);
    weight("ECEA_AT_FatorPond_AlinieA", "50"); // the theatre grid is not this entity's
    points("ECEA_AT_PontAtrib_AlinieA").setValue(5);
    f->ForcaCalculos();
    EXPECT_EQ(text("ECGA_TOT_FT_POND"), u8("40%"));
    EXPECT_EQ(text("ECGA_TOT_PONT_POND"), u8("40,0"));
    EXPECT_EQ(text("CF_TOT_CE_FT_POND"), u8("0%"));
    EXPECT_EQ(text("CF_TOTFINAL_CE_PONT_POND"), u8("40,0"));
    f->get<tv::Component>(u8("GBCGA_J")).setVisible(true);
    f->ForcaCalculos();
    EXPECT_EQ(text("ECGA_TOT_FT_POND"), u8("70%"));
    EXPECT_EQ(text("CF_TOTFINAL_CE_PONT_POND"), u8("70,0"));
}

TEST_F(EvaluationScoring, ScaleBelowOneOrMissingIsRefused)
{
    weight("ECGFatorPond_AlinieA", "20");
    // ForcaCalculos throws tv::Error for a scale of zero, a negative scale, an empty one or a
    // word. 1 is the smallest scale it accepts.
    for (const char *n : {"0", "-2", "", "cinco"}) {
        f->vEscala = u8(n);
        EXPECT_THROW(f->ForcaCalculos(), tv::Error) << n;
    }
    f->vEscala = u8("1");
    EXPECT_NO_THROW(f->ForcaCalculos());
}

TEST_F(EvaluationScoring, ResetPutsEveryBoxBack)
{
    // RepoeCampos puts description labels back to their letter ("b)"), scale labels to "0-0" and
    // legend memos to "-". Weights and points go to 0, and the score and total boxes show zero.
    // LEntidade is outside the grids and keeps its text.
    f->get<tv::Label>(u8("L_CGA_Desc_Aline_b")).setText(u8("Qualidade"));
    f->get<tv::Label>(u8("L_CEA_EscVal_a_AM_SGE")).setText(u8("0-5"));
    f->get<tv::Memo>(u8("M_CGA_Leg_Aline_d")).setText(u8("1 - pouco\r\n5 - muito"));
    f->get<tv::Label>(u8("LEntidade")).setText(u8("A-Z Associação"));
    weight("ECGFatorPond_AlinieA", "20");
    points("ECGPontAtrib_AlinieA").setValue(3);
    f->ForcaCalculos();
    f->RepoeCampos();
    EXPECT_EQ(f->get<tv::Label>(u8("L_CGA_Desc_Aline_b")).text(), u8("b)"));
    EXPECT_EQ(f->get<tv::Label>(u8("L_CEA_EscVal_a_AM_SGE")).text(), u8("0-0"));
    EXPECT_EQ(f->get<tv::Memo>(u8("M_CGA_Leg_Aline_d")).text(), u8("-"));
    EXPECT_EQ(f->get<tv::Label>(u8("LEntidade")).text(), u8("A-Z Associação")); // not a grid box
    EXPECT_EQ(text("ECGFatorPond_AlinieA"), u8("0"));
    EXPECT_EQ(points("ECGPontAtrib_AlinieA").text(), u8("0"));
    EXPECT_EQ(text("ECGPontPond_AlinieA"), u8("0,0"));
    EXPECT_EQ(text("ECGA_TOT_FT_POND"), u8("0%"));
    EXPECT_EQ(text("CF_TOTFINAL_CE_PONT_POND"), u8("0,0"));
}

TEST_F(EvaluationScoring, WeightThatIsNotANumberStopsTheComputation)
{
    // "2,5,0" holds two separators, and the failure leaves ForcaCalculos as ConversionError
    // instead of being read as 0 or 2,5.
    weight("ECGFatorPond_AlinieA", "2,5,0");
    EXPECT_THROW(f->ForcaCalculos(), tv::ConversionError);
}

} // namespace

namespace {

class EvaluationScoreTable : public ::testing::TestWithParam<char>
{
protected:
    tv::ScopedEnvironment m_keep;
};

TEST_P(EvaluationScoreTable, OneItem)
{
    // The separator is set in the test body, and a new form is built for every row so nothing
    // carries over between cases.
    const QChar sep = QLatin1Char(GetParam());
    tv::env().setDecimalSeparator(sep);
    auto loc = [&](const char *s) { return u8(s).replace(QLatin1Char('.'), sep); };
    const struct
    {
        const char *n;
        const char *weight;
        int points;
        const char *computed; // what the grid's computation writes
        const char *shown;    // after the display formats
    } cases[] = {
        {"5", "20", 3, "12", "12.0"}, {"5", "20", 5, "20", "20.0"},     {"3", "10", 1, "3.33333333333333", "3.3"},
        {"4", "1", 1, "0.25", "0.3"}, {"4", "303", 1, "75.75", "75.8"}, {"1", "0", 1, "0", "0.0"}};
    // Calcula_TBCGA writes the raw score in the same form generalText gives: 10 × 1 / 3 becomes
    // 3.33333333333333. Calcula_TBCF fills the final row, and FormataCamposValores rounds both to
    // one decimal: 1 × 1 / 4 = 0.25 becomes 0.3, and 303 × 1 / 4 = 75.75 becomes 75.8. The weight
    // total gets a percent sign and no decimals, so 303 gives 303%.
    for (const auto &c : cases) {
        TFAvaliacaoCandidaturas f;
        f.vEscala = u8(c.n);
        f.get<tv::Edit>(u8("ECGFatorPond_AlinieA")).setText(u8(c.weight));
        f.get<TPointsBox>(u8("ECGPontAtrib_AlinieA")).setValue(c.points);
        f.Calcula_TBCGA();
        EXPECT_EQ(f.get<tv::Edit>(u8("ECGPontPond_AlinieA")).text(), loc(c.computed)) << c.weight;
        f.Calcula_TBCF();
        f.FormataCamposValores();
        EXPECT_EQ(f.get<tv::Edit>(u8("ECGPontPond_AlinieA")).text(), loc(c.shown)) << c.weight;
        EXPECT_EQ(f.get<tv::Edit>(u8("CF_TOTFINAL_CE_PONT_POND")).text(), loc(c.shown)) << c.weight;
        EXPECT_EQ(f.get<tv::Edit>(u8("ECGA_TOT_FT_POND")).text(), u8(c.weight) + u8("%"));
    }
}

INSTANTIATE_TEST_SUITE_P(BothSeparators, EvaluationScoreTable, ::testing::Values(',', '.'));

} // namespace
