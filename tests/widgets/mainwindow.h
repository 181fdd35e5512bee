#pragma once
// The main form in its real window at 1366x768, with the Portuguese decimal comma and a fixed today in 2026: what a
// person does is done through the widgets (clicks in the middle of a control, keys into the focused one).
#include "mainform/TTabbedForm.h"
#include "platform/qt/qtviews.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include "sheet.h"
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace widgets {

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Today is in 2026: the event dates must lie in 2025.
        tv::env().setFixedNow(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        tv::env().setDecimalSeparator(QLatin1Char(','));
        ASSERT_TRUE(dir.isValid());
        form = std::make_unique<TTabbedForm>();
        form->vAno = 2026;
        tv::QtViewFactory views;
        views.attach(*form);
        QWidget *w = tv::windowOf(*form);
        w->resize(1366, 768);
        w->show();
        QApplication::setActiveWindow(w);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        delete tv::windowOf(*form);
        form.reset();
    }
    tv::Component &comp(const char *name) { return form->get<tv::Component>(QString::fromUtf8(name)); }
    template <class W = QWidget> W *widget(const char *name) { return qobject_cast<W *>(tv::widgetOf(comp(name))); }
    // Brings the page that holds a component to the front, the outer tab first.
    void reveal(const char *name)
    {
        QList<tv::TabItem *> tabs;
        for (tv::Component *p = comp(name).parent(); p; p = p->parent())
            if (auto *tab = dynamic_cast<tv::TabItem *>(p))
                tabs.prepend(tab);
        for (tv::TabItem *tab : tabs)
            tab->select();
        QApplication::processEvents();
    }
    // A click where a person clicks: on the middle of the control, once it shows.
    void click(const QByteArray &name) { click(name.constData()); }
    void type(const QByteArray &name, const QString &keys) { type(name.constData(), keys); }
    void click(const char *name)
    {
        QWidget *w = widget(name);
        ASSERT_TRUE(w && w->isVisible() && w->isEnabled()) << name;
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        QApplication::processEvents();
    }
    void type(const char *name, const QString &keys) { QTest::keyClicks(widget(name), keys); }
    // Into a box: a click, everything selected as a person does with a double click on a number, then the keys.
    void retype(const char *name, const QString &keys)
    {
        click(name);
        widget<QLineEdit>(name)->selectAll();
        type(name, keys);
    }
    // What "Gravar dados" wrote, for one control.
    QJsonValue written(const QString &file, const char *name)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return QJsonValue::Undefined;
        return QJsonDocument::fromJson(in.readAll())
            .object()
            .value(QString::fromUtf8(name))
            .toObject()
            .value(QStringLiteral("data"));
    }
    tv::ClientDataSet &rows(const char *dataset)
    {
        return form->get<tv::DataSetComponent>(QString::fromUtf8(dataset)).dataSet();
    }
    QString said() const { return dialogs.texts().join(QLatin1Char('|')); }

    tv::ScopedEnvironment keep;
    tv::ScopedScriptedDialogs dialogs;
    QTemporaryDir dir;
    std::unique_ptr<TTabbedForm> form;
};

} // namespace widgets
