#include "viewbase.h"
#include "busy.h"
#include "layout.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/guard.h"
#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cassert>

namespace tv::views {

namespace {

// The control whose taking of the focus was refused by the control it was to leave: its click does nothing.
const QObject *g_refusedClick = nullptr;
int g_codeDepth = 0;

// A control the focus is in is entered when it gets the focus, and again when the user comes back to it after a
// command took its text in (Form::takeInFocused) while the focus stayed. When the control being left refuses its
// value (its confirmation or its exit handler fails), the click that took the focus away does nothing.
struct FocusFilter : QObject
{
    bool eventFilter(QObject *o, QEvent *e) override
    {
        const bool back = (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress) &&
                          static_cast<QWidget *>(o)->hasFocus();
        if (e->type() != QEvent::FocusIn && !back)
            return false;
        // A window a wait blocks runs no handler; the control is entered when the user comes back to it.
        if (inputRefused(o))
            return false;
        auto *c = static_cast<Component *>(o->property("tvComponent").value<void *>());
        if (!c || !c->canFocus() || c->owner().focused() == c)
            return false;
        g_refusedClick = nullptr;
        Component *left = c->owner().focused();
        // The focus stays where the user put it; only the click that moved it is dropped.
        if (left && !guard([&]() { c->owner().leaveFocused(); }))
            g_refusedClick = o;
        guard([c]() { c->owner().focusComponent(c); });
        return false;
    }
};

FocusFilter &focusFilter()
{
    static FocusFilter f;
    return f;
}

} // namespace

std::unordered_map<const Form *, QWidget *> &windows()
{
    static std::unordered_map<const Form *, QWidget *> w;
    return w;
}

std::unordered_map<const Component *, QWidget *> &widgets()
{
    static std::unordered_map<const Component *, QWidget *> w;
    return w;
}

CodeDriven::CodeDriven()
{
    ++g_codeDepth;
}

CodeDriven::~CodeDriven()
{
    --g_codeDepth;
}

bool codeDriven()
{
    return g_codeDepth != 0;
}

bool refusedClick(const QObject *w)
{
    if (g_refusedClick != w)
        return false;
    g_refusedClick = nullptr;
    return true;
}

QString display(const QString &t)
{
    QString s = t;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

void applyColor(QWidget *w, QPalette::ColorRole role, const QColor &c)
{
    QPalette p = w->palette();
    const QPalette platform = QApplication::palette();
    const auto wanted = [&](QPalette::ColorGroup g) {
        return c.isValid() && g != QPalette::Disabled ? c : platform.color(g, role);
    };
    const QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};
    // Most controls keep the platform's colours: giving them the same again would cost a palette change each.
    if (std::all_of(std::begin(groups), std::end(groups), [&](auto g) { return p.color(g, role) == wanted(g); }))
        return;
    for (const QPalette::ColorGroup g : groups)
        p.setColor(g, role, wanted(g));
    w->setPalette(p);
}

void scrollIntoView(QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p))
            area->ensureWidgetVisible(w);
}

bool refusedInput(Form &form)
{
    const auto it = windows().find(&form);
    return it != windows().end() && inputRefused(it->second);
}

bool command(Form &form, const Component *source, const std::function<void()> &fn, bool input)
{
    // Input to a window that a wait blocks goes nowhere, whatever way it came.
    if (input && refusedInput(form))
        return false;
    return guard([&]() {
        // A box that refuses its text silently (as some amounts do) leaves the command to run on its last value,
        // as leaving the box and then clicking would; a refusal with a message stops the command.
        if (form.focused() && form.focused() != source) {
            try {
                form.takeInFocused();
            } catch (const SilentAbort &) {
            }
        }
        fn();
    });
}

View::View(Component &c, QWidget *w) : m_c(c), m_w(w)
{
    // One view and one widget for each component: a second would leave the first one's widget out of step.
    assert(!c.view() && !widgets().contains(&c));
    c.setView(this);
    widgets()[&c] = w;
    w->installEventFilter(&focusFilter());
    w->setProperty("tvComponent", QVariant::fromValue<void *>(&c));
    // Named as its component, so that accessibility tools and scripted tests find it.
    w->setObjectName(c.name());
}

View::~View()
{
    assert(m_c.view() == this);
    m_c.setView(nullptr);
    widgets().erase(&m_c);
}

void View::sync()
{
    CodeDriven code;
    m_syncing = true;
    const bool tab = dynamic_cast<TabItem *>(&m_c) != nullptr;
    if (!tab)
        m_w->setVisible(m_c.visible());
    m_w->setEnabled(m_c.enabled());
    const bool moved =
        !m_placed || m_c.geometry() != m_lastGeometry || m_c.visible() != m_lastVisible || m_c.align() != m_lastAlign;
    if (moved && !tab) {
        m_placed = true;
        m_lastGeometry = m_c.geometry();
        m_lastVisible = m_c.visible();
        m_lastAlign = m_c.align();
        if (m_c.align() == Align::None && !m_c.geometry().isNull())
            m_w->setGeometry(m_c.geometry());
        if (auto *box = boxOf(m_w->parentWidget())) {
            box->requestRelayout();
            if (box->scroll)
                box->scroll->requestFit();
        }
    }
    update();
    m_syncing = false;
}

void View::focus()
{
    QWidget *f = focusWidget();
    if (!f || f->hasFocus())
        return; // a click gave it the focus: the page stays where the user clicked
    f->setFocus(Qt::OtherFocusReason);
    // Focus given by the program (a validation line, a refused value) shows the control: now, and again once a
    // page just switched to has been laid out.
    scrollIntoView(m_w);
    QTimer::singleShot(0, m_w, [w = m_w]() {
        if (w->hasFocus() || w->isAncestorOf(QApplication::focusWidget()))
            scrollIntoView(w);
    });
}

void View::user(const std::function<void()> &fn)
{
    if (m_syncing || codeDriven())
        return;
    // Input that reached the widget while a wait blocks its window (an accessibility tool's press or toggle) is not
    // taken: the widget shows its component's state again once Qt has finished with it.
    if (refusedInput(m_c.owner())) {
        QTimer::singleShot(0, m_w, [this] { sync(); });
        return;
    }
    command(m_c.owner(), &m_c, fn);
}

void View::watchPress(QAbstractButton *b)
{
    QObject::connect(b, &QAbstractButton::pressed, [this]() { m_pressRefused = inputRefused(m_w); });
}

} // namespace tv::views
