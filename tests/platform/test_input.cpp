// What the text inputs keep of each change the user makes, without widgets: the filters, the refused characters,
// the strict paste, the length limits (what does not fit is cut from what was brought, at the cursor), line breaks
// and control characters, the cursor after the change, and the handlers a change fires or not.
#include "platform/ui/form.h"
#include "platform/ui/guard.h"
#include <gtest/gtest.h>
#include <ostream>

using namespace tv;

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

struct Fixture : Form
{
    Fixture() : Form(QStringLiteral("TFixture"), QStringLiteral("Fixture")) {}
};

const QString kDigits = QStringLiteral("0123456789");
const QString kMoney = QStringLiteral("0123456789., \u20AC\u00A0\u202F");
const QString kUncounted = QStringLiteral(" \u20AC\u00A0\u202F");

// Keys typed one by one from a cursor, or a selection, as a person types them; the cursor follows what was kept.
// No keys: the selection is deleted.
template <class C> TextKept typeKeys(C &c, qsizetype from, qsizetype to, const QString &keys)
{
    if (keys.isEmpty())
        return c.userInput({from, to, keys});
    TextKept kept;
    for (QChar k : keys) {
        kept = c.userInput({from, to, QString(k)});
        from = to = kept.cursor;
    }
    return kept;
}

template <class C> TextKept paste(C &c, qsizetype from, qsizetype to, const QString &clip)
{
    return c.userInput({from, to, clip, TextChange::Pasted});
}

} // namespace

TEST(TextInput, LineEditsKeepWhatTheirRulesTake)
{
    struct Case
    {
        const char *meant;
        int limit;
        QString filter;
        QString text; // set by code
        bool limitForCode;
        qsizetype from, to; // the cursor or the selection
        bool pasted;
        QString brought;
        QString kept;
        qsizetype cursor;
    };
    const QString none;
    const Case cases[] = {
        {"a full NIF takes no digit in the middle", 9, kDigits, QStringLiteral("123456789"), true, 4, 4, false,
         QStringLiteral("5"), QStringLiteral("123456789"), 4},
        {"what fits goes in at the cursor, the end stays", 10, kDigits, QStringLiteral("12345678"), true, 4, 4, false,
         QStringLiteral("999"), QStringLiteral("1234995678"), 6},
        {"filtered characters do not move the cursor", 0, kDigits, QStringLiteral("1234"), true, 2, 2, false,
         QStringLiteral("a-7"), QStringLiteral("12734"), 3},
        {"a selection at the limit is replaced", 9, kDigits, QStringLiteral("123456789"), true, 3, 5, false,
         QStringLiteral("0"), QStringLiteral("12306789"), 4},
        {"a pasted text longer than the limit is cut at the cursor", 6, none, QStringLiteral("ab"), true, 1, 1, true,
         QStringLiteral("XYZUVW"), QStringLiteral("aXYZUb"), 5},
        {"a pasted line break is a blank, the one that ends the pasted text goes", 0, none, none, true, 0, 0, true,
         QStringLiteral("Rua A\nLote 3\r\n"), QStringLiteral("Rua A Lote 3"), 12},
        {"CR LF and CR are one blank each, in the middle of a text", 0, none, QStringLiteral("Sede: "), true, 6, 6,
         true, QStringLiteral("Rua A\r\nLote 3\rSelvora"), QStringLiteral("Sede: Rua A Lote 3 Selvora"), 26},
        {"a line break takes one character of the room", 9, none, none, true, 0, 0, true,
         QStringLiteral("Rua\r\nA\r\nLote 3"), QStringLiteral("Rua A Lot"), 9},
        {"a pasted line break in a box that takes no blank goes", 0, kDigits, none, true, 0, 0, true,
         QStringLiteral("123\n456\r\n"), QStringLiteral("123456"), 6},
        {"a pasted word processor's line break is a blank, other control characters go", 0, none, none, true, 0, 0,
         true, QStringLiteral("Rua A\vLote\x01 3"), QStringLiteral("Rua A Lote 3"), 12},
        {"a pasted next-line is a blank, DEL and the C1 controls go", 0, none, none, true, 0, 0, true,
         QStringLiteral("Rua A\u0085Lote\x7F 3\u0080\u009F"), QStringLiteral("Rua A Lote 3"), 12},
        {"DEL and the C1 controls take none of the room", 6, none, none, true, 0, 0, true,
         QStringLiteral("\x7F\u0090\u009B1234567"), QStringLiteral("123456"), 6},
        {"a long amount set by code can have a digit replaced", 14, kMoney, QStringLiteral("123456789012,34"), false, 0,
         1, false, QStringLiteral("9"), QStringLiteral("923456789012,34"), 1},
        {"a long amount set by code does not grow", 14, kMoney, QStringLiteral("123456789012,34"), false, 3, 3, false,
         QStringLiteral("7"), QStringLiteral("123456789012,34"), 3},
        {"a deletion is kept", 4, kDigits, QStringLiteral("1234"), true, 1, 3, false, none, QStringLiteral("14"), 1},
        {"a deletion of a text set beyond the limit is kept", 4, kDigits, QStringLiteral("123456"), false, 0, 1, false,
         none, QStringLiteral("23456"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.meant);
        Fixture f;
        auto &e = f.create<Edit>(QStringLiteral("E"), nullptr);
        e.setMaxLength(c.limit);
        e.setFilterChar(c.filter);
        e.setMaxLengthAppliesToCode(c.limitForCode);
        e.setText(c.text);
        int typing = 0;
        e.OnTyping = [&](Component &) { ++typing; };
        const TextKept asked =
            c.pasted ? e.keeps({c.from, c.to, c.brought, TextChange::Pasted}) : e.keeps({c.from, c.to, c.brought});
        if (c.pasted || c.brought.size() <= 1) {
            EXPECT_EQ(asked.text, c.kept);
            EXPECT_EQ(asked.cursor, c.cursor);
        }
        EXPECT_EQ(e.text(), c.text) << "asking applies nothing";
        const TextKept kept = c.pasted ? paste(e, c.from, c.to, c.brought) : typeKeys(e, c.from, c.to, c.brought);
        EXPECT_FALSE(kept.refused);
        EXPECT_EQ(kept.text, c.kept);
        EXPECT_EQ(kept.cursor, c.cursor);
        EXPECT_EQ(e.text(), c.kept);
        EXPECT_EQ(typing > 0, c.kept != c.text) << "the typing handler runs when the text changes, only then";
    }
}

// Characters that would change what the text means are never dropped: a change that brings one is refused whole,
// typed or pasted; the edit keeps its text, says why through its handler, with the text it would have held.
TEST(TextInput, ARefusedCharacterRefusesTheWholeChange)
{
    struct Case
    {
        const char *meant;
        qsizetype from, to;
        bool pasted;
        QString brought;
        QString held; // what the handler is told
        qsizetype cursor;
    };
    const Case cases[] = {
        {"typed", 5, 5, false, QStringLiteral("-"), QStringLiteral("25,50-"), 5},
        {"pasted over the text", 0, 5, true, QStringLiteral("-150,00"), QStringLiteral("-150,00"), 5},
        {"pasted at the end", 5, 5, true, QStringLiteral("-5"), QStringLiteral("25,50-5"), 5},
        {"pasted at the start", 0, 0, true, QStringLiteral("\u22125"), QStringLiteral("\u2212525,50"), 2},
        {"pasted with its line break", 0, 5, true, QStringLiteral("(5)\r\n"), QStringLiteral("(5)"), 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.meant);
        Fixture f;
        auto &e = f.create<Edit>(QStringLiteral("E"), nullptr);
        e.setFilterChar(kMoney);
        e.setRefusedChars(QStringLiteral("-\u2212()"));
        e.setText(QStringLiteral("25,50"));
        QStringList told;
        int typing = 0;
        e.OnTyping = [&](Component &) { ++typing; };
        e.OnRefused = [&](Edit &, const QString &held) { told << held; };
        const TextChange change{c.from, c.to, c.brought, c.pasted ? TextChange::Pasted : TextChange::Typed};
        EXPECT_TRUE(e.keeps(change).refused);
        EXPECT_TRUE(told.isEmpty()) << "asking tells nothing";
        const TextKept kept = e.userInput(change);
        EXPECT_TRUE(kept.refused);
        EXPECT_EQ(kept.text, QStringLiteral("25,50"));
        EXPECT_EQ(kept.cursor, c.cursor);
        EXPECT_EQ(e.text(), QStringLiteral("25,50"));
        EXPECT_EQ(told, QStringList{c.held});
        EXPECT_EQ(typing, 0);
    }
    // A handler that raises its message reaches the caller, the edit as it was. A whole text set as typed is left
    // out without a word.
    Fixture f;
    auto &e = f.create<Edit>(QStringLiteral("E"), nullptr);
    e.setRefusedChars(QStringLiteral("-"));
    e.setText(QStringLiteral("7"));
    e.OnRefused = [](Edit &, const QString &held) { throw Error(held); };
    EXPECT_THROW(e.userInput({0, 1, QStringLiteral("-7")}), Error);
    EXPECT_EQ(e.text(), QStringLiteral("7"));
    EXPECT_NO_THROW(e.userTyped(QStringLiteral("-7")));
    EXPECT_EQ(e.text(), QStringLiteral("7"));
}

// With a strict paste, a paste is kept as it was brought, but for the characters the edit does not count (an
// amount's blanks and euro sign), or refused whole; typing drops what the filter does not take, as ever. A paste
// longer than the room is cut, not refused.
TEST(TextInput, AStrictPasteIsKeptAsBroughtOrRefused)
{
    struct Case
    {
        const char *meant;
        bool pasted;
        QString brought;
        bool refused;
        QString kept;
    };
    const Case cases[] = {
        {"an amount with its blanks and euro sign", true, QStringLiteral(" 1 234,50 \u20AC"), false,
         QStringLiteral(" 1 234,50 \u20AC")},
        {"no-break spaces", true, QStringLiteral("1\u00A0234,50\u202F\u20AC"), false,
         QStringLiteral("1\u00A0234,50\u202F\u20AC")},
        {"a copied cell's line break", true, QStringLiteral("1234,50\r\n"), false, QStringLiteral("1234,50")},
        {"longer than the room: cut", true, QStringLiteral("1234567890123456789"), false,
         QStringLiteral("12345678901234")},
        {"a letter", true, QStringLiteral("12a"), true, QStringLiteral("0,00")},
        {"a currency's code", true, QStringLiteral("1 500,00 EUR"), true, QStringLiteral("0,00")},
        {"a tab between two cells", true, QStringLiteral("150,00\t200,00"), true, QStringLiteral("0,00")},
        {"a letter typed is dropped", false, QStringLiteral("12a"), false, QStringLiteral("12")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.meant);
        Fixture f;
        auto &e = f.create<Edit>(QStringLiteral("E"), nullptr);
        e.setFilterChar(kMoney);
        e.setMaxLength(14);
        e.setUncountedChars(kUncounted);
        e.setStrictPaste(true);
        e.setText(QStringLiteral("0,00"));
        int refusals = 0;
        e.OnRefused = [&](Edit &, const QString &) { ++refusals; };
        const TextKept kept = c.pasted ? paste(e, 0, 4, c.brought) : typeKeys(e, 0, 4, c.brought);
        EXPECT_EQ(kept.refused, c.refused);
        EXPECT_EQ(refusals, c.refused ? 1 : 0);
        EXPECT_EQ(e.text(), c.kept);
    }
    // Without it, a paste loses what the filter does not take.
    Fixture f;
    auto &e = f.create<Edit>(QStringLiteral("E"), nullptr);
    e.setFilterChar(kDigits);
    EXPECT_EQ(paste(e, 0, 0, QStringLiteral("PT50 0002")).text, QStringLiteral("500002"));
}

TEST(TextInput, MemosCountALineBreakAsTwoAndCutWhatIsBrought)
{
    const QString half(2500, QLatin1Char('A'));
    const QString full = half + QString(2500, QLatin1Char('B'));
    struct Case
    {
        const char *meant;
        int limit;
        QString text;
        qsizetype at;
        bool pasted;
        QString brought;
        QString kept;
        qsizetype cursor; // in the memo's text (CR LF)
    };
    const Case cases[] = {
        {"a full memo takes nothing typed in the middle", 5000, full, 2500, false, QStringLiteral("NOVO"), full, 2500},
        {"a memo takes what fits at the cursor", 20, QStringLiteral("0123456789abcdefgh"), 5, false,
         QStringLiteral("NOVO"), QStringLiteral("01234NO56789abcdefgh"), 7},
        {"a pasted text longer than a memo's room is cut at the cursor", 12, QStringLiteral("abcdef"), 3, true,
         QStringLiteral("123456789"), QStringLiteral("abc123456def"), 9},
        {"a pasted vertical tab or form feed is a memo's line break, other control characters go", 0, QString(), 0,
         true, QStringLiteral("um\vdois\ftr\u00eas\x1b!"), QStringLiteral("um\r\ndois\r\ntr\u00eas!"), 15},
        {"a pasted next-line is a memo's line break, DEL and the C1 controls go", 0, QString(), 0, true,
         QStringLiteral("um\u0085dois\x7F tr\u0092\u00eas"), QStringLiteral("um\r\ndois tr\u00eas"), 13},
        {"a line break takes two characters of a memo's room", 6, QStringLiteral("abcd"), 2, false,
         QStringLiteral("\n"), QStringLiteral("ab\r\ncd"), 4},
        {"a line break that does not fit is refused", 5, QStringLiteral("abcd"), 2, false, QStringLiteral("\n"),
         QStringLiteral("abcd"), 2},
        {"a line break is not split by the limit", 4, QStringLiteral("ab"), 2, true, QStringLiteral("c\nd"),
         QStringLiteral("abc"), 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.meant);
        Fixture f;
        auto &m = f.create<Memo>(QStringLiteral("M"), nullptr);
        m.setMaxLength(c.limit);
        m.setText(c.text);
        int tracking = 0;
        m.OnChangeTracking = [&](Component &) { ++tracking; };
        const TextKept kept = c.pasted ? paste(m, c.at, c.at, c.brought) : typeKeys(m, c.at, c.at, c.brought);
        EXPECT_EQ(kept.text, c.kept);
        EXPECT_EQ(kept.cursor, c.cursor);
        EXPECT_EQ(m.text(), c.kept);
        EXPECT_EQ(tracking > 0, c.kept != c.text);
    }
}

// A number box takes digits, no more than its widest number has, typed or pasted, wherever the cursor is; a sign
// only in front and only where its range is below zero; one separator only where it has decimals.
TEST(TextInput, NumberBoxesTakeTheDigitsOfTheirRange)
{
    struct Case
    {
        const char *meant;
        double min, max;
        int decimals;
        QString text;
        qsizetype at;
        bool pasted;
        QString brought;
        QString kept;
        qsizetype cursor;
    };
    const Case cases[] = {
        {"digits only", 0, 2147483647, 0, QString(), 0, false, QStringLiteral("1a-2,5 "), QStringLiteral("125"), 3},
        {"a count of four digits at most", 0, 9999, 0, QString(), 0, false, QStringLiteral("12345678901"),
         QStringLiteral("1234"), 4},
        {"a count of five digits at most", 0, 99999, 0, QString(), 0, false, QStringLiteral("123456"),
         QStringLiteral("12345"), 5},
        {"points on a scale of 20", 0, 20, 0, QString(), 0, false, QStringLiteral("100"), QStringLiteral("10"), 2},
        {"the widest integer of the platform", 0, 2147483647, 0, QString(), 0, false, QStringLiteral("123456789012"),
         QStringLiteral("1234567890"), 10},
        {"a paste in the middle of a full count", 0, 9999, 0, QStringLiteral("1234"), 1, true, QStringLiteral("999"),
         QStringLiteral("1234"), 1},
        {"a sign in front where the range is below zero", -50, 50, 0, QString(), 0, false, QStringLiteral("-5-"),
         QStringLiteral("-5"), 2},
        {"no digit before the sign", -50, 50, 0, QStringLiteral("-5"), 0, false, QStringLiteral("1"),
         QStringLiteral("-5"), 0},
        {"one separator with decimals", 0, 100, 2, QString(), 0, false, QStringLiteral("1,5.2"), QStringLiteral("1,52"),
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.meant);
        Fixture f;
        auto &n = f.create<NumberBox>(QStringLiteral("N"), nullptr);
        n.setMin(c.min);
        n.setMax(c.max);
        n.setDecimalDigits(c.decimals);
        n.setText(c.text);
        const TextKept kept = c.pasted ? paste(n, c.at, c.at, c.brought) : typeKeys(n, c.at, c.at, c.brought);
        EXPECT_EQ(kept.text, c.kept);
        EXPECT_EQ(kept.cursor, c.cursor);
        EXPECT_EQ(n.text(), c.kept);
    }
}

// A date edit takes digits and the three separators, ten characters at most; what is typed waits for its
// confirmation.
TEST(TextInput, DateEditsTakeDigitsAndSeparators)
{
    Fixture f;
    auto &d = f.create<DateEdit>(QStringLiteral("D"), nullptr);
    d.setText(QStringLiteral("15/03/1990"));
    TextKept kept = typeKeys(d, 0, 10, QStringLiteral("1a5-0x6.2025/9"));
    EXPECT_EQ(kept.text, QStringLiteral("15-06.2025"));
    EXPECT_EQ(kept.cursor, 10);
    EXPECT_TRUE(d.typing());
    EXPECT_EQ(d.typedText(), QStringLiteral("15-06.2025"));
    EXPECT_EQ(d.text(), QStringLiteral("15/03/1990"));
    kept = paste(d, 0, 10, QStringLiteral("1 de maio"));
    EXPECT_EQ(kept.text, QStringLiteral("1"));
    // Confirmed, "1" is no date: the edit says so and keeps its own.
    EXPECT_THROW(d.userConfirm(), Error);
    EXPECT_EQ(d.date(), QDate(1990, 3, 15));
}
