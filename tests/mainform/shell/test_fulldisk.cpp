// The working folder at the machine's limits: an auto-save on a disk without room keeps the last recovery whole
// and says nothing (the next tick tries again); a recovery the user may not read is told in Portuguese.
#include "../../support/asuser.h"
#include "../../support/smalldisk.h"
#include "fixture.h"

#include <QDirIterator>

namespace {

// The recovery files with their bytes.
QMap<QString, QByteArray> recoveryFiles(const QString &workingFolder)
{
    QMap<QString, QByteArray> out = tvtest::filesUnder(workingFolder);
    out.removeIf([](const auto &file) { return !file.key().startsWith(QLatin1String("recover")); });
    return out;
}

} // namespace

TEST_F(ShellTest, AutoSaveOnAFullDiskKeepsTheLastRecoveryWhole)
{
    tvtest::SmallDisk disk(qint64(2) * 1024 * 1024, workingFolder());
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    boxAnswers = {false}; // no sign-in
    form().show();
    auto &autoSave = get<tv::Timer>("TAutoSave_Recover");
    get<tv::Edit>("ENomeEntidade").setText(u8("Antes do disco cheio"));
    autoSave.tick();
    const auto earlier = recoveryFiles(workingFolder());
    ASSERT_TRUE(earlier.value(QStringLiteral("recover.dat")).contains("Antes do disco cheio"));
    ASSERT_EQ(earlier.size(), 6); // the state file and its five lists

    dialogs.clear();
    get<tv::Edit>("ENomeEntidade").setText(u8("Com o disco cheio"));
    ASSERT_TRUE(disk.leaveRoom(8 * 1024));
    autoSave.tick();
    EXPECT_EQ(recoveryFiles(workingFolder()), earlier);
    EXPECT_TRUE(dialogs.shown.empty()) << dialogs.texts().join(u8(" | ")).toStdString();
    // Nothing of the failed save is left beside the files.
    for (QDirIterator it(workingFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
        EXPECT_FALSE(it.next().contains(u8(".~"))) << it.filePath().toStdString();

    // With room again the next tick writes the state of now.
    disk.freeRoom();
    autoSave.tick();
    EXPECT_TRUE(recoveryFiles(workingFolder()).value(QStringLiteral("recover.dat")).contains("Com o disco cheio"));
    form().close();
}

TEST_F(ShellTest, ARecoveryTheUserMayNotReadIsToldInPortuguese)
{
    // The working folder is the user's; the recovery in it was left by another account, for it alone.
    touch(inWorkingFolder("0.rcv"));
    touch(inWorkingFolder("recover.dat"));
    {
        QFile f(inWorkingFolder("recover.dat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"ENomeEntidade":{"data":"De outra conta"}})");
    }
    ASSERT_TRUE(QFile::setPermissions(inWorkingFolder("recover.dat"), QFile::ReadOwner | QFile::WriteOwner));
    tvtest::AsUser::openTheWay(program.path(), QDir::tempPath());
    for (QDirIterator it(documents.path(), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         it.hasNext();)
        if (!tvtest::AsUser::giveAway(it.next()))
            GTEST_SKIP() << "the folders cannot be given to another account";
    if (!tvtest::AsUser::giveAway(documents.path()) || !tvtest::AsUser::giveAway(inWorkingFolder("0.rcv")))
        GTEST_SKIP() << "the folders cannot be given to another account";
    tvtest::AsUser::openTheWay(documents.path(), QDir::tempPath());

    boxAnswers = {true, false}; // recover; no sign-in
    {
        tvtest::AsUser user;
        if (!user.active())
            GTEST_SKIP() << user.why();
        form().show();
        form().close();
    }
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_EQ(dialogs.shown[0].kind, tv::MessageKind::Error);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(
        u8("Não foi possível recuperar os dados da sessão interrompida: não tem permissão para ler o ficheiro.")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_FALSE(dialogs.texts().join(u8("|")).contains(u8("Permission")));
    EXPECT_NE(get<tv::Edit>("ENomeEntidade").text(), u8("De outra conta"));
}
