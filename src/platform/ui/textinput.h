#pragma once
// What a text input keeps of one change the user makes to its text: the rule of the edits, number boxes, date
// edits and memos, applied by the component whether the change comes from its Qt view or from a test. The views
// only map a widget's change to a TextChange and show what the component kept.
//
//     TextKept k = edit.keeps({2, 2, QStringLiteral("7")});    // what typing "7" at 2 would give, nothing applied
//     edit.userInput({0, edit.text().size(), clip, TextChange::Pasted}); // the paste itself: applied or told
#include <QString>
#include <functional>

namespace tv {

// One change the user makes to a text: `text` takes the place of the characters [from, to) of the text as the
// input holds it (from == to: it goes in at the cursor; an empty text: a deletion). A key, an input method's text
// and an undo are typed; a paste (its shortcut, the menu, the middle button) and a drop bring a text whole.
struct TextChange
{
    enum Kind { Typed, Pasted };
    qsizetype from = 0;
    qsizetype to = 0;
    QString text;
    Kind kind = Typed;
    // Where the cursor stands in the changed text as the change left it; -1: at the end of `text`.
    qsizetype cursor = -1;
};

// What an input keeps of a change: its whole text after the change and where the cursor stands in it. A change
// refused whole leaves the text as it was, the cursor where it stood as far as that text goes.
struct TextKept
{
    QString text;
    qsizetype cursor = 0;
    bool refused = false;
};

// The rule of a single-line input.
struct LineRule
{
    // Whether a character may go in between the two parts of the resulting text around it (empty: any).
    std::function<bool(QChar ch, const QString &left, const QString &right)> accepts;
    // The most characters the user makes the text hold (0: no limit); a text set longer by code may be edited but
    // does not grow. Only the characters outside `uncounted` count.
    int limit = 0;
    QString uncounted;
    // Characters that refuse a change whole instead of being dropped.
    QString refused;
    // A pasted text that the rule would change other than by dropping `uncounted` characters or by the limit is
    // refused whole.
    bool strictPaste = false;
};

// Applies a line rule to one change of `text`. A line break that ends what is brought (a copied line, a
// spreadsheet's cell) is not part of it; any other becomes a blank, and control characters go (userText). What
// does not fit the limit is cut from the end of what was brought, never from the rest of the text. When the change
// is refused and `held` is given, it receives the text the input would have held with it, for its message.
TextKept keepLineChange(const QString &text, const TextChange &change, const LineRule &rule, QString *held = nullptr);

// Applies a memo's rule to one change of its text (lines joined by CR LF): what is brought takes CR LF between its
// lines, loses its control characters and is cut from its end to what the limit leaves room for, a line break
// counting two characters; a text that code left beyond the limit loses its end.
TextKept keepMemoChange(const QString &text, const TextChange &change, int limit);

} // namespace tv
