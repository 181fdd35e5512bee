#include "qtviews.h"
#include "busy.h"
#include "platform/data/dataset_model.h"
#include "platform/text/usertext.h"
#include "platform/ui/application.h"
#include "platform/ui/guard.h"
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <unordered_map>
#include <utility>

namespace tv {

namespace {

std::unordered_map<const Form *, QWidget *> g_windows;
std::unordered_map<const Component *, QWidget *> g_widgets;

class FormWindow;
// The windows running modally, innermost last.
std::vector<FormWindow *> g_modal;

// The control whose taking of the focus was refused by the control it was to leave: its click does nothing.
const QObject *g_refusedClick = nullptr;
bool refusedClick(const QObject *w)
{
    if (g_refusedClick != w)
        return false;
    g_refusedClick = nullptr;
    return true;
}

// Set while code (a property change, the building of a window) drives the widgets: the signals Qt emits then are
// not the user's input.
int g_codeDepth = 0;
struct CodeDriven
{
    CodeDriven() { ++g_codeDepth; }
    ~CodeDriven() { --g_codeDepth; }
    CodeDriven(const CodeDriven &) = delete;
    CodeDriven &operator=(const CodeDriven &) = delete;
};

QString display(const QString &t)
{
    QString s = t;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

class ScrollArea;

// Lays out children the way the forms expect: aligned children take strips in creation order, the rest keep their
// own geometry. Changes asked for during one event-loop turn are laid out once at its end.
class AlignBox : public QWidget
{
public:
    explicit AlignBox(QWidget *parent = nullptr) : QWidget(parent) {}
    std::vector<std::pair<Component *, QWidget *>> items;
    // A text drawn behind the children (the header banner).
    QLabel *background = nullptr;
    // The scroll area whose content this box is.
    ScrollArea *scroll = nullptr;

    void requestRelayout()
    {
        if (m_pending)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(
            this,
            [this]() {
                if (m_pending)
                    relayout();
            },
            Qt::QueuedConnection);
    }

    void relayout()
    {
        m_pending = false;
        QRect free = rect();
        Component *client = nullptr;
        QWidget *clientW = nullptr;
        for (auto &[c, w] : alignOrder()) {
            if (!c->visible() && c->align() != Align::None)
                continue;
            switch (c->align()) {
            case Align::Top:
                w->setGeometry(free.left(), free.top(), free.width(), c->height());
                free.setTop(free.top() + c->height());
                break;
            case Align::Bottom:
                w->setGeometry(free.left(), free.bottom() - c->height() + 1, free.width(), c->height());
                free.setBottom(free.bottom() - c->height());
                break;
            case Align::Left:
                w->setGeometry(free.left(), free.top(), c->width(), free.height());
                free.setLeft(free.left() + c->width());
                break;
            case Align::Right:
                w->setGeometry(free.right() - c->width() + 1, free.top(), c->width(), free.height());
                free.setRight(free.right() - c->width());
                break;
            case Align::Client:
                client = c;
                clientW = w;
                break;
            case Align::None:
                w->setGeometry(c->geometry());
                break;
            }
        }
        if (client)
            clientW->setGeometry(free);
    }

    // The children in the order they take their strips: aligned children of one side by their design place, the
    // one nearest that side first (a splitter designed above two bottom panels stays above them), and in creation
    // order where the places are equal.
    std::vector<std::pair<Component *, QWidget *>> alignOrder() const
    {
        auto key = [](const Component *c) {
            switch (c->align()) {
            case Align::Top:
                return c->top();
            case Align::Bottom:
                return -c->top();
            case Align::Left:
                return c->left();
            case Align::Right:
                return -c->left();
            default:
                return 0;
            }
        };
        // Each side's children are sorted among the places that side's children hold in creation order.
        std::vector<std::pair<Component *, QWidget *>> order = items;
        for (const Align side : {Align::Top, Align::Bottom, Align::Left, Align::Right}) {
            std::vector<size_t> places;
            std::vector<std::pair<Component *, QWidget *>> children;
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].first->align() == side) {
                    places.push_back(i);
                    children.push_back(items[i]);
                }
            std::stable_sort(children.begin(), children.end(),
                             [&](const auto &a, const auto &b) { return key(a.first) < key(b.first); });
            for (size_t k = 0; k < places.size(); ++k)
                order[places[k]] = children[k];
        }
        return order;
    }

    // A margin below and beside the last control, so that it never touches the edge.
    static constexpr int kMargin = 16;

    // The size the children need: the union of the placed ones plus the strips of the aligned ones.
    QSize extent() const
    {
        QRect placed;
        int strips = 0;  // heights of the top and bottom strips
        int columns = 0; // widths of the left and right strips
        for (auto &[c, w] : items) {
            if (!c->visible())
                continue;
            switch (c->align()) {
            case Align::None:
                placed |= c->geometry();
                break;
            case Align::Top:
            case Align::Bottom:
                strips += c->height();
                break;
            case Align::Left:
            case Align::Right:
                columns += c->width();
                break;
            case Align::Client:
                break;
            }
        }
        constexpr int margin = kMargin;
        return {std::max(placed.isNull() ? 0 : placed.right() + margin, columns),
                std::max(placed.isNull() ? 0 : placed.bottom() + margin, strips)};
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (background)
            background->setGeometry(rect());
        relayout();
    }

private:
    bool m_pending = false;
};

// A scroll area whose content extent follows its children: a child that moves, shows, hides or changes its
// alignment asks for a refit, and the refits asked during one event-loop turn run once at its end.
class ScrollArea : public QScrollArea
{
public:
    ScrollArea(QWidget *parent, AlignBox *inner) : QScrollArea(parent), m_inner(inner)
    {
        inner->scroll = this;
        setWidget(inner);
        setWidgetResizable(false);
        setFrameShape(QFrame::NoFrame);
    }

    void requestFit()
    {
        if (m_pending)
            return;
        m_pending = true;
        QMetaObject::invokeMethod(
            this,
            [this]() {
                if (m_pending)
                    fit();
            },
            Qt::QueuedConnection);
    }

    void fit()
    {
        m_pending = false;
        if (m_fitting)
            return;
        m_fitting = true;
        // A scroll bar that appears or goes narrows the viewport, so a second pass may be needed.
        for (int pass = 0; pass < 3; ++pass) {
            QSize need = m_inner->extent();
            // The margin beside the last control never makes a page scroll sideways.
            if (need.width() > viewport()->width() && need.width() - AlignBox::kMargin <= viewport()->width())
                need.setWidth(viewport()->width());
            const QSize want(std::max(need.width(), viewport()->width()), std::max(need.height(), viewport()->height()));
            if (m_inner->size() == want)
                break;
            m_inner->resize(want);
            if (!m_inner->isVisible())
                m_inner->relayout(); // a hidden widget gets its resize event only when shown
        }
        m_fitting = false;
    }

protected:
    bool viewportEvent(QEvent *e) override
    {
        if (e->type() == QEvent::Resize)
            fit();
        return QScrollArea::viewportEvent(e);
    }
    // A box collapsed below one line of text (the closed validation panel) shows a plain strip, not slivers of its
    // controls and scroll bars.
    void resizeEvent(QResizeEvent *e) override
    {
        const bool collapsed = height() < fontMetrics().height() + 4;
        if (collapsed != m_collapsed) {
            m_collapsed = collapsed;
            const Qt::ScrollBarPolicy policy = collapsed ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
            setVerticalScrollBarPolicy(policy);
            setHorizontalScrollBarPolicy(policy);
            m_inner->setVisible(!collapsed);
        }
        QScrollArea::resizeEvent(e);
    }

private:
    AlignBox *m_inner;
    bool m_collapsed = false;
    bool m_pending = false;
    bool m_fitting = false;
};

AlignBox *boxOf(QWidget *w);

class ClickLabel : public QLabel
{
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && onClick && rect().contains(e->position().toPoint()))
            onClick();
    }
};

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
            auto it = g_widgets.find(s);
            if (s == &m_c || s->parent() != m_c.parent() || s->align() != Align::Bottom || !s->visible() ||
                it == g_widgets.end())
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

AlignBox *boxOf(QWidget *w)
{
    return dynamic_cast<AlignBox *>(w);
}

QPixmap drawPicture(const QString &name, QWidget *w);

// A picture by its name, drawn once per run: the style's icons are read from image files, and the toolbars of the
// windows show the same few many times.
QPixmap pictureFor(const QString &name, QWidget *w)
{
    const QString key = QStringLiteral("tv-picture:") + name;
    QPixmap p;
    if (QPixmapCache::find(key, &p))
        return p;
    p = drawPicture(name, w);
    if (!p.isNull())
        QPixmapCache::insert(key, p);
    return p;
}

QPixmap drawPicture(const QString &name, QWidget *w)
{
    static const std::pair<const char *, QStyle::StandardPixmap> map[] = {
        {"new", QStyle::SP_FileIcon},          {"open", QStyle::SP_DialogOpenButton},
        {"save", QStyle::SP_DialogSaveButton}, {"print", QStyle::SP_FileDialogDetailedView},
        {"pdf", QStyle::SP_FileDialogContentsView}, {"validate", QStyle::SP_DialogApplyButton},
        {"submit", QStyle::SP_ArrowUp},        {"import", QStyle::SP_ArrowDown},
        {"options", QStyle::SP_FileDialogListView}, {"exit", QStyle::SP_DialogCloseButton},
        {"folder", QStyle::SP_DirOpenIcon},    {"warning", QStyle::SP_MessageBoxWarning},
        {"entities", QStyle::SP_DirHomeIcon},  {"info", QStyle::SP_MessageBoxInformation},
    };
    const auto standard = [&](const QString &n) -> QPixmap {
        for (auto &[k, sp] : map)
            if (n == QLatin1String(k)) {
                // Names that share an icon read its image files once.
                const QString key = QStringLiteral("tv-standard-picture:%1").arg(int(sp));
                QPixmap p;
                if (QPixmapCache::find(key, &p))
                    return p;
                // Some of the style's icons come only in small sizes: every toolbar picture is drawn 40 px square.
                p = w->style()->standardIcon(sp).pixmap(40, 40);
                if (p.width() < 40 && !p.isNull())
                    p = p.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                QPixmapCache::insert(key, p);
                return p;
            }
        return {};
    };
    if (QPixmap p = standard(name); !p.isNull())
        return p;
    QString key = name.toLower();
    if (key.endsWith(QLatin1String(".png")) || key.endsWith(QLatin1String(".ico")))
        key.chop(4);
    static const std::pair<const char *, const char *> files[] = {
        {"novo", "new"},         {"abrir", "open"},     {"gravar", "save"},      {"imprimir", "print"},
        {"pdf", "pdf"},          {"validar", "validate"}, {"submeter", "submit"}, {"importar", "import"},
        {"opcoes", "options"},   {"opções", "options"}, {"sair", "exit"},        {"abrepasta", "folder"},
        {"aviso", "warning"},    {"entidades", "entities"}, {"avaliac", "validate"}, {"guardar pdf", "pdf"},
        {"configutiliz", "options"},
    };
    if (key == QLatin1String("logo")) {
        // The municipality's mark: its name in the banner colours.
        QPixmap p(200, 89);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0x1f, 0x4e, 0x79));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRect(0, 14, 200, 60), 8, 8);
        painter.setPen(Qt::white);
        QFont f = w->font();
        f.setPixelSize(17);
        f.setBold(true);
        painter.setFont(f);
        painter.drawText(QRect(0, 14, 200, 60), Qt::AlignCenter, QStringLiteral("Município de Selvora"));
        return p;
    }
    for (auto &[prefix, std] : files)
        if (key.startsWith(QString::fromUtf8(prefix)))
            return standard(QString::fromLatin1(std));
    return {};
}

// The design's colour of a text while the control is enabled; disabled, it keeps the platform's disabled colour,
// so that a disabled control looks disabled whatever colour the design gives it.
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

// Scrolls every scroll box around the widget so that it shows (innermost first).
void scrollIntoView(QWidget *w)
{
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (auto *area = qobject_cast<QScrollArea *>(p))
            area->ensureWidgetVisible(w);
}

class FormWindow;

bool refusedInput(Form &form)
{
    const auto it = g_windows.find(&form);
    return it != g_windows.end() && inputRefused(it->second);
}

// The one entry of a command from Qt: the form's focused box, when the command comes from elsewhere, is taken in
// first (its text becomes its value by the rules of leaving it), so that the command reads what the boxes show.
bool command(Form &form, const Component *source, const std::function<void()> &fn, bool input = true)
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

// The view of one component; owns nothing (the widget belongs to the window).
class View : public ComponentView
{
public:
    View(Component &c, QWidget *w, FormWindow *win) : m_c(c), m_w(w), m_win(win)
    {
        c.setView(this);
        g_widgets[&c] = w;
        w->installEventFilter(&filter());
        w->setProperty("tvComponent", QVariant::fromValue<void *>(&c));
        // Named as its component, so that accessibility tools and scripted tests find it.
        w->setObjectName(c.name());
    }
    ~View() override
    {
        m_c.setView(nullptr);
        g_widgets.erase(&m_c);
    }
    void sync() override
    {
        CodeDriven code;
        m_syncing = true;
        const bool tab = dynamic_cast<TabItem *>(&m_c) != nullptr;
        if (!tab)
            m_w->setVisible(m_c.visible());
        m_w->setEnabled(m_c.enabled());
        const bool moved = !m_placed || m_c.geometry() != m_lastGeometry || m_c.visible() != m_lastVisible ||
                           m_c.align() != m_lastAlign;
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
    void focus() override
    {
        QWidget *f = focusWidget();
        if (!f || f->hasFocus())
            return; // a click gave it the focus: the page stays where the user clicked
        f->setFocus(Qt::OtherFocusReason);
        // Focus given by the program (a validation line, a refused value) shows the control: now, and again once
        // a page just switched to has been laid out.
        scrollIntoView(m_w);
        QTimer::singleShot(0, m_w, [w = m_w]() {
            if (w->hasFocus() || w->isAncestorOf(QApplication::focusWidget()))
                scrollIntoView(w);
        });
    }
    virtual void update() {}
    virtual QWidget *focusWidget() { return m_w; }
    Component &comp() { return m_c; }

protected:
    // User input goes through the guard; input on another control than the focused one is a command, which reads
    // what the focused box shows.
    void user(const std::function<void()> &fn)
    {
        if (m_syncing || g_codeDepth != 0)
            return;
        // Input that reached the widget while a wait blocks its window (an accessibility tool's press or toggle) is
        // not taken: the widget shows its component's state again once Qt has finished with it.
        if (refusedInput(m_c.owner())) {
            QTimer::singleShot(0, m_w, [this] { sync(); });
            return;
        }
        command(m_c.owner(), &m_c, fn);
    }
    // A press that began while a wait blocked the window is not taken when it ends: an accessibility tool's press
    // animates the click and ends it a moment later, maybe after the wait.
    void watchPress(QAbstractButton *b)
    {
        QObject::connect(b, &QAbstractButton::pressed, [this]() { m_pressRefused = inputRefused(m_w); });
    }
    bool pressRefused() { return std::exchange(m_pressRefused, false); }
    // A control the focus is in is entered when it gets the focus, and again when the user comes back to it after a
    // command took its text in (Form::takeInFocused) while the focus stayed. When the control being left refuses
    // its value (its confirmation or its exit handler fails), the click that took the focus away does nothing.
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
    static FocusFilter &filter()
    {
        static FocusFilter f;
        return f;
    }

    Component &m_c;
    QWidget *m_w;
    FormWindow *m_win;
    bool m_syncing = false;
    bool m_pressRefused = false;

private:
    // What the last sync placed, so that only a real move asks the parent for a new layout.
    bool m_placed = false;
    QRect m_lastGeometry;
    bool m_lastVisible = true;
    Align m_lastAlign = Align::None;
};

class LabelView : public View
{
public:
    LabelView(Label &c, ClickLabel *w, FormWindow *win) : View(c, w, win), m_l(c), m_q(w)
    {
        w->onClick = [this]() { user([this]() { m_l.userClick(); }); };
    }
    void update() override
    {
        m_q->setWordWrap(m_l.wordWrap());
        m_q->setAlignment(m_l.textAlign());
        applyColor(m_q, QPalette::WindowText, m_l.fontColor());
        QFont f = m_q->font();
        if (m_l.fontSize() > 0)
            f.setPixelSize(m_l.fontSize() * 4 / 3);
        f.setBold(m_l.bold());
        m_q->setFont(f);
        const QString text = display(m_l.text());
        if (m_l.elided() && !m_l.wordWrap()) {
            const int room = m_l.width() - 2 * m_q->margin();
            const QString shown = m_q->fontMetrics().elidedText(text, Qt::ElideRight, room);
            m_q->setText(shown);
            m_q->setToolTip(shown == text ? QString() : text);
        } else {
            m_q->setText(text);
        }
    }

private:
    Label &m_l;
    ClickLabel *m_q;
};

// Gives an edit's key handler the first look at each key.
class KeyFilter : public QObject
{
public:
    explicit KeyFilter(Edit &e) : m_e(e) {}
    bool eventFilter(QObject *o, QEvent *ev) override
    {
        if (ev->type() != QEvent::KeyPress || !m_e.OnKeyDown)
            return false;
        if (inputRefused(o))
            return true;
        auto *k = static_cast<QKeyEvent *>(ev);
        int key = k->key();
        QChar ch = k->text().isEmpty() ? QChar() : k->text().front();
        // A shortcut (Ctrl with a key: select all, copy, paste, undo) types no character, whatever text the
        // platform gives its event; Ctrl with Alt is AltGr on some keyboards, which does type one.
        const Qt::KeyboardModifiers mods = k->modifiers();
        if ((!ch.isNull() && !ch.isPrint()) || ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)))
            ch = QChar();
        bool pass = false;
        guard([&]() { pass = m_e.userKeyDown(key, ch, k->modifiers()); });
        return !pass;
    }

private:
    Edit &m_e;
};

// What a single-line input takes from one change by the user: only the characters it accepts, a blank for a line
// break, and no more than its limit. What does not fit is cut from what the user inserted at the cursor, never from the
// end of the text; a text set by code longer than the limit may be edited but does not grow.
class InputRules : public QValidator
{
public:
    // Whether a character may stand between the two parts of the resulting text around it.
    std::function<bool(QChar ch, const QString &left, const QString &right)> accepts;
    int limit = 0; // 0: none
    // Characters the limit does not count (Edit::uncountedChars).
    QString uncounted;
    // Characters that refuse a change whole (Edit::refusedChars): such a change reaches the edit as it was made,
    // neither filtered nor cut, for the edit to refuse it with its message.
    QString refused;
    // Texts set by code pass unchanged.
    bool bypass = false;

    State validate(QString &input, int &pos) const override
    {
        if (bypass) {
            m_before = input;
            return Acceptable;
        }
        const QString &before = m_before;
        // The change ends at the cursor: the text after it is what stayed, the rest of the common part before it.
        const qsizetype after = std::clamp<qsizetype>(input.size() - pos, 0, std::min(input.size(), before.size()));
        qsizetype suf = 0;
        while (suf < after && input[input.size() - 1 - suf] == before[before.size() - 1 - suf])
            ++suf;
        qsizetype pre = 0;
        while (pre < input.size() - suf && pre < before.size() - suf && input[pre] == before[pre])
            ++pre;
        const QString inserted = input.mid(pre, input.size() - pre - suf);
        // The line break that ends a pasted line (a copied line, a spreadsheet's cell) is not part of it; any
        // other line break becomes a blank between the words.
        QString line = inserted;
        while (!line.isEmpty() && isBreak(line.back()))
            line.chop(1);
        const QString right = input.right(suf);
        QString left = input.left(pre);
        const QString taken = userText(line, false);
        if (std::any_of(taken.begin(), taken.end(), [&](QChar ch) { return refused.contains(ch); })) {
            m_before = input;
            return Acceptable;
        }
        for (QChar ch : taken)
            if (!accepts || accepts(ch, left, right))
                left += ch;
        QString kept = left.mid(pre);
        if (limit > 0) {
            const qsizetype room = std::max<qsizetype>(limit, countedLength(before, uncounted)) -
                                   countedLength(input.left(pre), uncounted) - countedLength(right, uncounted);
            kept.truncate(countedPrefix(kept, uncounted, room));
        }
        if (kept != inserted) {
            const qsizetype dropped = inserted.size() - kept.size();
            if (pos >= pre + inserted.size())
                pos -= int(dropped);
            else if (pos > pre + kept.size())
                pos = int(pre + kept.size());
            input = input.left(pre) + kept + input.right(suf);
        }
        m_before = input;
        return Acceptable;
    }

    static bool isBreak(QChar ch)
    {
        return ch == QLatin1Char('\n') || ch == QLatin1Char('\r') || ch == QChar::LineSeparator ||
               ch == QChar::ParagraphSeparator;
    }

private:
    mutable QString m_before;
};

// Puts a text set by code into a line edit, keeping the cursor and the selection where the user left them.
void echoText(QLineEdit *q, InputRules &rules, const QString &t)
{
    if (q->text() == t)
        return;
    const int cursor = q->cursorPosition();
    const bool selected = q->hasSelectedText();
    const int anchor = !selected ? cursor : q->selectionStart() == cursor ? q->selectionEnd() : q->selectionStart();
    rules.bypass = true;
    q->setText(t);
    rules.bypass = false;
    const int n = int(t.size());
    if (selected && anchor != cursor)
        q->setSelection(std::min(anchor, n), std::min(cursor, n) - std::min(anchor, n));
    else
        q->setCursorPosition(std::min(cursor, n));
}

class EditView : public View
{
public:
    EditView(Edit &c, QLineEdit *w, FormWindow *win) : View(c, w, win), m_e(c), m_q(w), m_keys(c)
    {
        w->installEventFilter(&m_keys);
        m_rules.accepts = [this](QChar ch, const QString &, const QString &) {
            return m_e.filterChar().isEmpty() || m_e.filterChar().contains(ch);
        };
        w->setValidator(&m_rules);
        QObject::connect(w, &QLineEdit::textEdited, [this](const QString &t) {
            if (m_e.refuses(t)) {
                // The box shows its own text again before it says why it refused the change.
                echoText(m_q, m_rules, m_e.text());
                user([this, t]() { m_e.userRefused(t); });
                return;
            }
            user([this, t]() { m_e.userTyped(t); });
            echoText(m_q, m_rules, m_e.text());
        });
        QObject::connect(w, &QLineEdit::returnPressed, [this]() {
            user([this]() {
                m_e.userConfirm();
                if (m_e.OnKeyEnter)
                    m_e.OnKeyEnter(m_e);
            });
        });
    }
    void update() override
    {
        m_rules.limit = m_e.maxLength();
        m_rules.uncounted = m_e.uncountedChars();
        m_rules.refused = m_e.refusedChars();
        echoText(m_q, m_rules, m_e.text());
        m_q->setReadOnly(m_e.readOnly());
        m_q->setEchoMode(m_e.password() ? QLineEdit::Password : QLineEdit::Normal);
        m_q->setPlaceholderText(m_e.textPrompt());
        m_q->setAlignment(m_e.textAlign());
        applyColor(m_q, QPalette::Text, m_e.fontColor());
    }

private:
    Edit &m_e;
    QLineEdit *m_q;
    KeyFilter m_keys;
    InputRules m_rules;
};

// Length of a memo's text as the memo keeps it: a line break counts as CR LF.
qsizetype keptLength(QStringView t)
{
    return t.size() + t.count(QLatin1Char('\n'));
}

class MemoView : public View
{
public:
    MemoView(Memo &c, QPlainTextEdit *w, FormWindow *win) : View(c, w, win), m_m(c), m_q(w)
    {
        QObject::connect(w->document(), &QTextDocument::contentsChange, [this](int pos, int, int added) {
            m_changeAt = pos;
            m_added = added;
        });
        QObject::connect(w, &QPlainTextEdit::textChanged, [this]() {
            if (m_syncing)
                return;
            refuseOverflow();
            QString t = m_q->toPlainText();
            user([this, t]() { m_m.userTyped(t); });
            if (display(m_m.text()) != m_q->toPlainText())
                echo(display(m_m.text()));
        });
    }
    void update() override
    {
        echo(display(m_m.text()));
        m_q->setReadOnly(m_m.readOnly());
        m_q->setLineWrapMode(m_m.wordWrap() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    }

private:
    // Over the limit, what the user just inserted loses its end; the text around it stays.
    void refuseOverflow()
    {
        const int limit = m_m.maxLength();
        if (limit <= 0)
            return;
        const QString all = m_q->toPlainText();
        qsizetype over = keptLength(all) - limit;
        if (over <= 0)
            return;
        const int from = std::clamp(m_changeAt, 0, int(all.size()));
        const int to = std::clamp(m_changeAt + m_added, from, int(all.size()));
        int cut = to;
        while (cut > from && over > 0) {
            --cut;
            over -= all[cut] == QLatin1Char('\n') ? 2 : 1;
        }
        m_syncing = true;
        QTextCursor c(m_q->document());
        c.setPosition(cut);
        c.setPosition(to, QTextCursor::KeepAnchor);
        c.removeSelectedText();
        if (over > 0) {
            // Nothing inserted is left to cut (text set beyond the limit): the end goes, as the memo keeps it.
            c.movePosition(QTextCursor::End);
            c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, int(over));
            c.removeSelectedText();
        }
        m_syncing = false;
    }
    // Sets the shown text keeping the user's cursor and selection.
    void echo(const QString &t)
    {
        if (m_q->toPlainText() == t)
            return;
        QTextCursor c = m_q->textCursor();
        const int pos = c.position();
        const int anchor = c.anchor();
        const bool was = m_syncing;
        m_syncing = true;
        m_q->setPlainText(t);
        const int n = int(t.size());
        QTextCursor d(m_q->document());
        d.setPosition(std::min(anchor, n));
        d.setPosition(std::min(pos, n), QTextCursor::KeepAnchor);
        m_q->setTextCursor(d);
        m_syncing = was;
    }

    Memo &m_m;
    QPlainTextEdit *m_q;
    int m_changeAt = 0;
    int m_added = 0;
};

class NumberView : public View
{
public:
    NumberView(NumberBox &c, QLineEdit *w, FormWindow *win) : View(c, w, win), m_n(c), m_q(w)
    {
        // Digits; a sign in front only where negative numbers are allowed; a decimal separator only with decimals.
        m_rules.accepts = [this](QChar ch, const QString &left, const QString &right) {
            if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) {
                // No more digits than the largest value has: a longer number could never be the box's value.
                const auto digits = [](const QString &t) {
                    return std::count_if(t.begin(), t.end(), [](QChar c) { return c.isDigit(); });
                };
                const int room = m_n.maxDigits() + std::max(m_n.decimalDigits(), 0);
                return (!left.isEmpty() || !right.startsWith(QLatin1Char('-'))) && digits(left) + digits(right) < room;
            }
            if (ch == QLatin1Char('-'))
                return left.isEmpty() && !right.startsWith(QLatin1Char('-')) && m_n.min() < 0;
            const auto hasSeparator = [](const QString &t) {
                return t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('.'));
            };
            if (ch == QLatin1Char(',') || ch == QLatin1Char('.'))
                return m_n.decimalDigits() > 0 && !hasSeparator(left) && !hasSeparator(right);
            return false;
        };
        w->setValidator(&m_rules);
        QObject::connect(w, &QLineEdit::textEdited, [this](const QString &t) { user([this, t]() { m_n.userTyped(t); }); });
        QObject::connect(w, &QLineEdit::returnPressed, [this]() { user([this]() { m_n.userConfirm(); }); });
    }
    void update() override
    {
        echoText(m_q, m_rules, m_n.text());
        m_q->setReadOnly(m_n.readOnly());
        m_q->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }

private:
    NumberBox &m_n;
    QLineEdit *m_q;
    InputRules m_rules;
};

// A date edit: a line that takes a date as a person types it, and a button that drops a calendar down. Typing
// into a date that the edit shows (after a click, a double click, the Tab key) starts a new date wherever the cursor
// is, so that "15/06/2025" typed over 15/03/1990 gives 15/06/2025; a day, then a month, typed at the end get their
// "/" (and a "/" typed right after one is not doubled). What is typed stays as typed until the component confirms
// it (leaving, Enter, a command).
class DateBox : public QLineEdit
{
public:
    explicit DateBox(QWidget *parent) : QLineEdit(parent), m_button(new QToolButton(this))
    {
        setProperty("tvDateBox", true);
        m_rules.accepts = [](QChar ch, const QString &, const QString &) { return ch.isDigit() || isSeparator(ch); };
        m_rules.limit = 10;
        setValidator(&m_rules);
        m_button->setArrowType(Qt::DownArrow);
        m_button->setAutoRaise(true);
        m_button->setFocusPolicy(Qt::NoFocus);
        m_button->setCursor(Qt::ArrowCursor);
        QObject::connect(m_button, &QToolButton::clicked, [this]() { showCalendar(); });
        QObject::connect(this, &QLineEdit::textEdited, [this](const QString &t) {
            if (onTyped)
                onTyped(t);
        });
    }

    // The user typed (the text as it now stands), picked a date from the calendar.
    std::function<void(const QString &)> onTyped;
    std::function<void(const QDate &)> onPicked;
    // The date the calendar opens on.
    std::function<QDate()> startDate;

    // Shows the component's own text; the next character typed starts a new date.
    void showValue(const QString &t)
    {
        m_value = t;
        m_fresh = true;
        m_separatorAdded = false;
        echoText(this, m_rules, t);
    }
    void setEditable(bool e)
    {
        setReadOnly(!e);
        m_button->setEnabled(e);
    }

    // Made when it is first opened, not with every date edit of every window at the program's start.
    QCalendarWidget *calendarWidget()
    {
        if (!m_calendar) {
            m_popup = new QFrame(this, Qt::Popup);
            m_popup->setFrameShape(QFrame::StyledPanel);
            auto *layout = new QVBoxLayout(m_popup);
            layout->setContentsMargins(1, 1, 1, 1);
            m_calendar = new QCalendarWidget(m_popup);
            m_calendar->setGridVisible(true);
            layout->addWidget(m_calendar);
            m_popup->installEventFilter(&m_escape);
            m_calendar->installEventFilter(&m_escape);
            QObject::connect(m_calendar, &QCalendarWidget::clicked, [this](const QDate &d) { pick(d); });
            QObject::connect(m_calendar, &QCalendarWidget::activated, [this](const QDate &d) { pick(d); });
        }
        return m_calendar;
    }
    void showCalendar()
    {
        if (isReadOnly() || !isEnabled())
            return;
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
        QCalendarWidget *cal = calendarWidget();
        const QDate start = startDate ? startDate() : QDate();
        const QDate shown = start.isValid() ? start : QDate::currentDate();
        cal->setSelectedDate(shown);
        cal->setCurrentPage(shown.year(), shown.month());
        m_popup->adjustSize();
        m_popup->move(mapToGlobal(QPoint(0, height())));
        m_popup->show();
        cal->setFocus(Qt::PopupFocusReason);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        QStyleOptionFrame opt;
        initStyleOption(&opt);
        const QSize text(fm.horizontalAdvance(QStringLiteral("00/00/0000")) + 8 + buttonWidth(), fm.height() + 4);
        return style()->sizeFromContents(QStyle::CT_LineEdit, &opt, text, this);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void focusInEvent(QFocusEvent *e) override
    {
        m_fresh = true;
        QLineEdit::focusInEvent(e);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        m_fresh = true;
        QLineEdit::mousePressEvent(e);
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        m_fresh = true;
        QLineEdit::mouseDoubleClickEvent(e);
    }
    void resizeEvent(QResizeEvent *e) override
    {
        QLineEdit::resizeEvent(e);
        const int w = buttonWidth();
        m_button->setGeometry(width() - w - 1, 1, w, height() - 2);
        setTextMargins(0, 0, w, 0);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_F4 || (e->key() == Qt::Key_Down && (e->modifiers() & Qt::AltModifier))) {
            showCalendar();
            return;
        }
        if (isReadOnly()) {
            QLineEdit::keyPressEvent(e);
            return;
        }
        const QString t = e->text();
        const bool printable = t.size() == 1 && t.front().isPrint() && !(e->modifiers() & Qt::ControlModifier);
        const bool paste = e->matches(QKeySequence::Paste);
        if (printable || paste) {
            // A new date replaces the one shown, wherever the cursor stands; a date being typed is edited in place.
            if (m_fresh && text() == m_value)
                selectAll();
            m_fresh = false;
            const bool separator = printable && isSeparator(t.front());
            if (separator && m_separatorAdded) {
                m_separatorAdded = false;
                return;
            }
            m_separatorAdded = false;
            QLineEdit::keyPressEvent(e);
            if (printable && t.front().isDigit() && !hasSelectedText() && cursorPosition() == text().size() &&
                wantsSeparator(text())) {
                const QString with = text() + QLatin1Char('/');
                echoText(this, m_rules, with);
                setCursorPosition(int(with.size()));
                m_separatorAdded = true;
                if (onTyped)
                    onTyped(with);
            }
            return;
        }
        if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete || e->matches(QKeySequence::Cut)) {
            m_fresh = false;
            m_separatorAdded = false;
        }
        QLineEdit::keyPressEvent(e);
    }

private:
    static bool isSeparator(QChar ch)
    {
        return ch == QLatin1Char('/') || ch == QLatin1Char('-') || ch == QLatin1Char('.');
    }
    // "15" or "15/06" (the day with one digit too: "1/06").
    static bool wantsSeparator(const QString &t)
    {
        static const QRegularExpression re(QStringLiteral("^(\\d{2}|\\d{1,2}[/.-]\\d{2})$"));
        return re.match(t).hasMatch();
    }
    int buttonWidth() const { return std::max(16, fontMetrics().height() + 2); }
    void pick(const QDate &d)
    {
        m_popup->hide();
        if (onPicked)
            onPicked(d);
    }

    struct EscapeFilter : QObject
    {
        explicit EscapeFilter(DateBox *b) : box(b) {}
        DateBox *box;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
                box->m_popup->hide(); // looking is not choosing
                return true;
            }
            return false;
        }
    };

    QToolButton *m_button;
    QFrame *m_popup = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    EscapeFilter m_escape{this};
    InputRules m_rules;
    QString m_value;
    bool m_fresh = true;
    bool m_separatorAdded = false;
};

class DateView : public View
{
public:
    DateView(DateEdit &c, DateBox *w, FormWindow *win) : View(c, w, win), m_d(c), m_q(w)
    {
        w->onTyped = [this](const QString &t) { user([this, t]() { m_d.userTyped(t); }); };
        w->onPicked = [this](const QDate &d) { user([this, d]() { m_d.userSetDate(d); }); };
        // An empty edit opens its calendar on the current month, not on the date it keeps.
        w->startDate = [this]() { return m_d.isEmpty() ? QDate() : m_d.date(); };
        QObject::connect(w, &QLineEdit::returnPressed, [this]() { user([this]() { m_d.userConfirm(); }); });
    }
    void update() override
    {
        // What the user is typing stays as typed until the component confirms it.
        if (!m_d.typing())
            m_q->showValue(m_d.text());
        m_q->setEditable(!m_d.readOnly());
    }

private:
    DateEdit &m_d;
    DateBox *m_q;
};

class RadioView : public View
{
public:
    RadioView(RadioButton &c, QRadioButton *w, FormWindow *win) : View(c, w, win), m_r(c), m_q(w)
    {
        w->setAutoExclusive(false);
        watchPress(w);
        QObject::connect(w, &QRadioButton::clicked, [this]() {
            const bool pressed = !pressRefused();
            if (!pressed || m_r.readOnly() || refusedClick(m_q)) {
                m_q->setChecked(m_r.checked());
                return;
            }
            user([this]() {
                m_r.userClick();
                if (m_r.OnClick)
                    m_r.OnClick(m_r);
            });
            m_q->setChecked(m_r.checked());
        });
    }
    void update() override
    {
        m_q->setText(m_r.text());
        m_q->setChecked(m_r.checked());
    }

private:
    RadioButton &m_r;
    QRadioButton *m_q;
};

class CheckView : public View
{
public:
    CheckView(CheckBox &c, QCheckBox *w, FormWindow *win) : View(c, w, win), m_k(c), m_q(w)
    {
        watchPress(w);
        QObject::connect(w, &QCheckBox::clicked, [this]() {
            const bool pressed = !pressRefused();
            if (pressed && !m_k.readOnly() && !refusedClick(m_q))
                user([this]() { m_k.userToggle(); });
            m_q->setChecked(m_k.checked());
        });
    }
    void update() override
    {
        m_q->setText(m_k.text());
        m_q->setChecked(m_k.checked());
    }

private:
    CheckBox &m_k;
    QCheckBox *m_q;
};

class ComboView : public View
{
public:
    ComboView(ComboBox &c, QComboBox *w, FormWindow *win) : View(c, w, win), m_b(c), m_q(w)
    {
        QObject::connect(w, QOverload<int>::of(&QComboBox::activated), [this](int i) {
            user([this, i]() { m_b.setItemIndex(i); });
            if (m_q->currentIndex() != m_b.itemIndex())
                m_q->setCurrentIndex(m_b.itemIndex());
        });
    }
    void update() override
    {
        QStringList now;
        for (int i = 0; i < m_q->count(); ++i)
            now << m_q->itemText(i);
        if (now != m_b.items()) {
            m_q->clear();
            m_q->addItems(m_b.items());
        }
        m_q->setCurrentIndex(m_b.itemIndex());
    }

private:
    ComboBox &m_b;
    QComboBox *m_q;
};

class ListView : public View
{
public:
    ListView(ListBox &c, QListWidget *w, FormWindow *win) : View(c, w, win), m_b(c), m_q(w)
    {
        QObject::connect(w, &QListWidget::itemClicked, [this](QListWidgetItem *item) {
            int row = m_q->row(item);
            user([this, row]() { m_b.userClick(row); });
        });
    }
    void update() override
    {
        QStringList now;
        for (int i = 0; i < m_q->count(); ++i)
            now << m_q->item(i)->text();
        if (now != m_b.items()) {
            m_q->clear();
            m_q->addItems(m_b.items());
        }
        m_q->setCurrentRow(m_b.itemIndex());
    }

private:
    ListBox &m_b;
    QListWidget *m_q;
};

class ButtonView : public View
{
public:
    ButtonView(Button &c, QPushButton *w, FormWindow *win) : View(c, w, win), m_b(c), m_q(w)
    {
        w->setAutoDefault(false);
        watchPress(w);
        QObject::connect(w, &QPushButton::clicked, [this]() {
            const bool pressed = !pressRefused();
            if (pressed && !refusedClick(m_q))
                user([this]() { m_b.userClick(); });
        });
    }
    void update() override
    {
        m_q->setText(m_b.text());
        m_q->setDefault(m_b.isDefault());
        applyColor(m_q, QPalette::ButtonText, m_b.fontColor());
    }

private:
    Button &m_b;
    QPushButton *m_q;
};

class ImageView : public View
{
public:
    ImageView(Image &c, ClickLabel *w, FormWindow *win) : View(c, w, win), m_i(c), m_q(w)
    {
        w->setAlignment(Qt::AlignCenter);
        w->setCursor(Qt::PointingHandCursor);
        // An image covers whatever lies beneath it (two pictures sharing a toolbar place show only the upper one).
        w->setAutoFillBackground(true);
        w->onClick = [this]() {
            if (m_i.enabled())
                user([this]() { m_i.userClick(); });
        };
    }
    void update() override
    {
        // Drawn again only when the picture or its place changes, not at every change of the image's state. A
        // picture larger than its place shows whole, made smaller.
        const QSize place = m_i.geometry().size();
        if (m_shown && m_i.picture() == m_picture && place == m_place)
            return;
        m_shown = true;
        m_picture = m_i.picture();
        m_place = place;
        QPixmap p = pictureFor(m_picture, m_q);
        if (!p.isNull() && !place.isEmpty() && (p.width() > place.width() || p.height() > place.height()))
            p = p.scaled(place, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!p.isNull())
            m_q->setPixmap(p);
    }

private:
    Image &m_i;
    ClickLabel *m_q;
    QString m_picture;
    QSize m_place;
    bool m_shown = false;
};

class ProgressView : public View
{
public:
    ProgressView(ProgressBar &c, QProgressBar *w, FormWindow *win) : View(c, w, win), m_p(c), m_q(w) {}
    void update() override
    {
        m_q->setRange(int(m_p.min()), int(m_p.max()));
        m_q->setValue(int(m_p.value()));
        m_q->setTextVisible(false);
    }

private:
    ProgressBar &m_p;
    QProgressBar *m_q;
};

class StyleTextView : public View
{
public:
    StyleTextView(StyleTextObject &c, QLabel *w, FormWindow *win) : View(c, w, win), m_s(c), m_q(w) {}
    void update() override { m_q->setText(display(m_s.text())); }

private:
    StyleTextObject &m_s;
    QLabel *m_q;
};

class ContainerView : public View
{
public:
    ContainerView(Component &c, QWidget *w, FormWindow *win) : View(c, w, win) {}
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
    ScrollView(ScrollBox &c, ScrollArea *w, FormWindow *win) : View(c, w, win) {}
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
    TabControlView(TabControl &c, QTabWidget *w, FormWindow *win) : View(c, w, win), m_t(c), m_q(w)
    {
        QObject::connect(w, &QTabWidget::currentChanged, [this](int i) {
            if (m_building)
                return;
            if (g_codeDepth > 0) // Qt moved off a tab that code hid, or the first tab came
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
    TabItemView(TabItem &c, QWidget *page, QTabWidget *tabs, FormWindow *win) : View(c, page, win), m_t(c), m_tabs(tabs)
    {
    }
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

class GridView : public View
{
public:
    GridView(Grid &c, QTableView *w, FormWindow *win) : View(c, w, win), m_g(c), m_q(w), m_model(new DataSetModel(w))
    {
        w->setModel(m_model);
        // The highlighted row is the current row, whether the mouse, the keyboard or code chose it.
        QObject::connect(w->selectionModel(), &QItemSelectionModel::currentRowChanged,
                         [this](const QModelIndex &now, const QModelIndex &) {
                             if (m_selecting || !now.isValid())
                                 return;
                             const int row = now.row();
                             if (row == m_model->currentRow())
                                 return;
                             if (m_model->setCurrentFromUser(row))
                                 user([this]() { m_g.userSelectRow(m_model->currentRow()); });
                         });
        // A click on the row that is already current chooses it again, as the platform's grid reports it.
        w->viewport()->installEventFilter(&m_press);
        QObject::connect(w, &QTableView::clicked, [this](const QModelIndex &i) {
            if (i.row() == m_press.rowBefore && i.row() == m_model->currentRow())
                user([this]() { m_g.userSelectRow(m_model->currentRow()); });
        });
        QObject::connect(m_model, &DataSetModel::currentRowChanged, [this](int row) { selectRow(row); });
    }
    void selectRow(int row)
    {
        m_selecting = true;
        if (row >= 0 && row < m_model->rowCount()) {
            m_q->selectRow(row);
        } else {
            m_q->clearSelection();
            m_q->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
        m_selecting = false;
    }
    void update() override
    {
        QVector<DataColumn> cols;
        for (const GridColumn &g : m_g.columns()) {
            DataColumn d;
            d.field = g.field;
            d.header = g.header;
            d.width = g.width;
            d.visible = g.visible;
            d.kind = g.kind == GridColumn::Date ? DataColumn::Date
                     : g.kind == GridColumn::Currency ? DataColumn::Currency
                                                       : DataColumn::Text;
            cols.push_back(d);
        }
        if (m_g.currencyText)
            m_model->setCurrencyFormatter(m_g.currencyText);
        if (m_model->dataSet() != m_g.dataSet())
            m_model->setDataSet(m_g.dataSet());
        m_model->setColumns(cols);
        for (int i = 0; i < cols.size(); ++i) {
            m_q->setColumnHidden(i, !cols[i].visible);
            m_q->setColumnWidth(i, cols[i].width);
        }
        m_q->horizontalHeader()->setSectionsMovable(m_g.columnsMovable());
        selectRow(m_model->currentRow());
    }

private:
    Grid &m_g;
    QTableView *m_q;
    DataSetModel *m_model;
    bool m_selecting = false;
    struct PressFilter : QObject
    {
        explicit PressFilter(DataSetModel *m) : model(m) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::MouseButtonPress)
                rowBefore = model->currentRow();
            return false;
        }
        DataSetModel *model;
        int rowBefore = -1;
    } m_press{m_model};
};

class GenericView : public View
{
public:
    using View::View;
};

class FormWindow : public QWidget, public FormView
{
public:
    explicit FormWindow(Form &f) : QWidget(nullptr), m_form(f)
    {
        setObjectName(f.name());
        m_client = new AlignBox(this);
        build();
        f.setView(this);
        g_windows[&f] = this;
        syncForm();
    }
    ~FormWindow() override
    {
        releaseOwned();
        std::erase(g_modal, this);
        m_form.setView(nullptr);
        g_windows.erase(&m_form);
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

    template <class V, class W, class C> void add(C &c, W *w)
    {
        m_views.push_back(std::make_unique<V>(c, w, this));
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
                m_views.push_back(std::make_unique<TabItemView>(*tab, page, tw, this));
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
        QWidget *w = nullptr;
        if (auto *x = dynamic_cast<Label *>(&c)) {
            auto *q = new ClickLabel(host);
            add<LabelView>(*x, q);
            w = q;
        } else if (auto *x = dynamic_cast<Edit *>(&c)) {
            auto *q = new QLineEdit(host);
            add<EditView>(*x, q);
            w = q;
        } else if (auto *x = dynamic_cast<Memo *>(&c)) {
            auto *q = new QPlainTextEdit(host);
            q->setTabChangesFocus(true);
            add<MemoView>(*x, q);
            w = q;
        } else if (auto *x = dynamic_cast<NumberBox *>(&c)) {
            auto *q = new QLineEdit(host);
            add<NumberView>(*x, q);
            w = q;
        } else if (auto *x = dynamic_cast<DateEdit *>(&c)) {
            auto *q = new DateBox(host);
            add<DateView>(*x, q);
            w = q;
        } else if (auto *x = dynamic_cast<RadioButton *>(&c)) {
            auto *q = new QRadioButton(host);
            add<RadioView>(*x, q);
            w = q;
        } else if (auto *x = dynamic_cast<CheckBox *>(&c)) {
            auto *q = new QCheckBox(host);
            add<CheckView>(*x, q);
            w = q;
        } else if (auto *x = dynamic_cast<ComboBox *>(&c)) {
            auto *q = new QComboBox(host);
            add<ComboView>(*x, q);
            w = q;
        } else if (auto *x = dynamic_cast<ListBox *>(&c)) {
            auto *q = new QListWidget(host);
            add<ListView>(*x, q);
            w = q;
        } else if (auto *x = dynamic_cast<Grid *>(&c)) {
            auto *q = new QTableView(host);
            q->setSelectionBehavior(QAbstractItemView::SelectRows);
            q->setSelectionMode(QAbstractItemView::SingleSelection);
            q->setEditTriggers(QAbstractItemView::NoEditTriggers);
            q->setAlternatingRowColors(true);
            q->verticalHeader()->hide();
            add<GridView>(*x, q);
            w = q;
        } else if (auto *x = dynamic_cast<Button *>(&c)) {
            auto *q = new QPushButton(host);
            add<ButtonView>(*x, q);
            w = q;
        } else if (auto *x = dynamic_cast<Image *>(&c)) {
            auto *q = new ClickLabel(host);
            add<ImageView>(*x, q);
            w = q;
        } else if (auto *x = dynamic_cast<TabControl *>(&c)) {
            auto *q = new TabWidget(host, x->tabHeight() > 0 ? x->tabHeight() - 12 : 0);
            q->setDocumentMode(true);
            add<TabControlView>(*x, q);
            m_inner[&c] = q;
            w = q;
        } else if (auto *x = dynamic_cast<ScrollBox *>(&c)) {
            auto *inner = new AlignBox();
            auto *q = new ScrollArea(host, inner);
            add<ScrollView>(*x, q);
            m_inner[&c] = inner;
            w = q;
        } else if (auto *x = dynamic_cast<ProgressBar *>(&c)) {
            auto *q = new QProgressBar(host);
            add<ProgressView>(*x, q);
            w = q;
        } else if (auto *x = dynamic_cast<StyleTextObject *>(&c)) {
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
            m_views.push_back(std::make_unique<StyleTextView>(*x, q, this));
            g_widgets[&c] = box;
            m_inner[&c] = box;
            w = box;
        } else if (dynamic_cast<Splitter *>(&c)) {
            auto *q = new SplitterBar(c, host);
            add<GenericView>(c, q);
            w = q;
        } else if (dynamic_cast<Container *>(&c)) {
            auto *q = new AlignBox(host);
            add<ContainerView>(c, q);
            m_inner[&c] = q;
            w = q;
        }
        return w;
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

QtViewFactory::QtViewFactory()
{
    installWaitView();
}

void QtViewFactory::attach(Form &form)
{
    new FormWindow(form);
}

QWidget *windowOf(Form &form)
{
    auto it = g_windows.find(&form);
    return it == g_windows.end() ? nullptr : it->second;
}

QWidget *widgetOf(Component &c)
{
    auto it = g_widgets.find(&c);
    return it == g_widgets.end() ? nullptr : it->second;
}

void destroyWindows()
{
    while (!g_windows.empty())
        delete g_windows.begin()->second; // each window leaves the map as it goes
}

} // namespace tv
