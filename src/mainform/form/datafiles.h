#pragma once
// The local data file: "Gravar dados" (Gravacao, with GravaDados filling the hidden controls), "Abrir dados"
// (with CarregaDados rebuilding what the state file cannot hold) and "Novo"; what follows a state file applied
// (a data file opened, a session recovered) and what the user is told of what could not be read.
#include "mainform/concern.h"
#include <QStringList>

namespace tv {
struct FormStateFile;
struct StateFileResult;
} // namespace tv

namespace mainform {

class DataFiles : public Concern
{
public:
    explicit DataFiles(Concerns &c) : Concern(c) {}

    // "Gravar dados", "Abrir dados" and "Novo".
    void Image1Click();
    void Image2Click();
    void Image3Click();
    void Gravacao();
    void GravaDados();
    void CarregaDados();
    // What the user is told when some of a state file that was applied could not be read (empty when all came):
    // the lists, the amounts afterStateApplied could not read and the values the controls refused; `done` says what
    // was done with the file ("O ficheiro foi aberto").
    QString restoreWarning(const tv::FormStateFile &state, const tv::StateFileResult &applied,
                           const QStringList &amounts, const QString &done) const;
    // After a state file was applied (a data file opened, a session recovered): the amounts come back from their
    // texts, the totals, the grids' and lists' buttons, the self-evaluation and the banner follow them; with
    // reapplyKind the layout of the signed-in kind is applied again first (a file may be of the other kind).
    // Returns the amounts whose text could not be read: they keep that text, with the value 0.
    QStringList afterStateApplied(bool reapplyKind);

    bool vsubm = false; // the save dialog is shown for a submission

private:
    // A field as the user knows it: its hint (as the validation names it), else its caption; an amount of the
    // budget with its year.
    QString shownFieldName(const tv::Component &c) const;
    void restoreDerivedCaptions();
};

} // namespace mainform
