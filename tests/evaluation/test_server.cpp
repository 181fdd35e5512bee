// The evaluation against KZQAppServer on loopback: "Avaliações" on the main form opens the grid form, which loads
// the configuration and the saved items, scores them, saves them and reads them back; the close question, the
// read-only view of another year, the item editor and the printed grid.
#include "../report/pdftools.h"
#include "common/UCaixaConfirma.h"
#include "evaluation/UAvaliacaoCandidaturas.h"
#include "evaluation/UConfGrelhasAvaliacao.h"
#include "evaluation/evaluationreport.h"
#include "mainform/TTabbedForm.h"
#include "platform/soap/transport.h"
#include "platform/text/environment.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guard.h"
#include "platform/xml/record.h"
#include "server/endpoint/formats.h"
#include "server/testserver.h"
#include "service/clientsettings.h"
#include "service/kzqdata.h"
#include "service/operations.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Every component name, expected text and server key passes through this UTF-8 helper.
QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

// These are the entity and the office account created in SetUp. kNif is also shown in the form's
// heading and is the key under which saved items are read back.
const QString kNif = u8("123456789");
const QString kName = u8("Associação Um");
const QString kOffice = u8("servicos");
const QString kOfficePwd = u8("servicos1");

// The current year comes from the environment. Opening this year gives the editable form; other
// years give the read-only view or a refusal.
int thisYear()
{
    return tv::env().today().year();
}

class EvaluationServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // prog holds the settings file and the logo, and docs is the documents folder. The server
        // keeps its data in a separate data folder in the same temporary directory.
        for (const char *d : {"prog", "docs"})
            ASSERT_TRUE(QDir(m_root.path()).mkpath(u8(d)));
        m_server = std::make_unique<kzq::TestServer>(m_root.filePath(u8("data")));
        tv::env().setProgramFolder(m_root.filePath(u8("prog")));
        tv::env().setDocumentsFolder(m_root.filePath(u8("docs")));
        tv::env().setDecimalSeparator(QLatin1Char(','));
        QFile ini(m_root.filePath(u8("prog/TessariaVavevide.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // All three service entries point at the loopback server, so whichever environment the
        // client picks, it reaches the test server.
        ini.write(u8("[Services]\nDevelopment=%1\nTest=%1\nProduction=%1\n").arg(m_server->baseUrl()).toUtf8());
        ini.close();
        m_server->createAccount(kOffice, kOffice, 2, kOfficePwd);
        m_server->createEntity(kNif, kName, u8("um@exemplo.pt"), u8("N"), u8("entidade1"));
        const auto s = tv::service::clientSettings();
        // The password is scrambled with the client settings' multiplier and addend before login.
        // An empty answer fails the setup.
        ASSERT_FALSE(
            tv::GetIKZQData()->login(kOffice, kzq::scramblePassword(kOfficePwd, s.multiplier, s.addend)).isEmpty());

        m_main = std::make_unique<TTabbedForm>();
        // Each global is pointed at the fixture's instance, so code that goes through the globals
        // works on these forms. TearDown nulls them before the forms are destroyed.
        TabbedForm = m_main.get();
        m_main->FormCreate(*m_main);
        m_eval = std::make_unique<TFAvaliacaoCandidaturas>();
        FAvaliacaoCandidaturas = m_eval.get();
        m_editor = std::make_unique<TFConfGrelhasAvaliacao>();
        FConfGrelhasAvaliacao = m_editor.get();
        m_box = std::make_unique<TFCaixaConfirma>();
        FCaixaConfirma = m_box.get();
        // The confirmation box writes its answer into the main form's vSim.
        m_box->setAnswerTarget(&m_main->vSim);

        // Modal forms are driven here instead of waiting for a user. For the confirmation box, the
        // question text is recorded and the front answer is consumed; an empty queue means "Não".
        // The evaluation form is counted, the scenario runs, and then the form is closed. Any
        // other form is closed at once.
        tv::app().setModalDriver([this](tv::Form &form) {
            if (&form == m_box.get()) {
                questions << m_box->LTexto.text();
                const bool yes = !answers.empty() && answers.front();
                if (!answers.empty())
                    answers.pop_front();
                (yes ? m_box->BSim : m_box->BNao).click();
            } else if (&form == m_eval.get()) {
                ++shown;
                if (scenario)
                    scenario(*m_eval);
                // Leaves with "Sair"; a close that fails (a save refused) is retried with "Não".
                while (form.visible()) {
                    // When a close throws, false is put at the front of answers, so the next save
                    // question gets "Não" instead of repeating the refused save.
                    if (!tv::guard([this] { m_eval->Image17Click(); }))
                        answers.push_front(false);
                }
            } else {
                form.close();
            }
        });
    }
    void TearDown() override
    {
        // The modal driver and the call handler are cleared first, so nothing that runs while the
        // forms are destroyed reaches the fixture's lambdas. The server is destroyed last, after
        // every form that might call it.
        tv::app().setModalDriver({});
        tv::service::setCallHandler({});
        FConfGrelhasAvaliacao = nullptr;
        FAvaliacaoCandidaturas = nullptr;
        FCaixaConfirma = nullptr;
        TabbedForm = nullptr;
        m_box.reset();
        m_editor.reset();
        m_eval.reset();
        m_main.reset();
        m_server.reset();
    }

    // The item configurations shared by every entity.
    void configure(const QString &key, const QString &desc, const QString &weight, const QString &legend)
    {
        // An empty string from the update means success; any other text is the server's error.
        ASSERT_EQ(tv::GetIKZQData()->AtualizaConfig_Grelhas_Avaliacao(key, desc, weight, legend), QString());
    }
    // The main form as the entity list and the import leave it, then "Avaliações".
    void open(const char *radio, const char *kind, int year, const char *duration = "EAnosCandidatura2")
    {
        // The radio button picks the modality, and the kind says whether the entity has a
        // facility. RB1 with "N" gives the AM grid without a facility, and RB3 with "E" gives the
        // AT grid with one. The duration radio sets the years in the heading.
        m_main->get<tv::RadioButton>(u8(radio)).setChecked(true);
        m_main->cTipoEntidade = u8(kind);
        m_main->get<tv::Label>(u8("LContribuinte")).setText(kNif);
        m_main->get<tv::Label>(u8("LEntidade")).setText(kName);
        m_main->vAno = qint16(year);
        m_main->get<tv::RadioButton>(u8(duration)).setChecked(true);
        // The result of tv::guard is ignored here; tests check shown and the dialog texts to tell
        // whether the form opened.
        tv::guard([this] { m_main->Image3aClick(); });
    }
    std::optional<tv::xml::Record> saved(const QString &key, int year)
    {
        // The tests treat an empty optional as no saved item for that key and year.
        return tv::xml::Record::parse(tv::GetIKZQData()->LeGrelhas_Avaliacao(kNif, key, year));
    }
    static void type(TFAvaliacaoCandidaturas &f, const QString &box, const QString &typed)
    {
        // Focus moves to general item l's box to leave the typed one. Unlike the scoring tests, no
        // OnExit is set here, so this helper uses whatever exit handling the form sets up.
        auto &p = f.get<TPointsBox>(box);
        p.setFocus();
        p.userTyped(typed);
        f.get<tv::Component>(u8("ECGPontAtrib_AlinieL")).setFocus();
    }
    static QString text(TFAvaliacaoCandidaturas &f, const char *name) { return f.get<tv::Edit>(u8(name)).text(); }

    tv::ScopedEnvironment m_keep;
    // m_dialogs records every message text, the file requests and the previews, and answers file
    // dialogs with the paths pushed to files.
    tv::ScopedScriptedDialogs m_dialogs;
    QTemporaryDir m_root;
    std::unique_ptr<kzq::TestServer> m_server;
    std::unique_ptr<TTabbedForm> m_main;
    std::unique_ptr<TFAvaliacaoCandidaturas> m_eval;
    std::unique_ptr<TFConfGrelhasAvaliacao> m_editor;
    std::unique_ptr<TFCaixaConfirma> m_box;
    // The modal driver runs this while the evaluation form is open; tests set it before calling
    // open.
    std::function<void(TFAvaliacaoCandidaturas &)> scenario;
    // Answers for the save questions, taken from the front; true means "Sim".
    std::deque<bool> answers;
    QStringList questions;
    // How many times the evaluation form has been shown modally.
    int shown = 0;
};

TEST_F(EvaluationServer, CurrentYearScoresSavesAndLoadsBack)
{
    // Weights 20 and 30 make the general total 50 %. With N 5, points 3 and 5 give 12 + 30 = 42,
    // and AM item a's 2 points give 50 × 2 / 5 = 20. The final row adds 50 % + 50 % = 100 % and 42
    // + 20 = 62.
    configure(u8("CGA_AM_SGE_A"), u8("Qualidade artística"), u8("20"), u8("0 - nada\r\n5 - muito"));
    configure(u8("CGA_AM_SGE_B"), u8("Regularidade"), u8("30"), u8("-"));
    configure(u8("CEA_AM_SGE_A"), u8("Formação musical"), u8("50"), u8("-"));
    scenario = [](TFAvaliacaoCandidaturas &f) {
        EXPECT_TRUE(f.editable());
        EXPECT_EQ(f.LRefEntidade.text(), u8("NOME: Associação Um     NIF: 123456789"));
        EXPECT_EQ(f.LCabMapa.text(), u8(" PARA ATIVIDADE PERMANENTE PARA %1 A %2 - TESSARIA VAVEVIDE GERAL")
                                         .arg(thisYear())
                                         .arg(thisYear() + 1));
        EXPECT_TRUE(f.get<tv::TabItem>(u8("TBCEA_AM_SGE")).visible());
        EXPECT_FALSE(f.get<tv::TabItem>(u8("TBCEA_AM_CGE")).visible());
        EXPECT_FALSE(f.get<tv::TabItem>(u8("TBCEA_AT_SGE")).visible());
        EXPECT_FALSE(f.get<tv::Component>(u8("GBCGA_J")).visible());
        EXPECT_EQ(f.get<tv::Label>(u8("Label50")).text(), u8("Escala de avaliação (cumulativamente):"));
        EXPECT_EQ(f.get<tv::Label>(u8("L_CGA_Desc_Aline_a")).text(), u8("Qualidade artística"));
        EXPECT_EQ(f.get<tv::Label>(u8("L_CGA_EscAval_a")).text(), u8("0-5"));
        EXPECT_EQ(f.get<tv::Label>(u8("L_CEA_EscVal_c_AM_SGE")).text(), u8("0-5"));
        EXPECT_EQ(f.get<tv::Memo>(u8("M_CGA_Leg_Aline_a")).text(), u8("0 - nada\r\n5 - muito"));
        EXPECT_EQ(text(f, "ECGFatorPond_AlinieA"), u8("20"));
        EXPECT_EQ(text(f, "ECGA_TOT_FT_POND"), u8("50%"));
        type(f, u8("ECGPontAtrib_AlinieA"), u8("3"));
        type(f, u8("ECGPontAtrib_AlinieB"), u8("5"));
        type(f, u8("ECEA_AM_PontAtrib_AlinieA"), u8("2"));
        EXPECT_EQ(text(f, "ECGPontPond_AlinieA"), u8("12,0"));
        EXPECT_EQ(text(f, "ECGA_TOT_PONT_POND"), u8("42,0"));
        EXPECT_EQ(text(f, "ECEA_AM_TOT_PONT_POND"), u8("20,0"));
        EXPECT_EQ(text(f, "CF_TOTFINAL_CE_FT_POND"), u8("100%"));
        EXPECT_EQ(text(f, "CF_TOTFINAL_CE_PONT_POND"), u8("62,0"));
        // The save runs inside the scenario, so the single "Não" in answers only answers the close
        // question, which is asked once.
        EXPECT_TRUE(tv::guard([&] { f.GravaClick(); }));
    };
    answers = {false};
    open("RB1", "N", thisYear());
    ASSERT_EQ(shown, 1);
    EXPECT_TRUE(m_dialogs.texts().contains(u8("Dados guardados.")));
    EXPECT_EQ(questions, QStringList{u8("Deseja guardar a informação?")});

    // Nine general items and five specific ones were saved, as the form showed them.
    const auto a = saved(u8("CGA_AM_SGE_A"), thisYear());
    ASSERT_TRUE(a);
    // Each saved record carries the points, scale text, weight, description and legend as the form
    // showed them. General item j is hidden for this kind and has no record.
    EXPECT_EQ(a->text(u"pont_atrib"), u8("3"));
    EXPECT_EQ(a->text(u"escala_avaliacao"), u8("0-5"));
    EXPECT_EQ(a->text(u"fator_ponderacao"), u8("20"));
    EXPECT_EQ(a->text(u"desc_alinea"), u8("Qualidade artística"));
    EXPECT_EQ(a->text(u"legenda"), u8("0 - nada\r\n5 - muito"));
    EXPECT_TRUE(saved(u8("CGA_AM_SGE_I"), thisYear()));
    EXPECT_FALSE(saved(u8("CGA_AM_SGE_J"), thisYear()));
    EXPECT_TRUE(saved(u8("CEA_AM_SGE_E"), thisYear()));
    EXPECT_EQ(saved(u8("CEA_AM_SGE_A"), thisYear())->text(u"pont_atrib"), u8("2"));

    // The closed form is reset; the next opening loads the saved points with the current configuration.
    EXPECT_EQ(text(*m_eval, "ECGFatorPond_AlinieA"), u8("0"));
    EXPECT_EQ(m_eval->get<tv::Label>(u8("L_CGA_Desc_Aline_a")).text(), u8("a)"));
    // Only item b's configuration changes between the two openings. The reopened form shows the
    // saved points with the new description and recomputes the same 62.
    configure(u8("CGA_AM_SGE_B"), u8("Regularidade das atividades"), u8("30"), u8("-"));
    scenario = [](TFAvaliacaoCandidaturas &f) {
        EXPECT_EQ(f.get<TPointsBox>(u8("ECGPontAtrib_AlinieA")).text(), u8("3"));
        EXPECT_EQ(f.get<tv::Label>(u8("L_CGA_Desc_Aline_b")).text(), u8("Regularidade das atividades"));
        EXPECT_EQ(text(f, "CF_TOTFINAL_CE_PONT_POND"), u8("62,0"));
    };
    answers = {false};
    open("RB1", "N", thisYear());
    EXPECT_EQ(shown, 2);
}

TEST_F(EvaluationServer, CloseQuestionSavesOnlyOnSim)
{
    // RB3 with kind "E" is theatre with a facility, where general item k is shown. Weight 40 at 4
    // points of 5 gives 32.
    configure(u8("CGA_AT_CGE_K"), u8("Gestão do equipamento"), u8("40"), u8("-"));
    scenario = [](TFAvaliacaoCandidaturas &f) {
        EXPECT_TRUE(f.get<tv::Component>(u8("GBCGA_K")).visible());
        EXPECT_TRUE(f.get<tv::TabItem>(u8("TBCEA_AT_CGE")).visible());
        EXPECT_EQ(f.get<tv::Label>(u8("Label59")).text(), u8("Escala de avaliação (cumulativamente):"));
        EXPECT_EQ(f.LTipoCandidatura.text(), u8("ENTIDADES COM GESTÃO DE EQUIPAMENTOS CULTURAIS MUNICIPAIS"));
        type(f, u8("ECGPontAtrib_AlinieK"), u8("4"));
        EXPECT_EQ(text(f, "CF_TOTFINAL_CE_PONT_POND"), u8("32,0"));
    };
    answers = {false};
    // The one-year duration puts a single year in the heading.
    open("RB3", "E", thisYear(), "EAnosCandidatura1");
    EXPECT_EQ(m_eval->LCabMapa.text(),
              u8(" PARA ATIVIDADE PERMANENTE PARA %1 - ENTIDADES COM GESTÃO DE EQUIPAMENTOS CULTURAIS MUNICIPAIS")
                  .arg(thisYear()));
    EXPECT_FALSE(saved(u8("CGA_AT_CGE_K"), thisYear())); // "Não": nothing sent

    // This opening uses the default two-year duration. "Sim" at the close saves every item of the
    // grid, including items at 0 points such as general l and specific g.
    answers = {true};
    open("RB3", "E", thisYear());
    // "Sim": twelve general and seven specific items.
    ASSERT_TRUE(saved(u8("CGA_AT_CGE_K"), thisYear()));
    EXPECT_EQ(saved(u8("CGA_AT_CGE_K"), thisYear())->text(u"pont_atrib"), u8("4"));
    EXPECT_TRUE(saved(u8("CGA_AT_CGE_L"), thisYear()));
    EXPECT_TRUE(saved(u8("CEA_AT_CGE_G"), thisYear()));
    // Each opening asked exactly one question.
    EXPECT_EQ(questions.size(), 2);
}

TEST_F(EvaluationServer, RefusedItemKeepsTheFormOpenAndUnchanged)
{
    // The first "Sair" is answered "Sim", and the save fails on item d's 250-character
    // description. The form stays open and keeps the typed 2. Resetting answers to "Não" lets the
    // driver close it afterwards without trying the save again.
    scenario = [this](TFAvaliacaoCandidaturas &f) {
        type(f, u8("ECGPontAtrib_AlinieA"), u8("2"));
        f.get<tv::Label>(u8("L_CGA_Desc_Aline_d")).setText(QString(250, QLatin1Char('x'))); // the server refuses it
        answers = {true};
        EXPECT_FALSE(tv::guard([&] { f.Image17Click(); }));
        EXPECT_TRUE(f.visible());
        EXPECT_EQ(f.get<TPointsBox>(u8("ECGPontAtrib_AlinieA")).text(), u8("2"));
        EXPECT_FALSE(m_dialogs.texts().contains(u8("Dados guardados.")));
        answers = {false};
    };
    open("RB1", "N", thisYear());
    EXPECT_FALSE(m_eval->visible());
    EXPECT_TRUE(saved(u8("CGA_AM_SGE_C"), thisYear())); // the items before the refused one stay saved
    // The refused item d and item e after it are both absent: saving goes in letter order and
    // stops at the refusal.
    EXPECT_FALSE(saved(u8("CGA_AM_SGE_D"), thisYear()));
    EXPECT_FALSE(saved(u8("CGA_AM_SGE_E"), thisYear()));
    // Two questions were asked: the refused close and the final one.
    EXPECT_EQ(questions.size(), 2);
}

TEST_F(EvaluationServer, OtherYearsAreReadOnlyOrRefused)
{
    // Without a saved evaluation for a past year, the form is never shown, only a message.
    const int past = thisYear() - 1;
    answers = {false};
    open("RB1", "N", past);
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(m_dialogs.texts().contains(u8("Esta entidade não tem avaliações para este ano.")));

    // Saved with a scale of 4 that the settings no longer have.
    ASSERT_EQ(tv::GetIKZQData()->InserirGrelhas_Avaliacao(kNif, past, u8("CGA_AM_SGE_A"), u8("0-4"), u8("Antiga"), 25,
                                                          4, u8("lenda")),
              QString());
    // The past year is shown as saved and locked: the editor button is hidden and the box is
    // read-only. The score uses the saved scale 4, giving 25 × 4 / 4 = 25, while the current N of
    // 5 would give 20.
    scenario = [](TFAvaliacaoCandidaturas &f) {
        EXPECT_FALSE(f.editable());
        auto &p = f.get<TPointsBox>(u8("ECGPontAtrib_AlinieA"));
        EXPECT_TRUE(p.readOnly());
        EXPECT_FALSE(f.get<tv::Component>(u8("B_CGA_Aline_a")).visible());
        EXPECT_EQ(f.get<tv::Label>(u8("L_CGA_Desc_Aline_a")).text(), u8("Antiga"));
        EXPECT_EQ(f.get<tv::Label>(u8("L_CGA_EscAval_a")).text(), u8("0-4"));
        EXPECT_EQ(p.text(), u8("4"));
        EXPECT_EQ(text(f, "ECGPontPond_AlinieA"), u8("25,0")); // scored on the saved scale
        // Leaving the read-only box keeps the saved 4.
        f.ECGPontAtrib_AlinieExit(&p);
        EXPECT_EQ(p.text(), u8("4"));
    };
    answers = {false};
    open("RB1", "N", past);
    EXPECT_EQ(shown, 1);
}

TEST_F(EvaluationServer, ItemEditorStoresTheConfigurationAndUpdatesTheGrid)
{
    configure(u8("CGA_AM_SGE_A"), u8("Qualidade"), u8("20"), u8("leg a"));
    configure(u8("CGA_AM_SGE_B"), u8("Regularidade"), u8("30"), u8("leg b"));
    // After B gets 5 points, the editor raises its weight to 40. The general weight total becomes
    // 20 + 40 = 60 %, and the final score is 40 × 5 / 5 = 40 because A has no points.
    scenario = [this](TFAvaliacaoCandidaturas &f) {
        type(f, u8("ECGPontAtrib_AlinieB"), u8("5"));
        TFConfGrelhasAvaliacao &ed = *m_editor;
        f.get<tv::Image>(u8("B_CGA_Aline_a")).click();
        EXPECT_TRUE(ed.visible());
        // Chave holds the full key of the item whose button was clicked.
        EXPECT_EQ(ed.Chave, u8("CGA_AM_SGE_A"));
        // A click on another item while the editor is open loads that item.
        f.get<tv::Image>(u8("B_CGA_Aline_b")).click();
        EXPECT_EQ(ed.Chave, u8("CGA_AM_SGE_B"));
        EXPECT_EQ(ed.alinea, u8("Alinea b)"));
        EXPECT_EQ(ed.EFatorPond.text(), u8("30"));
        EXPECT_EQ(ed.EDescAlinea.text(), u8("Regularidade"));
        EXPECT_EQ(ed.LIdentEntCand.text(), u8("TESSARIA VAVEVIDE GERAL\r\n\r\nAssociações de música\r\n"
                                              "CRITÉRIOS GERAIS DE AVALIAÇÃO - Alinea b)"));
        ed.EFatorPond.setText(u8("40"));
        ed.EDescAlinea.setText(u8("Regularidade anual"));
        ed.BCGOK.click();
        // OK stores the item, hides the editor and clears its fields, and the grid takes the new
        // weight and description.
        EXPECT_FALSE(ed.visible());
        EXPECT_EQ(ed.EDescAlinea.text(), QString());
        EXPECT_EQ(text(f, "ECGFatorPond_AlinieB"), u8("40"));
        EXPECT_EQ(f.get<tv::Label>(u8("L_CGA_Desc_Aline_b")).text(), u8("Regularidade anual"));
        EXPECT_EQ(text(f, "ECGA_TOT_FT_POND"), u8("60%"));
        EXPECT_EQ(text(f, "CF_TOTFINAL_CE_PONT_POND"), u8("40,0"));

        // The server refuses a weight above 100: the message, and the grid keeps its values.
        f.get<tv::Image>(u8("B_CEA_Aline_c_AM_SGE")).click();
        EXPECT_EQ(ed.Chave, u8("CEA_AM_SGE_C"));
        EXPECT_EQ(ed.EFatorPond.text(), u8("0")); // no configuration yet
        ed.EFatorPond.setText(u8("150"));
        ed.BCGOK.click();
        EXPECT_FALSE(ed.visible());
        const QStringList texts = m_dialogs.texts();
        ASSERT_FALSE(texts.isEmpty());
        // The refusal reaches the user as the last message, which starts with "Ocorreu um erro: ".
        EXPECT_TRUE(texts.back().startsWith(u8("Ocorreu um erro: "))) << texts.back().toStdString();
        EXPECT_EQ(text(f, "ECEA_AM_FatorPond_AlinieC"), u8("0"));
    };
    answers = {false};
    open("RB1", "N", thisYear());
    // Only the fields changed in the editor differ in the stored configuration; the legend keeps
    // "leg b".
    const auto conf = tv::xml::Record::parse(tv::GetIKZQData()->LeConfig_Grelhas_Avaliacao(u8("CGA_AM_SGE_B")));
    ASSERT_TRUE(conf);
    EXPECT_EQ(conf->text(u"fator_ponderacao"), u8("40"));
    EXPECT_EQ(conf->text(u"desc_alinea"), u8("Regularidade anual"));
    EXPECT_EQ(conf->text(u"legenda"), u8("leg b"));
}

TEST_F(EvaluationServer, ItemEditorOfTheFacilityGridWritesItsOwnBoxes)
{
    // RB5 with "E" opens the PV grid with a facility. The editor of item g writes that grid's own
    // weight box, not ECEA_PV_FatorPond_AlinieE, and the specific weight total shows 15 %.
    scenario = [this](TFAvaliacaoCandidaturas &f) {
        f.get<tv::Image>(u8("B_CEA_Aline_g_PV_CGE")).click();
        EXPECT_EQ(m_editor->Chave, u8("CEA_PV_CGE_G"));
        m_editor->EFatorPond.setText(u8("15"));
        m_editor->BCGOK.click();
        EXPECT_EQ(text(f, "ECEA_PV_CGE_FatorPond_AlinieG"), u8("15"));
        EXPECT_EQ(text(f, "ECEA_PV_FatorPond_AlinieE"), u8("0"));
        EXPECT_EQ(text(f, "CF_TOT_CE_FT_POND"), u8("15%"));
    };
    answers = {false};
    open("RB5", "E", thisYear());
    EXPECT_EQ(shown, 1);
}

TEST_F(EvaluationServer, ItemThatCouldNotBeReadIsNeverSavedOverTheSavedOne)
{
    // Item c is stored with 5 points first, so a later save could only replace it with what the
    // form holds.
    ASSERT_EQ(tv::GetIKZQData()->InserirGrelhas_Avaliacao(kNif, thisYear(), u8("CGA_AM_SGE_C"), u8("0-5"), u8("c)"), 0,
                                                          5, u8("-")),
              QString());
    // The read of item c fails once (the network drops); every other call reaches the server.
    bool failed = false;
    // Every call passes through this handler. Only the first read of item c throws, like a dropped
    // connection. Every other call is forwarded as a SOAP request to the server with default HTTP
    // settings.
    tv::service::setCallHandler([&](const tv::service::ServiceCall &call) {
        if (call.operation == u8("LeGrelhas_Avaliacao") && !failed) {
            for (const auto &p : call.params)
                if (p.name == u8("Tipo") && p.text == u8("CGA_AM_SGE_C")) {
                    failed = true;
                    throw tv::Error(u8("Ligação perdida"));
                }
        }
        tv::soap::CallRequest request{call.url, tv::service::interfaceNamespace(call.iface), call.operation,
                                      call.params, call.attachments};
        return tv::soap::call(request, tv::soap::HttpSettings{});
    });
    scenario = [this](TFAvaliacaoCandidaturas &f) {
        // After the failed read, the form reports the load as failed, shows 0 for c and refuses to
        // save, so the stored 5 cannot be replaced by that 0.
        EXPECT_TRUE(f.loadFailed());
        EXPECT_EQ(f.get<TPointsBox>(u8("ECGPontAtrib_AlinieC")).text(), u8("0"));
        EXPECT_FALSE(tv::guard([&] { f.GravaClick(); }));
        EXPECT_FALSE(m_dialogs.texts().contains(u8("Dados guardados.")));
    };
    // "Sim" is queued, but the close asks nothing, so it goes unused.
    answers = {true};
    open("RB1", "N", thisYear());
    EXPECT_TRUE(failed);
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(questions.isEmpty()); // the close does not offer the save
    bool told = false;
    // The message names the failed read and includes the error text from the handler.
    for (const QString &t : m_dialogs.texts())
        told = told ||
               (t.startsWith(u8("Não foi possível ler a avaliação guardada")) && t.contains(u8("Ligação perdida")));
    EXPECT_TRUE(told);
    // Item c still holds 5, and nothing else was saved, not even item a.
    EXPECT_EQ(saved(u8("CGA_AM_SGE_C"), thisYear())->text(u"pont_atrib"), u8("5"));
    EXPECT_FALSE(saved(u8("CGA_AM_SGE_A"), thisYear()));
}

TEST(EvaluationPages, ByModalityAndKind)
{
    using L = QList<int>;
    // Pages 1, 2 and 24 appear in every case here, and page 3 only for kind "E". The modality
    // chooses the pages in between.
    EXPECT_EQ(eval::evaluationPages(u8("M"), u8("N")), (L{1, 2, 4, 5, 24}));
    EXPECT_EQ(eval::evaluationPages(u8("M"), u8("E")), (L{1, 2, 3, 6, 7, 24}));
    EXPECT_EQ(eval::evaluationPages(u8("T"), u8("E")), (L{1, 2, 3, 12, 13, 24}));
    EXPECT_EQ(eval::evaluationPages(u8("C"), u8("E")), (L{1, 2, 3, 24}));
    EXPECT_EQ(eval::evaluationPages(u8("O"), u8("N")), (L{1, 2, 22, 24}));
    EXPECT_EQ(eval::evaluationPages(u8("P"), u8("E")), (L{1, 2, 3, 18, 19, 24}));
    EXPECT_EQ(eval::evaluationPages(u8("E"), u8("N")), (L{1, 2, 8, 9, 24}));
    // The dance grid has its own page, so its specific criteria are printed with the final classification.
    EXPECT_EQ(eval::evaluationPages(u8("D"), u8("N")), (L{1, 2, 23, 24}));
    EXPECT_EQ(eval::evaluationPages(u8("D"), u8("E")), (L{1, 2, 3, 24}));
}

TEST_F(EvaluationServer, PrintedGridAsPdf)
{
    // The test needs the PDF tools to be available on the machine.
    ASSERT_TRUE(pdftools::available());
    // The description and legend contain brackets, surrounding blanks and an empty line, all of
    // which the print cleans.
    configure(u8("CGA_AM_SGE_A"), u8("Qualidade [artística]"), u8("20"), u8("  0 - nada\r\n\r\n5 - [muito]  \r\n "));
    configure(u8("CEA_AM_SGE_B"), u8("Formação de músicos"), u8("50"), u8("-"));
    QImage logo(40, 40, QImage::Format_RGB32);
    logo.fill(QColor(200, 30, 30));
    ASSERT_TRUE(logo.save(m_root.filePath(u8("prog/Logo.png"))));
    const QString pdf = m_root.filePath(u8("grelha.pdf"));
    // The scripted save dialog answers with this path.
    m_dialogs.files.push_back(pdf);
    // Points 3 on general a (weight 20) and 4 on AM b (weight 50) give 12 and 40. The two clicks
    // produce one file request and one preview.
    scenario = [this](TFAvaliacaoCandidaturas &f) {
        type(f, u8("ECGPontAtrib_AlinieA"), u8("3"));
        type(f, u8("ECEA_AM_PontAtrib_AlinieB"), u8("4"));
        EXPECT_TRUE(tv::guard([&] { f.ImprimeClick(&f.Img2); }));
        // The form keeps the cleaned texts.
        EXPECT_EQ(f.get<tv::Label>(u8("L_CGA_Desc_Aline_a")).text(), u8("Qualidade (artística)"));
        EXPECT_EQ(f.get<tv::Memo>(u8("M_CGA_Leg_Aline_a")).text(), u8("0 - nada\r\n5 - (muito)"));
        EXPECT_TRUE(tv::guard([&] { f.ImprimeClick(&f.Image13); }));
    };
    answers = {false};
    open("RB1", "N", thisYear());
    // Only one of the clicks asks for a file. The request is a save dialog that proposes a name
    // built from the NIF, the .pdf extension and an overwrite prompt.
    ASSERT_EQ(m_dialogs.fileRequests.size(), 1u);
    const auto &req = m_dialogs.fileRequests.front();
    EXPECT_TRUE(req.save);
    EXPECT_EQ(req.fileName, u8("Grelha de avaliação da entidade ") + kNif);
    EXPECT_EQ(req.defaultExt, u8(".pdf"));
    EXPECT_EQ(req.filter, u8("pdf|*.pdf"));
    EXPECT_TRUE(req.overwritePrompt);
    EXPECT_TRUE(m_dialogs.texts().contains(u8("Criação do documento efetuada.")));
    ASSERT_TRUE(QFile::exists(pdf));
    // Music without a facility prints the five pages that evaluationPages gives for "M" and "N".
    EXPECT_EQ(pdftools::pages(pdf), 5);
    const auto all = pdftools::text(pdf);
    ASSERT_TRUE(all);
    const QString t = all->simplified();
    for (const char *expected :
         {"CÂMARA MUNICIPAL DE SELVORA", "GRELHA DE AVALIAÇÃO DAS CANDIDATURAS", "Associações de música",
          "NOME: Associação Um NIF: 123456789", "Qualidade (artística)", "5 - (muito)", "Formação de músicos",
          "CRITÉRIOS ESPECÍFICOS DE AVALIAÇÃO", "CLASSIFICAÇÃO FINAL", "Classificação final", "1/5", "5/5"})
        EXPECT_TRUE(t.contains(u8(expected))) << expected;
    // Page 2 carries the general subtotal (12,0 of 20 %) and the last page the final classification 52,0.
    const QString page2 = pdftools::text(pdf, 2, 2).value_or(QString()).simplified();
    EXPECT_TRUE(page2.contains(u8("Subtotal: Pontuação final dos critérios gerais após ponderação")));
    EXPECT_TRUE(page2.contains(u8("20% 12,0"))) << page2.toStdString();
    EXPECT_FALSE(page2.contains(u8("j)"))); // general item j is not this entity's
    // The final row adds 20 % + 50 % = 70 % and 12 + 40 = 52.
    const QString last = pdftools::text(pdf, 5, 5).value_or(QString()).simplified();
    EXPECT_TRUE(last.contains(u8("Classificação final 70% 52,0"))) << last.toStdString();
    // "Imprimir" shows the same pages in the preview.
    ASSERT_EQ(m_dialogs.previews.size(), 1u);
    EXPECT_EQ(m_dialogs.previews.front().pageTexts.size(), 5);
}

} // namespace

namespace {

TEST_F(EvaluationServer, DanceGridIsPrintedBeforeTheFinalClassification)
{
    // RB8 with "N" opens the dance grid, where 5 points of 5 on weight 60 give 60. The preview
    // holds the four pages of evaluationPages("D", "N"): the dance criteria third and the final
    // classification last.
    configure(u8("CEA_AD_SGE_A"), u8("Coreografia original"), u8("60"), u8("-"));
    scenario = [](TFAvaliacaoCandidaturas &f) {
        type(f, u8("ECEA_AD_PontAtrib_AlinieA"), u8("5"));
        EXPECT_TRUE(tv::guard([&] { f.ImprimeClick(&f.Image13); }));
    };
    answers = {false};
    open("RB8", "N", thisYear());
    ASSERT_EQ(m_dialogs.previews.size(), 1u);
    const QStringList pages = m_dialogs.previews.front().pageTexts;
    ASSERT_EQ(pages.size(), 4);
    EXPECT_TRUE(pages[2].contains(u8("Coreografia original")));
    EXPECT_TRUE(pages[2].contains(u8("Associações de dança")));
    EXPECT_TRUE(pages[3].contains(u8("CLASSIFICAÇÃO FINAL")));
    EXPECT_TRUE(pages[3].contains(u8("60,0")));
}

} // namespace

namespace {

TEST_F(EvaluationServer, ScaleBelowOneKeepsTheFormClosedWithAMessage)
{
    // Only the settings answer is replaced, with a scale of 0; every other call reaches the
    // server.
    tv::service::setCallHandler([&](const tv::service::ServiceCall &call) {
        if (call.operation == u8("leConfiguracoes"))
            return tv::service::textAnswer(u8("<configuracoes><escala_avaliacao>0</escala_avaliacao></configuracoes>"));
        tv::soap::CallRequest request{call.url, tv::service::interfaceNamespace(call.iface), call.operation,
                                      call.params, call.attachments};
        return tv::soap::call(request, tv::soap::HttpSettings{});
    });
    open("RB1", "N", thisYear());
    // With a scale below one, the form is never shown. A message explains why, and no question is
    // asked.
    EXPECT_EQ(shown, 0);
    EXPECT_FALSE(m_eval->visible());
    bool told = false;
    for (const QString &t : m_dialogs.texts())
        told = told || t.startsWith(u8("Não é possível calcular a avaliação"));
    EXPECT_TRUE(told);
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(EvaluationServer, PointsBoxesTakeTheScaleAsTheirMaximum)
{
    scenario = [](TFAvaliacaoCandidaturas &f) {
        // The scale comes from the server's settings and becomes the maximum of every points box.
        // In the current year the editor buttons are shown and the boxes are editable.
        EXPECT_EQ(f.vEscala, u8("5"));
        EXPECT_EQ(f.get<TPointsBox>(u8("ECEA_AM_PontAtrib_AlinieE")).max(), 5);
        EXPECT_EQ(f.get<TPointsBox>(u8("ECGPontAtrib_AlinieA")).max(), 5);
        EXPECT_TRUE(f.get<tv::Component>(u8("B_CGA_Aline_a")).visible());
        EXPECT_FALSE(f.get<TPointsBox>(u8("ECGPontAtrib_AlinieA")).readOnly());
    };
    answers = {false};
    open("RB1", "N", thisYear());
    EXPECT_EQ(shown, 1);
}

} // namespace

namespace {

TEST_F(EvaluationServer, HeadingYearsFollowTheDuration)
{
    const int y = thisYear();
    const struct
    {
        const char *checked; // nullptr: no duration checked
        QString years;
    } cases[] = {{"EAnosCandidatura1", QString::number(y)},
                 {"EAnosCandidatura2", QStringLiteral("%1 A %2").arg(y).arg(y + 1)},
                 {"EAnosCandidatura3", QStringLiteral("%1 A %2").arg(y).arg(y + 2)},
                 {nullptr, QStringLiteral("%1 A %2").arg(y).arg(y + 2)}};
    // All three duration radios are cleared before each case, so only the one the case names is
    // checked. With none checked, the heading spans three years, as with duration 3.
    for (const auto &c : cases) {
        for (int n = 1; n <= 3; ++n)
            m_main->get<tv::RadioButton>(QStringLiteral("EAnosCandidatura%1").arg(n)).setChecked(false);
        answers = {false};
        if (c.checked)
            open("RB6", "N", y, c.checked);
        else {
            // This branch sets only modality, kind and year. The NIF and name labels keep what
            // earlier cases set through open.
            m_main->get<tv::RadioButton>(u8("RB6")).setChecked(true);
            m_main->cTipoEntidade = u8("N");
            m_main->vAno = qint16(y);
            tv::guard([this] { m_main->Image3aClick(); });
        }
        EXPECT_EQ(m_eval->LCabMapa.text(),
                  QStringLiteral(" PARA ATIVIDADE PERMANENTE PARA ") + c.years + u8(" - TESSARIA VAVEVIDE GERAL"))
            << (c.checked ? c.checked : "none");
        // RB6 with kind "N" gives entity kind C and key CR, so the CR tab without a facility is
        // shown.
        EXPECT_EQ(m_eval->TipoEntidade, u8("C"));
        EXPECT_EQ(m_eval->vChaveTpEntidade, u8("CR"));
        EXPECT_TRUE(m_eval->get<tv::TabItem>(u8("TBCEA_CR_SGE")).visible());
    }
    EXPECT_EQ(shown, 4);
}

} // namespace

namespace {

TEST_F(EvaluationServer, LoadReadsTwelveGeneralAndEightSpecificLetters)
{
    QStringList calls;
    // Each call's operation and Tipo parameter are recorded, with Tipo left empty when the call
    // has none. The call is then forwarded unchanged.
    tv::service::setCallHandler([&](const tv::service::ServiceCall &call) {
        QString tipo;
        for (const auto &p : call.params)
            if (p.name == u8("Tipo"))
                tipo = p.text;
        calls << call.operation + u8(" ") + tipo;
        tv::soap::CallRequest request{call.url, tv::service::interfaceNamespace(call.iface), call.operation,
                                      call.params, call.attachments};
        return tv::soap::call(request, tv::soap::HttpSettings{});
    });
    answers = {false};
    open("RB2", "N", thisYear());
    ASSERT_EQ(shown, 1);
    // The probe of "Avaliações", the settings, then two reads per letter.
    ASSERT_EQ(calls.size(), 1 + 1 + 40);
    // The probe and the settings take calls 0 and 1. General letters a to l fill calls 2 to 25 in
    // pairs (read, then configuration), so l's configuration read is at 2 + 2 × 11 + 1 = 25. The
    // eight specific letters follow at 26 to 41.
    EXPECT_EQ(calls[0], u8("LeGrelhas_Avaliacao CGA_EF_SGE_A"));
    EXPECT_EQ(calls[1], u8("leConfiguracoes "));
    EXPECT_EQ(calls[2], u8("LeGrelhas_Avaliacao CGA_EF_SGE_A"));
    EXPECT_EQ(calls[3], u8("LeConfig_Grelhas_Avaliacao CGA_EF_SGE_A"));
    EXPECT_EQ(calls[25], u8("LeConfig_Grelhas_Avaliacao CGA_EF_SGE_L"));
    EXPECT_EQ(calls[26], u8("LeGrelhas_Avaliacao CEA_EF_SGE_A"));
    EXPECT_EQ(calls[41], u8("LeConfig_Grelhas_Avaliacao CEA_EF_SGE_H"));

    // The read-only view of a saved past year: one read per letter, no settings.
    ASSERT_EQ(tv::GetIKZQData()->InserirGrelhas_Avaliacao(kNif, thisYear() - 2, u8("CGA_EF_SGE_A"), u8("0-5"), u8("x"),
                                                          10, 1, u8("-")),
              QString());
    // The view of the saved year thisYear() - 2 reads each of the 20 letters once after the probe.
    // That makes 21 calls, none of them for the settings.
    calls.clear();
    answers = {false};
    open("RB2", "N", thisYear() - 2);
    ASSERT_EQ(shown, 2);
    EXPECT_EQ(calls.size(), 1 + 20);
    EXPECT_FALSE(calls.contains(u8("leConfiguracoes ")));
}

} // namespace
