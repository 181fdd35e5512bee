// Session start and end through the sign-in button: the version check, the faces of entity and back-office
// sessions, the offer to load the entity, the sign-out; and the toolbar commands of the shell.
#include "backoffice/UEntidades.h"
#include "fixture.h"
#include "mainform/form/clearing.h"
#include "mainform/shell/session.h"
#include "platform/qt/qtviews.h"
#include "platform/ui/guard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

namespace {

// The question the entity sign-in asks; EntitySignInOffersToLoadTheEntity expects exactly this
// text, with kImportNotice appended only when leSubmissoes answered with a submission.
const QString kLoadOffer = u8("Deseja preencher os dados da entidade?");
// Starts with two CRLF pairs, so once appended to kLoadOffer it reads as a separate paragraph of
// the same box.
const QString kImportNotice =
    u8("\r\n\r\nAtenção: Se pretender visualizar os dados já submetidos este ano, tem de efetuar de seguida a "
       "importação.");
// The only dialog question expected when the button is pressed while a session is open.
const QString kSignOut = u8("Confirma que pretende terminar sessão?");
// The connection notice: expected for the Unreachable and NoNetwork rows and in both SessionWindow
// tests, never for a fault answer.
const QString kSemLigacao =
    u8("Não consegue ligar ao serviço. Verifique a ligação à internet ou o serviço está temporariamente parado");

// Its values index the three columns of each FaceRow array through int(kind): None 0, Entity 1,
// BackOffice 2.
enum class FaceKind { None, Entity, BackOffice };

// The faces as the sign-in button leaves them: visible, enabled and caption per control (-1: not checked).
struct FaceRow
{
    // Looked up with get<tv::Component>, so it must name a control that exists in every face.
    const char *name;
    // 1 expects visible, 0 expects hidden.
    int visible[3];
    int enabled[3];
    // A non-null caption is read through get<tv::Label>, so only labels may carry one here.
    const char *text[3];
};

// clang-format off
const FaceRow kFaces[] = {
    //                      none entity bo     none entity bo
    {"Splitter1",         {-1, -1, -1},      {1, 1, 0},    {nullptr, nullptr, nullptr}},
    {"CalloutPanel1",     {-1, -1, -1},      {1, 1, 0},    {nullptr, nullptr, nullptr}},
    {"TbDocs",            {1, 1, 0},         {-1, -1, -1}, {nullptr, nullptr, nullptr}},
    {"Label69",           {1, 1, 0},         {-1, -1, -1}, {nullptr, nullptr, nullptr}},
    {"Image3",            {1, 1, 0},         {-1, -1, -1}, {nullptr, nullptr, nullptr}},
    {"Image3a",           {0, 0, 1},         {0, -1, 0},   {nullptr, nullptr, nullptr}},
    {"Label1",            {1, -1, -1},       {1, 1, 0},    {"Novo", "Novo", "Avaliações"}},
    {"Image5",            {1, 1, 0},         {-1, -1, -1}, {nullptr, nullptr, nullptr}},
    {"Image5a",           {0, 0, 1},         {-1, -1, -1}, {nullptr, nullptr, nullptr}},
    {"Label5",            {-1, -1, -1},      {-1, -1, -1}, {"Validar", "Validar", "Abrir pasta"}},
    {"Image6",            {1, 1, 0},         {0, 1, -1},   {nullptr, nullptr, nullptr}},
    {"Image6a",           {0, 0, 1},         {-1, -1, -1}, {nullptr, nullptr, nullptr}},
    {"Label6",            {-1, -1, -1},      {0, 1, 1},    {"Submeter", "Submeter", "Entidades"}},
    {"Image7",            {-1, -1, -1},      {0, 1, -1},   {nullptr, nullptr, nullptr}},
    {"Label7",            {-1, -1, -1},      {0, 1, -1},   {nullptr, nullptr, nullptr}},
    {"BAtJust",           {0, 0, 1},         {-1, -1, 0},  {nullptr, nullptr, nullptr}},
};
// clang-format on

} // namespace

// Shared helpers for the session tests; SessionWindow builds on it.
class Session : public ShellTest
{
protected:
    // For each row only the columns set to 0/1 and non-null captions are checked: for Entity (k =
    // 1), Image6 must be visible and enabled, Label1's visibility is skipped but its caption must
    // be "Novo".
    void expectFace(FaceKind kind)
    {
        const int k = int(kind);
        for (const FaceRow &row : kFaces) {
            // Names the control in any failure below, since the loop checks many controls with the
            // same assertions.
            SCOPED_TRACE(row.name);
            const tv::Component &c = get<tv::Component>(row.name);
            if (row.visible[k] >= 0) {
                EXPECT_EQ(c.visible(), row.visible[k] == 1);
            }
            if (row.enabled[k] >= 0) {
                EXPECT_EQ(c.enabled(), row.enabled[k] == 1);
            }
            if (row.text[k]) {
                EXPECT_EQ(get<tv::Label>(row.name).text(), u8(row.text[k]));
            }
        }
    }
    // The button, as pressed after a first show that found this version current.
    void signIn()
    {
        form().versao = QStringLiteral("2.0.1.9");
        tv::guard([&] { form().BInicioSessaoClick(&get<tv::Button>("BInicioSessao")); });
    }
    // Pairs with makeGridsWritable: a test unlocks the grids first, so seeing them locked again
    // proves the press locked them.
    void expectGridsReadOnly()
    {
        for (const char *g : {"GDesenvAnoAnt1", "GParticipaPromovCM2", "GAcoesAnoCand3", "GOutros4"})
            EXPECT_TRUE(get<tv::Grid>(g).readOnly()) << g;
    }
    void makeGridsWritable()
    {
        for (const char *g : {"GDesenvAnoAnt1", "GParticipaPromovCM2", "GAcoesAnoCand3", "GOutros4"})
            get<tv::Grid>(g).setReadOnly(false);
    }
};

// Each row runs on a fresh fixture and checks the box text, the face and whether the entity data
// were loaded.
TEST_F(Session, EntitySignInOffersToLoadTheEntity)
{
    struct Row
    {
        const char *name;
        const char *submitted; // answer of leSubmissoes
        bool answer;
    };
    // The first two rows differ only in the answer; the third has a non-empty submission, which
    // adds kImportNotice to the question.
    const Row rows[] = {
        {"no submission, Não", "", false},
        {"no submission, Sim", "", true},
        {"submitted this year, Sim", "<submissao><data>01-04-2025</data><utilizador>x</utilizador></submissao>", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Restarting the fixture inside the loop keeps answers, box queues and form state from
        // leaking between rows.
        TearDown();
        SetUp();
        // The kind given here comes back in ETipoEntidade.
        acceptEntity(QStringLiteral("N"));
        answers.insert(u8("leSubmissoes"), u8(row.submitted));
        // One answer, consumed by the load offer.
        boxAnswers = {row.answer};
        makeGridsWritable();

        signIn();

        // ASSERT so that a row whose session never started does not go on to check its face.
        ASSERT_TRUE(form().cSessaoIniciada);
        // TipoUser 0 with uBO false is the entity session; the back-office test expects the kind
        // it accepted and uBO true.
        EXPECT_EQ(form().TipoUser, 0);
        EXPECT_FALSE(form().uBO);
        EXPECT_EQ(text("ETipoEntidade"), QStringLiteral("N"));
        expectFace(FaceKind::Entity);
        // Grids lock at sign-in while the entity name stays editable.
        expectGridsReadOnly();
        EXPECT_FALSE(get<tv::Edit>("ENomeEntidade").readOnly());
        // Exactly one box question; its text depends only on whether the submitted answer was
        // non-empty.
        EXPECT_EQ(boxQuestions, QStringList{kLoadOffer + (*row.submitted ? kImportNotice : QString())});
        // The entity's data come in only after "Sim".
        EXPECT_EQ(text("ENomeEntidade"), row.answer ? u8("Associação Um") : QString());
        EXPECT_EQ(text("ENIF"), row.answer ? QString::fromLatin1(kNif) : QString());
    }
}

TEST_F(Session, BackOfficeSignInClearsAndLocksTheForm)
{
    // Pre-filled so the sign-in can be seen clearing it.
    get<tv::Edit>("ENomeEntidade").setText(u8("Dados de uma entidade"));
    // Moved away from this year so the reset at sign-in is visible.
    FEntidades->CBAno.setItemIndex(0);
    acceptBackOffice(3);

    signIn();

    ASSERT_TRUE(form().cSessaoIniciada);
    EXPECT_EQ(form().TipoUser, 3);
    EXPECT_TRUE(form().uBO);
    expectFace(FaceKind::BackOffice);
    EXPECT_EQ(text("ENomeEntidade"), QString());
    EXPECT_TRUE(get<tv::Edit>("ENomeEntidade").readOnly());
    EXPECT_FALSE(get<tv::RadioButton>("RB1").enabled());
    // Index 8 for 2025.
    EXPECT_EQ(FEntidades->CBAno.itemIndex(), 2025 - 2017); // the entity list starts again at this year
    EXPECT_TRUE(boxQuestions.isEmpty());                   // no entity to load
    // A back-office sign-in never asks for the entity's submissions.
    EXPECT_FALSE(calls.contains(u8("leSubmissoes")));
}

// A second press with a session open asks kSignOut; confirmed it ends the session, declined it
// leaves everything as it was.
TEST_F(Session, SignOut)
{
    struct Row
    {
        const char *name;
        bool backOffice;
        bool confirm;
    };
    const Row rows[] = {
        {"entity, confirmed", false, true},
        {"entity, answered Não", false, false},
        {"back office, confirmed", true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        if (row.backOffice)
            acceptBackOffice();
        else
            acceptEntity(QStringLiteral("E"));
        // "Não" to the load offer at the first press, so no entity data are read in.
        boxAnswers = {false};
        signIn();
        ASSERT_TRUE(form().cSessaoIniciada);
        // An edit made during the session, to see whether sign-out keeps it.
        get<tv::Edit>("ENomeEntidade").setText(u8("Associação Editada"));
        if (row.backOffice) {
            // The entity list picked an entity of another year.
            form().vAno = 2023;
            form().clearing().SoLeitura(false);
            get<tv::Edit>("ENomeEntidade").setText(u8("Associação Editada"));
            form().clearing().SoLeitura(true);
        }
        makeGridsWritable();
        // The sign-out question goes through dialogs, a different queue from boxAnswers used by
        // the load offer.
        dialogs.answers.push_back(row.confirm);

        signIn();

        EXPECT_EQ(dialogs.questions, QStringList{kSignOut});
        expectGridsReadOnly();
        // Only an entity row declines, so the unchanged face checked here is always Entity.
        if (!row.confirm) {
            EXPECT_TRUE(form().cSessaoIniciada);
            expectFace(FaceKind::Entity);
            EXPECT_EQ(text("ENomeEntidade"), u8("Associação Editada"));
            continue;
        }
        EXPECT_FALSE(form().cSessaoIniciada);
        EXPECT_EQ(form().TipoUser, 0);
        EXPECT_FALSE(form().uBO);
        expectFace(FaceKind::None);
        for (const char *l : {"LContribuinte", "LEntidade", "LTipoCandidatura"})
            EXPECT_EQ(get<tv::Label>(l).text(), QString()) << l;
        EXPECT_EQ(get<tv::Button>("BInicioSessao").text(), u8("Iniciar sessão"));
        EXPECT_FALSE(get<tv::Edit>("ENomeEntidade").readOnly());
        // Back office resets the name and the year; an entity user keeps both the edits and the
        // entity kind.
        if (row.backOffice) {
            // Cleared and back in the current year.
            EXPECT_EQ(text("ENomeEntidade"), QString());
            EXPECT_EQ(form().vAno, 2025);
            // The caption is rebuilt from vAno, so it shows the reset year.
            EXPECT_EQ(get<tv::RadioButton>("EAnosCandidatura1").text(), QStringLiteral("1 ano (2025)"));
        } else {
            // An entity user's entries and kind stay.
            EXPECT_EQ(text("ENomeEntidade"), u8("Associação Editada"));
            EXPECT_EQ(form().cTipoEntidade, QStringLiteral("E"));
        }
    }
}

TEST_F(Session, VersionCheckAtTheButton)
{
    // None answers leConfiguracoes through answers; the other kinds replace the call handler with
    // one that throws.
    enum class Failure { None, Fault, Unreachable, NoNetwork };
    struct Row
    {
        const char *name;
        const char *settings; // the published version (with Failure::None)
        Failure failure;
        bool answer;
        // A close terminates the application and leaves exactly one box question, the update
        // question.
        bool closes;
        bool notice; // the connection notice
    };
    const Row rows[] = {
        {"newer, answered Não", "2.0.1.10", Failure::None, false, true, false},
        {"newer, answered Sim", "3", Failure::None, true, true, false},
        {"empty settings", "", Failure::None, false, false, false},
        {"settings unreadable", nullptr, Failure::Fault, false, false, false},
        {"service unreachable", nullptr, Failure::Unreachable, false, false, true},
        {"no network at all", nullptr, Failure::NoNetwork, false, false, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        acceptEntity();
        form().versao = QStringLiteral("2.0.1.9");
        if (row.failure != Failure::None) {
            const Failure failure = row.failure;
            // The failure is copied into the lambda so the handler does not refer to the loop's
            // row.
            tv::service::setCallHandler([failure](const tv::service::ServiceCall &) -> tv::soap::CallResult {
                // Both a silent abort and a transport error give the connection notice; a fault
                // answer gives none.
                if (failure == Failure::NoNetwork)
                    throw tv::SilentAbort();
                if (failure == Failure::Unreachable)
                    throw tv::ServiceError(QStringLiteral("Couldn't connect to server - URL:http://127.0.0.1:1/ - "
                                                          "SOAPAction:urn:UKZQData-IKZQData#leConfiguracoes"),
                                           tv::ServiceError::Kind::Transport);
                throw tv::ServiceError(QStringLiteral("Internal Server Error"), tv::ServiceError::Kind::Fault);
            });
        } else {
            // An empty settings string becomes an empty answer: no question, no close.
            answers.insert(u8("leConfiguracoes"), *row.settings ? settingsRecord(u8(row.settings)) : QString());
        }
        // Update question; then, for a close, no save offer (the window was never activated).
        boxAnswers = {row.answer};
        makeGridsWritable();

        signIn();

        // No row starts a session: a close ends the program and every failure stops before the
        // sign-in form.
        EXPECT_FALSE(form().cSessaoIniciada);
        EXPECT_TRUE(shownForms.isEmpty()); // no sign-in dialog
        EXPECT_EQ(tv::app().terminated(), row.closes);
        EXPECT_EQ(boxQuestions.size(), row.closes ? 1 : 0);
        // A URL is opened only when the update question is answered "Sim".
        EXPECT_EQ(dialogs.urls.size(), row.answer ? 1 : 0);
        EXPECT_EQ(dialogs.texts(), row.notice ? QStringList{kSemLigacao} : QStringList{});
        expectGridsReadOnly();
    }
}

// RepoeForms(true) resets year, kind, options, messages and tabs; RepoeForms(false) resets the
// rest but keeps vAno.
TEST_F(Session, RepoeFormsWithoutSession)
{
    // Every value set here is one the reset must undo.
    form().vAno = 2020;
    get<tv::RadioButton>("RB3").setChecked(true);
    get<tv::ListBox>("ListBox15").addItem(QStringLiteral("erro"));
    get<tv::Label>("LInfo").setText(QStringLiteral("estado"));
    get<tv::TabItem>("TbApoios").select();

    form().session().RepoeForms(true);

    EXPECT_EQ(form().vAno, 2025);
    // Captions derive from vAno: 2025 gives "2025/2026", "2025/2027" and EAno3 2027, that is vAno
    // + 2.
    EXPECT_EQ(get<tv::RadioButton>("EAnosCandidatura2").text(), QStringLiteral("2 anos (2025/2026)"));
    EXPECT_EQ(get<tv::RadioButton>("EAnosCandidatura3").text(), QStringLiteral("3 anos (2025/2027)"));
    EXPECT_EQ(get<tv::Label>("EAno3").text(), QStringLiteral("2027"));
    EXPECT_TRUE(get<tv::RadioButton>("RB1").checked());
    EXPECT_TRUE(get<tv::RadioButton>("EAnosCandidatura1").checked());
    EXPECT_EQ(form().cTipoEntidade, QStringLiteral("N"));
    EXPECT_EQ(text("ETipoEntidade"), QStringLiteral("N"));
    EXPECT_EQ(form().vPermiteSubmissao, QStringLiteral("N"));
    EXPECT_EQ(get<tv::Label>("LInfo").text(), QString());
    EXPECT_EQ(get<tv::ListBox>("ListBox15").count(), 0);
    EXPECT_EQ(get<tv::Component>("CalloutPanel1").height(), 10);
    EXPECT_TRUE(get<tv::TabItem>("TbIdentMest").isSelected());
    EXPECT_TRUE(get<tv::TabItem>("TbEnt1").isSelected());
    EXPECT_TRUE(get<tv::TabItem>("TbApoios4").visible());
    EXPECT_FALSE(get<tv::TabItem>("TbApoios6").visible());

    // Keeping the year (the back office's pick).
    form().vAno = 2022;
    // With false the year kept is 2022 and the captions are rebuilt from it.
    form().session().RepoeForms(false);
    EXPECT_EQ(form().vAno, 2022);
    EXPECT_EQ(get<tv::RadioButton>("EAnosCandidatura1").text(), QStringLiteral("1 ano (2022)"));
}

// Runs on the plain ShellTest fixture, walking several toolbar commands in one sequence of state.
TEST_F(ShellTest, ToolbarCommands)
{
    // "Opções" shows the tools menu modally.
    get<tv::Image>("Image9").click();
    EXPECT_EQ(shownForms, QStringList{u8("FFerramentas")});

    // "Entidades": the entity list; closed without a pick, no import runs (nothing is read, nothing is said).
    shownForms.clear();
    // Session state set directly, without a sign-in, to reach the entity list.
    form().TipoUser = 2;
    form().cSessaoIniciada = true;
    tv::guard([&] { get<tv::Image>("Image6a").click(); });
    ASSERT_FALSE(shownForms.isEmpty());
    EXPECT_EQ(shownForms.front(), u8("FEntidades"));
    // The joined texts are printed so an unexpected message can be read in the failure.
    EXPECT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join(QLatin1Char('|')).toStdString();

    // "Abrir pasta" opens the entity's documents folder.
    form().TipoUser = 0;
    form().cSessaoIniciada = false;
    get<tv::Edit>("ENIF").setText(QString::fromLatin1(kNif));
    get<tv::Image>("Image5a").click();
    ASSERT_EQ(dialogs.folders.size(), 1);
    EXPECT_TRUE(dialogs.folders.front().endsWith(QStringLiteral("500000000"))) << dialogs.folders.front().toStdString();

    // "Validar" validates the empty form: errors, and the list of them.
    get<tv::Image>("Image5").click();
    // Validating an empty form leaves "E" in vPermiteSubmissao and fills the error list.
    EXPECT_EQ(form().vPermiteSubmissao, QStringLiteral("E"));
    EXPECT_GT(get<tv::ListBox>("ListBox15").count(), 0);

    // "Sair" closes the program; in back-office mode without the save question.
    form().activated();
    form().uBO = true;
    get<tv::Image>("Image10").click();
    EXPECT_TRUE(boxQuestions.isEmpty());
    EXPECT_TRUE(tv::app().terminated());
}

// The sign-in button in the real window against a service that cannot be reached, over the real transport with
// short time-outs.
class SessionWindow : public Session
{
protected:
    // Written into the ini for both time-outs and used for the wait bounds below.
    static constexpr int kTimeoutSeconds = 2; // the settings' connect and low-speed time-outs

    void SetUp() override
    {
        Session::SetUp();
        // An empty handler, so calls go over the real transport to the ini's address.
        tv::service::setCallHandler({});
        views.attach(form());
        window = tv::windowOf(form());
        // Everything below needs the widget tree built by attach.
        ASSERT_TRUE(window);
        // The window alone: its first show is not the subject here.
        window->show();
        QApplication::processEvents();
        // Set after the show, as signIn does, so the version check at the press finds this
        // version.
        form().versao = QStringLiteral("2.0.1.9");
    }
    void TearDown() override
    {
        // The window goes before the base tear-down runs.
        delete window;
        Session::TearDown();
    }
    void serviceAt(quint16 port)
    {
        QFile ini(program.filePath(QStringLiteral("TessariaVavevide.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QStringLiteral("[Services]\nProduction=http://127.0.0.1:%1\n[Http]\nConnectTimeout=%2\n"
                                 "LowSpeedTimeout=%2\n")
                      .arg(port)
                      .arg(kTimeoutSeconds)
                      .toUtf8());
    }
    // A real mouse click, so the press runs through Qt's event handling.
    void pressSignIn() { QTest::mouseClick(tv::widgetOf(get<tv::Button>("BInicioSessao")), Qt::LeftButton); }

    tv::QtViewFactory views;
    QWidget *window = nullptr;
};

TEST_F(SessionWindow, AServiceThatIsDownIsSaidAtThePress)
{
    // The probe listens only inside the block; once it is destroyed the port is free and
    // connecting to it fails.
    quint16 port = 0;
    {
        QTcpServer probe; // a free port, closed again: nobody listens there
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    serviceAt(port);
    pressSignIn();
    EXPECT_EQ(dialogs.texts(), QStringList{kSemLigacao});
    EXPECT_TRUE(shownForms.isEmpty());
    EXPECT_FALSE(form().cSessaoIniciada);
    // The caption stays "Iniciar sessão": no session was started.
    EXPECT_EQ(get<tv::Button>("BInicioSessao").text(), u8("Iniciar sessão"));
}

namespace {

// Counts paint events only while counting is set; returning false lets each paint go through.
struct PaintCounter : QObject
{
    bool counting = false;
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (counting && e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

TEST_F(SessionWindow, TheWindowRepaintsWhileASilentServiceIsWaitedFor)
{
    // Takes the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    serviceAt(silent.serverPort());
    PaintCounter counter;
    window->installEventFilter(&counter);
    QTimer ticker; // something on screen asks for a repaint every 100 ms
    // Keeps repaints requested during the wait, so the count shows whether events were handled.
    QObject::connect(&ticker, &QTimer::timeout, window, [this]() { window->update(); });
    ticker.start(100);

    QElapsedTimer clock;
    clock.start();
    // Counting only around the press, so only paints during the wait are counted.
    counter.counting = true;
    pressSignIn();
    counter.counting = false;
    const qint64 waited = clock.elapsed();

    // The low-speed time-out ended the wait (nothing else would: the socket never answers), not sooner and far within
    // ten times it, and the window kept painting through it.
    EXPECT_GE(waited, kTimeoutSeconds * 1000 * 3 / 4);
    EXPECT_LT(waited, kTimeoutSeconds * 1000 * 10);
    // Five at one request per 100 ms over at least 1.5 s.
    EXPECT_GE(counter.paints, 5);
    EXPECT_EQ(dialogs.texts(), QStringList{kSemLigacao});
    EXPECT_TRUE(shownForms.isEmpty());
    window->removeEventFilter(&counter);
}
