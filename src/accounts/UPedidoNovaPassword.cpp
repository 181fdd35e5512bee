/*
 * Builds the password recovery dialog. It sends the typed tax number and e-mail pair to the data
 * service without looking at the answer. Each showing empties both inputs. OK sends them, shows
 * one fixed notice and closes the dialog; Cancel only closes it.
 */
#include "UPedidoNovaPassword.h"
#include "session.h"

#include "platform/ui/dialogs.h"
#include "service/kzqdata.h"

// Stays null until the form registry creates the dialog.
TFPedidoNovaPassword *FPedidoNovaPassword = nullptr;

TFPedidoNovaPassword::TFPedidoNovaPassword()
    : tv::Form(QStringLiteral("TFPedidoNovaPassword"), QStringLiteral("FPedidoNovaPassword")),
      Label1(create<tv::Label>(QStringLiteral("Label1"), nullptr)),
      ENIF(create<tv::Edit>(QStringLiteral("ENIF"), nullptr)),
      Label2(create<tv::Label>(QStringLiteral("Label2"), nullptr)),
      EEmail(create<tv::Edit>(QStringLiteral("EEmail"), nullptr)),
      BLoginOK(create<tv::Button>(QStringLiteral("BLoginOK"), nullptr)),
      BLoginCancela(create<tv::Button>(QStringLiteral("BLoginCancela"), nullptr))
{
    setCaption(QStringLiteral("Pedido de recuperação de senha"));
    setClientSize(480, 150);
    setFixedSize(true);
    setStayOnTop(true);

    Label1.setText(QStringLiteral("NIF:"));
    Label1.setGeometry(20, 24, 60, 21);
    ENIF.setGeometry(86, 22, 140, 24);
    Label2.setText(QStringLiteral("E-mai:"));
    Label2.setGeometry(20, 60, 60, 21);
    EEmail.setGeometry(86, 58, 374, 24);
    // The prompt text shows in the empty input and names which address is wanted.
    EEmail.setTextPrompt(QStringLiteral("Introduza o e-mail que foi indicado no registo da candidatura"));

    BLoginOK.setText(QStringLiteral("OK"));
    BLoginOK.setGeometry(130, 104, 100, 30);
    BLoginOK.setDefault(true);
    BLoginOK.setFontColor(QColor::fromRgba(accounts::kVerde));
    BLoginCancela.setText(QStringLiteral("Cancelar"));
    BLoginCancela.setCancel(true);
    BLoginCancela.setGeometry(250, 104, 100, 30);
    BLoginCancela.setFontColor(QColor::fromRgba(accounts::kVermelho));

    BLoginOK.OnClick = [this](tv::Component &s) { BLoginOKClick(s); };
    BLoginCancela.OnClick = [this](tv::Component &s) { BLoginCancelaClick(s); };
    OnShow = [this](tv::Form &f) { FormShow(f); };
}

// Both inputs are emptied on each showing, so a previous request's values never reappear.
void TFPedidoNovaPassword::FormShow(tv::Form &)
{
    ENIF.setText(QString());
    EEmail.setText(QString());
    ENIF.setFocus();
}

void TFPedidoNovaPassword::BLoginOKClick(tv::Component &)
{
    // The inputs go as typed; the answer is not examined (the same notice follows whatever the service held).
    tv::GetIKZQData()->EnviamailPwd(ENIF.text(), EEmail.text());
    tv::dialogs().message(tv::MessageKind::Plain,
                          QStringLiteral("Pedido de recuperação de senha efetuado. Irá receber um e-mail com nova "
                                         "senha temporária!"));
    // A modal showing ends with mrOk; a modeless one is closed.
    if (isModal())
        setModalResult(tv::mrOk);
    else
        close();
}

// Nothing is sent; the dialog closes the same way as OK, but with mrCancel.
void TFPedidoNovaPassword::BLoginCancelaClick(tv::Component &)
{
    if (isModal())
        setModalResult(tv::mrCancel);
    else
        close();
}
