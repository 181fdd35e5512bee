// The components without a view of their own: timers and the open and save dialogs.
#include "application.h"
#include "controls.h"
#include "dialogs.h"
#include "form.h"
#include "guard.h"
#include <QTimer>

namespace tv {

// ---- Timer

struct Timer::Impl
{
    QTimer timer;
};

Timer::Timer(Form &owner, const QString &name, Component *parent)
    : Component(owner, QStringLiteral("TTimer"), name, parent), m_impl(new Impl)
{
    QObject::connect(&m_impl->timer, &QTimer::timeout, [this]() {
        // Ticks reach the program only while the application runs its loop; they read what the focused box shows.
        if (Application::instance().running() && OnTimer)
            guard([this]() {
                Component::owner().takeInQuietly();
                tick();
            });
    });
    update();
}

Timer::~Timer()
{
    delete m_impl;
}

void Timer::setInterval(int ms)
{
    m_interval = ms;
    update();
}

void Timer::setTimerEnabled(bool e)
{
    m_active = e;
    update();
}

void Timer::update()
{
    if (m_active && m_interval > 0)
        m_impl->timer.start(m_interval);
    else
        m_impl->timer.stop();
}

// ---- File dialogs

FileDialog::FileDialog(Form &owner, const QString &className, const QString &name, Component *parent)
    : Component(owner, className, name, parent)
{
}

bool FileDialog::isSave() const
{
    return className() == QStringLiteral("TSaveDialog");
}

bool FileDialog::execute()
{
    FileDialogRequest r;
    r.save = isSave();
    r.title = m_title;
    r.filter = m_filter;
    r.defaultExt = m_defaultExt;
    r.initialDir = m_initialDir;
    r.fileName = m_fileName;
    r.overwritePrompt = m_overwritePrompt;
    auto chosen = dialogs().fileDialog(r);
    if (!chosen)
        return false;
    m_fileName = *chosen;
    return true;
}

} // namespace tv
