// The questions as the user meets them: the real dialog service's message boxes and the yes/no box's own window,
// opened from the main window's controls and answered with the keys a user presses.
#include "accounts/ULogin.h"
#include "accounts/UNovoAcesso.h"
#include "accounts/UPedidoNovaPassword.h"
#include "app/forms.h"
#include "backoffice/UAlteraEMail.h"
#include "backoffice/UAlteraEntidades.h"
#include "backoffice/UCriaEntidades.h"
#include "backoffice/UCriaUtilizadores.h"
#include "common/UCaixaConfirma.h"
#include "evaluation/UConfGrelhasAvaliacao.h"
#include "mainform/TTabbedForm.h"
#include "platform/qt/qtviews.h"
#include "platform/ui/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A key sequence pressed in the modal window, each key to the widget that has the focus at that moment.
using Keys = std::vector<Qt::Key>;

struct Seen
{
    bool opened = false;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString defaultButton;
    QString focusedButton;
};

// Arms a poll of the event loop that waits for the next modal window to be shown with its first focus given,
// records it through `look` and presses the keys in it. The poll gives up after twenty seconds, so a question that
// never opens fails the test instead of hanging.
void answerNextModal(const Keys &keys, const std::function<void(QWidget *)> &look)
{
    auto *poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, keys, look]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || !modal->focusWidget()) {
            if (++*tries > 4000)
                poll->deleteLater();
            return;
        }
        poll->stop();
        poll->deleteLater();
        look(modal);
        // Each key to the window's focus widget, as the window system delivers it to the active window (the
        // offscreen one activates a window only the first time it is shown).
        for (Qt::Key k : keys)
            QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal, k);
    });
    poll->start();
}

QString buttonText(QWidget *w)
{
    auto *b = qobject_cast<QAbstractButton *>(w);
    return b ? b->text() : QString();
}

class Dialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tv::setDialogService(&m_real);
        RegisterForms(tv::app());
        tv::app().createForms();
        m_views.attach(*TabbedForm);
        m_views.attach(*FCaixaConfirma);
        FCaixaConfirma->setAnswerTarget(&TabbedForm->vSim);
        m_window = tv::windowOf(*TabbedForm);
        TabbedForm->setMaximized(false);
        m_window->resize(1366, 768);
        TabbedForm->view()->show(); // the window as the program shows it, without the first show's questions
        QApplication::processEvents();
    }
    void TearDown() override
    {
        delete tv::windowOf(*FCaixaConfirma);
        delete m_window;
        tv::app().reset();
        tv::setDialogService(nullptr);
    }

    // Clicks a control of the main window as the user does, answering the message box it opens with `keys`.
    Seen clickAndAnswer(const QString &control, const Keys &keys)
    {
        Seen seen;
        answerNextModal(keys, [&seen](QWidget *modal) {
            seen.opened = true;
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                seen.text = box->text();
                seen.icon = box->icon();
                seen.defaultButton = buttonText(box->defaultButton());
                seen.focusedButton = buttonText(box->focusWidget());
            }
        });
        QWidget *w = tv::widgetOf(TabbedForm->get<tv::Component>(control));
        EXPECT_TRUE(w && w->isVisible()) << control.toStdString();
        if (w)
            QTest::mouseClick(w, Qt::LeftButton);
        QApplication::processEvents();
        return seen;
    }

    tv::QtDialogService m_real;
    tv::QtViewFactory m_views;
    QWidget *m_window = nullptr;
};

struct QuestionCase
{
    const char *label;
    Keys keys;
    bool yes; // the answer the keys give
};

} // namespace

TEST_F(Dialogs, NovoAsksAWarningWhoseDefaultIsNao)
{
    const QuestionCase cases[] = {
        {"Enter answers the default", {Qt::Key_Return}, false},
        {"Escape answers Não", {Qt::Key_Escape}, false},
        {"Tab to Sim then Enter", {Qt::Key_Tab, Qt::Key_Return}, true},
    };
    for (const auto &c : cases) {
        auto &name = TabbedForm->get<tv::Edit>(u"ENomeEntidade"_s);
        name.setText(u"Associação Recreativa"_s);
        const Seen seen = clickAndAnswer(u"Image3"_s, c.keys);
        ASSERT_TRUE(seen.opened) << c.label;
        EXPECT_EQ(seen.text, u"Vai limpar todos os dados recolhidos, tem a certeza?"_s) << c.label;
        EXPECT_EQ(seen.icon, QMessageBox::Warning) << c.label;
        EXPECT_EQ(seen.defaultButton, u"Não"_s) << c.label;
        EXPECT_EQ(seen.focusedButton, u"Não"_s) << c.label;
        EXPECT_EQ(name.text().isEmpty(), c.yes) << c.label << ": only Sim clears the application";
    }
}

TEST_F(Dialogs, SignOutAsksAWarningWhoseDefaultIsSim)
{
    const QuestionCase cases[] = {
        {"Escape answers Não", {Qt::Key_Escape}, false},
        {"Tab to Não then Enter", {Qt::Key_Tab, Qt::Key_Return}, false},
        {"Enter answers the default", {Qt::Key_Return}, true},
    };
    for (const auto &c : cases) {
        TabbedForm->cSessaoIniciada = true;
        const Seen seen = clickAndAnswer(u"BInicioSessao"_s, c.keys);
        ASSERT_TRUE(seen.opened) << c.label;
        EXPECT_EQ(seen.text, u"Confirma que pretende terminar sessão?"_s) << c.label;
        EXPECT_EQ(seen.icon, QMessageBox::Warning) << c.label;
        EXPECT_EQ(seen.defaultButton, u"Sim"_s) << c.label;
        EXPECT_EQ(seen.focusedButton, u"Sim"_s) << c.label;
        EXPECT_EQ(TabbedForm->cSessaoIniciada, !c.yes) << c.label << ": only Sim signs out";
    }
}

// The yes/no box of every other question (the close question among them): the warning picture, "Sim" the default
// with the focus; Enter presses the focused button, Escape answers "Não".
TEST_F(Dialogs, YesNoBoxAnswersTheKeys)
{
    const QuestionCase cases[] = {
        {"Enter answers Sim", {Qt::Key_Return}, true},
        {"Tab to Não then Enter", {Qt::Key_Tab, Qt::Key_Return}, false},
        {"Escape answers Não", {Qt::Key_Escape}, false},
        {"Tab to Não, back to Sim, Enter", {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Enter}, true},
        {"Tab to Não then Space", {Qt::Key_Tab, Qt::Key_Space}, false},
    };
    for (const auto &c : cases) {
        TabbedForm->vSim = !c.yes; // the answer must come from the keys, not from an earlier question
        QString text, defaultButton, focused;
        bool hasPicture = false;
        answerNextModal(c.keys, [&](QWidget *modal) {
            EXPECT_EQ(modal, tv::windowOf(*FCaixaConfirma)) << c.label;
            text = FCaixaConfirma->LTexto.text();
            for (auto *b : modal->findChildren<QPushButton *>())
                if (b->isDefault())
                    defaultButton = b->text();
            focused = buttonText(modal->focusWidget());
            auto *image = qobject_cast<QLabel *>(tv::widgetOf(FCaixaConfirma->Image1));
            hasPicture = image && !image->pixmap().isNull();
        });
        const bool answer = FCaixaConfirma->Ask(u"Deseja guardar a informação?"_s);
        EXPECT_EQ(text, u"Deseja guardar a informação?"_s) << c.label;
        EXPECT_EQ(answer, c.yes) << c.label;
        EXPECT_EQ(TabbedForm->vSim, c.yes) << c.label;
        EXPECT_EQ(defaultButton, u"Sim"_s) << c.label;
        EXPECT_EQ(focused, u"Sim"_s) << c.label;
        EXPECT_EQ(FCaixaConfirma->Image1.picture(), u"warning"_s) << c.label;
        EXPECT_TRUE(hasPicture) << c.label << ": the warning picture is drawn";
        EXPECT_FALSE(FCaixaConfirma->visible()) << c.label;
    }
}

TEST_F(Dialogs, CloseQuestionIsTheEnlargedYesNoBox)
{
    ASSERT_TRUE(TabbedForm->Abriu) << "the window has been active: the close offers the save";
    QString text;
    int height = 0;
    bool defaultSim = false;
    answerNextModal({Qt::Key_Tab, Qt::Key_Return}, [&](QWidget *modal) {
        text = FCaixaConfirma->LTexto.text();
        height = modal->height();
        auto *sim = qobject_cast<QPushButton *>(tv::widgetOf(FCaixaConfirma->BSim));
        defaultSim = sim && sim->isDefault() && modal->focusWidget() == sim;
    });
    m_window->close();
    QApplication::processEvents();
    EXPECT_TRUE(text.startsWith(u"Aconselhamos que efetue a gravação"_s)) << text.toStdString();
    EXPECT_EQ(height, 200);
    EXPECT_TRUE(defaultSim);
    EXPECT_FALSE(TabbedForm->vSim) << "Tab to Não then Enter answers Não";
    EXPECT_EQ(FCaixaConfirma->clientHeight(), 121);
}

// The main window as it opens: the sign-in button in its design green, the focus on the entity's first page tab.
TEST_F(Dialogs, MainWindowOpensWithTheDesignGreenAndTheFirstFocus)
{
    auto *sessao = qobject_cast<QPushButton *>(tv::widgetOf(TabbedForm->get<tv::Button>(u"BInicioSessao"_s)));
    ASSERT_TRUE(sessao);
    EXPECT_EQ(sessao->palette().color(QPalette::ButtonText), QColor::fromRgba(0xFF008000));
    EXPECT_EQ(TabbedForm->focused(), &TabbedForm->get<tv::TabItem>(u"TbEnt1"_s));
    m_window->activateWindow();
    QApplication::processEvents();
    auto *bar = qobject_cast<QTabBar *>(QApplication::focusWidget());
    ASSERT_TRUE(bar) << "the focus is on a tab bar";
    EXPECT_EQ(bar->tabText(bar->currentIndex()), TabbedForm->get<tv::TabItem>(u"TbEnt1"_s).text());
}

// Escape in a dialog with a cancel button presses that button, wherever the focus is (an input, another button):
// the sign-in, the password change and recovery, the back office's forms, the grid item editor.
TEST_F(Dialogs, EscapeCancelsEveryDialogWithACancelButton)
{
    const struct
    {
        tv::Form *form;
        const char *cancel;
        bool cancelResult; // its cancel button answers "cancel" to the caller (the item editor just closes)
    } cases[] = {
        {FLogin, "BLoginCancela", true},
        {FNovoAcesso, "BNovoAcessoCancela", true},
        {FPedidoNovaPassword, "BLoginCancela", true},
        {FCriaEntidades, "BNovoAcessoCancela", true},
        {FAlteraEntidades, "BNovoAcessoCancela", true},
        {FAlteraEMail, "BNovoAcessoCancela", true},
        {FCriaUtilizadores, "BNovoAcessoCancela", true},
        {FConfGrelhasAvaliacao, "BCGCancela", false},
    };
    for (const auto &c : cases) {
        for (const bool onAButton : {false, true}) {
            const std::string label = c.form->name().toStdString() + (onAButton ? ", focus on a button" : "");
            m_views.attach(*c.form);
            ASSERT_TRUE(c.form->get<tv::Button>(QString::fromLatin1(c.cancel)).isCancel()) << label;
            QString focused;
            bool typed = false;
            bool leftOpen = false;
            answerNextModal({Qt::Key_Escape}, [&](QWidget *modal) {
                if (onAButton) {
                    // The user tabs round to a push button other than the cancel one first.
                    for (auto *b : modal->findChildren<QPushButton *>())
                        if (b->isVisible() && b->isEnabled() && b->objectName() != QLatin1String(c.cancel)) {
                            b->setFocus(Qt::TabFocusReason);
                            break;
                        }
                } else if (auto *edit = qobject_cast<QLineEdit *>(modal->focusWidget())) {
                    QTest::keyClicks(edit, u"abc"_s);
                    typed = true;
                }
                focused = modal->focusWidget() ? modal->focusWidget()->objectName() : QString();
                // A dialog that Escape leaves open fails the case instead of waiting for ever.
                QTimer::singleShot(2000, modal, [&, form = c.form]() {
                    if (form->visible()) {
                        leftOpen = true;
                        form->close();
                    }
                });
            });
            const int result = c.form->showModal();
            EXPECT_FALSE(leftOpen) << label << ": Escape with the focus on " << focused.toStdString();
            if (c.cancelResult) {
                EXPECT_EQ(result, tv::mrCancel) << label;
            }
            if (!onAButton) {
                EXPECT_TRUE(typed) << label << ": the dialog opens with the focus in an input";
            }
            delete tv::windowOf(*c.form);
        }
    }
}
