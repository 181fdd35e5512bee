// The printed application and the receipt as PDF files, read back with poppler's tools.
#include "../../report/pdftools.h"
#include "fixture.h"

namespace {

// Collapses every run of whitespace, including the line breaks pdftotext puts inside wrapped
// texts, into one space and trims the ends, so a text spread over several PDF lines can be
// compared with a one-line expectation.
QString squeeze(const QString &t)
{
    return t.simplified();
}

} // namespace

class PrintingPdfTest : public PrintingTest
{
protected:
    void SetUp() override
    {
        PrintingTest::SetUp();
        // Every test here reads its PDFs back with poppler's tools; a fatal assertion in SetUp
        // stops the test body from running when they are not installed.
        ASSERT_TRUE(pdftools::available());
    }

    // A general-kind music association with every page's main fields filled.
    void fillApplication()
    {
        // The page-2 header expected below, "Entidade: 501234567 - …", carries this NIF and name.
        signedIn("501234567", "Associação Musical e Recreativa São Tomé");
        get<tv::Edit>("ENomeEntidade").setText(u("Associação Musical e Recreativa São Tomé"));
        get<tv::Edit>("ENaturazaJuridica").setText(u("Associação sem fins lucrativos"));
        get<tv::Edit>("ENISS").setText(QStringLiteral("20012345678"));
        // The square brackets are expected on page 2 as parentheses, "(traseiras)", because
        // printing rewrites them.
        get<tv::Edit>("EMorada").setText(u("Rua da Conceição, nº 5 [traseiras]"));
        // Item 14 is expected to print on page 2 as the parish name given in the comment.
        get<tv::ComboBox>("EFreguesia").setItemIndex(14); // São Miguel
        get<tv::Edit>("ETipo1").setText(u("Largo do Pelourinho, 3"));
        get<tv::RadioButton>("ETipoOcupacao13").setChecked(true);
        // The two paragraphs are separated by CRLF, and each is expected as its own text on page
        // 4.
        get<tv::Memo>("EHistorial")
            .setText(u("Fundada em 1921 por músicos da freguesia.\r\nHoje ensina solfejo a "
                       "quarenta crianças."));
        get<tv::Memo>("EJustificacao").setText(u("A banda é a única da região de Selvora com escola própria."));
        // RB1 picks the music modality, whose code and justification are expected on output page
        // 16 under "Associação de música".
        get<tv::RadioButton>("RB1").setChecked(true);
        get<tv::NumberBox>("ECodigoM1").setText(QStringLiteral("12"));
        get<tv::Memo>("EJustificacaoM1").setText(u("Concertos na Páscoa, no São João e no Natal."));
        get<tv::RadioButton>("EIniciativasSM").setChecked(true);
        get<tv::RadioButton>("EValorc5").setChecked(true);
        // The accented path is expected verbatim on the last page.
        get<tv::ListBox>("ListBox1").setItems({u("/home/ana/Documentos/cartão NIF.pdf")});
        // This is the one previous-year action; its name, date and remark are expected on output
        // page 5.
        addEvent("DSDesenvAnoAnt1", u("Concerto de Primavera"), QDate(2025, 4, 20), u("Igreja Matriz"),
                 u("Com o coro da paróquia"));
    }

    // Queues the path as the next answer of the fake save dialog, then presses "Img2", which
    // writes the PDF there. The path is returned unchecked, so each caller verifies that the file
    // exists.
    QString savePdf(const QString &name)
    {
        const QString file = dir.filePath(name);
        dialogs.files.push_back(file);
        print("Img2");
        return file;
    }
};

TEST_F(PrintingPdfTest, FilledApplicationPrintsItsTextsWithAccents)
{
    fillApplication();
    // A file name with a space and accented letters also checks that the export handles such
    // paths.
    const QString file = savePdf(u("candidatura São Tomé.pdf"));
    ASSERT_TRUE(QFileInfo(file).isFile());
    // The completion notice must be the only message shown.
    EXPECT_EQ(dialogs.texts(), QStringList{u("Criação do documento efetuada.")});

    // General kind, one year, music: pages 1-4, 6-11, 14-18, 20, 21 and 36.
    ASSERT_EQ(pdftools::pages(file), 18);
    // A missing field gives an empty string, which fails the check below and prints nothing
    // misleading.
    const QString size = pdftools::info(file, QStringLiteral("Page size")).value_or(QString());
    // A4 landscape in points is 841.89 × 595.28, but some poppler builds round it to 842 × 595, so
    // both forms are accepted.
    EXPECT_TRUE(size.startsWith(QStringLiteral("841.89 x 595.28")) || size.startsWith(QStringLiteral("842 x 595")))
        << size.toStdString();

    struct Expect
    {
        // This is an output page, 1-based as pdftools takes it, not a template page. The general
        // kind skips template page 5, so output page 5 holds template page 6 (the previous year's
        // actions) and output page 16 holds template 20.
        int page;
        const char *text;
    };
    const Expect expected[] = {
        {1, "Tessaria Vavevide"},
        {1, "Dados da entidade"},
        {1, "Identificação"},
        {1, "Associação Musical e Recreativa São Tomé"},
        {1, "Nº de trabalhadores assalariados a tempo inteiro"},
        {1, "1/18"},
        {1, "Documento emitido em: 10/03/2026"},
        {2, "Entidade: 501234567 - Associação Musical e Recreativa São Tomé"},
        {2, "Rua da Conceição, nº 5 (traseiras)"},
        {2, "São Miguel"},
        {3, "Espaços de trabalho"},
        {3, "Largo do Pelourinho, 3"},
        {3, "É cedido pela Câmara Municipal de Selvora ?"},
        {4, "Historial da entidade"},
        {4, "Fundada em 1921 por músicos da freguesia."},
        {4, "Hoje ensina solfejo a quarenta crianças."},
        {5, "Indique as principais ações desenvolvidas no ano anterior ao da candidatura"},
        {5, "Concerto de Primavera"},
        {5, "20/04/2025"},
        {5, "Com o coro da paróquia"},
        {5, "Número de participações em eventos promovidos pela Câmara Municipal de Selvora:"},
        {6, "Indique as principais ações a desenvolver no ano a que se refere a candidatura"},
        {6, "Prazos e fazes de"},
        {7, "Fundamentação"},
        {7, "A banda é a única da região de Selvora com escola própria."},
        {8, "Junta(s) de Freguesia"},
        {8, "Outros(s)"},
        {8, "Apoios não financeiros recebidos no ano anterior ao da candidatura"},
        {10, "Orçamento para o ano a que se refere a candidatura"},
        {10, "Saldo do ano anterior"},
        {10, "2026"},
        {10, "Equipamento"},
        {11, "Avalie, numa escala de 0 a 20, os seguintes aspetos, sendo que 0 significa \"muito mau\" e 20 "
             "significa \"muito bom\""},
        {12, "c) Apoio e participação em iniciativas promovidas pela Câmara Municipal de Selvora"},
        {16, "Associação de música"},
        {16, "Concertos na Páscoa, no São João e no Natal."},
        {17, "Realiza iniciativas para promover o conhecimento"},
        {18, "Submissão documentos"},
        {18, "Cópia do parcer do conselho fiscal, relativo às contas do exercício do ano anterior"},
        {18, "/home/ana/Documentos/cartão NIF.pdf"},
        {18, "18/18"},
    };
    // The fields are checked page by page, so a text that lands on the wrong page fails even when
    // it is present in the document.
    for (const Expect &e : expected) {
        // Passing the same first and last page extracts only that page. A failed extraction
        // becomes an empty string, so every expectation for that page fails and its text is shown.
        const QString text = squeeze(pdftools::text(file, e.page, e.page).value_or(QString()));
        EXPECT_TRUE(text.contains(squeeze(u(e.text)))) << "page " << e.page << ": " << e.text << "\n"
                                                       << text.toStdString();
    }
    // What the general kind leaves out.
    const QString all = squeeze(pdftools::text(file).value_or(QString()));
    // These texts must appear nowhere. Some belong only to the facility kind; "[Page]" and
    // "[Date]" would be placeholders left unexpanded in a page header or footer.
    for (const char *absent : {"j) Dinamização", "Modalidade a que se pretende candidatar", "Associação de dança",
                               "Média mensal de frequentadores do equipamento", "[Page]", "[Date]"})
        EXPECT_FALSE(all.contains(u(absent))) << absent;

    // A look at the first and the budget page.
    for (int page : {1, 10, 12, 16}) {
        // Renders at 70 into the build directory so the pages can be looked at. The test only
        // checks that a file path came back, not what the image shows.
        const QString png =
            pdftools::renderPng(file, page, QStringLiteral(TV_BINARY_DIR "/printing_page%1").arg(page), 70);
        EXPECT_FALSE(png.isEmpty()) << page;
    }
}

TEST_F(PrintingPdfTest, LongTextsAndListsAddPages)
{
    fillApplication();
    const QString base = savePdf(QStringLiteral("base.pdf"));
    const int basePages = pdftools::pages(base);
    // This baseline page count is the one the test above pins down; the long data must push past
    // it.
    ASSERT_EQ(basePages, 18);

    // A history of 5000 characters in short paragraphs, 25 actions and 10 activities with long texts.
    QString history;
    for (int i = 1; history.size() < 4900; ++i)
        history += QStringLiteral("%1. Ensaios, concertos e digressões.\r\n").arg(i);
    history += u("Fim do historial.");
    get<tv::Memo>("EHistorial").setText(history);
    // Each record is appended, filled and then posted. Without the post, the row would not be kept
    // in the dataset the report reads.
    auto &actions = get<tv::DataSetComponent>("DSAcoesAnoCand3").dataSet();
    for (int i = 1; i <= 25; ++i) {
        actions.append();
        actions.setValue(QStringLiteral("EAno"), 2026);
        actions.setValue(QStringLiteral("EAcoesDesenvolver"), QStringLiteral("Ação %1").arg(i));
        // The characterisation repeats eight times so that each row wraps over several lines and
        // the list grows past one page.
        actions.setValue(QStringLiteral("ECaracterizacao"), QString(u("caracterização detalhada ")).repeated(8));
        // The last amount is 1500.5 × 25 = 37512.5, which is expected below in Portuguese money
        // format as "37 512,50 €".
        actions.setValue(QStringLiteral("EOrcamento"), 1500.5 * i);
        actions.post();
    }
    // Together with the event from fillApplication, this gives ten previous-year events, numbered
    // 1 to 10.
    for (int i = 2; i <= 10; ++i)
        addEvent("DSDesenvAnoAnt1", QStringLiteral("Evento %1").arg(i), QDate(2025, 5, i), u("Auditório"),
                 QString(u("informação adicional ")).repeated(20));
    const QString big = savePdf(QStringLiteral("big.pdf"));
    const int bigPages = pdftools::pages(big);
    // The page count must grow by more than two, covering the history, the events and the actions
    // each spilling onto new pages.
    EXPECT_GT(bigPages, basePages + 2);
    const QString all = squeeze(pdftools::text(big).value_or(QString()));
    // Nothing is lost: the end of the history, the last action with its amount, every event.
    EXPECT_TRUE(all.contains(u("Fim do historial.")));
    EXPECT_TRUE(all.contains(QStringLiteral("Ação 25")));
    EXPECT_TRUE(all.contains(u("37 512,50 €"))) << "25 × 1500,5";
    for (int i = 2; i <= 10; ++i)
        EXPECT_TRUE(all.contains(QStringLiteral("Evento %1").arg(i))) << i;
    // The page number counts the new total; the heads of the actions are reprinted on their continuation pages.
    EXPECT_TRUE(all.contains(QStringLiteral("%1/%1").arg(bigPages)));
    // pagesOf gives 0-based output page indices of a template page. Template 7 holds the actions
    // to carry out, so p + 1 below is the page number poppler expects.
    const std::vector<int> actionPages = report().prepared().pagesOf(7);
    ASSERT_GT(actionPages.size(), 1u);
    for (int p : actionPages) {
        const QString t = squeeze(pdftools::text(big, p + 1, p + 1).value_or(QString()));
        // The list's heading is expected on every page the actions occupy, including the
        // continuation pages.
        EXPECT_TRUE(t.contains(u("Ações a Desenvolver"))) << p;
    }
    const std::vector<int> historyPages = report().prepared().pagesOf(4);
    // The history alone must take more than one page.
    EXPECT_GT(historyPages.size(), 1u);
    // Renders three pages for inspection: the last history page, the first page of previous-year
    // events (template 6) and the first actions page.
    for (int p : {historyPages.back(), report().prepared().pagesOf(6).front(), actionPages.front()})
        EXPECT_FALSE(
            pdftools::renderPng(big, p + 1, QStringLiteral(TV_BINARY_DIR "/printing_long%1").arg(p + 1), 70).isEmpty());
}

TEST_F(PrintingPdfTest, ReceiptCarriesTheSubmissionInEveryFooter)
{
    fillApplication();
    get<tv::Label>("LInfo").setText(
        u("Submissão com sucesso. Efetuada pelo utilizador: 501234567     10/03/2026 09:15:02"));
    // Origem 1 makes "Img2" build the receipt and write it into the entity's folder without any
    // dialog. It is set back to 0 straight after the print.
    form->Origem = 1;
    print("Img2");
    form->Origem = 0;
    // The folder under rcvpath() is the NIF, and the file name starts with the same NIF.
    const QString file = rcvpath() + u("501234567/501234567 - comprovativo de submissão para 2026.pdf");
    ASSERT_TRUE(QFileInfo(file).isFile());
    const int pages = pdftools::pages(file);
    // The receipt has the same pages as the application; only the footers differ.
    ASSERT_EQ(pages, 18);
    for (int p = 1; p <= pages; ++p) {
        const QString t = squeeze(pdftools::text(file, p, p).value_or(QString()));
        // Squeezing both sides ignores the wide blanks inside the footer and any spacing from
        // extraction. The exact blanks are checked on the prepared page further down.
        EXPECT_TRUE(t.contains(squeeze(u("Documento comprovativo de submissão. Submissão efetuada pelo utilizador: "
                                         "501234567 10/03/2026 09:15:02 Documento emitido em: 10/03/2026"))))
            << p << "\n"
            << t.toStdString();
        // Each page also carries "p/total", for example "3/18" on page 3.
        EXPECT_TRUE(t.contains(QStringLiteral("%1/%2").arg(p).arg(pages)));
    }
    // The prepared footer keeps its exact blanks.
    const auto *footer = report().prepared().pages().front().item(QStringLiteral("Linfo1"));
    ASSERT_NE(footer, nullptr);
    // The run of spaces after the colon, before the NIF, comes from the label text, which has its
    // own space after "utilizador:". The ten spaces before "Documento emitido em" are added by the
    // footer itself.
    EXPECT_EQ(footer->text, u("Documento comprovativo de submissão.   Submissão efetuada pelo utilizador:  501234567  "
                              "   10/03/2026 09:15:02          Documento emitido em: 10/03/2026"));
    // This render is kept for inspection; only a non-empty path is asserted.
    const QString png = pdftools::renderPng(file, 1, QStringLiteral(TV_BINARY_DIR "/printing_receipt1"), 70);
    EXPECT_FALSE(png.isEmpty());
}
