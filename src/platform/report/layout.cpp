// The layout: visible template pages become output pages. Each output page gets its page header at the top and its
// page footer at the bottom; the other bands flow in between, a data band once per record of its dataset. A band
// instance grows with its stretching texts and moves the objects below them down; one that does not fit on the
// rest of the page goes to the next page whole, or is cut between two text lines when its band allows it (and
// always when it is taller than a whole page, so that nothing is lost). Heads marked to be reprinted repeat at the
// top of every continuation page of their data.
#include "platform/data/dataset.h"
#include "platform/text/dates.h"
#include "platform/text/environment.h"
#include "prepared.h"
#include "textmetrics.h"
#include <algorithm>
#include <cmath>
#include <numeric>

namespace tv::report {

namespace {

constexpr double kEps = 0.001;

// One object of a band instance, relative to the instance's top.
struct Cell
{
    const Object *object = nullptr;
    QRectF rect;
    double origTop = 0;    // where it stood before the objects above it grew
    double origBottom = 0; // the same, its bottom
    double bottomGap = 0;  // from its template bottom to the band's template bottom
    // Memos
    QString text;
    QStringList lines;
    Font font;
    double lineHeight = 0;
    Memo::Stretch stretch = Memo::Stretch::None;
    bool macros = false;
};

struct Instance
{
    std::vector<Cell> cells;
    double height = 0;
    double bottomGap = 0; // from the lowest object to the band's bottom
};

const Memo *asMemo(const Cell &c)
{
    return c.object->type() == ObjectType::Memo ? static_cast<const Memo *>(c.object) : nullptr;
}

double textHeight(const Cell &c, const Memo &m)
{
    return double(c.lines.size()) * c.lineHeight + 2 * m.padding;
}

// Objects that start below a grown object move down by its growth (and by the moves above it).
void shiftDown(std::vector<Cell> &cells)
{
    std::vector<size_t> order(cells.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return cells[a].origTop < cells[b].origTop; });
    for (size_t i = 0; i < order.size(); ++i) {
        Cell &c = cells[order[i]];
        double delta = 0;
        for (size_t j = 0; j < i; ++j) {
            const Cell &above = cells[order[j]];
            if (above.origBottom <= c.origTop + kEps)
                delta = std::max(delta, above.rect.bottom() - above.origBottom);
        }
        c.rect.moveTop(c.rect.top() + delta);
    }
}

void finishInstance(Instance &in, double minHeight)
{
    double bottom = 0;
    for (const Cell &c : in.cells)
        bottom = std::max(bottom, c.rect.bottom());
    in.height = std::max(minHeight, bottom + in.bottomGap);
    for (Cell &c : in.cells)
        if (c.stretch == Memo::Stretch::MaxHeight && c.rect.bottom() < in.height - c.bottomGap)
            c.rect.setBottom(in.height - c.bottomGap);
}

} // namespace

class Layout
{
public:
    Layout(const Report &report, PreparedReport &out) : m_report(report), m_out(out) {}

    void run()
    {
        metrics::ensureFonts();
        for (const auto &p : m_report.pages())
            if (p->number() > 0 && p->visible())
                layoutPage(*p);
        expandMacros();
    }

private:
    Instance instance(const Band &band, const ClientDataSet *ds, int row) const
    {
        Instance in;
        double lowest = 0;
        for (const auto &o : band.objects()) {
            if (!o->visible())
                continue;
            Cell c;
            c.object = o.get();
            c.rect = o->bounds();
            c.origTop = c.rect.top();
            c.origBottom = c.rect.bottom();
            c.bottomGap = std::max(0.0, band.height() - o->bounds().bottom());
            lowest = std::max(lowest, o->bounds().bottom());
            if (const auto *m = dynamic_cast<const Memo *>(o.get()))
                measure(c, *m, ds, row);
            in.cells.push_back(std::move(c));
        }
        in.bottomGap = std::max(0.0, band.height() - lowest);
        shiftDown(in.cells);
        finishInstance(in, band.height());
        return in;
    }

    void measure(Cell &c, const Memo &m, const ClientDataSet *ds, int row) const
    {
        if (m.dataField.isEmpty()) {
            c.text = m.text();
        } else if (ds && row >= 0 && row < ds->recordCount()) {
            const int field = ds->fieldIndex(m.dataField);
            if (field >= 0)
                c.text = m_report.fieldText(*ds, row, field);
        }
        c.macros = m.expandMacros;
        c.stretch = m.stretch;
        c.font = m.font;
        const double inner = m.width() - 2 * m.padding;
        c.lines = metrics::wrap(c.text, c.font, inner, m.wordWrap);
        c.lineHeight = metrics::lineHeight(c.font);
        if (m.stretch != Memo::Stretch::None) {
            const double needed = textHeight(c, m);
            if (needed > c.rect.height())
                c.rect.setHeight(needed);
        } else if (m.shrinkToFit) {
            while (textHeight(c, m) > c.rect.height() + kEps && c.font.size - 0.5 >= m.minFontSize - kEps) {
                c.font.size -= 0.5;
                c.lines = metrics::wrap(c.text, c.font, inner, m.wordWrap);
                c.lineHeight = metrics::lineHeight(c.font);
            }
        }
    }

    // Cuts an instance at `cut` (from its top): what lies above stays, the rest starts a new instance. A text that
    // crosses the cut and may grow is cut between two lines; other objects crossing it move to the rest whole.
    std::pair<Instance, Instance> split(const Instance &in, double cut) const
    {
        Instance first;
        Instance rest;
        first.bottomGap = 0;
        rest.bottomGap = in.bottomGap;
        for (const Cell &c : in.cells) {
            if (c.rect.bottom() <= cut + kEps) {
                first.cells.push_back(c);
                continue;
            }
            Cell r = c;
            r.origTop = c.rect.top() - cut;
            r.origBottom = c.rect.bottom() - cut;
            if (c.rect.top() >= cut - kEps) {
                r.rect.moveTop(c.rect.top() - cut);
                rest.cells.push_back(std::move(r));
                continue;
            }
            const Memo *m = asMemo(c);
            if (m && c.stretch != Memo::Stretch::None && c.lineHeight > 0) {
                const int fit = std::max(0, int(std::floor((cut - c.rect.top() - m->padding + kEps) / c.lineHeight)));
                const int n = int(c.lines.size());
                const int k = std::min(fit, n);
                if (k > 0) {
                    Cell f = c;
                    f.lines = c.lines.mid(0, k);
                    f.rect.setBottom(cut);
                    f.stretch = Memo::Stretch::None;
                    first.cells.push_back(std::move(f));
                }
                if (k < n || c.stretch == Memo::Stretch::MaxHeight) {
                    r.lines = c.lines.mid(k);
                    r.rect = QRectF(c.rect.left(), 0, c.rect.width(),
                                    k < n ? double(n - k) * c.lineHeight + 2 * m->padding : 0);
                    rest.cells.push_back(std::move(r));
                }
                continue;
            }
            r.rect.moveTop(0);
            rest.cells.push_back(std::move(r));
        }
        first.height = cut;
        for (Cell &c : first.cells)
            if (c.stretch == Memo::Stretch::MaxHeight)
                c.rect.setBottom(cut);
        shiftDown(rest.cells);
        finishInstance(rest, 0);
        return {std::move(first), std::move(rest)};
    }

    void layoutPage(const Page &page)
    {
        m_page = &page;
        m_header = m_footer = nullptr;
        for (const auto &b : page.bands()) {
            if (!b->visible())
                continue;
            if (b->type() == BandType::PageHeader && !m_header)
                m_header = b.get();
            else if (b->type() == BandType::PageFooter && !m_footer)
                m_footer = b.get();
        }
        m_reprint = nullptr;
        newPage();
        const auto &bands = page.bands();
        for (size_t i = 0; i < bands.size(); ++i) {
            const Band &b = *bands[i];
            if (!b.visible())
                continue;
            switch (b.type()) {
            case BandType::PageHeader:
            case BandType::PageFooter:
                break;
            case BandType::Header: {
                Instance head = instance(b, nullptr, -1);
                double need = head.height;
                if (b.keepWithData)
                    need += firstRecordHeight(bands, i + 1);
                if (m_y + need > m_bottom + kEps && m_y > m_bodyTop + kEps)
                    newPage();
                place(head, m_y);
                m_y += head.height;
                if (b.reprintOnNewPage)
                    m_reprint = &b;
                break;
            }
            case BandType::MasterData: {
                const ClientDataSet *ds = b.dataSet.isEmpty() ? nullptr : m_report.dataSet(b.dataSet);
                const int rows = b.dataSet.isEmpty() ? 1 : (ds ? ds->recordCount() : 0);
                for (int row = 0; row < rows; ++row)
                    flow(instance(b, ds, ds ? row : -1), b.allowSplit);
                m_reprint = nullptr;
                break;
            }
            case BandType::Footer:
                flow(instance(b, nullptr, -1), false);
                break;
            }
        }
    }

    // The height of the first record of the data band at `index` (0 when it has none); a record that may be split
    // needs only its first line.
    double firstRecordHeight(const std::vector<std::unique_ptr<Band>> &bands, size_t index) const
    {
        for (; index < bands.size(); ++index) {
            const Band &b = *bands[index];
            if (!b.visible())
                continue;
            if (b.type() != BandType::MasterData)
                return 0;
            const ClientDataSet *ds = b.dataSet.isEmpty() ? nullptr : m_report.dataSet(b.dataSet);
            const int rows = b.dataSet.isEmpty() ? 1 : (ds ? ds->recordCount() : 0);
            if (rows == 0)
                return 0;
            const Instance in = instance(b, ds, ds ? 0 : -1);
            return b.allowSplit ? std::min(in.height, b.height()) : in.height;
        }
        return 0;
    }

    void flow(Instance in, bool allowSplit)
    {
        for (int guard = 0; guard < 10000; ++guard) {
            if (m_y + in.height <= m_bottom + kEps) {
                place(in, m_y);
                m_y += in.height;
                return;
            }
            const bool tooTall = in.height > m_bottom - m_bodyTop + kEps;
            const double room = m_bottom - m_y;
            if ((allowSplit || tooTall) && room > kEps) {
                auto [first, rest] = split(in, room);
                if (!first.cells.empty())
                    place(first, m_y);
                const bool progressed = !first.cells.empty() || m_y > m_bodyTop + kEps;
                newPage();
                if (!progressed) {
                    // Nothing of it fits even at the top of a page (an object taller than the page): print it cut.
                    place(in, m_y);
                    m_y = m_bottom;
                    return;
                }
                in = std::move(rest);
                continue;
            }
            if (m_y <= m_bodyTop + kEps) {
                place(in, m_y);
                m_y += in.height;
                return;
            }
            newPage();
        }
    }

    void newPage()
    {
        PreparedPage p;
        p.paperSize = m_page->paperSize;
        p.templatePage = m_page->number();
        m_out.m_pages.push_back(std::move(p));
        const QMarginsF &mg = m_page->margins;
        m_y = mg.top();
        if (m_header) {
            Instance h = instance(*m_header, nullptr, -1);
            place(h, m_y);
            m_y += h.height;
        }
        m_bottom = m_page->paperSize.height() - mg.bottom();
        if (m_footer) {
            Instance f = instance(*m_footer, nullptr, -1);
            m_bottom -= f.height;
            place(f, m_bottom);
        }
        if (m_reprint) {
            Instance h = instance(*m_reprint, nullptr, -1);
            place(h, m_y);
            m_y += h.height;
        }
        m_bodyTop = m_y;
    }

    void place(const Instance &in, double y)
    {
        PreparedPage &page = m_out.m_pages.back();
        const double x = m_page->margins.left();
        for (const Cell &c : in.cells) {
            DrawItem d;
            const Object &o = *c.object;
            d.objectName = o.name();
            d.rect = c.rect.translated(x, y);
            d.frame = o.frame;
            d.fill = o.fill;
            switch (o.type()) {
            case ObjectType::Memo: {
                const auto &m = static_cast<const Memo &>(o);
                d.kind = DrawItem::Kind::Text;
                d.text = c.text;
                d.lines = c.lines;
                d.font = c.font;
                d.alignment = m.alignment;
                d.wordWrap = m.wordWrap;
                d.padding = m.padding;
                d.lineHeight = c.lineHeight;
                d.clip = true;
                if (c.macros)
                    m_macros.push_back({int(m_out.m_pages.size()) - 1, int(page.items.size()), m.width()});
                break;
            }
            case ObjectType::CheckBox: {
                const auto &k = static_cast<const CheckBox &>(o);
                d.kind = DrawItem::Kind::CheckBox;
                d.checked = k.checked;
                d.checkColor = k.checkColor;
                d.checkStyle = k.style;
                break;
            }
            case ObjectType::Shape:
                d.kind = DrawItem::Kind::Shape;
                d.shape = static_cast<const Shape &>(o).kind;
                break;
            case ObjectType::Line: {
                const auto &l = static_cast<const Line &>(o);
                d.kind = DrawItem::Kind::Line;
                d.line = QLineF(d.rect.topLeft(), d.rect.bottomRight());
                d.lineWidth = l.lineWidth;
                d.lineColor = l.color;
                break;
            }
            case ObjectType::Picture: {
                const auto &p = static_cast<const Picture &>(o);
                d.kind = DrawItem::Kind::Picture;
                d.image = p.image();
                d.keepAspectRatio = p.keepAspectRatio;
                break;
            }
            }
            page.items.push_back(std::move(d));
        }
    }

    void expandMacros()
    {
        const QString total = QString::number(m_out.m_pages.size());
        const QString date = formatShortDate(env().today());
        for (const MacroRef &ref : m_macros) {
            DrawItem &d = m_out.m_pages[size_t(ref.page)].items[size_t(ref.item)];
            QString t = d.text;
            t.replace(QStringLiteral("[Page]"), QString::number(ref.page + 1));
            t.replace(QStringLiteral("[TotalPages#]"), total);
            t.replace(QStringLiteral("[Date]"), date);
            d.text = t;
            d.lines = metrics::wrap(t, d.font, ref.width - 2 * d.padding, d.wordWrap);
        }
    }

    struct MacroRef
    {
        int page;
        int item;
        double width;
    };

    const Report &m_report;
    PreparedReport &m_out;
    const Page *m_page = nullptr;
    const Band *m_header = nullptr;
    const Band *m_footer = nullptr;
    const Band *m_reprint = nullptr;
    double m_y = 0;
    double m_bodyTop = 0;
    double m_bottom = 0;
    std::vector<MacroRef> m_macros;
};

PreparedReport Report::prepare() const
{
    PreparedReport out;
    out.title = pdf.title;
    out.author = pdf.author;
    out.subject = pdf.subject;
    Layout(*this, out).run();
    return out;
}

} // namespace tv::report
