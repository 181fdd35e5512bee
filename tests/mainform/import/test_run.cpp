// The command "Importar" and its run: preconditions, the toolbar while it runs and after every kind of ending,
// the error handler, the progress steps and the submission line.
#include "fixture.h"
#include "mainform/form/clearing.h"
#include "mainform/import/import.h"

#include <QRegularExpression>

using namespace imptest;

namespace {

const QString kConcluida = u8("Importação concluída!");
const QString kSemDados = u8("Não existem dados para importar!");
// Matched with startsWith, since the failure text follows this prefix.
const QString kErro = u8("Ocorreu um erro ao importar: ");

} // namespace

// Each precondition must stop the run before it touches the form: its message alone is shown, no
// progress step is made and the toolbar is left alone.
TEST_F(ImportTest, PreconditionsShowTheirMessageAndChangeNothing)
{
    scriptApplication();
    struct Case
    {
        const char *what;
        bool session;
        int tipoUser;
        QString enif;
        bool submitted;
        QString message;
        QStringList calls;
    };
    // The back office case uses TipoUser 2 with an empty NIF; the last case passes both checks and
    // stops only after the submission read finds nothing.
    const Case cases[] = {
        {"signed out",
         false,
         0,
         kNif,
         true,
         u8("Importação NÃO efetuada!\r\nTem de iniciar sessão antes de importar informação."),
         {}},
        {"back office without an entity",
         true,
         2,
         QString(),
         true,
         u8("Deve efetuar a selecção de uma entidade antes de importar informação."),
         {}},
        {"nothing submitted", true, 0, kNif, false, kSemDados, {u8("leSubmissoes|123456789|2026")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        signInEntity();
        // Set after signInEntity so the case's session and user kind override what signing in
        // left.
        form->cSessaoIniciada = c.session;
        form->TipoUser = qint16(c.tipoUser);
        edit("ENIF").setText(c.enif);
        // An empty answer to the submission read is what the run must treat as nothing to import.
        if (!c.submitted)
            answer("leSubmissoes|123456789|2026", QString());
        get<tv::Component>("Image1").setEnabled(false); // left as it was: the run never started
        edit("ETipo1").setText(u8("Morada de antes"));
        // Cleared after the setup so the compared calls and dialogs are only the run's own.
        calls.clear();
        dialogs.clear();

        EXPECT_TRUE(runImport());
        EXPECT_EQ(shown(), QStringList{c.message});
        EXPECT_EQ(calls, c.calls);
        EXPECT_FALSE(get<tv::Component>("Image1").enabled());
        EXPECT_EQ(edit("ETipo1").text(), u8("Morada de antes"));
        EXPECT_EQ(steps(), 0);
        // Re-scripted so a case that blanked leSubmissoes does not leave that answer for the next
        // one.
        scriptApplication();
    }
}

TEST_F(ImportTest, EntityUserGetsTheSubmittedApplicationBack)
{
    scriptApplication();
    signInEntity();
    bool busyLooked = false;
    // The hook runs while the run is in the middle of its reads, so it sees the busy state:
    // toolbar off, Label69 hidden, the bar shown.
    onCall = [&](const QString &key) {
        if (!key.startsWith(u8("LeJustificacao_Candidatura")))
            return;
        busyLooked = true;
        for (const QString &name : toolbar())
            EXPECT_FALSE(get<tv::Component>(name).enabled()) << name.toStdString();
        EXPECT_FALSE(label("Label69").visible());
        EXPECT_TRUE(get<tv::ProgressBar>("PB").visible());
        EXPECT_TRUE(form->import().running());
    };

    ASSERT_TRUE(runImport());
    // Proves the busy checks ran at all and did not pass by being skipped.
    EXPECT_TRUE(busyLooked);
    EXPECT_EQ(shown(), QStringList{kConcluida});
    EXPECT_TRUE(concluded());
    EXPECT_FALSE(form->import().running());

    // Modality, years, participations.
    EXPECT_TRUE(radio("RB3").checked());
    EXPECT_TRUE(get<tv::TabItem>("TbApoios6").visible());
    for (const char *tab :
         {"TbApoios4", "TbApoios11", "TbApoios5", "TbApoios7", "TbApoios8", "TbApoios9", "TbApoios10"})
        EXPECT_FALSE(get<tv::TabItem>(tab).visible()) << tab;
    EXPECT_TRUE(radio("EAnosCandidatura2").checked());
    EXPECT_EQ(number("ENumeroParticipacoes").text(), u8("3"));

    // Work spaces: an occupation "C" with the municipality's box, a " P " read trimmed.
    EXPECT_EQ(edit("ETipo1").text(), u8("Rua Direita, 1"));
    EXPECT_TRUE(radio("ETipoOcupacao12").checked());
    EXPECT_TRUE(get<tv::CheckBox>("ECedidoCamara1").checked());
    EXPECT_EQ(edit("ETipo3").text(), u8("Armazém"));
    EXPECT_TRUE(radio("ETipoOcupacao33").checked());
    EXPECT_TRUE(label("LTipo3").visible());

    // The lists in the server's order.
    auto &events = dataSet("DSDesenvAnoAnt1");
    ASSERT_EQ(events.recordCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString r = QString::number(i + 1);
        EXPECT_EQ(events.valueAt(i, events.fieldIndex(u8("EEvento"))).toString(), u8("Evento ") + r);
        // Rows 1 to 3 must carry 2025-01-11, 2025-02-12 and 2025-03-13, which shows the server's
        // order is kept.
        EXPECT_EQ(events.valueAt(i, events.fieldIndex(u8("EData"))).toDate(), QDate(2025, i + 1, 11 + i));
        EXPECT_EQ(events.valueAt(i, events.fieldIndex(u8("ELocal"))).toString(), u8("Local ") + r);
        EXPECT_EQ(events.valueAt(i, events.fieldIndex(u8("EOutrasInformacoes"))).toString(), u8("Info ") + r);
    }
    EXPECT_EQ(events.state(), tv::ClientDataSet::State::Browse);
    auto &actions = dataSet("DSAcoesAnoCand3");
    ASSERT_EQ(actions.recordCount(), 3);
    EXPECT_EQ(actions.valueAt(2, actions.fieldIndex(u8("EAcoesDesenvolver"))).toString(), u8("Ação 3"));
    EXPECT_EQ(actions.valueAt(2, actions.fieldIndex(u8("EObjetivos"))).toString(), u8("Objetivos 3"));
    EXPECT_EQ(actions.valueAt(1, actions.fieldIndex(u8("EAno"))).toInt(), kAno + 1);
    EXPECT_DOUBLE_EQ(actions.valueAt(0, actions.fieldIndex(u8("EOrcamento"))).toDouble(), 1500.75);
    EXPECT_EQ(dataSet("DSParticipaPromovCM2").recordCount(), 3);
    EXPECT_EQ(dataSet("DSOutros4").recordCount(), 2);
    EXPECT_TRUE(radio("EOutrosS").checked());

    EXPECT_EQ(memo("EJustificacao").text(), u8("Primeira linha\r\nSegunda"));
    EXPECT_EQ(memo("EJustificacaoT3").text(), u8("Prova T3"));
    EXPECT_EQ(number("ECodigoT3").value(), 6);
    EXPECT_TRUE(radio("EValorc12").checked());
    EXPECT_EQ(memo("EJustificacaoi").text(), u8("Critério i"));
    // The document's path is the entity's folder joined with the stored file name.
    EXPECT_EQ(list(1).items(), QStringList{entityFolder() + u8("/Cartão NIF.pdf")});
    EXPECT_EQ(label("LInfo").text(), u8("Submissão efetuada pelo utilizador: 123456789 em: 05/03/2026 14:30:07"));

    // Everything given back; the grids stay read-only.
    for (const QString &name : toolbar())
        EXPECT_TRUE(get<tv::Component>(name).enabled()) << name.toStdString();
    EXPECT_TRUE(label("Label69").visible());
    EXPECT_FALSE(get<tv::ProgressBar>("PB").visible());
    EXPECT_TRUE(get<tv::Grid>("GDesenvAnoAnt1").readOnly());
    // The grids stay read-only while the entity user's own fields stay editable.
    EXPECT_FALSE(edit("ETipo1").readOnly());
}

// Every ending gives the toolbar and the sign-in button back; "Avaliações" only after a run that found the
// application; the back office's form ends read-only.
TEST_F(ImportTest, EveryEndingGivesTheToolbarBack)
{
    // Covers success, nothing found, a failed read, and a failure inside the error handler's own
    // reload, all for a back office user.
    struct Case
    {
        const char *what;
        const char *failOn; // "" for none
        int failAfter;
        bool otherNif; // the entity record names another NIF: nothing is found for it
        bool escapes;  // the handler's own reload fails: the error box shows it
        bool evaluations;
        QString message;
    };
    const Case cases[] = {
        {"found", "", 0, false, false, true, kConcluida},
        {"nothing found", "", 0, true, false, false, kSemDados},
        {"failure mid-run", "LeAtividades_A_Desenvolver", 0, false, false, false, kErro},
        {"failure of the reload as well", "LeEntidade|", 0, false, true, false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        scriptApplication();
        signInBackOffice();
        if (c.otherNif)
            answer("LeEntidade|123456789",
                   rec({{"nif", u8("500000000")}, {"nomeentidade", u8("Outra")}, {"tipoentidade", u8("N")}}));
        fail(QString::fromUtf8(c.failOn), c.failAfter);
        dialogs.clear();

        // runImport returns false only when the handler's reload fails too and the error box shows
        // the escape.
        EXPECT_EQ(runImport(), !c.escapes);
        ASSERT_FALSE(shown().isEmpty());
        if (c.escapes)
            EXPECT_TRUE(dialogs.shown.back().kind == tv::MessageKind::Error) << shown().join(u'\n').toStdString();
        else
            EXPECT_TRUE(shown().back().startsWith(c.message)) << shown().back().toStdString();
        for (const QString &name : toolbar()) {
            // Image3a and Label1 come back only when the application was found; every other
            // toolbar entry comes back in each case.
            const bool expected = (name != u8("Image3a") && name != u8("Label1")) || c.evaluations;
            EXPECT_EQ(get<tv::Component>(name).enabled(), expected) << name.toStdString();
        }
        EXPECT_FALSE(get<tv::ProgressBar>("PB").visible());
        EXPECT_FALSE(label("Label69").visible());
        // The back office form ends read-only: ENIF locked and RB1 disabled, with Label69 hidden,
        // unlike the entity user's ending.
        EXPECT_TRUE(edit("ENIF").readOnly());
        EXPECT_FALSE(radio("RB1").enabled());
        EXPECT_FALSE(form->import().running());
        // SoLeitura(false) and TipoUser 0 undo the back office state so the next case starts
        // writable.
        fail(QString());
        form->clearing().SoLeitura(false);
        form->TipoUser = 0;
        form->clearing().LimpaTudo();
    }
}

TEST_F(ImportTest, ProgressStepsFollowWhatWasFound)
{
    struct Case
    {
        const char *what;
        bool everything;
        int steps;
    };
    // Everything: two modality steps, work spaces, three lists, justification, other supports, budget, twelve
    // criteria, eight modalities, refresh, eleven single lists and the three several-document lists (T002 with
    // three documents): 47, the bar held full at 44.
    const Case cases[] = {{"everything", true, 47}, {"only the submission record", false, 31}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearAnswers();
        dialogs.clear();
        if (c.everything) {
            scriptApplication();
            // A second T002 record plus its file gives T002 the three documents counted in the 47.
            answer("LeDocumentos|123456789|T002|2026|2", rec({{"nomeficheiro", u8("Estatutos_2.pdf")}}));
            file(u8("T002"), u8("Estatutos_2.pdf"), QByteArray("estatutos 2"));
            // Kind E with j to l answered makes the facility criteria part of the full run.
            for (QChar x : u8("jkl"))
                answer(u8("LeAuto_Avaliacao|123456789|") + x + u8("|2026"), rec({{"valor", u8("1")}}));
            signInEntity(QLatin1Char('E'));
        } else {
            answer("LeEntidade|123456789", rec({{"nif", kNif}, {"tipoentidade", u8("N")}}));
            answer("leSubmissoes|123456789|2026", rec({{"data", u8("05-03-2026 00:00:00")}, {"utilizador", kNif}}));
            signInEntity();
        }
        // With the bar's maximum at 44 the 47 steps overrun it, and the check below expects the
        // value held at 44.
        get<tv::ProgressBar>("PB").setMax(44);
        ASSERT_TRUE(runImport());
        EXPECT_EQ(shown(), QStringList{kConcluida});
        EXPECT_EQ(steps(), c.steps);
        if (c.everything) {
            EXPECT_EQ(get<tv::ProgressBar>("PB").value(), 44);
        }
    }
}

TEST_F(ImportTest, SubmissionLineShowsTheTrimmedUserAndTheDateTime)
{
    struct Case
    {
        const char *data;
        const char *shown;
    };
    // A midnight time is dropped from the line; a year-first date is read too and shown day first.
    const Case cases[] = {
        {"05-03-2026 14:30:07", "05/03/2026 14:30:07"},
        {"31-12-2025 00:00:00", "31/12/2025"},
        {"2026-01-02 09:05:00", "02/01/2026 09:05:00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.data);
        scriptApplication();
        answer("leSubmissoes|123456789|2026", rec({{"data", u8(c.data)}, {"utilizador", u8(" 123456789      ")}}));
        signInEntity();
        ASSERT_TRUE(runImport());
        EXPECT_EQ(label("LInfo").text(), u8("Submissão efetuada pelo utilizador: 123456789 em: ") + u8(c.shown));
    }
}

TEST_F(ImportTest, NothingFoundReloadsTheEntityAndSaysSo)
{
    scriptApplication();
    // The entity record names another tax number: every read of the run asks for that one and finds nothing.
    answer("LeEntidade|123456789", rec({{"nif", u8("500000000")}, {"nomeentidade", u8("Outra")}}));
    signInEntity();
    ASSERT_TRUE(runImport());
    EXPECT_EQ(shown(), QStringList{kSemDados});
    // Two entity reads: the run's own and the reload that follows finding nothing.
    EXPECT_EQ(callsOf(u8("LeEntidade")), 2);
    // All 50 indicators are still read before the run decides nothing was found.
    EXPECT_EQ(callsOf(u8("LeApoio_Financeiro")), 50);
    EXPECT_FALSE(concluded());
    // Image3a stays closed after nothing was found, while Label1 stays enabled for an entity user,
    // unlike the back office ending.
    EXPECT_FALSE(get<tv::Component>("Image3a").enabled());
    EXPECT_TRUE(get<tv::Component>("Label1").enabled()); // the caption of "Novo" for an entity user
}
