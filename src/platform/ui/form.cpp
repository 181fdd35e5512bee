#include "form.h"
#include "application.h"
#include "guard.h"
#include <cassert>

namespace tv {

Form::Form(const QString &className, const QString &name) : m_className(className), m_name(name) {}

Form::~Form()
{
    // Children go before their parents; views are detached by their owners.
    m_byName.clear();
    m_order.clear();
    while (!m_owned.empty())
        m_owned.pop_back();
}

void Form::adopt(std::unique_ptr<Component> c)
{
    if (m_byName.contains(c->name()))
        throw std::logic_error("duplicate component " + c->name().toStdString() + " in " + m_name.toStdString());
    c->m_index = int(m_order.size());
    m_byName.insert(c->name(), c.get());
    m_order.push_back(c.get());
    m_owned.push_back(std::move(c));
    // A component's index is its place in the list, and the form owns every component of the list.
    assert(m_order.size() == m_owned.size() && m_order.back()->m_index == int(m_order.size()) - 1);
}

void Form::setCaption(const QString &c)
{
    m_caption = c;
    if (m_view)
        m_view->syncForm();
}

void Form::setClientWidth(int w)
{
    setClientSize(w, m_clientHeight);
}

void Form::setClientHeight(int h)
{
    setClientSize(m_clientWidth, h);
}

void Form::setClientSize(int w, int h)
{
    m_clientWidth = w;
    m_clientHeight = h;
    if (m_view)
        m_view->syncForm();
}

void Form::setModalResult(int r)
{
    m_modalResult = r;
    if (r != mrNone && isModal() && m_visible)
        close();
}

void Form::show()
{
    Application::instance().ensureView(*this);
    if (m_visible) {
        if (m_view)
            m_view->show();
        return;
    }
    m_visible = true;
    if (m_view)
        m_view->show();
    if (OnShow)
        OnShow(*this);
}

int Form::showModal()
{
    // Opened while the previous account's commands end: it belongs to one of them.
    if (sessionEnding())
        throw SessionEnded(true);
    Application::instance().ensureView(*this);
    m_modalResult = mrNone;
    m_visible = true;
    ++m_modalDepth;
    struct Leave
    {
        Form &f;
        ~Leave()
        {
            --f.m_modalDepth;
            f.m_visible = false;
        }
    } leave{*this};
    if (OnShow)
        OnShow(*this);
    if (!m_visible)
        return m_modalResult; // closed by its own show handler
    // A session that ended in its show handler and did not go on: the form does not run its loop, and the command
    // that opened it does not go on either.
    endModalIfSessionEnding();
    if (!m_visible)
        return m_modalResult;
    {
        const ModalLoopLevel level;
        if (m_view) {
            m_view->execModal();
        } else if (const auto &driver = Application::instance().modalDriver()) {
            driver(*this);
        } else {
            throw std::logic_error("modal form " + m_name.toStdString() + " shown without a view or a driver");
        }
    }
    // The run ended because the previous account's commands end: the one that opened it ends with them.
    endModalIfSessionEnding();
    return m_modalResult;
}

void Form::hide()
{
    if (!m_visible)
        return;
    m_visible = false;
    if (m_view)
        m_view->hide();
}

bool Form::close()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(*this, canClose);
    if (!canClose)
        return false;
    CloseAction action = CloseAction::Hide;
    if (OnClose)
        OnClose(*this, action);
    if (action == CloseAction::None)
        return false;
    if (isModal() && m_modalResult == mrNone)
        m_modalResult = mrCancel;
    bool wasModal = isModal();
    m_visible = false;
    if (m_view) {
        if (wasModal)
            m_view->endModal();
        else
            m_view->hide();
    }
    if (Application::instance().mainForm() == this)
        Application::instance().terminate();
    return true;
}

void Form::focusComponent(Component *c)
{
    assert(!c || &c->owner() == this);
    if (c == m_focused)
        return;
    Component *old = m_focused;
    m_focused = c;
    if (c)
        c->m_userInput = false;
    if (old) {
        old->m_userInput = false;
        old->leaving();
        if (old->OnExit)
            old->OnExit(*old);
    }
    if (c && m_focused == c) {
        if (c->OnEnter)
            c->OnEnter(*c);
        if (c->view())
            c->view()->focus();
    }
}

void Form::leaveFocused()
{
    Component *c = m_focused;
    if (!c)
        return;
    m_focused = nullptr;
    c->m_userInput = false;
    c->leaving();
    if (c->OnExit)
        c->OnExit(*c);
}

void Form::takeInFocused()
{
    if (m_focused && m_focused->m_userInput)
        leaveFocused();
}

void Form::takeInQuietly()
{
    if (m_focused && m_focused->m_userInput)
        m_focused->takeInQuietly();
}

void Form::activated()
{
    if (OnActivate)
        OnActivate(*this);
}

} // namespace tv
