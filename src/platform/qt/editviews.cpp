// The views of the text inputs: single-line edits, memos, number boxes and date edits. What a change keeps is the
// component's rule (keeps()); the views map Qt's changes to it and show what was kept.
#include "busy.h"
#include "platform/ui/controls.h"
#include "platform/ui/guard.h"
#include "viewbase.h"
#include <QApplication>
#include <QCalendarWidget>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>
#include <optional>

namespace tv::views {

namespace {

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

// The change the user made to a text, from the text before it, the text after it and the cursor after it: the
// change ends at the cursor, the text after it is what stayed, and the rest of the common part lies before it.
TextChange changeBetween(const QString &before, const QString &now, qsizetype cursor, TextChange::Kind kind)
{
    const qsizetype after = std::clamp<qsizetype>(now.size() - cursor, 0, std::min(now.size(), before.size()));
    qsizetype suf = 0;
    while (suf < after && now[now.size() - 1 - suf] == before[before.size() - 1 - suf])
        ++suf;
    qsizetype pre = 0;
    while (pre < now.size() - suf && pre < before.size() - suf && now[pre] == before[pre])
        ++pre;
    return {pre, before.size() - suf, now.mid(pre, now.size() - pre - suf), kind, cursor};
}

// A line edit that tells whether the change under way was typed (a key, an input method's text) or brought whole
// (a paste by its shortcut, the menu or the middle button, a drop).
class LineEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    TextChange::Kind inputKind() const { return m_kind; }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        const TextChange::Kind was =
            std::exchange(m_kind, e->matches(QKeySequence::Paste) ? TextChange::Pasted : TextChange::Typed);
        QLineEdit::keyPressEvent(e);
        m_kind = was;
    }
    void inputMethodEvent(QInputMethodEvent *e) override
    {
        const TextChange::Kind was = std::exchange(m_kind, TextChange::Typed);
        QLineEdit::inputMethodEvent(e);
        m_kind = was;
    }

private:
    TextChange::Kind m_kind = TextChange::Pasted;
};

// Shows in a line edit what its component keeps of each change the user makes: Qt's change becomes a TextChange,
// the component's keeps() answers it, and the edit takes the text and cursor kept. A refused change stays as it
// was made until the view has the component tell why and shows the component's text again. Texts set by code
// pass unchanged.
class LineRules : public QValidator
{
public:
    explicit LineRules(LineEdit *line) : m_line(line) {}
    std::function<TextKept(const TextChange &)> keeps;
    bool bypass = false;

    State validate(QString &input, int &pos) const override
    {
        if (bypass || !keeps || input == m_before) {
            m_before = input;
            return Acceptable;
        }
        const TextChange change = changeBetween(m_before, input, pos, m_line->inputKind());
        const TextKept kept = keeps(change);
        m_change = change;
        m_refused = kept.refused;
        if (!kept.refused) {
            input = kept.text;
            pos = int(kept.cursor);
        }
        m_before = input;
        return Acceptable;
    }

    // The change the user just made (once), for the component to apply; a whole new text when none was seen.
    TextChange takeChange(const QString &text, const QString &now)
    {
        std::optional<TextChange> c = std::exchange(m_change, std::nullopt);
        return c ? *c : TextChange{0, text.size(), now};
    }
    bool refused() const { return m_refused; }

private:
    LineEdit *m_line;
    mutable QString m_before;
    mutable std::optional<TextChange> m_change;
    mutable bool m_refused = false;
};

// Puts a text set by code into a line edit, keeping the cursor and the selection where the user left them.
void echoText(QLineEdit *q, LineRules &rules, const QString &t)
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
    EditView(Edit &c, LineEdit *w) : View(c, w), m_e(c), m_q(w), m_keys(c), m_rules(w)
    {
        w->installEventFilter(&m_keys);
        m_rules.keeps = [this](const TextChange &change) { return m_e.keeps(change); };
        w->setValidator(&m_rules);
        QObject::connect(w, &QLineEdit::textEdited, [this](const QString &t) {
            const TextChange change = m_rules.takeChange(m_e.text(), t);
            // A refused change: the box shows its own text again before it says why.
            if (m_rules.refused())
                echoText(m_q, m_rules, m_e.text());
            user([this, change]() { m_e.userInput(change); });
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
        echoText(m_q, m_rules, m_e.text());
        m_q->setReadOnly(m_e.readOnly());
        m_q->setEchoMode(m_e.password() ? QLineEdit::Password : QLineEdit::Normal);
        m_q->setPlaceholderText(m_e.textPrompt());
        m_q->setAlignment(m_e.textAlign());
        applyColor(m_q, QPalette::Text, m_e.fontColor());
    }

private:
    Edit &m_e;
    LineEdit *m_q;
    KeyFilter m_keys;
    LineRules m_rules;
};

// The place in a memo's text (lines joined by CR LF) of a place in the text its editor shows (lines joined by LF).
qsizetype memoPlace(const QString &shown, qsizetype at)
{
    return at + QStringView(shown).left(at).count(QLatin1Char('\n'));
}

class MemoView : public View
{
public:
    MemoView(Memo &c, QPlainTextEdit *w) : View(c, w), m_m(c), m_q(w)
    {
        QObject::connect(w, &QPlainTextEdit::textChanged, [this]() {
            if (m_syncing)
                return;
            const QString shown = display(m_m.text());
            const QString now = m_q->toPlainText();
            const TextChange seen = changeBetween(shown, now, m_q->textCursor().position(), TextChange::Typed);
            TextChange change = seen;
            change.from = memoPlace(shown, seen.from);
            change.to = memoPlace(shown, seen.to);
            change.cursor = -1;
            keep(seen, now, display(m_m.keeps(change).text));
            user([this, change]() { m_m.userInput(change); });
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
    // What the memo does not keep of the user's change (the end of what was brought, over the limit; the end of a
    // text code left beyond it) goes from the editor as an edit of its own, so that the cursor and the text around
    // stay where they are; any other difference is shown by the echo.
    void keep(const TextChange &seen, const QString &now, const QString &kept)
    {
        const qsizetype over = now.size() - kept.size();
        if (over <= 0)
            return;
        const qsizetype drop = std::min<qsizetype>(over, seen.text.size());
        const qsizetype at = seen.from + seen.text.size() - drop;
        const qsizetype end = over - drop;
        if (now.left(at) + now.mid(at + drop, now.size() - at - drop - end) != kept)
            return;
        m_syncing = true;
        QTextCursor c(m_q->document());
        c.setPosition(int(at));
        c.setPosition(int(at + drop), QTextCursor::KeepAnchor);
        c.removeSelectedText();
        if (end > 0) {
            c.movePosition(QTextCursor::End);
            c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, int(end));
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
};

class NumberView : public View
{
public:
    NumberView(NumberBox &c, LineEdit *w) : View(c, w), m_n(c), m_q(w), m_rules(w)
    {
        m_rules.keeps = [this](const TextChange &change) { return m_n.keeps(change); };
        w->setValidator(&m_rules);
        QObject::connect(w, &QLineEdit::textEdited, [this](const QString &t) {
            const TextChange change = m_rules.takeChange(m_n.text(), t);
            user([this, change]() { m_n.userInput(change); });
        });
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
    LineEdit *m_q;
    LineRules m_rules;
};

// A date edit: a line that takes a date as a person types it, and a button that drops a calendar down. Typing
// into a date that the edit shows (after a click, a double click, the Tab key) starts a new date wherever the cursor
// is, so that "15/06/2025" typed over 15/03/1990 gives 15/06/2025; a day, then a month, typed at the end get their
// "/" (and a "/" typed right after one is not doubled). What is typed stays as typed until the component confirms
// it (leaving, Enter, a command).
class DateBox : public LineEdit
{
public:
    explicit DateBox(QWidget *parent) : LineEdit(parent), m_button(new QToolButton(this)), m_rules(this)
    {
        setProperty("tvDateBox", true);
        m_rules.keeps = [this](const TextChange &change) {
            return keeps ? keeps(change) : TextKept{text(), cursorPosition(), true};
        };
        setValidator(&m_rules);
        m_button->setArrowType(Qt::DownArrow);
        m_button->setAutoRaise(true);
        m_button->setFocusPolicy(Qt::NoFocus);
        m_button->setCursor(Qt::ArrowCursor);
        QObject::connect(m_button, &QToolButton::clicked, [this]() { showCalendar(); });
        QObject::connect(this, &QLineEdit::textEdited, [this](const QString &t) {
            const TextChange change = m_rules.takeChange(m_value, t);
            if (onInput)
                onInput(change);
        });
    }

    // What the edit keeps of a change (its component's rule).
    std::function<TextKept(const TextChange &)> keeps;
    // The user changed the text, the box completed a date being typed (the text as it now stands), the user picked a
    // date from the calendar.
    std::function<void(const TextChange &)> onInput;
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
        LineEdit::focusInEvent(e);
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
            LineEdit::keyPressEvent(e);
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
            LineEdit::keyPressEvent(e);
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
        LineEdit::keyPressEvent(e);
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
    LineRules m_rules;
    QString m_value;
    bool m_fresh = true;
    bool m_separatorAdded = false;
};

class DateView : public View
{
public:
    DateView(DateEdit &c, DateBox *w) : View(c, w), m_d(c), m_q(w)
    {
        w->keeps = [this](const TextChange &change) { return m_d.keeps(change); };
        w->onInput = [this](const TextChange &change) { user([this, change]() { m_d.userInput(change); }); };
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

} // namespace

QWidget *createEditView(Component &c, QWidget *host, ViewSet &set)
{
    if (auto *x = dynamic_cast<Edit *>(&c))
        return set.add<EditView>(*x, new LineEdit(host));
    if (auto *x = dynamic_cast<Memo *>(&c)) {
        auto *q = new QPlainTextEdit(host);
        q->setTabChangesFocus(true);
        return set.add<MemoView>(*x, q);
    }
    if (auto *x = dynamic_cast<NumberBox *>(&c))
        return set.add<NumberView>(*x, new LineEdit(host));
    if (auto *x = dynamic_cast<DateEdit *>(&c))
        return set.add<DateView>(*x, new DateBox(host));
    return nullptr;
}

} // namespace tv::views
