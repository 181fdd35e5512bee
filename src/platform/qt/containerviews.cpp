// The views of the containers: tab controls and their pages, scroll boxes, panels and tool bars, the header
// banner's text, splitters.
#include "layout.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"
#include "platform/ui/guard.h"
#include "viewbase.h"
#include <QMouseEvent>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>

namespace tv::views {

namespace {

// Drags resize the bottom-aligned sibling placed below the splitter.
class SplitterBar : public QWidget
{
public:
    SplitterBar(Component &c, QWidget *parent) : QWidget(parent), m_c(c) { setCursor(Qt::SplitVCursor); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().mid());
    }
    void mousePressEvent(QMouseEvent *e) override { m_y = e->globalPosition().y(); }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (!(e->buttons() & Qt::LeftButton))
            return;
        // The panel at the bottom edge below the bar (a sibling, also on the form itself): the lines between it and
        // the bar keep their height.
        Component *below = nullptr;
        int belowY = 0;
        for (Component *s : m_c.owner().components()) {
            auto it = widgets().find(s);
            if (s == &m_c || s->parent() != m_c.parent() || s->align() != Align::Bottom || !s->visible() ||
                it == widgets().end())
                continue;
            int sy = it->second->y();
            if (sy >= y() && (!below || sy > belowY)) {
                below = s;
                belowY = sy;
            }
        }
        if (!below)
            return;
        int dy = int(e->globalPosition().y() - m_y);
        m_y = e->globalPosition().y();
        int minSize = static_cast<Splitter &>(m_c).minSize();
        below->setHeight(std::max(minSize, below->height() - dy));
        if (auto *box = boxOf(parentWidget()))
            box->relayout();
    }

private:
    Component &m_c;
    double m_y = 0;
};

class StyleTextView : public View
{
public:
    StyleTextView(StyleTextObject &c, QLabel *w) : View(c, w), m_s(c), m_q(w) {}
    void update() override { m_q->setText(display(m_s.text())); }

private:
    StyleTextObject &m_s;
    QLabel *m_q;
};

class ContainerView : public View
{
public:
    ContainerView(Component &c, QWidget *w) : View(c, w) {}
    void update() override
    {
        if (auto *k = dynamic_cast<Container *>(&m_c)) {
            if (k->color().isValid()) {
                m_w->setAutoFillBackground(true);
                applyColor(m_w, QPalette::Window, k->color());
            }
        }
    }
};

class ScrollView : public View
{
public:
    ScrollView(ScrollBox &c, ScrollArea *w) : View(c, w) {}
};

// Tabs of at least the given height. Done by the tab bar itself: a style sheet would put every widget of every
// page under the style sheet's style, which polishes and draws each of them several times slower.
class TabBar : public QTabBar
{
public:
    explicit TabBar(int minTabHeight) : m_minTabHeight(minTabHeight) {}

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize s = QTabBar::tabSizeHint(index);
        s.setHeight(std::max(s.height(), m_minTabHeight));
        return s;
    }

private:
    int m_minTabHeight;
};

class TabWidget : public QTabWidget
{
public:
    TabWidget(QWidget *parent, int minTabHeight) : QTabWidget(parent) { setTabBar(new TabBar(minTabHeight)); }
};

class TabControlView : public View
{
public:
    TabControlView(TabControl &c, QTabWidget *w) : View(c, w), m_t(c), m_q(w)
    {
        QObject::connect(w, &QTabWidget::currentChanged, [this](int i) {
            if (m_building)
                return;
            if (codeDriven()) // Qt moved off a tab that code hid, or the first tab came
                guard([this, i]() { m_t.setTabIndex(i); });
            else
                user([this, i]() { m_t.userSelect(i); });
            syncIndex();
        });
    }
    void syncIndex()
    {
        int i = m_t.tabIndex();
        if (i >= 0 && m_q->currentIndex() != i) {
            m_building = true;
            m_q->setCurrentIndex(i);
            m_building = false;
        }
    }
    void update() override { syncIndex(); }
    bool m_building = false;

private:
    TabControl &m_t;
    QTabWidget *m_q;
};

class TabItemView : public View
{
public:
    TabItemView(TabItem &c, QWidget *page, QTabWidget *tabs) : View(c, page), m_t(c), m_tabs(tabs) {}
    // A focused tab item is its tab in the tab bar.
    QWidget *focusWidget() override { return m_tabs->tabBar(); }
    void update() override
    {
        int i = m_tabs->indexOf(m_w);
        if (i < 0)
            return;
        m_tabs->setTabText(i, m_t.text());
        m_tabs->setTabVisible(i, m_t.visible());
        m_tabs->setTabEnabled(i, m_t.enabled());
    }

private:
    TabItem &m_t;
    QTabWidget *m_tabs;
};

class GenericView : public View
{
public:
    using View::View;
};

} // namespace

QWidget *createContainerView(Component &c, QWidget *host, ViewSet &set)
{
    if (auto *x = dynamic_cast<TabControl *>(&c)) {
        auto *q = new TabWidget(host, x->tabHeight() > 0 ? x->tabHeight() - 12 : 0);
        q->setDocumentMode(true);
        set.add<TabControlView>(*x, q);
        set.inner[&c] = q;
        return q;
    }
    if (auto *x = dynamic_cast<ScrollBox *>(&c)) {
        auto *inner = new AlignBox();
        auto *q = new ScrollArea(host, inner);
        set.add<ScrollView>(*x, q);
        set.inner[&c] = inner;
        return q;
    }
    if (auto *x = dynamic_cast<StyleTextObject *>(&c)) {
        // The banner text lies behind the session header that the banner hosts.
        auto *box = new AlignBox(host);
        auto *q = new QLabel(box);
        QFont f = q->font();
        f.setPixelSize(18);
        f.setBold(true);
        q->setFont(f);
        q->setAlignment(Qt::AlignCenter);
        q->lower();
        box->background = q;
        set.add<StyleTextView>(*x, q);
        widgets()[&c] = box;
        set.inner[&c] = box;
        return box;
    }
    if (dynamic_cast<Splitter *>(&c))
        return set.add<GenericView>(c, new SplitterBar(c, host));
    if (dynamic_cast<Container *>(&c)) {
        auto *q = new AlignBox(host);
        set.add<ContainerView>(c, q);
        set.inner[&c] = q;
        return q;
    }
    return nullptr;
}

void createTabItemView(TabItem &tab, QWidget *page, QTabWidget *tabs, ViewSet &set)
{
    set.views.push_back(std::make_unique<TabItemView>(tab, page, tabs));
}

} // namespace tv::views
