// The reading rules of the sections: modality, work spaces, dates of the lists, amounts under either decimal
// separator, budgets and their totals, self-evaluation, indicators and the refresh that follows them.
#include "fixture.h"
#include "mainform/money/moneyfields.h"

#include "mainform/form/clearing.h"
#include "mainform/money/money.h"

using namespace imptest;

namespace {

// Prefix of every message the run's error handler shows. The bad-number cases check that the
// message starts with it and is longer than it, so some description always follows.
const QString kErro = u8("Ocorreu um erro ao importar: ");

} // namespace

// One server modality record per case. The letter picks at most one of the eight modality radios
// and tabs. Every indicator of the other modalities is reset, whether or not a letter was
// recognised.
TEST_F(ImportTest, ModalityRecordChoosesExactLettersAndResetsEveryIndicator)
{
    // One modality record as the server sends it, with the radio, tab and years radio the form
    // must show afterwards.
    struct Case
    {
        const char *letter;
        const char *anos;
        const char *radio; // nullptr: no radio checked by the run
        const char *tab;
        // With 0 the test expects EAnosCandidatura3, the radio it checks itself before the run, so
        // an unusable years value changes nothing.
        int years; // 0: left as it was
    };
    // "TX" still lands on the theatre radio RB3 and its tab. Lowercase "d" and the empty letter
    // check no radio, though "d" still sets its two years. Years "4" is out of the three radios,
    // so the preset year stays.
    const Case cases[] = {
        {"D", "1", "RB8", "TbApoios11", 1},
        {"TX", "3", "RB3", "TbApoios6", 3},
        {"d", "2", nullptr, nullptr, 2},
        {"", "4", nullptr, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.letter);
        scriptApplication();
        answer("LeModalidade_Candidatura|123456789|2026", rec({{"anoscandidatura", u8(c.anos)},
                                                               {"tipocandidatura", u8(c.letter)},
                                                               {"numeroparticipacoes", u8("2")}}));
        answer("LeModalidade_Candidatura|123456789|2025", QString()); // the entity load's fallback finds nothing
        // The theatre indicators are not on the server this time: what the form held must be reset.
        for (int i = 1; i <= 7; ++i)
            answer(u8("LeApoio_Financeiro|123456789|T|T%1|2026").arg(i), QString());
        signInEntity();
        // Cleared after the sign-in, so that the presets set right after it are the only values
        // the import can reset. Those presets come from modalities other than the one imported.
        form->clearing().LimpaTudo();
        // Year 3 is the value the empty-letter case expects to survive. The counts and yes/no
        // radios below belong to other modalities and must come back reset.
        radio("EAnosCandidatura3").setChecked(true);
        number("ECodigoET4").setValue(5);
        number("ECodigoOA5").setValue(7);
        radio("EFolclorSET").setChecked(true);
        radio("EIniciativasNM").setChecked(true);

        ASSERT_TRUE(runImport());
        // Each radio is compared on its own: it must be checked exactly when it is the case's
        // radio, and none is checked when the case names none.
        for (const char *rb : {"RB1", "RB2", "RB3", "RB4", "RB5", "RB6", "RB7", "RB8"})
            EXPECT_EQ(radio(rb).checked(), c.radio && qstrcmp(rb, c.radio) == 0) << rb;
        // Tab visibility is checked only when a letter was recognised. With no letter the test
        // makes no claim about which tab shows.
        if (c.tab) {
            for (const char *tab : {"TbApoios4", "TbApoios11", "TbApoios5", "TbApoios6", "TbApoios7", "TbApoios8",
                                    "TbApoios9", "TbApoios10"})
                EXPECT_EQ(get<tv::TabItem>(tab).visible(), qstrcmp(tab, c.tab) == 0) << tab;
        }
        // For years 0 the expected radio is 3, the one checked before the run. Otherwise it is the
        // years the record sent: 1, 3 and 2 in the first three cases.
        for (int y = 1; y <= 3; ++y)
            EXPECT_EQ(radio(u8("EAnosCandidatura%1").arg(y)).checked(), y == (c.years ? c.years : 3)) << y;
        // These counts must be 0 in every case, including the two where no modality radio gets
        // checked.
        EXPECT_EQ(number("ECodigoET4").value(), 0);
        EXPECT_EQ(number("ECodigoOA5").value(), 0);
        for (const char *yn : {"EFolclorSET", "EFolclorNET", "EIniciativasSM", "EIniciativasNM"})
            EXPECT_FALSE(radio(yn).checked()) << yn;
        // The record's "2" reaches the participations box as the text "2". An empty value is
        // covered by the back-office clearing test instead.
        EXPECT_EQ(number("ENumeroParticipacoes").text(), u8("2"));
    }
}

// Each case scripts one section record holding a value that cannot be read. The run must end
// through its error handler with exactly one message, and the form must be left cleared.
TEST_F(ImportTest, BadNumbersOfTheSectionsEndTheRunThroughTheHandler)
{
    // A description for the trace, the key of the one call whose answer is bad, and the record's
    // fields as name/value pairs.
    struct Case
    {
        const char *what;
        const char *key;
        std::initializer_list<std::pair<const char *, QString>> record;
    };
    // The values sit just past what the reader accepts. "5-3-2019" has single-digit day and month,
    // so neither date form matches. 2101 is one past the upper bound of the accepted activity
    // years. "3,5" is not a whole count. "1,2,3" is no amount under either separator. Score 21 is
    // one above 20. Some cases leave a required element empty or absent instead.
    const Case cases[] = {
        {"years empty", "LeModalidade_Candidatura|123456789|2026", {{"tipocandidatura", u8("T")}}},
        {"row date in neither form",
         "LeAtividades_Ano_Anterior|123456789|2026|2",
         {{"evento", u8("x")}, {"data", u8("5-3-2019")}}},
        {"activity year outside 2017 to 2100",
         "LeAtividades_A_Desenvolver|123456789|2026|1",
         {{"ano_atividade", u8("2101")}, {"orcamento", u8("1,00")}}},
        {"activity year not a number",
         "LeAtividades_A_Desenvolver|123456789|2026|1",
         {{"ano_atividade", u8("dois mil")}, {"orcamento", u8("1,00")}}},
        {"budget of an action empty",
         "LeAtividades_A_Desenvolver|123456789|2026|1",
         {{"ano_atividade", u8("2026")}, {"orcamento", QString()}}},
        {"score empty", "LeAuto_Avaliacao|123456789|b|2026", {{"justificacao", u8("x")}}},
        {"score above 20", "LeAuto_Avaliacao|123456789|b|2026", {{"valor", u8("21")}}},
        {"count 3,5", "LeApoio_Financeiro|123456789|T|T2|2026", {{"numero", u8("3,5")}}},
        {"count missing", "LeApoio_Financeiro|123456789|D|D1|2026", {{"justificacao", u8("x")}}},
        {"budget amount not a number",
         "LeOrcam_Apoio_Financeiro|123456789|2026|2028",
         {{"rec_subsidios", u8("1,2,3")}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        scriptApplication();
        answer(c.key, rec(c.record));
        signInEntity();
        // Cleared after the sign-in so that only the run's own message is counted.
        dialogs.clear();
        // runImport is still expected to return true: the failure shows only through the handler's
        // message and the cleared form.
        ASSERT_TRUE(runImport());
        ASSERT_EQ(shown().size(), 1);
        EXPECT_TRUE(shown()[0].startsWith(kErro)) << shown()[0].toStdString();
        // Strictly longer than the prefix: the handler appends the error's description.
        EXPECT_GT(shown()[0].size(), kErro.size());
        // The handler cleared the form: nothing of the run stays, and the submission line is not written.
        EXPECT_EQ(dataSet("DSDesenvAnoAnt1").recordCount(), 0);
        EXPECT_EQ(dataSet("DSAcoesAnoCand3").recordCount(), 0);
        EXPECT_EQ(label("LInfo").text(), QString());
        // Back in Browse: no row is left half-inserted or half-edited after the handler cleared
        // the form.
        EXPECT_EQ(dataSet("DSAcoesAnoCand3").state(), tv::ClientDataSet::State::Browse);
    }
}

// A row date is tried day-first (dd-MM-yyyy), then year-first (yyyy-MM-dd), and a trailing time
// part is accepted. An empty date leaves the cell without a value instead of failing the run.
TEST_F(ImportTest, RowDatesReadDayFirstThenYearFirst)
{
    struct Case
    {
        const char *text;
        QDate date;
    };
    // 29-02-2024 is valid only because 2024 is a leap year. The empty text must give an invalid
    // variant, not a default date.
    const Case cases[] = {
        {"05-03-2019", QDate(2019, 3, 5)},
        {"2019-03-05", QDate(2019, 3, 5)},
        {"2019-03-05T00:00:00", QDate(2019, 3, 5)},
        {"29-02-2024", QDate(2024, 2, 29)},
        {"", QDate()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        scriptApplication();
        // The scripted record is row 2 of the list, so its values are checked at index 1 of a list
        // expected to hold three rows.
        answer("LeParticipacoes_Eventos_Camara|123456789|2026|2",
               rec({{"evento", u8("Feira")}, {"data", u8(c.text)}, {"local", u8("Praça")}}));
        signInEntity();
        ASSERT_TRUE(runImport());
        auto &ds = dataSet("DSParticipaPromovCM2");
        ASSERT_EQ(ds.recordCount(), 3);
        const QVariant d = ds.valueAt(1, ds.fieldIndex(u8("EData")));
        if (c.date.isValid())
            EXPECT_EQ(d.toDate(), c.date);
        else
            EXPECT_FALSE(d.isValid());
        // The record has no "outrasinformacoes" element, so the cell is an empty string.
        EXPECT_EQ(ds.valueAt(1, ds.fieldIndex(u8("EOutrasInformacoes"))).toString(), QString());
    }
}

// Twelve event rows arrive in the server's order, with no cap applied by the import. The actions
// list ends at the first row number the server has nothing for. A list the server has no rows for
// drops the rows the user had and answers "Não".
TEST_F(ImportTest, ListsKeepTheServersOrderAndHaveNoLimitOfTheirOwn)
{
    scriptApplication();
    // Rows 1 to 12 each have a record; the list is read row by row until an answer comes back
    // empty.
    for (int i = 1; i <= 12; ++i)
        answer(u8("LeAtividades_Ano_Anterior|123456789|2026|%1").arg(i),
               rec({{"evento", u8("E%1").arg(i)}, {"data", u8("01-01-2025")}}));
    answer("LeAtividades_A_Desenvolver|123456789|2026|1",
           rec({{"acoesdesenvolver", u8("Só uma")}, {"ano_atividade", u8("2026")}, {"orcamento", u8("1500,75")}}));
    // The empty answer for row 2 ends the actions list, so row 3's record is never read: the count
    // below is 1, not 2.
    answer("LeAtividades_A_Desenvolver|123456789|2026|2", QString());
    answer("LeAtividades_A_Desenvolver|123456789|2026|3", rec({{"acoesdesenvolver", u8("Depois do buraco")}}));
    signInEntity();
    // Rows the entity user had go, also in a list the server has no row for.
    auto &others = dataSet("DSOutros4");
    // An empty answer for the first row of the other supports, so this list imports with no rows
    // at all.
    answer("LeApoio_Ano_Anterior_Outros|123456789|1|2026", QString());
    others.append();
    others.setValue(u8("EEntidade"), u8("Antiga"));
    others.post();

    ASSERT_TRUE(runImport());
    auto &events = dataSet("DSDesenvAnoAnt1");
    // All twelve are kept: the form's limit of ten only disables the add button and does not trim
    // an import.
    ASSERT_EQ(events.recordCount(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(events.valueAt(i, events.fieldIndex(u8("EEvento"))).toString(), u8("E%1").arg(i + 1));
    // Twelve rows is more than ten: the list takes no more rows.
    EXPECT_FALSE(get<tv::Button>("BtADesenvAnoAnt1").enabled());
    auto &actions = dataSet("DSAcoesAnoCand3");
    ASSERT_EQ(actions.recordCount(), 1);
    // The comma amount "1500,75" is read as 1500.75.
    EXPECT_DOUBLE_EQ(actions.valueAt(0, actions.fieldIndex(u8("EOrcamento"))).toDouble(), 1500.75);
    // The user's "Antiga" row is gone. An empty list also switches the question to "Não" and hides
    // the grid.
    EXPECT_EQ(others.recordCount(), 0);
    EXPECT_TRUE(radio("EOutrosN").checked());
    EXPECT_FALSE(radio("EOutrosS").checked());
    EXPECT_FALSE(get<tv::Grid>("GOutros4").visible());
}

// Every import numbers its rows from 1, as a fresh form does, however many imports the run made before.
TEST_F(ImportTest, RowNumbersStartAtOneOnEveryImport)
{
    scriptApplication();
    for (int i = 1; i <= 3; ++i) {
        answer(u8("LeAtividades_Ano_Anterior|123456789|2026|%1").arg(i),
               rec({{"evento", u8("E%1").arg(i)}, {"data", u8("01-01-2025")}}));
        answer(u8("LeParticipacoes_Eventos_Camara|123456789|2026|%1").arg(i),
               rec({{"evento", u8("P%1").arg(i)}, {"data", u8("01-01-2025")}}));
    }
    signInEntity();
    // Four imports into the same form, one after another. Each must renumber from 1 rather than
    // continue from the previous run's rows.
    for (int run = 1; run <= 4; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(runImport());
        for (const char *name : {"DSDesenvAnoAnt1", "DSParticipaPromovCM2"}) {
            auto &ds = dataSet(name);
            ASSERT_EQ(ds.recordCount(), 3) << name;
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(ds.valueAt(i, ds.fieldIndex(u8("ENumero"))).toInt(), i + 1) << name;
        }
    }
}

// An imported empty count shows 0 with its mark beside the rows read; the clearing of a back-office sign-in leaves
// neither rows nor mark.
TEST_F(ImportTest, TheClearingOfABackOfficeSignInTakesTheCountsMarkAway)
{
    scriptApplication();
    // "numeroparticipacoes" is present but empty: the box shows 0 and its error mark is raised.
    answer("LeModalidade_Candidatura|123456789|2026",
           rec({{"anoscandidatura", u8("1")}, {"tipocandidatura", u8("M")}, {"numeroparticipacoes", QString()}}));
    // Rows 1 and 2 have records and row 3 answers empty, so two rows are imported.
    for (int i = 1; i <= 3; ++i)
        answer(u8("LeParticipacoes_Eventos_Camara|123456789|2026|%1").arg(i),
               i <= 2 ? rec({{"evento", u8("P%1").arg(i)}, {"data", u8("01-01-2025")}}) : QString());
    signInBackOffice();
    ASSERT_TRUE(runImport());
    ASSERT_EQ(dataSet("DSParticipaPromovCM2").recordCount(), 2);
    ASSERT_TRUE(get<tv::Label>("ErroENumeroParticipacoes").visible());
    form->clearing().LimpaTudo(); // as a back-office sign-in clears the form
    EXPECT_EQ(dataSet("DSParticipaPromovCM2").recordCount(), 0);
    // After the clearing the box reads "0" again but without the mark, so the clearing hides it as
    // well as resetting the value.
    EXPECT_EQ(number("ENumeroParticipacoes").text(), u8("0"));
    EXPECT_FALSE(get<tv::Label>("ErroENumeroParticipacoes").visible());
}

// The occupation letter of space row 4 is trimmed before it is matched. "A" and an empty value
// pick the first radio, "C" the second and "P" the third. Lowercase and unknown letters pick none.
// The row's radios and label stay visible either way.
TEST_F(ImportTest, WorkSpacesReadTrimmedOccupationsAndLeaveRowsWithoutARecord)
{
    struct Case
    {
        const char *occupation;
        // Index 1 to 3 of ETipoOcupacao41..43 expected checked; 0 means none of them.
        int radio; // 0: none
    };
    // " P " shows the trimming. "p" shows that the match is case-sensitive. An empty occupation
    // behaves like "A".
    const Case cases[] = {{"", 1}, {"A", 1}, {"C", 2}, {" P ", 3}, {"p", 0}, {"X", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.occupation);
        scriptApplication();
        answer("LeEspacos_Trabalho|123456789|O|2026|4",
               rec({{"morada", u8("Outro espaço")}, {"tipoocupacao", u8(c.occupation)}, {"cedidocamara", u8(" S ")}}));
        // The seat is lent by the municipality: a record saying "N" leaves the box ticked.
        answer("LeEspacos_Trabalho|123456789|S|2026|1",
               rec({{"morada", u8("Sede")}, {"tipoocupacao", u8("C")}, {"cedidocamara", u8("N")}}));
        signInEntity();
        // Presets on rows 1 and 2 that the import must, or must not, touch: a ticked seat box, and
        // a row 2 address and occupation with no server record behind them.
        form->clearing().LimpaTudo();
        radio("ETipoOcupacao12").setChecked(true);
        get<tv::CheckBox>("ECedidoCamara1").setChecked(true);
        edit("ETipo2").setText(u8("Sala que o servidor não tem"));
        radio("ETipoOcupacao21").setChecked(true);

        ASSERT_TRUE(runImport());
        // The "N" in the seat's record does not untick the box.
        EXPECT_TRUE(get<tv::CheckBox>("ECedidoCamara1").checked());
        EXPECT_EQ(edit("ETipo4").text(), u8("Outro espaço"));
        // All three radios are checked for visibility, so none is hidden by an occupation that
        // matched nothing.
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(radio(u8("ETipoOcupacao4%1").arg(k)).checked(), k == c.radio) << k;
            EXPECT_TRUE(radio(u8("ETipoOcupacao4%1").arg(k)).visible()) << k;
        }
        EXPECT_TRUE(label("LTipo4").visible());
        // No record for rehearsals: the row keeps the address and the occupation the user had.
        EXPECT_EQ(edit("ETipo2").text(), u8("Sala que o servidor não tem"));
        EXPECT_TRUE(radio("ETipoOcupacao21").checked());
    }
}

// The import test fixture run once per decimal separator of the environment.
class ImportAmounts : public ImportTest, public ::testing::WithParamInterface<char>
{
};

// Every test of the suite runs twice: once with a comma and once with a point as the environment's
// decimal separator.
INSTANTIATE_TEST_SUITE_P(DecimalSeparators, ImportAmounts, ::testing::Values(',', '.'));

TEST_P(ImportAmounts, AmountsAreReadWhateverTheDecimalSeparatorAndTotalsAreRecomputed)
{
    // Set before the application is scripted and the form is used, so both typing and display
    // follow this separator.
    const QChar sep = QLatin1Char(GetParam());
    tv::env().setDecimalSeparator(sep);
    scriptApplication();
    answer("LeAtividades_A_Desenvolver|123456789|2026|2",
           rec({{"ano_atividade", u8("2026")}, {"orcamento", u8("1234,5")}}));
    answer("LeAtividades_A_Desenvolver|123456789|2026|3", QString());
    answer("LeModalidade_Candidatura|123456789|2026",
           rec({{"anoscandidatura", u8("3")}, {"tipocandidatura", u8("T")}, {"numeroparticipacoes", u8("3")}}));
    signInEntity();
    form->clearing().LimpaTudo();
    radio("EAnosCandidatura3").setChecked(true);
    // Year 3 has no record: what it held stays, an amount of a thousand or more included.
    edit("ERec_Subsidios3").setText(QStringLiteral("2500") + sep + QStringLiteral("4"));
    // Leaving the box turns the typed text into the field's value and redisplays it in money
    // format. The assertion checks that display before the run starts.
    form->money().Exit(QStringLiteral("ERec_Subsidios3"));
    ASSERT_EQ(edit("ERec_Subsidios3").text(), tv::money::displayText(2500.4));

    ASSERT_TRUE(runImport());
    // The expected display of each amount, so the boxes are compared with the form's own money
    // format, thousands grouping included.
    auto money = [](double v) { return tv::money::displayText(v); };

    struct Expected
    {
        const char *edit;
        double value;
    };
    // The seven supports sum to 0 + 1234.5 + 0.1 + 0 + 10 + 1234567.89 + 5 = 1235817.49, which is
    // what ETotal must hold and show.
    const Expected supports[] = {
        {"EFundosEuropeus", 0}, {"EAdministracaoCentral", 1234.5},
        {"EOCamarasRS", 0.1},   {"EOCamarasExRS", 0},
        {"EJFreguesias", 10},   {"EMecenatoPatrocinios", 1234567.89},
        {"EOutros", 5},         {"ETotal", 1235817.49}, // the sum of the seven, not the record's 99,99
    };
    for (const Expected &e : supports) {
        // Both the value behind the box and its displayed text are compared, so a right value with
        // a stale display would fail.
        EXPECT_DOUBLE_EQ(var(e.edit), e.value) << e.edit;
        EXPECT_EQ(edit(e.edit).text(), money(e.value)) << e.edit;
    }
    EXPECT_EQ(memo("EDescricaoOutros").text(), u8("Rifas"));
    EXPECT_TRUE(memo("EDescricaoOutros").visible());

    // Year 1 receipts: 100 + 200.25 + 1000 + 0 = 1300.25, with the balance of 12.5 not counted.
    // Year 1 expenses: 50 + 300 + 2.68 = 352.68. Year 3 keeps the 2500.4 typed before the run, and
    // its expenses total 0.
    const Expected budget[] = {
        {"ESld_AnoAnterior", 12.5},  {"ERec_Quotizacoes1", 100},  {"ERec_IniciativasRealizadas1", 200.25},
        {"ERec_Subsidios1", 1000},   {"ERec_OutrasReceitas1", 0}, // missing element: 0
        {"ERec_Total1", 1300.25},                                 // not the record's 1,00
        {"EDes_Equipamento1", 50},   {"EDes_Atividades1", 300},   {"EDes_Publicidade1", 2.68},
        {"EDes_Total1", 352.68},     {"ERec_Quotizacoes2", 110},  {"ERec_Total2", 110},
        {"EDes_OutrasDespesas2", 7}, {"EDes_Total2", 7}, // year 2 never touches the balance or the equipment of year 1
        {"ERec_Subsidios3", 2500.4}, {"ERec_Total3", 2500.4},     {"EDes_Total3", 0},
    };
    for (const Expected &e : budget) {
        // EXPECT_NEAR rather than an exact compare, because the totals are sums of doubles.
        EXPECT_NEAR(var(e.edit), e.value, 1e-9) << e.edit;
        EXPECT_EQ(edit(e.edit).text(), money(e.value)) << e.edit;
    }
    auto &actions = dataSet("DSAcoesAnoCand3");
    ASSERT_EQ(actions.recordCount(), 2);
    // The second action row holds the comma amount "1234,5" read under either separator.
    EXPECT_DOUBLE_EQ(actions.valueAt(1, actions.fieldIndex(u8("EOrcamento"))).toDouble(), 1234.5);
    // SimboloDecimal reports the separator the environment was given for this run.
    EXPECT_EQ(mainform::Import::SimboloDecimal(), QString(sep));
}

// With an empty answer for the previous year's supports, the amounts and description the user
// typed survive the import. The total is recomputed from them: 1234567.5 + 20 = 1234587.5.
TEST_F(ImportTest, SupportsWithoutARecordKeepTheUsersAmounts)
{
    scriptApplication();
    answer("LeApoio_Ano_Anterior|123456789|2026", QString());
    signInEntity();
    // The years the server has (a change of years resets every amount, the supports included).
    radio("EAnosCandidatura2").setChecked(true);
    edit("EMecenatoPatrocinios").setText(u8("1234567,5"));
    // Leaving the box stores the typed comma amount as 1234567.5, as a user's exit from it would.
    form->money().Exit(QStringLiteral("EMecenatoPatrocinios"));
    edit("EOutros").setText(u8("20"));
    form->money().Exit(QStringLiteral("EOutros"));
    memo("EDescricaoOutros").setText(u8("Quermesse"));

    ASSERT_TRUE(runImport());
    // The completion message is the only dialog, so the missing supports record is no error.
    EXPECT_EQ(shown(), QStringList{u8("Importação concluída!")});
    EXPECT_DOUBLE_EQ(var("EMecenatoPatrocinios"), 1234567.5);
    EXPECT_EQ(edit("EMecenatoPatrocinios").text(), tv::money::displayText(1234567.5));
    EXPECT_DOUBLE_EQ(var("ETotal"), 1234587.5);
    EXPECT_EQ(edit("ETotal").text(), tv::money::displayText(1234587.5));
    EXPECT_EQ(memo("EDescricaoOutros").text(), u8("Quermesse"));
    EXPECT_TRUE(label("Label63").visible());
}

// The server's texts follow the rule of a paste, for an entity user and for the back office: a line break in a
// one-line box becomes a blank, a vertical tab a memo's line break, the other control characters go, a tab stays;
// the list rows keep their line breaks, as their memos write them.
TEST_F(ImportTest, TextsFromTheServerKeepToTheRuleOfAPaste)
{
    // The same answers are imported once under an entity sign-in and once under the back office.
    // The conversion must not depend on who imports.
    for (const bool backOffice : {false, true}) {
        SCOPED_TRACE(backOffice ? "back office" : "entity user");
        // The first pass's scripted answers are dropped before the second pass scripts its own.
        clearAnswers();
        scriptApplication();
        answer("LeEntidade|123456789", rec({{"nif", kNif},
                                            {"nomeentidade", u8("Associação\r\nTeste")},
                                            {"morada", u8("Rua\tDireita")},
                                            {"tipoentidade", u8("N")}}));
        // The vertical tab becomes a memo line break and the control character \x01 is removed:
        // "Fundada\v1990\x01." arrives as "Fundada\r\n1990.".
        answer("LeEntidadeHistorial|123456789", u8("Fundada\v1990\x01."));
        answer("LeAtividades_Ano_Anterior|123456789|2026|1",
               rec({{"evento", u8("Evento\n1")}, {"data", u8("11-01-2025")}, {"outrasinformacoes", u8("Info\r1")}}));
        if (backOffice)
            signInBackOffice();
        else
            signInEntity();

        ASSERT_TRUE(runImport());
        // The "\r\n" pair in a one-line box becomes a single blank, not two.
        EXPECT_EQ(edit("ENomeEntidade").text(), u8("Associação Teste"));
        EXPECT_EQ(edit("EMorada").text(), u8("Rua\tDireita"));
        EXPECT_EQ(memo("EHistorial").text(), u8("Fundada\r\n1990."));
        auto &events = dataSet("DSDesenvAnoAnt1");
        ASSERT_EQ(events.recordCount(), 3);
        // A lone "\n" and a lone "\r" in a list row both become "\r\n", as the row's memo writes a
        // line break.
        EXPECT_EQ(events.valueAt(0, events.fieldIndex(u8("EEvento"))).toString(), u8("Evento\r\n1"));
        EXPECT_EQ(events.valueAt(0, events.fieldIndex(u8("EOutrasInformacoes"))).toString(), u8("Info\r\n1"));
        EXPECT_EQ(events.valueAt(1, events.fieldIndex(u8("EEvento"))).toString(), u8("Evento 2"));
    }
}
