// The back office's journey: the entity list, the import of the submitted application and its evaluation.
#include "backoffice/UEntidades.h"
#include "evaluation/UAvaliacaoCandidaturas.h"
#include "fixture.h"
#include "platform/ui/guard.h"

#include <QDir>
#include <QFileInfo>

using namespace journey;

namespace {

// Types points into a box of the grid and leaves it, as the user does.
void type(TFAvaliacaoCandidaturas &f, const QString &box, const QString &typed)
{
    auto &p = f.get<TPointsBox>(box);
    p.setFocus();
    p.userTyped(typed);
    f.get<tv::Component>(u"ECGPontAtrib_AlinieL"_s).setFocus();
}

} // namespace

TEST_F(JourneyTest, BackOfficeImportsAndEvaluatesTheSubmission)
{
    submitFirstApplication();
    if (HasFatalFailure())
        return;
    const QStringList submitted = snapshotApplication(f(), false);
    dialogs.answers.push_back(true);
    ASSERT_TRUE(press(u"BInicioSessao"_s));

    // The items the municipality configured for the music grid.
    ASSERT_TRUE(signInAs(u"admin"_s, u"admin123"_s));
    ASSERT_EQ(tv::GetIKZQData()->AtualizaConfig_Grelhas_Avaliacao(u"CGA_AM_SGE_A"_s, u"Qualidade artística"_s, u"20"_s,
                                                                  u"0 - nada\r\n5 - muito"_s),
              QString());

    // The back office in a fresh program.
    startProgram();
    loginUser = kBackOffice;
    loginPwd = kBackOfficePwd;
    boxAnswers = {true};
    firstShow();
    ASSERT_TRUE(f().cSessaoIniciada);
    ASSERT_TRUE(f().uBO);
    EXPECT_EQ(label(u"Label6"_s).text(), u"Entidades"_s);

    // "Entidades": the entity in the list of this year, picked; then its submission imported.
    QList<QStringList> rows;
    onForm = [&](tv::Form &form) {
        if (&form != FEntidades)
            return;
        rows = FEntidades->VisibleRows();
        auto &ds = FEntidades->CLSEntidades.dataSet();
        for (ds.first(); !ds.eof() && ds.text(u"NIF"_s) != kNif;)
            ds.next();
        ASSERT_FALSE(ds.eof());
        FEntidades->Button1.click();
    };
    ASSERT_TRUE(press(u"Image6a"_s)) << dialogs.texts().join(u"|"_s).toStdString();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].mid(0, 2), (QStringList{kNif, kEntity}));
    EXPECT_FALSE(rows[0][3].isEmpty()); // last submission
    EXPECT_EQ(rows[0][4], u"N"_s);
    EXPECT_EQ(label(u"LContribuinte"_s).text(), kNif);
    EXPECT_EQ(differences(snapshotApplication(f(), false), submitted), QStringList());
    // The documents come back under the names the submission gave them on the server (the extension kept).
    EXPECT_EQ(get<tv::ListBox>(u"ListBox1"_s).count(), 1);
    EXPECT_TRUE(get<tv::ListBox>(u"ListBox1"_s).items().value(0).endsWith(u"Número de Identificação Fiscal.pdf"_s));
    EXPECT_TRUE(f().get<tv::Edit>(u"ENomeEntidade"_s).readOnly());

    // "Abrir pasta": the entity's folder of the year, where the import put the documents.
    const QString folder = workingFolder() + kNif;
    ASSERT_TRUE(press(u"Image5a"_s));
    EXPECT_EQ(dialogs.folders, QStringList{folder});
    EXPECT_EQ(QDir::toNativeSeparators(QFileInfo(get<tv::ListBox>(u"ListBox1"_s).items().value(0)).absolutePath()),
              folder);

    // The application as submitted, previewed for the back office ("Imprimir").
    dialogs.previews.clear();
    ASSERT_TRUE(press(u"Image4"_s)) << dialogs.texts().join(u"|"_s).toStdString();
    ASSERT_EQ(dialogs.previews.size(), 1u);
    const QString application = dialogs.previews.front().pageTexts.join(u"\n"_s);
    for (const QString &t : {kEntity, u"PT50000201231234567890154"_s, u"Evento 2 de DSParticipaPromovCM2"_s})
        EXPECT_TRUE(application.contains(t)) << t.toStdString();

    // "Avaliações" is open to the back office once the import has completed.
    EXPECT_TRUE(get<tv::Component>(u"Image3a"_s).enabled());
    EXPECT_EQ(label(u"Label1"_s).text(), u"Avaliações"_s);

    // "Avaliações": score, save, close; open again: the scores are back.
    onForm = [&](tv::Form &form) {
        if (&form != FAvaliacaoCandidaturas)
            return;
        auto &ev = *FAvaliacaoCandidaturas;
        EXPECT_EQ(ev.LRefEntidade.text(), u"NOME: "_s + kEntity + u"     NIF: "_s + kNif);
        EXPECT_EQ(ev.get<tv::Label>(u"L_CGA_Desc_Aline_a"_s).text(), u"Qualidade artística"_s);
        EXPECT_EQ(ev.get<tv::Label>(u"L_CGA_EscAval_a"_s).text(), u"0-20"_s); // the settings' scale
        EXPECT_EQ(ev.get<tv::Edit>(u"ECGFatorPond_AlinieA"_s).text(), u"20"_s);
        type(ev, u"ECGPontAtrib_AlinieA"_s, u"3"_s);
        EXPECT_EQ(ev.get<tv::Edit>(u"ECGPontPond_AlinieA"_s).text(), u"3,0"_s);
        EXPECT_TRUE(tv::guard([&] { ev.GravaClick(); }));
    };
    boxAnswers = {false}; // "Deseja guardar a informação?" on close: already saved
    ASSERT_TRUE(press(u"Image3a"_s)) << dialogs.texts().join(u"|"_s).toStdString();
    EXPECT_TRUE(dialogs.texts().contains(u"Dados guardados."_s));
    const auto saved =
        read([&](const tv::IKZQData &d) { return d.LeGrelhas_Avaliacao(kNif, u"CGA_AM_SGE_A"_s, m_year); });
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->text(u"pont_atrib"), u"3"_s);

    QString reopened;
    dialogs.previews.clear();
    onForm = [&](tv::Form &form) {
        if (&form != FAvaliacaoCandidaturas)
            return;
        reopened = FAvaliacaoCandidaturas->get<TPointsBox>(u"ECGPontAtrib_AlinieA"_s).text();
        // The printed grid, previewed.
        EXPECT_TRUE(tv::guard([&] { FAvaliacaoCandidaturas->ImprimeClick(&FAvaliacaoCandidaturas->Image13); }));
        // A new score, kept by "Sim" to the close question.
        type(*FAvaliacaoCandidaturas, u"ECGPontAtrib_AlinieA"_s, u"4"_s);
    };
    boxQuestions.clear();
    boxAnswers = {true};
    ASSERT_TRUE(press(u"Image3a"_s));
    EXPECT_EQ(reopened, u"3"_s);
    EXPECT_EQ(boxQuestions, QStringList{u"Deseja guardar a informação?"_s});
    const auto rescored =
        read([&](const tv::IKZQData &d) { return d.LeGrelhas_Avaliacao(kNif, u"CGA_AM_SGE_A"_s, m_year); });
    ASSERT_TRUE(rescored);
    EXPECT_EQ(rescored->text(u"pont_atrib"), u"4"_s);
    ASSERT_EQ(dialogs.previews.size(), 1u);
    const QString printed = dialogs.previews.front().pageTexts.join(u"\n"_s);
    EXPECT_TRUE(printed.contains(kEntity)) << printed.left(400).toStdString();
    EXPECT_TRUE(printed.contains(u"Qualidade artística"_s));

    // The back office signs out: the form is cleared and unlocked; the association signs in at the same desk.
    dialogs.answers.push_back(true);
    ASSERT_TRUE(press(u"BInicioSessao"_s));
    EXPECT_FALSE(f().cSessaoIniciada);
    EXPECT_FALSE(f().uBO);
    EXPECT_EQ(text(u"ENomeEntidade"_s), QString());
    EXPECT_FALSE(get<tv::Edit>(u"ENomeEntidade"_s).readOnly());
    loginUser = kNif;
    loginPwd = kPassword;
    boxQuestions.clear();
    boxAnswers = {true};
    ASSERT_TRUE(press(u"BInicioSessao"_s));
    ASSERT_TRUE(f().cSessaoIniciada);
    EXPECT_EQ(f().TipoUser, 0);
    EXPECT_EQ(text(u"ENomeEntidade"_s), kEntity);
    EXPECT_FALSE(get<tv::Edit>(u"ENomeEntidade"_s).readOnly());
    EXPECT_EQ(label(u"Label6"_s).text(), u"Submeter"_s);
    EXPECT_TRUE(get<tv::Component>(u"Image6"_s).visible() && get<tv::Component>(u"Image6"_s).enabled());
    EXPECT_FALSE(get<tv::Component>(u"Image3a"_s).visible());
    dialogs.answers.push_back(true);
    ASSERT_TRUE(press(u"BInicioSessao"_s));

    // Leaving after the association's session: the save offer again (answered "Não").
    boxQuestions.clear();
    boxAnswers = {false};
    ASSERT_TRUE(press(u"Image10"_s));
    ASSERT_EQ(boxQuestions.size(), 1);
    EXPECT_TRUE(boxQuestions[0].startsWith(u"Aconselhamos que efetue a gravação"_s));
    EXPECT_FALSE(f().visible());
    EXPECT_FALSE(QFileInfo::exists(workingFolder() + u"0.rcv"_s));
}
