#pragma once
// The application object: forms registered in order, created in that order by run(), the main form shown, the
// event loop run until the main form closes.
#include "form.h"
#include <functional>
#include <memory>
#include <vector>

namespace tv {

class ViewFactory
{
public:
    virtual ~ViewFactory() = default;
    virtual void attach(Form &form) = 0;
};

class Application
{
public:
    static Application &instance();

    // Registers a form for creation; `slot` receives the instance when it is created.
    template <class T> void createForm(T *&slot)
    {
        m_factories.push_back([&slot, this]() {
            auto f = std::make_unique<T>();
            slot = f.get();
            return std::unique_ptr<Form>(std::move(f));
        });
    }
    void registerForm(std::function<std::unique_ptr<Form>()> factory);

    // Creates every registered form in order (their creation handlers included), without views.
    void createForms();
    // createForms, attach views, show the main form, first show queued in the loop, run until it closes.
    // Returns the exit code: 0 after a normal close, 1 after an error escaping creation or the first show.
    int run();

    Form *mainForm() const { return m_forms.empty() ? nullptr : m_forms.front().get(); }
    const std::vector<std::unique_ptr<Form>> &forms() const { return m_forms; }
    Form *findForm(const QString &name) const;

    // Processes pending messages (long runs); user input given meanwhile is dropped.
    void processMessages();
    // Runs blocking work (a service call) on a worker thread while this thread goes on processing pending messages,
    // so that the windows repaint and the timers tick while a slow peer is waited for; user input given meanwhile is
    // dropped, never acted on after the wait. The
    // work's error is rethrown here. Without an event loop to run (no application object, or called off the
    // application's thread) the work runs in place.
    void waitFor(const std::function<void()> &work);
    void terminate();
    bool terminated() const { return m_terminated; }
    bool running() const { return m_running; }

    void setViewFactory(ViewFactory *f) { m_viewFactory = f; }
    ViewFactory *viewFactory() const { return m_viewFactory; }

    // Headless modal forms: the driver plays the user's part and must close the form. Tests install one.
    using ModalDriver = std::function<void(Form &)>;
    void setModalDriver(ModalDriver d) { m_modalDriver = std::move(d); }
    const ModalDriver &modalDriver() const { return m_modalDriver; }

    // Drops every form, the last created first (at the end of the program, and in tests); their views must be
    // gone before.
    void reset();

private:
    std::vector<std::function<std::unique_ptr<Form>()>> m_factories;
    std::vector<std::unique_ptr<Form>> m_forms;
    ViewFactory *m_viewFactory = nullptr;
    ModalDriver m_modalDriver;
    bool m_terminated = false;
    bool m_running = false;
};

inline Application &app() { return Application::instance(); }

} // namespace tv
