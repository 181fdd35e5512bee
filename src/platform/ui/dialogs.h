#pragma once
// The dialog service: every message box, question, file dialog and shell open goes through it, so tests can script
// the answers and read what was shown.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace tv::report {
class PreparedReport;
}

namespace tv {

enum class MessageKind { Plain, Information, Warning, Error, Fatal };

// How a "Sim"/"Não" question looks: its icon and the button Enter answers while no button has the focus.
struct QuestionStyle
{
    enum Default { Yes, No };
    MessageKind icon = MessageKind::Warning;
    Default defaultButton = Yes;
};

struct FileDialogRequest
{
    bool save = false;
    QString title;
    QString filter;     // "Data|*.dat" form: description|patterns pairs
    QString defaultExt; // ".dat"
    QString initialDir;
    QString fileName;
    bool overwritePrompt = false;
};

class DialogService
{
public:
    virtual ~DialogService() = default;
    // A message box with a single OK button.
    virtual void message(MessageKind kind, const QString &text) = 0;
    // A confirmation with "Sim" and "Não"; true for "Sim". Escape and the close box answer "Não".
    virtual bool question(const QString &text, const QuestionStyle &style) = 0;
    virtual std::optional<QString> fileDialog(const FileDialogRequest &request) = 0;
    virtual void openFolder(const QString &path) = 0;
    virtual void openUrl(const QString &url) = 0;
    // The modal preview of prepared report pages, from which the user can print them or save them as PDF.
    virtual void previewReport(const report::PreparedReport &report, const QString &title) = 0;
};

DialogService &dialogs();
// Installs a service (not owned); nullptr restores the default one.
void setDialogService(DialogService *service);

// Records everything shown; answers from queues (questions answer false and file dialogs cancel when empty).
class ScriptedDialogService : public DialogService
{
public:
    struct Shown
    {
        MessageKind kind;
        QString text;
    };
    void message(MessageKind kind, const QString &text) override;
    bool question(const QString &text, const QuestionStyle &style) override;
    std::optional<QString> fileDialog(const FileDialogRequest &request) override;
    void openFolder(const QString &path) override { folders.push_back(path); }
    void openUrl(const QString &url) override { urls.push_back(url); }
    void previewReport(const report::PreparedReport &report, const QString &title) override;

    std::vector<Shown> shown;
    QStringList questions;
    std::vector<QuestionStyle> questionStyles; // one per question, in order
    std::deque<bool> answers;
    // Runs while each question is shown, before it is answered (what the windows show meanwhile).
    std::function<void(const QString &)> duringQuestion;
    std::deque<std::optional<QString>> files;
    std::vector<FileDialogRequest> fileRequests;
    QStringList folders;
    QStringList urls;
    // Each preview asked for: its title and the text of each page.
    struct Preview
    {
        QString title;
        QStringList pageTexts;
    };
    std::vector<Preview> previews;

    QStringList texts() const;
    void clear();
};

// Installs a scripted service for the lifetime of the object.
class ScopedScriptedDialogs : public ScriptedDialogService
{
public:
    ScopedScriptedDialogs() { setDialogService(this); }
    ~ScopedScriptedDialogs() override { setDialogService(nullptr); }
};

} // namespace tv
