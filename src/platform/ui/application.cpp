#include "application.h"
#include "dialogs.h"
#include "guard.h"
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <exception>
#include <memory>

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

namespace {

// While the program waits (a long run between its calls, a call waited for on a worker thread) its windows take no
// input: what the user gives them meanwhile is dropped, never kept to be acted on once the wait is over. A window
// closed from its frame is refused the same way.
class DropInput : public QObject
{
public:
    DropInput()
    {
        if (QCoreApplication *qapp = QCoreApplication::instance())
            qapp->installEventFilter(this);
    }
    ~DropInput() override
    {
        if (QCoreApplication *qapp = QCoreApplication::instance())
            qapp->removeEventFilter(this);
    }
    DropInput(const DropInput &) = delete;
    DropInput &operator=(const DropInput &) = delete;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        case QEvent::Close:
            if (!e->spontaneous())
                return false;
            e->ignore();
            return true;
        default:
            return false;
        }
    }
};

} // namespace

void Application::processMessages()
{
    const DropInput drop;
    QCoreApplication::processEvents();
}

void Application::waitFor(const std::function<void()> &work)
{
    QCoreApplication *qapp = QCoreApplication::instance();
    if (!qapp || QThread::currentThread() != qapp->thread()) {
        work();
        return;
    }
    std::exception_ptr error;
    std::atomic<bool> done = false;
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create([&]() {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        // Queued to the waiting thread: a work that ends before the loop runs still ends it.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    }));
    worker->start();
    // A loop ended early (the program quitting) goes on waiting: the work's objects live on this stack.
    const DropInput drop;
    while (!done)
        loop.exec();
    worker->wait();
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
