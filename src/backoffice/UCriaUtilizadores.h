#pragma once
// "Criar Utilizadores": an administrator creates a back-office or administrator account (user name, password,
// kind); the name is checked first, the password goes scrambled, and the window stays open for the next one.
#include "platform/ui/form.h"

class TFCriaUtilizadores : public tv::Form
{
public:
    TFCriaUtilizadores();

    tv::Label &Label1;
    tv::Edit &EUser;
    tv::Label &Label2;
    tv::Edit &EPassword;
    tv::Label &Label3;
    tv::ComboBox &CBTipo;
    tv::Button &BNovoAcessoOK;
    tv::Button &BNovoAcessoCancela;

    void BNovoAcessoOKClick(tv::Component &Sender);
    void BNovoAcessoCancelaClick(tv::Component &Sender);
    void FormShow(tv::Form &Sender);
    void FormClose(tv::Form &Sender, tv::CloseAction &Action);

    // The password scrambler shared with the sign-in and the password change.
    QString encrippwd(const QString &aencritar) const;
};

extern TFCriaUtilizadores *FCriaUtilizadores;
