#pragma once
// How the forms' windows place their controls: aligned children take strips, the others keep their own geometry,
// and a scroll box's content extent follows its children. What is asked during one event-loop turn is done once at
// its end.
#include "platform/ui/component.h"
#include <QEvent>
#include <QLabel>
#include <QMetaObject>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

namespace tv::views {

class ScrollArea;

// Asks for `run` at the end of this event-loop turn, once however often it is asked for meanwhile: `pending` says
// that a call is on its way, and the call does nothing when whoever runs it earlier has cleared it. The call dies
// with `context` (which owns `pending`).
template <class Run> void runOnceAtTurnEnd(QObject *context, bool &pending, Run run)
{
    if (pending)
        return;
    pending = true;
    QMetaObject::invokeMethod(
        context,
        [&pending, run]() {
            if (pending)
                run();
        },
        Qt::QueuedConnection);
}

// Lays out children the way the forms expect: aligned children take strips in creation order, the rest keep their
// own geometry. Changes asked for during one event-loop turn are laid out once at its end.
class AlignBox : public QWidget
{
public:
    explicit AlignBox(QWidget *parent = nullptr) : QWidget(parent) {}
    std::vector<std::pair<Component *, QWidget *>> items;
    // A text drawn behind the children (the header banner).
    QLabel *background = nullptr;
    // The scroll area whose content this box is.
    ScrollArea *scroll = nullptr;

    void requestRelayout()
    {
        runOnceAtTurnEnd(this, m_pending, [this]() { relayout(); });
    }

    void relayout()
    {
        m_pending = false;
        QRect free = rect();
        Component *client = nullptr;
        QWidget *clientW = nullptr;
        for (auto &[c, w] : alignOrder()) {
            if (!c->visible() && c->align() != Align::None)
                continue;
            switch (c->align()) {
            case Align::Top:
                w->setGeometry(free.left(), free.top(), free.width(), c->height());
                free.setTop(free.top() + c->height());
                break;
            case Align::Bottom:
                w->setGeometry(free.left(), free.bottom() - c->height() + 1, free.width(), c->height());
                free.setBottom(free.bottom() - c->height());
                break;
            case Align::Left:
                w->setGeometry(free.left(), free.top(), c->width(), free.height());
                free.setLeft(free.left() + c->width());
                break;
            case Align::Right:
                w->setGeometry(free.right() - c->width() + 1, free.top(), c->width(), free.height());
                free.setRight(free.right() - c->width());
                break;
            case Align::Client:
                client = c;
                clientW = w;
                break;
            case Align::None:
                w->setGeometry(c->geometry());
                break;
            }
        }
        if (client)
            clientW->setGeometry(free);
    }

    // The children in the order they take their strips: aligned children of one side by their design place, the
    // one nearest that side first (a splitter designed above two bottom panels stays above them), and in creation
    // order where the places are equal.
    std::vector<std::pair<Component *, QWidget *>> alignOrder() const
    {
        auto key = [](const Component *c) {
            switch (c->align()) {
            case Align::Top:
                return c->top();
            case Align::Bottom:
                return -c->top();
            case Align::Left:
                return c->left();
            case Align::Right:
                return -c->left();
            default:
                return 0;
            }
        };
        // Each side's children are sorted among the places that side's children hold in creation order.
        std::vector<std::pair<Component *, QWidget *>> order = items;
        for (const Align side : {Align::Top, Align::Bottom, Align::Left, Align::Right}) {
            std::vector<size_t> places;
            std::vector<std::pair<Component *, QWidget *>> children;
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i].first->align() == side) {
                    places.push_back(i);
                    children.push_back(items[i]);
                }
            std::stable_sort(children.begin(), children.end(),
                             [&](const auto &a, const auto &b) { return key(a.first) < key(b.first); });
            for (size_t k = 0; k < places.size(); ++k)
                order[places[k]] = children[k];
        }
        return order;
    }

    // A margin below and beside the last control, so that it never touches the edge.
    static constexpr int kMargin = 16;

    // The size the children need: the union of the placed ones plus the strips of the aligned ones.
    QSize extent() const
    {
        QRect placed;
        int strips = 0;  // heights of the top and bottom strips
        int columns = 0; // widths of the left and right strips
        for (auto &[c, w] : items) {
            if (!c->visible())
                continue;
            switch (c->align()) {
            case Align::None:
                placed |= c->geometry();
                break;
            case Align::Top:
            case Align::Bottom:
                strips += c->height();
                break;
            case Align::Left:
            case Align::Right:
                columns += c->width();
                break;
            case Align::Client:
                break;
            }
        }
        constexpr int margin = kMargin;
        return {std::max(placed.isNull() ? 0 : placed.right() + margin, columns),
                std::max(placed.isNull() ? 0 : placed.bottom() + margin, strips)};
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (background)
            background->setGeometry(rect());
        relayout();
    }

private:
    bool m_pending = false;
};

// A scroll area whose content extent follows its children: a child that moves, shows, hides or changes its
// alignment asks for a refit, and the refits asked during one event-loop turn run once at its end.
class ScrollArea : public QScrollArea
{
public:
    ScrollArea(QWidget *parent, AlignBox *inner) : QScrollArea(parent), m_inner(inner)
    {
        inner->scroll = this;
        setWidget(inner);
        setWidgetResizable(false);
        setFrameShape(QFrame::NoFrame);
    }

    void requestFit()
    {
        runOnceAtTurnEnd(this, m_pending, [this]() { fit(); });
    }

    void fit()
    {
        m_pending = false;
        if (m_fitting)
            return;
        m_fitting = true;
        // A scroll bar that appears or goes narrows the viewport, so a second pass may be needed.
        for (int pass = 0; pass < 3; ++pass) {
            QSize need = m_inner->extent();
            // The margin beside the last control never makes a page scroll sideways.
            if (need.width() > viewport()->width() && need.width() - AlignBox::kMargin <= viewport()->width())
                need.setWidth(viewport()->width());
            const QSize want(std::max(need.width(), viewport()->width()),
                             std::max(need.height(), viewport()->height()));
            if (m_inner->size() == want)
                break;
            m_inner->resize(want);
            if (!m_inner->isVisible())
                m_inner->relayout(); // a hidden widget gets its resize event only when shown
        }
        m_fitting = false;
    }

protected:
    bool viewportEvent(QEvent *e) override
    {
        if (e->type() == QEvent::Resize)
            fit();
        return QScrollArea::viewportEvent(e);
    }
    // A box collapsed below one line of text (the closed validation panel) shows a plain strip, not slivers of its
    // controls and scroll bars.
    void resizeEvent(QResizeEvent *e) override
    {
        const bool collapsed = height() < fontMetrics().height() + 4;
        if (collapsed != m_collapsed) {
            m_collapsed = collapsed;
            const Qt::ScrollBarPolicy policy = collapsed ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
            setVerticalScrollBarPolicy(policy);
            setHorizontalScrollBarPolicy(policy);
            m_inner->setVisible(!collapsed);
        }
        QScrollArea::resizeEvent(e);
    }

private:
    AlignBox *m_inner;
    bool m_collapsed = false;
    bool m_pending = false;
    bool m_fitting = false;
};

// The aligning box a widget is, if it is one.
inline AlignBox *boxOf(QWidget *w)
{
    return dynamic_cast<AlignBox *>(w);
}

} // namespace tv::views
