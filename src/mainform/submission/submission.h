#pragma once
// The submission of the application being edited: the checks before anything is sent, the busy state of the
// toolbar, the progress bar, every call of both services in a fixed order with one error handler, the documents,
// the closing and the receipt.
#include "mainform/concern.h"
#include <QStringList>
#include <functional>

class SubmissionTest;

namespace mainform {

class Submission : public Concern
{
public:
    explicit Submission(Concerns &c) : Concern(c) {}

    // The toolbar command "Submeter": the service settings, the application period, the program version and the
    // validation before the run; the receipt after it; and the toolbar given back whatever happens once the run
    // has taken it.
    void Image6Click();
    // Sends the application being edited (its one caller is Image6Click): the checks, the forced local save, then
    // every call of both services in a fixed order, the documents and the closing. Its outcome is the text of LInfo
    // (empty on failure); it leaves the busy state on for its caller to end.
    void Submeter();

private:
    friend class ::SubmissionTest;
    bool m_submissionBusy = false; // the toolbar and the sign-in button are taken by a submission
    std::function<void(tv::Form &, bool &)> m_closeQueryOutsideSubmission;
    void submissionBusy();
    void submissionIdle();
    void submissionProgress();
    void submitEntity();
    void submitWorkSpaces(qint32 ano);
    void submitLists(qint32 ano);
    void submitSupports(qint32 ano);
    void submitBudget(qint32 ano);
    void submitSelfEvaluation(qint32 ano);
    void submitIndicators(qint32 ano);
    void submitDocuments(qint32 ano);
    void submitClosing(qint32 ano);
    // Prints the receipt into the working folder, uploads and records it; answers its file name.
    QString submitReceipt();
    // What the attached files exceed of the limits the form knows (one line each); empty when nothing.
    QStringList attachmentsOverLimits() const;
};

} // namespace mainform
