// A negative amount brought into any money box, written any way people write one (every dash and minus sign, in
// front or behind, an accountant's parentheses, with or without the euro sign and the no-break spaces of
// Portuguese formatting), is refused whole with the box's own message: the box keeps its text, its amount and
// every total stay.
#include "../fieldfixture.h"
#include "mainform/money/boxes.h"
#include "mainform/money/moneyfields.h"

namespace {

// The form's money boxes a person types into, from the table of the form's amounts.
QStringList inputBoxes()
{
    QStringList names;
    for (const mainform::MoneyBox &box : mainform::moneyBoxes())
        if (mainform::isInputBox(box))
            names << QString::fromLatin1(box.name);
    return names;
}

// Every dash and minus sign: Unicode's dash punctuation, the minus sign and its superscript, subscript, heavy and
// modifier-letter forms.
QString dashes()
{
    QString out;
    for (char32_t c = 0; c <= 0xFFFF; ++c)
        if (QChar::category(c) == QChar::Punctuation_Dash)
            out += QChar(char16_t(c));
    out += QStringLiteral("\u2212\u207B\u208B\u2796\u02D7");
    return out;
}

// The negative amounts as they are pasted.
QStringList negatives()
{
    QStringList out;
    for (QChar d : dashes())
        out << d + QStringLiteral("150,00") << d + QStringLiteral("150") << QStringLiteral("150,00") + d
            << d + QStringLiteral(" 1 500,00 \u20AC") << d + QStringLiteral("1\u00A0500,00\u00A0\u20AC")
            << d + QStringLiteral("1\u202F500,00\u202F\u20AC") << QStringLiteral("1 500,00 \u20AC") + d
            << QStringLiteral("\u20AC ") + d + QStringLiteral("150");
    out << QStringLiteral("(150,00)") << QStringLiteral("(1 500,00 \u20AC)") << QStringLiteral("(1 500,00) \u20AC")
        << QStringLiteral("(1\u00A0500,00\u00A0\u20AC)") << QStringLiteral("(1\u202F500,00\u202F\u20AC)")
        << QStringLiteral("( 150 )") << QStringLiteral("(150") << QStringLiteral("150)")
        << QStringLiteral("\uFF08150,00\uFF09") << QStringLiteral("\uFE59150,00\uFE5A")
        << QStringLiteral("\u207D150\u207E") << QStringLiteral("\u208D150\u208E");
    return out;
}

class MoneyPasteTest : public FieldEditingTest
{
protected:
    // The texts and amounts of the seven totals.
    QStringList totals()
    {
        QStringList out;
        for (const QString &t : mainform::moneyTotalEdits())
            out << form->get<tv::Edit>(t).text() + QLatin1Char('=') +
                       QString::number(*form->varField(QStringLiteral("Var") + t), 'g', 17);
        return out;
    }
    // What the box says when it is left with a text that is no amount (nothing for the boxes that refuse one
    // silently), with `text` in the place of the bad text.
    QStringList ownMessage(const QString &box, const QString &text)
    {
        const QString bad = QStringLiteral("1,2,3");
        dialogs.clear();
        EXPECT_FALSE(typeInto(box.toUtf8().constData(), bad));
        QStringList said = dialogs.texts();
        for (QString &s : said) {
            EXPECT_TRUE(s.contains(bad)) << s.toStdString();
            s.replace(bad, text);
        }
        // The box keeps the bad text, which entering it would tell again: code puts an amount back.
        form->get<tv::Edit>(box).setText(QStringLiteral("0"));
        dialogs.clear();
        return said;
    }
};

} // namespace

TEST_F(MoneyPasteTest, EveryMoneyBoxRefusesAPastedNegativeWithItsOwnMessage)
{
    const QStringList boxes = inputBoxes();
    ASSERT_EQ(boxes.size(), 58);
    const QStringList pasted = negatives();
    int told = 0;
    for (const QString &name : boxes) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray box = name.toUtf8();
        auto &e = form->get<tv::Edit>(name);
        const QString format = ownMessage(name, QStringLiteral("%1")).join(QLatin1Char('|'));
        told += format.isEmpty() ? 0 : 1;
        ASSERT_TRUE(typeInto(box.constData(), "25,5"));
        ASSERT_EQ(var(box.constData()), 25.5);
        const QStringList totalsBefore = totals();
        for (const QString &clip : pasted) {
            SCOPED_TRACE(clip.toStdString());
            ASSERT_TRUE(tv::guard([&] { form->focusComponent(&e); }));
            ASSERT_EQ(e.text(), QStringLiteral("25,50"));
            dialogs.clear();
            // Pasted over the amount, as Ctrl+A then Ctrl+V do.
            EXPECT_FALSE(tv::guard([&] { e.userInput({0, e.text().size(), clip, tv::TextChange::Pasted}); }));
            EXPECT_EQ(dialogs.texts().join(QLatin1Char('|')), format.isEmpty() ? QString() : format.arg(clip));
            EXPECT_EQ(e.text(), QStringLiteral("25,50"));
            dialogs.clear();
            ASSERT_TRUE(tv::guard([&] { form->focusComponent(nullptr); }));
            EXPECT_EQ(var(box.constData()), 25.5);
            EXPECT_EQ(e.text(), tv::money::displayText(25.5));
            EXPECT_EQ(totals(), totalsBefore);
        }
        // Pasted at the end of the amount, or typed where no key rule drops the sign (an input method gives it):
        // the message names what the box would have held.
        for (const QString &mark : {QStringLiteral("\u2013"), QStringLiteral("("), QStringLiteral("-")}) {
            for (const tv::TextChange::Kind kind : {tv::TextChange::Pasted, tv::TextChange::Typed}) {
                ASSERT_TRUE(tv::guard([&] { form->focusComponent(&e); }));
                dialogs.clear();
                EXPECT_FALSE(tv::guard([&] { e.userInput({5, 5, mark, kind}); }));
                EXPECT_EQ(dialogs.texts().join(QLatin1Char('|')),
                          format.isEmpty() ? QString() : format.arg(QStringLiteral("25,50") + mark));
                EXPECT_EQ(e.text(), QStringLiteral("25,50"));
                ASSERT_TRUE(tv::guard([&] { form->focusComponent(nullptr); }));
                EXPECT_EQ(var(box.constData()), 25.5);
                EXPECT_EQ(totals(), totalsBefore);
            }
        }
        ASSERT_TRUE(typeInto(box.constData(), "0"));
    }
    // The boxes that tell a bad amount (the others refuse it silently) told each negative.
    EXPECT_EQ(told, 39);
}

// What is refused is only what the box would not keep as pasted: an amount with its blanks, no-break spaces and
// euro sign is kept, and one with a letter is refused with the message.
TEST_F(MoneyPasteTest, APasteIsKeptAsPastedOrRefused)
{
    auto &e = edit("EAdministracaoCentral");
    for (const char *clip : {" 1 234,50 €", "1\u00A0234,50\u00A0€", "1\u202F234,50\u202F€", "1234,50\r\n"}) {
        SCOPED_TRACE(clip);
        ASSERT_TRUE(tv::guard([&] { form->focusComponent(&e); }));
        dialogs.clear();
        EXPECT_TRUE(tv::guard([&] {
            e.userInput({0, e.text().size(), QString::fromUtf8(clip), tv::TextChange::Pasted});
        }));
        ASSERT_TRUE(tv::guard([&] { form->focusComponent(nullptr); }));
        EXPECT_EQ(var("EAdministracaoCentral"), 1234.5);
        EXPECT_TRUE(dialogs.shown.empty());
        ASSERT_TRUE(typeInto("EAdministracaoCentral", "25,5"));
    }
    for (const char *clip : {"1 500,00 EUR", "150,00 euros", "1.500$"}) {
        SCOPED_TRACE(clip);
        ASSERT_TRUE(tv::guard([&] { form->focusComponent(&e); }));
        dialogs.clear();
        EXPECT_FALSE(tv::guard([&] {
            e.userInput({0, e.text().size(), QString::fromUtf8(clip), tv::TextChange::Pasted});
        }));
        EXPECT_EQ(
            dialogs.texts(),
            QStringList{QStringLiteral("'%1' is not a valid floating point value.").arg(QString::fromUtf8(clip))});
        ASSERT_TRUE(tv::guard([&] { form->focusComponent(nullptr); }));
        EXPECT_EQ(var("EAdministracaoCentral"), 25.5);
    }
}
