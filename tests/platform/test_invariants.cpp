// The invariants the component model and the record writer state are checked in the builds the tests run: code that
// breaks one stops at once, where it breaks it, instead of leaving a form whose lookups, focus or tabs go wrong later.
#include "platform/ui/form.h"
#include "platform/xml/record.h"
#include <functional>
#include <gtest/gtest.h>

using namespace tv;

namespace {

struct Fixture : Form
{
    explicit Fixture(const QString &name = QStringLiteral("Fixture")) : Form(QStringLiteral("TFixture"), name) {}
};

struct Misuse
{
    const char *what;
    const char *invariant; // a part of the stated condition, as the failed check names it
    std::function<void()> run;
};

} // namespace

TEST(Invariants, CodeThatBreaksOneStopsWhereItBreaksIt)
{
#ifdef NDEBUG
    GTEST_SKIP() << "this build does not check the invariants";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Misuse cases[] = {
        {"a component made the parent of its own parent", "p != this",
         [] {
             Fixture f;
             auto &outer = f.create<Container>(QStringLiteral("TPanel"), QStringLiteral("Outer"), nullptr);
             auto &inner = f.create<Container>(QStringLiteral("TPanel"), QStringLiteral("Inner"), &outer);
             outer.setParent(&inner);
         }},
        {"a component put under a component of another form", "m_owner == &m_owner",
         [] {
             Fixture a, b(QStringLiteral("Other"));
             auto &panel = b.create<Container>(QStringLiteral("TPanel"), QStringLiteral("Panel"), nullptr);
             a.create<Edit>(QStringLiteral("E"), &panel);
         }},
        {"another tab control's page made the active one", "t->parent",
         [] {
             Fixture f;
             auto &one = f.create<TabControl>(QStringLiteral("TC1"), nullptr);
             auto &two = f.create<TabControl>(QStringLiteral("TC2"), nullptr);
             f.create<TabItem>(QStringLiteral("T1"), &one);
             auto &foreign = f.create<TabItem>(QStringLiteral("T2"), &two);
             one.setActiveTab(&foreign);
         }},
        {"the focus given to another form's component", "c->owner",
         [] {
             Fixture a, b(QStringLiteral("Other"));
             auto &e = b.create<Edit>(QStringLiteral("E"), nullptr);
             a.focusComponent(&e);
         }},
        {"a record field written under a name that would need escaping", "readsAsName.name",
         [] { xml::RecordWriter(u"entidade").add(u"nome<b>", QStringLiteral("x")); }},
        {"a record written under an empty root name", "readsAsName.root", [] { xml::RecordWriter w{QStringView()}; }},
    };
    for (const Misuse &c : cases)
        EXPECT_DEATH(c.run(), c.invariant) << c.what;
}

TEST(Invariants, WhatTheCodeDoesKeepsThem)
{
    // The same operations used as meant run through the same checks without stopping.
    Fixture f;
    auto &outer = f.create<Container>(QStringLiteral("TPanel"), QStringLiteral("Outer"), nullptr);
    auto &inner = f.create<Container>(QStringLiteral("TPanel"), QStringLiteral("Inner"), &outer);
    auto &e = f.create<Edit>(QStringLiteral("E"), &inner);
    e.setParent(&outer);
    EXPECT_EQ(e.parent(), &outer);
    EXPECT_EQ(outer.children().size(), 2);

    auto &tabs = f.create<TabControl>(QStringLiteral("TC1"), nullptr);
    EXPECT_EQ(tabs.tabIndex(), -1);
    f.create<TabItem>(QStringLiteral("T1"), &tabs);
    auto &second = f.create<TabItem>(QStringLiteral("T2"), &tabs);
    second.select();
    EXPECT_EQ(tabs.tabIndex(), 1);

    auto &list = f.create<ListBox>(QStringLiteral("LB"), nullptr);
    list.setItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    list.setItemIndex(2);
    list.deleteItem(2);
    EXPECT_EQ(list.itemIndex(), 1);
    EXPECT_EQ(list.selectedText(), QStringLiteral("b"));
    list.deleteItem(0);
    EXPECT_EQ(list.selectedText(), QStringLiteral("b"));

    f.focusComponent(&e);
    EXPECT_TRUE(e.focused());
    EXPECT_EQ(xml::RecordWriter(u"entidade").add(u"nome_2", QStringLiteral("a<b")).text(),
              QStringLiteral("<entidade><nome_2>a&lt;b</nome_2></entidade>"));
    // Any name the reader takes is one the writer writes, letters beyond ASCII included.
    const auto read = xml::Record::parse(QString::fromUtf8("<ré><número>1</número></ré>"));
    ASSERT_TRUE(read);
    EXPECT_EQ(xml::RecordWriter(read->rootName()).add(u"número", QStringLiteral("1")).text(),
              QString::fromUtf8("<ré><número>1</número></ré>"));
}
