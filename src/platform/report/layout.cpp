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
#include <cassert>
#include <cmath>
#include <numeric>
#include <unordered_map>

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
    QList<bool> ends; // DrawItem::lineEnds
    Font font;
    double lineHeight = 0;
    Memo::Stretch stretch = Memo::Stretch::None;
    bool macros = false;
    int columns = 1;
    bool truncated = false;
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

// A text of a fixed box as it is printed: at the memo's font when it fits; else, for a box that may shrink, at the
// largest font down to its smallest (in half points) at which it fits in one to maxColumns columns; else cut after
// the last line that fits, which ends in "…". Lines too wide for a box that does not wrap are cut the same way.
struct Fitted
{
    QStringList lines;
    Font font;
    double lineHeight = 0;
    int columns = 1;
    bool truncated = false;
};

const QString kEllipsis = QString(QChar(0x2026));

QString elided(const QString &line, const Font &f, double width)
{
    QString t = line;
    while (!t.isEmpty() && metrics::textWidth(t + kEllipsis, f) > width + kEps)
        t.chop(1);
    while (!t.isEmpty() && t.back().isSpace())
        t.chop(1);
    return t + kEllipsis;
}

Fitted fitBox(const QString &text, const Memo &m, const QSizeF &box)
{
    const double innerW = box.width() - 2 * m.padding;
    const double innerH = box.height() - 2 * m.padding;
    auto columnWidth = [&](int cols) { return (innerW - (cols - 1) * kColumnGap) / cols; };
    auto rowsOf = [&](const Fitted &f) { return std::max(1, int(std::floor((innerH + kEps) / f.lineHeight))); };
    auto attempt = [&](const Font &font, int cols) {
        Fitted f;
        f.font = font;
        f.columns = cols;
        f.lines = metrics::wrap(text, font, columnWidth(cols), m.wordWrap);
        f.lineHeight = metrics::lineHeight(font);
        return f;
    };
    auto fits = [&](const Fitted &f) {
        if ((f.lines.size() + f.columns - 1) / f.columns > rowsOf(f))
            return false;
        if (!m.wordWrap)
            for (const QString &l : f.lines)
                if (metrics::textWidth(l, f.font) > columnWidth(f.columns) + kEps)
                    return false;
        return true;
    };
    Fitted first = attempt(m.font, 1);
    if (text.isEmpty() || fits(first))
        return first;
    Fitted best = first;
    if (m.shrinkToFit) {
        const int maxCols = std::max(1, m.maxColumns);
        Font font = m.font;
        for (double size = m.font.size; size >= m.minFontSize - kEps; size -= 0.5) {
            font.size = size;
            for (int cols = 1; cols <= maxCols; ++cols) {
                if (columnWidth(cols) < 10)
                    break;
                Fitted f = attempt(font, cols);
                if (fits(f))
                    return f;
                // At the smallest font the one showing the largest share of the text is cut.
                const double shown = double(rowsOf(f) * cols) / double(f.lines.size());
                const double bestShown = double(rowsOf(best) * best.columns) / double(best.lines.size());
                if (best.font.size > size + kEps || shown > bestShown + kEps)
                    best = f;
            }
        }
    }
    const qsizetype capacity = qsizetype(rowsOf(best)) * best.columns;
    const double width = columnWidth(best.columns);
    if (best.lines.size() > capacity) {
        best.lines = best.lines.mid(0, capacity);
        best.truncated = true;
        best.lines.back() = elided(best.lines.back(), best.font, width);
    }
    if (!m.wordWrap)
        for (QString &l : best.lines)
            if (metrics::textWidth(l, best.font) > width + kEps) {
                l = elided(l, best.font, width);
                best.truncated = true;
            }
    return best;
}

// A memo that prints nothing and has no frame or fill: it only holds room (the blank line under a list row).
bool isSpacer(const Cell &c)
{
    if (c.object->type() != ObjectType::Memo || (c.object->frame.any() && c.object->frame.color.alpha() > 0) ||
        c.object->fill.alpha() > 0)
        return false;
    return c.text.trimmed().isEmpty();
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
        dropCovered();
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
        if (m.stretch != Memo::Stretch::None) {
            c.lines = metrics::wrap(c.text, c.font, m.width() - 2 * m.padding, m.wordWrap);
            c.lineHeight = metrics::lineHeight(c.font);
            const double needed = textHeight(c, m);
            if (needed > c.rect.height())
                c.rect.setHeight(needed);
        } else {
            Fitted f = fitBox(c.text, m, c.rect.size());
            c.lines = std::move(f.lines);
            c.font = f.font;
            c.lineHeight = f.lineHeight;
            c.columns = f.columns;
            c.truncated = f.truncated;
        }
        c.ends = metrics::lineEnds(c.text, c.lines);
    }

    // Cuts an instance at `cut` (from its top): what lies above stays, the rest starts a new instance. A text that
    // crosses the cut and may grow is cut between two lines; other objects crossing it move to the rest whole. The
    // rest has no cells when nothing of it is left to print (only room, or frames of cells whose text is done).
    std::pair<Instance, Instance> split(const Instance &in, double cut) const
    {
        Instance first;
        Instance rest;
        first.bottomGap = 0;
        rest.bottomGap = in.bottomGap;
        bool restPrints = false;
        for (const Cell &c : in.cells) {
            if (c.rect.bottom() <= cut + kEps) {
                first.cells.push_back(c);
                continue;
            }
            Cell r = c;
            r.origTop = c.rect.top() - cut;
            r.origBottom = c.rect.bottom() - cut;
            const Memo *m = asMemo(c);
            if (c.rect.top() >= cut - kEps) {
                r.rect.moveTop(c.rect.top() - cut);
                restPrints = restPrints || !isSpacer(c);
                rest.cells.push_back(std::move(r));
                continue;
            }
            if (m && c.stretch != Memo::Stretch::None && c.lineHeight > 0) {
                // Each line goes with whether it ends its paragraph: both parts cut at the same line.
                assert(c.ends.size() == c.lines.size());
                const int fit =
                    std::max(0, int(std::floor((cut - c.rect.top() - 2 * m->padding + kEps) / c.lineHeight)));
                const int n = int(c.lines.size());
                const int k = std::min(fit, n);
                if (k > 0) {
                    Cell f = c;
                    f.lines = c.lines.mid(0, k);
                    f.ends = c.ends.mid(0, k);
                    f.rect.setBottom(cut);
                    f.stretch = Memo::Stretch::None;
                    first.cells.push_back(std::move(f));
                }
                if (k < n || c.stretch == Memo::Stretch::MaxHeight) {
                    // A finished cell of a row goes on only as the frame beside the cells that continue.
                    restPrints = restPrints || k < n;
                    r.lines = c.lines.mid(k);
                    r.ends = c.ends.mid(k);
                    r.rect = QRectF(c.rect.left(), 0, c.rect.width(),
                                    k < n ? double(n - k) * c.lineHeight + 2 * m->padding : 0);
                    rest.cells.push_back(std::move(r));
                }
                continue;
            }
            restPrints = restPrints || !isSpacer(c);
            r.rect.moveTop(0);
            rest.cells.push_back(std::move(r));
        }
        first.height = cut;
        for (Cell &c : first.cells)
            if (c.stretch == Memo::Stretch::MaxHeight)
                c.rect.setBottom(cut);
        if (!restPrints) {
            rest.cells.clear();
            return {std::move(first), std::move(rest)};
        }
        shiftDown(rest.cells);
        finishInstance(rest, 0);
        return {std::move(first), std::move(rest)};
    }

    // The room an instance keeps under its lowest printing object (a row's gap, its blank line).
    static double tailGap(const Instance &in)
    {
        double bottom = 0;
        for (const Cell &c : in.cells)
            if (!isSpacer(c))
                bottom = std::max(bottom, c.rect.bottom());
        return std::max(0.0, in.height - bottom);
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
                // Heads marked so repeat over every band of their data that a new page takes (up to a footer or
                // the next heads).
                m_reprint = b.reprintOnNewPage ? &b : nullptr;
                break;
            }
            case BandType::MasterData: {
                const ClientDataSet *ds = b.dataSet.isEmpty() ? nullptr : m_report.dataSet(b.dataSet);
                const int rows = b.dataSet.isEmpty() ? 1 : (ds ? ds->recordCount() : 0);
                for (int row = 0; row < rows; ++row)
                    flow(instance(b, ds, ds ? row : -1), b.allowSplit);
                break;
            }
            case BandType::Footer:
                m_reprint = nullptr;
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
            // A part left on this page keeps the row's gap above the footer.
            const double gap = std::min(tailGap(in), 0.5 * (m_bottom - m_bodyTop));
            const double cut = m_bottom - m_y - gap;
            if ((allowSplit || tooTall) && cut > kEps) {
                auto [first, rest] = split(in, cut);
                if (!first.cells.empty())
                    place(first, m_y);
                if (rest.cells.empty()) {
                    m_y += cut + gap;
                    return;
                }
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
            const Instance &h = fixedInstance(*m_header);
            place(h, m_y);
            m_y += h.height;
        }
        m_bottom = m_page->paperSize.height() - mg.bottom();
        if (m_footer) {
            const Instance &f = fixedInstance(*m_footer);
            m_bottom -= f.height;
            place(f, m_bottom);
        }
        if (m_reprint) {
            const Instance &h = fixedInstance(*m_reprint);
            place(h, m_y);
            m_y += h.height;
        }
        m_bodyTop = m_y;
    }

    // A band without data is the same on every output page: measured once.
    const Instance &fixedInstance(const Band &band)
    {
        auto it = m_fixed.find(&band);
        if (it == m_fixed.end())
            it = m_fixed.emplace(&band, instance(band, nullptr, -1)).first;
        return it->second;
    }

    void place(const Instance &in, double y)
    {
        PreparedPage &page = m_out.m_pages.back();
        const double x = m_page->margins.left();
        for (const Cell &c : in.cells) {
            if (isSpacer(c))
                continue;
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
                assert(c.ends.size() == c.lines.size()); // the drawing justifies a line by its end
                d.lines = c.lines;
                d.lineEnds = c.ends;
                d.numeric = m.numeric;
                d.font = c.font;
                d.alignment = m.alignment;
                d.wordWrap = m.wordWrap;
                d.padding = m.padding;
                d.lineHeight = c.lineHeight;
                d.columns = c.columns;
                d.truncated = c.truncated;
                d.clip = true;
                if (c.macros)
                    m_macros.push_back({int(m_out.m_pages.size()) - 1, int(page.items.size()), &m});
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
            if (ref.memo->stretch != Memo::Stretch::None) {
                d.lines = metrics::wrap(t, d.font, ref.memo->width() - 2 * d.padding, d.wordWrap);
            } else {
                Fitted f = fitBox(t, *ref.memo, d.rect.size());
                d.lines = std::move(f.lines);
                d.font = f.font;
                d.lineHeight = f.lineHeight;
                d.columns = f.columns;
                d.truncated = f.truncated;
            }
            d.lineEnds = metrics::lineEnds(t, d.lines);
        }
    }

    // What an opaque shape lies over, drawn before it, would never be seen: it is left out, so that a PDF's text
    // layer does not carry a covered text either.
    void dropCovered()
    {
        for (PreparedPage &page : m_out.m_pages) {
            std::vector<size_t> covers;
            for (size_t i = 0; i < page.items.size(); ++i)
                if (page.items[i].kind == DrawItem::Kind::Shape && page.items[i].fill.alpha() == 255)
                    covers.push_back(i);
            if (covers.empty())
                continue;
            std::vector<DrawItem> kept;
            kept.reserve(page.items.size());
            for (size_t i = 0; i < page.items.size(); ++i) {
                const bool covered = std::any_of(covers.begin(), covers.end(), [&](size_t c) {
                    return c > i && page.items[c].rect.adjusted(-kEps, -kEps, kEps, kEps).contains(page.items[i].rect);
                });
                if (!covered)
                    kept.push_back(std::move(page.items[i]));
            }
            page.items = std::move(kept);
        }
    }

    struct MacroRef
    {
        int page;
        int item;
        const Memo *memo;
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
    std::unordered_map<const Band *, Instance> m_fixed;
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
