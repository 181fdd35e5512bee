#pragma once
// The password recovery request: the entity's tax number and registered e-mail go to the data service, which
// mails a new temporary password when the pair is its own. The answer is never shown, so the dialog does not tell
// which pairs exist.
#include "platform/ui/form.h"

class TFPedidoNovaPassword : public tv::Form
{
public:
    TFPedidoNovaPassword();

    tv::Label &Label1;
    tv::Edit &ENIF;
    tv::Label &Label2;
    tv::Edit &EEmail;
    tv::Button &BLoginOK;
    tv::Button &BLoginCancela;

    void FormShow(tv::Form &Sender);
    void BLoginOKClick(tv::Component &Sender);
    void BLoginCancelaClick(tv::Component &Sender);
};

extern TFPedidoNovaPassword *FPedidoNovaPassword;
