// While the program waits (a call on a worker, a long run's progress step) its windows refuse input of every kind,
// are drawn, and show the wait; a dialog opened during the wait takes its input as always.
#include "platform/qt/qtviews.h"
#include "platform/ui/application.h"
#include "platform/ui/guard.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <time.h>

using namespace tv;

namespace {

struct Fixture : Form
{
    Fixture(const QString &name = QStringLiteral("Fixture")) : Form(QStringLiteral("TFixture"), name)
    {
        setCaption(QStringLiteral("Teste"));
        setClientSize(300, 200);
    }
};

// A window with a button and an edit, on screen, the edit focused.
struct Window
{
    Fixture f;
    Button &button = f.create<Button>(QStringLiteral("B"), nullptr);
    Edit &edit = f.create<Edit>(QStringLiteral("E"), nullptr);
    QtViewFactory views;
    int clicks = 0;
    QPushButton *wb = nullptr;
    QLineEdit *we = nullptr;

    Window()
    {
        button.setGeometry(10, 10, 100, 30);
        button.setText(QStringLiteral("Carregar"));
        edit.setGeometry(10, 50, 100, 24);
        button.OnClick = [this](Component &) { ++clicks; };
        views.attach(f);
        f.show();
        wb = qobject_cast<QPushButton *>(widgetOf(button));
        we = qobject_cast<QLineEdit *>(widgetOf(edit));
        QApplication::setActiveWindow(windowOf(f));
        we->setFocus();
        QApplication::processEvents();
    }
    ~Window() { delete windowOf(f); }
    QWindow *handle() const { return windowOf(const_cast<Fixture &>(f))->windowHandle(); }
    QPoint at(QWidget *w) const { return w->mapTo(w->window(), w->rect().center()); }
};

// One kind of input as a person (or an assistive tool) gives it, and what it does when it is taken.
struct Input
{
    const char *name;
    std::function<void(Window &)> give;
    std::function<bool(Window &)> taken;
};

bool clicked(Window &w)
{
    return w.clicks == 1;
}

bool typed(Window &w, const QString &text)
{
    return w.we->text() == text && w.edit.text() == text;
}

const Input kInputs[] = {
    {"a click through the window system",
     [](Window &w) { QTest::mouseClick(w.handle(), Qt::LeftButton, {}, w.at(w.wb)); }, clicked},
    {"a click delivered to the widget", [](Window &w) { QTest::mouseClick(w.wb, Qt::LeftButton); }, clicked},
    {"a key through the window system",
     [](Window &w) { QTest::sendKeyEvent(QTest::Click, w.handle(), Qt::Key_7, QStringLiteral("7"), {}); },
     [](Window &w) { return typed(w, QStringLiteral("7")); }},
    {"a letter composed by the input method",
     [](Window &w) {
         QInputMethodEvent commit;
         commit.setCommitString(QStringLiteral("ã"));
         QCoreApplication::sendEvent(w.we, &commit);
     },
     [](Window &w) { return typed(w, QStringLiteral("ã")); }},
    {"text dropped from another program",
     [](Window &w) {
         QMimeData data;
         data.setText(QStringLiteral("largado"));
         const QPoint p = w.we->rect().center();
         QDragEnterEvent enter(p, Qt::CopyAction, &data, Qt::LeftButton, {});
         QCoreApplication::sendEvent(w.we, &enter);
         QDropEvent drop(QPointF(p), Qt::CopyAction, &data, Qt::LeftButton, {});
         QCoreApplication::sendEvent(w.we, &drop);
     },
     [](Window &w) { return typed(w, QStringLiteral("largado")); }},
    {"a screen reader's press of the button",
     [](Window &w) {
         QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w.wb);
         ASSERT_TRUE(a && a->actionInterface());
         a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
     },
     clicked},
};

// Runs `during` from the waiting thread's loop, inside a wait of the kind asked for, and returns once the wait is
// over. The work of the wait lasts until `during` has run: no guess of how long anything takes.
void inAWait(bool call, const std::function<void()> &during)
{
    std::atomic<bool> given = false;
    QTimer::singleShot(0, [&] {
        during();
        given = true;
    });
    if (call) {
        app().waitFor([&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!given && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    } else {
        for (int steps = 0; !given && steps < 10000; ++steps) {
            QThread::msleep(1);
            app().processMessages();
        }
    }
    EXPECT_TRUE(given);
}

// Lets what the input started end: a press an assistive tool gives is animated by the button, which lets itself up
// on a timer of its own; its end is waited for, not a guess of its length.
void settle(Window &w)
{
    QApplication::processEvents();
    for (int i = 0; i < 2000 && w.wb->isDown(); ++i)
        QTest::qWait(5);
    QApplication::processEvents();
}

} // namespace

// Every kind of input given during a wait is refused, then and after; the same input given after the wait is taken.
TEST(Wait, EveryKindOfInputGivenDuringAWaitIsRefusedAndTakenAfterIt)
{
    for (const bool call : {true, false}) {
        for (const Input &input : kInputs) {
            SCOPED_TRACE(std::string(input.name) + (call ? " during a call" : " during a progress step"));
            Window w;
            ASSERT_TRUE(w.wb && w.we);
            inAWait(call, [&] { input.give(w); });
            settle(w);
            EXPECT_EQ(w.clicks, 0);
            EXPECT_EQ(w.we->text(), QString());
            EXPECT_EQ(w.edit.text(), QString());
            // Given when nothing waits, the same input acts: the refusal above is the wait's.
            w.we->setFocus();
            input.give(w);
            settle(w);
            EXPECT_TRUE(input.taken(w)) << "clicks " << w.clicks << ", text " << w.we->text().toStdString();
        }
    }
}

// While a call is waited for, the window is drawn: what code changes meanwhile (a timer's work) reaches the screen
// during the call, and the wait cursor shows that the program works.
TEST(Wait, TheWindowIsDrawnAndShowsTheWaitDuringACall)
{
    Window w;
    QScreen *screen = w.handle()->screen();
    const auto onScreen = [&] { return screen->grabWindow(windowOf(w.f)->winId()).toImage(); };
    const QImage before = onScreen();
    ASSERT_FALSE(before.isNull());
    QImage during;
    QImage drawn;
    bool waitCursor = false;
    inAWait(true, [&] {
        w.button.setText(QStringLiteral("A carregar…"));
        // The change is drawn by the waiting thread's loop: looked at again until it shows (or the loop stops).
        for (int i = 0; i < 500 && (during.isNull() || during == before || !waitCursor); ++i) {
            QTest::qWait(2);
            during = onScreen();
            waitCursor =
                QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        }
        drawn = windowOf(w.f)->grab().toImage().convertToFormat(during.format());
    });
    EXPECT_NE(during, before);
    EXPECT_EQ(during, drawn);
    EXPECT_TRUE(waitCursor);
    QApplication::processEvents();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor goes once the loop turns idle";
}

// The processor time a thread has used, in milliseconds, by its processor clock.
double processorMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
}

// The program is told to quit (its loop to exit) while a call is waited for: no loop runs after that, and the wait
// goes on until the call has ended, its thread asleep meanwhile rather than turning a loop that returns at once. The
// call is held for a time of the fixture's own once the program quits; the window thread's processor time over that
// hold is a small part of it.
TEST(Wait, AWaitUnderWayWhenTheProgramQuitsEndsWithoutSpinning)
{
    constexpr int kHeldMs = 500;
    Window w;
    clockid_t windowThread{};
    ASSERT_EQ(pthread_getcpuclockid(pthread_self(), &windowThread), 0);
    std::mutex mutex;
    std::condition_variable told;
    bool quit = false;
    bool workEnded = false;
    bool returnedAfterTheWork = false;
    double heldMs = 0;
    double usedMs = -1;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            QCoreApplication::exit(0);
            std::lock_guard lock(mutex);
            quit = true;
            told.notify_all();
        });
        app().waitFor([&] {
            {
                std::unique_lock lock(mutex);
                told.wait_for(lock, std::chrono::seconds(30), [&] { return quit; });
            }
            const double before = processorMs(windowThread);
            const auto start = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(kHeldMs));
            usedMs = processorMs(windowThread) - before;
            heldMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            workEnded = true;
        });
        returnedAfterTheWork = workEnded;
    });
    QCoreApplication::exec();
    ASSERT_TRUE(quit);
    EXPECT_TRUE(returnedAfterTheWork);
    EXPECT_GE(heldMs, kHeldMs);
    EXPECT_LT(usedMs, heldMs / 10) << "the window thread used " << usedMs << " ms of processor time over a hold of "
                                   << heldMs << " ms";
    EXPECT_FALSE(app().waiting());
}

// A dialog opened during a wait (a timer's message) takes its clicks and keys as always, while the window that waits
// still refuses them.
TEST(Wait, ADialogOpenedDuringTheWaitTakesItsInput)
{
    Window w;
    Fixture dialog(QStringLiteral("Dialogo"));
    auto &ok = dialog.create<Button>(QStringLiteral("OK"), nullptr);
    ok.setGeometry(10, 10, 80, 30);
    auto &name = dialog.create<Edit>(QStringLiteral("Nome"), nullptr);
    name.setGeometry(10, 50, 120, 24);
    int oks = 0;
    ok.OnClick = [&](Component &) {
        ++oks;
        dialog.setModalResult(mrOk);
    };
    w.views.attach(dialog);
    QStringList refusedMeanwhile;
    inAWait(true, [&] {
        QTimer::singleShot(0, [&] {
            QWidget *win = windowOf(dialog);
            QWidget *box = widgetOf(name);
            QTest::mouseClick(win->windowHandle(), Qt::LeftButton, {}, box->mapTo(win, box->rect().center()));
            for (const char *key : {"a", "b"})
                QTest::sendKeyEvent(QTest::Click, win->windowHandle(), Qt::Key_unknown, QString::fromLatin1(key), {});
            QTest::mouseClick(w.handle(), Qt::LeftButton, {}, w.at(w.wb)); // the waiting window's button
            QWidget *b = widgetOf(ok);
            QTest::mouseClick(win->windowHandle(), Qt::LeftButton, {}, b->mapTo(win, b->rect().center()));
        });
        guard([&] { dialog.showModal(); });
    });
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(name.text(), QStringLiteral("ab"));
    EXPECT_EQ(w.clicks, 0);
    delete windowOf(dialog);
}

// A session refused inside a Qt dialog's own loop (a timer's call while a message box is up) and not taken over by
// the same account settles as inside a form's modal run: the box closes, the command that opened it ends there, and
// the settling comes once that command has ended. A general catch in the command does not keep it going.
TEST(Wait, ARefusedCallInsideAQtDialogsLoopEndsTheCommandThatOpenedIt)
{
    QtDialogService qtDialogs;
    setDialogService(&qtDialogs);
    Window w; // a window on screen, as when the program runs
    std::vector<std::string> events;
    setSessionEndedHandler(
        [&] {
            events.push_back("sign-in of another account");
            return false;
        },
        [&] { events.push_back("settle"); }, [&] { events.push_back("leave"); });
    const bool ok = guard([&] {
        QTimer::singleShot(0, [&] {
            guard([&] {
                const SessionResume r = resumeEndedSession();
                if (!r.resumed)
                    throw SessionEnded(r.said);
            });
        });
        try {
            dialogs().message(MessageKind::Plain, QStringLiteral("Aguarde"));
            events.push_back("after the box");
        } catch (const std::exception &) {
            events.push_back("kept by a general catch");
        }
        events.push_back("went on");
    });
    setSessionEndedHandler({});
    setDialogService(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(events, (std::vector<std::string>{"sign-in of another account", "leave", "settle"}));
    EXPECT_FALSE(sessionEnding());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A refused call in the handler of a modeless form shown over a modal run (the form belongs to that run) settles as
// inside the modal run itself: the windows go where the handler ends, the run returns, the command that opened it
// ends without its later steps, and the settling comes once, after it.
TEST(Wait, ARefusedCallInAModelessFormsHandlerSettlesAsInsideAModalRun)
{
    ScopedScriptedDialogs dlg;
    Form outer(QStringLiteral("TForm"), QStringLiteral("FOuter"));
    Form modeless(QStringLiteral("TForm"), QStringLiteral("FModeless"));
    std::vector<std::string> events;
    int leaves = 0;
    app().setModalDriver([&](Form &form) {
        modeless.show();
        // The modeless form's button, pressed from the modal run's loop.
        guard([&] {
            const SessionResume r = resumeEndedSession();
            if (!r.resumed)
                throw SessionEnded(r.said);
            events.push_back("after the call");
        });
        events.push_back(form.visible() ? "run open" : "run closed");
    });
    setSessionEndedHandler(
        [&] {
            events.push_back("sign-in");
            return false;
        },
        [&] { events.push_back("settle"); },
        [&] {
            ++leaves;
            for (Form *f : {&modeless, &outer})
                if (f->visible())
                    f->close();
        });
    const bool ok = guard([&] {
        outer.showModal();
        events.push_back("after the run");
    });
    setSessionEndedHandler({});
    app().setModalDriver(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(events, (std::vector<std::string>{"sign-in", "run closed", "settle"}));
    EXPECT_GE(leaves, 1);
    EXPECT_FALSE(modeless.visible());
    EXPECT_TRUE(dlg.shown.empty());
}
