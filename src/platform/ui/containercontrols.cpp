// The containers: tab controls and their pages, scroll boxes and panels, the header banner's text, splitters.
#include "controls.h"
#include <cassert>

namespace tv {

// ---- Tabs

TabControl::TabControl(Form &owner, const QString &name, Component *parent)
    : Component(owner, QStringLiteral("TTabControl"), name, parent)
{
}

QVector<TabItem *> TabControl::tabs() const
{
    // The pages are the TabItem children in child order; other children are skipped, so tab
    // indexes count pages only.
    QVector<TabItem *> out;
    for (Component *c : children())
        if (auto *t = dynamic_cast<TabItem *>(c))
            out.push_back(t);
    return out;
}

TabItem *TabControl::activeTab() const
{
    assert(!m_active || m_active->parent() == this);
    // With no page chosen, the first page counts as active, or nullptr when the control has no
    // pages.
    if (m_active)
        return m_active;
    auto t = tabs();
    return t.isEmpty() ? nullptr : t.front();
}

void TabControl::setActiveTab(TabItem *t)
{
    // Only a page of this control becomes its active one (activeTab() answers it as such).
    assert(!t || t->parent() == this);
    // When the page is already active, including the implicit first page, the choice is only
    // recorded: there is no sync and no OnChange.
    if (t == activeTab()) {
        m_active = t;
        return;
    }
    m_active = t;
    changed();
    // Every page's view is resynced, because the selected state of both the old and the new active
    // page changes.
    for (TabItem *item : tabs())
        if (item->view())
            item->view()->sync();
    fire(OnChange);
}

int TabControl::tabIndex() const
{
    const auto t = tabs();
    const int i = int(t.indexOf(activeTab()));
    assert(t.isEmpty() ? i == -1 : i >= 0 && i < int(t.size()));
    return i;
}

void TabControl::setTabIndex(int i)
{
    auto t = tabs();
    // An index out of range is ignored and the active page stays; for example -1, or 3 on a
    // control with three pages.
    if (i < 0 || i >= t.size())
        return;
    setActiveTab(t[i]);
}

void TabControl::userSelect(int i)
{
    auto t = tabs();
    if (i < 0 || i >= t.size())
        return;
    setActiveTab(t[i]);
    // activeTab is read again after OnChange, which may have chosen another page; the page gets
    // userClick only if it is still the active one.
    if (activeTab() == t[i])
        t[i]->userClick();
}

TabItem::TabItem(Form &owner, const QString &name, TabControl *parent)
    : Component(owner, QStringLiteral("TTabItem"), name, parent)
{
}

void TabItem::setText(const QString &t)
{
    if (m_text == t)
        return;
    m_text = t;
    changed();
}

TabControl *TabItem::tabControl() const
{
    // Returns nullptr when the parent is not a TabControl, so isSelected then answers false and
    // select does nothing.
    return dynamic_cast<TabControl *>(parent());
}

bool TabItem::isSelected() const
{
    auto *tc = tabControl();
    return tc && tc->activeTab() == this;
}

void TabItem::select()
{
    if (auto *tc = tabControl())
        tc->setActiveTab(this);
}

// ---- Containers

Container::Container(Form &owner, const QString &className, const QString &name, Component *parent)
    : Component(owner, className, name, parent)
{
}

void Container::setColor(const QColor &c)
{
    // The colour syncs the view on every call, even when the colour is unchanged.
    m_color = c;
    changed();
}

ScrollBox::ScrollBox(Form &owner, const QString &name, Component *parent)
    : Container(owner, QStringLiteral("TScrollBox"), name, parent)
{
}

Splitter::Splitter(Form &owner, const QString &name, Component *parent)
    : Component(owner, QStringLiteral("TSplitter"), name, parent)
{
}

StyleTextObject::StyleTextObject(Form &owner, const QString &name, Component *parent)
    : Component(owner, QStringLiteral("TStyleTextObject"), name, parent)
{
}

void StyleTextObject::setText(const QString &t)
{
    if (m_text == t)
        return;
    m_text = t;
    changed();
}

} // namespace tv
