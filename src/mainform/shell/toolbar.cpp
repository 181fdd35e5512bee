// The toolbar commands that belong to no other concern: exit, validate, open the entity's folder, the back
// office's entity list followed by the import, and the tools menu.
#include "mainform/TTabbedForm.h"

#include "accounts/UNovoAcesso.h"
#include "platform/ui/application.h"

#include <stdexcept>

void TTabbedForm::Image10Click(tv::Component *)
{
    close();
}

void TTabbedForm::Image5Click(tv::Component *)
{
    Valida();
}

void TTabbedForm::Image5aClick(tv::Component *)
{
    AbrePastaFicheiros();
}

void TTabbedForm::Image6aClick(tv::Component *)
{
    MostraEntidades();
    // The list closed without a pick leaves no one to import.
    if (get<tv::Label>(QStringLiteral("LContribuinte")).text().isEmpty())
        return;
    Image7Click();
}

void TTabbedForm::Image9Click(tv::Component *)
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
        BInicioSessaoClick();
    }
}
