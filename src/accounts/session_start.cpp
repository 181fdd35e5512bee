#include "session_start.h"
#include "ULogin.h"

#include "mainform/TTabbedForm.h"

#include <stdexcept>

namespace accounts {

bool MostraIniciarSessao(TTabbedForm &form)
{
    if (!FLogin)
        throw std::logic_error("the sign-in form does not exist");
    FLogin->EUser.setText(QString());
    FLogin->EPwd.setText(QString());
    for (const char16_t *name : {u"LContribuinte", u"LEntidade", u"LTipoCandidatura"})
        form.get<tv::Label>(QString::fromUtf16(name)).setText(QString());
    FLogin->showModal();
    return form.cSessaoIniciada;
}

} // namespace accounts
