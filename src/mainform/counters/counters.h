#pragma once
// The remaining-characters counters of the self-evaluation justifications and of the three long single memos
// (the application's justification, the entity's history, the other contacts), each in a label of its own.
#include "mainform/concern.h"
#include <QString>

namespace mainform {

// "Restam " + (max minus the length of text in UTF-16 code units) + " carateres".
QString restam(int max, const QString &text);

class Counters : public Concern
{
public:
    explicit Counters(Concerns &c) : Concern(c) {}

    // Binds the twelve self-evaluation justifications' counters from the table of criteria.
    void bind();

    // While the memo is edited (and when it gains the focus) its counter tells what is left.
    void counterFollows(const QString &memo, const QString &counter, int max);
    // Leaving an empty memo blanks its counter; a memo with text keeps its last count.
    void counterExit(const QString &memo, const QString &counter);
    // The counters of the application's justification, the entity's history and the other contacts.
    void EJustificacaoChangeTracking();
    void EJustificacaoExit();
    void EHistorialChangeTracking();
    void EHistorialExit();
    void EOutrosContactosChangeTracking();
    void EOutrosContactosExit();
    // The counters of the twelve self-evaluation justifications as their texts stand.
    void TrataAutoavaliacao();
};

} // namespace mainform
