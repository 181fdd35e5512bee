// The sign-in and the first access in their real windows (offscreen), typed and clicked as a person does.
#include "accounts/encrippwd.h"
#include "fixture.h"
#include "platform/qt/qtviews.h"
#include "service/kzqdata.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace acctest;

namespace {

template <class W> W *widget(tv::Component &c)
{
    return qobject_cast<W *>(tv::widgetOf(c));
}

} // namespace

class AccountWindows : public AccountsTest
{
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        m_views.attach(*m_login);
        m_views.attach(*m_novo);
    }

    // Runs fn once the form's window is on screen (the calls before it are waited for with the event loop
    // running); a window that never comes fails the test and closes what is open.
    void whenShown(tv::Form &form, const std::function<void()> &fn)
    {
        auto *poll = new QTimer(QApplication::instance());
        auto started = std::make_shared<QElapsedTimer>();
        started->start();
        QObject::connect(poll, &QTimer::timeout, [=, &form, this]() {
            if (QWidget *w = tv::windowOf(form); w && w->isVisible()) {
                poll->deleteLater();
                poll->stop();
                fn();
            } else if (started->elapsed() > 20000) {
                poll->deleteLater();
                poll->stop();
                ADD_FAILURE() << form.name().toStdString() << " never came on screen";
                for (tv::Form *f : {static_cast<tv::Form *>(m_novo.get()), static_cast<tv::Form *>(m_login.get())})
                    if (f->visible())
                        f->close();
            }
        });
        poll->start(10);
    }

    // The user at the sign-in window: types the name and the password and presses "OK". `then` runs once the
    // password change is on screen.
    void signInAtTheWindow(const QString &user, const QString &pwd, const std::function<void()> &then)
    {
        whenShown(*m_login, [=, this]() {
            QTest::keyClicks(widget<QLineEdit>(m_login->EUser), user);
            QTest::keyClicks(widget<QLineEdit>(m_login->EPwd), pwd);
            whenShown(*m_novo, then);
            QTest::mouseClick(widget<QPushButton>(m_login->BLoginOK), Qt::LeftButton);
        });
        accounts::ShowSignIn(*m_main);
    }

    tv::QtViewFactory m_views;
};

TEST_F(AccountWindows, FirstAccessComesFilledFromTheSignInWithTheFocusOnTheNewPassword)
{
    const QString nova = u"definitiva9"_s;
    bool seen = false;
    signInAtTheWindow(kNifT, kPwdT, [&]() {
        QWidget *window = tv::windowOf(*m_novo);
        ASSERT_TRUE(window && window->isVisible());
        seen = true;
        auto *user = widget<QLineEdit>(m_novo->EUser);
        auto *old = widget<QLineEdit>(m_novo->EPasswordAnt);
        auto *nova1 = widget<QLineEdit>(m_novo->EPasswordNova1);
        auto *nova2 = widget<QLineEdit>(m_novo->EPasswordNova2);
        EXPECT_EQ(user->text(), kNifT);
        EXPECT_TRUE(user->isEnabled());
        EXPECT_EQ(old->text(), kPwdT);
        EXPECT_EQ(old->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(nova1->text().isEmpty());
        EXPECT_TRUE(nova2->text().isEmpty());
        // The window's focus (offscreen no window is ever active, so the application's focus stays empty).
        ASSERT_EQ(window->focusWidget(), nova1);
        // Only the new password is left to type: the focus is already where it goes.
        QTest::keyClicks(window->focusWidget(), nova);
        QTest::keyClicks(nova2, nova);
        QTest::mouseClick(widget<QPushButton>(m_novo->BNovoAcessoOK), Qt::LeftButton);
    });
    ASSERT_TRUE(seen);
    EXPECT_EQ(m_dlg.shown.size(), 1u);
    const MainState s = MainState::of(*m_main);
    EXPECT_TRUE(s.session);
    EXPECT_EQ(s.contribuinte, kNifT);
    EXPECT_EQ(s.entidade, kNomeT);
    EXPECT_FALSE(tv::windowOf(*m_novo)->isVisible());
    EXPECT_FALSE(tv::windowOf(*m_login)->isVisible());
    // The temporary password is gone: the new one signs in on the server.
    EXPECT_FALSE(tv::GetIKZQData()->login(kNifT, accounts::encrippwd(nova)).isEmpty());
    EXPECT_TRUE(tv::GetIKZQData()->login(kNifT, accounts::encrippwd(kPwdT)).isEmpty());
}
