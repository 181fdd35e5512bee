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
#include <optional>
#include <thread>
#include <vector>
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <immintrin.h>
#endif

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

// How long a wait looks for its work's end before it turns the event loop at all: a call answered in this time
// (a server on the same machine) is over before a person could see the window wait, as any short work of this
// thread would be.
constexpr int kQuickWaitUs = 250;
// For this long a wait goes on looking for its work's end between turns of the event loop that do not sleep, every
// kTurnUs: the windows are drawn and refuse input as in a sleeping loop, while the work's end is seen at once instead
// of after the wake-up of a sleeping thread (tens of microseconds on a virtual machine, which a call to a server
// nearby would pay every time). Past it the loop sleeps until the work has ended.
constexpr int kLookingWaitUs = 3000;
constexpr int kTurnUs = 200;
// How long a worker looks for the next call before it sleeps: the calls of a command follow one another with some of
// the window thread's own work between them, and a worker that still looks takes the next one with no wake-up.
constexpr int kWorkerSpinUs = 2000;
// For this long a spinning thread only pauses the processor between looks, which sees the other thread's word
// within a fraction of a microsecond; past it, it yields the processor between looks, so that a small machine's
// other threads (the worker's, a server's on the same machine) are not kept waiting by it.
constexpr int kPauseSpinUs = 20;

void relax()
{
#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Looks at ready() until it holds or the time is up; whether it holds.
template <typename Ready> bool spinFor(int us, Ready ready)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point paused = start + std::chrono::microseconds(std::min(us, kPauseSpinUs));
    const Clock::time_point end = start + std::chrono::microseconds(us);
    Clock::time_point now = start;
    for (unsigned looks = 1; !ready(); ++looks) {
        if (now < paused) {
            relax();
            // A pause is far shorter than a reading of the clock.
            if (looks % 16 == 0)
                now = Clock::now();
        } else {
            std::this_thread::yield();
            now = Clock::now();
        }
        if (now >= end)
            return ready();
    }
    return true;
}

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
            spinFor(kWorkerSpinUs, [this] { return m_ready.load(std::memory_order_acquire); });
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
    // The work's end and the wait meet through one word: the worker tells the loop to quit only once the wait has
    // gone into a sleeping loop, so a call that ends while the wait looks costs neither a posted event nor a wake-up.
    enum Phase : int { Looking, Looping, Done };
    std::exception_ptr error;
    std::atomic<int> phase = Looking;
    std::atomic<bool> told = false;
    std::optional<QEventLoop> loop; // made only for a wait that goes into it
    worker->run([&]() {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        if (phase.exchange(Done) == Looping)
            QMetaObject::invokeMethod(&*loop, &QEventLoop::quit, Qt::QueuedConnection);
        told.store(true, std::memory_order_release);
    });
    const auto ended = [&] { return phase.load(std::memory_order_acquire) == Done; };
    const auto start = std::chrono::steady_clock::now();
    if (!spinFor(kQuickWaitUs, ended)) {
        const WaitScope wait(*this);
        const auto looking = start + std::chrono::microseconds(kLookingWaitUs);
        do
            QCoreApplication::processEvents();
        while (!spinFor(kTurnUs, ended) && std::chrono::steady_clock::now() < looking);
        if (!ended()) {
            loop.emplace();
            int expected = Looking;
            if (phase.compare_exchange_strong(expected, Looping)) {
                // A loop ended early (the program quitting, a nested wait's quit) goes on waiting: the work's
                // objects live on this stack.
                while (!ended())
                    loop->exec();
            }
        }
        // What the window system brought since the last turn is refused now, not acted on once the command ends.
        QCoreApplication::processEvents();
    }
    // The worker touches nothing of this stack once it has told.
    while (!told.load(std::memory_order_acquire))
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
    m_viewsOnShow = false;
}

} // namespace tv
