#pragma once
// The shared yes/no box: the caller writes the question, shows it modally and reads the answer from `vSim`.
#include "platform/ui/form.h"

class TFCaixaConfirma : public tv::Form
{
public:
    TFCaixaConfirma();

    tv::Container &Panel1;
    tv::Button &BSim;
    tv::Button &BNao;
    tv::Container &Panel2;
    tv::Image &Image1;
    tv::Label &LTexto;

    void BSimClick(tv::Component &Sender);
    void BNaoClick(tv::Component &Sender);

    // Where the answer goes (the main form's `vSim`); set once at start.
    void setAnswerTarget(bool *vSim) { m_vSim = vSim; }

    // The caller's protocol: focus "Sim", set the question, enlarge for the long close question, show modally,
    // restore the normal size, return the answer (also written to `vSim`).
    bool Ask(const QString &question, bool enlarged = false);

private:
    void answer(bool yes);
    bool *m_vSim = nullptr;
    bool m_answered = false;
};

extern TFCaixaConfirma *FCaixaConfirma;
