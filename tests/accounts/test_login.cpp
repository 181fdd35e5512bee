// The sign-in dialog against the server: who may sign in, what the dialog shows and what the main form holds.
#include "accounts/encrippwd.h"
#include "fixture.h"
#include "platform/ui/guard.h"
#include "scripted.h"
#include "server/security/admission.h"
#include "server/security/hashing.h"
#include "service/kzqdata.h"

#include <QElapsedTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace acctest;

namespace {

// First red line when the server refuses the user name and password; the table's Invalid rows
// compare it with LoginOutcome::red1.
const QString kInvalida = u"Utilizador/Senha inválida!"_s;
// First red line for the other refusals, closed period and a different tax number, where the
// second line gives the reason.
const QString kNaoPossivel = u"Não é possivel iniciar sessão!"_s;
const QString kFechadas = u"As candidaturas estão fechadas!"_s;
const QString kNifDiferente = u"O NIF inserido não é igual ao da identidade que está a iniciar sessão!"_s;
const QString kPrimeiroAcesso =
    u"Antes de iniciar sessão pela primeira vez, tem de alterar a senha temporária que lhe foi fornecida!"_s;
const QString kSemLigacao =
    u"Não consegue ligar ao serviço. Verifique a ligação à internet ou o serviço está temporariamente parado"_s;
// Compared as whole values with MainState::buttonColour: the first for the signed-out sign-in
// button, the second for the signed-in one.
const QRgb kSeaGreen = 0xFF2E8B57;
const QRgb kRed = 0xFFFF0000;

// Picks the seeded account a row signs in with; account() turns each value into what is typed and
// what the main form should hold afterwards.
enum class Acc { Refused, Temporary, Entity, EntityLetters, BackOffice, Admin };
enum class Period { Open, Closed };
// How the exemption list is set before an attempt: None writes a list without the account, Exact
// and OtherCase put the stored name in as one entry, Substring buries it inside a longer entry,
// NoSettings removes the settings record.
enum class Excep { None, Exact, OtherCase, Substring, NoSettings };
enum class Nif { Empty, Same, Different };
// Invalid, Closed and NifDiffers are the blocking outcomes that keep the dialog open with red
// lines; FirstAccess and Session close it.
enum class Expect { Invalid, Closed, NifDiffers, Session, FirstAccess };

// What one account signs in with, and the values the main form should hold once its session opens.
struct Account
{
    QString typed; // the user name as typed
    QString password;
    QString stored; // the name the server holds (what the exemption list is searched for)
    QString nif;
    // nome, tipo and tipoUser are compared with the form's entity name, entity kind and TipoUser
    // after a session opens.
    QString nome;
    QString tipo;
    qint16 tipoUser;
};

// Accounts with tipoUser 2 or 3 get an empty nome and tipo, matching a main form with no entity
// name or kind after their sign-in.
Account account(Acc a)
{
    switch (a) {
    case Acc::Refused:
        // Wrong password: the session fields stay empty, since every Refused row is blocked before
        // they are read.
        return {kNifA, u"errada99"_s, kNifA, kNifA, QString(), QString(), 0};
    case Acc::Temporary:
        return {kNifT, kPwdT, kNifT, kNifT, kNomeT, u"N"_s, 0};
    case Acc::Entity:
        return {kNifA, kPwdA, kNifA, kNifA, kNomeA, u"N"_s, 0};
    case Acc::EntityLetters:
        return {kUserB, kPwdB, kUserB, kNifB, kNomeB, u"E"_s, 0};
    case Acc::BackOffice:
        // Typed in another case: the server finds the account; `User` keeps what was typed.
        return {u"BO1"_s, kPwdBO, kUserBO, kUserBO, QString(), QString(), 2};
    case Acc::Admin:
        return {kUserAdm, kPwdAdm, kUserAdm, kUserAdm, QString(), QString(), 3};
    }
    // Not reached for the listed values; it gives the function a return on every path.
    return {};
}

// One case of the decision table: the account, the period, the exemption setup, the tax number
// typed and the expected result.
struct Row
{
    const char *name;
    Acc acc;
    Period period;
    Excep excep;
    Nif nif;
    Expect expect;
};

// Rows chosen to tell the rules apart: each blocking rule alone, their order (period before tax number, both
// before the first access), what exempts and what does not, and the kinds that no rule holds.
const Row kRows[] = {
    {"refused", Acc::Refused, Period::Open, Excep::None, Nif::Empty, Expect::Invalid},
    {"refused, closed period and another NIF", Acc::Refused, Period::Closed, Excep::None, Nif::Different,
     Expect::Invalid},
    {"entity, open, no NIF typed", Acc::Entity, Period::Open, Excep::None, Nif::Empty, Expect::Session},
    {"entity, open, same NIF", Acc::Entity, Period::Open, Excep::None, Nif::Same, Expect::Session},
    {"entity, open, other NIF", Acc::Entity, Period::Open, Excep::None, Nif::Different, Expect::NifDiffers},
    {"entity, closed", Acc::Entity, Period::Closed, Excep::None, Nif::Empty, Expect::Closed},
    {"entity, closed, exempted exactly", Acc::Entity, Period::Closed, Excep::Exact, Nif::Same, Expect::Session},
    {"entity, closed, part of a longer entry", Acc::Entity, Period::Closed, Excep::Substring, Nif::Empty,
     Expect::Session},
    {"entity, closed, no settings record", Acc::Entity, Period::Closed, Excep::NoSettings, Nif::Empty, Expect::Closed},
    {"entity, closed, exempted, other NIF", Acc::Entity, Period::Closed, Excep::Exact, Nif::Different,
     Expect::NifDiffers},
    {"entity, closed, not exempted, other NIF", Acc::Entity, Period::Closed, Excep::None, Nif::Different,
     Expect::Closed},
    {"entity with letters, closed, exempted in another case", Acc::EntityLetters, Period::Closed, Excep::OtherCase,
     Nif::Same, Expect::Session},
    // Right after an entity's session: the back office has no entity record, so no name and no kind.
    {"back office, closed, other NIF", Acc::BackOffice, Period::Closed, Excep::None, Nif::Different, Expect::Session},
    {"administrator, closed, no settings", Acc::Admin, Period::Closed, Excep::NoSettings, Nif::Different,
     Expect::Session},
    {"temporary password, open", Acc::Temporary, Period::Open, Excep::None, Nif::Empty, Expect::FirstAccess},
    {"temporary password, closed", Acc::Temporary, Period::Closed, Excep::None, Nif::Same, Expect::Closed},
    {"temporary password, open, other NIF", Acc::Temporary, Period::Open, Excep::None, Nif::Different,
     Expect::NifDiffers},
    {"temporary password, closed, exempted", Acc::Temporary, Period::Closed, Excep::Exact, Nif::Empty,
     Expect::FirstAccess},
};

} // namespace

// Every row runs against the same server and main form in turn, so each row first sets the period,
// the exemptions and the form fields it reads.
TEST_F(AccountsTest, SignInDecisionTable)
{
    for (const Row &row : kRows) {
        // Tags any failure inside this pass with the row's name.
        SCOPED_TRACE(row.name);
        const Account a = account(row.acc);
        if (row.period == Period::Open)
            server().openPeriods();
        else
            server().closePeriods();
        switch (row.excep) {
        case Excep::None:
            // A list holding no stored name from the table, so no account is exempt.
            setExemptions(u"999999990, outra"_s);
            break;
        case Excep::Exact:
            // The stored name is the second of two entries split by a semicolon.
            setExemptions(u"500000000;"_s + a.stored);
            break;
        case Excep::OtherCase:
            // The stored name in lower case, so the row only passes if exemption matching ignores
            // case.
            setExemptions(a.stored.toLower() + u";500000000"_s);
            break;
        case Excep::Substring:
            // The entry is "9" + name + "0": it contains the stored name without equalling it, and
            // the row still expects a session.
            setExemptions(u"9"_s + a.stored + u"0"_s);
            break;
        case Excep::NoSettings:
            // With no settings record there is no list at all: entity rows expect Closed, the
            // administrator row still gets a session.
            dropSettings();
            break;
        }
        // Empty leaves the tax number field blank, Same types the account's own, Different types
        // kOtherNif.
        const QString enif = row.nif == Nif::Empty ? QString() : row.nif == Nif::Same ? a.nif : kOtherNif;

        // Whatever an earlier session left: the attempt starts from the signed-out look.
        mainForm().cSessaoIniciada = false;
        // Values no sign-in writes, so each check below shows that the attempt itself set or
        // cleared them.
        mainForm().TipoUser = 0;
        mainForm().User = u"anterior"_s;
        mainForm().cTipoEntidade = u"X"_s;
        mainForm().get<tv::Label>(u"LContribuinte"_s).setText(u"velho"_s);
        mainForm().get<tv::Label>(u"LEntidade"_s).setText(u"velha"_s);
        mainForm().get<tv::Label>(u"LTipoCandidatura"_s).setText(u"velho tipo"_s);
        // Use count before the attempt: a session must add exactly one, any other outcome none.
        const int usesBefore = uses(a.stored);

        // Returns the dialog's state (stayedOpen, the red lines, messages shown) with main-form
        // snapshots: main while the dialog is still up, afterClose once it has closed.
        const LoginOutcome o = signIn(a.typed, a.password, enif);
        // The application-kind label is emptied on every outcome, blocked or not.
        EXPECT_TRUE(mainForm().get<tv::Label>(u"LTipoCandidatura"_s).text().isEmpty());

        const bool blocked =
            row.expect == Expect::Invalid || row.expect == Expect::Closed || row.expect == Expect::NifDiffers;
        EXPECT_EQ(o.stayedOpen, blocked);
        if (blocked) {
            // For example, an Entity row with a closed period expects kNaoPossivel over kFechadas,
            // while a Refused row expects kInvalida over an empty, hidden second line.
            const QString line1 = row.expect == Expect::Invalid ? kInvalida : kNaoPossivel;
            const QString line2 = row.expect == Expect::Closed       ? kFechadas
                                  : row.expect == Expect::NifDiffers ? kNifDiferente
                                                                     : QString();
            EXPECT_EQ(o.red1, line1);
            EXPECT_TRUE(o.red1Visible);
            EXPECT_EQ(o.red2, line2);
            // The second line shows only when it has text.
            EXPECT_EQ(o.red2Visible, !line2.isEmpty());
            // Signed out while the dialog stays open.
            EXPECT_FALSE(o.main.session);
            EXPECT_EQ(o.main.button, u"Iniciar sessão"_s);
            EXPECT_EQ(o.main.buttonColour, kSeaGreen);
            EXPECT_TRUE(o.main.contribuinte.isEmpty());
            EXPECT_TRUE(o.main.entidade.isEmpty());
            EXPECT_EQ(o.main.tipoUser, 0);
            // A blocked attempt clears the session and the header but leaves User as it was.
            EXPECT_EQ(o.main.user, u"anterior"_s);
            EXPECT_TRUE(o.messages.isEmpty()) << o.messages.join(u" | "_s).toStdString();
            EXPECT_EQ(o.novoAcessoShown, 0);
            // No use is recorded for a blocked attempt.
            EXPECT_EQ(uses(a.stored), usesBefore);
        } else if (row.expect == Expect::FirstAccess) {
            // The notice, then the password change with nothing filled in; cancelled, no session.
            EXPECT_EQ(o.messages, QStringList{kPrimeiroAcesso});
            // The password change is shown once; afterwards the form holds no session and TipoUser
            // is back to 0, and no use is recorded.
            EXPECT_EQ(o.novoAcessoShown, 1);
            EXPECT_FALSE(o.afterClose.session);
            EXPECT_EQ(o.afterClose.tipoUser, 0);
            EXPECT_EQ(uses(a.stored), usesBefore);
        } else {
            EXPECT_TRUE(o.messages.isEmpty()) << o.messages.join(u" | "_s).toStdString();
            EXPECT_EQ(o.novoAcessoShown, 0);
            // afterClose is the main form as left once the dialog closed.
            const MainState &s = o.afterClose;
            EXPECT_TRUE(s.session);
            EXPECT_EQ(s.button, u"Terminar sessão"_s);
            EXPECT_EQ(s.buttonColour, kRed);
            EXPECT_EQ(s.contribuinte, a.nif);
            EXPECT_EQ(s.entidade, a.nome);
            EXPECT_EQ(s.tipoEntidade, a.tipo);
            EXPECT_EQ(s.tipoUser, a.tipoUser);
            // Only back office (2) and administrator (3) sessions write the typed name into User,
            // e.g. "BO1" as typed rather than the stored kUserBO; entity sessions leave
            // "anterior".
            EXPECT_EQ(s.user, a.tipoUser >= 2 ? a.typed : u"anterior"_s);
            EXPECT_TRUE(m_login->LDadosInvalidos.text().isEmpty());
            EXPECT_FALSE(m_login->LDadosInvalidos.visible());
            EXPECT_FALSE(m_login->LDadosInvalidos2.visible());
            // A session records exactly one use of the stored account name.
            EXPECT_EQ(uses(a.stored), usesBefore + 1);
        }
    }
}

TEST_F(AccountsTest, FirstAccessOpensTheChangeWithTheSignInTypedAndTheFocusOnTheNewPassword)
{
    bool checked = false;
    // Runs while the change form is shown: the first access must hand over the typed name and
    // password, leave the name editable and put the focus on the first new password.
    onNovoAcesso = [&](TFNovoAcesso &f) {
        EXPECT_TRUE(f.EUser.enabled());
        EXPECT_EQ(f.EUser.text(), kNifT);
        EXPECT_EQ(f.EPasswordAnt.text(), kPwdT);
        EXPECT_TRUE(f.EPasswordNova1.focused());
        EXPECT_TRUE(f.EPasswordNova1.text().isEmpty());
        EXPECT_TRUE(f.EPasswordNova2.text().isEmpty());
        EXPECT_FALSE(m_login->LDadosInvalidos.visible());
        checked = true;
        // Cancelling ends the first access without a session, which the checks after signIn
        // confirm.
        click(f.BNovoAcessoCancela);
    };
    const LoginOutcome o = signIn(kNifT, kPwdT);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(o.stayedOpen);
    EXPECT_FALSE(o.afterClose.session);
    EXPECT_EQ(o.afterClose.button, u"Iniciar sessão"_s);

    // What the first access handed over is for that showing only: the next opening without a session is empty.
    checked = false;
    // This showing comes from showModal with no session, so every field must be empty and the
    // focus back on the user name.
    onNovoAcesso = [&](TFNovoAcesso &f) {
        for (const tv::Edit *e : {&f.EUser, &f.EPasswordAnt, &f.EPasswordNova1, &f.EPasswordNova2})
            EXPECT_TRUE(e->text().isEmpty()) << e->name().toStdString();
        EXPECT_TRUE(f.EUser.focused());
        checked = true;
        click(f.BNovoAcessoCancela);
    };
    m_novo->showModal();
    EXPECT_TRUE(checked);
}

TEST_F(AccountsTest, ErrorLabelsGoAwayOnShowTypingAndEntering)
{
    // Runs while the sign-in dialog is shown modally; the first checks hold for a fresh showing.
    m_drivers[u"FLogin"_s] = [&](tv::Form &) {
        EXPECT_TRUE(m_login->EUser.focused());
        EXPECT_FALSE(m_login->LDadosInvalidos.visible());
        EXPECT_FALSE(m_login->LDadosInvalidos2.visible());
        // Closes the periods and submits entity A's right credentials so both red lines appear;
        // the ASSERTs stop the driver if they do not.
        auto block = [&]() {
            server().closePeriods();
            m_login->EUser.setText(kNifA);
            m_login->EPwd.setText(kPwdA);
            click(m_login->BLoginOK);
            ASSERT_TRUE(m_login->LDadosInvalidos.visible());
            ASSERT_TRUE(m_login->LDadosInvalidos2.visible());
        };
        block();
        m_login->EPwd.setFocus();
        // Typing into the password hides both lines and empties the first.
        m_login->EPwd.userTyped(kPwdA + u"x"_s);
        EXPECT_FALSE(m_login->LDadosInvalidos.visible());
        EXPECT_FALSE(m_login->LDadosInvalidos2.visible());
        EXPECT_TRUE(m_login->LDadosInvalidos.text().isEmpty());
        block();
        m_login->EPwd.setFocus(); // the focus was already there: nothing happens
        EXPECT_TRUE(m_login->LDadosInvalidos.visible());
        // Moving the focus to another field hides both lines.
        m_login->EUser.setFocus();
        EXPECT_FALSE(m_login->LDadosInvalidos.visible());
        EXPECT_FALSE(m_login->LDadosInvalidos2.visible());
        block();
        m_login->EUser.setFocus();
        // Typing into the user name also hides the second line.
        m_login->EUser.userTyped(kNifA + u"1"_s);
        EXPECT_FALSE(m_login->LDadosInvalidos2.visible());
        // Cancel ends the modal showing so ShowSignIn returns.
        click(m_login->BLoginCancela);
    };
    accounts::ShowSignIn(mainForm());
}

TEST_F(AccountsTest, CancelAfterAFailedAttemptLeavesTheFormSignedOut)
{
    // Starts as if signed in, to show that a failed attempt followed by Cancel clears the session
    // and the header.
    mainForm().cSessaoIniciada = true;
    mainForm().get<tv::Label>(u"LContribuinte"_s).setText(kNifA);
    bool stayed = false;
    m_drivers[u"FLogin"_s] = [&](tv::Form &f) {
        type(m_login->EUser, kNifA);
        type(m_login->EPwd, u"errada99"_s);
        click(m_login->BLoginOK);
        // The dialog must still be showing after the wrong password.
        stayed = f.visible();
        click(m_login->BLoginCancela);
        EXPECT_FALSE(f.visible());
    };
    // Cancel makes ShowSignIn return false.
    EXPECT_FALSE(accounts::ShowSignIn(mainForm()));
    EXPECT_TRUE(stayed);
    const MainState s = MainState::of(mainForm());
    EXPECT_FALSE(s.session);
    EXPECT_EQ(s.button, u"Iniciar sessão"_s);
    EXPECT_EQ(s.buttonColour, kSeaGreen);
    EXPECT_TRUE(s.contribuinte.isEmpty());
    EXPECT_TRUE(s.entidade.isEmpty());
}

TEST_F(AccountsTest, TheSignInStepEmptiesTheInputsAndReportsTheSession)
{
    // Text left from an earlier showing; the driver checks that ShowSignIn empties both fields
    // before anything is typed.
    m_login->EUser.setText(u"de antes"_s);
    m_login->EPwd.setText(u"de antes"_s);
    m_drivers[u"FLogin"_s] = [&](tv::Form &) {
        EXPECT_TRUE(m_login->EUser.text().isEmpty());
        EXPECT_TRUE(m_login->EPwd.text().isEmpty());
        m_login->EUser.setText(kNifA);
        m_login->EPwd.setText(kPwdA);
        click(m_login->BLoginOK);
    };
    // A sign-in that opens a session returns true and leaves the dialog's modal result at mrOk.
    EXPECT_TRUE(accounts::ShowSignIn(mainForm()));
    EXPECT_EQ(m_login->modalResult(), tv::mrOk);
}

TEST_F(AccountsTest, RecoverButtonOpensTheRequestOverTheSignIn)
{
    bool openBehind = false;
    // Runs when the password-recovery request is shown; records whether the sign-in dialog is
    // still visible behind it.
    onPedido = [&](TFPedidoNovaPassword &p) {
        openBehind = m_login->visible();
        click(p.BLoginCancela);
    };
    m_drivers[u"FLogin"_s] = [&](tv::Form &f) {
        // Clicking Button1 shows the request once, and the dialog is still visible after it
        // closes.
        click(m_login->Button1);
        EXPECT_TRUE(f.visible());
        click(m_login->BLoginCancela);
    };
    accounts::ShowSignIn(mainForm());
    EXPECT_EQ(m_pedidoShown, 1);
    EXPECT_TRUE(openBehind);
}

TEST_F(AccountsTest, NoServiceShowsTheConnectionNotice)
{
    // With the server stopped no call gets through: the attempt ends in the connection notice with
    // no red line and no session.
    server().stop();
    const LoginOutcome o = signIn(kNifA, kPwdA);
    EXPECT_EQ(o.messages, QStringList{kSemLigacao});
    EXPECT_TRUE(o.stayedOpen);
    EXPECT_FALSE(o.red1Visible);
    EXPECT_FALSE(o.main.session);
    EXPECT_EQ(o.main.button, u"Iniciar sessão"_s);
}

namespace {

// A login answer with the given flag; the other fields are fixed, so only the flag differs between
// cases.
QString loginRecord(const QString &flag)
{
    return u"<login><utilizador>u1</utilizador><password>x</password><flag>%1</flag><nif>123456789</nif></login>"_s.arg(
        flag);
}

} // namespace

TEST_F(AccountsTest, UnusableLoginAnswersShowTheConnectionNotice)
{
    // Each case scripts the service so that one step of the sign-in gets an unusable reply or
    // throws.
    struct Case
    {
        const char *name;
        std::function<QString(const tv::service::ServiceCall &)> answer;
    };
    const Case cases[] = {
        {"flag not a number",
         [](const auto &c) { return c.operation == u"login"_s ? loginRecord(u"x"_s) : QString(); }},
        {"flag missing",
         [](const auto &c) {
             return c.operation == u"login"_s ? u"<login><utilizador>u1</utilizador><password>x</password></login>"_s
                                              : QString();
         }},
        {"not XML", [](const auto &c) { return c.operation == u"login"_s ? u"<login><flag>1"_s : QString(); }},
        {"service error",
         [](const auto &c) -> QString {
             if (c.operation == u"login"_s)
                 throw tv::ServiceError(u"Erro interno"_s, tv::ServiceError::Kind::Fault);
             return QString();
         }},
        {"entity read failing",
         [](const auto &c) -> QString {
             if (c.operation == u"LeEntidade"_s)
                 throw tv::ServiceError(u"Erro interno"_s, tv::ServiceError::Kind::Fault);
             return c.operation == u"login"_s ? loginRecord(u"1"_s) : QString();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Scoped to one case; its calls list records the operations the attempt made, checked
        // below.
        ScriptedService svc;
        svc.answer = c.answer;
        const LoginOutcome o = signIn(u"u1"_s, u"senha123"_s);
        EXPECT_EQ(o.messages, QStringList{kSemLigacao});
        EXPECT_TRUE(o.stayedOpen);
        EXPECT_FALSE(o.main.session);
        // The attempt ends there: no settings, period or use.
        EXPECT_FALSE(svc.calls.contains(u"leConfiguracoes"_s));
        EXPECT_FALSE(svc.calls.contains(u"InserirUtilizacao"_s));
    }
}

TEST_F(AccountsTest, LaterStepsFailingShowTheErrorBoxAndLeaveTheFormSignedOut)
{
    // Each pass makes one later step throw while login answers flag 1 and ValidaPrazos "0", so the
    // attempt gets as far as the failing step.
    for (const char16_t *failing : {u"leConfiguracoes", u"ValidaPrazos", u"InserirUtilizacao"}) {
        const QString op = QString::fromUtf16(failing);
        SCOPED_TRACE(op.toStdString());
        ScriptedService svc;
        svc.answer = [&](const tv::service::ServiceCall &c) -> QString {
            if (c.operation == op)
                throw tv::ServiceError(u"Falha no servidor"_s, tv::ServiceError::Kind::Fault);
            if (c.operation == u"login"_s)
                return loginRecord(u"1"_s);
            if (c.operation == u"ValidaPrazos"_s)
                return u"0"_s;
            return QString();
        };
        const LoginOutcome o = signIn(u"u1"_s, u"senha123"_s);
        // The error's text is shown in the error box with a full stop added.
        EXPECT_EQ(o.messages, QStringList{u"Falha no servidor."_s});
        EXPECT_TRUE(o.stayedOpen);
        EXPECT_FALSE(o.main.session);
        EXPECT_TRUE(o.main.contribuinte.isEmpty());
    }
}

TEST_F(AccountsTest, CallsInTheOrderOfTheSignIn)
{
    ScriptedService svc;
    svc.answer = [](const tv::service::ServiceCall &c) -> QString {
        if (c.operation == u"login"_s) {
            EXPECT_EQ(c.params.value(0).text, u"u1"_s);
            // The password is sent only as encrippwd of what was typed.
            EXPECT_EQ(c.params.value(1).text, accounts::encrippwd(u"senha123"_s));
            return loginRecord(u"1"_s);
        }
        if (c.operation == u"LeEntidade"_s)
            return u"<e><nomeentidade>Nome</nomeentidade><tipoentidade>E</tipoentidade></e>"_s;
        if (c.operation == u"ValidaPrazos"_s) {
            EXPECT_EQ(c.params.value(0).text, u"E"_s);
            // The year sent is that of the fixed clock, 2031, not the form's vAno of 2029.
            EXPECT_EQ(c.params.value(1).text, u"2031"_s);
            return u"0"_s;
        }
        if (c.operation == u"InserirUtilizacao"_s) {
            EXPECT_EQ(c.params.value(0).text, u"u1"_s);
        }
        return QString();
    };
    // The period is that of the calendar year, whatever year the form holds.
    tv::env().setFixedNow(QDateTime(QDate(2031, 5, 2), QTime(10, 0)));
    mainForm().vAno = 2029;
    const LoginOutcome o = signIn(u"u1"_s, u"senha123"_s);
    EXPECT_FALSE(o.stayedOpen);
    // Exact order: an extra call, a missing one or a swap fails the test.
    EXPECT_EQ(svc.calls, (QStringList{u"login"_s, u"LeEntidade"_s, u"leConfiguracoes"_s, u"ValidaPrazos"_s,
                                      u"InserirUtilizacao"_s}));
    EXPECT_EQ(o.afterClose.entidade, u"Nome"_s);
    EXPECT_EQ(o.afterClose.tipoEntidade, u"E"_s);
}

// After five refusals in a row the server refuses the account for a while, right password or not; the dialog
// says no more than for any refusal.
TEST_F(AccountsTest, RepeatedRefusalsHoldTheAccount)
{
    // Five wrong passwords in a row, each still reported as an invalid user or password.
    for (int i = 0; i < 5; ++i) {
        const LoginOutcome o = signIn(kNifA, u"errada99"_s);
        ASSERT_EQ(o.red1, kInvalida);
    }
    // The right password, held back: told so and when, never as a wrong one.
    const LoginOutcome held = signIn(kNifA, kPwdA);
    EXPECT_TRUE(held.stayedOpen);
    EXPECT_EQ(
        held.messages,
        QStringList{u"Demasiadas tentativas falhadas com este utilizador: tente de novo dentro de 15 minutos."_s});
    EXPECT_FALSE(held.red1Visible) << held.red1.toStdString();
    EXPECT_FALSE(held.afterClose.session);
    // Another account is not held.
    const LoginOutcome other = signIn(kUserB, kPwdB);
    // The hold applies to one account: kUserB still opens a session.
    EXPECT_TRUE(other.afterClose.session);
}

// The main form's sign-in button opens the dialog; what the dialog wrote is the session the form holds.
TEST_F(AccountsTest, TheSignInButtonOpensTheDialog)
{
    int shown = 0;
    m_drivers[u"FLogin"_s] = [&](tv::Form &) {
        ++shown;
        type(m_login->EUser, kUserBO);
        type(m_login->EPwd, kPwdBO);
        click(m_login->BLoginOK);
    };
    // Clicking the main form's BInicioSessao shows FLogin once, through the driver.
    mainForm().get<tv::Button>(u"BInicioSessao"_s).click();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(mainForm().cSessaoIniciada);
    // A back-office sign-in leaves TipoUser 2 and User as typed.
    EXPECT_EQ(mainForm().TipoUser, 2);
    EXPECT_EQ(mainForm().User, kUserBO);
}

// A server too busy to check the password says so: the user reads that it is busy, never that the password is
// wrong, and the same sign-in goes through once the server has room again.
class BusyServerTest : public AccountsTest
{
protected:
    // A single hashing thread, so a few sign-ins are enough to fill the server's hashing.
    void configureServer(kzq::ServerConfig &c) override { c.hashThreads = 1; }
};

TEST_F(BusyServerTest, ASignInTheServerIsTooBusyForIsToldAsBusy)
{
    // Other sign-ins from this program's address fill the server's hashing: one held running, the rest waiting.
    std::mutex m;
    // Together with the mutex and release, keeps the first job inside the pool until the sign-in
    // has been tried.
    std::condition_variable cv;
    bool release = false;
    std::vector<std::thread> holders;
    // Polls the pool's count every millisecond for up to 30 seconds and returns whatever it
    // reached, so a timeout shows up as a failed ASSERT rather than a hang.
    auto waitForPool = [](int n) {
        QElapsedTimer waited;
        waited.start();
        while (kzq::hashesInPool() < n && waited.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return kzq::hashesInPool();
    };
    // This job blocks on cv, keeping the only hashing thread busy.
    holders.emplace_back([&] {
        kzq::runInHashPool(u"127.0.0.1"_s, [&] {
            std::unique_lock l(m);
            cv.wait(l, [&] { return release; });
        });
    });
    ASSERT_EQ(waitForPool(1), 1);
    // kSoftCap - 1 more jobs from the same loopback address; a job turned away with HashingBusy is
    // only caught here.
    for (int i = 1; i < kzq::HashAdmission::kSoftCap; ++i)
        holders.emplace_back([] {
            try {
                kzq::runInHashPool(u"127.0.0.1"_s, [] {});
            } catch (const kzq::HashingBusy &) {
                // counted by the pool's figure below
            }
        });
    // Read before the sign-in, so the sign-in meets a pool already at the cap.
    const int inPool = waitForPool(kzq::HashAdmission::kSoftCap);
    const LoginOutcome busy = signIn(kNifA, kPwdA);
    {
        // Set under the mutex so the waiting job sees it when notified; all holders then finish
        // and are joined before any check.
        std::lock_guard l(m);
        release = true;
    }
    cv.notify_all();
    for (auto &t : holders)
        t.join();
    // Checked only after the joins: an ASSERT returning early with joinable threads would end the
    // process through std::terminate.
    ASSERT_EQ(inPool, kzq::HashAdmission::kSoftCap);
    EXPECT_EQ(busy.messages, QStringList{u"Servidor ocupado: tente de novo dentro de momentos."_s});
    EXPECT_FALSE(busy.red1Visible) << busy.red1.toStdString();
    EXPECT_TRUE(busy.stayedOpen);
    EXPECT_FALSE(busy.afterClose.session);

    // With the pool drained, the same credentials open a session.
    const LoginOutcome again = signIn(kNifA, kPwdA);
    EXPECT_TRUE(again.messages.isEmpty()) << again.messages.join(u'|').toStdString();
    EXPECT_TRUE(again.afterClose.session);
}
