#pragma once
// The modality indicators of the eight type tabs (the modality table of form/modalities.h): a count or a yes/no
// answer shows its justification, each tab's "Máx. 2000 carateres" notice follows its shown justifications, and
// each tab has one character counter that speaks of the justification being edited.
#include "mainform/concern.h"

namespace mainform {

struct IndicatorRow;
struct Modality;

class Indicators : public Concern
{
public:
    explicit Indicators(Concerns &c) : Concern(c) {}

    // Binds every count's typing and every justification's counter from the modality table.
    void bind();

    // The justification rule of a count: shown while the count is neither empty nor "0", else hidden and emptied.
    void TrataOutros(tv::NumberBox &LNomeControle, tv::Label &LNome, tv::Memo &MNome);
    // The justification rule of a yes/no question: shown while "Sim" is checked.
    void TrataOutrosSN(tv::RadioButton &LNomeControle, tv::Label &LNome, tv::Memo &MNome);
    // The notice of one type tab.
    void TrataLabel154();
    void TrataLabel76();
    void TrataLabel243();
    void TrataLabel256();
    void TrataLabel271();
    void TrataLabel280();
    void TrataLabel290();
    void TrataLabel296();
    // The indicator rule of all fifty indicators (M1 to OA5 in order), then the eight tab notices: what the reset,
    // the opening of a data file and the import run after they have set the counts, answers and justifications.
    void applyIndicatorRules();
    // The justification rule of one row: TrataOutros for a count, TrataOutrosSN for a question.
    void indicatorRule(const IndicatorRow &row);
    // A modality chosen: its radio checked and its type tab the only one shown.
    void showModality(const Modality &m);

    // A count box left (ECodigoExit): an empty count becomes 0, and a count left at 0 drops its justification.
    void ECodigoExit(tv::Component *Sender);
    // A yes/no question answered, by its "Sim" radio (EIniciativasMChange, EFolclorETChange, ...).
    void questionAnswered(const QString &sim);

private:
    void noticeRule(const Modality &m);
    void countTyped(const QString &input);
    void tabCounter(const Modality &m, tv::Component &sender);
    void tabCounterExit(const Modality &m);
};

} // namespace mainform
