// The tools menu: its face for each kind of user and the windows its buttons open.
#include "fixture.h"

#include "accounts/ULogin.h"
#include "accounts/encrippwd.h"
#include "platform/qt/qtviews.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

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

// "Alterar senha" with nobody signed in, in the real windows: the change ends in the session the sign-in button
// opens (its checks, the entity face and the kind layout), or in none with the sign-in dialog saying why.
class ToolsMenuWindows : public BackOfficeTest
{
protected:
    void SetUp() override
    {
        BackOfficeTest::SetUp();
        server().createEntity(nif, u"Grupo Coral"_s, u"coral@exemplo.pt"_s, u"E"_s, kEntityPwd);
        for (tv::Form *f : {static_cast<tv::Form *>(&main()), static_cast<tv::Form *>(FFerramentas),
                            static_cast<tv::Form *>(FNovoAcesso), static_cast<tv::Form *>(FLogin)})
            views.attach(*f);
        window = tv::windowOf(main());
        ASSERT_TRUE(window);
        window->show(); // the window alone: its first show is not the subject
        QApplication::processEvents();
        main().versao = u"99.0"_s;
        players[u"FCaixaConfirma"_s] = [this](tv::Form &) {
            questions << FCaixaConfirma->LTexto.text();
            click(FCaixaConfirma->BNao);
        };
    }
    void TearDown() override
    {
        delete window;
        BackOfficeTest::TearDown();
    }
    // Runs fn once the form's window is on screen; one that never comes fails the test and closes what is open.
    void whenShown(tv::Form &form, std::function<void()> fn)
    {
        auto *poll = new QTimer(window);
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        QObject::connect(poll, &QTimer::timeout, [=, &form]() {
            const bool up = tv::windowOf(form) && tv::windowOf(form)->isVisible();
            if (!up && started->elapsed() < 20000)
                return;
            poll->stop();
            poll->deleteLater();
            if (up) {
                fn();
                return;
            }
            ADD_FAILURE() << form.name().toStdString() << " never came on screen";
            for (tv::Form *f : {static_cast<tv::Form *>(FNovoAcesso), static_cast<tv::Form *>(FLogin),
                                static_cast<tv::Form *>(FFerramentas)})
                if (f->visible())
                    f->close();
        });
        poll->start(10);
    }
    template <class W> static W *widget(tv::Component &c) { return qobject_cast<W *>(tv::widgetOf(c)); }

    const QString nif = makeNif(41);
    const QString nova = u"coral2025"_s;
    tv::QtViewFactory views;
    QWidget *window = nullptr;
    QStringList questions;
};

TEST_F(ToolsMenuWindows, APasswordChangeWithoutASessionEndsInAFullSessionOrNone)
{
    struct Row
    {
        const char *what;
        bool periodOpen;
    };
    const Row rows[] = {{"period open: the session of a sign-in", true}, {"period closed: no session", false}};
    QString password = kEntityPwd;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        if (row.periodOpen)
            server().openPeriods();
        else
            server().closePeriods();
        const QString next = nova + QString::number(int(row.periodOpen));
        questions.clear();
        bool refusedShown = false;
        whenShown(*FFerramentas, [&]() {
            whenShown(*FNovoAcesso, [&]() {
                QTest::keyClicks(widget<QLineEdit>(FNovoAcesso->EUser), nif);
                QTest::keyClicks(widget<QLineEdit>(FNovoAcesso->EPasswordAnt), password);
                QTest::keyClicks(widget<QLineEdit>(FNovoAcesso->EPasswordNova1), next);
                QTest::keyClicks(widget<QLineEdit>(FNovoAcesso->EPasswordNova2), next);
                if (!row.periodOpen) {
                    // The sign-in keeps the session back and says why in its own window.
                    whenShown(*FLogin, [&]() {
                        refusedShown = true;
                        EXPECT_EQ(widget<QLineEdit>(FLogin->EUser)->text(), nif);
                        EXPECT_EQ(widget<QLabel>(FLogin->LDadosInvalidos)->text(), u"Não é possivel iniciar sessão!"_s);
                        EXPECT_EQ(widget<QLabel>(FLogin->LDadosInvalidos2)->text(),
                                  u"As candidaturas estão fechadas!"_s);
                        EXPECT_TRUE(widget<QLabel>(FLogin->LDadosInvalidos2)->isVisibleTo(tv::windowOf(*FLogin)));
                        QTest::mouseClick(widget<QPushButton>(FLogin->BLoginCancela), Qt::LeftButton);
                    });
                }
                QTest::mouseClick(widget<QPushButton>(FNovoAcesso->BNovoAcessoOK), Qt::LeftButton);
            });
            QTest::mouseClick(widget<QPushButton>(FFerramentas->Button1), Qt::LeftButton);
        });
        QTest::mouseClick(tv::widgetOf(main().get<tv::Component>(u"Image9"_s)), Qt::LeftButton);

        EXPECT_FALSE(tv::windowOf(*FFerramentas)->isVisible());
        EXPECT_FALSE(tv::windowOf(*FNovoAcesso)->isVisible());
        EXPECT_FALSE(tv::windowOf(*FLogin)->isVisible());
        // The password is changed either way.
        EXPECT_FALSE(tv::GetIKZQData()->login(nif, accounts::encrippwd(next)).isEmpty());
        password = next;
        const auto &button = main().get<tv::Button>(u"BInicioSessao"_s);
        const QString header = main().get<tv::Label>(u"LContribuinte"_s).text();
        if (row.periodOpen) {
            EXPECT_TRUE(main().cSessaoIniciada);
            EXPECT_EQ(main().TipoUser, 0);
            EXPECT_EQ(button.text(), u"Terminar sessão"_s);
            EXPECT_EQ(header, nif);
            EXPECT_EQ(main().get<tv::Label>(u"LEntidade"_s).text(), u"Grupo Coral"_s);
            // The entity face and the facility kind's layout, the use recorded, the offer to load the entity.
            EXPECT_TRUE(main().get<tv::Component>(u"Image6"_s).enabled());
            EXPECT_TRUE(main().get<tv::Component>(u"Image7"_s).enabled());
            EXPECT_EQ(main().get<tv::Edit>(u"ETipoEntidade"_s).text(), u"E"_s);
            EXPECT_FALSE(main().get<tv::Label>(u"LTipoCandidatura"_s).text().isEmpty());
            EXPECT_EQ(scalar("SELECT COUNT(*) FROM utilizacao WHERE utilizador = ?", nif), u"1"_s);
            EXPECT_EQ(questions, QStringList{u"Deseja preencher os dados da entidade?"_s});
            // Signed out again for the next row, through the button.
            m_dlg.answers = {true};
            QTest::mouseClick(widget<QPushButton>(main().get<tv::Button>(u"BInicioSessao"_s)), Qt::LeftButton);
            ASSERT_FALSE(main().cSessaoIniciada);
        } else {
            EXPECT_TRUE(refusedShown);
            EXPECT_FALSE(main().cSessaoIniciada);
            EXPECT_EQ(button.text(), u"Iniciar sessão"_s);
            EXPECT_TRUE(header.isEmpty());
            EXPECT_FALSE(main().get<tv::Component>(u"Image6"_s).enabled());
            EXPECT_FALSE(main().get<tv::Component>(u"Image7"_s).enabled());
            EXPECT_TRUE(questions.isEmpty());
        }
    }
}

// Escape closes the tools menu and the entity list as their close boxes do, wherever the focus is in them: the
// command that opened them goes on as after a close (the list picked no one).
TEST_F(ToolsMenuWindows, EscapeClosesTheToolsMenuAndTheEntityList)
{
    signIn(kBO, kBOPwd, 2);
    views.attach(*FEntidades);
    struct Case
    {
        const char *meant;
        tv::Form *form;
        const char *opener; // the main window's picture that opens it
        const char *focus;  // the control the user is in when pressing Escape (none: the window)
    };
    const Case cases[] = {
        {"tools menu", FFerramentas, "Image9", nullptr},
        {"tools menu, on a button", FFerramentas, "Image9", "Button3"},
        {"entity list, in the list", FEntidades, "Image6a", "Grid1"},
        {"entity list, on the year", FEntidades, "Image6a", "CBAno"},
        {"entity list, on a filter", FEntidades, "Image6a", "RBSA"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.meant);
        bool pressed = false, closed = false;
        whenShown(*c.form, [&]() {
            QWidget *target = tv::windowOf(*c.form);
            if (c.focus) {
                target = tv::widgetOf(c.form->get<tv::Component>(QString::fromLatin1(c.focus)));
                target->setFocus();
                QApplication::processEvents();
            }
            QTest::keyClick(target, Qt::Key_Escape);
            pressed = true;
            closed = !c.form->visible();
            if (!closed)
                c.form->close(); // so that the test goes on
        });
        QTest::mouseClick(tv::widgetOf(main().get<tv::Component>(QString::fromLatin1(c.opener))), Qt::LeftButton);
        ASSERT_TRUE(pressed);
        EXPECT_TRUE(closed);
        EXPECT_FALSE(tv::windowOf(*c.form)->isVisible());
        if (c.form == FEntidades) {
            EXPECT_TRUE(main().get<tv::Label>(u"LContribuinte"_s).text().isEmpty());
        }
    }
}

} // namespace
} // namespace botest
