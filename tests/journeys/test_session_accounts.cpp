// Another person at the same desk: the previous account's session ended while one of its commands was under way,
// and another account signs in over the refused call. The previous account's command ends first and puts its work
// back, with nothing of it sent or run under the new session; then the new account gets what a fresh sign-in gives
// it, and what the previous account had open goes as its sign-out takes it.
#include "backoffice/UConfiguracoes.h"
#include "backoffice/UFerramentas.h"
#include "session_journey.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace sessionjourney;

namespace {

class OtherAccountJourney : public SessionJourney
{
protected:
    // The main form is the association's as a fresh sign-in leaves it: its header, its face, the form open.
    void expectTheAssociationsSession()
    {
        EXPECT_TRUE(f().cSessaoIniciada);
        EXPECT_EQ(f().TipoUser, 0);
        EXPECT_FALSE(f().uBO);
        EXPECT_EQ(label(u"LContribuinte"_s).text(), kNif);
        EXPECT_EQ(label(u"LEntidade"_s).text(), kEntity);
        EXPECT_EQ(get<tv::Button>(u"BInicioSessao"_s).text(), u"Terminar sessão"_s);
        EXPECT_TRUE(get<tv::Component>(u"Image6"_s).visible());
        EXPECT_TRUE(get<tv::Component>(u"Image6"_s).enabled());
        EXPECT_FALSE(get<tv::Component>(u"Image6a"_s).visible());
        EXPECT_FALSE(get<tv::Component>(u"Image3a"_s).visible());
        EXPECT_TRUE(get<tv::Component>(u"Image7"_s).enabled());
        EXPECT_FALSE(get<tv::Edit>(u"ENomeEntidade"_s).readOnly());
        for (const auto &form : tv::app().forms())
            EXPECT_TRUE(form.get() == TabbedForm || !form->visible()) << form->name().toStdString();
    }
    // What the clerk's back-office form leaves once signed out: nothing of the imported application.
    void expectTheClerksFormCleared()
    {
        for (const QString &e : {u"ENomeEntidade"_s, u"ENIF"_s, u"EEmail"_s, u"EMorada"_s})
            EXPECT_EQ(text(e), QString()) << e.toStdString();
        EXPECT_EQ(get<tv::Memo>(u"EJustificacao"_s).text(), QString());
        EXPECT_EQ(dataSet(u"DSAcoesAnoCand3"_s).recordCount(), 0);
        EXPECT_EQ(label(u"LInfo"_s).text(), QString());
        EXPECT_EQ(f().vAno, m_year);
    }
    // The association signs in over the refused call, and answers the load offer.
    void theAssociationSignsIn(bool load)
    {
        loginUser = kNif;
        loginPwd = kPassword;
        boxAnswers = {load};
        shownForms.clear();
        dialogs.shown.clear();
        boxQuestions.clear();
    }
};

} // namespace

// The clerk presses "Entidades" past the idle limit: the list's first read is refused and the association signs in.
// The header is the association's (never the clerk's put back over it), the load offer comes, the toolbar showed no
// session while the sign-in was open, and the association's own submission is taken.
TEST_F(OtherAccountJourney, TheEntityListsFirstReadRefusedAndTheAssociationSigningIn)
{
    tv::QtViewFactory views;
    showBackOffice(views);
    if (HasFatalFailure())
        return;
    endSessions();
    theAssociationSignsIn(true);
    QStringList seenAtSignIn;
    duringSignIn = [&] {
        const auto shown = [&](const char *name) {
            const tv::Component &c = get<tv::Component>(QString::fromLatin1(name));
            return QString::fromLatin1(name) + (c.visible() ? u"+"_s : u"-"_s) + (c.enabled() ? u"e"_s : u"d"_s);
        };
        seenAtSignIn << shown("Image6") + u" "_s + shown("Image6a") + u" "_s + shown("Image3a") + u" "_s +
                            label(u"Label6"_s).text() + u" ["_s + label(u"LContribuinte"_s).text() + u"]"_s;
    };
    watchCalls({});
    clickMain(u"Image6a"_s);
    duringSignIn = nullptr;
    const QStringList texts = dialogs.texts();
    EXPECT_EQ(texts, QStringList{kEnded});
    EXPECT_EQ(shownForms, QStringList{u"FLogin"_s});
    EXPECT_EQ(seenAtSignIn, QStringList{u"Image6+d Image6a-e Image3a-d Submeter []"_s});
    ASSERT_EQ(boxQuestions.size(), 1);
    EXPECT_TRUE(boxQuestions[0].startsWith(kLoadOffer)) << boxQuestions[0].toStdString();
    expectTheAssociationsSession();
    EXPECT_EQ(text(u"ENIF"_s), kNif);
    EXPECT_EQ(text(u"ENomeEntidade"_s), kEntity);
    EXPECT_EQ(sent(u"LeEntidadeSeq"_s), 1);              // the refused read, not sent again
    EXPECT_EQ(sent(u"LeJustificacao_Candidatura"_s), 0); // no import
    tv::service::setCallHandler({});

    // Its own "Submeter" is taken: the header names it, not the clerk.
    fill();
    dialogs.shown.clear();
    dialogs.files.push_back(m_base + u"/candidatura.dat"_s);
    boxAnswers = {true}; // replace the submission made before
    clickMain(u"Image6"_s);
    const QStringList submitted = dialogs.texts();
    ASSERT_FALSE(submitted.isEmpty());
    EXPECT_TRUE(submitted.last().startsWith(u"Submissão com sucesso."_s)) << submitted.join(u" | "_s).toStdString();
    EXPECT_FALSE(submitted.join(u" | "_s).contains(u"O NIF inserido"_s)) << submitted.join(u" | "_s).toStdString();
    EXPECT_FALSE(anyStartsWith(submitted, u"Ocorreu um erro ao submeter"_s)) << submitted.join(u" | "_s).toStdString();
    tv::destroyWindows();
}

// The clerk's import ends half-way (the password changed elsewhere) and the association signs in: the import's
// way back leaves the association's header as it is, no later section is read, and the clerk's form goes.
TEST_F(OtherAccountJourney, TheClerksImportEndedHalfWayAndTheAssociationSigningIn)
{
    tv::QtViewFactory views;
    showBackOffice(views);
    if (HasFatalFailure())
        return;
    onForm = picksTheEntity;
    // The clerk's password is changed elsewhere while the import reads: the server ends the clerk's sessions.
    watchCalls(nth(u"LeEspacos_Trabalho"_s, 1), [this] {
        EXPECT_EQ(tv::GetIKZQData()->Alteralogin(kBackOffice, scrambled(kBackOfficePwd), scrambled(u"outra-senha1"_s)),
                  QString());
    });
    theAssociationSignsIn(false);
    clickMain(u"Image6a"_s);
    onForm = nullptr;
    const QStringList texts = dialogs.texts();
    EXPECT_EQ(texts, QStringList{kEnded}) << texts.join(u" | "_s).toStdString();
    ASSERT_EQ(boxQuestions.size(), 1);
    EXPECT_TRUE(boxQuestions[0].startsWith(kLoadOffer)) << boxQuestions[0].toStdString();
    expectTheAssociationsSession();
    expectTheClerksFormCleared();
    EXPECT_EQ(sent(u"LeEspacos_Trabalho"_s), 1);
    EXPECT_EQ(sent(u"LeJustificacao_Candidatura"_s), 0);
    // The entity is read by the import and by the sign-in, never again by the import's way back.
    EXPECT_EQ(sent(u"LeEntidade"_s), 2);
    for (const char *image : {"Image1", "Image2", "Image4", "Image9", "Image10"})
        EXPECT_TRUE(get<tv::Component>(QString::fromLatin1(image)).enabled()) << image;
    tv::service::setCallHandler({});
    tv::destroyWindows();
}

// Another year is picked in the clerk's entity list past the idle limit; the association signs in and answers
// "Não" to the load offer: nothing is loaded, nothing imported, and nothing of the clerk's is sent.
TEST_F(OtherAccountJourney, TheEntityListsYearChangeAndNaoToTheLoadOffer)
{
    tv::QtViewFactory views;
    showBackOffice(views);
    if (HasFatalFailure())
        return;
    TFEntidades &list = *FEntidades;
    const QString lastYear = QString::number(m_year - 1);
    bool listClosedByTheEnd = false;
    onForm = [&](tv::Form &form) {
        if (&form != FEntidades)
            return;
        endSessions();
        theAssociationSignsIn(false);
        watchCalls({});
        click([&] { list.CBAno.setItemIndex(int(list.CBAno.items().indexOf(lastYear))); });
        // The list's own handler has ended: the list goes with the clerk's session, and the association's session
        // has not come yet (its load offer comes once the clerk's "Entidades" has ended too).
        listClosedByTheEnd = !list.visible();
        EXPECT_TRUE(boxQuestions.isEmpty()) << boxQuestions.join(u" | "_s).toStdString();
        // What the user would still press in the list is no longer there to press.
        if (list.visible())
            list.Button1.click();
    };
    clickMain(u"Image6a"_s);
    onForm = nullptr;
    EXPECT_TRUE(listClosedByTheEnd);
    EXPECT_EQ(dialogs.texts(), QStringList{kEnded}) << dialogs.texts().join(u" | "_s).toStdString();
    ASSERT_EQ(boxQuestions.size(), 1);
    EXPECT_TRUE(boxQuestions[0].startsWith(kLoadOffer)) << boxQuestions[0].toStdString();
    expectTheAssociationsSession();
    EXPECT_EQ(text(u"ENomeEntidade"_s), QString());
    EXPECT_EQ(text(u"ENIF"_s), QString());
    EXPECT_EQ(sent(u"LeEntidadeSeq"_s), 1);
    EXPECT_EQ(sent(u"LeEntidade"_s), 1);   // the sign-in's own
    EXPECT_EQ(sent(u"leSubmissoes"_s), 1); // the load offer's
    EXPECT_EQ(sent(u"LeModalidade_Candidatura"_s), 0);
    tv::service::setCallHandler({});
    tv::destroyWindows();
}

// The clerk has imported the association's application; past the idle limit the clerk presses "Avaliações" and the
// association signs in: the clerk's form is cleared as a sign-out leaves it, unlocked for the association.
TEST_F(OtherAccountJourney, TheClerksImportedFormAndTheAssociationSigningIn)
{
    tv::QtViewFactory views;
    showBackOffice(views);
    if (HasFatalFailure())
        return;
    onForm = picksTheEntity;
    clickMain(u"Image6a"_s);
    onForm = nullptr;
    ASSERT_EQ(text(u"ENomeEntidade"_s), kEntity);
    ASSERT_TRUE(get<tv::Component>(u"Image3a"_s).enabled());

    endSessions();
    theAssociationSignsIn(false);
    clickMain(u"Image3a"_s);
    EXPECT_EQ(dialogs.texts(), QStringList{kEnded}) << dialogs.texts().join(u" | "_s).toStdString();
    EXPECT_EQ(shownForms, QStringList{u"FLogin"_s});
    expectTheAssociationsSession();
    expectTheClerksFormCleared();
    EXPECT_FALSE(FAvaliacaoCandidaturas->visible());
    tv::destroyWindows();
}

// An administrator's session ends in "Configurações de sistema" and a clerk signs in: the settings window and the
// tools menu close, the refused save is not sent again, and the clerk has a back-office session of its own.
TEST_F(OtherAccountJourney, TheAdministratorsSettingsAndAClerkSigningIn)
{
    tv::QtViewFactory views;
    showBackOffice(views, kAdmin, kAdminPwd);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(f().TipoUser, 3);
    bool saveRefused = false;
    onForm = [&](tv::Form &form) {
        if (&form == FFerramentas) {
            ASSERT_TRUE(FFerramentas->Button7.visible());
            click([] { FFerramentas->Button7.click(); });
            // The tools menu went with the administrator's session.
            EXPECT_FALSE(FFerramentas->visible());
        } else if (&form == FConfiguracoes) {
            endSessions();
            loginUser = kBackOffice;
            loginPwd = kBackOfficePwd;
            shownForms.clear();
            dialogs.shown.clear();
            watchCalls({});
            saveRefused = !click([] { FConfiguracoes->BLoginOK.click(); });
        }
    };
    clickMain(u"Image9"_s);
    onForm = nullptr;
    EXPECT_TRUE(saveRefused);
    const QStringList texts = dialogs.texts();
    EXPECT_EQ(texts, QStringList{kEnded}) << texts.join(u" | "_s).toStdString();
    EXPECT_EQ(shownForms, QStringList{u"FLogin"_s});
    EXPECT_EQ(sent(u"InserirConfiguracoes"_s), 1); // refused once, never sent under the clerk
    EXPECT_EQ(sent(u"InserirPrazos"_s), 0);
    EXPECT_FALSE(FConfiguracoes->visible());
    EXPECT_FALSE(FFerramentas->visible());
    EXPECT_TRUE(f().cSessaoIniciada);
    EXPECT_EQ(f().TipoUser, 2);
    EXPECT_EQ(f().User, kBackOffice);
    EXPECT_TRUE(f().uBO);
    EXPECT_EQ(label(u"LContribuinte"_s).text(), kBackOffice);
    EXPECT_TRUE(get<tv::Component>(u"Image6a"_s).visible());
    tv::service::setCallHandler({});

    // The clerk's own tools menu has no settings.
    bool settingsOffered = true;
    onForm = [&](tv::Form &form) {
        if (&form == FFerramentas)
            settingsOffered = FFerramentas->Button7.visible();
    };
    clickMain(u"Image9"_s);
    onForm = nullptr;
    EXPECT_FALSE(settingsOffered);
    tv::destroyWindows();
}

// An administrator's grid holds typed scores when the session ends, and a clerk signs in: the scores go only on the
// user's word ("Não" brings the sign-in back), never saved under the clerk; let go, the grid closes unsaved.
TEST_F(OtherAccountJourney, TheAdministratorsGridAndAClerkSigningIn)
{
    tv::QtViewFactory views;
    showBackOffice(views, kAdmin, kAdminPwd);
    if (HasFatalFailure())
        return;
    onForm = picksTheEntity;
    clickMain(u"Image6a"_s);
    onForm = nullptr;
    ASSERT_TRUE(get<tv::Component>(u"Image3a"_s).enabled());

    TFAvaliacaoCandidaturas &ev = *FAvaliacaoCandidaturas;
    bool played = false;
    whenUp(ev, [&] {
        played = true;
        typePoints(ev, u"ECGPontAtrib_AlinieA"_s, u"5"_s, u"ECGPontAtrib_AlinieB"_s);
        endSessions();
        loginUser = kBackOffice;
        loginPwd = kBackOfficePwd;
        dialogs.answers = {false, true}; // keep the scores, then let them go
        shownForms.clear();
        dialogs.shown.clear();
        dialogs.questions.clear();
        watchCalls({});
        clickThroughWindow(ev.Image1); // "Guardar"
    });
    clickMain(u"Image3a"_s);
    ASSERT_TRUE(played);
    EXPECT_EQ(dialogs.questions, (QStringList{kLetScoresGoToAnotherClerk, kLetScoresGoToAnotherClerk}));
    EXPECT_EQ(shownForms, (QStringList{u"FLogin"_s, u"FLogin"_s}));
    EXPECT_EQ(dialogs.texts(), QStringList{kEnded}) << dialogs.texts().join(u" | "_s).toStdString();
    EXPECT_EQ(sent(u"InserirGrelhas_Avaliacao"_s), 1); // the refused one only
    EXPECT_FALSE(ev.visible());
    EXPECT_FALSE(tv::windowOf(ev)->isVisible());
    EXPECT_EQ(f().User, kBackOffice);
    EXPECT_EQ(f().TipoUser, 2);
    EXPECT_EQ(label(u"LContribuinte"_s).text(), kBackOffice);
    // The clerk's session starts as a fresh one: the administrator's imported form is gone.
    EXPECT_EQ(text(u"ENomeEntidade"_s), QString());
    EXPECT_FALSE(get<tv::Component>(u"Image3a"_s).enabled());
    tv::service::setCallHandler({});
    EXPECT_FALSE(read([&](const tv::IKZQData &d) { return d.LeGrelhas_Avaliacao(kNif, u"CGA_AM_SGE_A"_s, m_year); }));
    tv::destroyWindows();
}

// While the new sign-in waits for the server, the user clicks "Sair" on the main window: the click is dropped, never
// acted on after the wait, and the resumed command ends as it would have.
TEST_F(OtherAccountJourney, AClickOnTheMainWindowDuringTheSignInsWaitIsNotActedOn)
{
    tv::QtViewFactory views;
    QWidget *window = showSignedIn(views);
    ASSERT_TRUE(window);
    window->setWindowState(Qt::WindowNoState);
    window->resize(1366, 768);
    QApplication::processEvents();

    // The sign-in's password check is held by the server until the click has been given.
    std::atomic<bool> clicked = false;
    tv::service::setCallHandler([&](const tv::service::ServiceCall &c) {
        if (c.operation == u"login"_s) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!clicked && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return tv::soap::call({c.url, tv::service::interfaceNamespace(c.iface), c.operation, c.params, c.attachments},
                              tv::service::httpSettingsOf(tv::service::clientSettings()));
    });
    endSessions();
    loginUser = kNif;
    loginPwd = kPassword;
    boxQuestions.clear();
    boxAnswers.clear();
    dialogs.shown.clear();
    bool clickGiven = false;
    duringSignIn = [&] {
        QTimer::singleShot(0, [&] {
            clickMain(u"Image10"_s); // "Sair"
            clickGiven = true;
            clicked = true;
        });
    };
    clickMain(u"Image7"_s); // "Importar", refused at its first call
    duringSignIn = nullptr;
    QApplication::processEvents();
    tv::service::setCallHandler({});
    EXPECT_TRUE(clickGiven);
    EXPECT_EQ(boxQuestions, QStringList()) << boxQuestions.join(u" | "_s).toStdString();
    EXPECT_EQ(dialogs.texts(), (QStringList{kEnded, u"Não existem dados para importar!"_s}))
        << dialogs.texts().join(u" | "_s).toStdString();
    EXPECT_FALSE(tv::app().terminated());
    EXPECT_TRUE(f().visible());
    EXPECT_TRUE(f().cSessaoIniciada);
    closeMainWindow(window);
}

// An association signing in for the first time over the clerk's refused call (its temporary password changed on the
// way) is another account too, though the first access writes no account kind: the clerk's list does not come back.
TEST_F(OtherAccountJourney, AFirstAccessOverTheClerksRefusedCallIsAnotherAccount)
{
    const QString nif = u"222222220"_s;
    const QString name = u"Grupo Coral da Ribeira"_s;
    server().server().service().putEntity(nif, name, u"coral@exemplo.pt"_s, u"N"_s);
    server().createAccount(nif, nif, 1, kTemporary, true);
    tv::QtViewFactory views;
    showBackOffice(views);
    if (HasFatalFailure())
        return;
    endSessions();
    theAssociationSignsIn(false);
    loginUser = nif;
    loginPwd = kTemporary;
    newPwd = kPassword;
    clickMain(u"Image6a"_s);
    EXPECT_EQ(shownForms, (QStringList{u"FLogin"_s, u"FNovoAcesso"_s}));
    EXPECT_FALSE(shownForms.contains(u"FEntidades"_s));
    EXPECT_FALSE(FEntidades->visible());
    EXPECT_TRUE(f().cSessaoIniciada);
    EXPECT_EQ(f().TipoUser, 0);
    EXPECT_FALSE(f().uBO);
    EXPECT_EQ(label(u"LContribuinte"_s).text(), nif);
    EXPECT_EQ(label(u"LEntidade"_s).text(), name);
    ASSERT_EQ(boxQuestions.size(), 1);
    EXPECT_TRUE(boxQuestions[0].startsWith(kLoadOffer)) << boxQuestions[0].toStdString();
    EXPECT_TRUE(get<tv::Component>(u"Image6"_s).visible());
    tv::destroyWindows();
}
