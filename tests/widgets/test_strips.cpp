// Aligned strips under the Qt views: the order of a side's strips follows their design places, a splitter resizes
// the panel at the edge below it, a scroll box collapsed below one line shows no slivers, and an eliding label
// keeps its whole text in its tool tip.
#include "platform/qt/qtviews.h"
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

using namespace tv;

namespace {

// Like the main window's bottom: a splitter designed above a notice line and a result panel, created first.
struct Window : Form
{
    Window() : Form(QStringLiteral("TWindow"), QStringLiteral("Window"))
    {
        setCaption(QStringLiteral("Janela"));
        setClientSize(600, 400);
        body.setAlign(Align::Client);
        splitter.setGeometry(0, 300, 600, 4);
        splitter.setAlign(Align::Bottom);
        notice.setGeometry(0, 304, 600, 21);
        notice.setAlign(Align::Bottom);
        result.setGeometry(0, 325, 600, 60);
        result.setAlign(Align::Bottom);
        resultBox.setAlign(Align::Client);
        close.setGeometry(10, 2, 120, 26);
        close.setText(QStringLiteral("Fechar janela"));
        name.setGeometry(10, 10, 120, 21);
        name.setElided(true);
        views.attach(*this);
        show();
        QApplication::processEvents();
    }
    ~Window() override { delete windowOf(*this); }
    QRect placed(Component &c) { return widgetOf(c)->geometry(); }

    Container &body = create<Container>(QStringLiteral("TPanel"), QStringLiteral("Body"), nullptr);
    Label &name = create<Label>(QStringLiteral("LNome"), &body);
    Splitter &splitter = create<Splitter>(QStringLiteral("Splitter1"), nullptr);
    Container &notice = create<Container>(QStringLiteral("TPanel"), QStringLiteral("PNotice"), nullptr);
    Container &result = create<Container>(QStringLiteral("TPanel"), QStringLiteral("PResult"), nullptr);
    ScrollBox &resultBox = create<ScrollBox>(QStringLiteral("SBResult"), &result);
    Button &close = create<Button>(QStringLiteral("BClose"), &resultBox);
    QtViewFactory views;
};

TEST(Strips, BottomStripsStackByTheirDesignPlaces)
{
    Window w;
    // Top to bottom as designed: the splitter, the notice line, the result panel at the edge.
    EXPECT_EQ(w.placed(w.result).bottom(), 399);
    EXPECT_EQ(w.placed(w.notice).bottom(), w.placed(w.result).top() - 1);
    EXPECT_EQ(w.placed(w.splitter).bottom(), w.placed(w.notice).top() - 1);
    EXPECT_EQ(w.placed(w.body).bottom(), w.placed(w.splitter).top() - 1);
}

TEST(Strips, SplitterDragResizesThePanelAtTheEdge)
{
    Window w;
    QWidget *bar = widgetOf(w.splitter);
    const QPoint at = bar->rect().center();
    QTest::mousePress(bar, Qt::LeftButton, {}, at);
    QMouseEvent move(QEvent::MouseMove, QPointF(at.x(), at.y() - 40), bar->mapToGlobal(QPointF(at.x(), at.y() - 40)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at - QPoint(0, 40));
    QApplication::processEvents();
    EXPECT_EQ(w.result.height(), 100) << "the result panel grew by the drag";
    EXPECT_EQ(w.notice.height(), 21) << "the line between keeps its height";
    EXPECT_EQ(w.placed(w.result).height(), 100);
}

TEST(Strips, CollapsedBoxShowsNoSlivers)
{
    Window w;
    auto *area = qobject_cast<QScrollArea *>(widgetOf(w.resultBox));
    ASSERT_TRUE(area);
    EXPECT_TRUE(widgetOf(w.close)->isVisibleTo(area)) << "open, its controls show";
    w.result.setHeight(10);
    QApplication::processEvents();
    EXPECT_FALSE(widgetOf(w.close)->isVisibleTo(area)) << "collapsed, no sliver of the button";
    w.result.setHeight(130);
    QApplication::processEvents();
    EXPECT_TRUE(widgetOf(w.close)->isVisibleTo(area)) << "opened again, the button shows";
}

TEST(Strips, ElidedLabelKeepsItsWholeTextInTheToolTip)
{
    Window w;
    auto *l = qobject_cast<QLabel *>(widgetOf(w.name));
    const QString shortName = QStringLiteral("Banda");
    const QString longName = QString::fromUtf8("Associação Cultural e Recreativa dos Amigos da Música de Selvora");
    w.name.setText(shortName);
    EXPECT_EQ(l->text(), shortName);
    EXPECT_TRUE(l->toolTip().isEmpty());
    w.name.setText(longName);
    EXPECT_EQ(w.name.text(), longName) << "the component keeps the whole text";
    EXPECT_TRUE(l->text().endsWith(QChar(0x2026))) << l->text().toStdString();
    EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), w.name.width());
    EXPECT_EQ(l->toolTip(), longName);
}

} // namespace
