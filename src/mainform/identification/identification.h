#pragma once
// Immediate feedback on the entity's identification and contacts (the "!" marks of the tax number, the social
// security number, the IBAN, the e-mail address and the postal code; the postal defaults; the upper-case IBAN), the
// date of the last member count, and the occupation choice of the four work-space rows.
#include "mainform/concern.h"

namespace mainform {

class Identification : public Concern
{
public:
    explicit Identification(Concerns &c) : Concern(c) {}

    // The "!" mark of a field: hidden exactly while the field holds a text that passes its check.
    void ENIFValidate(const QString &Text);
    void ENISSValidate(const QString &Text);
    void EIBANValidate(const QString &Text);
    void EEmailValidate(const QString &Text);
    // The same rule for a change of any of the three parts; the defaults "0000" and "000" count as complete parts.
    void ECodigoPostalValidate();
    void ECodigoPostal1Exit();
    void ECodigoPostal2Exit();
    void EIBANExit();
    // The date of the last member count shown while there is a count.
    void TrataOutrosDate(tv::NumberBox &LNomeControle, tv::Label &LNome, tv::DateEdit &DNome);
    void ENoSociosTyping();
    // Hides the four work-space rows' occupation choices and clears them (the addresses stay).
    void TrataEspacosTrabalho();
    // Work-space row n: an address shows the row's occupation choice, an empty one clears it (ETipo<n>Typing).
    void addressRule(int n);
    // Row n's "É cedido pela Câmara Municipal" box: shown while "Cedido" is chosen, unchecked whenever it is
    // hidden ("Arrendado" and "Próprio" run hideLent, "Cedido" showLent).
    void showLent(int n);
    void hideLent(int n);

private:
    void clearOccupation(int n);
};

} // namespace mainform
