/*
 * Runs every registered form headless so tests can drive the tabbed form's own commands against
 * scripted services. SetUp fixes the clock and decimal comma, points the documents and program
 * folders at temporary directories, and installs a service handler that logs each call as
 * "operation(arg,arg)" in calls and replies from answers, or with an empty text when no answer is
 * scripted. It also installs a modal driver that runs the test's modal hook and then closes the
 * form if it is still visible. The leConfiguracoes answer is set before the forms are created, and
 * calls is cleared afterwards. TearDown resets the application and removes both handlers.
 */
#pragma once
// The program's forms, headless, for the application form's own commands: a fixed clock, temporary documents and
// program folders, scripted dialogs and scripted service answers per operation (an answer function may look at the
// call's parameters, or throw like the transport does).
#include "app/forms.h"
#include "mainform/TTabbedForm.h"
#include "mainform/form/datafiles.h"
#include "platform/text/environment.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "service/kzqdata.h"

#include <QHash>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// The defaults allow one file type, 20 MB and 5 attachments; settingsAnswer(u8("ZIP|*.zip"))
// changes only the file types element.
inline QString settingsAnswer(const QString &types = QStringLiteral("PDF|*.pdf"),
                              const QString &mb = QStringLiteral("20"), const QString &max = QStringLiteral("5"))
{
    return u8("<configuracoes><tipo_ficheiros>") + types + u8("</tipo_ficheiros><tamanho_maximo_ficheiros_mb>") + mb +
           u8("</tamanho_maximo_ficheiros_mb><numero_max_anexos>") + max +
           u8("</numero_max_anexos><ultima_versao>1.0.0.0</ultima_versao></configuracoes>");
}

class FormTest : public ::testing::Test
{
protected:
    using Answer = std::function<tv::soap::CallResult(const tv::service::ServiceCall &)>;

    void SetUp() override
    {
        // If a temporary folder could not be created, this stops SetUp before any environment
        // setting changes.
        ASSERT_TRUE(documents.isValid() && program.isValid());
        tv::env().setFixedNow(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
        tv::env().setDecimalSeparator(QLatin1Char(','));
        tv::env().setDocumentsFolder(documents.path());
        tv::env().setProgramFolder(program.path());
        text(QStringLiteral("leConfiguracoes"), settingsAnswer());
        tv::service::setCallHandler([this](const tv::service::ServiceCall &c) {
            QStringList args;
            for (const auto &p : c.params)
                args << p.text;
            // A call whose parameters are "1" and "x" is logged as "op(1,x)", which is the shape
            // callsOf matches.
            calls << c.operation + QLatin1Char('(') + args.join(QLatin1Char(',')) + QLatin1Char(')');
            auto it = answers.constFind(c.operation);
            if (it != answers.cend())
                return (*it)(c);
            return tv::service::textAnswer(QString());
        });
        // A test sets modal to act on the dialog, for example pressing a button; the driver closes
        // whatever it leaves open.
        tv::app().setModalDriver([this](tv::Form &f) {
            if (modal)
                modal(f);
            if (f.visible())
                f.close();
        });
        RegisterForms(tv::app());
        tv::app().createForms();
        ASSERT_TRUE(TabbedForm);
        // The fixture borrows the global form pointer and does not own it.
        form = TabbedForm;
        // Calls made while the forms were being created are dropped, so a test sees only the calls
        // it causes.
        calls.clear();
    }

    void TearDown() override
    {
        tv::app().reset();
        tv::app().setModalDriver(nullptr);
        tv::service::setCallHandler({});
    }

    // A fixed text answer for an operation.
    void text(const QString &operation, const QString &answer)
    {
        // The answer text is captured by value, and scripting the same operation again replaces
        // the earlier answer.
        answers[operation] = [answer](const tv::service::ServiceCall &) { return tv::service::textAnswer(answer); };
    }
    // The call's parameter texts in order.
    static QStringList params(const tv::service::ServiceCall &c)
    {
        QStringList out;
        for (const auto &p : c.params)
            out << p.text;
        return out;
    }
    // Calls of one operation, with their arguments.
    QStringList callsOf(const QString &operation) const
    {
        QStringList out;
        for (const QString &c : calls)
            if (c.startsWith(operation + QLatin1Char('(')))
                out << c;
        return out;
    }

    // The save is asked for on behalf of a submission.
    void setSubmissionSave(bool on) { form->dataFiles().vsubm = on; }

    template <class T> T &get(const QString &name) { return form->get<T>(name); }
    template <class T> T &get(const char *name) { return form->get<T>(QString::fromUtf8(name)); }
    tv::Edit &edit(const char *name) { return get<tv::Edit>(name); }
    tv::Memo &memo(const char *name) { return get<tv::Memo>(name); }
    tv::Label &label(const char *name) { return get<tv::Label>(name); }
    tv::RadioButton &radio(const char *name) { return get<tv::RadioButton>(name); }
    tv::NumberBox &number(const char *name) { return get<tv::NumberBox>(name); }
    tv::ListBox &list(int n) { return get<tv::ListBox>(QStringLiteral("ListBox%1").arg(n)); }
    tv::Component &comp(const char *name) { return get<tv::Component>(name); }
    tv::ClientDataSet &dataSet(const char *name) { return get<tv::DataSetComponent>(name).dataSet(); }
    double var(const char *editName) { return *form->varField(QStringLiteral("Var") + QString::fromUtf8(editName)); }

    // The user focuses an edit, types a text and leaves it; false when a handler failed.
    bool typeInto(const char *name, const QString &t)
    {
        auto &e = edit(name);
        // Each focus change runs under guard, so a failing enter or leave handler returns false
        // instead of escaping the test.
        if (!tv::guard([&] { form->focusComponent(&e); }))
            return false;
        e.userTyped(t);
        return tv::guard([&] { form->focusComponent(nullptr); });
    }
    // Unlike typeInto, typeCount and typeMemo change focus without guard and return nothing, so a
    // handler failure is not reported as false.
    void typeCount(const char *name, const QString &t)
    {
        auto &n = number(name);
        form->focusComponent(&n);
        n.userTyped(t);
        form->focusComponent(nullptr);
    }
    void typeMemo(const char *name, const QString &t)
    {
        auto &m = memo(name);
        form->focusComponent(&m);
        m.userTyped(t);
        form->focusComponent(nullptr);
    }

    tv::ScopedEnvironment keepEnvironment;
    tv::ScopedScriptedDialogs dialogs;
    QTemporaryDir documents;
    QTemporaryDir program;
    QHash<QString, Answer> answers;
    QStringList calls;
    std::function<void(tv::Form &)> modal;
    TTabbedForm *form = nullptr;
};
