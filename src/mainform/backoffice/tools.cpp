// The back office's toolbar commands: the entity list followed by the import, and the tools menu.
#include "mainform/backoffice/backoffice.h"

#include "accounts/UNovoAcesso.h"
#include "mainform/form/entity.h"
#include "mainform/import/import.h"
#include "mainform/shell/session.h"
#include "mainform/validation/validation.h"
#include "platform/ui/application.h"

#include <stdexcept>

void mainform::BackOffice::Image6aClick()
{
    entity().MostraEntidades();
    // The list closed without a pick leaves no one to import.
    if (get<tv::Label>(QStringLiteral("LContribuinte")).text().isEmpty())
        return;
    import().Image7Click();
}

void mainform::BackOffice::Image9Click()
{
    tv::Form *tools = tv::app().findForm(QStringLiteral("FFerramentas"));
    if (!tools)
        throw std::logic_error("the tools menu does not exist");
    tools->showModal();
    // A password changed there with no session open signs in through the sign-in button, with its checks, face,
    // layout and offer to load the entity.
    if (FNovoAcesso && FNovoAcesso->temEntradaPendente()) {
        struct Esquece
        {
            ~Esquece() { FNovoAcesso->TiraEntradaPendente(); }
        } esquece;
        session().BInicioSessaoClick();
    }
}
