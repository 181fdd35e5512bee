// The user's own files at the machine's limits: "Gravar" and "Gravar PDF" over an earlier file on a disk without
// room keep that file byte for byte, say the disk may be full and announce no success; a data file the user may
// not read is told in Portuguese.
#include "../../support/asuser.h"
#include "../../support/smalldisk.h"
#include "fixture.h"
#include "mainform/form/kinds.h"

#include <QDirIterator>
#include <QFile>

namespace {

const QString kDiskFull = u8("não foi possível escrever o ficheiro; o disco pode estar cheio");

} // namespace

class FullDiskTest : public FormTest
{
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        form->cSessaoIniciada = true;
        form->cTipoEntidade = QStringLiteral("N");
        form->kinds().SemGestaoEquip();
        label("LContribuinte").setText(QStringLiteral("500000000"));
        edit("ENomeEntidade").setText(u8("Associação Um"));
        memo("EHistorial").setText(u8("Fundada em 1990."));
    }
};

TEST_F(FullDiskTest, SavesOverAnEarlierFileKeepItWholeAndSaySo)
{
    tvtest::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    struct Case
    {
        const char *what;
        QString file;
        QString failing; // the file the message names: the first of the set that found no room
        std::function<void()> command;
        QString message; // its error box: %1 the file, %2 the reason
    };
    const Case cases[] = {
        {"Gravar", disk.filePath(u8("candidatura.dat")), disk.filePath(u8("candidatura/DSDesenvAnoAnt1.dat")),
         [this] { form->Image1Click(); }, u8("Não foi possível gravar os dados: não foi possível gravar \"%1\" (%2)")},
        {"Gravar PDF", disk.filePath(u8("candidatura.pdf")), disk.filePath(u8("candidatura.pdf")),
         [this] { form->ImprimeClick(&comp("Img2")); }, u8("Não foi possível gravar o documento \"%1\".\r\n%2.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.files.push_back(c.file);
        ASSERT_TRUE(tv::guard(c.command));
        ASSERT_TRUE(QFileInfo(c.file).size() > 0);
        const auto earlier = tvtest::filesUnder(disk.path());

        edit("ENomeEntidade").setText(u8("Associação Um, com o disco cheio"));
        // No room at all: the first file of a set is the one that fails.
        ASSERT_TRUE(disk.leaveRoom(0));
        dialogs.clear();
        dialogs.files.push_back(c.file);
        tv::guard(c.command);
        ASSERT_EQ(dialogs.shown.size(), 1u) << dialogs.texts().join(u8(" | ")).toStdString();
        EXPECT_EQ(dialogs.shown[0].kind, tv::MessageKind::Error);
        EXPECT_EQ(
            dialogs.shown[0].text,
            c.message.arg(QDir::toNativeSeparators(c.failing),
                          c.message.contains(u8("(%2)")) ? kDiskFull : kDiskFull.left(1).toUpper() + kDiskFull.mid(1)));
        EXPECT_EQ(tvtest::filesUnder(disk.path()), earlier);
        disk.freeRoom();
        edit("ENomeEntidade").setText(u8("Associação Um"));
    }
}

TEST_F(FullDiskTest, ADataFileTheUserMayNotReadIsToldInPortuguese)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u8("candidatura.dat"));
    dialogs.files.push_back(path);
    ASSERT_TRUE(tv::guard([this] { form->Image1Click(); }));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    tvtest::AsUser::openTheWay(dir.path(), QDir::tempPath());
    edit("ENomeEntidade").setText(u8("O que está no formulário"));
    dialogs.clear();
    dialogs.files.push_back(path);
    {
        tvtest::AsUser user;
        if (!user.active())
            GTEST_SKIP() << user.why();
        tv::guard([this] { form->Image2Click(); });
    }
    ASSERT_EQ(dialogs.shown.size(), 1u) << dialogs.texts().join(u8(" | ")).toStdString();
    EXPECT_EQ(dialogs.shown[0].kind, tv::MessageKind::Error);
    EXPECT_EQ(dialogs.shown[0].text, u8("Não foi possível abrir o ficheiro \"%1\": não tem permissão para ler o "
                                        "ficheiro.")
                                         .arg(QDir::toNativeSeparators(path)));
    EXPECT_EQ(edit("ENomeEntidade").text(), u8("O que está no formulário"));
}
