/*
 * Routes every dialog request to one installed DialogService. When none is installed, requests go
 * to a console fallback that prints messages to standard error, answers each question "Não" and
 * cancels each file dialog. dialogs() reads the global pointer on every call, so an installed
 * service must outlive its installation. The scripted service records each request and pops
 * answers front first, answering false or cancel once a queue is empty.
 */
#include "dialogs.h"
#include "platform/report/prepared.h"
#include <cstdio>

namespace tv {

namespace {

// Used when no real service is installed (headless tools): prints what would be shown.
class ConsoleDialogService : public DialogService
{
public:
    void message(MessageKind, const QString &text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    bool question(const QString &text, const QuestionStyle &) override
    {
        std::fprintf(stderr, "%s [Não]\n", qPrintable(text));
        return false;
    }
    std::optional<QString> fileDialog(const FileDialogRequest &) override { return std::nullopt; }
    void openFolder(const QString &) override {}
    void openUrl(const QString &) override {}
    void previewReport(const report::PreparedReport &, const QString &) override {}
};

DialogService *g_service = nullptr;

} // namespace

DialogService &dialogs()
{
    // A function-local static, so the fallback is built on first use and dialogs() always has a
    // service to return.
    static ConsoleDialogService console;
    return g_service ? *g_service : console;
}

void setDialogService(DialogService *service)
{
    g_service = service;
}

void ScriptedDialogService::message(MessageKind kind, const QString &text)
{
    shown.push_back({kind, text});
}

bool ScriptedDialogService::question(const QString &text, const QuestionStyle &style)
{
    questions.push_back(text);
    questionStyles.push_back(style);
    if (duringQuestion)
        duringQuestion(text);
    if (answers.empty())
        return false;
    bool a = answers.front();
    answers.pop_front();
    return a;
}

std::optional<QString> ScriptedDialogService::fileDialog(const FileDialogRequest &request)
{
    fileRequests.push_back(request);
    if (files.empty())
        return std::nullopt;
    // A queued nullopt stands for a cancelled dialog: it is consumed like a chosen file, so the
    // next dialog takes the next entry.
    const bool chosen = files.front().has_value();
    const QString name = chosen ? *files.front() : QString();
    files.pop_front();
    if (!chosen)
        return std::nullopt;
    return name;
}

void ScriptedDialogService::previewReport(const report::PreparedReport &report, const QString &title)
{
    Preview p;
    p.title = title;
    for (int i = 0; i < report.pageCount(); ++i)
        p.pageTexts << report.pageText(i);
    previews.push_back(std::move(p));
}

QStringList ScriptedDialogService::texts() const
{
    QStringList out;
    for (const auto &s : shown)
        out << s.text;
    return out;
}

void ScriptedDialogService::clear()
{
    shown.clear();
    questions.clear();
    questionStyles.clear();
    answers.clear();
    files.clear();
    fileRequests.clear();
    folders.clear();
    urls.clear();
    previews.clear();
}

} // namespace tv
