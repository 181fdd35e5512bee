#pragma once
// What the views of every kind of component share: the windows and widgets by their forms and components, the one
// entry of user input (a command through the guard), and the View base that keeps a widget in step with its
// component. Each family of views (edits, buttons, lists, containers) makes its own in its file.
#include "platform/ui/component.h"
#include <QPalette>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class QAbstractButton;
class QColor;
class QObject;
class QTabWidget;
class QWidget;

namespace tv {
class TabItem;
}

namespace tv::views {

// The window of each form and the widget of each component that has a view.
std::unordered_map<const Form *, QWidget *> &windows();
std::unordered_map<const Component *, QWidget *> &widgets();

// Set while code (a property change, the building of a window) drives the widgets: the signals Qt emits then are
// not the user's input.
struct CodeDriven
{
    CodeDriven();
    ~CodeDriven();
    CodeDriven(const CodeDriven &) = delete;
    CodeDriven &operator=(const CodeDriven &) = delete;
};
bool codeDriven();

// Whether the click on this control is the one whose taking of the focus the control it was to leave refused: it
// then does nothing (asked once).
bool refusedClick(const QObject *w);

// A text as a widget shows it: line breaks as LF.
QString display(const QString &t);

// The design's colour of a text while the control is enabled; disabled, it keeps the platform's disabled colour,
// so that a disabled control looks disabled whatever colour the design gives it.
void applyColor(QWidget *w, QPalette::ColorRole role, const QColor &c);

// Scrolls every scroll box around the widget so that it shows (innermost first).
void scrollIntoView(QWidget *w);

// Whether input to the form's window is refused now (a wait blocks it).
bool refusedInput(Form &form);

// The one entry of a command from Qt: the form's focused box, when the command comes from elsewhere, is taken in
// first (its text becomes its value by the rules of leaving it), so that the command reads what the boxes show.
bool command(Form &form, const Component *source, const std::function<void()> &fn, bool input = true);

// The view of one component; owns nothing (the widget belongs to the window).
class View : public ComponentView
{
public:
    View(Component &c, QWidget *w);
    ~View() override;
    void sync() override;
    void focus() override;
    virtual void update() {}
    virtual QWidget *focusWidget() { return m_w; }
    Component &comp() { return m_c; }

protected:
    // User input goes through the guard; input on another control than the focused one is a command, which reads
    // what the focused box shows.
    void user(const std::function<void()> &fn);
    // A press that began while a wait blocked the window is not taken when it ends: an accessibility tool's press
    // animates the click and ends it a moment later, maybe after the wait.
    void watchPress(QAbstractButton *b);
    bool pressRefused() { return std::exchange(m_pressRefused, false); }

    Component &m_c;
    QWidget *m_w;
    bool m_syncing = false;
    bool m_pressRefused = false;

private:
    // What the last sync placed, so that only a real move asks the parent for a new layout.
    bool m_placed = false;
    QRect m_lastGeometry;
    bool m_lastVisible = true;
    Align m_lastAlign = Align::None;
};

// What a window's building gives a family of views: where the views go, and where the children of a container
// component are placed.
struct ViewSet
{
    std::vector<std::unique_ptr<View>> &views;
    std::unordered_map<Component *, QWidget *> &inner;

    template <class V, class C, class W> W *add(C &c, W *w)
    {
        views.push_back(std::make_unique<V>(c, w));
        return w;
    }
};

// Each family makes the widget and view of a component of its kinds in the host widget, or answers nullptr.
QWidget *createEditView(Component &c, QWidget *host, ViewSet &set);      // edits, memos, number boxes, dates
QWidget *createButtonView(Component &c, QWidget *host, ViewSet &set);    // labels, buttons, checks, radios, ...
QWidget *createListView(Component &c, QWidget *host, ViewSet &set);      // combo boxes, list boxes, grids
QWidget *createContainerView(Component &c, QWidget *host, ViewSet &set); // tabs, scroll boxes, panels, ...
// The view of a tab item, whose page the window has added to its tab widget.
void createTabItemView(TabItem &tab, QWidget *page, QTabWidget *tabs, ViewSet &set);

} // namespace tv::views
