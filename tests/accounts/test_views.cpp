// The account dialogs in their real windows (offscreen): masks, prompts and the red labels as the user sees them.
// With TV_SCREENSHOT_DIR set, each window is also saved there as a PNG.
#include "accounts/ULogin.h"
#include "accounts/UNovoAcesso.h"
#include "accounts/UPedidoNovaPassword.h"
#include "platform/qt/qtviews.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Shows the window, then puts the dialog into the state to look at (showing moves the focus into the first input,
// whose entering may hide error labels), and saves the picture.
void snapshot(tv::Form &f, const std::function<void()> &arrange)
{
    QWidget *w = tv::windowOf(f);
    ASSERT_NE(w, nullptr);
    w->show();
    QApplication::processEvents();
    arrange();
    QApplication::processEvents();
    const QString dir = qEnvironmentVariable("TV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(f.name() + u".png"_s));
    w->hide();
}

template <class W> W *widget(tv::Component &c)
{
    return qobject_cast<W *>(tv::widgetOf(c));
}

} // namespace

TEST(AccountViews, SignInWindow)
{
    TFLogin f;
    tv::QtViewFactory views;
    views.attach(f);
    snapshot(f, [&]() {
        f.EUser.setText(u"123456789"_s);
        f.EPwd.setText(u"segredo"_s);
        f.LDadosInvalidos.setText(u"Não é possivel iniciar sessão!"_s);
        f.LDadosInvalidos2.setText(u"O NIF inserido não é igual ao da identidade que está a iniciar sessão!"_s);
        f.LDadosInvalidos.setVisible(true);
        f.LDadosInvalidos2.setVisible(true);
    });
    auto *pwd = widget<QLineEdit>(f.EPwd);
    ASSERT_NE(pwd, nullptr);
    EXPECT_EQ(pwd->echoMode(), QLineEdit::Password);
    EXPECT_EQ(widget<QLineEdit>(f.EUser)->echoMode(), QLineEdit::Normal);
    auto *red = widget<QLabel>(f.LDadosInvalidos2);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->text(), f.LDadosInvalidos2.text());
    EXPECT_EQ(red->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
    EXPECT_TRUE(red->isVisibleTo(tv::windowOf(f)));
    EXPECT_TRUE(widget<QLabel>(f.LDadosInvalidos)->isVisibleTo(tv::windowOf(f)));
    EXPECT_EQ(tv::windowOf(f)->windowTitle(), u"Iniciar sessão"_s);
}

TEST(AccountViews, PasswordChangeWindow)
{
    TFNovoAcesso f;
    tv::QtViewFactory views;
    views.attach(f);
    snapshot(f, [&]() {
        f.ErroEPasswordNova1.setVisible(true);
        f.ErroEPasswordNova2.setVisible(true);
        f.LDadosInvalidos.setText(u"Corriga os campos assinalados!"_s);
        f.LDadosInvalidos.setVisible(true);
    });
    EXPECT_EQ(widget<QLineEdit>(f.EPasswordNova1)->placeholderText(), u"Min. 6 carateres"_s);
    for (tv::Edit *e : {&f.EPasswordAnt, &f.EPasswordNova1, &f.EPasswordNova2})
        EXPECT_EQ(widget<QLineEdit>(*e)->echoMode(), QLineEdit::Password) << e->name().toStdString();
    EXPECT_TRUE(widget<QLabel>(f.ErroEPasswordNova1)->isVisibleTo(tv::windowOf(f)));
    EXPECT_FALSE(widget<QLabel>(f.ErroEUser)->isVisibleTo(tv::windowOf(f)));
}

TEST(AccountViews, RecoveryRequestWindow)
{
    TFPedidoNovaPassword f;
    tv::QtViewFactory views;
    views.attach(f);
    snapshot(f, []() {});
    EXPECT_EQ(widget<QLineEdit>(f.EEmail)->placeholderText(),
              u"Introduza o e-mail que foi indicado no registo da candidatura"_s);
    EXPECT_EQ(widget<QPushButton>(f.BLoginOK)->text(), u"OK"_s);
}
