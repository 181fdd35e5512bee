#pragma once
// The money boxes of the main form (the table of boxes.cpp): each box's edit-start rule (Enter), commit rule
// (Exit), key filter and refusal, bound from the table, and the parsed amount of every row ("Var" + its name).
#include "mainform/concern.h"
#include <QChar>
#include <QString>
#include <vector>

namespace mainform {

struct MoneyBox;

class MoneyFields : public Concern
{
public:
    explicit MoneyFields(Concerns &c);

    // Binds every box of the table: OnEnter to Enter, OnExit to Exit, OnKeyDown to EValidacarateresKeyDown where
    // the table says, OnRefused to the refusal of a bad amount.
    void bind();

    // The edit-start rule of a box: the text without " €" and blanks, shown as the edit text of its amount.
    void Enter(const QString &box);
    // The commit rule of a box: the amount parsed into its value and shown as the display text; a bad amount ends
    // as the table says (the error box or the silent abort). EOutros then runs the other-funding rule.
    void Exit(const QString &box);
    // Key filter of the amount boxes: digits, "," and "." pass, as do keys without a character; others abort.
    void EValidacarateresKeyDown(tv::Component *Sender, int &Key, QChar &KeyChar, Qt::KeyboardModifiers Shift);
    QString TrocaPontoVirg(const QString &Valor);

    // The parsed amount of a box, a total or an amount without a box, by its name ("EOutros"); a logic error
    // for any other name.
    double &value(const QString &name);
    double value(const QString &name) const;
    // A parsed amount by its field name ("VarETotal"); nullptr for an unknown name.
    const double *varField(const QString &fieldName) const;
    double *varField(const QString &fieldName);
    // The values of every input box back to 0 (the totals and the amounts without a box keep theirs).
    void clearInputValues();

private:
    // A text the box refused whole (a minus sign): the box's message for a bad amount, or its silent abort.
    void refused(const MoneyBox &box, const QString &text);

    std::vector<double> m_values; // one per row of the table, in the order of the rows' `declared`
};

} // namespace mainform
