// The control rules that the program relies on: code and user changes, filters, radio groups.
#include "platform/ui/form.h"
#include <gtest/gtest.h>

using namespace tv;

namespace {

// A bare form that owns the controls each test creates; a fresh one per test or per row keeps text
// and handlers from carrying over.
struct Fixture : Form
{
    Fixture() : Form(QStringLiteral("TFixture"), QStringLiteral("Fixture")) {}
};

// Records the handlers that ran, in order.
struct Log
{
    QStringList events;
    // Builds a handler that appends the component's name, a dot and the given word, e.g.
    // rec("change") on a control named E logs E.change; it holds this, so it writes into the Log
    // it came from.
    Handler rec(const QString &what)
    {
        return [this, what](Component &c) { events << c.name() + QLatin1Char('.') + what; };
    }
};

} // namespace

TEST(EditRules, CodeAndUserChanges)
{
    // Each row sets up one edit, runs act on it, then compares the final text and the ordered
    // handler names; a maxLength of 0 lets the whole text through, as the rows with 0 show.
    struct Case
    {
        const char *title;
        QString filter;
        int maxLength;
        QString initial;
        std::function<void(Edit &)> act;
        QString expectText;
        QStringList expectEvents;
    };
    const QStringList none;
    // A change of text fires validate before change, whether set by code or confirmed by the user.
    const QStringList validateChange = {QStringLiteral("E.validate"), QStringLiteral("E.change")};
    // Filter and length are applied before comparing with the current text: with digits only,
    // "1x2" becomes "12", equal to the initial "12", so nothing fires.
    const Case cases[] = {
        {"code sets a different text",
         {},
         0,
         {},
         [](Edit &e) { e.setText(QStringLiteral("abc")); },
         QStringLiteral("abc"),
         validateChange},
        {"code sets the same text",
         {},
         0,
         QStringLiteral("abc"),
         [](Edit &e) { e.setText(QStringLiteral("abc")); },
         QStringLiteral("abc"),
         none},
        {"filter applies to code",
         QStringLiteral("0123456789"),
         0,
         {},
         [](Edit &e) { e.setText(QStringLiteral("12a/3")); },
         QStringLiteral("123"),
         validateChange},
        {"length applies to code",
         {},
         3,
         {},
         [](Edit &e) { e.setText(QStringLiteral("abcdef")); },
         QStringLiteral("abc"),
         validateChange},
        {"filtered text equal to current fires nothing", QStringLiteral("0123456789"), 0, QStringLiteral("12"),
         [](Edit &e) { e.setText(QStringLiteral("1x2")); }, QStringLiteral("12"), none},
        {"typing fires typing per key, change on confirm",
         {},
         0,
         {},
         [](Edit &e) {
             // Each userTyped fires typing only; validate and change come with userConfirm.
             e.userTyped(QStringLiteral("a"));
             e.userTyped(QStringLiteral("ab"));
             e.userConfirm();
         },
         QStringLiteral("ab"),
         {QStringLiteral("E.typing"), QStringLiteral("E.typing"), QStringLiteral("E.validate"),
          QStringLiteral("E.change")}},
        {"typing back to the confirmed text fires no change",
         {},
         0,
         QStringLiteral("ab"),
         [](Edit &e) {
             // Typing moves away and back; confirm compares with the last confirmed "ab", finds it
             // equal, and fires neither validate nor change.
             e.userTyped(QStringLiteral("abc"));
             e.userTyped(QStringLiteral("ab"));
             e.userConfirm();
         },
         QStringLiteral("ab"),
         {QStringLiteral("E.typing"), QStringLiteral("E.typing")}},
        {"typing passes the filter",
         QStringLiteral("0123456789"),
         2,
         {},
         [](Edit &e) { e.userTyped(QStringLiteral("9a87")); },
         QStringLiteral("98"),
         {QStringLiteral("E.typing")}},
    };
    for (const Case &c : cases) {
        Fixture f;
        auto &e = f.create<Edit>(QStringLiteral("E"), nullptr);
        e.setFilterChar(c.filter);
        e.setMaxLength(c.maxLength);
        // The initial text is set before any handler is attached, so its own events never reach
        // the log.
        e.setText(c.initial);
        Log log;
        e.OnChange = log.rec(QStringLiteral("change"));
        e.OnTyping = log.rec(QStringLiteral("typing"));
        // OnValidate also takes a QString reference, so a rec handler does not fit it and it gets
        // its own lambda.
        e.OnValidate = [&log](Component &s, QString &) { log.events << s.name() + QStringLiteral(".validate"); };
        c.act(e);
        EXPECT_EQ(e.text(), c.expectText) << c.title;
        EXPECT_EQ(log.events, c.expectEvents) << c.title;
    }
}

TEST(EditRules, LengthForTypingOnly)
{
    Fixture f;
    auto &e = f.create<Edit>(QStringLiteral("E"), nullptr);
    e.setMaxLength(4);
    // Lifts the limit for code only: setText keeps all six characters while typing is still bound
    // to four.
    e.setMaxLengthAppliesToCode(false);
    e.setText(QStringLiteral("123456"));
    EXPECT_EQ(e.text(), QStringLiteral("123456"));
    // A text longer than the limit can be edited, but typing never cuts it nor makes it longer.
    e.userTyped(QStringLiteral("1234567"));
    EXPECT_EQ(e.text(), QStringLiteral("123456"));
    // Shorter than the current text, this is kept even though its five characters are still over
    // the limit of four.
    e.userTyped(QStringLiteral("12356"));
    EXPECT_EQ(e.text(), QStringLiteral("12356"));
    // Longer than the current five characters, so nothing of it is kept.
    e.userTyped(QStringLiteral("1235678"));
    EXPECT_EQ(e.text(), QStringLiteral("12356"));
    // With the text back under the limit, seven typed characters are cut to the first four.
    e.setText(QString());
    e.userTyped(QStringLiteral("1234567"));
    EXPECT_EQ(e.text(), QStringLiteral("1234"));
}

TEST(EditRules, LeavingConfirmsBeforeExit)
{
    Fixture f;
    auto &a = f.create<Edit>(QStringLiteral("A"), nullptr);
    auto &b = f.create<Edit>(QStringLiteral("B"), nullptr);
    Log log;
    a.OnChange = log.rec(QStringLiteral("change"));
    a.OnExit = log.rec(QStringLiteral("exit"));
    b.OnEnter = log.rec(QStringLiteral("enter"));
    a.setFocus();
    a.userTyped(QStringLiteral("x"));
    // Moving focus confirms A's pending typing first: A.change, then A.exit, then B.enter.
    b.setFocus();
    EXPECT_EQ(log.events,
              (QStringList{QStringLiteral("A.change"), QStringLiteral("A.exit"), QStringLiteral("B.enter")}));
}

TEST(MemoRules, TrackingOnEveryChangeAndLines)
{
    Fixture f;
    auto &m = f.create<Memo>(QStringLiteral("M"), nullptr);
    Log log;
    m.OnChangeTracking = log.rec(QStringLiteral("tracking"));
    m.OnChange = log.rec(QStringLiteral("change"));
    // A lone LF and a lone CR are each stored as CR LF, giving three lines.
    m.setText(QStringLiteral("um\ndois\rtrês"));
    EXPECT_EQ(m.text(), QStringLiteral("um\r\ndois\r\ntrês"));
    EXPECT_EQ(m.lines().size(), 3);
    m.userTyped(QStringLiteral("um"));
    m.leaving();
    // Equal to the text already held, so nothing fires: the four events are tracking and change
    // from the first setText, tracking from typing, change from leaving.
    m.setText(QStringLiteral("um"));
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("M.tracking"), QStringLiteral("M.change"),
                                       QStringLiteral("M.tracking"), QStringLiteral("M.change")}));
}

TEST(RadioRules, GroupOrderAndUncheckByCode)
{
    Fixture f;
    auto &panel = f.create<Container>(QStringLiteral("TPanel"), QStringLiteral("P"), nullptr);
    auto &r1 = f.create<RadioButton>(QStringLiteral("R1"), &panel);
    auto &r2 = f.create<RadioButton>(QStringLiteral("R2"), &panel);
    auto &g1 = f.create<RadioButton>(QStringLiteral("G1"), &panel);
    // G1 joins another group, so checking it leaves R1 and R2 alone and, having no handler, logs
    // nothing.
    g1.setGroupName(QStringLiteral("other"));
    Log log;
    // Each handler also records what the radios look like while it runs.
    auto probe = [&](const QString &name) {
        // Reads the radios when the handler runs, not when it is made; each entry is name:R1R2,
        // with 1 for checked.
        return [&, name](Component &) {
            log.events << QStringLiteral("%1:%2%3").arg(name).arg(int(r1.checked())).arg(int(r2.checked()));
        };
    };
    r1.OnChange = probe(QStringLiteral("R1"));
    r2.OnChange = probe(QStringLiteral("R2"));
    g1.setChecked(true);
    r1.setChecked(true);
    // Checking R2 unchecks R1 before any handler runs: R1's handler already sees R1 off and R2 on
    // (R1:01), then R2's runs (R2:01).
    r2.setChecked(true);
    EXPECT_EQ(log.events, (QStringList{QStringLiteral("R1:10"), QStringLiteral("R1:01"), QStringLiteral("R2:01")}));
    EXPECT_TRUE(g1.checked()) << "another group is untouched";

    log.events.clear();
    r2.setChecked(true);
    EXPECT_TRUE(log.events.isEmpty()) << "checking a checked radio fires nothing";
    // Unchecking by code leaves the group with neither radio checked; only R2's handler runs.
    r2.setChecked(false);
    EXPECT_FALSE(r1.checked());
    EXPECT_FALSE(r2.checked());
    EXPECT_EQ(log.events, QStringList{QStringLiteral("R2:00")});
}

TEST(OtherControls, ChangeOnlyOnDifferentValue)
{
    Fixture f;
    auto &n = f.create<NumberBox>(QStringLiteral("N"), nullptr);
    auto &d = f.create<DateEdit>(QStringLiteral("D"), nullptr);
    auto &c = f.create<CheckBox>(QStringLiteral("C"), nullptr);
    auto &l = f.create<ListBox>(QStringLiteral("L"), nullptr);
    Log log;
    n.OnChange = log.rec(QStringLiteral("change"));
    d.OnChange = log.rec(QStringLiteral("change"));
    c.OnChange = log.rec(QStringLiteral("change"));
    l.OnChange = log.rec(QStringLiteral("change"));
    n.setValue(3);
    // The same value again fires no change; the typed 7, once confirmed, accounts for the second
    // N.change.
    n.setValue(3);
    n.userTyped(QStringLiteral("7"));
    n.userConfirm();
    EXPECT_EQ(n.value(), 7);
    d.setDate(QDate(2019, 3, 6));
    d.setDate(QDate(2019, 3, 6));
    EXPECT_EQ(d.text(), QStringLiteral("06/03/2019"));
    // Clearing the text is the second D.change, yet date() keeps returning the last date.
    d.setText(QString());
    EXPECT_TRUE(d.isEmpty());
    EXPECT_EQ(d.date(), QDate(2019, 3, 6)) << "an empty text keeps the date";
    c.setChecked(true);
    c.setChecked(true);
    l.setItems({QStringLiteral("a"), QStringLiteral("b")});
    l.setItemIndex(1);
    l.setItemIndex(1);
    // Index 5 is out of range, so itemIndex becomes -1, a value different from 1, and change
    // fires.
    l.setItemIndex(5);
    EXPECT_EQ(l.itemIndex(), -1);
    EXPECT_EQ(log.events,
              (QStringList{QStringLiteral("N.change"), QStringLiteral("N.change"), QStringLiteral("D.change"),
                           QStringLiteral("D.change"), QStringLiteral("C.change"), QStringLiteral("L.change"),
                           QStringLiteral("L.change")}));
}

TEST(Tabs, ActiveTabAndOwnVisibility)
{
    Fixture f;
    auto &tc = f.create<TabControl>(QStringLiteral("TC"), nullptr);
    auto &t1 = f.create<TabItem>(QStringLiteral("T1"), &tc);
    auto &t2 = f.create<TabItem>(QStringLiteral("T2"), &tc);
    auto &inside = f.create<Edit>(QStringLiteral("E"), &t2);
    int changes = 0;
    tc.OnChange = [&](Component &) { ++changes; };
    // The first tab created starts selected, so selecting it again fires no change.
    EXPECT_TRUE(t1.isSelected());
    t1.select();
    EXPECT_EQ(changes, 0);
    t2.select();
    EXPECT_EQ(changes, 1);
    // tabIndex counts tabs from zero in creation order, so T2 is 1.
    EXPECT_EQ(tc.tabIndex(), 1);
    t2.setVisible(false);
    EXPECT_TRUE(inside.visible()) << "visibility is each component's own flag";
}
