// Combo boxes, list boxes and grids.
#include "controls.h"
#include <cassert>

namespace tv {

// ---- ItemsControl, ComboBox, ListBox

ItemsControl::ItemsControl(Form &owner, const QString &className, const QString &name, Component *parent)
    : Component(owner, className, name, parent)
{
}

void ItemsControl::setItems(const QStringList &items)
{
    m_items = items;
    if (m_index >= int(m_items.size()))
        m_index = -1;
    changed();
}

void ItemsControl::addItem(const QString &item)
{
    m_items.push_back(item);
    changed();
}

void ItemsControl::deleteItem(int i)
{
    if (i < 0 || i >= int(m_items.size()))
        return;
    m_items.removeAt(i);
    // Keeps the index on an item or at -1 after a removal. A selection past the new end moves to
    // the last item, and a removal before the selection shifts it down by one. For example, with
    // items a, b, c: index 2 and deleting 0 gives index 1; index 2 and deleting 2 gives index 1;
    // deleting the only item gives -1.
    if (m_index >= int(m_items.size()))
        m_index = int(m_items.size()) - 1;
    else if (m_index > i)
        --m_index;
    assert(m_index >= -1 && m_index < int(m_items.size()));
    changed();
}

void ItemsControl::setItemText(int i, const QString &t)
{
    if (i < 0 || i >= int(m_items.size()))
        return;
    m_items[i] = t;
    changed();
}

void ItemsControl::clear()
{
    m_items.clear();
    m_index = -1;
    changed();
}

void ItemsControl::setItemIndex(int i)
{
    // An out-of-range value clears the selection rather than being rejected. Because of the early
    // return, OnChange fires only when the index actually moves, never for item edits.
    if (i < -1 || i >= int(m_items.size()))
        i = -1;
    if (i == m_index)
        return;
    m_index = i;
    changed();
    fire(OnChange);
}

QString ItemsControl::selectedText() const
{
    // Every change of the items keeps the index on one of them or at -1.
    assert(m_index >= -1 && m_index < int(m_items.size()));
    return m_index >= 0 ? m_items[m_index] : QString();
}

ComboBox::ComboBox(Form &owner, const QString &name, Component *parent)
    : ItemsControl(owner, QStringLiteral("TComboBox"), name, parent)
{
}

ListBox::ListBox(Form &owner, const QString &name, Component *parent)
    : ItemsControl(owner, QStringLiteral("TListBox"), name, parent)
{
}

void ListBox::userClick(int row)
{
    // OnClick fires even when the row was already selected. When the selection does change,
    // OnChange comes first.
    setItemIndex(row);
    fire(OnClick);
}

// ---- Grid

Grid::Grid(Form &owner, const QString &name, Component *parent)
    : Component(owner, QStringLiteral("TGrid"), name, parent)
{
}

void Grid::setDataSet(ClientDataSet *ds)
{
    m_dataSet = ds;
    changed();
}

GridColumn *Grid::column(const QString &field)
{
    // With duplicate field names, only the first matching column is found.
    for (auto &c : m_columns)
        if (c.field == field)
            return &c;
    return nullptr;
}

void Grid::setColumnVisible(const QString &field, bool visible)
{
    // An unknown field is ignored, and setting the same visibility again does not trigger
    // changed().
    if (GridColumn *c = column(field)) {
        if (c->visible == visible)
            return;
        c->visible = visible;
        changed();
    }
}

void Grid::setColumns(const QVector<GridColumn> &c)
{
    m_columns = c;
    changed();
}

// The row number is unused here: only OnSelChanged is fired.
void Grid::userSelectRow(int)
{
    fire(OnSelChanged);
}

} // namespace tv
