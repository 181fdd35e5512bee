#include "session_start.h"
#include "ULogin.h"
#include "UNovoAcesso.h"

#include "mainform/TTabbedForm.h"

#include "platform/ui/guard.h"

#include <stdexcept>

namespace accounts {

bool ShowSignIn(TTabbedForm &form)
{
    if (!FLogin)
        throw std::logic_error("the sign-in form does not exist");
    const auto entrada = FNovoAcesso ? FNovoAcesso->TiraEntradaPendente() : std::nullopt;
    FLogin->EUser.setText(entrada ? entrada->user : QString());
    FLogin->EPwd.setText(entrada ? entrada->pwd : QString());
    for (const char16_t *name : {u"LContribuinte", u"LEntidade", u"LTipoCandidatura"})
        form.get<tv::Label>(QString::fromUtf16(name)).setText(QString());
    if (!entrada) {
        FLogin->showModal();
        return form.cSessaoIniciada;
    }
    // A password just changed: the sign-in runs with it at once, and the dialog comes only when a check keeps
    // it back, with its red lines. A failure already said (the connection notice, the error box) ends it.
    bool accepted = false;
    if (tv::guard([&]() { accepted = FLogin->Accept(); }) && !accepted)
        FLogin->ShowWithErrors();
    return form.cSessaoIniciada;
}

} // namespace accounts
