/*
 * Builds the account creation window. OK asks the service whether the user name is taken, then
 * creates the login with the scrambled password and a kind number taken from the combo box. The
 * outcome is reported in a message. After success the window stays open with the name and password
 * emptied; closing empties them and resets the kind to the first item.
 */
#include "UCriaUtilizadores.h"
#include "backoffice.h"

#include "accounts/encrippwd.h"
#include "platform/ui/dialogs.h"
#include "service/kzqdata.h"

TFCriaUtilizadores *FCriaUtilizadores = nullptr;

TFCriaUtilizadores::TFCriaUtilizadores()
    : tv::Form(QStringLiteral("TFCriaUtilizadores"), QStringLiteral("FCriaUtilizadores")),
      Label1(create<tv::Label>(QStringLiteral("Label1"), nullptr)),
      EUser(create<tv::Edit>(QStringLiteral("EUser"), nullptr)),
      Label2(create<tv::Label>(QStringLiteral("Label2"), nullptr)),
      EPassword(create<tv::Edit>(QStringLiteral("EPassword"), nullptr)),
      Label3(create<tv::Label>(QStringLiteral("Label3"), nullptr)),
      CBTipo(create<tv::ComboBox>(QStringLiteral("CBTipo"), nullptr)),
      BNovoAcessoOK(create<tv::Button>(QStringLiteral("BNovoAcessoOK"), nullptr)),
      BNovoAcessoCancela(create<tv::Button>(QStringLiteral("BNovoAcessoCancela"), nullptr))
{
    setCaption(QStringLiteral("Criar Utilizadores"));
    setClientSize(377, 192);
    setFixedSize(true);
    setStayOnTop(true);

    Label1.setText(QStringLiteral("Utilizador:"));
    Label1.setGeometry(24, 24, 90, 21);
    EUser.setGeometry(120, 22, 230, 24);
    Label2.setText(QStringLiteral("Senha:"));
    Label2.setGeometry(24, 60, 90, 21);
    EPassword.setGeometry(120, 58, 230, 24);
    EPassword.setPassword(true);
    Label3.setText(QStringLiteral("Tipo:"));
    Label3.setGeometry(24, 96, 90, 21);
    CBTipo.setGeometry(120, 94, 230, 24);
    // The item order matters: OK sends itemIndex plus 2, so "Backoffice" goes as 2 and
    // "Administrador" as 3.
    CBTipo.setItems({QStringLiteral("Backoffice"), QStringLiteral("Administrador")});
    CBTipo.setItemIndex(0);

    backoffice::StyleOK(BNovoAcessoOK);
    BNovoAcessoOK.setGeometry(78, 144, 100, 30);
    backoffice::StyleCancel(BNovoAcessoCancela);
    BNovoAcessoCancela.setGeometry(198, 144, 100, 30);

    BNovoAcessoOK.OnClick = [this](tv::Component &s) { BNovoAcessoOKClick(s); };
    BNovoAcessoCancela.OnClick = [this](tv::Component &s) { BNovoAcessoCancelaClick(s); };
    OnShow = [this](tv::Form &f) { FormShow(f); };
    OnClose = [this](tv::Form &f, tv::CloseAction &a) { FormClose(f, a); };
}

// Thin wrapper over accounts::encrippwd; OK sends only this result, never the typed password.
QString TFCriaUtilizadores::encrippwd(const QString &aencritar) const
{
    return accounts::encrippwd(aencritar);
}

// Any non-empty answer from VerificaUser counts as a taken name and stops before the account is
// created.
void TFCriaUtilizadores::BNovoAcessoOKClick(tv::Component &)
{
    // Nothing is tested here: the service refuses what it does not accept.
    if (!tv::GetIKZQData()->VerificaUser(EUser.text()).isEmpty()) {
        tv::dialogs().message(tv::MessageKind::Plain, QString::fromUtf8("Uilizador já existe."));
        return;
    }
    // A back-office account has its user name as its tax number.
    const QString error = tv::GetIKZQData()->Crialogin(EUser.text(), EUser.text(), encrippwd(EPassword.text()),
                                                       qint32(CBTipo.itemIndex() + 2));
    if (!error.isEmpty()) {
        tv::dialogs().message(tv::MessageKind::Plain, QStringLiteral("Erro!! ") + error);
        return;
    }
    tv::dialogs().message(tv::MessageKind::Plain, QStringLiteral("Utilizador criado com sucesso!"));
    // The kind stays selected, so several accounts of one kind can be made in a row.
    EUser.setText(QString());
    EPassword.setText(QString());
}

void TFCriaUtilizadores::BNovoAcessoCancelaClick(tv::Component &)
{
    backoffice::CloseWith(*this, tv::mrCancel);
}

void TFCriaUtilizadores::FormShow(tv::Form &)
{
    EUser.setFocus();
}

void TFCriaUtilizadores::FormClose(tv::Form &, tv::CloseAction &)
{
    EUser.setText(QString());
    EPassword.setText(QString());
    CBTipo.setItemIndex(0);
}
