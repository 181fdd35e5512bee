#pragma once
// A headless main form with a fixed clock, a chosen decimal separator and scripted dialogs.
#include "mainform/TTabbedForm.h"
#include "mainform/lists/lists.h"
#include "mainform/money/budget.h"
#include "mainform/money/moneyfields.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

class FieldEditingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tv::env().setFixedNow(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        tv::env().setDecimalSeparator(QLatin1Char(','));
        form = std::make_unique<TTabbedForm>();
        form->vAno = 2026;
        form->lists().vLinhas = 10;
    }
    void TearDown() override { form.reset(); }

public:
    template <class T> T &get(const char *name) { return form->get<T>(QString::fromUtf8(name)); }
    tv::Edit &edit(const char *name) { return get<tv::Edit>(name); }
    tv::Memo &memo(const char *name) { return get<tv::Memo>(name); }
    tv::Label &label(const char *name) { return get<tv::Label>(name); }
    tv::Button &button(const char *name) { return get<tv::Button>(name); }
    tv::ClientDataSet &dataSet(const char *name) { return get<tv::DataSetComponent>(name).dataSet(); }
    double var(const char *editName) { return *form->varField(QStringLiteral("Var") + QString::fromUtf8(editName)); }

    void setLinhas(int n) { form->lists().vLinhas = n; }
    int budgetYears() const { return form->budget().budgetYears(); }

    // The user focuses an edit, types a text and leaves it; the guard plays the event loop's part. False when a
    // handler failed.
    bool typeInto(const char *name, const QString &text)
    {
        auto &e = edit(name);
        if (!tv::guard([&] { form->focusComponent(&e); }))
            return false;
        e.userTyped(text);
        return tv::guard([&] { form->focusComponent(nullptr); });
    }
    bool typeInto(const char *name, const char *text) { return typeInto(name, QString::fromUtf8(text)); }

    // The user types a whole memo text (the editor's counter follows every change).
    void typeMemo(const char *name, const QString &text)
    {
        auto &m = memo(name);
        form->focusComponent(&m);
        m.userTyped(text);
    }

    tv::ScopedEnvironment keepEnvironment;
    tv::ScopedScriptedDialogs dialogs;
    std::unique_ptr<TTabbedForm> form;
};
