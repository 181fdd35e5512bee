/*
 * Checks prepared report pages geometrically and, through pdftotext, checks the words of a PDF
 * made from them. faults walks each page in two passes. First it tests every item against the
 * printable area, and each text's line count and placed lines against its box, keeping every text
 * that draws something as a Drawn entry. Then it tests each stroke against those texts' lines and
 * against check boxes, and each pair of texts for overlapping lines. Every comparison allows
 * kTolerance millimetres, so items that merely touch are not faults. wordFaults converts item
 * boxes to points to match pdftotext's boxes.
 */
#include "pagecheck.h"
#include "pdftools.h"
#include "platform/report/report.h"
#include "platform/report/textmetrics.h"
#include <QFontMetricsF>
#include <QLineF>
#include <QRegularExpression>
#include <algorithm>

namespace pagecheck {

using tv::report::DrawItem;
using tv::report::PlacedLine;

namespace {

// 0.05 mm of slack absorbs rounding in layout coordinates.
constexpr double kTolerance = 0.05; // mm
// About 2.835 points per millimetre: a 10 mm box spans 28.35 pt.
constexpr double kPointsPerMm = 72 / 25.4;

bool inside(const QRectF &inner, const QRectF &outer)
{
    return inner.left() >= outer.left() - kTolerance && inner.right() <= outer.right() + kTolerance &&
           inner.top() >= outer.top() - kTolerance && inner.bottom() <= outer.bottom() + kTolerance;
}

QRectF shrunk(const QRectF &r)
{
    // Pulling every edge in by the tolerance means rectangles that only touch, or overlap by less
    // than 0.05 mm, no longer intersect.
    return r.adjusted(kTolerance, kTolerance, -kTolerance, -kTolerance);
}

// Whether a segment passes through the inside of a rectangle (Liang-Barsky clipping; touching an edge is not).
bool crosses(const QLineF &l, const QRectF &r)
{
    const QRectF in = shrunk(r);
    if (in.isEmpty())
        return false;
    // The segment is x1 + t*dx, y1 + t*dy for t in [0, 1]. Each of the four edges bounds t:
    // entering edges (p < 0) raise t0, leaving edges lower t1, and an empty interval is a miss.
    double t0 = 0, t1 = 1;
    const double dx = l.dx(), dy = l.dy();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {l.x1() - in.left(), in.right() - l.x1(), l.y1() - in.top(), in.bottom() - l.y1()};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: on or outside it (q <= 0) misses entirely. Example: a line along
        // y = 0 against a box from 0 to 10 gives q = 0 - 0.05 < 0, so it misses, while a line at y
        // = 5 passes this test.
        if (p[i] == 0) {
            if (q[i] <= 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        // t0 == t1 also rejects a segment that touches the inside at a single point.
        if (t0 >= t1)
            return false;
    }
    return true;
}

// The strokes an item leaves on the paper: its frame's sides, a shape's outline, a line.
std::vector<QLineF> strokes(const DrawItem &d)
{
    std::vector<QLineF> out;
    const QRectF &r = d.rect;
    // A line item yields its own segment, and only when its colour is not fully transparent.
    if (d.kind == DrawItem::Kind::Line) {
        if (d.lineColor.alpha() > 0)
            out.push_back(d.line);
        return out;
    }
    if (!d.frame.any() || d.frame.color.alpha() == 0)
        return out;
    // A shape with any frame side outlines all four sides; other items draw only the sides their
    // frame sets.
    const bool outline = d.kind == DrawItem::Kind::Shape;
    if (outline || d.frame.left)
        out.emplace_back(r.topLeft(), r.bottomLeft());
    if (outline || d.frame.top)
        out.emplace_back(r.topLeft(), r.topRight());
    if (outline || d.frame.right)
        out.emplace_back(r.topRight(), r.bottomRight());
    if (outline || d.frame.bottom)
        out.emplace_back(r.bottomLeft(), r.bottomRight());
    return out;
}

} // namespace

QStringList faults(const tv::report::PreparedReport &report, double margin)
{
    QStringList out;
    for (int i = 0; i < report.pageCount(); ++i) {
        const tv::report::PreparedPage &page = report.pages()[size_t(i)];
        // The printable area lies margin millimetres in from every paper edge. For landscape A4
        // (297 x 210) with 10 it is 277 x 190 from (10, 10).
        const QRectF printable(margin, margin, page.paperSize.width() - 2 * margin,
                               page.paperSize.height() - 2 * margin);
        auto fault = [&](const DrawItem &d, const QString &what) {
            out << QStringLiteral("page %1 (template %2), %3: %4")
                       .arg(i + 1)
                       .arg(page.templatePage)
                       .arg(d.objectName, what);
        };
        struct Drawn
        {
            const DrawItem *item;
            QRectF extent;
            std::vector<PlacedLine> lines;
        };
        std::vector<Drawn> drawn;
        for (const DrawItem &d : page.items) {
            // A white cover without a frame leaves no mark of its own on the paper.
            const bool blank = d.kind == DrawItem::Kind::Shape && !d.frame.any() &&
                               (d.fill.alpha() == 0 || d.fill == QColor(Qt::white));
            if (!blank && !inside(d.rect, printable))
                fault(d, QStringLiteral("outside the printable area"));
            if (d.kind != DrawItem::Kind::Text || d.lines.isEmpty())
                continue;
            const int columns = std::max(1, d.columns);
            // Lines fill the columns, giving ceil(lines / columns) rows: 7 lines in 2 columns make
            // 4 rows. columns is at least 1, so this never divides by zero.
            const qsizetype rows = (d.lines.size() + columns - 1) / columns;
            // The rows must fit the box minus top and bottom padding. Example: 4 rows of 4.5 mm
            // need 18 mm; a 20 mm box with 1 mm padding leaves 18 + 0.05, so it fits.
            if (double(rows) * d.lineHeight > d.rect.height() - 2 * d.padding + kTolerance)
                fault(d, QStringLiteral("%1 lines of %2 mm in a box of %3 mm")
                             .arg(rows)
                             .arg(d.lineHeight, 0, 'f', 2)
                             .arg(d.rect.height(), 0, 'f', 2));
            if (d.truncated)
                fault(d, QStringLiteral("text cut"));
            Drawn dr{&d, QRectF(), tv::report::placedLines(d)};
            for (const PlacedLine &l : dr.lines) {
                if (l.text.isEmpty())
                    continue;
                // Only the left and right padding narrow the box; vertically a line may use the
                // whole box.
                if (!inside(l.rect, d.rect.adjusted(d.padding, 0, -d.padding, 0)))
                    fault(d, QStringLiteral("line \"%1\" drawn outside its box").arg(l.text));
                // extent starts null and grows to the union of the non-empty line rectangles.
                dr.extent = dr.extent.isNull() ? l.rect : dr.extent.united(l.rect);
            }
            // A text whose lines are all empty is not kept, so it takes no part in the stroke and
            // overlap checks.
            if (!dr.extent.isNull())
                drawn.push_back(std::move(dr));
        }
        // No frame, shape or line is drawn through a text or a check box.
        for (const DrawItem &s : page.items) {
            const std::vector<QLineF> lines = strokes(s);
            if (lines.empty())
                continue;
            for (const Drawn &t : drawn) {
                // An item's own frame may run around its own text.
                if (t.item == &s)
                    continue;
                bool through = false;
                for (const PlacedLine &pl : t.lines)
                    for (const QLineF &l : lines)
                        through = through || (!pl.text.isEmpty() && crosses(l, pl.rect));
                // One fault per text and stroking item, however many strokes cross.
                if (through)
                    fault(*t.item, QStringLiteral("crossed by the strokes of %1").arg(s.objectName));
            }
            // A check box is tested by its whole rectangle, not by lines, and its own frame does
            // not count against it.
            for (const DrawItem &k : page.items)
                if (k.kind == DrawItem::Kind::CheckBox && &k != &s &&
                    std::any_of(lines.begin(), lines.end(), [&](const QLineF &l) { return crosses(l, k.rect); }))
                    fault(k, QStringLiteral("crossed by the strokes of %1").arg(s.objectName));
        }
        // Each pair is tested once, and the fault is named on the earlier item in page order. The
        // extent test rejects distant pairs before comparing line by line.
        for (size_t a = 0; a < drawn.size(); ++a)
            for (size_t b = a + 1; b < drawn.size(); ++b) {
                if (!shrunk(drawn[a].extent).intersects(shrunk(drawn[b].extent)))
                    continue;
                bool over = false;
                for (const PlacedLine &la : drawn[a].lines)
                    for (const PlacedLine &lb : drawn[b].lines)
                        over = over || (!la.text.isEmpty() && !lb.text.isEmpty() &&
                                        shrunk(la.rect).intersects(shrunk(lb.rect)));
                if (over)
                    fault(*drawn[a].item, QStringLiteral("drawn over %1").arg(drawn[b].item->objectName));
            }
    }
    return out;
}

QStringList printedLines(const tv::report::PreparedReport &report, const QString &objectName)
{
    // Names match ignoring ASCII case; the size check is a cheap rejection first. Lines are
    // gathered page by page, item by item.
    const QString key = tv::report::asciiLower(objectName);
    QStringList out;
    for (const auto &page : report.pages())
        for (const DrawItem &d : page.items)
            if (d.objectName.size() == key.size() && tv::report::asciiLower(d.objectName) == key)
                out << d.lines;
    return out;
}

QString squeezed(const QString &text)
{
    QString out;
    // Every character QChar counts as space is dropped, line breaks included.
    for (QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

std::vector<pdftools::Word> wordsIn(const std::vector<pdftools::Word> &words, const QRectF &box)
{
    std::vector<pdftools::Word> in;
    for (const pdftools::Word &w : words)
        if (box.contains(w.box.center()))
            in.push_back(w);
    std::sort(in.begin(), in.end(), [](const pdftools::Word &a, const pdftools::Word &b) {
        // Tops within 1 pt of each other count as one line, ordered left to right; otherwise the
        // higher word comes first.
        if (std::abs(a.box.top() - b.box.top()) > 1)
            return a.box.top() < b.box.top();
        return a.box.left() < b.box.left();
    });
    return in;
}

QStringList wordFaults(const tv::report::PreparedReport &prepared, const QString &pdf, const std::vector<int> &pages,
                       const QString &prefix)
{
    QStringList faults;
    for (int index : pages) {
        // pages holds 0-based indices while pdftotext counts from 1; the first failing page ends
        // the check with that single fault.
        const auto words = pdftools::words(pdf, index + 1);
        if (!words)
            return {QStringLiteral("page %1: pdftotext failed").arg(index + 1)};
        for (const tv::report::DrawItem &d : prepared.pages()[size_t(index)].items) {
            if (d.kind != tv::report::DrawItem::Kind::Text || !d.objectName.startsWith(prefix) || d.text.isEmpty())
                continue;
            // The item's box goes from millimetres to points, the unit of pdftotext's boxes.
            const QRectF cell(d.rect.left() * kPointsPerMm, d.rect.top() * kPointsPerMm, d.rect.width() * kPointsPerMm,
                              d.rect.height() * kPointsPerMm);
            const std::vector<pdftools::Word> in = wordsIn(*words, cell);
            QStringList printed;
            for (const pdftools::Word &w : in)
                printed << w.text;
            // Splitting on whitespace runs, dropping empty parts, makes wrapping and spacing
            // irrelevant; only the words and their order must match.
            const QStringList source = d.text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            if (printed != source)
                faults << QStringLiteral("page %1, %2: printed [%3] for [%4]")
                              .arg(index + 1)
                              .arg(d.objectName, printed.join(u'|'), source.join(u'|'));
            // The width of a blank in points: the font's space advance, divided by kUnitsPerMm to
            // give millimetres, times points per millimetre.
            const double blank = QFontMetricsF(tv::report::metrics::qfont(d.font)).horizontalAdvance(u' ') /
                                 tv::report::metrics::kUnitsPerMm * kPointsPerMm;
            for (size_t i = 1; i < in.size(); ++i) {
                // With a blank of 2.5 pt, a gap under 2.25 pt between words on one line is a
                // fault.
                const bool sameLine = std::abs(in[i].box.top() - in[i - 1].box.top()) <= 1;
                // A tenth of a blank of slack for the reader's rounding of glyph boxes.
                if (sameLine && in[i].box.left() - in[i - 1].box.right() < 0.9 * blank)
                    faults << QStringLiteral("page %1, %2: \"%3\" %4 pt after \"%5\", a blank is %6 pt")
                                  .arg(index + 1)
                                  .arg(d.objectName, in[i].text)
                                  .arg(in[i].box.left() - in[i - 1].box.right(), 0, 'f', 2)
                                  .arg(in[i - 1].text)
                                  .arg(blank, 0, 'f', 2);
            }
        }
    }
    return faults;
}

} // namespace pagecheck
