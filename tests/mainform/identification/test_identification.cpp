// The "!" marks of the identification fields, the postal defaults, the upper-case IBAN, the date of the last member
// count and the occupation choice of the work-space rows.
#include "../markfixture.h"
#include "mainform/identification/identification.h"

namespace {

// One row of kMarks holds the field, the name of its "!" mark label, the text typed, the text the
// field should hold after focus leaves it, and whether the mark is then visible.
struct MarkCase
{
    const char *field;
    const char *mark;
    const char *typed;
    const char *after; // text after leaving the field
    bool markShown;
};

// A text with a letter in it, such as "12345678a9" for ENIF, comes out as "123456789" with no
// mark, because the field drops characters it does not take.
const MarkCase kMarks[] = {
    {"ENIF", "ErroENIF", "123456789", "123456789", false},
    {"ENIF", "ErroENIF", "500000000", "500000000", false},
    {"ENIF", "ErroENIF", "123456780", "123456780", true},
    {"ENIF", "ErroENIF", "12345678", "12345678", true},
    {"ENIF", "ErroENIF", "12345678a9", "123456789", false}, // the field takes digits only
    {"ENISS", "ErroENISS", "21234567893", "21234567893", false},
    {"ENISS", "ErroENISS", "21234567894", "21234567894", true},
    {"ENISS", "ErroENISS", "11234567893", "11234567893", true},
    {"EIBAN", "ErroEIBAN", "PT50000201231234567890154", "PT50000201231234567890154", false},
    {"EIBAN", "ErroEIBAN", "pt50000201231234567890154", "PT50000201231234567890154", false},
    {"EIBAN", "ErroEIBAN", "PT51000201231234567890154", "PT51000201231234567890154", true},
    {"EEmail", "ErroEEmail", "a@b.pt", "a@b.pt", false},
    {"EEmail", "ErroEEmail", "@b.pt", "@b.pt", false},
    {"EEmail", "ErroEEmail", "a@bpt", "a@bpt", true},
    {"EEmail", "ErroEEmail", "a@b.pt.", "a@b.pt.", true},
    {"EEmail", "ErroEEmail", "a b@c.pt", "a b@c.pt", true},
};

} // namespace

TEST_F(FormMarksTest, MarksFollowTheConfirmedText)
{
    for (const MarkCase &c : kMarks) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        // The previous case ends with the field emptied, so a text set by code gives every case
        // the same non-empty start before typing.
        edit(c.field).setText(QStringLiteral("1"));
        typeEdit(c.field, c.typed);
        ASSERT_TRUE(leave());
        EXPECT_EQ(edit(c.field).text(), u8(c.after));
        EXPECT_EQ(shown(c.mark), c.markShown);
        // None of these texts opens a message box; a wrong text only shows the mark.
        EXPECT_TRUE(dialogs.shown.empty());

        // Emptying the field shows the mark as well.
        typeEdit(c.field, "");
        ASSERT_TRUE(leave());
        EXPECT_TRUE(shown(c.mark));
    }
}

TEST_F(FormMarksTest, ATaxNumberMarkSequence)
{
    // Typing alone leaves the mark as it was, and only leaving the field runs the check, so a
    // wrong text shows its mark after the second leave and not before.
    typeEdit("ENIF", "123456789");
    // Nothing is checked while typing.
    EXPECT_FALSE(shown("ErroENIF"));
    ASSERT_TRUE(leave());
    EXPECT_FALSE(shown("ErroENIF"));
    typeEdit("ENIF", "12345678");
    EXPECT_FALSE(shown("ErroENIF"));
    ASSERT_TRUE(leave());
    EXPECT_TRUE(shown("ErroENIF"));

    // Texts set by code are checked too (clearing, loading, the trimming of the validation).
    edit("ENIF").setText(QStringLiteral("500000000"));
    EXPECT_FALSE(shown("ErroENIF"));
    edit("ENIF").setText(QString());
    EXPECT_TRUE(shown("ErroENIF"));
    // A text the field cannot take from typing (loaded data): a plain mark, no error box.
    edit("ENISS").setText(QStringLiteral("2123456789X"));
    EXPECT_TRUE(shown("ErroENISS"));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(FormMarksTest, PostalCode)
{
    struct Case
    {
        const char *part1;
        const char *part2;
        const char *locality;
        const char *after1;
        const char *after2;
        bool markShown;
    };
    // Empty parts come back as "0000" and "000", and the mark shows for a short part or an empty
    // locality. With parts "3000", "123" and locality "Selvora" the mark stays hidden, and letters
    // typed into the parts are dropped.
    const Case cases[] = {
        {"", "", "", "0000", "000", true},
        {"", "", "Selvora", "0000", "000", false},
        {"3000", "123", "Selvora", "3000", "123", false},
        {"300", "123", "Selvora", "300", "123", true},
        {"3000", "12", "Selvora", "3000", "12", true},
        {"3000", "123", "", "3000", "123", true},
        {"30a00", "1b23", "Selvora", "3000", "123", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.part1) + "-" + c.part2 + " " + c.locality);
        // All three fields are seeded with non-empty text, so typing an empty text is still a
        // change.
        edit("ECodigoPostal1").setText(QStringLiteral("1"));
        edit("ECodigoPostal2").setText(QStringLiteral("1"));
        edit("EDescricaoCodigoPostal").setText(QStringLiteral("x"));
        typeEdit("ECodigoPostal1", c.part1);
        typeEdit("ECodigoPostal2", c.part2);
        typeEdit("EDescricaoCodigoPostal", c.locality);
        ASSERT_TRUE(leave());
        EXPECT_EQ(edit("ECodigoPostal1").text(), u8(c.after1));
        EXPECT_EQ(edit("ECodigoPostal2").text(), u8(c.after2));
        EXPECT_EQ(shown("ErroECodigoPostal"), c.markShown);
    }
}

TEST_F(FormMarksTest, PostalDefaultsOnlyReplaceAnEmptyPart)
{
    // A part that is short but not empty is kept as typed and is not replaced by the default.
    edit("ECodigoPostal1").setText(QStringLiteral("12"));
    ASSERT_TRUE(focus("ECodigoPostal1"));
    ASSERT_TRUE(leave());
    EXPECT_EQ(edit("ECodigoPostal1").text(), QStringLiteral("12"));
    // The mark waits for the locality after the defaults.
    edit("ECodigoPostal1").setText(QString());
    edit("ECodigoPostal2").setText(QString());
    // Moving focus from part 1 to part 2 and then leaving gives both parts their defaults. The
    // mark stays because the locality is still empty.
    ASSERT_TRUE(focus("ECodigoPostal1"));
    ASSERT_TRUE(focus("ECodigoPostal2"));
    ASSERT_TRUE(leave());
    EXPECT_EQ(edit("ECodigoPostal1").text(), QStringLiteral("0000"));
    EXPECT_EQ(edit("ECodigoPostal2").text(), QStringLiteral("000"));
    EXPECT_TRUE(shown("ErroECodigoPostal"));
    typeEdit("EDescricaoCodigoPostal", "Selvora");
    ASSERT_TRUE(leave());
    EXPECT_FALSE(shown("ErroECodigoPostal"));
}

TEST_F(FormMarksTest, MemberCountShowsTheDateOfTheLastCount)
{
    auto &date = get<tv::DateEdit>("EDataUltimaContagem");
    struct Case
    {
        const char *typed;
        bool shownAfter;
    };
    const Case cases[] = {{"12", true}, {"0", false}, {"5", true}, {"", false}, {"00", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // The date is set again before each case, so the check on isEmpty shows whether this count
        // cleared it.
        date.setDate(QDate(2025, 12, 31));
        typeCount("ENoSocios", c.typed);
        EXPECT_EQ(shown("Label19"), c.shownAfter);
        EXPECT_EQ(shown("EDataUltimaContagem"), c.shownAfter);
        EXPECT_EQ(date.isEmpty(), !c.shownAfter);
    }
    // Hidden and cleared by "0", shown again by a count, still without a date.
    typeCount("ENoSocios", "0");
    // A new count shows the date edit again, but the date that "0" cleared does not come back.
    typeCount("ENoSocios", "30");
    EXPECT_TRUE(shown("EDataUltimaContagem"));
    EXPECT_TRUE(date.isEmpty());

    // The rule as the reset and the loading run it.
    box("ENoSocios").setValue(0);
    date.setDate(QDate(2025, 6, 1));
    // Here the rule is called directly, with no typing. A count of 0 hides the label and clears
    // the date set just before.
    form->identification().TrataOutrosDate(box("ENoSocios"), label("Label19"), date);
    EXPECT_FALSE(shown("Label19"));
    EXPECT_TRUE(date.isEmpty());
}

// Adds helpers for rows 1 to 4, each with an address edit ETipon, an occupation caption, three
// occupation radios and a lent check box.
class WorkSpacesTest : public FormMarksTest
{
protected:
    void SetUp() override
    {
        FormMarksTest::SetUp();
        // SetUp runs the reset of the rows, so each test starts with every choice and lent box
        // hidden and unchecked.
        form->identification().TrataEspacosTrabalho();
    }
    tv::CheckBox &lent(int n) { return form->get<tv::CheckBox>(QStringLiteral("ECedidoCamara%1").arg(n)); }
    tv::RadioButton &occupation(int n, int k)
    {
        // The radio name is the row number followed by the choice number, so row 3, choice 2 is
        // "ETipoOcupacao32".
        return form->get<tv::RadioButton>(QStringLiteral("ETipoOcupacao%1%2").arg(n).arg(k));
    }
    // Caption and the three radios of row n.
    bool choiceShown(int n)
    {
        // This needs the caption and all three radios to be visible, while choiceHidden needs none
        // of them to be. A partly shown row fails both checks.
        bool all = form->get<tv::Label>(QStringLiteral("LTipo%1").arg(n)).visible();
        for (int k = 1; k <= 3; ++k)
            all = all && occupation(n, k).visible();
        return all;
    }
    bool choiceHidden(int n)
    {
        bool any = form->get<tv::Label>(QStringLiteral("LTipo%1").arg(n)).visible();
        for (int k = 1; k <= 3; ++k)
            any = any || occupation(n, k).visible();
        return !any;
    }
    bool noneChecked(int n)
    {
        return !occupation(n, 1).checked() && !occupation(n, 2).checked() && !occupation(n, 3).checked();
    }
};

TEST_F(WorkSpacesTest, AnAddressShowsItsOccupationChoice)
{
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const std::string address = "ETipo" + std::to_string(n);
        EXPECT_TRUE(choiceHidden(n));
        EXPECT_FALSE(lent(n).visible());

        // The first character of an address shows the choice. The lent box appears only once
        // choice 2 is clicked.
        typeEdit(address.c_str(), "R");
        EXPECT_TRUE(choiceShown(n));
        EXPECT_FALSE(lent(n).visible());
        occupation(n, 2).userClick(); // Cedido
        EXPECT_TRUE(lent(n).visible());
        // The box is checked before switching to choice 3, so the next check proves the switch
        // also unchecks it.
        lent(n).userToggle();
        occupation(n, 3).userClick(); // Próprio
        EXPECT_FALSE(lent(n).visible());
        EXPECT_FALSE(lent(n).checked());

        // More typing keeps the choice as it stands.
        edit(address.c_str()).userTyped(QStringLiteral("Rua"));
        EXPECT_TRUE(occupation(n, 3).checked());

        // Deleting the whole address clears the choice at once.
        edit(address.c_str()).userTyped(QString());
        EXPECT_TRUE(choiceHidden(n));
        EXPECT_TRUE(noneChecked(n));
        EXPECT_FALSE(lent(n).visible());
        // Focus leaves the field so that the next row starts with no field still focused.
        ASSERT_TRUE(leave());
    }
}

TEST_F(WorkSpacesTest, TheLentBoxIsShownExactlyWhileCedidoIsChosen)
{
    // Row 3 gets an address first, so its radios are shown before they are clicked.
    typeEdit("ETipo3", "Armazém da Rua Nova");
    struct Step
    {
        int choice;
        bool toggle;
        bool shownAfter;
        bool checkedAfter;
    };
    const Step steps[] = {
        {2, true, true, true},    // Cedido, box checked
        {1, false, false, false}, // Arrendado: hidden and unchecked
        {2, false, true, false},  // Cedido again: shown, unchecked
        {3, false, false, false}, // Próprio
        {1, false, false, false}, // Arrendado from Próprio
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.choice);
        // Each step clicks a choice and toggles the box only when the step asks for it, then
        // checks the box's visibility and its checked state.
        occupation(3, s.choice).userClick();
        if (s.toggle)
            lent(3).userToggle();
        EXPECT_EQ(lent(3).visible(), s.shownAfter);
        EXPECT_EQ(lent(3).checked(), s.checkedAfter);
    }
    // Other rows are not touched.
    EXPECT_FALSE(lent(1).visible());
    EXPECT_TRUE(choiceHidden(2));
}

TEST_F(WorkSpacesTest, DeletingTheAddressOfALentSpace)
{
    typeEdit("ETipo1", "Sede");
    occupation(1, 2).userClick();
    lent(1).userToggle();
    edit("ETipo1").userTyped(QString());
    EXPECT_TRUE(noneChecked(1));
    EXPECT_FALSE(lent(1).visible());
    EXPECT_FALSE(lent(1).checked());
}

// The reset clears every row's choice and leaves the addresses; the opening of a file runs the rows' typing rules.
TEST_F(WorkSpacesTest, ResetAndReload)
{
    for (int n = 1; n <= 4; ++n) {
        edit(("ETipo" + std::to_string(n)).c_str()).setText(QStringLiteral("Morada %1").arg(n));
        // setChecked and setText change state by code and do not act as user clicks, so the
        // handlers of the rows do not run before the reset.
        occupation(n, 2).setChecked(true);
        lent(n).setChecked(true);
    }
    form->identification().TrataEspacosTrabalho();
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(choiceHidden(n));
        EXPECT_TRUE(noneChecked(n));
        EXPECT_FALSE(lent(n).visible());
        EXPECT_FALSE(lent(n).checked());
        EXPECT_EQ(edit(("ETipo" + std::to_string(n)).c_str()).text(), QStringLiteral("Morada %1").arg(n));
    }

    // A loaded file: addresses of rows 1 and 3 with choices, row 2 empty.
    edit("ETipo2").setText(QString());
    edit("ETipo4").setText(QString());
    occupation(1, 1).setChecked(true);
    occupation(3, 2).setChecked(true);
    lent(3).setChecked(true);
    // The typing handler of every row runs once, as when a file is opened. Rows with an address
    // keep their loaded choice and lent box, and empty rows hide them.
    form->ETipo1Typing();
    form->ETipo2Typing();
    form->ETipo3Typing();
    form->ETipo4Typing();
    EXPECT_TRUE(choiceShown(1));
    EXPECT_TRUE(occupation(1, 1).checked());
    EXPECT_TRUE(choiceHidden(2));
    EXPECT_TRUE(choiceShown(3));
    EXPECT_TRUE(occupation(3, 2).checked());
    EXPECT_TRUE(lent(3).visible());
    EXPECT_TRUE(lent(3).checked());
    EXPECT_TRUE(choiceHidden(4));
}
