// The result panel: a click on an error line opens the control's tabs and focuses it; "Fechar janela" collapses
// the panel and keeps its lines.
#include "fixture.h"
#include "mainform/validation/validation.h"

namespace {

// Returns the index of the first line whose control matches, or -1 if none does; the click test
// needs the row because the panel lists lines in validation order, not in the order of its case
// table.
int rowOf(const std::vector<ErrorLine> &lines, const QString &control)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].control == control)
            return int(i);
    return -1;
}

} // namespace

// Each click on a message row must select the same row in the companion lists ListBox16 and
// ListBox17, bring up the top tab and the sub-tab that hold the control, and give the control the
// focus.
TEST_F(ValidationTest, ClickOnALineOpensItsTabsAndFocusesTheControl)
{
    const struct
    {
        const char *control;
        const char *topTab;
        const char *subTabs;
        const char *subTab;
    } cases[] = {
        {"EEmail", "TbIdentMest", "TabControl2", "TbEnt2"},
        {"EDataConstituicao", "TbIdentMest", "TabControl2", "TbEnt1"},
        {"EFreguesia", "TbIdentMest", "TabControl2", "TbEnt2"},
        {"EHistorial", "TbIdentMest", "TabControl2", "TbEnt4"},
        {"GDesenvAnoAnt1", "TbAtividades", "TabControl1", "TbAtiv1"},
        {"GAcoesAnoCand3", "TbAtividades", "TabControl1", "TbAtiv2"},
        {"EJustificacao", "TbApoios", "TabControl3", "TbApoios0"},
        {"EValord0", "TbApoios", "TabControl3", "TbApoios3"},
        {"EMuseuSET", "TbApoios", "TabControl3", "TbApoios5"},
        {"ListBox5", "TbDocs", "TabControl4", "TbDocs1"},
    };
    // Without fillValid the form stays empty, so the other controls in the table already yield
    // lines; the broken e-mail and the emptied date add the EEmail and EDataConstituicao lines.
    edit("EEmail").setText(QStringLiteral("sem arroba"));
    get<tv::DateEdit>("EDataConstituicao").setText(QString());
    form->validation().Valida();
    const auto found = lines();
    auto &top = get<tv::TabControl>("TC1");
    auto &messages = listBox("ListBox15");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        const int row = rowOf(found, u8(c.control));
        // Stops only this case when validation did not list the control, since there would be no
        // row to click.
        ASSERT_GE(row, 0);
        // Start elsewhere: the last top tab, the focus on another control.
        top.setActiveTab(&get<tv::TabItem>(c.topTab == std::string("TbDocs") ? "TbIdentMest" : "TbDocs"));
        // TbEnt1's case starts on index 0 and every other case on index 1, so the expected sub-tab
        // cannot simply be left over from the previous case.
        get<tv::TabControl>(c.subTabs).setTabIndex(c.subTab == std::string("TbEnt1") ? 1 : 0);
        // With the focus on the message list, the focus check only passes if the click itself
        // moved the focus.
        form->focusComponent(&messages);

        messages.userClick(row);
        EXPECT_EQ(listBox("ListBox16").itemIndex(), row);
        EXPECT_EQ(listBox("ListBox17").itemIndex(), row);
        EXPECT_EQ(top.activeTab(), &get<tv::TabItem>(c.topTab));
        EXPECT_EQ(get<tv::TabControl>(c.subTabs).activeTab(), &get<tv::TabItem>(c.subTab));
        EXPECT_EQ(form->focused(), &get<tv::Component>(c.control));
    }
}

TEST_F(ValidationTest, ClickThatCannotNavigateEndsQuietly)
{
    auto &messages = listBox("ListBox15");
    auto &top = get<tv::TabControl>("TC1");
    auto &subTabs = get<tv::TabControl>("TabControl1");

    // Nothing listed, nothing selected.
    EXPECT_NO_THROW(form->ListBox15Click());
    addLine("[Morada] não pode estar vazio!", "EMorada", "TEdit");
    // A line is listed but no row is selected (-1): the companions stay unselected and the top tab
    // stays where it was.
    messages.setItemIndex(-1);
    form->ListBox15Click();
    EXPECT_EQ(listBox("ListBox16").itemIndex(), -1);
    EXPECT_EQ(top.activeTab(), &get<tv::TabItem>("TbIdentMest"));

    // A control outside the tabs, a position that is no component, a class that takes no focus, a hidden control.
    addLine("fora das páginas", "LInfo", "TEdit");
    // Row 2 is added to all three lists by hand, so its class is TEdit but its position, 99999,
    // matches no component.
    messages.addItem(QStringLiteral("posição errada"));
    listBox("ListBox16").addItem(QStringLiteral("TEdit"));
    listBox("ListBox17").addItem(QStringLiteral("99999"));
    addLine("número", "ENumeroParticipacoes", "TNumberBox");
    addLine("escondido", "MEvento2", "TMemo");
    get<tv::Component>("MEvento2").setVisible(false);
    tv::Component *focusedBefore = &get<tv::Component>("EMorada");
    form->focusComponent(focusedBefore);

    // Row 1 names LInfo, which is on no tab, and row 2 has the unmatched position: neither click
    // switches the tab or moves the focus.
    messages.userClick(1);
    messages.userClick(2);
    EXPECT_EQ(top.activeTab(), &get<tv::TabItem>("TbIdentMest"));
    EXPECT_EQ(form->focused(), focusedBefore);

    // The tabs are opened, but neither control takes the focus.
    for (int row : {3, 4}) {
        SCOPED_TRACE(row);
        top.setActiveTab(&get<tv::TabItem>("TbIdentMest"));
        subTabs.setTabIndex(1);
        messages.userClick(row);
        EXPECT_EQ(top.activeTab(), &get<tv::TabItem>("TbAtividades"));
        EXPECT_EQ(subTabs.activeTab(), &get<tv::TabItem>("TbAtiv1"));
        EXPECT_EQ(form->focused(), focusedBefore);
    }
    // None of these clicks may raise a message dialog.
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ValidationTest, CloseButtonCollapsesAndKeepsTheLines)
{
    form->validation().Valida();
    const auto found = lines();
    const QString title = result().text();
    // 200 is the open height when lines are listed; closing drops it to 10.
    ASSERT_EQ(panelHeight(), 200);
    get<tv::Button>("BFechaPainelLog").click();
    EXPECT_EQ(panelHeight(), 10);
    EXPECT_EQ(lines(), found);
    EXPECT_EQ(result().text(), title);
    // Closing keeps the lines, the title and the "E" state; only the height changes.
    EXPECT_EQ(form->vPermiteSubmissao, QStringLiteral("E"));
    // The next validation opens it again from an empty list.
    fillValid();
    form->validation().Valida();
    // A run without errors opens the panel to 130 and empties the list left from before.
    EXPECT_EQ(panelHeight(), 130);
    EXPECT_TRUE(lines().empty());
}
