// The window of a form: its widgets built from the component list in order, showing and modal runs, the keys a
// window answers (Enter, Escape), the close box.
#include "busy.h"
#include "layout.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/guard.h"
#include "qtviews.h"
#include "viewbase.h"
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QWindow>
#include <cassert>

namespace tv {

namespace views {

namespace {

class FormWindow;
// The windows running modally, innermost last.
std::vector<FormWindow *> g_modal;

class FormWindow : public QWidget, public FormView
{
public:
    explicit FormWindow(Form &f) : QWidget(nullptr), m_form(f)
    {
        // One window for each form (the form's view is the window that its components' views are in).
        assert(!f.view() && !windows().contains(&f));
        setObjectName(f.name());
        m_client = new AlignBox(this);
        build();
        f.setView(this);
        windows()[&f] = this;
        syncForm();
    }
    ~FormWindow() override
    {
        releaseOwned();
        std::erase(g_modal, this);
        assert(m_form.view() == this);
        m_form.setView(nullptr);
        windows().erase(&m_form);
        for (auto &v : m_views)
            v.reset();
    }

    void syncForm() override
    {
        setWindowTitle(m_form.caption());
        Qt::WindowFlags flags = Qt::Window;
        if (m_form.noBorderIcons())
            flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (m_form.stayOnTop())
            flags |= Qt::WindowStaysOnTopHint;
        if (windowFlags() != flags) {
            bool vis = isVisible();
            setWindowFlags(flags);
            if (vis)
                QWidget::show();
        }
        if (m_form.fixedSize())
            setFixedSize(m_form.clientWidth(), m_form.clientHeight());
        else
            resize(m_form.clientWidth(), m_form.clientHeight());
    }

    void show() override
    {
        // A form shown while a modal form runs belongs to that window, so that the modal run does not block it.
        if (!g_modal.empty() && g_modal.back() != this && parentWidget() != g_modal.back())
            setParent(g_modal.back(), windowFlags());
        if (m_form.maximized())
            showMaximized();
        else {
            centre();
            QWidget::show();
        }
        raise();
        activateWindow();
        if (!m_activated) {
            m_activated = true;
            guard([this]() { m_form.activated(); });
        }
        focusInitial();
    }
    void hide() override { QWidget::hide(); }
    void execModal() override
    {
        setWindowModality(Qt::ApplicationModal);
        centre();
        QWidget::show();
        raise();
        activateWindow();
        focusInitial();
        QEventLoop loop;
        m_loop = &loop;
        g_modal.push_back(this);
        struct End
        {
            FormWindow &w;
            ~End()
            {
                std::erase(g_modal, &w);
                w.m_loop = nullptr;
                // The forms it owned outlive the run (the item editor stays open when the grid form closes).
                w.releaseOwned();
                w.QWidget::hide();
                w.setWindowModality(Qt::NonModal);
            }
        } end{*this};
        if (m_form.visible())
            loop.exec();
    }
    void endModal() override
    {
        if (m_loop)
            m_loop->quit();
        QWidget::hide();
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        m_client->setGeometry(rect());
        m_client->relayout();
    }
    void closeEvent(QCloseEvent *e) override
    {
        e->ignore();
        // The close box is the person's input; a close the program's own code asks for is not.
        command(
            m_form, nullptr, [this]() { m_form.close(); }, e->spontaneous());
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            // A button with the focus takes Enter itself; otherwise the default button does.
            auto *focusedButton = qobject_cast<QPushButton *>(focusWidget());
            if (focusedButton && focusedButton->isEnabled() && isAncestorOf(focusedButton)) {
                focusedButton->click();
                return;
            }
            for (Component *c : m_form.components())
                if (auto *b = dynamic_cast<Button *>(c))
                    if (b->isDefault() && b->visible() && b->enabled()) {
                        command(m_form, b, [b]() { b->userClick(); });
                        return;
                    }
        }
        if (e->key() == Qt::Key_Escape) {
            // The cancel button answers Escape.
            for (Component *c : m_form.components())
                if (auto *b = dynamic_cast<Button *>(c))
                    if (b->isCancel() && b->visible() && b->enabled()) {
                        if (!refusedInput(m_form))
                            guard([b]() { b->userClick(); });
                        return;
                    }
            // Otherwise it closes as its close box does, when the form says so.
            if (m_form.escapeCloses())
                command(m_form, nullptr, [this]() { m_form.close(); });
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    // Gives the windows of forms shown during this window's modal run back their own top level.
    void releaseOwned()
    {
        for (QObject *o : children()) {
            auto *w = dynamic_cast<FormWindow *>(o);
            if (!w)
                continue;
            const bool shown = w->isVisible();
            const QPoint at = w->pos();
            w->setParent(nullptr, w->windowFlags());
            w->move(at);
            if (shown)
                w->QWidget::show();
        }
    }

    // Centred on the active window (the screen when there is none), and kept on the screen, its frame included:
    // a window as tall as the screen's room starts at its top rather than below its bottom.
    void centre()
    {
        QWidget *owner = QApplication::activeWindow();
        winId(); // the platform knows the frame of a window that exists
        const QRect screenArea = (owner && owner != this ? owner->screen() : screen())->availableGeometry();
        const QRect area = owner && owner != this ? owner->geometry() : screenArea;
        QPoint at = area.center() - rect().center();
        const QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
        const auto keep = [](int v, int low, int high) { return std::max(low, std::min(v, high)); };
        at.setX(keep(at.x(), screenArea.left() + frame.left(),
                     screenArea.left() + screenArea.width() - frame.right() - width()));
        at.setY(keep(at.y(), screenArea.top() + frame.top(),
                     screenArea.top() + screenArea.height() - frame.bottom() - height()));
        move(at);
    }
    void focusInitial()
    {
        if (Component *c = m_form.focused())
            if (c->view())
                c->view()->focus();
    }

    QWidget *containerFor(Component *parent)
    {
        if (!parent)
            return m_client;
        auto it = m_inner.find(parent);
        return it == m_inner.end() ? nullptr : it->second;
    }

    void build()
    {
        CodeDriven code;
        for (Component *c : m_form.components()) {
            if (!c->isUiObject())
                continue;
            QWidget *host = containerFor(c->parent());
            if (!host)
                continue;
            if (auto *tab = dynamic_cast<TabItem *>(c)) {
                auto *tw = dynamic_cast<QTabWidget *>(host);
                if (!tw)
                    continue;
                auto *page = new AlignBox();
                tw->addTab(page, tab->text());
                ViewSet set{m_views, m_inner};
                createTabItemView(*tab, page, tw, set);
                m_inner[c] = page;
                continue;
            }
            QWidget *w = create(*c, host);
            if (!w)
                continue;
            if (auto *box = boxOf(host))
                box->items.emplace_back(c, w);
        }
        for (auto &v : m_views)
            v->sync();
    }

    QWidget *create(Component &c, QWidget *host)
    {
        ViewSet set{m_views, m_inner};
        for (const auto make : {createEditView, createButtonView, createListView, createContainerView})
            if (QWidget *w = make(c, host, set))
                return w;
        return nullptr;
    }

private:
    Form &m_form;
    AlignBox *m_client;
    std::vector<std::unique_ptr<View>> m_views;
    std::unordered_map<Component *, QWidget *> m_inner;
    QEventLoop *m_loop = nullptr;
    bool m_activated = false;
};

} // namespace

} // namespace views

QtViewFactory::QtViewFactory()
{
    installWaitView();
}

void QtViewFactory::attach(Form &form)
{
    new views::FormWindow(form);
}

QWidget *windowOf(Form &form)
{
    auto it = views::windows().find(&form);
    return it == views::windows().end() ? nullptr : it->second;
}

QWidget *widgetOf(Component &c)
{
    auto it = views::widgets().find(&c);
    return it == views::widgets().end() ? nullptr : it->second;
}

void destroyWindows()
{
    while (!views::windows().empty())
        delete views::windows().begin()->second; // each window leaves the map as it goes
}

} // namespace tv
