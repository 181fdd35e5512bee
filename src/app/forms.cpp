/*
 * Registers the program's forms with the application in a fixed order, the main form first.
 */
#include "forms.h"
#include "accounts/ULogin.h"
#include "accounts/UNovoAcesso.h"
#include "accounts/UPedidoNovaPassword.h"
#include "backoffice/UAlteraEMail.h"
#include "backoffice/UAlteraEntidades.h"
#include "backoffice/UConfiguracoes.h"
#include "backoffice/UCriaEntidades.h"
#include "backoffice/UCriaUtilizadores.h"
#include "backoffice/UEntidades.h"
#include "backoffice/UFerramentas.h"
#include "common/UCaixaConfirma.h"
#include "evaluation/UAvaliacaoCandidaturas.h"
#include "evaluation/UConfGrelhasAvaliacao.h"
#include "mainform/TTabbedForm.h"

void RegisterForms(tv::Application &app)
{
    app.createForm(TabbedForm);
    app.createForm(FFerramentas);
    app.createForm(FConfiguracoes);
    app.createForm(FCriaUtilizadores);
    app.createForm(FAlteraEntidades);
    // The confirmation box goes through a factory rather than createForm. The factory keeps
    // FCaixaConfirma pointing at the new box, wires its answer target only when the main form
    // already exists, and upcasts the unique_ptr to tv::Form for the registry.
    app.registerForm([]() {
        auto box = std::make_unique<TFCaixaConfirma>();
        FCaixaConfirma = box.get();
        // The box answers into the main form's public field.
        if (TabbedForm)
            FCaixaConfirma->setAnswerTarget(&TabbedForm->vSim);
        return std::unique_ptr<tv::Form>(std::move(box));
    });
    app.createForm(FEntidades);
    app.createForm(FNovoAcesso);
    app.createForm(FCriaEntidades);
    app.createForm(FPedidoNovaPassword);
    app.createForm(FLogin);
    app.createForm(FAlteraEMail);
    app.createForm(FAvaliacaoCandidaturas);
    app.createForm(FConfGrelhasAvaliacao);
}
