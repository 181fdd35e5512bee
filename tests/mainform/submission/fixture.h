#pragma once
// The main form headless, signed in as an entity of KZQAppServer started in the test process on a free loopback
// port; the client's proxies go through a recorder that logs every call (operation and parameters) and passes it
// on over HTTP, or answers in the server's place for the operation a test picks.
#include "common/UCaixaConfirma.h"
#include "mainform/TTabbedForm.h"
#include "mainform/form/datafiles.h"
#include "mainform/shell/lifecycle.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include "platform/xml/record.h"
#include "server/testserver.h"
#include "service/kzqdata.h"
#include "tests/support/application.h"

#include <QDir>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace subm {

using namespace Qt::StringLiterals;

inline const QString kNif = u"123456789"_s; // the signed-in entity, of the general kind
inline const QString kPassword = u"entidade1"_s;
inline const QString kVersion = u"2.0.1.10"_s; // this program's version in the tests
inline const QString kDownloadPage = u"https://exemplo.pt/descarregar"_s;

// One call as the proxies made it.
struct Call
{
    QString operation;
    QList<tv::soap::Param> params;
    double progress = 0; // the progress bar when the call was made
    QString param(const QString &name) const;
};

// The application the form holds before a test changes it.
using Shape = tvtest::ApplicationShape;

} // namespace subm

class SubmissionTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

public:
    // ---- server side
    kzq::TestServer &server() { return *m_server; }
    // Writes the service settings as the administrator does.
    void writeSettings(const QString &versaoParaSubmissao, const QString &excecoes);
    // Signs in again as the entity (after another sign-in from this peer).
    void signInEntity();

    // ---- the form
    TTabbedForm &f() { return *m_form; }
    template <class T> T &get(const QString &name) { return m_form->get<T>(name); }
    tv::Edit &edit(const QString &name) { return get<tv::Edit>(name); }
    tv::Label &label(const QString &name) { return get<tv::Label>(name); }
    tv::ClientDataSet &dataSet(const QString &name) { return get<tv::DataSetComponent>(name).dataSet(); }
    QString &rcvpath() { return m_form->lifecycle().rcvpath; }
    double &var(const char *field);
    bool vsubm() const { return m_form->dataFiles().vsubm; }

    // Fills the whole application, valid for a submission, in the given shape.
    void fill(const subm::Shape &shape = {});
    // A money amount as the user enters it ("1234,50"): the text, then the edit's exit rule.
    void money(const QString &editName, const QString &plain);
    // A file made in the documents folder of the test, with distinct content; answers its path.
    QString makeFile(const QString &name);
    // The 21 toolbar controls and the sign-in button, all enabled as for a signed-in entity.
    void enableToolbar();
    // Whether every toolbar control the submission takes is enabled (false: the first that is not is named).
    ::testing::AssertionResult toolbarUsable();

    // ---- the command
    // Clicks "Submeter" as the event loop does (errors go to the error box); answers of the yes/no box are taken
    // from boxAnswers, the save dialog's from the scripted dialogs.
    bool clickSubmit();
    std::deque<bool> boxAnswers;
    QStringList boxQuestions;
    QString savePath() const { return m_base + QStringLiteral("/dados.dat"); }
    // The folder of the attached files, with a trailing separator.
    QString anexos() const { return QDir::toNativeSeparators(m_base + QStringLiteral("/docs/anexos/")); }

    // ---- the wire
    std::vector<subm::Call> calls;
    // Answers in the server's place for one operation (the call is still logged); nullopt passes it on.
    std::function<std::optional<tv::soap::CallResult>(const subm::Call &)> intercept;
    QStringList operations() const;
    int count(const QString &operation) const;
    // The calls of one operation.
    std::vector<subm::Call> callsOf(const QString &operation) const;

    // ---- reading back what the server holds, as the import does
    std::optional<tv::xml::Record> read(const std::function<QString(const tv::IKZQData &)> &op);

    QTemporaryDir m_root;
    tv::ScopedScriptedDialogs dialogs;
    std::unique_ptr<tv::ScopedEnvironment> m_env;
    std::unique_ptr<kzq::TestServer> m_server;
    std::unique_ptr<TTabbedForm> m_form;
    std::unique_ptr<TFCaixaConfirma> m_box;
    QString m_base;
    int m_runs = 0;
    int m_year = 0;
};
