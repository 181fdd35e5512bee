// A clerk's program is known to the server by the device token it was given at yesterday's sign-in, also after
// the program has ended and started again: colleagues' typos at the office's address this morning hold back an
// unknown program, never this one. The token is kept in the user's application data, readable by the user alone.
#include "fixture.h"

#include "platform/soap/devicetokens.h"
#include "platform/soap/transport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <thread>

using namespace journey;

namespace {

const QString kHeldBack =
    u"Demasiadas tentativas falhadas a partir deste endereço: tente de novo dentro de 15 minutos."_s;

class DeviceTokenJourney : public JourneyTest
{
protected:
    // The user's application data of this test alone.
    void SetUp() override
    {
        JourneyTest::SetUp();
        tv::env().setAppDataFolder(m_base + u"/appdata"_s);
    }
    // The program ends (nothing of it stays in memory: forms, cookies) and starts again.
    void restartProgram()
    {
        tv::soap::setCurrentSession({});
        startProgram();
        dialogs.shown.clear();
    }
    // The program starts and the clerk signs in at its first show.
    bool clerkSignsIn()
    {
        loginUser = kBackOffice;
        loginPwd = kBackOfficePwd;
        boxAnswers = {true};
        firstShow();
        return f().cSessaoIniciada;
    }
    // Colleagues at the office's address mistype their passwords, from programs of their own.
    void colleaguesMistype(int times)
    {
        std::thread other([times] {
            for (int i = 0; i < times; ++i)
                EXPECT_TRUE(tv::GetIKZQData()->login(u"colega%1"_s.arg(i % 5), scrambled(u"errada"_s)).isEmpty());
        });
        other.join();
    }
};

TEST_F(DeviceTokenJourney, ARestartedProgramIsStillKnownPastColleaguesTyposAtItsAddress)
{
    // Yesterday: the clerk signs in; the program keeps the token the server gave it, and nothing else of the
    // session, in a file only the user can read.
    ASSERT_TRUE(clerkSignsIn());
    const QString path = tv::soap::DeviceTokenStore::path();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray kept = file.readAll();
    file.close();
    EXPECT_TRUE(kept.contains(' ' + kBackOffice.toUtf8() + ' ')) << kept.constData();
    const QByteArray session = tv::soap::sessionCookie();
    ASSERT_TRUE(session.startsWith("KZQSESSION="));
    EXPECT_FALSE(kept.contains(session.mid(11))) << "the session is not kept";
    EXPECT_FALSE(kept.contains(scrambled(kBackOfficePwd).toUtf8())) << "the password is not kept";
    EXPECT_EQ(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);

    // This morning, before the clerk's program starts, colleagues mistype at the address until it is held back.
    restartProgram();
    colleaguesMistype(20);

    // The restarted program signs in with the token it kept: known, it is not held back.
    ASSERT_TRUE(clerkSignsIn()) << dialogs.texts().join(u" | "_s).toStdString();
    EXPECT_FALSE(dialogs.texts().contains(kHeldBack));

    // Without its file the same program, restarted, is a stranger: held back, and told so.
    restartProgram();
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(clerkSignsIn());
    EXPECT_TRUE(dialogs.texts().contains(kHeldBack)) << dialogs.texts().join(u" | "_s).toStdString();
}

// A damaged file costs the tokens, never the sign-in: it reads as empty and is written anew.
TEST_F(DeviceTokenJourney, ADamagedTokenFileIsWrittenAnew)
{
    const QString path = tv::soap::DeviceTokenStore::path();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("TessariaVavevide device tokens 1\nhttp://127.0.0.1:1 x 99999999999999999999 \x01\n");
    damaged.close();
    restartProgram();
    ASSERT_TRUE(clerkSignsIn());
    const auto tokens = [&] {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return tv::soap::parseDeviceTokens(f.readAll());
    }();
    ASSERT_TRUE(tokens);
    ASSERT_EQ(tokens->size(), 1);
    EXPECT_EQ(tokens->front().account, kBackOffice);
    EXPECT_EQ(tokens->front().origin, tv::soap::tokenOrigin(server().baseUrl()));
}

} // namespace
