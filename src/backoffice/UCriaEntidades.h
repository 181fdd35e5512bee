#pragma once
// "Cria Entidades": registers a new entity on the data service with its name, tax number, e-mail and type; the
// window stays open, emptied, for the next one.
#include "platform/ui/form.h"

class TFCriaEntidades : public tv::Form
{
public:
    TFCriaEntidades();

    tv::Label &Label1;
    tv::Edit &ENomeEntidade;
    tv::Label &Label2;
    tv::Edit &ENIF;
    tv::Label &Label3;
    tv::Edit &EEmail;
    tv::Container &GBTipo;
    tv::Label &LGBTipo;
    tv::RadioButton &RBN;
    tv::RadioButton &RBE;
    tv::Container &Panel1;
    tv::Button &BNovoAcessoCancela;
    tv::Button &BNovoAcessoOK;

    void BNovoAcessoOKClick(tv::Component &Sender);
    void BNovoAcessoCancelaClick(tv::Component &Sender);
    void FormShow(tv::Form &Sender);
    void FormClose(tv::Form &Sender, tv::CloseAction &Action);

private:
    void Clear();
};

extern TFCriaEntidades *FCriaEntidades;
