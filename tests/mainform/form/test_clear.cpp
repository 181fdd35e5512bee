// Clearing the form, the money texts of 0 and the read-only mode.
#include "fixture.h"
#include "mainform/form/clearing.h"
#include "mainform/money/money.h"
#include "service/serviceerror.h"

// Fixture for the clearing tests: fillForm puts a value into every kind of control the clearing
// empties, so each expectation below can tell a cleared control from one that was never filled.
class ClearTest : public FormTest
{
protected:
    // Something in every kind of control the clearing touches, and in the check boxes it leaves alone.
    void fillForm()
    {
        edit("ENomeEntidade").setText(u8("Associação Um"));
        edit("ENIF").setText(QStringLiteral("500000000"));
        edit("EFreg").setText(QStringLiteral("4"));
        // ENoSocios is a number control, and after the clearing it shows "0" rather than empty
        // text.
        number("ENoSocios").setText(QStringLiteral("120"));
        // This date differs from the one the clearing leaves, so the date check after clearing
        // shows a reset and not an untouched control.
        get<tv::DateEdit>("EDataConstituicao").setDate(QDate(2001, 5, 2));
        // The three groups each get a checked option here, and the clearing test also checks that
        // the first options (RB1, EAnosCandidatura1) end unchecked, so no option is left checked
        // in any of these groups.
        radio("RB3").setChecked(true);
        radio("EAnosCandidatura2").setChecked(true);
        radio("EValorc12").setChecked(true);
        memo("EHistorial").setText(u8("Fundada em 2001.\r\nSegunda linha."));
        memo("Memo2Es").setText(QStringLiteral("/tmp/a.pdf"));
        list(2).addItem(QStringLiteral("/tmp/a.pdf"));
        list(15).addItem(u8("Erro"));
        // Index 4 is selected so that the -1 after clearing shows the selection was dropped, while
        // the item count of 18 shows the items stay.
        get<tv::ComboBox>("EFreguesia").setItemIndex(4);
        get<tv::CheckBox>("ECedidoCamara3").setChecked(true);
        // typeInto enters the amount as input, so both the shown text and the parsed value read by
        // var are set; the ASSERT stops the test if the input was refused, since the zero checks
        // would then prove nothing.
        ASSERT_TRUE(typeInto("ERec_Quotizacoes1", QStringLiteral("1500")));
        ASSERT_TRUE(typeInto("EOutros", QStringLiteral("250")));
        auto &ds = dataSet("DSOutros4");
        // Two rows are posted, so isEmpty afterwards shows that every row went, not only the
        // current one.
        for (int i = 0; i < 2; ++i) {
            ds.append();
            ds.setValue(QStringLiteral("EEntidade"), u8("Junta"));
            ds.post();
        }
        // Even a row with no values, once posted, is a record the clearing must remove.
        dataSet("DSCamposMemos").append();
        dataSet("DSCamposMemos").post();
        label("LInfo").setText(u8("Submetido"));
        label("LHistorial").setText(u8("Restam 10 carateres"));
        label("LJustAutoAvall").setText(u8("Restam 5 carateres"));
        ASSERT_GT(var("ERec_Quotizacoes1"), 0);
    }
};

TEST_F(ClearTest, EveryInputListAndDatasetIsEmptied)
{
    fillForm();
    // The state is read after fillForm, so the later check only asks that the clearing leaves it
    // as it was, whatever that state is.
    const bool cedido = get<tv::CheckBox>("ECedidoCamara3").checked();
    form->clearing().LimpaTudo();

    EXPECT_EQ(edit("ENomeEntidade").text(), QString());
    EXPECT_EQ(edit("ENIF").text(), QString());
    EXPECT_EQ(edit("EFreg").text(), QString());
    EXPECT_EQ(number("ENoSocios").text(), u8("0"));
    EXPECT_EQ(get<tv::DateEdit>("EDataConstituicao").text(), QString());
    // The date edit shows empty text but still holds a date, so text and date are checked apart.
    EXPECT_EQ(get<tv::DateEdit>("EDataConstituicao").date(), QDate(2026, 3, 10));
    for (const char *r : {"RB3", "EAnosCandidatura2", "EValorc12", "RB1", "EAnosCandidatura1"})
        EXPECT_FALSE(radio(r).checked()) << r;
    EXPECT_EQ(memo("EHistorial").text(), QString());
    EXPECT_EQ(memo("Memo2Es").text(), QString());
    EXPECT_EQ(list(2).count(), 0);
    EXPECT_EQ(list(15).count(), 0);
    EXPECT_EQ(get<tv::ComboBox>("EFreguesia").itemIndex(), -1);
    EXPECT_EQ(get<tv::ComboBox>("EFreguesia").count(), 18);
    for (const char *ds : {"DSDesenvAnoAnt1", "DSParticipaPromovCM2", "DSAcoesAnoCand3", "DSOutros4", "DSCamposMemos"})
        EXPECT_TRUE(dataSet(ds).isEmpty()) << ds;
    // The check boxes are no input of the clearing (unchecking the occupation radios is what hides them).
    EXPECT_EQ(get<tv::CheckBox>("ECedidoCamara3").checked(), cedido);

    // The zero text comes from the money module itself, so these checks follow whatever format it
    // gives 0.
    const QString zero = tv::money::displayText(0);
    // The list also holds money edits fillForm never touched, both computed totals and typed
    // amounts, so every amount edit must show the zero text.
    for (const char *m : {"ERec_Quotizacoes1", "EOutros", "ETotal", "ERec_Total1", "EDes_Total3", "EDes_Equipamento1",
                          "EAcoesAnoCand3Orcamento", "ESld_AnoAnterior"})
        EXPECT_EQ(edit(m).text(), zero) << m;
    // Both text and parsed value are reset: with the text alone, a total recomputed from the
    // values would bring back the old amounts, as the next test shows.
    for (const char *v : {"ERec_Quotizacoes1", "EOutros", "ETotal", "ERec_Total1"})
        EXPECT_EQ(var(v), 0) << v;
    for (const char *l : {"LInfo", "LHistorial", "LOutrosContactos", "LJustAutoAvala", "LJustAutoAvall"})
        EXPECT_EQ(label(l).text(), QString()) << l;
    // The other financing's description goes with its amount.
    EXPECT_FALSE(comp("EDescricaoOutros").visible());
}

TEST_F(ClearTest, FormattingTheAmountsLeavesTheirValues)
{
    ASSERT_TRUE(typeInto("ERec_Quotizacoes1", QStringLiteral("1500")));
    // FormataCamposValores rewrites only the shown text: here 1500 was typed, the edit then shows
    // zero, and var still gives 1500.
    form->clearing().FormataCamposValores();
    EXPECT_EQ(edit("ERec_Quotizacoes1").text(), tv::money::displayText(0));
    EXPECT_EQ(edit("ESld_AnoAnterior").text(), tv::money::displayText(0));
    EXPECT_EQ(var("ERec_Quotizacoes1"), 1500);
    // A total computed from the parsed values shows the old amounts (the total's own change rule does so at once).
    form->ERec_Total1Change();
    EXPECT_EQ(edit("ERec_Total1").text(), tv::money::displayText(1500));
}

TEST_F(ClearTest, AttachmentSettingsAreReadAndEveryFailureSwallowed)
{
    struct Case
    {
        const char *name;
        std::function<void()> answer;
        QString filter, ltm, ltf;
        qint32 max;
    };
    const QString ltm20 = u8("Tamanho total conjunto dos ficheiros a enviar: 20 Mb");
    // Each case scripts the leConfiguracoes answer, then gives the filter, the two label texts and
    // NumMaxAnexos expected after LimpaTudo; "old" and 7 mean the value set before the case was
    // left alone. The second row shows the filter trimmed and the size (8) written into Ltm; an
    // answer with an empty third value leaves the limit at 7.
    const std::vector<Case> cases = {
        {"full answer", [&] { text(u8("leConfiguracoes"), settingsAnswer(u8("PDF|*.pdf|Imagens|*.jpg;*.png"))); },
         u8("PDF|*.pdf|Imagens|*.jpg;*.png"), ltm20, u8("PDF|*.pdf|Imagens|*.jpg;*.png"), 5},
        {"blanks around the types",
         [&] { text(u8("leConfiguracoes"), settingsAnswer(u8("  PDF|*.pdf "), u8("8"), u8("1"))); }, u8("PDF|*.pdf"),
         u8("Tamanho total conjunto dos ficheiros a enviar: 8 Mb"), u8("PDF|*.pdf"), 1},
        {"no limit of attachments",
         [&] { text(u8("leConfiguracoes"), settingsAnswer(u8("PDF|*.pdf"), u8("20"), QString())); }, u8("PDF|*.pdf"),
         ltm20, u8("PDF|*.pdf"), 7},
        {"empty answer", [&] { text(u8("leConfiguracoes"), QString()); }, u8("old"), u8("old"), u8("old"), 7},
        {"service error",
         [&] {
             // The answer throws instead of returning; LimpaTudo at the end of the loop is called
             // without a try, so it must absorb the error for the expectations to run at all.
             answers[u8("leConfiguracoes")] = [](const tv::service::ServiceCall &) -> tv::soap::CallResult {
                 throw tv::ServiceError(u8("Servidor em baixo"), tv::ServiceError::Kind::Transport);
             };
         },
         u8("old"), u8("old"), u8("old"), 7},
        {"no network",
         [&] {
             answers[u8("leConfiguracoes")] = [](const tv::service::ServiceCall &) -> tv::soap::CallResult {
                 // SilentAbort takes the same path: no change and nothing escaping the clearing.
                 throw tv::SilentAbort();
             };
         },
         u8("old"), u8("old"), u8("old"), 7},
        {"not a record", [&] { text(u8("leConfiguracoes"), u8("Erro interno")); }, u8("old"), u8("old"), u8("old"), 7},
    };
    // The four outputs are reset before every case, so a case never sees values left by the
    // previous one, and an untouched value is recognizable as "old" or 7.
    for (const Case &c : cases) {
        get<tv::FileDialog>("ODSubmissao").setFilter(u8("old"));
        label("Ltm").setText(u8("old"));
        label("Ltf").setText(u8("old"));
        form->NumMaxAnexos = 7;
        // The answer is installed before the clearing because LimpaTudo itself reads the settings
        // from the service.
        c.answer();
        form->clearing().LimpaTudo();
        EXPECT_EQ(get<tv::FileDialog>("ODSubmissao").filter(), c.filter) << c.name;
        EXPECT_EQ(label("Ltm").text(), c.ltm) << c.name;
        EXPECT_EQ(label("Ltf").text(), c.ltf) << c.name;
        EXPECT_EQ(form->NumMaxAnexos, c.max) << c.name;
    }
}

TEST_F(ClearTest, ReadOnlyModeLocksInputsAndButtonsButNotTheSessionButton)
{
    // Both buttons are set to the opposite of what the mode would give, and later checks show
    // SoLeitura leaves them as they were, in either direction.
    get<tv::Button>("BInicioSessao").setEnabled(true);
    get<tv::Button>("BFechaPainelLog").setEnabled(false);
    // The check box stays enabled in read-only mode, just as the clearing leaves the check boxes
    // alone.
    get<tv::CheckBox>("ECedidoCamara1").setEnabled(true);
    form->clearing().SoLeitura(true);
    // Text, number, date, memo, grid and money controls become read-only, while radios, lists,
    // combos and buttons are disabled instead.
    for (const char *c : {"ENIF", "ENoSocios", "EDataConstituicao", "EHistorial", "GOutros4", "ERec_Quotizacoes1"})
        EXPECT_TRUE(comp(c).readOnly()) << c;
    for (const char *c : {"RB1", "EValora0", "ListBox1", "EFreguesia", "Button9", "BtAOutros4", "BtRDesenvAnoAnt1"})
        EXPECT_FALSE(comp(c).enabled()) << c;
    EXPECT_TRUE(comp("BInicioSessao").enabled());
    EXPECT_FALSE(comp("BFechaPainelLog").enabled());
    EXPECT_TRUE(comp("BAtJust").enabled());
    EXPECT_TRUE(comp("ECedidoCamara1").enabled());
    EXPECT_TRUE(comp("Image1").enabled());

    // Turning the mode off re-enables every button except BFechaPainelLog, which stays as it was
    // set before.
    form->clearing().SoLeitura(false);
    for (const char *c : {"ENIF", "ENoSocios", "EDataConstituicao", "EHistorial", "ERec_Quotizacoes1"})
        EXPECT_FALSE(comp(c).readOnly()) << c;
    // Every button is enabled again, the row editors' update and remove ones on empty lists too.
    for (const char *c : {"RB1", "ListBox1", "EFreguesia", "Button9", "BtUOutros4", "BtRDesenvAnoAnt1", "BAtJust"})
        EXPECT_TRUE(comp(c).enabled()) << c;
    EXPECT_FALSE(comp("BFechaPainelLog").enabled());
    // The list grids stay read-only: their rows change only through the row editors.
    EXPECT_TRUE(comp("GOutros4").readOnly());
}

TEST_F(ClearTest, ClearingKeepsTheBackOfficeLockAndLeavesAnEntityUsersState)
{
    // With TipoUser 2 and the lock on, LimpaTudo keeps the lock; with TipoUser 0 and the lock off,
    // it does not turn the lock on.
    form->TipoUser = 2;
    form->clearing().SoLeitura(true);
    form->clearing().LimpaTudo();
    EXPECT_TRUE(comp("ENIF").readOnly());
    EXPECT_FALSE(comp("Button9").enabled());

    form->TipoUser = 0;
    form->clearing().SoLeitura(false);
    // BtUOutros4 is disabled by hand before the clearing; only ENIF and Button9 are checked
    // afterwards.
    comp("BtUOutros4").setEnabled(false);
    form->clearing().LimpaTudo();
    EXPECT_FALSE(comp("ENIF").readOnly());
    EXPECT_TRUE(comp("Button9").enabled());
}

TEST_F(ClearTest, NewAsksAndClearsOnlyOnYes)
{
    edit("ENomeEntidade").setText(u8("Associação Um"));
    form->vAno = 2024;
    // The scripted answers are consumed in order: this No makes Image3Click change nothing,
    // neither the name nor the year.
    dialogs.answers = {false};
    form->Image3Click();
    EXPECT_EQ(dialogs.questions, QStringList{u8("Vai limpar todos os dados recolhidos, tem a certeza?")});
    EXPECT_EQ(edit("ENomeEntidade").text(), u8("Associação Um"));
    EXPECT_EQ(form->vAno, 2024);

    dialogs.answers = {true};
    form->Image3Click();
    EXPECT_EQ(edit("ENomeEntidade").text(), QString());
    // On Yes, Image3Click does more than LimpaTudo: the year is reset and RB1 is checked, whereas
    // LimpaTudo alone leaves RB1 unchecked.
    EXPECT_EQ(form->vAno, 2026);
    EXPECT_TRUE(radio("RB1").checked());
}
