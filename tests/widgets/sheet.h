/*
 * Defines a test form with one control of each kind under test at fixed positions, a one-column
 * "Nome" dataset shown by the grid, and a tab control with two tabs. The member references are
 * created in declaration order before the constructor body runs, so the body can place them and
 * link the grid to the dataset. open attaches a Qt view and shows the window, and the destructor
 * deletes that window.
 */
#pragma once
// A small form with one control of each kind under test, its real Qt view attached and shown.
#include "platform/qt/qtviews.h"
#include "platform/ui/datasetcomponent.h"
#include <QApplication>
#include <QTest>
#include <ostream>

// Lets GoogleTest print a QString as quoted text in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace widgets {

struct Sheet : tv::Form
{
    Sheet() : tv::Form(QStringLiteral("TSheet"), QStringLiteral("Sheet"))
    {
        setCaption(QStringLiteral("Folha"));
        setClientSize(640, 420);
        edit.setGeometry(10, 10, 200, 24);
        memo.setGeometry(10, 40, 300, 120);
        number.setGeometry(220, 10, 80, 24);
        date.setGeometry(320, 10, 120, 24);
        grid.setGeometry(10, 170, 400, 120);
        remove.setGeometry(420, 170, 120, 30);
        remove.setText(QStringLiteral("Remover linha"));
        other.setGeometry(10, 300, 100, 24);
        tabs.setGeometry(320, 40, 300, 120);
        // Binds the grid to the dataset declared above it, which already exists when the body
        // runs.
        grid.setDataSet(&rows.dataSet());
        grid.setColumns({tv::GridColumn{QStringLiteral("Nome"), QStringLiteral("Nome"), 200}});
    }
    // Deletes the Qt window that open attached to this form.
    ~Sheet() override { delete tv::windowOf(*this); }

    // Attaches the view, shows the window and lets it settle.
    void open()
    {
        tv::QtViewFactory views;
        views.attach(*this);
        show();
        QApplication::setActiveWindow(tv::windowOf(*this));
        QApplication::processEvents();
    }
    template <class W = QWidget> W *widget(tv::Component &c) { return qobject_cast<W *>(tv::widgetOf(c)); }
    // Gives a control the keyboard focus as a click would.
    void focus(tv::Component &c)
    {
        QWidget *w = tv::widgetOf(c);
        w->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }
    void addRows(const QStringList &names)
    {
        auto &ds = rows.dataSet();
        for (const QString &n : names) {
            // Each name is appended, set and posted as its own record.
            ds.append();
            ds.setValue(QStringLiteral("Nome"), n);
            ds.post();
        }
        // Returns to the first record, so the grid's current row is the top one.
        ds.first();
    }
    QStringList names() const
    {
        QStringList out;
        const auto &ds = rows.dataSet();
        for (int r = 0; r < ds.recordCount(); ++r)
            out << ds.textAt(r, ds.fieldIndex(QStringLiteral("Nome")));
        return out;
    }

    tv::Edit &edit = create<tv::Edit>(QStringLiteral("EText"), nullptr);
    tv::Memo &memo = create<tv::Memo>(QStringLiteral("MText"), nullptr);
    tv::NumberBox &number = create<tv::NumberBox>(QStringLiteral("ECount"), nullptr);
    tv::DateEdit &date = create<tv::DateEdit>(QStringLiteral("EData"), nullptr);
    tv::DataSetComponent &rows = create<tv::DataSetComponent>(
        QStringLiteral("DSRows"), nullptr, QList<tv::FieldDef>{tv::FieldDef::string(QStringLiteral("Nome"), 50)});
    tv::Grid &grid = create<tv::Grid>(QStringLiteral("GRows"), nullptr);
    tv::Button &remove = create<tv::Button>(QStringLiteral("BtRemove"), nullptr);
    tv::Edit &other = create<tv::Edit>(QStringLiteral("EOther"), nullptr);
    tv::TabControl &tabs = create<tv::TabControl>(QStringLiteral("TabControl1"), nullptr);
    // Both tabs are children of the tab control.
    tv::TabItem &tab1 = create<tv::TabItem>(QStringLiteral("Tb1"), &tabs);
    tv::TabItem &tab2 = create<tv::TabItem>(QStringLiteral("Tb2"), &tabs);
};

} // namespace widgets
