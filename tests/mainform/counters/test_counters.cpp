// The remaining-characters counters of the self-evaluation justifications and of the three long single memos.
#include "../markfixture.h"
#include "mainform/counters/counters.h"

namespace {

struct CounterRow
{
    const char *memo;
    const char *counter;
    int max;
};

const CounterRow kCounters[] = {
    {"EJustificacaoa", "LJustAutoAvala", 2000}, {"EJustificacaoc", "LJustAutoAvalc", 2000},
    {"EJustificacaol", "LJustAutoAvall", 2000}, {"EJustificacao", "LJustificacao", 5000},
    {"EHistorial", "LHistorial", 5000},         {"EOutrosContactos", "LOutrosContactos", 200},
};

QString restam(int n)
{
    return QStringLiteral("Restam %1 carateres").arg(n);
}

} // namespace

TEST_F(FormMarksTest, CountersFollowTheirMemo)
{
    for (const CounterRow &r : kCounters) {
        SCOPED_TRACE(r.memo);
        ASSERT_TRUE(focus(r.memo));
        EXPECT_EQ(label(r.counter).text(), restam(r.max));
        memo(r.memo).userTyped(QString(150, QLatin1Char('a')));
        EXPECT_EQ(label(r.counter).text(), restam(r.max - 150));
        // Lines are counted the way the memo keeps them, joined by CR LF.
        memo(r.memo).userTyped(QStringLiteral("ab\ncd"));
        EXPECT_EQ(label(r.counter).text(), restam(r.max - 6));
        memo(r.memo).userTyped(QString(r.max + 1, QLatin1Char('z')));
        EXPECT_EQ(memo(r.memo).text().size(), r.max);
        EXPECT_EQ(label(r.counter).text(), restam(0));

        // Leaving with text keeps the last count; leaving empty blanks it.
        ASSERT_TRUE(leave());
        EXPECT_EQ(label(r.counter).text(), restam(0));
        typeMemo(r.memo, QString());
        EXPECT_EQ(label(r.counter).text(), restam(r.max));
        ASSERT_TRUE(leave());
        EXPECT_TRUE(label(r.counter).text().isEmpty());
    }
}

TEST_F(FormMarksTest, CountersCountUtf16CodeUnits)
{
    // One character outside the basic plane takes two code units.
    typeMemo("EOutrosContactos", QString::fromUtf8("\xF0\x9F\x8E\xBB"));
    EXPECT_EQ(label("LOutrosContactos").text(), restam(198));
}

TEST_F(FormMarksTest, TrataAutoavaliacaoRefreshesTheShownCriteria)
{
    const std::string letters = "abcdefghijkl";
    auto name = [](const char *prefix, char x) { return std::string(prefix) + x; };
    // As a file or an import leaves them: texts written by code, counters stale.
    memo("EJustificacaod").setText(QString(300, QLatin1Char('d')));
    memo("EJustificacaoi").setText(QStringLiteral("i"));
    for (char x : std::string("jkl"))
        memo(name("EJustificacao", x).c_str()).setText(QStringLiteral("texto"));
    for (char x : letters)
        label(name("LJustAutoAval", x).c_str()).setText(QStringLiteral("antes"));
    // The general kind hides criteria j to l; their counters are not the refresh's business.
    for (char x : std::string("jkl"))
        get<tv::RadioButton>(name("EValor", x).append("0").c_str()).setVisible(false);

    form->counters().TrataAutoavaliacao();
    EXPECT_EQ(label("LJustAutoAvald").text(), restam(1700));
    EXPECT_EQ(label("LJustAutoAvali").text(), restam(1999));
    for (char x : std::string("abcefgh")) {
        SCOPED_TRACE(x);
        EXPECT_TRUE(label(name("LJustAutoAval", x).c_str()).text().isEmpty());
    }
    for (char x : std::string("jkl"))
        EXPECT_EQ(label(name("LJustAutoAval", x).c_str()).text(), QStringLiteral("antes"));

    // Shown again (the facility kind), they are refreshed like the others.
    get<tv::RadioButton>("EValork0").setVisible(true);
    form->counters().TrataAutoavaliacao();
    EXPECT_EQ(label("LJustAutoAvalk").text(), restam(1995));
    EXPECT_EQ(label("LJustAutoAvalj").text(), QStringLiteral("antes"));
}
