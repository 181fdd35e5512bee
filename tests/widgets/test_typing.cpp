// Typing into the real widgets: the length limit, the character filters, line breaks, the cursor and selection
// when code echoes a text back, number boxes and date edits as people type into them.
#include "common/TSaveStateHelper.h"
#include "platform/text/dates.h"
#include "platform/ui/dialogs.h"
#include "sheet.h"
#include <QCalendarWidget>
#include <QClipboard>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace widgets;

namespace {

// Selects which of the Sheet's three components a case works on; the loop below maps it to s.edit,
// s.memo or s.number, and reads the text back from the same component.
enum class Target { Edit, Memo, Number };

// One row of the table. The setup runs before s.open(), so the limit, the filter and the text set
// by code are in place before the user touches the widget.
struct TypingCase
{
    const char *name;
    Target target;
    std::function<void(Sheet &)> setup; // limits, filters, the text set by code
    // An index into what the widget shows. For a memo it is a document position, where each line
    // break counts as one character even though the component's text holds CR LF.
    int cursor;                         // where the user puts the cursor
    // For a line edit it is the length passed to setSelection, which leaves the cursor at cursor +
    // selected. For a memo the anchor stays at cursor and the position moves to cursor + selected.
    int selected;                       // characters selected from there (0: none)
    std::function<void(QWidget *)> act; // what the user does
    QString text;                       // the component's text after
    // Counted the same way as cursor. In a memo, "ab\r\ncd" with the cursor just after the break
    // gives 3, not 4.
    int cursorAfter;
};

// Sends each character as its own key click, so the filter and the limit judge the keys one at a
// time. For example, "a-7" into a digits-only edit leaves only the 7.
std::function<void(QWidget *)> typing(const QString &keys)
{
    return [keys](QWidget *w) { QTest::keyClicks(w, keys); };
}

// Puts the text on the system clipboard and sends Ctrl+V, so the paste path runs, with its cutting
// and its line-break rules. The clipboard is shared, so each call overwrites the one before.
std::function<void(QWidget *)> pasting(const QString &clip)
{
    return [clip](QWidget *w) {
        QApplication::clipboard()->setText(clip);
        QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    };
}

// A single key, used for Return in a memo, where a line break needs two characters of room.
std::function<void(QWidget *)> pressing(Qt::Key key)
{
    return [key](QWidget *w) { QTest::keyClick(w, key); };
}

// The text comes last, after the limit, the filter and whether the limit binds code. With
// limitForCode false, the cases below expect the 15-character amount whole, although the limit is
// 14.
std::function<void(Sheet &)> editWith(int limit, const QString &filter, const QString &text, bool limitForCode = true)
{
    return [=](Sheet &s) {
        s.edit.setMaxLength(limit);
        s.edit.setFilterChar(filter);
        s.edit.setMaxLengthAppliesToCode(limitForCode);
        s.edit.setText(text);
    };
}

// Cases that expect no cut at all pass 0 as the limit.
std::function<void(Sheet &)> memoWith(int limit, const QString &text)
{
    return [=](Sheet &s) {
        s.memo.setMaxLength(limit);
        s.memo.setText(text);
    };
}

// The filter of a digits-only edit: typed or pasted characters outside it are dropped and do not
// move the cursor.
const QString kDigits = QStringLiteral("0123456789");

TEST(Typing, LimitsFiltersAndCursorAsTheUserLeftThem)
{
    // Together with the B half, this makes 5000 characters, exactly the memo limit used below, so
    // the memo is full and typing "NOVO" at 2500 changes neither the text nor the cursor.
    const QString half(2500, QLatin1Char('A'));
    const QString full = half + QString(2500, QLatin1Char('B'));
    // Worked examples: limit 10 over 8 digits leaves room 2, so "999" at 4 gives "1234995678" with
    // the cursor at 6. Limit 6 over "ab" leaves room 4, so the paste is cut to "XYZU", giving
    // "aXYZUb" with the cursor at 5. "Rua\r\nA\r\nLote 3" becomes "Rua A Lote 3" and is cut at 9
    // to "Rua A Lot".
    const std::vector<TypingCase> cases = {
        {"a full NIF takes no digit in the middle", Target::Edit, editWith(9, kDigits, QStringLiteral("123456789")), 4,
         0, typing(QStringLiteral("5")), QStringLiteral("123456789"), 4},
        {"what fits goes in at the cursor, the end stays", Target::Edit,
         editWith(10, kDigits, QStringLiteral("12345678")), 4, 0, typing(QStringLiteral("999")),
         QStringLiteral("1234995678"), 6},
        {"filtered characters do not move the cursor", Target::Edit, editWith(0, kDigits, QStringLiteral("1234")), 2, 0,
         typing(QStringLiteral("a-7")), QStringLiteral("12734"), 3},
        {"a selection at the limit is replaced", Target::Edit, editWith(9, kDigits, QStringLiteral("123456789")), 3, 2,
         typing(QStringLiteral("0")), QStringLiteral("12306789"), 4},
        {"a pasted text longer than the limit is cut at the cursor", Target::Edit,
         editWith(6, QString(), QStringLiteral("ab")), 1, 0, pasting(QStringLiteral("XYZUVW")),
         QStringLiteral("aXYZUb"), 5},
        {"a pasted line break is a blank, the one that ends the pasted text goes", Target::Edit,
         editWith(0, QString(), QString()), 0, 0, pasting(QStringLiteral("Rua A\nLote 3\r\n")),
         QStringLiteral("Rua A Lote 3"), 12},
        {"CR LF and CR are one blank each, in the middle of a text", Target::Edit,
         editWith(0, QString(), QStringLiteral("Sede: ")), 6, 0, pasting(QStringLiteral("Rua A\r\nLote 3\rSelvora")),
         QStringLiteral("Sede: Rua A Lote 3 Selvora"), 26},
        {"a line break takes one character of the room", Target::Edit, editWith(9, QString(), QString()), 0, 0,
         pasting(QStringLiteral("Rua\r\nA\r\nLote 3")), QStringLiteral("Rua A Lot"), 9},
        {"a pasted line break in a box that takes no blank goes", Target::Edit, editWith(0, kDigits, QString()), 0, 0,
         pasting(QStringLiteral("123\n456\r\n")), QStringLiteral("123456"), 6},
        {"a pasted word processor's line break is a blank, other control characters go", Target::Edit,
         editWith(0, QString(), QString()), 0, 0, pasting(QStringLiteral("Rua A\vLote\x01 3")),
         QStringLiteral("Rua A Lote 3"), 12},
        {"a pasted next-line is a blank, DEL and the C1 controls go", Target::Edit, editWith(0, QString(), QString()),
         0, 0, pasting(QStringLiteral("Rua A\u0085Lote\x7F 3\u0080\u009F")), QStringLiteral("Rua A Lote 3"), 12},
        {"DEL and the C1 controls take none of the room", Target::Edit, editWith(6, QString(), QString()), 0, 0,
         pasting(QStringLiteral("\x7F\u0090\u009B1234567")), QStringLiteral("123456"), 6},
        {"a long amount set by code can have a digit replaced", Target::Edit,
         editWith(14, QStringLiteral("0123456789., €"), QStringLiteral("123456789012,34"), false), 0, 1,
         typing(QStringLiteral("9")), QStringLiteral("923456789012,34"), 1},
        {"a long amount set by code does not grow", Target::Edit,
         editWith(14, QStringLiteral("0123456789., €"), QStringLiteral("123456789012,34"), false), 3, 0,
         typing(QStringLiteral("7")), QStringLiteral("123456789012,34"), 3},
        {"a full memo takes nothing typed in the middle", Target::Memo, memoWith(5000, full), 2500, 0,
         typing(QStringLiteral("NOVO")), full, 2500},
        {"a memo takes what fits at the cursor", Target::Memo, memoWith(20, QStringLiteral("0123456789abcdefgh")), 5, 0,
         typing(QStringLiteral("NOVO")), QStringLiteral("01234NO56789abcdefgh"), 7},
        {"a pasted text longer than a memo's room is cut at the cursor", Target::Memo,
         memoWith(12, QStringLiteral("abcdef")), 3, 0, pasting(QStringLiteral("123456789")),
         QStringLiteral("abc123456def"), 9},
        {"a pasted vertical tab or form feed is a memo's line break, other control characters go", Target::Memo,
         memoWith(0, QString()), 0, 0, pasting(QStringLiteral("um\vdois\ftr\u00eas\x1b!")),
         QStringLiteral("um\r\ndois\r\ntr\u00eas!"), 13},
        {"a pasted next-line is a memo's line break, DEL and the C1 controls go", Target::Memo, memoWith(0, QString()),
         0, 0, pasting(QStringLiteral("um\u0085dois\x7F tr\u0092\u00eas")), QStringLiteral("um\r\ndois tr\u00eas"), 12},
        {"a line break takes two characters of a memo's room", Target::Memo, memoWith(6, QStringLiteral("abcd")), 2, 0,
         pressing(Qt::Key_Return), QStringLiteral("ab\r\ncd"), 3},
        {"a line break that does not fit is refused", Target::Memo, memoWith(5, QStringLiteral("abcd")), 2, 0,
         pressing(Qt::Key_Return), QStringLiteral("abcd"), 2},
        {"a number box takes digits only", Target::Number, [](Sheet &s) { s.number.setText(QString()); }, 0, 0,
         typing(QStringLiteral("1a-2,5 ")), QStringLiteral("125"), 3},
    };
    // Each case builds a fresh Sheet, so the only thing left over from one case to the next is the
    // clipboard.
    for (const TypingCase &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet s;
        c.setup(s);
        s.open();
        // The base reference lets a single focus, widget and cursor path serve all three targets.
        tv::Component &comp = c.target == Target::Edit   ? static_cast<tv::Component &>(s.edit)
                              : c.target == Target::Memo ? static_cast<tv::Component &>(s.memo)
                                                         : static_cast<tv::Component &>(s.number);
        s.focus(comp);
        QWidget *w = tv::widgetOf(comp);
        // An edit and a number box are expected to be a QLineEdit, and a memo a QPlainTextEdit;
        // the else branch relies on plain being set whenever line is not.
        auto *line = qobject_cast<QLineEdit *>(w);
        auto *plain = qobject_cast<QPlainTextEdit *>(w);
        if (line) {
            if (c.selected)
                line->setSelection(c.cursor, c.selected);
            else
                line->setCursorPosition(c.cursor);
        } else {
            // The anchor sits at cursor and the position is moved with KeepAnchor. With selected 0
            // both are the same, so this gives a plain cursor.
            QTextCursor k(plain->document());
            k.setPosition(c.cursor);
            k.setPosition(c.cursor + c.selected, QTextCursor::KeepAnchor);
            plain->setTextCursor(k);
        }
        c.act(w);
        // Lets any queued handling of the keys or the paste settle before the text is read.
        QApplication::processEvents();
        // Reads the component's text, not the widget's, so the check covers what the program keeps
        // as well as what is shown.
        const QString text = c.target == Target::Edit   ? s.edit.text()
                             : c.target == Target::Memo ? s.memo.text()
                                                        : s.number.text();
        EXPECT_EQ(text, c.text);
        if (line) {
            EXPECT_EQ(line->text(), c.text);
            EXPECT_EQ(line->cursorPosition(), c.cursorAfter);
        } else {
            // The memo component holds CR LF while the widget shows "\n", so the expected text is
            // converted. For example, "ab\r\ncd" is compared as "ab\ncd".
            EXPECT_EQ(plain->toPlainText(), QString(c.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            EXPECT_EQ(plain->textCursor().position(), c.cursorAfter);
        }
    }
}

// A handler that sets the text while the user types: the cursor and the selection stay where the user has them.
TEST(Typing, CodeEchoKeepsTheCursorAndSelection)
{
    Sheet s;
    s.edit.setText(QStringLiteral("abcd"));
    // Each key fires OnTyping, which writes an uppercased text back through setText, so every
    // keystroke is echoed by code.
    s.edit.OnTyping = [](tv::Component &c) {
        auto &e = static_cast<tv::Edit &>(c);
        e.setText(e.text().toUpper());
    };
    s.memo.setText(QStringLiteral("um\r\ndois"));
    // The memo equivalent of the echo, driven by OnChangeTracking.
    s.memo.OnChangeTracking = [](tv::Component &c) {
        auto &m = static_cast<tv::Memo &>(c);
        m.setText(m.text().toUpper());
    };
    s.open();
    s.focus(s.edit);
    auto *line = s.widget<QLineEdit>(s.edit);
    // Typing "x" at 2 in "abcd" gives "abxcd", echoed as "ABXCD". The cursor is expected to stay
    // just after the x, at 3, even though the whole text was replaced.
    line->setCursorPosition(2);
    QTest::keyClicks(line, QStringLiteral("x"));
    EXPECT_EQ(s.edit.text(), QStringLiteral("ABXCD"));
    EXPECT_EQ(line->cursorPosition(), 3);
    // With a negative length the anchor is at 4 and the cursor at 2. After a same-length setText,
    // both the selected "xc" and the leftward direction (cursor 2) are expected to survive.
    line->setSelection(4, -2); // "XC" selected from right to left
    s.edit.setText(QStringLiteral("abxcd"));
    EXPECT_EQ(line->selectedText(), QStringLiteral("xc"));
    EXPECT_EQ(line->cursorPosition(), 2);

    s.focus(s.memo);
    auto *plain = s.widget<QPlainTextEdit>(s.memo);
    QTextCursor k(plain->document());
    // The widget shows "UM\ndois" at first, as "um\ndois", so position 4 lies after the d (u0 m1
    // \n2 d3). Typing s there gives "DSOIS", with the cursor after it at 5.
    k.setPosition(4);
    plain->setTextCursor(k);
    QTest::keyClicks(plain, QStringLiteral("s"));
    EXPECT_EQ(s.memo.text(), QStringLiteral("UM\r\nDSOIS"));
    EXPECT_EQ(plain->textCursor().position(), 5);
}

// Enter in a number box confirms the number typed; the range applies then, and the typed text stays readable.
TEST(Typing, EnterInANumberBoxConfirmsWhatWasTyped)
{
    Sheet s;
    // With a maximum of 20, typing 25 and pressing Return is expected to fire OnChange once, clamp
    // the value to 20 and show "20". typedText still holds "25" until code sets the box again.
    s.number.setMax(20);
    int changes = 0;
    s.number.OnChange = [&](tv::Component &) { ++changes; };
    s.open();
    s.focus(s.number);
    auto *line = s.widget<QLineEdit>(s.number);
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("25"));
    EXPECT_EQ(changes, 0) << "typing only tracks";
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(s.number.value(), 20);
    EXPECT_EQ(s.number.typedText(), QStringLiteral("25"));
    EXPECT_EQ(line->text(), QStringLiteral("20"));
    s.number.setValue(3);
    EXPECT_TRUE(s.number.typedText().isNull()) << "code set the box since";
}

// Dates as people type them into the real date edit: how the user gets into the box (a click at a place of the
// text, a double click, the Tab key), what they type (with or without separators, editing keys as '\b'), and what
// they meant. Leaving the box by a click elsewhere confirms it; the component, the box and a saved state file then
// hold that date, or the date is refused with the edit's own message and the edit keeps what it had.
enum class Into { ClickAt, DoubleClickAt, Tab };

struct DateTyping
{
    const char *meant;
    QString start; // the date the edit shows ("" for an empty edit)
    Into into;
    int at; // the character of the shown text clicked on (for an empty edit: the box's middle)
    QString keys;
    QString date; // what the edit holds after leaving ("" for empty)
    bool refused = false;
};

// A click or double click on the given character of what the box shows.
QPoint charAt(QLineEdit *line, int at)
{
    // An empty box has no characters to measure, so its middle is used instead.
    if (line->text().isEmpty())
        return line->rect().center();
    // Measuring moves the cursor, so it is saved here and restored once both rectangles are known.
    const int keep = line->cursorPosition();
    line->setCursorPosition(at);
    const QRect before = line->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // Clamped to the text length, so at == size gives the same rectangle twice and the click lands
    // at the end of the text. The cases with "at" 10 rely on this to start their Backspaces from
    // the end.
    line->setCursorPosition(std::min<int>(at + 1, int(line->text().size())));
    const QRect after = line->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    line->setCursorPosition(keep);
    // The middle between the cursor rectangles before and after the character, so the click falls
    // on that character. With at 1 in "15/03/1990" it hits the 5.
    return {(before.center().x() + after.center().x()) / 2, line->height() / 2};
}

void typeKeys(QWidget *w, const QString &keys)
{
    // '\b' stands for a Backspace key press; every other character is typed as a single key click.
    for (QChar ch : keys) {
        if (ch == QLatin1Char('\b'))
            QTest::keyClick(w, Qt::Key_Backspace);
        else
            QTest::keyClicks(w, QString(ch));
    }
}

// What a state file of the form stores for a component.
QJsonValue savedValue(tv::Form &f, const QString &name)
{
    // The temporary directory is removed when the function returns, so the file is read back
    // before that.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("estado.dat"));
    if (!tv::SaveFormState(f, file))
        return QJsonValue::Undefined;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return QJsonValue::Undefined;
    // The state file is a JSON object keyed by component name; each entry keeps its value under
    // "data".
    return QJsonDocument::fromJson(in.readAll()).object().value(name).toObject().value(QStringLiteral("data"));
}

TEST(Typing, DatesAsPeopleTypeThem)
{
    // The start date of most cases, and also the expected result of the refused cases that begin
    // from it, since a refusal leaves the edit as it was.
    const QString filled = QStringLiteral("15/03/1990");
    const std::vector<DateTyping> cases = {
        {"a new date over the day of a filled edit", filled, Into::ClickAt, 1, QStringLiteral("15/06/2025"),
         QStringLiteral("15/06/2025")},
        {"a new date over the year of a filled edit", filled, Into::ClickAt, 8, QStringLiteral("20/04/1991"),
         QStringLiteral("20/04/1991")},
        {"a new date over the month, typed as digits only", filled, Into::ClickAt, 4, QStringLiteral("01122024"),
         QStringLiteral("01/12/2024")},
        {"a new date after a double click on the month", filled, Into::DoubleClickAt, 3, QStringLiteral("20/04/1991"),
         QStringLiteral("20/04/1991")},
        {"a new date after a double click on the year, digits only", filled, Into::DoubleClickAt, 7,
         QStringLiteral("31122023"), QStringLiteral("31/12/2023")},
        {"a new date after the Tab key", filled, Into::Tab, 0, QStringLiteral("31/12/2023"),
         QStringLiteral("31/12/2023")},
        {"29 February of a leap year into an empty edit", QString(), Into::ClickAt, 0, QStringLiteral("29/02/1988"),
         QStringLiteral("29/02/1988")},
        {"29 February of a leap year as digits, after Tab", QString(), Into::Tab, 0, QStringLiteral("29021988"),
         QStringLiteral("29/02/1988")},
        {"29 February of a leap year over a filled edit", QStringLiteral("28/02/2025"), Into::ClickAt, 1,
         QStringLiteral("29/02/2024"), QStringLiteral("29/02/2024")},
        {"day and month of one digit", QString(), Into::ClickAt, 0, QStringLiteral("5/6/2025"),
         QStringLiteral("05/06/2025")},
        {"dashes for separators", filled, Into::ClickAt, 9, QStringLiteral("7-8-2021"), QStringLiteral("07/08/2021")},
        {"the year corrected in place with Backspace", filled, Into::ClickAt, 10, QStringLiteral("\b\b\b\b1991"),
         QStringLiteral("15/03/1991")},
        {"a typo corrected before the date is whole", QString(), Into::ClickAt, 0, QStringLiteral("15/07\b\b6/2025"),
         QStringLiteral("15/06/2025")},
        {"the date rubbed out leaves the edit empty", filled, Into::ClickAt, 10, QString(10, QLatin1Char('\b')),
         QString()},
        {"31 April does not exist", filled, Into::ClickAt, 1, QStringLiteral("31/04/2025"), filled, true},
        {"29 February of a common year into an empty edit", QString(), Into::ClickAt, 0, QStringLiteral("29/02/2025"),
         QString(), true},
        {"day 32", filled, Into::DoubleClickAt, 0, QStringLiteral("32/03/2024"), filled, true},
        {"month 13", QString(), Into::Tab, 0, QStringLiteral("15/13/2024"), QString(), true},
        {"a year of two digits", filled, Into::ClickAt, 1, QStringLiteral("15/06/25"), filled, true},
        {"a date left half typed", filled, Into::ClickAt, 1, QStringLiteral("15/06"), filled, true},
    };
    for (const DateTyping &c : cases) {
        SCOPED_TRACE(c.meant);
        tv::ScopedScriptedDialogs dialogs;
        Sheet s;
        if (c.start.isEmpty()) {
            // The edit is given a date and then an empty text, so it holds a date that is not
            // shown. The ASSERT below then checks that the box really starts empty.
            s.date.setDate(QDate(2020, 6, 30)); // held, not shown
            s.date.setText(QString());
        } else {
            s.date.setText(c.start);
        }
        int changes = 0;
        // Counts OnChange, which is expected to fire only when the box is left, never while
        // typing.
        s.date.OnChange = [&](tv::Component &) { ++changes; };
        s.open();
        auto *box = s.widget<QLineEdit>(s.date);
        ASSERT_TRUE(box);
        ASSERT_EQ(box->text(), c.start);
        switch (c.into) {
        case Into::ClickAt:
            QTest::mouseClick(box, Qt::LeftButton, {}, charAt(box, c.at));
            break;
        case Into::DoubleClickAt:
            QTest::mouseDClick(box, Qt::LeftButton, {}, charAt(box, c.at));
            break;
        case Into::Tab:
            // The Tab case relies on the focus chain going from the number box to the date edit;
            // the hasFocus ASSERT below checks that it did.
            s.focus(s.number);
            QTest::keyClick(s.widget(s.number), Qt::Key_Tab);
            break;
        }
        QApplication::processEvents();
        ASSERT_TRUE(box->hasFocus());
        typeKeys(box, c.keys);
        EXPECT_EQ(changes, 0) << "the date reaches the component when the user is done";
        // Clicking another control is what confirms the typed date. Each check below follows from
        // this leave.
        QTest::mouseClick(s.widget(s.other), Qt::LeftButton);
        QApplication::processEvents();

        EXPECT_EQ(s.date.text(), c.date);
        EXPECT_EQ(box->text(), c.date) << "the box shows what the edit holds";
        if (!c.date.isEmpty()) {
            // Only a non-empty result has a date to compare; the text check above already covers
            // the empty one.
            EXPECT_EQ(s.date.date(), tv::parseShortDate(c.date).value_or(QDate()));
        }
        EXPECT_EQ(savedValue(s, QStringLiteral("EData")).toString(), c.date);
        // A refusal is expected to show exactly one error naming the invalid date, with no
        // OnChange. An accepted date shows no dialog and fires one change, unless the date is the
        // one the box started with.
        if (c.refused) {
            ASSERT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(dialogs.shown[0].kind, tv::MessageKind::Error);
            EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("não é uma data válida")))
                << dialogs.shown[0].text.toStdString();
            EXPECT_EQ(changes, 0);
        } else {
            EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(changes, c.date == c.start ? 0 : 1);
        }
    }
}

// Enter confirms a typed date in place; the box shows it whole, and the next date typed starts afresh.
TEST(Typing, EnterConfirmsATypedDate)
{
    Sheet s;
    s.date.setText(QString());
    s.open();
    auto *box = s.widget<QLineEdit>(s.date);
    // A click into the empty edit, then eight digits, which Return is expected to turn into
    // 01/01/1999.
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClicks(box, QStringLiteral("01011999"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(s.date.date(), QDate(1999, 1, 1));
    EXPECT_EQ(box->text(), QStringLiteral("01/01/1999"));
    // Typed without selecting first: the expected "02/02/2002" shows that the box does not keep
    // the confirmed text to be appended to.
    QTest::keyClicks(box, QStringLiteral("02/02/2002"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(s.date.text(), QStringLiteral("02/02/2002"));
}

// An empty date edit opens its calendar on the current month, not on the date that it keeps; a pick is a date.
TEST(Typing, TheCalendarOfADateEdit)
{
    tv::ScopedScriptedDialogs dialogs;
    Sheet s;
    // The kept date is 6 March 2019, but the text is empty, so the calendar must open on the
    // current month rather than March 2019.
    s.date.setDate(QDate(2019, 3, 6));
    s.date.setText(QString());
    s.open();
    auto *box = s.widget<QLineEdit>(s.date);
    auto *button = box->findChild<QToolButton *>();
    ASSERT_TRUE(button && button->isVisible());
    // The drop-down button must lie within the box, or a real click at the right edge would miss
    // it.
    EXPECT_LE(button->geometry().right(), box->width());
    // The drop-down button at the right end: the click goes to what lies there.
    const QPoint end(box->width() - 6, box->height() / 2);
    // A point 6 pixels inside the right edge must be the button itself, so the click below is a
    // real hit test and not a direct call on the button.
    QWidget *there = box->childAt(end);
    ASSERT_EQ(there, button);
    QTest::mouseClick(there, Qt::LeftButton, {}, there->mapFrom(box, end));
    QApplication::processEvents();
    QCalendarWidget *cal = box->findChild<QCalendarWidget *>();
    ASSERT_TRUE(cal);
    EXPECT_TRUE(cal->isVisible());
    EXPECT_EQ(cal->yearShown(), QDate::currentDate().year());
    EXPECT_EQ(cal->monthShown(), QDate::currentDate().month());
    // Escape closes the calendar without picking, so the edit stays empty.
    QTest::keyClick(cal, Qt::Key_Escape);
    EXPECT_FALSE(cal->isVisible());
    EXPECT_TRUE(s.date.isEmpty()) << "looking is not choosing";

    s.date.setText(QStringLiteral("15/03/1990"));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(cal->isVisible());
    // With a date shown, the calendar opens on that date's month.
    EXPECT_EQ(cal->yearShown(), 1990);
    EXPECT_EQ(cal->monthShown(), 3);
    // Emitting clicked stands for the user picking the 20th. The pick is expected to close the
    // calendar and set both the component and the box.
    Q_EMIT cal->clicked(QDate(1990, 3, 20));
    QApplication::processEvents();
    EXPECT_FALSE(cal->isVisible());
    EXPECT_EQ(s.date.text(), QStringLiteral("20/03/1990"));
    EXPECT_EQ(box->text(), QStringLiteral("20/03/1990"));
    EXPECT_TRUE(dialogs.shown.empty());
}

// A number box takes no more digits than its largest value has, typed or pasted, wherever the cursor is.
TEST(Typing, NumberBoxesTakeNoMoreDigitsThanTheirLargestValue)
{
    struct Case
    {
        const char *meant;
        double max;
        QString keys;
        QString shown;
    };
    // The digit count follows the largest value: 9999 allows 4 digits, so "12345678901" shows
    // "1234". A maximum of 20 allows 2, so "100" shows "10". 2147483647 allows 10.
    const Case cases[] = {
        {"a count of four digits at most", 9999, QStringLiteral("12345678901"), QStringLiteral("1234")},
        {"a count of five digits at most", 99999, QStringLiteral("123456"), QStringLiteral("12345")},
        {"points on a scale of 20", 20, QStringLiteral("100"), QStringLiteral("10")},
        {"the widest integer of the platform", 2147483647, QStringLiteral("123456789012"),
         QStringLiteral("1234567890")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.meant);
        Sheet s;
        s.number.setMax(c.max);
        s.number.setText(QString());
        s.open();
        auto *line = s.widget<QLineEdit>(s.number);
        QTest::mouseClick(line, Qt::LeftButton);
        QTest::keyClicks(line, c.keys);
        EXPECT_EQ(line->text(), c.shown);
        EXPECT_EQ(s.number.text(), c.shown);
        // Pasted in the middle: what does not fit is cut from what was pasted.
        line->setCursorPosition(1);
        // The box is already full to its digit count, so none of the pasted "999" fits, and the
        // text is expected unchanged.
        QApplication::clipboard()->setText(QStringLiteral("999"));
        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(line->text(), c.shown);
        QTest::mouseClick(s.widget(s.other), Qt::LeftButton);
        // Leaving the box confirms the value, clamped to the maximum. For example, "10" with max
        // 20 gives 10, and "12345" with max 99999 gives 12345.
        EXPECT_EQ(s.number.value(), std::min(c.max, c.shown.toDouble()));
    }
}

} // namespace
