#pragma once
// The account dialogs over a real KZQAppServer on a free loopback port, with the main form, scripted message
// boxes and a modal driver that plays the user's part in each dialog.
#include "accounts/ULogin.h"
#include "accounts/UNovoAcesso.h"
#include "accounts/UPedidoNovaPassword.h"
#include "accounts/session_start.h"
#include "mainform/TTabbedForm.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include "server/testserver.h"

#include <QColor>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace acctest {

using namespace Qt::StringLiterals;

// Accounts of every test's server.
inline const QString kNifA = u"123456789"_s; // entity "N", account named like the NIF
inline const QString kPwdA = u"alfa1234"_s;
inline const QString kNomeA = u"Associação Alfa"_s;
inline const QString kNifB = u"501000003"_s; // entity "E" whose account has a name with letters
inline const QString kUserB = u"AssocBeta"_s;
inline const QString kPwdB = u"beta1234"_s;
inline const QString kNomeB = u"Grupo Beta"_s;
inline const QString kNifT = u"502000007"_s; // entity "N" still on its temporary password (flag 0)
inline const QString kPwdT = u"temp1234"_s;
inline const QString kNomeT = u"Associação Temporária"_s;
inline const QString kEmailT = u"temporaria@exemplo.pt"_s;
inline const QString kUserBO = u"bo1"_s; // back office
inline const QString kPwdBO = u"servico1"_s;
inline const QString kUserAdm = u"adm1"_s; // administrator
inline const QString kPwdAdm = u"admin123"_s;
inline const QString kOtherNif = u"500000000"_s; // a valid tax number of nobody

// The session state of the main form.
struct MainState
{
    bool session = false;
    qint16 tipoUser = 0;
    QString user;
    QString contribuinte;
    QString entidade;
    QString tipoEntidade;
    QString button;
    QRgb buttonColour = 0;

    static MainState of(const TTabbedForm &f);
};

// What one press of "OK" in the sign-in dialog left behind.
struct LoginOutcome
{
    QString red1, red2;
    bool red1Visible = false, red2Visible = false;
    bool stayedOpen = false;
    MainState main;       // read while the dialog is still on screen
    MainState afterClose; // read when the sign-in step has returned
    QStringList messages;
    int novoAcessoShown = 0;
};

class AccountsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // The server's settings before it starts (scrambling constants...).
    virtual void configureServer(kzq::ServerConfig &) {}
    // Rewrites the client settings file beside the program (the endpoint line is always written).
    void writeClientSettings(const QString &extra = QString());

    kzq::TestServer &server() { return *m_server; }
    TTabbedForm &mainForm() { return *m_main; }

    // Server fixtures written straight to its database.
    void setExemptions(const QString &list);
    void dropSettings();
    int uses(const QString &user);
    // The outbox mails (oldest first).
    QStringList mails() const;
    // The temporary password of a recovery mail.
    static QString temporaryPasswordIn(const QString &mail);

    // The sign-in command's step with the user at the dialog: types the name and password, presses "OK", reads
    // the outcome, and closes a dialog that stayed open with the window's close button.
    LoginOutcome signIn(const QString &user, const QString &pwd, const QString &enif = QString());

    // Plays the password change when some dialog opens it (default: closes it with "Cancelar").
    std::function<void(TFNovoAcesso &)> onNovoAcesso;
    // Plays the recovery request when some dialog opens it (default: "Cancelar").
    std::function<void(TFPedidoNovaPassword &)> onPedido;

    // Runs a click as the event loop does: an error shows the error box, the silent abort nothing.
    static void click(tv::Button &b);
    static void type(tv::Edit &e, const QString &text);

    tv::ScopedEnvironment m_env;
    tv::ScopedScriptedDialogs m_dlg;
    QTemporaryDir m_root;
    std::unique_ptr<kzq::TestServer> m_server;
    std::unique_ptr<TTabbedForm> m_main;
    std::unique_ptr<TFLogin> m_login;
    std::unique_ptr<TFNovoAcesso> m_novo;
    std::unique_ptr<TFPedidoNovaPassword> m_pedido;
    // Plays any other modal form by its name (the tools menu of a test).
    std::map<QString, std::function<void(tv::Form &)>> m_drivers;
    int m_novoShown = 0;
    int m_pedidoShown = 0;
};

} // namespace acctest
