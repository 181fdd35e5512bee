// The toolbar command "Submeter" around the run: its checks before anything is sent (settings, period, version,
// validation) and inside the run (tax number, forced save), and the receipt after it.
#include "fixture.h"

#include "mainform/submission/submission.h"
#include "platform/soap/values.h"
#include "platform/ui/guard.h"

#include <QFile>
#include <QFileInfo>

using namespace subm;

namespace {

// The refusal for a closed period, expected as the only message when the entity's tax number is
// not among the exemptions.
const QString kClosed = u"Não é possivel efetuar submissão!\r\nAs candidaturas estão fechadas!"_s;
// The refusal when validation still finds errors; the validation test expects it alone, with no
// write sent.
const QString kErrors =
    u"Submissão NÃO efetuada!\r\nAinda existem erros que devem ser corrigidos antes da submissão."_s;

// Reads the whole file, or answers an empty array if it cannot be opened, so a missing receipt
// fails the "%PDF" check instead of throwing.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// An empty settings text counts as an unreachable service: the command ends with its message
// before the period check.
TEST_F(SubmissionTest, ServiceWithoutSettingsRefusesAtOnce)
{
    fill();
    // Only the settings read is answered here; every other operation would still reach the server.
    intercept = [](const Call &c) -> std::optional<tv::soap::CallResult> {
        if (c.operation == u"leConfiguracoes"_s)
            return tv::service::textAnswer(QString());
        return std::nullopt;
    };
    // True here: the command ended with a message, unlike the silent end of the version check.
    EXPECT_TRUE(clickSubmit());
    EXPECT_EQ(dialogs.texts(), QStringList{u"Submissão NÃO efetuada!\r\nNão consegue ligar ao serviço. Verifique a "
                                           u"ligação à internet ou o serviço está temporariamente parado"_s});
    // No call follows the settings read, so neither the period check nor any write ran.
    EXPECT_EQ(operations(), QStringList{u"leConfiguracoes"_s});
    EXPECT_TRUE(toolbarUsable());
}

TEST_F(SubmissionTest, ClosedPeriodRefusesUnlessTheEntityIsExempted)
{
    struct Case
    {
        QString excecoes;
        // The tax number is searched inside the setting: "12345678" does not contain kNif, while
        // "NIF123456789x" does despite the letters around it.
        bool submits;
    };
    // The exemption is a case-free search of the tax number anywhere in the setting's text.
    const Case cases[] = {{QString(), false},
                          {u"500000000"_s, false},
                          {u"12345678"_s, false},
                          {kNif, true},
                          {u"Exceções: 500000000; NIF"_s + kNif + u"x, 501964843"_s, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.excecoes.toStdString());
        // Each case rebuilds the fixture, so the server, the form and the logged calls of one case
        // never reach the next.
        TearDown();
        SetUp();
        server().closePeriods();
        // The settings are written as the administrator, so the entity signs in again before the
        // form can submit as itself.
        writeSettings(u"2.0.1.9"_s, c.excecoes);
        signInEntity();
        fill();
        // Drops the calls of filling and signing in, so counts and operations see only the
        // command's calls.
        calls.clear();
        clickSubmit();
        if (c.submits) {
            // The server applies the same rule and takes the submission.
            EXPECT_EQ(count(u"Submeter"_s), 1);
            EXPECT_FALSE(dialogs.texts().contains(kClosed));
            EXPECT_TRUE(label(u"LInfo"_s).text().startsWith(u"Submissão com sucesso."_s));
        } else {
            EXPECT_EQ(dialogs.texts(), QStringList{kClosed});
            // A refusal stops right after the period check: nothing is written to the server.
            EXPECT_EQ(operations(), (QStringList{u"leConfiguracoes"_s, u"ValidaPrazos"_s}));
        }
        EXPECT_TRUE(toolbarUsable());
    }
}

TEST_F(SubmissionTest, RequiredVersionNewerThanTheProgramOffersTheDownloadAndStops)
{
    struct Case
    {
        QString required;
        bool asked;
        // The reply given to the yes/no box; it matters only in the cases where the box is asked.
        bool answer;
    };
    // Versions compare number by number: 2.0.1.9 is older than this program's 2.0.1.10.
    const Case cases[] = {{QString(), false, false},  {kVersion, false, false},    {u"2.0.1.9"_s, false, false},
                          {u"2.0.1"_s, false, false}, {u"2.0.1.11"_s, true, true}, {u"2.1"_s, true, false},
                          {u"10.0.0.0"_s, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.required.toStdString());
        TearDown();
        SetUp();
        writeSettings(c.required, QString());
        signInEntity();
        fill();
        calls.clear();
        // The single answer the yes/no box will take; cases that are not asked leave it unused.
        boxAnswers = {c.answer};
        const bool ended = clickSubmit();
        if (!c.asked) {
            // A version that is not newer asks nothing and the submission goes through once.
            EXPECT_TRUE(boxQuestions.isEmpty());
            EXPECT_EQ(count(u"Submeter"_s), 1);
            continue;
        }
        EXPECT_FALSE(ended); // the silent end
        EXPECT_EQ(boxQuestions, QStringList{u"Existe uma versão mais recente: "_s + c.required +
                                            u". Para poder submeter tem de efetuar a atualização!\r\n"
                                            u"Pretende descarregar a versão mais recente?"_s});
        // Yes opens the download page; no opens nothing and the command still stops.
        EXPECT_EQ(dialogs.urls, c.answer ? QStringList{kDownloadPage} : QStringList());
        EXPECT_TRUE(dialogs.texts().isEmpty());
        // The version check runs after the period check and before anything is sent.
        EXPECT_EQ(operations(), (QStringList{u"leConfiguracoes"_s, u"ValidaPrazos"_s}));
        EXPECT_TRUE(toolbarUsable());
    }
}

TEST_F(SubmissionTest, ValidationErrorsRefuseWithNothingSent)
{
    fill();
    // A blank entity name is enough for validation to fail.
    edit(u"ENomeEntidade"_s).setText(QString());
    f().vPermiteSubmissao = u"E"_s;
    EXPECT_TRUE(clickSubmit());
    EXPECT_EQ(dialogs.texts(), QStringList{kErrors});
    EXPECT_EQ(operations(), (QStringList{u"leConfiguracoes"_s, u"ValidaPrazos"_s}));
    // The refused command leaves the validation state as it found it.
    EXPECT_EQ(f().vPermiteSubmissao, u"E"_s);
    EXPECT_TRUE(toolbarUsable());
}

TEST_F(SubmissionTest, NeverValidatedApplicationIsToldItWillBeValidatedFirst)
{
    fill();
    // "N" marks an application never validated, which gets a notice before validation runs.
    f().vPermiteSubmissao = u"N"_s;
    clickSubmit();
    ASSERT_FALSE(dialogs.texts().isEmpty());
    EXPECT_EQ(dialogs.texts().at(0), u"Vai ser efetuada uma validação da informação antes da submissão!\r\n"
                                     u"Caso não existam erros efetue a submissão!"_s);
    // Validated once before: no notice, validated all the same.
    TearDown();
    SetUp();
    // The fresh fixture's fill leaves the state other than "N", so no notice is expected.
    fill();
    clickSubmit();
    EXPECT_FALSE(dialogs.texts().contains(u"Vai ser efetuada uma validação da informação antes da submissão!\r\n"
                                          u"Caso não existam erros efetue a submissão!"_s));
}

TEST_F(SubmissionTest, TypedTaxNumberMustBeTheSignedInOne)
{
    fill();
    // A blank in front is enough to differ.
    for (const QString &typed : {u"0123456789"_s, u" 123456789"_s}) {
        SCOPED_TRACE(typed.toStdString());
        dialogs.clear();
        calls.clear();
        edit(u"ENIF"_s).setText(typed);
        // Skips a typed value the edit's filter turns back into the signed-in number, since it
        // would not differ.
        if (edit(u"ENIF"_s).text() == kNif)
            continue; // the edit's filter made it equal
        // Enters the run directly, skipping the checks before it, and expects the guard to answer
        // false.
        EXPECT_FALSE(tv::guard([this] { f().submission().Submeter(); }));
        EXPECT_EQ(dialogs.texts(), QStringList{u"Submissão não efetuada!\r\n"
                                               u"O NIF inserido não é igual ao da identidade que iniciou sessão."_s});
        // Focus goes back to the tax number edit so the user can correct it.
        EXPECT_EQ(f().focused(), &edit(u"ENIF"_s));
        // Not even the settings read happens, because the run was entered past those checks.
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(toolbarUsable());
    }
}

TEST_F(SubmissionTest, CancelledForcedSaveSendsNothing)
{
    fill();
    // An empty entry answers the forced save dialog as cancelled.
    dialogs.files.push_back(std::nullopt);
    EXPECT_FALSE(clickSubmit());
    EXPECT_EQ(dialogs.texts(), (QStringList{u"Antes de submeter, tem de efetuar uma gravação da informação!"_s,
                                            u"Submissão NÃO efetuada!\r\nNão pode submeter enquando não efetuar uma "
                                            u"gravação da informação."_s}));
    // The submission is never opened on the server when the save is refused.
    EXPECT_EQ(count(u"InicioSubmissao"_s), 0);
    EXPECT_TRUE(toolbarUsable());
}

TEST_F(SubmissionTest, ReceiptIsPrintedUploadedAndRecorded)
{
    fill();
    // For example "123456789 - comprovativo de submissão para 2025.pdf" when m_year is 2025.
    const QString name = kNif + u" - comprovativo de submissão para "_s + QString::number(m_year) + u".pdf"_s;
    const QString folder = rcvpath() + kNif + QDir::separator();
    const QString path = folder + name;
    // A receipt of an earlier submission in the place of the new one.
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // A stale file at the receipt's path, so the checks below prove the new receipt replaced
        // it.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("recibo antigo");
    }

    EXPECT_TRUE(clickSubmit());
    EXPECT_EQ(f().Origem, 0);
    EXPECT_TRUE(toolbarUsable());
    const QByteArray pdf = fileBytes(path);
    ASSERT_TRUE(pdf.startsWith("%PDF")) << pdf.left(20).toStdString();

    const auto uploads = callsOf(u"UploadFile"_s);
    // Eighteen uploads in all, the last being the receipt of type T099.
    ASSERT_EQ(uploads.size(), 18u);
    EXPECT_EQ(uploads.back().param(u"afilename"_s), name);
    EXPECT_EQ(uploads.back().param(u"Tipo"_s), u"T099"_s);
    EXPECT_EQ(uploads.back().param(u"ANO"_s), QString::number(m_year));
    const auto record = callsOf(u"InserirDocumentos"_s).back();
    EXPECT_EQ(record.param(u"id"_s), u"T099"_s);
    EXPECT_EQ(record.param(u"NomeFicheiro"_s), name);
    // The record names rcvpath itself, without the entity's subfolder the file was written in.
    EXPECT_EQ(record.param(u"Localizacao"_s), rcvpath()); // the year's folder, not the entity's
    EXPECT_EQ(record.param(u"Contador"_s), u"0"_s);
    EXPECT_EQ(operations().last(), u"InserirDocumentos"_s);

    // The server holds this receipt, not the old file.
    auto stored = read([&](const tv::IKZQData &d) { return d.LeDocumentos(kNif, u"T099"_s, m_year, 0); });
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text(u"nomeficheiro"), name);
    // The bytes the server hands back match the printed PDF byte for byte.
    EXPECT_EQ(tv::GetIKZQTransfData()->DownloadFile(name, kNif, u"T099"_s, m_year).data(), pdf);

    const QString info = label(u"LInfo"_s).text();
    EXPECT_EQ(dialogs.texts().last(),
              info + u"\r\n\r\nFoi criado documento com o nome:\r\n\""_s + name +
                  u"\"\r\nque pode consultar na pasta \"Meus Documentos\" do utilizador.\r\n\r\n"
                  u"Foi enviado email de confirmação para a conta registada pela entidade.\r\n"
                  u"Caso não o receba verifique se não se encontra na pasta de correio não solicitado ou spam."_s);
}

TEST_F(SubmissionTest, AFailureAfterTheClosingCallSaysTheApplicationWasSubmitted)
{
    const QString name = kNif + u" - comprovativo de submissão para "_s + QString::number(m_year) + u".pdf"_s;
    struct Case
    {
        const char *what;
        bool blockFolder; // a file stands where the year's folder would be: the receipt cannot be printed
        QString failOn;   // the T099 call answered in the server's place
        QString answer;   // its answer ("false" for the upload, an error text for the record)
        bool transport;   // or that call fails as a lost connection does
        QString failure;  // what the message names as the step that failed ("" : any text)
    };
    const Case cases[] = {
        {"receipt not printed", true, {}, {}, false, {}},
        {"receipt upload refused", false, u"UploadFile"_s, u"false"_s, false, u"Erro ao gravar: "_s + name},
        {"receipt upload lost", false, u"UploadFile"_s, {}, true, {}},
        {"receipt record refused", false, u"InserirDocumentos"_s, u"Erro: documento recusado."_s, false,
         u"Erro: documento recusado."_s},
    };
    // The first case uses the fixture gtest set up; each later one rebuilds it.
    bool first = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        fill();
        if (c.blockFolder) {
            // chopped(1) drops the trailing separator, so the blocker file takes the folder's own
            // name once its parent exists.
            QDir().mkpath(QFileInfo(rcvpath().chopped(1)).path());
            QFile blocker(rcvpath().chopped(1));
            // Opening for writing creates the empty file, which stays after the QFile closes at
            // the end of the block.
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        // c is captured by reference, which is valid only for this iteration; the interceptor is
        // cleared at the end of the loop body.
        intercept = [&c](const Call &call) -> std::optional<tv::soap::CallResult> {
            if (c.failOn.isEmpty() || call.operation != c.failOn)
                return std::nullopt;
            // The upload carries its type in "Tipo", the record in "id"; the application's other
            // documents pass on untouched.
            const QString type = call.operation == u"UploadFile"_s ? call.param(u"Tipo"_s) : call.param(u"id"_s);
            if (type != u"T099"_s)
                return std::nullopt;
            // A thrown transport error stands for a lost connection, not an answer of the server.
            if (c.transport)
                throw tv::ServiceError(u"Connection refused"_s, tv::ServiceError::Kind::Transport);
            return tv::service::textAnswer(c.answer);
        };
        // Nothing reaches the error box as if the submission had failed.
        EXPECT_TRUE(clickSubmit());
        ASSERT_FALSE(dialogs.shown.empty());
        const QString info = label(u"LInfo"_s).text();
        // The success line still shows, since the closing call had already succeeded.
        ASSERT_TRUE(info.startsWith(u"Submissão com sucesso. Efetuada pelo utilizador: "_s)) << info.toStdString();
        const QString prefix = info + u"\r\n\r\nA candidatura foi submetida, mas não foi possível concluir o "
                                      u"comprovativo de submissão: "_s;
        const QString text = dialogs.shown.back().text;
        EXPECT_EQ(dialogs.shown.back().kind, tv::MessageKind::Error);
        EXPECT_TRUE(text.startsWith(prefix)) << text.toStdString();
        EXPECT_GT(text.size(), prefix.size());
        // An empty failure accepts any text after the prefix; the check above only needs some text
        // there.
        if (!c.failure.isEmpty())
            EXPECT_EQ(text.mid(prefix.size()), c.failure);
        EXPECT_FALSE(dialogs.texts().join(u'|').contains(u"Foi criado documento"_s));
        EXPECT_FALSE(dialogs.texts().join(u'|').contains(u"Erro ao submeter!"_s));
        // The closing call ran once; the receipt's failure does not repeat it.
        EXPECT_EQ(count(u"Submeter"_s), 1);
        EXPECT_EQ(f().Origem, 0);
        EXPECT_TRUE(toolbarUsable());
        // The submission itself is complete on the server.
        EXPECT_TRUE(read([&](const tv::IKZQData &d) { return d.leSubmissoes(kNif, m_year); }));
        // Cleared before the next case and teardown, so no call reaches a lambda bound to a
        // finished loop element.
        intercept = nullptr;
    }
}
