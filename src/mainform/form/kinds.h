#pragma once
// The two application kinds (general: SemGestaoEquip; entities that manage a municipal cultural facility:
// ComGestaoEquip): the tabs, the criteria, the indicator rows, their positions, the counts and the title each kind
// shows; the equipment row of the budget, and the modality radios' handler.
#include "mainform/concern.h"

namespace tv {
struct FormStateFile;
}

namespace mainform {

class Kinds : public Concern
{
public:
    explicit Kinds(Concerns &c) : Concern(c) {}

    void SemGestaoEquip();
    void ComGestaoEquip();
    void EquipamentoVisivelSN();
    // A modality radio chosen: the modality's type tab is the only one shown.
    void RBChange();
    // The modality letter of the checked radio ("M", "D", "E", "T", "A", "P", "C", "O"; "" when none).
    QString checkedModalityLetter() const;
    // The layout of the current kind: the session's entity kind, without a session the facility layout.
    void applyKind();
    // Takes out of a state read from a file what the current kind does not offer (a file of the other kind).
    void fitStateToKind(tv::FormStateFile &state) const;
    // The captions the kind decides (the criteria, LT6, the actions' row limit, the title), set again after a state
    // file brought those of the kind it was saved under; nothing before a kind was laid out.
    void restoreCaptions();

private:
    int m_formKind = 0; // application kind last laid out: 0 none yet, 1 general, 2 facility
    void kindTabs(bool facility);
    void kindCriteria(bool facility);
    void kindRows(bool facility);
    void kindPositions(bool facility);
    void kindCounts(bool facility);
    void kindTitle(bool facility);
};

} // namespace mainform
