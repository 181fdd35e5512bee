// The sign-in and the password change make their calls over the program's kept connection, each call on a worker
// while the windows stay responsive: the server takes no connection in for them.
#include "accounts/encrippwd.h"
#include "fixture.h"
#include "server/http/http.h"
#include "service/kzqdata.h"

using namespace acctest;

TEST_F(AccountsTest, TheSignInAndThePasswordChangeOpenNoConnectionOfTheirOwn)
{
    const auto &counters = server().server().endpoint().counters();
    // The program's connection, as its first call leaves it.
    ASSERT_FALSE(tv::GetIKZQData()->leConfiguracoes().isEmpty());
    const qint64 accepted = counters.accepted;

    EXPECT_TRUE(signIn(kNifA, kPwdA).afterClose.session);
    EXPECT_EQ(counters.accepted - accepted, 0) << "the sign-in";

    bool changed = false;
    onNovoAcesso = [&](TFNovoAcesso &f) {
        type(f.EUser, kNifA);
        type(f.EPasswordAnt, kPwdA);
        type(f.EPasswordNova1, u"abcdef"_s);
        type(f.EPasswordNova2, u"abcdef"_s);
        click(f.BNovoAcessoOK);
        changed = !f.visible();
    };
    m_novo->showModal();
    onNovoAcesso = nullptr;
    EXPECT_TRUE(changed);
    EXPECT_FALSE(tv::GetIKZQData()->login(kNifA, accounts::encrippwd(u"abcdef"_s)).isEmpty());
    EXPECT_EQ(counters.accepted - accepted, 0) << "the password change";
}
