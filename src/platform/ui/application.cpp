#include "application.h"
#include "dialogs.h"
#include "guard.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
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
    if (m_viewFactory)
        for (auto &f : m_forms)
            m_viewFactory->attach(*f);
    Form *main = mainForm();
    if (!main)
        return 0;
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

// How long a wait looks for its work's end before it runs the event loop.
constexpr int kQuickWaitUs = 250;
// How long a worker looks for the next call before it sleeps: the calls of a long run follow one another.
constexpr int kWorkerSpinUs = 200;

// The threads that run the calls waited for. A thread is kept for the next wait, so that a call pays no thread start
// and keeps its own libcurl handle; a wait started while another one's thread works (a timer's call inside a wait)
// takes a thread of its own.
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
            m_job = std::move(job);
            m_ready = true;
        }
        m_wake.notify_one();
    }

private:
    void loop()
    {
        for (;;) {
            std::function<void()> job;
            const auto spin = std::chrono::steady_clock::now() + std::chrono::microseconds(kWorkerSpinUs);
            while (!m_ready && std::chrono::steady_clock::now() < spin)
                std::this_thread::yield();
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || m_job; });
                m_ready = false;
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
    std::atomic<bool> m_ready = false; // a job is there (read without the lock while the worker spins)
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
    std::vector<std::unique_ptr<Worker>> &idle = idleWorkers();
    std::unique_ptr<Worker> worker;
    if (idle.empty()) {
        worker = std::make_unique<Worker>();
    } else {
        worker = std::move(idle.back());
        idle.pop_back();
    }
    std::exception_ptr error;
    std::atomic<bool> done = false;
    std::atomic<bool> told = false;
    QEventLoop loop;
    worker->run([&]() {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        // Queued to the waiting thread: a work that ends before the loop runs still ends it.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        told = true;
    });
    // A call answered at once (a server on the same machine) is not worth a turn of the loop: no person can give
    // input in that time. Past it the windows are blocked and the loop runs until the work has ended.
    const auto quick = std::chrono::steady_clock::now() + std::chrono::microseconds(kQuickWaitUs);
    while (!done && std::chrono::steady_clock::now() < quick)
        std::this_thread::yield();
    if (!done) {
        const WaitScope wait(*this);
        // A loop ended early (the program quitting, a nested wait's quit) goes on waiting: the work's objects live
        // on this stack.
        while (!done)
            loop.exec();
    }
    // The worker touches nothing of this stack once it has told the loop.
    while (!told)
        std::this_thread::yield();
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
}

} // namespace tv
