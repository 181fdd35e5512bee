// The back-office windows in their real widgets (offscreen): the entity list's grid over its dataset, the two views
// of the settings window, the column of the tools menu. With TV_SCREENSHOT_DIR set, each window is also saved there
// as a PNG.
#include "backoffice/UAlteraEMail.h"
#include "backoffice/UAlteraEntidades.h"
#include "backoffice/UConfiguracoes.h"
#include "backoffice/UCriaEntidades.h"
#include "backoffice/UCriaUtilizadores.h"
#include "backoffice/UEntidades.h"
#include "backoffice/UFerramentas.h"
#include "platform/qt/qtviews.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Shows the form's real window and lets pending events run so the layout is applied. It grabs a
// PNG only when TV_SCREENSHOT_DIR is set, runs the checks, then hides the window again.
void snapshot(tv::Form &f, const QString &name, const std::function<void(QWidget &)> &check)
{
    QWidget *w = tv::windowOf(f);
    // An ASSERT in a void helper returns from the helper only. The caller's test goes on, but it
    // is marked failed.
    ASSERT_NE(w, nullptr);
    w->show();
    QApplication::processEvents();
    const QString dir = qEnvironmentVariable("TV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(name + u".png"_s));
    check(*w);
    w->hide();
}

// qobject_cast yields null when the component's view is not a W, so callers check before use.
template <class W> W *widget(tv::Component &c)
{
    return qobject_cast<W *>(tv::widgetOf(c));
}

// Appends three rows with tax numbers 500000003, 500000002 and 500000001, of kinds N, E and N;
// only the first row has no last access. Clicking the "Normal" filter must leave two rows and
// update the count label set to 3 just before.
TEST(BackOfficeViews, EntityListGridShowsTheFilteredRowsUnderItsHeaders)
{
    TFEntidades f;
    f.FormCreate(f);
    tv::QtViewFactory views;
    views.attach(f);
    tv::ClientDataSet &ds = f.CLSEntidades.dataSet();
    const QString tipos[] = {u"N"_s, u"E"_s, u"N"_s};
    for (int i = 0; i < 3; ++i) {
        ds.append();
        ds.setValue(u"NIF"_s, u"50000000%1"_s.arg(3 - i));
        ds.setValue(u"NomeEntidade"_s, u"Associação %1"_s.arg(3 - i));
        ds.setValue(u"Ultima_Utilizacao"_s, i ? u"01-02-2026 10:00:00"_s : QString());
        ds.setValue(u"TipoEntidade"_s, tipos[i]);
        ds.post();
    }
    f.LTotalRegistos.setText(u"Total de registos: 3"_s);
    f.RBN.userClick();
    snapshot(f, u"FEntidades"_s, [&](QWidget &w) {
        EXPECT_EQ(w.windowTitle(), u"Entidades"_s);
        auto *grid = widget<QTableView>(f.Grid1);
        ASSERT_NE(grid, nullptr);
        ASSERT_NE(grid->model(), nullptr);
        EXPECT_EQ(grid->model()->rowCount(), 2); // "Normal" only
        EXPECT_EQ(grid->model()->columnCount(), 5);
        EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(), u"Último acesso"_s);
        // The first row shown is 500000001, though it was appended last, so the grid's order is
        // not the append order.
        EXPECT_EQ(grid->model()->index(0, 0).data().toString(), u"500000001"_s);
        EXPECT_EQ(grid->columnWidth(1), 400);
        EXPECT_TRUE(grid->horizontalHeader()->sectionsMovable());
        EXPECT_EQ(f.LTotalRegistos.text(), u"Total de registos: 2"_s);
    });
}

// The bottom bar of the list at its design size: the count reads "Total de registos: " and the number on one line
// for a register of up to five digits, and every control of the bar shows its whole text without covering another.
TEST(BackOfficeViews, EntityListCountKeepsOneLineBesideTheButtons)
{
    // Seven rows of kind N, with filtros() called directly, so the label reads 7 before the width
    // checks.
    TFEntidades f;
    f.FormCreate(f);
    tv::QtViewFactory views;
    views.attach(f);
    tv::ClientDataSet &ds = f.CLSEntidades.dataSet();
    for (int i = 0; i < 7; ++i) {
        ds.append();
        ds.setValue(u"NIF"_s, u"50000000%1"_s.arg(i));
        ds.setValue(u"TipoEntidade"_s, u"N"_s);
        ds.post();
    }
    f.filtros();
    snapshot(f, u"FEntidadesContagem"_s, [&](QWidget &w) {
        EXPECT_EQ(w.size(), QSize(1071, 480));
        auto *count = widget<QLabel>(f.LTotalRegistos);
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->text(), u"Total de registos: 7"_s);
        // The current count, a four-digit and a five-digit count must each fit on one line of the
        // label.
        for (const QString &text : {count->text(), u"Total de registos: 1234"_s, u"Total de registos: 99999"_s}) {
            count->setText(text);
            // One line: the whole text fits the label's width.
            EXPECT_LE(count->fontMetrics().horizontalAdvance(text), count->contentsRect().width())
                << text.toStdString();
            // A size hint under two line spacings means the text did not wrap.
            EXPECT_LT(count->sizeHint().height(), 2 * count->fontMetrics().lineSpacing()) << text.toStdString();
        }
        // Every control of the bar, in the window's coordinates: inside the window, its text whole, none over
        // another (a group's radios are inside it).
        QList<QPair<QString, QRect>> placed;
        // Each control is compared only with those placed before it. The radios are left out
        // because they lie inside their group boxes.
        for (tv::Component *c : std::initializer_list<tv::Component *>{&f.CBAno, &f.GroupBox1, &f.GroupBox2, &f.Button2,
                                                                       &f.LTotalRegistos, &f.Button1}) {
            QWidget *v = tv::widgetOf(*c);
            ASSERT_NE(v, nullptr) << c->name().toStdString();
            const QRect r(v->mapTo(&w, QPoint(0, 0)), v->size());
            EXPECT_TRUE(w.rect().contains(r)) << c->name().toStdString();
            for (const auto &[name, other] : placed)
                EXPECT_FALSE(r.intersects(other)) << c->name().toStdString() << " covers " << name.toStdString();
            placed.append({c->name(), r});
        }
        // Each radio is at least as wide as its hint and lies wholly inside its group.
        for (tv::RadioButton *r : {&f.RBTT, &f.RBGE, &f.RBN, &f.RBT, &f.RBSA, &f.RBSS}) {
            auto *radio = widget<QRadioButton>(*r);
            ASSERT_NE(radio, nullptr);
            EXPECT_GE(radio->width(), radio->sizeHint().width()) << r->name().toStdString();
            EXPECT_TRUE(radio->parentWidget()->rect().contains(radio->geometry())) << r->name().toStdString();
        }
        for (tv::Button *b : {&f.Button1, &f.Button2}) {
            auto *button = widget<QPushButton>(*b);
            EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()), button->contentsRect().width());
        }
    });
}

// The first snapshot is the default view, with the query memo hidden and a placeholder on the
// empty file-type field. The super view is then made by resizing to 851 by 628, showing the five
// super controls and moving Panel1 to the bottom 49 pixels.
TEST(BackOfficeViews, SettingsWindowHasItsTwoViews)
{
    TFConfiguracoes f;
    tv::QtViewFactory views;
    views.attach(f);
    f.ETipoFich.setText(QString());
    snapshot(f, u"FConfiguracoes"_s, [&](QWidget &) {
        EXPECT_EQ(widget<QLineEdit>(f.ETipoFich)->placeholderText(),
                  u"Exemplo (Ficheiros |*.pdf;*.bmp;*.txt;*.jpg )"_s);
        EXPECT_FALSE(tv::widgetOf(f.MQuerys)->isVisible());
    });
    f.setClientSize(851, 628);
    for (tv::Component *c :
         std::initializer_list<tv::Component *>{&f.MQuerys, &f.Label13, &f.EMailAdmin, &f.BCpBD, &f.BQueryExecSQL}) {
        c->setVisible(true);
        c->setEnabled(true);
    }
    f.Panel1.setGeometry(0, 628 - 49, 851, 49);
    snapshot(f, u"FConfiguracoes_super"_s, [&](QWidget &) {
        EXPECT_TRUE(tv::widgetOf(f.MQuerys)->isVisible());
        // The backup button shows the caption TQuery.CpBD.
        EXPECT_EQ(widget<QPushButton>(f.BCpBD)->text(), u"TQuery.CpBD"_s);
    });
}

// The tools menu is set to its full administrator height of 508, the height with all seven
// buttons. Its bottom panel is moved to y = 508 − 52 = 456.
TEST(BackOfficeViews, SmallWindowsAndTheToolsMenu)
{
    TFFerramentas menu;
    TFCriaEntidades cria;
    TFAlteraEntidades tipo;
    TFAlteraEMail mail;
    TFCriaUtilizadores users;
    tv::QtViewFactory views;
    for (tv::Form *f : std::initializer_list<tv::Form *>{&menu, &cria, &tipo, &mail, &users})
        views.attach(*f);
    menu.setClientHeight(508);
    menu.Panel1.setGeometry(0, 508 - 52, 271, 52);
    snapshot(menu, u"FFerramentas"_s, [&](QWidget &w) {
        EXPECT_EQ(w.size(), QSize(271, 508));
        EXPECT_EQ(widget<QPushButton>(menu.Button7)->text(), u"Configurações de sistema"_s);
    });
    snapshot(cria, u"FCriaEntidades"_s, [&](QWidget &w) {
        EXPECT_EQ(w.size(), QSize(830, 290));
        EXPECT_EQ(widget<QLineEdit>(cria.ENomeEntidade)->placeholderText(), QString());
    });
    snapshot(tipo, u"FAlteraEntidades"_s, [&](QWidget &w) { EXPECT_EQ(w.windowTitle(), u"Altera Entidades"_s); });
    snapshot(mail, u"FAlteraEMail"_s, [&](QWidget &w) { EXPECT_EQ(w.size(), QSize(420, 138)); });
    snapshot(users, u"FCriaUtilizadores"_s,
             [&](QWidget &) { EXPECT_EQ(widget<QLineEdit>(users.EPassword)->echoMode(), QLineEdit::Password); });
}

} // namespace
