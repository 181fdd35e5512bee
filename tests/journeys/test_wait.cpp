// A slow line: one answer of KZQAppServer is held by a relay while the person goes on using the main window. The
// window stays drawn and shows the wait; nothing given to it meanwhile (clicks, keys, a composed letter, a drop, a
// screen reader's press) is acted on, during the call or after it; the dialogs the command opens afterwards take
// their keys and clicks as always.
#include "session_journey.h"
#include "tests/support/holdrelay.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QFile>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>

using namespace sessionjourney;

namespace {

// Room for the relay, the server and the program on a loaded machine: ten times what a held call needs here.
constexpr int kHeldMs = 10000;

class WaitJourney : public SessionJourney
{
protected:
    // The program's calls go through the relay from now on (the settings are read for every call).
    void throughRelay(HoldRelay &relay)
    {
        QFile ini(tv::env().programFolder() + u"/TessariaVavevide.ini"_s);
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        QByteArray text = ini.readAll();
        ini.close();
        text.replace(server().baseUrl().toUtf8(), "http://127.0.0.1:" + QByteArray::number(relay.port()));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(text);
    }
    QWidget *widget(const QString &name) { return tv::widgetOf(get<tv::Component>(name)); }
    // Everything a person may give the main window, given during the held call.
    void giveEverything(QWidget *window)
    {
        QWindow *handle = window->windowHandle();
        // Clicks on "Sair", on "Importar" and on a page tab.
        for (const QString &name : {u"Image10"_s, u"Image7"_s})
            clickThroughWindow(get<tv::Component>(name));
        auto *pages = qobject_cast<QTabWidget *>(widget(u"TC1"_s));
        ASSERT_TRUE(pages);
        QTabBar *tabs = pages->tabBar();
        const QPoint tab = tabs->mapTo(window, tabs->tabRect(tabs->currentIndex() == 0 ? 1 : 0).center());
        QTest::mouseClick(handle, Qt::LeftButton, {}, tab);
        // A key, a letter composed from a dead key, a text dropped from another program: all to the name box.
        QWidget *name = widget(u"ENomeEntidade"_s);
        QTest::sendKeyEvent(QTest::Click, handle, Qt::Key_X, u"x"_s, {});
        QInputMethodEvent commit;
        commit.setCommitString(u"ã"_s);
        QCoreApplication::sendEvent(name, &commit);
        QMimeData data;
        data.setText(u"largado"_s);
        QDragEnterEvent enter(name->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(name, &enter);
        QDropEvent drop(QPointF(name->rect().center()), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(name, &drop);
        // A screen reader presses "Terminar sessão".
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(widget(u"BInicioSessao"_s));
        ASSERT_TRUE(button && button->actionInterface());
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QApplication::processEvents();
    }
    // What the input above would have done, had it been taken: each of these stays as it was.
    struct Seen
    {
        QString name;
        int tab = 0;
        bool terminated = false;
        bool signedIn = false;
        bool operator==(const Seen &) const = default;
    };
    Seen seen()
    {
        return {text(u"ENomeEntidade"_s), get<tv::TabControl>(u"TC1"_s).tabIndex(), tv::app().terminated(),
                f().cSessaoIniciada};
    }
    // The press an assistive tool gave is animated by the button, which lets itself up on a timer of its own.
    void settle()
    {
        auto *button = qobject_cast<QPushButton *>(widget(u"BInicioSessao"_s));
        QApplication::processEvents();
        for (int i = 0; i < 2000 && button && button->isDown(); ++i)
            QTest::qWait(5);
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(WaitJourney, TheImportWaitingForAHeldAnswerIsDrawnAndTakesNoInput)
{
    // The program talks to the server through the relay from its start: the session belongs to that address.
    HoldRelay relay(server().port());
    throughRelay(relay);
    tv::QtViewFactory views;
    QWidget *window = showSignedIn(views);
    ASSERT_TRUE(window);
    window->setWindowState(Qt::WindowNoState);
    window->resize(1366, 768);
    widget(u"ENomeEntidade"_s)->setFocus();
    QApplication::processEvents();
    watchCalls({});
    boxQuestions.clear();
    dialogs.shown.clear();
    dialogs.questions.clear();
    const Seen before = seen();

    // The import's notice comes in a real box, answered through its own window with Enter.
    tv::QtDialogService qtDialogs;
    tv::setDialogService(&qtDialogs);
    // Looked for from the program's loops without holding them up: the box comes once the command has its answer.
    QString notice;
    std::function<void(int)> answerTheNotice = [&](int left) {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            if (left > 0)
                QTimer::singleShot(5, [&answerTheNotice, left] { answerTheNotice(left - 1); });
            return;
        }
        notice = box->text();
        QTest::sendKeyEvent(QTest::Click, box->windowHandle(), Qt::Key_Return, QString(), {});
    };
    QImage onScreen, drawn;
    bool waitCursor = false;
    bool held = false;
    relay.holdNextAnswer();
    QTimer::singleShot(0, [&] {
        // Runs in the loop the program waits in: the import's first answer is held in the relay meanwhile.
        for (int i = 0; i < kHeldMs && !relay.holding(); ++i)
            QTest::qWait(1);
        held = relay.holding();
        if (held) {
            giveEverything(window);
            // The window is drawn as it is now, and the pointer shows the wait.
            for (int i = 0; i < 500 && (onScreen.isNull() || onScreen != drawn || !waitCursor); ++i) {
                QTest::qWait(2);
                onScreen = window->screen()->grabWindow(window->winId()).toImage();
                drawn = window->grab().toImage().convertToFormat(onScreen.format());
                waitCursor =
                    QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
            }
        }
        answerTheNotice(kHeldMs / 5);
        relay.release();
    });
    clickMain(u"Image7"_s); // "Importar": its first call asks whether there is a submission to import
    settle();
    tv::setDialogService(&dialogs);

    ASSERT_TRUE(held);
    EXPECT_FALSE(onScreen.isNull());
    EXPECT_EQ(onScreen, drawn);
    EXPECT_TRUE(waitCursor);
    EXPECT_EQ(notice, u"Não existem dados para importar!"_s);
    EXPECT_EQ(boxQuestions, QStringList()) << boxQuestions.join(u" | "_s).toStdString();
    EXPECT_EQ(dialogs.questions, QStringList()) << dialogs.questions.join(u" | "_s).toStdString();
    EXPECT_EQ(sent(u"leSubmissoes"_s), 1); // one import
    EXPECT_TRUE(seen() == before) << text(u"ENomeEntidade"_s).toStdString();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // After the wait the window takes input again.
    clickMain(u"Image10"_s); // "Sair"
    EXPECT_EQ(boxQuestions.size(), 1);
    tv::destroyWindows();
}

// The sign-in's own wait: the settings read before the sign-in dialog is held; what the person gives the main window
// meanwhile is not acted on, and the sign-in goes on as it would have.
TEST_F(WaitJourney, TheSignInsWaitTakesNoInput)
{
    HoldRelay relay(server().port());
    throughRelay(relay);
    tv::QtViewFactory views;
    QWidget *window = showSignedIn(views);
    ASSERT_TRUE(window);
    window->setWindowState(Qt::WindowNoState);
    window->resize(1366, 768);
    dialogs.answers = {true}; // "Confirma que pretende terminar sessão?"
    clickMain(u"BInicioSessao"_s);
    ASSERT_FALSE(f().cSessaoIniciada);
    widget(u"ENomeEntidade"_s)->setFocus();
    QApplication::processEvents();
    watchCalls({});
    loginUser = kNif;
    loginPwd = kPassword;
    boxAnswers = {false}; // no load
    boxQuestions.clear();
    dialogs.questions.clear();
    shownForms.clear();
    const QString name = text(u"ENomeEntidade"_s);
    const int tab = get<tv::TabControl>(u"TC1"_s).tabIndex();
    bool held = false;
    relay.holdNextAnswer();
    QTimer::singleShot(0, [&] {
        for (int i = 0; i < kHeldMs && !relay.holding(); ++i)
            QTest::qWait(1);
        held = relay.holding();
        if (held)
            giveEverything(window);
        relay.release();
    });
    clickMain(u"BInicioSessao"_s); // "Iniciar sessão"
    settle();
    ASSERT_TRUE(held);
    EXPECT_EQ(sent(u"login"_s), 1) << "one sign-in";
    EXPECT_EQ(shownForms, QStringList{u"FLogin"_s});
    EXPECT_TRUE(f().cSessaoIniciada);
    EXPECT_EQ(dialogs.questions, QStringList()) << "no sign-out asked";
    ASSERT_EQ(boxQuestions.size(), 1);
    EXPECT_TRUE(boxQuestions[0].startsWith(kLoadOffer));
    EXPECT_EQ(sent(u"leSubmissoes"_s), 1) << "the load offer's, and no import";
    EXPECT_EQ(text(u"ENomeEntidade"_s), name);
    EXPECT_EQ(get<tv::TabControl>(u"TC1"_s).tabIndex(), tab);
    EXPECT_FALSE(tv::app().terminated());
    tv::destroyWindows();
}
