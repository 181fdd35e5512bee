// The shared yes/no box: answers, sizes and reuse.
#include "common/UCaixaConfirma.h"
#include "platform/qt/qtviews.h"
#include "platform/ui/application.h"
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

enum class Act { Sim, Nao, Enter, WindowClose };

// Acts on the box the way a user would while Ask shows it. The Enter case first checks that "Sim"
// is both the default button and the focused one, then presses it with a click, which is what
// Enter does to a default button.
void play(TFCaixaConfirma &box, Act act)
{
    switch (act) {
    case Act::Sim:
        box.BSim.userClick();
        break;
    case Act::Nao:
        box.BNao.userClick();
        break;
    case Act::Enter:
        // Enter presses the default button, which also has the focus.
        ASSERT_TRUE(box.BSim.isDefault());
        ASSERT_TRUE(box.BSim.focused());
        box.BSim.userClick();
        break;
    case Act::WindowClose:
        box.close();
        break;
    }
}

} // namespace

TEST(CaixaConfirma, AnswersWhateverTheEarlierAnswer)
{
    struct Case
    {
        bool before;
        Act act;
        bool after;
    };
    // For both Sim and WindowClose, the value in the target before asking is sometimes true and
    // sometimes false, so each result shows the act decides it. Closing the window answers false
    // either way.
    const Case cases[] = {
        {false, Act::Sim, true},         {true, Act::Nao, false},          {false, Act::Enter, true},
        {true, Act::WindowClose, false}, {false, Act::WindowClose, false}, {true, Act::Sim, true},
    };
    TFCaixaConfirma box;
    EXPECT_EQ(box.caption(), QStringLiteral("Aviso"));
    bool vSim = false;
    box.setAnswerTarget(&vSim);
    for (const Case &c : cases) {
        vSim = c.before;
        // The driver runs while Ask has the box shown, so play acts on a box that is waiting for
        // its answer.
        tv::app().setModalDriver([&](tv::Form &) { play(box, c.act); });
        EXPECT_EQ(box.Ask(QStringLiteral("Pergunta?")), c.after) << int(c.act);
        EXPECT_EQ(vSim, c.after);
        EXPECT_FALSE(box.visible());
    }
    // Cleared so that later tests do not run a driver that still refers to this test's box.
    tv::app().setModalDriver(nullptr);
}

TEST(CaixaConfirma, EnlargedQuestionThenNormalSize)
{
    TFCaixaConfirma box;
    bool vSim = false;
    box.setAnswerTarget(&vSim);
    QList<QPair<int, int>> seen;
    // Records the box's sizes while the question is on screen, then answers "Não" so that Ask
    // returns.
    tv::app().setModalDriver([&](tv::Form &) {
        seen.append({box.clientHeight(), box.LTexto.height()});
        box.BNao.userClick();
    });
    const QString longQ = QStringLiteral("Aconselhamos que efetue a gravação da informação antes de sair.\r\n\r\n"
                                         "Deseja efetuar a gravação?");
    box.Ask(longQ, true);
    // Once the enlarged question returns, the box is back at its normal height of 121.
    EXPECT_EQ(box.clientHeight(), 121);
    box.Ask(QStringLiteral("Deseja iniciar sessão?"));
    tv::app().setModalDriver(nullptr);
    // The enlarged question was shown 200 high with a label 144 high; the plain one was shown 121
    // high with a label 65 high.
    EXPECT_EQ(seen, (QList<QPair<int, int>>{{200, 144}, {121, 65}}));
    EXPECT_EQ(box.LTexto.text(), QStringLiteral("Deseja iniciar sessão?"));
}

// The real window: a nested loop, Enter answers "Sim" even after an earlier "Não".
TEST(CaixaConfirma, EnterInTheRealWindowAnswersSim)
{
    TFCaixaConfirma box;
    bool vSim = true;
    box.setAnswerTarget(&vSim);
    tv::QtViewFactory views;
    views.attach(box);
    QWidget *w = tv::windowOf(box);
    ASSERT_TRUE(w);
    // Zero-delay timers fire once Ask is running its nested loop, so the click and the key press
    // reach the window while it waits for an answer.
    QTimer::singleShot(0, [&]() { QTest::mouseClick(tv::widgetOf(box.BNao), Qt::LeftButton); });
    EXPECT_FALSE(box.Ask(QStringLiteral("Primeira?")));
    // Return goes to the focused widget, or to the window if nothing has focus. The second Ask
    // expects "Sim" even though the first one answered "Não".
    QTimer::singleShot(
        0, [&]() { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Return); });
    EXPECT_TRUE(box.Ask(QStringLiteral("Segunda?")));
    EXPECT_TRUE(vSim);
    // The window returned by windowOf is deleted here by the test.
    delete w;
}
