#pragma once
// Prepared pages: the output of a report's layout, in millimetres from each page's top left corner, ready to be
// painted on any device (PDF writer, printer, picture, image) at any resolution. The layout measures its texts
// once with the same unhinted metrics the painting uses, so a preview and a PDF break lines and pages alike.
#include "report.h"
#include <QImage>
#include <QLineF>
#include <QPicture>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QIODevice;

namespace tv::report {

struct DrawItem
{
    enum class Kind { Text, Shape, CheckBox, Line, Picture };
    Kind kind = Kind::Text;
    QString objectName;
    QRectF rect; // mm, on the page
    Frame frame;
    QColor fill = QColor(0, 0, 0, 0);

    // Text
    QString text;      // after macros
    QStringList lines; // as laid out
    // Per line: whether the text's own line break (or its end) follows it; false where the layout wrapped it.
    QList<bool> lineEnds;
    bool numeric = false; // Memo::numeric
    Font font;            // the size actually printed (after shrinking)
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wordWrap = true;
    double padding = 0.5;
    double lineHeight = 0; // mm
    bool clip = false;     // a fixed box: nothing is drawn outside it
    // A fixed box may set its lines in columns (top to bottom, then left to right), kColumnGap apart.
    int columns = 1;
    // The text did not fit even at the box's smallest font: the last line shown ends in "…".
    bool truncated = false;

    // Shape
    Shape::Kind shape = Shape::Kind::Rectangle;
    // Check box
    bool checked = false;
    QColor checkColor;
    CheckBox::Style checkStyle = CheckBox::Style::Cross;
    // Line
    QLineF line; // mm
    double lineWidth = 0.25;
    QColor lineColor;
    // Picture
    QImage image;
    bool keepAspectRatio = true;
};

inline constexpr double kColumnGap = 4; // mm between the columns of a text

// One laid-out line of a text item where it is painted: its box (mm, on the page; as wide as the line's own
// advance, one line height tall) and its text without trailing blanks.
struct PlacedLine
{
    QRectF rect;
    QString text;
};
// The lines of a text item as the painting places them (alignment, columns).
std::vector<PlacedLine> placedLines(const DrawItem &d);

struct PreparedPage
{
    QSizeF paperSize;     // mm
    int templatePage = 0; // the number of the template page it was made from
    std::vector<DrawItem> items;

    // The page's texts, one laid-out line a line, top to bottom and left to right (tests, recording previews).
    QString text() const;
    // The item printed for an object (the first one on the page); nullptr when the page has none.
    const DrawItem *item(const QString &objectName) const;
};

class PreparedReport
{
public:
    const std::vector<PreparedPage> &pages() const { return m_pages; }
    int pageCount() const { return int(m_pages.size()); }
    QString pageText(int index) const { return m_pages.at(size_t(index)).text(); }
    // The output pages made from one template page (their indexes).
    std::vector<int> pagesOf(int templatePage) const;

    QString title;
    QString author;
    QString subject;
    // The file name the preview's "Gravar PDF" and exports propose (empty: the title).
    QString fileName;

    // Paints one page on a painter whose origin is the paper's top left corner and whose device has the given
    // resolution.
    void paintPage(QPainter &painter, int index, double dotsPerInch) const;
    // Prints every page on a paged device (a printer or a PDF writer), one page a sheet, full page, no margins.
    // False when the painter could not start on the device.
    bool print(QPagedPaintDevice &device) const;
    // Writes a PDF file; it replaces an existing file only when the whole document was written. False with the
    // reason when the file cannot be written.
    bool writePdf(const QString &fileName, QString *error = nullptr) const;
    bool writePdf(QIODevice &device, QString *error = nullptr) const;
    // The preview window's export filters, each a file that a spreadsheet or a word processor opens: every text
    // of every page (headers and footers included), a row per line of objects, left to right.
    enum class Format { Pdf, Xml, Rtf, Csv };
    // CSV: ";" between cells, quotes only where a cell needs them, UTF-8 with its byte order mark.
    QByteArray csv() const;
    // XML: a spreadsheet document (SpreadsheetML), one sheet, empty rows between pages kept, head fills and bold.
    QByteArray xml() const;
    // RTF: a section per page of the page's size, each text in a frame at its place, with its font, frame and
    // alignment; pictures as PNG.
    QByteArray rtf() const;
    // Writes the pages in a format; it replaces an existing file only when the whole document was written.
    bool write(Format format, const QString &fileName, QString *error = nullptr) const;

    // A page as an image (white background) or as a picture at the given resolution.
    QImage pageImage(int index, double dotsPerInch = 96) const;
    QPicture pagePicture(int index, double dotsPerInch = 96) const;

private:
    friend class Layout;
    std::vector<PreparedPage> m_pages;
};

} // namespace tv::report
