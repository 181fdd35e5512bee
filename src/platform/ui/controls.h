#pragma once
// The control kinds of the forms. Each setter applies the control's rules and fires its handlers; methods named
// user...() are what the Qt view calls for user input (they follow the user-side event rules).
#include "component.h"
#include "textinput.h"
#include <QColor>
#include <QDate>
#include <QStringList>

namespace tv {

class ClientDataSet;

using ValidateHandler = std::function<void(Component &sender, QString &text)>;
// A key about to reach a control: clearing both key and character, or throwing, drops it.
using KeyHandler = std::function<void(Component &sender, int &key, QChar &keyChar, Qt::KeyboardModifiers shift)>;

class Label : public Component
{
public:
    Label(Form &owner, const QString &name, Component *parent, const QString &className = QStringLiteral("TLabel"));
    const QString &text() const { return m_text; }
    void setText(const QString &t);
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor &c);
    int fontSize() const { return m_fontSize; }
    void setFontSize(int s);
    bool bold() const { return m_bold; }
    void setBold(bool b);
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool w);
    Qt::Alignment textAlign() const { return m_textAlign; }
    void setTextAlign(Qt::Alignment a);
    // A text longer than the label ends in "…" where it is shown, and shows whole as the label's tool tip; the
    // text itself stays whole.
    bool elided() const { return m_elided; }
    void setElided(bool e);
    Handler OnClick;
    void userClick() { fire(OnClick); }

private:
    QString m_text;
    QColor m_fontColor;
    int m_fontSize = 0; // 0: the default size
    bool m_bold = false;
    bool m_wordWrap = false;
    bool m_elided = false;
    Qt::Alignment m_textAlign = Qt::AlignLeft | Qt::AlignVCenter;
};

// The characters of t that count against a length limit, all but the uncounted ones.
qsizetype countedLength(QStringView t, const QString &uncounted);
// The length of the longest start of t that holds no more than room counted characters.
qsizetype countedPrefix(QStringView t, const QString &uncounted, qsizetype room);

// Single-line input. Code that sets a different text fires OnValidate then OnChange at once; the user's typing fires
// OnTyping per keystroke and OnValidate/OnChange when the text is confirmed (Enter or leaving), only when it differs
// from the last confirmed text.
class Edit : public Component
{
public:
    Edit(Form &owner, const QString &name, Component *parent, const QString &className = QStringLiteral("TEdit"));
    const QString &text() const { return m_text; }
    void setText(const QString &t);

    // Characters the edit accepts (empty: any).
    const QString &filterChar() const { return m_filterChar; }
    void setFilterChar(const QString &f) { m_filterChar = f; }
    // Characters that refuse a typed or pasted text whole (the edit keeps its text) instead of being dropped by the
    // filter, for edits where dropping one would change what the text means.
    void setRefusedChars(const QString &c) { m_refusedChars = c; }
    const QString &refusedChars() const { return m_refusedChars; }
    // When true, a pasted text that the filter would change other than by dropping uncounted characters is refused
    // whole, as a refused character refuses it: a paste is kept as it was brought or not at all.
    void setStrictPaste(bool s) { m_strictPaste = s; }
    bool strictPaste() const { return m_strictPaste; }
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int n) { m_maxLength = n; }
    // Characters the edit's value drops when it is read (an amount's blanks and euro sign): the length limit on
    // what the user types or pastes counts the other characters only, so that a pasted "1 234 567 890,12 €" keeps
    // its cents.
    const QString &uncountedChars() const { return m_uncountedChars; }
    void setUncountedChars(const QString &c) { m_uncountedChars = c; }
    // When false, the length limit applies to typing only, not to texts set by code.
    void setMaxLengthAppliesToCode(bool b) { m_maxLengthForCode = b; }
    bool password() const { return m_password; }
    void setPassword(bool p);
    const QString &textPrompt() const { return m_prompt; }
    void setTextPrompt(const QString &p);
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor &c);
    Qt::Alignment textAlign() const { return m_textAlign; }
    void setTextAlign(Qt::Alignment a);

    // Applies the filter (and the length limit when asked) to a text.
    QString filtered(const QString &t, bool applyLength) const;

    bool canFocus() const override { return true; }
    void leaving() override { userConfirm(); }

    // What the edit keeps of a change the user makes to its text (its filter, refused characters, strict paste and
    // length limit), nothing applied.
    TextKept keeps(const TextChange &c) const;
    // The user's change, applied as keeps() answers it: OnTyping fires when the text changes; a refused change
    // leaves the text as it was and OnRefused tells why (it may throw).
    TextKept userInput(const TextChange &c);
    // The whole text t, as a typed change of the whole text; a text the edit refuses is left out without a word
    // (a caller that sets a whole text has no change of a person's to tell about: userInput tells).
    void userTyped(const QString &t);
    void userConfirm();
    // A key pressed by the user; false when the key handler dropped it (exceptions reach the caller).
    bool userKeyDown(int &key, QChar &keyChar, Qt::KeyboardModifiers shift);

    Handler OnChange;
    Handler OnTyping;
    Handler OnKeyEnter;
    KeyHandler OnKeyDown;
    ValidateHandler OnValidate;
    // Given the text the edit would have held with the refused change; it may raise the edit's message (the guard
    // shows it) or abort silently.
    std::function<void(Edit &sender, const QString &refused)> OnRefused;

private:
    void commit(const QString &t);
    LineRule rule() const;
    QString m_text;
    QString m_confirmed;
    QString m_filterChar;
    QString m_refusedChars;
    QString m_uncountedChars;
    int m_maxLength = 0;
    bool m_maxLengthForCode = true;
    bool m_strictPaste = false;
    bool m_password = false;
    QString m_prompt;
    QColor m_fontColor;
    Qt::Alignment m_textAlign = Qt::AlignLeft | Qt::AlignVCenter;
};

// Multi-line text; lines are joined by CR LF. OnChangeTracking fires on every change (user or code); OnChange
// fires when code sets a different text and when the user leaves a changed memo.
class Memo : public Component
{
public:
    Memo(Form &owner, const QString &name, Component *parent);
    const QString &text() const { return m_text; }
    void setText(const QString &t);
    QStringList lines() const;
    void setLines(const QStringList &l);
    int maxLength() const { return m_maxLength; }
    void setMaxLength(int n) { m_maxLength = n; }
    bool wordWrap() const { return m_wordWrap; }
    void setWordWrap(bool w);
    bool canFocus() const override { return true; }
    void leaving() override;
    // What the memo keeps of a change the user makes to its text (positions in the CR LF text), nothing applied.
    TextKept keeps(const TextChange &c) const;
    // The user's change, applied as keeps() answers it (OnChangeTracking fires when the text changes).
    TextKept userInput(const TextChange &c);
    // The user makes the whole text t.
    void userTyped(const QString &t);

    // Normalises line breaks to CR LF.
    static QString normalise(const QString &t);

    Handler OnChange;
    Handler OnChangeTracking;

private:
    void apply(const QString &t, bool fromUser);
    QString m_text;
    QString m_confirmed;
    int m_maxLength = 0;
    bool m_wordWrap = true;
};

// Integer input with an optional empty text; the value is a double as the platform keeps it.
class NumberBox : public Component
{
public:
    NumberBox(Form &owner, const QString &name, Component *parent);
    double value() const { return m_value; }
    void setValue(double v);
    double min() const { return m_min; }
    double max() const { return m_max; }
    void setMin(double v) { m_min = v; }
    void setMax(double v) { m_max = v; }
    int decimalDigits() const { return m_decimals; }
    void setDecimalDigits(int d) { m_decimals = d; }
    // Digits the widest number of the range has: what the box takes as typed (no more than its largest value has).
    int maxDigits() const;
    // The text shown; empty when the box shows no number (it then holds 0).
    const QString &text() const { return m_text; }
    void setText(const QString &t);
    bool canFocus() const override { return true; }
    void leaving() override { userConfirm(); }
    // What the box keeps of a change the user makes to the text it shows: digits, no more than its widest number
    // has; a sign in front only where its range has negative numbers; one decimal separator only with decimals.
    TextKept keeps(const TextChange &c) const;
    // The user's change, applied as keeps() answers it (userTyped with the text kept).
    TextKept userInput(const TextChange &c);
    // The text the box shows as the user made it, taken as it is.
    void userTyped(const QString &t);
    void userConfirm();
    void takeInQuietly() override;
    // What the user typed at the last confirmation, before the range clamped it; null once code set the box.
    const QString &typedText() const { return m_confirmedTyping; }
    void forgetTyped() { m_confirmedTyping = QString(); }

    Handler OnChange;
    Handler OnChangeTracking;

private:
    QString format(double v) const;
    void setValue(double v, bool fromCode);
    QString m_confirmedTyping;
    double m_value = 0;
    double m_min = 0;
    double m_max = 2147483647;
    int m_decimals = 0;
    QString m_text;
    QString m_typed;
    bool m_typing = false;
};

// Date input that can show an empty text while it holds a date. What the user types is kept as typed until it is
// confirmed (Enter, leaving, a command): a whole date becomes the date, an emptied edit shows no date, anything
// else is refused with a message and the edit keeps its date.
class DateEdit : public Component
{
public:
    DateEdit(Form &owner, const QString &name, Component *parent);
    QDate date() const { return m_date; }
    void setDate(const QDate &d);
    const QString &text() const { return m_text; }
    // Sets the shown text; a text in the short date format also sets the date, an empty text keeps it.
    void setText(const QString &t);
    bool isEmpty() const { return m_text.isEmpty(); }
    bool canFocus() const override { return true; }
    void leaving() override { userConfirm(); }
    void takeInQuietly() override;
    // A pick from the calendar.
    void userSetDate(const QDate &d) { setDate(d); }
    // What the edit keeps of a change the user makes to the text it shows (its date, or what is being typed):
    // digits and the separators "/", "-" and ".", ten characters at most.
    TextKept keeps(const TextChange &c) const;
    // The user's change, applied as keeps() answers it (userTyped with the text kept).
    TextKept userInput(const TextChange &c);
    // The text the edit shows as the user made it, taken as it is until it is confirmed.
    void userTyped(const QString &t);
    void userConfirm();
    // Whether a typed text waits for its confirmation, and that text.
    bool typing() const { return m_typing; }
    const QString &typedText() const { return m_typed; }
    // What the edit shows: the text being typed, else its own text.
    const QString &shownText() const { return m_typing ? m_typed : m_text; }
    Handler OnChange;

private:
    QDate m_date;
    QString m_text;
    QString m_typed;
    bool m_typing = false;
};

class RadioButton : public Component
{
public:
    RadioButton(Form &owner, const QString &name, Component *parent);
    const QString &text() const { return m_text; }
    void setText(const QString &t);
    bool checked() const { return m_checked; }
    // Checking unchecks the group's checked radio (whose OnChange runs first), then this OnChange runs.
    // Code may uncheck a radio and leave its group empty.
    void setChecked(bool c);
    const QString &groupName() const { return m_group; }
    void setGroupName(const QString &g) { m_group = g; }
    bool canFocus() const override { return true; }
    void userClick() { setChecked(true); }
    Handler OnChange;
    Handler OnClick;

private:
    bool sameGroup(const RadioButton &other) const;
    QString m_text;
    QString m_group;
    bool m_checked = false;
};

class CheckBox : public Component
{
public:
    CheckBox(Form &owner, const QString &name, Component *parent);
    const QString &text() const { return m_text; }
    void setText(const QString &t);
    bool checked() const { return m_checked; }
    void setChecked(bool c);
    bool canFocus() const override { return true; }
    void userToggle() { setChecked(!m_checked); }
    Handler OnChange;

private:
    QString m_text;
    bool m_checked = false;
};

// A list of texts with an optional selection: the base of combo boxes and list boxes.
class ItemsControl : public Component
{
public:
    ItemsControl(Form &owner, const QString &className, const QString &name, Component *parent);
    const QStringList &items() const { return m_items; }
    void setItems(const QStringList &items);
    void addItem(const QString &item);
    void deleteItem(int i);
    void setItemText(int i, const QString &t);
    void clear();
    int count() const { return int(m_items.size()); }
    int itemIndex() const { return m_index; }
    // A different index fires OnChange; an index out of range selects nothing.
    void setItemIndex(int i);
    QString selectedText() const;
    bool canFocus() const override { return true; }
    Handler OnChange;

private:
    QStringList m_items;
    int m_index = -1;
};

class ComboBox : public ItemsControl
{
public:
    ComboBox(Form &owner, const QString &name, Component *parent);
};

class ListBox : public ItemsControl
{
public:
    ListBox(Form &owner, const QString &name, Component *parent);
    void userClick(int row);
    Handler OnClick;
};

struct GridColumn
{
    QString field;
    QString header;
    int width = 64;
    bool visible = true;
    enum Kind { Text, Date, Currency } kind = Text;
};

// A grid bound to a client dataset; it reports a selection change only when the user chose the row.
class Grid : public Component
{
public:
    Grid(Form &owner, const QString &name, Component *parent);
    ClientDataSet *dataSet() const { return m_dataSet; }
    void setDataSet(ClientDataSet *ds);
    QVector<GridColumn> &columns() { return m_columns; }
    const QVector<GridColumn> &columns() const { return m_columns; }
    GridColumn *column(const QString &field);
    void setColumns(const QVector<GridColumn> &c);
    bool columnsMovable() const { return m_movable; }
    void setColumnsMovable(bool m) { m_movable = m; }
    // Shows or hides one column.
    void setColumnVisible(const QString &field, bool visible);
    // Text of a currency cell (empty: two decimals).
    std::function<QString(double)> currencyText;
    bool canFocus() const override { return true; }
    void userSelectRow(int row);
    Handler OnSelChanged;
    Handler OnCellClick;

private:
    ClientDataSet *m_dataSet = nullptr;
    QVector<GridColumn> m_columns;
    bool m_movable = true;
};

class Button : public Component
{
public:
    Button(Form &owner, const QString &name, Component *parent);
    const QString &text() const { return m_text; }
    void setText(const QString &t);
    QColor fontColor() const { return m_fontColor; }
    void setFontColor(const QColor &c);
    bool isDefault() const { return m_default; }
    void setDefault(bool d);
    // The cancel button of its form: Escape clicks it.
    bool isCancel() const { return m_cancel; }
    void setCancel(bool c) { m_cancel = c; }
    int modalResult() const { return m_modalResult; }
    void setModalResult(int r) { m_modalResult = r; }
    bool canFocus() const override { return true; }
    // A click: the handler runs, then a modal result closes a modal owner.
    void click();
    void userClick() { click(); }
    Handler OnClick;

private:
    QString m_text;
    QColor m_fontColor;
    bool m_default = false;
    bool m_cancel = false;
    int m_modalResult = 0;
};

// Clickable picture.
class Image : public Component
{
public:
    Image(Form &owner, const QString &name, Component *parent);
    const QString &picture() const { return m_picture; }
    void setPicture(const QString &resource);
    void click() { fire(OnClick); }
    void userClick() { click(); }
    Handler OnClick;

private:
    QString m_picture;
};

class TabItem;

class TabControl : public Component
{
public:
    TabControl(Form &owner, const QString &name, Component *parent);
    QVector<TabItem *> tabs() const;
    TabItem *activeTab() const;
    void setActiveTab(TabItem *t);
    int tabIndex() const;
    void setTabIndex(int i);
    int tabHeight() const { return m_tabHeight; }
    void setTabHeight(int h) { m_tabHeight = h; }
    // The user switched to a tab: it becomes active, then its OnClick runs.
    void userSelect(int i);
    Handler OnChange;

private:
    TabItem *m_active = nullptr;
    int m_tabHeight = 0;
};

// A page of a tab control; its visibility is the tab's.
class TabItem : public Component
{
public:
    TabItem(Form &owner, const QString &name, TabControl *parent);
    const QString &text() const { return m_text; }
    void setText(const QString &t);
    TabControl *tabControl() const;
    bool isSelected() const;
    void select();
    void userClick() { fire(OnClick); }
    Handler OnClick;

private:
    QString m_text;
};

// Containers: scroll box, panel, callout panel, tool bar, layout.
class Container : public Component
{
public:
    Container(Form &owner, const QString &className, const QString &name, Component *parent);
    QColor color() const { return m_color; }
    void setColor(const QColor &c);

private:
    QColor m_color;
};

class ScrollBox : public Container
{
public:
    ScrollBox(Form &owner, const QString &name, Component *parent);
    Handler OnClick;
};

class ProgressBar : public Component
{
public:
    ProgressBar(Form &owner, const QString &name, Component *parent);
    double value() const { return m_value; }
    void setValue(double v);
    double min() const { return m_min; }
    double max() const { return m_max; }
    void setMin(double v);
    void setMax(double v);

private:
    double m_value = 0;
    double m_min = 0;
    double m_max = 100;
};

class Splitter : public Component
{
public:
    Splitter(Form &owner, const QString &name, Component *parent);
    int minSize() const { return m_minSize; }
    void setMinSize(int s) { m_minSize = s; }

private:
    int m_minSize = 20;
};

// Text object of the header banner.
class StyleTextObject : public Component
{
public:
    StyleTextObject(Form &owner, const QString &name, Component *parent);
    const QString &text() const { return m_text; }
    void setText(const QString &t);

private:
    QString m_text;
};

// Non-visual user-interface objects that the state file names but never restores (animations).
class UiObject : public Component
{
public:
    using Component::Component;
};

class Timer : public Component
{
public:
    Timer(Form &owner, const QString &name, Component *parent);
    ~Timer() override;
    int interval() const { return m_interval; }
    void setInterval(int ms);
    bool timerEnabled() const { return m_active; }
    void setTimerEnabled(bool e);
    // Runs the handler as a tick does (through the guard when called from the event loop).
    void tick() { fire(OnTimer); }
    Handler OnTimer;

private:
    void update();
    int m_interval = 1000;
    bool m_active = true;
    struct Impl;
    Impl *m_impl = nullptr;
};

class FileDialog : public Component
{
public:
    FileDialog(Form &owner, const QString &className, const QString &name, Component *parent);
    const QString &filter() const { return m_filter; }
    void setFilter(const QString &f) { m_filter = f; }
    const QString &defaultExt() const { return m_defaultExt; }
    void setDefaultExt(const QString &e) { m_defaultExt = e; }
    const QString &fileName() const { return m_fileName; }
    void setFileName(const QString &f) { m_fileName = f; }
    const QString &initialDir() const { return m_initialDir; }
    void setInitialDir(const QString &d) { m_initialDir = d; }
    const QString &title() const { return m_title; }
    void setTitle(const QString &t) { m_title = t; }
    bool overwritePrompt() const { return m_overwritePrompt; }
    void setOverwritePrompt(bool b) { m_overwritePrompt = b; }
    // Shows the dialog through the dialog service; true when the user chose a file (then fileName() holds it).
    bool execute();
    bool isSave() const;

private:
    QString m_filter;
    QString m_defaultExt;
    QString m_fileName;
    QString m_initialDir;
    QString m_title;
    bool m_overwritePrompt = false;
};

} // namespace tv
