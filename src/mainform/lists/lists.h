#pragma once
// The row editors of the four lists of the application (1 the previous year's activities, 2 the participations
// in the municipality's events, 3 the actions of the application years, 4 the other supports): add, update and
// remove a row, copy a chosen row into the editor, clear the editor, the counters of the editors' memos, the date
// rule of the two event lists and the year of an action; the participation count that list 2 follows and the
// yes/no answer that list 4 follows.
#include "mainform/concern.h"
#include <optional>

namespace mainform {

class Lists : public Concern
{
public:
    explicit Lists(Concerns &c) : Concern(c) {}

    // Binds the counters of the editors' memos from the table of row memos.
    void bind();

    // The buttons and the grids of list 1 to 4.
    void rowAdd(int list);
    void rowUpdate(int list);
    void rowRemove(int list);
    void rowChosen(int list);

    // The sub-tabs' clicks: the editors of their lists are cleared.
    void TbAtiv1Click();
    void TbAtiv2Click();
    void TbApoios1Click();
    void LimpaCamposDesenvAnoAnt1();
    void LimpaCamposParticipaPromovCM2();
    void LimpaCamposAcoesAnoCand3();
    void LimpaCamposOutros4();
    void TrataBtGrelhas();
    // Enables each list's add button exactly while the form is editable and the list is below its row limit.
    void updateAddButtons();
    // Disables the add button of a list that holds exactly its row limit (list 2: ten rows, or as many as the
    // participation count) and answers whether it does; other counts leave the button as it is.
    bool closeAddAtLimit(int list);

    // The date of an event editor (DData1, DData2) gaining and losing the focus.
    void eventDateEnter(const QString &control);
    void eventDateExit(const QString &control);
    bool ValidaData(const QString &Dt, qint32 NumAnos, qint16 resulta);

    void GAcoesAnoCand3AnoVisivelSN();
    void GAcoesAnoCand3AnosIguais();
    void DSAcoesAnoCand3NewRecord(tv::ClientDataSet &DataSet);

    // Participations (list 2) and the other supports (list 4).
    void TrataNumParticip(qint16 Flag);
    void ENumeroParticipacoesExit();
    void TrataApoioRecAnosAnt();
    // The participation count; a conversion error when its box holds no whole number.
    int participationCount() const;

    // Row limit of the actions list: 10 or 15, as the application kind sets it.
    qint32 vLinhas = 0;

private:
    tv::ClientDataSet &listDataSet(int list);
    bool yearChoiceShown() const;
    tv::Component &firstEditor(int list);
    // The participation count, or nothing when its box holds no whole number.
    std::optional<int> participationCountIfAny() const;
    int rowLimit(int list) const;
    bool editorFilled(int list, bool forUpdate);
    void refuseIncomplete(int list);
    bool editorMatchesCurrentRow(int list);
    void writeEditor(int list);
    // List 3: the budget text parsed into VarEAcoesAnoCand3Orcamento; other lists have no budget.
    void readActionBudget(int list);
    // Writes the editor into a new row (ahead of the current one) or into the current row and posts it, a failure
    // leaving the list as it was; then the editor is cleared and the focus goes to its first input.
    void postEditor(int list, bool newRow);
    void clearEditor(int list);
    void clearEventEditor(int list);
    void setUpdateRemove(int list);
    void deleteAllRows(int list);
    bool eventDateAccepted(int list);
    void rowMemoCounter(const QString &memo);
    void rowMemoExit(const QString &memo);

    QString m_refusedDate; // the event date (control and text) whose refusal its exit has just reported
};

} // namespace mainform
