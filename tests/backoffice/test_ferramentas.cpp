// The tools menu: its face for each kind of user and the windows its buttons open.
#include "fixture.h"

#include "accounts/encrippwd.h"

namespace botest {
namespace {

using ToolsMenu = BackOfficeTest;

struct Face
{
    QStringList visible; // captions of the visible buttons, top to bottom
    int height = 0;
    std::vector<int> tops;
};

Face faceOf(TFFerramentas &m)
{
    Face f;
    for (tv::Button *b : {&m.Button1, &m.Button2, &m.Button3, &m.Button4, &m.Button5, &m.Button6, &m.Button7})
        if (b->visible()) {
            f.visible << b->text();
            f.tops.push_back(b->top());
        }
    f.height = m.clientHeight();
    return f;
}

TEST_F(ToolsMenu, ShowsTheButtonsOfTheSignedInKindAtEveryShowing)
{
    const QStringList accountsOnly = {u"Alterar senha"_s, u"Recuperar senha"_s};
    const QStringList backOffice = accountsOnly + QStringList{u"Criar entidades"_s, u"Alterar o tipo de entidades"_s,
                                                              u"Alterar e-mail de entidades"_s};
    const QStringList admin = backOffice + QStringList{u"Criar utilizadores"_s, u"Configurações de sistema"_s};
    struct Case
    {
        qint16 tipoUser;
        QStringList visible;
        int height;
    };
    // In one run, as sign-ins and sign-outs follow each other: the face never lags behind.
    const Case cases[] = {{0, accountsOnly, 184}, {2, backOffice, 378},   {3, admin, 508},
                          {2, backOffice, 378},   {0, accountsOnly, 184}, {3, admin, 508}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tipoUser);
        main().TipoUser = c.tipoUser;
        Face seen;
        showModal(*FFerramentas, [&](tv::Form &) { seen = faceOf(*FFerramentas); });
        EXPECT_EQ(seen.visible, c.visible);
        EXPECT_EQ(seen.height, c.height);
        EXPECT_EQ(FFerramentas->clientWidth(), 271);
        // The buttons keep their places; the last one ends where the bottom bar begins.
        const int tops[] = {19, 83, 148, 213, 277, 342, 407};
        for (size_t i = 0; i < seen.tops.size(); ++i)
            EXPECT_EQ(seen.tops[i], tops[i]);
        EXPECT_EQ(tops[seen.tops.size() - 1] + 49 + 52, c.height);
    }
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(ToolsMenu, EachButtonOpensItsWindowOverTheMenuAndTheMenuStaysOpen)
{
    signIn(kAdm, kAdmPwd, 3);
    struct Case
    {
        QString button;
        QString form;
    };
    const Case cases[] = {
        {u"Button1"_s, u"FNovoAcesso"_s},    {u"Button2"_s, u"FPedidoNovaPassword"_s},
        {u"Button3"_s, u"FCriaEntidades"_s}, {u"Button4"_s, u"FAlteraEntidades"_s},
        {u"Button5"_s, u"FAlteraEMail"_s},   {u"Button6"_s, u"FCriaUtilizadores"_s},
        {u"Button7"_s, u"FConfiguracoes"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.form.toStdString());
        opened.clear();
        bool menuOpenAfter = false;
        showModal(*FFerramentas, [&](tv::Form &) {
            click(FFerramentas->get<tv::Button>(c.button));
            menuOpenAfter = FFerramentas->visible();
        });
        EXPECT_EQ(opened, (QStringList{u"FFerramentas"_s, c.form}));
        EXPECT_TRUE(menuOpenAfter);
    }
    showModal(*FFerramentas, [&](tv::Form &) { click(FFerramentas->BSair); });
    EXPECT_FALSE(FFerramentas->visible());
    EXPECT_TRUE(shown().isEmpty()) << shown().join(u" | "_s).toStdString();
}

TEST_F(ToolsMenu, ASuccessfulPasswordChangeClosesTheMenuToo)
{
    signIn(kBO, kBOPwd, 2);
    const QString nova = u"novasenha9"_s;
    players[u"FNovoAcesso"_s] = [&](tv::Form &) {
        type(FNovoAcesso->EPasswordAnt, kBOPwd);
        type(FNovoAcesso->EPasswordNova1, nova);
        type(FNovoAcesso->EPasswordNova2, nova);
        click(FNovoAcesso->BNovoAcessoOK);
    };
    bool menuOpenAfter = true;
    showModal(*FFerramentas, [&](tv::Form &) {
        EXPECT_EQ(FNovoAcesso->EUser.text(), QString()); // not shown yet
        click(FFerramentas->Button1);
        menuOpenAfter = FFerramentas->visible();
    });
    EXPECT_FALSE(menuOpenAfter);
    EXPECT_FALSE(tv::GetIKZQData()->login(kBO, accounts::encrippwd(nova)).isEmpty());
    EXPECT_TRUE(tv::GetIKZQData()->login(kBO, accounts::encrippwd(kBOPwd)).isEmpty());

    // A change given up leaves the menu open.
    players[u"FNovoAcesso"_s] = [&](tv::Form &) { click(FNovoAcesso->BNovoAcessoCancela); };
    showModal(*FFerramentas, [&](tv::Form &) {
        click(FFerramentas->Button1);
        menuOpenAfter = FFerramentas->visible();
    });
    EXPECT_TRUE(menuOpenAfter);
}

} // namespace
} // namespace botest
