// Handlers bound by the design whose behaviour is built by the concerns still to come (life cycle and session,
// kinds, local data files, document lists, toolbar, indicators and counters, identification checks, validation
// panel, submission, printing, import, evaluation). They do nothing yet; each moves to its concern's file with
// its body.
#include "TTabbedForm.h"




