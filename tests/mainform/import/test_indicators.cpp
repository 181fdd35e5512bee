// Self-evaluation, the fifty indicators of all modalities and the refresh of the form after them.
#include "fixture.h"
#include "mainform/form/clearing.h"

using namespace imptest;

TEST_F(ImportTest, SelfEvaluationSelectsTheScoreAndAsksForJToLOnlyForTheFacilityKind)
{
    // Each kind runs the same script; LimpaTudo at the end of the pass clears the form so the
    // user's picks from the N pass cannot leak into the E pass.
    for (const QChar kind : {QLatin1Char('N'), QLatin1Char('E')}) {
        SCOPED_TRACE(kind.toLatin1());
        scriptApplication();
        // The leading zero in "07" must still select radio 7; the loop below checks that only
        // EValora7 of 0 to 20 is set, so the user's 19 must be cleared.
        answer("LeAuto_Avaliacao|123456789|a|2026", rec({{"valor", u8("07")}, {"justificacao", u8("Sete")}}));
        answer("LeAuto_Avaliacao|123456789|d|2026", QString());
        // Both kinds get j, k and l answered with 20; only the kind decides whether they are read
        // at all.
        for (QChar x : u8("jkl"))
            answer(u8("LeAuto_Avaliacao|123456789|") + x + u8("|2026"), rec({{"valor", u8("20")}}));
        signInEntity(kind);
        radio("EValord3").setChecked(true);
        memo("EJustificacaod").setText(u8("Do utilizador"));
        // Set before the run so the check below proves the server's score replaces a user's choice
        // instead of sitting beside it.
        radio("EValora19").setChecked(true);

        ASSERT_TRUE(runImport());
        for (int v = 0; v <= 20; ++v)
            EXPECT_EQ(radio(u8("EValora%1").arg(v)).checked(), v == 7) << v;
        EXPECT_EQ(memo("EJustificacaoa").text(), u8("Sete"));
        // No record for "d": the user's score and text stay.
        EXPECT_TRUE(radio("EValord3").checked());
        EXPECT_EQ(memo("EJustificacaod").text(), u8("Do utilizador"));
        const bool facility = kind == QLatin1Char('E');
        for (QChar x : u8("jkl")) {
            // Reading j to l and setting their radios follow the facility kind together: for N
            // there is no call and EValorj20 to EValorl20 stay unchecked.
            EXPECT_EQ(called(u8("LeAuto_Avaliacao|123456789|") + x), facility);
            EXPECT_EQ(radio(u8("EValor") + x + u8("20")).checked(), facility);
        }
        // 1996 is what is left after the four characters of "Sete", which puts the counter's limit
        // at 2000.
        EXPECT_EQ(label("LJustAutoAvala").text(), u8("Restam 1996 carateres"));
        form->clearing().LimpaTudo();
    }
}

// The script's chosen modality stays as it is; the extra music and other-association answers test
// that indicators outside it are read and filled anyway.
TEST_F(ImportTest, AllFiftyIndicatorsAreReadWhateverTheModality)
{
    scriptApplication();
    // Music on the server besides theatre: both are filled, only the chosen modality's tab is shown.
    for (int i = 1; i <= 6; ++i)
        answer(u8("LeApoio_Financeiro|123456789|M|M%1|2026").arg(i),
               rec({{"numero", QString::number(i)}, {"justificacao", u8("Música %1").arg(i)}}));
    // "S" in questao is the yes answer that must check EIniciativasSM and show the M7 memo.
    answer("LeApoio_Financeiro|123456789|M|M7|2026", rec({{"questao", u8("S")}, {"justificacao", u8("Sim, M7")}}));
    answer("LeApoio_Financeiro|123456789|O|O5|2026", rec({{"numero", u8("1")}, {"justificacao", u8("Só O5")}}));
    signInEntity();

    ASSERT_TRUE(runImport());
    // section(u'|', 2, 3) keeps the letter and the code of each key, e.g.
    // "LeApoio_Financeiro|123456789|M|M1|2026" gives "M|M1".
    QStringList indicatorCalls;
    for (const QString &c : calls)
        if (c.startsWith(u8("LeApoio_Financeiro|")))
            indicatorCalls << c.section(u'|', 2, 3);
    QStringList expected;
    // 7+5+7+7+7+7+5+5 gives 50 calls, in this fixed order of letters, whatever the modality.
    for (const auto &[letter, count] :
         {std::pair{'M', 7}, {'D', 5}, {'E', 7}, {'T', 7}, {'A', 7}, {'P', 7}, {'C', 5}, {'O', 5}})
        for (int i = 1; i <= count; ++i)
            expected << QStringLiteral("%1|%1%2").arg(QLatin1Char(letter)).arg(i);
    EXPECT_EQ(indicatorCalls, expected);

    EXPECT_EQ(number("ECodigoM4").value(), 4);
    EXPECT_TRUE(memo("EJustificacaoM4").visible());
    EXPECT_TRUE(radio("EIniciativasSM").checked());
    EXPECT_EQ(memo("EJustificacaoM7").text(), u8("Sim, M7"));
    EXPECT_TRUE(memo("EJustificacaoM7").visible());
    EXPECT_TRUE(label("Label154").visible());
    // Filling other modalities' boxes must not change which tab is visible: TbApoios4 stays hidden
    // while TbApoios6 shows.
    EXPECT_FALSE(get<tv::TabItem>("TbApoios4").visible());
    EXPECT_TRUE(get<tv::TabItem>("TbApoios6").visible());
    // Only O5 of the other associations has a count: its memo and the tab's notice show.
    EXPECT_TRUE(memo("EJustificacaoOA5").visible());
    EXPECT_FALSE(memo("EJustificacaoOA4").visible());
    EXPECT_TRUE(label("Label296").visible());
    // Dance has nothing: hidden notice, memos hidden and empty.
    EXPECT_FALSE(label("Label76").visible());
    EXPECT_FALSE(memo("EJustificacaoD1").visible());
}

// Each row pairs one server answer with the box it lands in, whether its memo shows, and the memo
// text left afterwards.
TEST_F(ImportTest, IndicatorValuesFollowTheirBoxesAndAnswers)
{
    struct Case
    {
        const char *code;   // wire code
        const char *memo;   // its justification
        const char *box;    // count box, or the "Sim" radio
        const char *no;     // "Não" radio of a question
        const char *numero; // nullptr: element missing
        const char *questao;
        double value;
        bool yes;
        bool shown;
        const char *memoText;
    };
    // 12000 ends as 9999, a negative count ends as 0, " 5 " is trimmed to 5; only an exact "S"
    // checks "Sim", so "s" and " S" count as "Não".
    const Case cases[] = {
        {"E1", "EJustificacaoET1", "ECodigoET1", nullptr, "12000", "", 9999, false, true, "J"},
        {"E2", "EJustificacaoET2", "ECodigoET2", nullptr, "-3", "", 0, false, false, ""},
        {"E3", "EJustificacaoET3", "ECodigoET3", nullptr, "0", "", 0, false, false, ""},
        {"E4", "EJustificacaoET4", "ECodigoET4", nullptr, " 5 ", "", 5, false, true, "J"},
        {"E5", "EJustificacaoET5", "EFolclorSET", "EFolclorNET", nullptr, "S", 0, true, true, "J"},
        {"E6", "EJustificacaoET6", "EiniciatSET", "EiniciatNET", nullptr, "s", 0, false, false, "J"},
        {"E7", "EJustificacaoET7", "EMuseuSET", "EMuseuNET", "0", " S", 0, false, false, "J"},
    };
    scriptApplication();
    // tipocandidatura "E" picks the modality whose indicators these cases use, so TbApoios5 must
    // show.
    answer("LeModalidade_Candidatura|123456789|2026",
           rec({{"anoscandidatura", u8("1")}, {"tipocandidatura", u8("E")}, {"numeroparticipacoes", u8("0")}}));
    for (const Case &c : cases) {
        // With numero null the record is built without that element, which the E5 and E6 question
        // rows rely on.
        if (c.numero)
            answer(u8("LeApoio_Financeiro|123456789|E|") + u8(c.code) + u8("|2026"),
                   rec({{"numero", u8(c.numero)}, {"questao", u8(c.questao)}, {"justificacao", u8("J")}}));
        else
            answer(u8("LeApoio_Financeiro|123456789|E|") + u8(c.code) + u8("|2026"),
                   rec({{"questao", u8(c.questao)}, {"justificacao", u8("J")}}));
    }
    signInEntity();
    ASSERT_TRUE(runImport());
    ASSERT_EQ(shown(), QStringList{u8("Importação concluída!")});
    EXPECT_TRUE(get<tv::TabItem>("TbApoios5").visible());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // Question rows are checked through their two radios, which must always be opposite; count
        // rows through the number box.
        if (c.no) {
            EXPECT_EQ(radio(c.box).checked(), c.yes);
            EXPECT_EQ(radio(c.no).checked(), !c.yes);
        } else {
            EXPECT_EQ(number(c.box).value(), c.value);
        }
        EXPECT_EQ(memo(c.memo).visible(), c.shown);
        // A hidden answer keeps its justification; a count of 0 loses it.
        EXPECT_EQ(memo(c.memo).text(), u8(c.memoText));
    }
    // The notice is expected visible here, as E1, E4 and E5 carry values.
    EXPECT_TRUE(label("Label243").visible());
}

// Each case sets how many rows each list gets from the server and the participation count that
// bounds the participations list.
TEST_F(ImportTest, RefreshClosesOnlyListsAtTheirLimit)
{
    struct Case
    {
        const char *what;
        int events;
        int actions;
        int others;
        const char *participationCount;
        int participations;
        bool eventsAdd; // enabled after the import (it was enabled before)
        bool actionsAdd;
        bool othersAdd;
        bool participationsAdd;
        int participationsKept;
    };
    // Events and actions close at 10, other supports at 5, participations at the read count: with
    // "0" the three server rows are dropped and their add button closes.
    const Case cases[] = {
        {"at the limits", 10, 10, 5, "10", 10, false, false, false, false, 10},
        // Lists above their limit take no more rows either.
        {"below and above", 9, 11, 6, "10", 4, true, false, false, true, 4},
        {"participations 0", 1, 1, 1, "0", 3, true, true, true, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        scriptApplication();
        answer("LeModalidade_Candidatura|123456789|2026", rec({{"anoscandidatura", u8("1")},
                                                               {"tipocandidatura", u8("M")},
                                                               {"numeroparticipacoes", u8(c.participationCount)}}));
        // Rows 1 to n get the record and row n+1 an empty answer, which ends the read of that
        // list.
        auto rows = [&](const char *op, int n, std::initializer_list<std::pair<const char *, QString>> record) {
            for (int i = 1; i <= n + 1; ++i)
                answer(u8(op).arg(i), i <= n ? rec(record) : QString());
        };
        rows("LeAtividades_Ano_Anterior|123456789|2026|%1", c.events, {{"evento", u8("e")}});
        rows("LeAtividades_A_Desenvolver|123456789|2026|%1", c.actions,
             {{"ano_atividade", u8("2026")}, {"orcamento", u8("1,00")}});
        rows("LeApoio_Ano_Anterior_Outros|123456789|%1|2026", c.others, {{"entidade", u8("x")}});
        rows("LeParticipacoes_Eventos_Camara|123456789|2026|%1", c.participations, {{"evento", u8("p")}});
        signInEntity();
        // All four add buttons are enabled before the run, so a disabled one afterwards was closed
        // by the refresh.
        for (const char *b : {"BtADesenvAnoAnt1", "BtAAcoesAnoCand3", "BtAOutros4", "BtAParticipaPromovCM2"})
            get<tv::Button>(b).setEnabled(true);
        ASSERT_EQ(linhas(), 10);

        ASSERT_TRUE(runImport());
        EXPECT_EQ(get<tv::Button>("BtADesenvAnoAnt1").enabled(), c.eventsAdd);
        EXPECT_EQ(get<tv::Button>("BtAAcoesAnoCand3").enabled(), c.actionsAdd);
        EXPECT_EQ(get<tv::Button>("BtAOutros4").enabled(), c.othersAdd);
        EXPECT_EQ(get<tv::Button>("BtAParticipaPromovCM2").enabled(), c.participationsAdd);
        EXPECT_EQ(dataSet("DSParticipaPromovCM2").recordCount(), c.participationsKept);
        // The participations grid and its remove button show only when rows were kept.
        EXPECT_EQ(get<tv::Grid>("GParticipaPromovCM2").visible(), c.participationsKept > 0);
        // Rows to update and remove: the buttons follow the rows.
        EXPECT_TRUE(get<tv::Button>("BtUDesenvAnoAnt1").enabled());
        EXPECT_EQ(get<tv::Button>("BtRParticipaPromovCM2").enabled(), c.participationsKept > 0);
        // The grids stay read-only in every case, whatever the row counts.
        for (const char *g : {"GDesenvAnoAnt1", "GParticipaPromovCM2", "GAcoesAnoCand3", "GOutros4"})
            EXPECT_TRUE(get<tv::Grid>(g).readOnly()) << g;
        form->clearing().LimpaTudo();
    }
}
