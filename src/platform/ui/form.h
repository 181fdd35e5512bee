#pragma once
// A form: caption, its ordered component list, show/modal/close with their handlers.
#include "controls.h"
#include <QHash>
#include <memory>
#include <stdexcept>
#include <vector>

namespace tv {

enum class CloseAction { None, Hide, Free, Minimize };
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

class Form;

// The view side of a form (a Qt window in the running program; absent on headless forms).
class FormView
{
public:
    virtual ~FormView() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    // Runs a nested loop until the form closes.
    virtual void execModal() = 0;
    virtual void endModal() = 0;
    virtual void syncForm() = 0;
};

class Form
{
public:
    Form(const QString &className, const QString &name);
    virtual ~Form();
    Form(const Form &) = delete;
    Form &operator=(const Form &) = delete;

    const QString &className() const { return m_className; }
    const QString &name() const { return m_name; }
    const QString &caption() const { return m_caption; }
    void setCaption(const QString &c);

    // Design: creates a component at the end of the component list.
    template <class T, class... Args> T &create(Args &&...args)
    {
        auto c = std::make_unique<T>(*this, std::forward<Args>(args)...);
        T &ref = *c;
        adopt(std::move(c));
        return ref;
    }

    const std::vector<Component *> &components() const { return m_order; }
    int componentCount() const { return int(m_order.size()); }
    Component *find(const QString &name) const { return m_byName.value(name, nullptr); }
    template <class T> T *findAs(const QString &name) const { return dynamic_cast<T *>(find(name)); }
    // Looks a component up by name and kind; a missing one is a programming error.
    template <class T> T &get(const QString &name) const
    {
        T *c = findAs<T>(name);
        if (!c)
            throw std::logic_error("no component " + name.toStdString() + " of the expected kind in " +
                                   m_name.toStdString());
        return *c;
    }

    // Window geometry (client area).
    int clientWidth() const { return m_clientWidth; }
    int clientHeight() const { return m_clientHeight; }
    void setClientWidth(int w);
    void setClientHeight(int h);
    void setClientSize(int w, int h);
    bool maximized() const { return m_maximized; }
    void setMaximized(bool m) { m_maximized = m; }
    bool fixedSize() const { return m_fixedSize; }
    void setFixedSize(bool f) { m_fixedSize = f; }
    bool noBorderIcons() const { return m_noBorderIcons; }
    void setNoBorderIcons(bool b) { m_noBorderIcons = b; }
    bool stayOnTop() const { return m_stayOnTop; }
    void setStayOnTop(bool s) { m_stayOnTop = s; }
    // Whether Escape closes the form as its close box would (forms have no cancel key otherwise).
    bool escapeCloses() const { return m_escapeCloses; }
    void setEscapeCloses(bool e) { m_escapeCloses = e; }

    bool visible() const { return m_visible; }
    bool isModal() const { return m_modalDepth > 0; }
    int modalResult() const { return m_modalResult; }
    void setModalResult(int r);

    // Shows the form modelessly; the first show runs OnShow.
    void show();
    // Shows the form modally and returns when it closes; returns the modal result.
    int showModal();
    void hide();
    // Asks OnCloseQuery and OnClose; hides the form unless the action is None. Closing the main form ends the run.
    bool close();

    Component *focused() const { return m_focused; }
    void focusComponent(Component *c);
    // The focused control is left (its confirmation, then its exit handler) and no control counts as focused; an
    // error of those rules reaches the caller.
    void leaveFocused();
    // Before a command reads the form: when the user typed into the focused control, it is left by the same rules
    // as when the focus leaves it (its confirmation, then its exit handler), and it counts as left until the user
    // comes back to it (a key, a click, the focus returning from a dialog), which enters it again. Errors of those
    // rules reach the caller, so that the command does not run on a value the control refused.
    void takeInFocused();
    // The same for a timer: the focused control's own rules alone (Component::takeInQuietly), so that a tick never
    // shows anything nor changes what is being typed.
    void takeInQuietly();

    FormView *view() const { return m_view; }
    void setView(FormView *v) { m_view = v; }

    std::function<void(Form &)> OnCreate;
    std::function<void(Form &)> OnShow;
    std::function<void(Form &)> OnActivate;
    std::function<void(Form &, bool &canClose)> OnCloseQuery;
    std::function<void(Form &, CloseAction &)> OnClose;

    // Called by the view when the window became active.
    void activated();

private:
    void adopt(std::unique_ptr<Component> c);

    QString m_className;
    QString m_name;
    QString m_caption;
    std::vector<std::unique_ptr<Component>> m_owned;
    std::vector<Component *> m_order;
    QHash<QString, Component *> m_byName;
    int m_clientWidth = 640;
    int m_clientHeight = 480;
    bool m_maximized = false;
    bool m_fixedSize = false;
    bool m_noBorderIcons = false;
    bool m_stayOnTop = false;
    bool m_escapeCloses = false;
    bool m_visible = false;
    int m_modalDepth = 0;
    int m_modalResult = mrNone;
    Component *m_focused = nullptr;
    FormView *m_view = nullptr;
};

} // namespace tv
