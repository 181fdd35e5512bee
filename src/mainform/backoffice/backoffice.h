#pragma once
// The back office's commands on the main form: the evaluation grid of the imported application ("Avaliações"),
// the entity list followed by the import, the tools menu, and "Atualiza Servidor", which writes the
// self-evaluation justifications back.
#include "mainform/concern.h"

namespace mainform {

class BackOffice : public Concern
{
public:
    explicit BackOffice(Concerns &c) : Concern(c) {}

    void Image3aClick();
    void Image6aClick();
    void Image9Click();
    void BAtJustClick();
    // Whether the form holds an application just imported for the entity in the header: "Avaliações" and
    // "Atualiza Servidor" act on it and are enabled only then.
    void importAvailable(bool sim);
};

} // namespace mainform
