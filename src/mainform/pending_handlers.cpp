// Handlers bound by the design whose behaviour is built by the concerns still to come (life cycle and session,
// kinds, local data files, document lists, toolbar, indicators and counters, identification checks, validation
// panel, submission, printing, import, evaluation). They do nothing yet; each moves to its concern's file with
// its body.
#include "TTabbedForm.h"
#include "accounts/session_start.h"

void TTabbedForm::FormCreate(tv::Form &) {}
void TTabbedForm::FormShow(tv::Form &) {}
void TTabbedForm::FormActivate(tv::Form &) {}
void TTabbedForm::FormClose(tv::Form &, tv::CloseAction &) {}
// Until the session command lands: only the sign-in dialog (no version check, faces or sign-out yet).
void TTabbedForm::BInicioSessaoClick(tv::Component *)
{
    if (!cSessaoIniciada)
        accounts::MostraIniciarSessao(*this);
}
void TTabbedForm::Timer1Timer(tv::Component *) {}
void TTabbedForm::TAutoSave_RecoverTimer(tv::Component *) {}
void TTabbedForm::TC1Change(tv::Component *) {}

void TTabbedForm::RBChange(tv::Component *) {}
void TTabbedForm::Image3Click(tv::Component *) {}
void TTabbedForm::Image2Click(tv::Component *) {}
void TTabbedForm::Image1Click(tv::Component *) {}
void TTabbedForm::Image5Click(tv::Component *) {}
void TTabbedForm::Image5aClick(tv::Component *) {}
void TTabbedForm::Image6aClick(tv::Component *) {}
void TTabbedForm::Image9Click(tv::Component *) {}
void TTabbedForm::Image10Click(tv::Component *) {}
#define TV_PENDING_BUTTON_CLICK(n)                                                                                     \
    void TTabbedForm::Button##n##Click(tv::Component *) {}
TV_MAIN_DOCUMENT_BUTTONS(TV_PENDING_BUTTON_CLICK)
#undef TV_PENDING_BUTTON_CLICK

void TTabbedForm::ImprimeClick(tv::Component *) {}
void TTabbedForm::Image6Click(tv::Component *) {}
void TTabbedForm::Image3aClick(tv::Component *) {}

void TTabbedForm::ENIFValidate(tv::Component *, QString &) {}
void TTabbedForm::ENISSValidate(tv::Component *, QString &) {}
void TTabbedForm::EIBANValidate(tv::Component *, QString &) {}
void TTabbedForm::EEmailValidate(tv::Component *, QString &) {}
void TTabbedForm::ECodigoPostalValidate(tv::Component *, QString &) {}
void TTabbedForm::ECodigoPostal1Exit(tv::Component *) {}
void TTabbedForm::ECodigoPostal2Exit(tv::Component *) {}
void TTabbedForm::EIBANExit(tv::Component *) {}
void TTabbedForm::ENoSociosTyping(tv::Component *) {}
void TTabbedForm::ETipo1Typing(tv::Component *) {}
void TTabbedForm::ETipo2Typing(tv::Component *) {}
void TTabbedForm::ETipo3Typing(tv::Component *) {}
void TTabbedForm::ETipo4Typing(tv::Component *) {}
void TTabbedForm::ETipoOcupacao1Change(tv::Component *) {}
void TTabbedForm::ETipoOcupacao2Change(tv::Component *) {}
void TTabbedForm::ETipoOcupacao3Change(tv::Component *) {}
void TTabbedForm::ETipoOcupacao4Change(tv::Component *) {}
void TTabbedForm::ETipoOcupacao12Change(tv::Component *) {}
void TTabbedForm::ETipoOcupacao22Change(tv::Component *) {}
void TTabbedForm::ETipoOcupacao32Change(tv::Component *) {}
void TTabbedForm::ETipoOcupacao42Change(tv::Component *) {}
