// Scroll boxes under the Qt views: the content extent follows the children after one event-loop turn.
#include "platform/qt/qtviews.h"
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace tv;

namespace {

struct Page : Form
{
    Page() : Form(QStringLiteral("TPage"), QStringLiteral("Page"))
    {
        setCaption(QStringLiteral("Página"));
        setClientSize(400, 300);
        box.setAlign(Align::Client);
        low.setGeometry(10, 10, 100, 22);
        views.attach(*this);
        show();
        QApplication::processEvents();
    }
    ~Page() override { delete windowOf(*this); }
    QScrollArea *area() { return qobject_cast<QScrollArea *>(widgetOf(box)); }
    QSize content() { return area()->widget()->size(); }

    ScrollBox &box = create<ScrollBox>(QStringLiteral("SB"), nullptr);
    Edit &low = create<Edit>(QStringLiteral("ELow"), &box);
    Label &top = create<Label>(QStringLiteral("LTop"), &box);
    QtViewFactory views;
};

// What a layout rule does to a child, and the content height it must leave after one turn.
struct RefitCase
{
    const char *name;
    std::function<void(Page &)> rule;
    int minHeight; // at least
    int maxHeight; // at most (the viewport height when the content fits)
};

TEST(ScrollBoxes, ContentFollowsTheChildrenAfterOneTurn)
{
    const std::vector<RefitCase> cases = {
        {"moved far down", [](Page &p) { p.low.setGeometry(10, 900, 100, 22); }, 922, 2000},
        {"grown taller", [](Page &p) { p.low.setHeight(1200); }, 1210, 2000},
        {"hidden again after a move",
         [](Page &p) {
             p.low.setGeometry(10, 900, 100, 22);
             p.low.setVisible(false);
         },
         0, 300},
        {"top strips stack up",
         [](Page &p) {
             p.top.setHeight(700);
             p.top.setAlign(Align::Top);
         },
         700, 2000},
    };
    for (const RefitCase &c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        ASSERT_TRUE(p.area());
        EXPECT_LE(p.content().height(), 300) << "nothing to scroll at first";
        c.rule(p);
        QApplication::processEvents();
        EXPECT_GE(p.content().height(), c.minHeight);
        EXPECT_LE(p.content().height(), c.maxHeight);
        QWidget *w = widgetOf(p.low);
        if (p.low.visible()) {
            EXPECT_GE(p.content().height(), w->geometry().bottom()) << "the child lies inside the extent";
            EXPECT_GT(p.area()->verticalScrollBar()->maximum(), 0) << "reachable by scrolling";
        }
    }
}

// A page that is not the visible one refits too, so that it is whole when the user opens it.
TEST(ScrollBoxes, HiddenPageRefitsBeforeItIsShown)
{
    Page p;
    p.box.setVisible(false);
    QApplication::processEvents();
    p.low.setGeometry(10, 1500, 100, 22);
    QApplication::processEvents();
    EXPECT_GE(p.content().height(), 1522);
    p.box.setVisible(true);
    QApplication::processEvents();
    EXPECT_GE(p.content().height(), 1522);
    EXPECT_GE(p.area()->verticalScrollBar()->maximum(), 1522 - p.area()->viewport()->height());
}

} // namespace
