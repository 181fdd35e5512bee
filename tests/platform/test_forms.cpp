// The guard, the error box text, modal forms and the application's start sequence.
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tv;

TEST(Guard, ErrorBoxTextRule)
{
    struct Case
    {
        QString message;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("Falhou a ligação"), QStringLiteral("Falhou a ligação.")},
        {QStringLiteral("Erro 404"), QStringLiteral("Erro 404.")},
        {QStringLiteral("Terminado."), QStringLiteral("Terminado.")},
        {QStringLiteral("Atenção!"), QStringLiteral("Atenção!")},
        {QStringLiteral("(entre parênteses)"), QStringLiteral("(entre parênteses)")},
        {QStringLiteral("fim/"), QStringLiteral("fim/.")},
        {QString(), QString()},
    };
    for (const Case &c : cases) {
        ScopedScriptedDialogs dlg;
        EXPECT_FALSE(guard([&]() { throw Error(c.message); }));
        ASSERT_EQ(dlg.shown.size(), 1u);
        EXPECT_EQ(dlg.shown[0].kind, MessageKind::Error);
        EXPECT_EQ(dlg.shown[0].text, c.shown);
    }
}

TEST(Guard, SilentAbortShowsNothingAndStateStays)
{
    ScopedScriptedDialogs dlg;
    int done = 0;
    EXPECT_FALSE(guard([&]() {
        done = 1;
        tv::abort();
    }));
    EXPECT_TRUE(dlg.shown.empty());
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(guard([&]() { done = 2; }));
    EXPECT_FALSE(guard([&]() { throw std::runtime_error("plain"); }));
    EXPECT_EQ(dlg.texts(), QStringList{QStringLiteral("plain.")});
}

// A call refused for an ended session waits for the program's reaction: resumed, the call goes on (unless the
// command's server state belonged to the session, then SessionRenewed); not resumed, the command ends without a
// second message and the settling runs once it has ended, at the guard it was entered through.
TEST(Guard, EndedSessionReactsWhereTheCallWaitsAndSettlesWhenTheCommandEnds)
{
    struct Case
    {
        const char *what;
        bool resumes;
        bool bound; // the command holds server state of the session
        bool result;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"resumed", true, false, true, {"reaction", "answer", "end"}},
        {"resumed, state of the session", true, true, false, {"reaction", "renewed", "end"}},
        {"not resumed", false, false, false, {"reaction", "put back", "end", "settle"}},
        {"not resumed, state of the session", false, true, false, {"reaction", "put back", "end", "settle"}},
    };
    for (const Case &c : cases) {
        ScopedScriptedDialogs dlg;
        std::vector<std::string> events;
        setSessionEndedHandler(
            [&] {
                events.push_back("reaction");
                return c.resumes;
            },
            [&] { events.push_back("settle"); });
        const bool result = guard([&] {
            // An inner guard (a step the command guards itself) ends before the command does: no settling there.
            guard([&] {
                try {
                    std::optional<SessionBoundScope> scope;
                    if (c.bound)
                        scope.emplace();
                    const SessionResume r = resumeEndedSession();
                    if (!r.resumed)
                        throw SessionEnded(r.said);
                    events.push_back("answer");
                } catch (const SessionRenewed &) {
                    events.push_back("renewed");
                    throw;
                } catch (const SessionEnded &) {
                    events.push_back("put back");
                    throw;
                }
            });
            events.push_back("end");
            if (c.resumes && !c.bound)
                return;
            throw SessionEnded(true);
        });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(events, c.events) << c.what;
        EXPECT_TRUE(dlg.shown.empty()) << c.what;
        setSessionEndedHandler({});
    }

    // No reaction set, or the session ended within the reaction's own sign-in: the text alone, where the command was
    // entered.
    {
        ScopedScriptedDialogs dlg;
        const auto refused = [] {
            const SessionResume r = resumeEndedSession();
            EXPECT_FALSE(r.resumed);
            if (!r.resumed)
                throw SessionEnded(r.said);
        };
        int settles = 0;
        setSessionEndedHandler(
            [&] {
                guard(refused);
                return false;
            },
            [&] { ++settles; });
        EXPECT_FALSE(guard(refused));
        EXPECT_EQ(settles, 1);
        setSessionEndedHandler({});
        EXPECT_FALSE(guard(refused));
        EXPECT_EQ(dlg.texts(), QStringList(2, SessionEnded().message()));
        EXPECT_EQ(dlg.shown[0].kind, MessageKind::Plain);
    }
}

// Another account signed in over a call refused inside two modal runs: the previous account's commands end one by
// one, each after putting its work back, the windows going where each of them ends (so that the run returns and the
// command that opened it ends too, without its later steps), nothing opening meanwhile; the settling comes once,
// after the last.
TEST(Guard, AnotherAccountSettlesOnceEveryCommandOfThePreviousOneHasEnded)
{
    ScopedScriptedDialogs dlg;
    Form outer(QStringLiteral("TForm"), QStringLiteral("FOuter"));
    Form inner(QStringLiteral("TForm"), QStringLiteral("FInner"));
    Form late(QStringLiteral("TForm"), QStringLiteral("FLate"));
    std::vector<std::string> events;
    int leaves = 0;
    bool endingAtSettle = true;
    app().setModalDriver([&](Form &form) {
        if (&form == &outer) {
            guard([&] {
                inner.showModal();
                events.push_back("after inner"); // a later step of the outer command
            });
            events.push_back(outer.visible() ? "outer open" : "outer closed");
        } else if (&form == &inner) {
            guard([&] {
                const SessionResume r = resumeEndedSession();
                EXPECT_FALSE(r.resumed);
                events.push_back(sessionEnding() ? "put back, ending" : "put back");
                throw SessionEnded(r.said);
            });
            events.push_back(inner.visible() ? "inner open" : "inner closed");
            EXPECT_THROW(late.showModal(), SessionEnded); // asked for meanwhile: it does not open
            EXPECT_FALSE(late.visible());
        } else {
            ADD_FAILURE() << form.name().toStdString() << " opened";
            form.close();
        }
    });
    setSessionEndedHandler(
        [&] {
            events.push_back("sign-in");
            return false;
        },
        [&] {
            endingAtSettle = sessionEnding();
            events.push_back("settle");
        },
        [&] {
            ++leaves;
            for (Form *f : {&inner, &outer})
                if (f->visible())
                    f->close();
        });
    const bool ok = guard([&] {
        outer.showModal();
        events.push_back("after outer");
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(events,
              (std::vector<std::string>{"sign-in", "put back, ending", "inner closed", "outer closed", "settle"}));
    EXPECT_GE(leaves, 1);
    EXPECT_FALSE(endingAtSettle);
    EXPECT_FALSE(sessionEnding());
    EXPECT_TRUE(dlg.shown.empty());
    setSessionEndedHandler({});
    app().setModalDriver(nullptr);
}

namespace {
struct Simple : Form
{
    explicit Simple(const QString &name) : Form(QStringLiteral("T") + name, name) { setCaption(name); }
};
} // namespace

TEST(ModalForms, DriverPlaysTheUserAndModalResultCloses)
{
    Simple f(QStringLiteral("Dlg"));
    auto &ok = f.create<Button>(QStringLiteral("OK"), nullptr);
    ok.setModalResult(mrOk);
    int shows = 0;
    f.OnShow = [&](Form &) { ++shows; };
    app().setModalDriver([&](Form &form) {
        EXPECT_TRUE(form.isModal());
        ok.userClick();
    });
    EXPECT_EQ(f.showModal(), mrOk);
    EXPECT_FALSE(f.visible());
    EXPECT_FALSE(f.isModal());
    // Closing by other means gives cancel.
    app().setModalDriver([](Form &form) { form.close(); });
    EXPECT_EQ(f.showModal(), mrCancel);
    EXPECT_EQ(shows, 2);
    app().setModalDriver(nullptr);
}

TEST(ModalForms, CloseActionNoneKeepsTheFormOpen)
{
    Simple f(QStringLiteral("Dlg"));
    bool allow = false;
    f.OnClose = [&](Form &, CloseAction &a) {
        if (!allow)
            a = CloseAction::None;
    };
    f.show();
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.visible());
    allow = true;
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(f.visible());
}

class ApplicationRun : public ::testing::Test
{
protected:
    void TearDown() override { app().reset(); }
    ScopedScriptedDialogs dlg;
    QStringList log;

    void registerForms(std::function<void(Form &)> mainShow)
    {
        const QStringList names = {QStringLiteral("Main"), QStringLiteral("Second"), QStringLiteral("Third")};
        for (const QString &n : names) {
            app().registerForm([this, n, names, mainShow]() {
                log << QStringLiteral("create ") + n;
                auto f = std::make_unique<Simple>(n);
                f->OnCreate = [this, n](Form &) {
                    log << QStringLiteral("oncreate %1 with %2 forms").arg(n).arg(app().forms().size());
                };
                if (n == names.front())
                    f->OnShow = mainShow;
                return std::unique_ptr<Form>(std::move(f));
            });
        }
    }
};

TEST_F(ApplicationRun, CreatesInOrderThenShowsMainAndEndsWhenItCloses)
{
    registerForms([this](Form &main) {
        log << QStringLiteral("show with %1 forms").arg(app().forms().size());
        // A later event closes the main form: the loop ends with exit code 0.
        QTimer::singleShot(0, [&main]() { guard([&]() { main.close(); }); });
    });
    EXPECT_EQ(app().run(), 0);
    EXPECT_EQ(log, (QStringList{QStringLiteral("create Main"), QStringLiteral("oncreate Main with 1 forms"),
                                QStringLiteral("create Second"), QStringLiteral("oncreate Second with 2 forms"),
                                QStringLiteral("create Third"), QStringLiteral("oncreate Third with 3 forms"),
                                QStringLiteral("show with 3 forms")}));
    EXPECT_TRUE(dlg.shown.empty());
}

// The start builds the main window alone; another form gets its window when it is first shown, before anything of
// its show runs, and keeps it; a form never shown gets none. The forms are created as before, all in their order.
TEST_F(ApplicationRun, EveryOtherWindowIsBuiltWhenItsFormIsFirstShown)
{
    struct View : FormView
    {
        Form &form;
        explicit View(Form &f) : form(f) { f.setView(this); }
        ~View() override { form.setView(nullptr); }
        void show() override {}
        void hide() override {}
        void execModal() override { form.close(); }
        void endModal() override {}
        void syncForm() override {}
    };
    struct Factory : ViewFactory
    {
        QStringList &log;
        std::vector<std::unique_ptr<View>> views;
        explicit Factory(QStringList &l) : log(l) {}
        void attach(Form &f) override
        {
            log << QStringLiteral("window of ") + f.name();
            views.push_back(std::make_unique<View>(f));
        }
    } factory(log);
    app().setViewFactory(&factory);
    registerForms([this](Form &main) {
        log << QStringLiteral("show with %1 forms").arg(app().forms().size());
        Form &second = *app().findForm(QStringLiteral("Second"));
        second.OnShow = [this](Form &f) {
            log << QStringLiteral("show Second, its window %1").arg(f.view() ? u"there" : u"missing");
        };
        second.show();
        second.hide();
        second.showModal();
        QTimer::singleShot(0, [&main]() { guard([&]() { main.close(); }); });
    });
    EXPECT_EQ(app().run(), 0);
    app().setViewFactory(nullptr);
    EXPECT_EQ(log, (QStringList{QStringLiteral("create Main"), QStringLiteral("oncreate Main with 1 forms"),
                                QStringLiteral("create Second"), QStringLiteral("oncreate Second with 2 forms"),
                                QStringLiteral("create Third"), QStringLiteral("oncreate Third with 3 forms"),
                                QStringLiteral("window of Main"), QStringLiteral("show with 3 forms"),
                                QStringLiteral("window of Second"), QStringLiteral("show Second, its window there"),
                                QStringLiteral("show Second, its window there")}));
    EXPECT_EQ(factory.views.size(), 2u);
}

TEST_F(ApplicationRun, ClosingFromTheFirstShowEndsCleanly)
{
    registerForms([](Form &main) { main.close(); });
    EXPECT_EQ(app().run(), 0);
}

// Only a fatal error (the working folder) ends the program from the first show; any other is shown in the error
// box and the program goes on, as after a handler's error.
TEST_F(ApplicationRun, FatalErrorEscapingFirstShowEndsWithCodeOne)
{
    registerForms([](Form &) { throw FatalError(QStringLiteral("Não foi possível criar a pasta")); });
    EXPECT_EQ(app().run(), 1);
    ASSERT_EQ(dlg.shown.size(), 1u);
    EXPECT_EQ(dlg.shown[0].kind, MessageKind::Fatal);
    EXPECT_EQ(dlg.shown[0].text, QStringLiteral("Não foi possível criar a pasta"));
}

TEST_F(ApplicationRun, OtherErrorEscapingFirstShowIsShownAndTheProgramGoesOn)
{
    int ticks = 0;
    registerForms([&](Form &main) {
        QTimer::singleShot(5, [&]() {
            ++ticks;
            guard([&]() { main.close(); });
        });
        throw Error(QStringLiteral("Não foi possível ligar ao servidor"));
    });
    EXPECT_EQ(app().run(), 0);
    EXPECT_EQ(ticks, 1) << "the loop ran on after the error";
    ASSERT_EQ(dlg.shown.size(), 1u);
    EXPECT_EQ(dlg.shown[0].kind, MessageKind::Error);
    EXPECT_EQ(dlg.shown[0].text, QStringLiteral("Não foi possível ligar ao servidor."));
}

TEST_F(ApplicationRun, ErrorInCreationEndsWithCodeOne)
{
    app().registerForm([]() -> std::unique_ptr<Form> { throw Error(QStringLiteral("falha")); });
    EXPECT_EQ(app().run(), 1);
    EXPECT_EQ(dlg.texts(), QStringList{QStringLiteral("falha")});
}

TEST_F(ApplicationRun, ErrorInAHandlerShowsTheBoxAndTheProgramGoesOn)
{
    int ticks = 0;
    registerForms([&](Form &main) {
        QTimer::singleShot(0, [&]() { guard([]() { throw Error(QStringLiteral("Erro no comando")); }); });
        QTimer::singleShot(5, [&]() {
            ++ticks;
            guard([&]() { main.close(); });
        });
    });
    EXPECT_EQ(app().run(), 0);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(dlg.texts(), QStringList{QStringLiteral("Erro no comando.")});
}
