/*
 * Builds the sign-in form and carries out the sign-in. Login asks the data service for the account
 * matching a scrambled password and keeps its fields and entity in the l* members. Accept applies
 * the period, exempted-user and tax-number checks to those members. It then either writes the
 * session into the main form or hands a temporary password to FNovoAcesso. The red error lines are
 * hidden on show, on typing and on entering a field, unless ShowWithErrors keeps them.
 */
#include "ULogin.h"
#include "UNovoAcesso.h"
#include "UPedidoNovaPassword.h"
#include "encrippwd.h"
#include "session.h"

#include "mainform/TTabbedForm.h"
#include "platform/text/compare.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "service/kzqdata.h"
#include "service/records.h"

TFLogin *FLogin = nullptr;

TFLogin::TFLogin()
    : tv::Form(QStringLiteral("TFLogin"), QStringLiteral("FLogin")),
      Label1(create<tv::Label>(QStringLiteral("Label1"), nullptr)),
      EUser(create<tv::Edit>(QStringLiteral("EUser"), nullptr)),
      Label2(create<tv::Label>(QStringLiteral("Label2"), nullptr)),
      EPwd(create<tv::Edit>(QStringLiteral("EPwd"), nullptr)),
      LDadosInvalidos(create<tv::Label>(QStringLiteral("LDadosInvalidos"), nullptr)),
      LDadosInvalidos2(create<tv::Label>(QStringLiteral("LDadosInvalidos2"), nullptr)),
      BLoginOK(create<tv::Button>(QStringLiteral("BLoginOK"), nullptr)),
      BLoginCancela(create<tv::Button>(QStringLiteral("BLoginCancela"), nullptr)),
      Button1(create<tv::Button>(QStringLiteral("Button1"), nullptr)),
      XMLDocument1(create<tv::NonVisual>(QStringLiteral("TXMLDocument"), QStringLiteral("XMLDocument1"), nullptr))
{
    setCaption(QStringLiteral("Iniciar sessão"));
    setClientSize(360, 252);
    setFixedSize(true);
    setStayOnTop(true);

    Label1.setText(QStringLiteral("Utilizador:"));
    Label1.setGeometry(24, 24, 90, 21);
    EUser.setGeometry(120, 22, 212, 24);
    Label2.setText(QStringLiteral("Senha:"));
    Label2.setGeometry(24, 60, 90, 21);
    EPwd.setGeometry(120, 58, 212, 24);
    EPwd.setPassword(true);

    LDadosInvalidos.setGeometry(8, 94, 344, 24);
    LDadosInvalidos.setFontColor(QColor::fromRgba(accounts::kVermelho));
    LDadosInvalidos.setFontSize(15);
    LDadosInvalidos.setTextAlign(Qt::AlignCenter);
    LDadosInvalidos.setVisible(false);
    LDadosInvalidos2.setGeometry(8, 120, 344, 44);
    LDadosInvalidos2.setFontColor(QColor::fromRgba(accounts::kVermelho));
    LDadosInvalidos2.setFontSize(14);
    LDadosInvalidos2.setTextAlign(Qt::AlignCenter);
    LDadosInvalidos2.setWordWrap(true);
    LDadosInvalidos2.setVisible(false);

    BLoginOK.setText(QStringLiteral("OK"));
    BLoginOK.setGeometry(70, 176, 100, 30);
    BLoginOK.setDefault(true);
    BLoginOK.setFontColor(QColor::fromRgba(accounts::kVerde));
    BLoginCancela.setText(QStringLiteral("Cancelar"));
    BLoginCancela.setCancel(true);
    BLoginCancela.setGeometry(190, 176, 100, 30);
    BLoginCancela.setFontColor(QColor::fromRgba(accounts::kVermelho));
    Button1.setText(QStringLiteral("Recuperar senha"));
    Button1.setGeometry(110, 216, 140, 26);
    Button1.setFontColor(QColor::fromRgba(accounts::kVermelho));

    BLoginOK.OnClick = [this](tv::Component &s) { BLoginOKClick(s); };
    BLoginCancela.OnClick = [this](tv::Component &s) { BLoginCancelaClick(s); };
    Button1.OnClick = [this](tv::Component &s) { Button1Click(s); };
    // Both fields share the handlers, so typing in either one, or moving the focus into it, hides
    // the red lines.
    for (tv::Edit *e : {&EUser, &EPwd}) {
        e->OnTyping = [this](tv::Component &s) { ETyping(s); };
        e->OnEnter = [this](tv::Component &s) { EEnter(s); };
    }
    OnShow = [this](tv::Form &f) { FormShow(f); };
}

QString TFLogin::encrippwd(const QString &aencritar) const
{
    return accounts::encrippwd(aencritar);
}

void TFLogin::hideErrors()
{
    LDadosInvalidos.setText(QString());
    LDadosInvalidos.setVisible(false);
    LDadosInvalidos2.setText(QString());
    LDadosInvalidos2.setVisible(false);
}

void TFLogin::showErrors(const QString &line1, const QString &line2)
{
    LDadosInvalidos.setText(line1);
    LDadosInvalidos2.setText(line2);
    LDadosInvalidos.setVisible(true);
    LDadosInvalidos2.setVisible(true);
}

void TFLogin::Login(const QString &User, const QString &Pwd)
{
    try {
        const auto login = tv::service::RecordReader::parse(
            "login", accounts::withDataService([&](const tv::IKZQData &d) { return d.login(User, Pwd); }));
        // No record means the pair was refused. Clearing lUser and lPwd is what Accept reads as
        // invalid credentials, while lFlag and the entity fields keep older values.
        if (!login) {
            lUser.clear();
            lPwd.clear();
            return;
        }
        const QString user = login->text(u"utilizador");
        const QString pwd = login->text(u"password");
        const qint32 flag = login->integer(u"flag");
        const QString nif = login->text(u"nif");
        // The entity is read before any member is assigned, so a throw here leaves every l* member
        // as the previous Login left it.
        const accounts::AccountEntity ent = accounts::ReadAccountEntity(nif);
        lUser = user;
        lPwd = pwd;
        lFlag = flag;
        lnif = nif;
        lnomeentidade = ent.nome;
        ltipoentidade = ent.tipo;
    } catch (const tv::ServerBusy &e) {
        // The server did not check the password just now (busy, or holding the sign-in back after failed ones):
        // the user is told so, and when to try again, never that it is wrong.
        tv::dialogs().message(tv::MessageKind::Plain, e.message());
        tv::abort();
    } catch (const std::exception &) {
        tv::dialogs().message(tv::MessageKind::Plain, accounts::NoConnectionText());
        tv::abort();
    }
}

void TFLogin::BLoginOKClick(tv::Component &)
{
    if (!Accept())
        return;
    // Accept also answers true in the first-access branch, which starts no session, so the result
    // comes from the main form's flag.
    const int result = accounts::MainForm().cSessaoIniciada ? tv::mrOk : tv::mrCancel;
    if (isModal())
        setModalResult(result);
    else
        close();
}

// Repoe clears the flag when showModal returns or throws, so only this one showing keeps the
// lines.
int TFLogin::ShowWithErrors()
{
    m_mantemErros = true;
    struct Repoe
    {
        bool &b;
        ~Repoe() { b = false; }
    } repoe{m_mantemErros};
    return showModal();
}

bool TFLogin::Accept()
{
    TTabbedForm &main = accounts::MainForm();
    // The main form is shown signed out first, so a check that fails leaves no earlier session on
    // display.
    accounts::ShowSignedOut(main);

    Login(EUser.text(), encrippwd(EPwd.text()));

    // With no configuration record, excecoes stays empty and no one is exempt.
    QString excecoes;
    if (const auto conf = tv::service::RecordReader::parse(
            "leConfiguracoes", accounts::withDataService([](const tv::IKZQData &d) { return d.leConfiguracoes(); })))
        excecoes = conf->text(u"entid_excep");

    // The period of the calendar year, not the application year of the form.
    const qint32 ano = tv::env().today().year();
    // Only an answer of "0" counts as open; any other answer is closed. The entity kind comes from
    // the Login just made.
    const bool aberto = accounts::withDataService([&](const tv::IKZQData &d) {
                            return d.ValidaPrazos(ltipoentidade, ano);
                        }) == QLatin1String("0");

    const bool aceite = !lUser.isEmpty();
    // Back-office accounts (2 and 3) are never held by the period or by the form's tax number.
    if (aceite && !aberto && !tv::containsText(excecoes, lUser) && lFlag < 2) {
        showErrors(QStringLiteral("Não é possivel iniciar sessão!"), QStringLiteral("As candidaturas estão fechadas!"));
        return false;
    }
    const QString enif = accounts::ApplicationNif(main);
    // An empty application NIF skips the comparison.
    if (aceite && lFlag < 2 && !enif.isEmpty() && enif != lnif) {
        showErrors(QStringLiteral("Não é possivel iniciar sessão!"),
                   QStringLiteral("O NIF inserido não é igual ao da identidade que está a iniciar sessão!"));
        return false;
    }

    if (!lUser.isEmpty() && !lPwd.isEmpty()) {
        // Flag 0 marks a temporary password. Accounts 2 and 3 keep their flag and typed user name
        // in the main form, and the others get TipoUser 0.
        if (lFlag != 0) {
            accounts::withDataService([&](const tv::IKZQData &d) { return d.InserirUtilizacao(lUser); });
            hideErrors();
            accounts::ShowSessionOpen(main, lnif, lnomeentidade, ltipoentidade);
            if (lFlag < 2) {
                main.TipoUser = 0;
            } else {
                main.TipoUser = qint16(lFlag);
                main.User = EUser.text();
            }
        } else {
            hideErrors();
            tv::dialogs().message(tv::MessageKind::Plain,
                                  QStringLiteral("Antes de iniciar sessão pela primeira vez, tem de alterar a senha "
                                                 "temporária que lhe foi fornecida!"));
            if (!FNovoAcesso)
                throw std::logic_error("the password change form does not exist");
            // The user name and temporary password were just typed here: only the new password is left to type.
            FNovoAcesso->PrimeiroAcesso(EUser.text(), EPwd.text());
        }
        return true;
    }

    // Only the first red line is shown here; the second is emptied so no earlier reason stays next
    // to it.
    LDadosInvalidos2.setText(QString());
    LDadosInvalidos2.setVisible(false);
    LDadosInvalidos.setText(QStringLiteral("Utilizador/Senha inválida!"));
    LDadosInvalidos.setVisible(true);
    return false;
}

void TFLogin::BLoginCancelaClick(tv::Component &)
{
    // Cancelling also clears any session shown in the main form.
    accounts::ShowSignedOut(accounts::MainForm());
    if (isModal())
        setModalResult(tv::mrCancel);
    else
        close();
}

void TFLogin::Button1Click(tv::Component &)
{
    if (!FPedidoNovaPassword)
        throw std::logic_error("the password recovery form does not exist");
    FPedidoNovaPassword->showModal();
}

void TFLogin::FormShow(tv::Form &)
{
    if (m_mantemErros) {
        // Entering an input hides the red lines: the focus waits on "OK" until the user acts.
        BLoginOK.setFocus();
        return;
    }
    hideErrors();
    EUser.setFocus();
}

void TFLogin::ETyping(tv::Component &)
{
    hideErrors();
}

void TFLogin::EEnter(tv::Component &)
{
    hideErrors();
}
