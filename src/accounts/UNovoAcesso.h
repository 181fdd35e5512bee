#pragma once
// The password change "Alterar acessos": the first access with a temporary password (from the sign-in dialog, no
// session open) and the change of one's password from the tools menu. A successful change signs in with the new
// password and opens the session in the main form; the tools menu and the dialog then close.
#include "platform/ui/form.h"

#include <optional>
#include <utility>

class TFNovoAcesso : public tv::Form
{
public:
    TFNovoAcesso();

    tv::Label &Label1;
    tv::Edit &EUser;
    tv::Label &Label2;
    tv::Edit &EPasswordAnt;
    tv::Label &Label3;
    tv::Edit &EPasswordNova1;
    tv::Label &Label4;
    tv::Edit &EPasswordNova2;
    tv::Label &ErroEUser;
    tv::Label &ErroEPasswordAnt;
    tv::Label &ErroEPasswordNova1;
    tv::Label &ErroEPasswordNova2;
    tv::Label &LDadosInvalidos;
    tv::Button &BNovoAcessoOK;
    tv::Button &BNovoAcessoCancela;
    tv::NonVisual &XMLDocument1;

    void FormShow(tv::Form &Sender);
    // A change made with no session open (from the tools menu) opens none itself: the user name and the new
    // password wait here for the main form's sign-in command, which signs in with them through its own checks,
    // face and layout. Taken once.
    struct Entrada
    {
        QString user;
        QString pwd;
    };
    bool temEntradaPendente() const { return m_pendente.has_value(); }
    std::optional<Entrada> TiraEntradaPendente() { return std::exchange(m_pendente, std::nullopt); }

    // The first access: shows the dialog modally with the user name and the temporary password just typed into
    // the sign-in dialog, so that only the new password is left to type (the focus is on it).
    int PrimeiroAcesso(const QString &User, const QString &Pwd);
    void BNovoAcessoOKClick(tv::Component &Sender);
    void BNovoAcessoCancelaClick(tv::Component &Sender);

    // Signs in with a password as typed (scrambled here) and reads the account's entity. Errors reach the caller.
    void Login(const QString &User, const QString &Pwd);
    QString encrippwd(const QString &aencritar) const;

private:
    void showError(const QString &text, tv::Component &focus);

    // What the first access hands over, for the one showing it opens.
    std::optional<Entrada> m_entregue;
    // This showing came with no session and not from the first access.
    bool m_semSessao = false;
    std::optional<Entrada> m_pendente;

    // The result of the last Login.
    QString lUser;
    QString lPwd;
    QString lnif;
    QString lnomeentidade;
    QString ltipoentidade;
};

extern TFNovoAcesso *FNovoAcesso;
