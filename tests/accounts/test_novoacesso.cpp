// The password change: its checks and marks, the change on the server, and the session it opens.
#include "accounts/encrippwd.h"
#include "fixture.h"
#include "platform/ui/application.h"
#include "platform/xml/record.h"
#include "scripted.h"

using namespace acctest;

namespace {

const QString kInvalida = u"Utilizador/Senha inválida!"_s;
const QString kCorriga = u"Corriga os campos assinalados!"_s;
const QString kDiferente = u"Confirmação da nova senha é diferente"_s;
const QString kCurta = u"Nova senha tem deve ter pelo menos 6 carateres!"_s;

struct ChangeOutcome
{
    QString label;
    bool labelVisible = false;
    QString marks; // "1" or "0" for ErroEUser, ErroEPasswordAnt, ErroEPasswordNova1, ErroEPasswordNova2
    QString focus;
    bool stayedOpen = false;
};

QString marksOf(const TFNovoAcesso &f)
{
    QString m;
    for (const tv::Label *l : {&f.ErroEUser, &f.ErroEPasswordAnt, &f.ErroEPasswordNova1, &f.ErroEPasswordNova2})
        m += l->visible() ? u'1' : u'0';
    return m;
}

// Where the session is known to the server: a direct sign-in with a password as typed.
int flagOf(const QString &user, const QString &password)
{
    const auto r = tv::xml::Record::parse(tv::GetIKZQData()->login(user, accounts::encrippwd(password)));
    return r ? r->integer(u"flag") : -1;
}

} // namespace

class PasswordChangeTest : public AccountsTest
{
protected:
    // Opens the dialog (as the first access does when asked), fills what is given (the user name only while it is
    // enabled), presses "OK".
    ChangeOutcome change(const QString &user, const QString &old, const QString &nova1, const QString &nova2,
                         bool primeiroAcesso = false)
    {
        ChangeOutcome out;
        onNovoAcesso = [&](TFNovoAcesso &f) {
            if (f.EUser.enabled())
                type(f.EUser, user);
            type(f.EPasswordAnt, old);
            type(f.EPasswordNova1, nova1);
            type(f.EPasswordNova2, nova2);
            click(f.BNovoAcessoOK);
            out.label = f.LDadosInvalidos.text();
            out.labelVisible = f.LDadosInvalidos.visible();
            out.marks = marksOf(f);
            out.focus = f.focused() ? f.focused()->name() : QString();
            out.stayedOpen = f.visible();
        };
        if (primeiroAcesso)
            m_novo->PrimeiroAcesso(user, old);
        else
            m_novo->showModal();
        onNovoAcesso = nullptr;
        return out;
    }
};

TEST_F(PasswordChangeTest, ChecksMarksAndMessages)
{
    struct Row
    {
        const char *name;
        QString user, old, nova1, nova2;
        QString label, marks, focus;
    };
    const QString wrong = u"errada99"_s;
    const Row rows[] = {
        {"all empty", {}, {}, {}, {}, kCorriga, u"1111"_s, u"EPasswordNova1"_s},
        // The current password is checked before the empty inputs are marked.
        {"right password, new ones empty", kNifA, kPwdA, {}, {}, kCorriga, u"0011"_s, u"EPasswordNova1"_s},
        {"wrong password, new ones empty", kNifA, wrong, {}, {}, kInvalida, u"0000"_s, u"EUser"_s},
        {"no user, new ones differ", {}, kPwdA, u"abcdef"_s, u"abcdeg"_s, kCorriga, u"1011"_s, u"EPasswordNova1"_s},
        {"no current password, repeat empty", kNifA, {}, u"abcdef"_s, {}, kCorriga, u"0101"_s, u"EPasswordNova1"_s},
        {"no current password, same new ones",
         kNifA,
         {},
         u"abcdef"_s,
         u"abcdef"_s,
         kCorriga,
         u"0100"_s,
         u"EPasswordNova1"_s},
        {"wrong password, all filled", kNifA, wrong, u"abcdef"_s, u"abcdef"_s, kInvalida, u"0000"_s, u"EUser"_s},
        {"new ones differ in case", kNifA, kPwdA, u"abcdef"_s, u"abcdeF"_s, kDiferente, u"0000"_s, u"EPasswordNova2"_s},
        {"five characters", kNifA, kPwdA, u"abcde"_s, u"abcde"_s, kCurta, u"0000"_s, u"EPasswordNova1"_s},
        // The server refuses a new password equal to the one in force; its reason is shown, nothing opens.
        {"same as the current one", kNifA, kPwdA, kPwdA, kPwdA,
         u"Erro: a nova senha tem de ser diferente da anterior."_s, u"0000"_s, u"EPasswordNova1"_s},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        const ChangeOutcome o = change(r.user, r.old, r.nova1, r.nova2);
        EXPECT_EQ(o.label, r.label);
        EXPECT_TRUE(o.labelVisible);
        EXPECT_EQ(o.marks, r.marks);
        EXPECT_EQ(o.focus, r.focus);
        EXPECT_TRUE(o.stayedOpen);
        EXPECT_FALSE(mainForm().cSessaoIniciada);
    }
    // Nothing was changed: the password in force still signs in.
    EXPECT_EQ(flagOf(kNifA, kPwdA), 1);
}

TEST_F(PasswordChangeTest, SixCharactersChangeThePasswordAndTheFirstAccessOpensTheSession)
{
    mainForm().User = u"anterior"_s;
    mainForm().TipoUser = 0;
    const ChangeOutcome o = change(kNifA, kPwdA, u"abcdef"_s, u"abcdef"_s, true);
    EXPECT_FALSE(o.stayedOpen);
    EXPECT_FALSE(o.labelVisible);
    EXPECT_TRUE(o.label.isEmpty());
    EXPECT_EQ(m_novo->modalResult(), tv::mrOk);
    const MainState s = MainState::of(mainForm());
    EXPECT_TRUE(s.session);
    EXPECT_EQ(s.button, u"Terminar sessão"_s);
    EXPECT_EQ(s.buttonColour, 0xFFFF0000u);
    EXPECT_EQ(s.contribuinte, kNifA);
    EXPECT_EQ(s.entidade, kNomeA);
    EXPECT_EQ(s.tipoEntidade, u"N"_s);
    EXPECT_EQ(s.tipoUser, 0);
    EXPECT_EQ(s.user, u"anterior"_s);
    // No use of the account is recorded by a change.
    EXPECT_EQ(uses(kNifA), 0);
    EXPECT_EQ(flagOf(kNifA, kPwdA), -1);
    EXPECT_EQ(flagOf(kNifA, u"abcdef"_s), 1);
}

TEST_F(PasswordChangeTest, WithoutASessionTheChangeLeavesTheSignInToTheSignInCommand)
{
    const ChangeOutcome o = change(kNifA, kPwdA, u"abcdef"_s, u"abcdef"_s);
    EXPECT_FALSE(o.stayedOpen);
    EXPECT_EQ(m_novo->modalResult(), tv::mrOk);
    // No half session: the header, the button and the session flag are as they were.
    const MainState s = MainState::of(mainForm());
    EXPECT_FALSE(s.session);
    EXPECT_TRUE(s.contribuinte.isEmpty());
    EXPECT_TRUE(s.entidade.isEmpty());
    EXPECT_NE(s.button, u"Terminar sessão"_s);
    // What the sign-in command signs in with, once.
    ASSERT_TRUE(m_novo->temEntradaPendente());
    const auto entrada = m_novo->TiraEntradaPendente();
    ASSERT_TRUE(entrada.has_value());
    EXPECT_EQ(entrada->user, kNifA);
    EXPECT_EQ(entrada->pwd, u"abcdef"_s);
    EXPECT_FALSE(m_novo->temEntradaPendente());
    EXPECT_EQ(flagOf(kNifA, u"abcdef"_s), 1);
    // A showing given up leaves nothing behind.
    change(kNifA, u"abcdef"_s, u"abc"_s, QString());
    EXPECT_FALSE(m_novo->temEntradaPendente());
}

TEST_F(PasswordChangeTest, ARefusedNewPasswordOpensNothing)
{
    ScriptedService svc;
    svc.answer = [](const tv::service::ServiceCall &c) -> QString {
        if (c.operation == u"login"_s && c.params.value(1).text == accounts::encrippwd(u"antiga1"_s))
            return u"<login><utilizador>u1</utilizador><password>eco</password><flag>1</flag><nif>123456789</nif>"
                   u"</login>"_s;
        return QString(); // the entity read, the change, and the sign-in with the new password
    };
    const ChangeOutcome o = change(u"U1"_s, u"antiga1"_s, u"novanova"_s, u"novanova"_s);
    EXPECT_EQ(o.label, kInvalida);
    EXPECT_TRUE(o.labelVisible);
    EXPECT_TRUE(o.stayedOpen);
    EXPECT_FALSE(mainForm().cSessaoIniciada);
    EXPECT_EQ(svc.calls, (QStringList{u"login"_s, u"LeEntidade"_s, u"Alteralogin"_s, u"login"_s}));
    // The change names the account as the server answered it and sends the password it echoed.
    const auto &alt = svc.seen.value(2);
    ASSERT_EQ(alt.params.size(), 3);
    EXPECT_EQ(alt.params[0].name, u"Utilizador"_s);
    EXPECT_EQ(alt.params[0].text, u"u1"_s);
    EXPECT_EQ(alt.params[1].text, u"eco"_s);
    EXPECT_EQ(alt.params[2].name, u"NovaPassord"_s);
    EXPECT_EQ(alt.params[2].text, accounts::encrippwd(u"novanova"_s));
    EXPECT_EQ(svc.seen.value(3).params.value(0).text, u"U1"_s);
}

TEST_F(PasswordChangeTest, AServiceErrorLeavesTheDialogOpen)
{
    server().stop();
    const ChangeOutcome o = change(kNifA, kPwdA, u"abcdef"_s, u"abcdef"_s);
    EXPECT_TRUE(o.stayedOpen);
    ASSERT_EQ(m_dlg.shown.size(), 1u);
    EXPECT_EQ(m_dlg.shown[0].kind, tv::MessageKind::Error);
    EXPECT_FALSE(mainForm().cSessaoIniciada);
}

namespace {

struct SessionRow
{
    const char *name;
    qint16 tipoUser;
    QString user;    // `User` of the main form
    QString header;  // `LContribuinte`
    QString account; // the user name the dialog shows
    QString password;
};

} // namespace

TEST_F(PasswordChangeTest, FromTheToolsMenuWithASession)
{
    // The tools menu as the program creates it, shown modally; its "Alterar senha" opens the change.
    tv::app().registerForm([]() { return std::make_unique<tv::Form>(u"TFFerramentas"_s, u"FFerramentas"_s); });
    tv::app().createForms();
    tv::Form *tools = tv::app().findForm(u"FFerramentas"_s);
    ASSERT_NE(tools, nullptr);

    const SessionRow rows[] = {
        {"entity", 0, u"anterior"_s, kNifA, kNifA, kPwdA},
        // The back office signed in with its user name; the header holds the entity picked in the entity list.
        {"back office", 2, kUserBO, kNifB, kUserBO, kPwdBO},
        {"administrator", 3, kUserAdm, kNifB, kUserAdm, kPwdAdm},
    };
    for (const SessionRow &r : rows) {
        SCOPED_TRACE(r.name);
        mainForm().cSessaoIniciada = true;
        mainForm().TipoUser = r.tipoUser;
        mainForm().User = r.user;
        mainForm().cTipoEntidade = u"E"_s;
        mainForm().get<tv::Label>(u"LContribuinte"_s).setText(r.header);
        mainForm().get<tv::Label>(u"LEntidade"_s).setText(u"Entidade no ecrã"_s);

        bool shownDisabled = false, focusOnOld = false, toolsOpenAfter = true;
        QString shownUser;
        m_drivers[u"FFerramentas"_s] = [&](tv::Form &) {
            onNovoAcesso = [&](TFNovoAcesso &f) {
                shownUser = f.EUser.text();
                shownDisabled = !f.EUser.enabled();
                focusOnOld = f.EPasswordAnt.focused();
                type(f.EPasswordAnt, r.password);
                type(f.EPasswordNova1, r.password + u"-2"_s);
                type(f.EPasswordNova2, r.password + u"-2"_s);
                click(f.BNovoAcessoOK);
                EXPECT_FALSE(f.visible()) << f.LDadosInvalidos.text().toStdString();
            };
            m_novo->showModal();
            toolsOpenAfter = tools->visible();
        };
        tools->showModal();
        EXPECT_EQ(shownUser, r.account);
        EXPECT_TRUE(shownDisabled);
        EXPECT_TRUE(focusOnOld);
        EXPECT_FALSE(toolsOpenAfter);

        const MainState s = MainState::of(mainForm());
        EXPECT_TRUE(s.session);
        EXPECT_EQ(s.button, u"Terminar sessão"_s);
        EXPECT_EQ(s.tipoUser, r.tipoUser);
        EXPECT_EQ(s.user, r.user);
        if (r.tipoUser < 2) {
            EXPECT_EQ(s.contribuinte, kNifA);
            EXPECT_EQ(s.entidade, kNomeA);
            EXPECT_EQ(s.tipoEntidade, u"N"_s);
        } else {
            // The entity picked in the back office stays in the header.
            EXPECT_EQ(s.contribuinte, r.header);
            EXPECT_EQ(s.entidade, u"Entidade no ecrã"_s);
            EXPECT_EQ(s.tipoEntidade, u"E"_s);
        }
        EXPECT_EQ(flagOf(r.account, r.password + u"-2"_s), r.tipoUser < 2 ? 1 : r.tipoUser);
    }
}

TEST_F(PasswordChangeTest, WithoutASessionTheUserNameIsTypedAgainAtEachShowing)
{
    int shows = 0;
    onNovoAcesso = [&](TFNovoAcesso &f) {
        ++shows;
        EXPECT_TRUE(f.EUser.enabled());
        EXPECT_TRUE(f.EUser.focused());
        for (const tv::Edit *e : {&f.EUser, &f.EPasswordAnt, &f.EPasswordNova1, &f.EPasswordNova2})
            EXPECT_TRUE(e->text().isEmpty()) << e->name().toStdString();
        EXPECT_EQ(marksOf(f), u"0000"_s);
        EXPECT_FALSE(f.LDadosInvalidos.visible());
        type(f.EUser, kNifA);
        type(f.EPasswordNova1, u"abc"_s);
        click(f.BNovoAcessoOK); // leaves marks and a message behind
        click(f.BNovoAcessoCancela);
        EXPECT_FALSE(f.visible());
    };
    // A user field disabled and filled by a showing during a session ...
    auto checks = std::move(onNovoAcesso);
    mainForm().cSessaoIniciada = true;
    mainForm().get<tv::Label>(u"LContribuinte"_s).setText(kNifA);
    onNovoAcesso = [&](TFNovoAcesso &f) {
        EXPECT_FALSE(f.EUser.enabled());
        EXPECT_EQ(f.EUser.text(), kNifA);
        click(f.BNovoAcessoOK);
        click(f.BNovoAcessoCancela);
    };
    m_novo->showModal();
    // ... is enabled and emptied again without one.
    mainForm().cSessaoIniciada = false;
    onNovoAcesso = checks;
    m_novo->showModal();
    m_novo->showModal();
    EXPECT_EQ(shows, 2);
}
