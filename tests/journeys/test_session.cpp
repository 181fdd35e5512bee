// A session that the server no longer keeps, met through the real windows: the program says so in a box of its
// own, keeps the work in hand (the association's form, the clerk's typed scores), offers the sign-in at once, and
// once the same account is signed in again the refused command goes on by itself.
#include "backoffice/UEntidades.h"
#include "evaluation/UAvaliacaoCandidaturas.h"
#include "fixture.h"
#include "platform/qt/qtviews.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace journey;

namespace {

const QString kEnded = u"A sessão terminou. Inicie sessão de novo."_s;

// A click where the user clicks: at the middle of the control, through its window (a modal run blocks the others).
void clickThroughWindow(tv::Component &c)
{
    QWidget *w = tv::widgetOf(c);
    ASSERT_TRUE(w && w->isVisible()) << c.name().toStdString();
    QWidget *top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, w->rect().center()));
    QApplication::processEvents();
}

// Points typed into a box of the grid, then another box clicked, as the user leaves a box.
void typePoints(TFAvaliacaoCandidaturas &ev, const QString &box, const QString &points, const QString &next)
{
    auto *edit = qobject_cast<QLineEdit *>(tv::widgetOf(ev.get<TPointsBox>(box)));
    ASSERT_TRUE(edit);
    clickThroughWindow(ev.get<TPointsBox>(box));
    edit->selectAll();
    QTest::keyClicks(edit, points);
    clickThroughWindow(ev.get<TPointsBox>(next));
}

int count(const QStringList &texts, const QString &text)
{
    return int(texts.count(text));
}

bool anyStartsWith(const QStringList &texts, const QString &prefix)
{
    for (const QString &t : texts)
        if (t.startsWith(prefix))
            return true;
    return false;
}

class SessionJourney : public JourneyTest
{
protected:
    // Every session on the server is past its idle limit, as after a long pause.
    void endSessions() { server().expireSessions(); }
    void clickMain(const QString &name) { clickThroughWindow(get<tv::Component>(name)); }
    // The association's application submitted, then the back office signed in, in a fresh program whose main window
    // is on screen at the size the program is made for.
    void showBackOffice(tv::QtViewFactory &views)
    {
        submitFirstApplication();
        if (HasFatalFailure())
            return;
        startProgram();
        views.attach(*TabbedForm);
        QWidget *window = tv::windowOf(*TabbedForm);
        ASSERT_TRUE(window);
        window->setWindowState(Qt::WindowNoState);
        window->resize(1366, 768);
        loginUser = kBackOffice;
        loginPwd = kBackOfficePwd;
        boxAnswers = {true};
        TabbedForm->show();
        QApplication::processEvents();
        ASSERT_TRUE(f().cSessaoIniciada);
        ASSERT_TRUE(f().uBO);
    }
};

} // namespace

TEST_F(SessionJourney, AssociationKeepsItsFormAndItsSubmissionGoesOnOnceSignedInAgain)
{
    tv::QtViewFactory views;
    QWidget *window = showSignedIn(views);
    ASSERT_TRUE(window);
    // The screen the program is made for (the test screen is smaller): every toolbar control inside the window.
    window->setWindowState(Qt::WindowNoState);
    window->resize(1366, 768);
    QApplication::processEvents();
    fill();
    const QStringList typed = snapshotApplication(f());

    // "Submeter" after the session ended: said in a box of its own, and the sign-in dialog comes at once. Signed in
    // again as itself, the form as it was typed goes on to the server: no second "Submeter".
    endSessions();
    loginUser = kNif;
    loginPwd = kPassword;
    shownForms.clear();
    dialogs.shown.clear();
    dialogs.files.push_back(m_base + u"/candidatura.dat"_s);
    clickMain(u"Image6"_s);
    QStringList texts = dialogs.texts();
    EXPECT_EQ(count(texts, kEnded), 1) << texts.join(u" | "_s).toStdString();
    EXPECT_FALSE(anyStartsWith(texts, u"Ocorreu um erro ao submeter"_s)) << texts.join(u" | "_s).toStdString();
    EXPECT_FALSE(texts.contains(u"Erro ao submeter!"_s));
    EXPECT_EQ(shownForms.value(0), u"FLogin"_s);
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.last().startsWith(u"Submissão com sucesso."_s)) << texts.join(u" | "_s).toStdString();
    EXPECT_TRUE(read([&](const tv::IKZQData &d) { return d.leSubmissoes(kNif, m_year); }));
    // The same face and header as before the pause.
    EXPECT_TRUE(f().cSessaoIniciada);
    EXPECT_EQ(get<tv::Button>(u"BInicioSessao"_s).text(), u"Terminar sessão"_s);
    EXPECT_EQ(label(u"LContribuinte"_s).text(), kNif);
    EXPECT_EQ(label(u"LEntidade"_s).text(), kEntity);
    EXPECT_EQ(differences(snapshotApplication(f()), typed), QStringList());

    // "Importar" after the session ended again, and the sign-in declined: the form as it was, signed out.
    endSessions();
    loginUser.clear(); // the dialog is closed without a session
    loginPwd.clear();
    dialogs.shown.clear();
    clickMain(u"Image7"_s);
    texts = dialogs.texts();
    EXPECT_EQ(count(texts, kEnded), 1) << texts.join(u" | "_s).toStdString();
    EXPECT_FALSE(anyStartsWith(texts, u"Ocorreu um erro ao importar"_s)) << texts.join(u" | "_s).toStdString();
    EXPECT_FALSE(f().cSessaoIniciada);
    EXPECT_EQ(get<tv::Button>(u"BInicioSessao"_s).text(), u"Iniciar sessão"_s);
    EXPECT_FALSE(get<tv::Component>(u"Image6"_s).enabled());
    EXPECT_TRUE(tv::soap::sessionCookie().isEmpty());
    EXPECT_EQ(differences(snapshotApplication(f()), typed), QStringList());

    // The sign-in button: the session again, the form still the association's.
    loginUser = kNif;
    loginPwd = kPassword;
    boxAnswers = {false}; // not filled from the server
    clickMain(u"BInicioSessao"_s);
    EXPECT_TRUE(f().cSessaoIniciada);
    EXPECT_EQ(differences(snapshotApplication(f()), typed), QStringList());
    boxAnswers = {false};
    window->close();
    QApplication::processEvents();
    delete window;
}

TEST_F(SessionJourney, ClerkKeepsTheTypedScoresAndTheyAreSavedOnceSignedInAgain)
{
    // The association's application submitted; the back office in a fresh program, its main window and the grid's
    // window on screen.
    tv::QtViewFactory views;
    showBackOffice(views);
    if (HasFatalFailure())
        return;
    views.attach(*FAvaliacaoCandidaturas);

    // "Entidades" after the session ended: said, no empty list; signed in again, the list comes with the entity and
    // the import runs from it.
    onForm = [&](tv::Form &form) {
        if (&form != FEntidades)
            return;
        auto &ds = FEntidades->CLSEntidades.dataSet();
        for (ds.first(); !ds.eof() && ds.text(u"NIF"_s) != kNif;)
            ds.next();
        ASSERT_FALSE(ds.eof());
        FEntidades->Button1.click();
    };
    endSessions();
    shownForms.clear();
    dialogs.shown.clear();
    clickMain(u"Image6a"_s);
    EXPECT_EQ(dialogs.texts(), (QStringList{kEnded, u"Importação concluída!"_s}));
    EXPECT_EQ(shownForms.value(0), u"FLogin"_s);
    EXPECT_TRUE(f().cSessaoIniciada);
    EXPECT_EQ(label(u"LContribuinte"_s).text(), kNif);
    ASSERT_TRUE(get<tv::Component>(u"Image3a"_s).enabled());

    // "Avaliações": points typed, the session ends, "Guardar".
    TFAvaliacaoCandidaturas &ev = *FAvaliacaoCandidaturas;
    bool played = false;
    QTimer::singleShot(0, [&] {
        played = true;
        typePoints(ev, u"ECGPontAtrib_AlinieA"_s, u"3"_s, u"ECGPontAtrib_AlinieB"_s);
        typePoints(ev, u"ECGPontAtrib_AlinieB"_s, u"4"_s, u"ECGPontAtrib_AlinieC"_s);
        endSessions();
        shownForms.clear();
        dialogs.shown.clear();
        clickThroughWindow(ev.Image1);
        // Said in its own box, the sign-in over the grid, the scores saved under the new session, and the grid
        // still open with them.
        EXPECT_EQ(dialogs.texts(), (QStringList{kEnded, u"Dados guardados."_s}));
        EXPECT_EQ(shownForms, QStringList{u"FLogin"_s});
        EXPECT_TRUE(ev.visible());
        EXPECT_TRUE(tv::windowOf(ev)->isVisible());
        EXPECT_EQ(ev.get<TPointsBox>(u"ECGPontAtrib_AlinieA"_s).text(), u"3"_s);
        EXPECT_EQ(ev.get<TPointsBox>(u"ECGPontAtrib_AlinieB"_s).text(), u"4"_s);
        EXPECT_TRUE(f().cSessaoIniciada);
        EXPECT_EQ(label(u"LContribuinte"_s).text(), kNif);
        EXPECT_EQ(label(u"LEntidade"_s).text(), kEntity);
        // Another score, the session ended again, and the grid closed with "Sim" to saving: the sign-in, then
        // the save and the close.
        typePoints(ev, u"ECGPontAtrib_AlinieC"_s, u"2"_s, u"ECGPontAtrib_AlinieD"_s);
        endSessions();
        shownForms.clear();
        dialogs.shown.clear();
        boxAnswers = {true, true}; // "Deseja guardar a informação?", before and after the sign-in
        clickThroughWindow(ev.Image17);
        EXPECT_EQ(dialogs.texts(), (QStringList{kEnded, u"Dados guardados."_s}));
        EXPECT_EQ(shownForms, QStringList{u"FLogin"_s});
        EXPECT_TRUE(boxAnswers.empty());
    });
    clickMain(u"Image3a"_s);
    ASSERT_TRUE(played);
    EXPECT_FALSE(ev.visible());
    for (const auto &[key, points] : {std::pair{u"CGA_AM_SGE_A"_s, u"3"_s}, std::pair{u"CGA_AM_SGE_B"_s, u"4"_s},
                                      std::pair{u"CGA_AM_SGE_C"_s, u"2"_s}}) {
        const auto saved = read([&](const tv::IKZQData &d) { return d.LeGrelhas_Avaliacao(kNif, key, m_year); });
        ASSERT_TRUE(saved) << key.toStdString();
        EXPECT_EQ(saved->text(u"pont_atrib"), points) << key.toStdString();
    }
    // The main form is the clerk's as before: the imported application, locked, with "Avaliações" open.
    EXPECT_TRUE(f().uBO);
    EXPECT_TRUE(get<tv::Edit>(u"ENomeEntidade"_s).readOnly());
    EXPECT_EQ(text(u"ENomeEntidade"_s), kEntity);
    EXPECT_TRUE(get<tv::Component>(u"Image3a"_s).enabled());
    tv::destroyWindows();
}

// Another year chosen in the entity list after the session ended: refused before any answer, the list stays that of
// the year read; signed in again the year chosen is read; with the sign-in declined the list stays as it was.
TEST_F(SessionJourney, AYearChosenInTheEntityListIsReadOnceSignedInAgain)
{
    tv::QtViewFactory views;
    showBackOffice(views);
    if (HasFatalFailure())
        return;

    TFEntidades &list = *FEntidades;
    const QString thisYear = QString::number(m_year);
    const QString lastYear = QString::number(m_year - 1);
    // The entity's row: its last submission in the year shown (this year's, none the year before).
    const auto access = [&] {
        auto &ds = list.CLSEntidades.dataSet();
        for (ds.first(); !ds.eof(); ds.next())
            if (ds.text(u"NIF"_s) == kNif)
                return std::optional<QString>(ds.text(u"Ultima_Submissao"_s));
        return std::optional<QString>();
    };
    const auto choose = [&](const QString &year) {
        click([&] { list.CBAno.setItemIndex(int(list.CBAno.items().indexOf(year))); });
    };
    for (const bool signIn : {true, false}) {
        SCOPED_TRACE(signIn ? "signed in again" : "sign-in declined");
        std::optional<QString> before, after;
        QString yearAfter;
        onForm = [&](tv::Form &form) {
            if (&form != FEntidades)
                return;
            choose(thisYear);
            before = access();
            endSessions();
            loginUser = signIn ? kBackOffice : QString();
            loginPwd = signIn ? kBackOfficePwd : QString();
            dialogs.shown.clear();
            choose(lastYear);
            yearAfter = list.CBAno.selectedText();
            after = access();
        };
        clickMain(u"Image6a"_s);
        onForm = nullptr;
        EXPECT_EQ(dialogs.texts().value(0), kEnded);
        ASSERT_TRUE(before && after);
        EXPECT_FALSE(before->isEmpty());
        if (signIn) {
            EXPECT_TRUE(f().cSessaoIniciada);
            EXPECT_EQ(yearAfter, lastYear);
            EXPECT_TRUE(after->isEmpty()) << after->toStdString();
        } else {
            EXPECT_FALSE(f().cSessaoIniciada);
            EXPECT_EQ(yearAfter, thisYear);
            EXPECT_EQ(*after, *before);
        }
        EXPECT_EQ(list.LTotalRegistos.text(),
                  u"Total de registos: %1"_s.arg(list.CLSEntidades.dataSet().recordCount()));
    }
    tv::destroyWindows();
}
