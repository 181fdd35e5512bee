// The submission run from InicioSubmissao to Submeter, the receipt, and every read of the import.
#include "e2e_fixture.h"

namespace e2e {
namespace {

using Applications = E2ETest;

// Checks the answer Submeter gives on success. It is 33 characters: the first 14 are the NIF
// left-justified with blanks, and the rest is a record date-time that must lie within 600 seconds
// of the test's clock. For example, a nine-digit NIF is followed by 5 blanks and then 19
// characters of date and time. The ASSERTs here return only from this helper, not from the calling
// test.
void expectClosingAnswer(const QString &closing, const QString &nif)
{
    // 14 characters of user (the NIF padded with blanks), then 19 of date and time.
    ASSERT_EQ(closing.size(), 33) << closing.toStdString();
    // Nine characters matches the nine-digit NIFs used here; the next check adds the five blanks
    // of padding.
    EXPECT_EQ(closing.left(9), nif);
    EXPECT_EQ(closing.left(14), nif.leftJustified(14, u' '));
    // The 19 characters from position 14 must parse as a record date-time, or has_value fails.
    const auto when = tv::xml::parseRecordDateTime(closing.mid(14));
    ASSERT_TRUE(when.has_value()) << closing.toStdString();
    EXPECT_LE(qAbs(when->secsTo(QDateTime::currentDateTime())), 600);
}

// An application with the field values set below goes through sendApplication and sendReceipt, and
// then expectApplication reads every part back. The entity reads it first, then the back office.
TEST_F(Applications, SubmissionIsReadBackAsTheImportReadsIt)
{
    signIn(kNifE, kEntityPwd, 1);
    Application a;
    a.kind = u'E';
    a.modality = u'E'; // ethnography: three yes/no indicators
    a.years = 3;
    a.rows = 4;
    a.multiFiles = 3;
    // Before any submission this year, the read answers an empty string rather than throwing.
    EXPECT_EQ(tv::GetIKZQData()->leSubmissoes(kNifE, currentYear()), QString());
    const QString closing = sendApplication(kNifE, a, workFolder());
    expectClosingAnswer(closing, kNifE);
    sendReceipt(kNifE, workFolder());
    expectApplication(kNifE, a, workFolder());
    // The stored submission date is the same text the closing answer ends with, from character 14
    // on.
    EXPECT_EQ(record(tv::GetIKZQData()->leSubmissoes(kNifE, currentYear())).text(u"data"), closing.mid(14));

    // The back office reads the same application of that entity and year, and nothing of another year.
    signIn(kOffice, kOfficePwd, 2);
    // Its own folder keeps this read apart from the entity's read above.
    expectApplication(kNifE, a, workFolder() + u"/servicos"_s);
    // The previous year answers empty, so reads are keyed by year as well as by NIF.
    EXPECT_EQ(tv::GetIKZQData()->leSubmissoes(kNifE, currentYear() - 1), QString());
    EXPECT_EQ(tv::GetIKZQData()->LeModalidade_Candidatura(kNifE, currentYear() - 1), QString());
}

// Two full runs for the same entity and year, the second smaller in every count. Reads afterwards
// must match only the second. A third run that is opened but never closed must leave the second
// unchanged.
TEST_F(Applications, ResubmissionReplacesEverythingAndAnUnfinishedOneChangesNothing)
{
    signIn(kNifN, kEntityPwd, 1);
    Application first;
    first.modality = u'M';
    first.years = 3;
    first.rows = 3;
    first.multiFiles = 3;
    expectClosingAnswer(sendApplication(kNifN, first, workFolder()), kNifN);

    // Fewer rows, one year, another modality, one file: the reads stop where the new one ends.
    Application second;
    second.modality = u'D';
    second.years = 1;
    second.rows = 1;
    second.multiFiles = 1;
    second.mark = u"B"_s;
    expectClosingAnswer(sendApplication(kNifN, second, workFolder()), kNifN);
    // Each read uses a fresh folder, "/2" here and "/3" below.
    expectApplication(kNifN, second, workFolder() + u"/2"_s);
    // The first run stored a third file under T002 and the second did not. The download fails, so
    // replacement removes the old files as well as the rows.
    EXPECT_THROW(
        tv::GetIKZQTransfData()->DownloadFile(u"Ata da Assembleia Geral 3.pdf"_s, kNifN, u"T002"_s, currentYear()),
        tv::ServiceError);

    // A run that fails before Submeter leaves the closed one as it was.
    EXPECT_EQ(tv::GetIKZQData()->InicioSubmissao(kNifN, currentYear(), u"2.0.1.9"_s), QString());
    // These inserts are accepted into the new open run, yet without Submeter the read below still
    // shows the second application.
    EXPECT_EQ(tv::GetIKZQData()->InserirModalidade_Candidatura(kNifN, currentYear(), 2, u"O"_s, 0), QString());
    EXPECT_EQ(tv::GetIKZQData()->InserirAtividades_Ano_Anterior(kNifN, u"Nunca"_s, u"Aqui"_s, QDate(2024, 1, 1),
                                                                QString(), currentYear(), 1),
              QString());
    expectApplication(kNifN, second, workFolder() + u"/3"_s);
}

// Eight amounts and four dates go through a complete, submitted run, and each read must return
// them as text in the reader's format.
TEST_F(Applications, AmountsAndDatesAsTheClientWritesThemComeBackInTheReadersFormat)
{
    // Doubles travel with up to 15 significant digits and "."; the server rounds to cents half away from zero
    // on that decimal text and answers with ",".
    struct Amount
    {
        // The double handed to the client.
        double sent;
        // The text the read must return, with a comma as decimal separator.
        const char *answered;
    };
    // 0.1 + 0.2 is not exactly 0.3 as a double, but its 15-digit text is "0.3", giving "0,30".
    // 0.015 is stored slightly below 0.015, yet its text "0.015" rounds half away from zero to
    // "0,02". 0.0025 rounds to "0,00".
    const Amount amounts[] = {
        {0.1 + 0.2, "0,30"},        {1e-7, "0,00"},   {0.005, "0,01"}, {0.015, "0,02"}, {1234567.885, "1234567,89"},
        {9999999.99, "9999999,99"}, {0.0025, "0,00"}, {100, "100,00"}};
    const int ano = currentYear();
    signIn(kNifN, kEntityPwd, 1);
    ASSERT_EQ(tv::GetIKZQData()->InicioSubmissao(kNifN, ano, u"2.0.1.9"_s), QString());
    // The eight amounts fill the parameters in order, the last being read back as total. It is
    // stored as sent, not summed: 100 answers "100,00" although the others add to over a million.
    ASSERT_EQ(tv::GetIKZQData()->InserirApoio_Ano_Anterior(
                  kNifN, ano, amounts[0].sent, amounts[1].sent, amounts[2].sent, amounts[3].sent, amounts[4].sent,
                  amounts[5].sent, amounts[6].sent, amounts[7].sent, QString()),
              QString());
    // A leap day, two far-apart dates and a null date, each sent as its own row numbered 1 to 4.
    // The null date must read back as a null QDate.
    const QDate dates[] = {QDate(2024, 2, 29), QDate(1900, 1, 1), QDate(2099, 12, 31), QDate()};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(tv::GetIKZQData()->InserirParticipacoes_Eventos_Camara(kNifN, u"e"_s, u"l"_s, dates[i], QString(),
                                                                         ano, i + 1),
                  QString());
    // The modality row and nine self-evaluation answers, a to i, give the run content so that
    // Submeter closes it.
    ASSERT_EQ(tv::GetIKZQData()->InserirModalidade_Candidatura(kNifN, ano, 1, u"P"_s, 10), QString());
    for (QChar c : u"abcdefghi"_s)
        ASSERT_EQ(tv::GetIKZQData()->InserirAuto_Avaliacao(kNifN, QString(c), ano, 20, QString()), QString());
    // 33 is the size of the closing answer that expectClosingAnswer checks in full.
    ASSERT_EQ(tv::GetIKZQData()->Submeter(kNifN, kNifN, ano).size(), 33);

    const auto r = record(tv::GetIKZQData()->LeApoio_Ano_Anterior(kNifN, ano));
    const char16_t *const elements[] = {u"fundoseuropeus", u"administracaocentral", u"ocamarasrs", u"ocamarasexrs",
                                        u"jfreguesias",    u"mecenatopatrocinios",  u"outros",     u"total"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(r.text(elements[i]), QString::fromLatin1(amounts[i].answered)) << amounts[i].sent;
    for (int i = 0; i < 4; ++i) {
        const auto row = record(tv::GetIKZQData()->LeParticipacoes_Eventos_Camara(kNifN, ano, i + 1));
        // On failure, the raw text shows how the date was written.
        EXPECT_EQ(row.date(u"data"), dates[i]) << row.text(u"data").toStdString();
    }
    EXPECT_EQ(record(tv::GetIKZQData()->LeModalidade_Candidatura(kNifN, ano)).integer(u"numeroparticipacoes"), 10);
}

// In one open submission, a file one byte over the client's limit is refused with a Fault that
// names it. A file of exactly the limit is stored, registered, closed and downloaded back byte for
// byte.
TEST_F(Applications, LargestFileTravelsWholeAndOneByteMoreIsRefused)
{
    // 12582912 is 12 × 1024 × 1024, the 12 MB of the refusal text.
    constexpr qsizetype kLimit = 12582912; // the client's own limit per file
    const int ano = currentYear();
    signIn(kNifN, kEntityPwd, 1);
    ASSERT_EQ(tv::GetIKZQData()->InicioSubmissao(kNifN, ano, u"2.0.1.9"_s), QString());
    // kLimit / 300 + 1 is 41944 copies. At 300 bytes a piece that is 12583200 bytes, 288 over the
    // limit, before truncate cuts it to exactly kLimit.
    QByteArray big = everyByte(u"grande"_s).repeated(int(kLimit / 300 + 1));
    big.truncate(kLimit);
    // One byte more is refused with its reason, which the client shows.
    try {
        tv::GetIKZQTransfData()->UploadFile(u"Grande.pdf"_s, kNifN, u"T004"_s,
                                            tv::soap::Attachment::fromData(big + 'x'), ano);
        ADD_FAILURE() << "a file over the limit was taken";
    } catch (const tv::ServiceError &e) {
        EXPECT_EQ(e.kind(), tv::ServiceError::Kind::Fault);
        EXPECT_EQ(e.message(), u"O ficheiro \"Grande.pdf\" excede o limite de 12 MB."_s);
    }
    // Same name and type as the refused upload, so the refusal left nothing that blocks a retry.
    ASSERT_TRUE(tv::GetIKZQTransfData()->UploadFile(u"Grande.pdf"_s, kNifN, u"T004"_s,
                                                    tv::soap::Attachment::fromData(big), ano));
    // The trailing 0 is the same value passed to LeDocumentos below.
    ASSERT_EQ(tv::GetIKZQData()->InserirDocumentos(kNifN, u"T004"_s, u"Grande.pdf"_s, u"C:\\x\\"_s, ano, 0), QString());
    EXPECT_EQ(tv::GetIKZQData()->InserirModalidade_Candidatura(kNifN, ano, 1, u"C"_s, 0), QString());
    for (QChar c : u"abcdefghi"_s)
        EXPECT_EQ(tv::GetIKZQData()->InserirAuto_Avaliacao(kNifN, QString(c), ano, 10, QString()), QString());
    ASSERT_EQ(tv::GetIKZQData()->Submeter(kNifN, kNifN, ano).size(), 33);
    EXPECT_EQ(record(tv::GetIKZQData()->LeDocumentos(kNifN, u"T004"_s, ano, 0)).text(u"nomeficheiro"), u"Grande.pdf"_s);
    const QByteArray back = tv::GetIKZQTransfData()->DownloadFile(u"Grande.pdf"_s, kNifN, u"T004"_s, ano).data();
    EXPECT_EQ(back.size(), kLimit);
    // Compared with == inside EXPECT_TRUE, so a mismatch does not print both 12 MB arrays.
    EXPECT_TRUE(back == big);
}

// Each refused content or closing step must answer a non-empty text starting with "Erro". File
// steps answer false or throw a typed ServiceError instead.
TEST_F(Applications, RefusedStepsAnswerErrorTextsTheClientCanTell)
{
    const int ano = currentYear();
    signIn(kNifN, kEntityPwd, 1);
    auto refused = [&](const QString &answer, const char *what) {
        EXPECT_FALSE(answer.isEmpty()) << what;
        // Never taken for the closing answer, which the client accepts by its first nine characters.
        EXPECT_NE(answer.left(9), kNifN) << what;
        EXPECT_TRUE(answer.startsWith(u"Erro"_s)) << what << ": " << answer.toStdString();
    };
    // No open submission yet.
    refused(tv::GetIKZQData()->InserirModalidade_Candidatura(kNifN, ano, 1, u"M"_s, 0), "content before opening");
    // Before InicioSubmissao, both content and closing are refused.
    refused(tv::GetIKZQData()->Submeter(kNifN, kNifN, ano), "closing before opening");

    ASSERT_EQ(tv::GetIKZQData()->InicioSubmissao(kNifN, ano, u"2.0.1.9"_s), QString());
    refused(tv::GetIKZQData()->Submeter(kNifN, kNifN, ano), "closing an empty submission");
    refused(tv::GetIKZQData()->InserirModalidade_Candidatura(kNifN, ano, 4, u"M"_s, 0), "four years");
    refused(tv::GetIKZQData()->InserirModalidade_Candidatura(kNifN, ano, 1, QString(), 0), "no modality");
    // Row 2 is sent with no row 1 stored, so rows must start at 1 without gaps.
    refused(
        tv::GetIKZQData()->InserirAtividades_Ano_Anterior(kNifN, u"x"_s, u"y"_s, QDate(2024, 1, 1), QString(), ano, 2),
        "a row after a gap");
    refused(tv::GetIKZQData()->InserirAuto_Avaliacao(kNifN, u"a"_s, ano, 21, QString()), "value above 20");
    refused(tv::GetIKZQData()->InserirApoio_Financeiro(kNifN, u"M"_s, u"D1"_s, QString(), ano, 1, QString()),
            "code of another modality");
    refused(
        tv::GetIKZQData()->InserirAtividades_A_Desenvolver(kNifN, u"a"_s, {}, {}, {}, {}, {}, {}, {}, ano, 1, ano, -1),
        "negative budget");
    refused(tv::GetIKZQData()->InserirDocumentos(kNifN, u"T001"_s, u"Nunca enviado.pdf"_s, u"C:\\"_s, ano, 0),
            "a document never uploaded");
    refused(tv::GetIKZQData()->InserirJustificacao_Candidatura(kNifN, ano, QString(5001, u'j')), "5001 characters");

    // Files: a name with a path, an unknown type, a receipt before the closing are not stored.
    const auto bytes = tv::soap::Attachment::fromData(everyByte(u"x"_s));
    // UploadFile reports these refusals by returning false, unlike the size limit above, which
    // comes back as a Fault.
    EXPECT_FALSE(tv::GetIKZQTransfData()->UploadFile(u"../fora.pdf"_s, kNifN, u"T001"_s, bytes, ano));
    EXPECT_FALSE(tv::GetIKZQTransfData()->UploadFile(u"C:\\fora.pdf"_s, kNifN, u"T001"_s, bytes, ano));
    EXPECT_FALSE(tv::GetIKZQTransfData()->UploadFile(u"a.pdf"_s, kNifN, u"T015"_s, bytes, ano));
    EXPECT_FALSE(tv::GetIKZQTransfData()->UploadFile(u"r.pdf"_s, kNifN, u"T099"_s, bytes, ano));
    // A file the client cannot read fails before anything is sent.
    try {
        // The local file does not exist, so the error is of kind File, raised by the client.
        tv::GetIKZQTransfData()->UploadFile(u"a.pdf"_s, kNifN, u"T001"_s,
                                            tv::soap::Attachment::fromFile(workFolder() + u"/não existe.pdf"_s), ano);
        FAIL() << "no error for a missing local file";
    } catch (const tv::ServiceError &e) {
        EXPECT_EQ(e.kind(), tv::ServiceError::Kind::File);
    }
    // A document that is not there is a fault.
    try {
        // Nothing was uploaded under T003 in this run, so the download faults with the server's
        // own text.
        tv::GetIKZQTransfData()->DownloadFile(u"Estatutos.pdf"_s, kNifN, u"T003"_s, ano);
        FAIL() << "no fault for a missing file";
    } catch (const tv::ServiceError &e) {
        EXPECT_EQ(e.kind(), tv::ServiceError::Kind::Fault);
        EXPECT_EQ(e.message(), u"Ficheiro não encontrado."_s);
    }

    // Another entity's application cannot be opened from this session.
    EXPECT_THROW(tv::GetIKZQData()->InicioSubmissao(kNifE, ano, u"2.0.1.9"_s), tv::ServiceError);
}

// InicioSubmissao is refused in two ways: when periods are closed, which ValidaPrazos reports as
// other than "0", and when the client version is below one the administrator sets to 2.0.1.10.
TEST_F(Applications, ClosedPeriodAndOldVersionRefuseTheOpening)
{
    signIn(kNifN, kEntityPwd, 1);
    server().closePeriods();
    EXPECT_NE(tv::GetIKZQData()->ValidaPrazos(u"N"_s, currentYear()), u"0"_s);
    EXPECT_TRUE(tv::GetIKZQData()->InicioSubmissao(kNifN, currentYear(), u"2.0.1.9"_s).startsWith(u"Erro"_s));

    server().openPeriods();
    signIn(kAdmin, kAdminPwd, 3);
    ASSERT_EQ(tv::GetIKZQData()->InserirConfiguracoes(QString(), QString(), QString(), u"2.0.1.10"_s, u"2.0.1.10"_s,
                                                      QString(), 50, 5, 5),
              QString());
    // The administrator's sign-in replaced the entity's in this program: the entity signs in again.
    signIn(kNifN, kEntityPwd, 1);
    // The version that was accepted before the setting changed is now refused.
    EXPECT_TRUE(tv::GetIKZQData()->InicioSubmissao(kNifN, currentYear(), u"2.0.1.9"_s).startsWith(u"Erro"_s));
    // Compared number by number: 2.0.1.10 is newer than 2.0.1.9.
    EXPECT_EQ(tv::GetIKZQData()->InicioSubmissao(kNifN, currentYear(), u"2.0.1.10"_s), QString());
}

} // namespace
} // namespace e2e
