// Typing into the real widgets: the length limit, the character filters, line breaks, the cursor and selection
// when code echoes a text back, number boxes and date edits.
#include "sheet.h"
#include <QCalendarWidget>
#include <QClipboard>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>
#include <gtest/gtest.h>

using namespace widgets;

namespace {

enum class Target { Edit, Memo, Number };

struct TypingCase
{
    const char *name;
    Target target;
    std::function<void(Sheet &)> setup; // limits, filters, the text set by code
    int cursor;                         // where the user puts the cursor
    int selected;                       // characters selected from there (0: none)
    std::function<void(QWidget *)> act; // what the user does
    QString text;                       // the component's text after
    int cursorAfter;
};

std::function<void(QWidget *)> typing(const QString &keys)
{
    return [keys](QWidget *w) { QTest::keyClicks(w, keys); };
}

std::function<void(QWidget *)> pasting(const QString &clip)
{
    return [clip](QWidget *w) {
        QApplication::clipboard()->setText(clip);
        QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    };
}

std::function<void(QWidget *)> pressing(Qt::Key key)
{
    return [key](QWidget *w) { QTest::keyClick(w, key); };
}

std::function<void(Sheet &)> editWith(int limit, const QString &filter, const QString &text, bool limitForCode = true)
{
    return [=](Sheet &s) {
        s.edit.setMaxLength(limit);
        s.edit.setFilterChar(filter);
        s.edit.setMaxLengthAppliesToCode(limitForCode);
        s.edit.setText(text);
    };
}

std::function<void(Sheet &)> memoWith(int limit, const QString &text)
{
    return [=](Sheet &s) {
        s.memo.setMaxLength(limit);
        s.memo.setText(text);
    };
}

const QString kDigits = QStringLiteral("0123456789");

TEST(Typing, LimitsFiltersAndCursorAsTheUserLeftThem)
{
    const QString half(2500, QLatin1Char('A'));
    const QString full = half + QString(2500, QLatin1Char('B'));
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
        {"a pasted line break is dropped", Target::Edit, editWith(0, QString(), QString()), 0, 0,
         pasting(QStringLiteral("Rua A\nLote 3\r\n")), QStringLiteral("Rua ALote 3"), 11},
        {"a pasted word processor's line break is a blank, other control characters go", Target::Edit,
         editWith(0, QString(), QString()), 0, 0, pasting(QStringLiteral("Rua A\vLote\x01 3")),
         QStringLiteral("Rua A Lote 3"), 12},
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
        {"a line break takes two characters of a memo's room", Target::Memo, memoWith(6, QStringLiteral("abcd")), 2, 0,
         pressing(Qt::Key_Return), QStringLiteral("ab\r\ncd"), 3},
        {"a line break that does not fit is refused", Target::Memo, memoWith(5, QStringLiteral("abcd")), 2, 0,
         pressing(Qt::Key_Return), QStringLiteral("abcd"), 2},
        {"a number box takes digits only", Target::Number, [](Sheet &s) { s.number.setText(QString()); }, 0, 0,
         typing(QStringLiteral("1a-2,5 ")), QStringLiteral("125"), 3},
    };
    for (const TypingCase &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet s;
        c.setup(s);
        s.open();
        tv::Component &comp = c.target == Target::Edit   ? static_cast<tv::Component &>(s.edit)
                              : c.target == Target::Memo ? static_cast<tv::Component &>(s.memo)
                                                         : static_cast<tv::Component &>(s.number);
        s.focus(comp);
        QWidget *w = tv::widgetOf(comp);
        auto *line = qobject_cast<QLineEdit *>(w);
        auto *plain = qobject_cast<QPlainTextEdit *>(w);
        if (line) {
            if (c.selected)
                line->setSelection(c.cursor, c.selected);
            else
                line->setCursorPosition(c.cursor);
        } else {
            QTextCursor k(plain->document());
            k.setPosition(c.cursor);
            k.setPosition(c.cursor + c.selected, QTextCursor::KeepAnchor);
            plain->setTextCursor(k);
        }
        c.act(w);
        QApplication::processEvents();
        const QString text = c.target == Target::Edit   ? s.edit.text()
                             : c.target == Target::Memo ? s.memo.text()
                                                        : s.number.text();
        EXPECT_EQ(text, c.text);
        if (line) {
            EXPECT_EQ(line->text(), c.text);
            EXPECT_EQ(line->cursorPosition(), c.cursorAfter);
        } else {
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
    s.edit.OnTyping = [](tv::Component &c) {
        auto &e = static_cast<tv::Edit &>(c);
        e.setText(e.text().toUpper());
    };
    s.memo.setText(QStringLiteral("um\r\ndois"));
    s.memo.OnChangeTracking = [](tv::Component &c) {
        auto &m = static_cast<tv::Memo &>(c);
        m.setText(m.text().toUpper());
    };
    s.open();
    s.focus(s.edit);
    auto *line = s.widget<QLineEdit>(s.edit);
    line->setCursorPosition(2);
    QTest::keyClicks(line, QStringLiteral("x"));
    EXPECT_EQ(s.edit.text(), QStringLiteral("ABXCD"));
    EXPECT_EQ(line->cursorPosition(), 3);
    line->setSelection(4, -2); // "XC" selected from right to left
    s.edit.setText(QStringLiteral("abxcd"));
    EXPECT_EQ(line->selectedText(), QStringLiteral("xc"));
    EXPECT_EQ(line->cursorPosition(), 2);

    s.focus(s.memo);
    auto *plain = s.widget<QPlainTextEdit>(s.memo);
    QTextCursor k(plain->document());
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

// Dates typed as a Portuguese user types them, into an empty date edit.
struct DateCase
{
    const char *name;
    QString keys;
    QDate date; // the component's date after leaving (invalid: unchanged and empty)
};

TEST(Typing, DatesIntoAnEmptyDateEdit)
{
    const std::vector<DateCase> cases = {
        {"with the separators", QStringLiteral("15/03/2024"), QDate(2024, 3, 15)},
        {"digits only", QStringLiteral("15032024"), QDate(2024, 3, 15)},
        {"the first of January", QStringLiteral("01/01/1999"), QDate(1999, 1, 1)},
    };
    for (const DateCase &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet s;
        int changes = 0;
        s.date.setText(QString());
        s.date.OnChange = [&](tv::Component &) { ++changes; };
        s.open();
        auto *box = s.widget<QDateEdit>(s.date);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text().trimmed(), QString()) << "shows the empty state";
        s.focus(s.date);
        QTest::keyClicks(box, c.keys);
        EXPECT_EQ(changes, 0) << "the date reaches the component when the user is done";
        s.focus(s.other);
        EXPECT_EQ(s.date.date(), c.date);
        EXPECT_EQ(s.date.text(), c.date.toString(QStringLiteral("dd/MM/yyyy")));
        EXPECT_EQ(changes, 1);
        // Cleared by code, it shows the empty state again.
        s.date.setText(QString());
        EXPECT_EQ(box->text().trimmed(), QString());
    }
}

// Out of range: a digit that makes an impossible day or month is refused, a year before the calendar's first is
// refused whole; the date the component holds and the text shown stay in step.
TEST(Typing, ImpossibleDatesAreRefused)
{
    const std::vector<DateCase> cases = {
        {"day 32", QStringLiteral("32/03/2024"), QDate(2024, 3, 3)},
        {"month 13", QStringLiteral("15/13/2024"), QDate(2024, 1, 15)},
        {"a year before the calendar", QStringLiteral("01/01/1700"), QDate(2020, 6, 30)},
    };
    for (const DateCase &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet s;
        s.date.setDate(QDate(2020, 6, 30));
        s.open();
        auto *box = s.widget<QDateEdit>(s.date);
        s.focus(s.date);
        box->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(box, c.keys);
        s.focus(s.other);
        QApplication::processEvents();
        EXPECT_EQ(s.date.date(), c.date);
        EXPECT_EQ(s.date.text(), c.date.toString(QStringLiteral("dd/MM/yyyy")));
        EXPECT_EQ(box->text(), s.date.text());
    }
}

// An empty date edit opens its calendar on the current month, not on the date that stands for "empty".
TEST(Typing, EmptyDateOpensTheCalendarOnTheCurrentMonth)
{
    Sheet s;
    s.date.setText(QString());
    s.open();
    auto *box = s.widget<QDateEdit>(s.date);
    s.focus(s.date);
    // The drop-down button at the right end.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 6, box->height() / 2));
    QApplication::processEvents();
    QCalendarWidget *cal = box->calendarWidget();
    ASSERT_TRUE(cal);
    EXPECT_TRUE(cal->isVisible());
    EXPECT_EQ(cal->yearShown(), QDate::currentDate().year());
    EXPECT_EQ(cal->monthShown(), QDate::currentDate().month());
    QTest::keyClick(cal, Qt::Key_Escape);
    EXPECT_TRUE(s.date.isEmpty()) << "looking is not choosing";
}

} // namespace
