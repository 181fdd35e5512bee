// Submissions that go wrong: the attachments checked against the limits the form knows before any call, a refusal
// of the server shown with its reason, a failed re-submission that leaves the earlier one and its entity whole on
// the server, and KZQAppServer stopped at chosen calls of a submission and of an import, then started again.
#include "fixture.h"

#include "mainform/form/clearing.h"
#include "mainform/form/datafiles.h"
#include "platform/ui/guard.h"
#include "tests/support/formvalues.h"

#include <QFile>

using namespace subm;

namespace {

const QString kErroSubmeter = u"Ocorreu um erro ao submeter: "_s;
const QString kNadaAlterado = u"\r\nA importação não foi efetuada: o formulário ficou como estava antes de importar."_s;

QStringList recordLines(const QString &what, const QString &answer)
{
    QStringList out;
    const auto rec = tv::xml::Record::parse(answer);
    if (!rec)
        return {what + u": (nada)"_s};
    for (const auto &f : rec->fields())
        out << what + u"."_s + f.name + u"="_s + f.text;
    return out;
}

// A file of that size whose bytes are never written (the limits look at sizes only).
QString sparseFile(const QString &path, qint64 size)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(size)) << path.toStdString();
    return path;
}

} // namespace

class SubmissionFaults : public SubmissionTest
{
public:
    // What the server holds of the entity and its application of the year, read as the import reads it.
    QStringList serverHolds()
    {
        const auto proxy = tv::GetIKZQData();
        const auto &d = *proxy;
        QStringList out = recordLines(u"entidade"_s, d.LeEntidade(kNif));
        out << u"historial="_s + d.LeEntidadeHistorial(kNif);
        out << recordLines(u"submissao"_s, d.leSubmissoes(kNif, m_year));
        out << recordLines(u"modalidade"_s, d.LeModalidade_Candidatura(kNif, m_year));
        out << recordLines(u"justificacao"_s, d.LeJustificacao_Candidatura(kNif, m_year));
        for (int n = 1; n <= 3; ++n)
            out << recordLines(u"acao%1"_s.arg(n), d.LeAtividades_A_Desenvolver(kNif, m_year, n));
        for (const auto &[type, pos] : {std::pair{u"T001"_s, 0}, {u"T002"_s, 0}, {u"T002"_s, 1}, {u"T014"_s, 0}})
            out << recordLines(type + QString::number(pos), d.LeDocumentos(kNif, type, m_year, pos));
        return out;
    }
    // The server goes away when the nth call of the operation comes: that call and every later one find nobody.
    void stopAt(const QString &operation, int nth)
    {
        intercept = [this, operation, nth, seen = 0](const Call &c) mutable -> std::optional<tv::soap::CallResult> {
            if (c.operation == operation && ++seen == nth)
                server().stop();
            return std::nullopt;
        };
    }
    // The application after the first submission, changed by the user and not sent.
    void changeTheApplication()
    {
        edit(u"ENomeEntidade"_s).setText(u"Associação Renovada"_s);
        edit(u"EMorada"_s).setText(u"Rua Nova, 2"_s);
        get<tv::Memo>(u"EHistorial"_s).setText(u"Outra história."_s);
        get<tv::Memo>(u"EJustificacao"_s).setText(u"Justificação revista."_s);
        get<tv::ListBox>(u"ListBox14"_s).addItem(makeFile(u"novo.txt"_s));
    }
    bool clickImportar()
    {
        return tv::guard([this] { f().Image7Click(&get<tv::Component>(u"Image7"_s)); });
    }
};

TEST_F(SubmissionFaults, AttachmentsOverTheKnownLimitsStopTheCommandBeforeAnyCall)
{
    struct Case
    {
        const char *what;
        std::function<void(SubmissionFaults &)> attach;
        QString over;
    };
    const Case cases[] = {
        {"six other documents for five",
         [](SubmissionFaults &t) {
             for (int i = 1; i <= 5; ++i)
                 t.get<tv::ListBox>(u"ListBox14"_s).addItem(t.makeFile(u"outro%1.txt"_s.arg(i)));
         },
         u"A lista \"Outros documentos considerados relevantes\" tem 6 ficheiros; o máximo é 5."_s},
        {"a file grown over 12 Mb",
         [](SubmissionFaults &t) {
             auto &lb = t.get<tv::ListBox>(u"ListBox3"_s);
             lb.clear();
             lb.addItem(sparseFile(t.anexos() + u"escritura.pdf"_s, qint64(13) * 1024 * 1024));
         },
         u"O ficheiro \"escritura.pdf\" tem 13,0 Mb; cada ficheiro pode ter até 12,0 Mb."_s},
        {"more than 20 Mb together",
         [](SubmissionFaults &t) {
             for (int i = 1; i <= 2; ++i)
                 t.get<tv::ListBox>(u"ListBox2"_s)
                     .addItem(sparseFile(t.anexos() + u"alteracao%1.pdf"_s.arg(i), qint64(11) * 1024 * 1024));
         },
         u"Os ficheiros a enviar somam 22,0 Mb; o total permitido é 20 Mb."_s},
    };
    bool first = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        // The limits come with the service settings that clearing the form reads (20 Mb, five other documents).
        f().clearing().LimpaTudo();
        ASSERT_EQ(f().TamanhoMaxAnexosMb, 20);
        ASSERT_EQ(f().NumMaxAnexos, 5);
        fill();
        c.attach(*this);
        calls.clear();
        dialogs.clear();
        EXPECT_TRUE(clickSubmit());
        EXPECT_EQ(dialogs.texts(),
                  QStringList{u"Submissão NÃO efetuada!\r\nOs documentos anexos excedem os limites definidos:\r\n"_s +
                              c.over});
        EXPECT_TRUE(calls.empty()) << operations().join(u' ').toStdString();
        EXPECT_TRUE(toolbarUsable());
        EXPECT_FALSE(read([&](const tv::IKZQData &d) { return d.leSubmissoes(kNif, m_year); }));
    }
}

TEST_F(SubmissionFaults, ARefusalOfTheServerReachesTheUserWithItsReason)
{
    fill();
    const QString reason = u"Erro: o total dos ficheiros a enviar excede 20 Mb."_s;
    intercept = [&](const Call &c) -> std::optional<tv::soap::CallResult> {
        if (c.operation == u"UploadFile"_s && c.param(u"Tipo"_s) == u"T003"_s)
            throw tv::ServiceError(reason, tv::ServiceError::Kind::Fault);
        return std::nullopt;
    };
    EXPECT_TRUE(clickSubmit());
    EXPECT_TRUE(dialogs.texts().contains(kErroSubmeter + reason)) << dialogs.texts().join(u'|').toStdString();
    EXPECT_EQ(dialogs.texts().last(), u"Erro ao submeter!"_s);
    EXPECT_EQ(count(u"Submeter"_s), 0);
}

// A server whose own per-file limit is below the program's refuses the file with its reason, which reaches the
// user as the total-size refusal does, naming the file the user picked: a file a little over the limit is refused
// once its envelope is read, one of three times the limit from the request's headers alone.
TEST_F(SubmissionFaults, AFileOverTheServersPerFileLimitIsRefusedWithItsReason)
{
    bool first = true;
    for (const qint64 size : {qint64(600) * 1024, qint64(3) * 512 * 1024}) {
        SCOPED_TRACE(size);
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        kzq::ServerConfig config = kzq::ServerConfig::load(server().dataDir());
        config.maxFileBytes = 512 * 1024;
        config.save();
        server().restart();
        signInEntity();
        fill();
        auto &lb = get<tv::ListBox>(u"ListBox3"_s);
        lb.clear();
        lb.addItem(sparseFile(anexos() + u"escritura.pdf"_s, size));
        dialogs.clear();
        EXPECT_TRUE(clickSubmit());
        EXPECT_TRUE(
            dialogs.texts().contains(kErroSubmeter + u"O ficheiro \"escritura.pdf\" excede o limite de 0,50 MB."_s))
            << dialogs.texts().join(u'|').toStdString();
        EXPECT_EQ(dialogs.texts().last(), u"Erro ao submeter!"_s);
        EXPECT_EQ(count(u"Submeter"_s), 0);
    }
}

TEST_F(SubmissionFaults, AFailedResubmissionLeavesTheEarlierOneAndItsEntityWhole)
{
    fill();
    ASSERT_TRUE(clickSubmit());
    const QStringList earlier = serverHolds();
    ASSERT_TRUE(earlier.contains(u"entidade.nomeentidade=Associação Recreativa"_s))
        << earlier.join(u'\n').toStdString();
    changeTheApplication();

    struct Case
    {
        const char *operation;
        int nth;
        const char *answer; // what the server is made to answer in its place
    };
    // Every step after the entity's own: a content write, a document upload, its record and the closing call.
    const Case cases[] = {
        {"InserirModalidade_Candidatura", 1, "Erro: modalidade recusada."},
        {"InserirAtividades_A_Desenvolver", 2, "Erro: linha recusada."},
        {"UploadFile", 4, "false"},
        {"InserirDocumentos", 3, "Erro: documento recusado."},
        {"Submeter", 1, "Erro: submissão incompleta (autoavaliação)."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.operation);
        dialogs.clear();
        boxAnswers = {true}; // replace the earlier submission
        intercept = [&c, seen = 0](const Call &call) mutable -> std::optional<tv::soap::CallResult> {
            if (call.operation == QString::fromLatin1(c.operation) && ++seen == c.nth)
                return tv::service::textAnswer(QString::fromUtf8(c.answer));
            return std::nullopt;
        };
        EXPECT_TRUE(clickSubmit());
        EXPECT_EQ(dialogs.texts().last(), u"Erro ao submeter!"_s) << dialogs.texts().join(u'|').toStdString();
        EXPECT_EQ(count(u"InserirEntidade"_s) > 0, true);
        EXPECT_EQ(tvtest::valueDifferences(serverHolds(), earlier), QStringList());
        calls.clear();
    }

    // A run that goes through makes the changed entity and application the server's.
    intercept = nullptr;
    boxAnswers = {true};
    dialogs.clear();
    ASSERT_TRUE(clickSubmit());
    const QStringList now = serverHolds();
    EXPECT_TRUE(now.contains(u"entidade.nomeentidade=Associação Renovada"_s));
    EXPECT_TRUE(now.contains(u"entidade.morada=Rua Nova, 2"_s));
    EXPECT_TRUE(now.contains(u"historial=Outra história."_s));
    EXPECT_TRUE(now.contains(u"justificacao.justificacao=Justificação revista."_s));
}

TEST_F(SubmissionFaults, TheServerStoppedMidRunAndStartedAgain)
{
    fill();
    ASSERT_TRUE(clickSubmit());
    const QStringList earlier = serverHolds();
    changeTheApplication();
    f().dataFiles().GravaDados();
    const QStringList edited = tvtest::formValues(f());

    struct Case
    {
        bool import;
        const char *operation;
        int nth;
    };
    const Case cases[] = {
        {false, "InserirEntidade", 1},
        {false, "InserirModalidade_Candidatura", 1},
        {false, "InserirAuto_Avaliacao", 5},
        {false, "UploadFile", 3},
        {false, "Submeter", 1},
        {true, "LeEntidade", 1},
        {true, "LeAtividades_Ano_Anterior", 2},
        {true, "LeApoio_Financeiro", 30},
        {true, "DownloadFile", 2},
        {true, "leSubmissoes", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.import ? "import at " : "submission at ") + c.operation + " " +
                     std::to_string(c.nth));
        dialogs.clear();
        boxAnswers = {true};
        stopAt(QString::fromLatin1(c.operation), c.nth);
        if (c.import) {
            EXPECT_TRUE(clickImportar());
            ASSERT_EQ(dialogs.texts().size(), 1) << dialogs.texts().join(u'|').toStdString();
            EXPECT_TRUE(dialogs.texts()[0].startsWith(u"Ocorreu um erro ao importar: "_s));
            EXPECT_TRUE(dialogs.texts()[0].endsWith(kNadaAlterado)) << dialogs.texts()[0].toStdString();
            EXPECT_TRUE(get<tv::Component>(u"Image7"_s).enabled());
        } else {
            EXPECT_TRUE(clickSubmit());
            ASSERT_GE(dialogs.texts().size(), 2);
            EXPECT_TRUE(dialogs.texts()[dialogs.texts().size() - 2].startsWith(kErroSubmeter))
                << dialogs.texts().join(u'|').toStdString();
            EXPECT_EQ(dialogs.texts().last(), u"Erro ao submeter!"_s);
            EXPECT_TRUE(toolbarUsable());
        }
        f().dataFiles().GravaDados();
        EXPECT_EQ(tvtest::valueDifferences(tvtest::formValues(f()), edited), QStringList());
        intercept = nullptr;
        server().restart();
        signInEntity();
        EXPECT_EQ(tvtest::valueDifferences(serverHolds(), earlier), QStringList());
        calls.clear();
    }

    // Started again, the server gives the earlier submission back whole.
    dialogs.clear();
    ASSERT_TRUE(clickImportar());
    EXPECT_EQ(dialogs.texts(), QStringList{u"Importação concluída!"_s});
    EXPECT_EQ(edit(u"ENomeEntidade"_s).text(), u"Associação Recreativa"_s);
    EXPECT_NE(get<tv::Memo>(u"EJustificacao"_s).text(), u"Justificação revista."_s);
}
