// The program's run as main() drives it, with its real windows and the service unreachable: the first show, the
// questions answered in the yes/no box's window, the close, the exit code, and a clean end (the windows and the
// forms gone while the Qt application object still exists, no Qt warning on the way out).
#include "common/UCaixaConfirma.h"
#include "mainform/TTabbedForm.h"
#include "platform/qt/qtviews.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include "program.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

QStringList g_warnings;

void collect(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << text;
}

class ProgramRun : public widgets::ProgramFixture
{
protected:
    // Plays the user: answers each question of the yes/no box with "Não" by a click in its window; once the main
    // window is up and nothing is asked, closes it with the window's close.
    void playUser()
    {
        player.setInterval(10);
        QObject::connect(&player, &QTimer::timeout, [this] {
            if (FCaixaConfirma && FCaixaConfirma->visible()) {
                questions << FCaixaConfirma->LTexto.text();
                QWidget *no = tv::widgetOf(FCaixaConfirma->BNao);
                QTest::mouseClick(no, Qt::LeftButton);
            } else if (TabbedForm && TabbedForm->visible() && !closing) {
                closing = true;
                // Outside the player's own tick, which cannot tick again while the save question waits.
                QTimer::singleShot(0, &player, [] {
                    if (QWidget *w = TabbedForm ? tv::windowOf(*TabbedForm) : nullptr)
                        w->close();
                });
            }
        });
        player.start();
    }

    QTimer player;
    QStringList questions;
    bool closing = false;
};

TEST_F(ProgramRun, NormalCloseEndsWithZeroAndACleanEnd)
{
    playUser();
    const int code = tv::app().run();
    player.stop();
    EXPECT_EQ(code, 0);
    ASSERT_EQ(questions.size(), 2) << questions.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(questions[0].contains(QStringLiteral("Deseja iniciar sessão?")));
    EXPECT_TRUE(questions[1].contains(QStringLiteral("Deseja efetuar a gravação?")));
    // The end of main(): no warning on the way out, nothing of the program left.
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    tv::destroyWindows();
    tv::app().reset();
    QApplication::processEvents();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_warnings.isEmpty()) << g_warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(tv::app().forms().empty());
    EXPECT_EQ(TabbedForm, nullptr);
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_TRUE(w->property("tvComponent").isNull()) << "a window of the program is left";
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TEST_F(ProgramRun, ErrorEscapingTheFirstShowEndsWithOne)
{
    // A file where the documents folder should be: the working folder cannot be made.
    const QString blocked = root.filePath(QStringLiteral("blocked"));
    QFile f(blocked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    tv::env().setDocumentsFolder(blocked);
    playUser();
    const int code = tv::app().run();
    player.stop();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Aplicação necessita de permissão de escrita na pasta documentos!")});
    EXPECT_TRUE(questions.isEmpty());
}

} // namespace
