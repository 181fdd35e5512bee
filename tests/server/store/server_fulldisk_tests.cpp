// The server's files folder on a disk without room: an upload it cannot keep whole is refused with a fault that
// says so, nothing of it is left in the folder, and the document stored before under that name stays as it was.
#include "../../support/smalldisk.h"
#include "../fixture.h"

#include "server/testserver.h"

#include <QDate>
#include <QDir>

using namespace srvtest;

namespace {

const QString kReceipt = QStringLiteral("123456789 - comprovativo de submissão.pdf");

} // namespace

TEST_F(ServerTest, AnUploadTheDiskCannotTakeIsRefusedAndTheEarlierDocumentKept)
{
    // Mounted before anything is stored: the folder is empty until now.
    tvtest::SmallDisk disk(qint64(2) * 1024 * 1024, dataDir() + QStringLiteral("/files"));
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    const Wire w = entity();
    Application a;
    a.multiFiles = 1;
    ASSERT_FALSE(sendApplication(w, kNif, a).isEmpty());
    const QString ano = QString::number(QDate::currentDate().year());
    const Args where = {{"afilename", kReceipt}, {"NIF", kNif}, {"Tipo", "T099"}, {"ANO", ano}};
    const QByteArray earlier = "%PDF-1.4 o comprovativo anterior\r\n";
    const Reply first = w.call("UploadFile", where, &earlier);
    ASSERT_TRUE(first.ok() && first.text == QLatin1String("true")) << first.faultText.toStdString();
    const QStringList stored = disk.entries();

    const QByteArray newer = "%PDF-1.4 " + QByteArray(192 * 1024, 'p');
    struct Case
    {
        const char *what;
        qint64 room;
        QString fault;
    };
    const Case cases[] = {
        // The request's body goes to the folder first: refused before its envelope is read, so without a name.
        {"no room for the request", 16 * 1024,
         QStringLiteral("O ficheiro não foi aceite: o disco do servidor pode estar cheio.")},
        // The body fits, its stored copy does not.
        {"no room for the stored copy", 256 * 1024,
         QStringLiteral("O ficheiro \"%1\" não foi aceite: o disco do servidor pode estar cheio.").arg(kReceipt)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(disk.leaveRoom(c.room));
        const Reply r = w.call("UploadFile", where, &newer);
        EXPECT_TRUE(r.isFault) << r.status << " " << r.body.left(200).toStdString();
        EXPECT_EQ(r.faultText, c.fault);
        EXPECT_EQ(disk.entries(), stored);
        disk.freeRoom();
        const Reply back = w.call("DownloadFile", where);
        ASSERT_TRUE(back.ok()) << back.faultText.toStdString();
        EXPECT_EQ(back.file, earlier);
    }

    // With room again the new document takes the earlier one's place.
    const Reply last = w.call("UploadFile", where, &newer);
    EXPECT_TRUE(last.ok() && last.text == QLatin1String("true")) << last.faultText.toStdString();
    EXPECT_EQ(w.call("DownloadFile", where).file, newer);
}

// The whole data folder on a disk without room: a write the database cannot keep is refused with a fault that says
// so, and what the database held stays whole.
TEST(ServerFullDisk, AWriteTheDatabaseCannotKeepIsRefusedAndTheEarlierDataKept)
{
    tvtest::SmallDisk disk(qint64(16) * 1024 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    kzq::TestServer srv(disk.filePath(QStringLiteral("data")));
    srv.createEntity(kNif, QStringLiteral("Associação Um"), QStringLiteral("um@exemplo.pt"), QStringLiteral("N"),
                     kEntityPwd);
    srv.openPeriods();
    Wire w(srv.port(), QStringLiteral("127.0.0.4"));
    ASSERT_EQ(w.login(kNif, kEntityPwd), 1);
    Application a;
    a.multiFiles = 1;
    ASSERT_FALSE(sendApplication(w, kNif, a).isEmpty());

    ASSERT_TRUE(disk.leaveRoom(0));
    const QString ano = QString::number(QDate::currentDate().year());
    const Reply r = w.call("InicioSubmissao", {{"NIF", kNif}, {"ANO", ano}, {"Versao", QStringLiteral("2.0.1.9")}});
    EXPECT_TRUE(r.isFault) << r.status << " " << r.text.toStdString();
    EXPECT_EQ(r.faultText, QStringLiteral("Os dados não foram guardados: o disco do servidor pode estar cheio."));
    disk.freeRoom();
    expectApplication(w, kNif, a);
}
