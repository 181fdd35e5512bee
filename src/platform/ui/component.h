#pragma once
// The component model: every form owns an ordered list of components addressed by name. Components hold the
// truth (text, checked state, own Visible/Enabled/ReadOnly flags); Qt widgets are only views attached to them.
// Setters apply the control rules and fire the handlers synchronously; handlers may throw (SilentAbort or any
// std::exception) and the error unwinds through the caller exactly like the calling code expects.
#include <QRect>
#include <QString>
#include <QVector>
#include <functional>

namespace tv {

class Form;
class Component;

using Handler = std::function<void(Component &sender)>;

enum class Align { None, Top, Bottom, Left, Right, Client };

class ComponentView
{
public:
    virtual ~ComponentView() = default;
    // Re-read the component's properties into the widget.
    virtual void sync() = 0;
    virtual void focus() {}
};

class Component
{
public:
    Component(Form &owner, QString className, QString name, Component *parent);
    virtual ~Component();
    Component(const Component &) = delete;
    Component &operator=(const Component &) = delete;

    Form &owner() const { return m_owner; }
    const QString &name() const { return m_name; }
    const QString &className() const { return m_className; }
    // Index in the owner's component list.
    int index() const { return m_index; }

    Component *parent() const { return m_parent; }
    const QVector<Component *> &children() const { return m_children; }
    // Moves the component under another logical parent (design time only).
    void setParent(Component *parent);

    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    const QString &hint() const { return m_hint; }
    void setHint(const QString &hint) { m_hint = hint; }

    bool visible() const { return m_visible; }
    virtual void setVisible(bool v);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool e);
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool r);

    const QRect &geometry() const { return m_geometry; }
    void setGeometry(int left, int top, int width, int height);
    void setGeometry(const QRect &r);
    int left() const { return m_geometry.left(); }
    int top() const { return m_geometry.top(); }
    int width() const { return m_geometry.width(); }
    int height() const { return m_geometry.height(); }
    void setHeight(int h);
    void setWidth(int w);
    Align align() const { return m_align; }
    void setAlign(Align a);

    // User-interface objects are stored in form-state files; fields, bindings, reports are not.
    virtual bool isUiObject() const { return true; }
    // Controls that hold keyboard focus.
    virtual bool canFocus() const { return false; }

    void setFocus();
    bool focused() const;

    // Focus events (fired by setFocus and by the view when the user moves the focus).
    Handler OnEnter;
    Handler OnExit;

    // Called by the focus machinery when the control loses the focus; edits confirm their text here.
    virtual void leaving() {}
    // Whether the user changed what the control shows since it was last entered or taken in (Form::takeInFocused).
    bool hasUserInput() const { return m_userInput; }
    // What is being typed becomes the value by the control's own rules alone, without any handler of the form and
    // without changing what the control shows: what a timer reads while the user is still typing.
    virtual void takeInQuietly() {}

    ComponentView *view() const { return m_view; }
    void setView(ComponentView *v) { m_view = v; }

protected:
    // Tells the view that a property changed.
    void changed();
    void fire(const Handler &h)
    {
        if (h)
            h(*this);
    }
    // The user changed what the control shows (typing, pasting, deleting).
    void noteUserInput() { m_userInput = true; }

private:
    friend class Form;
    Form &m_owner;
    QString m_className;
    QString m_name;
    Component *m_parent = nullptr;
    QVector<Component *> m_children;
    int m_index = -1;
    int m_tag = 0;
    QString m_hint;
    bool m_visible = true;
    bool m_enabled = true;
    bool m_readOnly = false;
    QRect m_geometry;
    Align m_align = Align::None;
    bool m_userInput = false;
    ComponentView *m_view = nullptr;
};

// A component that is not a user-interface object: bind sources, grid links, report objects, XML documents.
class NonVisual : public Component
{
public:
    using Component::Component;
    bool isUiObject() const override { return false; }
};

} // namespace tv
