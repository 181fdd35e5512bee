#include "application.h"
#include "dialogs.h"
#include "guard.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <cassert>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tv {

Application &Application::instance()
{
    static Application a;
    return a;
}

void Application::registerForm(std::function<std::unique_ptr<Form>()> factory)
{
    m_factories.push_back(std::move(factory));
}

void Application::createForms()
{
    for (auto &factory : m_factories) {
        m_forms.push_back(factory());
        Form &f = *m_forms.back();
        if (f.OnCreate)
            f.OnCreate(f);
    }
    m_factories.clear();
}

void Application::ensureView(Form &form)
{
    if (!m_viewsOnShow || form.view() || !m_viewFactory)
        return;
    for (const auto &f : m_forms)
        if (f.get() == &form) {
            m_viewFactory->attach(form);
            return;
        }
}

Form *Application::findForm(const QString &name) const
{
    for (const auto &f : m_forms)
        if (f->name() == name)
            return f.get();
    return nullptr;
}

int Application::run()
{
    try {
        createForms();
    } catch (const SilentAbort &) {
        return 1;
    } catch (const std::exception &e) {
        dialogs().message(MessageKind::Fatal, messageOf(e));
        return 1;
    }
    Form *main = mainForm();
    if (!main)
        return 0;
    // The main window now; each other window once its form is first shown (ensureView), so that the start builds
    // no window that no one sees yet.
    if (m_viewFactory)
        m_viewFactory->attach(*main);
    m_viewsOnShow = m_viewFactory != nullptr;
    m_running = true;
    m_terminated = false;
    int exitCode = 0;
    bool fatal = false;
    // The first show runs inside the loop, so that closing from it ends the program cleanly. Its errors are shown
    // as everywhere else and the program goes on; only a fatal one ends it.
    QTimer::singleShot(0, [&]() {
        QString fatalMessage;
        guard([&]() {
            try {
                main->show();
            } catch (const FatalError &e) {
                fatal = true;
                fatalMessage = messageOf(e);
            }
        });
        if (fatal) {
            dialogs().message(MessageKind::Fatal, fatalMessage);
            QCoreApplication::exit(1);
            return;
        }
        if (m_terminated)
            QCoreApplication::exit(0);
    });
    exitCode = QCoreApplication::exec();
    m_running = false;
    m_viewsOnShow = false;
    return fatal ? 1 : exitCode;
}

// One wait of the user-interface thread: the windows are blocked from its start to its end.
class WaitScope
{
public:
    explicit WaitScope(Application &a) : m_app(a)
    {
        ++m_app.m_waits;
        if (m_app.m_waitView)
            m_app.m_waitView->begin();
    }
    ~WaitScope()
    {
        assert(m_app.m_waits > 0);
        if (m_app.m_waitView)
            m_app.m_waitView->end();
        --m_app.m_waits;
    }
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;

private:
    Application &m_app;
};

namespace {

// The threads that run the calls waited for. A thread is kept for the next wait, so that a call pays no thread start;
// a wait started while another one's thread works (a timer's call inside a wait) takes a thread of its own.
class Worker
{
public:
    Worker() : m_thread([this] { loop(); }) {}
    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    void run(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            // One call in flight: a worker is given a job only once it took the last one (whose end was waited for
            // before the worker went back to the idle ones), and never by its own thread.
            assert(!m_job && std::this_thread::get_id() != m_thread.get_id());
            m_job = std::move(job);
        }
        m_wake.notify_one();
    }

private:
    void loop()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || m_job; });
                if (!m_job)
                    return;
                job = std::move(m_job);
                m_job = nullptr;
            }
            job();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_job;
    bool m_stop = false;
    std::thread m_thread;
};

// Used only from the user-interface thread. The threads end with the application object, before Qt and the
// transport's libraries are taken down.
std::vector<std::unique_ptr<Worker>> &idleWorkers()
{
    static std::vector<std::unique_ptr<Worker>> idle;
    static const bool registered = [] {
        qAddPostRoutine([] { idleWorkers().clear(); });
        return true;
    }();
    (void)registered;
    return idle;
}

} // namespace

void Application::processMessages()
{
    const WaitScope wait(*this);
    QCoreApplication::processEvents();
}

bool Application::inputRefused(const QObject *target) const
{
    return m_waits > 0 && m_waitView && m_waitView->refuses(target);
}

bool Application::waitsInPlace() const
{
    const QCoreApplication *qapp = QCoreApplication::instance();
    return m_inPlace || !qapp || QThread::currentThread() != qapp->thread();
}

void Application::waitFor(const std::function<void()> &work)
{
    if (waitsInPlace()) {
        work();
        return;
    }
    // The idle workers belong to the user-interface thread; any other waits in place (waitsInPlace).
    assert(QThread::currentThread() == QCoreApplication::instance()->thread());
    std::vector<std::unique_ptr<Worker>> &idle = idleWorkers();
    std::unique_ptr<Worker> worker;
    if (idle.empty()) {
        worker = std::make_unique<Worker>();
    } else {
        worker = std::move(idle.back());
        idle.pop_back();
    }
    // The work's end, told by the worker: under the lock it says so and posts the loop's quit, and it touches nothing
    // of this stack once it has let the lock go.
    std::mutex mutex;
    bool ended = false;
    std::exception_ptr error;
    const auto hasEnded = [&] {
        std::lock_guard lock(mutex);
        return ended;
    };
    {
        const WaitScope wait(*this);
        QEventLoop loop;
        worker->run([&] {
            std::exception_ptr failure;
            try {
                work();
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(mutex);
            error = failure;
            ended = true;
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        // The loop also ends when the program quits, and no loop runs after that: the work, whose objects live on
        // this stack, is waited for here, the thread asleep until an event comes (the work's end posts one).
        while (!hasEnded())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // What the window system brought since the last turn is refused now, not acted on once the command ends.
        QCoreApplication::processEvents();
    }
    idle.push_back(std::move(worker));
    if (error)
        std::rethrow_exception(error);
}

void Application::terminate()
{
    m_terminated = true;
    if (m_running)
        QCoreApplication::exit(0);
}

void Application::reset()
{
    // The last created goes first, so that no form outlives one created before it.
    while (!m_forms.empty())
        m_forms.pop_back();
    m_factories.clear();
    m_terminated = false;
    m_running = false;
    m_viewsOnShow = false;
}

} // namespace tv
