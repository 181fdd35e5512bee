#pragma once
// "Altera Entidades" (e-mail): reads an entity's e-mail address by its tax number with "Lê" and changes it with
// "OK"; the window stays open for the next entity.
#include "platform/ui/form.h"

class TFAlteraEMail : public tv::Form
{
public:
    TFAlteraEMail();

    tv::Label &Label2;
    tv::Edit &ENIF;
    tv::Button &Button1;
    tv::Label &Label1;
    tv::Edit &EEMailEntidade;
    tv::Container &Panel1;
    tv::Button &BNovoAcessoCancela;
    tv::Button &BNovoAcessoOK;
    tv::NonVisual &XMLDocument1;

    void Button1Click(tv::Component &Sender);
    void BNovoAcessoOKClick(tv::Component &Sender);
    void BNovoAcessoCancelaClick(tv::Component &Sender);
    void FormShow(tv::Form &Sender);
};

extern TFAlteraEMail *FAlteraEMail;
