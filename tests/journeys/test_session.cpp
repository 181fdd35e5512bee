// A session that the server no longer keeps, met through the real windows: the program says so in a box of its
// own, keeps the work in hand (the association's form, the clerk's typed scores), offers the sign-in at once, and
// once the same account is signed in again the refused command goes on by itself.
#include "session_journey.h"

using namespace sessionjourney;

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
    closeMainWindow(window);
}

TEST_F(SessionJourney, ClerkKeepsTheTypedScoresAndTheyAreSavedOnceSignedInAgain)
{
    // The association's application submitted; the back office in a fresh program, its main window and the grid's
    // window on screen.
    tv::QtViewFactory views;
    showBackOffice(views);
    if (HasFatalFailure())
        return;

    // "Entidades" after the session ended: said, no empty list; signed in again, the list comes with the entity and
    // the import runs from it.
    onForm = picksTheEntity;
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
    whenUp(ev, [&] {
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
        // the save and the close, the question not asked again.
        typePoints(ev, u"ECGPontAtrib_AlinieC"_s, u"2"_s, u"ECGPontAtrib_AlinieD"_s);
        endSessions();
        shownForms.clear();
        dialogs.shown.clear();
        boxQuestions.clear();
        boxAnswers = {true}; // "Deseja guardar a informação?"
        clickThroughWindow(ev.Image17);
        EXPECT_EQ(dialogs.texts(), (QStringList{kEnded, u"Dados guardados."_s}));
        EXPECT_EQ(shownForms, QStringList{u"FLogin"_s});
        EXPECT_EQ(boxQuestions, QStringList{u"Deseja guardar a informação?"_s});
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

// "Sim" to the load offer after the session ended (past the idle limit, or by the password changed elsewhere): the
// entity is read once the same account has signed in again, from the sign-in button as from the first show's offer;
// the button is not taken for a sign-out.
TEST_F(SessionJourney, TheLoadOfferLoadsTheEntityOnceSignedInAgain)
{
    const QString nif = u"222222220"_s;
    const QString name = u"Grupo Coral da Ribeira"_s;
    server().createEntity(nif, name, u"coral@exemplo.pt"_s, u"N"_s, kPassword);
    for (const bool fromButton : {true, false}) {
        SCOPED_TRACE(fromButton ? "from the sign-in button" : "from the first show");
        startProgram();
        loginUser = nif;
        loginPwd = kPassword;
        // The offer waits past the idle limit before its "Sim", or the password is changed elsewhere meanwhile.
        duringQuestion = [&] {
            if (boxQuestions.last() != kLoadOffer)
                return;
            if (fromButton) {
                endSessions();
                return;
            }
            const QString changed = u"outra-senha1"_s;
            EXPECT_EQ(tv::GetIKZQData()->Alteralogin(nif, scrambled(loginPwd), scrambled(changed)), QString());
            loginPwd = changed;
        };
        boxAnswers = {!fromButton, true}; // sign in at the first show? fill in the entity's data?
        if (fromButton) {
            firstShow();
            ASSERT_FALSE(f().cSessaoIniciada);
            boxAnswers = {true};
        }
        shownForms.clear();
        dialogs.shown.clear();
        boxQuestions.clear();
        // While the new sign-in is open the program shows no session: the header and the sign-in button alike.
        QStringList seenAtSignIn;
        duringSignIn = [&] {
            auto &button = get<tv::Button>(u"BInicioSessao"_s);
            seenAtSignIn << button.text() + u" "_s + button.fontColor().name() + u" ["_s +
                                label(u"LContribuinte"_s).text() + u"]"_s;
        };
        watchCalls({});
        if (fromButton)
            ASSERT_TRUE(press(u"BInicioSessao"_s));
        else
            firstShow();
        duringQuestion = nullptr;
        duringSignIn = nullptr;
        ASSERT_EQ(seenAtSignIn.size(), 2);
        EXPECT_EQ(seenAtSignIn.last(), u"Iniciar sessão #2e8b57 []"_s);
        EXPECT_EQ(count(dialogs.texts(), kEnded), 1) << dialogs.texts().join(u" | "_s).toStdString();
        EXPECT_FALSE(dialogs.questions.contains(kSignOutQuestion)) << dialogs.questions.join(u" | "_s).toStdString();
        EXPECT_EQ(count(boxQuestions, kLoadOffer), 1) << boxQuestions.join(u" | "_s).toStdString();
        EXPECT_EQ(shownForms, (QStringList{u"FLogin"_s, u"FLogin"_s}));
        EXPECT_EQ(sent(u"LeEntidade"_s), 2 + 2); // the sign-ins' own, the refused one and the one sent again
        EXPECT_TRUE(f().cSessaoIniciada);
        EXPECT_EQ(get<tv::Button>(u"BInicioSessao"_s).text(), u"Terminar sessão"_s);
        EXPECT_EQ(label(u"LContribuinte"_s).text(), nif);
        EXPECT_EQ(text(u"ENIF"_s), nif);
        EXPECT_EQ(text(u"ENomeEntidade"_s), name);
        EXPECT_EQ(text(u"EEmail"_s), u"coral@exemplo.pt"_s);
    }
}

// The session ends at each stage of a submission: the run goes on from the refused call, or, while the draft was
// the ended session's, from its opening; each stage ends with the one closed submission holding what the form
// holds and its receipt, the replacing asked about at most once.
TEST_F(SessionJourney, TheSubmissionEndsAsOneClosedSubmissionWhereverTheSessionEnded)
{
    tv::QtViewFactory views;
    QWidget *window = showSignedIn(views);
    ASSERT_TRUE(window);
    window->setWindowState(Qt::WindowNoState);
    window->resize(1366, 768);
    QApplication::processEvents();
    fill();

    struct Stage
    {
        const char *what;
        std::function<bool(const tv::service::ServiceCall &)> endBefore;
        int openings;     // InicioSubmissao sent
        int receiptsSent; // the receipt's upload sent
        int replaceAsked;
    };
    const Stage stages[] = {
        {"before the first write", nth(u"InicioSubmissao"_s, 1), 2, 1, 0},
        {"mid-uploads", nth(u"UploadFile"_s, 2), 2, 1, 1},
        {"at the receipt",
         [](const tv::service::ServiceCall &c) { return c.operation == u"UploadFile"_s && carries(c, u"T099"_s); }, 1,
         2, 1},
    };
    for (const Stage &stage : stages) {
        SCOPED_TRACE(stage.what);
        const QString justification = u"Justificação enviada %1"_s.arg(QString::fromLatin1(stage.what));
        get<tv::Memo>(u"EJustificacao"_s).setText(justification);
        loginUser = kNif;
        loginPwd = kPassword;
        shownForms.clear();
        dialogs.shown.clear();
        boxQuestions.clear();
        boxAnswers = {true}; // "Deseja submeter e substituir?"
        dialogs.files.clear();
        dialogs.files.push_back(m_base + u"/candidatura.dat"_s);
        watchCalls(stage.endBefore);
        clickMain(u"Image6"_s);
        const QStringList texts = dialogs.texts();
        EXPECT_EQ(count(texts, kEnded), 1) << texts.join(u" | "_s).toStdString();
        EXPECT_EQ(shownForms, QStringList{u"FLogin"_s});
        int asked = 0;
        for (const QString &q : boxQuestions)
            asked += q.startsWith(kReplaceQuestion);
        EXPECT_EQ(asked, stage.replaceAsked) << boxQuestions.join(u" | "_s).toStdString();
        ASSERT_FALSE(texts.isEmpty());
        EXPECT_TRUE(texts.last().startsWith(u"Submissão com sucesso."_s)) << texts.join(u" | "_s).toStdString();
        EXPECT_TRUE(texts.last().contains(u"Foi criado documento com o nome:\r\n\""_s + receiptName()));
        EXPECT_FALSE(anyStartsWith(texts, u"Ocorreu um erro ao submeter"_s)) << texts.join(u" | "_s).toStdString();
        EXPECT_EQ(sent(u"InicioSubmissao"_s), stage.openings);
        EXPECT_EQ(sent(u"Submeter"_s), 1);
        tv::service::setCallHandler({});

        // On the server: the submission closed once, with the form's text and the receipt of this run.
        const auto sentText = read([&](const tv::IKZQData &d) { return d.LeJustificacao_Candidatura(kNif, m_year); });
        ASSERT_TRUE(sentText);
        EXPECT_EQ(sentText->text(u"justificacao"_s), justification);
        QFile receipt(workingFolder() + kNif + QDir::separator() + receiptName());
        ASSERT_TRUE(receipt.open(QIODevice::ReadOnly));
        EXPECT_EQ(tv::GetIKZQTransfData()->DownloadFile(receiptName(), kNif, u"T099"_s, m_year).data(),
                  receipt.readAll());
        EXPECT_TRUE(f().cSessaoIniciada);
        EXPECT_EQ(label(u"LContribuinte"_s).text(), kNif);
        EXPECT_TRUE(get<tv::Component>(u"Image6"_s).enabled());
    }

    // "Importar" with the session ending half-way through the reading: signed in again, the import goes on to its
    // end, and the form is the application as it was submitted.
    const QStringList submitted = snapshotApplication(f(), false);
    watchCalls(nth(u"LeEspacos_Trabalho"_s, 1));
    shownForms.clear();
    dialogs.shown.clear();
    clickMain(u"Image7"_s);
    EXPECT_EQ(dialogs.texts(), (QStringList{kEnded, u"Importação concluída!"_s}));
    EXPECT_EQ(shownForms, QStringList{u"FLogin"_s});
    EXPECT_EQ(sent(u"leSubmissoes"_s), 2); // the command's check and the run's own, each once: no second start
    EXPECT_EQ(differences(snapshotApplication(f(), false), submitted), QStringList());
    tv::service::setCallHandler({});

    closeMainWindow(window);
}

// The clerk's grid holds typed scores when the session ends, and the association signs in at the same desk: the
// scores go only on the user's word. "Não" brings the sign-in back, where the clerk saves them; "Sim" closes the
// grid, and the main window is the association's, with nothing of the back office in front of it.
TEST_F(SessionJourney, AnotherAccountGetsNoneOfTheClerksGrid)
{
    tv::QtViewFactory views;
    showBackOffice(views);
    if (HasFatalFailure())
        return;
    onForm = picksTheEntity;
    clickMain(u"Image6a"_s);
    onForm = nullptr;
    ASSERT_TRUE(get<tv::Component>(u"Image3a"_s).enabled());

    TFAvaliacaoCandidaturas &ev = *FAvaliacaoCandidaturas;
    for (const bool letGo : {false, true}) {
        SCOPED_TRACE(letGo ? "the scores let go" : "the scores kept");
        const QString points = letGo ? u"5"_s : u"4"_s;
        bool played = false;
        whenUp(ev, [&] {
            played = true;
            typePoints(ev, u"ECGPontAtrib_AlinieA"_s, points, u"ECGPontAtrib_AlinieB"_s);
            endSessions();
            // The association signs in; asked about the scores, "Não" gives the desk back to the clerk.
            loginUser = kNif;
            loginPwd = kPassword;
            int signIns = 0;
            duringSignIn = [&] {
                if (++signIns == 2) {
                    loginUser = kBackOffice;
                    loginPwd = kBackOfficePwd;
                }
            };
            dialogs.answers = {letGo};
            boxAnswers = {false}; // fill in the entity's data?
            shownForms.clear();
            dialogs.shown.clear();
            dialogs.questions.clear();
            dialogs.questionStyles.clear();
            boxQuestions.clear();
            clickThroughWindow(ev.Image1);
            duringSignIn = nullptr;
            EXPECT_EQ(dialogs.questions, QStringList{kLetScoresGo});
            ASSERT_EQ(dialogs.questionStyles.size(), 1u);
            EXPECT_EQ(dialogs.questionStyles[0].defaultButton, tv::QuestionStyle::No);
            if (letGo) {
                EXPECT_EQ(dialogs.texts(), QStringList{kEnded});
                EXPECT_EQ(shownForms, QStringList{u"FLogin"_s});
                // The grid goes with the clerk's session; the association's comes once the clerk's "Avaliações"
                // has ended too.
                EXPECT_FALSE(ev.visible());
                EXPECT_EQ(boxQuestions, QStringList());
            } else {
                EXPECT_EQ(dialogs.texts(), (QStringList{kEnded, u"Dados guardados."_s}));
                EXPECT_EQ(shownForms, (QStringList{u"FLogin"_s, u"FLogin"_s}));
                EXPECT_EQ(boxQuestions, QStringList());
                EXPECT_TRUE(ev.visible());
                EXPECT_EQ(ev.get<TPointsBox>(u"ECGPontAtrib_AlinieA"_s).text(), points);
                boxAnswers = {false}; // "Deseja guardar a informação?": already saved
                clickThroughWindow(ev.Image17);
            }
        });
        clickMain(u"Image3a"_s);
        ASSERT_TRUE(played);
        if (letGo) {
            ASSERT_EQ(boxQuestions.size(), 1);
            EXPECT_TRUE(boxQuestions[0].startsWith(kLoadOffer)) << boxQuestions[0].toStdString();
        }
        EXPECT_FALSE(ev.visible());
        EXPECT_FALSE(tv::windowOf(ev)->isVisible());
        EXPECT_TRUE(f().cSessaoIniciada);
        EXPECT_EQ(label(u"LContribuinte"_s).text(), kNif);
        EXPECT_EQ(f().uBO, !letGo);
        // The association's face: its own toolbar, the back office's gone.
        EXPECT_EQ(get<tv::Component>(u"Image6"_s).visible(), letGo);
        EXPECT_EQ(get<tv::Component>(u"Image3a"_s).visible(), !letGo);
    }
    // What the grid holds on the server: the scores the clerk kept and saved, not those let go.
    tv::EndServiceSession();
    ASSERT_TRUE(signInAs(kBackOffice, kBackOfficePwd));
    const auto saved =
        read([&](const tv::IKZQData &d) { return d.LeGrelhas_Avaliacao(kNif, u"CGA_AM_SGE_A"_s, m_year); });
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->text(u"pont_atrib"), u"4"_s);
    tv::destroyWindows();
}

// The association's session ends and a clerk signs in at the same desk: the form the association typed goes only on
// the user's word. "Não" brings the sign-in back, where the association goes on with its command; "Sim" gives the
// clerk the back office's cleared form.
TEST_F(SessionJourney, AClerkAfterTheAssociationsSessionClearsItsFormOnlyOnTheUsersWord)
{
    for (const bool letGo : {false, true}) {
        SCOPED_TRACE(letGo ? "the form let go" : "the form kept");
        startProgram();
        tv::QtViewFactory views;
        QWidget *window = letGo ? nullptr : showSignedIn(views);
        if (letGo) {
            // The association's password is its own by now.
            views.attach(*TabbedForm);
            window = tv::windowOf(*TabbedForm);
            loginUser = kNif;
            loginPwd = kPassword;
            boxAnswers = {true, true};
            TabbedForm->show();
            QApplication::processEvents();
        }
        ASSERT_TRUE(window && f().cSessaoIniciada);
        fill();
        const QStringList typed = snapshotApplication(f());

        endSessions();
        loginUser = kBackOffice;
        loginPwd = kBackOfficePwd;
        int signIns = 0;
        duringSignIn = [&] {
            if (++signIns == 2) {
                loginUser = kNif;
                loginPwd = kPassword;
            }
        };
        dialogs.answers = {letGo};
        shownForms.clear();
        dialogs.shown.clear();
        dialogs.questions.clear();
        dialogs.questionStyles.clear();
        // While the question is asked the clerk's sign-in has not taken effect: the header names no account over
        // the association's form.
        QStringList headerAsked;
        dialogs.duringQuestion = [&](const QString &) {
            headerAsked = {label(u"LContribuinte"_s).text(), label(u"LEntidade"_s).text(),
                           get<tv::Button>(u"BInicioSessao"_s).text()};
        };
        clickMain(u"Image7"_s); // "Importar"
        dialogs.duringQuestion = nullptr;
        duringSignIn = nullptr;
        EXPECT_EQ(headerAsked, (QStringList{QString(), QString(), u"Iniciar sessão"_s}));
        ASSERT_EQ(dialogs.questionStyles.size(), 1u);
        EXPECT_EQ(dialogs.questionStyles[0].defaultButton, tv::QuestionStyle::No);
        EXPECT_EQ(dialogs.questions, QStringList{kLetFormGo});
        EXPECT_EQ(dialogs.texts().value(0), kEnded);
        EXPECT_TRUE(f().cSessaoIniciada);
        EXPECT_EQ(f().uBO, letGo);
        if (letGo) {
            EXPECT_EQ(shownForms, QStringList{u"FLogin"_s});
            EXPECT_EQ(text(u"ENomeEntidade"_s), QString());
            EXPECT_TRUE(get<tv::Component>(u"Image6a"_s).visible());
        } else {
            // The import went on for the association, which has submitted nothing.
            EXPECT_EQ(dialogs.texts(), (QStringList{kEnded, u"Não existem dados para importar!"_s}));
            EXPECT_EQ(shownForms, (QStringList{u"FLogin"_s, u"FLogin"_s}));
            EXPECT_EQ(label(u"LContribuinte"_s).text(), kNif);
            EXPECT_EQ(differences(snapshotApplication(f()), typed), QStringList());
        }
        closeMainWindow(window);
    }
}
