// Every output of the report engine on a disk without room for it: the earlier file stays byte for byte, nothing
// is left beside it, and the reason names the disk in Portuguese.
#include "../support/smalldisk.h"
#include "fixture.h"
#include "platform/ui/dialogs.h"

#include <QFile>

using namespace rt;

namespace {

const QString kDiskFull = u("Não foi possível escrever o ficheiro; o disco pode estar cheio.");
constexpr qint64 kRoom = 8 * 1024;

// Pages of rows, so that every format writes well past the room left.
Report &longReport(Report &r, const tv::ClientDataSet &ds)
{
    Page &p = addStandardPage(r, QStringLiteral("Page1"), QStringLiteral("Lista"));
    Band &data = p.addBand(BandType::MasterData, QStringLiteral("Linhas"), 8);
    data.dataSet = QStringLiteral("frxDBRows");
    Memo &n = data.add<Memo>(QStringLiteral("CellN"), QRectF(0, 0, 20, 6));
    n.dataField = QStringLiteral("N");
    n.frame = Frame::all();
    Memo &t = data.add<Memo>(QStringLiteral("CellTexto"), QRectF(20, 0, 250, 6));
    t.dataField = QStringLiteral("Texto");
    t.frame = Frame::all();
    r.setDataSet(QStringLiteral("FRXDBROWS"), &ds);
    r.pdf.title = QStringLiteral("Lista");
    return r;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

} // namespace

TEST_F(EngineTest, AFullDiskKeepsTheEarlierFileOfEveryOutput)
{
    tvtest::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const auto ds = rows(300, u("Ação número %1 do plano de atividades, com o seu texto"));
    Report r;
    longReport(r, *ds);
    const PreparedReport out = r.prepare();

    using F = PreparedReport::Format;
    const std::pair<F, const char *> formats[] = {{F::Pdf, "pdf"}, {F::Csv, "csv"}, {F::Xml, "xml"}, {F::Rtf, "rtf"}};
    for (const auto &[format, ext] : formats) {
        SCOPED_TRACE(ext);
        const QString file = disk.filePath(QStringLiteral("lista.") + QString::fromLatin1(ext));
        // What the output writes, where it has room: more than is left below.
        QTemporaryDir roomy;
        const QString whole = roomy.filePath(QStringLiteral("inteiro.") + QString::fromLatin1(ext));
        ASSERT_TRUE(out.write(format, whole));
        ASSERT_GT(QFileInfo(whole).size(), 2 * kRoom);

        const QByteArray earlier = "o documento anterior, que fica como estava\r\n";
        ASSERT_TRUE(writeBytes(file, earlier));
        ASSERT_TRUE(disk.leaveRoom(kRoom));
        QString error;
        EXPECT_FALSE(out.write(format, file, &error));
        EXPECT_EQ(error, kDiskFull);
        EXPECT_EQ(bytesOf(file), earlier);
        EXPECT_EQ(disk.entries(), QStringList{QFileInfo(file).fileName()});

        // With the room back the same write goes through whole.
        disk.freeRoom();
        EXPECT_TRUE(out.write(format, file, &error)) << error.toStdString();
        if (format == F::Pdf) // it carries the moment it was made
            EXPECT_TRUE(bytesOf(file).startsWith("%PDF"));
        else
            EXPECT_EQ(bytesOf(file), bytesOf(whole));
        EXPECT_EQ(QFileInfo(file).size(), QFileInfo(whole).size());
        QFile::remove(file);
    }

    // The PDF filter says it in its error box and answers false: no notice of a document made.
    const QString file = disk.filePath(QStringLiteral("candidatura.pdf"));
    const QByteArray earlier = "%PDF-1.4 o documento anterior\r\n";
    ASSERT_TRUE(writeBytes(file, earlier));
    ASSERT_TRUE(disk.leaveRoom(kRoom));
    tv::ScopedScriptedDialogs dialogs;
    PdfExport filter;
    filter.fileName = file;
    filter.showDialog = false;
    r.prepareReport();
    EXPECT_FALSE(r.exportPdf(filter));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, tv::MessageKind::Error);
    EXPECT_EQ(dialogs.shown[0].text, u("Não foi possível gravar o documento \"%1\".\r\n%2").arg(file, kDiskFull));
    EXPECT_EQ(bytesOf(file), earlier);
}
