#pragma once
// The whole program headless: the fourteen forms made as at start, the main form's first show, a KZQAppServer on a
// free loopback port named by the program's settings file, scripted dialogs, and a modal driver that plays the
// user in every modal form (the yes/no box from a queue of answers, the sign-in dialog and the password change with
// the journey's credentials, any other form through a hook).
#include "accounts/ULogin.h"
#include "accounts/UNovoAcesso.h"
#include "app/forms.h"
#include "common/UCaixaConfirma.h"
#include "mainform/TTabbedForm.h"
#include "platform/qt/qtviews.h"
#include "platform/text/environment.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/xml/record.h"
#include "server/testserver.h"
#include "service/kzqdata.h"

#include <QTemporaryDir>
#include <QWidget>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace journey {
using namespace Qt::StringLiterals;
inline const QString kNif = u"123456789"_s;
inline const QString kEntity = u"Associação Recreativa Selvorense"_s;
inline const QString kTemporary = u"provis1"_s;
inline const QString kPassword = u"definitiva1"_s;
inline const QString kBackOffice = u"balcao"_s;
inline const QString kBackOfficePwd = u"balcao123"_s;
inline const QString kAdmin = u"admin"_s; // the administrator, another back-office account
inline const QString kAdminPwd = u"admin123"_s;
// A password as the program sends it.
QString scrambled(const QString &plain);
} // namespace journey

class JourneyTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // ---- the program
    // Makes the program's forms afresh (the old ones are dropped without closing, as a crash leaves them).
    void startProgram();
    // The main form's first show, as the program runs it.
    void firstShow();
    // The main window shown through the real Qt views, the entity signed in on its first access (temporary
    // password, then its own); null when the window or the session did not come up.
    QWidget *showSignedIn(tv::QtViewFactory &views);
    TTabbedForm &f() { return *TabbedForm; }
    template <class T> T &get(const QString &name) { return TabbedForm->get<T>(name); }
    tv::Edit &edit(const QString &name) { return get<tv::Edit>(name); }
    QString text(const QString &name) { return get<tv::Edit>(name).text(); }
    tv::Label &label(const QString &name) { return get<tv::Label>(name); }
    tv::ClientDataSet &dataSet(const QString &name);
    // Runs a handler as the event loop does: false when it ended with an error or an abort.
    bool click(const std::function<void()> &handler);
    // Presses a control of the main form as the user does: it must be shown and enabled; its bound click handler
    // runs as the event loop runs it.
    bool press(const QString &name);
    // Fills every mandatory field of the application, with documents in temporary files.
    void fill();
    void money(const QString &editName, const QString &plain);
    QString makeFile(const QString &name);
    QString workingFolder() const; // the year's folder, native, with a trailing separator
    QString receiptName() const;
    // Journey 1 up to the submission (used by the later journeys to have a submitted application).
    void submitFirstApplication();

    // ---- the user
    QString loginUser, loginPwd; // typed into the sign-in dialog
    QString newPwd;              // typed into the password change
    std::deque<bool> boxAnswers; // answers of the yes/no box ("Não" when none is left)
    QStringList boxQuestions;
    std::function<void()> duringQuestion;   // runs while the yes/no box shows each question
    std::function<void()> duringSignIn;     // runs while the sign-in dialog shows, before anything is typed
    QStringList shownForms;                 // every modal form shown, in order
    std::function<void(tv::Form &)> onForm; // plays any other modal form (it is closed after, if still shown)

    // ---- the server
    kzq::TestServer &server() { return *m_server; }
    std::optional<tv::xml::Record> read(const std::function<QString(const tv::IKZQData &)> &op);
    bool signInAs(const QString &user, const QString &password); // directly over the service, as a peer

    tv::ScopedScriptedDialogs dialogs;
    // What a fixture of its own changes in the server's settings before it starts.
    std::function<void(kzq::ServerConfig &)> m_serverConfig;
    // The address the program's settings name for the server, asked once the server runs: the server's own here.
    virtual QString programBaseUrl() { return server().baseUrl(); }
    // The certificates the program's settings trust besides the system's ([Services] CaFile; empty: none).
    virtual QString programCaFile() { return {}; }
    QTemporaryDir m_root;
    QString m_base;
    int m_year = 0;
    std::unique_ptr<tv::ScopedEnvironment> m_env;
    std::unique_ptr<kzq::TestServer> m_server;
    QString m_version;

private:
    void drive(tv::Form &form);
};

// What the user sees of the application in the main form: the text of every input, the checked radios and boxes,
// the picked list entries, the rows of the activity lists and the names (or only the number) of the attached
// documents. Only fields the application's kind shows: hidden ones are neither submitted nor imported.
QStringList snapshotApplication(TTabbedForm &form, bool documentNames = true);
// The entries of actual that differ from expected, each with the expected one.
QStringList differences(const QStringList &actual, const QStringList &expected);
