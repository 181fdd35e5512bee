// The association submits with its entity's folder on a disk without room for the receipt: the application is on
// the server, the receipt is neither put in place nor sent, the user is told why, and an earlier receipt of that
// name stays as it was.
#include "../support/smalldisk.h"
#include "fixture.h"

#include <QDirIterator>
#include <QFile>

using namespace journey;

TEST_F(JourneyTest, AReceiptTheDiskCannotTakeWholeIsNeitherKeptNorSent)
{
    tvtest::SmallDisk disk(qint64(2) * 1024 * 1024, m_base + u"/docs/TessariaVavevide/%1/%2"_s.arg(m_year).arg(kNif));
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const QString receipt = disk.filePath(receiptName());
    const QByteArray earlier = "%PDF-1.4 o comprovativo de uma submissão anterior\r\n";
    {
        QFile f(receipt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(earlier) == earlier.size());
    }
    ASSERT_TRUE(disk.leaveRoom(8 * 1024));

    submitFirstApplication();
    if (HasFatalFailure())
        return;

    const QString info = label(u"LInfo"_s).text();
    ASSERT_TRUE(info.startsWith(u"Submissão com sucesso. Efetuada pelo utilizador: "_s)) << info.toStdString();
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown.back().kind, tv::MessageKind::Error);
    EXPECT_EQ(dialogs.shown.back().text,
              info + u"\r\n\r\nA candidatura foi submetida, mas não foi possível concluir o comprovativo de submissão: "
                     u"o comprovativo não foi gravado por inteiro (não foi possível escrever o ficheiro; o disco pode "
                     u"estar cheio) e não foi enviado."_s);
    EXPECT_FALSE(dialogs.texts().join(u'|').contains(u"Foi criado documento"_s));

    // The earlier receipt as it was, nothing beside it.
    QFile f(receipt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), earlier);
    EXPECT_EQ(disk.entries(), QStringList{receiptName()});

    // The application is on the server, without a receipt: none recorded, none stored.
    EXPECT_TRUE(read([&](const tv::IKZQData &d) { return d.leSubmissoes(kNif, m_year); }));
    EXPECT_FALSE(read([&](const tv::IKZQData &d) { return d.LeDocumentos(kNif, u"T099"_s, m_year, 0); }));
    for (QDirIterator it(server().dataDir() + u"/files"_s, QDir::Files | QDir::Hidden); it.hasNext();) {
        QFile stored(it.next());
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        const QByteArray bytes = stored.readAll();
        EXPECT_NE(bytes, earlier);
        EXPECT_FALSE(bytes.contains("%%EOF")) << "a printed PDF was stored: " << it.filePath().toStdString();
    }
}
