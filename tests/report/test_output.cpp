// Output of prepared pages: PDF files read back with poppler's tools, page images.
#include "fixture.h"
#include "pdftools.h"
#include "platform/ui/dialogs.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace rt;

namespace {

// Two pages. The first holds a label, a framed name with accents and a dash, a right-aligned
// amount, a framed checked box, a checked box whose check colour is fully transparent, and a
// shape. The second holds one memo. The report's PDF title is also set.
Report &sampleReport(Report &r)
{
    Page &p = addStandardPage(r, QStringLiteral("Page1"), u("Dados da entidade"));
    Band &body = p.addBand(BandType::MasterData, QStringLiteral("Corpo"), 60);
    body.add<Memo>(QStringLiteral("Label1"), QRectF(0, 0, 60, 6), u("Nome da entidade"));
    body.add<Memo>(QStringLiteral("ENomeEntidade"), QRectF(62, 0, 200, 6), u("Associação Cultural São João – Ções"))
        .frame = Frame::all();
    body.add<Memo>(QStringLiteral("Valor"), QRectF(62, 8, 40, 6), u("1 234,50 €")).alignment =
        Qt::AlignRight | Qt::AlignTop;
    CheckBox &yes = body.add<CheckBox>(QStringLiteral("EOutrosS"), QRectF(0, 20, 5, 5));
    yes.frame = Frame::all();
    yes.checked = true;
    CheckBox &ghost = body.add<CheckBox>(QStringLiteral("EOutrosN"), QRectF(10, 20, 5, 5));
    ghost.checked = true;
    // Alpha 0 makes the check invisible, and the image test expects that box to stay white.
    ghost.checkColor = QColor(0, 0, 0, 0);
    body.add<Shape>(QStringLiteral("Shape1"), QRectF(20, 20, 5, 5));
    Page &p2 = addStandardPage(r, QStringLiteral("Page2"), u("Orçamentos"));
    p2.addBand(BandType::MasterData, QStringLiteral("Corpo2"), 10)
        .add<Memo>(QStringLiteral("Ano1Orc"), QRectF(0, 0, 30, 6), QStringLiteral("2026"));
    r.pdf.title = QStringLiteral("Candidatura");
    return r;
}

// Share of dark pixels in a square of the image (mm from the page's corner, at the image's resolution).
double darkness(const QImage &img, double dpi, const QRectF &mm)
{
    // Pixels per millimetre. At 150 dpi, k = 150 / 25.4 ≈ 5.91.
    const double k = dpi / 25.4;
    int dark = 0;
    int total = 0;
    // Pixel bounds are truncated toward zero. An empty area gives total 0, and the function then
    // returns 0 instead of dividing.
    for (int y = int(mm.top() * k); y < int(mm.bottom() * k); ++y)
        for (int x = int(mm.left() * k); x < int(mm.right() * k); ++x) {
            ++total;
            // A grey level below 128, the lower half of 0 to 255, counts as dark.
            if (qGray(img.pixel(x, y)) < 128)
                ++dark;
        }
    return total ? double(dark) / total : 0;
}

} // namespace

// Writes the sample to a file whose name has a space and ç, then reads it back with the PDF tools.
TEST_F(EngineTest, PdfHoldsTheTextsWithAccentsOnA4LandscapePages)
{
    ASSERT_TRUE(pdftools::available());
    QTemporaryDir dir;
    Report r;
    sampleReport(r);
    const QString file = dir.filePath(u("candidatura ç.pdf"));
    QString error;
    ASSERT_TRUE(r.prepare().writePdf(file, &error)) << error.toStdString();
    EXPECT_EQ(pdftools::pages(file), 2);
    // 842 by 595 points is A4 in landscape, so both numbers must appear in the page size line.
    EXPECT_TRUE(pdftools::info(file, QStringLiteral("Page size")).value_or(QString()).contains(QStringLiteral("842")));
    EXPECT_TRUE(pdftools::info(file, QStringLiteral("Page size")).value_or(QString()).contains(QStringLiteral("595")));
    EXPECT_EQ(pdftools::info(file, QStringLiteral("Title")).value_or(QString()), QStringLiteral("Candidatura"));
    // Reads the text of page 1 only, from first page 1 to last page 1.
    const QString page1 = pdftools::text(file, 1, 1).value_or(QString());
    for (const char *t : {"Dados da entidade", "Nome da entidade", "Associação Cultural São João – Ções", "1 234,50 €",
                          "1/2", "10/03/2026"})
        EXPECT_TRUE(page1.contains(u(t))) << t << "\n" << page1.toStdString();
    const QString page2 = pdftools::text(file, 2, 2).value_or(QString());
    EXPECT_TRUE(page2.contains(u("Orçamentos")));
    EXPECT_TRUE(page2.contains(QStringLiteral("2/2")));
    EXPECT_TRUE(QFile(file).open(QIODevice::ReadOnly));
}

// An existing file is replaced without any dialog. A path inside a missing folder fails, shows
// exactly one error box naming the path, and leaves no file.
TEST_F(EngineTest, ExportReplacesAFileAndReportsAnUnwritableOne)
{
    QTemporaryDir dir;
    tv::ScopedScriptedDialogs dialogs;
    Report r;
    sampleReport(r);
    const QString file = dir.filePath(QStringLiteral("out.pdf"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old contents do not start with %PDF, so the check below proves the file was
        // overwritten.
        old.write("old contents");
    }
    PdfExport filter;
    filter.fileName = file;
    filter.showDialog = false;
    // The report is prepared before exportPdf, which exports the prepared pages.
    r.prepareReport();
    EXPECT_TRUE(r.exportPdf(filter));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
    EXPECT_TRUE(dialogs.shown.empty());

    filter.fileName = dir.filePath(QStringLiteral("no such folder/out.pdf"));
    EXPECT_FALSE(r.exportPdf(filter));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, tv::MessageKind::Error);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("no such folder/out.pdf")));
    EXPECT_FALSE(QFileInfo::exists(filter.fileName));
}

// A file that cannot be written is reported with its reason in Portuguese, whatever the output: what stands in the
// way, never the system's own text.
TEST_F(EngineTest, AFailedWriteSaysWhyInPortuguese)
{
    QTemporaryDir dir;
    // Folders named pasta.pdf, pasta.csv and so on take the names the second case tries to write
    // to.
    for (const char *ext : {"pdf", "csv", "xml", "rtf"})
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("pasta.") + QString::fromLatin1(ext)));
    Report r;
    sampleReport(r);
    const PreparedReport out = r.prepare();
    // The expected message names the missing folder in native separators.
    const QString missing = QDir::toNativeSeparators(dir.filePath(QStringLiteral("sem pasta")));
    struct Case
    {
        const char *meant;
        QString file;
        QString reason;
    };
    const Case cases[] = {
        {"a folder that does not exist", dir.filePath(QStringLiteral("sem pasta/out.%1")),
         u("A pasta \"%1\" não existe.").arg(missing)},
        {"a name taken by a folder", dir.filePath(QStringLiteral("pasta.%1")), u("Já existe uma pasta com este nome.")},
        // No file can be made there, not even by the administrator.
        {"a folder that takes no files", QStringLiteral("/proc/out.%1"),
         u("Não tem permissão para escrever na pasta \"/proc\".")},
    };
    using F = PreparedReport::Format;
    const std::pair<F, const char *> formats[] = {{F::Pdf, "pdf"}, {F::Csv, "csv"}, {F::Xml, "xml"}, {F::Rtf, "rtf"}};
    for (const Case &c : cases)
        for (const auto &[format, ext] : formats) {
            SCOPED_TRACE(std::string(c.meant) + " " + ext);
            QString error;
            // Each case is tried in every format. The reason must match exactly, so no text from
            // the system may be added to it.
            EXPECT_FALSE(out.write(format, c.file.arg(QString::fromLatin1(ext)), &error));
            EXPECT_EQ(error, c.reason);
        }

    // The PDF filter of the report says it in its error box, after the file's name.
    tv::ScopedScriptedDialogs dialogs;
    PdfExport filter;
    filter.fileName = dir.filePath(QStringLiteral("sem pasta/out.pdf"));
    filter.showDialog = false;
    r.prepareReport();
    EXPECT_FALSE(r.exportPdf(filter));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    // The error box shows the line naming the file, then CR LF, then the same reason out.write
    // gives.
    EXPECT_EQ(
        dialogs.shown[0].text,
        u("Não foi possível gravar o documento \"%1\".\r\nA pasta \"%2\" não existe.").arg(filter.fileName, missing));
}

// The second showReport must rebuild from the changed templates, with the new text and one page
// fewer. r.prepared() then holds that latest build.
TEST_F(EngineTest, ShowReportBuildsAfreshAndOpensThePreview)
{
    tv::ScopedScriptedDialogs dialogs;
    Report r;
    sampleReport(r);
    r.showReport(QStringLiteral("Candidatura"));
    r.find<Memo>(QStringLiteral("ENomeEntidade"))->setText(QStringLiteral("Outra"));
    r.page(2)->setVisible(false);
    r.showReport(QStringLiteral("Candidatura"));
    ASSERT_EQ(dialogs.previews.size(), 2u);
    EXPECT_EQ(dialogs.previews[0].title, QStringLiteral("Candidatura"));
    EXPECT_EQ(dialogs.previews[0].pageTexts.size(), 2);
    EXPECT_TRUE(dialogs.previews[0].pageTexts[0].contains(u("São João")));
    EXPECT_EQ(dialogs.previews[1].pageTexts.size(), 1);
    EXPECT_TRUE(dialogs.previews[1].pageTexts[0].contains(QStringLiteral("Outra")));
    EXPECT_EQ(r.prepared().pageCount(), 1);
}

TEST_F(EngineTest, PageImagesDrawMarksFramesAndTexts)
{
    Report r;
    sampleReport(r);
    const PreparedReport out = r.prepare();
    const double dpi = 150;
    const QImage img = out.pageImage(0, dpi);
    // A4 landscape is 297 by 210 mm. At 150 dpi, 297 / 25.4 × 150 ≈ 1753.9, which rounds to 1754,
    // and 210 gives about 1240.2, which rounds to 1240.
    EXPECT_EQ(img.width(), int(297 / 25.4 * dpi + 0.5));
    EXPECT_EQ(img.height(), int(210 / 25.4 * dpi + 0.5));
    // Band top is 10 mm margin + 15 mm page header. The checked box with a black cross is marked inside; the one
    // with a transparent check colour stays white.
    const double top = 25;
    // The framed checked box sits at 0, 20 in the band, so at 10, 45 on the page. This 2 mm square
    // starting 1.5 mm inside it is its centre.
    EXPECT_GT(darkness(img, dpi, QRectF(10 + 1.5, top + 21.5, 2, 2)), 0.2);
    // The transparent box at band x 10 lands at page x 20. Its inner 3 mm square must be almost
    // entirely white.
    EXPECT_LT(darkness(img, dpi, QRectF(20 + 1, top + 21, 3, 3)), 0.01);
    // The name is printed inside its frame.
    EXPECT_GT(darkness(img, dpi, QRectF(10 + 62.5, top + 1, 60, 4)), 0.02);
    // Saved next to the test binaries for inspection.
    img.save(QStringLiteral(TV_BINARY_DIR "/report_sample_page1.png"));

    // Page index 1, the second page, can also be recorded as a QPicture.
    const QPicture pic = out.pagePicture(1);
    EXPECT_FALSE(pic.isNull());
}
