// The modality indicators: a count or a "Sim" answer shows its justification, the tab notice follows the shown
// justifications, and each tab's counter speaks of the justification being edited.
#include "../markfixture.h"
#include "mainform/indicators/indicators.h"

namespace {

// One count box and the components its rules drive. Each field holds the component name the
// fixture looks up: the count, the caption of its justification, the justification memo, the tab
// notice, and the counter label of that tab.
struct CountRow
{
    const char *count;
    const char *label;
    const char *memo;
    const char *notice;
    const char *counter;
};

// One count of every tab, the irregular label names included.
const CountRow kCounts[] = {
    {"ECodigoM5", "LJM5", "EJustificacaoM5", "Label154", "LJustM"},
    {"ECodigoD5", "LJD5", "EJustificacaoD5", "Label76", "LJustDa"},
    {"ECodigoET4", "Label232", "EJustificacaoET4", "Label243", "LJustET"},
    {"ECodigoT2", "LJT2", "EJustificacaoT2", "Label256", "LJustT"},
    {"ECodigoCA3", "Label267", "EJustificacaoCA3", "Label271", "LJustCA"},
    {"ECodigoAPV7", "LJAPV7", "EJustificacaoAPV7", "Label280", "LJustAPV"},
    {"ECodigoCR1", "Label302", "EJustificacaoCR1", "Label290", "LJustCR"},
    {"ECodigoOA5", "Label72", "EJustificacaoOA5", "Label296", "LJustOA"},
};

// One Sim/Não question. Its justification, caption and tab notice show only while the Sim radio is
// checked.
struct QuestionRow
{
    const char *sim;
    const char *nao;
    const char *label;
    const char *memo;
    const char *notice;
};

// Label243 is the notice of three ET questions. Each loop pass below ends with its Sim unchecked,
// so the next row starts with that notice hidden again.
const QuestionRow kQuestions[] = {
    {"EIniciativasSM", "EIniciativasNM", "LJM7", "EJustificacaoM7", "Label154"},
    {"EFolclorSET", "EFolclorNET", "Label231", "EJustificacaoET5", "Label243"},
    {"EiniciatSET", "EiniciatNET", "Label228", "EJustificacaoET6", "Label243"},
    {"EMuseuSET", "EMuseuNET", "Label247", "EJustificacaoET7", "Label243"},
};

// The twenty counter labels that a count left at zero blanks. They include the LJustAutoAval ones,
// which no row of kCounts drives.
const char *const kAllCounters[] = {
    "LJustM",         "LJustDa",        "LJustET",        "LJustT",         "LJustCA",
    "LJustAPV",       "LJustCR",        "LJustOA",        "LJustAutoAvala", "LJustAutoAvalb",
    "LJustAutoAvalc", "LJustAutoAvald", "LJustAutoAvale", "LJustAutoAvalf", "LJustAutoAvalg",
    "LJustAutoAvalh", "LJustAutoAvali", "LJustAutoAvalj", "LJustAutoAvalk", "LJustAutoAvall",
};

} // namespace

class IndicatorsTest : public FormMarksTest
{
protected:
    // Applying the rules here gives each test the hidden state that the first test checks. Without
    // it, a test would see whatever the fixture left behind.
    void SetUp() override
    {
        FormMarksTest::SetUp();
        // The state after a reset: every count 0, no answer, every justification and notice hidden.
        form->indicators().applyIndicatorRules();
    }
};

TEST_F(IndicatorsTest, AfterTheRulesEveryJustificationAndNoticeIsHidden)
{
    for (const CountRow &r : kCounts) {
        SCOPED_TRACE(r.count);
        EXPECT_FALSE(shown(r.label));
        EXPECT_FALSE(shown(r.memo));
        EXPECT_FALSE(shown(r.notice));
    }
}

// Typing only shows or hides; the justification is emptied when the count is left at zero.
TEST_F(IndicatorsTest, TypingACountShowsAndHidesItsJustificationKeepingTheText)
{
    // Non-ASCII text, so the checks below can tell that hiding keeps the memo's text as it was,
    // accents included.
    const QString evidence = u8("Relatório de atividades, cartazes e atas");
    for (const CountRow &r : kCounts) {
        SCOPED_TRACE(r.count);
        typeCount(r.count, "5");
        EXPECT_TRUE(shown(r.label));
        EXPECT_TRUE(shown(r.memo));
        EXPECT_TRUE(shown(r.notice));
        memo(r.memo).setText(evidence);

        // Retyping the count: for a moment it is empty.
        box(r.count).userTyped(QString());
        EXPECT_FALSE(shown(r.label));
        EXPECT_FALSE(shown(r.memo));
        EXPECT_FALSE(shown(r.notice));
        EXPECT_EQ(memo(r.memo).text(), evidence);

        box(r.count).userTyped(QStringLiteral("7"));
        EXPECT_TRUE(shown(r.memo));
        EXPECT_EQ(memo(r.memo).text(), evidence);

        // "00" is a count as long as it is being typed.
        box(r.count).userTyped(QStringLiteral("00"));
        EXPECT_TRUE(shown(r.memo));

        // Leaving is what applies the zero rule. "00" is rewritten to "0", the justification
        // hides, and its text is emptied. Typing alone never empties it.
        ASSERT_TRUE(leave());
        EXPECT_EQ(box(r.count).text(), QStringLiteral("0"));
        EXPECT_FALSE(shown(r.label));
        EXPECT_FALSE(shown(r.memo));
        EXPECT_FALSE(shown(r.notice));
        EXPECT_TRUE(memo(r.memo).text().isEmpty());
    }
}

// Each case types a value into a box already at 4 and then leaves. The box normalises the text:
// empty or a negative value becomes 0, and "12345" is clamped to 9999. The justification, its
// caption Label297 and the CR notice Label290 survive only when the result is above zero.
TEST_F(IndicatorsTest, LeavingACountBox)
{
    struct Case
    {
        const char *typed;
        const char *after;
        bool justification;
    };
    const Case cases[] = {
        {"", "0", false}, {"0", "0", false}, {"12", "12", true}, {"12345", "9999", true}, {"-3", "0", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        // Starting each case from 4 with text in the memo makes the emptying on zero observable.
        // It also resets what the previous case left.
        typeCount("ECodigoCR3", "4");
        memo("EJustificacaoCR3").setText(QStringLiteral("texto"));
        box("ECodigoCR3").userTyped(u8(c.typed));
        ASSERT_TRUE(leave());
        EXPECT_EQ(box("ECodigoCR3").text(), u8(c.after));
        EXPECT_EQ(shown("EJustificacaoCR3"), c.justification);
        EXPECT_EQ(shown("Label297"), c.justification);
        EXPECT_EQ(memo("EJustificacaoCR3").text().isEmpty(), !c.justification);
        EXPECT_EQ(shown("Label290"), c.justification);
    }
}

// The notice is shown while any justification of its tab is shown. T7 is still at 1, so Label256
// stays after T2 drops to 0.
TEST_F(IndicatorsTest, ANoticeStaysWhileAnotherJustificationOfItsTabIsShown)
{
    typeCount("ECodigoT2", "5");
    typeCount("ECodigoT7", "1");
    ASSERT_TRUE(leave());
    // Typing an empty text and leaving turns T2 into 0 and hides only its own justification.
    typeCount("ECodigoT2", "");
    ASSERT_TRUE(leave());
    EXPECT_FALSE(shown("EJustificacaoT2"));
    EXPECT_TRUE(shown("Label256"));
    // Another tab's notice is not touched.
    EXPECT_FALSE(shown("Label154"));

    // The last memo of a tab counts too.
    typeCount("ECodigoOA5", "3");
    // OA5 is at the end of the OA tab, so a bound that stops one memo short would leave Label296
    // hidden here.
    ASSERT_TRUE(leave());
    EXPECT_TRUE(shown("Label296"));
}

TEST_F(IndicatorsTest, AnsweringAQuestion)
{
    for (const QuestionRow &q : kQuestions) {
        SCOPED_TRACE(q.sim);
        // userClick runs the same handler the user triggers. The later setChecked(false) shows
        // that a programmatic change reaches that rule too.
        radio(q.sim).userClick();
        EXPECT_TRUE(shown(q.label));
        EXPECT_TRUE(shown(q.memo));
        EXPECT_TRUE(shown(q.notice));
        memo(q.memo).setText(QStringLiteral("Declaração da federação"));

        // "Não" hides the justification and keeps its text; "Sim" brings it back.
        radio(q.nao).userClick();
        EXPECT_FALSE(shown(q.label));
        EXPECT_FALSE(shown(q.memo));
        EXPECT_FALSE(shown(q.notice));
        EXPECT_EQ(memo(q.memo).text(), QStringLiteral("Declaração da federação"));
        radio(q.sim).userClick();
        EXPECT_TRUE(shown(q.memo));
        EXPECT_EQ(memo(q.memo).text(), QStringLiteral("Declaração da federação"));

        // Code that clears the answer runs the same rule.
        radio(q.sim).setChecked(false);
        EXPECT_FALSE(shown(q.memo));
        EXPECT_FALSE(shown(q.notice));
    }
}

// The counter text is 2000 minus the length of the focused memo. For example, 10 characters give
// "Restam 1990 carateres" and 2000 give 0.
TEST_F(IndicatorsTest, TheTabCounterSpeaksOfTheMemoBeingEdited)
{
    for (const CountRow &r : kCounts) {
        SCOPED_TRACE(r.memo);
        typeCount(r.count, "2");
        ASSERT_TRUE(focus(r.memo));
        EXPECT_EQ(label(r.counter).text(), u8("Restam 2000 carateres"));
        memo(r.memo).userTyped(QStringLiteral("0123456789"));
        EXPECT_EQ(label(r.counter).text(), u8("Restam 1990 carateres"));
        memo(r.memo).userTyped(QString(2000, QLatin1Char('x')));
        EXPECT_EQ(label(r.counter).text(), u8("Restam 0 carateres"));
        // Typing 2001 characters leaves 2000, so the memo never holds more than the counter's
        // maximum.
        memo(r.memo).userTyped(QString(2001, QLatin1Char('x')));
        EXPECT_EQ(memo(r.memo).text().size(), 2000);
        ASSERT_TRUE(leave());
        // Leaving empties the counter, also when the memo holds text.
        EXPECT_TRUE(label(r.counter).text().isEmpty());
    }
}

// The counter tracks the focused memo rather than summing the tab. The empty M2 reads 2000, and M1
// with 100 characters reads 2000 − 100 = 1900.
TEST_F(IndicatorsTest, TwoMemosOfATabShareItsCounter)
{
    typeCount("ECodigoM1", "1");
    typeCount("ECodigoM2", "1");
    memo("EJustificacaoM1").setText(QString(100, QLatin1Char('a')));
    ASSERT_TRUE(focus("EJustificacaoM2"));
    EXPECT_EQ(label("LJustM").text(), u8("Restam 2000 carateres"));
    ASSERT_TRUE(focus("EJustificacaoM1"));
    EXPECT_EQ(label("LJustM").text(), u8("Restam 1900 carateres"));
}

TEST_F(IndicatorsTest, ACountLeftAtZeroBlanksEveryCounterOfTheForm)
{
    // D1 is left at 3 first. This shows that a nonzero count elsewhere on the form does not stop
    // the blanking.
    typeCount("ECodigoD1", "3");
    ASSERT_TRUE(leave());
    for (const char *c : kAllCounters)
        label(c).setText(u8("Restam 5 carateres"));
    typeCount("ECodigoAPV2", "0");
    // Typing alone does not touch them.
    EXPECT_EQ(label("LJustAutoAvalc").text(), u8("Restam 5 carateres"));
    ASSERT_TRUE(leave());
    for (const char *c : kAllCounters) {
        SCOPED_TRACE(c);
        EXPECT_TRUE(label(c).text().isEmpty());
    }
}

// What the reset, the opening of a file and the import rely on after they have written the values.
TEST_F(IndicatorsTest, TheRulesAppliedByCode)
{
    // setValue and setChecked bypass the user handlers, so nothing shows or hides until
    // applyIndicatorRules runs.
    box("ECodigoM1").setValue(3);
    memo("EJustificacaoM1").setText(QStringLiteral("três eventos"));
    box("ECodigoM2").setValue(0);
    memo("EJustificacaoM2").setText(QStringLiteral("guardado com zero"));
    radio("EIniciativasNM").setChecked(true);
    memo("EJustificacaoM7").setText(QStringLiteral("resposta anterior"));
    radio("EMuseuSET").setChecked(true);
    memo("EJustificacaoET7").setText(QStringLiteral("espólio"));
    // This is a counter no count on the M tab drives. Its blanking shows that the rules pass
    // clears counters form-wide.
    label("LJustAutoAvala").setText(u8("Restam 1 carateres"));

    form->indicators().applyIndicatorRules();

    // After the pass, M1 at 3 keeps its text and shows, which makes the M notice Label154 show. M2
    // at 0 is emptied. The Não answer hides M7 but keeps its text. Museu Sim shows ET7 and
    // Label243. The D tab's Label76 stays hidden.
    EXPECT_TRUE(shown("LJM1"));
    EXPECT_TRUE(shown("EJustificacaoM1"));
    EXPECT_EQ(memo("EJustificacaoM1").text(), u8("três eventos"));
    EXPECT_FALSE(shown("EJustificacaoM2"));
    EXPECT_TRUE(memo("EJustificacaoM2").text().isEmpty());
    EXPECT_FALSE(shown("EJustificacaoM7"));
    EXPECT_EQ(memo("EJustificacaoM7").text(), QStringLiteral("resposta anterior"));
    EXPECT_TRUE(shown("Label154"));
    EXPECT_TRUE(shown("Label247"));
    EXPECT_TRUE(shown("EJustificacaoET7"));
    EXPECT_TRUE(shown("Label243"));
    EXPECT_FALSE(shown("Label76"));
    // Zero counts blank the counters.
    EXPECT_TRUE(label("LJustAutoAvala").text().isEmpty());
}

// Calls the two single-control rules directly. TrataOutros shows or hides a justification from its
// count. TrataOutrosSN does the same from a Sim radio. Neither updates the tab notice; only
// TrataLabel271 does that for the CA tab.
TEST_F(IndicatorsTest, TrataOutrosAndTrataOutrosSNOnTheirOwn)
{
    auto &count = box("ECodigoCA6");
    auto &lbl = label("Label283");
    auto &m = memo("EJustificacaoCA6");
    count.setValue(2);
    form->indicators().TrataOutros(count, lbl, m);
    EXPECT_TRUE(lbl.visible());
    EXPECT_TRUE(m.visible());
    // The notice follows only when its own rule runs.
    EXPECT_FALSE(shown("Label271"));
    form->indicators().TrataLabel271();
    EXPECT_TRUE(shown("Label271"));

    m.setText(QStringLiteral("x"));
    // An empty count text counts as zero: the memo hides and its text is emptied.
    count.setText(QString());
    form->indicators().TrataOutros(count, lbl, m);
    EXPECT_FALSE(m.visible());
    EXPECT_TRUE(m.text().isEmpty());
    form->indicators().TrataLabel271();
    EXPECT_FALSE(shown("Label271"));

    auto &sim = radio("EFolclorSET");
    auto &folclore = memo("EJustificacaoET5");
    folclore.setText(QStringLiteral("Federação"));
    // EFolclorSET is unchecked after SetUp, so the rule hides the memo and, unlike a zero count,
    // keeps its text.
    form->indicators().TrataOutrosSN(sim, label("Label231"), folclore);
    EXPECT_FALSE(folclore.visible());
    EXPECT_EQ(folclore.text(), QStringLiteral("Federação"));
}

// Every count box of the design drives its own justification (the one the design captions with its label).
TEST_F(IndicatorsTest, EveryCountDrivesItsOwnJustification)
{
    // Walks every component of the form rather than kCounts, so a count box added to the design is
    // covered too.
    int counts = 0;
    for (tv::Component *c : form->components()) {
        auto *count = dynamic_cast<tv::NumberBox *>(c);
        if (!count || !count->name().startsWith(QStringLiteral("ECodigo")))
            continue;
        ++counts;
        SCOPED_TRACE(count->name().toStdString());
        // mid(7) drops the seven letters of "ECodigo", so "ECodigoM5" leads to "EJustificacaoM5".
        auto &m = form->get<tv::Memo>(QStringLiteral("EJustificacao") + count->name().mid(7));
        // The caption comes from the design's own link to the memo, not from a hand-written table.
        const tv::Label *caption = form->captionOf(m);
        ASSERT_NE(caption, nullptr);
        // Focusing first makes the later leave() apply the leave rule to this box, the one that
        // empties the memo at zero.
        ASSERT_TRUE(focus(count));
        count->userTyped(QStringLiteral("1"));
        EXPECT_TRUE(m.visible());
        EXPECT_TRUE(caption->visible());
        m.setText(QStringLiteral("x"));
        count->userTyped(QStringLiteral("0"));
        ASSERT_TRUE(leave());
        EXPECT_FALSE(m.visible());
        EXPECT_FALSE(caption->visible());
        EXPECT_TRUE(m.text().isEmpty());
    }
    // 46 count boxes are expected. Adding, removing or renaming an ECodigo box changes this
    // number.
    EXPECT_EQ(counts, 46);
}
