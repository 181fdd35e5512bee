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

// The window side of a wait: while the program waits for a call (or between the calls of a long run) its windows
// refuse input as a whole, as under an application-modal busy state, and show that the program works. The Qt views
// install one; headless there is nothing to block. Each wait, nested ones too, calls begin() and then end().
class WaitView
{
public:
    virtual ~WaitView() = default;
    virtual void begin() = 0;
    virtual void end() = 0;
    // Whether input to this object (a widget, a window) is refused now: it is not in a window opened during the
    // innermost wait (a dialog a timer opened meanwhile takes its input as always).
    virtual bool refuses(const QObject *target) const = 0;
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
    // createForms, attach the main form's view, show the main form, first show queued in the loop, run until it
    // closes. Returns the exit code: 0 after a normal close, 1 after an error escaping creation or the first show.
    int run();
    // The view of a form of this application that has none: run() builds the main window at once and every other
    // form's window when the form is first shown (Form::show and showModal ask here before anything of the show),
    // since no one sees it before. Does nothing for a form with a view, or outside run().
    void ensureView(Form &form);

    Form *mainForm() const { return m_forms.empty() ? nullptr : m_forms.front().get(); }
    const std::vector<std::unique_ptr<Form>> &forms() const { return m_forms; }
    Form *findForm(const QString &name) const;

    // Processes pending messages between the calls of a long run, as a wait: the windows are drawn and the timers
    // tick, and no input reaches the program's windows (see waitFor).
    void processMessages();
    // Runs blocking work (a service call) on a kept worker thread while this thread sleeps in an event loop until the
    // work posts its end, so that the windows are drawn and the timers tick while a slow peer is waited for.
    // Meanwhile the program's windows refuse input as a whole (the WaitView), so nothing given to them is acted on,
    // during the wait or after it; a dialog opened during the wait (by a timer) takes its input. The work's error is
    // rethrown here. A wait under way when the program quits goes on, asleep, until its work has ended. Without an
    // event loop to run (no application object, or called off the application's thread) the work runs in place.
    void waitFor(const std::function<void()> &work);
    // Whether waitFor runs its work in place (no application object, off its thread, or asked for).
    bool waitsInPlace() const;
    // Runs every wait's work in place, blocking, as calls once ran: for measuring what the wait costs (bench/).
    void setWaitsInPlace(bool inPlace) { m_inPlace = inPlace; }
    // Whether a wait is under way on the user-interface thread.
    bool waiting() const { return m_waits > 0; }
    // Whether user input to this object must be refused: a wait is under way and the object's window is one the
    // wait blocks. Every entry of user input from the views asks here before it reaches a handler.
    bool inputRefused(const QObject *target) const;
    void setWaitView(WaitView *v) { m_waitView = v; }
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
    bool m_viewsOnShow = false; // run() gives a secondary form its view when the form is first shown
    WaitView *m_waitView = nullptr;
    int m_waits = 0;
    bool m_inPlace = false;

    friend class WaitScope;
};

inline Application &app()
{
    return Application::instance();
}

} // namespace tv
