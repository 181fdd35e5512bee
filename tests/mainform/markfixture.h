#pragma once
// A headless main form with a fixed clock and scripted dialogs, and the user's gestures on its controls.
#include "mainform/TTabbedForm.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

class FormMarksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tv::env().setFixedNow(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        form = std::make_unique<TTabbedForm>();
        form->vAno = 2026;
    }
    void TearDown() override { form.reset(); }

    template <class T> T &get(const char *name) { return form->get<T>(u8(name)); }
    tv::Edit &edit(const char *name) { return get<tv::Edit>(name); }
    tv::Memo &memo(const char *name) { return get<tv::Memo>(name); }
    tv::Label &label(const char *name) { return get<tv::Label>(name); }
    tv::NumberBox &box(const char *name) { return get<tv::NumberBox>(name); }
    tv::RadioButton &radio(const char *name) { return get<tv::RadioButton>(name); }
    bool shown(const char *name) { return get<tv::Component>(name).visible(); }

    // Every entry from the event loop goes through the guard; false when a handler failed.
    bool focus(tv::Component *c)
    {
        return tv::guard([&] { form->focusComponent(c); });
    }
    bool leave() { return focus(static_cast<tv::Component *>(nullptr)); }
    bool focus(const char *name) { return focus(&get<tv::Component>(name)); }

    // The user types into an edit or a number box (the text so far) without leaving it.
    void typeEdit(const char *name, const char *text)
    {
        ASSERT_TRUE(focus(name));
        edit(name).userTyped(u8(text));
    }
    void typeCount(const char *name, const char *text)
    {
        ASSERT_TRUE(focus(name));
        box(name).userTyped(u8(text));
    }
    void typeMemo(const char *name, const QString &text)
    {
        ASSERT_TRUE(focus(name));
        memo(name).userTyped(text);
    }

    tv::ScopedEnvironment keepEnvironment;
    tv::ScopedScriptedDialogs dialogs;
    std::unique_ptr<TTabbedForm> form;
};
