// The evaluation grid form and the item editor under the Qt views: every component gets its widget, and the
// pictures can be saved for a look (TV_SCREENSHOT_DIR).
#include "evaluation/UAvaliacaoCandidaturas.h"
#include "evaluation/UConfGrelhasAvaliacao.h"
#include "platform/qt/qtviews.h"
#include "platform/text/environment.h"
#include "platform/ui/dialogs.h"
#include "service/kzqdata.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

QString u8(const char *s)
{
    return QString::fromUtf8(s);
}

void snapshot(tv::Form &f)
{
    QWidget *w = tv::windowOf(f);
    ASSERT_NE(w, nullptr);
    w->show();
    QApplication::processEvents();
    const QString dir = qEnvironmentVariable("TV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(f.name() + u8(".png")));
    w->hide();
}

TEST(EvaluationViews, GridFormAndEditor)
{
    TFAvaliacaoCandidaturas f;
    FAvaliacaoCandidaturas = &f;
    tv::QtViewFactory views;
    views.attach(f);
    f.LCabMapa.setText(u8(" PARA ATIVIDADE PERMANENTE PARA 2026 - TESSARIA VAVEVIDE GERAL"));
    f.LIdentAssoc.setText(u8("Associações de música"));
    f.LRefEntidade.setText(u8("NOME: Associação Um     NIF: 123456789"));
    f.get<tv::Label>(u8("L_CGA_Desc_Aline_a")).setText(u8("Qualidade artística das atividades"));
    f.get<TPointsBox>(u8("ECGPontAtrib_AlinieA")).setValue(3);
    snapshot(f);
    auto *points = qobject_cast<QLineEdit *>(tv::widgetOf(f.get<TPointsBox>(u8("ECGPontAtrib_AlinieA"))));
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->text(), u8("3"));
    auto *desc = qobject_cast<QLabel *>(tv::widgetOf(f.get<tv::Label>(u8("L_CGA_Desc_Aline_a"))));
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->text(), u8("Qualidade artística das atividades"));
    EXPECT_EQ(tv::windowOf(f)->windowTitle(), u8("Grelha de avaliação"));

    TFConfGrelhasAvaliacao e;
    views.attach(e);
    e.LIdentEntCand.setText(u8("TESSARIA VAVEVIDE GERAL\r\n\r\nAssociações de música\r\nCRITÉRIOS GERAIS DE "
                               "AVALIAÇÃO - Alinea a)"));
    snapshot(e);
    EXPECT_EQ(tv::windowOf(e)->windowTitle(), u8("Configuração de grelhas de avaliação"));
    EXPECT_TRUE(tv::windowOf(e)->windowFlags() & Qt::WindowStaysOnTopHint);
    FAvaliacaoCandidaturas = nullptr;
}

} // namespace

namespace {

// The grid form with its real window and the service answered in the test: nothing to load, a 0-20 scale.
class EvaluationWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tv::env().setDecimalSeparator(QLatin1Char(','));
        FAvaliacaoCandidaturas = &f;
        FConfGrelhasAvaliacao = &e;
        f.OnShow = nullptr; // the loading is the server tests' subject
        f.OnClose = nullptr;
        f.vEscala = u8("20");
        f.TipoEntidade = u8("M");
        f.TipoCandidatura = u8("N");
        f.DesTipoEntidade = u8("Associações de música");
        for (const char *l : {"A", "B"}) {
            f.get<TPointsBox>(u8("ECGPontAtrib_Alinie") + u8(l)).setMax(20);
            f.get<tv::Edit>(u8("ECGFatorPond_Alinie") + u8(l)).setText(u8("20"));
        }
        tv::service::setCallHandler([this](const tv::service::ServiceCall &call) {
            calls << call.operation;
            if (call.operation == u8("AtualizaConfig_Grelhas_Avaliacao"))
                for (const auto &p : call.params)
                    stored[p.name] = p.text;
            return tv::service::textAnswer(QString());
        });
        views.attach(f);
        views.attach(e);
    }
    void TearDown() override
    {
        tv::service::setCallHandler({});
        delete tv::windowOf(e);
        delete tv::windowOf(f);
        FAvaliacaoCandidaturas = nullptr;
        FConfGrelhasAvaliacao = nullptr;
    }
    // A click through the window system, where a modal run blocks the windows it does not own.
    static void clickThroughWindow(tv::Component &c)
    {
        QWidget *w = tv::widgetOf(c);
        ASSERT_TRUE(w && w->isVisible()) << c.name().toStdString();
        QWidget *top = w->window();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, w->rect().center()));
        QApplication::processEvents();
    }
    static void typeThroughWindow(tv::Component &c, const QString &keys)
    {
        QWindow *window = tv::widgetOf(c)->window()->windowHandle();
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (QChar ch : keys)
            QTest::sendKeyEvent(QTest::Click, window, ch.isDigit() ? Qt::Key(ch.unicode()) : Qt::Key_unknown,
                                QString(ch), Qt::NoModifier);
        QApplication::processEvents();
    }
    TPointsBox &points(const char *l) { return f.get<TPointsBox>(u8("ECGPontAtrib_Alinie") + u8(l)); }
    QString text(const QString &name) { return f.get<tv::Edit>(name).text(); }

    tv::ScopedEnvironment keep;
    tv::ScopedScriptedDialogs dialogs;
    TFAvaliacaoCandidaturas f;
    TFConfGrelhasAvaliacao e;
    tv::QtViewFactory views;
    QStringList calls;
    QMap<QString, QString> stored;
};

// The item editor opened from the modal grid form is a window of its own that takes input, and so does the grid
// form beside it; its OK reaches the grid.
TEST_F(EvaluationWindow, ItemEditorOverTheModalGridForm)
{
    bool ran = false;
    QTimer::singleShot(0, [&] {
        ran = true;
        clickThroughWindow(f.get<tv::Image>(u8("B_CGA_Aline_c")));
        EXPECT_TRUE(e.visible());
        EXPECT_TRUE(tv::windowOf(e)->isVisible());
        EXPECT_EQ(e.Chave, u8("CGA_AM_SGE_C"));
        // The grid form takes points while the editor is open.
        clickThroughWindow(points("A"));
        typeThroughWindow(points("A"), u8("3"));
        EXPECT_EQ(points("A").text(), u8("3"));
        // The editor takes its weight and description.
        clickThroughWindow(e.EFatorPond);
        typeThroughWindow(e.EFatorPond, u8("35"));
        clickThroughWindow(e.EDescAlinea);
        typeThroughWindow(e.EDescAlinea, u8("Nova descrição"));
        clickThroughWindow(e.BCGOK);
        EXPECT_FALSE(e.visible());
        f.close();
    });
    f.showModal();
    ASSERT_TRUE(ran);
    EXPECT_EQ(calls, (QStringList{u8("LeConfig_Grelhas_Avaliacao"), u8("AtualizaConfig_Grelhas_Avaliacao")}));
    EXPECT_EQ(stored.value(u8("Tipo")), u8("CGA_AM_SGE_C"));
    EXPECT_EQ(stored.value(u8("Fator_Ponderacao")), u8("35"));
    EXPECT_EQ(stored.value(u8("Desc_Alinea")), u8("Nova descrição"));
    EXPECT_EQ(text(u8("ECGFatorPond_AlinieC")), u8("35"));
    EXPECT_EQ(f.get<tv::Label>(u8("L_CGA_Desc_Aline_c")).text(), u8("Nova descrição"));
    EXPECT_EQ(text(u8("ECGA_TOT_FT_POND")), u8("75%")) << "20 + 20 + 35: the grid was recomputed";
    EXPECT_FALSE(tv::windowOf(e)->isVisible());
    EXPECT_EQ(tv::windowOf(e)->parentWidget(), nullptr) << "the editor's window is its own again";
}

// Closing the grid form does not close the editor: it stays open, a window of its own.
TEST_F(EvaluationWindow, EditorOutlivesTheModalRun)
{
    QTimer::singleShot(0, [&] {
        clickThroughWindow(f.get<tv::Image>(u8("B_CGA_Aline_b")));
        f.close();
    });
    f.showModal();
    EXPECT_TRUE(e.visible());
    QApplication::processEvents();
    EXPECT_TRUE(tv::windowOf(e)->isVisible());
    clickThroughWindow(e.BCGCancela);
    EXPECT_FALSE(e.visible());
}

// Points typed then confirmed with Enter are judged as typed: above the scale they score 0, not full marks.
TEST_F(EvaluationWindow, EnterThenLeavingJudgesThePointsTyped)
{
    struct Case
    {
        const char *typed, *points, *score;
    };
    const Case cases[] = {{"25", "0", "0,0"}, {"20", "20", "20,0"}, {"7", "7", "7,0"}, {"21", "0", "0,0"}};
    f.show();
    QApplication::setActiveWindow(tv::windowOf(f));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        auto *box = qobject_cast<QLineEdit *>(tv::widgetOf(points("A")));
        ASSERT_TRUE(box);
        QTest::mouseClick(box, Qt::LeftButton);
        box->selectAll();
        QTest::keyClicks(box, u8(c.typed));
        QTest::keyClick(box, Qt::Key_Return);
        QTest::mouseClick(tv::widgetOf(points("B")), Qt::LeftButton); // leaves for another box
        QApplication::processEvents();
        EXPECT_EQ(points("A").text(), u8(c.points));
        EXPECT_EQ(text(u8("ECGPontPond_AlinieA")), u8(c.score));
    }
}

} // namespace
