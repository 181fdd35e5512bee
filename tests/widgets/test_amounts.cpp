// The amount boxes of the main form as people meet them: an amount that cannot be read (brought back from a data
// file as it was) is told by the error box and corrected in its box; the keyboard's shortcuts work in an amount box
// as in any other.
#include "common/TSaveStateHelper.h"
#include "mainform/money/moneyfields.h"
#include "mainwindow.h"
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>

using namespace widgets;

namespace {

const QString kUnreadable = QStringLiteral("1,234,5");

struct UnreadableAmount
{
    const char *box;
    const char *named; // how a validation line names it
};

// One amount whose bad number is refused with a message when it is left, one that is refused silently.
const UnreadableAmount kUnreadableAmounts[] = {
    {"EAdministracaoCentral", "Financiamentos recebidos no ano anterior ao da candidatura de Administração Central"},
    {"ERec_Quotizacoes1", "Orçamento para o(s) ano(s) a que se refere a candidatura de quotizações (2026)"},
};

// The error box's text for a text that is not an amount: the run-time library's, with the box's full stop.
QString tooBad(const QString &text)
{
    return QStringLiteral("'%1' is not a valid floating point value.").arg(text);
}

class Amounts : public MainWindowTest
{
protected:
    // "Abrir dados" of a data file in which each box of kUnreadableAmounts holds kUnreadable; the restore's one
    // warning is answered.
    void openWithUnreadableAmounts()
    {
        const QString file = dir.filePath(QStringLiteral("candidatura.dat"));
        dialogs.files.push_back(file);
        click("Image1");
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray json = in.readAll();
        in.close();
        for (const UnreadableAmount &a : kUnreadableAmounts) {
            const auto member = [&](const QString &text) {
                return '"' + QByteArray(a.box) + R"(":{"data":)" + tv::JsonQuote(text) + '}';
            };
            const QByteArray saved = member(form->get<tv::Edit>(QString::fromLatin1(a.box)).text());
            ASSERT_TRUE(json.contains(saved)) << saved.constData();
            json.replace(saved, member(kUnreadable));
        }
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(json);
        out.close();
        dialogs.clear();
        dialogs.files.push_back(file);
        click("Image2");
        ASSERT_EQ(dialogs.shown.size(), 1u) << said().toStdString();
        ASSERT_TRUE(said().contains(QStringLiteral("não puderam ser lidos")));
        for (const UnreadableAmount &a : kUnreadableAmounts)
            ASSERT_EQ(form->get<tv::Edit>(QString::fromLatin1(a.box)).text(), kUnreadable);
        dialogs.clear();
    }
    double value(const char *box) { return *form->varField(QStringLiteral("Var") + QString::fromLatin1(box)); }
};

// Clicking into the box shows the conversion error in the error box, with the library's text; the text stays as it
// came for the user to correct, and the corrected amount counts.
TEST_F(Amounts, AnUnreadableAmountIsCorrectedInItsBox)
{
    openWithUnreadableAmounts();
    for (const UnreadableAmount &a : kUnreadableAmounts) {
        SCOPED_TRACE(a.box);
        dialogs.clear();
        reveal(a.box);
        click(a.box);
        auto *line = widget<QLineEdit>(a.box);
        EXPECT_EQ(said(), tooBad(kUnreadable));
        EXPECT_EQ(line->text(), kUnreadable);
        dialogs.clear();
        line->setFocus();
        line->selectAll();
        type(a.box, QStringLiteral("1234,5"));
        QTest::keyClick(line, Qt::Key_Tab);
        EXPECT_EQ(said(), QString());
        EXPECT_EQ(line->text(), QStringLiteral(" 1 234,50 €"));
        EXPECT_EQ(value(a.box), 1234.5);
    }
}

// "Validar" reads every amount again: one that cannot be read ends it with the conversion error, and no line is
// listed.
TEST_F(Amounts, ValidarEndsAtAnUnreadableAmount)
{
    openWithUnreadableAmounts();
    reveal("ENomeEntidade");
    click("ENomeEntidade");
    click("Image5");
    EXPECT_EQ(said(), tooBad(kUnreadable));
    EXPECT_EQ(form->get<tv::ListBox>(QStringLiteral("ListBox15")).count(), 0);
    for (const UnreadableAmount &a : kUnreadableAmounts)
        EXPECT_EQ(form->get<tv::Edit>(QString::fromLatin1(a.box)).text(), kUnreadable) << a.box;
}

// An amount typed wrong is refused with the conversion error when the box is left, and a command clicked while the
// focus is still in it says the same and does not run.
TEST_F(Amounts, ABadAmountIsRefusedWhenLeft)
{
    struct Case
    {
        const char *meant;
        const char *then; // what the user clicks while the box holds "1.2,3" (none: Tab)
    };
    const Case cases[] = {
        {"leaving the box", nullptr},
        {"\"Validar\" with the focus still in it", "Image5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.meant);
        dialogs.clear();
        reveal("EAdministracaoCentral");
        retype("EAdministracaoCentral", QStringLiteral("1.2,3"));
        if (c.then)
            click(c.then);
        else
            QTest::keyClick(widget("EAdministracaoCentral"), Qt::Key_Tab);
        EXPECT_EQ(said(), tooBad(QStringLiteral("1,2,3")));
        EXPECT_EQ(form->get<tv::ListBox>(QStringLiteral("ListBox15")).count(), 0);
        widget<QLineEdit>("EAdministracaoCentral")->setFocus();
        widget<QLineEdit>("EAdministracaoCentral")->selectAll();
        type("EAdministracaoCentral", QStringLiteral("40"));
        QTest::keyClick(widget("EAdministracaoCentral"), Qt::Key_Tab);
    }
}

// Ctrl with a key is a shortcut of the box, never a typed character that the amount's key rule refuses.
TEST_F(Amounts, ShortcutsWorkInAnAmountBox)
{
    struct Case
    {
        const char *meant;
        std::function<void(QLineEdit *)> act;
        const char *text;      // the box's text after
        const char *clipboard; // what the clipboard holds after
    };
    const auto keys = [](std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> ks) {
        return [ks = std::vector(ks)](QLineEdit *w) {
            for (const auto &[k, m] : ks)
                QTest::keyClick(w, k, m);
        };
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, none = Qt::NoModifier;
    const Case cases[] = {
        {"Ctrl+A selects all, a digit replaces it", keys({{Qt::Key_A, ctrl}, {Qt::Key_7, none}}), "7", "99,5"},
        {"Ctrl+A, Ctrl+C copies", keys({{Qt::Key_A, ctrl}, {Qt::Key_C, ctrl}}), "1234,50", "1234,50"},
        {"Ctrl+A, Ctrl+X cuts", keys({{Qt::Key_A, ctrl}, {Qt::Key_X, ctrl}}), "", "1234,50"},
        {"Ctrl+A, Ctrl+V pastes", keys({{Qt::Key_A, ctrl}, {Qt::Key_V, ctrl}}), "99,5", "99,5"},
        {"Ctrl+Z undoes a digit", keys({{Qt::Key_End, none}, {Qt::Key_9, none}, {Qt::Key_Z, ctrl}}), "1234,50", "99,5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.meant);
        auto &box = form->get<tv::Edit>(QStringLiteral("EOutros"));
        box.setText(QStringLiteral("1234,5"));
        form->money().Exit(QStringLiteral("EOutros"));
        QApplication::clipboard()->setText(QStringLiteral("99,5"));
        reveal("EOutros");
        click("EOutros");
        auto *line = widget<QLineEdit>("EOutros");
        ASSERT_EQ(line->text(), QStringLiteral("1234,50"));
        c.act(line);
        QApplication::processEvents();
        EXPECT_EQ(line->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(box.text(), QString::fromLatin1(c.text));
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(c.clipboard));
        QTest::keyClick(line, Qt::Key_Tab);
    }
    EXPECT_EQ(said(), QString());
}

// An amount pasted into its box counts in its total as soon as the box is left, as a typed one does, whether it
// was copied as this form shows an amount, as a spreadsheet groups it or bare; nothing is said.
TEST_F(Amounts, APastedAmountCountsInItsTotalAsATypedOne)
{
    const char *const pasted[] = {" 1 234,50 €", "1 234,50", "1234,50", "1234.5"};
    for (const char *clip : pasted) {
        SCOPED_TRACE(clip);
        for (const char *box : {"EAdministracaoCentral", "EMecenatoPatrocinios"}) {
            reveal(box);
            click(box);
            QTest::keyClick(widget(box), Qt::Key_A, Qt::ControlModifier);
            QApplication::clipboard()->setText(QString::fromUtf8(clip));
            QTest::keyClick(widget(box), Qt::Key_V, Qt::ControlModifier);
            QTest::keyClick(widget(box), Qt::Key_Tab);
            QApplication::processEvents();
            EXPECT_EQ(widget<QLineEdit>(box)->text(), QStringLiteral(" 1 234,50 €")) << box;
            EXPECT_EQ(value(box), 1234.5) << box;
        }
        EXPECT_EQ(form->get<tv::Edit>(QStringLiteral("ETotal")).text(), QStringLiteral(" 2 469,00 €"));
        EXPECT_EQ(value("ETotal"), 2469);
        for (const char *box : {"EAdministracaoCentral", "EMecenatoPatrocinios"}) {
            click(box);
            QTest::keyClick(widget(box), Qt::Key_A, Qt::ControlModifier);
            type(box, QStringLiteral("0"));
            QTest::keyClick(widget(box), Qt::Key_Tab);
        }
        EXPECT_EQ(value("ETotal"), 0);
    }
    EXPECT_EQ(said(), QString());
}

// A long amount pasted with its grouping blanks and its euro sign is cut by what the amount keeps (14 characters
// without the blanks and the sign), not by the pasted text's length: its cents stay. Pasted in the middle of an
// amount, only what the rest leaves room for goes in.
TEST_F(Amounts, ALongPastedAmountKeepsItsCents)
{
    struct Case
    {
        const char *meant;
        const char *before; // the box's edit text ("" for an empty box)
        int cursor;
        const char *clip;
        double value;      // the amount once the box is left
        const char *shown; // what the box shows then
    };
    const Case cases[] = {
        {"a grouped amount with its euro sign", "", 0, "1 234 567 890,12 €", 1234567890.12, "1234 567 890,12 €"},
        {"the largest amount the box keeps", "", 0, "99 999 999 999,99 €", 99999999999.99, "99999 999 999,99 €"},
        {"a total as this form shows it: its cents are past the 14 characters", "", 0, "12345678 905 370,25 €",
         12345678905370, "12345678 905 370,00 €"},
        {"pasted into an amount, what the rest leaves room for", "1000,00", 1, "2 345 678 €", 12345678000,
         "12345 678 000,00 €"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.meant);
        const char *box = "EAdministracaoCentral";
        reveal(box);
        click(box);
        auto *line = widget<QLineEdit>(box);
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, QString::fromLatin1(c.before));
        line->setCursorPosition(c.cursor);
        QApplication::clipboard()->setText(QString::fromUtf8(c.clip));
        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(line, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(value(box), c.value);
        EXPECT_EQ(line->text(), QString::fromUtf8(c.shown));
    }
    EXPECT_EQ(said(), QString());
}

// An amount with a minus sign cannot be any box's amount: pasted (or typed where no key rule drops the sign) it is
// refused whole as each box refuses a bad amount (the error box with the conversion text, or nothing said for the
// boxes that refuse silently), the box shows what it showed and the amount and the total stay. Every dash and an
// accountant's parentheses count as the sign, with or without the euro sign and no-break spaces.
TEST_F(Amounts, ANegativeAmountIsRefusedAndTheOldAmountKept)
{
    struct Box
    {
        const char *name;
        bool said; // a bad amount is told, not refused silently
        const char *total;
    };
    const Box boxes[] = {
        {"EAdministracaoCentral", true, "ETotal"},   {"EOutros", false, "ETotal"},
        {"ERec_Quotizacoes1", false, "ERec_Total1"}, {"EDes_Atividades1", true, "EDes_Total1"},
        {"ESld_AnoAnterior", false, nullptr},
    };
    struct Case
    {
        const char *meant;
        const char *brought;
        bool pasted;         // else typed
        bool selectAll;      // the brought text replaces the amount, else it goes in at the end
        const char *holding; // what the box would hold with it, as the message names it
    };
    const Case cases[] = {
        {"pasted over the amount", "-150,00", true, true, "-150,00"},
        {"pasted as this form shows it", "- 1 500,00 \u20AC", true, true, "- 1 500,00 \u20AC"},
        {"a bare negative number", "-5", true, true, "-5"},
        {"the sign behind", "150-", true, true, "150-"},
        {"the typographic minus", "\u2212150,00", true, true, "\u2212150,00"},
        {"pasted at the end of the amount", "-5", true, false, "25,50-5"},
        {"an en dash", "\u2013150,00", true, true, "\u2013150,00"},
        {"a full-width hyphen-minus", "\uFF0D150", true, true, "\uFF0D150"},
        {"an accountant's negative", "(150,00)", true, true, "(150,00)"},
        {"an accountant's negative as this form shows it", "(1 500,00 \u20AC)", true, true, "(1 500,00 \u20AC)"},
        {"Portuguese formatting with a minus sign", "\u22121\u00A0500,00\u00A0\u20AC", true, true,
         "\u22121\u00A0500,00\u00A0\u20AC"},
        {"an accountant's negative in Portuguese formatting", "(1\u202F500,00\u00A0\u20AC)", true, true,
         "(1\u202F500,00\u00A0\u20AC)"},
        {"an en dash pasted at the end of the amount", "\u20135", true, false, "25,50\u20135"},
    };
    for (const Box &b : boxes) {
        reveal(b.name);
        retype(b.name, QStringLiteral("25,5"));
        QTest::keyClick(widget(b.name), Qt::Key_Tab);
        ASSERT_EQ(value(b.name), 25.5) << b.name;
        const QString totalBefore = b.total ? form->get<tv::Edit>(QString::fromLatin1(b.total)).text() : QString();
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(b.name) + ": " + c.meant);
            dialogs.clear();
            click(b.name);
            auto *line = widget<QLineEdit>(b.name);
            ASSERT_EQ(line->text(), QStringLiteral("25,50"));
            if (c.selectAll)
                QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
            else
                QTest::keyClick(line, Qt::Key_End);
            QApplication::clipboard()->setText(QString::fromUtf8(c.brought));
            QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
            QApplication::processEvents();
            EXPECT_EQ(said(), b.said ? tooBad(QString::fromUtf8(c.holding)) : QString());
            EXPECT_EQ(line->text(), QStringLiteral("25,50"));
            EXPECT_EQ(form->get<tv::Edit>(QString::fromLatin1(b.name)).text(), QStringLiteral("25,50"));
            QTest::keyClick(line, Qt::Key_Tab);
            QApplication::processEvents();
            EXPECT_EQ(line->text(), QStringLiteral("  25,50 \u20AC"));
            EXPECT_EQ(value(b.name), 25.5);
            if (b.total) {
                EXPECT_EQ(form->get<tv::Edit>(QString::fromLatin1(b.total)).text(), totalBefore);
            }
        }
        // A minus key is dropped by the boxes' key rule, silently, and the amount typed after it counts.
        dialogs.clear();
        retype(b.name, QStringLiteral("-7"));
        QTest::keyClick(widget(b.name), Qt::Key_Tab);
        EXPECT_EQ(said(), QString()) << b.name;
        EXPECT_EQ(value(b.name), 7) << b.name;
    }
}

// A character an input method gives (no key that the amount's key rule could drop): a dash or a parenthesis is
// refused with the box's message as a pasted one is, the box keeps what it showed; a letter is dropped silently as
// a typed one.
TEST_F(Amounts, AnInputMethodsDashIsRefusedItsLetterDropped)
{
    const char *box = "EAdministracaoCentral";
    reveal(box);
    retype(box, QStringLiteral("25,5"));
    QTest::keyClick(widget(box), Qt::Key_Tab);
    struct Case
    {
        const char *committed;
        const char *said; // what the box would have held, as its message names it (none: nothing said)
    };
    const Case cases[] = {{"\u2013", "25,50\u2013"}, {"(", "25,50("}, {"\u2212", "25,50\u2212"}, {"a", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.committed);
        dialogs.clear();
        click(box);
        auto *line = widget<QLineEdit>(box);
        ASSERT_EQ(line->text(), QStringLiteral("25,50"));
        QTest::keyClick(line, Qt::Key_End);
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8(c.committed));
        QApplication::sendEvent(line, &commit);
        QApplication::processEvents();
        EXPECT_EQ(said(), c.said ? tooBad(QString::fromUtf8(c.said)) : QString());
        EXPECT_EQ(line->text(), QStringLiteral("25,50"));
        EXPECT_EQ(line->cursorPosition(), 5);
        QTest::keyClick(line, Qt::Key_Tab);
        QApplication::processEvents();
        EXPECT_EQ(value(box), 25.5);
        EXPECT_EQ(line->text(), QStringLiteral("  25,50 \u20AC"));
    }
}

// Amounts as Portuguese formatting writes them (pt_PT groups with a no-break or a narrow no-break space and puts one
// before the euro sign, or writes the sign close up) are read as the amount they show, pasted as typed amounts are.
TEST_F(Amounts, PortugueseCurrencyFormattingIsRead)
{
    struct Case
    {
        const char *clip;
        double value;
        const char *shown;
    };
    const Case cases[] = {
        {"1\u00A0234,50\u00A0\u20AC", 1234.5, " 1 234,50 \u20AC"},
        {"1\u202F234,50\u00A0\u20AC", 1234.5, " 1 234,50 \u20AC"},
        {"1\u202F234,50\u202F\u20AC", 1234.5, " 1 234,50 \u20AC"},
        {"12\u00A0345\u00A0678,90\u00A0\u20AC", 12345678.9, "12 345 678,90 \u20AC"},
        {"99\u202F999\u202F999\u202F999,99\u00A0\u20AC", 99999999999.99, "99999 999 999,99 \u20AC"},
        {"\u00A0750\u00A0\u20AC\u00A0", 750, "  750,00 \u20AC"},
    };
    for (const Case &c : cases) {
        // Typed, the blanks and the sign are keys the boxes' key rule drops: the digits typed are the amount.
        for (const bool pasted : {true, false})
            for (const char *box : {"EAdministracaoCentral", "ERec_Quotizacoes1"}) {
                SCOPED_TRACE(std::string(pasted ? "pasted " : "typed ") + c.clip);
                dialogs.clear();
                reveal(box);
                click(box);
                auto *line = widget<QLineEdit>(box);
                QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
                if (pasted) {
                    QApplication::clipboard()->setText(QString::fromUtf8(c.clip));
                    QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
                } else {
                    // A character no key of the test's keyboard has comes as the key event a keyboard layout sends.
                    for (QChar ch : QString::fromUtf8(c.clip)) {
                        if (ch.unicode() < 0x80) {
                            QTest::keyClick(line, char(ch.unicode()));
                            continue;
                        }
                        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
                        QApplication::sendEvent(line, &press);
                        QApplication::sendEvent(line, &release);
                    }
                }
                QTest::keyClick(line, Qt::Key_Tab);
                QApplication::processEvents();
                EXPECT_EQ(said(), QString()) << box;
                EXPECT_EQ(line->text(), QString::fromUtf8(c.shown)) << box;
                EXPECT_EQ(value(box), c.value) << box;
                // Back in the box, the amount shows as its edit text and leaving it again changes nothing.
                click(box);
                QTest::keyClick(line, Qt::Key_Tab);
                EXPECT_EQ(value(box), c.value) << box;
            }
    }
    // A euro sign in the middle of the digits, or against them with no blank before it, is no amount; nor is one
    // with the currency's code, which the box would keep other than as pasted (refused as it is pasted).
    // (The box keeps a refused text, so coming back to it tells it again first: the last word is the paste's.)
    const std::pair<const char *, const char *> refused[] = {{"1 234,50 EUR", "1 234,50 EUR"},
                                                             {"12\u20AC5", "12\u20AC5"},
                                                             {"1234,50\u20AC", "1234,50\u20AC"},
                                                             {"1 234,50\u20AC", "1234,50\u20AC"}};
    for (const auto &[clip, told] : refused) {
        SCOPED_TRACE(clip);
        dialogs.clear();
        reveal("EAdministracaoCentral");
        click("EAdministracaoCentral");
        QTest::keyClick(widget("EAdministracaoCentral"), Qt::Key_A, Qt::ControlModifier);
        QApplication::clipboard()->setText(QString::fromUtf8(clip));
        QTest::keyClick(widget("EAdministracaoCentral"), Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(widget("EAdministracaoCentral"), Qt::Key_Tab);
        EXPECT_TRUE(said().endsWith(tooBad(QString::fromUtf8(told)))) << said().toStdString();
    }
}

} // namespace
