// The recovery request, and the whole way back in: request, mail, first access, new password, sign-in.
#include "accounts/encrippwd.h"
#include "fixture.h"
#include "platform/xml/record.h"

#include "scripted.h"
#include <QMutex>

using namespace acctest;

namespace {

const QString kPedidoEfetuado =
    u"Pedido de recuperação de senha efetuado. Irá receber um e-mail com nova senha temporária!"_s;
const QString kPrimeiroAcesso =
    u"Antes de iniciar sessão pela primeira vez, tem de alterar a senha temporária que lhe foi fornecida!"_s;

int flagOf(const QString &user, const QString &password)
{
    const auto r = tv::xml::Record::parse(tv::GetIKZQData()->login(user, accounts::encrippwd(password)));
    return r ? r->integer(u"flag") : -1;
}

} // namespace

TEST_F(AccountsTest, RecoveryRoundTrip)
{
    const QString nova = u"nova-senha-9"_s;
    QString temporary;
    // Everything the server writes to its log during the run.
    QMutex logMutex;
    QStringList log;
    server().server().service().setLogger([&](const QString &line) {
        QMutexLocker lock(&logMutex);
        log << line;
    });
    // 1. From the sign-in dialog: "Recuperar senha", the pair as registered (other case, a blank after it).
    onPedido = [&](TFPedidoNovaPassword &p) {
        EXPECT_TRUE(p.ENIF.focused());
        type(p.ENIF, kNifA);
        type(p.EEmail, u"ALFA@exemplo.pt "_s);
        click(p.BLoginOK);
        EXPECT_FALSE(p.visible());
    };
    // 3. The first access with the temporary password, then the new one twice.
    onNovoAcesso = [&](TFNovoAcesso &f) {
        type(f.EUser, kNifA);
        type(f.EPasswordAnt, temporary);
        type(f.EPasswordNova1, nova);
        type(f.EPasswordNova2, nova);
        click(f.BNovoAcessoOK);
        EXPECT_FALSE(f.visible()) << f.LDadosInvalidos.text().toStdString();
    };
    bool loginOpenAfterRequest = false;
    QString red;
    m_drivers[u"FLogin"_s] = [&](tv::Form &f) {
        click(m_login->Button1);
        loginOpenAfterRequest = f.visible();
        // 2. The mail in the outbox carries the temporary password.
        const QStringList sent = mails();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_TRUE(sent[0].contains(u"To: alfa@exemplo.pt"_s));
        temporary = temporaryPasswordIn(sent[0]);
        ASSERT_FALSE(temporary.isEmpty());
        type(m_login->EUser, kNifA);
        type(m_login->EPwd, temporary);
        click(m_login->BLoginOK);
        red = m_login->LDadosInvalidos.text();
    };
    accounts::ShowSignIn(mainForm());
    EXPECT_TRUE(loginOpenAfterRequest);
    EXPECT_TRUE(red.isEmpty()) << red.toStdString();
    EXPECT_EQ(m_pedidoShown, 1);
    EXPECT_EQ(m_novoShown, 1);
    EXPECT_EQ(m_dlg.texts(), (QStringList{kPedidoEfetuado, kPrimeiroAcesso}));

    // 4. The change opened the session: an entity session, no use recorded yet.
    MainState s = MainState::of(mainForm());
    EXPECT_TRUE(s.session);
    EXPECT_EQ(s.button, u"Terminar sessão"_s);
    EXPECT_EQ(s.contribuinte, kNifA);
    EXPECT_EQ(s.entidade, kNomeA);
    EXPECT_EQ(s.tipoEntidade, u"N"_s);
    EXPECT_EQ(s.tipoUser, 0);
    EXPECT_EQ(uses(kNifA), 0);
    EXPECT_FALSE(m_login->visible());

    // 5. Signed out and in again with the new password: a permanent one now (no first access).
    mainForm().cSessaoIniciada = false;
    const LoginOutcome again = signIn(kNifA, nova);
    EXPECT_FALSE(again.stayedOpen) << again.red1.toStdString();
    EXPECT_EQ(again.novoAcessoShown, 0);
    EXPECT_TRUE(again.afterClose.session);
    EXPECT_EQ(again.afterClose.contribuinte, kNifA);
    EXPECT_EQ(uses(kNifA), 1);
    // Neither the old nor the temporary password signs in any more.
    EXPECT_EQ(flagOf(kNifA, kPwdA), -1);
    EXPECT_EQ(flagOf(kNifA, temporary), -1);
    EXPECT_EQ(flagOf(kNifA, nova), 1);

    // No password, as typed or scrambled, reaches the server's log.
    server().stop();
    ASSERT_FALSE(log.isEmpty());
    for (const QString &secret : {kPwdA, temporary, nova}) {
        for (const QString &line : log) {
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
            EXPECT_FALSE(line.contains(accounts::encrippwd(secret))) << line.toStdString();
        }
    }
}

TEST_F(AccountsTest, RecoveryNeverTellsWhetherThePairExists)
{
    struct Row
    {
        const char *name;
        QString nif, email;
    };
    const Row rows[] = {
        {"both empty", {}, {}},
        {"another address", kNifA, u"outra@exemplo.pt"_s},
        {"unknown tax number", kOtherNif, u"alfa@exemplo.pt"_s},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        m_dlg.clear();
        onPedido = [&](TFPedidoNovaPassword &p) {
            type(p.ENIF, r.nif);
            type(p.EEmail, r.email);
            click(p.BLoginOK);
            EXPECT_FALSE(p.visible());
        };
        m_pedido->showModal();
        EXPECT_EQ(m_dlg.texts(), QStringList{kPedidoEfetuado});
    }
    EXPECT_TRUE(mails().isEmpty());
    // The password in force is untouched.
    EXPECT_EQ(flagOf(kNifA, kPwdA), 1);
}

TEST_F(AccountsTest, RecoverySendsTheInputsAsTyped)
{
    ScriptedService svc;
    svc.answer = [](const tv::service::ServiceCall &) { return u"false"_s; };
    onPedido = [&](TFPedidoNovaPassword &p) { click(p.BLoginOK); };
    m_pedido->showModal();
    ASSERT_EQ(svc.calls, QStringList{u"EnviamailPwd"_s});
    const auto &params = svc.seen[0].params;
    ASSERT_EQ(params.size(), 2);
    EXPECT_EQ(params[0].name, u"NIF"_s);
    EXPECT_TRUE(params[0].text.isEmpty());
    EXPECT_EQ(params[1].name, u"Email"_s);
    EXPECT_TRUE(params[1].text.isEmpty());
    // A false answer still ends with the notice.
    EXPECT_EQ(m_dlg.texts(), QStringList{kPedidoEfetuado});
    EXPECT_EQ(m_pedido->modalResult(), tv::mrOk);
}

TEST_F(AccountsTest, RecoveryShowsEmptyInputsAtEachOpening)
{
    int shows = 0;
    onPedido = [&](TFPedidoNovaPassword &p) {
        ++shows;
        EXPECT_TRUE(p.ENIF.text().isEmpty());
        EXPECT_TRUE(p.EEmail.text().isEmpty());
        EXPECT_TRUE(p.ENIF.focused());
        type(p.ENIF, kNifA);
        type(p.EEmail, u"x@y.pt"_s);
        click(p.BLoginCancela);
        EXPECT_FALSE(p.visible());
    };
    m_pedido->showModal();
    m_pedido->showModal();
    EXPECT_EQ(shows, 2);
    EXPECT_TRUE(m_dlg.shown.empty());
}

TEST_F(AccountsTest, RecoveryWithTheServiceDownKeepsTheDialogAsTyped)
{
    server().stop();
    bool open = false;
    onPedido = [&](TFPedidoNovaPassword &p) {
        type(p.ENIF, kNifA);
        type(p.EEmail, u"alfa@exemplo.pt"_s);
        click(p.BLoginOK);
        open = p.visible();
        EXPECT_EQ(p.ENIF.text(), kNifA);
        EXPECT_EQ(p.EEmail.text(), u"alfa@exemplo.pt"_s);
    };
    m_pedido->showModal();
    EXPECT_TRUE(open);
    ASSERT_EQ(m_dlg.shown.size(), 1u);
    EXPECT_EQ(m_dlg.shown[0].kind, tv::MessageKind::Error);
    EXPECT_NE(m_dlg.shown[0].text, kPedidoEfetuado);
}

namespace {

class ScramblingTest : public AccountsTest
{
protected:
    void configureServer(kzq::ServerConfig &c) override
    {
        c.scrambleMultiplier = 7;
        c.scrambleAddend = 3;
    }
};

} // namespace

// The server stored the passwords with other constants: the client signs in only with the same pair.
TEST_F(ScramblingTest, SignInUsesTheConstantsOfTheClientSettings)
{
    const LoginOutcome refused = signIn(kNifA, kPwdA);
    EXPECT_TRUE(refused.stayedOpen);
    EXPECT_EQ(refused.red1, u"Utilizador/Senha inválida!"_s);
    writeClientSettings(u"[Passwords]\nMultiplier=7\nAddend=3\n"_s);
    const LoginOutcome accepted = signIn(kNifA, kPwdA);
    EXPECT_FALSE(accepted.stayedOpen) << accepted.red1.toStdString();
    EXPECT_TRUE(accepted.afterClose.session);
}
