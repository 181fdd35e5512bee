// State files at the machine's limits: a disk without room for the new set keeps the earlier set byte for byte and
// says the disk may be full; a file the user may not read is told so in Portuguese.
#include "../support/asuser.h"
#include "../support/smalldisk.h"
#include "common/TSaveStateHelper.h"
#include "fixture_form.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tv;
using namespace sftest;

TEST(StateFileLimits, AFullDiskKeepsTheEarlierSetAndSaysSo)
{
    tvtest::SmallDisk disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.why();
    FixtureForm form;
    form.fill();
    // The data file and the recovery are the same kind of set; each over an earlier one.
    for (const char *name : {"candidatura.dat", "recover.dat"}) {
        SCOPED_TRACE(name);
        const QString path = disk.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(SaveFormState(form, path).ok);
        const auto earlier = tvtest::filesUnder(disk.path());
        // The new state is larger than the room left.
        form.EHistorial->setText(QString(40000, QLatin1Char('h')));
        ASSERT_TRUE(disk.leaveRoom(8 * 1024));
        const StateFileResult r = SaveFormState(form, path);
        EXPECT_FALSE(r.ok);
        // Whichever file of the set found no room is named.
        EXPECT_TRUE(r.error.startsWith(
            QString::fromUtf8("não foi possível gravar \"%1").arg(QDir::toNativeSeparators(disk.path()))))
            << r.error.toStdString();
        EXPECT_TRUE(r.error.endsWith(QString::fromUtf8(" (não foi possível escrever o ficheiro; o disco pode estar "
                                                       "cheio)")))
            << r.error.toStdString();
        EXPECT_EQ(tvtest::filesUnder(disk.path()), earlier);
        // A first save under a new name leaves nothing, not even its dataset folder.
        const QString fresh = disk.filePath(QStringLiteral("nova.dat"));
        EXPECT_FALSE(SaveFormState(form, fresh).ok);
        EXPECT_FALSE(QFileInfo::exists(fresh));
        EXPECT_FALSE(QFileInfo::exists(StateDataSetFolder(fresh)));
        disk.freeRoom();
        EXPECT_TRUE(SaveFormState(form, path).ok);
        form.EHistorial->setText(QString());
        QFile::remove(path);
        QDir(StateDataSetFolder(path)).removeRecursively();
    }
}

TEST(StateFileLimits, AFileTheUserMayNotReadIsToldInPortuguese)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("candidatura.dat"));
    FixtureForm form;
    form.fill();
    ASSERT_TRUE(SaveFormState(form, path).ok);
    tvtest::AsUser::openTheWay(dir.filePath(QStringLiteral("candidatura")), QDir::tempPath());
    const QString dataSet = dir.filePath(QStringLiteral("candidatura/DSOutros4.dat"));
    struct Case
    {
        const char *what;
        QString locked;  // the file made unreadable
        QString failure; // the read's reason, or empty when the read goes on
        QString damaged; // what the read lists of its datasets
    };
    const QString noRight = QString::fromUtf8("não tem permissão para ler o ficheiro");
    const Case cases[] = {
        {"the state file", path, noRight, {}},
        {"one of its dataset files", dataSet, {}, QStringLiteral("DSOutros4: ") + noRight},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        QFile::setPermissions(dataSet, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        QFile::setPermissions(c.locked, QFile::WriteOwner);
        FormStateFile state;
        StateFileResult r;
        {
            tvtest::AsUser user;
            if (!user.active())
                GTEST_SKIP() << user.why();
            r = ReadFormState(form, path, state);
        }
        EXPECT_EQ(r.ok, c.failure.isEmpty());
        EXPECT_EQ(r.error, c.failure);
        EXPECT_EQ(state.damagedDataSets, c.damaged.isEmpty() ? QStringList() : QStringList{c.damaged});
    }
}
