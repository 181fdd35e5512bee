/*
 * Builds the tools menu: seven command buttons in a column above a bottom bar with "Sair". Each
 * command button opens a reused window modally through showOver, and the menu stays open when that
 * window returns. The constructor lays out every button from one table and binds its click to the
 * member function named in that table. At each showing, FormShow reads the main form's TipoUser to
 * choose the visible buttons, then resizes the window and moves the bar to sit just below the last
 * visible button.
 */
#include "UFerramentas.h"
#include "UAlteraEMail.h"
#include "UAlteraEntidades.h"
#include "UConfiguracoes.h"
#include "UCriaEntidades.h"
#include "UCriaUtilizadores.h"
#include "backoffice.h"

#include "accounts/UNovoAcesso.h"
#include "accounts/UPedidoNovaPassword.h"
#include "mainform/TTabbedForm.h"

#include <stdexcept>

TFFerramentas *FFerramentas = nullptr;

namespace {

constexpr int kClientWidth = 271;
constexpr int kBarHeight = 52;
// Client heights: the bottom of the last visible button plus the bottom bar.
constexpr int kHeightAccounts = 184;   // Button2 ends at 132
constexpr int kHeightBackOffice = 378; // Button5 ends at 326
constexpr int kHeightAdmin = 508;      // Button7 ends at 456

// Shows a reused window of the program modally over the menu; the menu stays open when it returns.
template <class T> void showOver(T *form, const char *what)
{
    // A null global raises std::logic_error naming the window, rather than being dereferenced by
    // showModal.
    if (!form)
        throw std::logic_error(std::string("the form ") + what + " does not exist");
    form->showModal();
}

} // namespace

TFFerramentas::TFFerramentas()
    : tv::Form(QStringLiteral("TFFerramentas"), QStringLiteral("FFerramentas")),
      Button1(create<tv::Button>(QStringLiteral("Button1"), nullptr)),
      Button2(create<tv::Button>(QStringLiteral("Button2"), nullptr)),
      Button3(create<tv::Button>(QStringLiteral("Button3"), nullptr)),
      Button4(create<tv::Button>(QStringLiteral("Button4"), nullptr)),
      Button5(create<tv::Button>(QStringLiteral("Button5"), nullptr)),
      Button6(create<tv::Button>(QStringLiteral("Button6"), nullptr)),
      Button7(create<tv::Button>(QStringLiteral("Button7"), nullptr)),
      Panel1(create<tv::Container>(QStringLiteral("TPanel"), QStringLiteral("Panel1"), nullptr)),
      BSair(create<tv::Button>(QStringLiteral("BSair"), &Panel1))
{
    setCaption(QStringLiteral("Ferramentas"));
    setClientSize(kClientWidth, kHeightAccounts);
    setFixedSize(true);
    setStayOnTop(true);
    setEscapeCloses(true);

    // One table row per command button: its caption as UTF-16 text, its top edge and the member
    // its click calls. The tops step by 64 or 65 pixels, leaving a gap of 15 or 16 pixels under
    // each 49-pixel button.
    struct Row
    {
        tv::Button &button;
        const char16_t *caption;
        int top;
        void (TFFerramentas::*click)(tv::Component &);
    };
    const Row rows[] = {
        {Button1, u"Alterar senha", 19, &TFFerramentas::Button1Click},
        {Button2, u"Recuperar senha", 83, &TFFerramentas::Button2Click},
        {Button3, u"Criar entidades", 148, &TFFerramentas::Button3Click},
        {Button4, u"Alterar o tipo de entidades", 213, &TFFerramentas::Button4Click},
        {Button5, u"Alterar e-mail de entidades", 277, &TFFerramentas::Button5Click},
        {Button6, u"Criar utilizadores", 342, &TFFerramentas::Button6Click},
        {Button7, u"Configurações de sistema", 407, &TFFerramentas::Button7Click},
    };
    for (const Row &r : rows) {
        r.button.setText(QString::fromUtf16(r.caption));
        r.button.setGeometry(19, r.top, 233, 49);
        // The member pointer is copied into the lambda because the Row table is local to the
        // constructor and is gone once the constructor returns.
        auto click = r.click;
        r.button.OnClick = [this, click](tv::Component &s) { (this->*click)(s); };
    }

    // The bar starts at the smallest layout's height; FormShow places it again for whatever height
    // it chooses.
    Panel1.setGeometry(0, kHeightAccounts - kBarHeight, kClientWidth, kBarHeight);
    Panel1.setAlign(tv::Align::Bottom);
    BSair.setText(QStringLiteral("Sair"));
    BSair.setFontColor(QColor::fromRgba(backoffice::kGreen));
    BSair.setGeometry(86, 11, 100, 30);
    BSair.OnClick = [this](tv::Component &s) { BSairClick(s); };

    OnShow = [this](tv::Form &f) { FormShow(f); };
}

void TFFerramentas::FormShow(tv::Form &)
{
    // Read afresh at every showing: the buttons follow the latest sign-in or sign-out.
    const qint16 kind = backoffice::MainForm().TipoUser;
    int height = kHeightAccounts;
    // A TipoUser below 2 leaves only the two password buttons. A value of 2 or above shows Button3
    // to Button5, and only a value of exactly 3 also shows Button6 and Button7.
    if (kind < 2) {
        for (tv::Button *b : {&Button3, &Button4, &Button5, &Button6, &Button7})
            b->setVisible(false);
    } else {
        for (tv::Button *b : {&Button3, &Button4, &Button5})
            b->setVisible(true);
        const bool admin = kind == 3;
        Button6.setVisible(admin);
        Button7.setVisible(admin);
        // Example: a TipoUser of 3 gives a height of 508, so the 52-pixel bar is placed at 508 -
        // 52 = 456, right where Button7 ends. A TipoUser of 2 gives 378 and puts the bar at 326.
        height = admin ? kHeightAdmin : kHeightBackOffice;
    }
    setClientHeight(height);
    Panel1.setGeometry(0, height - kBarHeight, kClientWidth, kBarHeight);
}

void TFFerramentas::Button1Click(tv::Component &)
{
    // A successful change closes this menu as well (the password change does it).
    showOver(FNovoAcesso, "FNovoAcesso");
}

void TFFerramentas::Button2Click(tv::Component &)
{
    showOver(FPedidoNovaPassword, "FPedidoNovaPassword");
}

void TFFerramentas::Button3Click(tv::Component &)
{
    showOver(FCriaEntidades, "FCriaEntidades");
}

void TFFerramentas::Button4Click(tv::Component &)
{
    showOver(FAlteraEntidades, "FAlteraEntidades");
}

void TFFerramentas::Button5Click(tv::Component &)
{
    showOver(FAlteraEMail, "FAlteraEMail");
}

void TFFerramentas::Button6Click(tv::Component &)
{
    showOver(FCriaUtilizadores, "FCriaUtilizadores");
}

void TFFerramentas::Button7Click(tv::Component &)
{
    showOver(FConfiguracoes, "FConfiguracoes");
}

void TFFerramentas::BSairClick(tv::Component &)
{
    // When the menu is shown with showModal, this ends it with mrCancel; when it is shown
    // modelessly, it is closed.
    backoffice::CloseWith(*this, tv::mrCancel);
}
