// A sign-in the server holds back after failed ones is told so in the dialog, with when to try again, never as a
// wrong password; the program that signed in before keeps its device token across the sign-out and gets past
// other people's failures at its address.
#include "fixture.h"
#include "platform/soap/transport.h"
#include "service/kzqdata.h"

using namespace acctest;

namespace {

const QString kInvalida = u"Utilizador/Senha inválida!"_s;

class HeldBackTest : public AccountsTest
{
protected:
    void configureServer(kzq::ServerConfig &c) override
    {
        c.loginFailuresPerUser = 2;
        c.loginFailuresPerAddress = 3;
    }
};

TEST_F(HeldBackTest, AHeldBackSignInIsToldWhenToTryAgain)
{
    // Entity A signs in and out: its program keeps the device token, not the session.
    ASSERT_TRUE(signIn(kNifA, kPwdA).afterClose.session);
    tv::EndServiceSession();
    EXPECT_TRUE(tv::soap::sessionCookie().isEmpty());
    EXPECT_TRUE(tv::soap::keptCookies().startsWith("KZQDEVICE=")) << tv::soap::keptCookies().constData();

    // Someone mistypes at this desk: told as wrong until their user is held back, then told to wait.
    for (int i = 0; i < 2; ++i) {
        const LoginOutcome typo = signIn(kUserB, u"errada"_s);
        EXPECT_EQ(typo.red1, kInvalida) << i;
        EXPECT_TRUE(typo.messages.isEmpty()) << typo.messages.join(u'|').toStdString();
    }
    const LoginOutcome held = signIn(kUserB, kPwdB);
    EXPECT_EQ(
        held.messages,
        QStringList{u"Demasiadas tentativas falhadas com este utilizador: tente de novo dentro de 15 minutos."_s});
    EXPECT_FALSE(held.red1Visible) << held.red1.toStdString();
    EXPECT_TRUE(held.stayedOpen);
    EXPECT_FALSE(held.afterClose.session);

    // A third failure holds the address back: an account this program never signed in as is told so, with when.
    EXPECT_EQ(signIn(u"ninguem"_s, u"errada"_s).red1, kInvalida);
    const LoginOutcome address = signIn(kUserBO, kPwdBO);
    EXPECT_EQ(
        address.messages,
        QStringList{u"Demasiadas tentativas falhadas a partir deste endereço: tente de novo dentro de 15 minutos."_s});
    EXPECT_FALSE(address.red1Visible);
    EXPECT_FALSE(address.afterClose.session);

    // Entity A, known by its token, still signs in.
    const LoginOutcome known = signIn(kNifA, kPwdA);
    EXPECT_TRUE(known.messages.isEmpty()) << known.messages.join(u'|').toStdString();
    EXPECT_TRUE(known.afterClose.session);
}

} // namespace
