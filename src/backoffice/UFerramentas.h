#pragma once
// The tools menu "Ferramentas": a column of large buttons for the account commands (everybody) and the
// administration windows (back office and administrators), shaped by the main form's `TipoUser` at each showing.
#include "platform/ui/form.h"

class TFFerramentas : public tv::Form
{
public:
    TFFerramentas();

    tv::Button &Button1;
    tv::Button &Button2;
    tv::Button &Button3;
    tv::Button &Button4;
    tv::Button &Button5;
    tv::Button &Button6;
    tv::Button &Button7;
    tv::Container &Panel1;
    tv::Button &BSair;

    void FormShow(tv::Form &Sender);
    void Button1Click(tv::Component &Sender);
    void Button2Click(tv::Component &Sender);
    void Button3Click(tv::Component &Sender);
    void Button4Click(tv::Component &Sender);
    void Button5Click(tv::Component &Sender);
    void Button6Click(tv::Component &Sender);
    void Button7Click(tv::Component &Sender);
    void BSairClick(tv::Component &Sender);
};

extern TFFerramentas *FFerramentas;
