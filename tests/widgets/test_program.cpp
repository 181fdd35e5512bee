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
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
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
            // While the program waits for the service its windows refuse input: the person acts once it has ended.
            if (tv::app().waiting())
                return;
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
    EXPECT_EQ(dialogs.texts(),
              QStringList{QStringLiteral("Aplicação necessita de permissão de escrita na pasta documentos!")});
    EXPECT_TRUE(questions.isEmpty());
}

// A recovery file the last run left damaged, in the running program that auto-saves every second: "Sim" to the
// recovery, the message names where the file was put, and the auto-save's own timer writes the fresh state while
// the damaged file and its lists stay whole under their own name.
class DamagedRecovery : public ProgramRun
{
protected:
    QByteArray moreSettings() const override { return "[Program]\nAutoSaveInterval=1\n"; }
};

TEST_F(DamagedRecovery, TheDamagedFileOutlivesTheAutoSaves)
{
    const QString folder = root.filePath(QStringLiteral("docs/TessariaVavevide/%1/").arg(QDate::currentDate().year()));
    const QByteArray damaged = R"({"ENomeEntidade":{"data":"Grupo C\u00E9nico"},"EMorada":{"data":"Rua da)";
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(write(folder + QStringLiteral("0.rcv"), QByteArray()));
    ASSERT_TRUE(write(folder + QStringLiteral("recover.dat"), damaged));
    ASSERT_TRUE(write(folder + QStringLiteral("recover/DSOutros4.dat"), "lista de antes"));
    const auto autoSaved = [&] {
        QFile f(folder + QStringLiteral("recover.dat"));
        return f.open(QIODevice::ReadOnly) && QJsonDocument::fromJson(f.readAll()).isObject();
    };

    int ticks = 0;
    QDeadlineTimer deadline(20000);
    player.setInterval(20);
    QObject::connect(&player, &QTimer::timeout, [&] {
        if (FCaixaConfirma && FCaixaConfirma->visible()) {
            questions << FCaixaConfirma->LTexto.text();
            const bool recovery = questions.last().startsWith(QStringLiteral("Foi detetado"));
            QTest::mouseClick(tv::widgetOf(recovery ? FCaixaConfirma->BSim : FCaixaConfirma->BNao), Qt::LeftButton);
            return;
        }
        if (!TabbedForm || !TabbedForm->visible() || closing)
            return;
        // Two auto-saves of the program's own timer, the second over the first.
        if (autoSaved() && ++ticks == 1)
            QFile::remove(folder + QStringLiteral("recover.dat"));
        if (ticks < 2 && !deadline.hasExpired())
            return;
        closing = true;
        QTimer::singleShot(0, &player, [] {
            if (QWidget *w = TabbedForm ? tv::windowOf(*TabbedForm) : nullptr)
                w->close();
        });
    });
    player.start();
    const int code = tv::app().run();
    player.stop();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ticks, 2) << "the auto-save did not run twice";

    const QStringList kept = QDir(folder).entryList({QStringLiteral("recover-danificado-*.dat")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << kept.join(QLatin1Char(' ')).toStdString();
    const QString aside = folder + kept.first();
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(
        dialogs.shown.front().text,
        QStringLiteral("Não foi possível recuperar os dados da sessão interrompida: o ficheiro está danificado ou "
                       "não é um ficheiro de dados deste programa.\r\nO ficheiro foi guardado, tal como estava, "
                       "em \"%1\".")
            .arg(QDir::toNativeSeparators(aside)));
    QFile file(aside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
    QFile list(aside.chopped(4) + QStringLiteral("/DSOutros4.dat"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), QByteArray("lista de antes"));
}

} // namespace
