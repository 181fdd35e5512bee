// The preview window over prepared pages.
#include "exports.h"
#include "fixture.h"
#include "platform/qt/reportpreview.h"
#include "platform/ui/dialogs.h"
#include "tests/support/testenv.h"
#include <QAction>
#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QXmlStreamReader>

using namespace rt;

namespace {

// The preview opens on a screen of the size the program is used on.
const tvtest::OffscreenScreen kScreen(1366, 768);

} // namespace

// Opens the preview on two pages and checks it set the printer to landscape. It then triggers the
// save action with a scripted file name and expects one file prompt with the PDF extension, filter
// and overwrite prompt, the file written, and one success message.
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
    // A screenshot kept next to the binaries for inspection.
    dlg->grab().save(QStringLiteral(TV_BINARY_DIR "/report_preview.png"));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);

    // The preview's output actions are found by object name.
    auto *save = dlg->findChild<QAction *>(QStringLiteral("GravarPDF"));
    ASSERT_NE(save, nullptr);
    QTemporaryDir dir;
    tv::ScopedScriptedDialogs dialogs;
    // The scripted dialogs answer the next file request with this path.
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

// Builds a page with a filled bold head, a cell holding the CSV separator and quotes, captions
// beside an empty framed box, a numeric amount, a checked and an unchecked box, a numeric balance
// beyond double precision, and a growing paragraph. It exports through each toolbar button and
// reads every file back.
TEST_F(EngineTest, PreviewExportsToXmlRtfAndCsvThatOpenBack)
{
    ASSERT_TRUE(exports::available());
    Report r;
    Page &p = addStandardPage(r, QStringLiteral("Page1"), u("Orçamentos"));
    Band &head = p.addBand(BandType::Header, QStringLiteral("Cab"), 6);
    Memo &h1 = head.add<Memo>(QStringLiteral("H1"), QRectF(0, 0, 100, 6), u("Entidade"));
    h1.fill = QColor(225, 225, 225);
    h1.font.bold = true;
    head.add<Memo>(QStringLiteral("H2"), QRectF(100, 0, 100, 6), u("Tipo de apoio"));
    Band &body = p.addBand(BandType::MasterData, QStringLiteral("Corpo"), 12);
    body.add<Memo>(QStringLiteral("A"), QRectF(0, 0, 100, 6), u("Junta de Freguesia de São Miguel"));
    // A semicolon and double quotes: the CSV must still keep this cell whole.
    body.add<Memo>(QStringLiteral("B"), QRectF(100, 0, 100, 6), u("Cedência; transporte \"gratuito\""));
    // A row of captions, an empty value box, an amount and two check boxes, one of them marked.
    Band &values = p.addBand(BandType::MasterData, QStringLiteral("Valores"), 8);
    values.add<Memo>(QStringLiteral("CapIban"), QRectF(0, 0, 20, 5), u("IBAN"));
    values.add<Memo>(QStringLiteral("EIBAN"), QRectF(20, 0, 60, 5)).frame = Frame::all();
    values.add<Memo>(QStringLiteral("CapTotal"), QRectF(85, 0, 20, 5), u("Total"));
    Memo &total = values.add<Memo>(QStringLiteral("ETotal"), QRectF(105, 0, 40, 5), u("1 234 567,89 €"));
    total.frame = Frame::all();
    // numeric makes the XML carry the amount as a Number, 1234567.89, without its spaces and euro
    // sign.
    total.numeric = true;
    values.add<Memo>(QStringLiteral("CapSim"), QRectF(150, 0, 10, 5), u("Sim"));
    values.add<CheckBox>(QStringLiteral("ESim"), QRectF(160, 0, 4, 4)).checked = true;
    values.add<Memo>(QStringLiteral("CapNao"), QRectF(170, 0, 10, 5), u("Não"));
    values.add<CheckBox>(QStringLiteral("ENao"), QRectF(180, 0, 4, 4));
    // A total past fifteen digits: its cents are more than the nearest double holds.
    Band &large = p.addBand(BandType::MasterData, QStringLiteral("Saldo"), 8);
    large.add<Memo>(QStringLiteral("CapSaldo"), QRectF(0, 0, 20, 5), u("Saldo"));
    // Near 6 × 10^14, doubles are 0.125 apart, so 599999999999994.99 would round to
    // 599999999999995. The expected XML value keeps .99.
    Memo &balance = large.add<Memo>(QStringLiteral("ESaldo"), QRectF(20, 0, 60, 5), u("599999999 999 994,99 €"));
    balance.numeric = true;
    // A paragraph the page wraps over several lines, then a line of its own.
    const QString paragraph = u("Ensaios semanais abertos à comunidade, com músicos convidados de outras "
                                "associações do concelho e um concerto de encerramento na praça.");
    Band &text = p.addBand(BandType::MasterData, QStringLiteral("Texto"), 6);
    Memo &long_ = text.add<Memo>(QStringLiteral("Paragrafo"), QRectF(0, 0, 60, 6), paragraph + u("\r\nSegunda linha"));
    // Grow lets the 6 mm memo extend down to hold the wrapped paragraph and its second line.
    long_.stretch = Memo::Stretch::Grow;
    addStandardPage(r, QStringLiteral("Page2"), u("Submissão documentos"));
    PreparedReport out = r.prepare();
    // More than three lines confirms the paragraph wrapped on the page. The CSV and XML are still
    // expected to hold it as one cell.
    ASSERT_GT(out.pages()[0].item(QStringLiteral("Paragrafo"))->lines.size(), 3);
    // Every file prompt must propose this name.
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
    // For each output: the action's name, the file the scripted dialog answers with, and the
    // filter the prompt must show.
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
        // The click goes through the toolbar's own widget for the action, so the visible button is
        // exercised, not only the action.
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_FALSE(dialogs.fileRequests.empty());
        // Every output proposes the pages' own file name; the exports write without asking, the PDF asks.
        EXPECT_EQ(dialogs.fileRequests.back().fileName, out.fileName);
        EXPECT_EQ(dialogs.fileRequests.back().filter, QString::fromLatin1(e.filter));
        // Only GravarPDF asks before overwriting.
        EXPECT_EQ(dialogs.fileRequests.back().overwritePrompt, QByteArray(e.action) == "GravarPDF");
        EXPECT_EQ(dialogs.texts().back(), u("Criação do documento efetuada."));
    }

    // CSV: rows of ";"-separated cells, the quoted cell whole, the empty value in its column, the marks.
    const auto rows = exports::csvRows(dir.filePath(QStringLiteral("copia.csv")));
    ASSERT_TRUE(rows);
    const QStringList heads{u("Entidade"), u("Tipo de apoio")};
    const QStringList values_{u("Junta de Freguesia de São Miguel"), u("Cedência; transporte \"gratuito\"")};
    // The empty IBAN box and the unchecked box give empty cells, and the checked box gives an X.
    const QStringList row{u("IBAN"), QString(), u("Total"), u("1 234 567,89 €"), u("Sim"), u("X"), u("Não"), QString()};
    // The CR LF inside the paragraph comes back as a single LF, and the second page's title makes
    // a row of its own.
    for (const QStringList &expected :
         {heads, values_, row, QStringList{paragraph + u("\nSegunda linha")}, QStringList{u("Submissão documentos")}})
        EXPECT_NE(std::find(rows->begin(), rows->end(), expected), rows->end()) << expected.join(u'|').toStdString();

    // XML: a spreadsheet document that parses, with the texts as cells, the amount a number, the head's fill a style.
    const auto cells = exports::xmlRows(dir.filePath(QStringLiteral("copia.xml")));
    ASSERT_TRUE(cells);
    const auto xmlRow = exports::rowStarting(*cells, {u("IBAN")});
    ASSERT_TRUE(xmlRow);
    // Empty braces are cells with no type and no value.
    const exports::Row expectedRow{{u("String"), u("IBAN")},  {},
                                   {u("String"), u("Total")}, {u("Number"), u("1234567.89")},
                                   {u("String"), u("Sim")},   {u("String"), u("X")},
                                   {u("String"), u("Não")},   {}};
    EXPECT_EQ(*xmlRow, expectedRow);
    const auto largeRow = exports::rowStarting(*cells, {u("Saldo")});
    ASSERT_TRUE(largeRow);
    EXPECT_EQ(*largeRow, (exports::Row{{u("String"), u("Saldo")}, {u("Number"), u("599999999999994.99")}}));
    for (const QStringList &start : {heads, values_, QStringList{paragraph + u("\nSegunda linha")}})
        EXPECT_TRUE(exports::rowStarting(*cells, start)) << start.join(u'|').toStdString();
    QFile xml(dir.filePath(QStringLiteral("copia.xml")));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&xml);
    bool filled = false;
    // 225 is E1 in hex, so the head's fill is expected as #E1E1E1. filled ends holding the result
    // for the last Interior element read.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("Interior"))
            filled = reader.attributes().value(QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet"),
                                               QStringLiteral("Color")) == QLatin1String("#E1E1E1");
    }
    EXPECT_TRUE(filled);

    // RTF: read back by a converter, the texts with their accents, the mark in its frame.
    const auto text_ = exports::rtfText(dir.filePath(QStringLiteral("copia.rtf")));
    ASSERT_TRUE(text_);
    // Newlines become spaces before the search, because the converter may break the paragraph over
    // several lines.
    for (const QString &t :
         heads + values_ + QStringList{u("Orçamentos"), u("Submissão documentos"), u("1 234 567,89"), paragraph})
        EXPECT_TRUE(QString(*text_).replace(u'\n', u' ').contains(t)) << t.toStdString() << "\n"
                                                                      << text_->toStdString();
    // The check mark X must stand alone on a line, as it would in its own frame.
    EXPECT_TRUE(text_->split(u'\n').contains(u("X"))) << text_->toStdString();
    dlg->close();
}

// A tab keeps the words on either side apart in every export, as on the page: the word processor reads it back as
// its tab.
TEST_F(EngineTest, RtfKeepsTabs)
{
    ASSERT_TRUE(exports::available());
    Report r;
    Page &p = addStandardPage(r, QStringLiteral("Page1"), u("Texto colado"));
    Band &body = p.addBand(BandType::MasterData, QStringLiteral("Corpo"), 20);
    body.add<Memo>(QStringLiteral("Colado"), QRectF(0, 0, 200, 6), u("Quadro colado:\tSede\tEnsaios"));
    // One tab at the start of a line, and one between two words after a CR LF.
    body.add<Memo>(QStringLiteral("Linhas"), QRectF(0, 8, 200, 12), u("\tNa margem\r\nAno\t2026"));
    const PreparedReport out = r.prepare();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("texto.rtf"));
    QString error;
    ASSERT_TRUE(out.write(PreparedReport::Format::Rtf, file, &error)) << error.toStdString();
    const auto text = exports::rtfText(file);
    ASSERT_TRUE(text);
    // simplified turns tabs and line breaks into single spaces. A kept tab therefore reads here as
    // a space, and a lost one joins the words.
    const QString words = text->simplified();
    for (const char *t : {"Quadro colado: Sede Ensaios", "Na margem", "Ano 2026"})
        EXPECT_TRUE(words.contains(u(t))) << t << "\n" << text->toStdString();
    // These joined runs would only appear if a tab were dropped.
    for (const char *run : {"colado:Sede", "SedeEnsaios", "Ano2026"})
        EXPECT_FALSE(words.contains(u(run))) << run;
}

// Where no window manager maximises it, the preview opens as large as the screen's room, every output's button on
// its toolbar, none behind the toolbar's extension.
TEST_F(EngineTest, PreviewOpensAtTheScreensSizeWithEveryOutputShown)
{
    Report r;
    addStandardPage(r, QStringLiteral("Page1"), u("Candidatura"));
    const PreparedReport out = r.prepare();
    bool seen = false;
    // runReportPreview shows the preview modally, so the checks are queued to run from its event
    // loop once the window is open.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        seen = true;
        QApplication::processEvents();
        // Maximised here; its size when it is not (no window manager) is its normal geometry.
        const QRect room = dlg->screen()->availableGeometry();
        // Both the current and the normal geometry must come within 20 px of the available width
        // and 60 px of the available height, and stay inside that area. On the 1366 by 768 screen,
        // for example, the width must be at least 1346.
        for (const QRect &r : {dlg->geometry(), dlg->normalGeometry()}) {
            EXPECT_GE(r.width(), room.width() - 20);
            EXPECT_GE(r.height(), room.height() - 60);
            EXPECT_TRUE(room.contains(r));
        }
        auto *bar = dlg->findChild<QToolBar *>();
        ASSERT_NE(bar, nullptr);
        for (const char *name : {"GravarPDF", "ExportarXML", "ExportarRTF", "ExportarCSV"}) {
            auto *action = dlg->findChild<QAction *>(QString::fromLatin1(name));
            ASSERT_NE(action, nullptr) << name;
            QWidget *button = bar->widgetForAction(action);
            ASSERT_NE(button, nullptr) << name;
            EXPECT_TRUE(button->isVisible()) << name;
            // The button lies inside the toolbar's rect, so it is not pushed into the extension
            // menu.
            EXPECT_TRUE(bar->rect().contains(button->geometry())) << name;
        }
        // Rejecting the dialog ends the modal preview, so runReportPreview returns.
        dlg->reject();
    });
    tv::runReportPreview(out, u("Candidatura"), nullptr);
    // seen proves the queued checks ran while the preview was open.
    EXPECT_TRUE(seen);
}
