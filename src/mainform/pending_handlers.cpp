// Handlers bound by the design whose behaviour is built by the concerns still to come (life cycle and session,
// kinds, local data files, document lists, toolbar, indicators and counters, identification checks, validation
// panel, submission, printing, import, evaluation). They do nothing yet; each moves to its concern's file with
// its body.
#include "TTabbedForm.h"

void TTabbedForm::RBChange(tv::Component *) {}
void TTabbedForm::Image3Click(tv::Component *) {}
void TTabbedForm::Image2Click(tv::Component *) {}
void TTabbedForm::Image1Click(tv::Component *) {}
#define TV_PENDING_BUTTON_CLICK(n)                                                                                     \
    void TTabbedForm::Button##n##Click(tv::Component *) {}
TV_MAIN_DOCUMENT_BUTTONS(TV_PENDING_BUTTON_CLICK)
#undef TV_PENDING_BUTTON_CLICK


