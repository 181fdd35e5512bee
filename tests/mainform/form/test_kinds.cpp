// The two application kinds, the equipment row and the modality radios.
#include "fixture.h"
#include "mainform/form/kinds.h"
#include "mainform/form/modalities.h"
#include "mainform/money/money.h"
#include "mainform/shell/session.h"

namespace {

// What a kind decides, read off the form.
struct Layout
{
    // Flags combining several components are true only when every one of them is visible; the
    // fields ending in Y hold each component's top position, so a single moved row shows up as a
    // changed number.
    bool tbEnt5, tbEnt3, rb8, rb2, parish, criterionJ, valorK20, rowM4, rowAPV6, yearCombo;
    int rb3Y, rb5Y, m5Y, m7Y, t6Y, apv7Y, totalY, eOutrosY, gOutrosY, equipmentY;
    QString t6Caption, t6Hint, label328, criterionA, criterionAHint, equipmentText;
    bool equipmentShown;

    // The defaulted comparison lets the sequence loop below check a whole layout against a
    // reference in one expectation, with every field taking part.
    bool operator==(const Layout &) const = default;
};

} // namespace

class KindsTest : public FormTest
{
protected:
    // Takes a snapshot of the form after a kind has been applied. It only reads components and
    // changes nothing, so it can be called between any two apply calls.
    Layout layout()
    {
        // Every field is assigned below, so no member is left uninitialised before the comparison.
        Layout l;
        l.tbEnt5 = comp("TbEnt5").visible();
        l.tbEnt3 = comp("TbEnt3").visible();
        l.rb8 = comp("RB8").visible();
        l.rb2 = comp("RB2").visible();
        l.parish = comp("EJFreguesias").visible() && comp("Label67").visible();
        l.criterionJ = comp("Eidj").visible() && comp("EJustificacaoj").visible() && comp("LMaxj").visible();
        l.valorK20 = comp("EValork20").visible();
        l.rowM4 = comp("LM4").visible() && comp("ECodigoM4").visible();
        l.rowAPV6 = comp("LAPV6").visible() && comp("ECodigoAPV6").visible();
        l.yearCombo = comp("DAcoesAnoCand3Ano").visible();
        l.rb3Y = comp("RB3").top();
        l.rb5Y = comp("RB5").top();
        l.m5Y = comp("ECodigoM5").top();
        l.m7Y = comp("EIniciativasSM").top();
        l.t6Y = comp("LT6").top();
        l.apv7Y = comp("ECodigoAPV7").top();
        l.totalY = comp("EDes_Total1").top();
        l.eOutrosY = comp("EOutros").top();
        l.gOutrosY = comp("GOutros4").top();
        l.equipmentY = comp("EDes_TransportesDeslocacoes1").top();
        l.t6Caption = label("LT6").text();
        l.t6Hint = comp("ECodigoT6").hint();
        l.label328 = label("Label328").text();
        l.criterionA = label("Eida").text();
        l.criterionAHint = comp("EJustificacaoa").hint();
        l.equipmentText = edit("EDes_Equipamento1").text();
        l.equipmentShown = comp("EDes_Equipamento1").visible();
        return l;
    }
    // Only 'F' means the facility kind: it sets entity type "E" and calls ComGestaoEquip. Any
    // other letter, 'G' included, sets "N" and calls SemGestaoEquip. The entity type is set first
    // because the equipment row follows cTipoEntidade, as the test at the equipment row shows.
    void apply(char kind)
    {
        form->cTipoEntidade = kind == 'F' ? QStringLiteral("E") : QStringLiteral("N");
        if (kind == 'F')
            form->kinds().ComGestaoEquip();
        else
            form->kinds().SemGestaoEquip();
    }
};

TEST_F(KindsTest, EachKindGivesItsOwnLayoutWhateverCameBefore)
{
    // 'G' starts from the fixture's form, so this is the general layout with no earlier kind
    // applied.
    apply('G');
    const Layout general = layout();
    EXPECT_FALSE(general.tbEnt5);
    EXPECT_TRUE(general.tbEnt3);
    EXPECT_TRUE(general.rb8 && general.rb2 && general.parish);
    EXPECT_FALSE(general.criterionJ || general.valorK20 || general.rowM4 || general.rowAPV6 || general.yearCombo);
    // These are absolute pixel tops. For example, RB3 moves from 163 here to 91 under the facility
    // kind, and the sequence loop relies on these exact values being reproduced.
    EXPECT_EQ(general.rb3Y, 163);
    EXPECT_EQ(general.rb5Y, 235);
    EXPECT_EQ(general.m5Y, 288);
    EXPECT_EQ(general.m7Y, 376);
    EXPECT_EQ(general.t6Y, 376);
    EXPECT_EQ(general.apv7Y, 376);
    EXPECT_EQ(general.eOutrosY, 269);
    EXPECT_EQ(general.gOutrosY, 460);
    EXPECT_EQ(general.t6Caption, u8("Número de entidades acolhidas e número de intercâmbios artísticos realizados *"));
    EXPECT_EQ(general.t6Hint, u8("Número de entidades acolhidas e número de intercâmbios artísticos realizados"));
    EXPECT_EQ(general.label328, u8("Máx. 10 registos"));
    EXPECT_EQ(general.criterionAHint,
              u8("a) Interesse público municipal do plano de atividades para o ano em curso e seu contributo para o "
                 "desenvolvimento artístico-cultural do Município de Selvora"));
    // The caption is the hint with " *" appended, so the two texts can only change together.
    EXPECT_EQ(general.criterionA, general.criterionAHint + u8(" *"));
    // "N": the equipment row of year 1 is there.
    EXPECT_TRUE(general.equipmentShown);
    // With the equipment row shown, the total sits at 492 and the equipment-expense row at 300.
    EXPECT_EQ(general.totalY, 492);
    EXPECT_EQ(general.equipmentY, 300);
    EXPECT_TRUE(radio("EAnosCandidatura1").checked());

    apply('F');
    const Layout facility = layout();
    EXPECT_TRUE(facility.tbEnt5);
    EXPECT_FALSE(facility.tbEnt3);
    EXPECT_FALSE(facility.rb8 || facility.rb2 || facility.parish);
    EXPECT_TRUE(facility.criterionJ && facility.valorK20 && facility.rowM4 && facility.rowAPV6);
    EXPECT_EQ(facility.rb3Y, 91);
    EXPECT_EQ(facility.rb5Y, 127);
    EXPECT_EQ(facility.m5Y, 376);
    EXPECT_EQ(facility.m7Y, 552);
    EXPECT_EQ(facility.t6Y, 464);
    EXPECT_EQ(facility.apv7Y, 552);
    EXPECT_EQ(facility.eOutrosY, 237);
    EXPECT_EQ(facility.gOutrosY, 428);
    EXPECT_EQ(facility.label328, u8("Máx. 15 registos"));
    EXPECT_EQ(facility.t6Hint,
              u8("Número de participantes no total das ações pedagógicas no ano anterior ao da candidatura"));
    EXPECT_EQ(facility.criterionAHint,
              u8("a) Interesse público municipal do plano de atividades para o(s) ano(s) a que se refere a "
                 "candidatura e seu contributo para o desenvolvimento artístico-cultural do Município de Selvora"));
    // "E": the row is gone, its text "0" and the rows below 32 higher.
    EXPECT_FALSE(facility.equipmentShown);
    // Hiding the row also writes "0" into it, so a hidden expense cannot keep a value.
    EXPECT_EQ(facility.equipmentText, u8("0"));
    // Dropping the hidden row moves both rows up by 32: 492 becomes 460 and 300 becomes 268.
    EXPECT_EQ(facility.totalY, 460);
    EXPECT_EQ(facility.equipmentY, 268);

    // Absolute positions: any sequence ends in the last kind's layout.
    for (const char *sequence : {"GG", "FG", "GFG", "FF", "GF", "FGF"}) {
        // Each letter of the sequence is applied in order, so "FGF" runs facility, then general,
        // then facility.
        for (const char *k = sequence; *k; ++k)
            apply(*k);
        // The last character decides which reference layout must result. For "GFG" this is 'G', so
        // the expected layout is the general one.
        const char last = sequence[qstrlen(sequence) - 1];
        EXPECT_EQ(layout(), last == 'F' ? facility : general) << sequence;
    }
}

TEST_F(KindsTest, HeaderTitleOnlyWithASession)
{
    // Without a session, applying either kind leaves the header title empty.
    form->cSessaoIniciada = false;
    apply('F');
    EXPECT_EQ(label("LTipoCandidatura").text(), QString());
    apply('G');
    EXPECT_EQ(label("LTipoCandidatura").text(), QString());
    form->cSessaoIniciada = true;
    apply('F');
    EXPECT_EQ(label("LTipoCandidatura").text(), u8("Entidade com gestão de equipamentos"));
    apply('G');
    EXPECT_EQ(label("LTipoCandidatura").text(), u8("Tessaria Vavevide Geral"));
}

TEST_F(KindsTest, EquipmentRowFollowsTheEntityKindNotTheLayout)
{
    // "X" is neither known type and is treated like "E": only "N" shows the row. When the row is
    // shown, the total sits at 492 with Label139 three pixels lower, at 495.
    for (const auto &[kind, shown, y] : {std::tuple{"N", true, 492}, {"E", false, 460}, {"X", false, 460}}) {
        form->cTipoEntidade = QString::fromLatin1(kind);
        edit("EDes_Equipamento1").setText(QStringLiteral("5"));
        // EquipamentoVisivelSN is called directly, so only cTipoEntidade decides the row here,
        // whatever kind layout was applied earlier.
        form->kinds().EquipamentoVisivelSN();
        EXPECT_EQ(comp("EDes_Equipamento1").visible(), shown) << kind;
        EXPECT_EQ(comp("Label50").visible(), shown) << kind;
        EXPECT_EQ(comp("EDes_Total1").top(), y) << kind;
        EXPECT_EQ(comp("Label139").top(), y + 3) << kind;
        // A shown row keeps the typed "5"; a hidden one is reset to "0".
        EXPECT_EQ(edit("EDes_Equipamento1").text(), shown ? u8("5") : u8("0")) << kind;
    }
}

TEST_F(KindsTest, HiddenEquipmentExpenseIsNoLongerCounted)
{
    apply('G');
    ASSERT_TRUE(typeInto("EDes_Equipamento1", QStringLiteral("400")));
    ASSERT_TRUE(typeInto("EDes_Atividades1", QStringLiteral("100")));
    // 400 for equipment plus 100 for activities gives a total of 500.
    ASSERT_EQ(var("EDes_Total1"), 500);
    apply('F');
    EXPECT_EQ(var("EDes_Equipamento1"), 0);
    // Switching to the facility kind zeroes the equipment expense, so the total is recomputed as 0
    // + 100 = 100. Its text uses the money display format.
    EXPECT_EQ(var("EDes_Total1"), 100);
    EXPECT_EQ(edit("EDes_Total1").text(), tv::money::displayText(100));
}

TEST_F(KindsTest, CriteriaJToLKeepTheirValuesWhileHidden)
{
    apply('F');
    radio("EValorj15").setChecked(true);
    memo("EJustificacaok").setText(u8("Receitas próprias"));
    apply('G');
    EXPECT_FALSE(comp("EValorj15").visible());
    // Hiding a criterion keeps both its checked radio and its justification text, so switching
    // back to facility restores them as they were.
    EXPECT_TRUE(radio("EValorj15").checked());
    EXPECT_EQ(memo("EJustificacaok").text(), u8("Receitas próprias"));
    apply('F');
    EXPECT_TRUE(comp("EValorj15").visible());
    EXPECT_TRUE(radio("EValorj15").checked());
    EXPECT_EQ(memo("EJustificacaok").text(), u8("Receitas próprias"));
}

TEST_F(KindsTest, FacilityCountsAreResetOnlyWhenTheKindChanges)
{
    apply('F');
    typeCount("ECodigoM4", QStringLiteral("7"));
    typeMemo("EJustificacaoM4", u8("Sete ações"));
    ASSERT_EQ(number("ECodigoM4").text(), u8("7"));
    // The same kind again (a sign-in after opening a file) keeps them.
    apply('F');
    EXPECT_EQ(number("ECodigoM4").text(), u8("7"));
    EXPECT_EQ(memo("EJustificacaoM4").text(), u8("Sete ações"));
    // The other kind resets the six counts and their justifications.
    apply('G');
    // Switching kinds resets the count to "0", clears the justification and hides it.
    EXPECT_EQ(number("ECodigoM4").text(), u8("0"));
    EXPECT_EQ(memo("EJustificacaoM4").text(), QString());
    EXPECT_FALSE(comp("EJustificacaoM4").visible());
}

TEST_F(KindsTest, FacilityKindTakesMusicOnlyWithANumberOfYears)
{
    apply('G');
    radio("RB8").setChecked(true); // dance, which the facility kind does not offer
    radio("EAnosCandidatura1").setChecked(false);
    // With no number of years chosen, the facility kind leaves dance (RB8) checked and does not
    // move the choice to music (RB1).
    apply('F');
    EXPECT_TRUE(radio("RB8").checked());
    EXPECT_FALSE(radio("RB1").checked());

    radio("EAnosCandidatura2").setChecked(true);
    // With EAnosCandidatura2 checked, the same call replaces dance with music.
    apply('F');
    EXPECT_TRUE(radio("RB1").checked());
    EXPECT_FALSE(radio("RB8").checked());

    // Theatre is offered: it stays.
    radio("RB3").setChecked(true);
    apply('F');
    // Theatre is offered by the facility kind, so it is kept as it is.
    EXPECT_TRUE(radio("RB3").checked());
}

TEST_F(KindsTest, ChoosingAModalityShowsItsTabWithEveryIndicatorReset)
{
    apply('G');
    radio("RB1").setChecked(true);
    typeCount("ECodigoM1", QStringLiteral("4"));
    typeMemo("EJustificacaoM1", u8("Quatro eventos"));
    radio("EIniciativasSM").setChecked(true);
    typeMemo("EJustificacaoM7", u8("Criação portuguesa"));
    label("LJustAutoAvalc").setText(u8("Restam 10 carateres"));
    ASSERT_TRUE(comp("EJustificacaoM1").visible());

    // Moving from RB1 to RB3 switches the modality to "T" and triggers the resets checked below.
    radio("RB3").setChecked(true);
    EXPECT_EQ(form->kinds().checkedModalityLetter(), u8("T"));
    // Walks the modality table. Only the tab whose letter is "T" may be visible, and each failure
    // names its tab.
    for (const mainform::Modality *m = mainform::modalitiesBegin(); m != mainform::modalitiesEnd(); ++m)
        EXPECT_EQ(comp(m->tab).visible(), QLatin1String(m->letter) == QLatin1String("T")) << m->tab;
    EXPECT_EQ(number("ECodigoM1").text(), u8("0"));
    EXPECT_EQ(memo("EJustificacaoM1").text(), QString());
    EXPECT_FALSE(comp("EJustificacaoM1").visible());
    // A yes/no answer is cleared, its text kept but hidden.
    EXPECT_FALSE(radio("EIniciativasSM").checked());
    EXPECT_EQ(memo("EJustificacaoM7").text(), u8("Criação portuguesa"));
    EXPECT_FALSE(comp("EJustificacaoM7").visible());
    EXPECT_FALSE(comp("Label154").visible());
    // All four character-count labels are cleared, including LJustAutoAvalc, which was set by hand
    // above.
    for (const char *counter : {"LJustM", "LJustT", "LJustOA", "LJustAutoAvalc"})
        EXPECT_EQ(label(counter).text(), QString()) << counter;

    // Checking the checked radio again changes nothing.
    typeCount("ECodigoT2", QStringLiteral("3"));
    // Checking an already checked radio is not a change of modality, so the typed 3 survives.
    radio("RB3").setChecked(true);
    EXPECT_EQ(number("ECodigoT2").text(), u8("3"));
}

TEST_F(KindsTest, ModalityLetterFollowsTheRadiosTestOrder)
{
    // Checks every radio in table order. When one radio is checked the others in its group become
    // unchecked, so the letter reported is the one for the current radio.
    for (const mainform::Modality *m = mainform::modalitiesBegin(); m != mainform::modalitiesEnd(); ++m) {
        radio(m->radio).setChecked(true);
        EXPECT_EQ(form->kinds().checkedModalityLetter(), QLatin1String(m->letter));
    }
    // RB7 is the last radio checked by the loop. Unchecking it leaves no radio checked, so the
    // letter is empty.
    radio("RB7").setChecked(false);
    EXPECT_EQ(form->kinds().checkedModalityLetter(), QString());
    // Lookup goes by letter: "D" gives the entry whose radio is RB8, and an unknown letter such as
    // "X" gives nullptr.
    EXPECT_EQ(mainform::modalityOf(u"D")->radio, QByteArray("RB8"));
    EXPECT_EQ(mainform::modalityOf(u"X"), nullptr);
}

// A count of 0 never shows its justification, whatever the order in which the kinds were laid out; a count the
// user gave keeps it shown when the facility kind is applied again.
TEST_F(KindsTest, FacilityCountsAtZeroNeverShowTheirJustification)
{
    const struct
    {
        const char *what;
        // Each case is a string of steps; every case ends in 'F', so all of them finish on the
        // facility kind.
        const char *orders; // 'S' the signed-out reset, 'G' the general kind, 'F' the facility kind
    } cases[] = {
        {"the signed-out reset, then a facility sign-in", "SF"},
        {"the signed-out reset twice, then a facility sign-in", "SSF"},
        {"general, then facility", "GF"},
        {"facility, general, facility", "FGF"},
        {"facility twice", "FF"},
        {"the signed-out reset, general, facility", "SGF"},
    };
    // These are the six facility counts with their justifications, and labels[i] belongs to
    // rows[i].
    const char *const rows[][2] = {{"ECodigoM4", "EJustificacaoM4"},     {"ECodigoM6", "EJustificacaoM6"},
                                   {"ECodigoT4", "EJustificacaoT4"},     {"ECodigoT7", "EJustificacaoT7"},
                                   {"ECodigoAPV5", "EJustificacaoAPV5"}, {"ECodigoAPV6", "EJustificacaoAPV6"}};
    const char *const labels[] = {"LJM4", "LJM6", "LJT4", "LJT7", "LJAPV5", "LJAPV6"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *o = c.orders; *o; ++o) {
            // 'S' signs out and calls RepoeForms(true) with cSessaoIniciada false, which is the
            // reset done on sign-out.
            if (*o == 'S') {
                form->cSessaoIniciada = false;
                form->session().RepoeForms(true);
            } else {
                form->cSessaoIniciada = true;
                // 'G' and 'F' sign in first, so the kind is applied with an active session.
                apply(*o);
            }
        }
        // After every sequence, each count row is visible and reads "0", while its justification
        // and label stay hidden.
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(rows[i][0]);
            EXPECT_TRUE(comp(rows[i][0]).visible());
            EXPECT_EQ(number(rows[i][0]).text(), u8("0"));
            EXPECT_FALSE(comp(rows[i][1]).visible());
            EXPECT_FALSE(comp(labels[i]).visible());
        }
    }
    // A count the user typed keeps its justification shown when the facility kind is applied again.
    typeCount("ECodigoT7", QStringLiteral("2"));
    typeMemo("EJustificacaoT7", u8("Duas"));
    // Applying the facility kind again keeps a nonzero count's justification visible and its text
    // unchanged.
    apply('F');
    EXPECT_TRUE(comp("EJustificacaoT7").visible());
    EXPECT_TRUE(comp("LJT7").visible());
    EXPECT_EQ(memo("EJustificacaoT7").text(), u8("Duas"));
}
