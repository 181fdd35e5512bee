#pragma once
// The main window's life cycle: creation, first show (working folder, running marker, recovery of an interrupted
// session, version check, sign-in offer), activation and close (save offer, clean-up); the status clock, the
// auto-save into the working folder's recovery files, and the top tabs that always open on their first page.
#include "mainform/concern.h"
#include <memory>

class ImportTest;
class PrintingTest;
class SubmissionTest;
class QLockFile;

namespace mainform {

class Lifecycle : public Concern
{
public:
    explicit Lifecycle(Concerns &c) : Concern(c) {}

    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose(tv::CloseAction &Action);
    void Timer1Timer();
    void TAutoSave_RecoverTimer();
    void TC1Change();

    // The program's version text ("2.0.1.9").
    QString GetAppVersionStr() const;
    // The working folder of a year: documents folder, "TessariaVavevide", the year, with a trailing separator.
    static QString workingFolderOfYear(qint16 Ano);
    // The working folder of the run (rcvpath); empty before the first show.
    const QString &workingFolder() const { return rcvpath; }
    void showBanner();
    bool askYesNo(const QString &question, bool enlarged = false);
    // Restores the form from a state file written by the auto-save (the recovery at start, the import's way
    // back). With keepUnreadable (the working folder's own recovery file) a file or list that could not be read is
    // moved to names of its own in the working folder first, where the auto-save never writes, and the message
    // says where; answers false when it had to stay in place (the move failed), so that nothing writes over it.
    bool recoverSession(const QString &recovery, bool keepUnreadable = false);
    // Offers the download of a newer published version.
    void offerUpdate(const QString &published);

private:
    friend class ::ImportTest;
    friend class ::PrintingTest;
    friend class ::SubmissionTest;
    QString rcvpath;              // working folder of the year, with a trailing separator
    bool m_autoSaveArmed = false; // the first show has settled the recovery files
    // Held from the first show to the end: one running program per working folder.
    std::shared_ptr<QLockFile> m_instanceLock;
    bool m_otherInstance = false; // another program holds the working folder: this one touches none of its files
    // Moves a recovery file and its dataset folder to names of their own beside them ("recover-danificado-" and the
    // time); answers the file's new path, empty when nothing could be moved.
    QString keepUnreadableRecovery(const QString &recovery);
    void cleanWorkingFolder();
};

} // namespace mainform
