#pragma once
// "Altera Entidades" (type): reads an entity by its tax number with "Lê" and changes its type, "N" (general) or
// "E" (it manages a municipal cultural facility), with "OK"; the window stays open for the next entity.
#include "platform/ui/form.h"

class TFAlteraEntidades : public tv::Form
{
public:
    TFAlteraEntidades();

    tv::Label &Label2;
    tv::Edit &ENIF;
    tv::Button &Button1;
    tv::Label &Label1;
    tv::Edit &ENomeEntidade;
    tv::Container &GBTipo;
    tv::Label &LGBTipo;
    tv::RadioButton &RBN;
    tv::RadioButton &RBE;
    tv::Container &Panel1;
    tv::Button &BNovoAcessoCancela;
    tv::Button &BNovoAcessoOK;
    tv::NonVisual &XMLDocument1;

    void Button1Click(tv::Component &Sender);
    void BNovoAcessoOKClick(tv::Component &Sender);
    void BNovoAcessoCancelaClick(tv::Component &Sender);
    void FormShow(tv::Form &Sender);
    void FormClose(tv::Form &Sender, tv::CloseAction &Action);

private:
    void Clear();
};

extern TFAlteraEntidades *FAlteraEntidades;
