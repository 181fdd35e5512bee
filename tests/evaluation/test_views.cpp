// The evaluation grid form and the item editor under the Qt views: every component gets its widget, and the
// pictures can be saved for a look (TV_SCREENSHOT_DIR).
#include "evaluation/UAvaliacaoCandidaturas.h"
#include "evaluation/UConfGrelhasAvaliacao.h"
#include "platform/qt/qtviews.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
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

// Under the Qt views the grid form is modal; the editor opened from it must still take the user's clicks.
TEST(EvaluationViews, EditorTakesInputOverTheModalGridForm)
{
    TFAvaliacaoCandidaturas f;
    FAvaliacaoCandidaturas = &f;
    TFConfGrelhasAvaliacao e;
    FConfGrelhasAvaliacao = &e;
    f.OnShow = nullptr; // no server here: nothing to load
    f.OnClose = nullptr;
    e.OnShow = nullptr;
    tv::QtViewFactory views;
    views.attach(f);
    views.attach(e);
    int cancels = 0;
    e.BCGCancela.OnClick = [&](tv::Component &) {
        ++cancels;
        e.close();
    };
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            QApplication::processEvents();
            auto *b = qobject_cast<QPushButton *>(tv::widgetOf(e.BCGCancela));
            ASSERT_NE(b, nullptr);
            QTest::mouseClick(tv::windowOf(e)->windowHandle(), Qt::LeftButton, {},
                              b->mapTo(tv::windowOf(e), b->rect().center()));
            QApplication::processEvents();
            if (e.visible())
                e.close();
        });
        f.get<tv::Image>(u8("B_CGA_Aline_c")).click();
        EXPECT_EQ(e.Criterio, u8("CGA"));
        EXPECT_EQ(e.TabAlinea, u8("C"));
        f.close();
    });
    f.showModal();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(e.visible());
    FAvaliacaoCandidaturas = nullptr;
    FConfGrelhasAvaliacao = nullptr;
}

} // namespace
