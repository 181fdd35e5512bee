// The main window with its real view: the first show, the sign-in and the validation drive the widgets.
#include "fixture.h"
#include "platform/qt/qtviews.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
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
