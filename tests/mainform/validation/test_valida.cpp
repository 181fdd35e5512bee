// The whole-form validation: the lines it finds, their order, the result panel and state, the amounts it reads
// again, the texts it normalises.
#include "fixture.h"
#include "mainform/money/money.h"
#include "mainform/validation/validation.h"
#include "platform/text/conversion.h"
#include <functional>

namespace {

// Prefixes of the messages for grid rows; the field name, the row number and the complaint follow
// the "[".
const char *const kActivities = "Nas principais ações desenvolvidas no ano anterior ao da candidatura o campo [";
const char *const kParticipations = "Nas participação em eventos promovidos pela Câmara Municipal de Selvora o campo [";

// Builds an ErrorLine in the order message, class name, control, which is the order in which
// lines() is compared.
ErrorLine line(const char *message, const char *className, const char *control)
{
    return {u8(message), u8(className), u8(control)};
}

// Overload for messages assembled at run time from a prefix, such as placeEmpty.
ErrorLine line(const QString &message, const char *className, const char *control)
{
    return {message, u8(className), u8(control)};
}

} // namespace

// On a complete application validation lists no lines, sets the state to "S", opens the panel to
// 130 rather than leaving it collapsed, and shows the success title.
TEST_F(ValidationTest, CompleteApplicationPasses)
{
    fillValid();
    form->validation().Valida();
    EXPECT_EQ(lines(), std::vector<ErrorLine>{});
    EXPECT_EQ(form->vPermiteSubmissao, QStringLiteral("S"));
    EXPECT_EQ(panelHeight(), 130);
    EXPECT_EQ(result().text(), u8("Validação efetuada sem erros!"));
    EXPECT_EQ(result().fontColor(), QColor::fromRgba(0xFF008000));
}

// Each case changes one thing on a complete application and lists exactly the lines it must give.
TEST_F(ValidationTest, LinesForOneProblem)
{
    // what labels the trace, change is applied on top of fillValid, and expected holds the exact
    // lines in their exact order.
    struct Case
    {
        const char *what;
        std::function<void(ValidationTest &)> change;
        std::vector<ErrorLine> expected;
    };
    const auto setText = [](const char *name, const char *text) {
        return [=](ValidationTest &t) { t.edit(name).setText(u8(text)); };
    };
    // Rebuilds the activity list with one valid row followed by the given one, so every message
    // names "linha 2"; an empty QVariant leaves that row's date unset.
    const auto activityRow = [](const QVariant &date, const char *place) {
        return [=](ValidationTest &t) {
            auto &ds = t.dataSet("DSDesenvAnoAnt1");
            ds.emptyDataSet();
            addEvent(ds, QStringLiteral("Festival"), QDate(2025, 1, 1), QStringLiteral("Praça"));
            addEvent(ds, QStringLiteral("Concerto"), date, u8(place));
        };
    };
    const QString placeEmpty = u8(kActivities) + u8("Local] na linha 2, tem que ser preenchido");
    const QString dateEmpty = u8(kActivities) + u8("Data] na linha 2, tem que ser preenchido");
    const QString dateYear = u8(kActivities) + u8("Data] na linha 2, só pode ser do ano anterior");

    const std::vector<Case> cases = {
        // Identification checks.
        {"NIF check digit", setText("ENIF", "123456780"), {line("O NIF introduzido não é válido!", "TEdit", "ENIF")}},
        {"NIF first digit", setText("ENIF", "312345678"), {line("O NIF introduzido não é válido!", "TEdit", "ENIF")}},
        {"NIF of another entity while signed in",
         [](ValidationTest &t) {
             // Once signed in, the entered NIF must match LContribuinte; the next case shows that
             // fillValid's NIF is 123456789, so 500000000 gives the mismatch line.
             t.form->cSessaoIniciada = true;
             t.get<tv::Label>("LContribuinte").setText(QStringLiteral("500000000"));
         },
         {line("O NIF inserido não é igual ao da identidade que iniciou sessão.", "TEdit", "ENIF")}},
        {"NIF of the signed-in entity",
         [](ValidationTest &t) {
             t.form->cSessaoIniciada = true;
             t.get<tv::Label>("LContribuinte").setText(QStringLiteral("123456789"));
         },
         {}},
        {"NIF of another entity while signed out",
         [](ValidationTest &t) { t.get<tv::Label>("LContribuinte").setText(QStringLiteral("500000000")); },
         {}},
        {"invalid NIF while signed in gives one line",
         [](ValidationTest &t) {
             // An invalid NIF gives only the validity line, without the mismatch line as well,
             // even though it differs from the signed-in 123456789.
             t.form->cSessaoIniciada = true;
             t.get<tv::Label>("LContribuinte").setText(QStringLiteral("123456789"));
             t.edit("ENIF").setText(QStringLiteral("123456788"));
         },
         {line("O NIF introduzido não é válido!", "TEdit", "ENIF")}},
        {"IBAN",
         setText("EIBAN", "PT51000201231234567890154"),
         {line("O IBAN introduzido não é válido!", "TEdit", "EIBAN")}},
        {"NISS", setText("ENISS", "21234567894"), {line("O NISS introduzido não é válido!", "TEdit", "ENISS")}},
        {"e-mail",
         setText("EEmail", "geral@associacao"),
         {line("O e-mail introduzido não é válido!", "TEdit", "EEmail")}},
        {"postal code, first part",
         setText("ECodigoPostal1", "400"),
         {line("O Código postal introduzido não é válido!", "TEdit", "ECodigoPostal1")}},
        {"postal code, second part",
         setText("ECodigoPostal2", "12"),
         {line("O Código postal introduzido não é válido!", "TEdit", "ECodigoPostal2")}},
        {"postal code defaults pass",
         [](ValidationTest &t) {
             // All-zero postal codes pass the format check.
             t.edit("ECodigoPostal1").setText(QStringLiteral("0000"));
             t.edit("ECodigoPostal2").setText(QStringLiteral("000"));
         },
         {}},
        // Mandatory inputs.
        {"edit of blanks only",
         setText("ENomeEntidade", "  \t "),
         {line("[Nome da entidade] não pode estar vazio!", "TEdit", "ENomeEntidade")}},
        {"empty NIF: the emptiness line only",
         setText("ENIF", ""),
         {line("[NIF] não pode estar vazio!", "TEdit", "ENIF")}},
        {"hidden edit",
         [](ValidationTest &t) {
             // Hidden edits are skipped even when empty.
             t.edit("ENomeEntidade").setText(QString());
             t.edit("ENomeEntidade").setVisible(false);
         },
         {}},
        {"hidden page",
         [](ValidationTest &t) {
             t.edit("EMorada").setText(QString());
             t.edit("EEmail").setText(QStringLiteral("x"));
             t.get<tv::ComboBox>("EFreguesia").setItemIndex(-1);
             // Hiding the TbEnt2 page skips every control on it: the empty address, the bad e-mail
             // and the unselected parish give no line.
             t.get<tv::Component>("TbEnt2").setVisible(false);
         },
         {}},
        {"non-mandatory edit", setText("ESite", ""), {}},
        {"date",
         [](ValidationTest &t) { t.get<tv::DateEdit>("EDataConstituicao").setText(QString()); },
         {line("[Data de constituição] não pode estar vazio!", "TDateEdit", "EDataConstituicao")}},
        {"memo of blank lines",
         [](ValidationTest &t) { t.memo("EHistorial").setText(u8(" \r\n\t\r\n  ")); },
         {line("[Historial da entidade] não pode estar vazio!", "TMemo", "EHistorial")}},
        {"combo box",
         [](ValidationTest &t) { t.get<tv::ComboBox>("EFreguesia").setItemIndex(-1); },
         {line("[Freguesia] não pode estar vazio!", "TComboBox", "EFreguesia")}},
        {"attachment list without files, hidden list box",
         [](ValidationTest &t) {
             // Unlike edits, a hidden attachment list is still checked; the message takes the
             // field name from the list box's hint.
             t.listBox("ListBox3").clear();
             t.listBox("ListBox3").setVisible(false);
         },
         {{u8("Deve seleccionar um ficheiro para submissão no campo [") + listBox("ListBox3").hint() + u8("]"),
           u8("TListBox"), u8("ListBox3")}}},
        {"attachment files that no longer exist",
         [](ValidationTest &t) {
             // The first attachment exists, so only a.pdf and b.pdf are reported; their lines are
             // added in the loop because the paths depend on the fixture's folder.
             t.listBox("ListBox2")
                 .setItems(
                     {t.attachment, t.dir.filePath(QStringLiteral("a.pdf")), t.dir.filePath(QStringLiteral("b.pdf"))});
         },
         {}}, // filled in below, the paths depend on the folder
        // Lists.
        {"no activity",
         [](ValidationTest &t) { t.dataSet("DSDesenvAnoAnt1").emptyDataSet(); },
         {line("Indique pelo menos uma das principais ações desenvolvidas no ano anterior ao da candidatura", "TGrid",
               "GDesenvAnoAnt1")}},
        {"empty field in row 2, other information optional",
         activityRow(QDate(2025, 12, 31), ""),
         {line(placeEmpty, "TGrid", "GDesenvAnoAnt1")}},
        {"date of this year", activityRow(QDate(2026, 1, 1), "Teatro"), {line(dateYear, "TGrid", "GDesenvAnoAnt1")}},
        {"date two years back",
         activityRow(QDate(2024, 12, 31), "Teatro"),
         {line(dateYear, "TGrid", "GDesenvAnoAnt1")}},
        {"the year of today decides, not the application's",
         [&](ValidationTest &t) {
             // vAno set to 2030 does not move the rule: the year before the current one still
             // passes.
             activityRow(QDate(2025, 3, 3), "Teatro")(t);
             t.form->vAno = 2030;
         },
         {}},
        {"empty date is reported, not an error",
         activityRow(QVariant(), "Teatro"),
         {line(dateEmpty, "TGrid", "GDesenvAnoAnt1")}},
        {"no participation",
         [](ValidationTest &t) { t.dataSet("DSParticipaPromovCM2").emptyDataSet(); },
         {line("Indique pelo menos uma participação em eventos promovidos pela Câmara Municipal de Selvora", "TGrid",
               "GParticipaPromovCM2")}},
        {"participation date",
         [](ValidationTest &t) {
             // The added participation becomes row 2, so fillValid leaves exactly one row in this
             // list.
             addEvent(t.dataSet("DSParticipaPromovCM2"), QStringLiteral("Feira"), QDate(2023, 2, 2),
                      QStringLiteral("Largo"));
         },
         {line(u8(kParticipations) + u8("Data] na linha 2, só pode ser do ano anterior"), "TGrid",
               "GParticipaPromovCM2")}},
        {"fewer participations than rows: no row is tested",
         [](ValidationTest &t) {
             // Three rows against a declared count of 2 give only the count line: the rows are not
             // checked at all, so the bad date and the empty place go unreported.
             auto &ds = t.dataSet("DSParticipaPromovCM2");
             addEvent(ds, QStringLiteral("Feira"), QDate(2023, 2, 2), QString());
             addEvent(ds, QStringLiteral("Feira"), QDate(2025, 2, 2), QStringLiteral("Largo"));
             t.get<tv::NumberBox>("ENumeroParticipacoes").setValue(2);
         },
         {line("O número de participações em eventos promovidos pela Câmara Municipal de Selvora tem de ser igual ou "
               "superior aos eventos indicados na grelha!",
               "TGrid", "GParticipaPromovCM2")}},
        {"no action",
         [](ValidationTest &t) { t.dataSet("DSAcoesAnoCand3").emptyDataSet(); },
         {line("Indique pelo menos uma das principais ações a desenvolver no(s) ano(s) a que se refere a candidatura",
               "TGrid", "GAcoesAnoCand3")}},
        {"action without characterisation",
         [](ValidationTest &t) { addAction(t.dataSet("DSAcoesAnoCand3"), QString()); },
         {line("Nas principais ações a desenvolver no(s) ano(s) a que se refere a candidatura o campo "
               "[Caracterização] na linha 2, tem que ser preenchido",
               "TGrid", "GAcoesAnoCand3")}},
        {"no other support while its grid shows",
         [](ValidationTest &t) { t.get<tv::Grid>("GOutros4").setVisible(true); },
         {line("Indique pelo menos um apoio recebido no ano anterior ao da candidatura.", "TGrid", "GOutros4")}},
        {"other support without its kind",
         [](ValidationTest &t) {
             // A visible GOutros4 makes the other-support list mandatory; the new row is row 1, so
             // fillValid leaves DSOutros4 empty.
             t.get<tv::Grid>("GOutros4").setVisible(true);
             auto &ds = t.dataSet("DSOutros4");
             ds.append();
             ds.setValue(QStringLiteral("EEntidade"), QStringLiteral("Fundação"));
             ds.post();
         },
         {line("Nos Outros apoios recebidos no ano anterior ao da candidatura o campo [Tipo de apoio] na linha 1, "
               "tem que ser preenchido",
               "TGrid", "GOutros4")}},
        {"hidden grid",
         [](ValidationTest &t) {
             // A hidden grid is not checked, even when its list is empty.
             t.dataSet("DSAcoesAnoCand3").emptyDataSet();
             t.get<tv::Grid>("GAcoesAnoCand3").setVisible(false);
         },
         {}},
        // Radio groups.
        {"years",
         [](ValidationTest &t) { t.radio("EAnosCandidatura1").setChecked(false); },
         {line("[Indique a modalidade a que se pretende candidatar] tem que ser preenchido!", "TRadioButton",
               "EAnosCandidatura1")}},
        {"years answered by another button",
         [](ValidationTest &t) { t.radio("EAnosCandidatura3").setChecked(true); },
         {}},
        {"modality",
         [](ValidationTest &t) { t.radio("RB1").setChecked(false); },
         {line("Tem de seleccionar uma opção no campo [Identifique o tipo de entidade]!", "TRadioButton", "RB1")}},
        {"other supports question",
         [](ValidationTest &t) { t.radio("EOutrosN").setChecked(false); },
         {line("Tem de seleccionar uma opção no campo [Outros apoios recebidos no ano anterior ao da candidatura]!",
               "TRadioButton", "EOutrosS")}},
        {"work space with an address",
         [](ValidationTest &t) { t.edit("ETipo3").setText(QStringLiteral("Rua do Armazém")); },
         {line("[Tipo de ocupação da morada do armazém] tem que ser preenchido!", "TRadioButton", "ETipoOcupacao31")}},
        {"work space with an address and an answer",
         [](ValidationTest &t) {
             // The occupation group is required only when its address edit holds text, and any
             // checked button in it answers it.
             t.edit("ETipo3").setText(QStringLiteral("Rua do Armazém"));
             t.radio("ETipoOcupacao33").setChecked(true);
         },
         {}},
        {"work space address hidden still counts",
         [](ValidationTest &t) {
             // Here visibility is ignored: a hidden address with text still requires the hidden
             // group's answer.
             t.edit("ETipo4").setText(QStringLiteral("Rua"));
             t.edit("ETipo4").setVisible(false);
             t.radio("ETipoOcupacao41").setVisible(false);
         },
         {line("[Tipo de ocupação de outra morada] tem que ser preenchido!", "TRadioButton", "ETipoOcupacao41")}},
        {"criterion",
         [](ValidationTest &t) { t.radio("EValorc10").setChecked(false); },
         {{u8("Tem de efetuar uma avaliação no campo [") + radio("EValorc0").hint() + u8("]!"), u8("TRadioButton"),
           u8("EValorc0")}}},
        {"question of a hidden type tab",
         [](ValidationTest &t) {
             // Hiding the type tab skips its question, and hiding the question's radio button
             // skips it as well.
             t.radio("EFolclorSET").setChecked(false);
             t.get<tv::Component>("TbApoios5").setVisible(false);
         },
         {}},
        {"hidden question",
         [](ValidationTest &t) {
             t.radio("EMuseuSET").setChecked(false);
             t.radio("EMuseuSET").setVisible(false);
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture is rebuilt for each case, so no change leaks into the next case.
        TearDown();
        SetUp();
        fillValid();
        c.change(*this);
        std::vector<ErrorLine> expected = c.expected;
        // The expected text has two spaces after "ficheiro", and the paths come from dir, so these
        // lines are built here.
        if (QLatin1String(c.what) == QLatin1String("attachment files that no longer exist")) {
            for (const char *f : {"a.pdf", "b.pdf"})
                expected.push_back({u8("O ficheiro  [") + dir.filePath(QString::fromLatin1(f)) + u8("] não existe!!"),
                                    u8("TListBox"), u8("ListBox2")});
        }
        form->validation().Valida();
        EXPECT_EQ(lines(), expected);
        // The state is "S" and the panel 130 exactly when no line is expected; otherwise the state
        // is "E" and the panel 200.
        EXPECT_EQ(form->vPermiteSubmissao, expected.empty() ? QStringLiteral("S") : QStringLiteral("E"));
        EXPECT_EQ(panelHeight(), expected.empty() ? 130 : 200);
    }
}

// On an empty form: the inputs in component order, then the lists, then the radio groups in the table's order.
TEST_F(ValidationTest, LineOrderOnAnEmptyForm)
{
    form->validation().Valida();
    const auto found = lines();
    // The floor of 21 lines keeps the order checks from passing on an almost empty result.
    ASSERT_GT(found.size(), 20u);
    // Stages may only move forward; component index order is checked only among plain input lines,
    // because grids and radio groups follow their own table order.
    enum Stage { Walk, Lists, Radios };
    Stage stage = Walk;
    int lastIndex = -1;
    for (const auto &l : found) {
        const int index = form->get<tv::Component>(l.control).index();
        const Stage s = l.className == QLatin1String("TGrid")          ? Lists
                        : l.className == QLatin1String("TRadioButton") ? Radios
                                                                       : Walk;
        ASSERT_GE(s, stage) << l.message.toStdString();
        if (s == Walk) {
            EXPECT_GE(index, lastIndex) << l.message.toStdString();
        }
        stage = s;
        // lastIndex is updated on every line, but since stages never go back, each Walk comparison
        // is against the previous input line.
        lastIndex = index;
    }
    // The lists in their order, and the radio groups in the table's order (not component order: RB1 comes after
    // the years in the form, the criteria after the type tabs' questions in the table).
    std::vector<QString> grids, heads;
    for (const auto &l : found) {
        if (l.className == QLatin1String("TGrid"))
            grids.push_back(l.control);
        if (l.className == QLatin1String("TRadioButton"))
            heads.push_back(l.control);
    }
    EXPECT_EQ(grids, (std::vector<QString>{u8("GDesenvAnoAnt1"), u8("GParticipaPromovCM2"), u8("GAcoesAnoCand3"),
                                           u8("GOutros4")}));
    std::vector<QString> expectedHeads = {u8("ETipoOcupacao11"), u8("EAnosCandidatura1"), u8("RB1"),
                                          u8("EOutrosS"),        u8("EIniciativasSM"),    u8("EFolclorSET"),
                                          u8("EiniciatSET"),     u8("EMuseuSET")};
    // The twelve criterion heads EValora0 to EValorl0 come last, in letter order.
    for (char letter = 'a'; letter <= 'l'; ++letter)
        expectedHeads.push_back(QStringLiteral("EValor") + QLatin1Char(letter) + QLatin1Char('0'));
    EXPECT_EQ(heads, expectedHeads);
    // The title counts every line found, with the plural wording.
    EXPECT_EQ(result().text(),
              QStringLiteral("Existem %1 erros (clique em cada linha para corrigir o erro):").arg(found.size()));
}

TEST_F(ValidationTest, ResultPanelAndState)
{
    const QColor green = QColor::fromRgba(0xFF008000);
    const QColor red = QColor::fromRgba(0xFFFF0000);
    struct Step
    {
        const char *what;
        // 1 leaves a bad IBAN, 2 also empties the address, 3 also unchecks RB1.
        int errors; // how many of the three problems below to leave
        bool naoAvisa;
        int height;
        const char *text; // nullptr: the previous text stays
        QColor colour;
        const char *state;
    };
    // A quiet run (vNaoAvisa) with errors still opens the panel; a quiet run without errors
    // collapses it to 10 and leaves the title and colour of the previous run.
    const Step steps[] = {
        {"three errors", 3, false, 200, "Existem 3 erros (clique em cada linha para corrigir o erro):", red, "E"},
        {"one error", 1, false, 200, "Existe 1 erro (clique na linha para corrigir o erro):", red, "E"},
        {"one error, quiet", 1, true, 200, "Existe 1 erro (clique na linha para corrigir o erro):", red, "E"},
        {"no error, quiet: panel and title untouched", 0, true, 10, nullptr, red, "S"},
        {"no error", 0, false, 130, "Validação efetuada sem erros!", green, "S"},
        {"errors again", 3, false, 200, "Existem 3 erros (clique em cada linha para corrigir o erro):", red, "E"},
    };
    fillValid();
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        edit("EIBAN").setText(s.errors >= 1 ? QStringLiteral("PT51000201231234567890154")
                                            : QStringLiteral("PT50000201231234567890154"));
        edit("EMorada").setText(s.errors >= 2 ? QString() : QStringLiteral("Rua"));
        radio("RB1").setChecked(s.errors < 3);
        // Choosing the modality again resets its own question, which the application answers again.
        if (s.errors < 3)
            radio("EIniciativasSM").setChecked(true);
        // Taken before the run, for the steps whose text is nullptr.
        const QString before = result().text();
        form->vNaoAvisa = s.naoAvisa;
        form->validation().Valida();
        EXPECT_EQ(int(lines().size()), s.errors);
        EXPECT_EQ(panelHeight(), s.height);
        EXPECT_EQ(result().text(), s.text ? u8(s.text) : before);
        EXPECT_EQ(result().fontColor(), s.colour);
        EXPECT_EQ(form->vPermiteSubmissao, u8(s.state));
        // Every run resets vNaoAvisa to false, whatever it was set to.
        EXPECT_FALSE(form->vNaoAvisa);
    }
}

TEST_F(ValidationTest, AmountsAreReadAgainAndTotalled)
{
    // Each separator gets a fresh fixture; amount() swaps the comma in the texts for the current
    // decimal separator.
    for (QChar separator : {QLatin1Char(','), QLatin1Char('.')}) {
        SCOPED_TRACE(separator.toLatin1());
        TearDown();
        SetUp();
        tv::env().setDecimalSeparator(separator);
        fillValid();
        const auto amount = [&](const char *text) { return u8(text).replace(QLatin1Char(','), separator); };
        // Texts set by code, as a restored file or the import leave them: the values have not followed.
        edit("EAdministracaoCentral").setText(amount(" 1 234,50 €"));
        edit("EOutros").setText(amount("10,00 €"));
        edit("ERec_Quotizacoes1").setText(amount("12 345 678,90 €"));
        edit("EDes_Atividades3").setText(amount("7"));
        form->validation().Valida();
        EXPECT_DOUBLE_EQ(var("EAdministracaoCentral"), 1234.5);
        EXPECT_DOUBLE_EQ(var("EOutros"), 10);
        EXPECT_DOUBLE_EQ(var("ERec_Quotizacoes1"), 12345678.9);
        EXPECT_DOUBLE_EQ(var("EDes_Atividades3"), 7);
        // 1234.5 plus the 10 from EOutros; the other sources add nothing in this setup.
        EXPECT_DOUBLE_EQ(var("ETotal"), 1244.5);
        EXPECT_DOUBLE_EQ(var("ERec_Total1"), 12345678.9);
        EXPECT_DOUBLE_EQ(var("EDes_Total3"), 7);
        // The total is written back in the money display format.
        EXPECT_EQ(edit("ETotal").text(), tv::money::displayText(1244.5));
        // Other financing now declared: its description shows and is required.
        EXPECT_TRUE(get<tv::Label>("Label63").visible());
        EXPECT_TRUE(memo("EDescricaoOutros").visible());
        EXPECT_EQ(lines(), (std::vector<ErrorLine>{line("[Outros financiamentos recebidos] não pode estar vazio!",
                                                        "TMemo", "EDescricaoOutros")}));
    }
}

TEST_F(ValidationTest, ConversionErrorsEndTheValidation)
{
    struct Case
    {
        const char *what;
        std::function<void(ValidationTest &)> change;
        // True when a line was already added before the throw and stays in ListBox15.
        bool linesBefore; // lines found before the failure stay
    };
    const Case cases[] = {
        {"amount of a hidden year", [](ValidationTest &t) { t.edit("EDes_Atividades2").setText(u8("1,2,3")); }, false},
        {"empty amount", [](ValidationTest &t) { t.edit("ESld_AnoAnterior").setText(QString()); }, false},
        {"participation count",
         [](ValidationTest &t) {
             // The address is emptied too, so its line is already listed when the empty count
             // throws.
             t.get<tv::NumberBox>("ENumeroParticipacoes").setText(QString());
             t.edit("EMorada").setText(QString());
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        fillValid();
        // A first passing run opens the panel to 130, so the collapse to 10 after the throw can be
        // seen.
        form->validation().Valida();
        ASSERT_EQ(panelHeight(), 130);
        c.change(*this);
        form->vNaoAvisa = true;
        EXPECT_THROW(form->validation().Valida(), tv::ConversionError);
        EXPECT_EQ(panelHeight(), 10);
        EXPECT_EQ(form->vPermiteSubmissao, QStringLiteral("E"));
        // Unlike a completed run, the throw leaves vNaoAvisa set.
        EXPECT_TRUE(form->vNaoAvisa);
        EXPECT_EQ(listBox("ListBox15").count() > 0, c.linesBefore);
    }
}

// Texts are trimmed, square brackets become parentheses, and blank memo lines are dropped, on
// hidden controls as well.
TEST_F(ValidationTest, TextsAreNormalised)
{
    fillValid();
    edit("ENomeEntidade").setVisible(false);
    edit("ENomeEntidade").setText(u8(" \t[Associação] [Cultural] "));
    edit("ESite").setText(u8("  www.site.pt\r\n"));
    memo("EJustificacao").setText(u8("\r\n  linha [1]  \r\n\r\n   \r\n  segunda  linha\r\n\r\n"));
    memo("EHistorial").setVisible(false);
    memo("EHistorial").setText(u8("[a]\r\n \r\nb"));
    memo("MEvento1").setText(u8("meio [escrito]"));
    memo("MTipoOutros4").setText(u8("outro"));
    form->validation().Valida();
    EXPECT_EQ(edit("ENomeEntidade").text(), u8("(Associação) (Cultural)"));
    EXPECT_EQ(edit("ESite").text(), u8("www.site.pt"));
    // Blank lines are removed and both ends trimmed, but the spaces inside the remaining lines
    // stay.
    EXPECT_EQ(memo("EJustificacao").text(), u8("linha (1)  \r\n  segunda  linha"));
    EXPECT_EQ(memo("EHistorial").text(), u8("(a)\r\nb"));
    // The row editors are emptied at the end.
    EXPECT_EQ(memo("MEvento1").text(), QString());
    EXPECT_EQ(memo("MTipoOutros4").text(), QString());
    EXPECT_EQ(lines(), std::vector<ErrorLine>{});
}
