#pragma once
// The back-office windows over a real KZQAppServer on a free loopback port: the main form, the windows of the
// tools menu and the account dialogs they open, scripted message boxes and a modal driver that plays the user's
// part in each window by its name.
#include "accounts/UNovoAcesso.h"
#include "accounts/UPedidoNovaPassword.h"
#include "backoffice/UAlteraEMail.h"
#include "backoffice/UAlteraEntidades.h"
#include "backoffice/UConfiguracoes.h"
#include "backoffice/UCriaEntidades.h"
#include "backoffice/UCriaUtilizadores.h"
#include "backoffice/UEntidades.h"
#include "backoffice/UFerramentas.h"
#include "common/UCaixaConfirma.h"
#include "mainform/TTabbedForm.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include "server/store/db.h"
#include "server/testserver.h"
#include "service/kzqdata.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace botest {

using namespace Qt::StringLiterals;

// Accounts of every test's server.
inline const QString kBO = u"servicos"_s; // back office
inline const QString kBOPwd = u"servicos1"_s;
inline const QString kAdm = u"admin"_s; // administrator
inline const QString kAdmPwd = u"admin123"_s;
inline const QString kSuper = u"501964843"_s; // administrator named like the reserved tax number
inline const QString kSuperPwd = u"super1234"_s;
inline const QString kEntityPwd = u"entidade1"_s;

// A valid tax number (mod 11 check digit) from a serial number.
QString makeNif(int serial);

// One call as the proxies made it (scripted tests).
struct Call
{
    QString operation;
    std::map<QString, QString> params; // wire texts by parameter name
    QStringList order;                 // parameter names in wire order
    QStringList types;                 // their wire types ("string", "int", "date", "dateTime"...)
};

class BackOfficeTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // server.ini before the start.
    virtual void configureServer(kzq::ServerConfig &) {}
    // The client settings file: every endpoint at the test server, with the reserved tax number.
    void writeClientSettings(const QString &superAdminNif);
    void setLocalMarker(bool present);

    kzq::TestServer &server() { return *m_server; }
    TTabbedForm &main() { return *m_main; }
    QString documents() const { return m_root.filePath(u"docs"_s); }

    // Signs in on the server (the soft session of this peer) and writes the session into the main form.
    void signIn(const QString &user, const QString &pwd, int flag);

    // Direct access to the server's database (fixtures and checks).
    template <class... A> int exec(const char *sql, A &&...args)
    {
        auto &db = m_server->server().database();
        auto g = db.lock();
        return db.exec(sql, std::forward<A>(args)...);
    }
    // The first column of the first row as text ("" when there is none).
    template <class... A> QString scalar(const char *sql, A &&...args)
    {
        auto &db = m_server->server().database();
        auto g = db.lock();
        auto q = db.query(sql, std::forward<A>(args)...);
        return q.next() ? q.text(0) : QString();
    }

    // Replaces the transport with scripted answers (by operation); every call is recorded in calls.
    void script(std::function<tv::soap::CallResult(const Call &)> answer);
    std::vector<Call> calls;
    int callsOf(const QString &operation) const;

    // Runs a click or a show as the event loop does: an error shows the error box, the silent abort nothing.
    static void click(tv::Button &b);
    static void type(tv::Edit &e, const QString &text);
    // Shows a window modally, its user played by fn, closing it afterwards when fn left it open.
    void showModal(tv::Form &form, const std::function<void(tv::Form &)> &fn);

    QStringList shown() const { return m_dlg.texts(); }
    tv::ScopedEnvironment m_env;
    tv::ScopedScriptedDialogs m_dlg;
    QTemporaryDir m_root;
    std::unique_ptr<kzq::TestServer> m_server;
    TTabbedForm *m_main = nullptr;
    // Plays a modal window by its name; without a player the window is closed at once and recorded.
    std::map<QString, std::function<void(tv::Form &)>> players;
    QStringList opened; // names of the modal windows shown, in order
};

} // namespace botest
