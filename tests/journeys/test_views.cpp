// The main window with its real view: the first show, the sign-in and the validation drive the widgets.
#include "../report/pdftools.h"
#include "fixture.h"
#include "platform/qt/qtviews.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>

using namespace journey;

TEST_F(JourneyTest, MainWindowViewFollowsTheJourney)
{
    tv::QtViewFactory views;
    QWidget *window = showSignedIn(views);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    auto *name = qobject_cast<QLineEdit *>(tv::widgetOf(edit(u"ENomeEntidade"_s)));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), kEntity);
    fill();
    ASSERT_TRUE(press(u"Image5"_s));
    QApplication::processEvents();
    auto *result = qobject_cast<QLabel *>(tv::widgetOf(label(u"LResultaValida"_s)));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->text(), u"Validação efetuada sem erros!"_s);
    // Leaving through the window's own close: the save offer, answered "Não".
    boxQuestions.clear();
    boxAnswers = {false};
    window->close();
    QApplication::processEvents();
    EXPECT_EQ(boxQuestions.size(), 1);
    EXPECT_FALSE(f().visible());
    delete window;
}

// A justification pasted from a word processor (its line breaks as vertical tabs and form feeds, stray control
// characters) is kept normalised from the paste on: the form, the state file, the printed PDF and what the server
// received hold the same text.
TEST_F(JourneyTest, PastedControlCharactersAreNormalisedOnceForTheFormTheFileThePrintAndTheServer)
{
    ASSERT_TRUE(pdftools::available());
    tv::QtViewFactory views;
    QWidget *window = showSignedIn(views);
    ASSERT_TRUE(window);
    fill();
    auto &memo = get<tv::Memo>(u"EJustificacao"_s);
    for (tv::Component *c = memo.parent(); c; c = c->parent())
        if (auto *tab = dynamic_cast<tv::TabItem *>(c))
            tab->tabControl()->setActiveTab(tab);
    auto *plain = qobject_cast<QPlainTextEdit *>(tv::widgetOf(memo));
    ASSERT_TRUE(plain);
    plain->setFocus(Qt::MouseFocusReason);
    plain->selectAll();
    QApplication::processEvents();
    QApplication::clipboard()->setText(u"Plano de atividades\vConcertos na praça\fEnsaios\x01 abertos\x1b;\tfim"_s);
    QTest::keyClick(plain, Qt::Key_V, Qt::ControlModifier);
    QApplication::processEvents();
    const QString kept = u"Plano de atividades\r\nConcertos na praça\r\nEnsaios abertos;\tfim"_s;
    EXPECT_EQ(memo.text(), kept);
    EXPECT_EQ(plain->toPlainText(), QString(kept).replace(u"\r\n"_s, u"\n"_s));
    window->setFocus(); // leaving the memo confirms it
    QApplication::processEvents();

    // The state file of the auto-save.
    get<tv::Timer>(u"TAutoSave_Recover"_s).tick();
    QFile state(workingFolder() + u"recover.dat"_s);
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    const QJsonObject saved = QJsonDocument::fromJson(state.readAll()).object();
    EXPECT_EQ(saved.value(u"EJustificacao"_s).toObject().value(u"data"_s).toString(), kept);

    // The printed PDF: each line of the text, nothing in between.
    const QString pdf = m_base + u"/candidatura.pdf"_s;
    dialogs.files.push_back(pdf);
    ASSERT_TRUE(press(u"Img2"_s));
    const auto printed = pdftools::text(pdf);
    ASSERT_TRUE(printed);
    const qsizetype at = printed->indexOf(u"Plano de atividades"_s);
    ASSERT_GE(at, 0);
    const QStringList lines = printed->mid(at).split(u'\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0].trimmed(), u"Plano de atividades"_s);
    EXPECT_EQ(lines[1].trimmed(), u"Concertos na praça"_s);
    EXPECT_EQ(lines[2].simplified(), u"Ensaios abertos; fim"_s);
    EXPECT_EQ(memo.text(), kept); // the print's own cleaning leaves it as it is

    // What the server received with the submission.
    dialogs.files.push_back(m_base + u"/candidatura.dat"_s);
    ASSERT_TRUE(press(u"Image6"_s)) << dialogs.texts().join(u"|"_s).toStdString();
    const auto sent = read([&](const tv::IKZQData &d) { return d.LeJustificacao_Candidatura(kNif, m_year); });
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->text(u"justificacao"), kept);
    window->close();
    delete window;
}
