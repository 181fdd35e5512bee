/*
 * Sets up the headless main-form tests through ShellTest. Each SetUp clears what the last run
 * recorded, fixes the environment, writes the program's ini and seeds default service answers. It
 * then installs two hooks: a service handler that logs each operation and answers it, and a modal
 * driver (drive) that answers the yes/no box from boxAnswers and fills in the sign-in dialog when
 * a login answer is set. Tests set boxAnswers, answers or a login helper before showing the form,
 * then check calls, boxQuestions, boxHeights, shownForms and dialogs. TearDown resets the
 * application, removes both hooks and restores the application version.
 */
#pragma once
// The program's forms, headless: a fixed clock, temporary documents and program folders, scripted dialogs, scripted
// service answers per operation and a modal driver that answers the yes/no box and the sign-in dialog.
#include "accounts/ULogin.h"
#include "app/forms.h"
#include "common/UCaixaConfirma.h"
#include "mainform/TTabbedForm.h"
#include "platform/text/environment.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "service/kzqdata.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

// With this overload, gtest prints a QString in a failing expectation as quoted text rather than
// as raw bytes.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// Decodes a UTF-8 C string; the tests use it for Portuguese texts with accents such as "Não" and
// "Associação".
inline QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// A settings record of the data service with the published version.
inline QString settingsRecord(const QString &ultimaVersao)
{
    return u8("<configuracoes><ultima_versao>") + ultimaVersao +
           u8("</ultima_versao><tipo_ficheiros>pdf|*.pdf</tipo_ficheiros><tamanho_maximo_ficheiros_mb>20"
              "</tamanho_maximo_ficheiros_mb><numero_max_anexos>5</numero_max_anexos><entid_excep></entid_excep>"
              "</configuracoes>");
}

class ShellTest : public ::testing::Test
{
protected:
    // Serves both as the user name that acceptEntity signs in with and as the value LeEntidade's
    // first parameter must equal for the entity record to be returned.
    static constexpr const char *kNif = "500000000";

    void SetUp() override
    {
        // Both temporary folders must exist, because the documents and program folders below point
        // into them.
        ASSERT_TRUE(documents.isValid() && program.isValid());
        // SetUp also starts a fresh run inside a table-driven test.
        dialogs.clear();
        // Each recorded list and answer is emptied so that a table row started again through SetUp
        // sees nothing from the row before it.
        answers.clear();
        calls.clear();
        loginUser.clear();
        loginAnswer.clear();
        entityAnswer.clear();
        boxAnswers.clear();
        boxQuestions.clear();
        boxHeights.clear();
        duringQuestion = nullptr;
        shownForms.clear();
        // Fixed clock 2025-05-10 14:05:09; the names of recoveries moved aside in the lifecycle
        // tests carry 20250510-140509 from it.
        tv::env().setFixedNow(QDateTime(QDate(2025, 5, 10), QTime(14, 5, 9)));
        // With a comma separator, amounts typed as "100,00" parse as 100.
        tv::env().setDecimalSeparator(QLatin1Char(','));
        tv::env().setDocumentsFolder(documents.path());
        tv::env().setProgramFolder(program.path());
        m_version = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QStringLiteral("2.0.1.9"));
        {
            QFile ini(program.filePath(QStringLiteral("TessariaVavevide.ini")));
            // The inner block ends the QFile's life, so the ini is closed and complete before the
            // forms are created.
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[Program]\nDownloadPage=https://exemplo.pt/descarregar\n");
        }
        // Default answers: the published version equals the running one, so no update is offered;
        // ValidaPrazos answers "0".
        answers.insert(u8("leConfiguracoes"), settingsRecord(QStringLiteral("2.0.1.9")));
        answers.insert(u8("ValidaPrazos"), u8("0"));
        // Each call appends its operation to calls. login gets loginAnswer. LeEntidade gets
        // entityAnswer only when its first parameter is kNif, and an empty text otherwise. Any
        // other operation gets its entry in answers, or an empty text when none is set, since
        // QHash::value returns a default QString.
        tv::service::setCallHandler([this](const tv::service::ServiceCall &c) {
            calls << c.operation;
            if (c.operation == QLatin1String("login"))
                return tv::service::textAnswer(loginAnswer);
            if (c.operation == QLatin1String("LeEntidade")) {
                const bool ours = !c.params.isEmpty() && c.params.front().text == QLatin1String(kNif);
                return tv::service::textAnswer(ours ? entityAnswer : QString());
            }
            return tv::service::textAnswer(answers.value(c.operation));
        });
        // Each modal form goes through drive, so no test waits on a user.
        tv::app().setModalDriver([this](tv::Form &f) { drive(f); });
        RegisterForms(tv::app());
        tv::app().createForms();
        // SetUp fails if creating the forms left any of these three global forms null.
        ASSERT_TRUE(TabbedForm && FCaixaConfirma && FLogin);
        // Calls made while the forms were created are dropped, so tests see only the calls their
        // own actions cause.
        calls.clear();
    }

    void TearDown() override
    {
        tv::app().reset();
        tv::app().setModalDriver(nullptr);
        tv::service::setCallHandler({});
        QCoreApplication::setApplicationVersion(m_version);
    }

    void drive(tv::Form &f)
    {
        // The box's question and client height are recorded before it is answered. The answer is
        // the next one in boxAnswers, and "Não" once they run out. For example, {true, false}
        // answers Sim, then Não, then Não to anything after.
        if (&f == FCaixaConfirma) {
            boxQuestions << FCaixaConfirma->LTexto.text();
            boxHeights << FCaixaConfirma->clientHeight();
            // The hook runs while the box is still open, which lets a test act in the middle of a
            // question, for example tick the auto-save.
            if (duringQuestion)
                duringQuestion();
            const bool yes = !boxAnswers.empty() && boxAnswers.front();
            if (!boxAnswers.empty())
                boxAnswers.pop_front();
            (yes ? FCaixaConfirma->BSim : FCaixaConfirma->BNao).click();
            return;
        }
        // Every other modal form is recorded by name. FLogin is filled and submitted only when a
        // login answer was set; otherwise it is closed unanswered below.
        shownForms << f.name();
        if (&f == FLogin && !loginAnswer.isEmpty()) {
            FLogin->EUser.setText(loginUser);
            FLogin->EPwd.setText(QStringLiteral("segredo1"));
            FLogin->BLoginOK.click();
        }
        // Whatever is still visible is closed so that the modal call returns.
        if (f.visible())
            f.close();
    }

    // The next sign-in accepts an entity user of the given kind, or a back-office user (flag 2 or 3).
    void acceptEntity(const QString &tipo = QStringLiteral("N"))
    {
        // The entity sign-in answers with flag 1 and the NIF as both user and nif. LeEntidade then
        // returns an entity record of the given tipo.
        loginUser = QString::fromLatin1(kNif);
        loginAnswer = u8("<login><utilizador>") + loginUser +
                      u8("</utilizador><password>x</password><flag>1</flag>"
                         "<nif>") +
                      loginUser + u8("</nif></login>");
        entityAnswer = u8("<entidade><nomeentidade>Associação Um</nomeentidade><nif>") + QString::fromLatin1(kNif) +
                       u8("</nif><tipoentidade>") + tipo + u8("</tipoentidade></entidade>");
    }
    void acceptBackOffice(int flag = 2)
    {
        loginUser = QStringLiteral("balcao");
        loginAnswer = u8("<login><utilizador>balcao</utilizador><password>x</password><flag>") + QString::number(flag) +
                      u8("</flag><nif></nif></login>");
        entityAnswer.clear();
    }

    TTabbedForm &form() { return *TabbedForm; }
    // Looks a control up by its name on the main form; tests give names as UTF-8 literals.
    template <class T> T &get(const char *name) { return TabbedForm->get<T>(QString::fromUtf8(name)); }
    QString text(const char *edit) { return get<tv::Edit>(edit).text(); }
    // Hardcoded with the year 2025, which is also the year of the fixed clock. The trailing slash
    // lets inWorkingFolder append a file name directly.
    QString workingFolder() const { return documents.path() + QStringLiteral("/TessariaVavevide/2025/"); }
    QString inWorkingFolder(const char *name) const { return workingFolder() + QString::fromUtf8(name); }
    // Creates the parent folders first, because QFile does not. Opening for writing leaves an
    // empty file, and an existing one is cut to nothing; a failure to open is ignored.
    static void touch(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
    }

    tv::ScopedEnvironment keepEnvironment;
    tv::ScopedScriptedDialogs dialogs;
    QTemporaryDir documents;
    QTemporaryDir program;

    QHash<QString, QString> answers; // service answers by operation
    // loginUser is typed into FLogin by drive; an empty loginAnswer means the sign-in dialog is
    // closed without signing in.
    QString loginUser, loginAnswer, entityAnswer;
    // Operation names of every service call since the end of SetUp, in call order.
    QStringList calls;

    std::deque<bool> boxAnswers; // answers of the yes/no box, in order ("Não" when none is left)
    // Texts of the yes/no box in the order they were asked; boxHeights has the same order.
    QStringList boxQuestions;
    QList<int> boxHeights; // the box's client height while each question was shown
    std::function<void()> duringQuestion;
    QStringList shownForms; // other modal forms, in order

private:
    // Version the application had before SetUp; TearDown puts it back.
    QString m_version;
};
