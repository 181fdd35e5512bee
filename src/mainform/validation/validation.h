#pragma once
// The validation of the whole application: every problem becomes one line of the error list (ListBox15, with the
// control's class name in ListBox16 and its component position in ListBox17); the result panel and
// vPermiteSubmissao tell whether the application may be submitted. A click on a line opens the field's tabs and
// focuses it.
#include "mainform/concern.h"

class ValidationTest;

namespace mainform {

class Validation : public Concern
{
public:
    explicit Validation(Concerns &c) : Concern(c) {}

    // Checks the whole application, fills the error list and the result panel, and sets vPermiteSubmissao to "S"
    // or "E"; conversion errors of the amounts and of the participation count reach the caller. Clears vNaoAvisa
    // at its end.
    void Valida();
    // A click on an error line: the field's tabs are opened and the field focused.
    void ListBox15Click();
    // "Fechar janela": the panel collapses and keeps its lines.
    void BFechaPainelLogClick();

private:
    friend class ::ValidationTest;
    void addValidationLine(const QString &message, const tv::Component &control, const QString &className);
    void validationWalk();
    void validationLists();
    void validationRadioGroups();
    void validationEventList(tv::Grid &grid, const QString &prefix);
};

} // namespace mainform
