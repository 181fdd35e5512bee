// Grids and tabs in the real window: the highlighted row is the current row, whoever chose it, and the handlers
// that work on the chosen row use it; a tab switched to by the user runs its OnClick.
#include "mainform/TTabbedForm.h"
#include "mainform/validation/validation.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "sheet.h"
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <gtest/gtest.h>
#include <memory>

using namespace widgets;

namespace {

int highlighted(QTableView *t)
{
    const auto rows = t->selectionModel()->selectedRows();
    return rows.size() == 1 ? rows.front().row() : -1;
}

// Keys, clicks and code all move the one current row.
TEST(Grids, HighlightedRowIsTheCurrentRow)
{
    Sheet s;
    s.addRows({QStringLiteral("Ana"), QStringLiteral("Bruno"), QStringLiteral("Carla"), QStringLiteral("Dora")});
    QList<int> chosen;
    s.grid.OnSelChanged = [&](tv::Component &) { chosen << s.rows.dataSet().recNo(); };
    s.open();
    auto *t = s.widget<QTableView>(s.grid);
    ASSERT_TRUE(t);
    EXPECT_EQ(highlighted(t), 0);
    s.focus(s.grid);
    QTest::keyClick(t, Qt::Key_Down);
    QTest::keyClick(t, Qt::Key_Down);
    EXPECT_EQ(highlighted(t), 2);
    EXPECT_EQ(s.rows.dataSet().recNo(), 3);
    QTest::keyClick(t, Qt::Key_Up);
    EXPECT_EQ(s.rows.dataSet().recNo(), 2);
    const QRect last = t->visualRect(t->model()->index(3, 0));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, last.center());
    EXPECT_EQ(highlighted(t), 3);
    EXPECT_EQ(s.rows.dataSet().recNo(), 4);
    // A click on the current row chooses it again.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, last.center());
    EXPECT_EQ(chosen, (QList<int>{2, 3, 2, 4, 4}));
    // Code moves the cursor: the highlight follows, and nothing is reported as the user's choice.
    s.rows.dataSet().first();
    EXPECT_EQ(highlighted(t), 0);
    EXPECT_EQ(chosen.size(), 5);
    // Removing the current row leaves the highlight on the row that became current.
    s.remove.OnClick = [&](tv::Component &) { s.rows.dataSet().deleteRecord(); };
    s.focus(s.grid);
    QTest::keyClick(t, Qt::Key_Down);
    QTest::mouseClick(s.widget(s.remove), Qt::LeftButton);
    EXPECT_EQ(s.names(), (QStringList{QStringLiteral("Ana"), QStringLiteral("Carla"), QStringLiteral("Dora")}));
    EXPECT_EQ(highlighted(t), s.rows.dataSet().recNo() - 1);
}

// Keys in an empty grid choose nothing and break nothing.
TEST(Grids, KeysInAnEmptyGrid)
{
    Sheet s;
    int chosen = 0;
    s.grid.OnSelChanged = [&](tv::Component &) { ++chosen; };
    s.open();
    auto *t = s.widget<QTableView>(s.grid);
    s.focus(s.grid);
    for (Qt::Key k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown, Qt::Key_Space})
        QTest::keyClick(t, k);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(highlighted(t), -1);
    EXPECT_TRUE(s.rows.dataSet().isEmpty());
}

// The main form's lists and sub tabs, through the real window.
class MainFormLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tv::env().setFixedNow(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        tv::env().setDecimalSeparator(QLatin1Char(','));
        form = std::make_unique<TTabbedForm>();
        form->vAno = 2026;
        tv::QtViewFactory views;
        views.attach(*form);
    }
    void TearDown() override
    {
        delete tv::windowOf(*form);
        form.reset();
    }
    // Brings the page that holds a component to the front, as the user opens its tabs, the outer one first.
    void reveal(tv::Component &c)
    {
        QList<tv::TabItem *> tabs;
        for (tv::Component *p = c.parent(); p; p = p->parent())
            if (auto *tab = dynamic_cast<tv::TabItem *>(p))
                tabs.prepend(tab);
        for (tv::TabItem *tab : tabs)
            tab->select();
    }
    void open()
    {
        QWidget *w = tv::windowOf(*form);
        w->resize(1366, 768);
        w->show();
        QApplication::setActiveWindow(w);
        QApplication::processEvents();
    }
    template <class W = QWidget> W *widget(const char *name)
    {
        return qobject_cast<W *>(tv::widgetOf(form->get<tv::Component>(QString::fromUtf8(name))));
    }
    void click(const char *name)
    {
        QWidget *b = widget(name);
        ASSERT_TRUE(b && b->isVisible() && b->isEnabled()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    }
    tv::Memo &memo(const char *name) { return form->get<tv::Memo>(QString::fromUtf8(name)); }

    tv::ScopedEnvironment keep;
    tv::ScopedScriptedDialogs dialogs;
    std::unique_ptr<TTabbedForm> form;
};

TEST_F(MainFormLists, RemoveLineRemovesTheRowHighlightedWithTheKeyboard)
{
    form->get<tv::RadioButton>(QStringLiteral("EOutrosS")).setChecked(true);
    open();
    reveal(form->get<tv::Component>(QStringLiteral("GOutros4")));
    QApplication::processEvents();
    for (const char *who : {"Junta de Freguesia", "Escola Secundária", "Clube Desportivo"}) {
        memo("MEntidadesOutros4").setText(QString::fromUtf8(who));
        memo("MTipoOutros4").setText(QStringLiteral("Cedência de espaço"));
        click("BtAOutros4");
    }
    auto &ds = form->get<tv::DataSetComponent>(QStringLiteral("DSOutros4")).dataSet();
    ASSERT_EQ(ds.recordCount(), 3) << dialogs.texts().join(QLatin1Char('|')).toStdString();
    auto *grid = widget<QTableView>("GOutros4");
    ASSERT_TRUE(grid);
    grid->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(grid, Qt::Key_Home);
    QTest::keyClick(grid, Qt::Key_Down);
    const int row = highlighted(grid);
    ASSERT_EQ(row, 1);
    const QString chosen = ds.textAt(row, ds.fieldIndex(QStringLiteral("EEntidade")));
    EXPECT_EQ(memo("MEntidadesOutros4").text(), chosen) << "the row editor shows the chosen row";
    click("BtROutros4");
    ASSERT_EQ(ds.recordCount(), 2);
    for (int r = 0; r < ds.recordCount(); ++r)
        EXPECT_NE(ds.textAt(r, ds.fieldIndex(QStringLiteral("EEntidade"))), chosen);
}

struct TabCase
{
    const char *from; // the sub tab the user is on
    const char *to;   // the sub tab the user clicks
    const char *memo; // an editor input its handler clears
};

TEST_F(MainFormLists, SwitchingToASubTabRunsItsHandler)
{
    const TabCase cases[] = {
        {"TbAtiv2", "TbAtiv1", "MEvento1"},
        {"TbAtiv1", "TbAtiv2", "MAcoesAnoCand3Acoes"},
        {"TbApoios0", "TbApoios1", "MEntidadesOutros4"},
    };
    form->get<tv::RadioButton>(QStringLiteral("EOutrosS")).setChecked(true);
    open();
    for (const TabCase &c : cases) {
        SCOPED_TRACE(c.to);
        auto &from = form->get<tv::TabItem>(QString::fromUtf8(c.from));
        auto &to = form->get<tv::TabItem>(QString::fromUtf8(c.to));
        reveal(from);
        from.select();
        QApplication::processEvents();
        memo(c.memo).setText(QStringLiteral("por gravar"));
        auto *tabs = qobject_cast<QTabWidget *>(tv::widgetOf(*to.tabControl()));
        ASSERT_TRUE(tabs && tabs->isVisible());
        const int index = int(to.tabControl()->tabs().indexOf(&to));
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(index).center());
        QApplication::processEvents();
        EXPECT_TRUE(to.isSelected());
        EXPECT_EQ(memo(c.memo).text(), QString());
        // Code switching the tab is no click.
        memo(c.memo).setText(QStringLiteral("por gravar"));
        from.select();
        to.select();
        EXPECT_EQ(memo(c.memo).text(), QStringLiteral("por gravar"));
    }
}

// The toolbar as the user sees it: every picture drawn at the toolbar's size, and of two pictures sharing a place
// only the upper one shows (the design leaves "Abrir pasta" beneath "Validar" until a face is applied).
TEST_F(MainFormLists, ToolbarPicturesAreWholeAndTheUpperOneCoversThePlace)
{
    open();
    for (const char *name : {"Image3", "Image3a", "Image2", "Image1", "Image4", "Img2", "Image5", "Image5a", "Image6",
                             "Image6a", "Image7", "Image9", "Image10"}) {
        auto *label = widget<QLabel>(name);
        ASSERT_TRUE(label) << name;
        const QPixmap p = label->pixmap();
        EXPECT_EQ(qMax(p.width(), p.height()), 40) << name;
        EXPECT_LE(qMin(p.width(), p.height()), 40) << name;
    }
    auto &beneath = form->get<tv::Component>(QStringLiteral("Image5a"));
    QWidget *upper = widget("Image5");
    ASSERT_TRUE(upper && upper->isVisible());
    QWidget *window = tv::windowOf(*form);
    const QRect place(upper->mapTo(window, QPoint(0, 0)), upper->size());
    beneath.setVisible(true);
    QApplication::processEvents();
    const QImage covered = window->grab(place).toImage();
    beneath.setVisible(false);
    QApplication::processEvents();
    const QImage alone = window->grab(place).toImage();
    EXPECT_EQ(covered, alone);
}

// A disabled control looks disabled: its text takes the platform's disabled colour, also where the design gives
// the text a colour of its own (the validation panel's green "Fechar janela"), and the control draws differently
// from when it is enabled. The row buttons and the toolbar captions the faces disable.
TEST_F(MainFormLists, DisabledControlsLookDisabled)
{
    form->get<tv::RadioButton>(QStringLiteral("EOutrosS")).setChecked(true);
    open();
    const QPalette platform = QApplication::palette();
    const struct
    {
        const char *name;
        QPalette::ColorRole role;
    } cases[] = {
        {"BtAOutros4", QPalette::ButtonText},      {"BtUOutros4", QPalette::ButtonText},
        {"BtROutros4", QPalette::ButtonText},      {"BtADesenvAnoAnt1", QPalette::ButtonText},
        {"BFechaPainelLog", QPalette::ButtonText}, {"Label1", QPalette::WindowText},
        {"Label6", QPalette::WindowText},          {"Label7", QPalette::WindowText},
    };
    ASSERT_FALSE(form->get<tv::Component>(QStringLiteral("Label7")).enabled()) << "\"Importar\" while signed out";
    ASSERT_NE(platform.color(QPalette::Disabled, QPalette::ButtonText),
              platform.color(QPalette::Active, QPalette::ButtonText));
    for (const auto &c : cases) {
        auto &comp = form->get<tv::Component>(QString::fromLatin1(c.name));
        reveal(comp);
        if (QString::fromLatin1(c.name) == QLatin1String("BFechaPainelLog"))
            form->get<tv::Component>(QStringLiteral("CalloutPanel1")).setHeight(200);
        QWidget *w = widget(c.name);
        ASSERT_TRUE(w) << c.name;
        comp.setEnabled(true);
        QApplication::processEvents();
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << c.name;
        const QImage enabled = w->grab().toImage();
        const QColor own = w->palette().color(QPalette::Active, c.role);
        comp.setEnabled(false);
        QApplication::processEvents();
        ASSERT_FALSE(w->isEnabled()) << c.name;
        EXPECT_EQ(w->palette().color(QPalette::Disabled, c.role), platform.color(QPalette::Disabled, c.role)) << c.name;
        EXPECT_EQ(w->palette().color(QPalette::Active, c.role), own) << c.name << ": the enabled colour stays";
        EXPECT_NE(w->grab().toImage(), enabled) << c.name << " draws the same disabled as enabled";
    }
    EXPECT_EQ(widget("BFechaPainelLog")->palette().color(QPalette::Active, QPalette::ButtonText),
              QColor::fromRgba(0xFF008000));
}

// A click on a line of the validation list shows the control it names: its tabs open, the page scrolls until the
// control lies whole in the page's view (above the validation panel), and it takes the focus.
TEST_F(MainFormLists, ValidationLineScrollsTheControlIntoView)
{
    form->cSessaoIniciada = true;
    open();
    ASSERT_TRUE(tv::guard([&] { form->validation().Valida(); }));
    auto &lines = form->get<tv::ListBox>(QStringLiteral("ListBox15"));
    auto &positions = form->get<tv::ListBox>(QStringLiteral("ListBox17"));
    QApplication::processEvents();
    auto *list = widget<QListWidget>("ListBox15");
    ASSERT_TRUE(list && list->isVisible() && list->count() > 3);

    // Lines whose control lies below the first screen of its page, the last of them first: each must be brought up.
    int tried = 0;
    for (int row = lines.count() - 1; row >= 0 && tried < 3; --row) {
        tv::Component *control = form->components()[size_t(positions.items().at(row).toInt())];
        QWidget *w = tv::widgetOf(*control);
        QScrollArea *area = nullptr;
        for (QWidget *p = w ? w->parentWidget() : nullptr; p && !area; p = p->parentWidget())
            area = qobject_cast<QScrollArea *>(p);
        if (!area || !control->visible() || !control->enabled() || !control->canFocus() ||
            w->mapTo(area->widget(), QPoint(0, w->height())).y() < 900)
            continue;
        ++tried;
        SCOPED_TRACE(control->name().toStdString());
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return w->hasFocus() || w->isAncestorOf(QApplication::focusWidget()); }, 10000))
            << "the control takes the focus";
        const auto shown = [&] {
            const QRect inView(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
            return area->isVisible() && area->viewport()->rect().contains(inView);
        };
        EXPECT_TRUE(QTest::qWaitFor(shown, 10000)) << "the control lies outside its page's view";
        // The page's view ends above the open validation panel.
        QWidget *panel = widget("CalloutPanel1");
        const QPoint bottom = area->viewport()->mapTo(tv::windowOf(*form), QPoint(0, area->viewport()->height()));
        EXPECT_LE(bottom.y(), panel->mapTo(tv::windowOf(*form), QPoint(0, 0)).y());
    }
    EXPECT_GT(tried, 0) << "no error line names a control below its page's first screen";
}

} // namespace
