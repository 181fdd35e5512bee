#pragma once
// Qt views of the components: one window per form, one widget per visual component. User input comes back to the
// components as user-originated calls, always through the guard. The window is formwindow.cpp; the views are made by
// family (editviews, buttonviews, listviews, containerviews) on the base they share (viewbase.h, layout.h).
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

class QWidget;

class QDialog;

namespace tv {

class QtViewFactory : public ViewFactory
{
public:
    QtViewFactory();
    void attach(Form &form) override;
};

// The real dialogs (message boxes, "Sim"/"Não" questions, file dialogs, shell opens).
class QtDialogService : public DialogService
{
public:
    void message(MessageKind kind, const QString &text) override;
    bool question(const QString &text, const QuestionStyle &style) override;
    std::optional<QString> fileDialog(const FileDialogRequest &request) override;
    void openFolder(const QString &path) override;
    void openUrl(const QString &url) override;
    void previewReport(const report::PreparedReport &report, const QString &title) override;
};

// Runs a Qt dialog's own loop as a modal run of the program (ModalLoopLevel): when the previous account's commands
// end inside it, it closes and throws SessionEnded(true), so that the command that opened it ends too.
int runModal(QDialog &dialog);

// Installs the pt_PT translation of Qt's own texts and the Portuguese locale.
void installPortuguese();

// The window of a form once a view is attached (tests and screenshots).
QWidget *windowOf(Form &form);
// The widget of a component once a view is attached.
QWidget *widgetOf(Component &c);
// Destroys every form's window, so that the views go before their forms and before the Qt application object.
void destroyWindows();

} // namespace tv
