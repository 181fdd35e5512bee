#pragma once
// Clearing the whole application form (LimpaTudo), the money texts of 0 (FormataCamposValores) and the read-only
// mode of the back office (SoLeitura).
#include "mainform/concern.h"

namespace mainform {

class Clearing : public Concern
{
public:
    explicit Clearing(Concerns &c) : Concern(c) {}

    void LimpaTudo();
    void FormataCamposValores();
    void SoLeitura(bool Sim);
    // Whether the form is locked (SoLeitura(true) last).
    bool readOnly() const { return m_soLeitura; }

private:
    bool m_soLeitura = false; // SoLeitura(true) last: the form is locked
};

} // namespace mainform
