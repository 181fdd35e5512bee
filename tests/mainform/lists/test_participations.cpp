// Participations follow their count; the non-financial supports follow the yes/no answer.
#include "../fieldfixture.h"
#include "mainform/lists/lists.h"

namespace {

// Names of the twelve components of the participation editor. editorShown and editorHidden take
// arrays of exactly twelve, so adding or removing a name means changing their parameter size too.
const char *const kParticipationEditor[] = {"MEvento2",
                                            "DData2",
                                            "MLocal2",
                                            "MOutras2",
                                            "LEvento2",
                                            "LData2",
                                            "LLocal2",
                                            "LOutras2",
                                            "BtAParticipaPromovCM2",
                                            "BtUParticipaPromovCM2",
                                            "BtRParticipaPromovCM2",
                                            "GParticipaPromovCM2"};

// Names of the nine components of the other-supports editor. This array does not fit the
// twelve-element parameter of editorShown, so the supports test loops over it itself.
const char *const kSupportsEditor[] = {"Label65",           "LEntidadesOutros4", "LTipoOutros4",
                                       "MEntidadesOutros4", "MTipoOutros4",      "BtAOutros4",
                                       "BtUOutros4",        "BtROutros4",        "GOutros4"};

// Appends n rows straight into the data set, without going through the add button. Each row gets
// its index as the event, a fixed date and a place, and n of 0 adds nothing.
void addParticipations(tv::ClientDataSet &ds, int n)
{
    for (int i = 0; i < n; ++i) {
        ds.append();
        ds.setValue(QStringLiteral("EEvento"), QString::number(i));
        ds.setValue(QStringLiteral("EData"), QDate(2025, 1, 1));
        ds.setValue(QStringLiteral("ELocal"), QStringLiteral("l"));
        ds.post();
    }
}

} // namespace

class SupportsTest : public FieldEditingTest
{
public:
    tv::NumberBox &count() { return get<tv::NumberBox>("ENumeroParticipacoes"); }
    // True only when every named component is visible. A partly shown editor makes both this and
    // editorHidden false.
    bool editorShown(const char *const (&names)[12])
    {
        for (const char *n : names)
            if (!get<tv::Component>(n).visible())
                return false;
        return true;
    }
    bool editorHidden(const char *const (&names)[12])
    {
        for (const char *n : names)
            if (get<tv::Component>(n).visible())
                return false;
        return true;
    }
    // The user types the count and leaves the box.
    void typeCount(const QString &text, bool leave)
    {
        // The box must hold focus first, so that moving focus to nullptr afterwards counts as
        // leaving it and runs its exit handling.
        form->focusComponent(&count());
        count().userTyped(text);
        // With leave false, the box keeps focus, so the caller can check the state while the user
        // is still typing.
        if (leave)
            form->focusComponent(nullptr);
    }
};

TEST_F(SupportsTest, ParticipationCount)
{
    struct Case
    {
        const char *typed;
        int rows;
        bool shown;
        const char *limit;
        bool addWhileTyping;
        const char *afterExit;
        bool mark;
        bool addAfterExit;
    };
    // Each case gives the typed count, the rows already present, the limit label while typing and
    // the add button's state then, the text left after exit, and whether the error mark and the
    // add button show after exit. Typing "25" clamps to "10" on exit. Typing "2" over 3 rows keeps
    // "2" but shows the mark and disables adding. Ten rows under a count of 10 disable adding
    // throughout.
    const Case cases[] = {
        {"3", 0, true, "Máx. 3 registos", true, "3", false, true},
        {"1", 0, true, "Máx. 1 registo", true, "1", false, true},
        {"25", 0, true, "Máx. 10 registos", true, "10", false, true},
        {"10", 4, true, "Máx. 10 registos", true, "10", false, true},
        {"2", 3, true, "Máx. 2 registos", false, "2", true, false},
        {"10", 10, true, "Máx. 10 registos", false, "10", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        auto &ds = dataSet("DSParticipaPromovCM2");
        ds.emptyDataSet();
        addParticipations(ds, c.rows);
        // Typing an empty count and leaving resets the box before each case's own typing.
        typeCount(QString(), true);
        memo("MEvento2").setText(QStringLiteral("typed before"));
        typeCount(QString::fromLatin1(c.typed), false);
        EXPECT_TRUE(editorShown(kParticipationEditor));
        EXPECT_TRUE(label("Label320").visible());
        EXPECT_EQ(label("Label320").text(), QString::fromUtf8(c.limit));
        EXPECT_EQ(button("BtAParticipaPromovCM2").enabled(), c.addWhileTyping);
        EXPECT_TRUE(memo("MEvento2").text().isEmpty()); // every keystroke clears the editor
        form->focusComponent(nullptr);
        EXPECT_EQ(count().text(), QString::fromLatin1(c.afterExit));
        EXPECT_EQ(label("ErroENumeroParticipacoes").visible(), c.mark);
        EXPECT_EQ(button("BtAParticipaPromovCM2").enabled(), c.addAfterExit);
    }
}

TEST_F(SupportsTest, ZeroParticipationsHideTheListAndOnlyTheResetDeletesIt)
{
    auto &ds = dataSet("DSParticipaPromovCM2");
    typeCount(QStringLiteral("4"), true);
    addParticipations(ds, 2);
    form->lists().TrataBtGrelhas();

    // A typed "0" hides the editor and puts the label back to its default text, but keeps the
    // rows. Leaving only shows the error mark.
    typeCount(QStringLiteral("0"), false);
    EXPECT_TRUE(editorHidden(kParticipationEditor));
    EXPECT_FALSE(label("Label320").visible());
    EXPECT_EQ(label("Label320").text(), QStringLiteral("Máx. 10 registos"));
    EXPECT_EQ(ds.recordCount(), 2);
    form->focusComponent(nullptr);
    EXPECT_TRUE(label("ErroENumeroParticipacoes").visible());
    EXPECT_EQ(ds.recordCount(), 2);

    // A reset, a file or an import with the count "0" deletes them.
    form->lists().TrataNumParticip(1);
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_FALSE(button("BtUParticipaPromovCM2").enabled());
    EXPECT_FALSE(button("BtRParticipaPromovCM2").enabled());
}

TEST_F(SupportsTest, AnEmptyCountBecomesZeroAndLeavesTheEditorAsItWas)
{
    auto &ds = dataSet("DSParticipaPromovCM2");
    typeCount(QStringLiteral("5"), true);
    addParticipations(ds, 1);
    button("BtAParticipaPromovCM2").setEnabled(false);
    typeCount(QString(), true);
    EXPECT_EQ(count().text(), QStringLiteral("0"));
    EXPECT_TRUE(label("ErroENumeroParticipacoes").visible());
    EXPECT_TRUE(editorShown(kParticipationEditor));
    EXPECT_FALSE(button("BtAParticipaPromovCM2").enabled());

    ds.emptyDataSet();
    // With no rows left, the empty count becomes "0" without the error mark.
    typeCount(QString(), true);
    EXPECT_FALSE(label("ErroENumeroParticipacoes").visible());
    // The empty count changed nothing of the editor: a typed "0" is what hides it.
    form->lists().TrataNumParticip(1);
    EXPECT_TRUE(editorHidden(kParticipationEditor));
}

TEST_F(SupportsTest, OtherSupportsFollowTheAnswer)
{
    auto &yes = get<tv::RadioButton>("EOutrosS");
    auto &no = get<tv::RadioButton>("EOutrosN");
    auto &ds = dataSet("DSOutros4");
    yes.userClick();
    // Binding to a reference to an array of nine checks the supports list's size at compile time.
    const char *const(&editor)[9] = kSupportsEditor;
    for (const char *n : editor)
        EXPECT_TRUE(get<tv::Component>(n).visible()) << n;
    // Five adds fill the list, after which the add button is expected to be disabled.
    for (int i = 0; i < 5; ++i) {
        memo("MEntidadesOutros4").setText(QString::number(i));
        memo("MTipoOutros4").setText(QStringLiteral("t"));
        button("BtAOutros4").click();
    }
    ASSERT_EQ(ds.recordCount(), 5);
    ASSERT_FALSE(button("BtAOutros4").enabled());
    // Half-typed text that the "Não" click must clear along with the rows.
    memo("MTipoOutros4").setText(QStringLiteral("half typed"));

    // "Não" drops the rows at once, without a question.
    no.userClick();
    for (const char *n : editor)
        EXPECT_FALSE(get<tv::Component>(n).visible()) << n;
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_TRUE(memo("MTipoOutros4").text().isEmpty());
    EXPECT_TRUE(dialogs.questions.isEmpty());

    // "Sim" again: an empty list that takes rows again.
    yes.userClick();
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_TRUE(button("BtAOutros4").enabled());
    EXPECT_FALSE(button("BtUOutros4").enabled());
    EXPECT_FALSE(button("BtROutros4").enabled());

    // No answer at all (a reset) drops them too.
    memo("MEntidadesOutros4").setText(QStringLiteral("x"));
    memo("MTipoOutros4").setText(QStringLiteral("y"));
    button("BtAOutros4").click();
    // A change made in code, not a user click, leaving neither answer chosen.
    yes.setChecked(false);
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_FALSE(get<tv::Component>("GOutros4").visible());
}

TEST_F(SupportsTest, ImportedRowSurvivesTheAnswerSequence)
{
    // The import answers "Não", inserts the row, then answers "Sim": the row must stay.
    auto &ds = dataSet("DSOutros4");
    // The answers are set in code in the order an import uses, not clicked. The row posted between
    // them must still be there after "Sim".
    get<tv::RadioButton>("EOutrosN").setChecked(true);
    ds.append();
    ds.setValue(QStringLiteral("EEntidade"), QStringLiteral("Junta"));
    ds.setValue(QStringLiteral("ETipoApoio"), QStringLiteral("Sala"));
    ds.post();
    get<tv::RadioButton>("EOutrosS").setChecked(true);
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_TRUE(get<tv::Component>("GOutros4").visible());
}
