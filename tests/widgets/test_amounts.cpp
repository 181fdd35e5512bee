// The amount boxes of the main form as people meet them: an amount that cannot be read (brought back from a data
// file as it was) is corrected in its box and named by "Validar", never answered in English; the keyboard's
// shortcuts work in an amount box as in any other.
#include "common/TSaveStateHelper.h"
#include "mainwindow.h"
#include <QClipboard>
#include <QListWidget>
#include <QScrollArea>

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

QString tooBad(const QString &text)
{
    return QStringLiteral("'%1' não é um montante válido. Escreva só os algarismos e, antes dos cêntimos, uma "
                          "vírgula, por exemplo 1234,50.")
        .arg(text);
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

// Clicking into the box lets the user correct the text: nothing is said, the text stays as it came, and the
// corrected amount counts.
TEST_F(Amounts, AnUnreadableAmountIsCorrectedInItsBox)
{
    openWithUnreadableAmounts();
    for (const UnreadableAmount &a : kUnreadableAmounts) {
        SCOPED_TRACE(a.box);
        dialogs.clear();
        reveal(a.box);
        click(a.box);
        auto *line = widget<QLineEdit>(a.box);
        EXPECT_TRUE(line->hasFocus());
        EXPECT_EQ(said(), QString());
        EXPECT_EQ(line->text(), kUnreadable);
        line->selectAll();
        type(a.box, QStringLiteral("1234,5"));
        QTest::keyClick(line, Qt::Key_Tab);
        EXPECT_EQ(said(), QString());
        EXPECT_EQ(line->text(), QStringLiteral(" 1 234,50 €"));
        EXPECT_EQ(value(a.box), 1234.5);
    }
}

// "Validar" names each unreadable amount among its lines, as it names the other fields; a click on the line brings
// the box into view with the focus in it, and nothing is said in English on the way.
TEST_F(Amounts, ValidarNamesAnUnreadableAmount)
{
    openWithUnreadableAmounts();
    reveal("ENomeEntidade");
    click("ENomeEntidade");
    click("Image5");
    EXPECT_EQ(said(), QString());
    EXPECT_EQ(form->vPermiteSubmissao, QStringLiteral("E"));
    auto *lines = widget<QListWidget>("ListBox15");
    ASSERT_TRUE(lines && lines->isVisible());
    const auto &classes = form->get<tv::ListBox>(QStringLiteral("ListBox16"));
    for (const UnreadableAmount &a : kUnreadableAmounts) {
        SCOPED_TRACE(a.box);
        const QString expected =
            QStringLiteral("[%1] '%2' não é um montante válido!").arg(QString::fromUtf8(a.named), kUnreadable);
        const QList<QListWidgetItem *> found = lines->findItems(expected, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1)
            << form->get<tv::ListBox>(QStringLiteral("ListBox15")).items().join(QLatin1Char('\n')).toStdString();
        const int row = lines->row(found.front());
        EXPECT_EQ(classes.items().at(row), QStringLiteral("TEdit"));
        EXPECT_EQ(value(a.box), 0);

        lines->scrollToItem(found.front());
        QTest::mouseClick(lines->viewport(), Qt::LeftButton, {}, lines->visualItemRect(found.front()).center());
        QApplication::processEvents();
        auto *line = widget<QLineEdit>(a.box);
        EXPECT_TRUE(line->hasFocus());
        EXPECT_EQ(said(), QString());
        EXPECT_EQ(line->text(), kUnreadable);
        // In view inside its page's scroll box.
        QScrollArea *scroll = nullptr;
        for (QWidget *p = line->parentWidget(); p && !scroll; p = p->parentWidget())
            scroll = qobject_cast<QScrollArea *>(p);
        ASSERT_TRUE(scroll);
        const QRect shown(line->mapTo(scroll->viewport(), QPoint(0, 0)), line->size());
        EXPECT_TRUE(scroll->viewport()->rect().contains(shown));
        // Corrected there, before the next line is clicked.
        line->selectAll();
        type(a.box, QStringLiteral("1234,5"));
    }
    click("Image5");
    EXPECT_EQ(said(), QString());
    for (const UnreadableAmount &a : kUnreadableAmounts)
        EXPECT_EQ(value(a.box), 1234.5) << a.box;
    for (const QString &l : form->get<tv::ListBox>(QStringLiteral("ListBox15")).items())
        EXPECT_FALSE(l.contains(QStringLiteral("montante"))) << l.toStdString();
}

// An amount typed wrong is refused in Portuguese when the box is left, and a command clicked while the focus is
// still in it says the same and does not run.
TEST_F(Amounts, ABadAmountIsRefusedInPortuguese)
{
    struct Case
    {
        const char *meant;
        const char *then; // what the user clicks while the box holds "1.2,3" (none: Tab)
        QString said;
    };
    const Case cases[] = {
        {"leaving the box", nullptr, tooBad(QStringLiteral("1,2,3"))},
        {"\"Validar\" with the focus still in it", "Image5", tooBad(QStringLiteral("1,2,3"))},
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
        EXPECT_EQ(said(), c.said);
        EXPECT_EQ(form->get<tv::ListBox>(QStringLiteral("ListBox15")).count(), 0);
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
        form->EOutrosExit();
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

} // namespace
