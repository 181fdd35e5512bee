// The program start: the fourteen forms, their order, classes and captions; the main window as the user sees it.
#include "app/forms.h"
#include "common/UCaixaConfirma.h"
#include "mainform/TTabbedForm.h"
#include "platform/qt/qtviews.h"
#include "platform/ui/dialogs.h"
#include <QApplication>
#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class ProgramStart : public ::testing::Test
{
protected:
    // Registers the program's forms on the shared application object and only then creates them,
    // so each test starts from the full set of forms.
    void SetUp() override
    {
        RegisterForms(tv::app());
        tv::app().createForms();
    }
    // Resets the shared application after each test, so the next SetUp registers and creates its
    // forms again.
    void TearDown() override { tv::app().reset(); }
    // Lives for the whole test, so any message box shown while the forms start or run is caught
    // for the length of the test.
    tv::ScopedScriptedDialogs dialogs;
};

} // namespace

TEST_F(ProgramStart, FourteenFormsInOrderWithClassesAndCaptions)
{
    struct Expected
    {
        const char *name;
        const char *cls;
        QString caption;
    };
    const Expected expected[] = {
        {"TabbedForm", "TTabbedForm", QStringLiteral("Tessaria Vavevide")},
        {"FFerramentas", "TFFerramentas", QStringLiteral("Ferramentas")},
        {"FConfiguracoes", "TFConfiguracoes", QStringLiteral("Configurações")},
        {"FCriaUtilizadores", "TFCriaUtilizadores", QStringLiteral("Criar Utilizadores")},
        {"FAlteraEntidades", "TFAlteraEntidades", QStringLiteral("Altera Entidades")},
        {"FCaixaConfirma", "TFCaixaConfirma", QStringLiteral("Aviso")},
        {"FEntidades", "TFEntidades", QStringLiteral("Entidades")},
        {"FNovoAcesso", "TFNovoAcesso", QStringLiteral("Alterar acessos")},
        {"FCriaEntidades", "TFCriaEntidades", QStringLiteral("Cria Entidades")},
        {"FPedidoNovaPassword", "TFPedidoNovaPassword", QStringLiteral("Pedido de recuperação de senha")},
        {"FLogin", "TFLogin", QStringLiteral("Iniciar sessão")},
        {"FAlteraEMail", "TFAlteraEMail", QStringLiteral("Altera Entidades")},
        {"FAvaliacaoCandidaturas", "TFAvaliacaoCandidaturas", QStringLiteral("Grelha de avaliação")},
        {"FConfGrelhasAvaliacao", "TFConfGrelhasAvaliacao", QStringLiteral("Configuração de grelhas de avaliação")},
    };
    const auto &forms = tv::app().forms();
    // Stops here if the count differs, so the loop below never indexes past the fourteen expected
    // rows.
    ASSERT_EQ(forms.size(), std::size(expected));
    for (size_t i = 0; i < forms.size(); ++i) {
        // Streaming the index names the row that failed, for example 5 for FCaixaConfirma.
        EXPECT_EQ(forms[i]->name(), QLatin1String(expected[i].name)) << i;
        EXPECT_EQ(forms[i]->className(), QLatin1String(expected[i].cls)) << i;
        EXPECT_EQ(forms[i]->caption(), expected[i].caption) << i;
    }
    // The main form has to be the same object as the global TabbedForm, the first row above.
    EXPECT_EQ(tv::app().mainForm(), TabbedForm);
}

TEST_F(ProgramStart, YesNoBoxAnswersIntoTheMainForm)
{
    ASSERT_TRUE(TabbedForm && FCaixaConfirma);
    // Starts from false, so the check below passes only if the box's answer really wrote into the
    // main form.
    TabbedForm->vSim = false;
    // While the box is modal, the driver plays the user and clicks its "yes" button instead of
    // waiting.
    tv::app().setModalDriver([](tv::Form &) { FCaixaConfirma->BSim.userClick(); });
    FCaixaConfirma->Ask(QStringLiteral("Deseja iniciar sessão?"));
    // Cleared at once, so modal windows shown later are not answered by this click.
    tv::app().setModalDriver(nullptr);
    EXPECT_TRUE(TabbedForm->vSim);
}

// With TV_SNAPSHOT_DIR set, writes pictures of the main window's pages there (to look at them).
TEST_F(ProgramStart, MainWindowPictures)
{
    const QString dir = qEnvironmentVariable("TV_SNAPSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "TV_SNAPSHOT_DIR not set";
    // mkpath also creates any missing parent folders of the snapshot folder.
    QDir().mkpath(dir);
    tv::QtViewFactory views;
    views.attach(*TabbedForm);
    QWidget *w = tv::windowOf(*TabbedForm);
    ASSERT_TRUE(w);
    // A fixed size keeps the pictures comparable from one run to the next.
    w->resize(1366, 768);
    w->show();
    int n = 0;
    auto &top = TabbedForm->get<tv::TabControl>(QStringLiteral("TC1"));
    for (tv::TabItem *t : top.tabs()) {
        t->select();
        tv::TabControl *sub = nullptr;
        // Looks for the first child of the page that is itself a tab control; pages without one
        // give no picture.
        for (tv::Component *c : t->children())
            if ((sub = dynamic_cast<tv::TabControl *>(c)))
                break;
        const auto subs = sub ? sub->tabs() : QVector<tv::TabItem *>{};
        for (tv::TabItem *s : subs) {
            s->select();
            QApplication::processEvents();
            // The counter is padded to two digits, so the third picture of page "A" with sub-page
            // "B" is saved as "03-A-B.png".
            w->grab().save(
                QStringLiteral("%1/%2-%3-%4.png").arg(dir).arg(++n, 2, 10, QLatin1Char('0')).arg(t->name(), s->name()));
        }
    }
    // The main window is deleted before the four dialogs below are given windows of their own.
    delete w;
    for (const char *name : {"FLogin", "FNovoAcesso", "FPedidoNovaPassword", "FCaixaConfirma"}) {
        tv::Form *f = tv::app().findForm(QString::fromLatin1(name));
        ASSERT_TRUE(f) << name;
        views.attach(*f);
        QWidget *fw = tv::windowOf(*f);
        fw->show();
        QApplication::processEvents();
        // Each dialog is saved under its form name, for example "form-FLogin.png".
        fw->grab().save(QStringLiteral("%1/form-%2.png").arg(dir, QString::fromLatin1(name)));
        delete fw;
    }
}
