#include "busy.h"

#include "platform/ui/application.h"

#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QInputEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <vector>

namespace tv {

namespace {

// A wait that lasts this long shows the wait cursor and the busy window: a quick call makes nothing flicker.
constexpr int kLastingWaitMs = 150;

// What the window system and Qt count as a person's input to a window.
bool isInput(const QEvent *e)
{
    if (dynamic_cast<const QInputEvent *>(e) || dynamic_cast<const QDropEvent *>(e))
        return true;
    switch (e->type()) {
    case QEvent::InputMethod:
    case QEvent::DragLeave:
    case QEvent::Shortcut:
    case QEvent::WhatsThis:
    case QEvent::QueryWhatsThis:
        return true;
    case QEvent::Close:
        return e->spontaneous();
    default:
        return false;
    }
}

QWindow *topWindowOf(const QObject *o)
{
    if (!o)
        return nullptr;
    QWindow *w = nullptr;
    if (o->isWidgetType()) {
        const QWidget *top = static_cast<const QWidget *>(o)->window();
        w = top->windowHandle();
        if (!w)
            if (const QWidget *native = top->nativeParentWidget())
                w = native->windowHandle();
    } else if (o->isWindowType()) {
        w = const_cast<QWindow *>(static_cast<const QWindow *>(o));
    }
    while (w && w->parent())
        w = w->parent();
    return w;
}

// A wait that lasts shows one of these: an application-modal window, one pixel, off every screen, transparent for
// input, never activated, bypassing the window manager. Qt then blocks every window shown before it, as a modal dialog
// would (mouse, keys, wheel, touch, drops, the frame's close box), while the blocked windows are still drawn. It is
// not shown while a window opened during the wait is up, which then takes its input.
class BusyWindow : public QWindow
{
public:
    BusyWindow()
    {
        // A tooltip's type: no platform activates it when it shows, so the window the person works in stays the
        // active one, its focus where it was.
        setFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                 Qt::BypassWindowManagerHint | Qt::X11BypassWindowManagerHint);
        setModality(Qt::ApplicationModal);
        setGeometry(-32000, -32000, 1, 1);
        setObjectName(QStringLiteral("tvBusy"));
    }
};

// From its first moment a wait refuses, in an application event filter, every input to the windows that were on
// screen when it began, whatever way the input comes (the window system, an input method, a drop, an event sent to
// a widget). A wait that lasts also shows the wait cursor and a busy window, so that the window system and Qt count
// the windows as blocked too. A quick call pays neither: blocking every window makes Qt visit every widget twice.
class QtWaitView : public QObject, public WaitView
{
public:
    QtWaitView()
    {
        m_lasting.setSingleShot(true);
        m_lasting.setInterval(kLastingWaitMs);
        QObject::connect(&m_lasting, &QTimer::timeout, &m_lasting, [this] { lasts(); });
    }

    void begin() override
    {
        Level level;
        for (QWindow *w : QGuiApplication::topLevelWindows())
            if (w->isVisible() && w->objectName() != QLatin1String("tvBusy"))
                level.blocked.push_back(w);
        if (m_levels.empty())
            qApp->installEventFilter(this);
        m_levels.push_back(std::move(level));
        // A long run is many short waits one after the other: its time counts from the first.
        if (!m_lasting.isActive() && !m_cursorShown)
            m_lasting.start();
    }

    void end() override
    {
        if (m_levels.empty())
            return;
        Level level = std::move(m_levels.back());
        m_levels.pop_back();
        if (level.window) {
            level.window->setVisible(false);
            m_spare.push_back(std::move(level.window));
        }
        if (m_levels.empty()) {
            qApp->removeEventFilter(this);
            // The run is over once the program's loop turns with no wait under way (the next call of a long run
            // comes before that).
            QTimer::singleShot(0, this, [this] {
                if (!m_levels.empty())
                    return;
                m_lasting.stop();
                if (m_cursorShown) {
                    m_cursorShown = false;
                    QGuiApplication::restoreOverrideCursor();
                }
            });
        }
    }

    bool refuses(const QObject *target) const override
    {
        if (m_levels.empty())
            return false;
        QWindow *top = topWindowOf(target);
        if (!top || top->objectName() == QLatin1String("tvBusy"))
            return true;
        // A window opened during the innermost wait (a dialog a timer opened) takes its input.
        for (const QPointer<QWindow> &w : m_levels.back().blocked)
            if (w == top)
                return true;
        return false;
    }

    // The busy windows go before the application object (and the platform under them).
    void destroyWindows()
    {
        m_spare.clear();
        for (Level &l : m_levels)
            l.window.reset();
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (!isInput(e) || !refuses(o))
            return false;
        e->ignore();
        return true;
    }

private:
    struct Level
    {
        std::vector<QPointer<QWindow>> blocked; // on screen when the wait began
        std::unique_ptr<BusyWindow> window;
    };

    // The innermost wait lasts: the pointer shows it, and its windows are blocked for the window system too, unless
    // a window opened during the wait is up (its own loop runs now, and it must take its input).
    void lasts()
    {
        if (m_levels.empty())
            return;
        if (!m_cursorShown) {
            m_cursorShown = true;
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        }
        Level &level = m_levels.back();
        if (level.window || level.blocked.empty())
            return;
        for (QWindow *w : QGuiApplication::topLevelWindows())
            if (w->isVisible() && w->objectName() != QLatin1String("tvBusy") &&
                std::find(level.blocked.begin(), level.blocked.end(), w) == level.blocked.end())
                return;
        if (m_spare.empty()) {
            level.window = std::make_unique<BusyWindow>();
        } else {
            level.window = std::move(m_spare.back());
            m_spare.pop_back();
        }
        level.window->setVisible(true);
    }

    std::vector<Level> m_levels;
    std::vector<std::unique_ptr<BusyWindow>> m_spare;
    QTimer m_lasting;
    bool m_cursorShown = false;
};

QtWaitView *g_waitView = nullptr;
QtMessageHandler g_previousHandler = nullptr;

// A click on a window the busy state blocks makes Qt hand the focus to the modal window, which refuses it by design
// and Qt says so each time; that is the block working, not a fault worth a line of output.
void quietBusyFocus(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("requestActivate() called for")) &&
        message.contains(QLatin1String("tvBusy")))
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    else
        qt_message_output(type, context, message);
}

} // namespace

void installWaitView()
{
    if (g_waitView || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    g_waitView = new QtWaitView;
    app().setWaitView(g_waitView);
    g_previousHandler = qInstallMessageHandler(quietBusyFocus);
    // Taken down with the application object, while its platform is still there.
    qAddPostRoutine([] {
        qInstallMessageHandler(g_previousHandler);
        app().setWaitView(nullptr);
        g_waitView->destroyWindows();
        delete g_waitView;
        g_waitView = nullptr;
    });
}

bool inputRefused(const QObject *target)
{
    return app().inputRefused(target);
}

} // namespace tv
