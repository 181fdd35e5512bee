// The console's LIKE and GLOB answer as SQLite's own do, and end when the statement must end.
#include "server/operations/console_functions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <gtest/gtest.h>
#include <random>
#include <sqlite3.h>

namespace {

// SQLite's own answer: 1, 0, -1 for NULL, or -2 with its error.
struct Sqlite
{
    sqlite3 *db = nullptr;
    Sqlite() { sqlite3_open(":memory:", &db); }
    ~Sqlite() { sqlite3_close(db); }
    int answer(const char *sql, const QByteArray &pattern, const QByteArray &text, const QByteArray *escape = nullptr)
    {
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK)
            return -3;
        sqlite3_bind_text(s, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        if (escape)
            sqlite3_bind_text(s, 3, escape->constData(), int(escape->size()), SQLITE_TRANSIENT);
        int r = -2;
        if (sqlite3_step(s) == SQLITE_ROW)
            r = sqlite3_column_type(s, 0) == SQLITE_NULL ? -1 : sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return r;
    }
};

int ours(kzq::PatternMatch m)
{
    return m == kzq::PatternMatch::Match ? 1 : m == kzq::PatternMatch::NoMatch ? 0 : -9;
}

TEST(ServerConsoleFunctions, LikeAndGlobAnswerAsSqlitesOwn)
{
    Sqlite own;
    const struct
    {
        const char *pattern;
        const char *text;
        const char *escape; // LIKE with ESCAPE when set
    } cases[] = {
        {"", "", nullptr},
        {"", "a", nullptr},
        {"%", "", nullptr},
        {"a%", "ABC", nullptr},
        {"%b%", "abc", nullptr},
        {"a_c", "abc", nullptr},
        {"a_c", "ac", nullptr},
        {"%a%b%c", "xaybzc", nullptr},
        {"%a%b%c", "xaybzcd", nullptr},
        {"%%_%", "x", nullptr},
        {"_%_", "x", nullptr},
        {"Ç%", "çá", nullptr},
        {"ç%", "çá", nullptr},
        {"_á", "çá", nullptr},
        {"a\\%b", "a%b", "\\"},
        {"a\\%b", "axb", "\\"},
        {"a\\_b", "a_b", "\\"},
        {"a\\\\b", "a\\b", "\\"},
        {"abc\\", "abc", "\\"},
        {"%\\", "abc", "\\"},
        {"a%%b", "a%b", "%"},
        {"a__b", "a_b", "_"},
        {"aç%", "aÇx", "ç"},
        {"ab", "ab", "çç"},
        {"ab", "ab", ""},
        {"%aa%aab", "aaaaaaaab", nullptr},
        {"\xff%",
         "\xff"
         "a",
         nullptr},
        {"\xc3%", "\xc3\xa1", nullptr},
        {"\x80_", "\x80\x80", nullptr},
    };
    for (const auto &c : cases) {
        if (c.escape) {
            const QByteArray escape(c.escape);
            const int sqlite = own.answer("SELECT like(?1, ?2, ?3)", c.pattern, c.text, &escape);
            if (sqlite == -2) // SQLite refuses that escape: so does the console's (checked end to end)
                continue;
            const QByteArray e(c.escape);
            const unsigned code = QString::fromUtf8(e).toUcs4().value(0);
            EXPECT_EQ(ours(kzq::likeMatch(c.pattern, c.text, code, {})), sqlite)
                << c.pattern << " LIKE " << c.text << " ESCAPE " << c.escape;
        } else {
            EXPECT_EQ(ours(kzq::likeMatch(c.pattern, c.text, 0, {})),
                      own.answer("SELECT like(?1, ?2)", c.pattern, c.text))
                << c.pattern << " LIKE " << c.text;
        }
    }
    const struct
    {
        const char *pattern;
        const char *text;
    } globs[] = {
        {"*", ""},
        {"a*", "abc"},
        {"A*", "abc"},
        {"a?c", "abc"},
        {"*[^0-9]*", "123456789"},
        {"*[^0-9]*", "12345678x"},
        {"[a-c]x", "bx"},
        {"[c-a]x", "cx"},
        {"[c-a]x", "bx"},
        {"[]]", "]"},
        {"[^]]", "]"},
        {"[]-a]", "-"},
        {"[a-]", "-"},
        {"[-a]", "-"},
        {"[a-c-e]", "d"},
        {"[a-c-e]", "-"},
        {"[ç-ú]", "é"},
        {"[abc", "a"},
        {"*[abc", "xa"},
        {"*[ab]", "xxb"},
        {"*[ab]*", "xxx"},
        {"[*]", "*"},
        {"[?]?", "?x"},
        {"*a*b", "aaab"},
        {"*?", ""},
        {"?*?", "ab"},
        {"[^]", "x"},
        {"[", ""},
    };
    for (const auto &g : globs)
        EXPECT_EQ(ours(kzq::globMatch(g.pattern, g.text, {})), own.answer("SELECT glob(?1, ?2)", g.pattern, g.text))
            << g.pattern << " GLOB " << g.text;

    // And over many short patterns and texts made of the characters that mean something to them.
    std::mt19937 random(20261217);
    const QList<QByteArray> likeParts = {"a", "A", "b", "%", "_", "\\", "ç", "Ç", "\xe2\x82\xac"};
    const QList<QByteArray> globParts = {"a", "A", "b", "*", "?", "[", "]", "^", "-", "ç", "\xe2\x82\xac"};
    auto make = [&](const QList<QByteArray> &parts, int most) {
        QByteArray t;
        for (int n = int(random() % (most + 1)); n > 0; --n)
            t += parts.at(int(random() % parts.size()));
        return t;
    };
    int differ = 0;
    for (int i = 0; i < 20000 && differ < 10; ++i) {
        const QByteArray p = make(likeParts, 6), t = make(likeParts, 8);
        const bool escaped = i % 2;
        const QByteArray escape("\\");
        const int sqlite =
            escaped ? own.answer("SELECT like(?1, ?2, ?3)", p, t, &escape) : own.answer("SELECT like(?1, ?2)", p, t);
        const int mine = ours(kzq::likeMatch(p.constData(), t.constData(), escaped ? '\\' : 0, {}));
        if (mine != sqlite && ++differ)
            ADD_FAILURE() << p.constData() << " LIKE " << t.constData() << (escaped ? " ESCAPE \\" : "") << ": " << mine
                          << " against " << sqlite;
        const QByteArray gp = make(globParts, 6), gt = make(globParts, 8);
        const int g = ours(kzq::globMatch(gp.constData(), gt.constData(), {}));
        const int gs = own.answer("SELECT glob(?1, ?2)", gp, gt);
        if (g != gs && ++differ)
            ADD_FAILURE() << gp.constData() << " GLOB " << gt.constData() << ": " << g << " against " << gs;
    }
}

// The longest match there can be (a pattern that nearly matches at every place of a long text) looks at the
// statement's end as it goes: told to end, it ends, after about as many looks as it was let go on for.
TEST(ServerConsoleFunctions, ALongMatchEndsWhenTheStatementMust)
{
    const QByteArray text(1'000'000, 'a');
    const QByteArray like = '%' + QByteArray(kzq::kConsolePatternLength - 2, 'a') + 'b';
    const QByteArray glob = '*' + QByteArray(kzq::kConsolePatternLength - 2, 'a') + 'b';
    for (int goOn : {0, 3}) {
        int looks = 0;
        const kzq::ConsoleMustEnd mustEnd = [&] { return ++looks > goOn; };
        EXPECT_EQ(kzq::likeMatch(like.constData(), text.constData(), 0, mustEnd), kzq::PatternMatch::Ended);
        EXPECT_EQ(looks, goOn + 1);
        looks = 0;
        EXPECT_EQ(kzq::globMatch(glob.constData(), text.constData(), mustEnd), kzq::PatternMatch::Ended);
        EXPECT_EQ(looks, goOn + 1);
    }
    // A short one ends by itself, never asking.
    int asked = 0;
    EXPECT_EQ(kzq::likeMatch("%ab%", "xxabxx", 0, [&] { return ++asked > 0; }), kzq::PatternMatch::Match);
    EXPECT_EQ(asked, 0);
}

} // namespace
