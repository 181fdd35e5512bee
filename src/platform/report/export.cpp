// The export filters of the preview window: the prepared pages as CSV, as a spreadsheet (XML) and as RTF. A "row" is
// the texts and check boxes of a page whose tops lie within half a millimetre, left to right; an empty box is an
// empty cell, so that the cells after it keep their column; a check box is its mark.
#include "platform/text/environment.h"
#include "platform/text/filereason.h"
#include "prepared.h"
#include "textmetrics.h"
#include <QBuffer>
#include <QLocale>
#include <QRegularExpression>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <optional>

namespace tv::report {

namespace {

using Row = std::vector<const DrawItem *>;

std::vector<Row> rowsOf(const PreparedPage &page)
{
    std::vector<const DrawItem *> cells;
    for (const DrawItem &d : page.items)
        if (d.kind == DrawItem::Kind::Text || d.kind == DrawItem::Kind::CheckBox)
            cells.push_back(&d);
    // A stable sort keeps items with the same top in the page's drawing order, so equal tops
    // always come out in the same order from one export to the next.
    std::stable_sort(cells.begin(), cells.end(),
                     [](const DrawItem *a, const DrawItem *b) { return a->rect.top() < b->rect.top(); });
    std::vector<Row> rows;
    for (const DrawItem *d : cells) {
        // The 1e-6 lets a top exactly half a millimetre below the row's first item, after rounding
        // in the doubles, still join that row.
        if (rows.empty() || d->rect.top() - rows.back().front()->rect.top() > 0.5 + 1e-6)
            rows.emplace_back();
        rows.back().push_back(d);
    }
    // Left to right within a row; items at the same left keep their order from the top sort.
    for (Row &r : rows)
        std::stable_sort(r.begin(), r.end(),
                         [](const DrawItem *a, const DrawItem *b) { return a->rect.left() < b->rect.left(); });
    return rows;
}

// The mark of a check box as the page shows it.
const QString kMark = QStringLiteral("X");

// The text of a cell as it is printed, its lines joined as its text has them (a wrapped line goes on in the same
// line), blanks at the end of a line and empty lines at the end dropped; a check box's mark.
QString cellText(const DrawItem &d)
{
    // A check box gives the mark only when checked and its check colour is visible (alpha above
    // zero); otherwise it is an empty cell.
    if (d.kind == DrawItem::Kind::CheckBox)
        return d.checked && d.checkColor.alpha() > 0 ? kMark : QString();
    QString out;
    for (qsizetype i = 0; i < d.lines.size(); ++i) {
        QString l = d.lines[i];
        // A false line end marks a wrapped line: it is appended as it stands, blanks included, so
        // the next line goes on from it. Lines past the end of lineEnds count as ended.
        if (i < d.lineEnds.size() && !d.lineEnds[i]) {
            out += l;
            continue;
        }
        while (!l.isEmpty() && l.back().isSpace())
            l.chop(1);
        out += l + QLatin1Char('\n');
    }
    // Drops the final '\n' and any empty or blank lines after the last text; an item with no lines
    // gives an empty string.
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    return out;
}

// A numeric cell's value as the spreadsheet's number text: blanks and group marks dropped, the decimal mark of the
// settings, " €" or "%" at the end (a percentage is its fraction, as a spreadsheet keeps it). An amount keeps its
// exact digits: past fifteen of them the nearest double would change its cents.
std::optional<QString> numberOf(const DrawItem &d, const QString &text)
{
    // Only items marked numeric are ever numbers; any other text stays a string even if it reads
    // as one.
    if (!d.numeric)
        return std::nullopt;
    QString t = text;
    const bool percent = t.endsWith(QLatin1Char('%'));
    // At most one trailing sign is removed: a text ending in " €" loses the € here and its blank
    // in the loop below.
    if (t.endsWith(QChar(0x20AC)) || percent)
        t.chop(1);
    const QChar decimal = env().decimalSeparator();
    // The group mark is taken as whichever of '.' and ',' is not the decimal mark. With ',' as the
    // decimal mark, "1.234,50 €" becomes "1234.50" below.
    const QChar group = decimal == QLatin1Char(',') ? QLatin1Char('.') : QLatin1Char(',');
    QString plain;
    for (QChar c : t)
        if (!c.isSpace() && c != group)
            plain += c == decimal ? QLatin1Char('.') : c;
    bool ok = false;
    // The C locale reads '.' as the decimal mark, which the loop above made sure of; the double
    // only decides whether the text is a number and serves the percentage and exponent cases.
    const double v = QLocale::c().toDouble(plain, &ok);
    if (!ok || plain.isEmpty())
        return std::nullopt;
    // A percentage goes through the double: "12,5%" gives 12.5, then 0.125.
    if (percent)
        return QString::number(v / 100, 'g', 15);
    // Plain decimals as they stand; any other form the C locale reads (an exponent) through the double.
    static const QRegularExpression decimalText(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    if (!decimalText.match(plain).hasMatch())
        return QString::number(v, 'g', 15);
    // The shortest text of the same number, as a spreadsheet writes it: "500.00" is "500", "0.50" is "0.5", "007" is
    // "7".
    if (plain.contains(u'.')) {
        // Trailing zeros go only after a decimal point, so "500" keeps its zeros while "500.00"
        // becomes "500." and then "500".
        while (plain.endsWith(u'0'))
            plain.chop(1);
        if (plain.endsWith(u'.'))
            plain.chop(1);
    }
    const bool negative = plain.startsWith(u'-');
    QStringView digits = QStringView(plain).mid(negative ? 1 : 0);
    // Leading zeros go one at a time but never the one before the point: "007" becomes "7", "00.5"
    // becomes "0.5". A "-0" ends as "0" by the check below.
    while (digits.size() > 1 && digits.front() == u'0' && digits[1] != u'.')
        digits = digits.mid(1);
    if (digits == u"0")
        return QStringLiteral("0");
    return (negative ? QStringLiteral("-") : QString()) + digits.toString();
}

// Cells are separated by ';', so only a text holding ';', a quote or a line break is quoted; the
// quotes inside are doubled, so a"b becomes "a""b".
QString csvCell(const QString &t)
{
    if (!t.contains(QLatin1Char(';')) && !t.contains(QLatin1Char('"')) && !t.contains(QLatin1Char('\n')) &&
        !t.contains(QLatin1Char('\r')))
        return t;
    QString q = t;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// 1440 twips to the inch over 25.4 mm to the inch, about 56.69 twips per millimetre.
constexpr double kTwipsPerMm = 1440 / 25.4;

// Rounds to the nearest twip, halves away from zero: 10 mm gives 567.
int twips(double mm)
{
    return int(std::lround(mm * kTwipsPerMm));
}

// The Windows-1252 byte of a character (the fallback that readers without Unicode print), '?' when it has none.
char ansiByte(ushort u)
{
    // From 0xA0 to 0xFF the code point and the byte are the same.
    if (u >= 0xA0 && u <= 0xFF)
        return char(u);
    static const ushort high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    // A character found at index i of the table has the byte 0x80 + i; zero entries never match,
    // since any character that reaches here is 0x20 or above.
    for (int i = 0; i < 32; ++i)
        if (high[i] == u)
            return char(0x80 + i);
    return '?';
}

QByteArray rtfText(const QString &t)
{
    QByteArray out;
    for (QChar c : t) {
        const ushort u = c.unicode();
        // Backslash and braces are RTF's own syntax, so they are escaped with a backslash.
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\line ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u >= 0x20 && u < 0x80) {
            out += char(u);
        } else if (u >= 0x20) {
            const char ansi = ansiByte(u);
            out += "\\u" + QByteArray::number(qint16(u));
            // The fallback is written as \' and hex digits, or as a literal '?' when the character
            // has no byte.
            out += ansi == '?' ? QByteArray("?") : "\\'" + QByteArray::number(uchar(ansi), 16);
        }
    }
    return out;
}

QByteArray rtfFrame(const QRectF &r)
{
    // The frame is placed from the page's edges; the minus before the height makes it exact rather
    // than a minimum, so the text keeps the box the page gives it.
    return "\\pvpg\\phpg\\posx" + QByteArray::number(twips(r.left())) + "\\posy" + QByteArray::number(twips(r.top())) +
           "\\absw" + QByteArray::number(twips(r.width())) + "\\absh-" + QByteArray::number(twips(r.height()));
}

} // namespace

QByteArray PreparedReport::csv() const
{
    // The UTF-8 byte order mark lets spreadsheet programs read the file as UTF-8.
    QString out = QString(QChar(0xFEFF));
    for (const PreparedPage &page : m_pages)
        for (const Row &row : rowsOf(page)) {
            QStringList cells;
            for (const DrawItem *d : row)
                cells << csvCell(cellText(*d));
            // Every row ends with CRLF; the pages follow one another with no blank row between
            // them.
            out += cells.join(QLatin1Char(';')) + QStringLiteral("\r\n");
        }
    return out.toUtf8();
}

// Writes a spreadsheet in the XML format for Excel: one worksheet, one table row for each row of
// the pages.
QByteArray PreparedReport::xml() const
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter w(&buffer);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeProcessingInstruction(QStringLiteral("mso-application"), QStringLiteral("progid=\"Excel.Sheet\""));
    const QString ns = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");
    w.writeDefaultNamespace(ns);
    w.writeNamespace(ns, QStringLiteral("ss"));
    w.writeStartElement(ns, QStringLiteral("Workbook"));
    // One style a combination of fill and weight that the pages use.
    QStringList styles;
    // Each distinct key gets the index of its first use, so calling this again for the same item
    // gives back the same ID.
    auto styleOf = [&](const DrawItem &d) {
        const QString text = cellText(d);
        const bool number = numberOf(d, text).has_value();
        // fill|bold|format
        const QString key = (d.fill.alpha() > 0 ? d.fill.name() : QString()) + QLatin1Char('|') +
                            (d.kind == DrawItem::Kind::Text && d.font.bold ? QStringLiteral("b") : QString()) +
                            QLatin1Char('|') +
                            (number && text.endsWith(QChar(0x20AC))      ? QStringLiteral("#,##0.00\\ \"\u20AC\"")
                             : number && text.endsWith(QLatin1Char('%')) ? QStringLiteral("0%")
                                                                         : QString());
        qsizetype i = styles.indexOf(key);
        if (i < 0) {
            styles << key;
            i = styles.size() - 1;
        }
        return QStringLiteral("s%1").arg(i);
    };
    // A first pass collects every style, as the Styles element must be written before the
    // worksheet that refers to them; the rows are kept so the second pass need not build them
    // again.
    std::vector<std::vector<Row>> pages;
    for (const PreparedPage &page : m_pages) {
        pages.push_back(rowsOf(page));
        for (const Row &row : pages.back())
            for (const DrawItem *d : row)
                styleOf(*d);
    }
    w.writeStartElement(ns, QStringLiteral("Styles"));
    for (qsizetype i = 0; i < styles.size(); ++i) {
        w.writeStartElement(ns, QStringLiteral("Style"));
        w.writeAttribute(ns, QStringLiteral("ID"), QStringLiteral("s%1").arg(i));
        w.writeEmptyElement(ns, QStringLiteral("Alignment"));
        w.writeAttribute(ns, QStringLiteral("Vertical"), QStringLiteral("Top"));
        w.writeAttribute(ns, QStringLiteral("WrapText"), QStringLiteral("1"));
        // The key always has three parts, as the two '|' marks are always written and none of the
        // three parts holds a '|'.
        const QStringList parts = styles[i].split(QLatin1Char('|'));
        const QString &fill = parts[0];
        if (!fill.isEmpty()) {
            w.writeEmptyElement(ns, QStringLiteral("Interior"));
            // The fill is the colour's #rrggbb name from the key, in capitals.
            w.writeAttribute(ns, QStringLiteral("Color"), fill.toUpper());
            w.writeAttribute(ns, QStringLiteral("Pattern"), QStringLiteral("Solid"));
        }
        if (!parts[1].isEmpty()) {
            w.writeEmptyElement(ns, QStringLiteral("Font"));
            w.writeAttribute(ns, QStringLiteral("Bold"), QStringLiteral("1"));
        }
        // Amounts and percentages show as the page prints them.
        if (!parts[2].isEmpty()) {
            w.writeEmptyElement(ns, QStringLiteral("NumberFormat"));
            w.writeAttribute(ns, QStringLiteral("Format"), parts[2]);
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeStartElement(ns, QStringLiteral("Worksheet"));
    // A missing title gives the sheet a default name; a longer title is cut to 31 characters.
    w.writeAttribute(ns, QStringLiteral("Name"), title.isEmpty() ? QStringLiteral("Folha1") : title.left(31));
    w.writeStartElement(ns, QStringLiteral("Table"));
    for (size_t p = 0; p < pages.size(); ++p) {
        if (p > 0)
            w.writeEmptyElement(ns, QStringLiteral("Row")); // the break between two pages
        for (const Row &row : pages[p]) {
            w.writeStartElement(ns, QStringLiteral("Row"));
            for (const DrawItem *d : row) {
                const QString text = cellText(*d);
                w.writeStartElement(ns, QStringLiteral("Cell"));
                w.writeAttribute(ns, QStringLiteral("StyleID"), styleOf(*d));
                // An empty cell is still written, with its style and no data, so that the cells
                // after it keep their column.
                if (!text.isEmpty()) {
                    const std::optional<QString> number = numberOf(*d, text);
                    w.writeStartElement(ns, QStringLiteral("Data"));
                    w.writeAttribute(ns, QStringLiteral("Type"),
                                     number ? QStringLiteral("Number") : QStringLiteral("String"));
                    w.writeCharacters(number ? *number : text);
                    w.writeEndElement();
                }
                w.writeEndElement();
            }
            w.writeEndElement();
        }
    }
    w.writeEndElement(); // Table
    w.writeEndElement(); // Worksheet
    w.writeEndElement(); // Workbook
    w.writeEndDocument();
    return data;
}

QByteArray PreparedReport::rtf() const
{
    // The header names one font, the family of a default Font, and a colour table whose single
    // entry is black.
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss " +
                     metrics::qfont(Font()).family().toLatin1() + ";}}{\\colortbl;\\red0\\green0\\blue0;}\n";
    if (!title.isEmpty())
        out += "{\\info{\\title " + rtfText(title) + "}}\n";
    for (size_t p = 0; p < m_pages.size(); ++p) {
        const PreparedPage &page = m_pages[p];
        const QByteArray w = QByteArray::number(twips(page.paperSize.width()));
        const QByteArray h = QByteArray::number(twips(page.paperSize.height()));
        // The first page sets the document's paper size and zero margins; every later page starts
        // a new section.
        out += p == 0 ? "\\paperw" + w + "\\paperh" + h + "\\margl0\\margr0\\margt0\\margb0\n" : "\\sect";
        // Each section also carries its page's own size, and the landscape flag when the paper is
        // wider than it is high.
        out += "\\sectd\\pgwsxn" + w + "\\pghsxn" + h +
               (page.paperSize.width() > page.paperSize.height() ? "\\lndscpsxn" : "") +
               "\\marglsxn0\\margrsxn0\\margtsxn0\\margbsxn0\n";
        for (const DrawItem &d : page.items) {
            // A picture goes in as PNG data in hex, at its pixel size, scaled to its box in twips.
            if (d.kind == DrawItem::Kind::Picture && !d.image.isNull()) {
                QByteArray png;
                QBuffer buf(&png);
                buf.open(QIODevice::WriteOnly);
                d.image.save(&buf, "PNG");
                out += "{\\pard" + rtfFrame(d.rect) + "{\\pict\\pngblip\\picw" + QByteArray::number(d.image.width()) +
                       "\\pich" + QByteArray::number(d.image.height()) + "\\picwgoal" +
                       QByteArray::number(twips(d.rect.width())) + "\\pichgoal" +
                       QByteArray::number(twips(d.rect.height())) + "\n" + png.toHex() + "}\\par}\n";
                continue;
            }
            const bool box = d.kind == DrawItem::Kind::CheckBox;
            if (!box && d.kind != DrawItem::Kind::Text)
                continue;
            QByteArray para = "{\\pard" + rtfFrame(d.rect);
            // A check box is a framed box with its mark centred; the font size comes from the
            // box's height in half-points, at least 2.
            if (box)
                para += "\\box\\brdrs\\brdrw" + QByteArray::number(twips(0.25)) + "\\qc\\f0\\fs" +
                        QByteArray::number(std::max(2, int(std::lround(d.rect.height() / 25.4 * 72 * 2 * 0.8))));
            else if (d.frame.any())
                for (const auto &[on, side] : {std::pair{d.frame.left, "l"}, std::pair{d.frame.top, "t"},
                                               std::pair{d.frame.right, "r"}, std::pair{d.frame.bottom, "b"}})
                    if (on)
                        para += QByteArray("\\brdr") + side + "\\brdrs\\brdrw" +
                                QByteArray::number(std::max(2, twips(d.frame.width)));
            if (!box) {
                // Right wins over centre; anything else is left-aligned.
                para += (d.alignment & Qt::AlignRight) ? "\\qr" : (d.alignment & Qt::AlignHCenter) ? "\\qc" : "\\ql";
                // The negative spacing makes each line exactly the item's line height, and slmult0
                // makes that value absolute.
                para += "\\sl-" + QByteArray::number(twips(d.lineHeight)) + "\\slmult0";
                // RTF counts font size in half-points, so 10 pt becomes fs20; at least 2.
                para += "\\f0\\fs" + QByteArray::number(std::max(2, int(std::lround(d.font.size * 2))));
                if (d.font.bold)
                    para += "\\b";
                if (d.font.italic)
                    para += "\\i";
            }
            para += ' ' + rtfText(cellText(d)) + "\\par}\n";
            out += para;
        }
    }
    out += "}\n";
    return out;
}

bool PreparedReport::write(Format format, const QString &fileName, QString *error) const
{
    if (format == Format::Pdf)
        return writePdf(fileName, error);
    // Any format other than CSV or XML, PDF having been handled above, is written as RTF.
    const QByteArray data = format == Format::Csv ? csv() : format == Format::Xml ? xml() : rtf();
    return writeWholeFile(fileName, data, error);
}

} // namespace tv::report
