// One running program per working folder: a second one leaves the first one's marker and recovery files alone,
// says why and ends; a lock left by a program that is gone does not stand in the way.
#include "fixture.h"

#include <QLockFile>
#include <QSysInfo>

namespace {

const QString kAlreadyOpen = u8("O programa já está aberto neste computador, com a mesma pasta de trabalho.\r\n"
                                "Continue a trabalhar nessa janela; esta vai ser fechada.");

QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class InstanceTest : public ShellTest
{
protected:
    // The files a running program keeps in the working folder.
    void leaveRunningFiles()
    {
        touch(inWorkingFolder("0.rcv"));
        touch(inWorkingFolder("recover/DSOutros4.dat"));
        QFile f(inWorkingFolder("recover.dat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"ENomeEntidade\":{\"data\":\"Primeira\"}}");
    }
};

TEST_F(InstanceTest, SecondProgramLeavesTheFirstOnesFilesAndEnds)
{
    leaveRunningFiles();
    QLockFile first(inWorkingFolder("instancia.lock"));
    ASSERT_TRUE(first.tryLock());
    const QByteArray recovery = contentsOf(inWorkingFolder("recover.dat"));
    boxAnswers = {true, true};

    form().show();
    EXPECT_TRUE(boxQuestions.isEmpty()) << boxQuestions.join(u8(" | ")).toStdString(); // no recovery, no sign-in
    EXPECT_EQ(dialogs.texts(), QStringList{kAlreadyOpen});
    EXPECT_EQ(dialogs.shown.at(0).kind, tv::MessageKind::Warning);
    EXPECT_FALSE(form().visible());
    EXPECT_EQ(text("ENomeEntidade"), QString());

    // Its close and its timers leave the first one's files as they were.
    get<tv::Timer>("TAutoSave_Recover").tick();
    form().close();
    EXPECT_TRUE(QFile::exists(inWorkingFolder("0.rcv")));
    EXPECT_EQ(contentsOf(inWorkingFolder("recover.dat")), recovery);
    EXPECT_TRUE(QFile::exists(inWorkingFolder("recover/DSOutros4.dat")));
    EXPECT_TRUE(first.isLocked());
}

TEST_F(InstanceTest, LockOfAProgramThatIsGoneIsTakenOver)
{
    leaveRunningFiles();
    // What a program that crashed leaves: its lock, naming a process that no longer runs.
    QFile lock(inWorkingFolder("instancia.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write("999999\n" + QCoreApplication::applicationName().toUtf8() + "\n" + QSysInfo::machineHostName().toUtf8() +
               "\n");
    lock.close();
    boxAnswers = {false, false};

    form().show();
    ASSERT_FALSE(boxQuestions.isEmpty());
    EXPECT_EQ(
        boxQuestions.front(),
        u8("Foi detetado que a aplicação não fechou de forma correta.\r\nPretende recuperar os dados que tinha?"));
    EXPECT_TRUE(form().visible());
    // While it runs, a second program is turned away.
    QLockFile second(inWorkingFolder("instancia.lock"));
    EXPECT_FALSE(second.tryLock());

    // A normal close cleans the working folder and frees it.
    form().close();
    EXPECT_FALSE(QFile::exists(inWorkingFolder("0.rcv")));
    EXPECT_TRUE(second.tryLock());
}
