#pragma once
// The toolbar command "Importar" and its run: the application the data service holds for the entity and the
// application year is read back into the form section by section, its documents downloaded into the entity's
// documents folder, then the submission line of the status bar. Reports in message boxes.
#include "mainform/concern.h"
#include <QStringList>

class ImportTest;

namespace mainform {

class Import : public Concern
{
public:
    explicit Import(Concerns &c) : Concern(c) {}

    void Image7Click();
    // The run of "Importar": the application submitted for the text of ENIF and vAno, read back into the form
    // section by section, its documents downloaded into the entity's documents folder.
    void Importar();
    // The decimal separator of the user's number format, as a one-character text.
    static QString SimboloDecimal();
    // An import run is under way (it processes pending messages between its calls).
    bool running() const { return m_running; }

private:
    friend class ::ImportTest;
    bool m_running = false;         // an import run is under way
    bool m_concluded = false;       // the last run found data and ended without an error
    int m_steps = 0;                // progress steps of the last run
    QStringList m_missingDocuments; // documents of the last run that were recorded but could not be fetched
    void advanceProgress();
    void setToolbarEnabled(bool ativa);
    bool importModality();
    bool importWorkSpaces();
    bool importActivities(int section);
    bool importJustification();
    bool importPreviousYearSupport();
    bool importOtherSupports();
    bool importBudgets();
    bool importSelfEvaluation();
    bool importIndicators();
    void applyRulesAfterSections();
    bool importDocuments();
    bool importDocument(const QString &record, int list, const QString &folder);
    bool importSubmission();
};

} // namespace mainform
