/*
 * Keeps a component's own properties and its place in its form's logical tree. Each setter stores
 * the value and calls changed(), which resyncs the attached view, if any. Focus requests and
 * queries are delegated to the owning form.
 */
#include "component.h"
#include "form.h"
#include <cassert>

namespace tv {

Component::Component(Form &owner, QString className, QString name, Component *parent)
    : m_owner(owner), m_className(std::move(className)), m_name(std::move(name))
{
    // Going through setParent means a non-null parent also lists this component among its
    // children.
    setParent(parent);
}

Component::~Component() = default;

void Component::setParent(Component *parent)
{
    // The logical parents form a tree within one form: the chains the lookups and the views walk end.
    assert(!parent || &parent->m_owner == &m_owner);
#ifndef NDEBUG
    for (const Component *p = parent; p; p = p->m_parent)
        assert(p != this);
#endif
    // The component is unlinked from its old parent first, so it is never left in two children
    // lists.
    if (m_parent)
        m_parent->m_children.removeOne(this);
    m_parent = parent;
    if (m_parent)
        m_parent->m_children.push_back(this);
}

void Component::changed()
{
    // Without a view, a change is only stored; a view attached later reads the properties when it
    // syncs.
    if (m_view)
        m_view->sync();
}

void Component::setVisible(bool v)
{
    if (m_visible == v)
        return;
    m_visible = v;
    changed();
}

void Component::setEnabled(bool e)
{
    if (m_enabled == e)
        return;
    m_enabled = e;
    changed();
}

void Component::setReadOnly(bool r)
{
    if (m_readOnly == r)
        return;
    m_readOnly = r;
    changed();
}

void Component::setGeometry(int left, int top, int width, int height)
{
    setGeometry(QRect(left, top, width, height));
}

void Component::setGeometry(const QRect &r)
{
    if (m_geometry == r)
        return;
    m_geometry = r;
    changed();
}

void Component::setHeight(int h)
{
    // The left and top edges stay; setGeometry then skips the sync when the height did not change.
    QRect r = m_geometry;
    r.setHeight(h);
    setGeometry(r);
}

void Component::setWidth(int w)
{
    QRect r = m_geometry;
    r.setWidth(w);
    setGeometry(r);
}

void Component::setAlign(Align a)
{
    if (m_align == a)
        return;
    m_align = a;
    changed();
}

void Component::setFocus()
{
    m_owner.focusComponent(this);
}

bool Component::focused() const
{
    return m_owner.focused() == this;
}

} // namespace tv
