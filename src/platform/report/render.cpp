// Painting prepared pages: everything is drawn in units of the 1200-dpi reference the layout measured with, the
// painter scaled to the device, so a page looks the same on a printer, in a PDF file and in a preview picture.
#include "platform/text/filereason.h"
#include "prepared.h"
#include "textmetrics.h"
#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>

namespace tv::report {

namespace {

// Millimetres times U give the drawing units; paintPage then scales the painter by dotsPerInch
// over the reference resolution, so every item is placed in the units the layout measured in.
constexpr double U = metrics::kUnitsPerMm;

QRectF units(const QRectF &mm)
{
    return {mm.left() * U, mm.top() * U, mm.width() * U, mm.height() * U};
}

// The width is held to at least 0.05 mm, because a zero width would give Qt's cosmetic pen, whose
// thickness follows the device. Flat caps and miter joins keep each stroke to its exact length, so
// frame sides meet at the corners without overshooting.
QPen penOf(const QColor &color, double widthMm)
{
    QPen pen(color);
    pen.setWidthF(std::max(0.05, widthMm) * U);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// Each side is drawn on its own, so a frame may have any subset of its four sides. Nothing is
// drawn when no side is set or the colour is fully transparent.
void drawFrame(QPainter &p, const QRectF &r, const Frame &f)
{
    if (!f.any() || f.color.alpha() == 0)
        return;
    p.setPen(penOf(f.color, f.width));
    if (f.left)
        p.drawLine(r.topLeft(), r.bottomLeft());
    if (f.top)
        p.drawLine(r.topLeft(), r.topRight());
    if (f.right)
        p.drawLine(r.topRight(), r.bottomRight());
    if (f.bottom)
        p.drawLine(r.bottomLeft(), r.bottomRight());
}

// The order is fill, then text, then frame, so the frame lies over any glyph that reaches the box
// edge.
void drawText(QPainter &p, const DrawItem &d)
{
    const QRectF r = units(d.rect);
    if (d.fill.alpha() > 0)
        p.fillRect(r, d.fill);
    if (!d.lines.isEmpty() && d.font.color.alpha() > 0) {
        // save/restore keeps the clip, font and pen of this item from reaching the items painted
        // after it.
        p.save();
        if (d.clip)
            p.setClipRect(r, Qt::IntersectClip);
        const QFont font = metrics::qfont(d.font);
        const QFontMetricsF fm(font);
        p.setFont(font);
        p.setPen(d.font.color);
        // placedLines works in millimetres; only the top-left corner is scaled here, because
        // drawLine sets the text from that point at the font's own advance.
        for (const PlacedLine &l : placedLines(d))
            metrics::drawLine(p, l.rect.topLeft() * U, l.text, font, fm);
        p.restore();
    }
    drawFrame(p, r, d.frame);
}

// A shape with neither a visible fill nor a visible frame still goes through drawRect, but with no
// brush and no pen it paints nothing.
void drawShape(QPainter &p, const DrawItem &d)
{
    const QRectF r = units(d.rect);
    p.setBrush(d.fill.alpha() > 0 ? QBrush(d.fill) : QBrush(Qt::NoBrush));
    if (d.frame.any() && d.frame.color.alpha() > 0)
        p.setPen(penOf(d.frame.color, d.frame.width));
    else
        p.setPen(Qt::NoPen);
    switch (d.shape) {
    case Shape::Kind::Rectangle:
        p.drawRect(r);
        break;
    case Shape::Kind::RoundRectangle:
        // The corner radius is a fixed 1.5 mm on both axes, whatever the size of the box.
        p.drawRoundedRect(r, 1.5 * U, 1.5 * U);
        break;
    case Shape::Kind::Ellipse:
        p.drawEllipse(r);
        break;
    }
    // The brush is cleared, so later drawing on this painter does not inherit the shape's fill.
    p.setBrush(Qt::NoBrush);
}

void drawCheckBox(QPainter &p, const DrawItem &d)
{
    const QRectF r = units(d.rect);
    if (d.fill.alpha() > 0)
        p.fillRect(r, d.fill);
    drawFrame(p, r, d.frame);
    if (!d.checked || d.checkColor.alpha() == 0)
        return;
    // The mark sits in the largest square centred in the box, inset by 18% of its side. For a 5 mm
    // box the mark fills the middle 3.2 mm, drawn with a 0.6 mm pen (12% of the side). A 2 mm box
    // would give 0.24 mm, which is raised to 0.3 mm.
    const double side = std::min(r.width(), r.height());
    const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    const QRectF in = box.adjusted(side * 0.18, side * 0.18, -side * 0.18, -side * 0.18);
    QPen pen = penOf(d.checkColor, std::max(0.3, side / U * 0.12));
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    if (d.checkStyle == CheckBox::Style::Cross) {
        p.drawLine(in.topLeft(), in.bottomRight());
        p.drawLine(in.topRight(), in.bottomLeft());
    } else {
        // The tick runs from the middle of the left edge down to 40% of the width along the
        // bottom, then up to the top-right corner.
        const QPointF pts[3] = {QPointF(in.left(), in.center().y()), QPointF(in.left() + in.width() * 0.4, in.bottom()),
                                in.topRight()};
        p.drawPolyline(pts, 3);
    }
}

void drawPicture(QPainter &p, const DrawItem &d)
{
    const QRectF r = units(d.rect);
    if (d.fill.alpha() > 0)
        p.fillRect(r, d.fill);
    if (!d.image.isNull()) {
        QRectF target = r;
        if (d.keepAspectRatio) {
            // The image is scaled to fit inside the box and centred. A 100×50 image in a 40×40 mm
            // box becomes 40×20 mm, with 10 mm above and below.
            const QSizeF s = QSizeF(d.image.size()).scaled(r.size(), Qt::KeepAspectRatio);
            target = QRectF(r.left() + (r.width() - s.width()) / 2, r.top() + (r.height() - s.height()) / 2, s.width(),
                            s.height());
        }
        p.drawImage(target, d.image);
    }
    drawFrame(p, r, d.frame);
}

// QPageSize is given the portrait dimensions, and the orientation carries the turn. A 297×210 mm
// page becomes a 210×297 size in landscape. Zero margins put the painter's origin at the paper's
// corner.
QPageLayout pageLayout(const QSizeF &mm)
{
    const bool landscape = mm.width() > mm.height();
    const QSizeF portrait = landscape ? mm.transposed() : mm;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
                       landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

} // namespace

// Lines fill the columns top to bottom, then left to right. Trailing blanks are dropped before
// measuring, so right and centred alignment use the visible width. For vertical alignment, the
// block is one column's height.
std::vector<PlacedLine> placedLines(const DrawItem &d)
{
    std::vector<PlacedLine> out;
    if (d.lines.isEmpty())
        return out;
    const QFont font = metrics::qfont(d.font);
    const QFontMetricsF fm(font);
    const int columns = std::max(1, d.columns);
    const qsizetype perColumn = (d.lines.size() + columns - 1) / columns;
    const double inner = d.rect.width() - 2 * d.padding;
    const double colWidth = (inner - (columns - 1) * kColumnGap) / columns;
    const double block = double(std::min(perColumn, d.lines.size())) * d.lineHeight;
    double top = d.rect.top() + d.padding;
    if (d.alignment & Qt::AlignBottom)
        top = d.rect.bottom() - d.padding - block;
    else if (d.alignment & Qt::AlignVCenter)
        top = d.rect.top() + (d.rect.height() - block) / 2;
    for (qsizetype i = 0; i < d.lines.size(); ++i) {
        QString line = d.lines[i];
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        const double width = metrics::textWidth(line, font, fm);
        const double colLeft = d.rect.left() + d.padding + double(i / perColumn) * (colWidth + kColumnGap);
        double x = colLeft;
        if (d.alignment & Qt::AlignRight)
            x = colLeft + colWidth - width;
        else if (d.alignment & Qt::AlignHCenter)
            x = colLeft + (colWidth - width) / 2;
        const double y = top + double(i % perColumn) * d.lineHeight;
        out.push_back({QRectF(x, y, width, d.lineHeight), line});
    }
    return out;
}

QString PreparedPage::text() const
{
    std::vector<const DrawItem *> texts;
    for (const DrawItem &d : items)
        if (d.kind == DrawItem::Kind::Text)
            texts.push_back(&d);
    // Tops within 0.01 mm count as one row and are ordered by left edge. The stable sort keeps
    // drawing order among items at the same place.
    std::stable_sort(texts.begin(), texts.end(), [](const DrawItem *a, const DrawItem *b) {
        if (std::abs(a->rect.top() - b->rect.top()) > 0.01)
            return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    QStringList out;
    for (const DrawItem *d : texts)
        for (const QString &l : d->lines)
            out << l;
    return out.join(QLatin1Char('\n'));
}

// The match ignores ASCII case, and the first item in drawing order wins.
const DrawItem *PreparedPage::item(const QString &objectName) const
{
    const QString key = asciiLower(objectName);
    for (const DrawItem &d : items)
        if (asciiLower(d.objectName) == key)
            return &d;
    return nullptr;
}

std::vector<int> PreparedReport::pagesOf(int templatePage) const
{
    std::vector<int> out;
    for (size_t i = 0; i < m_pages.size(); ++i)
        if (m_pages[i].templatePage == templatePage)
            out.push_back(int(i));
    return out;
}

void PreparedReport::paintPage(QPainter &p, int index, double dotsPerInch) const
{
    const PreparedPage &page = m_pages.at(size_t(index));
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Items are painted in list order, so a later item covers an earlier one where they overlap.
    const double scale = dotsPerInch / metrics::kReferenceDpi;
    p.scale(scale, scale);
    for (const DrawItem &d : page.items) {
        switch (d.kind) {
        case DrawItem::Kind::Text:
            drawText(p, d);
            break;
        case DrawItem::Kind::Shape:
            drawShape(p, d);
            break;
        case DrawItem::Kind::CheckBox:
            drawCheckBox(p, d);
            break;
        case DrawItem::Kind::Line:
            if (d.lineColor.alpha() > 0) {
                p.setPen(penOf(d.lineColor, d.lineWidth));
                p.drawLine(QLineF(d.line.p1() * U, d.line.p2() * U));
            }
            break;
        case DrawItem::Kind::Picture:
            drawPicture(p, d);
            break;
        }
    }
    p.restore();
}

bool PreparedReport::print(QPagedPaintDevice &device) const
{
    // A report without pages still gets a 210×297 mm layout, set before the painter begins so the
    // first sheet already has it.
    const QSizeF first = m_pages.empty() ? QSizeF(210, 297) : m_pages.front().paperSize;
    device.setPageLayout(pageLayout(first));
    QPainter p;
    if (!p.begin(&device))
        return false;
    for (size_t i = 0; i < m_pages.size(); ++i) {
        if (i > 0) {
            // The layout is changed only between sheets, and before newPage, so each new sheet
            // takes its own page's paper size.
            if (m_pages[i].paperSize != m_pages[i - 1].paperSize)
                device.setPageLayout(pageLayout(m_pages[i].paperSize));
            device.newPage();
        }
        // The device's logical resolution decides the scale; all coordinates stay in millimetres
        // until paintPage.
        paintPage(p, int(i), device.logicalDpiX());
    }
    return p.end();
}

bool PreparedReport::writePdf(QIODevice &device, QString *error) const
{
    QPdfWriter writer(&device);
    // With the writer at the reference resolution, paintPage's scale is 1, and the PDF keeps the
    // layout's units unchanged.
    writer.setResolution(int(metrics::kReferenceDpi));
    writer.setTitle(title);
    // The report's author is stored as the PDF's creator field.
    writer.setCreator(author);
    if (!print(writer)) {
        if (error)
            *error = QStringLiteral("O documento PDF não pôde ser criado.");
        return false;
    }
    return true;
}

bool PreparedReport::writePdf(const QString &fileName, QString *error) const
{
    // The PDF writer does not tell a write the disk refused: the document is made whole in memory first, then
    // written as one checked file.
    QByteArray bytes;
    {
        // The buffer lives in its own scope, so it is closed before the bytes are handed to
        // writeWholeFile.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!writePdf(buffer, error))
            return false;
    }
    return writeWholeFile(fileName, bytes, error);
}

QImage PreparedReport::pageImage(int index, double dotsPerInch) const
{
    const QSizeF mm = m_pages.at(size_t(index)).paperSize;
    // Pixels are millimetres / 25.4 × dpi, rounded. An A4 page at 96 dpi gives 210 → 793.7 → 794
    // and 297 → 1122.5 → 1123.
    const QSize px(int(std::lround(mm.width() / 25.4 * dotsPerInch)),
                   int(std::lround(mm.height() / 25.4 * dotsPerInch)));
    QImage img(px, QImage::Format_ARGB32_Premultiplied);
    // The stored resolution is dpi / 0.0254 dots per metre, so 96 dpi is stored as 3780.
    const int dpm = int(std::lround(dotsPerInch / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    // A new image's pixels are undefined, so the page is filled white before anything is painted.
    img.fill(Qt::white);
    QPainter p(&img);
    paintPage(p, index, dotsPerInch);
    // The painter is ended before the image is returned, so all drawing is complete in it.
    p.end();
    return img;
}

QPicture PreparedReport::pagePicture(int index, double dotsPerInch) const
{
    QPicture pic;
    QPainter p(&pic);
    // The picture records the same painter commands at the given scale, for replay on another
    // device.
    paintPage(p, index, dotsPerInch);
    p.end();
    return pic;
}

} // namespace tv::report
