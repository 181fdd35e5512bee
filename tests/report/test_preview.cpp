// The preview window over prepared pages.
#include "fixture.h"
#include "platform/qt/reportpreview.h"
#include "platform/ui/dialogs.h"
#include <QAction>
#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QProcess>
#include <QTest>
#include <QToolBar>
#include <QXmlStreamReader>

using namespace rt;

TEST_F(EngineTest, PreviewOffersSaveAsPdf)
{
    Report r;
    Page &p = addStandardPage(r, QStringLiteral("Page1"), u("Pré-visualização"));
    p.addBand(BandType::MasterData, QStringLiteral("Corpo"), 20)
        .add<Memo>(QStringLiteral("Texto"), QRectF(0, 0, 200, 6), u("Câmara Municipal de Selvora"));
    addStandardPage(r, QStringLiteral("Page2"), u("Segunda página"));
    const PreparedReport out = r.prepare();

    QPrinter printer(QPrinter::HighResolution);
    std::unique_ptr<QPrintPreviewDialog> dlg(
        tv::createReportPreview(out, printer, QStringLiteral("Candidatura"), nullptr));
    dlg->resize(1100, 800);
    dlg->show();
    QApplication::processEvents();
    dlg->grab().save(QStringLiteral(TV_BINARY_DIR "/report_preview.png"));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);

    auto *save = dlg->findChild<QAction *>(QStringLiteral("GravarPDF"));
    ASSERT_NE(save, nullptr);
    QTemporaryDir dir;
    tv::ScopedScriptedDialogs dialogs;
    dialogs.files.push_back(dir.filePath(QStringLiteral("copia.pdf")));
    save->trigger();
    ASSERT_EQ(dialogs.fileRequests.size(), 1u);
    EXPECT_EQ(dialogs.fileRequests[0].defaultExt, QStringLiteral(".pdf"));
    EXPECT_EQ(dialogs.fileRequests[0].filter, QStringLiteral("pdf|*.pdf"));
    EXPECT_TRUE(dialogs.fileRequests[0].overwritePrompt);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("copia.pdf"))));
    EXPECT_EQ(dialogs.texts(), QStringList{QStringLiteral("Criação do documento efetuada.")});
    dlg->close();
}

namespace {

// A cell parser for the CSV the preview writes: ";" between cells, double quotes around a cell that needs them.
std::vector<QStringList> csvRows(QString text)
{
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    std::vector<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                cell += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(';')) {
            row << cell;
            cell.clear();
        } else if (c == QLatin1Char('\r')) {
        } else if (c == QLatin1Char('\n')) {
            row << cell;
            rows.push_back(row);
            row.clear();
            cell.clear();
        } else {
            cell += c;
        }
    }
    return rows;
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000))
        return {};
    return QString::fromLatin1(p.readAllStandardOutput()); // unrtf's text output is Latin-1
}

} // namespace

TEST_F(EngineTest, PreviewExportsToXmlRtfAndCsvThatOpenBack)
{
    Report r;
    Page &p = addStandardPage(r, QStringLiteral("Page1"), u("Orçamentos"));
    Band &head = p.addBand(BandType::Header, QStringLiteral("Cab"), 6);
    Memo &h1 = head.add<Memo>(QStringLiteral("H1"), QRectF(0, 0, 100, 6), u("Entidade"));
    h1.fill = QColor(225, 225, 225);
    h1.font.bold = true;
    head.add<Memo>(QStringLiteral("H2"), QRectF(100, 0, 100, 6), u("Tipo de apoio"));
    Band &body = p.addBand(BandType::MasterData, QStringLiteral("Corpo"), 12);
    body.add<Memo>(QStringLiteral("A"), QRectF(0, 0, 100, 6), u("Junta de Freguesia de São Miguel"));
    body.add<Memo>(QStringLiteral("B"), QRectF(100, 0, 100, 6), u("Cedência; transporte \"gratuito\""));
    addStandardPage(r, QStringLiteral("Page2"), u("Submissão documentos"));
    PreparedReport out = r.prepare();
    out.fileName = u("Grelha de avaliação da entidade 501234567");

    QPrinter printer(QPrinter::HighResolution);
    std::unique_ptr<QPrintPreviewDialog> dlg(tv::createReportPreview(out, printer, QStringLiteral("Título"), nullptr));
    dlg->show();
    QApplication::processEvents();
    auto *bar = dlg->findChild<QToolBar *>();
    ASSERT_NE(bar, nullptr);
    QTemporaryDir dir;
    tv::ScopedScriptedDialogs dialogs;
    struct Export
    {
        const char *action;
        const char *file;
        const char *filter;
    };
    const Export exports[] = {{"ExportarXML", "copia.xml", "xml|*.xml"},
                              {"ExportarRTF", "copia.rtf", "rtf|*.rtf"},
                              {"ExportarCSV", "copia.csv", "csv|*.csv"},
                              {"GravarPDF", "copia.pdf", "pdf|*.pdf"}};
    for (const Export &e : exports) {
        SCOPED_TRACE(e.action);
        auto *action = dlg->findChild<QAction *>(QString::fromLatin1(e.action));
        ASSERT_NE(action, nullptr);
        QWidget *button = bar->widgetForAction(action);
        ASSERT_NE(button, nullptr);
        dialogs.files.push_back(dir.filePath(QString::fromLatin1(e.file)));
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_FALSE(dialogs.fileRequests.empty());
        // Every output proposes the pages' own file name; the exports write without asking, the PDF asks.
        EXPECT_EQ(dialogs.fileRequests.back().fileName, out.fileName);
        EXPECT_EQ(dialogs.fileRequests.back().filter, QString::fromLatin1(e.filter));
        EXPECT_EQ(dialogs.fileRequests.back().overwritePrompt, QByteArray(e.action) == "GravarPDF");
        EXPECT_EQ(dialogs.texts().back(), u("Criação do documento efetuada."));
    }

    // CSV: rows of ";"-separated cells, the quoted cell whole.
    QFile csv(dir.filePath(QStringLiteral("copia.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const std::vector<QStringList> rows = csvRows(QString::fromUtf8(csv.readAll()));
    const QStringList heads{u("Entidade"), u("Tipo de apoio")};
    const QStringList values{u("Junta de Freguesia de São Miguel"), u("Cedência; transporte \"gratuito\"")};
    EXPECT_NE(std::find(rows.begin(), rows.end(), heads), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), values), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), QStringList{u("Submissão documentos")}), rows.end());

    // XML: a spreadsheet document that parses, with the texts as cells and the head's fill as a style.
    QFile xml(dir.filePath(QStringLiteral("copia.xml")));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&xml);
    QStringList cells;
    bool filled = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("Data"))
            cells << reader.readElementText();
        if (reader.isStartElement() && reader.name() == QLatin1String("Interior"))
            filled = reader.attributes().value(QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet"),
                                               QStringLiteral("Color")) == QLatin1String("#E1E1E1");
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    for (const QString &t : heads + values + QStringList{u("Orçamentos"), u("Submissão documentos")})
        EXPECT_TRUE(cells.contains(t)) << t.toStdString();
    EXPECT_TRUE(filled);

    // RTF: read back by a converter, the texts with their accents.
    const QString text = run(QStringLiteral("unrtf"), {QStringLiteral("--text"), dir.filePath(QStringLiteral("copia.rtf"))});
    for (const QString &t : heads + values + QStringList{u("Orçamentos"), u("Submissão documentos")})
        EXPECT_TRUE(text.contains(t)) << t.toStdString() << "\n" << text.toStdString();
    dlg->close();
}
