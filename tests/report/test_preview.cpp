// The preview window over prepared pages.
#include "fixture.h"
#include "platform/qt/reportpreview.h"
#include "platform/ui/dialogs.h"
#include <QAction>
#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTemporaryDir>
#include <QToolBar>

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
