// What a run that goes wrong leaves: an entity user's form exactly as it was before the run (unsaved work
// included, also in the next auto-save), and a submission line whose date the client cannot read shown as it came.
#include "fixture.h"

#include "common/TSaveStateHelper.h"
#include "mainform/form/clearing.h"
#include "mainform/form/datafiles.h"
#include "platform/soap/soaperror.h"
#include "service/operations.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

using namespace imptest;

namespace {

const QString kErro = u8("Ocorreu um erro ao importar: ");
const QString kNadaAlterado =
    u8("\r\nA importação não foi efetuada: o formulário ficou como estava antes de importar.");

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(ImportTest, AFailedRunGivesTheEntityUsersFormBackWhole)
{
    struct Case
    {
        const char *what;
        const char *failOn; // the call that fails as a lost connection does
        int after;          // good calls of that kind before it
        const char *badKey; // or the call whose answer is scripted bad
        const char *badAnswer;
    };
    const Case cases[] = {
        {"section 1, the modality", "LeModalidade_Candidatura", 0, nullptr, nullptr},
        {"section 5, an action row", "LeAtividades_A_Desenvolver", 1, nullptr, nullptr},
        {"section 11, an indicator", "LeApoio_Financeiro", 20, nullptr, nullptr},
        {"section 12, a document record", "LeDocumentos|123456789|T005", 0, nullptr, nullptr},
        {"section 13, the submission line", "leSubmissoes", 1, nullptr, nullptr},
        {"an answer that is no XML", "", 0, "LeJustificacao_Candidatura|123456789|2026", "<r><justificacao>"},
        {"a duration that is no number", "", 0, "LeModalidade_Candidatura|123456789|2026",
         "<r><anoscandidatura>dois</anoscandidatura></r>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearAnswers();
        dialogs.clear();
        scriptApplication();
        if (c.badKey)
            answer(c.badKey, u8(c.badAnswer));
        signInEntity();
        // The user's own work, not saved anywhere: texts, a choice, list rows up to the limit, a document.
        edit("ETipo2").setText(u8("Sala de ensaios antiga"));
        form->ETipo2Typing(); // as the user's typing shows the row's occupation
        memo("EHistorial").setText(u8("Fundada em 1990.\r\nSede nova em 2001."));
        radio("RB6").setChecked(true);
        radio("EAnosCandidatura3").setChecked(true);
        auto &events = dataSet("DSDesenvAnoAnt1");
        for (int i = 1; i <= 10; ++i) {
            events.append();
            events.setValue(u8("EEvento"), u8("Meu evento %1").arg(i));
            events.setValue(u8("EData"), QDate(kAno - 1, 1, i));
            events.post();
        }
        get<tv::Button>("BtADesenvAnoAnt1").setEnabled(false);
        const QString ata = root.filePath(u8("docs/ata.pdf"));
        list(5).addItem(ata);
        form->dataFiles().GravaDados();
        const QByteArray before = tv::FormStateJson(*form);
        QHash<QString, bool> shownBefore;
        for (tv::Component *comp : form->components())
            shownBefore.insert(comp->name(), comp->visible());

        fail(QString::fromUtf8(c.failOn), c.after);
        calls.clear();
        ASSERT_TRUE(runImport());
        ASSERT_EQ(shown().size(), 1);
        EXPECT_TRUE(shown()[0].startsWith(kErro)) << shown()[0].toStdString();
        EXPECT_TRUE(shown()[0].endsWith(kNadaAlterado)) << shown()[0].toStdString();
        // Nothing is asked of the server once the run failed.
        if (*c.failOn) {
            const QString failing = calls.last();
            EXPECT_TRUE(failing.startsWith(QString::fromUtf8(c.failOn))) << failing.toStdString();
        }
        form->dataFiles().GravaDados();
        EXPECT_EQ(tv::FormStateJson(*form), before);
        for (tv::Component *comp : form->components())
            if (comp->name() != u8("PB") && comp->name() != u8("Label69"))
                EXPECT_EQ(comp->visible(), shownBefore.value(comp->name())) << comp->name().toStdString();
        EXPECT_EQ(list(5).items(), QStringList{ata});
        EXPECT_FALSE(get<tv::Button>("BtADesenvAnoAnt1").enabled()); // the list is still full
        EXPECT_TRUE(get<tv::Button>("BtAAcoesAnoCand3").enabled());
        EXPECT_FALSE(concluded());
        EXPECT_TRUE(get<tv::Component>("Image7").enabled());

        // The next auto-save keeps the user's work, not a cleared form.
        const QString work = root.filePath(u8("work/"));
        ASSERT_TRUE(QDir().mkpath(work));
        autoSaveInto(work);
        form->TAutoSave_RecoverTimer(nullptr);
        EXPECT_EQ(readAll(work + u8("recover.dat")), before);
        autoSaveInto(QString());
        fail(QString());
        form->clearing().LimpaTudo();
    }
}

TEST_F(ImportTest, ASubmissionDateTheClientCannotReadIsShownAsItCame)
{
    const char *const dates[] = {"ontem às 14:30", "32-13-2026 10:00:00", "05.03.26 14h30", ""};
    for (const char *data : dates) {
        SCOPED_TRACE(data);
        clearAnswers();
        dialogs.clear();
        scriptApplication();
        answer("leSubmissoes|123456789|2026", rec({{"data", u8(data)}, {"utilizador", u8(" 123456789 ")}}));
        signInEntity();
        ASSERT_TRUE(runImport());
        EXPECT_EQ(shown(), QStringList{u8("Importação concluída!")});
        EXPECT_EQ(label("LInfo").text(), u8("Submissão efetuada pelo utilizador: 123456789 em: ") + u8(data));
        // The application itself came whole.
        EXPECT_EQ(dataSet("DSAcoesAnoCand3").recordCount(), 3);
        EXPECT_EQ(list(2).count(), 2);
        EXPECT_TRUE(concluded());
        form->clearing().LimpaTudo();
    }
}

TEST_F(ImportTest, ARunThatCannotKeepTheFormAsideDoesNotStart)
{
    scriptApplication();
    signInEntity();
    edit("ETipo2").setText(u8("Sala de ensaios antiga"));
    // No temporary folder can be made: the temporary place is a file.
    const QString blocker = root.filePath(u8("não é pasta"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    const QByteArray tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", blocker.toLocal8Bit());
    const bool ran = runImport();
    if (hadTmp)
        qputenv("TMPDIR", tmp);
    else
        qunsetenv("TMPDIR");
    ASSERT_TRUE(ran);
    ASSERT_EQ(shown().size(), 1);
    EXPECT_TRUE(shown()[0].startsWith(
        u8("Importação NÃO efetuada!\r\nNão foi possível guardar o estado atual do formulário: ")))
        << shown()[0].toStdString();
    // Nothing was read and nothing changed.
    EXPECT_EQ(callsOf(u8("LeEntidade")), 0);
    EXPECT_EQ(edit("ETipo2").text(), u8("Sala de ensaios antiga"));
    EXPECT_TRUE(get<tv::Component>("Image7").enabled());
    EXPECT_FALSE(concluded());
}

// The back office's session ends in the middle of a run: the form cannot be read again, so it stays cleared as a
// reset leaves it, with no "!" mark beside a field that is only empty, and the header names no entity.
TEST_F(ImportTest, ABackOfficeRunWhoseSessionEndsLeavesAClearedFormAndHeader)
{
    struct Handler
    {
        int ended = 0;
        Handler()
        {
            tv::setSessionEndedHandler([this] {
                ++ended;
                return false;
            });
        }
        ~Handler() { tv::setSessionEndedHandler({}); }
    } handler;
    const char *const marks[] = {"ErroENIF",   "ErroENISS",         "ErroEIBAN",
                                 "ErroEEmail", "ErroECodigoPostal", "ErroENumeroParticipacoes"};
    const std::pair<const char *, int> refused[] = {
        {"LeModalidade_Candidatura", 0}, {"LeAtividades_A_Desenvolver", 1}, {"LeDocumentos", 0}, {"leSubmissoes", 1}};
    for (const auto &[call, after] : refused) {
        SCOPED_TRACE(call);
        clearAnswers();
        dialogs.clear();
        scriptApplication();
        answer("LeEntidade|123456789", rec({{"nif", kNif},
                                            {"nomeentidade", u8("Associação Teste")},
                                            {"niss", u8("11111111111")},
                                            {"iban", u8("PT50000201231234567890154")},
                                            {"email", u8("teste@exemplo.pt")},
                                            {"tipoentidade", u8("N")}}));
        signInBackOffice();
        label("LEntidade").setText(u8("Associação Teste"));
        int seen = 0;
        onCall = [&, call = QString::fromLatin1(call), after = after](const QString &key) {
            // Refused by the server as an ended session, as the proxies meet it.
            if (key.startsWith(call) && seen++ == after)
                throw tv::soap::SoapError(tv::soap::SoapError::Kind::Fault,
                                          u8("A sessão terminou. Inicie sessão de novo."),
                                          QLatin1String(tv::service::kSessionEndedFaultCode));
        };
        const int endedBefore = handler.ended;
        EXPECT_FALSE(runImport());
        onCall = nullptr;
        EXPECT_EQ(handler.ended, endedBefore + 1);
        EXPECT_EQ(shown(), QStringList());
        for (const char *mark : marks)
            EXPECT_FALSE(label(mark).visible()) << mark;
        EXPECT_EQ(edit("ENIF").text(), QString());
        EXPECT_EQ(edit("ENomeEntidade").text(), QString());
        EXPECT_EQ(dataSet("DSAcoesAnoCand3").recordCount(), 0);
        EXPECT_EQ(label("LContribuinte").text(), QString());
        EXPECT_EQ(label("LEntidade").text(), QString());
        EXPECT_FALSE(concluded());
        EXPECT_TRUE(get<tv::Component>("Image7").enabled());
    }
}
