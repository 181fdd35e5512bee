#pragma once
// The sign-in dialog: checks the user name and password with the data service, reads the account's entity,
// checks the application period of the calendar year (with its exempted users) and the tax number typed into the
// application form, sends a temporary password to the password change, records the use of the account and writes
// the session state into the main form, which the sign-in command reads after the dialog closes.
#include "platform/ui/form.h"

class TFLogin : public tv::Form
{
public:
    TFLogin();

    tv::Label &Label1;
    tv::Edit &EUser;
    tv::Label &Label2;
    tv::Edit &EPwd;
    tv::Label &LDadosInvalidos;
    tv::Label &LDadosInvalidos2;
    tv::Button &BLoginOK;
    tv::Button &BLoginCancela;
    tv::Button &Button1;
    tv::NonVisual &XMLDocument1;

    void BLoginOKClick(tv::Component &Sender);
    void BLoginCancelaClick(tv::Component &Sender);
    void Button1Click(tv::Component &Sender);
    void FormShow(tv::Form &Sender);
    void ETyping(tv::Component &Sender);
    void EEnter(tv::Component &Sender);

    // The press of "OK" without the dialog on screen, with what EUser and EPwd hold (a password just changed):
    // the same checks and session state. False when a check kept the sign-in back; its red lines say why.
    bool Accept();
    // Shows the dialog modally with the red lines of the last Accept still on it.
    int ShowWithErrors();

    // Signs in with an already scrambled password and reads the account's entity. Any failure shows the
    // connection notice and ends the attempt with the silent abort.
    void Login(const QString &User, const QString &Pwd);
    // The scrambled text of a password, with the constants of the client settings.
    QString encrippwd(const QString &aencritar) const;

private:
    void hideErrors();
    void showErrors(const QString &line1, const QString &line2);
    bool m_mantemErros = false;

    // The result of the last Login.
    QString lUser;
    QString lPwd;
    qint32 lFlag = 0;
    QString lnif;
    QString lnomeentidade;
    QString ltipoentidade;
};

extern TFLogin *FLogin;
